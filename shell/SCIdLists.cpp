// Item identifier lists and the shell helpers under the shell controls.
#include "shell/SCIdLists.h"

#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <cstring>

#include "framework/Dialogs.h"
#include "shell/SCHelpers.h"

namespace {

IMalloc* gMalloc = nullptr;
OSVERSIONINFOA gVersion{};
DWORD gComCtlMS = 0, gComCtlLS = 0;
bool gOverlayFixed = false;
// Number of starts not yet matched by an end. The first start and the last end do the work, the
// calls between just count.
int gStarts = 0;

// Facts that cannot be read stay zero, so the version tests further down simply fail instead of
// seeing stale values.
void ReadVersionFacts() {
  gVersion = {};
  // GetVersionExA rejects a structure whose size field is not set beforehand.
  gVersion.dwOSVersionInfoSize = sizeof gVersion;
  GetVersionExA(&gVersion);
  gComCtlMS = gComCtlLS = 0;
  DWORD dummy = 0;
  DWORD size = GetFileVersionInfoSizeA("comctl32.dll", &dummy);
  if (!size) return;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA("comctl32.dll", 0, size, block.data())) return;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  if (VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &len) && info &&
      len >= sizeof *info) {
    // info points into block, so the numbers must be copied out before block is destroyed on
    // return.
    gComCtlMS = info->dwFileVersionMS;
    gComCtlLS = info->dwFileVersionLS;
  }
}

void DefaultShowMessage(const std::string& Text) { ShowMessage(Text); }

// The length is passed explicitly, so n counts no terminator and zero bytes inside S are converted
// along with the rest. A failed conversion gives n = 0 and thus an empty string.
std::wstring ToWideImpl(const std::string& S) {
  if (S.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, S.data(), int(S.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, S.data(), int(S.size()), w.data(), n);
  return w;
}

// The length -1 makes the API count the terminator: for "abc" n is 4 in a single-byte code page,
// and the final resize cuts the string back to 3. n <= 1 covers both a failure (0) and a lone
// terminator (1).
std::string FromWideImpl(const wchar_t* W) {
  if (!W || !*W) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, W, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, W, -1, s.data(), n, nullptr, nullptr);
  s.resize(size_t(n - 1));
  return s;
}

}  // namespace

std::wstring SCToWide(const std::string& S) { return ToWideImpl(S); }
std::string SCFromWide(const wchar_t* W) { return FromWideImpl(W); }

// A replaceable pointer: GetDisplayNameOrReport sends its message through it, so a test or host
// can catch the text without a dialog.
void (*SCShowMessageFunc)(const std::string& Text) = DefaultShowMessage;
// The desktop lookups in this file go through this pointer, so replacing it redirects comparing,
// parsing, binding and naming together. The functions below also check for a success that delivers
// no folder.
HRESULT(WINAPI* SCGetDesktopFolder)(IShellFolder** Folder) = SHGetDesktopFolder;

// ---- start and end ------------------------------------------------------------------------------

UINT SCRegisterShellIdListFormat();  // SCDataObjects.cpp

// Calls may nest: after two starts, the first end lowers the count to 1 and leaves OLE running.
// Each start therefore needs its own ShellControlsFinalization.
void ShellControlsInitialization() {
  if (gStarts++ > 0) return;
  CoInitialize(nullptr);
  OleInitialize(nullptr);
  ReadVersionFacts();
  // The shell's allocator is a process singleton: keep the pointer, drop the reference.
  if (SUCCEEDED(SHGetMalloc(&gMalloc)) && gMalloc) gMalloc->Release();
  SCRegisterShellIdListFormat();
}


void ShellControlsFinalization() {
  // An end without a start is ignored, which keeps the count from going negative.
  if (gStarts == 0 || --gStarts > 0) return;
  // The Send To entries are released while COM and OLE are still up; the two uninitialize calls
  // then undo the start in reverse order.
  SCFreeSendToEntries();
  OleUninitialize();
  CoUninitialize();
}

bool IsWinNT() { return gVersion.dwPlatformId == VER_PLATFORM_WIN32_NT; }
DWORD ComCtl32VersionMS() { return gComCtlMS; }
DWORD ComCtl32VersionLS() { return gComCtlLS; }

