/*
 * Lays out tool windows that sit in docks along a form's edges or float above the form, and draws
 * their frames. A dock keeps a list of its windows, sorts it by row and position, has
 * tbex::ArrangeDockRows compute the places, puts the windows there and then takes the thickness of
 * its rows. A tool window moves between docks and floating through ChangeParent; at run time a
 * floating one lives inside a zero-sized popup host tied to its owner form. Counters such as
 * FUpdateCount, FArrangeLock and FInternalBounds hold back nested layout and tell the code's own
 * moves from outside ones, so they must be raised and lowered in pairs. Floating windows share one
 * list, which the hook callback walks to show, hide or re-own them when the application or their
 * form changes.
 */
#include "toolbars/TBEx.h"
#include "framework/FormsVisual.h"

#include <algorithm>

namespace {

// Runs a function when the scope ends, also on an exception, unless it ran before (Run).
struct TFinally {
  // Holds the pending action; empty once it has run, so the destructor then does nothing.
  std::function<void()> f;
  ~TFinally() { Run(); }
  void Run() {
    auto g = std::move(f);
    // A moved-from std::function may still hold something, so it is emptied by hand. This happens
    // before the call, so that even a throwing action is not run a second time by the destructor.
    f = nullptr;
    if (g) g();
  }
};

// Null while no window floats: AddToFloatingList creates the list and RemoveFromFloatingList
// deletes it with the last entry, so users of it test the pointer first.
std::vector<TCustomToolWindowEx*>* gFloatingList = nullptr;

// Holds the DC of a whole window, frame included, with the origin at the window's top left corner.
// The destructor releases it, so a copy would release it twice.
struct TWindowDC {
  HWND wnd;
  HDC dc;
  explicit TWindowDC(HWND W) : wnd(W), dc(GetWindowDC(W)) {}
  ~TWindowDC() { ReleaseDC(wnd, dc); }
};

// Follows the whole owner chain, so an indirect owner counts too; a window does not count as its
// own owner.
bool IsOwnedBy(HWND Wnd, HWND Owner) {
  for (HWND w = GetWindow(Wnd, GW_OWNER); w; w = GetWindow(w, GW_OWNER))
    if (w == Owner) return true;
  return false;
}

void FillSolid(HDC DC, const RECT& R, TColor Color) {
  // ColorToRGB is needed because callers pass system colours such as clBtnShadow, which
  // CreateSolidBrush does not understand.
  HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
  FillRect(DC, &R, b);
  DeleteObject(b);
}

}  // namespace

// ---- unit functions ----------------------------------------------------------------------------

int SmallCaptionHeight() {
  // Old style has no small caption metric in use here, so the normal caption less one pixel serves
  // instead.
  return NewStyleControls ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION) - 1;
}

// Thickness of one side of the frame: cx for left or right, cy for top or bottom, without the
// caption.
SIZE FloatingFrameSize(bool Resizable) {
  if (Resizable) return SIZE{GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)};
  return SIZE{GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME)};
}

// Turns a client size into the outer size of a floating window. With a 4 by 4 frame and a caption
// of 16, a client of 100 by 50 becomes 108 by 74. NcCalcSize takes the same amounts off again, so
// the two have to change together.
void AddFloatingFrame(SIZE& Size, bool Resizable) {
  SIZE f = FloatingFrameSize(Resizable);
  Size.cx += 2 * f.cx;
  Size.cy += 2 * f.cy + SmallCaptionHeight();
}

// Two pixels of border on each side, and nine for the grip along the dock's direction. A client of
// 100 by 22 with a grip becomes 113 by 26 in a horizontal dock; one of 22 by 100 becomes 26 by 113
// in a vertical dock. NcCalcSize has to agree with these numbers.
void AddDockedFrame(SIZE& Size, bool Vertical, bool DragHandle) {
  Size.cx += 4;
  Size.cy += 4;
  if (DragHandle) (Vertical ? Size.cy : Size.cx) += 9;
}

RECT WorkAreaRect() {
  RECT r{};
  // When the system does not give the work area, the full primary screen is used, so the result is
  // not left empty.
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0))
    r = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return r;
}

// Gives the form whose window carries the frame: for an MDI child the parent of the MDI client
// window, failing that the main form, failing that the child itself. A form that is no MDI child
// is returned as it is, and null gives null.
TCustomForm* MDIFrameOf(TCustomForm* Form) {
  if (!Form || Form->GetFormStyle() != fsMDIChild) return Form;
  if (Form->HandleAllocated())
    if (HWND client = GetParent(Form->GetHandle()))
      if (auto* frame = dynamic_cast<TCustomForm*>(TWinControl::FindControl(GetParent(client)))) return frame;
  TCustomForm* main = GetMainForm();
  return main ? main : Form;
}

// Climbs from the window's parent to the form it belongs to, whether it is docked, placed on the
// form or floating in a host. Gives null when there is no parent or no form above it.
TCustomForm* OwnerFormOf(TControl* Window) {
  for (TControl* c = Window ? Window->GetParent() : nullptr; c; c = c->GetParent()) {
    // This test has to come before the one for forms: the host is itself a TForm and would
    // otherwise be taken for the owner.
    if (auto* host = dynamic_cast<TFloatingWindowParent*>(c)) return host->GetParentForm();
    if (auto* form = dynamic_cast<TCustomForm*>(c)) return form;
  }
  return nullptr;
}

TCustomForm* ValidOwnerFormOf(TControl* Window) {
  TCustomForm* f = OwnerFormOf(Window);
  if (!f) throw EInvalidOperation("Control '" + Window->GetName() + "' has no parent window");
  return f;
}

