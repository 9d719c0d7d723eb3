// TControl, the control canvas, TGraphicControl, TCustomControl and shared helpers.
#include "framework/Controls.h"
#include "framework/DialogChar.h"
#include "framework/Hints.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "framework/Menus.h"
#include "framework/FormsVisual.h"

// ---- helpers ----------------------------------------------------------------------------------

TShiftState MouseShiftState(WPARAM Keys) {
  // Shift, Ctrl and the buttons come from the message's own key flags, so they match the moment
  // the mouse event was made.
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(ssShift);
  if (Keys & MK_CONTROL) s.Include(ssCtrl);
  if (Keys & MK_LBUTTON) s.Include(ssLeft);
  if (Keys & MK_RBUTTON) s.Include(ssRight);
  if (Keys & MK_MBUTTON) s.Include(ssMiddle);
  // The mouse key flags carry no bit for Alt, so it is read from the keyboard state, where a
  // negative value means the key is down.
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState KeyboardShiftState() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

// Draws Width nested one-pixel frames and leaves Rect as the area inside them, so calls can be
// chained. With Rect {0,0,10,10} and Width 1, the lines run along 0 and 9 and Rect comes back as
// {1,1,9,9}.
void Frame3D(TCanvas* Canvas, RECT& Rect, TColor TopColor, TColor BottomColor, int Width) {
  TPen* pen = Canvas->GetPen();
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  // Right and bottom lie one past the last pixel; they are pulled in to draw on the edge itself
  // and pushed out again after the loop.
  --Rect.right;
  --Rect.bottom;
  for (int i = 0; i < Width; ++i) {
    pen->SetColor(TopColor);
    Canvas->Polyline({POINT{Rect.left, Rect.bottom}, POINT{Rect.left, Rect.top},
                      POINT{Rect.right, Rect.top}});
    pen->SetColor(BottomColor);
    // GDI leaves out the end point of a polyline, so this one runs to left - 1 to cover the bottom
    // left corner. It also fills the top right pixel that the first line left out.
    Canvas->Polyline({POINT{Rect.right, Rect.top}, POINT{Rect.right, Rect.bottom},
                      POINT{Rect.left - 1, Rect.bottom}});
    InflateRect(&Rect, -1, -1);
  }
  ++Rect.right;
  ++Rect.bottom;
}

// Climbs to the topmost parent, which may be Control itself. The result is nullptr when that
// topmost control is not a form, as with a control not yet placed on one.
TCustomForm* GetParentForm(const TControl* Control) {
  if (!Control) return nullptr;
  const TControl* top = Control;
  while (top->GetParent()) top = top->GetParent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(top));
}

// ---- TControl ---------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FFont->OnChange = [this](TObject* Sender) { FontChanged(Sender); };
}

// Selects and realizes the control's palette on its window's DC, then puts the old one back.
// Returns false when the control is hidden, has no palette or has no window yet.
bool TControl::PaletteChanged(bool Foreground) {
  HPALETTE palette = GetVisible() ? GetPalette() : nullptr;
  if (!palette) return false;
  // A graphic control draws on its parent's window.
  TWinControl* owner = dynamic_cast<TWinControl*>(this);
  if (!owner) owner = FParent;
  if (!owner || !owner->HandleAllocated()) return false;
  HWND wnd = owner->GetHandle();
  HDC dc = GetDC(wnd);
  if (!dc) return false;
  // The last argument forces the palette into the background, hence the negation of Foreground.
  HPALETTE old = SelectPalette(dc, palette, !Foreground);
  // A nonzero count means palette entries were remapped, so what is on screen may now show wrong
  // colours and has to be redrawn.
  if (RealizePalette(dc) != 0) Invalidate();
  SelectPalette(dc, old, TRUE);
  RealizePalette(dc);
  ReleaseDC(wnd, dc);
  return true;
}

TControl::~TControl() {
  // Marks the control as being destroyed first, so EventsAllowed keeps user handlers from running
  // during the steps below.
  Destroying();
  HintControlGone(this);
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  if (FParent) FParent->RemoveControl(this);
}

// Gate for the user event handlers: closed while this control or its direct owner is being
// destroyed, since a handler could then reach half-destroyed objects.
bool TControl::EventsAllowed() const {
  if (GetComponentState().Contains(csDestroying)) return false;
  TComponent* owner = GetOwner();
  return !owner || !owner->GetComponentState().Contains(csDestroying);
}

