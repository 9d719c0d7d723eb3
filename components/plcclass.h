// Root of the component library: change-notifying bases, the one-instance error, the component
// that subclasses its owner form's window, the ini-file/registry storage control, the timer pool
// that runs many logical timers on one window timer, and the program's application object.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/plcstdcA.h"
#include "framework/Classes.h"
#include "framework/Forms.h"
#include "framework/Registry.h"
#include "framework/Subclass.h"
#include "framework/FormsVisual.h"

class TCustomForm;

using TPLCAboutVar = std::string;

// A component that may exist once per form (kind 0) or once per program (kind 1).
class PLCEOneInstError : public Exception {
public:
  PLCEOneInstError(const std::string& className, int kind);
  static PLCEOneInstError CreateKind(const std::string& className, int kind) {
    return PLCEOneInstError(className, kind);
  }
};

// True (an error) when owner is not a form, or already holds more than one component for
// which isSame answers true.
bool PLCCheckInstanceOwner(TComponent* owner, const std::function<bool(TComponent*)>& isSame);

// OnChange with an update lock, for persistent objects and components alike.
template <class Base>
class TPLCChangeNotifier : public Base {
public:
  using Base::Base;
  void BeginUpdate() { updating_ = true; }
  void EndUpdate(bool doChange) {
    updating_ = false;
    if (doChange) Change();
  }
  bool GetUpdating() const { return updating_; }
  // What nested objects call when they changed.
  virtual void Changed() { Change(); }
  // Fires OnChange unless an update is running.
  virtual void Change() {
    if (!updating_ && OnChange) OnChange(this);
  }
  TNotifyEvent OnChange;
private:
  bool updating_ = false;
};

class TPLCObject : public TPLCChangeNotifier<TPersistent> {};

class TPLCComponent : public TPLCChangeNotifier<TComponent> {
public:
  explicit TPLCComponent(TComponent* AOwner) : TPLCChangeNotifier(AOwner) {}
  TPLCAboutVar About;
};

// A component that sees its owner form's messages (or, on an MDI frame, those of its MDI client
// window) before the form does. Hooked from Loaded or Enabled := True; unhooked by its
// destructor, by a descendant's Deactivate, or when the window is destroyed (WM_NCDESTROY).
class TPLCWndProcComponent : public TPLCComponent {
public:
  explicit TPLCWndProcComponent(TComponent* AOwner);
  ~TPLCWndProcComponent() override;

  bool GetEnabled() const { return enabled_; }
  void SetEnabled(bool Value);
  void Loaded() override;

  virtual bool MainWindowHook(TMessage& Message) { return true; }
  // Hooks the owner's window when enabled and not yet hooked.
  virtual void Activate();
  virtual void Deactivate() {}

  TCustomForm* GetOwnerForm() const;
  // The window to hook: nullptr without an owner form.
  HWND GetOwnerHandle();
  bool CanAct();
  bool GetHooked() const { return hookedWindow_ != nullptr; }
  HWND GetHookedWindow() const { return hookedWindow_; }
  // 0 other owner, 1 MDI child, 2 MDI frame.
  int GetOwnerKind() const { return ownerKind_; }

protected:
  // Descendants handle their messages first and end with the inherited WndProc, which passes
  // the message on to the window's previous procedure.
  virtual void WndProc(TMessage& Message);
  bool HookWindow();
  void UnhookWindow();

  bool FHookMain = false;
  bool FUseFrameWindow = false;

private:
  void Dispatch(TMessage& Message);
  TWindowSubclass hook_;
  bool enabled_ = true;
  int ownerKind_ = 0;
  HWND hookedWindow_ = nullptr;
  bool mainHooked_ = false;
  int mainHookId_ = 0;
  bool leaving_ = false;
};

// ---- ini control ----

enum TPLCIniTarget { itIniFile, itRegistry, itAuto };
enum TPLCRegRootKey { rpClassesRoot, rpCurrentUser, rpLocalMachine, rpUsers, rpCurrentConfig, rpDynData };

HKEY PLCRegRootKeyHandle(TPLCRegRootKey Root);

// The registry as ini file below a root key: opened read-only (a missing path then reads the
// defaults) or creating its path for writing.
class TPLCRegIniFile : public TRegIniFile {
public:
  TPLCRegIniFile(HKEY Root, const std::string& Path, bool ReadOnly = false)
      : TRegIniFile(Root, Path, ReadOnly) {}
};