// Makes Windows send WM_NCCALCSIZE again, so a changed frame takes effect without moving, resizing
// or activating the window. Without a handle there is nothing to refresh yet.
void RefreshFrame(TWinControl* Control) {
  if (Control->HandleAllocated())
    SetWindowPos(Control->GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DispatchPendingPaints() {
  MSG m;
  while (PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
    // PeekMessage delivers WM_QUIT whatever message range is asked for. It is posted again so that
    // the main message loop still sees it, and the loop here ends.
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      return;
    }
    DispatchMessageA(&m);
  }
}

namespace {
struct TFindActivate {
  HWND except;
  HWND app;
  HWND normal = nullptr;
  HWND topmost = nullptr;
};
// The first suitable window that is not topmost wins and ends the enumeration by returning FALSE.
// The first topmost one is merely noted, as a fallback for FindWindowToActivate.
BOOL CALLBACK FindActivateProc(HWND W, LPARAM L) {
  auto* f = reinterpret_cast<TFindActivate*>(L);
  if (W == f->except || W == f->app || !IsWindowVisible(W) || !IsWindowEnabled(W)) return TRUE;
  if (GetWindowLongA(W, GWL_EXSTYLE) & WS_EX_TOPMOST) {
    if (!f->topmost) f->topmost = W;
    return TRUE;
  }
  f->normal = W;
  return FALSE;
}
}  // namespace

// Looks among the visible, enabled windows of this thread, leaving out Except and the
// application's own window. The result is null when there is no other.
HWND FindWindowToActivate(HWND Except) {
  TFindActivate f{Except, Application->GetHandle()};
  EnumThreadWindows(GetCurrentThreadId(), FindActivateProc, LPARAM(&f));
  return f.normal ? f.normal : f.topmost;
}

// ---- TDockEx ----------------------------------------------------------------------------------

TDockEx::TDockEx(TComponent* AOwner) : TCustomControl(AOwner), FBackground(std::make_unique<TBitmap>()) {
  SetControlStyle(TControlStyle{csAcceptsControls});
  FColor = clBtnFace;
  FBrush->SetColor(FColor);
  // A change inside the bitmap has to drop the transparent copy made from it, not just repaint.
  FBackground->OnChange = [this](TObject* s) { BackgroundChanged(s); };
  SetAlign(alTop);
  FWidth = 150;
  FHeight = 9;
}

TDockEx::~TDockEx() {
  Destroying();
  // The tool windows go with the dock, and first, while it is whole: each takes itself out of
  // the dock list as it goes.
  while (GetControlCount() > 0) delete GetControl(GetControlCount() - 1);
  FDockList.clear();
}

BarOrientation TDockEx::GetOrientation() const {
  return FPosition == dpLeft || FPosition == dpRight ? boVertical : boHorizontal;
}

void TDockEx::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Without these class styles a resize at run time does not repaint the whole dock. At design
  // time they stay, because Paint draws a dotted outline along the edges that has to follow the
  // new size.
  if (!GetComponentState().Contains(csDesigning)) Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

// The check comes before the inherited call, so a refused parent leaves the dock where it was.
void TDockEx::SetParent(TWinControl* AParent) {
  if (dynamic_cast<TCustomToolWindowEx*>(AParent) || dynamic_cast<TDockEx*>(AParent))
    throw EInvalidOperation("A TDockEx control cannot be placed inside a tool window or another TDockEx");
  TCustomControl::SetParent(AParent);
}

void TDockEx::SetAllowDrag(bool Value) {
  if (FAllowDrag == Value) return;
  FAllowDrag = Value;
  // Walks the child controls and not FDockList, because hidden windows have left that list at run
  // time and their frames gain or lose the grip as well.
  for (int i = 0; i < GetControlCount(); ++i)
    if (auto* w = dynamic_cast<TCustomToolWindowEx*>(GetControl(i))) {
      RefreshFrame(w);
      w->Arrange();
    }
  ArrangeToolbars();
}

void TDockEx::SetBackgroundOnToolbars(bool Value) {
  if (FBackgroundOnToolbars == Value) return;
  FBackgroundOnToolbars = Value;
  InvalidateBackgrounds();
}

void TDockEx::SetBackgroundTransparent(bool Value) {
  if (FBackgroundTransparent == Value) return;
  FBackgroundTransparent = Value;
  FTransparentCache.reset();
  InvalidateBackgrounds();
}

void TDockEx::SetBoundLines(TDockBoundLines Value) {
  if (FBoundLines == Value) return;
  FBoundLines = Value;
  // The lines are taken out of the client area, so the frame has to be recalculated before
  // ArrangeToolbars reads the client rectangle.
  RefreshFrame(this);
  ArrangeToolbars();
}

void TDockEx::SetFixAlign(bool Value) {
  if (FFixAlign == Value) return;
  FFixAlign = Value;
  ArrangeToolbars();
}

void TDockEx::SetLimitToOneRow(bool Value) {
  if (FLimitToOneRow == Value) return;
  FLimitToOneRow = Value;
  ArrangeToolbars();
}

// The position decides the orientation the windows are laid out for, so it can change only while
// the dock holds no controls; otherwise this throws and changes nothing.
void TDockEx::SetPosition(TDockPosition Value) {
  if (FPosition == Value) return;
  if (GetControlCount() > 0)
    throw EInvalidOperation("Cannot change Position of a TDockEx if it already contains controls");
  FPosition = Value;
  // Indexed by the value of TDockPosition, so the entries must keep the order of that enumeration.
  static const TAlign aligns[] = {alTop, alBottom, alLeft, alRight};
  SetAlign(aligns[Value]);
  ArrangeToolbars();
}

void TDockEx::SetColor(TColor Value) {
  if (FColor == Value) return;
  // The transparent copy has the dock's colour painted into it, so it is out of date once the
  // colour changes.
  FTransparentCache.reset();
  TCustomControl::SetColor(Value);
  InvalidateBackgrounds();
}

void TDockEx::BackgroundChanged(TObject*) {
  FTransparentCache.reset();
  InvalidateBackgrounds();
}

// Repaints the dock and the windows in its list. Their frames lie outside the client area that
// InvalidateRect covers, so these are redrawn through a posted message.
void TDockEx::InvalidateBackgrounds() {
  if (!HandleAllocated()) return;
  InvalidateRect(GetHandle(), nullptr, TRUE);
  for (TCustomToolWindowEx* w : FDockList) {
    w->PostFrameRedraw();
    if (w->HandleAllocated()) InvalidateRect(w->GetHandle(), nullptr, TRUE);
  }
}

// Only the outermost EndUpdate arranges, and only if ArrangeToolbars was asked for meanwhile. A
// call without a matching BeginUpdate is ignored, so the count does not go below zero.
void TDockEx::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FArrangePending) ArrangeToolbars();
}

void TDockEx::Loaded() {
  TCustomControl::Loaded();
  ArrangeToolbars();
}

// Replaces the inherited alignment: the children's places come from their rows and positions, not
// from their Align values.
void TDockEx::AlignControls(TControl*, RECT&) { ArrangeToolbars(); }

void TDockEx::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // Drops the pointer of a component that is going away, so that later layouts do not touch it; a
  // component that is not in the list changes nothing.
  if (Operation == opRemove)
    FDockList.erase(std::remove(FDockList.begin(), FDockList.end(), AComponent), FDockList.end());
}

// Adds or removes a window and rearranges only if the list changed, so a repeated call neither
// duplicates an entry nor raises the event again. A hidden window is added only at design time;
// removal does not look at IsVisible.
void TDockEx::ChangeDockList(bool Inserting, TCustomToolWindowEx* Bar, bool IsVisible) {
  auto it = std::find(FDockList.begin(), FDockList.end(), Bar);
  bool changed = false;
  if (Inserting && it == FDockList.end() && (IsVisible || GetComponentState().Contains(csDesigning))) {
    FDockList.push_back(Bar);
    changed = true;
  } else if (!Inserting && it != FDockList.end()) {
    FDockList.erase(it);
    changed = true;
  }
  if (!changed) return;
  ArrangeToolbars();
  if (OnInsertRemoveBar && EventsAllowed()) OnInsertRemoveBar(this, Inserting, Bar);
}

// Gives -1 for an empty dock, so one more than the result is the first free row in that case too.
int TDockEx::HighestRow() const {
  int highest = -1;
  for (TCustomToolWindowEx* w : FDockList) highest = std::max(highest, w->GetDockRow());
  return highest;
}

// A row the last layout did not produce has no stored size, so the window's own thickness is used,
// or 0 without a window. Arrange relies on this for a window docked before the dock has been laid
// out.
int TDockEx::RowSize(int Row, TCustomToolWindowEx* Bar) {
  if (Row >= 0 && Row < int(FRowSizes.size())) return FRowSizes[size_t(Row)];
  return Bar ? Bar->BarThickness(GetOrientation()) : 0;
}

int TDockEx::RowAt(int Position) { return tbex::RowAt(FRowSizes, Position); }

int TDockEx::RowAtPosition(int Position, bool& InsertBefore) {
  return tbex::RowAtPosition(FRowSizes, Position, InsertBefore);
}

// Makes room for a new row: windows in Row or beyond move on, those in earlier rows stay. It does
// not rearrange by itself.
void TDockEx::InsertRowBefore(int Row) {
  for (TCustomToolWindowEx* w : FDockList)
    if (w->GetDockRow() >= Row) w->MoveToNextRow();
}

