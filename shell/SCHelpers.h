// Routines the shell tree and the shell list share: shell context menus and their commands,
// the folder's own menu and drop target, allowed drop effects, drag scrolling, the detail texts,
// the Send To submenu the controls fill and draw themselves, menu hints and the default keys.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <variant>

#include "framework/Controls.h"
#include "framework/Menus.h"
#include "shell/SCIdLists.h"

// First command identifier of the shell's own entries in our context menus; Send To entries
// take 1..SCSendToMaxEntries, so they never meet the shell's.
constexpr UINT SCFirstShellCommand = 50;
constexpr UINT SCLastShellCommand = 0x7FFF;
constexpr int SCSendToMaxEntries = int(SCFirstShellCommand) - 1;
constexpr UINT SCPlaceholderCommand = 99;

void SetWindowStyleBits(HWND Window, LONG_PTR Bits, bool On);

// A new popup menu filled by the items' context menu; raises when the menu cannot be filled.
HRESULT BuildContextMenu(HWND Window, IShellFolder* Folder, UINT Count, LPCITEMIDLIST* Pidls,
                         TSCIntf<IContextMenu>& ContextMenu, HMENU& Menu, UINT Flags,
                         UINT FirstId);
// The command offset of a verb, -1 when no entry of the menu has it.
int FindVerbOffset(IContextMenu* ContextMenu, const std::string& Verb);
// Runs a command by offset or by verb name; a verb the menu lacks runs nothing (E_INVALIDARG).
using TSCMenuCommand = std::variant<int, std::string>;
HRESULT InvokeMenuCommand(HWND Window, IContextMenu* ContextMenu, const TSCMenuCommand& Command);
// Raises with the system's text for a shell command that failed; a command the user cancelled
// and a verb the menu lacks are no failure.
void CheckCommandResult(HRESULT Result);
// The default entry of a menu as a signed identifier (-1 when it has none).
int MenuDefaultCommand(HMENU Menu);

// Why the file-system item at Path cannot take the name NewName, as far as the program can tell
// before asking the shell (which refuses many such names without a reason, or as if the user
// had cancelled): empty when nothing speaks against it. The item's own name in another case is
// no refusal. Items without a path are left to the shell.
std::string SCRenameRefusal(const std::string& Path, const std::string& NewName);
// The end of a rename of the item named OldName to NewName: raises with the refusal when there
// was one, else for a failing shell result with both names and the system's reason; a rename
// the shell reports as cancelled stays quiet.
void SCCheckRename(const std::string& Refusal, HRESULT Result, const std::string& OldName,
                   const std::string& NewName);
// Renames Item of Folder, the file-system item at Path (empty for an item without a path), to
// NewName, and reads the name back from the disk: a move that only changes the case may report
// success and change nothing, so such a rename goes through a spare name. Fresh receives the
// item's identifier whenever it was renamed (also on a failure half-way) and Held the name the
// disk then holds; a disk that kept another name than NewName is a failure.
HRESULT SCRenameItem(HWND Window, IShellFolder* Folder, LPCITEMIDLIST Item, const std::string& Path,
                     const std::string& NewName, TSCPidl& Fresh, std::string& Held);

HRESULT SplitAbsIdList(LPCITEMIDLIST AbsPidl, TSCIntf<IShellFolder>& Folder, TSCPidl& ParentPidl,
                       TSCPidl& ItemPidl);
HRESULT GetUIObjectOfAbsIdList(LPCITEMIDLIST AbsPidl, REFIID Iid, void** Obj);
HRESULT GetDesktopDirDropTarget(IDropTarget** Target);
// Copy, move and link as the dropped items allow them (7 when the data carry no item list).
DWORD AllowedDropEffects(IDataObject* DataObject);
void ScrollIfPossible(TWinControl* Control, int Bar, bool Down);
// Scrolls a drop target near its edges (26 pixels left and right, 20 top and bottom), at most
// every 100 ms since LastScroll.
void SCDragScroll(TWinControl* Control, POINT ClientPoint, DWORD& LastScroll);
// What a shell control keeps of a drag over it, and the calls it makes on the shell's drop
// target of the item under the pointer. Tree and list differ only in how they find that target.
class TSCDropSite {
public:
  // DragEnter: the data and key state are kept, the scroll clock starts.
  void Enter(IDataObject* Data, DWORD KeyState);
  // DragLeave and the end of a drop.
  void Leave();
  IDataObject* GetData() const { return FData.Get(); }
  DWORD GetKeyState() const { return FKeyState; }
  // What Target would do with the kept data at Point (its DragEnter and DragOver; then it is
  // left); no target does nothing, so the answer is DROPEFFECT_NONE.
  DWORD Query(IDropTarget* Target, DWORD KeyState, POINT Point, DWORD Effect) const;
  // Scrolls Control near its edges (client point) and adds DROPEFFECT_SCROLL to Effect.
  void Scroll(TWinControl* Control, POINT ClientPoint, DWORD& Effect);
  // Drops Data on Target with the buttons of the drag's start and no more than the dropped items
  // allow; Effect becomes what was done (DROPEFFECT_NONE without a target or when it refuses).
  HRESULT Drop(IDropTarget* Target, IDataObject* Data, DWORD KeyState, POINT Point, DWORD& Effect) const;

private:
  TSCIntf<IDataObject> FData;
  DWORD FKeyState = 0;
  DWORD FLastScroll = 0;
};

