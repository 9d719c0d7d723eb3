/*
 * Lays out two or three scrolling panes around draggable bars and draws the bars and pane frames.
 * A change to a bar, a border setting or the control's size reaches SettingsChanged, which
 * computes the bar rectangles first and the pane rectangles from them, then places the pane
 * windows inside their frames. Bars keep the requested numbers apart from the clamped rectangle,
 * so layout never overwrites what was set. A drag moves only an inverted outline on the screen;
 * the drop stores the new position and so starts the same layout path. The three-pane control
 * overrides the calculation steps and keeps its second bar at right angles to the first.
 */
#include "shell/Plcsplta.h"

#include <algorithm>

#include "framework/FormsVisual.h"
#include "framework/TypInfo.h"

// ---- border styles --------------------------------------------------------------------------

int PLCBorderWidth(TPLCBorderStyle Style) {
  // Gives the thickness of the frame's thickest side. The two spb styles count as 2 although two
  // of their sides are only 1 wide, which is why PlacePanes insets them separately.
  switch (Style) {
    case lsNone: return 0;
    case lsSingle: case lsSingleRaised: case lsSingleLowered: return 1;
    default: return 2;
  }
}

void PLCDrawBorder(HDC DC, RECT& R, TPLCBorderStyle Style, UINT Extra) {
  // BF_ADJUST makes DrawEdge shrink R past the edges just drawn, so a second call lands inside the
  // first. R is the caller's own rectangle, so pass a copy if the original is still needed.
  const UINT all = BF_RECT, adj = BF_ADJUST, soft = BF_SOFT;
  switch (Style) {
    case lsNone: break;
    case lsSingle:
      DrawEdge(DC, &R, BDR_SUNKENOUTER, BF_LEFT | BF_TOP | adj | soft | Extra);
      // Without BF_ADJUST here, R ends up moved in on the left and top only.
      DrawEdge(DC, &R, BDR_RAISEDOUTER, BF_RIGHT | BF_BOTTOM);
      break;
    case lsLowered: DrawEdge(DC, &R, EDGE_SUNKEN, all | adj | soft | Extra); break;
    case lsRaised: DrawEdge(DC, &R, EDGE_RAISED, all | adj | soft | Extra); break;
    case lsRaisedspb: case lsRaisedExt:
      // The second call thickens only the right and bottom. For lsRaisedspb, R of 0,0,50,100
      // becomes 1,1,48,98.
      DrawEdge(DC, &R, BDR_RAISEDOUTER, all | adj | soft | Extra);
      DrawEdge(DC, &R, BDR_RAISEDINNER, BF_RIGHT | BF_BOTTOM | adj);
      // Evens out the inset to 2 on every side without drawing anything more.
      if (Style == lsRaisedExt) { ++R.left; ++R.top; }
      break;
    case lsLoweredspb: case lsLoweredExt:
      DrawEdge(DC, &R, BDR_SUNKENOUTER, all | adj | Extra);
      DrawEdge(DC, &R, BDR_SUNKENINNER, BF_LEFT | BF_TOP | adj);
      if (Style == lsLoweredExt) { --R.right; --R.bottom; }
      break;
    case lsFrameInset: DrawEdge(DC, &R, EDGE_ETCHED, all | adj | Extra); break;
    case lsFrameOffset:
      DrawEdge(DC, &R, BDR_RAISEDINNER, all | adj | Extra);
      DrawEdge(DC, &R, BDR_SUNKENOUTER, all | adj);
      break;
    case lsWindowBorder:
      DrawEdge(DC, &R, BDR_RAISEDOUTER, BF_RIGHT | BF_BOTTOM | adj | Extra);
      // The first call moved in only the right and bottom, so left and top are stepped by hand
      // before the inner ring is drawn.
      ++R.left; ++R.top;
      DrawEdge(DC, &R, BDR_RAISEDINNER, all | adj);
      break;
    case lsSingleRaised: DrawEdge(DC, &R, BDR_RAISEDINNER, all | adj | Extra); break;
    case lsSingleLowered: DrawEdge(DC, &R, BDR_SUNKENOUTER, all | adj | Extra); break;
    case lsDoubleRaised:
      DrawEdge(DC, &R, BDR_RAISEDINNER, all | adj | Extra);
      DrawEdge(DC, &R, BDR_RAISEDINNER, all | adj);
      break;
    case lsDoubleLowered:
      DrawEdge(DC, &R, BDR_SUNKENOUTER, all | adj | Extra);
      DrawEdge(DC, &R, BDR_SUNKENOUTER, all | adj);
      break;
  }
}

