// Hidden utility windows, the application object and its message loop, the screen.
#include "framework/Forms.h"

#include <shellapi.h>

#include "framework/FormsVisual.h"
#include "framework/Locale.h"

// ---- utility windows ----

namespace {

const char kUtilWindowClass[] = "PelmorUtilWindow";

LRESULT CALLBACK UtilWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
  // The method is attached only after CreateWindowExA has returned, and detached before the window
  // is destroyed, so the messages of creation and destruction get the default handling here.
  if (!method || !*method) return DefWindowProcA(wnd, msg, wp, lp);
  TMessage m{msg, wp, lp, 0};
  try {
    (*method)(m);
  } catch (...) {
    // An exception must not unwind through the system's dispatch frames.
    Application->HandleException(nullptr);
  }
  return m.Result;
}

void RegisterUtilClass() {
  // A function-local static registers the class once per process, at the first window. A class
  // that already exists counts as success.
  static const bool done = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = UtilWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kUtilWindowClass;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  (void)done;
}

}  // namespace

namespace {
// Makes an invisible window of size zero whose messages go to Method. The window owns a heap copy
// of Method, kept in its user data, so it must be released with DeallocateHWnd; a plain
// DestroyWindow would leak the copy. With an empty Method the window has only default behaviour.
HWND AllocateUtilWindow(TWndMethod Method, HWND Parent) {
  RegisterUtilClass();
  HWND wnd = CreateWindowExA(WS_EX_TOOLWINDOW, kUtilWindowClass, "", WS_POPUP, 0, 0, 0, 0, Parent,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!wnd) throw EOutOfResources("Cannot create a utility window: " + SysErrorMessage(GetLastError()));
  if (Method)
    SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(std::move(Method))));
  return wnd;
}
}  // namespace

// Without a parent this is a real top-level window, so it also receives messages broadcast to all
// of those, which a message-only window does not.
HWND AllocateHWnd(TWndMethod Method) { return AllocateUtilWindow(std::move(Method), nullptr); }

HWND AllocateMessageHWnd(TWndMethod Method) { return AllocateUtilWindow(std::move(Method), HWND_MESSAGE); }

void DeallocateHWnd(HWND Wnd) {
  if (!Wnd) return;
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
  // The order matters: DestroyWindow sends messages to the window procedure, which must no longer
  // find the method, and the method is freed only when nothing can reach it.
  SetWindowLongPtrA(Wnd, GWLP_USERDATA, 0);
  DestroyWindow(Wnd);
  delete method;
}

// ---- TApplication ----

namespace {

const char kAppWindowClass[] = "TApplication";
// Posted to the application window to fire OnActivate (WParam 1) or OnDeactivate (0).
constexpr UINT kAppActivated = WM_APP + 0x3A1;

// The program's file name without folder and extension, first letter kept, rest in lower case.
std::string DefaultTitle() {
  std::string name = ExtractFileName(ParamStr(0));
  // The name is cut at its first dot, so PROJECT1.EXE becomes Project1 and A.B.EXE becomes A.
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  if (name.size() > 1) name = name.substr(0, 1) + AnsiLowerCase(name.substr(1));
  return name;
}

}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), title_(DefaultTitle()) {
  InitSynchronize();
  // A program's own icon is its "MAINICON" resource; a program without one shows the system's.
  icon_ = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), "MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

TApplication::~TApplication() {
  Destroying();
  // The owned components go first, while the application window still exists.
  DestroyComponents();
  if (handle_) {
    // Cuts the window's link to this object, so the messages sent during DestroyWindow get default
    // handling and do not reach an application being destroyed.
    SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }
  if (icon_) DestroyIcon(icon_);
}

void TApplication::Initialize() {
  InitSynchronize();
  GetHandle();
}