// Codes the system has no text for still yield a readable message, such as "Shell error
// 0x80004005".
[[noreturn]] void RaiseShellError(HRESULT Code) {
  std::string text = SysErrorMessage(DWORD(Code));
  if (text.empty()) text = FmtStr("Shell error 0x%08lX", static_cast<unsigned long>(Code));
  throw Exception(text);
}

// ---- allocator --------------------------------------------------------------------------------

IMalloc* ShellMalloc() {
  // Fetches the allocator on first use, so the PIDL functions also work before
  // ShellControlsInitialization. Callers get a borrowed pointer and must not release it.
  if (!gMalloc && SUCCEEDED(SHGetMalloc(&gMalloc)) && gMalloc) gMalloc->Release();
  return gMalloc;
}

void* ShellAlloc(size_t Size) {
  IMalloc* m = ShellMalloc();
  return m ? m->Alloc(Size) : nullptr;
}

void ShellFree(void* P) {
  if (!P) return;
  if (IMalloc* m = ShellMalloc()) m->Free(P);
}

// ---- PIDLs --------------------------------------------------------------------------------------

size_t PidlSize(LPCITEMIDLIST P) {
  // A null list has size 0, while an empty one has size 2 for its terminator. Items of 20 and 30
  // bytes give 20 + 30 + 2 = 52. The walk relies on a terminated list; for data of unknown origin
  // there is PidlSizeWithin.
  if (!P) return 0;
  size_t size = 0;
  const BYTE* b = reinterpret_cast<const BYTE*>(P);
  for (;;) {
    USHORT cb;
    // Items may start at odd addresses, so the length is copied out rather than read through a
    // USHORT pointer.
    std::memcpy(&cb, b + size, sizeof cb);
    if (cb == 0) return size + 2;
    size += cb;
  }
}

// Measures a list inside a buffer of Avail bytes and returns 0 unless its terminator lies within
// it. With Avail 10 and one item of 8 bytes the terminator fits and the result is 10; with Avail 9
// a single byte remains after the item, the loop ends and the result is 0.
size_t PidlSizeWithin(const void* P, size_t Avail) {
  if (!P) return 0;
  const BYTE* b = static_cast<const BYTE*>(P);
  size_t at = 0;
  while (Avail - at >= 2) {
    USHORT cb;
    std::memcpy(&cb, b + at, sizeof cb);
    if (cb == 0) return at + 2;
    // An item must at least hold its own length field and must end inside the buffer. This also
    // keeps at <= Avail, so the unsigned subtraction in the loop condition cannot wrap.
    if (cb < 2 || cb > Avail - at) return 0;
    at += cb;
  }
  return 0;
}

int PidlItemCount(LPCITEMIDLIST P) {
  int n = 0;
  for (const BYTE* b = reinterpret_cast<const BYTE*>(P); b; ++n) {
    USHORT cb;
    std::memcpy(&cb, b, sizeof cb);
    if (cb == 0) break;
    b += cb;
  }
  return P ? n : 0;
}

namespace {
// Without an allocator from the caller the shell's own is used. The block must later be freed by
// the same allocator.
PItemIDList AllocPidl(IMalloc* Allocator, size_t Size) {
  IMalloc* m = Allocator ? Allocator : ShellMalloc();
  return m ? static_cast<PItemIDList>(m->Alloc(Size)) : nullptr;
}
// Size without the terminator. Null and empty lists both give 0, so PidlClone and PidlConcat treat
// them alike.
size_t ItemBytes(LPCITEMIDLIST P) {
  size_t s = PidlSize(P);
  return s >= 2 ? s - 2 : 0;
}
}  // namespace

// Cloning null yields an empty list of two bytes, not null; a null result means that no memory was
// available.
PItemIDList PidlClone(IMalloc* Allocator, LPCITEMIDLIST P) {
  size_t n = ItemBytes(P);
  PItemIDList r = AllocPidl(Allocator, n + 2);
  if (!r) return nullptr;
  if (n) std::memcpy(r, P, n);
  std::memset(reinterpret_cast<BYTE*>(r) + n, 0, 2);
  return r;
}

