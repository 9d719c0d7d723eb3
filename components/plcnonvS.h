// Non-visual components: TPLCSysInfo publishes the system information as read-only properties;
// the application control hands its settings to the application objects once the form is
// loaded, and the single-instance guard ends a second start.
#pragma once
#include <memory>
#include <string>

#include "components/plcclass.h"
#include "components/plcsysin.h"
#include "framework/Forms.h"
#include "framework/Icon.h"

class TPLCSysInfo : public TPLCComponent {
public:
  explicit TPLCSysInfo(TComponent* AOwner);

  TStringList* GetAllFonts();  // the installed font families, sorted
  TStringList* GetAllPrinters();  // the printers the spooler knows, sorted
  int GetBuildNumber() const { return PLCGetBuildNumber(); }
  std::string GetComputername() const { return PLCGetComputerName(); }
  std::string GetCurrentUser() const { return PLCGetUserName(); }
  // Read once, when the component is made.
  TStringList* GetEnvironment() const { return environment_.get(); }
  std::string GetFreeGdiRes() const { return Percent(PLCGetFreeResources(1)); }
  std::string GetFreeSysRes() const { return Percent(PLCGetFreeResources(0)); }
  std::string GetFreeUsrRes() const { return Percent(PLCGetFreeResources(2)); }
  std::string GetMemoryLoaded() const { return Percent(PLCMemoryLoad()); }
  int GetMemPhysTotal() const { return PLCMemoryKB(mfPhysTotal); }
  int GetMemPhysFree() const { return PLCMemoryKB(mfPhysFree); }
  int GetMemPageTotal() const { return PLCMemoryKB(mfPageTotal); }
  int GetMemPageFree() const { return PLCMemoryKB(mfPageFree); }
  int GetMemVirtTotal() const { return PLCMemoryKB(mfVirtTotal); }
  int GetMemVirtFree() const { return PLCMemoryKB(mfVirtFree); }
  std::string GetPlatform() const { return PLCGetPlatformName(); }
  uint8_t GetProcessorNumber() const { return uint8_t(std::min(PLCGetProcessorCount(), 255)); }
  std::string GetProcessorType() const { return PLCGetProcessorName(); }
  std::string GetRegisteredCompany() const { return PLCGetRegisteredOrganization(); }
  std::string GetRegisteredOwner() const { return PLCGetRegisteredOwner(); }
  int GetScreenSaverDelay() const { return PLCGetScreenSaverDelay(); }
  std::string GetTempPath() const { return PLCGetTempPath(); }
  std::string GetVersionWIN() const { return PLCGetWindowsVersion(); }
  std::string GetWinPath() const { return PLCPathPrefixDir(ppWindows, false); }
  std::string GetWinSysPath() const { return PLCPathPrefixDir(ppSystem, false); }

  // "%d %%" of a value kept to 7 bits.
  static std::string Percent(int Value);

private:
  std::unique_ptr<TStringList> environment_;
  std::unique_ptr<TStringList> fonts_;
  std::unique_ptr<TStringList> printers_;
};

// Settings copied into the library's application object and the framework's Application when
// the owning form has finished loading.
class TPLCApplicationCtrl : public TPLCComponent {
public:
  explicit TPLCApplicationCtrl(TComponent* AOwner);
  void Loaded() override;

  const std::string& GetLogName() const { return logName_; }
  // A name without extension gets ".LOG".
  void SetLogName(const std::string& Value);

  std::string Company;
  std::string Version;
  TPLCApplicationOptions Options{aoMouseCtrlActive, aoLogAlwaysClear, aoLogHeader, aoLogNr};
  TPLCPathPrefix LogPrefix = ppProgram;
  int LogMaxsize = -1;
  TPLCLogAction LogMaxAction = laNone;
  uint8_t DlgEffectDelay = 3;
  std::string IniFile;
  std::string RegPath;
  TPLCPathPrefix IniPrefix = ppWindows;
  TPLCRegRootKey RegRoot = rpCurrentUser;
  TPLCIniTarget IniTarget = itAuto;
  std::string Title;
  // The framework's settings, read from Application when the control is made.
  std::string HelpFile;
  // A copy of the application's icon; Loaded hands it over when it is not empty.
  TIcon* GetIcon() const { return icon_.get(); }
  bool ShowHint;
  int32_t HintColor;
  int HintPause, HintShortPause, HintHidePause;
  bool UpdateFormatSettings;
  TPLCExceptionEvent OnException;
  TPLCMaxLogSizeEvent OnMaxLogSize;
  // Given to Application's events of the same names, each only when assigned.
  TNotifyEvent OnHint;
  TShowHintEvent OnShowHint;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TMessageEvent OnMessage;
  THelpEvent OnHelp;
  TIdleEvent OnIdle;
  TNotifyEvent OnRestore;
  TNotifyEvent OnMinimize;

private:
  std::string logName_;
  std::unique_ptr<TIcon> icon_;
};

enum TPLCOneInstanceMode { oiActivateOnly, oiDefaultMessage, oiCustom };

// Ends a second start of the program: the running copy comes to the front and this process
// ends before any form is shown; without a running copy's window to activate, the start goes
// on. One per program.
class TPLCOneInstance : public TPLCComponent {
public:
  explicit TPLCOneInstance(TComponent* AOwner);
  ~TPLCOneInstance() override;
  void Loaded() override;

  TPLCOneInstanceMode Mode = oiActivateOnly;
  bool Enabled = true;
  TNotifyEvent OnCustom;

  // What a second start does after activating the first; a test may replace the halt.
  static void (*Halt)();
};

// Brings the running copy of this program to the front, restoring it when minimised. The copy
// is found by a mark on its main window that holds the program's file name (as the instance
// mutex does), not by a caption that changes as the program runs. Answers whether a copy was
// found.
bool PLCActivatePrevInstance();
// How long a second start waits for the running copy's window to appear (ms).
inline unsigned PLCPrevInstanceWait = 3000;
// Marks Wnd as this program's main window, for a later start to find.
void PLCMarkInstanceWindow(HWND Wnd);
// The main window of another running copy of this program, or nullptr.
HWND PLCFindPrevInstanceWindow();

std::string PLCFillString(int Count, char Ch);