// Creates the application window on first use and returns the same one afterwards. It is created
// without WS_VISIBLE and with size zero, and it takes its caption from title_, so a title set
// earlier is not lost.
HWND TApplication::GetHandle() {
  if (handle_) return handle_;
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = kAppWindowClass;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  (void)registered;
  handle_ = CreateWindowExA(0, kAppWindowClass, title_.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), this);
  if (!handle_) throw EOutOfResources("Cannot create the application window");
  // Without an icon of its own the window keeps the one of its class, the system's application
  // icon.
  if (icon_) ShowIconOn(handle_, nullptr);
  return handle_;
}

LRESULT CALLBACK TApplication::WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The object arrives as the creation parameter and is stored at this early message, so the rest
  // of the creation already runs through Dispatch. Messages before it find no object and get
  // default handling. handle_ is still null during creation, which is why Dispatch is handed the
  // window.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* app = reinterpret_cast<TApplication*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
  if (!app) return DefWindowProcA(wnd, msg, wp, lp);
  TMessage m{msg, wp, lp, 0};
  try {
    app->Dispatch(wnd, m);
  } catch (...) {
    app->HandleException(app);
  }
  return m.Result;
}

void TApplication::Dispatch(HWND wnd, TMessage& Message) {
  // A hook may unhook itself (or others) while it runs, so walk a copy of the ids.
  std::vector<int> ids;
  for (auto& h : hooks_) ids.push_back(h.first);
  for (int id : ids) {
    // Looked up again by id, so a hook removed by an earlier one is skipped. A hook that returns
    // true ends the processing, and its Result is the answer.
    auto it = hooks_.find(id);
    if (it != hooks_.end() && it->second(Message)) return;
  }
  switch (Message.Msg) {
    case WM_ACTIVATEAPP:
      active_ = Message.WParam != 0;
      // Handlers may show windows or move the focus: not inside the system's switch.
      PostMessageA(wnd, kAppActivated, Message.WParam ? 1 : 0, 0);
      break;
    case WM_SETTINGCHANGE:  // also WM_WININICHANGE
      if (UpdateFormatSettings) ReloadLocaleSettings();
      break;
    case kAppActivated: {
      TNotifyEvent& event = Message.WParam ? OnActivate : OnDeactivate;
      if (event) event(this);
      return;
    }
    default:
      break;
  }
  Message.Result = DefWindowProcA(wnd, Message.Msg, Message.WParam, Message.LParam);
}

void TApplication::MainFormSized(WPARAM SizeType) {
  // The other size types tell of some other window being maximized or restored and say nothing
  // about this form.
  if (SizeType != SIZE_MINIMIZED && SizeType != SIZE_RESTORED && SizeType != SIZE_MAXIMIZED) return;
  const bool minimized = SizeType == SIZE_MINIMIZED;
  // Restored and maximized both count as not minimized, so going from one to the other fires no
  // event; only entering or leaving the minimized state does.
  if (minimized == minimized_) return;
  minimized_ = minimized;
  TNotifyEvent& event = minimized ? OnMinimize : OnRestore;
  if (event) event(this);
}

int TApplication::HookMainWindow(TWindowHook Hook) {
  // Ids only count up, so the id of a removed hook is not given to a later one.
  int id = nextHookId_++;
  hooks_.emplace(id, std::move(Hook));
  return id;
}

void TApplication::UnhookMainWindow(int Id) { hooks_.erase(Id); }

void TApplication::SetTitle(const std::string& Value) {
  if (Value == title_) return;
  title_ = Value;
  if (handle_) SetWindowTextA(handle_, title_.c_str());
}

// Takes over Value: the handle is destroyed when another icon replaces it or when the application
// object goes. Null removes the icon.
void TApplication::SetIcon(HICON Value) {
  if (Value == icon_) return;
  HICON old = icon_;
  icon_ = Value;
  if (handle_) ShowIconOn(handle_, nullptr);
  // The windows that showed the old icon show the new one before the old handle goes.
  if (old) {
    struct Swap { TApplication* App; HICON Old; } swap{this, old};
    struct Each {
      static BOOL CALLBACK Window(HWND wnd, LPARAM lp) {
        auto* s = reinterpret_cast<Swap*>(lp);
        s->App->ShowIconOn(wnd, s->Old);
        return TRUE;
      }
    };
    // Only windows of the calling thread are visited, and of these only the ones whose big icon is
    // the old handle change; a form with an icon of its own keeps it.
    EnumThreadWindows(GetCurrentThreadId(), Each::Window, reinterpret_cast<LPARAM>(&swap));
    DestroyIcon(old);
  }
}