// Joins the items of both lists under one terminator: lists of 22 and 32 bytes become 20 + 30 + 2
// = 52. Either side may be null, and the inputs stay the caller's.
PItemIDList PidlConcat(IMalloc* Allocator, LPCITEMIDLIST A, LPCITEMIDLIST B) {
  size_t na = ItemBytes(A), nb = ItemBytes(B);
  PItemIDList r = AllocPidl(Allocator, na + nb + 2);
  if (!r) return nullptr;
  BYTE* d = reinterpret_cast<BYTE*>(r);
  if (na) std::memcpy(d, A, na);
  if (nb) std::memcpy(d + na, B, nb);
  std::memset(d + na + nb, 0, 2);
  return r;
}

int PidlCompare(LPCITEMIDLIST A, LPCITEMIDLIST B) {
  if (!A && !B) return 0;
  if (!A || !B) return -1;
  bool ea = A->mkid.cb == 0, eb = B->mkid.cb == 0;
  if (ea && eb) return 0;
  // When just one side is null or empty the answer is -1 whichever side it is, so here the sign
  // says "different" and gives no order.
  if (ea || eb) return -1;
  IShellFolder* desktop = nullptr;
  if (FAILED(SCGetDesktopFolder(&desktop)) || !desktop) return PidlCompareFailed;
  TSCIntf<IShellFolder> hold(desktop);
  // Both lists are compared from the desktop, so they must be absolute. A failure gets its own
  // value, PidlCompareFailed, to keep it apart from a comparison result.
  HRESULT hr = desktop->CompareIDs(0, A, B);
  if (FAILED(hr)) return PidlCompareFailed;
  return CompareIdsOrder(hr);
}

// The raising variant: callers get a usable folder or an exception, so they need no null check.
TSCIntf<IShellFolder> DesktopFolder() {
  TSCIntf<IShellFolder> f;
  CheckShellResult(SCGetDesktopFolder(f.Put()));
  if (!f) RaiseShellError(E_FAIL);
  return f;
}

// On success the caller owns Pidl and frees it with ShellFree; on any failure Pidl is null.
HRESULT PathToPidl(const std::string& Path, PItemIDList& Pidl) {
  Pidl = nullptr;
  std::wstring wide = ToWideImpl(Path);
  if (wide.size() > SCMaxPathChars) return SC_E_NAMETOOLONG;
  TSCIntf<IShellFolder> desktop;
  HRESULT hr = SCGetDesktopFolder(desktop.Put());
  if (FAILED(hr)) return hr;
  if (!desktop) return E_FAIL;
  ULONG eaten = 0;
  PItemIDList p = nullptr;
  hr = desktop->ParseDisplayName(nullptr, nullptr, wide.data(), &eaten, &p, nullptr);
  if (FAILED(hr)) {
    ShellFree(p);
    return hr;
  }
  Pidl = p;
  return hr;
}

std::string PidlToPath(LPCITEMIDLIST Pidl) {
  static const USHORT empty = 0;
  char buf[MAX_PATH + 1] = {};
  // A null list stands for the desktop, so an empty list is passed in its place. Items that have
  // no file-system path give an empty string.
  LPCITEMIDLIST p = Pidl ? Pidl : reinterpret_cast<LPCITEMIDLIST>(&empty);
  if (!SHGetPathFromIDListA(p, buf)) return {};
  buf[MAX_PATH] = 0;
  return buf;
}

HRESULT GetSpecialFolderPidl(HWND Window, int Csidl, PItemIDList& Pidl) {
  Pidl = nullptr;
  // The mask keeps the low seven bits, so flags combined with the folder number are dropped:
  // 0x801A becomes 0x1A.
  return SHGetSpecialFolderLocation(Window, Csidl & 0x7F, &Pidl);
}

std::string SpecialFolderPath(HWND Window, int Csidl) {
  TSCPidl p;
  if (FAILED(GetSpecialFolderPidl(Window, Csidl, *p.Put()))) return {};
  return PidlToPath(p.Get());
}

