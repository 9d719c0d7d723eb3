// TWinControl: window creation, the one window procedure of all framework windows, message
// reflection, child alignment, focus and the keyboard.
#include <algorithm>
#include <unordered_map>

#include "framework/DockTree.h"
#include "framework/Controls.h"
#include "framework/DialogChar.h"
#include "framework/Menus.h"
#include "framework/FormsVisual.h"

namespace {

// The object whose window is being created; the first message of the new window takes it, so
// messages sent before WM_NCCREATE reach the object too.
thread_local TWinControl* tCreationControl = nullptr;

// Windows belong to the thread that made them, so the map from handle to object is per thread.
std::unordered_map<HWND, TWinControl*>& HandleMap() {
  // A window made by another thread is absent from this map, so FindControl gives nullptr for it.
  // No lock is needed for the same reason.
  thread_local std::unordered_map<HWND, TWinControl*> map;
  return map;
}

// Relies on the colour messages having consecutive numbers. DefaultHandler also calls it with
// CN_BASE already subtracted.
bool IsCtlColor(UINT Msg) { return Msg >= WM_CTLCOLORMSGBOX && Msg <= WM_CTLCOLORSTATIC; }

}  // namespace

TWinControl* TWinControl::FindControl(HWND Handle) {
  if (!Handle) return nullptr;
  auto& map = HandleMap();
  auto it = map.find(Handle);
  return it == map.end() ? nullptr : it->second;
}

LRESULT CALLBACK TWinControl::InitWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TWinControl* control = FindControl(Wnd);
  if (!control) {
    // A handle not yet in the map belongs to the window that CreateWindowHandle is making. Without
    // a pending object, the message goes to the system's default handling.
    control = tCreationControl;
    if (!control) return DefWindowProcA(Wnd, Msg, WParam, LParam);
    // Cleared at once so that no other unmapped window can claim this object. FHandle and the map
    // are filled before dispatching, so handlers that run during creation can already use the
    // window.
    tCreationControl = nullptr;
    control->FHandle = Wnd;
    HandleMap()[Wnd] = control;
  }
  TMessage m{Msg, WParam, LParam, 0};
  control->DispatchSafely(m);
  // This is the last message a window receives. The handle is compared first so that a different
  // window the object may hold by then is left alone.
  if (Msg == WM_NCDESTROY) {
    HandleMap().erase(Wnd);
    if (control->FHandle == Wnd) control->FHandle = nullptr;
  }
  return m.Result;
}

void TWinControl::DispatchSafely(TMessage& Message) {
  try {
    WndProc(Message);
  } catch (...) {
    // An exception must not unwind through the system's dispatch frames.
    Application->HandleException(this);
  }
}

// ---- construction ------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), FBrush(std::make_unique<TBrush>()) {
  // The brush carries the same colour as FColor; SetColor and ParentColorChanged keep the two in
  // step.
  FBrush->SetColor(FColor);
}

TWinControl::~TWinControl() {
  StartDestruction();  // done already unless the control lived on the stack
  // Leaving the parent first lets RemoveControl drop the capture, mouse, dock and form references
  // to this control while the link is still there.
  if (FParent) FParent->RemoveControl(this);
  // Each child is taken off the list before it is deleted. Its own destructor then finds no parent
  // and does not call back into this list.
  while (!FControls.empty()) {
    TControl* c = FControls.back();
    RemoveControl(c);
    delete c;
  }
  DestroyHandle();
}

void TWinControl::BeforeDestruction() {
  TControl::BeforeDestruction();
  // Takes the window down ahead of the destructor, which then finds no handle. Once a derived
  // destructor has run, window messages would no longer reach that class's overrides.
  DestroyHandle();
}

HWND TWinControl::GetHandle() {
  // Merely asking for the handle creates the window. Code that just wants to know whether there is
  // one should test HandleAllocated instead.
  if (!FHandle) CreateHandle();
  return FHandle;
}

void TWinControl::CreateParams(TCreateParams& Params) {
  Params = TCreateParams{};
  // DestroyWnd saves the window's text in FText, so the text survives when the window is made
  // again.
  Params.Caption = FText;
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FControlStyle.Contains(csAcceptsControls)) Params.Style |= WS_CLIPCHILDREN;
  if (FVisible) Params.Style |= WS_VISIBLE;
  if (!FEnabled) Params.Style |= WS_DISABLED;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  if (FParent) Params.WndParent = FParent->GetHandle();
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW;
  if (FControlStyle.Contains(csDoubleClicks)) Params.WindowClass.style |= CS_DBLCLKS;
  // Not the procedure that gets registered: CreateWnd keeps this one as FDefWndProc, for messages
  // the control leaves alone, and registers InitWndProc in its place.
  Params.WindowClass.lpfnWndProc = DefWindowProcA;
  Params.WindowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  Params.WindowClass.hInstance = GetModuleHandleA(nullptr);
  Params.WinClassName = ClassName();
}