void TApplication::ShowIconOn(HWND Wnd, HICON Replacing) const {
  // With Replacing null the check is skipped and the window gets the icon unconditionally.
  if (Replacing && reinterpret_cast<HICON>(SendMessageA(Wnd, WM_GETICON, ICON_BIG, 0)) != Replacing) return;
  SendMessageA(Wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageA(Wnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
}

std::string TApplication::GetExeName() const { return ParamStr(0); }

// OnHelp is asked first and may clear callHelp, which makes its return value the final answer.
// Otherwise the help file is opened through the shell; Command and Data are not passed on to it.
bool TApplication::HelpCommand(UINT Command, ULONG_PTR Data) {
  bool callHelp = true;
  bool served = false;
  if (OnHelp) served = OnHelp(Command, Data, callHelp);
  if (!callHelp) return served;
  if (Command == HELP_QUIT) return true;  // no help window of ours to close
  if (helpFile_.empty()) return false;
  std::string file = helpFile_;
  // A help file named without a folder is looked for beside the program, not in the current
  // directory.
  if (ExtractFilePath(file).empty()) file = ExtractFilePath(GetExeName()) + file;
  if (!FileExists(file)) return false;
  HWND owner = handle_ ? handle_ : GetActiveWindow();
  // ShellExecuteA reports success with a value above 32.
  return reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", file.c_str(), nullptr, nullptr, SW_SHOW)) > 32;
}

bool TApplication::HelpContext(int Context) { return HelpCommand(HELP_CONTEXT, ULONG_PTR(Context)); }

bool TApplication::HelpJump(const std::string& JumpID) {
  const std::string macro = "JumpID(\"\",\"" + JumpID + "\")";
  // Data points into the local string macro, so an OnHelp handler can use it only during the call.
  // For the topic Intro the text is JumpID("","Intro").
  return HelpCommand(HELP_COMMAND, reinterpret_cast<ULONG_PTR>(macro.c_str()));
}

namespace {

// Ctrl+F4, Ctrl+F6 and Ctrl+Tab typed in the main MDI frame or one of its windows belong to its
// client window (close, next document), before the controls and menu shortcuts see the key.
bool IsMDIMsg(MSG& Msg) {
  if ((Msg.message != WM_KEYDOWN && Msg.message != WM_SYSKEYDOWN) || !Msg.hwnd) return false;
  TCustomForm* main = GetMainForm();
  if (!main || main->GetFormStyle() != fsMDIForm || !main->HandleAllocated() || !main->GetClientHandle())
    return false;
  const HWND frame = main->GetHandle();
  if (Msg.hwnd != frame && !IsChild(frame, Msg.hwnd)) return false;
  // A translated key has already been acted on, so ProcessMessage must not dispatch it again.
  return TranslateMDISysAccel(main->GetClientHandle(), &Msg) != FALSE;
}

}  // namespace

bool TApplication::ProcessMessage(MSG& Msg) {
  // A Unicode window (an edit box of the system's) gets its messages in the wide form: a typed
  // character beyond ASCII takes more bytes than a narrow message carries in a UTF-8 code page.
  if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_NOREMOVE)) return false;
  // The first peek leaves the message in the queue, just to learn its window; the second removes
  // it in the form that window expects. Translation and dispatch must then use the same form.
  const bool wide = Msg.hwnd && IsWindowUnicode(Msg.hwnd);
  if (!(wide ? PeekMessageW : PeekMessageA)(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Msg.message == WM_QUIT) {
    // The flag outlives the message, so a WM_QUIT taken by ProcessMessages inside some handler
    // still ends Run when control gets back to it.
    terminated_ = true;
    return true;
  }
  bool handled = false;
  if (OnMessage) OnMessage(Msg, handled);
  if (!handled && !IsMDIMsg(Msg)) {
    TranslateMessage(&Msg);
    if (wide) DispatchMessageW(&Msg);
    else DispatchMessageA(&Msg);
  }
  return true;
}

// Runs when the queue is empty. OnIdle can clear done to be called again without waiting;
// otherwise the thread sleeps in WaitMessage until new input arrives.
void TApplication::Idle() {
  bool done = true;
  try {
    if (OnIdle) OnIdle(this, done);
  } catch (...) {
    HandleException(this);
  }
  // Work handed over by other threads has just run and may have led to more, so go round once more
  // before sleeping.
  if (CheckSynchronize()) done = false;
  if (done) WaitMessage();
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) Idle();
}