// On success the caller receives one reference to release, on both paths.
HRESULT BindToFolder(LPCITEMIDLIST AbsPidl, IShellFolder*& Folder) {
  Folder = nullptr;
  TSCIntf<IShellFolder> desktop;
  HRESULT hr = SCGetDesktopFolder(desktop.Put());
  if (FAILED(hr)) return hr;
  if (!desktop) return E_FAIL;
  // An empty list means the desktop itself, which is handed over directly instead of being bound
  // to; Detach passes our reference on to the caller.
  if (PidlIsEmpty(AbsPidl)) {
    Folder = desktop.Detach();
    return S_OK;
  }
  hr = desktop->BindToObject(AbsPidl, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&Folder));
  if (FAILED(hr)) Folder = nullptr;
  return hr;
}

// ---- display names ------------------------------------------------------------------------------

namespace {
const DWORD kNameFlags[3] = {SHGDN_NORMAL, SHGDN_INFOLDER, SHGDN_FORPARSING};

HRESULT DisplayNameOf(IShellFolder* Folder, LPCITEMIDLIST RelPidl, int Kind, std::string& Name) {
  Name.clear();
  // Holds the desktop until the function returns, because Folder then borrows its pointer.
  TSCIntf<IShellFolder> desktop;
  if (!Folder) {
    HRESULT hr = SCGetDesktopFolder(desktop.Put());
    if (FAILED(hr)) return hr;
    if (!desktop) return E_FAIL;
    Folder = desktop.Get();
  }
  STRRET sr{};
  sr.uType = STRRET_CSTR;
  // A Kind outside 0..2 falls back to the normal name instead of reading past the table.
  HRESULT hr = Folder->GetDisplayNameOf(RelPidl, kNameFlags[Kind < 0 || Kind > 2 ? 0 : Kind], &sr);
  if (FAILED(hr)) return hr;
  // The text has to be copied before FreeStrRet, which may release the memory it lies in.
  Name = StrRetToString(RelPidl, sr);
  FreeStrRet(sr);
  return hr;
}
}  // namespace

// Failures are swallowed and come back as an empty name; GetDisplayNameOrReport also shows the
// system's text.
std::string GetDisplayName(IShellFolder* Folder, LPCITEMIDLIST RelPidl, int Kind) {
  std::string name;
  DisplayNameOf(Folder, RelPidl, Kind, name);
  return name;
}

std::string GetDisplayNameOrReport(IShellFolder* Folder, LPCITEMIDLIST RelPidl, int Kind) {
  std::string name;
  HRESULT hr = DisplayNameOf(Folder, RelPidl, Kind, name);
  if (FAILED(hr)) SCShowMessageFunc(SysErrorMessage(DWORD(hr)));
  return name;
}

// Converts without freeing: the caller still has to pass StrRet to FreeStrRet.
std::string StrRetToString(LPCITEMIDLIST RelPidl, const STRRET& StrRet) {
  switch (StrRet.uType) {
    case STRRET_WSTR: return FromWideImpl(StrRet.pOleStr);
    case STRRET_OFFSET: {
      if (!RelPidl) return {};
      // The name lies inside the item: read no further than the PIDL's own bytes.
      size_t size = PidlSize(RelPidl);
      if (StrRet.uOffset >= size) return {};
      const char* s = reinterpret_cast<const char*>(RelPidl) + StrRet.uOffset;
      // With a list of 52 bytes and offset 14, at most 38 bytes are searched for the end of the
      // name.
      return std::string(s, strnlen(s, size - StrRet.uOffset));
    }
    case STRRET_CSTR: return std::string(StrRet.cStr, strnlen(StrRet.cStr, sizeof StrRet.cStr));
    default: return {};
  }
}

void FreeStrRet(STRRET& StrRet) {
  if (StrRet.uType == STRRET_WSTR && StrRet.pOleStr) {
    CoTaskMemFree(StrRet.pOleStr);
    // Clearing the pointer makes a second call harmless.
    StrRet.pOleStr = nullptr;
  }
}

// ---- icons and image lists ----------------------------------------------------------------------

