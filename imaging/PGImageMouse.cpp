// TPGImage and the mouse: moving the image, drawing, moving and sizing the selection by its eight
// handles, the marching-ants frame, auto-scrolling during selection drags and the cursor.
#include <algorithm>

#include "imaging/PGImage.h"

namespace {

// Picture box coordinates of selections far outside the picture stay where sums of a few handle
// widths cannot overflow.
LONG ClampCoord(int64_t V) { return LONG(std::clamp<int64_t>(V, -PGMaxPictureExtent, PGMaxPictureExtent + 65536)); }

// The right and bottom edges count as outside, so adjoining rectangles never both claim a point
// and an empty rectangle contains none.
bool Inside(const RECT& R, POINT P) { return P.x >= R.left && P.x < R.right && P.y >= R.top && P.y < R.bottom; }

// The order is relied on. PicBoxMouseDown adds one of these values to dsTopLeft to get the drag
// state and PicBoxMouseMove subtracts it again, so the handle states of TDragState must follow the
// same sequence. The loops run from hTopLeft to hBottomRight.
enum { hTopLeft, hTopMiddle, hTopRight, hMiddleLeft, hMiddleRight, hBottomLeft, hBottomMiddle, hBottomRight };

// A corner belongs to two sides and a middle handle to one, so resizing can treat the horizontal
// and vertical axes independently.
bool LeftSide(int H) { return H == hTopLeft || H == hMiddleLeft || H == hBottomLeft; }
bool RightSide(int H) { return H == hTopRight || H == hMiddleRight || H == hBottomRight; }
bool TopSide(int H) { return H == hTopLeft || H == hTopMiddle || H == hTopRight; }
bool BottomSide(int H) { return H == hBottomLeft || H == hBottomMiddle || H == hBottomRight; }

}  // namespace

// Right and bottom are exclusive. The sums are made in 64 bits because left plus width could
// exceed an int before the clamp gets to see it.
RECT TPGImage::SelectionBoxRect() const {
  return RECT{ClampCoord(ImageToBoxX(FSelLeft)), ClampCoord(ImageToBoxY(FSelTop)),
              ClampCoord(ImageToBoxX(int64_t(FSelLeft) + FSelWidth)), ClampCoord(ImageToBoxY(int64_t(FSelTop) + FSelHeight))};
}

// S is in picture box coordinates. The squares are 5 by 5 and lie wholly outside S: with S.left =
// 100 the left ones cover 92 to 96, clear of the frame at 99. Because of the gap, neighbouring
// squares stay apart even around a selection one pixel wide. The outer reach of 8 is also built
// into InvalidateFrameStrips, so change both together.
RECT TPGImage::HandleSquare(int Index, const RECT& S) const {
  const LONG mx = (S.left + S.right) / 2, my = (S.top + S.bottom) / 2;
  switch (Index) {
    case hTopLeft: return RECT{S.left - 8, S.top - 8, S.left - 3, S.top - 3};
    case hTopMiddle: return RECT{mx - 2, S.top - 8, mx + 3, S.top - 3};
    case hTopRight: return RECT{S.right + 3, S.top - 8, S.right + 8, S.top - 3};
    case hMiddleLeft: return RECT{S.left - 8, my - 2, S.left - 3, my + 3};
    case hMiddleRight: return RECT{S.right + 3, my - 2, S.right + 8, my + 3};
    case hBottomLeft: return RECT{S.left - 8, S.bottom + 3, S.left - 3, S.bottom + 8};
    case hBottomMiddle: return RECT{mx - 2, S.bottom + 3, mx + 3, S.bottom + 8};
    default: return RECT{S.right + 3, S.bottom + 3, S.right + 8, S.bottom + 8};
  }
}

int TPGImage::HandleAt(POINT P) const {
  const RECT S = SelectionBoxRect();
  for (int i = hTopLeft; i <= hBottomRight; ++i)
    if (Inside(HandleSquare(i, S), P)) return i;
  return -1;
}

// One scrollable axis is enough. The picture must exceed the client area and the matching scroll
// bar must be visible.
bool TPGImage::CanMoveImage() {
  return (FPicBox->GetWidth() > GetClientWidth() && FHorzScrollBar->GetVisible()) ||
         (FPicBox->GetHeight() > GetClientHeight() && FVertScrollBar->GetVisible());
}

// ---- mouse --------------------------------------------------------------------------------------