// Sorts the windows, has their rows computed, places them and fits the dock's own size to the
// result. While updates are held back, or during loading or destruction, it only marks the work as
// pending.
void TDockEx::ArrangeToolbars() {
  if (FUpdateCount > 0 || GetComponentState().Contains(csLoading) ||
      GetComponentState().Contains(csDestroying)) {
    FArrangePending = true;
    return;
  }
  // Placing windows and resizing the dock can lead back here through AlignControls. The raised
  // count makes such nested calls return at once, and the guard clears the pending mark they
  // leave, so one layout does not start another.
  ++FUpdateCount;
  TFinally done{[this] {
    --FUpdateCount;
    FArrangePending = false;
  }};
  bool designing = GetComponentState().Contains(csDesigning);
  // Puts the dock above its sibling windows without moving or activating it.
  if (!designing && HandleAllocated())
    SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  bool vertical = GetOrientation() == boVertical;
  RECT client = GetClientRect();
  int clientW = client.right - client.left, clientH = client.bottom - client.top;
  int thickness;
  if (FDockList.empty()) {
    FRowSizes.clear();
    // An empty dock vanishes at run time, unless FFixAlign keeps one pixel of it; at design time
    // it stays nine pixels thick so that it can still be grasped.
    thickness = designing ? 9 : FFixAlign ? 1 : 0;
  } else {
    TList sorted;
    for (TCustomToolWindowEx* w : FDockList) sorted.Add(w);
    SortListWith(
        &sorted,
        [](void* a, void* b, void*) {
          auto* x = static_cast<TCustomToolWindowEx*>(a);
          auto* y = static_cast<TCustomToolWindowEx*>(b);
          // Row first, then position within the row.
          if (x->GetDockRow() != y->GetDockRow()) return x->GetDockRow() < y->GetDockRow() ? -1 : 1;
          return x->GetDockPos() < y->GetDockPos() ? -1 : x->GetDockPos() > y->GetDockPos() ? 1 : 0;
        },
        nullptr);
    // The list itself is put into sorted order, so bars and FDockList run in parallel; the placing
    // loop below pairs them by index.
    FDockList.clear();
    for (int i = 0; i < sorted.GetCount(); ++i) FDockList.push_back(static_cast<TCustomToolWindowEx*>(sorted.Get(i)));
    std::vector<tbex::TDockBar> bars;
    for (TCustomToolWindowEx* w : FDockList) {
      tbex::TDockBar b;
      b.Row = w->GetDockRow();
      b.Pos = w->GetDockPos();
      // Length runs along the dock and Thickness across it, so a vertical dock uses the window's
      // height here.
      b.Length = vertical ? w->GetHeight() : w->GetWidth();
      b.Thickness = w->BarThickness(GetOrientation());
      b.FullSize = w->GetFullSize();
      bars.push_back(b);
    }
    thickness = tbex::ArrangeDockRows(bars, vertical, vertical ? clientH : clientW, FLimitToOneRow, FRowSizes);
    // The computed rows and positions are written back to the windows, so the next sort starts
    // from the arrangement now on screen.
    for (size_t i = 0; i < bars.size(); ++i) FDockList[i]->PlaceInDock(bars[i].Row, bars[i].Pos, bars[i].Bounds);
  }
  // The dock takes the thickness of its rows; a bottom or right dock keeps its outer edge.
  if (vertical) {
    // The difference between outer and client width is the space of the bound lines. With a width
    // of 28, a client of 26 and rows of 52, the new width is 54; a right dock at 600 then moves to
    // 600 + 28 - 54 = 574, and its right edge stays at 628.
    int w = thickness + (FWidth - clientW);
    int left = FPosition == dpRight ? FLeft + FWidth - w : FLeft;
    if (w != FWidth) SetBounds(left, FTop, w, FHeight);
  } else {
    int h = thickness + (FHeight - clientH);
    int top = FPosition == dpBottom ? FTop + FHeight - h : FTop;
    if (h != FHeight) SetBounds(FLeft, top, FWidth, h);
  }
}

// Docks on one parent get the same anchor point on screen, so their patterns line up with each
// other.
POINT TDockEx::TileOrigin() {
  // In client coordinates of the dock: the client origin of its parent.
  POINT o{0, 0};
  // Without window handles the dock's position within its parent is used: a dock at (0, 40) gives
  // (0, -40).
  if (!HandleAllocated() || !GetParent() || !GetParent()->HandleAllocated()) return POINT{-FLeft, -FTop};
  ::ClientToScreen(GetParent()->GetHandle(), &o);
  ::ScreenToClient(GetHandle(), &o);
  return o;
}

// Gives the bitmap to tile with: the original, or a copy whose key colour is replaced by the
// dock's colour. The copy is made on first use and kept until the bitmap, the colour, the
// transparency setting or the system colours change. The dock owns the result, so callers must not
// free or keep it.
TBitmap* TDockEx::TransparentBackground() {
  if (!FBackgroundTransparent) return FBackground.get();
  if (!FTransparentCache) {
    int w = FBackground->GetWidth(), h = FBackground->GetHeight();
    auto copy = std::make_unique<TBitmap>();
    copy->SetPixelFormat(pf24bit);
    copy->SetSize(w, h);
    copy->GetCanvas()->GetBrush()->SetColor(FColor);
    // The bottom left pixel sets the transparent colour.
    TColor key = FBackground->GetCanvas()->GetPixels(0, h - 1);
    copy->GetCanvas()->BrushCopy(RECT{0, 0, w, h}, FBackground.get(), RECT{0, 0, w, h}, key);
    FTransparentCache = std::move(copy);
  }
  return FTransparentCache.get();
}

// Tiles the background over ClipRect, with Origin as the corner of one tile in the coordinates of
// DC. False means that nothing was drawn and the caller has to fill the area itself.
bool TDockEx::DrawBackground(HDC DC, const RECT& ClipRect, POINT Origin, const RECT* ExcludeRect) {
  if (!UsesBackground()) return false;
  TBitmap* bmp = TransparentBackground();
  int w = bmp->GetWidth(), h = bmp->GetHeight();
  // RestoreDC at the end undoes both the clipping and the palette selection, so the caller's DC
  // comes back as it was.
  int saved = SaveDC(DC);
  IntersectClipRect(DC, ClipRect.left, ClipRect.top, ClipRect.right, ClipRect.bottom);
  if (ExcludeRect) ExcludeClipRect(DC, ExcludeRect->left, ExcludeRect->top, ExcludeRect->right, ExcludeRect->bottom);
  if (HPALETTE pal = FBackground->GetPalette()) {
    SelectPalette(DC, pal, TRUE);
    RealizePalette(DC);
  }
  HDC src = CreateCompatibleDC(DC);
  HGDIOBJ old = SelectObject(src, bmp->GetHandle());
  // Finds the start of the tile that covers the clip edge. With origin -40, clip 0 and size 32, d
  // is 40 % 32 = 8 and tiling starts at -8. With origin 10, d is -10, since % keeps the sign, and
  // becomes 22, so tiling starts at -22, one tile before the origin.
  auto firstTile = [](int origin, int clip, int size) {
    int d = (clip - origin) % size;
    if (d < 0) d += size;
    return clip - d;
  };
  for (int y = firstTile(Origin.y, ClipRect.top, h); y < ClipRect.bottom; y += h)
    for (int x = firstTile(Origin.x, ClipRect.left, w); x < ClipRect.right; x += w)
      BitBlt(DC, x, y, w, h, src, 0, 0, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
  RestoreDC(DC, saved);
  return true;
}

HPALETTE TDockEx::GetPalette() { return UsesBackground() ? FBackground->GetPalette() : nullptr; }

void TDockEx::Paint() {
  TCanvas* c = GetCanvas();
  RECT r = GetClientRect();
  if (GetComponentState().Contains(csDesigning)) {
    c->GetPen()->SetColor(clBtnShadow);
    c->GetPen()->SetStyle(psDot);
    c->GetBrush()->SetStyle(bsClear);
    c->Rectangle(r);
    // Keeps the background off the dotted outline just drawn.
    InflateRect(&r, -1, -1);
  }
  if (!DrawBackground(c->GetHandle(), r, TileOrigin(), nullptr)) {
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(FColor);
    c->FillRect(r);
  }
}

void TDockEx::NcCalcSize(TMessage& Message) {
  // LParam points to a RECT, or to NCCALCSIZE_PARAMS, which begins with one, so the cast fits both
  // forms of the message.
  auto* r = reinterpret_cast<RECT*>(Message.LParam);
  // Opposite lines take up to two pixels, so a smaller rectangle is left whole and cannot turn
  // inside out.
  if (r->right - r->left >= 2 && r->bottom - r->top >= 2) {
    if (FBoundLines.Contains(blTop)) ++r->top;
    if (FBoundLines.Contains(blBottom)) --r->bottom;
    if (FBoundLines.Contains(blLeft)) ++r->left;
    if (FBoundLines.Contains(blRight)) --r->right;
  }
  Message.Result = 0;
}

void TDockEx::NcPaint() {
  if (FBoundLines.Empty()) return;
  TWindowDC wdc(GetHandle());
  RECT w;
  GetWindowRect(GetHandle(), &w);
  // A window DC counts from the window's own corner, not from the screen's.
  OffsetRect(&w, -w.left, -w.top);
  HDC dc = wdc.dc;
  if (FBoundLines.Contains(blTop)) FillSolid(dc, RECT{0, 0, w.right, 1}, clBtnShadow);
  if (FBoundLines.Contains(blLeft)) FillSolid(dc, RECT{0, 0, 1, w.bottom}, clBtnShadow);
  // The light lines come after the dark ones and so own the corners they share.
  if (FBoundLines.Contains(blBottom)) FillSolid(dc, RECT{0, w.bottom - 1, w.right, w.bottom}, clBtnHighlight);
  if (FBoundLines.Contains(blRight)) FillSolid(dc, RECT{w.right - 1, 0, w.right, w.bottom}, clBtnHighlight);
}

void TDockEx::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE:
      return NcCalcSize(Message);
    case WM_NCPAINT:
      NcPaint();
      Message.Result = 0;
      return;
    // Paint covers the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND:
      Message.Result = 1;
      return;
    case WM_SYSCOLORCHANGE:
      // The dock's colour may be a system colour, and the transparent copy holds its old value.
      FTransparentCache.reset();
      break;
    // The pattern is anchored to the parent, so after a move other parts of it belong under the
    // dock and its windows.
    case WM_MOVE:
      TCustomControl::WndProc(Message);
      if (UsesBackground()) InvalidateBackgrounds();
      return;
  }
  TCustomControl::WndProc(Message);
}