// Leaves the old parent before entering the new one; nullptr just takes the control out. FParent
// is not written here but left to RemoveControl and InsertControl.
void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // Invalidates the area being left, which must happen before the fields change because
  // InvalidateControl reads the current bounds. The second call below covers the new area.
  InvalidateControl(FVisible, false);
  bool sized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  InvalidateControl(FVisible, false);
  BoundsChanged(sized);
}

void TControl::BoundsChanged(bool SizeChanged) {
  RequestAlign();
  // Resize is held back while loading, so OnResize does not fire for sizes set by the loader.
  if (SizeChanged && !GetComponentState().Contains(csLoading)) Resize();
}

void TControl::RequestAlign() {
  if (FParent) FParent->Realign();
}

RECT TControl::GetClientRect() { return RECT{0, 0, FWidth, FHeight}; }

void TControl::SetClientWidth(int Value) { SetClientSize(Value, GetClientHeight()); }

void TControl::SetClientHeight(int Value) { SetClientSize(GetClientWidth(), Value); }

void TControl::SetClientSize(int AWidth, int AHeight) {
  RECT r = GetClientRect();
  // Keeps the difference between outer and client size. With FWidth 200 and a client width of 190,
  // asking for 300 gives 200 - 190 + 300 = 310.
  SetBounds(FLeft, FTop, FWidth - (r.right - r.left) + AWidth, FHeight - (r.bottom - r.top) + AHeight);
}

// Adds this control's offset to its parent's origin. It throws without a parent, and so do
// ClientToScreen and ScreenToClient where they rely on this version.
POINT TControl::GetClientOrigin() {
  if (!FParent) throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
  POINT p = FParent->GetClientOrigin();
  return POINT{p.x + FLeft, p.y + FTop};
}

POINT TControl::ClientToScreen(POINT P) {
  POINT o = GetClientOrigin();
  return POINT{P.x + o.x, P.y + o.y};
}

POINT TControl::ScreenToClient(POINT P) {
  POINT o = GetClientOrigin();
  return POINT{P.x - o.x, P.y - o.y};
}

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  FAlign = Value;
  RequestAlign();
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  // Passes true rather than FVisible: when hiding, FVisible is already false and the parent would
  // keep showing the old image.
  InvalidateControl(true, false);
  Perform(CM_VISIBLECHANGED, Value);
  RequestAlign();
}

// Being visible is not enough: the whole chain of parents must be showing too.
bool TControl::GetShowing() const { return FVisible && FParent && FParent->GetShowing(); }

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetText(const std::string& Value) {
  if (GetTextValue() == Value) return;
  SetTextValue(Value);
  Perform(CM_TEXTCHANGED);
}

void TControl::SetTextValue(const std::string& Value) { FText = Value; }

void TControl::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  // A colour set directly ends the link to the parent, so later parent changes no longer overwrite
  // it.
  FParentColor = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  // Switching the link on copies the parent's colour at once; switching it off keeps the current
  // one.
  if (Value && FParent) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!FParentColor || !FParent) return;
  FColor = FParent->GetColor();
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  if (Value && FParent) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont || !FParent) return;
  // Tells FontChanged that the coming change is the parent's font being copied. Without it, the
  // copy would clear FParentFont and cut the link after the first update.
  FFontChanging = true;
  try {
    FFont->Assign(FParent->GetFont());
  } catch (...) {
    // The flag must also fall on an exception, or later changes by the user would be taken for
    // copies from the parent.
    FFontChanging = false;
    throw;
  }
  FFontChanging = false;
}

