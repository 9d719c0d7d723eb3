// The framework's common dialog components (the system's open and save dialogs) and ShowMessage.
#pragma once
#include <windows.h>
#include <commdlg.h>

#include <memory>
#include <string>

#include "framework/Classes.h"

// A common dialog the system could not show (bad parameters, too small a buffer, no memory).
class ECommonDialogError : public Exception {
public:
  ECommonDialogError(std::string msg, DWORD code) : Exception(std::move(msg)), ErrorCode(code) {}
  DWORD ErrorCode;  // CommDlgExtendedError()
};

// The kinds and buttons of message dialogs.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// Shows Msg in a message box with an OK button under the application's title.
void ShowMessage(const std::string& Msg);

// Base of the system dialogs: Execute shows the dialog modally and answers whether the user
// confirmed it.
class TCommonDialog : public TComponent {
public:
  explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
  virtual bool Execute() = 0;

protected:
  // The window the dialog belongs to: this thread's active window, or none.
  static HWND OwnerWindow();
};

enum TOpenOption {
  ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
  ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
  ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
  ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing
};
using TOpenOptions = TSet<TOpenOption>;

using TOpenFileNameFunc = BOOL(WINAPI*)(LPOPENFILENAMEA);

// The system's open dialog. Filter is "Text|Pattern|Text|Pattern..."; FilterIndex counts its
// entries from 1. After a confirmed Execute, FileName is the first chosen file and Files holds
// every chosen file with its full path.
class TOpenDialog : public TCommonDialog {
public:
  explicit TOpenDialog(TComponent* AOwner);
  ~TOpenDialog() override;

  bool Execute() override;

  const std::string& GetFilter() const { return filter_; }
  void SetFilter(const std::string& Value) { filter_ = Value; }
  int GetFilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int Value) { filterIndex_ = Value; }
  const std::string& GetFileName() const { return fileName_; }
  void SetFileName(const std::string& Value) { fileName_ = Value; }
  TStrings* GetFiles() const { return files_.get(); }
  const std::string& GetInitialDir() const { return initialDir_; }
  void SetInitialDir(const std::string& Value) { initialDir_ = Value; }
  const std::string& GetDefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const std::string& Value) { defaultExt_ = Value; }
  const std::string& GetTitle() const { return title_; }
  void SetTitle(const std::string& Value) { title_ = Value; }
  TOpenOptions GetOptions() const { return options_; }
  virtual void SetOptions(TOpenOptions Value) { options_ = Value; }

  // The OFN_ flags of a set of options (ofOldStyleDialog: OFN_EXPLORER left out).
  static DWORD OptionFlags(TOpenOptions Options);

protected:
  // Fills the record from the properties, runs DialogFunc through TaskModalDialog and takes the
  // results back. ECommonDialogError when the system could not show the dialog.
  bool DoExecute(TOpenFileNameFunc DialogFunc);
  // The modal run of the system dialog; descendants add hooks to the record here.
  virtual bool TaskModalDialog(TOpenFileNameFunc DialogFunc, OPENFILENAMEA& DialogData);

private:
  void TakeFiles(const char* Buffer, size_t FileOffset);

  std::string filter_;
  int filterIndex_ = 1;
  std::string fileName_;
  std::unique_ptr<TStringList> files_;
  std::string initialDir_;
  std::string defaultExt_;
  std::string title_;
  TOpenOptions options_{ofHideReadOnly};
};

// The system's save dialog.
class TSaveDialog : public TOpenDialog {
public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
  bool Execute() override;
};