// Reads and writes single values in an ini file or the registry, with the library's rules for
// paths and sections.
class TPLCIniCtrl : public TPLCComponent {
public:
  explicit TPLCIniCtrl(TComponent* AOwner);

  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default);
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void DeleteKey(const std::string& Section, const std::string& Ident);
  virtual std::string GetDefaultUser();

  // The ini file's full name, the registry path (with a trailing "\") and the section that an
  // operation with Section would use (resolving a blank section makes it the last one used).
  std::string GetIniPath() const;
  std::string GetRegistryPath() const;
  std::string ResolveSection(const std::string& Section);

  TPLCIniTarget GetTarget() const { return target_; }
  void SetTarget(TPLCIniTarget Value);
  int GetEffectiveTarget() const { return effectiveTarget_; }  // 0 ini file, 1 registry
  const std::string& GetIniFile() const { return iniFile_; }
  void SetIniFile(const std::string& Value);
  TPLCPathPrefix GetIniPrefix() const { return iniPrefix_; }
  void SetIniPrefix(TPLCPathPrefix Value) { iniPrefix_ = Value; }
  TPLCRegRootKey GetRegRoot() const { return regRoot_; }
  void SetRegRoot(TPLCRegRootKey Value) { regRoot_ = Value; }
  const std::string& GetRegPath() const { return regPath_; }
  void SetRegPath(const std::string& Value) { regPath_ = Value; }
  bool GetCommon() const { return common_; }
  void SetCommon(bool Value) { common_ = Value; }
  bool GetNetUser() const { return netUser_; }
  void SetNetUser(bool Value);
  const std::string& GetUser() const { return user_; }
  void SetUser(const std::string& Value) { user_ = Value; }
  uint8_t GetMaxEntries() const { return maxEntries_; }
  void SetMaxEntries(uint8_t Value);
  bool GetAlphaCounter() const { return alphaCounter_; }
  void SetAlphaCounter(bool Value);
  const std::string& GetLastSection() const { return lastSection_; }

private:
  std::string SectionFor(const std::string& Section);

  TPLCIniTarget target_ = itAuto;
  int effectiveTarget_ = 1;
  std::string iniFile_;
  TPLCPathPrefix iniPrefix_ = ppWindows;
  TPLCRegRootKey regRoot_ = rpCurrentUser;
  std::string regPath_;
  bool common_ = true;
  bool netUser_ = false;
  std::string user_;
  uint8_t maxEntries_ = 16;
  bool alphaCounter_ = false;
  std::string lastSection_;
};

// ---- timer pool ----

using TPLCTimerInterval = uint16_t;
using TPLCTimerPoolEvent = std::function<void(TObject* Sender, uint16_t Ident, int Counter)>;
class TPLCTimerPool;

// One logical timer of a pool: fires every Interval ms (a multiple of the pool's MinInterval),
// CallCount times (-1 = without end).
class TPLCTimerItem : public TObject {
public:
  TPLCTimerItem(TPLCTimerPool* Pool, uint16_t Ident);
  int GetCallCount() const { return callCount_; }
  void SetCallCount(int Value) { callCount_ = Value; }
  int GetCounter() const { return counter_; }
  bool GetEnabled() const { return enabled_; }
  // Enabling needs a CallCount other than 0; any change resets Counter.
  void SetEnabled(bool Value);
  uint16_t GetIdent() const { return ident_; }
  uint16_t GetInterval() const { return interval_; }
  // Ignored unless a multiple of the pool's MinInterval; 0 means MinInterval. Resets Counter.
  void SetInterval(uint16_t Value);
  int GetTicks() const { return ticks_; }
  TPLCTimerPool* GetPool() const { return pool_; }
  TNotifyEvent OnTimer;

private:
  friend class TPLCTimerPool;
  int callCount_ = -1;
  int counter_ = 0;
  bool enabled_ = true;
  uint16_t ident_;
  uint16_t interval_ = 1000;
  int ticks_ = 1;
  int due_ = 1;  // pool ticks left until the next call, counted from enabling or a new interval
  TPLCTimerPool* pool_;
};

class TPLCTimerPool : public TPLCComponent {
public:
  TPLCTimerPool(TComponent* AOwner, TPLCTimerInterval MinInterval = 1000);
  ~TPLCTimerPool() override;

  // Adds a timer and starts the pool; answers its list index. A used ident raises the list
  // index error; an interval below MinInterval or not a multiple of it raises
  // "Interval does'nt fit to given MinInterval!".
  int Add(uint16_t Ident, uint16_t Interval, TNotifyEvent Callback);
  // Removes a timer; safe from inside any timer's callback.
  void Remove(uint16_t Ident);
  TPLCTimerItem* Find(uint16_t Ident) const;
  int Count() const { return int(items_.size()); }
  TPLCTimerItem* Items(int Index) const { return items_.at(size_t(Index)).get(); }
  int EnabledCount() const;
  // Starts (run) or stops the window timer; it runs only while a timer is enabled.
  void Start(bool Run);
  bool GetRunning() const { return running_; }
  // The window that receives the pool's timer (none before the first start).
  HWND GetHandle() const { return window_; }
  TPLCTimerInterval GetMinInterval() const { return minInterval_; }
  // Only while loading or designing.
  void SetMinInterval(TPLCTimerInterval Value);
  // One tick of the window timer (what WM_TIMER runs).
  void Tick();

