// Shared routines of the shell tree and the shell list.
#include "shell/SCHelpers.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "shell/SCDataObjects.h"
#include "framework/FormsVisual.h"

#ifndef _WIN64
// Carries the work the shell tree and the shell list have in common, from building and running
// context menus to renaming, enumerating folders, drag and drop and the texts of the detail
// columns. Most routines are independent and report trouble either as an HRESULT or by raising, so
// a caller has to know which one it uses. The Send To part is tied together by one shared entry
// list: it is filled when a Send To popup opens, and the menu items carry indexes into it that
// drawing, measuring and keyboard search look up again. TSCShellMenuHost keeps the context menu
// only while the popup is tracked, because the owner window's menu messages must reach it during
// that time.
static_assert(sizeof(CMINVOKECOMMANDINFO) == 36);
static_assert(sizeof(OSVERSIONINFOA) == 148);
#endif

// ---- windows ------------------------------------------------------------------------------------

void SetWindowStyleBits(HWND Window, LONG_PTR Bits, bool On) {
  if (!Window) return;
  LONG_PTR old = GetWindowLongPtrA(Window, GWL_STYLE);
  LONG_PTR now = On ? (old | Bits) : (old & ~Bits);
  // Writing the style makes Windows send style-change messages to the window, so an unchanged
  // value is not written.
  if (now != old) SetWindowLongPtrA(Window, GWL_STYLE, now);
}

// ---- context menus ------------------------------------------------------------------------------

HRESULT BuildContextMenu(HWND Window, IShellFolder* Folder, UINT Count, LPCITEMIDLIST* Pidls,
                         TSCIntf<IContextMenu>& ContextMenu, HMENU& Menu, UINT Flags,
                         UINT FirstId) {
  // Null on every failing path, whether by result or by exception. On success the menu belongs to
  // the caller, who destroys it.
  Menu = nullptr;
  if (!Folder) return E_INVALIDARG;
  HRESULT hr = Folder->GetUIObjectOf(Window, Count, Pidls, IID_IContextMenu, nullptr,
                                     ContextMenu.PutVoid());
  if (FAILED(hr)) return hr;
  // A folder may report success and still give no menu object.
  if (!ContextMenu) return E_FAIL;
  Menu = CreatePopupMenu();
  try {
    // From here on failures are raised and not returned. The handler below first gives up both the
    // interface and the menu, so the caller gets neither half.
    if (!Menu) RaiseLastOSError();
    CheckShellResult(ContextMenu->QueryContextMenu(Menu, 0, FirstId, SCLastShellCommand, Flags));
  } catch (...) {
    ContextMenu.Reset();
    if (Menu) DestroyMenu(Menu);
    Menu = nullptr;
    throw;
  }
  return hr;
}

int FindVerbOffset(IContextMenu* ContextMenu, const std::string& Verb) {
  if (!ContextMenu) return -1;
  // The verbs are known only to a filled menu, so a scratch menu is filled, searched and destroyed
  // again, also when the query raises. Only its top level is searched.
  HMENU menu = CreatePopupMenu();
  if (!menu) RaiseLastOSError();
  int found = -1;
  try {
    CheckShellResult(ContextMenu->QueryContextMenu(menu, 0, SCFirstShellCommand,
                                                   SCLastShellCommand, CMF_EXPLORE));
    for (int i = 0, n = GetMenuItemCount(menu); i < n && found < 0; ++i) {
      int id = int(GetMenuItemID(menu, i));
      // GetMenuItemID gives -1 for a submenu, which as an int lies below the first command too.
      if (id < int(SCFirstShellCommand)) continue;  // separators, submenus, our own entries
      char verb[262] = {};
      // The shell counts its commands from 0 while the menu ids start at SCFirstShellCommand, so
      // the id SCFirstShellCommand + 3 is asked for as 3. The same offset is what this function
      // returns.
      if (FAILED(ContextMenu->GetCommandString(UINT_PTR(id - int(SCFirstShellCommand)), GCS_VERBA,
                                               nullptr, verb, 261)))
        continue;
      // The handler is told 261 characters, and the last byte of the buffer is kept for a
      // terminator in case it wrote none.
      verb[261] = 0;
      if (CompareText(verb, Verb) == 0) found = id - int(SCFirstShellCommand);
    }
  } catch (...) {
    DestroyMenu(menu);
    throw;
  }
  DestroyMenu(menu);
  return found;
}

HRESULT InvokeMenuCommand(HWND Window, IContextMenu* ContextMenu, const TSCMenuCommand& Command) {
  if (!ContextMenu) return E_INVALIDARG;
  // A number is taken as the command offset itself, a text as a verb to be looked up.
  int offset = std::holds_alternative<int>(Command)
                   ? std::get<int>(Command)
                   : FindVerbOffset(ContextMenu, std::get<std::string>(Command));
  // A verb the menu does not have must not run whatever command comes first.
  if (offset < 0) return E_INVALIDARG;
  CMINVOKECOMMANDINFO info{};
  info.cbSize = sizeof info;
  info.hwnd = Window;
  // The offset travels in the low word of the pointer with a zero high word, which is how a
  // handler tells an offset from a verb string.
  info.lpVerb = MAKEINTRESOURCEA(offset);
  info.nShow = SW_SHOWNORMAL;
  return ContextMenu->InvokeCommand(&info);
}