// ---- TFloatingWindowParent --------------------------------------------------------------------

TFloatingWindowParent::TFloatingWindowParent(TComponent* AOwner) : TForm(AOwner) {
  // The host has neither border nor size: it serves as the parent of a floating tool window and is
  // not meant to be seen.
  SetBorderStyle(bsNone);
  SetBounds(0, 0, 0, 0);
}

void TFloatingWindowParent::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  Params.Style = WS_POPUP | WS_CLIPCHILDREN;
  // The tool window style keeps the host off the taskbar.
  Params.ExStyle = WS_EX_TOOLWINDOW;
  Params.X = Params.Y = Params.Width = Params.Height = 0;
}

void TFloatingWindowParent::SetVisible(bool Value) {
  FVisible = Value;
  // The handle is created at once, even when hiding. The host has to count as showing, because
  // ShouldBeVisible asks the tool window's parent for that.
  HandleNeeded();
  // Shown and hidden without activation, at no size.
  SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                   (Value ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TFloatingWindowParent::WndProc(TMessage& Message) {
  // Escape without shift keys gives the focus back to the form the window floats over; the result
  // of 1 marks the key as handled.
  if (Message.Msg == CM_DIALOGKEY && Message.WParam == VK_ESCAPE && KeyboardShiftState().Empty()) {
    if (FParentForm) FParentForm->SetFocus();
    Message.Result = 1;
    return;
  }
  TForm::WndProc(Message);
}

// ---- TCustomToolWindowEx: parent, visibility, layout -----------------------------------------

const std::vector<TCustomToolWindowEx*>& TCustomToolWindowEx::FloatingWindows() {
  static const std::vector<TCustomToolWindowEx*> empty;
  // The reference is to the live list, which is deleted when the last window leaves it, so it must
  // not be kept across a change of floating windows.
  return gFloatingList ? *gFloatingList : empty;
}

TCustomToolWindowEx::TCustomToolWindowEx(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle(TControlStyle{csAcceptsControls, csClickEvents, csDoubleClicks, csSetCaption});
  FColor = clBtnFace;
  SetParentColor(false);
  FBrush->SetColor(FColor);
  FWidth = 100;
  FHeight = 30;
  GetWindowOptions(FInheritedAlign, FCornerSizing, FClipCursor);
  // These three events reach HookCallback, which keeps floating windows in step with the
  // application and their forms. The destructor takes the hooks away again.
  InstallToolHooks(HookCallback, ToolHookKinds{hkActivateApp, hkWindowPosChanged, hkDestroyWindow},
                   IsDesigning());
  FHooked = true;
}

// The order matters: the window leaves the floating list first, so the hook callback no longer
// finds it, then the dock's list, then its parent. Only after that is the host deleted, as the
// host may be that parent.
TCustomToolWindowEx::~TCustomToolWindowEx() {
  Destroying();
  RemoveFromFloatingList();
  if (FDocked && FDockedTo) FDockedTo->ChangeDockList(false, this, false);
  if (FParent) FParent->RemoveControl(this);
  delete FFloatParent;
  FFloatParent = nullptr;
  if (FHooked) RemoveToolHooks(HookCallback);
}

void TCustomToolWindowEx::GetWindowOptions(bool& InheritedAlign, bool& CornerSizing, bool& ClipCursorWhileSizing) {
  InheritedAlign = CornerSizing = ClipCursorWhileSizing = true;
}

BarOrientation TCustomToolWindowEx::GetOrientation() const {
  return FDocked && FDockedTo ? FDockedTo->GetOrientation() : boFloating;
}

void TCustomToolWindowEx::AddToFloatingList() {
  if (!gFloatingList) gFloatingList = new std::vector<TCustomToolWindowEx*>();
  // ChangeParent can call this for a window that is already listed, so a second entry is refused.
  if (std::find(gFloatingList->begin(), gFloatingList->end(), this) == gFloatingList->end())
    gFloatingList->push_back(this);
}

void TCustomToolWindowEx::RemoveFromFloatingList() {
  if (!gFloatingList) return;
  gFloatingList->erase(std::remove(gFloatingList->begin(), gFloatingList->end(), this), gFloatingList->end());
  if (gFloatingList->empty()) {
    delete gFloatingList;
    gFloatingList = nullptr;
  }
}

// A window floating in a host reports no parent component, since the host is an internal helper; a
// docked one, or one placed directly on a form, reports its real parent.
TComponent* TCustomToolWindowEx::GetParentComponent() const {
  return FDocked || !FFloatParent ? static_cast<TComponent*>(FParent) : nullptr;
}

void TCustomToolWindowEx::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  bool floating = !dynamic_cast<TDockEx*>(FParent);
  if (floating && !IsDesigning()) {
    // A floating window at run time is a popup with its own frame, and WS_THICKFRAME gives it
    // sizing borders. DrawFloatingFrame and NcCalcSize supply the caption, so no caption style is
    // asked for.
    Params.Style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN | (FResizable ? WS_THICKFRAME : 0);
    Params.ExStyle = 0;
  } else if (floating) {
    Params.Style |= WS_BORDER | (FResizable ? WS_THICKFRAME : 0);
  }
  // A floating window is created hidden, because ShowingChanged must set its owner and its place
  // in the stacking order when showing it. A docked one may start visible, except while
  // ChangeParent is moving it.
  Params.Style &= ~DWORD(WS_VISIBLE);
  if (!floating && FVisible && FReparentHide == 0) Params.Style |= WS_VISIBLE;
}

void TCustomToolWindowEx::SetParent(TWinControl* AParent) { ChangeParent(AParent); }

// Null makes a docked window float over its owner form and leaves one that already floats alone. A
// window without a parent has no owner form either, so null then throws.
void TCustomToolWindowEx::SetDockedTo(TDockEx* Value) {
  if (Value) {
    ChangeParent(Value);
  } else if (FDocked || !FParent) {
    ChangeParent(ValidOwnerFormOf(this));
  }
}

// The single path between docked, floating and parentless. It hides the window, lays its contents
// out for the new place, swaps the parent and the lists, and shows it again before raising the
// final events. A dock, a form or null is accepted; a form at run time means floating in a host
// over that form.
void TCustomToolWindowEx::ChangeParent(TWinControl* NewParent) {
  auto* newDock = dynamic_cast<TDockEx*>(NewParent);
  auto* newForm = dynamic_cast<TCustomForm*>(NewParent);
  // Checked before anything changes. A floating host is a form as well, but is refused here
  // because the hosts are managed by this method alone.
  if (NewParent && !newDock && (!newForm || dynamic_cast<TFloatingWindowParent*>(NewParent)))
    throw EInvalidOperation("A tool window can only be placed on a TDockEx or directly on the form");
  TWinControl* target = NewParent;
  TFloatingWindowParent* newHost = nullptr;
  if (newForm && !IsDesigning()) {
    // A host already tied to this form is used again; otherwise a new one is made, and the old one
    // is deleted further down.
    if (FFloatParent && FFloatParent->GetParentForm() == newForm) {
      target = FFloatParent;
    } else {
      auto host = std::make_unique<TFloatingWindowParent>(nullptr);
      host->SetParentForm(newForm);
      host->SetVisible(true);
      // Lets Notification learn when the form goes, so that the host does not outlive it.
      newForm->FreeNotification(this);
      // From here on a plain pointer owns the new host, until it is stored in FFloatParent or
      // deleted after a failed change.
      newHost = host.release();
      target = newHost;
    }
  }
  // The parent stays the same, so there is no hiding, no event and no layout; just the docked
  // state and the floating list are brought into line.
  if (target == FParent) {
    FDocked = newDock != nullptr;
    FDockedTo = newDock;
    if (FParent && !FDocked) AddToFloatingList();
    else RemoveFromFloatingList();
    return;
  }
  bool destroying = GetComponentState().Contains(csDestroying);
  if (!destroying) {
    if (NewParent && OnDockChanging) OnDockChanging(this);
    if (FParent && OnRecreating) OnRecreating(this);
  }
  // The screen position to float at: the remembered one, or where the window is now.
  if (!newDock && target && !FFloatingPositionKnown && FParent && HandleAllocated()) {
    RECT r;
    GetWindowRect(GetHandle(), &r);
    FFloatingPosition = POINT{r.left, r.top};
  }
  // FReparentHide makes ShouldBeVisible answer false, so the UpdateVisibility below hides the
  // window during the change. FMoveLock silences OnMove, and FInternalBounds keeps SetBounds from
  // calling SizeChanging or recording a floating position.
  ++FReparentHide;
  ++FMoveLock;
  UpdateVisibility();
  // Holds the new dock's layout until the window is in place; the guard below ends the update,
  // also on an exception.
  if (newDock) newDock->BeginUpdate();
  ++FInternalBounds;
  TFinally restore{[this, newDock] {
    --FReparentHide;
    --FMoveLock;
    --FInternalBounds;
    UpdateVisibility();
    if (newDock) newDock->EndUpdate();
  }};
  if (target && FArranged) {
    SIZE unused{};
    ArrangeControls(true, FLastOrientation, unused, newDock);
  }
  {
    // Size changes in this block ask for Arrange several times; they are gathered into one run
    // when the block ends.
    BeginArrange();
    TFinally endArrange{[this] { EndArrange(); }};
    TWinControl* oldParent = FParent;
    TDockEx* oldDock = FDocked ? FDockedTo : nullptr;
    TFloatingWindowParent* oldHost = FFloatParent;
    if (oldDock) oldDock->ChangeDockList(false, this, false);
    TControl::SetParent(nullptr);
    // Set before the new parent, because the window may get its handle and first messages inside
    // SetParent, and these already look at the docked state.
    FDocked = newDock != nullptr;
    FDockedTo = newDock;
    if (!newDock && target) {
      // Written straight to the fields, so that a handle created by SetParent appears at the
      // floating position at once.
      FLeft = FFloatingPosition.x;
      FTop = FFloatingPosition.y;
    }
    try {
      TControl::SetParent(target);
    } catch (...) {
      // Back where it was, and the host made for this change goes.
      try {
        TControl::SetParent(oldParent);
      } catch (...) {
      }
      // Read from the parent the window really has now, since going back may have failed as well.
      FDocked = dynamic_cast<TDockEx*>(FParent) != nullptr;
      FDockedTo = FDocked ? static_cast<TDockEx*>(FParent) : nullptr;
      if (FDocked) FDockedTo->ChangeDockList(true, this, FVisible);
      // Null, and so without effect, when the target was a dock or a host that already existed.
      delete newHost;
      throw;
    }
    // The old host can go only now that the window is no longer its child.
    if (oldHost && oldHost != target) {
      delete oldHost;
      FFloatParent = nullptr;
    }
    if (newHost) FFloatParent = newHost;
    if (newDock) newDock->ChangeDockList(true, this, FVisible);
    if (FParent && !FDocked) {
      AddToFloatingList();
      // Calls the base version, so that placing the window does not count as a move by the user.
      TWinControl::SetBounds(FFloatingPosition.x, FFloatingPosition.y, FWidth, FHeight);
    } else {
      RemoveFromFloatingList();
    }
    (void)oldParent;
  }
  FLastOrientation = GetOrientation();
  // The locks are released before the events below, so their handlers find the window shown and
  // its state settled.
  restore.Run();
  if (FParent) {
    // One event takes the place of those held back by FMoveLock.
    if (OnMove && EventsAllowed()) OnMove(this);
    if (!destroying && NewParent) {
      if (OnRecreated) OnRecreated(this);
      if (OnDockChanged) OnDockChanged(this);
    }
  }
}

void TCustomToolWindowEx::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FDefaultDock) FDefaultDock = nullptr;
  if (FFloatParent && AComponent == FFloatParent->GetParentForm()) {
    // The form this window floats over goes: the window loses its parent, the host goes too.
    if (FParent == FFloatParent) ChangeParent(nullptr);
    // If the window was inside the host, ChangeParent has already deleted it and set the pointer
    // to null, and this does nothing.
    delete FFloatParent;
    FFloatParent = nullptr;
  }
}