void TPGImage::PicBoxMouseDown(TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbLeft) return;
  const POINT p{X, Y};
  const int x = BoxToImageX(X), y = BoxToImageY(Y);
  const TActionMode am = FActionMode;
  const bool selecting = am == amMoveResizeCreateSelection || am == amMoveSelection || am == amMoveSelectionMoveImage;
  int handle = -1;
  // This test comes before the image drag, so in amMoveSelectionMoveImage a press inside the
  // selection moves the selection and a press elsewhere moves the image.
  if (selecting && FSelection && Inside(SelectionBoxRect(), p)) {
    FDragState = dsMoveSelection;
    // The offset is kept in image pixels, so the grabbed pixel stays under the pointer even when
    // the view scrolls during the drag.
    FGrabOffset = {x - FSelLeft, y - FSelTop};
  } else if ((am == amMoveImage || am == amMoveSelectionMoveImage) && CanMoveImage()) {
    FDragState = dsMoveImage;
    FDragStart = p;
    // Windows sends no WM_SETCURSOR while the mouse is captured, so the closed hand is set here
    // instead of waiting for HandleSetCursor. A cursor set through Screen takes precedence.
    if (Screen->GetCursor() == crDefault) {
      HICON cursor = PGCursors[pgcHandClosed];
      if (PicBoxOnSetCursor) PicBoxOnSetCursor(this, cursor);
      ::SetCursor(cursor);
    }
    // Leaving here skips the auto-scroll timer, which serves selection drags only.
    return;
  } else if (am == amMoveResizeCreateSelection && FSelection && (handle = HandleAt(p)) >= 0) {
    FDragState = TDragState(dsTopLeft + handle);
    // For a left handle the offset is measured from the edge, for a right handle from the width,
    // so that x minus the offset later yields the new left or the new width directly. With left 10
    // and width 20, a grab at x = 31 stores 11; moving to 36 gives width 25.
    FGrabOffset.x = LeftSide(handle) ? x - FSelLeft : RightSide(handle) ? x - FSelWidth : 0;
    FGrabOffset.y = TopSide(handle) ? y - FSelTop : BottomSide(handle) ? y - FSelHeight : 0;
  } else if (am == amMoveResizeCreateSelection || am == amCreateSelection) {
    FDragState = dsCreateSelection;
    SetSelection(true);
    FAnchor = {x, y};
    DragSelectionTo(x, y);
  } else {
    return;
  }
  FAutoScrollTimer = std::make_unique<TTimer>(nullptr);
  FAutoScrollTimer->SetInterval(50);
  FAutoScrollTimer->OnTimer = [this](TObject*) { AutoScrollTimerTick(); };
}

// Anchor and pointer pixel are both part of the selection, hence the + 1, and dragging works in
// any direction. Anchor 10 and X 6 give left 6 and width 5; a press without movement selects a
// single pixel.
void TPGImage::DragSelectionTo(int X, int Y) {
  const int left = std::min(X, FAnchor.x), top = std::min(Y, FAnchor.y);
  SetSelectionBounds(left, top, std::max(X, FAnchor.x) - left + 1, std::max(Y, FAnchor.y) - top + 1);
}

void TPGImage::PicBoxMouseMove(TShiftState, int X, int Y) {
  if (FDragState == dsNone) return;
  const int x = BoxToImageX(X), y = BoxToImageY(Y);
  switch (FDragState) {
    case dsMoveImage:
      // The picture box moves with the scroll, so the grabbed point stays under the pointer and
      // the drag start stays what it is: when the mouse stops, the image stops.
      FHorzScrollBar->SetPosition(FHorzScrollBar->GetPosition() + FDragStart.x - X);
      FVertScrollBar->SetPosition(FVertScrollBar->GetPosition() + FDragStart.y - Y);
      Update();
      return;
    case dsMoveSelection: {
      // At least one row and one column of the selection stay on the image. With image height 100
      // and selection height 20, top ranges from -19 to 99.
      const int top = std::min(std::max(y - FGrabOffset.y, 1 - FSelHeight), FImageHeight - 1);
      const int left = std::min(std::max(x - FGrabOffset.x, 1 - FSelWidth), FImageWidth - 1);
      SetSelectionBounds(left, top, FSelWidth, FSelHeight);
      return;
    }
    case dsCreateSelection: DragSelectionTo(x, y); return;
    default: break;
  }
  // The cases above have returned, so a handle drag is left and the subtraction undoes the
  // addition made on mouse down.
  const int handle = FDragState - dsTopLeft;
  int left = FSelLeft, top = FSelTop, width = FSelWidth, height = FSelHeight;
  // The opposite edge stays fixed and the width cannot fall below 1. With left 10 and width 20,
  // pulling to 40 stops at left 29, and the width becomes 20 + 10 - 29 = 1.
  if (LeftSide(handle)) {
    left = std::min(x - FGrabOffset.x, FSelLeft + FSelWidth - 1);
    width = FSelWidth + FSelLeft - left;
  }
  if (TopSide(handle)) {
    top = std::min(y - FGrabOffset.y, FSelTop + FSelHeight - 1);
    height = FSelHeight + FSelTop - top;
  }
  if (RightSide(handle)) width = std::max(x - FGrabOffset.x, 1);
  if (BottomSide(handle)) height = std::max(y - FGrabOffset.y, 1);
  SetSelectionBounds(left, top, width, height);
}