// Runs on every change inside FFont, since the constructor hooks it to the font's OnChange. A
// change made outside ParentFontChanged counts as the control's own font.
void TControl::FontChanged(TObject*) {
  if (!FFontChanging) FParentFont = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  // Show the new cursor at once when the mouse is over the control.
  POINT p;
  if (!FParent || !FParent->HandleAllocated() || !GetCursorPos(&p)) return;
  HWND wnd = WindowFromPoint(p);
  // Windows normally sends this message on mouse movement; sending it by hand makes the window
  // under the pointer choose its cursor again.
  if (wnd) SendMessageA(wnd, WM_SETCURSOR, WPARAM(wnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  FParentShowHint = false;
}

void TControl::SetParentShowHint(bool Value) {
  FParentShowHint = Value;
  if (Value && FParent) FShowHint = FParent->GetShowHint();
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The menu may be destroyed before this control, so the pointer is dropped on its removal
  // notice. SetPopupMenu asks for that notice and cancels it when the menu is replaced.
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (FPopupMenu == Value) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

// Marks the control's rectangle on the parent's window for repainting; without a parent window it
// does nothing. The background is erased unless the control or its parent paints its area
// completely.
void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
  if (!IsVisible || !FParent || !FParent->HandleAllocated()) return;
  RECT r = GetBoundsRect();
  bool opaque = IsOpaque || FControlStyle.Contains(csOpaque) ||
                FParent->GetControlStyle().Contains(csOpaque);
  InvalidateRect(FParent->FHandle, &r, !opaque);
}

void TControl::Invalidate() { InvalidateControl(FVisible, FControlStyle.Contains(csOpaque)); }

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// The end of the parent's FControls is the top of the order and the beginning is the bottom, so
// the control is taken out and put back at one end.
void TControl::SetZOrder(bool TopMost) {
  if (!FParent) return;
  auto& list = FParent->FControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  if (TopMost) list.push_back(this);
  else list.insert(list.begin(), this);
  Invalidate();
}

void TControl::BringToFront() { SetZOrder(true); }

void TControl::SendToBack() { SetZOrder(false); }

// Calls WndProc directly instead of going through the message queue. It therefore works for
// controls without a window, and the result is ready on return.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETTEXTLENGTH:
      Message.Result = LRESULT(FText.size());
      break;
    default:
      Message.Result = 0;
  }
}

// Mouse messages go to the handlers below, change notices cause a repaint or a copy from the
// parent, and the rest reaches DefaultHandler.
void TControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN: return HandleMouseDown(Message, mbLeft, false);
    case WM_RBUTTONDOWN: return HandleMouseDown(Message, mbRight, false);
    case WM_MBUTTONDOWN: return HandleMouseDown(Message, mbMiddle, false);
    case WM_LBUTTONDBLCLK: return HandleMouseDown(Message, mbLeft, true);
    case WM_RBUTTONDBLCLK: return HandleMouseDown(Message, mbRight, true);
    case WM_MBUTTONDBLCLK: return HandleMouseDown(Message, mbMiddle, true);
    case WM_LBUTTONUP: return HandleMouseUp(Message, mbLeft);
    case WM_RBUTTONUP: return HandleMouseUp(Message, mbRight);
    case WM_MBUTTONUP: return HandleMouseUp(Message, mbMiddle);
    case WM_MOUSEMOVE: return HandleMouseMove(Message);
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
      Invalidate();
      return;
    case CM_PARENTCOLORCHANGED:
      ParentColorChanged();
      return;
    case CM_PARENTFONTCHANGED:
      ParentFontChanged();
      return;
    default:
      DefaultHandler(Message);
  }
}