void TCustomToolWindowEx::SetDefaultDock(TDockEx* Value) {
  if (FDefaultDock == Value) return;
  FDefaultDock = Value;
  // Makes Notification clear the pointer when that dock is destroyed.
  if (Value) Value->FreeNotification(this);
}

void TCustomToolWindowEx::SetCloseButton(bool Value) {
  if (FCloseButton == Value) return;
  FCloseButton = Value;
  // The button belongs to the floating caption, so a docked window has nothing to redraw.
  if (!FDocked) RefreshFrame(this);
}

void TCustomToolWindowEx::SetDockPos(int Value) {
  if (FDockPos == Value) return;
  FDockPos = Value;
  // While the window floats the value is just kept, and it takes effect once the window is docked;
  // SetDockRow works the same way.
  if (FDocked && FDockedTo) FDockedTo->ArrangeToolbars();
}

void TCustomToolWindowEx::SetDockRow(int Value) {
  if (FDockRow == Value) return;
  FDockRow = Value;
  if (FDocked && FDockedTo) FDockedTo->ArrangeToolbars();
}

void TCustomToolWindowEx::SetDragHandle(bool Value) {
  if (FDragHandle == Value) return;
  FDragHandle = Value;
  if (FDocked) {
    RefreshFrame(this);
    Arrange();
  }
}

void TCustomToolWindowEx::SetFullSize(bool Value) {
  if (FFullSize == Value) return;
  FFullSize = Value;
  Arrange();
  if (FDocked && FDockedTo) FDockedTo->ArrangeToolbars();
}

void TCustomToolWindowEx::SetHideWhenInactive(bool Value) {
  if (FHideWhenInactive == Value) return;
  FHideWhenInactive = Value;
  UpdateVisibility();
}

void TCustomToolWindowEx::SetResizable(bool Value) {
  if (FResizable == Value) return;
  FResizable = Value;
  if (!FDocked && HandleAllocated()) {
    // CreateParams chooses the sizing border, so the window has to be made anew. It comes back
    // hidden, which is why UpdateVisibility follows.
    RecreateWnd();
    Arrange();
    UpdateVisibility();
  }
}

// Remembers the position even while docked, for the next time the window floats. If it floats now
// it moves at once, with the move marked as the code's own.
void TCustomToolWindowEx::SetFloatingPosition(POINT Value) {
  FFloatingPosition = Value;
  FFloatingPositionKnown = true;
  if (FParent && !FDocked) {
    ++FInternalBounds;
    TFinally lower{[this] { --FInternalBounds; }};
    TWinControl::SetBounds(Value.x, Value.y, FWidth, FHeight);
  }
}

int TCustomToolWindowEx::BarThickness(BarOrientation Orientation) {
  int size = 0;
  MeasureBarSize(size, Orientation);
  return size;
}

// Called by the dock's layout. The fields are set directly, because SetDockRow and SetDockPos
// would ask the dock for another layout.
void TCustomToolWindowEx::PlaceInDock(int Row, int Pos, const RECT& Bounds) {
  FDockRow = Row;
  FDockPos = Pos;
  ++FInternalBounds;
  TFinally lower{[this] { --FInternalBounds; }};
  TCustomControl::SetBounds(Bounds.left, Bounds.top, Bounds.right - Bounds.left, Bounds.bottom - Bounds.top);
}

