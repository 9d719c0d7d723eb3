// The shell folder tree and the shell file list: the namespace from a base folder as a tree
// that fills on demand, the items of one folder in a list view, following changes on disk, and
// the user's operations on both (open, rename, verbs, context menus, drag and drop).
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/ExtCtrls.h"
#include "shell/SCChangeThread.h"
#include "shell/SCDataObjects.h"
#include "shell/SCHelpers.h"
#include "shell/SCIdLists.h"
#include "shell/SCLocator.h"
#include "shell/USCTreeList.h"

class TSCCustomShellTree;
class TSCCustomShellList;

// A change notice restarts a control's refresh timer: soon while the control has the focus, later
// otherwise. A notice the control caused itself (its own rename or drag) is swallowed once.
// A notice during the control's own drag (its items moved away) is kept for the drag's end.
inline void SCRestartRefreshTimer(TTimer* Timer, bool Focused, bool& SuppressNext, bool Dragging,
                                  bool& RefreshPending) {
  if (SuppressNext) {
    SuppressNext = false;
    return;
  }
  if (Dragging) {
    RefreshPending = true;
    return;
  }
  Timer->SetEnabled(false);
  Timer->SetInterval(Focused ? 400 : 2000);
  Timer->SetEnabled(true);
}

using TSCShAddItemEvent = std::function<void(TObject* Sender, IShellFolder* ParentFolder,
                                             LPCITEMIDLIST ParentAbsIdList, LPCITEMIDLIST ItemRelIdList,
                                             ULONG Attributes, BOOL& AllowAdd)>;

// ---- the file list --------------------------------------------------------------------------------

enum TSCShellListOption {
  ptsloAutoFill, ptsloNonFilesystemAncestors, ptsloDesignInteractive, ptsloDefaultKeyHandling,
  ptsloContextMenus, ptsloDontChangeFolder, ptsloDontGoBelowBase, ptsloDynamicRefresh,
  ptsloHideFoldersWhenLinkedToTree, ptsloOleDrag, ptsloOleDrop, ptsloFolderContextMenu,
  ptsloShowHidden
};
using TSCShellListOptions = TSet<TSCShellListOption>;
constexpr uint16_t SCShellListDefaultOptions = 7835;

// One item of the list: its PIDLs, display name and detail texts.
class TSCShListData : public TObject {
public:
  TSCShListData(TSCCustomShellList* Owner, LPITEMIDLIST RelPidl, ULONG Attributes);
  ~TSCShListData() override;
  LPCITEMIDLIST GetAbsIdList();
  LPCITEMIDLIST GetRelIdList() const { return FRel; }
  std::string GetPath();
  std::string GetFileName();
  std::string GetDisplayName();
  // The small system icon, looked up once (every repaint would ask the shell again).
  int GetIconIndex();
  ULONG GetAttributes();
  ULONG GetFillAttributes() const { return FFillAttributes; }
  bool IsFolder() { return GetAttributes() & SFGAO_FOLDER; }
  bool CanRename();
  bool IsLink();
  // Takes the PIDL; cached names and details are dropped.
  void SetRelIdList(LPITEMIDLIST Pidl);
  std::string GetDetailText(int Column);

private:
  TSCCustomShellList* FOwner;
  LPITEMIDLIST FAbs = nullptr;
  LPITEMIDLIST FRel;
  ULONG FFillAttributes;
  std::string FDisplayName;
  bool FHasDisplayName = false;
  int FIconIndex = -1;
  bool FDetailsComputed = false;
  std::string FSize, FType, FModified;
};

using TSCShListDeleteItemEvent = std::function<void(TObject* Sender, TListItem* Item, TSCShListData* Data)>;
using TSCShDblClickOpenEvent = std::function<void(TObject* Sender, bool& Handled)>;
using TSCShLvCustomDrawEvent =
    std::function<void(TObject* Sender, TSCCustomDraw* Draw, TListItem* Item, TSCShListData* Data)>;

class TSCCustomShellList : public TSCCustomListView, public ISCDropHandler {
public:
  explicit TSCCustomShellList(TComponent* AOwner);
  ~TSCCustomShellList() override;