void TPGImage::PicBoxMouseUp(TMouseButton Button, TShiftState, int, int) {
  if (Button == mbLeft) EndDrag(true);
}

void TPGImage::EndDrag(bool Notify) {
  // The state is cleared before the capture is released and handlers run, so a nested call finds
  // dsNone and returns without notifying twice.
  const TDragState was = FDragState;
  FDragState = dsNone;
  FAutoScrollTimer.reset();
  if (was == dsNone) return;
  if (FPicBox->GetMouseCapture()) FPicBox->SetMouseCapture(false);
  if (was == dsMoveImage) return;
  SetSelection(true);
  if (Notify && OnSelectionMade && EventsAllowed()) OnSelectionMade(this);
}

// Runs every 50 ms during selection drags. The axes are tested separately, so a pointer beyond a
// corner scrolls both ways, by 5 per tick.
void TPGImage::AutoScrollTimerTick() {
  if (!HandleAllocated()) return;
  POINT p;
  GetCursorPos(&p);
  ::ScreenToClient(FHandle, &p);
  const int cw = GetClientWidth(), ch = GetClientHeight();
  TPGImageScrollBar* h = FHorzScrollBar.get();
  TPGImageScrollBar* v = FVertScrollBar.get();
  if (p.x < 0 && h->GetPosition() > 0) h->SetPosition(h->GetPosition() - 5);
  if (p.y < 0 && v->GetPosition() > 0) v->SetPosition(v->GetPosition() - 5);
  if (p.x >= cw && h->GetPosition() < h->GetRange() - cw) h->SetPosition(h->GetPosition() + 5);
  if (p.y >= ch && v->GetPosition() < v->GetRange() - ch) v->SetPosition(v->GetPosition() + 5);
}

// ---- selection ----------------------------------------------------------------------------------

void TPGImage::SetSelection(bool Value) {
  // Besides saving a repaint, this keeps the running timer from being replaced when the selection
  // is already on, as happens at the end of most drags.
  if (FSelection == Value) return;
  FSelection = Value;
  if (Value) {
    FSelectionTimer = std::make_unique<TTimer>(nullptr);
    FSelectionTimer->SetInterval(50);
    FSelectionTimer->OnTimer = [this](TObject*) { SelectionTimerTick(); };
  } else {
    FSelectionTimer.reset();
  }
  FPicBox->Invalidate();
  if (OnSelectionChange && EventsAllowed()) OnSelectionChange(this);
}

void TPGImage::InvalidateFrameStrips(const RECT& S) {
  if (!HandleAllocated()) return;
  // The frame lies one pixel outside S; the handles reach eight.
  const LONG e = (FActionMode == amMoveResizeCreateSelection ? 8 : 1) + 1;
  // S is relative to the picture box, but the invalidated window is that of the whole control, so
  // the strips are shifted by the box position.
  const LONG ox = FPicBox->GetLeft(), oy = FPicBox->GetTop();
  // Four strips along the edges replace one large rectangle, so the inside of a big selection is
  // not repainted on each mouse move.
  const RECT strips[4] = {{S.left - e, S.top - e, S.right + e, S.top + e},
                          {S.left - e, S.bottom - e, S.right + e, S.bottom + e},
                          {S.left - e, S.top - e, S.left + e, S.bottom + e},
                          {S.right - e, S.top - e, S.right + e, S.bottom + e}};
  for (RECT r : strips) {
    OffsetRect(&r, ox, oy);
    InvalidateRect(FHandle, &r, FALSE);
  }
}