// Space taken by the frame in the given dock, or as a floating window when Dock is null; adding a
// client size gives the outer size.
SIZE TCustomToolWindowEx::NonClientSize(TDockEx* Dock) const {
  if (Dock) {
    SIZE s{0, 0};
    AddDockedFrame(s, Dock->GetOrientation() == boVertical, Dock->GetAllowDrag() && FDragHandle);
    return s;
  }
  SIZE s{0, 0};
  AddFloatingFrame(s, FResizable);
  return s;
}

SIZE TCustomToolWindowEx::NeededClientSize(TDockEx* Dock) {
  SIZE s{0, 0};
  ArrangeControls(false, FLastOrientation, s, Dock);
  return s;
}

void TCustomToolWindowEx::EndArrange() {
  // Counts like the dock's EndUpdate: the last release runs Arrange if one was asked for
  // meanwhile.
  if (FArrangeLock > 0 && --FArrangeLock == 0 && FArrangePending) Arrange();
}

void TCustomToolWindowEx::AlignControls(TControl* AControl, RECT& Rect) {
  if (FInheritedAlign) TCustomControl::AlignControls(AControl, Rect);
  Arrange();
}

// Has ArrangeControls place the contents and report their size, adds the frame and sets the outer
// bounds. When locked, loading, being destroyed or without a parent, it leaves a pending mark
// instead.
void TCustomToolWindowEx::Arrange() {
  TComponentState st = GetComponentState();
  if (FArrangeLock > 0 || st.Contains(csLoading) || st.Contains(csDestroying) || !FParent ||
      FParent->GetComponentState().Contains(csDestroying)) {
    FArrangePending = true;
    return;
  }
  FArrangePending = false;
  TDockEx* dock = FDocked ? FDockedTo : nullptr;
  SIZE size{0, 0};
  ArrangeControls(true, FLastOrientation, size, dock);
  FLastOrientation = GetOrientation();
  FArranged = true;
  SIZE nc = NonClientSize(dock);
  if (dock) {
    // A docked window is at least as thick as its row: contents 22 high in a row of 28 are raised
    // to 28, and the 4 pixels of frame make 32. With FFullSize the length fills the dock, so in a
    // client 400 wide with 13 pixels of frame the contents get 387.
    int row = dock->RowSize(FDockRow, this);
    RECT dc = dock->GetClientRect();
    if (dock->GetOrientation() == boVertical) {
      size.cx = std::max<int>(size.cx, row);
      if (FFullSize) size.cy = (dc.bottom - dc.top) - nc.cy;
    } else {
      size.cy = std::max<int>(size.cy, row);
      if (FFullSize) size.cx = (dc.right - dc.left) - nc.cx;
    }
  }
  int w = size.cx + nc.cx, h = size.cy + nc.cy;
  // Equal sizes are not set again, which ends the cycle of SetBounds asking for alignment and
  // alignment asking for Arrange.
  if (w != FWidth || h != FHeight) {
    ++FInternalBounds;
    TFinally lower{[this] { --FInternalBounds; }};
    SetBounds(FLeft, FTop, w, h);
  }
}

void TCustomToolWindowEx::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  bool sized = AWidth != FWidth || AHeight != FHeight;
  bool moved = ALeft != FLeft || ATop != FTop;
  bool loading = GetComponentState().Contains(csLoading);
  // Sizes set by the code's own layout are final; SizeChanging is asked only about changes from
  // outside.
  if (sized && FInternalBounds == 0) SizeChanging(AWidth, AHeight);
  if (FDocked && IsDesigning() && FInternalBounds == 0 && moved && FDockedTo) {
    // The designer moved a docked window: that is a new row and position in the dock.
    bool vertical = FDockedTo->GetOrientation() == boVertical;
    // The middle of the window decides the row, so it changes row once more than half of it has
    // been dragged over.
    FDockRow = FDockedTo->RowAt(vertical ? ALeft + AWidth / 2 : ATop + AHeight / 2);
    FDockPos = vertical ? ATop : ALeft;
    // Takes just the new size: the place is settled by the dock's layout from the row and position
    // above.
    TCustomControl::SetBounds(FLeft, FTop, AWidth, AHeight);
    FDockedTo->ArrangeToolbars();
    return;
  }
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Remembers where a floating window was put from outside, so that it can float there again after
  // being docked. The code's own moves and those during loading do not count.
  if (FParent && !FDocked && !loading && FInternalBounds == 0) {
    FFloatingPosition = POINT{FLeft, FTop};
    FFloatingPositionKnown = true;
  }
  if (moved && !loading && FMoveLock == 0 && OnMove && EventsAllowed()) OnMove(this);
  // The dock's pattern does not move with the window, so a moved window has to show another part
  // of it, in the frame as well as inside.
  if (moved && FDocked && FDockedTo && FDockedTo->UsesBackground() && HandleAllocated()) {
    PostFrameRedraw();
    InvalidateRect(GetHandle(), nullptr, FALSE);
  }
}

void TCustomToolWindowEx::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  // A hidden window leaves the dock's list, so the others close up and no gap remains. At design
  // time it keeps its place.
  if (!IsDesigning() && FDocked && FDockedTo) FDockedTo->ChangeDockList(Value, this, Value);
  // UpdateVisibility does nothing without a handle, so one is made first.
  if (Value && !HandleAllocated() && FParent && FParent->HandleAllocated()) HandleNeeded();
  UpdateVisibility();
  Perform(CM_VISIBLECHANGED, Value);
  if (OnVisibleChanged && EventsAllowed()) OnVisibleChanged(this);
}

void TCustomToolWindowEx::MoveOnScreen(bool OnlyIfFullyOffScreen) {
  if (FDocked || !FParent) return;
  RECT r{FLeft, FTop, FLeft + FWidth, FTop + FHeight}, work = WorkAreaRect(), i;
  // Overlapping the work area even partly is enough to leave the window alone in this mode.
  if (OnlyIfFullyOffScreen && IntersectRect(&i, &r, &work)) return;
  RECT moved = tbex::MoveRectOnScreen(r, work);
  if (moved.left != r.left || moved.top != r.top) SetBounds(moved.left, moved.top, FWidth, FHeight);
}

bool TCustomToolWindowEx::ShouldBeVisible() {
  if (!FVisible || FReparentHide > 0 || !FParent || !FParent->GetShowing()) return false;
  // A docked window needs no more than a showing parent; the checks below concern floating ones,
  // which are windows of their own and must follow their form, its MDI frame and the application.
  if (FDocked || IsDesigning()) return true;
  TCustomForm* form = OwnerFormOf(this);
  if (!form) return false;
  TCustomForm* frame = MDIFrameOf(form);
  if (!form->HandleAllocated() || !frame->HandleAllocated()) return false;
  if (IsIconic(Application->GetHandle())) return false;
  HWND f = form->GetHandle();
  if (!IsWindowVisible(f) || IsIconic(f)) return false;
  if (frame != form && (!IsWindowVisible(frame->GetHandle()) || IsIconic(frame->GetHandle()))) return false;
  return !FHideWhenInactive || ApplicationIsActive();
}

void TCustomToolWindowEx::UpdateVisibility() {
  // The inactive look applies just to floating windows that stay on screen while the application
  // is in the background.
  SetInactiveCaption(!FDocked && !IsDesigning() && !FHideWhenInactive && !ApplicationIsActive());
  if (!HandleAllocated()) return;
  // Compares with the real window style rather than a stored flag, so the window is shown or
  // hidden only when its state on screen differs.
  bool shown = (GetWindowLongA(GetHandle(), GWL_STYLE) & WS_VISIBLE) != 0;
  bool should = ShouldBeVisible();
  if (shown != should) ShowingChanged(should);
}