int GetItemIconIndex(LPCITEMIDLIST AbsPidl, UINT ExtraFlags) {
  static const USHORT empty = 0;
  SHFILEINFOA info{};
  LPCITEMIDLIST p = AbsPidl ? AbsPidl : reinterpret_cast<LPCITEMIDLIST>(&empty);
  // A zero result means failure; the index is then whatever the structure held.
  if (!SHGetFileInfoA(reinterpret_cast<LPCSTR>(p), 0, &info, sizeof info,
                      SHGFI_PIDL | SHGFI_SYSICONINDEX | ExtraFlags))
    return 0;
  return info.iIcon;
}

namespace {
void FixOverlays() {
  HMODULE shell = LoadLibraryA("shell32.dll");
  if (!shell) return;
  SHFILEINFOA info{};
  HIMAGELIST lists[2] = {
      reinterpret_cast<HIMAGELIST>(SHGetFileInfoA("C:\\", 0, &info, sizeof info, 0x4001)),
      reinterpret_cast<HIMAGELIST>(SHGetFileInfoA("C:\\", 0, &info, sizeof info, 0x4000))};
  const int sizes[2] = {16, 32};
  for (int l = 0; l < 2; ++l) {
    if (!lists[l]) continue;
    for (int k = 0; k < 2; ++k) {
      HICON icon = static_cast<HICON>(LoadImageA(shell, MAKEINTRESOURCEA(29 + k), IMAGE_ICON,
                                                 sizes[l], sizes[l], LR_SHARED));
      if (!icon) continue;
      int at = ImageList_ReplaceIcon(lists[l], -1, icon);
      // The icon appended at index at becomes overlay 1 + k: resource 29 goes to overlay 1 and
      // resource 30 to overlay 2, in both sizes.
      if (at >= 0) ImageList_SetOverlayImage(lists[l], at, 1 + k);
      DestroyIcon(icon);
    }
  }
  FreeLibrary(shell);
  // The images are appended to the system's shared lists, so a repeat would add them again. The
  // flag stays false when the library did not load, and the next GetSystemImageList tries once
  // more.
  gOverlayFixed = true;
}
}  // namespace

HIMAGELIST GetSystemImageList(int SizeIndex) {
  // The overlays are added just for comctl32 file version 4.71 (high word 4, low word 0x47 = 71)
  // on the NT platform.
  if (IsWinNT() && gComCtlMS == 0x00040047 && !gOverlayFixed) FixOverlays();
  SHFILEINFOA info{};
  // Size index 0 selects the small icons, any other value the large ones. The returned list
  // belongs to the system, so callers must not destroy it.
  UINT flags = SHGFI_SYSICONINDEX | (SizeIndex == 0 ? SHGFI_SMALLICON : 0);
  return reinterpret_cast<HIMAGELIST>(SHGetFileInfoA("C:\\", 0, &info, sizeof info, flags));
}

std::string IncludeTrailingChar(const std::string& S, char Ch) {
  if (S.empty() || S.back() == Ch) return S;
  // A last byte that is the trail of a double-byte character is not a separator.
  for (size_t i = 0; i < S.size(); ++i) {
    if (IsDBCSLeadByte(BYTE(S[i]))) {
      if (i + 1 == S.size() - 1) return S;
      ++i;
    }
  }
  return S + Ch;
}

// ---- shell links --------------------------------------------------------------------------------