// ---- bars and pane infos --------------------------------------------------------------------

void TPLCCustomSplitter::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  Change();
}

void TPLCCustomSplitter::SetDirection(TPLCSplitDirection Value) {
  if (direction_ == Value) return;
  direction_ = Value;
  Change();
}

void TPLCCustomSplitter::SetValue(int Index, int Value) {
  // An equal value ends here, so setting the same number again causes no new layout. The value is
  // stored unclamped; Calc applies the limits.
  if (values_[Index] == Value) return;
  values_[Index] = Value;
  Change();
}

void TPLCCustomSplitter::SetWidth(TPLCSplitWidth Value) {
  if (width_ == Value) return;
  width_ = Value;
  Change();
}

void TPLCCustomSplitter::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TPLCCustomSplitter*>(Source);
  if (!s) { TPLCObject::Assign(Source); return; }
  // The fields are written directly rather than through the setters, so the whole copy gives one
  // notice and the layout never sees a half-copied bar.
  color_ = s->color_;
  direction_ = s->direction_;
  values_[0] = s->values_[0];
  values_[1] = s->values_[1];
  values_[2] = s->values_[2];
  Change();
}

void TPLCCustomSplitter::Calc(int Size, int AcrossFrom, int AcrossTo) {
  const int w = width_;
  // Max is the room kept free beyond the bar, not the highest position. With Size 200, width 3,
  // Min 20, Max 40 and Position 180, the bar may start no later than 200 - 40 - 3 = 157, so it is
  // drawn at 157..160 and the drag range is 20..160. Only these local copies are clamped.
  int mx = values_[1], mn = values_[0], pos = values_[2];
  if (Size - w < mx) mx = Size - w;
  // When space runs short Max wins over Min: with Size 30, Min 20 and Max 40, Max becomes 27, Min
  // becomes 0 and the bar starts at 0.
  if (Size - mx - w < mn) mn = Size - mx - w;
  if (Size - mx - w < pos) pos = Size - mx - w;
  // The lower limit comes last, which also lifts a negative Position to Min.
  if (pos < mn) pos = mn;
  drawn_ = pos;
  if (direction_ == sdVertical) {
    dragRange_ = RECT{mn, AcrossFrom, Size - mx, AcrossTo};
    barRect_ = RECT{pos, AcrossFrom, pos + w, AcrossTo};
  } else {
    dragRange_ = RECT{AcrossFrom, mn, AcrossTo, Size - mx};
    barRect_ = RECT{AcrossFrom, pos, AcrossTo, pos + w};
  }
}

void TPLCPaneInfo::SetAutoScroll(bool Value) {
  if (autoScroll_ == Value) return;
  autoScroll_ = Value;
  Change();
}

void TPLCPaneInfo::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  Change();
}

void TPLCPaneInfo::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TPLCPaneInfo*>(Source);
  if (!s) { TPLCObject::Assign(Source); return; }
  // index_ is left alone, since it ties this info to its own pane window.
  color_ = s->color_;
  rect_ = s->rect_;
  autoScroll_ = s->autoScroll_;
  Change();
}

TPLCSplitPane::TPLCSplitPane(TComponent* AOwner) : TScrollBox(AOwner) {
  SetBorderStyle(bsNone);
  TControlStyle st = GetControlStyle();
  st.Include(csAcceptsControls);
  st.Exclude(csReplicatable);
  SetControlStyle(st);
}

// ---- the split control ----------------------------------------------------------------------

TPLCCustomSplitControl::TPLCCustomSplitControl(TComponent* AOwner) : TCustomControl(AOwner) {
  // Panes and main bar must exist before SetBounds, because a resize runs the layout, which reads
  // the first bar and both pane infos.
  AddPane();
  AddPane();
  AddSplitter(std::make_unique<TPLCMainSplitter>());
  SetBounds(GetLeft(), GetTop(), 200, 100);
  SetTabStop(false);
  TControlStyle st = GetControlStyle();
  st.Include(csDesignInteractive);
  st.Exclude(csReplicatable);
  SetControlStyle(st);
}

TPLCCustomSplitControl::~TPLCCustomSplitControl() {
  // The notices are cut first, so nothing calls back into a control that is being torn down.
  for (auto& s : splitters_) s->OnChange = nullptr;
  for (auto& p : paneInfos_) p->OnChange = nullptr;
  while (!panes_.empty()) {
    TPLCSplitPane* p = panes_.back();
    // The pointer leaves the list before the delete, so panes_ never holds a destroyed pane.
    panes_.pop_back();
    delete p;
  }
}