void TWinControl::CreateSubClass(TCreateParams& Params, const char* ControlClassName) {
  WNDCLASSA wc{};
  if (!GetClassInfoA(nullptr, ControlClassName, &wc))
    throw EOutOfResources(std::string("Window class ") + ControlClassName + " is missing");
  // Saved before the system class overwrites the structure, so CreateParams must have filled it by
  // now.
  UINT keep = Params.WindowClass.style & CS_DBLCLKS;
  // Copying the whole description brings along the extra window bytes the system control relies on
  // and its window procedure, which CreateWnd then stores as FDefWndProc.
  Params.WindowClass = wc;
  // The styles that share or retain a device context are dropped, and so is the global flag,
  // because the copy is registered for this module alone.
  Params.WindowClass.style = (wc.style & ~UINT(CS_OWNDC | CS_CLASSDC | CS_PARENTDC | CS_GLOBALCLASS)) | keep;
  Params.WindowClass.hInstance = GetModuleHandleA(nullptr);
  FSubclassed = true;
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  // Windows refuses a child window without a parent; failing here names the control in the error.
  // Forms are exempt from the check.
  if (params.WndParent == nullptr && (params.Style & WS_CHILD) && !dynamic_cast<TCustomForm*>(this))
    throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
  FDefWndProc = params.WindowClass.lpfnWndProc;
  WNDCLASSA existing{};
  HINSTANCE inst = GetModuleHandleA(nullptr);
  // Registration normally happens once for each class name. The structure starts zeroed, so a
  // failed lookup leaves a null procedure and skips the unregistering; a class with a foreign
  // procedure is replaced.
  if (!GetClassInfoA(inst, params.WinClassName.c_str(), &existing) ||
      existing.lpfnWndProc != InitWndProc) {
    if (existing.lpfnWndProc) UnregisterClassA(params.WinClassName.c_str(), inst);
    WNDCLASSA wc = params.WindowClass;
    wc.lpfnWndProc = InitWndProc;
    wc.hInstance = inst;
    wc.lpszClassName = params.WinClassName.c_str();
    if (!RegisterClassA(&wc)) throw EOutOfResources("Cannot register window class " + params.WinClassName);
  }
  CreateWindowHandle(params);
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  // CreateWindowExA sends messages before it returns, and InitWndProc picks the object up from
  // here on the first of them.
  tCreationControl = this;
  HWND wnd = CreateWindowExA(Params.ExStyle, Params.WinClassName.c_str(), Params.Caption.c_str(),
                             Params.Style, Params.X, Params.Y, Params.Width, Params.Height,
                             Params.WndParent, nullptr, GetModuleHandleA(nullptr), Params.Param);
  // Still set if creation failed before any message arrived; left in place, it would attach this
  // object to some later window.
  tCreationControl = nullptr;
  if (!wnd) throw EOutOfResources("Error creating window: " + SysErrorMessage(GetLastError()));
  FHandle = wnd;
  HandleMap()[wnd] = this;
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  CreateWnd();
  // A new window knows nothing of FFont, so it has to be told before it is shown with text.
  // UpdateBounds then reads back the place Windows really gave it.
  SendMessageA(FHandle, WM_SETFONT, WPARAM(FFont->GetHandle()), 0);
  UpdateBounds();
  // Children that are to be seen get their windows with ours.
  for (TControl* c : std::vector<TControl*>(FControls))
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FVisible) w->HandleNeeded();
  // Comes last, when the window has its real client area and the visible children have their
  // windows.
  Realign();
}

void TWinControl::DestroyWnd() {
  // Read while the window still exists, since the user may have edited the text. Without a window
  // GetTextValue returns FText and nothing changes.
  FText = GetTextValue();
  HWND wnd = FHandle;
  if (!wnd) return;
  LetGoOfWindow();
  DestroyWindow(wnd);
  // A window that is already gone still leaves the map.
  HandleMap().erase(wnd);
  // Handling WM_NCDESTROY has normally cleared this already; the repeat covers a window that was
  // gone before DestroyWindow was called.
  FHandle = nullptr;
}

void TWinControl::LetGoOfWindow() {
  TControlCanvas::FreeDeviceContexts(FHandle);
  // A window that goes while it holds the mouse lets go first, so a drag ends as it does
  // when anyone else takes the capture.
  if (FHandle && GetCapture() == FHandle) ReleaseCapture();
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // Children go first, each through its own DestroyWnd. Left to DestroyWindow on the parent, their
  // windows would vanish before their text was saved and their capture released.
  FControlState.Include(csDestroyingHandle);
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
  FControlState.Exclude(csDestroyingHandle);
}

void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  DestroyHandle();
  // A hidden control, or one whose parent has no window, stays without a window here and gets one
  // when GetHandle or a later show asks for it.
  UpdateShowing();
}

void TWinControl::UpdateShowing() {
  if (FVisible && (!FParent || FParent->HandleAllocated())) HandleNeeded();
}

std::string TWinControl::GetTextValue() const {
  if (!FHandle) return FText;
  int n = GetWindowTextLengthA(FHandle);
  // The extra byte is for the terminator: "abc" has length 3, needs a buffer of 4, and is cut back
  // to the 3 characters reported as copied. The reported length may exceed the real one, hence the
  // second resize.
  std::string s(size_t(n) + 1, '\0');
  n = GetWindowTextA(FHandle, s.data(), n + 1);
  s.resize(size_t(std::max(n, 0)));
  return s;
}

void TWinControl::SetTextValue(const std::string& Value) {
  // Kept even when a window exists, though the window's own text then takes precedence in
  // GetTextValue.
  FText = Value;
  if (FHandle) SetWindowTextA(FHandle, Value.c_str());
}

// ---- children ----------------------------------------------------------------------------------

void TWinControl::InsertControl(TControl* AControl) {
  // Set first because the inherited colour, font and 3D settings below are read through FParent.
  AControl->FParent = this;
  FControls.push_back(AControl);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    // Windowed children join the end of the tab list, so tab order follows insertion order until
    // SetTabOrder changes it.
    FTabList.push_back(w);
    if (w->FParentCtl3D) w->FCtl3D = FCtl3D;
  }
  AControl->ParentColorChanged();
  AControl->ParentFontChanged();
  if (AControl->FParentShowHint) AControl->FShowHint = GetShowHint();
  if (auto* w = dynamic_cast<TWinControl*>(AControl); w && FHandle && w->FVisible) w->HandleNeeded();
  AControl->Invalidate();
  if (AControl->GetAlign() != alNone) Realign();
  // The last argument tells the two cases apart: 1 for a control that was added, 0 in
  // RemoveControl for one that left.
  Perform(CM_CONTROLLISTCHANGE, WPARAM(AControl), 1);
}

