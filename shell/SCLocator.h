// The shell locator: names one folder of the shell namespace by an absolute PIDL or by a
// special-folder id, tells its owner when it changes, and has a stored form.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "framework/Classes.h"
#include "shell/SCIdLists.h"

class TSCShellLocator : public TPersistent {
public:
  enum : BYTE { lkPidl = 0, lkSpecialFolder = 1 };

  explicit TSCShellLocator(TNotifyEvent OnChange = nullptr) : FOnChange(std::move(OnChange)) {}
  ~TSCShellLocator() override;

  void Assign(TPersistent* Source) override;
  bool IsSameAs(const TSCShellLocator* Other) const;
  // The folder's absolute PIDL (nil for the desktop); a special folder is resolved on first use.
  LPCITEMIDLIST GetAbsIdList();
  std::string GetPath();
  void SetIdList(LPCITEMIDLIST Pidl);
  void Clear() { SetIdList(nullptr); }
  void SetPath(const std::string& Path);
  // Names a special folder (CSIDL) by its id.
  void SetSpecialFolder(BYTE Csidl);

  BYTE GetKind() const { return FKind; }
  BYTE GetSpecialFolderId() const { return FSpecialFolder; }
  // Whether the stored "Pidl" property is written (a PIDL held, or a special folder).
  bool IsStored() const { return FPidl || FKind == lkSpecialFolder; }
  // The stored form: a kind byte, then the id (kind 1) or a 32-bit length and the PIDL (kind 0).
  // Reading raises EReadError for a kind or a length the data cannot hold.
  void ReadIdList(TStream* Stream);
  void WriteIdList(TStream* Stream);

  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

protected:
  virtual void Changed();

private:
  void FreePidl();

  BYTE FKind = lkPidl;
  LPITEMIDLIST FPidl = nullptr;
  BYTE FSpecialFolder = CSIDL_DESKTOPDIRECTORY;
  TNotifyEvent FOnChange;
};