void TPLCCustomSplitControl::AddPane() {
  auto* pane = new TPLCSplitPane(this);
  pane->SetParent(this);
  panes_.push_back(pane);
  // The index is taken before the push, so an info and its window share the same position in the
  // two lists. SettingsChanged and PlacePanes rely on that pairing.
  auto info = std::make_unique<TPLCPaneInfo>(int(paneInfos_.size()));
  TPLCPaneInfo* raw = info.get();
  // The raw pointer stays valid when the vector grows, because only the unique_ptr moves and not
  // the object it owns.
  raw->OnChange = [this, raw](TObject*) { SettingsChanged(raw); };
  paneInfos_.push_back(std::move(info));
}

void TPLCCustomSplitControl::AddSplitter(std::unique_ptr<TPLCCustomSplitter> Splitter) {
  TPLCCustomSplitter* raw = Splitter.get();
  raw->OnChange = [this, raw](TObject*) { SettingsChanged(raw); };
  splitters_.push_back(std::move(Splitter));
}

void TPLCCustomSplitControl::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Clipping the children keeps the control's own painting from running over the pane windows.
  Params.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

void TPLCCustomSplitControl::SetBorderStyle(TPLCBorderStyle Value) {
  if (borderStyle_ == Value) return;
  borderStyle_ = Value;
  SettingsChanged(nullptr);
}

void TPLCCustomSplitControl::SetSplitterPlace(TPLCSplitterPlace Value) {
  if (splitterPlace_ == Value) return;
  splitterPlace_ = Value;
  SettingsChanged(nullptr);
}

void TPLCCustomSplitControl::Loaded() {
  TCustomControl::Loaded();
  // A control nested in another split control's pane does not lay itself out here; a later resize
  // or settings change does it.
  if (!dynamic_cast<TPLCSplitPane*>(GetParent())) {
    CalcSplitters();
    CalcPanes();
  }
  for (size_t i = 0; i < paneInfos_.size(); ++i) {
    // The infos take over what the pane windows hold after loading. Writing the fields directly
    // avoids a notice that would push the same values back.
    paneInfos_[i]->autoScroll_ = panes_[i]->GetAutoScroll();
    paneInfos_[i]->color_ = panes_[i]->GetColor();
  }
}

void TPLCCustomSplitControl::SettingsChanged(TObject* Sender) {
  bool loading = GetComponentState().Contains(csLoading);
  // A change to a pane's scrolling or colour goes straight to its window and needs no layout. A
  // null Sender, as from Resize, fails the cast and takes the full layout below.
  if (auto* info = dynamic_cast<TPLCPaneInfo*>(Sender)) {
    if (!loading) {
      TPLCSplitPane* pane = panes_.at(size_t(info->GetIndex()));
      pane->SetAutoScroll(info->GetAutoScroll());
      pane->SetColor(info->GetColor());
      return;
    }
  }
  // The bars come first, because CalcPanes reads their rectangles. While loading, both calls
  // return without doing anything.
  CalcSplitters();
  CalcPanes();
  if (!loading) Invalidate();
}

void TPLCCustomSplitControl::Resize() {
  TCustomControl::Resize();
  SettingsChanged(nullptr);
}

// With no room (a minimised window), the layout waits for a real size: the bars the user set
// must not be squeezed to nothing and kept that way.
bool TPLCCustomSplitControl::LayoutSuspended() {
  if (GetComponentState().Contains(csLoading)) return true;
  if (GetWidth() <= 0 || GetHeight() <= 0) return true;
  TCustomForm* form = GetParentForm();
  // HandleAllocated is tested first, so IsIconic is asked only about a window that exists.
  return form && form->HandleAllocated() && IsIconic(form->GetHandle());
}

void TPLCCustomSplitControl::CalcSplitters() {
  if (LayoutSuspended()) return;
  TPLCCustomSplitter* m = splitters_[0].get();
  if (m->GetDirection() == sdVertical) m->Calc(GetWidth(), 0, GetHeight());
  else m->Calc(GetHeight(), 0, GetWidth());
}