void TWinControl::RemoveControl(TControl* AControl) {
  auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it == FControls.end()) return;
  // Must run while AControl is still a child, and comes before the capture and window are dealt
  // with so that the dock manager lets go of it first.
  ForgetDockClient(AControl);
  if (FCaptureControl == AControl) {
    // Cleared before the release, since ReleaseCapture sends WM_CAPTURECHANGED to this window
    // before it returns.
    FCaptureControl = nullptr;
    if (FHandle && GetCapture() == FHandle) ReleaseCapture();
  }
  if (FMouseControl == AControl) FMouseControl = nullptr;
  // The area has to be marked for repainting while the control still has a parent to invalidate.
  AControl->InvalidateControl(AControl->FVisible, false);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    if (TCustomForm* form = ::GetParentForm(this)) form->ControlRemoved(w);
    w->DestroyHandle();
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
  }
  // Searched anew because the calls above can run handlers that change the list, which would make
  // the first iterator stale.
  FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
  AControl->FParent = nullptr;
  // While this control is itself being destroyed, neither the notification nor the alignment is
  // worth running for each departing child.
  if (!GetComponentState().Contains(csDestroying)) Perform(CM_CONTROLLISTCHANGE, WPARAM(AControl), 0);
  if (AControl->GetAlign() != alNone && !GetComponentState().Contains(csDestroying)) Realign();
}

bool TWinControl::ContainsControl(TControl* Control) const {
  // The walk starts at Control itself, so a control contains itself; nullptr gives false.
  for (TControl* c = Control; c; c = c->GetParent())
    if (c == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(POINT Pos, bool AllowDisabled, bool AllowWinControls) {
  // Goes backwards because PaintControls draws forwards, so the last match lies on top. Pos is in
  // client coordinates, and the right and bottom edges are outside: Left 10 with Width 20 covers
  // 10 to 29.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    bool windowed = dynamic_cast<TWinControl*>(c) != nullptr;
    if (windowed && !AllowWinControls) continue;
    if (!c->FVisible || (!c->FEnabled && !AllowDisabled)) continue;
    RECT r = c->GetBoundsRect();
    if (::PtInRect(&r, Pos)) return c;
  }
  return nullptr;
}

void TWinControl::NotifyControls(UINT Msg) {
  // Works on a copy, so a handler that adds or removes children does not disturb the loop.
  for (TControl* c : std::vector<TControl*>(FControls)) c->Perform(Msg);
}

// ---- bounds and alignment ----------------------------------------------------------------------

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  if (FHandle) {
    // The fields are not set here. Windows answers with WM_MOVE and WM_SIZE, whose handling reads
    // the bounds back, realigns and calls Resize; doing that here as well would run it twice.
    SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // A window that could not take the size (minimised, limited) reports what it has.
    UpdateBounds();
    return;
  }
  // Compared before the fields are overwritten. Without a window there is no WM_SIZE, so the same
  // follow-up is done by hand.
  bool sized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  RequestAlign();
  if (sized) {
    Realign();
    if (!GetComponentState().Contains(csLoading)) Resize();
  }
}