  TSCShellLocator* GetFolder() { return FFolderLocator.get(); }
  void SetFolder(TSCShellLocator* Value) { FFolderLocator->Assign(Value); }
  const std::string& GetFileFilter() const { return FFileFilter; }
  void SetFileFilter(const std::string& Value);
  void Loaded() override;
  const std::vector<std::string>& GetMasks() const { return FMasks; }
  TSCShellListOptions GetOptions() const { return FOptions; }
  void SetOptions(TSCShellListOptions Value);
  TSCCustomShellTree* GetShellTree() const { return FTree; }
  IShellFolder* GetShellFolder() const { return FShellFolder.Get(); }
  LPCITEMIDLIST GetFolderIdList() const { return FFolderPidl.Get(); }
  int GetSortKey() const { return FSortKey; }
  bool GetDragging() const { return FDragging; }

  TSCShListData* GetItemData(TListItem* Item) const;
  TSCShListData* GetSelectedData() const;
  void Refill();
  void RefreshDiff();
  void GoUp(int Levels);
  void OpenItem(TListItem* Item);
  void OpenSelection();
  void SelectAll();
  HRESULT InvokeVerbOnSelection(const std::string& Verb);
  void InvokeVerbOnFolder(const std::string& Verb);
  void FlushPendingChange(bool AlsoTree);
  void TreeChanged(TTreeNode* Node);
  void ShowShellContextMenu(POINT Point);
  // A data object of the selected items with data; nullptr when there is none.
  TSCIntf<TSCDataObject> MakeSelectionDataObject();
  void WndProc(TMessage& Message) override;

  HRESULT DropDragEnter(IDataObject* DataObject, DWORD KeyState, POINT Point, DWORD& Effect) override;
  HRESULT DropDragOver(DWORD KeyState, POINT Point, DWORD& Effect) override;
  HRESULT DropDragLeave() override;
  HRESULT DropDrop(IDataObject* DataObject, DWORD KeyState, POINT Point, DWORD& Effect) override;

  TSCShAddItemEvent OnAddItem;
  TSCShListDeleteItemEvent OnDeleteItem;
  // A row that took a new name and stays the same item: renamed here, or elsewhere as a refresh
  // found it.
  TSCShListDeleteItemEvent OnItemRenamed;
  TSCShPopupHintEvent OnPopupHint;
  TSCShDblClickOpenEvent OnDblClickOpen;
  TSCShLvCustomDrawEvent OnCustomDrawSh;
  TSCShLvCustomDrawEvent OnCustomDrawShEx;
  TNotifyEvent OnFillComplete;
  TNotifyEvent OnFolderChanged;

protected:
  friend class TSCCustomShellTree;
  friend class TSCShListData;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void AttachSystemImages();
  void CreateWnd() override;
  void DestroyWnd() override;
  void InsertItem(TListItem* Item) override;
  void Delete(TListItem* Item) override;
  bool CanEdit(TListItem* Item) override;
  void Edit(const LVITEMA& Item) override;
  void ColClick(int Column) override;
  void GetDispInfo(TListItem* Item, LVITEMA& Request) override;
  void BeginDragItems(bool RightButton) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void PopupAtFocus(POINT Point) override;
  void PopupAt(POINT Point) override;
  TSCCustomDraw* CustomDrawDispatch(NMCUSTOMDRAW* Notification, LRESULT* Result) override;
  virtual int FilterItem(IShellFolder* Folder, LPCITEMIDLIST ParentAbsIdList, ULONG Attributes,
                         LPCITEMIDLIST ItemRelIdList);
  virtual void FillFolder(IShellFolder* Folder, LPCITEMIDLIST AbsIdList);
  virtual void BuildMaskNameSet();
  virtual bool NameInMaskSet(const std::string& Name, ULONG Attributes) const;
  virtual void FreeMaskNameSet();

private:
  bool AcceptItem(LPCITEMIDLIST ItemPidl, ULONG& Attributes);
  // AcceptItem's tests before the filter.
  bool AcceptAttributes(LPCITEMIDLIST ItemPidl, ULONG& Attributes);
  void AddNewItem(LPITEMIDLIST ItemPidl, ULONG Attributes);
  // For each of Fresh, the index in Rows of the same item, -1 for a new one; each row is
  // taken once.
  std::vector<int> MatchItems(const std::vector<LPCITEMIDLIST>& Rows, const std::vector<LPCITEMIDLIST>& Fresh) const;
  // Pairs rows left unmatched with fresh items that are the same item under another name; gives
  // the fresh items so paired.
  std::vector<size_t> MatchRenamed(const std::vector<LPCITEMIDLIST>& Rows, const std::vector<LPCITEMIDLIST>& Fresh,
                                   std::vector<int>& Match) const;
  // The refresh put off while the list was busy.
  void RunPendingRefresh();
  void BuildColumns();
  void KeepColumnWidths();
  void SortItems();
  // The folder's order of two items under the sort key (key 0 excepted).
  int CompareData(TSCShListData* A, TSCShListData* B) const;
  // Items of a fill put in the order SortItems would give them.
  // Names: each item's file name, when known.
  void SortForFill(std::vector<std::unique_ptr<TSCShListData>>& Items, const std::vector<std::string>& Names) const;
  void SetRowState(int Row, UINT Mask, UINT State);
  // The Type column's text of an item whose path is Path.
  std::string TypeTextOf(TSCShListData* Data, const std::string& Path);
  void StartWatching();
  void ChangeNotice(int Slot);
  void TimerFired(TObject* Sender);
  void FolderChanged(TObject* Sender);
  void NavigateTo(LPCITEMIDLIST Pidl);
  HRESULT ContextMenuOfSelection(TSCIntf<IContextMenu>& Menu, HMENU& Popup, UINT Flags);
  std::vector<LPCITEMIDLIST> SelectedPidls();
  TSCIntf<IDropTarget> DropTargetAt(POINT ClientPoint, TListItem*& Item);
  void SetTree(TSCCustomShellTree* Tree) { FTree = Tree; }
  DWORD EnumFlags() const;
  bool WantsDrops() const;

