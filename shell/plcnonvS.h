// Components that configure the whole program: the application control, which hands its settings
// to the application objects once the form is loaded, and the single-instance guard.
#pragma once
#include <string>

#include "components/plcclass.h"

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
  std::string HelpFile;
  TPLCExceptionEvent OnException;
  TPLCMaxLogSizeEvent OnMaxLogSize;

private:
  std::string logName_;
};

enum TPLCOneInstanceMode { oiActivateOnly, oiDefaultMessage, oiCustom };

// Ends a second start of the program: the running copy comes to the front and this process
// ends before any form is shown. One per program.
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
// is found by a mark on its main window that holds the program's path, not by a caption that
// changes as the program runs. Answers whether a copy was found.
bool PLCActivatePrevInstance();
// Marks Wnd as this program's main window, for a later start to find.
void PLCMarkInstanceWindow(HWND Wnd);
// The main window of another running copy of this program, or nullptr.
HWND PLCFindPrevInstanceWindow();

std::string PLCFillString(int Count, char Ch);