void TPLCCustomSplitControl::CalcPanes() {
  if (LayoutSuspended()) return;
  // The panes get what the bar leaves over. At 200 by 100 with a vertical bar at 50..53, pane 0
  // spans 0..50 and pane 1 spans 53..200, both at full height.
  const RECT& M = splitters_[0]->GetBarRect();
  const int W = GetWidth(), H = GetHeight();
  if (splitters_[0]->GetDirection() == sdVertical) {
    paneInfos_[0]->rect_ = RECT{0, 0, M.left, H};
    paneInfos_[1]->rect_ = RECT{M.right, 0, W, H};
  } else {
    paneInfos_[0]->rect_ = RECT{0, 0, W, M.top};
    paneInfos_[1]->rect_ = RECT{0, M.bottom, W, H};
  }
  PlacePanes();
}

void TPLCCustomSplitControl::PlacePanes() {
  const int bw = GetBorderWidth();
  for (size_t i = 0; i < panes_.size(); ++i) {
    // rect_ includes the frame, while the window goes inside it. The uneven insets match the sides
    // PLCDrawBorder draws: with lsLoweredspb, a pane of 0,0,50,100 gets its window at 2,2 with
    // size 47 by 97.
    RECT r = paneInfos_[i]->rect_;
    switch (borderStyle_) {
      case lsRaisedspb: r.left += 1; r.top += 1; r.right -= 2; r.bottom -= 2; break;
      case lsLoweredspb: r.left += 2; r.top += 2; r.right -= 1; r.bottom -= 1; break;
      default: InflateRect(&r, -bw, -bw); break;
    }
    // A pane smaller than its frame gets size 0 instead of a negative one.
    panes_[i]->SetBounds(r.left, r.top, std::max(0L, r.right - r.left),
                         std::max(0L, r.bottom - r.top));
  }
}

int TPLCCustomSplitControl::SplitterAt(int X, int Y) const {
  const int bw = PLCBorderWidth(borderStyle_);
  POINT p{X, Y};
  for (size_t i = 0; i < splitters_.size(); ++i) {
    RECT r = splitters_[i]->GetBarRect();
    // This test must precede the growing, which would turn an empty bar into one that can be hit.
    if (IsRectEmpty(&r)) continue;
    // The frames beside a bar count as part of it, which makes a thin bar easier to grab: 50..53
    // with border width 2 is tested as 48..55.
    InflateRect(&r, bw, bw);
    if (PtInRect(&r, p)) return int(i);
  }
  return -1;
}

void TPLCCustomSplitControl::Paint() {
  HDC dc = GetCanvas()->GetHandle();
  for (auto& s : splitters_) {
    const RECT& r = s->GetBarRect();
    if (IsRectEmpty(&r)) continue;
    HBRUSH b = CreateSolidBrush(ColorToRGB(s->GetColor()));
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  for (auto& info : paneInfos_) {
    // Works on a copy, because PLCDrawBorder shrinks the rectangle it is given and the info must
    // keep the full one.
    RECT r = info->GetRect();
    if (r.right - r.left > 1 && r.bottom - r.top > 1) PLCDrawBorder(dc, r, borderStyle_);
  }
}

void TPLCCustomSplitControl::WndProc(TMessage& Message) {
  // The panes and bars cover the whole client area.
  if (Message.Msg == WM_ERASEBKGND) {
    // Tells Windows the background is done, which avoids flicker from an erase just before Paint.
    Message.Result = 1;
    return;
  }
  // A drag whose mouse was taken away (a switch to another window, a pop-up) ends where it
  // began, its bar wiped from the screen. The release of the button lets the mouse go too,
  // before the drop: that one ends the drag in MouseUp.
  if (Message.Msg == WM_LBUTTONUP) {
    // The former value is put back on both the normal and the exception path, so a handler that
    // throws cannot leave drags impossible to cancel.
    const bool was = releasing_;
    releasing_ = true;
    try {
      TCustomControl::WndProc(Message);
    } catch (...) {
      releasing_ = was;
      throw;
    }
    releasing_ = was;
    return;
  }
  // LParam names the window that gains the capture; when that is this control, the drag goes on.
  if (!releasing_ && (Message.Msg == WM_CANCELMODE ||
                      (Message.Msg == WM_CAPTURECHANGED && HWND(Message.LParam) != GetHandle())))
    CancelDrag();
  TCustomControl::WndProc(Message);
}

void TPLCCustomSplitControl::CancelDrag() {
  if (dragged_ < 0) return;
  // The order matters: the outline is wiped while dragged_ still names its bar, and dragged_ is
  // cleared before the capture is released. The release sends WM_CAPTURECHANGED back here, and
  // that nested call then returns at once.
  DrawDragBar();
  dragged_ = -1;
  if (GetCapture() == GetHandle()) SetMouseCapture(false);
}

void TPLCCustomSplitControl::DrawDragBar() {
  // Needs a drag in progress, since it indexes with dragged_. Inverting the same pixels twice
  // restores them, so each call that shows the outline must be matched by one with the same
  // dragBar_ that removes it.
  RECT r = dragBar_;
  // The outline is thicker than the bar: 50..53 with border width 2 grows by 3 each way, to
  // 47..56.
  const int grow = GetBorderWidth() + 1;
  if (splitters_[size_t(dragged_)]->GetDirection() == sdVertical) InflateRect(&r, grow, 0);
  else InflateRect(&r, 0, grow);
  POINT o = ClientToScreen(POINT{0, 0});
  OffsetRect(&r, o.x, o.y);
  // The screen's device context is used because the outline has to appear over the pane windows,
  // which this control's own painting is clipped from.
  HDC dc = GetDC(nullptr);
  BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, 0, 0, DSTINVERT);
  ReleaseDC(nullptr, dc);
}

void TPLCCustomSplitControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || dragged_ >= 0) return;
  int bar = SplitterAt(X, Y);
  if (bar < 0) return;
  dragged_ = bar;
  lastPoint_ = POINT{X, Y};
  // The drag works on a copy, so the real bar and the panes stay where they are until the drop.
  dragBar_ = splitters_[size_t(bar)]->GetBarRect();
  SetMouseCapture(true);
  DrawDragBar();
}

void TPLCCustomSplitControl::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (dragged_ >= 0) {
    if (OnSplitChanging) OnSplitChanging(this);
    // Wipes the outline at its old place; this has to happen before dragBar_ changes.
    DrawDragBar();
    TPLCCustomSplitter* s = splitters_[size_t(dragged_)].get();
    const RECT& range = s->GetDragRange();
    const int w = s->GetWidth();
    if (s->GetDirection() == sdVertical) {
      // The max keeps the upper limit from falling below the lower one, which std::clamp does not
      // allow, when the range is narrower than the bar.
      int left = std::clamp<int>(dragBar_.left + (X - lastPoint_.x), range.left,
                                 std::max<int>(range.left, range.right - w));
      // Advances by the distance the bar really moved, not to the mouse, so the grip point is kept
      // past a limit. Grabbed at 51 with the bar at 50 and a limit of 197, a mouse at 210 puts the
      // bar at 197 and lastPoint_ at 198; back at 190, the bar is at 189, again one pixel behind.
      lastPoint_.x += left - dragBar_.left;
      OffsetRect(&dragBar_, left - dragBar_.left, 0);
    } else {
      int top = std::clamp<int>(dragBar_.top + (Y - lastPoint_.y), range.top,
                                std::max<int>(range.top, range.bottom - w));
      lastPoint_.y += top - dragBar_.top;
      OffsetRect(&dragBar_, 0, top - dragBar_.top);
    }
    DrawDragBar();
    return;
  }
  int bar = SplitterAt(X, Y);
  if (bar >= 0) {
    TCursor c = GetCursor();
    // A splitting cursor is not saved, or moving along a bar would replace the cursor to return to
    // with the bar's own.
    if (c != crHSplit && c != crVSplit && c != crCross) savedCursor_ = c;
    SetCursor(splitters_[size_t(bar)]->GetDirection() == sdVertical ? crHSplit : crVSplit);
  } else if (GetCursor() != savedCursor_) {
    SetCursor(savedCursor_);
  }
}

void TPLCCustomSplitControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (dragged_ < 0 || Button != mbLeft) return;
  // Wipes the outline while dragged_ is still valid; clearing dragged_ before the release below
  // leaves nothing for a capture message to cancel.
  DrawDragBar();
  int bar = dragged_;
  dragged_ = -1;
  SetMouseCapture(false);
  TPLCCustomSplitter* s = splitters_[size_t(bar)].get();
  // Stores the drawn place as the new Position, which runs the layout if it differs. Even a click
  // without movement does this, so a Position that was being clamped is replaced by the clamped
  // one.
  s->SetPosition(s->GetDirection() == sdVertical ? dragBar_.left : dragBar_.top);
  // Runs after the layout, so a handler sees the new pane sizes. It is called on each drop, even
  // when the position stayed the same.
  if (OnSplitChange) OnSplitChange(this, s);
  Repaint();
}