  std::unique_ptr<TSCShellLocator> FFolderLocator;
  TSCPidl FFolderPidl;
  TSCIntf<IShellFolder> FShellFolder;
  TSCIntf<IShellDetails> FDetails;
  std::string FFileFilter;
  std::vector<std::string> FMasks;
  // While a fill of a file-system folder runs under a filter: the masks upper-cased, as the
  // system's file search reads them. A name is matched here, not looked up in a read of a folder
  // of thousands for every mask: the system reads one folder at a time, so those reads doubled
  // the fill.
  std::vector<std::string> FMaskPatterns;
  bool FMaskActive = false;
  // The folder those masks search (with its backslash), and the short aliases of its files by
  // their upper-cased names: the search finds a file by its alias too, and the folder's items do
  // not carry it under every shell. Read in one pass, and only once a name alone matched no mask.
  std::string FMaskFolder;
  std::unordered_map<std::string, std::string> FAliases;
  bool FAliasesRead = false;
  std::string DiskAliasOf(const std::string& Name);
  // The item's file name as the filter and the sort by name read it.
  static std::string FileNameOf(IShellFolder* Folder, LPCITEMIDLIST RelPidl);
  int FilterNamed(IShellFolder* Folder, LPCITEMIDLIST ParentAbsIdList, ULONG Attributes,
                  LPCITEMIDLIST ItemRelIdList, const std::string* Name);
  // While the fill asks FilterItem about an item whose name it has read already: that item and
  // its name, so the filter need not read it again.
  LPCITEMIDLIST FKnownNameOf = nullptr;
  const std::string* FKnownName = nullptr;
  TSCShellListOptions FOptions;
  TSCCustomShellTree* FTree = nullptr;
  int FSortKey = 1;
  int FColumnMode = 0;  // 0 none yet, 1 details, 2 fixed
  bool FKeepWidths = false;
  TTimer* FTimer;
  std::unique_ptr<TChangeHandlerThread> FChangeThread;
  TSCDropRegistration FDropTarget;
  bool FDragging = false;
  bool FRefreshPending = false;
  bool FSuppressNextNotice = false;
  int FFolderChangeGuard = 0;
  // The locator moved on while the folder-change guard held its refill back: the list still
  // holds the folder it was filled with, which may be gone.
  bool FFolderStale = false;
  // The watch of the shown folder's parent: it alone sees the folder itself renamed or removed.
  int FParentSlot = -1;
  TListItem* FDragOverItem = nullptr;
  TSCDropSite FDropSite;
  TSCShellMenuHost FMenuHost;
  // What the insertion hook attaches to the next item.
  TSCShListData* FPendingData = nullptr;
  // The folder shown lies in the file system: its file-system items' paths are their parsing
  // names, which the folder gives at once (a path from the absolute PIDL costs milliseconds).
  bool FFolderInFileSystem = false;
  // Type texts of the files shown, by extension: a file's type follows its extension,
  // and a screen of one kind of file would ask the shell for the same text on every row.
  std::unordered_map<std::string, std::string> FTypeTexts;
  std::unique_ptr<TCustomImageList> FSmall, FLarge;
};

