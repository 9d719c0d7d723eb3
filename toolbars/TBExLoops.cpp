// The mouse side of the tool windows: hit test, the drag loop between docks and floating, the
// sizing loop of floating windows, the close button, and double-clicks.
#include <algorithm>
#include <functional>

#include "toolbars/TBEx.h"

namespace {

// Inverts the frame of R, Thickness pixels wide, with an 8 by 8 checker brush.
class TOutline {
public:
  explicit TOutline(HDC DC) : dc_(DC) {
    static const WORD pattern[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    bitmap_ = CreateBitmap(8, 8, 1, 1, pattern);
    brush_ = CreatePatternBrush(bitmap_);
  }
  ~TOutline() {
    // Must run while the brush and the DC still exist, so an outline has to be destroyed before
    // the TDesktopLock whose DC it uses.
    Erase();
    DeleteObject(brush_);
    DeleteObject(bitmap_);
  }
  // Moves the outline to R (erasing the previous one).
  void Draw(const RECT& R, SIZE Thickness) {
    // An unchanged outline is left alone, which avoids flicker when a recomputation gives the same
    // result.
    if (shown_ && EqualRect(&R, &rect_) && Thickness.cx == thick_.cx && Thickness.cy == thick_.cy) return;
    Erase();
    rect_ = R;
    thick_ = Thickness;
    Invert();
    shown_ = true;
  }
  void Erase() {
    if (!shown_) return;
    Invert();
    shown_ = false;
  }

private:
  // Inverting the same pixels twice restores them, so this one routine both draws and erases. It
  // relies on nothing else painting there in between.
  void Invert() {
    HGDIOBJ old = SelectObject(dc_, brush_);
    const RECT& r = rect_;
    int w = r.right - r.left, h = r.bottom - r.top;
    int tx = std::min<int>(thick_.cx, w), ty = std::min<int>(thick_.cy, h);
    PatBlt(dc_, r.left, r.top, w, ty, PATINVERT);
    PatBlt(dc_, r.left, r.bottom - ty, w, ty, PATINVERT);
    // The side strips leave out the corners, which would be inverted a second time and vanish.
    PatBlt(dc_, r.left, r.top + ty, tx, h - 2 * ty, PATINVERT);
    PatBlt(dc_, r.right - tx, r.top + ty, tx, h - 2 * ty, PATINVERT);
    SelectObject(dc_, old);
  }
  HDC dc_;
  HBITMAP bitmap_;
  HBRUSH brush_;
  RECT rect_{};
  SIZE thick_{};
  bool shown_ = false;
};

// The desktop locked and a DC on it for the length of a loop.
struct TDesktopLock {
  HDC dc;
  TDesktopLock() {
    // Waiting paints must come out before the lock; done later, they would disturb the inverted
    // pixels. DCX_LOCKWINDOWUPDATE then lets this DC draw in spite of the lock.
    DispatchPendingPaints();
    LockWindowUpdate(GetDesktopWindow());
    dc = GetDCEx(GetDesktopWindow(), nullptr, DCX_CACHE | DCX_LOCKWINDOWUPDATE | DCX_WINDOW);
  }
  ~TDesktopLock() {
    ReleaseDC(GetDesktopWindow(), dc);
    LockWindowUpdate(nullptr);
  }
};

// The screen point of a mouse message (client coordinates of its window, or screen coordinates
// for the non-client ones).
POINT MessagePoint(const MSG& M) {
  // These macros keep the sign, which matters on monitors left of or above the primary one, where
  // coordinates are negative.
  POINT p{GET_X_LPARAM(M.lParam), GET_Y_LPARAM(M.lParam)};
  if (M.message < WM_NCMOUSEMOVE || M.message > WM_NCMBUTTONDBLCLK) ClientToScreen(M.hwnd, &p);
  return p;
}

POINT ClampToRect(POINT P, const RECT& R) {
  // Right and bottom are exclusive, so the largest result is one less; R must not be empty.
  P.x = std::clamp<int>(P.x, R.left, R.right - 1);
  P.y = std::clamp<int>(P.y, R.top, R.bottom - 1);
  return P;
}

struct TWindowDCScope {
  // A window DC also covers the frame and caption, and the destructor releases it when drawing
  // throws.
  HWND wnd;
  HDC dc;
  explicit TWindowDCScope(HWND W) : wnd(W), dc(GetWindowDC(W)) {}
  ~TWindowDCScope() { ReleaseDC(wnd, dc); }
};

enum class TLoopEnd { Cancel, Accept };

// Pumps the thread's messages while Window holds the capture; Step gets each one and answers
// true to end the loop with End set. A WM_QUIT ends the loop and is posted again.
TLoopEnd RunModalLoop(HWND Window, const std::function<bool(MSG&, TLoopEnd&)>& Step) {
  TLoopEnd end = TLoopEnd::Cancel;
  MSG m;
  // The capture is tested before each message, so a loop whose window loses it to another ends as
  // cancelled. Callers must therefore call SetCapture first.
  while (GetCapture() == Window) {
    BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // Posting the quit message again lets the outer message loop see it and end too.
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (Step(m, end)) return end;
  }
  return TLoopEnd::Cancel;
}

bool IsMouseButtonMessage(UINT Msg) {
  // Covers the right and middle buttons. The left one is missing on purpose, since each loop gives
  // its messages a meaning of their own.
  return (Msg >= WM_RBUTTONDOWN && Msg <= WM_MBUTTONDBLCLK) ||
         (Msg >= WM_NCRBUTTONDOWN && Msg <= WM_NCMBUTTONDBLCLK);
}

void CollectDocks(TWinControl* Parent, TDockableTo DockableTo, std::vector<TDockEx*>& Docks) {
  // The order of this list is the order of preference, because DragLoop takes the first dock that
  // accepts: among the docks of one parent, top, bottom, left, right.
  for (TDockPosition pos : {dpTop, dpBottom, dpLeft, dpRight})
    for (int i = 0; i < Parent->GetControlCount(); ++i)
      if (auto* d = dynamic_cast<TDockEx*>(Parent->GetControl(i)))
        if (d->GetPosition() == pos && d->GetAllowDrag() && DockableTo.Contains(pos) && d->GetShowing())
          Docks.push_back(d);
  for (int i = 0; i < Parent->GetControlCount(); ++i) {
    auto* w = dynamic_cast<TWinControl*>(Parent->GetControl(i));
    // The search goes down into other containers but not into docks or tool windows, so a dock
    // lying inside a tool window is not offered as a target.
    if (w && !dynamic_cast<TDockEx*>(w) && !dynamic_cast<TCustomToolWindowEx*>(w)) CollectDocks(w, DockableTo, Docks);
  }
}

RECT ClientOnScreen(TWinControl* C) {
  RECT r;
  ::GetClientRect(C->GetHandle(), &r);
  MapWindowPoints(C->GetHandle(), HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

// ---- hit test and button presses ----------------------------------------------------------------

void TCustomToolWindowEx::NcHitTest(TMessage& Message) {
  // The framework answers first; its code is the starting point for the cases below.
  TCustomControl::WndProc(Message);
  if (FDocked) {
    // Turns the docked window's border into client area, so presses there reach MouseDown and can
    // start a drag.
    if (Message.Result == HTNOWHERE) Message.Result = HTCLIENT;
    return;
  }
  if (IsDesigning()) return;
  RECT w;
  GetWindowRect(GetHandle(), &w);
  // FloatingHitTest works from the window's top left corner, while the message carries screen
  // coordinates.
  POINT p{GET_X_LPARAM(Message.LParam) - w.left, GET_Y_LPARAM(Message.LParam) - w.top};
  SIZE f = FloatingFrameSize(FResizable);
  Message.Result = tbex::FloatingHitTest(p, w.right - w.left, w.bottom - w.top, f.cx, f.cy,
                                         SmallCaptionHeight(), FCloseButton, FResizable,
                                         FCornerSizing, int(Message.Result));
}

void TCustomToolWindowEx::NcLButtonDown(TMessage& Message) {
  int code = int(Message.WParam);
  if (!FDocked && !IsDesigning()) {
    if (code >= HTSIZEFIRST && code <= HTSIZELAST) {
      // SizeLoop measures the mouse movement from this point, so it must be set before the call.
      FPressPoint = POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      RECT r;
      SizeLoop(code, r);
      // The base handler is skipped here, as default processing would start the system's own
      // sizing loop.
      Message.Result = 0;
      return;
    }
    if (code == HTCLOSE) {
      CloseButtonLoop();
      Message.Result = 0;
      return;
    }
  }
  TCustomControl::WndProc(Message);
}

bool TCustomToolWindowEx::IsChildAtPoint(int X, int Y) {
  // Later controls are tried first and the first visible one at the point decides. A transparent
  // child therefore gives false even if another control lies beneath it.
  for (int i = GetControlCount() - 1; i >= 0; --i) {
    TControl* c = GetControl(i);
    RECT r = c->GetBoundsRect();
    if (c->GetVisible() && PtInRect(&r, POINT{X, Y})) return !ChildControlTransparent(c);
  }
  return false;
}

void TCustomToolWindowEx::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  // A press on an opaque child is not a drag of the window.
  if (Button != mbLeft || IsDesigning() || IsChildAtPoint(X, Y)) return;
  if (Shift.Contains(ssDouble)) return DoubleClick();
  if (FDocked && FDockedTo && !FDockedTo->GetAllowDrag()) return;
  DragLoop(X, Y);
}

void TCustomToolWindowEx::DoubleClick() {
  if (FDocked) {
    // Docked goes to floating, floating goes to the default dock, and a floating window without a
    // default dock stays as it is.
    ChangeParent(ValidOwnerFormOf(this));
  } else if (FDefaultDock) {
    FDockRow = 0;
    FDockPos = -8;
    ChangeParent(FDefaultDock);
  }
}

// ---- dragging -------------------------------------------------------------------------------------

void TCustomToolWindowEx::DragLoop(int X, int Y) {
  // The window stays put while the mouse moves: the loop updates just target and outline, and
  // FinishDrag applies them after an accepted release. A null target means floating.
  HWND h = GetHandle();
  RECT wr;
  GetWindowRect(h, &wr);
  POINT cursor = ClientToScreen(POINT{X, Y});
  POINT grab{cursor.x - wr.left, cursor.y - wr.top};
  SIZE winSize{wr.right - wr.left, wr.bottom - wr.top};
  // Ctrl may already be down when the drag starts; the high bit of the key state makes the value
  // negative.
  bool noDock = GetKeyState(VK_CONTROL) < 0;

  std::vector<TDockEx*> docks;
  CollectDocks(ValidOwnerFormOf(this), FDockableTo, docks);
  SIZE floating = NeededClientSize(nullptr);
  AddFloatingFrame(floating, FResizable);
  // Runs parallel to docks: sizes[i] is the outline size over docks[i], worked out once so that
  // mouse moves stay cheap.
  std::vector<SIZE> sizes;
  for (TDockEx* d : docks) {
    SIZE s;
    // In its present dock the window keeps the client size it has now instead of asking for a new
    // one.
    if (d == FDockedTo && FDocked) {
      RECT c;
      ::GetClientRect(h, &c);
      s = SIZE{c.right, c.bottom};
    } else {
      s = NeededClientSize(d);
    }
    AddDockedFrame(s, d->GetOrientation() == boVertical, FDragHandle && d->GetAllowDrag());
    sizes.push_back(s);
  }
  SIZE frame = FloatingFrameSize(FResizable);
  RECT work = WorkAreaRect();

  TDockEx* target = nullptr;
  RECT outline{};
  // Picks the first dock that both lies under the drag and is not refused by its handler. If none
  // does, the outline floats, with the cursor held inside the work area.
  auto compute = [&](POINT p) {
    target = nullptr;
    if (!noDock)
      for (size_t i = 0; i < docks.size(); ++i) {
        RECT o = tbex::PlaceOutline(p, grab, winSize, sizes[i]);
        if (!tbex::DockAcceptsDrop(ClientOnScreen(docks[i]), docks[i]->GetOrientation() == boVertical, p, grab,
                                   winSize, o))
          continue;
        bool accept = true;
        // Runs again on each recomputation, so a handler can be called many times in one drag and
        // should have no lasting effect.
        if (docks[i]->OnRequestDock) docks[i]->OnRequestDock(docks[i], this, accept);
        if (!accept) continue;
        target = docks[i];
        outline = o;
        return;
      }
    outline = tbex::PlaceOutline(ClampToRect(p, work), grab, winSize, floating);
    tbex::KeepOutlineReachable(outline, work, frame, SmallCaptionHeight());
  };

  bool accepted = false;
  {
    // Declared before the outline and so destroyed after it: the outline is erased while the DC is
    // valid, then the desktop is unlocked. The block ends before FinishDrag so that the real move
    // can be painted.
    TDesktopLock desk;
    TOutline drawn(desk.dc);
    // The thickness shows the outcome: one pixel for docking, the full frame for floating.
    auto draw = [&] { drawn.Draw(outline, target ? SIZE{1, 1} : frame); };
    SetCapture(h);
    compute(cursor);
    draw();
    try {
      TLoopEnd end = RunModalLoop(h, [&](MSG& m, TLoopEnd& e) {
        switch (m.message) {
          case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP:
            if (m.wParam == VK_CONTROL) {
              noDock = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
              // Uses the last known cursor, so Ctrl switches between docking and floating without
              // a mouse move.
              compute(cursor);
              draw();
            } else if (m.wParam == VK_ESCAPE && (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN)) {
              e = TLoopEnd::Cancel;
              return true;
            }
            return false;
          case WM_CHAR: case WM_SYSCHAR:
            return false;
          case WM_MOUSEMOVE:
            cursor = MessagePoint(m);
            compute(cursor);
            draw();
            return false;
          case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
            // The drag began with this button down, so a new press means the release was missed.
            e = TLoopEnd::Cancel;
            return true;
          case WM_LBUTTONUP:
            cursor = MessagePoint(m);
            // The release point may differ from the last move, so target and outline are brought
            // up to date before accepting.
            compute(cursor);
            e = TLoopEnd::Accept;
            return true;
          default:
            // Presses of the other buttons are swallowed, while messages not handled above, such
            // as timers, go on as usual.
            if (IsMouseButtonMessage(m.message)) return false;
            TranslateMessage(&m);
            DispatchMessageA(&m);
            return false;
        }
      });
      accepted = end == TLoopEnd::Accept;
    } catch (...) {
      if (GetCapture() == h) ReleaseCapture();
      throw;
    }
    // The capture is released only if it is still ours; another window may have taken it, which is
    // what ended the loop.
    if (GetCapture() == h) ReleaseCapture();
  }
  if (accepted) FinishDrag(target, outline);
}

void TCustomToolWindowEx::FinishDrag(TDockEx* Target, const RECT& Outline) {
  if (Target) {
    RECT r = Outline;
    // The outline is in screen coordinates, while rows and positions count from the dock's client
    // corner.
    MapWindowPoints(HWND_DESKTOP, Target->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
    bool vertical = Target->GetOrientation() == boVertical;
    // The middle across the rows picks the row, so the window's thickness does not favour one
    // side.
    int middle = vertical ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
    bool insert = false;
    int row = Target->RowAtPosition(middle, insert);
    if (insert) {
      Target->InsertRowBefore(row);
    } else if (FFullSize) {
      // A full-size window cannot share a row. Dropped on row 1 with another window there, it gets
      // a new row 2; alone in its row, it stays.
      bool shared = false;
      for (int i = 0; i < Target->GetDockedCount(); ++i)
        if (Target->GetDocked(i) != this && Target->GetDocked(i)->FDockRow == row) shared = true;
      if (shared) Target->InsertRowBefore(++row);
    }
    // Set after any insertion, so that row already names the new row, and before ChangeParent
    // docks the window.
    FDockRow = row;
    FDockPos = vertical ? r.top : r.left;
    ChangeParent(Target);
    Target->ArrangeToolbars();
  } else {
    FFloatingPosition = POINT{Outline.left, Outline.top};
    FFloatingPositionKnown = true;
    if (FDocked)
      ChangeParent(ValidOwnerFormOf(this));
    else
      SetBounds(Outline.left, Outline.top, FWidth, FHeight);
  }
  MoveOnScreen(true);
}

// ---- sizing ---------------------------------------------------------------------------------------

bool TCustomToolWindowEx::SizeLoop(int HitCode, RECT& NewBounds) {
  HWND h = GetHandle();
  RECT start;
  GetWindowRect(h, &start);
  // NewBounds later receives the last outline even when sizing is cancelled, so callers must go by
  // the return value.
  NewBounds = start;
  int minW = 0, minH = 0;
  GetMinClientSize(minW, minH);
  SIZE nc = NonClientSize(nullptr);
  // The minimum is given for the client area; adding the frame makes it comparable with the window
  // rectangle.
  minW += nc.cx;
  minH += nc.cy;
  // The hit code says which edges follow the mouse; a corner moves two of them.
  bool moveLeft = HitCode == HTLEFT || HitCode == HTTOPLEFT || HitCode == HTBOTTOMLEFT;
  bool moveRight = HitCode == HTRIGHT || HitCode == HTTOPRIGHT || HitCode == HTBOTTOMRIGHT;
  bool moveTop = HitCode == HTTOP || HitCode == HTTOPLEFT || HitCode == HTTOPRIGHT;
  bool moveBottom = HitCode == HTBOTTOM || HitCode == HTBOTTOMLEFT || HitCode == HTBOTTOMRIGHT;
  POINT origin = FPressPoint;
  SIZE frame = FloatingFrameSize(FResizable);
  bool accepted = false, ended = false;
  SizingStarting(HitCode);
  // Makes sure SizingEnded is called once. The flag is set first, so if SizingEnded itself throws,
  // the outer handler does not call it again.
  auto end = [&](bool Accepted) {
    if (!ended) {
      ended = true;
      SizingEnded(Accepted);
    }
  };
  try {
    RECT rect = start;
    {
      TDesktopLock desk;
      TOutline drawn(desk.dc);
      RECT work = WorkAreaRect();
      if (FClipCursor) ClipCursor(&work);
      SetCapture(h);
      drawn.Draw(rect, frame);
      // Starting at the press point means a click without movement never reaches SizingChanging
      // and keeps the bounds.
      POINT last = origin;
      TLoopEnd result;
      try {
        result = RunModalLoop(h, [&](MSG& m, TLoopEnd& e) {
          switch (m.message) {
            case WM_KEYDOWN: case WM_SYSKEYDOWN:
              if (m.wParam == VK_ESCAPE) {
                e = TLoopEnd::Cancel;
                return true;
              }
              return false;
            case WM_KEYUP: case WM_SYSKEYUP: case WM_CHAR: case WM_SYSCHAR:
              return false;
            case WM_MOUSEMOVE: case WM_LBUTTONUP: {
              POINT p = MessagePoint(m);
              if (p.x != last.x || p.y != last.y) {
                last = p;
                // Each step starts from the original bounds, not the last outline, so limits and
                // adjustments do not add up along the way.
                RECT r = start;
                int dx = p.x - origin.x, dy = p.y - origin.y;
                // The moving edge stops at the minimum size while the opposite one stands still.
                // With right at 300 and minW 100, left stops at 200 however far the mouse goes.
                if (moveLeft) r.left = std::min<int>(start.left + dx, r.right - minW);
                if (moveRight) r.right = std::max<int>(start.right + dx, r.left + minW);
                if (moveTop) r.top = std::min<int>(start.top + dy, r.bottom - minH);
                if (moveBottom) r.bottom = std::max<int>(start.bottom + dy, r.top + minH);
                // A copy of the outline now on screen, passed along with the proposed one.
                RECT old = rect;
                SizingChanging(r, old);
                rect = r;
                drawn.Draw(rect, frame);
              }
              // The release runs through the move code first, so its position counts.
              if (m.message == WM_LBUTTONUP) {
                e = TLoopEnd::Accept;
                return true;
              }
              return false;
            }
            case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
              e = TLoopEnd::Cancel;
              return true;
            default:
              if (IsMouseButtonMessage(m.message)) return false;
              TranslateMessage(&m);
              DispatchMessageA(&m);
              return false;
          }
        });
      } catch (...) {
        if (GetCapture() == h) ReleaseCapture();
        if (FClipCursor) ClipCursor(nullptr);
        throw;
      }
      if (GetCapture() == h) ReleaseCapture();
      if (FClipCursor) ClipCursor(nullptr);
      accepted = result == TLoopEnd::Accept;
    }
    NewBounds = rect;
    if (accepted) {
      // SetBounds and SizingEnded both run inside this bracket; EndArrange must follow on failure
      // too, or the calls would not balance.
      BeginArrange();
      try {
        SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        end(true);
      } catch (...) {
        EndArrange();
        throw;
      }
      EndArrange();
      MoveOnScreen(true);
    }
  } catch (...) {
    // Does nothing if the end was already reported, otherwise reports the failed sizing as not
    // accepted.
    end(false);
    throw;
  }
  // Takes effect for a cancelled sizing; after an accepted one, end(true) has already run.
  end(accepted);
  return accepted;
}

// ---- close button ---------------------------------------------------------------------------------

void TCustomToolWindowEx::CloseButtonLoop() {
  HWND h = GetHandle();
  auto redraw = [&] {
    // The button lies in the non-client area, so it needs a window DC.
    TWindowDCScope dc(h);
    DrawFloatingFrame(dc.dc, false, true);
  };
  FCloseButtonDown = true;
  redraw();
  SetCapture(h);
  RECT wr;
  GetWindowRect(h, &wr);
  SIZE f = FloatingFrameSize(FResizable);
  RECT close = tbex::CloseButtonRect(wr.right - wr.left, f.cx, f.cy, SmallCaptionHeight());
  // Moved to screen coordinates to match MessagePoint. The window does not move during the loop,
  // so once is enough.
  OffsetRect(&close, wr.left, wr.top);
  TLoopEnd result = TLoopEnd::Cancel;
  try {
    result = RunModalLoop(h, [&](MSG& m, TLoopEnd& e) {
      switch (m.message) {
        case WM_MOUSEMOVE: {
          bool over = PtInRect(&close, MessagePoint(m)) != FALSE;
          // Redraws only when the mouse crosses the button's edge; the button pops up outside and
          // goes down again on return.
          if (over != FCloseButtonDown) {
            FCloseButtonDown = over;
            redraw();
          }
          return false;
        }
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
          e = TLoopEnd::Cancel;
          return true;
        case WM_LBUTTONUP:
          // The flag from the last mouse move decides, so sliding off the button before releasing
          // cancels the close.
          e = FCloseButtonDown ? TLoopEnd::Accept : TLoopEnd::Cancel;
          return true;
        case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: case WM_CHAR: case WM_SYSCHAR:
          return false;
        default:
          if (IsMouseButtonMessage(m.message)) return false;
          TranslateMessage(&m);
          DispatchMessageA(&m);
          return false;
      }
    });
  } catch (...) {
    if (GetCapture() == h) ReleaseCapture();
    FCloseButtonDown = false;
    redraw();
    throw;
  }
  if (GetCapture() == h) ReleaseCapture();
  // Still set if the loop ended over the button, by release, lost capture or quit, so the pressed
  // look must be removed here.
  if (FCloseButtonDown) {
    FCloseButtonDown = false;
    redraw();
  }
  if (result == TLoopEnd::Accept) {
    // The window is hidden before OnClose runs, and the capture is already free, so a handler may
    // open windows of its own.
    SetVisible(false);
    if (OnClose && EventsAllowed()) OnClose(this);
  }
}