void CheckCommandResult(HRESULT Result) {
  // InvokeMenuCommand gives E_INVALIDARG for a verb the menu lacks, so such a command passes
  // silently, as does one the user cancelled.
  if (Result == E_INVALIDARG || Result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return;
  CheckShellResult(Result);
}

// The search goes by id and stays out of submenus; without a default item the result is -1.
int MenuDefaultCommand(HMENU Menu) { return int(GetMenuDefaultItem(Menu, FALSE, 0)); }

// ---- renames ------------------------------------------------------------------------------------

namespace {

std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

// The device a name stands for ("CON" for "con", "Con.txt" and "con .bmp"), empty for none: the
// system opens the device under such a name in any folder.
std::string DeviceOf(const std::string& Name) {
  // Only the part before the first dot counts, and without a dot find gives npos and the whole
  // name is taken.
  std::string base = Name.substr(0, Name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = AnsiUpperCase(base);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (base == device) return base;
  // Exactly one digit from 1 to 9 must follow, so COM1 is a device name here while COM0 and COM10
  // are not.
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
      base[3] <= '9')
    return base;
  return {};
}

// Why a name cannot be a file name anywhere, empty when it can.
std::string InvalidNameReason(const std::string& Name) {
  if (Name.empty()) return "it is empty";
  for (size_t i = 0; i < Name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(Name[i]);
    // The second byte of a double-byte character can have the value of a backslash or a bar, so
    // both bytes are stepped over together and only single-byte characters are tested.
    if (IsDBCSLeadByte(c) && i + 1 < Name.size()) {
      ++i;
      continue;
    }
    // Must stay before the strchr test: a zero byte would match the terminator of the list there
    // and be reported as a forbidden character.
    if (c < 32) return "it holds a control character";
    if (std::strchr("\\/:*?\"<>|", c)) return "it holds " + Quoted(std::string(1, char(c))) + ", which no file name may hold";
  }
  // Tested before the endings, so that ".." gets this reason and not the one about a trailing dot.
  if (Name.find_first_not_of(". ") == std::string::npos) return "it has nothing but dots and blanks";
  if (Name.back() == '.') return "it ends in a dot";
  if (Name.back() == ' ') return "it ends in a blank";
  const std::string device = DeviceOf(Name);
  if (!device.empty()) return device + " is the name of a device";
  // Counted in UTF-16 units, because the byte length of a double-byte name is greater than its
  // number of characters.
  if (SCToWide(Name).size() > 255) return "it is longer than 255 characters";
  return {};
}

}  // namespace

std::string SCRenameRefusal(const std::string& Path, const std::string& NewName) {
  // An item without a path is not judged here; the folder itself decides about its name.
  if (Path.empty()) return {};
  const std::string reason = InvalidNameReason(NewName);
  if (!reason.empty()) return Quoted(NewName) + " is not a valid file name: " + reason;
  const std::string target = ExtractFilePath(Path) + NewName;
  // A path of exactly SCMaxPathChars is already too long, hence the minus one in the message.
  if (SCToWide(target).size() >= SCMaxPathChars)
    return Quoted(NewName) + " is not a valid file name here: the path would be longer than " +
           std::to_string(SCMaxPathChars - 1) + " characters";
  // The search finds a name in any case, and by a short alias: the item itself is no other.
  WIN32_FIND_DATAA found{};
  // InvalidNameReason has already turned away * and ?, so the new name cannot act as a search
  // pattern here.
  HANDLE search = FindFirstFileA(target.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  FindClose(search);
  // Renaming "readme.txt" to "README.TXT" finds the item itself, and that is no conflict.
  if (SameText(found.cFileName, ExtractFileName(Path))) return {};
  return std::string(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? "A folder" : "A file") + " named " +
         Quoted(found.cFileName) + " already exists";
}

void SCCheckRename(const std::string& Refusal, HRESULT Result, const std::string& OldName,
                   const std::string& NewName) {
  // A refusal comes first, since in that case Result says nothing about a rename. A rename the
  // user cancelled ends quietly.
  if (!Refusal.empty()) throw Exception(Refusal);
  if (!FAILED(Result) || Result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return;
  // RaiseShellError is used only for its text: the exception is caught at once and raised again
  // with both names in front.
  try {
    RaiseShellError(Result);
  } catch (const Exception& E) {
    throw Exception(Quoted(OldName) + " could not be renamed to " + Quoted(NewName) + ": " + E.Message);
  }
}

namespace {

// The name the disk holds for Path (found in any case), empty when nothing is there.
std::string NameOnDisk(const std::string& Path) {
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(Path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  FindClose(search);
  return found.cFileName;
}

// A name no item of Dir has yet.
std::string SpareName(const std::string& Dir) {
  // Starts from the tick count, so that successive calls rarely begin with the same name, and
  // counts on until one is free. A count of 1234567 gives "~ren34567.tmp". The name is not
  // reserved, so it should be used at once.
  for (unsigned n = GetTickCount();; ++n) {
    const std::string name = "~ren" + std::to_string(n % 100000) + ".tmp";
    if (GetFileAttributesA((Dir + name).c_str()) == INVALID_FILE_ATTRIBUTES) return name;
  }
}

HRESULT SetName(HWND Window, IShellFolder* Folder, LPCITEMIDLIST Item, const std::string& Name, TSCPidl& Fresh) {
  const std::wstring wide = SCToWide(Name);
  HRESULT hr = Folder->SetNameOf(Window, Item, wide.c_str(), SHGDN_INFOLDER, Fresh.Put());
  // Callers go on with the new identifier, so success without one counts as failure. After any
  // failure Fresh is empty, which SCRenameItem relies on to see whether its way back worked.
  if (SUCCEEDED(hr) && !Fresh) hr = E_FAIL;
  if (FAILED(hr)) Fresh.Reset();
  return hr;
}

}  // namespace

// Renames through the folder and then compares the result with the disk. Fresh and Held tell what
// the item is now called, and they can be filled even when the result is a failure, so the caller
// should look at them in both cases. If the first rename fails, Fresh is empty and the item is
// unchanged.
HRESULT SCRenameItem(HWND Window, IShellFolder* Folder, LPCITEMIDLIST Item, const std::string& Path,
                     const std::string& NewName, TSCPidl& Fresh, std::string& Held) {
  Fresh.Reset();
  Held = NewName;
  // Without a path there is nothing on disk to compare with, so the folder's answer is final.
  if (Path.empty()) return SetName(Window, Folder, Item, NewName, Fresh);
  const std::string dir = ExtractFilePath(Path), oldName = ExtractFileName(Path);
  HRESULT hr;
  // A change of case only, such as "a.txt" to "A.txt", goes by way of a spare name. An identical
  // name takes the plain path below.
  if (oldName != NewName && SameText(oldName, NewName)) {
    TSCPidl spare;
    const std::string spareName = SpareName(dir);
    hr = SetName(Window, Folder, Item, spareName, spare);
    if (FAILED(hr)) return hr;
    // The item now goes by its spare identifier; the one passed in still carries the old name.
    hr = SetName(Window, Folder, spare.Get(), NewName, Fresh);
    if (FAILED(hr)) {
      // The item keeps its old name where the disk lets it, else the spare one.
      Held = SUCCEEDED(SetName(Window, Folder, spare.Get(), oldName, Fresh)) ? oldName : spareName;
      // Fresh is empty when the way back failed as well, and then the spare identifier is the one
      // that still finds the item.
      if (!Fresh) Fresh = std::move(spare);
      return hr;
    }
  } else {
    hr = SetName(Window, Folder, Item, NewName, Fresh);
    if (FAILED(hr)) return hr;
  }
  // The shell's success is not taken on trust. The comparison is exact, so a name that differs in
  // case or was altered on the way is noticed.
  const std::string onDisk = NameOnDisk(dir + NewName);
  if (onDisk == NewName) return hr;
  if (onDisk.empty()) {
    // Done, says the shell, and no such name is there: the item keeps what it had.
    Fresh.Reset();
    return E_FAIL;
  }
  // The item shows what the disk holds, under an identifier of that name.
  Held = onDisk;
  // ParseDisplayName takes a writable buffer, so the text is kept in a string of its own.
  std::wstring wide = SCToWide(onDisk);
  TSCPidl parsed;
  ULONG eaten = 0;
  // If parsing fails, Fresh keeps the identifier that SetNameOf gave.
  if (SUCCEEDED(Folder->ParseDisplayName(Window, nullptr, wide.data(), &eaten, parsed.Put(), nullptr)) && parsed)
    Fresh = std::move(parsed);
  // Reported as a failure although the item may have been renamed, because it does not bear the
  // name that was asked for.
  return E_FAIL;
}

// ---- a folder's own objects ---------------------------------------------------------------------

HRESULT SplitAbsIdList(LPCITEMIDLIST AbsPidl, TSCIntf<IShellFolder>& Folder, TSCPidl& ParentPidl,
                       TSCPidl& ItemPidl) {
  Folder.Reset();
  ParentPidl.Reset();
  ItemPidl.Reset();
  TSCPidl desktopDir;
  // An empty list is the desktop, which has no parent to split off. It is replaced by the PIDL of
  // the desktop directory, a real folder on disk.
  if (PidlIsEmpty(AbsPidl)) {
    HRESULT hr = PathToPidl(SpecialFolderPath(nullptr, CSIDL_DESKTOP), *desktopDir.Put());
    if (FAILED(hr)) return hr;
    AbsPidl = desktopDir.Get();
    if (PidlIsEmpty(AbsPidl)) return E_FAIL;
  }
  TSCIdListArray items(AbsPidl);
  int n = items.GetCount();
  ItemPidl.Reset(PidlClone(nullptr, items.GetItem(n - 1)));
  if (!ItemPidl) return E_OUTOFMEMORY;
  // A single part is a direct child of the desktop, so ParentPidl stays empty and the desktop
  // folder itself is the parent.
  if (n == 1) return SCGetDesktopFolder(Folder.Put());
  ParentPidl.Reset(PidlClone(nullptr, items.GetPrefix(1)));
  if (!ParentPidl) return E_OUTOFMEMORY;
  IShellFolder* f = nullptr;
  HRESULT hr = BindToFolder(ParentPidl.Get(), f);
  // The holder takes over the reference from BindToFolder without adding one. ParentPidl and
  // ItemPidl are filled even when the binding failed, so callers go by the result.
  Folder = TSCIntf<IShellFolder>(f);
  return hr;
}

HRESULT GetUIObjectOfAbsIdList(LPCITEMIDLIST AbsPidl, REFIID Iid, void** Obj) {
  *Obj = nullptr;
  TSCIntf<IShellFolder> folder;
  TSCPidl parent, item;
  HRESULT hr = SplitAbsIdList(AbsPidl, folder, parent, item);
  if (FAILED(hr)) return hr;
  if (!folder) return E_FAIL;
  // GetUIObjectOf wants an array of PIDLs, and the address of this variable serves as an array of
  // one.
  LPCITEMIDLIST one = item.Get();
  return folder->GetUIObjectOf(nullptr, 1, &one, Iid, nullptr, Obj);
}

HRESULT GetDesktopDirDropTarget(IDropTarget** Target) {
  // A null PIDL makes SplitAbsIdList choose the desktop directory.
  return GetUIObjectOfAbsIdList(nullptr, IID_IDropTarget, reinterpret_cast<void**>(Target));
}

DWORD AllowedDropEffects(IDataObject* DataObject) {
  // Every way out that learns nothing about the items allows all three effects, so a source
  // without a readable id list is not restricted.
  constexpr DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  if (!DataObject) return all;
  FORMATETC fmt{CLIPFORMAT(CF_SHELLIDLIST_Format()), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(DataObject->GetData(&fmt, &medium))) return all;
  DWORD result = all;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    if (const void* data = GlobalLock(medium.hGlobal)) {
      // The view points into the locked block, so everything done with it has to end before
      // GlobalUnlock.
      TSCIdListArrayView view;
      IShellFolder* folder = nullptr;
      if (SCReadIdListArray(data, GlobalSize(medium.hGlobal), view) && !view.Items.empty() &&
          SUCCEEDED(BindToFolder(view.Parent, folder)) && folder) {
        TSCIntf<IShellFolder> hold(folder);
        // The shell's can-copy, can-move and can-link attributes have the same bit values as the
        // three drop effects (1, 2 and 4). The mask asks for just these, and the answer holds what
        // all the items share: if one of them cannot be moved, 7 becomes 5.
        SFGAOF attributes = all;
        if (SUCCEEDED(folder->GetAttributesOf(UINT(view.Items.size()), view.Items.data(), &attributes)))
          result = all & attributes;
      }
      GlobalUnlock(medium.hGlobal);
    }
  }
  // GetData handed over the medium, so it is released here whether or not it could be read.
  ReleaseStgMedium(&medium);
  return result;
}

void ScrollIfPossible(TWinControl* Control, int Bar, bool Down) {
  SCROLLINFO si{sizeof si, SIF_ALL};
  HWND h = Control->GetHandle();
  if (!GetScrollInfo(h, Bar, &si)) return;
  // Scrolls only when the range is larger than one page: 0 to 99 with a page of 50 leaves 49,
  // while a page of 100 leaves -1.
  if (si.nMax - si.nMin - int(si.nPage) > 0)
    SendMessageA(h, Bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, Down ? SB_LINEDOWN : SB_LINEUP, 0);
}

void SCDragScroll(TWinControl* Control, POINT ClientPoint, DWORD& LastScroll) {
  // At most one step in a tenth of a second. The unsigned difference stays right when the tick
  // count wraps: from 0xFFFFFFF0 to 0x64 is 116.
  if (GetTickCount() - LastScroll <= 100) return;
  RECT r = Control->GetClientRect();
  // The borders are 26 pixels wide at the sides and 20 at top and bottom. The two directions are
  // tested apart, so a corner scrolls both ways.
  if (ClientPoint.x < 26) ScrollIfPossible(Control, SB_HORZ, false);
  else if (ClientPoint.x > r.right - 26) ScrollIfPossible(Control, SB_HORZ, true);
  if (ClientPoint.y < 20) ScrollIfPossible(Control, SB_VERT, false);
  else if (ClientPoint.y > r.bottom - 20) ScrollIfPossible(Control, SB_VERT, true);
  LastScroll = GetTickCount();
}

// ---- enumeration --------------------------------------------------------------------------------

void SCEnumerate(IShellFolder* Folder, HWND Window, DWORD Flags,
                 const std::function<void(LPITEMIDLIST)>& Each) {
  TSCIntf<IEnumIDList> e;
  HRESULT hr = Folder->EnumObjects(Window, Flags, e.Put());
  if (FAILED(hr)) Abort();
  // S_FALSE means that the folder has nothing to enumerate, and then there may be no enumerator.
  if (hr != S_OK || !e) return;
  LPITEMIDLIST batch[64];
  for (;;) {
    ULONG fetched = 0;
    hr = e->Next(64, batch, &fetched);
    // A count larger than the batch cannot be true and would lead past the array, so it is taken
    // as nothing fetched.
    if (fetched > 64) fetched = 0;
    for (ULONG i = 0; i < fetched; ++i) {
      if (!batch[i]) continue;
      try {
        // Each takes over the PIDL it is given, even if it raises. That is why the handler frees
        // only those after it, starting at i + 1.
        Each(batch[i]);
      } catch (...) {
        for (ULONG k = i + 1; k < fetched; ++k) ShellFree(batch[k]);
        throw;
      }
    }
    // A failing step raises even when it fetched nothing: the user learns why a folder shows
    // nothing instead of meeting an empty one.
    if (FAILED(hr)) RaiseShellError(hr);
    // S_FALSE marks the last, shorter batch, whose items were handed on above. The test for zero
    // also ends the loop for an enumerator that keeps reporting success without giving anything.
    if (hr == S_FALSE || fetched == 0) return;
  }
}

// ---- a drag over a control ---------------------------------------------------------------------

void TSCDropSite::Enter(IDataObject* Data, DWORD KeyState) {
  // Counts as a scroll just done, so a drag that enters across the border does not scroll in its
  // first tenth of a second.
  FLastScroll = GetTickCount();
  // TSCIntf takes over a reference without adding one, so the one it will release is added here.
  if (Data) Data->AddRef();
  FData = TSCIntf<IDataObject>(Data);
  // Kept for Drop, where the button that carried the drag is already up.
  FKeyState = KeyState;
}

void TSCDropSite::Leave() { FData.Reset(); }

DWORD TSCDropSite::Query(IDropTarget* Target, DWORD KeyState, POINT Point, DWORD Effect) const {
  if (!Target) return DROPEFFECT_NONE;
  POINTL p{Point.x, Point.y};
  // Asks the target through a whole enter, over and leave cycle, so it keeps no state between two
  // queries and the target may change from one to the next.
  if (FAILED(Target->DragEnter(FData.Get(), KeyState, p, &Effect)) || FAILED(Target->DragOver(KeyState, p, &Effect)))
    Effect = DROPEFFECT_NONE;
  Target->DragLeave();
  return Effect;
}

void TSCDropSite::Scroll(TWinControl* Control, POINT ClientPoint, DWORD& Effect) {
  SCDragScroll(Control, ClientPoint, FLastScroll);
  // The flag is added whether or not this call moved anything.
  Effect |= DROPEFFECT_SCROLL;
}

HRESULT TSCDropSite::Drop(IDropTarget* Target, IDataObject* Data, DWORD KeyState, POINT Point,
                          DWORD& Effect) const {
  if (!Target) {
    Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  // The system reports the keys after the release. A right drag may arrive with 0 and gets
  // MK_RBUTTON back, so the target can tell it from a left one.
  KeyState |= FKeyState & (MK_LBUTTON | MK_RBUTTON);
  // What the source offers, narrowed to what the items themselves permit.
  const DWORD allowed = Effect & AllowedDropEffects(Data);
  DWORD effect = allowed;
  POINTL p{Point.x, Point.y};
  // Query left the target after each look, so it has to be entered anew before the drop. A target
  // that refuses gives a finished drop without effect, not an error.
  if (FAILED(Target->DragEnter(Data, KeyState, p, &effect)) || FAILED(Target->DragOver(KeyState, p, &effect))) {
    Target->DragLeave();
    Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  // The target may answer with an effect that was not offered. With copy and link allowed (5), an
  // answer of move (2) becomes 0.
  effect &= allowed;
  HRESULT hr = Target->Drop(Data, KeyState, p, &effect);
  Effect = effect;
  return hr;
}

// Keeps the cursor found at construction and puts it back at the end of the scope, also when an
// exception leaves it, so nested ones restore the outer hourglass.
TSCHourglass::TSCHourglass() : FOld(Screen->GetCursor()) { Screen->SetCursor(crHourGlass); }
TSCHourglass::~TSCHourglass() { Screen->SetCursor(FOld); }

// ---- detail texts -------------------------------------------------------------------------------

std::function<std::string(const std::string&)> SCTranslateHook;

std::string SCResText(const char* Text) { return SCTranslateHook ? SCTranslateHook(Text) : Text; }

namespace {
std::string GroupThousands(uint64_t Value) {
  char sep[8] = {};
  if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, sizeof sep)) std::strcpy(sep, ",");
  std::string digits = std::to_string(Value), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes where the digits left are a multiple of three, but not in front. In 1234567
    // that is at positions 1 and 4, giving 1,234,567 with a comma.
    if (i && (digits.size() - i) % 3 == 0) out += sep;
    out += digits[i];
  }
  return out;
}
}  // namespace

std::string FormatKB(int64_t Size) {
  uint64_t s = Size < 0 ? 0 : uint64_t(Size);
  // Any started kilobyte counts as a whole one: 1 byte gives 1, 1024 give 1 and 1025 give 2, while
  // 0 and negative sizes give 0.
  uint64_t kb = s / 1024 + (s % 1024 ? 1 : 0);
  return StringReplaceAll(SCResText("%sKB"), "%s", GroupThousands(kb));
}

std::string FileTimeToLocalDateTimeText(const FILETIME& Time) {
  FILETIME local;
  SYSTEMTIME st;
  // A time that cannot be converted gives an empty text and no error.
  if (!FileTimeToLocalFileTime(&Time, &local) || !FileTimeToSystemTime(&local, &st)) return {};
  char date[80] = {}, time[80] = {};
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, sizeof time);
  return std::string(date) + " " + time;
}

TSCSizeAndModified SizeAndModifiedTexts(LPCITEMIDLIST AbsPidl) { return SizeAndModifiedTexts(PidlToPath(AbsPidl)); }

TSCSizeAndModified SizeAndModifiedTexts(const std::string& Path) {
  TSCSizeAndModified r;
  // A drive root such as "C:\" has three characters and gets neither text; the empty path is
  // caught here too.
  if (Path.size() <= 3) return r;
  WIN32_FIND_DATAA fd;
  // Keeps Windows from showing its error box for a drive without a disk. The old mode is put back
  // right after the one call that needs this.
  UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
  HANDLE h = FindFirstFileA(Path.c_str(), &fd);
  SetErrorMode(oldMode);
  if (h == INVALID_HANDLE_VALUE) return r;
  FindClose(h);
  if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    r.Size = FormatKB(int64_t((uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow));
  // A write time of zero means that the file system recorded none, so the creation time is shown
  // instead.
  const FILETIME& t = (fd.ftLastWriteTime.dwLowDateTime || fd.ftLastWriteTime.dwHighDateTime)
                          ? fd.ftLastWriteTime
                          : fd.ftCreationTime;
  r.Modified = FileTimeToLocalDateTimeText(t);
  return r;
}

std::string TypeText(LPCITEMIDLIST AbsPidl, ULONG Attributes) {
  if (!(Attributes & SFGAO_FILESYSTEM)) return SCResText("System Folder");
  static const USHORT empty = 0;
  SHFILEINFOA info{};
  // A null PIDL stands for the desktop and is passed on as an empty list, since the shell needs a
  // list to read.
  LPCITEMIDLIST p = AbsPidl ? AbsPidl : reinterpret_cast<LPCITEMIDLIST>(&empty);
  if (!SHGetFileInfoA(reinterpret_cast<LPCSTR>(p), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_TYPENAME))
    return {};
  info.szTypeName[sizeof info.szTypeName - 1] = 0;
  return info.szTypeName;
}

// ---- default keys -------------------------------------------------------------------------------

TSCDefKey SCDefaultKeyOf(TShortCut Key) {
  // The position of a text is the value of its TSCDefKey, so the two orders must stay the same.
  static const char* const texts[7] = {"Ctrl+A", "Del", "Ctrl+C", "Ctrl+X", "Ctrl+V", "F5", "F2"};
  static TShortCut keys[7] = {};
  static bool made = false;
  if (!made) {
    // Translated once, on the first call, so SCTranslateHook has to be set before that to have an
    // effect on the keys.
    for (int i = 0; i < 7; ++i) keys[i] = TextToShortCut(SCResText(texts[i]));
    made = true;
  }
  // Answered before the search, so that no key can never match an entry whose text gave no
  // shortcut.
  if (Key == scNone) return dkNone;
  for (int i = 0; i < 7; ++i)
    if (keys[i] == Key) return TSCDefKey(i);
  return dkNone;
}

// ---- Send To ------------------------------------------------------------------------------------

std::function<std::string()> SCSendToFolderPath = [] {
  return SpecialFolderPath(nullptr, CSIDL_SENDTO);
};

namespace {
// Shared by all menus. The index of an entry is what menu items carry as their data, so the list
// must live as long as a menu that shows it.
std::unique_ptr<std::vector<TSCSendToEntry>> gSendTo;

std::string WithoutExt(const std::string& Name) {
  std::string ext = ExtractFileExt(Name);
  return Name.substr(0, Name.size() - ext.size());
}
}  // namespace

void SCFreeSendToEntries() { gSendTo.reset(); }

const std::vector<TSCSendToEntry>& SCSendToEntries() {
  // The list is kept between calls and the folder is read again each time. New files are added in
  // order, which can shift the indexes of later entries, and entries whose file has gone stay
  // until SCFreeSendToEntries.
  if (!gSendTo) gSendTo = std::make_unique<std::vector<TSCSendToEntry>>();
  std::string folder = SCSendToFolderPath();
  if (folder.empty()) return *gSendTo;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((IncludeTrailingPathDelimiter(folder) + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return *gSendTo;
  do {
    // In this loop continue goes on to the FindNextFileA in the condition, so a skipped file does
    // not stall the search.
    if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) continue;
    std::string name = fd.cFileName;
    auto at = std::lower_bound(gSendTo->begin(), gSendTo->end(), name,
                               [](const TSCSendToEntry& e, const std::string& n) {
                                 return AnsiCompareText(e.Name, n) < 0;
                               });
    // Already listed from an earlier call, so its icon is not looked up again.
    if (at != gSendTo->end() && AnsiCompareText(at->Name, name) == 0) continue;
    TSCPidl p;
    // An entry whose icon cannot be found keeps -1 and is drawn with its text alone.
    int icon = -1;
    if (SUCCEEDED(PathToPidl(IncludeTrailingPathDelimiter(folder) + name, *p.Put())))
      icon = GetItemIconIndex(p.Get(), SHGFI_SMALLICON);
    gSendTo->insert(at, TSCSendToEntry{name, icon});
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return *gSendTo;
}

void SCSendToEntry(IDataObject* DataObject, int Index) {
  // Before the list was first filled, and for an index outside it, nothing is sent.
  if (!gSendTo || Index < 0 || Index >= int(gSendTo->size())) return;
  std::string name = (*gSendTo)[size_t(Index)].Name;
  TSCPidl folderPidl;
  CheckShellResult(PathToPidl(SCSendToFolderPath(), *folderPidl.Put()));
  IShellFolder* f = nullptr;
  CheckShellResult(BindToFolder(folderPidl.Get(), f));
  TSCIntf<IShellFolder> folder(f);
  std::wstring wide = SCToWide(name);
  TSCPidl item;
  ULONG eaten = 0;
  CheckShellResult(folder->ParseDisplayName(nullptr, nullptr, wide.data(), &eaten, item.Put(), nullptr));
  TSCIntf<IDropTarget> target;
  LPCITEMIDLIST one = item.Get();
  CheckShellResult(folder->GetUIObjectOf(nullptr, 1, &one, IID_IDropTarget, nullptr, target.PutVoid()));
  if (!target) RaiseShellError(E_FAIL);
  // Carries out a complete drop on the entry without a mouse. The target overwrites the effect in
  // each call, so copy is offered afresh before the next one.
  DWORD effect = DROPEFFECT_COPY;
  POINTL pt{0, 0};
  CheckShellResult(target->DragEnter(DataObject, MK_LBUTTON, pt, &effect));
  effect = DROPEFFECT_COPY;
  CheckShellResult(target->DragOver(MK_LBUTTON, pt, &effect));
  effect = DROPEFFECT_COPY;
  CheckShellResult(target->Drop(DataObject, MK_LBUTTON, pt, &effect));
}

// ---- the tracked menu ---------------------------------------------------------------------------

UINT TSCShellMenuHost::Track(HWND Owner, HMENU Menu, IContextMenu* ContextMenu, POINT ScreenPoint) {
  // Must come before the popup opens: TrackPopupMenu returns only when the menu is closed, and the
  // messages it sends meanwhile reach MenuMessage, which needs the menu object.
  SetShown(ContextMenu);
  UINT r = 0;
  try {
    // With TPM_RETURNCMD the chosen id is the return value and no WM_COMMAND is sent; 0 means that
    // nothing was chosen.
    r = UINT(TrackPopupMenu(Menu, TPM_LEFTALIGN | TPM_RETURNCMD | TPM_RIGHTBUTTON, ScreenPoint.x,
                            ScreenPoint.y, 0, Owner, nullptr));
  } catch (...) {
    FShown.Reset();
    throw;
  }
  FShown.Reset();
  return r;
}

void TSCShellMenuHost::SetShown(IContextMenu* Menu) {
  // The holder releases what it takes over, so it gets a reference of its own and the caller keeps
  // his.
  if (Menu) Menu->AddRef();
  FShown = TSCIntf<IContextMenu>(Menu);
}

// True means that the message was dealt with here, false that the caller should pass it on as
// usual.
bool TSCShellMenuHost::MenuMessage(TMessage& Message, TObject* Sender,
                                   const TSCShPopupHintEvent& OnPopupHint) {
  switch (Message.Msg) {
    case WM_INITMENUPOPUP:
      if (FShown) InitMenuPopup(Message);
      return true;
    case WM_DRAWITEM: return DrawItem(Message);
    case WM_MEASUREITEM: return MeasureItem(Message);
    case WM_MENUCHAR:
      if (FShown && gSendTo) MenuChar(Message);
      return true;
    case WM_MENUSELECT:
      MenuSelect(Message, Sender, OnPopupHint);
      return true;
    default: return false;
  }
}

void TSCShellMenuHost::InitMenuPopup(TMessage& Message) {
  auto popup = reinterpret_cast<HMENU>(Message.WParam);
  if (auto menu2 = FShown.Query<IContextMenu2>(IID_IContextMenu2)) {
    // Taken before the handler sees the message, since it may fill the popup while handling it.
    int before = GetMenuItemCount(popup);
    menu2->HandleMenuMsg(Message.Msg, Message.WParam, Message.LParam);
    if (GetMenuItemCount(popup) != before) {
      while (GetMenuItemCount(popup) > 0) DeleteMenu(popup, 0, MF_BYPOSITION);
      AppendMenuA(popup, MF_STRING | MF_GRAYED, SCPlaceholderCommand, "xxx");
    }
  }
  // A popup with one greyed entry is taken as the place for the Send To entries.
  if (GetMenuItemCount(popup) == 1 && (GetMenuState(popup, 0, MF_BYPOSITION) & MF_GRAYED))
    FillSendTo(popup);
}

void TSCShellMenuHost::FillSendTo(HMENU Popup) {
  const auto& entries = SCSendToEntries();
  DeleteMenu(Popup, 0, MF_BYPOSITION);
  int n = std::min(int(entries.size()), SCSendToMaxEntries);
  // Entry i gets the id i + 1, because 0 would read as no choice in Track. For an owner-drawn item
  // the last argument is its data, here the plain index that EntryOf looks up.
  for (int i = 0; i < n; ++i)
    AppendMenuA(Popup, MF_OWNERDRAW, UINT_PTR(i + 1), reinterpret_cast<LPCSTR>(intptr_t(i)));
}

namespace {
bool IsSendToItem(UINT Id) { return Id >= 1 && Id <= UINT(SCSendToMaxEntries); }

const TSCSendToEntry* EntryOf(ULONG_PTR Data) {
  // Data is unsigned, so this one comparison also catches a negative index. Null covers a list
  // freed in the meantime.
  if (!gSendTo || Data >= gSendTo->size()) return nullptr;
  return &(*gSendTo)[Data];
}

HFONT MenuFont() {
  NONCLIENTMETRICSA m{};
  m.cbSize = sizeof m;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return nullptr;
  // The caller deletes the font; null means that the current font of the device context is used.
  return CreateFontIndirectA(&m.lfMenuFont);
}
}  // namespace

bool TSCShellMenuHost::DrawItem(TMessage& Message) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
  if (!dis || dis->CtlType != ODT_MENU) return false;
  // Items of the shell's own handlers are drawn by them, so the message is passed on with its
  // original parameters.
  if (!IsSendToItem(dis->itemID)) {
    if (auto menu2 = FShown.Query<IContextMenu2>(IID_IContextMenu2)) {
      menu2->HandleMenuMsg(Message.Msg, Message.WParam, Message.LParam);
      Message.Result = TRUE;
    }
    return true;
  }
  bool selected = dis->itemState & ODS_SELECTED;
  HDC dc = dis->hDC;
  RECT r = dis->rcItem;
  HBRUSH back = CreateSolidBrush(ColorToRGB(selected ? clHighlight : clMenu));
  FillRect(dc, &r, back);
  DeleteObject(back);
  if (const TSCSendToEntry* e = EntryOf(dis->itemData)) {
    HFONT font = MenuFont();
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, ColorToRGB(selected ? clHighlightText : clMenuText));
    std::string text = WithoutExt(e->Name);
    TextOutA(dc, r.left + 32, r.top + 2, text.c_str(), int(text.size()));
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    if (font) {
      // A font still selected in a device context must not be deleted, so the old one goes back
      // first.
      SelectObject(dc, oldFont);
      DeleteObject(font);
    }
    if (e->IconIndex >= 0)
      ImageList_Draw(GetSystemImageList(0), e->IconIndex, dc, r.left + 8, r.top + 2, ILD_TRANSPARENT);
  }
  Message.Result = TRUE;
  return true;
}

bool TSCShellMenuHost::MeasureItem(TMessage& Message) {
  auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
  if (!mis || mis->CtlType != ODT_MENU) return false;
  if (!IsSendToItem(mis->itemID)) {
    if (auto menu2 = FShown.Query<IContextMenu2>(IID_IContextMenu2)) {
      menu2->HandleMenuMsg(Message.Msg, Message.WParam, Message.LParam);
      Message.Result = TRUE;
    }
    return true;
  }
  const TSCSendToEntry* e = EntryOf(mis->itemData);
  std::string text = e ? WithoutExt(e->Name) : std::string();
  // WM_MEASUREITEM brings no device context, so the text is measured on the screen's.
  HDC dc = GetDC(nullptr);
  HFONT font = MenuFont();
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
  if (font) {
    SelectObject(dc, old);
    DeleteObject(font);
  }
  ReleaseDC(nullptr, dc);
  // 32 is the left offset at which DrawItem places the text, leaving room for the icon, so the two
  // have to change together. MeasureItem also has to use the same font.
  mis->itemWidth = UINT(size.cx + 32);
  mis->itemHeight = UINT(GetSystemMetrics(SM_CYMENU) + 2);
  Message.Result = TRUE;
  return true;
}

void TSCShellMenuHost::MenuChar(TMessage& Message) {
  // Only popup menus are searched; for others the result stays as it was.
  if (!(HIWORD(Message.WParam) & MF_POPUP)) return;
  auto popup = reinterpret_cast<HMENU>(Message.LParam);
  char typed = char(LOWORD(Message.WParam));
  CharUpperBuffA(&typed, 1);
  int n = GetMenuItemCount(popup);
  int current = 0;
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOA mii{sizeof mii, MIIM_STATE};
    if (GetMenuItemInfoA(popup, UINT(i), TRUE, &mii) && (mii.fState & MFS_HILITE)) {
      current = i;
      break;
    }
  }
  auto startsWith = [&](int pos) {
    MENUITEMINFOA mii{sizeof mii, MIIM_DATA | MIIM_ID};
    // Items that are not Send To entries never match, whatever their text.
    if (!GetMenuItemInfoA(popup, UINT(pos), TRUE, &mii) || !IsSendToItem(mii.wID)) return false;
    const TSCSendToEntry* e = EntryOf(mii.dwItemData);
    if (!e || e->Name.empty()) return false;
    char first = e->Name[0];
    CharUpperBuffA(&first, 1);
    return first == typed;
  };
  int found = -1, matches = 0;
  // Begins after the highlighted item and wraps, reaching that item last. With five items and
  // number 3 highlighted the order is 4, 0, 1, 2, 3, so pressing the same letter again moves on to
  // the next match.
  for (int k = 1; k <= n; ++k) {
    int pos = (current + k) % n;
    if (!startsWith(pos)) continue;
    ++matches;
    if (found < 0) found = pos;
  }
  // Without a match the menu is closed. A single match is run at once, while several only move the
  // highlight.
  if (found < 0) Message.Result = MAKELRESULT(0, MNC_CLOSE);
  else Message.Result = MAKELRESULT(found, matches > 1 ? MNC_SELECT : MNC_EXECUTE);
}

void TSCShellMenuHost::MenuSelect(TMessage& Message, TObject* Sender,
                                  const TSCShPopupHintEvent& OnPopupHint) {
  if (!OnPopupHint) return;
  UINT id = LOWORD(Message.WParam), flags = HIWORD(Message.WParam);
  std::string hint;
  // Commands below the shell's range, submenus and the system menu have no help text. Flags of
  // 0xFFFF with no menu handle say that the menu was closed.
  if (FShown && id >= SCFirstShellCommand && !(flags & (MF_POPUP | MF_SYSMENU)) &&
      !(flags == 0xFFFF && Message.LParam == 0)) {
    char buf[MAX_PATH + 1] = {};
    if (SUCCEEDED(FShown->GetCommandString(id - SCFirstShellCommand, GCS_HELPTEXTA, nullptr, buf,
                                           MAX_PATH)))
      hint = std::string(buf, strnlen(buf, MAX_PATH));
  }
  // Called with an empty text too, so that the hint of the item left before is cleared.
  OnPopupHint(Sender, hint);
}
