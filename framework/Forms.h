// The application object with its message loop, the screen, and hidden utility windows.
// The visual framework (forms, controls) grows this unit later.
#pragma once
#include "framework/Classes.h"
#include "framework/Cursors.h"
#include "framework/Messages.h"
#include <functional>
#include <map>
#include <string>

// A pointer-like handle to a framework global created on first use. No static initialisation
// order is involved: the object exists from the first call to Get on.
template <class T, T* (*Get)()>
struct TGlobalRef {
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  operator T*() const { return Get(); }
};

using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TMessageEvent = std::function<void(MSG& Msg, bool& Handled)>;
// A hook on the application window's messages; true when it handled the message.
using TWindowHook = std::function<bool(TMessage& Message)>;

class TControl;
// What the tooltip knows when it is about to show: the control whose hint it is, the pointer
// and the tip's top-left corner on the screen, its colour (a TColor value) and how long it
// stays (milliseconds, 0 = until the mouse moves on).
struct THintInfo {
  TControl* HintControl = nullptr;
  POINT CursorPos{0, 0};
  POINT HintPos{0, 0};
  int32_t HintColor = 0;
  int HideTimeout = 0;
};
// Before a tip shows: may change its text and info, or cancel it (CanShow false).
using TShowHintEvent = std::function<void(std::string& HintStr, bool& CanShow, THintInfo& HintInfo)>;
// A help request (a HELP_* command and its data): answers whether it was served; CallHelp false
// keeps the framework's own help from running.
using THelpEvent = std::function<bool(UINT Command, ULONG_PTR Data, bool& CallHelp)>;

class TApplication : public TComponent {
public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  void Initialize();
  // Runs the message loop until Terminate's WM_QUIT arrives.
  void Run();
  // Dispatches every waiting message, then returns.
  void ProcessMessages();
  // Dispatches one message, or idles (waits) when there is none.
  void HandleMessage();
  // Ends the message loop (posts WM_QUIT); GetTerminated turns true when it is taken.
  void Terminate();
  bool GetTerminated() const { return terminated_; }

  // Shows the exception being handled (call it inside a catch block): EAbort is silent;
  // OnException gets it when assigned, else ShowException.
  void HandleException(TObject* Sender);
  void ShowException(const Exception& E);
  int MessageBox(const std::string& Text, const std::string& Caption, UINT Flags = MB_OK);

  const std::string& GetTitle() const { return title_; }
  void SetTitle(const std::string& Value);
  HWND GetHandle();  // the hidden application window, created on first use
  std::string GetExeName() const;

  // The program's help file, opened through the shell by the Help commands.
  const std::string& GetHelpFile() const { return helpFile_; }
  void SetHelpFile(const std::string& Value) { helpFile_ = Value; }
  // The program's icon ("MAINICON" of the program's resources at start), shown by the
  // application window and every form. The application owns the handle and destroys it when
  // another replaces it.
  HICON GetIcon() const { return icon_; }
  void SetIcon(HICON Value);
  // Wnd shows the program's icon; with Replacing set, only when it shows that icon now.
  void ShowIconOn(HWND Wnd, HICON Replacing) const;
  // Hint settings: delays in milliseconds, the hint window's colour (a TColor value).
  bool ShowHint = true;
  int HintPause = 500;
  int HintShortPause = 50;
  int HintHidePause = 2500;
  int32_t HintColor = int32_t(0x80000000u | COLOR_INFOBK);
  // Re-read the locale's number texts when the system announces changed settings to the
  // application window (WM_WININICHANGE / WM_SETTINGCHANGE).
  bool UpdateFormatSettings = true;

  // The help entry: OnHelp first; unless it clears CallHelp, the help file is opened through
  // the shell (a name without folder is looked for beside the program). Answers whether the
  // request was served.
  bool HelpCommand(UINT Command, ULONG_PTR Data);
  bool HelpContext(int Context);
  bool HelpJump(const std::string& JumpID);

  // Main-window hooks; HookMainWindow returns the id that UnhookMainWindow takes.
  int HookMainWindow(TWindowHook Hook);
  void UnhookMainWindow(int Id);

  // The program is the active one (one of its windows has the focus), as WM_ACTIVATEAPP tells.
  bool GetActive() const { return active_; }
  // What the main form reports of its WM_SIZE: going to minimised fires OnMinimize, coming
  // back OnRestore.
  void MainFormSized(WPARAM SizeType);

  TExceptionEvent OnException;
  TIdleEvent OnIdle;
  TMessageEvent OnMessage;
  // Another program's window became the active one, or one of ours after another program's;
  // fired from the message loop once the switch is over.
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;
  TShowHintEvent OnShowHint;
  THelpEvent OnHelp;

private:
  static LRESULT CALLBACK WindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  bool ProcessMessage(MSG& Msg);
  void Idle();
  void Dispatch(HWND Wnd, TMessage& Message);
  void ReportException(TObject* Sender, const Exception& E);

  HWND handle_ = nullptr;
  std::string title_;
  std::string helpFile_;
  HICON icon_ = nullptr;
  bool terminated_ = false;
  bool active_ = false;
  bool minimized_ = false;
  int nextHookId_ = 1;
  std::map<int, TWindowHook> hooks_;
};

// The display: its size, resolution, and the cursor registry with the global cursor.
class TScreen : public TComponent {
public:
  explicit TScreen(TComponent* AOwner);
  ~TScreen() override;
  int GetWidth() const;
  int GetHeight() const;
  int GetPixelsPerInch() const { return pixelsPerInch_; }
  // Screen->Cursor overrides every window's cursor while it is not crDefault.
  TCursor GetCursor() const { return cursor_; }
  void SetCursor(TCursor Value);
  // The cursor registered under Index; unknown indexes give the arrow.
  HCURSOR GetCursors(int Index) const;
  // Registers Handle under Index and takes ownership of it (a replaced one of ours is destroyed).
  void SetCursors(int Index, HCURSOR Handle);

private:
  int pixelsPerInch_ = 96;
  TCursor cursor_ = crDefault;
  std::map<int, HCURSOR> cursors_;  // cursors loaded by us, destroyed with the screen
  std::map<int, HCURSOR> system_;   // shared system cursors
};

// The global objects: created on first use, freed by FreeApplication/FreeScreen (a program
// calls them at its end; a later use creates a new object).
TApplication* GetApplication();
void FreeApplication();
TScreen* GetScreen();
void FreeScreen();

inline constexpr TGlobalRef<TApplication, &GetApplication> Application{};
inline constexpr TGlobalRef<TScreen, &GetScreen> Screen{};
