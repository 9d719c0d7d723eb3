// Item identifier lists (PIDLs) of the shell namespace and the small helpers every shell control
// stands on: the shell allocator, size, copy, join and comparison of PIDLs, paths, display names,
// special folders, system icons and image lists, shell links, and the library's start and end.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/Classes.h"

// ---- interface pointers ---------------------------------------------------------------------

// Holds one reference to a COM interface and releases it once, on every path.
template <class I>
class TSCIntf {
public:
  TSCIntf() = default;
  explicit TSCIntf(I* p) : p_(p) {}  // takes the reference the caller holds
  TSCIntf(const TSCIntf& o) : p_(o.p_) { if (p_) p_->AddRef(); }
  TSCIntf(TSCIntf&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  TSCIntf& operator=(TSCIntf o) noexcept { std::swap(p_, o.p_); return *this; }
  ~TSCIntf() { Reset(); }
  void Reset() { if (I* p = std::exchange(p_, nullptr)) p->Release(); }
  // Address of the slot for an out parameter; drops what was held.
  I** Put() { Reset(); return &p_; }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  I* Get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Gives the reference to the caller.
  I* Detach() { return std::exchange(p_, nullptr); }
  // A new reference of another interface of the same object, or an empty holder.
  template <class J>
  TSCIntf<J> Query(REFIID Iid) const {
    TSCIntf<J> r;
    if (p_ && FAILED(p_->QueryInterface(Iid, r.PutVoid()))) r.Reset();
    return r;
  }

private:
  I* p_ = nullptr;
};

// ---- library start and end ------------------------------------------------------------------

// Starts COM and OLE for the thread, takes the shell allocator and the version facts, and
// registers the "Shell IDList Array" clipboard format. Each start needs its end.
void ShellControlsInitialization();
void ShellControlsFinalization();

// True on the Windows NT family (platform id 2).
bool IsWinNT();
// The file version of comctl32.dll (most and least significant words), 0 when unreadable.
DWORD ComCtl32VersionMS();
DWORD ComCtl32VersionLS();

// ---- errors -----------------------------------------------------------------------------------

// Raises Exception with the system's text for Code.
[[noreturn]] void RaiseShellError(HRESULT Code);
// Raises for a failing (negative) code.
inline void CheckShellResult(HRESULT Code) { if (FAILED(Code)) RaiseShellError(Code); }

// The code a path or a name gets when it is longer than the shell's 260 characters.
constexpr HRESULT SC_E_NAMETOOLONG = HRESULT(0x800700CE);  // ERROR_FILENAME_EXCED_RANGE
constexpr size_t SCMaxPathChars = MAX_PATH;

// Text in the ANSI code page as a wide string, and back.
std::wstring SCToWide(const std::string& S);
std::string SCFromWide(const wchar_t* W);

// ---- allocator and PIDLs ------------------------------------------------------------------------

IMalloc* ShellMalloc();  // the process's shell task allocator (no reference taken)
void* ShellAlloc(size_t Size);
void ShellFree(void* P);

using PItemIDList = LPITEMIDLIST;

// Frees a PIDL of the shell allocator when it goes.
class TSCPidl {
public:
  TSCPidl() = default;
  explicit TSCPidl(PItemIDList p) : p_(p) {}
  TSCPidl(const TSCPidl&) = delete;
  TSCPidl& operator=(const TSCPidl&) = delete;
  TSCPidl(TSCPidl&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  TSCPidl& operator=(TSCPidl&& o) noexcept { Reset(o.Detach()); return *this; }
  ~TSCPidl() { Reset(); }
  void Reset(PItemIDList p = nullptr) { ShellFree(std::exchange(p_, p)); }
  PItemIDList* Put() { Reset(); return &p_; }
  PItemIDList Get() const { return p_; }
  PItemIDList Detach() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

private:
  PItemIDList p_ = nullptr;
};

// Byte size of a PIDL with its terminator; 0 for nil.
size_t PidlSize(LPCITEMIDLIST P);
// The same, for a PIDL that must end within Avail bytes: 0 when it does not (a missing
// terminator, or an item count that runs past the end or is below 2).
size_t PidlSizeWithin(const void* P, size_t Avail);
// Number of items of a PIDL (0 for nil and the empty PIDL).
int PidlItemCount(LPCITEMIDLIST P);
PItemIDList PidlClone(IMalloc* Allocator, LPCITEMIDLIST P);
PItemIDList PidlConcat(IMalloc* Allocator, LPCITEMIDLIST A, LPCITEMIDLIST B);
// Signed order through the desktop folder; 0x7FFFFFFF when the comparison fails.
int PidlCompare(LPCITEMIDLIST A, LPCITEMIDLIST B);
constexpr int PidlCompareFailed = 0x7FFFFFFF;
// True when P is nil or just the terminator: the desktop.
inline bool PidlIsEmpty(LPCITEMIDLIST P) { return !P || P->mkid.cb == 0; }
// The low 16 bits of a CompareIDs result as a signed number.
inline int CompareIdsOrder(HRESULT Code) { return int(int16_t(uint16_t(Code & 0xFFFF))); }

HRESULT PathToPidl(const std::string& Path, PItemIDList& Pidl);
std::string PidlToPath(LPCITEMIDLIST Pidl);
HRESULT GetSpecialFolderPidl(HWND Window, int Csidl, PItemIDList& Pidl);
std::string SpecialFolderPath(HWND Window, int Csidl);
HRESULT BindToFolder(LPCITEMIDLIST AbsPidl, IShellFolder*& Folder);
// Where every routine here gets the desktop folder (SHGetDesktopFolder; tests put a fake in).
extern HRESULT(WINAPI* SCGetDesktopFolder)(IShellFolder** Folder);
TSCIntf<IShellFolder> DesktopFolder();  // raises when the shell gives none

// Display-name kinds: 0 normal, 1 in folder, 2 for parsing.
std::string GetDisplayName(IShellFolder* Folder, LPCITEMIDLIST RelPidl, int Kind);
std::string GetDisplayNameOrReport(IShellFolder* Folder, LPCITEMIDLIST RelPidl, int Kind);
std::string StrRetToString(LPCITEMIDLIST RelPidl, const STRRET& StrRet);
void FreeStrRet(STRRET& StrRet);

int GetItemIconIndex(LPCITEMIDLIST AbsPidl, UINT ExtraFlags);
// Size index 0 small, 1 large.
HIMAGELIST GetSystemImageList(int SizeIndex);
std::string IncludeTrailingChar(const std::string& S, char Ch);

// What a shell link says, in the order it is read.
struct TSCShellLinkInfo {
  std::string Path;
  WIN32_FIND_DATAA FindData{};
  std::string Arguments;
  std::string Description;
  std::string IconLocation;
  int IconIndex = 0;
  std::string WorkingDirectory;
  int ShowCmd = 0;
  WORD HotKey = 0;
  TSCPidl IdList;
};
HRESULT ResolveShellLink(const std::string& Path, TSCShellLinkInfo& Info, bool WantIdList);

// Message box used by GetDisplayNameOrReport; tests replace it.
extern void (*SCShowMessageFunc)(const std::string& Text);

// ---- walking one absolute PIDL ------------------------------------------------------------------

class TSCIdListArray : public TObject {
public:
  explicit TSCIdListArray(LPCITEMIDLIST AbsPidl);
  ~TSCIdListArray() override;
  int GetCount() const { return FCount; }
  // Item Index as a one-item PIDL, owned by the array until the next call.
  LPITEMIDLIST GetItem(int Index);
  // The first Count - LevelsUp items, owned like GetItem's result; nil for a nil PIDL.
  LPITEMIDLIST GetPrefix(int LevelsUp);

private:
  LPITEMIDLIST Keep(LPITEMIDLIST P);
  LPCITEMIDLIST FPidl;
  int FCount;
  LPITEMIDLIST FLast = nullptr;
};

// ---- sorted list of PIDLs -----------------------------------------------------------------------

class TSCPidlList : public TObject {
public:
  TSCPidlList() = default;
  ~TSCPidlList() override;
  int GetCount() const { return int(FItems.size()); }
  LPITEMIDLIST GetIdLists(int Index) const;
  intptr_t GetObjects(int Index) const;
  int Add(LPITEMIDLIST Pidl) { return AddObject(Pidl, 0); }
  int AddObject(LPITEMIDLIST Pidl, intptr_t Tag);
  bool Find(LPCITEMIDLIST Pidl, int& Index) const;
  int IndexOf(LPCITEMIDLIST Pidl) const;
  void Delete(int Index);
  void Clear();
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value);
  void SetCapacity(int N) { FItems.reserve(size_t(N < 0 ? 0 : N)); }
  IShellFolder* GetFolder() const { return FFolder.Get(); }
  void SetFolder(IShellFolder* Value);
  IMalloc* GetAllocator() const { return FAllocator.Get(); }
  void SetAllocator(IMalloc* Value);
  int GetDuplicates() const { return FDuplicates; }
  void SetDuplicates(int Value) { FDuplicates = Value; }
  // The list's order of two PIDLs.
  int Compare(LPCITEMIDLIST A, LPCITEMIDLIST B) const;

private:
  struct Entry {
    LPITEMIDLIST Pidl;
    intptr_t Tag;
  };
  void CheckIndex(int Index) const;
  std::vector<Entry> FItems;
  bool FSorted = false;
  TSCIntf<IShellFolder> FFolder;
  TSCIntf<IMalloc> FAllocator;
  int FDuplicates = 2;
};