void TCustomToolWindowEx::ShowingChanged(bool Show) {
  HWND h = GetHandle();
  // Asked before the window is hidden, because hiding can already move the activation elsewhere.
  bool wasActive = GetActiveWindow() == h;
  UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | (Show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  HWND after = nullptr;
  if (Show && !FDocked) {
    if (TCustomForm* form = OwnerFormOf(this); form && form->HandleAllocated()) {
      HWND owner = form->GetHandle();
      // As an owned window it stays above the form in the stacking order.
      if (HWND(GetWindowLongPtrA(h, GWLP_HWNDPARENT)) != owner) SetWindowLongPtrA(h, GWLP_HWNDPARENT, LONG_PTR(owner));
      // Directly below the nearest window above the owner form that the form does not own.
      after = HWND_TOP;
      // With a foreign window A on top, then B owned by the form, then the form itself, the walk
      // skips B and stops at A. The window goes right below A and so above B; with nothing foreign
      // above, it goes to the top.
      for (HWND w = GetWindow(owner, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
        if (w != h && !IsOwnedBy(w, owner)) {
          after = w;
          break;
        }
    }
  }
  if (!after) flags |= SWP_NOZORDER;
  SetWindowPos(h, after, 0, 0, 0, 0, flags);
  // Picks the next window of this thread itself, so that the activation stays within it where
  // possible.
  if (!Show && wasActive)
    if (HWND w = FindWindowToActivate(h)) SetActiveWindow(w);
}

void TCustomToolWindowEx::SetInactiveCaption(bool Value) {
  if (FInactiveCaption == Value) return;
  FInactiveCaption = Value;
  if (!FDocked && HandleAllocated()) {
    TWindowDC dc(GetHandle());
    DrawFloatingFrame(dc.dc, true, false);
  }
}

void TCustomToolWindowEx::HookCallback(ToolHookKind Kind, HWND Wnd, WPARAM, LPARAM LParam) {
  if (!gFloatingList) return;
  // A copy is walked, because UpdateVisibility can lead to windows being destroyed or docked.
  // Before use, each entry is looked up in the live list, which may itself be gone by then.
  std::vector<TCustomToolWindowEx*> windows = *gFloatingList;
  for (TCustomToolWindowEx* w : windows) {
    if (!gFloatingList || std::find(gFloatingList->begin(), gFloatingList->end(), w) == gFloatingList->end())
      continue;
    switch (Kind) {
      case hkActivateApp:
        w->UpdateVisibility();
        break;
      case hkWindowPosChanged: {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(LParam);
        // Plain moves and sizes do not affect visibility, and skipping them keeps the hook cheap.
        if (!(pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED))) break;
        TCustomForm* form = OwnerFormOf(w);
        // Reacts to the owner form or to a window that contains it, such as the frame around an
        // MDI child.
        if (form && form->HandleAllocated() && (form->GetHandle() == Wnd || IsChild(Wnd, form->GetHandle())))
          w->UpdateVisibility();
        break;
      }
      // Windows destroys owned windows together with their owner, which would take the floating
      // window's handle away.
      case hkDestroyWindow:
        // A window owned by one about to go takes its own parent control as owner instead.
        if (w->HandleAllocated() && HWND(GetWindowLongPtrA(w->GetHandle(), GWLP_HWNDPARENT)) == Wnd &&
            w->FParent && w->FParent->HandleAllocated() && w->FParent->GetHandle() != Wnd)
          SetWindowLongPtrA(w->GetHandle(), GWLP_HWNDPARENT, LONG_PTR(w->FParent->GetHandle()));
        break;
      default:
        break;
    }
  }
}

void TCustomToolWindowEx::Loaded() {
  TCustomControl::Loaded();
  if (!FDocked && FParent && !IsDesigning() && !FSavedAtRunTime) {
    // Bounds stored at design time are relative to the owner form's client area.
    if (TCustomForm* form = OwnerFormOf(this); form && form->HandleAllocated()) {
      // With the form's client origin at (200, 150) on screen, stored bounds at (10, 20) become
      // (210, 170). A position saved at run time is on the screen already and is left out by the
      // test above.
      POINT p = form->ClientToScreen(POINT{FLeft, FTop});
      ++FInternalBounds;
      TFinally lower{[this] { --FInternalBounds; }};
      TCustomControl::SetBounds(p.x, p.y, FWidth, FHeight);
      FFloatingPosition = p;
      FFloatingPositionKnown = true;
    }
    MoveOnScreen(false);
  }
  InitializeOrdering();
  Arrange();
}

// ---- frames and painting ----------------------------------------------------------------------

void TCustomToolWindowEx::PostFrameRedraw() {
  if (!HandleAllocated() || !FDocked) return;
  MSG m;
  // Takes out a request still waiting in the queue, so that many changes in a row lead to a single
  // redraw.
  while (PeekMessageA(&m, GetHandle(), WM_TBEXPAINTDOCKFRAME, WM_TBEXPAINTDOCKFRAME, PM_REMOVE)) {
  }
  PostMessageA(GetHandle(), WM_TBEXPAINTDOCKFRAME, 0, 0);
}

void TCustomToolWindowEx::DrawDockedFrame() {
  if (!HandleAllocated() || !FDocked || !FDockedTo) return;
  TWindowDC wdc(GetHandle());
  HDC dc = wdc.dc;
  RECT w;
  GetWindowRect(GetHandle(), &w);
  OffsetRect(&w, -w.left, -w.top);
  RECT client;
  ::GetClientRect(GetHandle(), &client);
  bool vertical = FDockedTo->GetOrientation() == boVertical;
  bool grip = FDockedTo->GetAllowDrag() && FDragHandle;
  // Only the frame: the client area is the window's own.
  POINT co{0, 0};
  ::ClientToScreen(GetHandle(), &co);
  RECT wr;
  GetWindowRect(GetHandle(), &wr);
  // The client area in window coordinates, found from the screen position of both corners; it is
  // then cut out of the drawing, so the contents are not painted over.
  RECT clientInWindow{co.x - wr.left, co.y - wr.top, co.x - wr.left + client.right, co.y - wr.top + client.bottom};
  int saved = SaveDC(dc);
  ExcludeClipRect(dc, clientInWindow.left, clientInWindow.top, clientInWindow.right, clientInWindow.bottom);
  bool background = FDockedTo->GetBackgroundOnToolbars() && FDockedTo->UsesBackground();
  if (background) {
    POINT o = FDockedTo->TileOrigin();
    // Turns the dock's coordinates into the window's: with a tile origin of (0, -40) and the
    // window at (50, 0), the tiles start from (-50, -40).
    FDockedTo->DrawBackground(dc, w, POINT{o.x - FLeft, o.y - FTop}, nullptr);
  } else {
    FillSolid(dc, w, FColor);
  }
  RECT edge = w;
  DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
  if (grip) {
    int ch = client.bottom, cw = client.right;
    // Two ridges three pixels wide, at 4 to 6 and 7 to 9, lie inside the nine pixels that
    // NcCalcSize keeps for the grip after the two of the border.
    for (int x : {4, 7}) {
      RECT bar = vertical ? RECT{2, x, cw + 2, x + 3} : RECT{x, 2, x + 3, ch + 2};
      DrawEdge(dc, &bar, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
      if (vertical)
        SetPixel(dc, cw + 1, x, ColorToRGB(clBtnHighlight));
      else
        SetPixel(dc, x, ch + 1, ColorToRGB(clBtnHighlight));
    }
  }
  RestoreDC(dc, saved);
}

// Draws the frame of a floating window in parts: with both flags false the border, caption and
// button, with CaptionOnly no border or button, with CloseOnly just the button.
void TCustomToolWindowEx::DrawFloatingFrame(HDC DC, bool CaptionOnly, bool CloseOnly) {
  if (!HandleAllocated() || FDocked) return;
  RECT w;
  GetWindowRect(GetHandle(), &w);
  OffsetRect(&w, -w.left, -w.top);
  SIZE f = FloatingFrameSize(FResizable);
  int cap = SmallCaptionHeight();
  // With a frame of 4 and a caption height of 16, the caption covers rows 4 to 18, and row 19 is
  // filled with the face colour as a divider. The close button takes another 15 pixels from the
  // right.
  RECT caption{f.cx, f.cy, w.right - f.cx, f.cy + cap - 1};
  RECT close = tbex::CloseButtonRect(w.right, f.cx, f.cy, cap);
  if (FCloseButton) caption.right -= cap - 1;
  bool active = !FInactiveCaption;
  int saved = SaveDC(DC);
  if (!CaptionOnly && !CloseOnly) {
    RECT client{f.cx, f.cy + cap, w.right - f.cx, w.bottom - f.cy};
    ExcludeClipRect(DC, client.left, client.top, client.right, client.bottom);
    FillSolid(DC, w, clBtnFace);
    RECT edge = w;
    DrawEdge(DC, &edge, EDGE_RAISED, BF_RECT);
  }
  if (!CloseOnly) {
    BOOL gradient = FALSE;
    SystemParametersInfoA(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
    UINT flags = DC_SMALLCAP | DC_TEXT | (active ? DC_ACTIVE : 0) | (gradient ? DC_GRADIENT : 0);
    DrawCaption(GetHandle(), DC, &caption, flags);
    FillSolid(DC, RECT{f.cx, f.cy + cap - 1, w.right - f.cx, f.cy + cap}, clBtnFace);
  }
  if (FCloseButton && !CaptionOnly) {
    // The caption's colour goes under the button first, as the button itself is drawn one pixel
    // smaller on each side.
    FillSolid(DC, close, active ? clActiveCaption : clInactiveCaption);
    RECT inner = close;
    InflateRect(&inner, -1, -1);
    DrawFrameControl(DC, &inner, DFC_CAPTION, DFCS_CAPTIONCLOSE | (FCloseButtonDown ? DFCS_PUSHED : 0));
  }
  RestoreDC(DC, saved);
}

void TCustomToolWindowEx::Paint() {
  TCanvas* c = GetCanvas();
  RECT r = GetClientRect();
  if (FDocked && FDockedTo && FDockedTo->GetBackgroundOnToolbars() && FDockedTo->UsesBackground()) {
    // The dock's pattern runs on through the window.
    POINT o = FDockedTo->TileOrigin();
    SIZE nc = NonClientSize(FDockedTo);
    int gripX = FDockedTo->GetOrientation() == boVertical ? 0 : nc.cx - 2;
    int gripY = FDockedTo->GetOrientation() == boVertical ? nc.cy - 2 : 0;
    FDockedTo->DrawBackground(c->GetHandle(), r, POINT{o.x - FLeft - 2 - gripX, o.y - FTop - 2 - gripY}, nullptr);
    return;
  }
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(FColor);
  c->FillRect(r);
}

// Takes off the same border, grip and caption that NonClientSize adds; if the two differ, the
// contents no longer fit the window that Arrange makes for them.
void TCustomToolWindowEx::NcCalcSize(TMessage& Message) {
  auto* r = reinterpret_cast<RECT*>(Message.LParam);
  if (FDocked && FDockedTo) {
    InflateRect(r, -2, -2);
    if (FDockedTo->GetAllowDrag() && FDragHandle) {
      if (FDockedTo->GetOrientation() == boVertical)
        r->top += 9;
      else
        r->left += 9;
    }
  } else if (!IsDesigning()) {
    SIZE f = FloatingFrameSize(FResizable);
    InflateRect(r, -f.cx, -f.cy);
    r->top += SmallCaptionHeight();
  } else {
    return DefaultHandler(Message);
  }
  // A window smaller than its frame gets an empty client area instead of a reversed one.
  if (r->right < r->left) r->right = r->left;
  if (r->bottom < r->top) r->bottom = r->top;
  Message.Result = 0;
}

// ---- messages -----------------------------------------------------------------------------------

void TCustomToolWindowEx::WndProc(TMessage& Message) {
  bool floating = !FDocked && !IsDesigning();
  switch (Message.Msg) {
    case WM_NCCALCSIZE:
      return NcCalcSize(Message);
    case WM_NCPAINT:
      if (FDocked) {
        DrawDockedFrame();
      } else if (floating) {
        TWindowDC dc(GetHandle());
        DrawFloatingFrame(dc.dc, false, false);
      } else {
        return TCustomControl::WndProc(Message);
      }
      Message.Result = 0;
      return;
    case WM_TBEXPAINTDOCKFRAME:
      // The window may have left its dock since the message was posted; DrawDockedFrame tests for
      // that itself.
      DrawDockedFrame();
      return;
    case WM_NCACTIVATE:
      if (floating) {
        // TRUE lets the change of activation go ahead. The message is not passed on, so Windows
        // does not draw a caption of its own, and the look follows FInactiveCaption instead of the
        // state in the message.
        Message.Result = TRUE;
        TWindowDC dc(GetHandle());
        DrawFloatingFrame(dc.dc, true, false);
        return;
      }
      break;
    case WM_SETTEXT:
      // The default handling stores the text and may draw over the caption, so the window's own
      // caption is drawn afterwards.
      TCustomControl::WndProc(Message);
      if (floating) {
        TWindowDC dc(GetHandle());
        DrawFloatingFrame(dc.dc, true, false);
      }
      return;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(Message.LParam);
      // Lifts the system's minimum track size, which would keep a small toolbar wider than its
      // contents.
      mm->ptMinTrackSize = POINT{1, 1};
      mm->ptMaxTrackSize = POINT{32767, 32767};
      Message.Result = 0;
      return;
    }
    case WM_NCHITTEST:
      return NcHitTest(Message);
    case WM_NCLBUTTONDOWN:
      return NcLButtonDown(Message);
    case WM_MOUSEACTIVATE:
      if (floating) return MouseActivate(Message);
      break;
    case WM_ACTIVATE:
      if (floating) return Activate(Message);
      break;
    case WM_CLOSE:
      // A close request to a floating window is passed to the frame of its owner form, and the
      // tool window itself stays.
      if (floating) {
        if (TCustomForm* form = OwnerFormOf(this))
          if (TCustomForm* frame = MDIFrameOf(form); frame && frame->HandleAllocated())
            SendMessageA(frame->GetHandle(), WM_CLOSE, 0, 0);
        Message.Result = 0;
        return;
      }
      break;
    case WM_ERASEBKGND:
      Message.Result = 1;
      return;
    case CM_COLORCHANGED:
      TCustomControl::WndProc(Message);
      // The frame is filled with the window's colour too, and a normal repaint does not reach it.
      RefreshFrame(this);
      return;
    case CM_TEXTCHANGED:
      if (floating && HandleAllocated()) {
        TWindowDC dc(GetHandle());
        DrawFloatingFrame(dc.dc, true, false);
      }
      return;
  }
  TCustomControl::WndProc(Message);
}

void TCustomToolWindowEx::MouseActivate(TMessage& Message) {
  // A click reaches the controls without taking the activation from the form; the window is just
  // raised.
  Message.Result = MA_NOACTIVATE;
  SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  if (FActivateParent && GetActiveWindow() != GetHandle()) {
    if (TCustomForm* form = OwnerFormOf(this)) {
      TCustomForm* frame = MDIFrameOf(form);
      if (frame && frame->HandleAllocated()) SetActiveWindow(frame->GetHandle());
      // For an MDI child, activating the frame is not enough: the child has to come forward inside
      // it.
      if (form != frame && form->HandleAllocated()) form->BringToFront();
    }
  }
}

void TCustomToolWindowEx::Activate(TMessage& Message) {
  TCustomControl::WndProc(Message);
  TCustomForm* form = OwnerFormOf(this);
  TCustomForm* frame = form ? MDIFrameOf(form) : nullptr;
  bool active = LOWORD(Message.WParam) != WA_INACTIVE;
  // Keeps the frame's title bar in step with the tool window, so the form still looks active while
  // the tool window has the activation.
  if (frame && frame->HandleAllocated()) SendMessageA(frame->GetHandle(), WM_NCACTIVATE, active, 0);
  if (!active) return;
  // A window that is hidden must not keep the activation, so it is handed to another window of the
  // thread.
  if (!IsWindowVisible(GetHandle())) {
    if (HWND w = FindWindowToActivate(GetHandle())) SetActiveWindow(w);
  } else if (frame && frame->HandleAllocated() && frame->GetHandle() != HWND(Message.LParam)) {
    // LParam names the window that was active before. If that was the frame, the tool window keeps
    // the activation; if it came from elsewhere, the frame gets it.
    SetActiveWindow(frame->GetHandle());
  }
}