  TPLCTimerPoolEvent OnTimer;

private:
  friend class TPLCTimerItem;
  void TimerWndProc(TMessage& Message);
  void Fire(TPLCTimerItem* Item);
  // Starts the window timer unless it runs already.
  void Run();
  void ItemEnabledChanged(bool Enabled);

  TPLCTimerInterval minInterval_;
  bool running_ = false;
  bool inTick_ = false;
  bool removing_ = false;
  HWND window_ = nullptr;
  std::vector<std::unique_ptr<TPLCTimerItem>> items_;
  std::vector<std::unique_ptr<TPLCTimerItem>> removedInTick_;  // freed once the tick is over
};

// ---- application object ----

enum TPLCApplicationOption {
  aoAutoRealizePalette, aoMouseCtrlActive, aoLogAlwaysClear, aoLogException, aoLogHeader, aoLogNr,
  aoLogTime
};
using TPLCApplicationOptions = TSet<TPLCApplicationOption>;
enum TPLCLogAction { laNone, laClearLog, laBackupLog };
using TPLCExceptionEvent = std::function<void(TObject* Sender, const Exception& E, bool& Cancel)>;
using TPLCMaxLogSizeEvent =
    std::function<void(TObject* Sender, const std::string& LogName, bool& Cancel)>;

// The hand cursor the application object registers from the program's resources.
constexpr int crPLCHand = -255;
constexpr int PLCHandCursorResID = 16548;

constexpr int PLCTimerSlots = 250;
constexpr uint16_t PLCTimerIdentBase = 0xFD00;

// One per program: the registry path of its settings, its ini control, the timer slots of the
// library's components, log settings and the single-instance mutex.
class TPLCApplication : public TComponent {
public:
  explicit TPLCApplication(TComponent* AOwner = nullptr);
  ~TPLCApplication() override;

  // "Software\" + Company + "\" + title (or program path when blank) + "\" + Version + "\".
  std::string GetRegistryPath() const;
  // A timer of the pool in the first free slot; its ident, or 0 when none is free.
  uint16_t AddTimer(uint16_t Interval, TNotifyEvent Callback);
  void RemoveTimer(uint16_t Ident);
  TPLCTimerItem* GetTimer(uint16_t Ident) const;
  void SetLogName(const std::string& Name);
  // A new prefix moves the log to the prefix's folder.
  void SetLogPrefix(TPLCPathPrefix Prefix);

  // Appends an entry to the log, or runs one of the commands "#Header", "#Line", "#CR".
  // File errors raise EInOutError.
  void Log(const std::string& Text);
  // Logs the exception being handled (call it inside a catch block).
  void LogException(TObject* Sender, const Exception& E);
  // What Application->OnException runs when the log or OnException wants to see exceptions.
  void HandleException(TObject* Sender, const Exception& E);

  std::string Company;
  std::string Version;
  TPLCApplicationOptions Options{aoMouseCtrlActive, aoLogAlwaysClear, aoLogHeader, aoLogNr};
  uint8_t DlgEffectDelay = 3;
  TPLCPathPrefix LogPrefix = ppProgram;
  int LogMaxSize = -1;
  TPLCLogAction LogMaxAction = laNone;
  TPLCMaxLogSizeEvent OnMaxLogSize;
  TPLCExceptionEvent OnException;
  // The program's message box settings while such a component exists (it registers itself).
  TComponent* MessageBoxDlg = nullptr;

  TPLCIniCtrl* GetIniCtrl() const { return iniCtrl_; }
  TPLCTimerPool* GetTimerPool() const { return timerPool_; }
  const std::string& GetLogName() const { return logName_; }
  HANDLE GetInstanceMutex() const { return instanceMutex_; }
  // Another copy of this program was running when this object was made.
  bool GetPrevInstance() const { return prevInstance_; }

private:
  TPLCIniCtrl* iniCtrl_ = nullptr;
  TPLCTimerPool* timerPool_ = nullptr;
  std::string logName_;
  std::string logNameSet_;  // as given to SetLogName, re-applied when the prefix changes
  bool logWritten_ = false;  // something was written in this run
  int logEntry_ = 0;
  void WriteLogHeader(std::FILE* F);
  HANDLE instanceMutex_ = nullptr;
  bool prevInstance_ = false;
  uint8_t slots_[PLCTimerSlots] = {};
};

// The program's application object, made when the library starts (or at first use).
TPLCApplication* GetPLCApplication();
void FreePLCApplication();
inline constexpr TGlobalRef<TPLCApplication, &GetPLCApplication> PLCApplication{};
