// The shell locator.
#include "shell/SCLocator.h"

#include <cstring>
#include <vector>

#include "framework/Forms.h"

// Holds one folder either as an owned PIDL or as a special-folder id whose PIDL is looked up on
// request and kept in the same field. The kind byte tells which of the two counts, so a switch of
// kind or id first frees the held PIDL. Assign, SetIdList and SetSpecialFolder call Changed last,
// when the new state is in place, and skip it when they find the same folder under the same kind.
// Reading from a stream replaces the state without that call.
TSCShellLocator::~TSCShellLocator() { FreePidl(); }

void TSCShellLocator::FreePidl() {
  ShellFree(FPidl);
  FPidl = nullptr;
}

void TSCShellLocator::Changed() {
  if (FOnChange) FOnChange(this);
}

void TSCShellLocator::Assign(TPersistent* Source) {
  if (!Source) {
    // An unresolved special folder holds no PIDL yet but still names something.
    if (!FPidl && FKind == lkPidl) return;
    FreePidl();
    FKind = lkPidl;
    Changed();
    return;
  }
  auto* other = dynamic_cast<TSCShellLocator*>(Source);
  if (!other) return TPersistent::Assign(Source);
  if (IsSameAs(other)) return;
  FreePidl();
  FKind = other->FKind;
  if (FKind == lkSpecialFolder) {
    // Only the id is taken; this locator looks up its own PIDL when one is asked for.
    FSpecialFolder = other->FSpecialFolder;
  } else {
    // The desktop stays nil: an empty copy would not compare equal to its source.
    FPidl = other->FPidl ? PidlClone(nullptr, other->FPidl) : nullptr;
    FSpecialFolder = CSIDL_DESKTOPDIRECTORY;
  }
  Changed();
}

bool TSCShellLocator::IsSameAs(const TSCShellLocator* Other) const {
  if (!Other || Other->FKind != FKind) return false;
  if (Other == this) return true;
  // A failed comparison gives 0x7FFFFFFF, so it counts as different.
  if (FKind == lkPidl) return PidlCompare(FPidl, Other->FPidl) == 0;
  if (FKind == lkSpecialFolder) return FSpecialFolder == Other->FSpecialFolder;
  return false;
}

LPCITEMIDLIST TSCShellLocator::GetAbsIdList() {
  if (FKind == lkPidl) return FPidl;
  if (FKind == lkSpecialFolder && !FPidl) {
    HRESULT hr = SHGetSpecialFolderLocation(Application->GetHandle(), FSpecialFolder, &FPidl);
    // A failure leaves nil, so the next call asks the shell again. The result stays owned by the
    // locator.
    if (FAILED(hr)) FPidl = nullptr;
  }
  return FKind == lkSpecialFolder ? FPidl : nullptr;
}

std::string TSCShellLocator::GetPath() { return PidlToPath(GetAbsIdList()); }

void TSCShellLocator::SetIdList(LPCITEMIDLIST Pidl) {
  // The desktop is always held as nil, however it is given.
  if (PidlIsEmpty(Pidl)) Pidl = nullptr;
  bool changed;
  if (FKind != lkPidl) changed = true;
  else if (FPidl && Pidl) changed = PidlCompare(FPidl, Pidl) != 0;  // a failed comparison too
  else changed = (FPidl != nullptr) != (Pidl != nullptr);
  // Copied before the old PIDL is freed, since the caller may pass the very pointer GetAbsIdList
  // gave out.
  LPITEMIDLIST copy = Pidl ? PidlClone(nullptr, Pidl) : nullptr;
  FreePidl();
  FKind = lkPidl;
  FPidl = copy;
  FSpecialFolder = CSIDL_DESKTOPDIRECTORY;
  if (changed) Changed();
}

void TSCShellLocator::SetPath(const std::string& Path) {
  TSCPidl p;
  // A path the shell cannot resolve selects the desktop.
  if (FAILED(PathToPidl(Path, *p.Put()))) return SetIdList(nullptr);
  SetIdList(p.Get());
}

void TSCShellLocator::SetSpecialFolder(BYTE Csidl) {
  if (FKind == lkSpecialFolder && FSpecialFolder == Csidl) return;
  FreePidl();
  FKind = lkSpecialFolder;
  FSpecialFolder = Csidl;
  Changed();
}

void TSCShellLocator::ReadIdList(TStream* Stream) {
  BYTE kind = 0;
  Stream->ReadBuffer(&kind, 1);
  if (kind == lkSpecialFolder) {
    BYTE id = 0;
    Stream->ReadBuffer(&id, 1);
    FreePidl();
    FKind = lkSpecialFolder;
    FSpecialFolder = id;
    return;
  }
  if (kind != lkPidl) throw EReadError(FmtStr("Invalid shell locator kind %d", kind));
  uint32_t length = 0;
  Stream->ReadBuffer(&length, 4);
  if (length == 0) {  // the desktop
    FreePidl();
    FKind = lkPidl;
    return;
  }
  int64_t left = Stream->GetSize() - Stream->GetPosition();
  // Checked before the buffer is sized, so a corrupt length cannot ask for more than the stream
  // holds.
  if (length < 2 || int64_t(length) > left)
    throw EReadError(FmtStr("Invalid shell locator length %u", unsigned(length)));
  std::vector<BYTE> bytes(length);
  Stream->ReadBuffer(bytes.data(), int32_t(length));
  // The terminator must end the data exactly: a 6-byte item and its 2-byte terminator pass with
  // length 8 but fail with 10.
  if (PidlSizeWithin(bytes.data(), length) != length)
    throw EReadError("Invalid shell locator item list");
  auto* p = static_cast<LPITEMIDLIST>(ShellAlloc(length));
  if (!p) throw EOutOfMemory("Out of memory");
  std::memcpy(p, bytes.data(), length);
  // The old PIDL goes only now, so a rejected or failed read leaves the locator as it was.
  FreePidl();
  FKind = lkPidl;
  FPidl = p;
}

void TSCShellLocator::WriteIdList(TStream* Stream) {
  Stream->WriteBuffer(&FKind, 1);
  if (FKind == lkSpecialFolder) {
    Stream->WriteBuffer(&FSpecialFolder, 1);
    return;
  }
  // Nil gives length 0, which ReadIdList takes as the desktop; an 8-byte PIDL makes 1 + 4 + 8 = 13
  // bytes.
  uint32_t length = uint32_t(PidlSize(FPidl));
  Stream->WriteBuffer(&length, 4);
  if (length) Stream->WriteBuffer(FPidl, int32_t(length));
}