// ---- three panes ----------------------------------------------------------------------------

TPLC3PaneSplitCtrl::TPLC3PaneSplitCtrl(TComponent* AOwner) : TPLCCustomSplitControl(AOwner) {
  AddPane();
  auto second = std::make_unique<TPLCCustomSplitter>();
  // Set before AddSplitter connects the notice, so this change starts no layout.
  second->SetDirection(sdHorizontal);
  AddSplitter(std::move(second));
}

void TPLC3PaneSplitCtrl::SettingsChanged(TObject* Sender) {
  TPLCCustomSplitter* b = splitters_[1].get();
  // The second bar's direction always follows from the main bar's, so a direction set on the
  // second bar itself is turned back here.
  TPLCSplitDirection want = splitters_[0]->GetDirection() == sdVertical ? sdHorizontal : sdVertical;
  if (b->GetDirection() != want) {
    b->direction_ = want;  // no second notice: the layout follows below
  }
  TPLCCustomSplitControl::SettingsChanged(Sender);
}

void TPLC3PaneSplitCtrl::CalcSplitters() {
  if (LayoutSuspended()) return;
  // The main bar goes first, since its edges bound the stretch the second bar spans. With a main
  // bar at 50..53 in a width of 200, the second spans 0..50 for odd and 53..200 for even.
  TPLCCustomSplitControl::CalcSplitters();
  const RECT& M = splitters_[0]->GetBarRect();
  TPLCCustomSplitter* b = splitters_[1].get();
  const bool odd = GetSplitterPlace() == ossOdd;
  if (splitters_[0]->GetDirection() == sdVertical) {
    // The second bar is horizontal and spans the left (odd) or right (even) side.
    b->Calc(GetHeight(), odd ? 0 : int(M.right), odd ? int(M.left) : GetWidth());
  } else {
    // Here the second bar is vertical and spans the part above (odd) or below (even) the main bar.
    b->Calc(GetWidth(), odd ? 0 : int(M.bottom), odd ? int(M.top) : GetHeight());
  }
}

void TPLC3PaneSplitCtrl::CalcPanes() {
  if (LayoutSuspended()) return;
  const RECT& M = splitters_[0]->GetBarRect();
  const RECT& B = splitters_[1]->GetBarRect();
  const int W = GetWidth(), H = GetHeight();
  const bool odd = GetSplitterPlace() == ossOdd;
  RECT p0, p1, p2;
  // With a vertical main bar, odd splits the left side into pane 0 above pane 2 and gives pane 1
  // the right; even gives pane 0 the left and splits the right into pane 1 above pane 2.
  if (splitters_[0]->GetDirection() == sdVertical) {
    if (odd) {
      p0 = {0, 0, M.left, B.top}; p1 = {M.right, 0, W, H}; p2 = {0, B.bottom, M.left, H};
    } else {
      p0 = {0, 0, M.left, H}; p1 = {M.right, 0, W, B.top}; p2 = {M.right, B.bottom, W, H};
    }
  } else {
    // With a horizontal main bar, odd puts panes 0 and 1 side by side above pane 2. Even gives
    // pane 0 the top and splits the bottom, with pane 2 on the left and pane 1 on the right.
    if (odd) {
      p0 = {0, 0, B.left, M.top}; p1 = {B.right, 0, W, M.top}; p2 = {0, M.bottom, W, H};
    } else {
      p0 = {0, 0, W, M.top}; p1 = {B.right, M.bottom, W, H}; p2 = {0, M.bottom, B.left, H};
    }
  }
  paneInfos_[0]->rect_ = p0;
  paneInfos_[1]->rect_ = p1;
  paneInfos_[2]->rect_ = p2;
  PlacePanes();
}

// ---- published properties ----------------------------------------------------------------------

namespace {
// The names stand in the enum's order, ossEven 0 and ossOdd 1, and must change with it. This
// object is defined first so that it is built before the registration that refers to it.
const TTypeInfo TypeInfoSplitterPlace = EnumTypeInfo("TPLCSplitterPlace", {"ossEven", "ossOdd"});
const TPublish<TPLCCustomSplitControl> PublishSplitControl =
    TPublish<TPLCCustomSplitControl>("TPLCCustomSplitControl", "TWinControl")
        .Ord("SplitterPlace", &TypeInfoSplitterPlace, &TPLCCustomSplitControl::GetSplitterPlace,
             &TPLCCustomSplitControl::SetSplitterPlace);
}  // namespace