void TWinControl::UpdateBounds() {
  if (!FHandle) return;
  RECT r;
  GetWindowRect(FHandle, &r);
  // GetWindowRect gives screen coordinates, while a child's bounds are relative to its parent's
  // client area: a window at (110,70) whose parent's client area starts at (100,50) gets Left 10,
  // Top 20.
  if (GetWindowLongA(FHandle, GWL_STYLE) & WS_CHILD) {
    HWND parent = ::GetParent(FHandle);
    if (parent) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  // A minimised window reports the place of its icon; skipping it keeps the normal bounds.
  if (IsIconic(FHandle)) return;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (r.left == FLeft && r.top == FTop && w == FWidth && h == FHeight) return;
  FLeft = r.left;
  FTop = r.top;
  FWidth = w;
  FHeight = h;
  RequestAlign();
}

RECT TWinControl::GetClientRect() {
  // Without a window the full size stands in, since no border is known yet; the real client area
  // can be smaller.
  RECT r{0, 0, FWidth, FHeight};
  if (FHandle) ::GetClientRect(FHandle, &r);
  return r;
}

POINT TWinControl::GetClientOrigin() {
  POINT p{0, 0};
  ::ClientToScreen(GetHandle(), &p);
  return p;
}

void TWinControl::Realign() {
  // Postponed rather than lost: EnableAlign looks at csAlignmentNeeded. FAligning stops the
  // recursion that would follow when SetBounds on a child asks its parent to align again.
  if (FAlignLevel > 0 || FAligning || GetComponentState().Contains(csDestroying)) {
    FControlState.Include(csAlignmentNeeded);
    return;
  }
  FAligning = true;
  try {
    RECT r = GetClientRect();
    // Taken before AdjustClientRect, so docked controls are laid out over the whole client area
    // while aligned ones get the adjusted one.
    const RECT dockArea = r;
    AdjustClientRect(r);
    AlignControls(nullptr, r);
    if (FDockManager) {
      FDockManager->ResetBounds(dockArea);
      if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
    }
  } catch (...) {
    FAligning = false;
    throw;
  }
  FAligning = false;
  // Also drops the requests raised by the pass's own moves, which would otherwise cause another
  // round.
  FControlState.Exclude(csAlignmentNeeded);
}

void TWinControl::EnableAlign() {
  // Calls nest with DisableAlign; the postponed alignment runs when the last level is released.
  if (FAlignLevel > 0) --FAlignLevel;
  if (FAlignLevel == 0 && FControlState.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::AlignOne(TControl* C, TAlign A, RECT& Rect) {
  int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  switch (A) {
    case alTop:
      C->SetBounds(Rect.left, Rect.top, w, C->FHeight);
      // Uses the height the control has after SetBounds, which may differ from what was asked. In
      // a 300 by 200 area, a top control 30 high leaves 30 to 200, so a left one is then 170 high.
      Rect.top += C->FHeight;
      break;
    case alBottom:
      C->SetBounds(Rect.left, Rect.bottom - C->FHeight, w, C->FHeight);
      Rect.bottom -= C->FHeight;
      break;
    case alLeft:
      C->SetBounds(Rect.left, Rect.top, C->FWidth, h);
      Rect.left += C->FWidth;
      break;
    case alRight:
      C->SetBounds(Rect.right - C->FWidth, Rect.top, C->FWidth, h);
      Rect.right -= C->FWidth;
      break;
    case alClient:
      // The rectangle is not reduced, so several alClient controls lie over each other. The limits
      // keep the size from going negative when the edges have used up the space.
      C->SetBounds(Rect.left, Rect.top, std::max(w, 0), std::max(h, 0));
      break;
    default:
      break;
  }
}

void TWinControl::AlignControls(TControl* AControl, RECT& Rect) {
  // The sequence decides who gets the corners: top and bottom take the full width, left and right
  // share the height that remains, and the client takes the rest.
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    for (TControl* c : FControls)
      if (c->FAlign == a && c->FVisible) list.push_back(c);
    // Controls of one alignment keep the order of their positions along the edge.
    auto key = [a](TControl* c) {
      // Smaller keys are placed first, nearest the edge. Two bottom controls ending at 200 and 170
      // have keys -200 and -170, so the one at 200 stays lowest. Equal keys keep the order of
      // FControls.
      switch (a) {
        case alTop: return c->FTop;
        case alBottom: return -(c->FTop + c->FHeight);
        case alLeft: return c->FLeft;
        case alRight: return -(c->FLeft + c->FWidth);
        default: return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* x, TControl* y) { return key(x) < key(y); });
    for (TControl* c : list) AlignOne(c, a, Rect);
  }
}

void TWinControl::ScrollBy(int DeltaX, int DeltaY) {
  bool visible = FHandle && IsWindowVisible(FHandle);
  if (visible) ScrollWindow(FHandle, DeltaX, DeltaY, nullptr, nullptr);
  for (TControl* c : FControls) {
    auto* w = dynamic_cast<TWinControl*>(c);
    // A control without a window just has its fields shifted. ScrollWindow has already carried the
    // child windows along, so moving those again would double the shift; they are moved below when
    // nothing was scrolled.
    if (!w || !w->FHandle) {
      c->FLeft += DeltaX;
      c->FTop += DeltaY;
    } else if (!visible) {
      SetWindowPos(w->FHandle, nullptr, w->FLeft + DeltaX, w->FTop + DeltaY, w->FWidth, w->FHeight,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // Aligned controls were shifted as well and have to return to their edges.
  Realign();
}

void TWinControl::ChangeScale(int M, int D) {
  // Holds back alignment until the children and this control have their new sizes; otherwise they
  // would be fitted to half-scaled ones. The catch block keeps the nesting count balanced.
  DisableAlign();
  try {
    for (TControl* c : std::vector<TControl*>(FControls)) c->ChangeScale(M, D);
    TControl::ChangeScale(M, D);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

// ---- visibility, enabling, appearance ----------------------------------------------------------

void TWinControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (FHandle) {
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE |
                     (Value ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  } else if (Value && FParent && FParent->HandleAllocated()) {
    HandleNeeded();
  }
  Perform(CM_VISIBLECHANGED, Value);
  // AlignControls skips hidden controls, so the siblings may gain or lose space.
  RequestAlign();
}

bool TWinControl::GetShowing() const {
  if (!FVisible || !FHandle) return false;
  // Passes the question up the chain, so one hidden ancestor or one without a window gives false;
  // the topmost control asks Windows itself.
  if (FParent) return FParent->GetShowing();
  return IsWindowVisible(FHandle) != FALSE;
}

void TWinControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  ApplyEnabledToWindow();
  Perform(CM_ENABLEDCHANGED);
}

void TWinControl::ApplyEnabledToWindow() {
  if (FHandle) EnableWindow(FHandle, FEnabled);
}

void TWinControl::SetColor(TColor Value) {
  if (FColor == Value) return;
  // Changed before the inherited setter, so any erasing that setter leads to already uses the new
  // colour.
  FBrush->SetColor(Value);
  TControl::SetColor(Value);
  NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::ParentColorChanged() {
  // Controls that do not follow their parent stop here, which also shields their own children from
  // the change.
  if (!GetParentColor() || !FParent) return;
  FColor = FParent->GetColor();
  FBrush->SetColor(FColor);
  Perform(CM_COLORCHANGED);
  NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::ParentFontChanged() { TControl::ParentFontChanged(); }

void TWinControl::SetCtl3D(bool Value) {
  if (FCtl3D == Value) return;
  FCtl3D = Value;
  // A value set directly ends the following of the parent; SetParentCtl3D(true) restores it and
  // takes the parent's value at once.
  FParentCtl3D = false;
  Perform(CM_CTL3DCHANGED);
  NotifyControls(CM_PARENTCTL3DCHANGED);
}

void TWinControl::SetParentCtl3D(bool Value) {
  if (FParentCtl3D == Value) return;
  FParentCtl3D = Value;
  if (Value) ParentCtl3DChanged();
}

void TWinControl::ParentCtl3DChanged() {
  if (!FParentCtl3D || !FParent || FCtl3D == FParent->FCtl3D) return;
  FCtl3D = FParent->FCtl3D;
  Perform(CM_CTL3DCHANGED);
  NotifyControls(CM_PARENTCTL3DCHANGED);
}

void TWinControl::Invalidate() {
  // An opaque control covers its whole area, so the background is not erased first.
  if (FHandle) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

// ---- focus and tab order -----------------------------------------------------------------------

void TWinControl::SetTabStop(bool Value) {
  if (FTabStop == Value) return;
  FTabStop = Value;
  if (!FHandle) return;
  // The style bit is changed in place, which avoids making the window again; CreateParams sets the
  // same bit for a new one.
  LONG style = GetWindowLongA(FHandle, GWL_STYLE);
  SetWindowLongA(FHandle, GWL_STYLE, Value ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
}

int TWinControl::GetTabOrder() const {
  if (!FParent) return -1;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

void TWinControl::SetTabOrder(int Value) {
  if (!FParent) return;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // The control is already out of the list, so its size is the last valid place. In A, B, C,
  // moving A to 5 is limited to 2 and gives B, C, A.
  Value = std::clamp(Value, 0, int(list.size()));
  list.insert(list.begin() + Value, this);
}

bool TWinControl::CanFocus() {
  // Starts at the control itself and needs each ancestor to be visible and enabled too. Having a
  // window is not required.
  for (TControl* c = this; c; c = c->GetParent())
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

bool TWinControl::Focused() const { return FHandle && GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  TCustomForm* form = ::GetParentForm(this);
  // Goes through the form so that it keeps track of its active control; a form, or a control
  // outside any form, takes the focus directly.
  if (form && form != this) form->SetActiveControl(this);
  else if (FHandle && GetShowing()) ::SetFocus(FHandle);
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward,
                                          bool CheckTabStop, bool CheckParent) {
  // All windowed descendants in tab order, depth first.
  std::vector<TWinControl*> list;
  // A panel P holding E1 and E2, followed by a button B, gives P, E1, E2, B: a container comes
  // before its contents.
  std::function<void(TWinControl*)> collect = [&](TWinControl* p) {
    for (TWinControl* w : p->FTabList) {
      list.push_back(w);
      collect(w);
    }
  };
  collect(this);
  if (list.empty()) return nullptr;
  int n = int(list.size());
  int start = int(std::find(list.begin(), list.end(), CurControl) - list.begin());
  // An unknown or null CurControl starts just outside the range: with 4 entries, forward begins at
  // 3 and steps to 0, backward begins at 0 and steps to 3.
  if (start == n) start = GoForward ? n - 1 : 0;
  int i = start;
  for (int k = 0; k < n; ++k) {
    i = GoForward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[size_t(i)];
    // Back at the start after a full round, so nothing else qualifies; the current control is not
    // returned as its own successor.
    if (c == CurControl) break;
    if ((!CheckTabStop || c->FTabStop) && (!CheckParent || c->FParent == this) && c->CanFocus())
      return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // When tab stops are ignored, the search is limited to direct children; when they count, it
  // covers nested controls as well.
  if (TWinControl* c = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop)) c->SetFocus();
}

void TWinControl::DoEnter() {
  if (OnEnter && EventsAllowed()) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit && EventsAllowed()) OnExit(this);
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  // The key is passed by reference: a handler that sets it to 0 swallows it, and the callers test
  // for that. KeyUp and KeyPress work the same way.
  if (OnKeyDown && EventsAllowed()) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp && EventsAllowed()) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress && EventsAllowed()) OnKeyPress(this, Key);
}

bool TWinControl::WantsKey(WORD Key) {
  UINT mask = 0;
  switch (Key) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_EXECUTE: case VK_ESCAPE: case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
    // Other keys count as wanted, so HandleKeyDown does not offer them to the form as dialog keys.
    default: return true;
  }
  // The window is asked which keys it needs, with the key wrapped in a message as a dialog would
  // do. Just the bit for this key's group counts, so a control that wants arrows does not thereby
  // keep Tab.
  MSG msg{FHandle, WM_KEYDOWN, Key, 0, 0, {0, 0}};
  LRESULT code = SendMessageA(FHandle, WM_GETDLGCODE, Key, LPARAM(&msg));
  return (code & mask) != 0;
}

// ---- message handling --------------------------------------------------------------------------

void TWinControl::WndProc(TMessage& Message) {
  // The order matters: the dock manager sees mouse messages first, then windowless children, which
  // have no window of their own to receive them. Notifications from child windows are sent back
  // next, and what is left is handled below.
  UINT msg = Message.Msg;
  if ((msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK) && msg != WM_MOUSEWHEEL) {
    if (FDockManager && FDockManager->MouseMessage(Message)) return;
    bool handled = false;
    HandleMouseForChildren(Message, handled);
    if (handled) return;
  }
  if (ReflectMessage(Message)) return;
  switch (msg) {
    case WM_PAINT:
      // A system control draws itself through its own procedure. Windowless children are unknown
      // to it, so their presence sends painting through PaintHandler.
      if (FSubclassed) {
        bool graphic = std::any_of(FControls.begin(), FControls.end(),
                                   [](TControl* c) { return !dynamic_cast<TWinControl*>(c); });
        if (!graphic) return DefaultHandler(Message);
      }
      return PaintHandler(Message);
    case WM_ERASEBKGND: return HandleEraseBkgnd(Message);
    case WM_SIZE:
      // The window's own procedure goes first so that it has adapted to the new size before the
      // children are aligned and Resize is called.
      DefaultHandler(Message);
      UpdateBounds();
      Realign();
      if (!GetComponentState().Contains(csLoading)) Resize();
      return;
    case WM_MOVE:
      DefaultHandler(Message);
      UpdateBounds();
      return;
    case WM_SYSCOLORCHANGE:
      // The system tells top-level windows only: each control passes the news to its children.
      DefaultHandler(Message);
      for (TControl* c : std::vector<TControl*>(FControls))
        if (std::find(FControls.begin(), FControls.end(), c) != FControls.end())
          c->Perform(Message.Msg, Message.WParam, Message.LParam);
      return;
    case WM_SETCURSOR: return HandleSetCursor(Message);
    case WM_KEYDOWN: case WM_SYSKEYDOWN: return HandleKeyDown(Message);
    case WM_KEYUP: case WM_SYSKEYUP: {
      // The form sees the key first when it previews keys; once a handler sets it to 0, neither
      // this control nor the window procedure gets it.
      WORD key = WORD(Message.WParam);
      TCustomForm* form = ::GetParentForm(this);
      if (form && form != this && form->GetKeyPreview()) static_cast<TWinControl*>(form)->KeyUp(key, KeyboardShiftState());
      if (key) KeyUp(key, KeyboardShiftState());
      if (key) DefaultHandler(Message);
      return;
    }
    case WM_CHAR: return HandleChar(Message);
    case WM_SETFOCUS: return HandleFocus(Message, true);
    case WM_KILLFOCUS: return HandleFocus(Message, false);
    case WM_CAPTURECHANGED:
      FCaptureControl = nullptr;
      return DefaultHandler(Message);
    case WM_MOUSELEAVE:
      // Reset so that the next mouse move reports an entry and requests leave tracking again. The
      // child under the mouse is told before this control.
      FMouseInControl = false;
      if (FMouseControl) FMouseControl->Perform(CM_MOUSELEAVE);
      FMouseControl = nullptr;
      Perform(CM_MOUSELEAVE);
      return;
    case WM_CONTEXTMENU:
      if (GetPopupMenu()) return;  // shown on the button release already
      return DefaultHandler(Message);
    case WM_SYSCHAR: {
      // Alt+letter: the form's controls are asked for the accelerator first.
      TWinControl* top = ::GetParentForm(this);
      if (!top) top = this;
      if (top->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam)) {
        Message.Result = 0;
        return;
      }
      return DefaultHandler(Message);
    }
    case CM_DIALOGCHAR:
      // Each windowed child asks its own children in turn, so the search goes down the tree and
      // the first control that takes the character ends it.
      for (TControl* c : std::vector<TControl*>(FControls))
        if (c->GetVisible() && c->GetEnabled() && c->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam)) {
          Message.Result = 1;
          return;
        }
      Message.Result = 0;
      return;
    case WM_ENTERMENULOOP:
      MenuLoopEntered(FHandle);
      return DefaultHandler(Message);
    case WM_EXITMENULOOP:
      MenuLoopEnded();
      return DefaultHandler(Message);
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
      // A pop-up menu owned by a control: its form keeps the items' OnClick and hints.
      if (TCustomForm* form = ::GetParentForm(this); form && form != this) {
        form->Perform(Message.Msg, Message.WParam, Message.LParam);
        Message.Result = 0;
        return;
      }
      return DefaultHandler(Message);
    case CM_DIALOGKEY:
      for (TControl* c : std::vector<TControl*>(FControls))
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FVisible && w->FEnabled &&
                                                      w->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam)) {
          Message.Result = 1;
          return;
        }
      Message.Result = 0;
      return;
    case CM_FONTCHANGED:
      // The window keeps its own font setting, so it must be told as well as the children that
      // follow this font.
      if (FHandle) SendMessageA(FHandle, WM_SETFONT, WPARAM(FFont->GetHandle()), TRUE);
      NotifyControls(CM_PARENTFONTCHANGED);
      Invalidate();
      return;
    case CM_PARENTCTL3DCHANGED:
      ParentCtl3DChanged();
      return;
    case CM_CTL3DCHANGED:
      Invalidate();
      return;
    case CM_TEXTCHANGED:
      // Ends here because SetTextValue passes new text straight to the window.
      return;
    case WM_DISPLAYCHANGE:
      // Only top-level windows hear of a new display mode; the controls on them need it too.
      DefaultHandler(Message);
      for (TControl* c : std::vector<TControl*>(FControls))
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->Perform(Message.Msg, Message.WParam, Message.LParam);
      return;
    default:
      // Mouse messages that no child took, and the framework's own messages, go to the general
      // control code; the rest belong to the window procedure.
      if (msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK) return TControl::WndProc(Message);
      if (msg >= CM_BASE) return TControl::WndProc(Message);
      return DefaultHandler(Message);
  }
}

bool TWinControl::PaletteChanged(bool Foreground) {
  bool any = TControl::PaletteChanged(Foreground);
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    // In the foreground case one control is enough, and the search starts with the topmost.
    // Otherwise each child is called, because the call stands before the "or".
    if (Foreground && any) break;
    any = (*it)->PaletteChanged(Foreground) || any;
  }
  return any;
}

void TWinControl::DefaultHandler(TMessage& Message) {
  UINT msg = Message.Msg;
  if (msg >= CN_BASE && msg < CN_BASE + 0x400) {
    // A notification nobody took: colours of the control's static parts are its own.
    if (IsCtlColor(msg - CN_BASE)) {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      // The sender passes its device context in WParam and expects a background brush back, so
      // colours and result must be set together.
      SetTextColor(dc, ColorToRGB(FFont->GetColor()));
      SetBkColor(dc, ColorToRGB(FBrush->GetColor()));
      Message.Result = LRESULT(FBrush->GetHandle());
    } else {
      Message.Result = 0;
    }
    return;
  }
  // The framework's own message numbers mean nothing to a window procedure and are answered with
  // 0. The test relies on CM_BASE lying below CN_BASE.
  if (msg >= CM_BASE && msg < CN_BASE) {
    Message.Result = 0;
    return;
  }
  if (!FHandle) {
    TControl::DefaultHandler(Message);
    return;
  }
  // For a subclassed system control this is its original procedure, which gives it its native
  // behaviour.
  WNDPROC proc = FDefWndProc ? FDefWndProc : DefWindowProcA;
  Message.Result = CallWindowProcA(proc, FHandle, msg, Message.WParam, Message.LParam);
}

bool TWinControl::ReflectMessage(TMessage& Message) {
  HWND child = nullptr;
  UINT msg = Message.Msg;
  if (msg == WM_COMMAND || IsCtlColor(msg) || msg == WM_HSCROLL || msg == WM_VSCROLL) {
    // Zero for menu commands and for the window's own scroll bars, which are therefore not
    // reflected.
    child = reinterpret_cast<HWND>(Message.LParam);
  } else if (msg == WM_NOTIFY) {
    child = reinterpret_cast<NMHDR*>(Message.LParam)->hwndFrom;
  } else if (msg == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
    // For a menu this field holds a menu handle, not a window.
    if (dis->CtlType != ODT_MENU) child = dis->hwndItem;
  } else {
    return false;
  }
  if (!child || child == FHandle) return false;
  TWinControl* control = FindControl(child);
  if (!control) return false;
  // The offset keeps a returned notification apart from a message meant for the child itself:
  // WM_COMMAND arrives as CN_BASE + WM_COMMAND, and DefaultHandler subtracts the base again.
  Message.Result = control->Perform(CN_BASE + msg, Message.WParam, Message.LParam);
  return true;
}

void TWinControl::HandleEraseBkgnd(TMessage& Message) {
  // A double-buffered window fills its background in the off-screen bitmap.
  if (FDoubleBuffered) {
    // Claims the background is done; filling the window here would flicker before the finished
    // bitmap is copied over it.
    Message.Result = 1;
    return;
  }
  RECT r;
  ::GetClientRect(FHandle, &r);
  FillRect(reinterpret_cast<HDC>(Message.WParam), &r, FBrush->GetHandle());
  Message.Result = 1;
}

void TWinControl::PaintHandler(TMessage& Message) {
  PAINTSTRUCT ps{};
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  // A device context in WParam belongs to the caller, so BeginPaint and EndPaint are left out. The
  // double-buffered branch uses this to run the same method again on its bitmap.
  bool own = dc == nullptr;
  if (own) dc = BeginPaint(FHandle, &ps);
  if (own && FDoubleBuffered) {
    RECT cr;
    ::GetClientRect(FHandle, &cr);
    HDC mem = CreateCompatibleDC(dc);
    // A zero-sized bitmap cannot be made, hence the minimum of 1 each way.
    HBITMAP bmp = CreateCompatibleBitmap(dc, std::max<int>(cr.right, 1), std::max<int>(cr.bottom, 1));
    HGDIOBJ old = SelectObject(mem, bmp);
    IntersectClipRect(mem, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
    FillRect(mem, &cr, FBrush->GetHandle());
    TMessage inner{WM_PAINT, WPARAM(mem), 0, 0};
    try {
      PaintHandler(inner);
    } catch (...) {
      SelectObject(mem, old);
      DeleteObject(bmp);
      DeleteDC(mem);
      EndPaint(FHandle, &ps);
      throw;
    }
    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
           ps.rcPaint.bottom - ps.rcPaint.top, mem, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    // The old bitmap is selected back first, since a bitmap cannot be deleted while a device
    // context holds it.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    EndPaint(FHandle, &ps);
    Message.Result = 0;
    return;
  }
  try {
    int saved = SaveDC(dc);
    // Opaque graphic children cover their area; leave it to them.
    for (TControl* c : FControls)
      if (!dynamic_cast<TWinControl*>(c) && c->FVisible && c->FControlStyle.Contains(csOpaque))
        ExcludeClipRect(dc, c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->FHeight);
    PaintWindow(dc);
    // Lifts the exclusions made above; otherwise the opaque children could not draw in their own
    // areas.
    RestoreDC(dc, saved);
    if (FDockManager) FDockManager->PaintSite(dc);
    PaintControls(dc, nullptr);
  } catch (...) {
    if (own) EndPaint(FHandle, &ps);
    throw;
  }
  if (own) EndPaint(FHandle, &ps);
  Message.Result = 0;
}

void TWinControl::PaintWindow(HDC DC) {
  // The device context travels in WParam, so the window procedure draws on it instead of starting
  // a paint of its own.
  TMessage m{WM_PAINT, WPARAM(DC), 0, 0};
  DefaultHandler(m);
}

void TWinControl::PaintControls(HDC DC, TControl* First) {
  auto it = FControls.begin();
  // Painting starts at First and covers those above it; a control that is not in the list paints
  // nothing.
  if (First) it = std::find(FControls.begin(), FControls.end(), First);
  RECT clip;
  GetClipBox(DC, &clip);
  for (; it != FControls.end(); ++it) {
    TControl* c = *it;
    if (dynamic_cast<TWinControl*>(c) || !c->FVisible) continue;
    RECT r = c->GetBoundsRect(), dummy;
    if (!IntersectRect(&dummy, &r, &clip)) continue;
    int saved = SaveDC(DC);
    POINT org;
    GetViewportOrgEx(DC, &org);
    // Moves the origin so that the child can draw from 0,0: an origin of (5,5) and a child at
    // (10,20) give (15,25). The clip below is in these new coordinates, and RestoreDC undoes both.
    SetViewportOrgEx(DC, org.x + c->FLeft, org.y + c->FTop, nullptr);
    IntersectClipRect(DC, 0, 0, c->FWidth, c->FHeight);
    try {
      c->Perform(WM_PAINT, WPARAM(DC), 0);
    } catch (...) {
      RestoreDC(DC, saved);
      throw;
    }
    RestoreDC(DC, saved);
  }
}

void TWinControl::HandleMouseForChildren(TMessage& Message, bool& Handled) {
  // The macros keep the sign, which matters because a captured mouse can be left of or above the
  // window.
  POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  TControl* target = FCaptureControl;
  // A remembered capture counts only while the child is still here and Windows still gives this
  // window the mouse; otherwise it is forgotten.
  if (target && (target->FParent != this || GetCapture() != FHandle)) target = FCaptureControl = nullptr;
  if (!target) target = ControlAtPos(p, false);
  if (Message.Msg == WM_MOUSEMOVE) {
    if (!FMouseInControl) {
      FMouseInControl = true;
      // Leave tracking ends after one WM_MOUSELEAVE, so it is requested on each new entry.
      TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, FHandle, 0};
      TrackMouseEvent(&tme);
      Perform(CM_MOUSEENTER);
    }
    if (target != FMouseControl) {
      if (FMouseControl) FMouseControl->Perform(CM_MOUSELEAVE);
      FMouseControl = target;
      if (target) target->Perform(CM_MOUSEENTER);
    }
  }
  if (!target) return;
  // The child expects its own coordinates: a click at (25,40) on a child at (20,30) becomes
  // (5,10).
  LPARAM lp = MAKELPARAM(p.x - target->FLeft, p.y - target->FTop);
  Message.Result = target->Perform(Message.Msg, Message.WParam, lp);
  Handled = true;
}

void TWinControl::HandleSetCursor(TMessage& Message) {
  // Borders and child windows are left to the default handling. Inside, the screen-wide cursor
  // wins, then the windowless child under the mouse, then this control.
  if (HWND(Message.WParam) == FHandle && LOWORD(Message.LParam) == HTCLIENT) {
    TCursor cursor = Screen->GetCursor();
    if (cursor == crDefault) {
      POINT p;
      GetCursorPos(&p);
      ::ScreenToClient(FHandle, &p);
      TControl* c = ControlAtPos(p, false);
      if (c) cursor = c->GetCursor();
      if (cursor == crDefault) cursor = GetCursor();
    }
    if (cursor != crDefault) {
      ::SetCursor(Screen->GetCursors(cursor));
      Message.Result = 1;
      return;
    }
  }
  DefaultHandler(Message);
}

void TWinControl::HandleKeyDown(TMessage& Message) {
  WORD key = WORD(Message.WParam);
  TShiftState shift = KeyboardShiftState();
  TCustomForm* form = ::GetParentForm(this);
  // Menu shortcuts first, then the keys a dialog moves by (Tab, Enter, Escape, arrows).
  if (IsShortCutKey(this, key, shift)) {
    // The WM_CHAR that belongs to this key press may still arrive, and HandleChar must drop it or
    // the shortcut would also type a letter.
    FEatNextChar = true;
    Message.Result = 0;
    return;
  }
  if (form && !WantsKey(key) && form->Perform(CM_DIALOGKEY, key, Message.LParam)) {
    // Set just for the keys that also produce a character. After an arrow no WM_CHAR follows, so
    // the flag would swallow the next real letter.
    FEatNextChar = key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE;
    Message.Result = 0;
    return;
  }
  if (form && form != this && form->GetKeyPreview()) {
    // The form's handlers may change the key or set it to 0; this control then sees the changed
    // key, and the window procedure gets the final one through WParam.
    static_cast<TWinControl*>(form)->KeyDown(key, shift);
    if (!key) return;
  }
  KeyDown(key, shift);
  if (!key) return;
  Message.WParam = key;
  DefaultHandler(Message);
}

void TWinControl::HandleChar(TMessage& Message) {
  if (FEatNextChar) {
    FEatNextChar = false;
    return;
  }
  char key = char(Message.WParam);
  TCustomForm* form = ::GetParentForm(this);
  if (form && form != this && form->GetKeyPreview()) {
    static_cast<TWinControl*>(form)->KeyPress(key);
    if (!key) return;
  }
  KeyPress(key);
  if (!key) return;
  // Goes through unsigned char because char can be signed: 0xE9 would otherwise be widened to a
  // negative number instead of 0xE9.
  Message.WParam = WPARAM(static_cast<unsigned char>(key));
  DefaultHandler(Message);
}

void TWinControl::HandleFocus(TMessage& Message, bool Gained) {
  // The window procedure settles its own focus state first, so the form and the OnEnter or OnExit
  // handlers find it up to date.
  DefaultHandler(Message);
  if (!Gained) {
    DoExit();
    return;
  }
  if (TCustomForm* form = ::GetParentForm(this); form && form != this) form->FocusChanged(this);
  DoEnter();
}

// ---- docking -----------------------------------------------------------------------------------

void TWinControl::SetDockSite(bool Value) {
  FDockSite = Value;
  UpdateDockManager();
}

void TWinControl::SetUseDockManager(bool Value) {
  FUseDockManager = Value;
  UpdateDockManager();
}

std::unique_ptr<TDockTree> TWinControl::CreateDockManager() { return std::make_unique<TDockTree>(this); }

void TWinControl::UpdateDockManager() {
  // Needs both flags and creates the manager once; clearing a flag later leaves an existing
  // manager in place.
  if (!FDockSite || !FUseDockManager || FDockManager) return;
  FDockManager = CreateDockManager();
  // Controls docked before there was a manager are handed to it now.
  for (TControl* c : FDockClients) FDockManager->InsertControl(c);
  Realign();
}

void TWinControl::ForgetDockClient(TControl* Control) {
  // Being a child is not enough: the control must be docked here. RemoveControl can therefore call
  // this for any child.
  if (Control->FHostDockSite != this) return;
  Control->FHostDockSite = nullptr;
  FDockClients.erase(std::remove(FDockClients.begin(), FDockClients.end(), Control), FDockClients.end());
  if (!FDockManager) return;
  FDockManager->RemoveControl(Control);
  // The others take its space.
  if (!GetComponentState().Contains(csDestroying)) Realign();
}

void TControl::ManualDock(TWinControl* NewDockSite) {
  if (NewDockSite == FHostDockSite) return;
  if (NewDockSite && (!NewDockSite->FDockSite || NewDockSite == this)) return;
  if (TWinControl* old = FHostDockSite) {
    // Undone at the old site first, whether the control moves to another site or returns to its
    // earlier place.
    old->ForgetDockClient(this);
    if (!NewDockSite) {
      // The parent comes before the bounds, which are relative to it, and the alignment comes last
      // because it may move the control again.
      SetParent(FUndockParent);
      SetBounds(FUndockBounds.left, FUndockBounds.top, FUndockBounds.right - FUndockBounds.left,
                FUndockBounds.bottom - FUndockBounds.top);
      SetAlign(FUndockAlign);
      FUndockParent = nullptr;
      return;
    }
  } else if (NewDockSite) {
    // Remembered when docking from an undocked state, not when moving between sites, so going from
    // a form to site A, then B, then nullptr leads back to the form.
    FUndockParent = FParent;
    FUndockBounds = GetBoundsRect();
    FUndockAlign = FAlign;
  }
  if (!NewDockSite) return;
  // The dock manager places it, not the alignment.
  FAlign = alNone;
  SetParent(NewDockSite);
  FHostDockSite = NewDockSite;
  NewDockSite->FDockClients.push_back(this);
  // Without a manager the control is just listed in FDockClients, from which UpdateDockManager
  // picks it up later.
  if (NewDockSite->FDockManager) NewDockSite->FDockManager->InsertControl(this);
  NewDockSite->Realign();
}