void TPGImage::SetSelectionBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == FSelLeft && ATop == FSelTop && AWidth == FSelWidth && AHeight == FSelHeight) return;
  // The strips are invalidated once with the old bounds to erase the old frame, and again after
  // the assignment to show the new one. The fields must change between the two calls.
  if (FSelection) InvalidateFrameStrips(SelectionBoxRect());
  FSelLeft = ALeft;
  FSelTop = ATop;
  FSelWidth = AWidth;
  FSelHeight = AHeight;
  if (FSelection) InvalidateFrameStrips(SelectionBoxRect());
  if (OnSelectionChange && EventsAllowed()) OnSelectionChange(this);
  // Painting at once keeps the frame with the pointer instead of leaving it to a later WM_PAINT.
  if (FSelection) Update();
}

void TPGImage::SetSelectionColor1(TColor Value) {
  if (FSelectionColor1 == Value) return;
  FSelectionColor1 = Value;
  // Dropping the brushes is enough: the next DrawSelectionFrame rebuilds them in the new colours,
  // which happens within a timer tick or so while a visible selection is shown.
  FreeSelectionBrushes();
}

void TPGImage::SetSelectionColor2(TColor Value) {
  if (FSelectionColor2 == Value) return;
  FSelectionColor2 = Value;
  FreeSelectionBrushes();
}

void TPGImage::FreeSelectionBrushes() {
  for (int i = 0; i < 8; ++i) {
    if (FSelectionBrushes[i]) DeleteObject(FSelectionBrushes[i]);
    if (FSelectionBitmaps[i]) DeleteObject(FSelectionBitmaps[i]);
    // The null entries make a repeated call harmless and tell BuildSelectionBrushes to start
    // afresh.
    FSelectionBrushes[i] = nullptr;
    FSelectionBitmaps[i] = nullptr;
  }
}

void TPGImage::BuildSelectionBrushes() {
  if (FSelectionBrushes[0]) return;
  const COLORREF c1 = ColorToRGB(FSelectionColor1), c2 = ColorToRGB(FSelectionColor2);
  // A COLORREF holds red in its lowest byte, a 32-bit bitmap pixel holds blue there, so the two
  // are swapped: 0x0000FF becomes 0xFF0000.
  auto bgrx = [](COLORREF c) { return uint32_t(GetBValue(c)) | uint32_t(GetGValue(c)) << 8 | uint32_t(GetRValue(c)) << 16; };
  // Brush i holds diagonal stripes four pixels wide, moved right by i pixels; stepping through the
  // eight makes the ants march. The + 8 keeps the remainder from going negative: pixel (0, 0)
  // gives 0 and c1 for i = 0, but 7 and c2 for i = 1.
  for (int i = 0; i < 8; ++i) {
    uint32_t pixels[64];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = bgrx((x + y - i + 8) % 8 > 3 ? c2 : c1);
    FSelectionBitmaps[i] = CreateBitmap(8, 8, 1, 32, pixels);
    FSelectionBrushes[i] = FSelectionBitmaps[i] ? CreatePatternBrush(FSelectionBitmaps[i]) : nullptr;
  }
}

void TPGImage::DrawSelectionFrame(TCanvas* Canvas) {
  if (!FSelection) return;
  BuildSelectionBrushes();
  const RECT S = SelectionBoxRect();
  // A pattern brush is not aligned to the rectangle it fills. Adding left and top shifts the
  // stripes along with the selection, so the phase alone animates them while the picture box
  // rests. The second remainder handles negative positions: a sum of -3 leaves -3, then 5.
  const int index = int(((int64_t(FAntsPhase) + S.left + S.top) % 8 + 8) % 8);
  HBRUSH brush = FSelectionBrushes[index];
  if (!brush) return;
  HDC dc = Canvas->GetHandle();
  RECT frame = S;
  // FrameRect draws just inside its rectangle, so growing it by one puts the line around the
  // selected pixels instead of over them.
  InflateRect(&frame, 1, 1);
  FrameRect(dc, &frame, brush);
  if (FActionMode == amMoveResizeCreateSelection)
    for (int i = hTopLeft; i <= hBottomRight; ++i) {
      const RECT h = HandleSquare(i, S);
      FrameRect(dc, &h, brush);
    }
}