void TControl::HandleMouseDown(TMessage& Message, TMouseButton Button, bool Double) {
  CancelHint();
  // With the capture held, the button release arrives here even when the pointer has left the
  // control, so HandleMouseUp can finish the click.
  if (Button == mbLeft && FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
  // Remembers that the press began here; HandleMouseUp turns it into a click only if the release
  // is inside too.
  if (Button == mbLeft && FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
  TShiftState shift = MouseShiftState(Message.WParam);
  if (Double) {
    shift.Include(ssDouble);
    if (Button == mbLeft && FControlStyle.Contains(csDoubleClicks)) DblClick();
  }
  MouseDown(Button, shift, GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
  // A windowed control still lets its window class see the press (focus, button state).
  if (dynamic_cast<TWinControl*>(this)) DefaultHandler(Message);
}

void TControl::HandleMouseUp(TMessage& Message, TMouseButton Button) {
  int x = GET_X_LPARAM(Message.LParam), y = GET_Y_LPARAM(Message.LParam);
  bool windowed = dynamic_cast<TWinControl*>(this) != nullptr;
  if (Button == mbLeft) {
    if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
    // Windowed controls click here too; those whose window class reports its own clicks (lists,
    // trees, buttons, combo boxes) leave csClickEvents out and call Click from that report.
    if (FControlState.Contains(csClicked)) {
      // Cleared before Click and even when the release is outside, so one press gives at most one
      // click.
      FControlState.Exclude(csClicked);
      RECT r = GetClientRect();
      POINT p{x, y};
      if (::PtInRect(&r, p)) Click();
    }
  }
  MouseUp(Button, MouseShiftState(Message.WParam), x, y);
  if (Button == mbRight && FPopupMenu && FPopupMenu->GetAutoPopup() && EventsAllowed()) {
    POINT p = ClientToScreen(POINT{x, y});
    FPopupMenu->SetPopupComponent(this);
    FPopupMenu->Popup(p.x, p.y);
    // The menu has used up the right click, so the window class does not see this release.
    Message.Result = 0;
    return;
  }
  if (windowed) DefaultHandler(Message);
}

void TControl::HandleMouseMove(TMessage& Message) {
  ApplicationHintFromControl(this);
  HintMouseMoved(this);
  MouseMove(MouseShiftState(Message.WParam), GET_X_LPARAM(Message.LParam),
            GET_Y_LPARAM(Message.LParam));
  if (dynamic_cast<TWinControl*>(this)) DefaultHandler(Message);
}

// Windows knows capture only by window. A control without one counts as capturing when its
// parent's window has the capture and the parent's FCaptureControl names it.
bool TControl::GetMouseCapture() const {
  if (auto* w = dynamic_cast<const TWinControl*>(this))
    return w->HandleAllocated() && GetCapture() == w->FHandle;
  return FParent && FParent->FCaptureControl == this && FParent->HandleAllocated() &&
         GetCapture() == FParent->FHandle;
}

void TControl::SetMouseCapture(bool Value) {
  if (GetMouseCapture() == Value) return;
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    if (Value) SetCapture(w->GetHandle());
    else ReleaseCapture();
    return;
  }
  if (!FParent) return;
  if (Value) {
    // Recorded along with the parent's capture so that GetMouseCapture can tell which child it is
    // held for.
    FParent->FCaptureControl = this;
    SetCapture(FParent->GetHandle());
  } else {
    FParent->FCaptureControl = nullptr;
    ReleaseCapture();
  }
}

void TControl::Click() {
  if (OnClick && EventsAllowed()) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick && EventsAllowed()) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown && EventsAllowed()) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove && EventsAllowed()) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp && EventsAllowed()) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Resize() {
  if (OnResize && EventsAllowed()) OnResize(this);
}

void TControl::ScaleBy(int M, int D) {
  if (M == D || D == 0) return;
  ChangeScale(M, D);
}

// Scales both edges and takes the width from their difference, so neighbours that touched still
// touch. At 3/2, left 5 and width 5 become 8 and 15 - 8 = 7; scaling the width alone would give 8
// and overlap a neighbour starting at 15.
void TControl::ChangeScale(int M, int D) {
  if (M == D || D == 0) return;
  int l = MulDiv(FLeft, M, D), t = MulDiv(FTop, M, D);
  int w = MulDiv(FLeft + FWidth, M, D) - l, h = MulDiv(FTop + FHeight, M, D) - t;
  SetBounds(l, t, w, h);
  // A font taken from the parent is left alone, as it follows the parent's own scaling.
  if (!FParentFont) FFont->SetSize(MulDiv(FFont->GetSize(), M, D));
}

TCustomForm* TControl::GetParentForm() const { return ::GetParentForm(this); }

// ---- TControlCanvas ---------------------------------------------------------------------------

namespace {

// Canvases holding a device context of their own, so a window that goes can take them back.
std::mutex gCanvasLock;
// Guarded by gCanvasLock. CreateHandle adds a canvas and FreeHandle removes it, so an entry stays
// only as long as the canvas holds a DC from GetDC.
std::vector<TControlCanvas*> gCanvasesWithDC;

}  // namespace

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::FreeDeviceContexts(HWND Wnd) {
  // The matches are copied first because FreeHandle takes the same non-recursive lock and erases
  // from the shared list. Calling it inside the loop would deadlock.
  std::vector<TControlCanvas*> list;
  {
    std::lock_guard<std::mutex> lock(gCanvasLock);
    for (TControlCanvas* c : gCanvasesWithDC)
      if (c->FWindowHandle == Wnd) list.push_back(c);
  }
  for (TControlCanvas* c : list) c->FreeHandle();
}

void TControlCanvas::SetControl(TControl* AControl) {
  if (FControl == AControl) return;
  // The DC belongs to the old control's window, so it goes back before the switch; CreateHandle
  // gets one for the new control.
  FreeHandle();
  FControl = AControl;
}

