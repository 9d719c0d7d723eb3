// The dock rows, the floating hit test and the outline placement as plain functions.
#include <algorithm>
#include <climits>

#include "toolbars/TBEx.h"

namespace tbex {

namespace {

// Gives one more than the highest row number, so unused rows below it are counted too, and an
// empty list gives 0.
int RowCount(const std::vector<TDockBar>& Bars) {
  int highest = -1;
  for (const TDockBar& b : Bars) highest = std::max(highest, b.Row);
  return highest + 1;
}

}  // namespace

// The order of Bars decides who comes first in a row. Positions are worked out in two passes: one
// spreads the windows and finds the overflow, the other writes Bounds. The return value is the
// thickness of all rows together, 4 pixels of border per row included.
int ArrangeDockRows(std::vector<TDockBar>& Bars, bool Vertical, int ClientLength,
                    bool LimitToOneRow, std::vector<int>& RowSizes) {
  if (LimitToOneRow)
    for (TDockBar& b : Bars) b.Row = 0;
  for (TDockBar& b : Bars) b.Row = std::max(b.Row, 0);
  // Close up the rows no window uses.
  for (int r = RowCount(Bars) - 1; r >= 0; --r) {
    // Going from the highest row down keeps the rows still to be tested in place. Rows 0 and 3
    // become 0 and 2 at r = 2, then 0 and 1 at r = 1.
    bool used = std::any_of(Bars.begin(), Bars.end(), [&](const TDockBar& b) { return b.Row == r; });
    if (!used)
      for (TDockBar& b : Bars)
        if (b.Row > r) --b.Row;
  }
  // End to end within each row; a FullSize window sharing its row pushes the others out.
  for (int r = 0; r < RowCount(Bars); ++r) {
    int end = 0;
    for (size_t i = 0; i < Bars.size(); ++i) {
      TDockBar& b = Bars[i];
      if (b.Row != r) continue;
      if (b.FullSize) {
        bool shared = false;
        for (size_t j = 0; j < Bars.size(); ++j)
          if (j != i && Bars[j].Row == r) shared = true;
        // The others in this row and all later rows move down one, so the pushed windows get a row
        // of their own. RowCount is read afresh on each turn, so the added row is visited as well.
        if (shared)
          for (size_t j = 0; j < Bars.size(); ++j)
            if (j != i && Bars[j].Row >= r) ++Bars[j].Row;
      }
      b.Pos = std::max(b.Pos, end);
      end = b.Pos + b.Length;
    }
  }
  int rows = RowCount(Bars);
  // A row is at least 8 pixels thick, whatever its windows ask for.
  RowSizes.assign(size_t(rows), 8);
  for (const TDockBar& b : Bars) RowSizes[size_t(b.Row)] = std::max(RowSizes[size_t(b.Row)], b.Thickness);
  // A row that passes the dock's end moves back by the overflow.
  for (TDockBar& b : Bars) {
    if (b.FullSize) {
      b.Pos = 0;
      continue;
    }
    const TDockBar* last = nullptr;
    for (const TDockBar& o : Bars)
      if (o.Row == b.Row) last = &o;
    // The last window of a row is also the last one shifted, so all of the row moves by the same
    // overflow. With lengths 100 and 80 at 0 and 250 in a dock of 300, the overflow is 30 and they
    // go to -30 and 220.
    int overflow = last->Pos + last->Length - ClientLength;
    if (overflow > 0) b.Pos -= overflow;
  }
  int offset = 0;
  for (int r = 0; r < rows; ++r) {
    int end = 0, size = RowSizes[size_t(r)];
    for (TDockBar& b : Bars) {
      if (b.Row != r) continue;
      // Repairs what the shift pushed below 0 or onto a neighbour: -30 becomes 0, while 220 stays
      // because the first window ends at 100.
      b.Pos = std::max(b.Pos, end);
      int length = b.FullSize ? ClientLength : b.Length;
      if (Vertical)
        b.Bounds = RECT{offset, b.Pos, offset + size + 4, b.Pos + length};
      else
        b.Bounds = RECT{b.Pos, offset, b.Pos + length, offset + size + 4};
      end = b.Pos + length;
    }
    offset += size + 4;
  }
  return offset;
}

int RowAtPosition(const std::vector<int>& RowSizes, int P, bool& InsertBefore) {
  InsertBefore = false;
  int start = 0;
  for (int r = 0;; ++r) {
    bool exists = r < int(RowSizes.size());
    // Past the last row the end is unbounded, so a point far out still gets the number of a new
    // row. With one row of 22 (end 26), P up to 5 inserts before row 0, 6 to 20 hits row 0, 21 to
    // 31 inserts before row 1, and 32 gives row 1 without inserting.
    long long end = exists ? start + RowSizes[size_t(r)] + 4 : LLONG_MAX;
    if (P <= start + 5) {
      InsertBefore = true;
      return r;
    }
    if (P > start + 5 && P < end - 5) return r;
    if (!exists) return r;
    start = int(end);
  }
}

int RowAt(const std::vector<int>& RowSizes, int P) {
  int end = 0;
  for (size_t r = 0; r < RowSizes.size(); ++r) {
    // Adds the same 4 pixels per row as ArrangeDockRows; the two must agree.
    end += RowSizes[r] + 4;
    if (end > P) return int(r);
  }
  return int(RowSizes.size());
}

RECT CloseButtonRect(int W, int FX, int FY, int CaptionHeight) {
  int size = CaptionHeight - 1;
  return RECT{W - FX - size, FY, W - FX, FY + size};
}

int FloatingHitTest(POINT P, int W, int H, int FX, int FY, int CaptionHeight, bool CloseButton,
                    bool Resizable, bool CornerSizing, int Framework) {
  int result = Framework;
  // The framework's border codes are dropped because the borders are worked out below from FX, FY
  // and the flags.
  if (result >= HTSIZEFIRST && result <= HTSIZELAST) result = HTNOWHERE;
  if (result == HTCLIENT) return HTCLIENT;
  if (P.y >= FY && P.y < FY + CaptionHeight - 1 && P.x >= FX && P.x < W - FX) {
    if (CloseButton) {
      RECT c = CloseButtonRect(W, FX, FY, CaptionHeight);
      if (PtInRect(&c, P)) return HTCLOSE;
    }
    // The caption counts as client area, so a press on it arrives in MouseDown, which starts the
    // drag loop.
    return HTCLIENT;
  }
  if (!Resizable) return result;
  bool left = P.x >= 0 && P.x < FX, right = P.x >= W - FX - 1 && P.x < W;
  bool top = P.y >= 0 && P.y < FY, bottom = P.y >= H - FY - 1 && P.y < H;
  // A corner reaches this far along each edge: 19 pixels for a caption of 16 and a frame of 4.
  int corner = CaptionHeight + FX - 1;
  if (CornerSizing) {
    if (left || right) {
      if (P.y < corner) return left ? HTTOPLEFT : HTTOPRIGHT;
      if (P.y >= H - corner) return left ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
      return left ? HTLEFT : HTRIGHT;
    }
    if (top || bottom) {
      if (P.x < corner) return top ? HTTOPLEFT : HTBOTTOMLEFT;
      if (P.x >= W - corner) return top ? HTTOPRIGHT : HTBOTTOMRIGHT;
      return top ? HTTOP : HTBOTTOM;
    }
    return result;
  }
  // Without corner sizing, top and bottom win where two edges meet.
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  return result;
}

void KeepOutlineReachable(RECT& R, const RECT& WorkArea, SIZE Frame, int CaptionHeight) {
  // An outline wholly outside this inset area is moved until it touches its edge. With the area's
  // top at 0 and a frame of 4, a bottom edge at 3 moves to 8.
  RECT w{WorkArea.left + Frame.cx + 4, WorkArea.top + Frame.cy + 4, WorkArea.right - Frame.cx - 4,
         WorkArea.bottom - Frame.cy - 4};
  int dx = 0, dy = 0;
  if (R.bottom <= w.top) dy = w.top - R.bottom;
  else if (R.top >= w.bottom) dy = w.bottom - R.top;
  if (R.right <= w.left) dx = w.left - R.right;
  else if (R.left >= w.right) dx = w.right - R.left;
  OffsetRect(&R, dx, dy);
  // Runs last so that at least 4 pixels of the caption stay below the top of the work area.
  int minTop = WorkArea.top + 4 - Frame.cy - CaptionHeight;
  if (R.top < minTop) OffsetRect(&R, 0, minTop - R.top);
}

RECT MoveRectOnScreen(RECT R, const RECT& WorkArea) {
  if (R.right > WorkArea.right) OffsetRect(&R, WorkArea.right - R.right, 0);
  if (R.bottom > WorkArea.bottom) OffsetRect(&R, 0, WorkArea.bottom - R.bottom);
  // Left and top come after right and bottom, so a rectangle larger than the work area keeps its
  // top left corner visible.
  if (R.left < WorkArea.left) OffsetRect(&R, WorkArea.left - R.left, 0);
  if (R.top < WorkArea.top) OffsetRect(&R, 0, WorkArea.top - R.top);
  return R;
}

RECT PlaceOutline(POINT Cursor, POINT Grab, SIZE WindowSize, SIZE Size) {
  // The lower bound of 1 keeps the divisor of MulDiv from being 0.
  int wx = std::max<int>(WindowSize.cx - 1, 1), wy = std::max<int>(WindowSize.cy - 1, 1);
  // Scales the grab point to the new size: grabbed at 100 in a window 201 wide, an outline 101
  // wide starts 50 left of the cursor.
  int left = Cursor.x - MulDiv(Size.cx - 1, Grab.x, wx);
  int top = Cursor.y - MulDiv(Size.cy - 1, Grab.y, wy);
  return RECT{left, top, left + Size.cx, top + Size.cy};
}

bool DockAcceptsDrop(RECT DockRect, bool Vertical, POINT Cursor, POINT Grab, SIZE WindowSize,
                     const RECT& Outline) {
  // An empty dock still catches a drop on its edge.
  if (Vertical && DockRect.right == DockRect.left) InflateRect(&DockRect, 1, 0);
  if (!Vertical && DockRect.bottom == DockRect.top) InflateRect(&DockRect, 0, 1);
  int wx = std::max<int>(WindowSize.cx - 1, 1), wy = std::max<int>(WindowSize.cy - 1, 1);
  // The catch zone slides with the grab point: held at its left edge, a window is caught from 32
  // pixels left of the dock; held at its right edge, up to 31 beyond the dock's last pixel.
  int sx = MulDiv(32, Grab.x, wx), sy = MulDiv(20, Grab.y, wy);
  if (Cursor.x < DockRect.left - 32 + sx || Cursor.x > DockRect.right - 1 + sx) return false;
  if (Vertical && (Cursor.y < DockRect.top || Cursor.y >= DockRect.bottom)) return false;
  if (Cursor.y < DockRect.top - 20 + sy || Cursor.y > DockRect.bottom - 1 + sy) return false;
  RECT i;
  return IntersectRect(&i, &Outline, &DockRect) != FALSE;
}

}  // namespace tbex
