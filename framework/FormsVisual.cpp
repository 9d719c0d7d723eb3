// TCustomForm: top-level and MDI windows, modal runs, closing, dialog keys, menus.
#include <algorithm>

#include "framework/Controls.h"
#include "framework/Hints.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"

namespace {

// Not owned. SetMainForm sets it and the form's own destructor clears it. Much here depends on it:
// new top-level windows get its window as owner, MDI children live in its client window, and
// closing it ends the program.
TCustomForm* gMainForm = nullptr;
std::string gHint;
TNotifyEvent gOnHint;

// Forms that a modal run disabled, to enable again afterwards.
struct DisabledWindows {
  // Windows this run disabled itself. Those disabled before it started are not listed, so they
  // stay disabled when it ends.
  std::vector<HWND> List;
  HWND Except;
};

BOOL CALLBACK DisableOne(HWND Wnd, LPARAM Data) {
  auto* d = reinterpret_cast<DisabledWindows*>(Data);
  // With two nested modal runs, the windows the outer run disabled fail the IsWindowEnabled test
  // in the inner one. Ending the inner run therefore enables only the outer dialog again, not the
  // windows behind it.
  if (Wnd != d->Except && IsWindowVisible(Wnd) && IsWindowEnabled(Wnd)) {
    d->List.push_back(Wnd);
    EnableWindow(Wnd, FALSE);
  }
  // FALSE would stop the enumeration at this window and leave the rest enabled.
  return TRUE;
}

}  // namespace

TCustomForm* GetMainForm() { return gMainForm; }

void SetMainForm(TCustomForm* Form) { gMainForm = Form; }

const std::string& GetApplicationHint() { return gHint; }

void SetApplicationHint(const std::string& Value) {
  // Setting the same text again does not fire the event, so repeated calls for one control cost
  // nothing.
  if (gHint == Value) return;
  gHint = Value;
  // The new text is stored first, so a handler that calls GetApplicationHint already reads it.
  if (gOnHint) gOnHint(Application);
}

TNotifyEvent& ApplicationOnHint() { return gOnHint; }

void ApplicationHintFromControl(TControl* Control) {
  // When no control supplies a hint, the empty text clears the one shown before.
  TControl* owner = HintControlOf(Control);
  SetApplicationHint(owner ? GetLongHint(owner->GetHint()) : std::string());
}

// ---- construction ------------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner)
    : TScrollingWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FVisible = false;
  FColor = clBtnFace;
  FBrush->SetColor(clBtnFace);
  FCanvas->SetControl(this);
  FLeft = FTop = 0;
  FWidth = 320;
  FHeight = 240;
}

TCustomForm::~TCustomForm() {
  StartDestruction();  // done already unless the form lived on the stack
  // Cleared before the components and the window go, so nothing that runs during the teardown
  // finds a half-destroyed main form through the global.
  if (gMainForm == this) gMainForm = nullptr;
  FCanvas->FreeHandle();
  // The menu can outlive the form, so its link back is cut here, while FMenu is still set.
  if (FMenu) FMenu->SetWindowForm(nullptr);
  DestroyComponents();
  DestroyHandle();
}

void TCustomForm::AfterConstruction() {
  // A second call does nothing, so OnCreate fires at most once for a form.
  if (FCreated) return;
  FCreated = true;
  DoCreate();
}

void TCustomForm::BeforeDestruction() {
  if (FDestroyed) return;
  FDestroyed = true;
  // A form that never got as far as AfterConstruction has had no OnCreate and gets no OnDestroy
  // either. The handler runs before the base class starts its own teardown.
  if (FCreated) DoDestroy();
  TScrollingWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoShow() {
  if (OnShow && EventsAllowed()) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide && EventsAllowed()) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose && EventsAllowed()) OnClose(this, Action);
}

void TCustomForm::Activate() {
  if (OnActivate && EventsAllowed()) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate && EventsAllowed()) OnDeactivate(this);
}

// ---- window creation ---------------------------------------------------------------------------