HRESULT ResolveShellLink(const std::string& Path, TSCShellLinkInfo& Info, bool WantIdList) {
  // Info starts out blank. The steps below stop at the first failure, so on an error it may hold
  // the fields read up to that point.
  Info = TSCShellLinkInfo{};
  std::wstring wide = ToWideImpl(Path);
  if (wide.size() > SCMaxPathChars) return SC_E_NAMETOOLONG;
  TSCIntf<IShellLinkA> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                link.PutVoid());
  if (FAILED(hr)) return hr;
  auto file = link.Query<IPersistFile>(IID_IPersistFile);
  if (!file) return E_NOINTERFACE;
  if (FAILED(hr = file->Load(wide.c_str(), STGM_READ))) return hr;
  // No window and no search dialog: a moved target is looked for quietly or not at all.
  if (FAILED(hr = link->Resolve(nullptr, SLR_ANY_MATCH | SLR_NO_UI | (1000u << 16)))) return hr;
  char buf[MAX_PATH + 1] = {};
  if (FAILED(hr = link->GetPath(buf, MAX_PATH + 1, &Info.FindData, 0))) return hr;
  Info.Path = buf;
  // Reads one text property through the shared buffer. The buffer is emptied before the call, so
  // text from the previous property cannot leak into this one.
  auto text = [&](auto getter, std::string& out) {
    buf[0] = 0;
    HRESULT r = (link.Get()->*getter)(buf, MAX_PATH + 1);
    buf[MAX_PATH] = 0;
    if (SUCCEEDED(r)) out = buf;
    return r;
  };
  if (FAILED(hr = text(&IShellLinkA::GetArguments, Info.Arguments))) return hr;
  if (FAILED(hr = text(&IShellLinkA::GetDescription, Info.Description))) return hr;
  buf[0] = 0;
  if (FAILED(hr = link->GetIconLocation(buf, MAX_PATH + 1, &Info.IconIndex))) return hr;
  Info.IconLocation = buf;
  if (FAILED(hr = text(&IShellLinkA::GetWorkingDirectory, Info.WorkingDirectory))) return hr;
  if (FAILED(hr = link->GetShowCmd(&Info.ShowCmd))) return hr;
  if (FAILED(hr = link->GetHotkey(&Info.HotKey))) return hr;
  // Read last and on request; its result becomes the function's, so a failure here still leaves
  // the other fields filled.
  if (WantIdList) hr = link->GetIDList(Info.IdList.Put());
  return hr;
}

// ---- TSCIdListArray -----------------------------------------------------------------------------

TSCIdListArray::TSCIdListArray(LPCITEMIDLIST AbsPidl)
    : FPidl(AbsPidl), FCount(PidlItemCount(AbsPidl)) {}

TSCIdListArray::~TSCIdListArray() { ShellFree(FLast); }

// The array owns just its latest result. A pointer from GetItem or GetPrefix is valid until the
// next successful call of either or the array's end; clone it to keep it longer.
LPITEMIDLIST TSCIdListArray::Keep(LPITEMIDLIST P) {
  ShellFree(FLast);
  FLast = P;
  return P;
}

LPITEMIDLIST TSCIdListArray::GetItem(int Index) {
  // An empty list still accepts index 0 and answers with another empty list; other indexes outside
  // the list raise.
  if (!FPidl || Index < 0 || (FCount > 0 && Index >= FCount) || (FCount == 0 && Index > 0))
    throw Exception(FmtStr("TSCIdListArray - index %d out of range", Index));
  const BYTE* b = reinterpret_cast<const BYTE*>(FPidl);
  for (int i = 0; i < Index; ++i) b += reinterpret_cast<LPCITEMIDLIST>(b)->mkid.cb;
  USHORT cb = FCount == 0 ? 0 : reinterpret_cast<LPCITEMIDLIST>(b)->mkid.cb;
  auto* r = static_cast<LPITEMIDLIST>(ShellAlloc(size_t(cb) + 2));
  if (!r) throw EOutOfMemory("Out of memory");
  std::memcpy(r, b, cb);
  std::memset(reinterpret_cast<BYTE*>(r) + cb, 0, 2);
  return Keep(r);
}

// Copies the leading items, leaving out the last LevelsUp. With four items, 1 keeps three, while
// 10 is clamped to 4 and leaves an empty list, the desktop.
LPITEMIDLIST TSCIdListArray::GetPrefix(int LevelsUp) {
  if (!FPidl) return nullptr;
  // Going up further than the top ends at the desktop; a negative level is the whole list.
  int keep = FCount - std::clamp(LevelsUp, 0, FCount);
  const BYTE* b = reinterpret_cast<const BYTE*>(FPidl);
  size_t bytes = 0;
  for (int i = 0; i < keep; ++i) bytes += reinterpret_cast<LPCITEMIDLIST>(b + bytes)->mkid.cb;
  auto* r = static_cast<LPITEMIDLIST>(ShellAlloc(bytes + 2));
  if (!r) throw EOutOfMemory("Out of memory");
  std::memcpy(r, b, bytes);
  std::memset(reinterpret_cast<BYTE*>(r) + bytes, 0, 2);
  return Keep(r);
}