// Reads a folder's enumeration to the end: S_FALSE or a missing enumerator is an empty folder,
// zero items fetched ends it, a failing step raises (also one that fetched nothing), a failing
// start aborts silently.
void SCEnumerate(IShellFolder* Folder, HWND Window, DWORD Flags,
                 const std::function<void(LPITEMIDLIST)>& Each);

// The hourglass cursor for a scope, restored whatever happens.
class TSCHourglass {
public:
  TSCHourglass();
  ~TSCHourglass();
  TSCHourglass(const TSCHourglass&) = delete;
  TSCHourglass& operator=(const TSCHourglass&) = delete;

private:
  TCursor FOld;
};

// ---- detail texts -------------------------------------------------------------------------------

// Every resource text the controls show passes through this hook (unchanged by default).
extern std::function<std::string(const std::string&)> SCTranslateHook;
std::string SCResText(const char* Text);

std::string FormatKB(int64_t Size);
// Local date and time of a file time in the locale's short date and short time formats.
std::string FileTimeToLocalDateTimeText(const FILETIME& Time);
struct TSCSizeAndModified {
  std::string Size;
  std::string Modified;
};
TSCSizeAndModified SizeAndModifiedTexts(LPCITEMIDLIST AbsPidl);
TSCSizeAndModified SizeAndModifiedTexts(const std::string& Path);
std::string TypeText(LPCITEMIDLIST AbsPidl, ULONG Attributes);

// ---- default keys -------------------------------------------------------------------------------

enum TSCDefKey { dkSelectAll, dkDelete, dkCopy, dkCut, dkPaste, dkRefresh, dkRename, dkNone = -1 };
// The default key table entry of a shortcut, dkNone when it has none.
TSCDefKey SCDefaultKeyOf(TShortCut Key);

// ---- Send To ------------------------------------------------------------------------------------

struct TSCSendToEntry {
  std::string Name;
  int IconIndex;
};
// Where the Send To folder is (the user's own by default; tests point it at a scratch folder).
extern std::function<std::string()> SCSendToFolderPath;
// The entries found so far, sorted by name (reads the folder again, keeping what it had).
const std::vector<TSCSendToEntry>& SCSendToEntries();
// Forgets the entries (the library's end does it; so do tests that change the folder).
void SCFreeSendToEntries();
// Drops the data on Send To entry Index as a copy.
void SCSendToEntry(IDataObject* DataObject, int Index);

using TSCShPopupHintEvent = std::function<void(TObject* Sender, const std::string& HintText)>;

// The shell context menu a control is tracking, and the menu messages that belong to it.
class TSCShellMenuHost {
public:
  // Tracks Menu at a screen point with Owner receiving its messages; 0 when nothing was chosen.
  UINT Track(HWND Owner, HMENU Menu, IContextMenu* ContextMenu, POINT ScreenPoint);
  bool Showing() const { return bool(FShown); }
  // Handles WM_INITMENUPOPUP, WM_DRAWITEM, WM_MEASUREITEM, WM_MENUCHAR and WM_MENUSELECT after
  // the framework did; true when the message was one of them.
  bool MenuMessage(TMessage& Message, TObject* Sender, const TSCShPopupHintEvent& OnPopupHint);
  IContextMenu* GetShown() const { return FShown.Get(); }
  // For tests: remember a context menu as if one were tracked.
  void SetShown(IContextMenu* Menu);

private:
  void InitMenuPopup(TMessage& Message);
  void FillSendTo(HMENU Popup);
  bool DrawItem(TMessage& Message);
  bool MeasureItem(TMessage& Message);
  void MenuChar(TMessage& Message);
  void MenuSelect(TMessage& Message, TObject* Sender, const TSCShPopupHintEvent& OnPopupHint);

  TSCIntf<IContextMenu> FShown;
};