// Empties the queue without ever waiting, so long work can call it to keep the windows alive.
// Handlers run inside this call, so the caller's state may have changed when it returns.
void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
  CheckSynchronize();
}

void TApplication::Run() {
  Initialize();
  while (!terminated_) {
    // The try block is inside the loop, so an exception ends the handling of one message and not
    // the program.
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
}

// Does not stop anything at once: Run ends when WM_QUIT is taken from the queue, after the
// messages already posted.
void TApplication::Terminate() { PostQuitMessage(0); }

// Must be called from within a catch block, since it picks up the exception in flight; elsewhere
// it does nothing. EAbort ends silently, and the other kinds are brought to the form of Exception
// for ReportException.
void TApplication::HandleException(TObject* Sender) {
  std::exception_ptr error = std::current_exception();
  if (!error) return;
  // A window that holds the mouse would otherwise keep it, in the middle of a drag, while the
  // message box is open.
  if (HWND capture = GetCapture()) SendMessageA(capture, WM_CANCELMODE, 0, 0);
  try {
    try {
      std::rethrow_exception(error);
    } catch (const EAbort&) {
      return;
    } catch (const Exception& e) {
      ReportException(Sender, e);
    } catch (const std::exception& e) {
      ReportException(Sender, Exception(e.what()));
    } catch (...) {
      ReportException(Sender, Exception("Unknown exception"));
    }
  } catch (...) {
    // The handler itself failed: show that instead of letting it escape a window procedure.
    try {
      std::rethrow_exception(std::current_exception());
    } catch (const Exception& e) {
      ShowException(e);
    } catch (...) {
    }
  }
}

void TApplication::ReportException(TObject* Sender, const Exception& E) {
  if (OnException) OnException(Sender, E);
  else ShowException(E);
}

void TApplication::ShowException(const Exception& E) {
  std::string msg = E.Message;
  // Adds a full stop when the last byte sorts after it, which letters and digits do: "Disk full"
  // becomes "Disk full.", while a text ending in "." or "!" stays as it is. The cast makes bytes
  // beyond ASCII count as large, not negative.
  if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
  MessageBox(msg, title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  HWND owner = GetActiveWindow();
  // With no active window the application window owns the box; handle_ is read directly, so this
  // does not create that window.
  if (!owner) owner = handle_;
  return ::MessageBoxA(owner, Text.c_str(), Caption.empty() ? nullptr : Caption.c_str(), Flags);
}

// ---- TScreen ----

namespace {

struct StdCursor {
  TCursor Index;
  LPCSTR Id;
};

// Cursors the system has; the framework's own drag and split cursors take their nearest kin.
const StdCursor kStdCursors[] = {
    {crDefault, IDC_ARROW},   {crArrow, IDC_ARROW},         {crCross, IDC_CROSS},
    {crIBeam, IDC_IBEAM},     {crSizeNESW, IDC_SIZENESW},   {crSizeNS, IDC_SIZENS},
    {crSizeNWSE, IDC_SIZENWSE}, {crSizeWE, IDC_SIZEWE},     {crUpArrow, IDC_UPARROW},
    {crHourGlass, IDC_WAIT},  {crDrag, IDC_ARROW},          {crNoDrop, IDC_NO},
    {crHSplit, IDC_SIZEWE},   {crVSplit, IDC_SIZENS},       {crMultiDrag, IDC_ARROW},
    {crSQLWait, IDC_WAIT},    {crNo, IDC_NO},               {crAppStart, IDC_APPSTARTING},
    {crHelp, IDC_HELP},       {crHandPoint, IDC_HAND},      {crSizeAll, IDC_SIZEALL},
};

}  // namespace

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {
  if (HDC dc = GetDC(nullptr)) {
    pixelsPerInch_ = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
  }
  for (const StdCursor& c : kStdCursors) system_[c.Index] = LoadCursorA(nullptr, c.Id);
  // An entry of its own, so that GetCursors finds null, meaning no cursor, and does not fall back
  // to the arrow.
  system_[crNone] = nullptr;
}

TScreen::~TScreen() {
  // Only the cursors given to SetCursors are owned; those in system_ are shared by the system and
  // must not be destroyed.
  for (auto& c : cursors_) DestroyCursor(c.second);
}

int TScreen::GetWidth() const { return GetSystemMetrics(SM_CXSCREEN); }

int TScreen::GetHeight() const { return GetSystemMetrics(SM_CYSCREEN); }

// A program's own cursor hides the system's one of the same index, and an unknown index gives the
// default arrow.
HCURSOR TScreen::GetCursors(int Index) const {
  auto own = cursors_.find(Index);
  if (own != cursors_.end()) return own->second;
  auto sys = system_.find(Index);
  if (sys != system_.end()) return sys->second;
  return system_.at(crDefault);
}

// Takes ownership of Handle and destroys the cursor it replaces. Null just removes the program's
// own cursor, so a standard index shows the system's one again.
void TScreen::SetCursors(int Index, HCURSOR Handle) {
  auto own = cursors_.find(Index);
  if (own != cursors_.end()) {
    // Setting the same handle again must not destroy it.
    if (own->second == Handle) return;
    DestroyCursor(own->second);
    cursors_.erase(own);
  }
  if (Handle) cursors_[Index] = Handle;
}

void TScreen::SetCursor(TCursor Value) {
  if (Value == cursor_) return;
  cursor_ = Value;
  if (Value != crDefault) {
    ::SetCursor(GetCursors(Value));
    return;
  }
  // Back to the default: let the window under the mouse choose its own cursor again.
  POINT p;
  if (!GetCursorPos(&p)) return;
  HWND wnd = WindowFromPoint(p);
  // Windows of other threads are left alone; a SendMessage to one would wait for that thread to
  // answer.
  if (!wnd || GetWindowThreadProcessId(wnd, nullptr) != GetCurrentThreadId()) return;
  LRESULT hit = SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  // Imitates what the system sends on a mouse move, so the cursor changes at once and not only
  // when the mouse next moves.
  SendMessageA(wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(hit, WM_MOUSEMOVE));
}

// ---- globals ----

namespace {
TApplication* gApplication = nullptr;
TScreen* gScreen = nullptr;
}  // namespace

TApplication* GetApplication() {
  // Created on first use, without a lock. After FreeApplication another call would make a new
  // object.
  if (!gApplication) gApplication = new TApplication(nullptr);
  return gApplication;
}

void FreeApplication() {
  // The pointer is cleared only after the destructor, so code that runs during it and calls
  // GetApplication still gets this object and does not create a second one.
  delete gApplication;
  gApplication = nullptr;
}

TScreen* GetScreen() {
  if (!gScreen) gScreen = new TScreen(nullptr);
  return gScreen;
}

void FreeScreen() {
  delete gScreen;
  gScreen = nullptr;
}