// ---- TSCPidlList --------------------------------------------------------------------------------

TSCPidlList::~TSCPidlList() { Clear(); }

void TSCPidlList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(ListIndexErrorText(Index));
}

LPITEMIDLIST TSCPidlList::GetIdLists(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].Pidl;
}

intptr_t TSCPidlList::GetObjects(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].Tag;
}

// The smart pointer takes over a reference, hence the AddRef first. Existing items are not sorted
// again, so set the folder before sorting.
void TSCPidlList::SetFolder(IShellFolder* Value) {
  if (Value) Value->AddRef();
  FFolder = TSCIntf<IShellFolder>(Value);
}

// The allocator decides ownership: with one set, Delete and Clear free the lists through it, so
// the items must come from it. Without one the pointers are merely forgotten.
void TSCPidlList::SetAllocator(IMalloc* Value) {
  if (Value) Value->AddRef();
  FAllocator = TSCIntf<IMalloc>(Value);
}

int TSCPidlList::Compare(LPCITEMIDLIST A, LPCITEMIDLIST B) const {
  if (FFolder) return CompareIdsOrder(FFolder->CompareIDs(0, A, B));
  // Without a folder the raw bytes decide: 5 against 9 gives -4, and if the common part is equal
  // the shorter list comes first. This order serves searching and has no relation to displayed
  // names.
  size_t sa = PidlSize(A), sb = PidlSize(B);
  const BYTE* pa = reinterpret_cast<const BYTE*>(A);
  const BYTE* pb = reinterpret_cast<const BYTE*>(B);
  for (size_t i = 0, n = std::min(sa, sb); i < n; ++i)
    if (pa[i] != pb[i]) return int(pa[i]) - int(pb[i]);
  return int(sa) - int(sb);
}

// Binary search, valid on a sorted list. When nothing matches, Index is the insertion point:
// looking for D in A, C, E passes C, stops before E and returns 2.
bool TSCPidlList::Find(LPCITEMIDLIST Pidl, int& Index) const {
  bool found = false;
  int low = 0, high = GetCount() - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int c = Compare(FItems[size_t(middle)].Pidl, Pidl);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        // high is already below middle, so this ends the loop at the match. With FDuplicates 1 the
        // search goes on to the left and ends at the first of several equal items.
        if (FDuplicates != 1) low = middle;
      }
    }
  }
  Index = low;
  return found;
}

int TSCPidlList::IndexOf(LPCITEMIDLIST Pidl) const {
  if (FSorted) {
    int i;
    return Find(Pidl, i) ? i : -1;
  }
  // An unsorted list is scanned from the front, so the first match wins.
  for (int i = 0; i < GetCount(); ++i)
    if (Compare(FItems[size_t(i)].Pidl, Pidl) == 0) return i;
  return -1;
}

int TSCPidlList::AddObject(LPITEMIDLIST Pidl, intptr_t Tag) {
  // An unsorted list appends here without looking for duplicates; in a sorted one Find replaces
  // the value with the insertion point.
  int index = GetCount();
  if (FSorted && Find(Pidl, index)) {
    // The existing item's index is returned and the new Pidl is not stored, so it stays with the
    // caller. The same holds when the duplicate raises.
    if (FDuplicates == 0) return index;
    if (FDuplicates == 2) throw Exception("TSCPidlList: Duplicate PIDL");
  }
  FItems.insert(FItems.begin() + index, Entry{Pidl, Tag});
  return index;
}

void TSCPidlList::Delete(int Index) {
  CheckIndex(Index);
  // Freed before the erase, which drops the stored pointer.
  if (FAllocator) FAllocator->Free(FItems[size_t(Index)].Pidl);
  FItems.erase(FItems.begin() + Index);
}

void TSCPidlList::Clear() {
  if (FAllocator)
    for (Entry& e : FItems) FAllocator->Free(e.Pidl);
  FItems.clear();
}

// Switching sorting off keeps the current order. Switching it on sorts by Compare, leaves equal
// items in their earlier order and removes no duplicates.
void TSCPidlList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  FSorted = Value;
  if (Value)
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const Entry& a, const Entry& b) { return Compare(a.Pidl, b.Pidl) < 0; });
}