class TSCShellList : public TSCCustomShellList {
public:
  using TSCCustomShellList::TSCCustomShellList;
};

// ---- the folder tree ----------------------------------------------------------------------------

enum TSCShellTreeOption {
  ptstoAutoFill, ptstoVirtualFolders, ptstoDesignInteractive, ptstoDefaultKeyHandling,
  ptstoContextMenus, ptstoDynamicRefresh, ptstoIncludeNonFolders, ptstoOleDrag, ptstoOleDrop,
  ptstoShowHidden
};
using TSCShellTreeOptions = TSet<TSCShellTreeOption>;
constexpr uint16_t SCShellTreeDefaultOptions = 955;

class TSCShTreeData : public TObject {
public:
  TSCShTreeData(TSCCustomShellTree* Owner, TSCShTreeData* Parent, LPITEMIDLIST RelPidl);
  ~TSCShTreeData() override;
  LPCITEMIDLIST GetAbsIdList();
  LPCITEMIDLIST GetRelIdList() const { return FRel; }
  std::string GetPath();
  IShellFolder* GetFolder();
  IShellFolder* GetParentFolder();
  TSCShTreeData* GetParentData() const { return FParent; }
  bool CanRename();
  HRESULT GetDropTarget(HWND Window, IDropTarget** Target);
  // After a rename: a copy of Pidl replaces the relative PIDL; caches are dropped.
  void SetRelIdList(LPCITEMIDLIST Pidl);
  void ResetCache();
  void SetFolder(IShellFolder* Folder);

private:
  TSCCustomShellTree* FOwner;
  TSCShTreeData* FParent;
  LPITEMIDLIST FRel;
  LPITEMIDLIST FAbs = nullptr;
  bool FHasAbs = false;
  TSCIntf<IShellFolder> FFolder;
};

using TSCShTreeDeleteItemEvent = std::function<void(TObject* Sender, TTreeNode* Node, TSCShTreeData* Data)>;
using TSCShTvCustomDrawEvent =
    std::function<void(TObject* Sender, TSCCustomDraw* Draw, TTreeNode* Node, TSCShTreeData* Data)>;

class TSCCustomShellTree : public TSCCustomTreeView, public ISCDropHandler {
public:
  explicit TSCCustomShellTree(TComponent* AOwner);
  ~TSCCustomShellTree() override;

  TSCShellLocator* GetBaseFolder() { return FBaseFolder.get(); }
  void SetBaseFolder(TSCShellLocator* Value);
  TSCShellLocator* GetSelectedFolder() { return FSelectedFolder.get(); }
  TSCCustomShellList* GetShellList() const { return FShellList; }
  void SetShellList(TSCCustomShellList* Value);
  TSCShellTreeOptions GetOptions() const { return FOptions; }
  void SetOptions(TSCShellTreeOptions Value);

  TSCShTreeData* GetNodeData(TTreeNode* Node) const;
  TSCShTreeData* GetSelectedData() const;
  std::string GetSelectedPath() const;
  void SetSelectedPath(const std::string& Path);
  void SelectIdList(LPCITEMIDLIST AbsPidl);
  void FillTree();
  void Loaded() override;
  void Refresh();
  void GoUp(int Levels);
  void InvokeVerb(TTreeNode* Node, const std::string& Verb);
  void FlushPendingChange();
  void ShowShellContextMenu(TTreeNode* Node, POINT Point);
  bool GetDragging() const { return FDragging; }
  void WndProc(TMessage& Message) override;