void TCustomForm::CreateParams(TCreateParams& Params) {
  TScrollingWinControl::CreateParams(Params);
  // Assigned, not added: the style the base class prepared is dropped and built up again from the
  // form's own properties.
  Params.Style = WS_CLIPCHILDREN;
  Params.ExStyle = 0;
  Params.WndParent = nullptr;
  if (FFormStyle == fsMDIChild) {
    Params.Style |= WS_CHILD | WS_CLIPSIBLINGS;
    Params.ExStyle |= WS_EX_MDICHILD;
    TCustomForm* frame = gMainForm;
    if (!frame || frame->FFormStyle != fsMDIForm)
      throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    // The client window exists only after the frame's CreateWnd has run, so the frame's window
    // must be created before FClientHandle is read.
    frame->HandleNeeded();
    Params.WndParent = frame->FClientHandle;
  } else if (gMainForm && gMainForm != this && gMainForm->HandleAllocated()) {
    // Other forms stay above the main form and leave the taskbar to it.
    Params.WndParent = gMainForm->GetHandle();
  }
  switch (FBorderStyle) {
    case bsNone: Params.Style |= WS_POPUP; break;
    case bsSingle: Params.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable: Params.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      Params.Style |= WS_POPUP | WS_CAPTION | WS_DLGFRAME;
      Params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case bsToolWindow: Params.Style |= WS_CAPTION; Params.ExStyle |= WS_EX_TOOLWINDOW; break;
    case bsSizeToolWin:
      Params.Style |= WS_CAPTION | WS_THICKFRAME;
      Params.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  // The minimise and maximise boxes need WS_SYSMENU, so they are considered only inside this
  // branch, and only bsSingle and bsSizeable get them. A bsSizeable form with all three icons ends
  // up with WS_CAPTION, WS_THICKFRAME, WS_SYSMENU and both boxes; a bsDialog form with the same
  // icons gets only the system menu.
  if (FBorderStyle != bsNone && FBorderIcons.Contains(biSystemMenu)) {
    Params.Style |= WS_SYSMENU;
    if (FBorderStyle != bsDialog && FBorderStyle != bsToolWindow && FBorderStyle != bsSizeToolWin) {
      if (FBorderIcons.Contains(biMinimize)) Params.Style |= WS_MINIMIZEBOX;
      if (FBorderIcons.Contains(biMaximize)) Params.Style |= WS_MAXIMIZEBOX;
    }
  }
  if (FFormStyle == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
  if (FFormStyle == fsMDIChild && FVisible) Params.Style |= WS_VISIBLE;
  // Without CS_DBLCLKS Windows sends no double-click messages to the window.
  Params.WindowClass.style = CS_DBLCLKS;
  // A stand-by for programs without an icon: CreateWnd shows the application's icon when there is
  // one.
  Params.WindowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
}

void TCustomForm::CreateWindowHandle(const TCreateParams& Params) {
  TCreateParams p = Params;
  // CW_USEDEFAULT lets the MDI client choose place and size, so the form's own bounds count only
  // for other positions.
  if (FFormStyle == fsMDIChild && FPosition == poDefault) p.X = p.Y = p.Width = p.Height = CW_USEDEFAULT;
  TScrollingWinControl::CreateWindowHandle(p);
}

void TCustomForm::CreateWnd() {
  TScrollingWinControl::CreateWnd();
  if (FFormStyle == fsMDIForm) {
    CLIENTCREATESTRUCT ccs{};
    ccs.hWindowMenu = FWindowMenu ? FWindowMenu->GetHandle() : nullptr;
    // Windows numbers the MDI children upwards from here for the window menu: the first is 0xFF00,
    // the second 0xFF01. Menu item commands must stay below, because HandleCommand looks for a
    // menu item first.
    ccs.idFirstChild = 0xFF00;
    FClientHandle = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL,
                                    0, 0, 0, 0, FHandle, nullptr, GetModuleHandleA(nullptr), &ccs);
    if (!FClientHandle) throw EOutOfResources("Cannot create the MDI client window");
    RECT r;
    ::GetClientRect(FHandle, &r);
    // Created with no size, the client first fills the whole frame; PlaceMDIClient later cuts it
    // back to what the aligned controls leave.
    MoveWindow(FClientHandle, 0, 0, r.right, r.bottom, TRUE);
  }
  // Comes after the client window is created, because ApplyMenu also tells the client about the
  // menu.
  ApplyMenu();
  SetWindowTextA(FHandle, FText.c_str());
  if (Application->GetIcon()) Application->ShowIconOn(FHandle, nullptr);
}

void TCustomForm::DestroyWnd() {
  if (FFormStyle == fsMDIChild && FHandle && gMainForm && gMainForm->FClientHandle) {
    HWND wnd = FHandle;
    // The caption is read back while the window still exists, so that CreateWnd can give it to the
    // next window.
    FText = GetTextValue();
    LetGoOfWindow();
    // An MDI child leaves through its client window, which updates the window menu.
    SendMessageA(gMainForm->FClientHandle, WM_MDIDESTROY, WPARAM(wnd), 0);
    // Covers the case that the client did not destroy the window.
    if (IsWindow(wnd)) DestroyWindow(wnd);
    FHandle = nullptr;
    return;
  }
  // Windows destroys a menu that is still attached when its window goes. Detaching it first keeps
  // the handle valid for the TMainMenu object.
  if (FHandle && FMenu) ::SetMenu(FHandle, nullptr);
  FClientHandle = nullptr;
  TScrollingWinControl::DestroyWnd();
}

void TCustomForm::DefaultHandler(TMessage& Message) {
  if (!FHandle) return TScrollingWinControl::DefaultHandler(Message);
  // Messages from CM_BASE up are the framework's own and mean nothing to the Windows default
  // procedures.
  if (Message.Msg >= CM_BASE) return TScrollingWinControl::DefaultHandler(Message);
  // DefFrameProc needs the client window. Messages that arrive while the frame is still being
  // created, before FClientHandle is set, take the ordinary route at the end.
  if (FFormStyle == fsMDIForm && FClientHandle) {
    Message.Result = DefFrameProcA(FHandle, FClientHandle, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  if (FFormStyle == fsMDIChild) {
    Message.Result = DefMDIChildProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  TScrollingWinControl::DefaultHandler(Message);
}

void TCustomForm::PaintWindow(HDC DC) {
  FCanvas->PaintOn(DC, [this] {
    if (OnPaint && EventsAllowed()) OnPaint(this);
  });
}

// ---- properties ---------------------------------------------------------------------------------

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border is turned into window styles in CreateParams, so a change takes a new window.
  RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (FBorderIcons == Value) return;
  FBorderIcons = Value;
  RecreateWnd();
}

// Only stored. ApplyPosition reads it once, at the first showing, so a later change does not move
// the form.
void TCustomForm::SetPosition(TPosition Value) { FPosition = Value; }

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (FFormStyle == Value) return;
  // MDI children and frames need a different kind of window, so these changes are refused once a
  // window exists. Switching between the other styles works on the live window, by moving it in or
  // out of the topmost group below.
  if (FHandle && (Value == fsMDIChild || FFormStyle == fsMDIChild || Value == fsMDIForm ||
                  FFormStyle == fsMDIForm))
    throw EInvalidOperation("Cannot change the MDI style of a shown form");
  FFormStyle = Value;
  if (Value == fsMDIChild) FVisible = true;
  if (FHandle)
    SetWindowPos(FHandle, Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TWindowState TCustomForm::GetWindowState() {
  // The user can minimise or maximise the window without SetWindowState being called, so the live
  // window is asked and the stored state serves only while there is none.
  if (FHandle) {
    if (IsIconic(FHandle)) return wsMinimized;
    if (IsZoomed(FHandle)) return wsMaximized;
    return wsNormal;
  }
  return FWindowState;
}

void TCustomForm::SetWindowState(TWindowState Value) {
  FWindowState = Value;
  // While the form is hidden the state is only remembered; SetVisible turns it into the matching
  // show command.
  if (!FHandle || !IsWindowVisible(FHandle)) return;
  int cmd = Value == wsMinimized ? SW_MINIMIZE : Value == wsMaximized ? SW_MAXIMIZE : SW_RESTORE;
  if (FFormStyle == fsMDIChild && Value == wsMaximized && gMainForm)
    SendMessageA(gMainForm->FClientHandle, WM_MDIMAXIMIZE, WPARAM(FHandle), 0);
  else
    ShowWindow(FHandle, cmd);
}

void TCustomForm::SetMenu(TMainMenu* Value) {
  if (FMenu == Value) return;
  // The old menu is released completely before the new one is taken, so it neither points at this
  // form nor reports its end to it.
  if (FMenu) {
    FMenu->SetWindowForm(nullptr);
    FMenu->RemoveFreeNotification(this);
  }
  FMenu = Value;
  if (Value) {
    Value->SetWindowForm(this);
    // Makes the menu report its destruction, upon which Notification clears FMenu.
    Value->FreeNotification(this);
  }
  if (FHandle) ApplyMenu();
}

void TCustomForm::SetWindowMenu(TMenuItem* Value) {
  FWindowMenu = Value;
  if (FHandle && FClientHandle) MenuChanged();
}

void TCustomForm::ApplyMenu() {
  // An MDI child window cannot carry a menu bar. Its menu is merged into the frame's by
  // MergeMenuInto instead.
  if (!FHandle || FFormStyle == fsMDIChild) return;
  ::SetMenu(FHandle, FMenu ? FMenu->GetHandle() : nullptr);
  if (FClientHandle && FMenu)
    SendMessageA(FClientHandle, WM_MDISETMENU, WPARAM(FMenu->GetHandle()),
                 LPARAM(FWindowMenu ? FWindowMenu->GetHandle() : nullptr));
  // Windows does not redraw the bar by itself when an attached menu changes.
  DrawMenuBar(FHandle);
}

void TCustomForm::MenuChanged() {
  if (!FHandle) return;
  if (FClientHandle && FMenu)
    SendMessageA(FClientHandle, WM_MDISETMENU, WPARAM(FMenu->GetHandle()),
                 LPARAM(FWindowMenu ? FWindowMenu->GetHandle() : nullptr));
  DrawMenuBar(FHandle);
}

void TCustomForm::MergeMenuInto(bool Active) {
  // HandleActivate calls this with true when the child becomes active and with false when it stops
  // being so, which keeps merges and unmerges in pairs. Other forms, and menus without AutoMerge,
  // leave the frame's menu alone.
  if (FFormStyle != fsMDIChild || !FMenu || !FMenu->GetAutoMerge() || !gMainForm) return;
  TMainMenu* frameMenu = gMainForm->FMenu;
  if (!frameMenu) return;
  if (Active) frameMenu->Merge(FMenu);
  else frameMenu->Unmerge(FMenu);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TScrollingWinControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // A component that is being destroyed must not stay reachable through these pointers.
  if (AComponent == FMenu) FMenu = nullptr;
  if (AComponent == FWindowMenu) FWindowMenu = nullptr;
  if (AComponent == FActiveControl) FActiveControl = nullptr;
}

// ---- showing -----------------------------------------------------------------------------------

void TCustomForm::ApplyPosition() {
  // Only the first showing places the form; hidden and shown again, it stays where the user left
  // it.
  if (FPositioned) return;
  FPositioned = true;
  TCustomForm* center = nullptr;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter: break;
    // The main form cannot be centred on itself. With no centre form, or one without a window, the
    // screen area below is used.
    case poMainFormCenter: center = gMainForm != this ? gMainForm : nullptr; break;
    case poOwnerFormCenter: center = dynamic_cast<TCustomForm*>(GetOwner()); break;
    default: return;
  }
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (FPosition == poDesktopCenter || FPosition == poScreenCenter)
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  if (center && center->HandleAllocated()) GetWindowRect(center->GetHandle(), &area);
  // In an area from 0 to 1920, a form 320 wide gets x = (1920 - 320) / 2 = 800.
  int x = area.left + (area.right - area.left - FWidth) / 2;
  int y = area.top + (area.bottom - area.top - FHeight) / 2;
  // A form larger than the area would start at a negative position: 2000 wide in 1920 gives -40,
  // which becomes 0, so the left and top edges stay on the screen.
  SetBounds(std::max(x, 0), std::max(y, 0), FWidth, FHeight);
}

void TCustomForm::Show() {
  // Must come first: BringToFront does nothing without a window, and this call creates it.
  SetVisible(true);
  BringToFront();
}

void TCustomForm::BringToFront() {
  if (!FHandle) return;
  // An MDI child is no top-level window, so its client window has to activate it.
  if (FFormStyle == fsMDIChild && gMainForm && gMainForm->FClientHandle)
    SendMessageA(gMainForm->FClientHandle, WM_MDIACTIVATE, WPARAM(FHandle), 0);
  else
    SetForegroundWindow(FHandle);
}

void TCustomForm::SetVisible(bool Value) {
  // FVisible can be true before there is a window on screen, as SetFormStyle does for MDI
  // children. A request to show is therefore skipped only when the window is really visible.
  if (FVisible == Value && (!Value || (FHandle && IsWindowVisible(FHandle)))) return;
  FVisible = Value;
  if (Value) {
    // The order matters: the position needs the final size, and OnShow runs before the window
    // appears, so what the handler changes is in place at first sight.
    HandleNeeded();
    ApplyPosition();
    DoShow();
    if (IsWindowVisible(FHandle)) {
      // OnShow put the window on screen itself (a restored placement): keep the state it chose.
      FWindowState = IsZoomed(FHandle) ? wsMaximized : IsIconic(FHandle) ? wsMinimized : wsNormal;
    } else {
      int cmd = FWindowState == wsMaximized ? SW_SHOWMAXIMIZED
                : FWindowState == wsMinimized ? SW_SHOWMINIMIZED
                                              : SW_SHOWNORMAL;
      ShowWindow(FHandle, cmd);
    }
    // Windows gives the focus only to a visible window, so this waits until the form is shown.
    if (FActiveControl && FActiveControl->CanFocus()) ::SetFocus(FActiveControl->GetHandle());
    FShown = true;
  } else if (FHandle) {
    DoHide();
    ShowWindow(FHandle, SW_HIDE);
  }
}

bool TCustomForm::GetShowing() const { return FHandle && IsWindowVisible(FHandle); }

int TCustomForm::ShowModal() {
  if (GetShowing() || !FEnabled || FModal)
    throw EInvalidOperation("Cannot make a visible window modal");
  // A window holding the mouse capture would go on receiving the mouse during the modal run.
  // WM_CANCELMODE lets it end its drag or menu in order.
  if (GetCapture()) SendMessageA(GetCapture(), WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  // The window must exist before the enumeration, or Except would be null and the form's own
  // window could be disabled with the others.
  HandleNeeded();
  DisabledWindows disabled{{}, FHandle};
  EnumThreadWindows(GetCurrentThreadId(), DisableOne, LPARAM(&disabled));
  HWND activeBefore = GetActiveWindow();
  FModal = true;
  // mrNone means the run goes on. It is reset before Show, so a result that OnShow sets is kept.
  FModalResult = mrNone;
  try {
    Show();
    // A dialog opens with the keyboard in it: on its active control, else on its first tab stop.
    if (FModalResult == mrNone && (!FActiveControl || !FActiveControl->CanFocus())) SelectNext(nullptr, true, true);
    // A result set during OnShow skips the loop, and with it CloseModal. Inside the loop a result
    // such as mrOk goes through CloseModal, which may put it back to mrNone and so keep the dialog
    // open. When the program is terminating, mrCancel ends the run without asking.
    while (FModalResult == mrNone) {
      Application->HandleMessage();
      if (Application->GetTerminated()) FModalResult = mrCancel;
      else if (FModalResult != mrNone) CloseModal();
    }
  } catch (...) {
    // The other windows must be usable again before the exception reaches the caller.
    FModal = false;
    for (HWND w : disabled.List) EnableWindow(w, TRUE);
    Hide();
    throw;
  }
  FModal = false;
  // Enabled before the form hides: with no enabled window left in this program, Windows would
  // activate another program's window.
  for (HWND w : disabled.List) EnableWindow(w, TRUE);
  if (FHandle && IsWindowVisible(FHandle)) Hide();
  // The window that was active before may have been destroyed during the run.
  if (activeBefore && IsWindow(activeBefore)) SetActiveWindow(activeBefore);
  // Still valid after caFree: Release only posts its message, and no message is taken between the
  // end of the loop and this line.
  return FModalResult;
}

void TCustomForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  // A refusal by CloseQuery or caNone from OnClose clears the result, and ShowModal's loop carries
  // on.
  if (action == caNone) FModalResult = mrNone;
  else if (action == caFree) Release();
}

bool TCustomForm::CloseQuery() {
  if (FFormStyle == fsMDIForm) {
    // A frame asks its children first; one refusal keeps the whole frame open, and the frame's own
    // OnCloseQuery is then not run.
    for (int i = 0; i < GetMDIChildCount(); ++i)
      if (!GetMDIChildren(i)->CloseQuery()) return false;
  }
  bool can = true;
  if (OnCloseQuery && EventsAllowed()) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::Close() {
  // Only ends the loop in ShowModal, which then asks CloseQuery and OnClose through CloseModal.
  // The form is still on screen when this returns.
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  // The action OnClose starts from: an MDI child with a minimise box is minimised, one without
  // stays open, and other forms hide.
  TCloseAction action = FFormStyle == fsMDIChild ? (FBorderIcons.Contains(biMinimize) ? caMinimize : caNone)
                                                  : caHide;
  DoClose(action);
  if (action == caNone) return;
  // Closing the main form ends the program, whether the action is to hide, minimise or free.
  if (this == gMainForm) {
    Application->Terminate();
    if (action == caFree) Release();
    return;
  }
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
  }
}

void TCustomForm::Release() {
  // The posted message lets handlers of this form that are still running finish before it is
  // deleted. Without a window the form is deleted at once, so callers must not touch it
  // afterwards.
  if (FHandle) PostMessageA(FHandle, CM_RELEASE, 0, 0);
  else delete this;
}

void TCustomForm::SetFocus() {
  if (!FHandle || !IsWindowVisible(FHandle)) return;
  if (FActiveControl && FActiveControl->CanFocus()) ::SetFocus(FActiveControl->GetHandle());
  else ::SetFocus(FHandle);
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
  // The form is not its own active control; naming it means having none.
  if (Control == this) Control = nullptr;
  if (FActiveControl != Control) {
    if (FActiveControl) FActiveControl->RemoveFreeNotification(this);
    FActiveControl = Control;
    if (Control) Control->FreeNotification(this);
  }
  if (Control && FHandle && IsWindowVisible(FHandle) && Control->CanFocus())
    ::SetFocus(Control->GetHandle());
}

void TCustomForm::FocusChanged(TWinControl* Control) {
  // Only records where the focus is. Unlike SetActiveControl it does not move the focus.
  if (FActiveControl == Control) return;
  if (FActiveControl) FActiveControl->RemoveFreeNotification(this);
  FActiveControl = Control;
  if (Control) Control->FreeNotification(this);
}

void TCustomForm::ControlRemoved(TWinControl* Control) {
  // The control removed may be a container with the active control somewhere inside it.
  if (FActiveControl && Control->ContainsControl(FActiveControl)) {
    FActiveControl->RemoveFreeNotification(this);
    FActiveControl = nullptr;
  }
}

bool TCustomForm::IsShortCut(WORD Key, TShiftState Shift) {
  // The form's own menu has precedence over the frame's. The frame does not pass the key on again,
  // because there gMainForm equals this.
  if (FMenu && FMenu->IsShortCut(Key, Shift)) return true;
  // A key in an MDI child may belong to the frame's menu.
  if (FFormStyle == fsMDIChild && gMainForm && gMainForm != this) return gMainForm->IsShortCut(Key, Shift);
  return false;
}

// ---- MDI ---------------------------------------------------------------------------------------

TCustomForm* TCustomForm::GetActiveMDIChild() {
  if (!FClientHandle) return nullptr;
  HWND wnd = HWND(SendMessageA(FClientHandle, WM_MDIGETACTIVE, 0, 0));
  return dynamic_cast<TCustomForm*>(FindControl(wnd));
}

namespace {
std::vector<TCustomForm*> MDIChildrenOf(HWND Client) {
  std::vector<TCustomForm*> list;
  // Runs from the topmost child downwards, so the order changes when another child is activated.
  // Windows that belong to no TCustomForm are left out, and a null Client gives an empty list.
  for (HWND w = Client ? GetWindow(Client, GW_CHILD) : nullptr; w; w = GetWindow(w, GW_HWNDNEXT))
    if (auto* f = dynamic_cast<TCustomForm*>(TWinControl::FindControl(w))) list.push_back(f);
  return list;
}
}  // namespace

int TCustomForm::GetMDIChildCount() { return int(MDIChildrenOf(FClientHandle).size()); }

TCustomForm* TCustomForm::GetMDIChildren(int Index) {
  // The list is built anew on each call, so an index holds only until children are opened, closed
  // or activated. Index 0 is the topmost child.
  auto list = MDIChildrenOf(FClientHandle);
  if (Index < 0 || Index >= int(list.size())) throw EListError(ListIndexErrorText(Index));
  return list[size_t(Index)];
}

void TCustomForm::Tile() {
  if (FClientHandle) SendMessageA(FClientHandle, WM_MDITILE, MDITILE_HORIZONTAL, 0);
}

void TCustomForm::Cascade() {
  if (FClientHandle) SendMessageA(FClientHandle, WM_MDICASCADE, 0, 0);
}

void TCustomForm::ArrangeIcons() {
  if (FClientHandle) SendMessageA(FClientHandle, WM_MDIICONARRANGE, 0, 0);
}

void TCustomForm::Next() {
  if (FClientHandle) SendMessageA(FClientHandle, WM_MDINEXT, 0, 0);
}

void TCustomForm::Previous() {
  // The 1 in LParam asks for the previous child, where Next passes 0. The null WParam means
  // counting from the active child.
  if (FClientHandle) SendMessageA(FClientHandle, WM_MDINEXT, 0, 1);
}

// ---- messages ----------------------------------------------------------------------------------

void TCustomForm::WndProc(TMessage& Message) {
  // Cases that return have dealt with the message completely; those that break also let the base
  // class see it.
  switch (Message.Msg) {
    case WM_COMMAND: return HandleCommand(Message);
    case WM_ACTIVATE:
    case WM_MDIACTIVATE: return HandleActivate(Message);
    case WM_CLOSE: return HandleClose(Message);
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT: return HandleMenuMessages(Message);
    case WM_SIZE:
      if (this == gMainForm) Application->MainFormSized(Message.WParam);
      if (FClientHandle) {
        // The base class goes first, because the default frame procedure stretches the client over
        // the whole frame. PlaceMDIClient then fits it between the aligned controls.
        TScrollingWinControl::WndProc(Message);
        PlaceMDIClient();
        return;
      }
      break;
    case CM_DIALOGKEY: return HandleDialogKey(Message);
    case CM_RELEASE:
      delete this;
      // The object is gone, so nothing after the delete may use a member.
      return;
    case WM_DISPLAYCHANGE:
    case WM_SYSCOLORCHANGE:
      // MDI children are no top-level windows: the frame passes the news on.
      for (TCustomForm* child : MDIChildrenOf(FClientHandle))
        child->Perform(Message.Msg, Message.WParam, Message.LParam);
      break;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
      return HandlePaletteMessage(Message);
    default:
      break;
  }
  TScrollingWinControl::WndProc(Message);
}

void TCustomForm::AlignControls(TControl* AControl, RECT& Rect) {
  TScrollingWinControl::AlignControls(AControl, Rect);
  // A bar along an edge that grows, shrinks or goes (a toolbar shown or hidden) moves the frame's
  // client window with it, not only a change of the frame's own size.
  PlaceMDIClient();
}

void TCustomForm::PlaceMDIClient() {
  if (!FClientHandle || !FHandle) return;
  // The frame's client window takes what the aligned controls leave.
  RECT r = GetClientRect();
  AdjustClientRect(r);
  for (TControl* c : FControls)
    if (c->GetVisible()) {
      // The innermost edge counts when several bars share a side. In an 800 by 600 area, a top bar
      // of height 30 at 0 and a bottom bar starting at 580 leave the client 0, 30 to 800, 580.
      if (c->GetAlign() == alTop) r.top = std::max<LONG>(r.top, c->GetTop() + c->GetHeight());
      if (c->GetAlign() == alBottom) r.bottom = std::min<LONG>(r.bottom, c->GetTop());
      if (c->GetAlign() == alLeft) r.left = std::max<LONG>(r.left, c->GetLeft() + c->GetWidth());
      if (c->GetAlign() == alRight) r.right = std::min<LONG>(r.right, c->GetLeft());
    }
  RECT now{};
  GetWindowRect(FClientHandle, &now);
  // GetWindowRect answers in screen coordinates, while r is relative to the form, so they can be
  // compared only after this.
  MapWindowPoints(HWND_DESKTOP, FHandle, reinterpret_cast<POINT*>(&now), 2);
  if (EqualRect(&now, &r)) return;
  MoveWindow(FClientHandle, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void TCustomForm::HandleCommand(TMessage& Message) {
  // LParam is 0 for menus and shortcuts but holds the window for a control's notification. The
  // high word is 0 for a menu and 1 for an accelerator. Commands without a menu item, such as the
  // numbers of MDI children, go on to the base class.
  if (Message.LParam == 0 && HIWORD(Message.WParam) <= 1) {
    if (TMenuItem* item = TMenuItem::FindByCommand(LOWORD(Message.WParam))) {
      item->Click();
      Message.Result = 0;
      return;
    }
  }
  TScrollingWinControl::WndProc(Message);
}

void TCustomForm::HandleMenuMessages(TMessage& Message) {
  if (Message.Msg == WM_INITMENUPOPUP) {
    // Opening a submenu runs its item's OnClick, so the handler can update the entries.
    if (TMenuItem* item = TMenuItem::FindByHandle(HMENU(Message.WParam))) {
      MenuPreparing(HMENU(Message.WParam));
      struct TPrepared {
        // Runs even when the item's OnClick throws, so the menu does not stay marked as being
        // prepared.
        ~TPrepared() { MenuPreparing(nullptr); }
      } prepared;
      item->Click();
    }
  } else {
    UINT flags = HIWORD(Message.WParam);
    TMenuItem* item = nullptr;
    // This combination is how Windows reports that the menu was closed, so the hint goes too.
    if (flags == 0xFFFF && Message.LParam == 0) {
      SetApplicationHint(std::string());
    } else if (flags & MF_POPUP) {
      // For an entry with a submenu the low word is its position in the menu, not a command
      // number, so the item is found through the submenu's handle.
      item = TMenuItem::FindByHandle(GetSubMenu(HMENU(Message.LParam), LOWORD(Message.WParam)));
    } else {
      item = TMenuItem::FindByCommand(LOWORD(Message.WParam));
    }
    if (item) SetApplicationHint(GetLongHint(item->GetHint()));
  }
  DefaultHandler(Message);
}

void TCustomForm::HandleActivate(TMessage& Message) {
  bool active;
  if (Message.Msg == WM_ACTIVATE) active = LOWORD(Message.WParam) != WA_INACTIVE;
  else active = HWND(Message.LParam) == FHandle;
  DefaultHandler(Message);
  // For an MDI child only WM_MDIACTIVATE counts.
  if (Message.Msg == WM_ACTIVATE && FFormStyle == fsMDIChild) return;
  // A repeated message changes nothing, so OnActivate and OnDeactivate alternate and no menu is
  // merged twice.
  if (active == FActive) return;
  FActive = active;
  MergeMenuInto(active);
  if (active) {
    if (FActiveControl && FActiveControl->CanFocus() && FActiveControl->HandleAllocated())
      ::SetFocus(FActiveControl->GetHandle());
    Activate();
  } else {
    Deactivate();
  }
}

bool TCustomForm::PaletteChanged(bool Foreground) {
  if (FFormStyle == fsMDIForm) {
    TCustomForm* active = GetActiveMDIChild();
    // The active child has the first claim on the foreground palette. If it takes it, the others
    // are not asked; otherwise they follow in the background.
    bool any = active && active->PaletteChanged(Foreground);
    if (Foreground && any) return true;
    for (TCustomForm* child : MDIChildrenOf(FClientHandle))
      if (child != active) any = child->PaletteChanged(false) || any;
    return TScrollingWinControl::PaletteChanged(Foreground) || any;
  }
  // The active control leads in the foreground; only when it has nothing to change does the form
  // take its turn.
  if (Foreground && FActiveControl && FActiveControl->PaletteChanged(true)) return true;
  return TScrollingWinControl::PaletteChanged(Foreground);
}

void TCustomForm::HandlePaletteMessage(TMessage& Message) {
  HWND from = HWND(Message.WParam);
  if (FFormStyle == fsMDIChild && gMainForm && gMainForm != this && gMainForm->FHandle) {
    // The frame is the top-level window: it decides which palette leads.
    if (Message.Msg == WM_QUERYNEWPALETTE || !from)
      Message.Result = gMainForm->Perform(GetForegroundWindow() == gMainForm->FHandle ? WM_QUERYNEWPALETTE
                                                                                       : WM_PALETTECHANGED);
    return;
  }
  if (Message.Msg == WM_QUERYNEWPALETTE) {
    Message.Result = PaletteChanged(true) ? TRUE : FALSE;
    return;
  }
  // A change we caused ourselves needs no answer, or the windows would take turns for ever.
  if (!from || (from != FHandle && !IsChild(FHandle, from))) PaletteChanged(false);
  Message.Result = 0;
}

void TCustomForm::HandleClose(TMessage& Message) {
  // The message does not reach the default handling, which would destroy the window even when
  // CloseQuery refused.
  Close();
  Message.Result = 0;
}

void TCustomForm::HandleDialogKey(TMessage& Message) {
  WORD key = WORD(Message.WParam);
  TShiftState shift = KeyboardShiftState();
  switch (key) {
    case VK_TAB:
      // Ctrl+Tab is not used for moving between controls and goes on to the base class.
      if (shift.Contains(ssCtrl)) break;
      SelectNext(FActiveControl, !shift.Contains(ssShift), true);
      Message.Result = 1;
      return;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      if (FActiveControl && FActiveControl->GetParent()) {
        // Arrow keys move among the controls of the same parent and, unlike Tab, are not limited
        // to tab stops.
        FActiveControl->GetParent()->SelectNext(FActiveControl, key == VK_RIGHT || key == VK_DOWN, false);
        Message.Result = 1;
        return;
      }
      break;
    default:
      break;
  }
  // Enter and Escape go to the default and cancel buttons.
  TScrollingWinControl::WndProc(Message);
}