void TControlCanvas::FreeHandle() {
  // Only a DC obtained by CreateHandle is released here. One lent through PaintOn never enters
  // FDeviceContext, so it stays with its owner.
  if (!FDeviceContext) return;
  {
    std::lock_guard<std::mutex> lock(gCanvasLock);
    gCanvasesWithDC.erase(std::remove(gCanvasesWithDC.begin(), gCanvasesWithDC.end(), this),
                          gCanvasesWithDC.end());
  }
  // Detaches the canvas before the DC is released, so it never holds a handle that is no longer
  // valid.
  SetHandle(nullptr);
  ReleaseDC(FWindowHandle, FDeviceContext);
  FDeviceContext = nullptr;
  FWindowHandle = nullptr;
}

// Lends the canvas a DC owned by the caller for the length of Paint. The handle is detached and
// the lock released on both the normal and the exception path.
void TControlCanvas::PaintOn(HDC DC, const std::function<void()>& Paint) {
  FreeHandle();
  Lock();
  try {
    SetHandle(DC);
    Paint();
  } catch (...) {
    SetHandle(nullptr);
    Unlock();
    throw;
  }
  SetHandle(nullptr);
  Unlock();
}

// Gets a DC from the control's own window or, for a control without one, from its parent's. With
// no control or parent it returns and leaves the canvas without a handle.
void TControlCanvas::CreateHandle() {
  if (!FControl) return;
  if (auto* w = dynamic_cast<TWinControl*>(FControl)) {
    FWindowHandle = w->GetHandle();
    FDeviceContext = GetDC(FWindowHandle);
  } else {
    TWinControl* parent = FControl->GetParent();
    if (!parent) return;
    FWindowHandle = parent->GetHandle();
    FDeviceContext = GetDC(FWindowHandle);
    if (FDeviceContext) {
      // Moves the origin to the control, so at left 20, top 10 a point drawn at 0,0 lands on 20,10
      // of the parent. This must come before the clip, which is given in the shifted coordinates.
      SetViewportOrgEx(FDeviceContext, FControl->GetLeft(), FControl->GetTop(), nullptr);
      IntersectClipRect(FDeviceContext, 0, 0, FControl->GetWidth(), FControl->GetHeight());
    }
  }
  if (!FDeviceContext) throw EOutOfResources("Out of system resources");
  {
    std::lock_guard<std::mutex> lock(gCanvasLock);
    gCanvasesWithDC.push_back(this);
  }
  SetHandle(FDeviceContext);
}

// ---- TGraphicControl --------------------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() {
  Destroying();
  FCanvas->FreeHandle();
}

void TGraphicControl::WndProc(TMessage& Message) {
  // WParam carries the DC to paint on; a WM_PAINT without one goes the ordinary way.
  if (Message.Msg != WM_PAINT || !Message.WParam) return TControl::WndProc(Message);
  // The parent paints us on its own paint DC, moved to our origin and clipped to our bounds.
  FCanvas->PaintOn(reinterpret_cast<HDC>(Message.WParam), [this] { Paint(); });
}

// ---- TCustomControl ---------------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() {
  Destroying();
  FCanvas->FreeHandle();
}

void TCustomControl::PaintWindow(HDC DC) {
  FCanvas->PaintOn(DC, [this] { Paint(); });
}

// Finds the window under a screen point, then prefers a child control at that spot over the
// window's control itself. Returns nullptr if none of the windows up the chain belongs to a
// control.
TControl* FindDragTarget(POINT Pos, bool AllowDisabled) {
  HWND wnd = WindowFromPoint(Pos);
  TWinControl* w = nullptr;
  // A window of another kind inside one of ours (an edit's inner window) stands for its parent.
  for (HWND h = wnd; h && !w; h = GetParent(h)) w = TWinControl::FindControl(h);
  if (!w) return nullptr;
  POINT p = Pos;
  ::ScreenToClient(w->GetHandle(), &p);
  if (TControl* c = w->ControlAtPos(p, AllowDisabled)) return c;
  return w;
}

// Compares Key, ignoring case, with the letter after the first single ampersand. In "Save &&
// E&xit" the doubled pair is skipped as a literal ampersand, so only X matches.
bool IsAccel(char Key, const std::string& Caption) {
  for (size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[i + 1] == '&') {
      ++i;
      continue;
    }
    // CharUpperA converts a single character when the pointer's high part is zero. The cast to
    // unsigned char keeps characters above 127 from being sign-extended into what would look like
    // a real address.
    return CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(static_cast<unsigned char>(Caption[i + 1])))) ==
           CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(static_cast<unsigned char>(Key))));
  }
  return false;
}