  HRESULT DropDragEnter(IDataObject* DataObject, DWORD KeyState, POINT Point, DWORD& Effect) override;
  HRESULT DropDragOver(DWORD KeyState, POINT Point, DWORD& Effect) override;
  HRESULT DropDragLeave() override;
  HRESULT DropDrop(IDataObject* DataObject, DWORD KeyState, POINT Point, DWORD& Effect) override;

  TSCShAddItemEvent OnAddItem;
  TSCShTreeDeleteItemEvent OnDeleteItem;
  TTVChangedEvent OnInsertItem;
  TSCShPopupHintEvent OnPopupHint;
  TSCShTvCustomDrawEvent OnCustomDrawSh;
  TSCShTvCustomDrawEvent OnCustomDrawShEx;
  TNotifyEvent OnFillComplete;

protected:
  friend class TSCCustomShellList;
  friend class TSCShTreeData;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void CreateParams(TCreateParams& Params) override;
  void AutoFill();
  void AttachSystemImages();
  void Change(TTreeNode* Node) override;
  bool CanExpand(TTreeNode* Node) override;
  bool CanEdit(TTreeNode* Node) override;
  void Edit(const TVITEMA& Item) override;
  void GetImageIndex(TTreeNode* Node) override;
  void GetSelectedIndex(TTreeNode* Node) override;
  void NodeDeleting(TTreeNode* Node) override;
  void BeginDragNode(TTreeNode* Node, bool RightButton) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void NotifyHandler(TMessage& Message) override;
  void PopupAtNode(TTreeNode* Node, POINT Point) override;
  void RightClick() override;
  TSCCustomDraw* CustomDrawDispatch(NMCUSTOMDRAW* Notification, LRESULT* Result) override;
  virtual int DoAddItem(IShellFolder* ParentFolder, LPCITEMIDLIST ParentAbsIdList, ULONG Attributes,
                        LPCITEMIDLIST ItemRelIdList);
  virtual void FillNode(IShellFolder* Folder, TTreeNode* Node);
  virtual void WatchDrive(const std::string& Path);

private:
  void ScrollToShowNode(TTreeNode* Node);
  HRESULT AddItem(IShellFolder* Folder, LPCITEMIDLIST ItemPidl, TTreeNode* ParentNode,
                  LPCITEMIDLIST ParentAbsPidl);
  void SortChildren(TTreeNode* Node, IShellFolder* Folder);
  void RefreshNode(TTreeNode* Node, TTreeNode*& Remembered);
  // The child of Node whose item compares equal to Item in Folder, nullptr when none does.
  TTreeNode* ChildOf(TTreeNode* Node, IShellFolder* Folder, LPCITEMIDLIST Item);
  void StartWatching();
  void ChangeNotice();
  void SelectionTimerFired(TObject* Sender);
  void RefreshTimerFired(TObject* Sender);
  void ApplySelection(TTreeNode* Node);
  void BaseFolderChanged(TObject* Sender);
  void SelectedFolderChanged(TObject* Sender);
  DWORD EnumFlags() const;
  bool WantsDrops() const;
  TTreeNode* DropNodeAt(POINT ScreenPoint);
  TSCIntf<IDropTarget> NodeDropTarget(TTreeNode* Node);
  TSCIntf<TSCDataObject> MakeNodeDataObject(TTreeNode* Node);

  std::unique_ptr<TSCShellLocator> FBaseFolder;
  std::unique_ptr<TSCShellLocator> FSelectedFolder;
  TSCCustomShellList* FShellList = nullptr;
  TSCShellTreeOptions FOptions;
  TTimer* FSelectionTimer;
  TTimer* FRefreshTimer;
  std::unique_ptr<TChangeHandlerThread> FChangeThread;
  TSCDropRegistration FDropTarget;
  std::unique_ptr<TCustomImageList> FImageList;
  int FSelectionGuard = 0;
  bool FImmediate = false;
  bool FLoadingGuard = false;
  bool FDragging = false;
  bool FRefreshPending = false;
  bool FSuppressNextNotice = false;
  TTreeNode* FDragNode = nullptr;
  TTreeNode* FDropNode = nullptr;
  TSCDropSite FDropSite;
  TSCShellMenuHost FMenuHost;
};

class TSCShellTree : public TSCCustomShellTree {
public:
  using TSCCustomShellTree::TSCCustomShellTree;
};