void TPGImage::PicBoxPaint() { DrawSelectionFrame(FPicBox->GetCanvas()); }

void TPGImage::SelectionTimerTick() {
  // The phase wraps after eight ticks, one full stripe period.
  FAntsPhase = (FAntsPhase + 1) % 8;
  if (!HandleAllocated() || !IsWindowVisible(FHandle) || !FPicBox->GetVisible()) return;
  auto* canvas = static_cast<TControlCanvas*>(FPicBox->GetCanvas());
  HDC dc = canvas->GetHandle();
  const LONG ox = FPicBox->GetLeft(), oy = FPicBox->GetTop();
  // This draws outside the normal paint cycle, where nothing keeps the frame from running over
  // opaque windowless controls in front of the picture. Their bounds are cut out of the clip
  // region, converted to picture box coordinates.
  for (TControl* c : FControls)
    if (c != FPicBox && c->GetVisible() && !dynamic_cast<TWinControl*>(c) && c->GetControlStyle().Contains(csOpaque)) {
      const RECT r = c->GetBoundsRect();
      ExcludeClipRect(dc, r.left - ox, r.top - oy, r.right - ox, r.bottom - oy);
    }
  DrawSelectionFrame(canvas);
  // The exclusions belong to this device context, so it is given back after the drawing and they
  // do not carry over to the next tick.
  canvas->FreeHandle();
}

// ---- cursor -------------------------------------------------------------------------------------

void TPGImage::HandleSetCursor(TMessage& Message) {
  // WParam names the window under the pointer and the low word of LParam the hit-test code. Child
  // windows, non-client areas and design mode keep the inherited handling.
  if (HWND(Message.WParam) != FHandle || LOWORD(Message.LParam) != HTCLIENT ||
      GetComponentState().Contains(csDesigning))
    return TWinControl::WndProc(Message);
  HICON handle;
  // A cursor set through Screen overrides everything below, and the cursor events are not raised
  // for it.
  if (Screen->GetCursor() != crDefault) {
    handle = Screen->GetCursors(Screen->GetCursor());
  } else {
    POINT p;
    GetCursorPos(&p);
    ::ScreenToClient(FHandle, &p);
    TControl* child = ControlAtPos(p, false, true);
    handle = Screen->GetCursors(child ? child->GetCursor() : GetCursor());
    if (child == FPicBox) {
      const POINT b{p.x - FPicBox->GetLeft(), p.y - FPicBox->GetTop()};
      const TActionMode am = FActionMode;
      // From here on later matches replace earlier ones: hand, crosshair, move, then the handle
      // arrows. The result has to agree with what PicBoxMouseDown would start at the same point.
      if ((am == amMoveImage || am == amMoveSelectionMoveImage) && CanMoveImage())
        handle = PGCursors[FDragState == dsMoveImage ? pgcHandClosed : pgcHandOpen];
      if (am == amMoveResizeCreateSelection || am == amCreateSelection) handle = PGCursors[pgcCrossHair];
      const bool selecting = am == amMoveResizeCreateSelection || am == amMoveSelection || am == amMoveSelectionMoveImage;
      if (selecting && FSelection && Inside(SelectionBoxRect(), b)) handle = PGCursors[pgcMove];
      if (am == amMoveResizeCreateSelection && FSelection) {
        const RECT S = SelectionBoxRect();
        for (int i = hTopLeft; i <= hBottomRight; ++i) {
          if (!Inside(HandleSquare(i, S), b)) continue;
          // The initial value serves the top left and bottom right corners, which share a
          // diagonal.
          TCursor c = crSizeNWSE;
          if (i == hTopMiddle || i == hBottomMiddle) c = crSizeNS;
          else if (i == hMiddleLeft || i == hMiddleRight) c = crSizeWE;
          else if (i == hTopRight || i == hBottomLeft) c = crSizeNESW;
          handle = Screen->GetCursors(c);
        }
      }
      if (PicBoxOnSetCursor) PicBoxOnSetCursor(this, handle);
    } else if (!child && OnSetCursor) {
      OnSetCursor(this, handle);
    }
  }
  ::SetCursor(handle);
  // A nonzero result tells Windows that the cursor is set and stops further processing.
  Message.Result = 1;
}
