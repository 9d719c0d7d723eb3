// The shell folder tree and its interaction.
#include "shell/SCShellControls.h"

#include <algorithm>

namespace {

// Counts a guard up for a scope.
class TGuard {
public:
  // Counts rather than sets a flag, so nested scopes work: two guards take the counter from 0 to
  // 2, and the inner one's end leaves 1, which still reads as guarded. The counter must outlive
  // the guard.
  explicit TGuard(int& Counter) : FCounter(Counter) { ++FCounter; }
  ~TGuard() { --FCounter; }

private:
  int& FCounter;
};

}  // namespace

// ---- node data ----------------------------------------------------------------------------------

TSCShTreeData::TSCShTreeData(TSCCustomShellTree* Owner, TSCShTreeData* Parent, LPITEMIDLIST RelPidl)
    : FOwner(Owner), FParent(Parent), FRel(RelPidl) {}

// The node owns both lists. FAbs is a separate allocation even at the root, where it is a clone of
// FRel, so freeing both is right.
TSCShTreeData::~TSCShTreeData() {
  ShellFree(FAbs);
  ShellFree(FRel);
}

// Builds the absolute list on first use by joining the parent's absolute list and FRel, which
// recurses up to the root. The result stays owned by this node and is valid only until ResetCache
// or the destructor.
LPCITEMIDLIST TSCShTreeData::GetAbsIdList() {
  // A null FAbs is a proper answer (a root without an id list), so a separate flag tells "known to
  // be null" from "not built yet".
  if (!FHasAbs) {
    FAbs = FParent ? PidlConcat(nullptr, FParent->GetAbsIdList(), FRel)
                   : (FRel ? PidlClone(nullptr, FRel) : nullptr);
    FHasAbs = true;
  }
  return FAbs;
}

std::string TSCShTreeData::GetPath() { return PidlToPath(GetAbsIdList()); }

void TSCShTreeData::SetFolder(IShellFolder* Folder) {
  // The wrapper takes over a reference without adding one, so the caller's own reference is kept
  // intact by this AddRef.
  if (Folder) Folder->AddRef();
  FFolder = TSCIntf<IShellFolder>(Folder);
}

// Binds the folder on first use and keeps it. A failed bind leaves FFolder empty, so the result
// may be null and the next call tries again; callers have to test it.
IShellFolder* TSCShTreeData::GetFolder() {
  if (FFolder) return FFolder.Get();
  if (PidlIsEmpty(GetAbsIdList())) {
    FFolder = DesktopFolder();
  } else if (FParent) {
    IShellFolder* parent = FParent->GetFolder();
    // A child is bound through its parent's folder with its relative list; this may bind the whole
    // chain of ancestors on the way.
    if (parent && FAILED(parent->BindToObject(FRel, nullptr, IID_IShellFolder, FFolder.PutVoid()))) FFolder.Reset();
  } else {
    IShellFolder* f = nullptr;
    if (SUCCEEDED(BindToFolder(GetAbsIdList(), f))) FFolder = TSCIntf<IShellFolder>(f);
  }
  return FFolder.Get();
}

IShellFolder* TSCShTreeData::GetParentFolder() { return FParent ? FParent->GetFolder() : nullptr; }

// The root has no parent folder to ask and is refused. Otherwise the shell must report both bits:
// an item that can be renamed but is not part of the file system is refused too.
bool TSCShTreeData::CanRename() {
  IShellFolder* parent = GetParentFolder();
  if (!parent || PidlIsEmpty(GetAbsIdList())) return false;
  SFGAOF attr = 0x40000177;
  LPCITEMIDLIST one = FRel;
  if (FAILED(parent->GetAttributesOf(1, &one, &attr))) return false;
  return (attr & SFGAO_FILESYSTEM) && (attr & SFGAO_CANRENAME);
}

// Asks in three ways: a child through its parent folder, a root with an id list through that
// absolute list, and a root without one through the desktop directory. Target is null unless one
// of them fills it.
HRESULT TSCShTreeData::GetDropTarget(HWND Window, IDropTarget** Target) {
  *Target = nullptr;
  if (IShellFolder* parent = GetParentFolder()) {
    LPCITEMIDLIST one = FRel;
    return parent->GetUIObjectOf(Window, 1, &one, IID_IDropTarget, nullptr, reinterpret_cast<void**>(Target));
  }
  if (!PidlIsEmpty(GetAbsIdList()))
    return GetUIObjectOfAbsIdList(GetAbsIdList(), IID_IDropTarget, reinterpret_cast<void**>(Target));
  return GetDesktopDirDropTarget(Target);
}

// Gives the node a new identity, as after a rename. Pidl must not point to this node's own FRel or
// FAbs, since both are freed before the copy is taken. Descendants keep their old absolute lists
// until each is reset as well.
void TSCShTreeData::SetRelIdList(LPCITEMIDLIST Pidl) {
  ResetCache();
  ShellFree(FRel);
  FRel = PidlClone(nullptr, Pidl);
  GetAbsIdList();
}

void TSCShTreeData::ResetCache() {
  ShellFree(FAbs);
  FAbs = nullptr;
  FHasAbs = false;
  // A child's folder was bound from the old list and has to be bound anew. The root keeps the
  // folder it was handed through SetFolder.
  if (FParent) FFolder.Reset();
}

// ---- the tree -----------------------------------------------------------------------------------

TSCCustomShellTree::TSCCustomShellTree(TComponent* AOwner) : TSCCustomTreeView(AOwner) {
  // Each purpose has its timer: a pending selection and a pending refresh do not cancel each other.
  FSelectionTimer = new TTimer(this);
  FSelectionTimer->SetEnabled(false);
  // Half a second of rest before a selection made by keyboard reaches a linked list; Change starts
  // this timer.
  FSelectionTimer->SetInterval(500);
  FSelectionTimer->OnTimer = [this](TObject* s) { SelectionTimerFired(s); };
  FRefreshTimer = new TTimer(this);
  FRefreshTimer->SetEnabled(false);
  FRefreshTimer->OnTimer = [this](TObject* s) { RefreshTimerFired(s); };
  // Both locators report back when their folder changes: a new base refills the tree, a new
  // selected folder is searched for in it. FSelectionGuard keeps the tree's own writes from coming
  // back as such requests.
  FBaseFolder = std::make_unique<TSCShellLocator>([this](TObject* s) { BaseFolderChanged(s); });
  FSelectedFolder = std::make_unique<TSCShellLocator>([this](TObject* s) { SelectedFolderChanged(s); });
  SetShowRoot(false);
  FOptions = TSCShellTreeOptions::FromBits(SCShellTreeDefaultOptions);
  FImageList = std::make_unique<TCustomImageList>(16, 16);
  // The handle put in later belongs to the system, so this object must not destroy it.
  FImageList->SetShareImages(true);
}

// The system's icons are taken at the first fill: the shell builds its icon lists on first use,
// which costs as much as making a whole window, and a tree shows no icon before it has nodes.
void TSCCustomShellTree::AttachSystemImages() {
  // An allocated handle shows that an earlier fill has done this already.
  if (FImageList->HandleAllocated()) return;
  FImageList->SetHandle(GetSystemImageList(0));
  SetImages(FImageList.get());
}

// The window goes first, while this class's overrides still apply, so that DestroyWnd can clear
// the nodes and NodeDeleting can free their data. In a base destructor those calls would no longer
// arrive here.
TSCCustomShellTree::~TSCCustomShellTree() {
  // The linked list drops its link when it hears of this tree's end (free notification).
  if (HandleAllocated()) DestroyHandle();
  FChangeThread.reset();
  FDropTarget.Detach();
  // FImageList is destroyed right after this body, before the base class, which must not be left
  // holding a pointer to it.
  SetImages(nullptr);
}

// A tree still loading takes no drops: registering the first drop target of a process costs
// about as much as a window, which a program pays after its window shows.
bool TSCCustomShellTree::WantsDrops() const {
  const TComponentState state = GetComponentState();
  return FOptions.Contains(ptstoOleDrop) && !state.Contains(csDesigning) && !state.Contains(csLoading);
}

// FillNode and RefreshNode must enumerate with the same flags: otherwise a refresh would take
// nodes of the first reading for vanished, or add ones that were left out.
DWORD TSCCustomShellTree::EnumFlags() const {
  return SHCONTF_FOLDERS | (FOptions.Contains(ptstoIncludeNonFolders) ? SHCONTF_NONFOLDERS : 0) |
         (FOptions.Contains(ptstoShowHidden) ? SHCONTF_INCLUDEHIDDEN : 0);
}

void TSCCustomShellTree::CreateParams(TCreateParams& Params) {
  TSCCustomTreeView::CreateParams(Params);
  // The control's drag notices stay on if either OLE dragging or automatic dragging wants them.
  // SetOptions applies the same rule to a window that exists already.
  if (!FOptions.Contains(ptstoOleDrag) && GetDragMode() != dmAutomatic) Params.Style |= TVS_DISABLEDRAGDROP;
}

void TSCCustomShellTree::CreateWnd() {
  TSCCustomTreeView::CreateWnd();
  // If registration is to be tried again, SC_DROP_RETRY arrives in WndProc, which calls Retry.
  FDropTarget.SetOrRetry(FHandle, this, WantsDrops());
  AutoFill();
}

// A tree still loading fills once, at the end of its loading, with the folders it was given.
void TSCCustomShellTree::Loaded() {
  TSCCustomTreeView::Loaded();
  // A window created during loading was refused drops by WantsDrops, so the question is put again
  // now that loading is over.
  if (HandleAllocated()) FDropTarget.SetOrRetry(FHandle, this, WantsDrops());
  AutoFill();
}

// Called from both CreateWnd and Loaded, and whichever comes last does the work: a window made
// during loading is filled by Loaded, one made afterwards by CreateWnd.
void TSCCustomShellTree::AutoFill() {
  if (!HandleAllocated() || GetComponentState().Contains(csLoading) || !FOptions.Contains(ptstoAutoFill)) return;
  FillTree();
  if (FShellList) FShellList->SetFolder(FSelectedFolder.get());
}

void TSCCustomShellTree::DestroyWnd() {
  {
    // Clearing the nodes can move the selection. Under the guard Change neither starts the timer
    // nor tells the linked list.
    TGuard guard(FSelectionGuard);
    // Drops, watch and timers are all stopped before the nodes go, and while FHandle is still
    // valid, so nothing reaches a half-emptied tree.
    FDropTarget.Set(FHandle, this, false);
    FChangeThread.reset();
    FSelectionTimer->SetEnabled(false);
    FRefreshTimer->SetEnabled(false);
    FNodes.Clear();
  }
  TSCCustomTreeView::DestroyWnd();
}

// Acts at once on drops, dragging and watching only. Options that steer the enumeration, such as
// ptstoShowHidden, take effect at the next fill or refresh.
void TSCCustomShellTree::SetOptions(TSCShellTreeOptions Value) {
  TSCShellTreeOptions old = FOptions;
  FOptions = Value;
  if (!HandleAllocated()) return;
  // Exclusive or leaves the options that differ: old bits 0110 and new bits 0011 give 0101, so the
  // one set in both is not handled again.
  TSCShellTreeOptions changed = TSCShellTreeOptions::FromBits(old.Bits() ^ Value.Bits());
  if (changed.Contains(ptstoOleDrop)) FDropTarget.SetOrRetry(FHandle, this, WantsDrops());
  SetWindowStyleBits(FHandle, TVS_DISABLEDRAGDROP,
                     !Value.Contains(ptstoOleDrag) && GetDragMode() != dmAutomatic);
  if (changed.Contains(ptstoDynamicRefresh) && !GetComponentState().Contains(csDesigning)) {
    if (Value.Contains(ptstoDynamicRefresh)) StartWatching();
    else if (FChangeThread) FChangeThread->RemoveAll();
  }
}

TSCShTreeData* TSCCustomShellTree::GetNodeData(TTreeNode* Node) const {
  return Node ? static_cast<TSCShTreeData*>(Node->GetData()) : nullptr;
}

TSCShTreeData* TSCCustomShellTree::GetSelectedData() const { return GetNodeData(GetSelected()); }

std::string TSCCustomShellTree::GetSelectedPath() const {
  TSCShTreeData* d = GetSelectedData();
  return d ? d->GetPath() : std::string();
}

void TSCCustomShellTree::SetSelectedPath(const std::string& Path) {
  // Only the locator is written; its change callback, SelectedFolderChanged, then moves the
  // selection. While the guard is up the request is dropped, not queued.
  if (FSelectionGuard == 0) FSelectedFolder->SetPath(Path);
}

void TSCCustomShellTree::SetShellList(TSCCustomShellList* Value) {
  if (FShellList == Value) return;
  // The old list is unlinked on both sides before the new one is stored, so that it no longer
  // answers to this tree.
  if (FShellList) {
    FShellList->SetTree(nullptr);
    FShellList->RemoveFreeNotification(this);
  }
  FShellList = Value;
  if (Value) {
    // Either side may go first: the one left hears of it and drops the link.
    Value->FreeNotification(this);
    Value->SetTree(this);
    Value->SetFolder(FSelectedFolder.get());
  }
}

void TSCCustomShellTree::Notification(TComponent* AComponent, TOperation Operation) {
  TSCCustomTreeView::Notification(AComponent, Operation);
  // The list is being destroyed, so the link is just forgotten; SetShellList would still call into
  // it.
  if (Operation == opRemove && AComponent && AComponent == FShellList) FShellList = nullptr;
}

void TSCCustomShellTree::SetBaseFolder(TSCShellLocator* Value) {
  if (GetComponentState().Contains(csLoading)) return;
  FBaseFolder->Assign(Value);
}

void TSCCustomShellTree::BaseFolderChanged(TObject*) {
  {
    // Clearing the locator would otherwise start a search in the old nodes. It comes before the
    // fill, so the old selection is not looked for beneath the new base.
    TGuard guard(FSelectionGuard);
    FSelectedFolder->Clear();
  }
  if (FOptions.Contains(ptstoAutoFill) && HandleAllocated()) {
    FImmediate = true;
    FillTree();
  }
}

void TSCCustomShellTree::SelectedFolderChanged(TObject*) {
  // Handles changes from outside. When ApplySelection or Change writes the locator itself, the
  // guard is up and the round trip ends here.
  if (FSelectionGuard == 0 && HandleAllocated()) SelectIdList(FSelectedFolder->GetAbsIdList());
}

// ---- filling ------------------------------------------------------------------------------------

void TSCCustomShellTree::FillTree() {
  if (GetComponentState().Contains(csLoading)) return;
  // A drag or a label edit depends on nodes that a fill would delete. The wish is noted, and
  // BeginDragNode or Edit takes it up at its end.
  if (FDragging || IsEditing()) {
    FRefreshPending = true;
    return;
  }
  TSCHourglass hourglass;
  AttachSystemImages();
  {
    // Emptying the tree is not a choice by the user: without the guard the list would be told of
    // selections that are about to vanish.
    TGuard guard(FSelectionGuard);
    SetSelected(nullptr);
    FNodes.Clear();
  }
  IShellFolder* f = nullptr;
  CheckShellResult(BindToFolder(FBaseFolder->GetAbsIdList(), f));
  // From here the wrapper releases the folder, also when filling throws. The root's data takes a
  // reference of its own in SetFolder.
  TSCIntf<IShellFolder> folder(f);
  // EAbort ends the reading quietly and the tree goes on with the nodes it has; other exceptions
  // pass to the caller.
  try {
    FillNode(f, nullptr);
  } catch (const EAbort&) {
  }
  // The selection after a fill is applied without the half-second delay. It is lowered below, as
  // selecting may bring no change that would use it up.
  FImmediate = true;
  if (FSelectedFolder->GetAbsIdList()) SelectIdList(FSelectedFolder->GetAbsIdList());
  else if (TTreeNode* first = FNodes.GetFirstNode()) SetSelected(first);
  FImmediate = false;
  // Runs after each fill; StartWatching drops the earlier watches first, so they do not pile up.
  if (FOptions.Contains(ptstoDynamicRefresh) && !GetComponentState().Contains(csDesigning)) StartWatching();
}

// Lets OnAddItem veto an item: without a handler, or when it leaves allow set, the answer is -1
// (add), otherwise 0 (leave out).
int TSCCustomShellTree::DoAddItem(IShellFolder* ParentFolder, LPCITEMIDLIST ParentAbsIdList, ULONG Attributes,
                                  LPCITEMIDLIST ItemRelIdList) {
  BOOL allow = TRUE;
  if (OnAddItem) OnAddItem(this, ParentFolder, ParentAbsIdList, ItemRelIdList, Attributes, allow);
  return allow ? -1 : 0;
}

// S_OK does not mean that a node was made: items left out by the options or by OnAddItem return it
// too. Only a failed attribute query is an error, which the callers raise through
// CheckShellResult.
HRESULT TSCCustomShellTree::AddItem(IShellFolder* Folder, LPCITEMIDLIST ItemPidl, TTreeNode* ParentNode,
                                    LPCITEMIDLIST ParentAbsPidl) {
  SFGAOF attr = 0xF20B0000;
  HRESULT hr = Folder->GetAttributesOf(1, &ItemPidl, &attr);
  if (FAILED(hr)) return hr;
  // Without ptstoVirtualFolders an item must be in the file system or lead to something that is.
  if (!FOptions.Contains(ptstoVirtualFolders) && !(attr & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR))) return S_OK;
  if (DoAddItem(Folder, ParentAbsPidl, attr, ItemPidl) == 0) return S_OK;
  std::string caption = GetDisplayNameOrReport(Folder, ItemPidl, 1);
  // The node gets its own copy of the list, since the caller keeps and later frees the one passed
  // in.
  auto data = std::make_unique<TSCShTreeData>(this, GetNodeData(ParentNode), PidlClone(nullptr, ItemPidl));
  TTreeNode* node = FNodes.AddChildObject(ParentNode, caption, data.release());
  // Decides on the expand button without reading the folder. A folder holding only files has
  // SFGAO_FOLDER but not SFGAO_HASSUBFOLDER: it gets a button when files are shown and none when
  // only folders are. FillNode removes a button that proves wrong.
  bool children = FOptions.Contains(ptstoIncludeNonFolders)
                      ? (attr & (SFGAO_HASSUBFOLDER | SFGAO_FOLDER)) != 0
                      : (attr & SFGAO_HASSUBFOLDER) && (attr & SFGAO_FOLDER);
  node->SetHasChildren(children);
  // An item both shared and a link shows the share overlay only.
  if (attr & SFGAO_SHARE) node->SetOverlayIndex(0);
  else if (attr & SFGAO_LINK) node->SetOverlayIndex(1);
  if (attr & SFGAO_GHOSTED) node->SetCut(true);
  if (OnInsertItem) OnInsertItem(this, node);
  return S_OK;
}

// Folder must be the folder of Node itself, because the children's lists are relative to it. The
// shell decides the order; a failed comparison counts as equal.
void TSCCustomShellTree::SortChildren(TTreeNode* Node, IShellFolder* Folder) {
  if (!Node || !Folder) return;
  Node->CustomSort([&](TTreeNode* a, TTreeNode* b) {
    TSCShTreeData* da = GetNodeData(a);
    TSCShTreeData* db = GetNodeData(b);
    if (!da || !db) return 0;
    HRESULT hr = Folder->CompareIDs(0, da->GetRelIdList(), db->GetRelIdList());
    return FAILED(hr) ? 0 : CompareIdsOrder(hr);
  });
}

// Reads one level. With a null Node it first makes the root from FBaseFolder, then reads the
// children beneath it; with a node it only adds the children. It does not look for existing ones,
// so Node has to be childless.
void TSCCustomShellTree::FillNode(IShellFolder* Folder, TTreeNode* Node) {
  if (!ShellMalloc()) RaiseShellError(E_OUTOFMEMORY);
  LPCITEMIDLIST parentAbs;
  if (!Node) {
    LPCITEMIDLIST base = FBaseFolder->GetAbsIdList();
    LPITEMIDLIST abs = PidlIsEmpty(base) ? nullptr : PidlClone(nullptr, base);
    std::string caption;
    TSCIdListArray items(abs);
    // With no item or one, the name is asked for without a parent folder. A longer list is named
    // by its last item within its parent: with three items, GetItem(2). If the parent can't be
    // bound the caption stays empty.
    if (items.GetCount() <= 1) {
      static const USHORT empty = 0;
      caption = GetDisplayNameOrReport(nullptr, abs ? abs : reinterpret_cast<LPCITEMIDLIST>(&empty), 1);
    } else {
      IShellFolder* parent = nullptr;
      if (SUCCEEDED(BindToFolder(items.GetPrefix(1), parent)) && parent) {
        TSCIntf<IShellFolder> hold(parent);
        caption = GetDisplayNameOrReport(parent, items.GetItem(items.GetCount() - 1), 1);
      }
    }
    // The data now owns abs and frees it with the node; it must not be freed here.
    auto data = std::make_unique<TSCShTreeData>(this, nullptr, abs);
    data->SetFolder(Folder);
    Node = FNodes.AddChildObject(nullptr, caption, data.get());
    // Ownership is given up only once the node exists: if AddChildObject throws, the data is still
    // freed.
    TSCShTreeData* d = data.release();
    // A lone zero terminator is an empty id list, which names the desktop; the icon lookup gets
    // this instead of a null pointer.
    static const USHORT empty = 0;
    LPCITEMIDLIST forIcon = d->GetAbsIdList() ? d->GetAbsIdList() : reinterpret_cast<LPCITEMIDLIST>(&empty);
    Node->SetImageIndex(GetItemIconIndex(forIcon, SHGFI_SMALLICON));
    Node->SetSelectedIndex(GetItemIconIndex(forIcon, SHGFI_SMALLICON | SHGFI_OPENICON));
  }
  parentAbs = GetNodeData(Node)->GetAbsIdList();
  // While the flag is up CanExpand refuses and Change only records the folder. The former value is
  // put back rather than false, so that a fill inside another does not lift the outer one's
  // protection.
  bool wasLoading = FLoadingGuard;
  FLoadingGuard = true;
  try {
    Node->SetHasChildren(true);
    SCEnumerate(Folder, GetActiveWindow(), EnumFlags(), [&](LPITEMIDLIST pidl) {
      // Each enumerated list belongs to this callback. The holder frees it even when the check
      // below throws, and AddItem has made its own copy.
      TSCPidl hold(pidl);
      CheckShellResult(AddItem(Folder, pidl, Node, parentAbs));
    });
  } catch (...) {
    FLoadingGuard = wasLoading;
    throw;
  }
  FLoadingGuard = wasLoading;
  // The button was put on before reading; an empty folder loses it here.
  if (!Node->GetFirstChild()) Node->SetHasChildren(false);
  SortChildren(Node, Folder);
  // Only the root opens by itself. This needs FLoadingGuard lowered first, as CanExpand turns down
  // an expansion during loading.
  if (!Node->GetParent()) Node->Expand(false);
  if (OnFillComplete) OnFillComplete(this);
}

// Levels are read on demand: a node marked as having children but holding none is filled as it
// opens. After a cancelled reading it still opens, with what was read so far.
bool TSCCustomShellTree::CanExpand(TTreeNode* Node) {
  if (FLoadingGuard) return false;
  if (!TSCCustomTreeView::CanExpand(Node)) return false;
  TSCShTreeData* data = GetNodeData(Node);
  if (data && !Node->GetFirstChild() && Node->GetHasChildren()) {
    TSCHourglass hourglass;
    try {
      if (IShellFolder* folder = data->GetFolder()) FillNode(folder, Node);
    } catch (const EAbort&) {
    }
  }
  return true;
}

void TSCCustomShellTree::GetImageIndex(TTreeNode* Node) {
  TSCShTreeData* d = GetNodeData(Node);
  // Index 0 stands for "not looked up yet", so a node's icon is fetched when it is first needed,
  // not while filling. The open icon below works in the same way.
  if (d && Node->GetImageIndex() == 0) Node->SetImageIndex(GetItemIconIndex(d->GetAbsIdList(), SHGFI_SMALLICON));
  TSCCustomTreeView::GetImageIndex(Node);
}

void TSCCustomShellTree::GetSelectedIndex(TTreeNode* Node) {
  TSCShTreeData* d = GetNodeData(Node);
  if (d && Node->GetSelectedIndex() == 0)
    Node->SetSelectedIndex(GetItemIconIndex(d->GetAbsIdList(), SHGFI_SMALLICON | SHGFI_OPENICON));
  TSCCustomTreeView::GetSelectedIndex(Node);
}

void TSCCustomShellTree::NodeDeleting(TTreeNode* Node) {
  // Takes the data back from the node, to be freed when this method returns. OnDeleteItem
  // therefore still sees it whole, but must not keep the pointer.
  std::unique_ptr<TSCShTreeData> data(GetNodeData(Node));
  // A refresh may delete a node that a drag still refers to, so both pointers are cleared with it.
  if (Node == FDragNode) FDragNode = nullptr;
  if (Node == FDropNode) FDropNode = nullptr;
  if (OnDeleteItem && EventsAllowed()) OnDeleteItem(this, Node, data.get());
  Node->SetData(nullptr);
}

// ---- selection ----------------------------------------------------------------------------------

void TSCCustomShellTree::ApplySelection(TTreeNode* Node) {
  TSCShTreeData* data = GetNodeData(Node);
  if (!data) return;
  // The locator's callback would select the same folder again, and the list may answer the tree;
  // the guard stops both. Callers need not raise it themselves.
  TGuard guard(FSelectionGuard);
  FSelectedFolder->SetIdList(data->GetAbsIdList());
  if (FShellList) FShellList->TreeChanged(Node);
}

// Every selection change ends in one of three ways: under a guard the folder is only recorded,
// with FImmediate or no linked list it is applied now, and otherwise it waits for the timer.
void TSCCustomShellTree::Change(TTreeNode* Node) {
  if (FSelectionGuard > 0 || FLoadingGuard) {
    if (TSCShTreeData* data = GetNodeData(Node)) {
      TGuard guard(FSelectionGuard);
      FSelectedFolder->SetIdList(data->GetAbsIdList());
    }
    return;
  }
  TSCCustomTreeView::Change(Node);
  if (!GetNodeData(Node)) return;
  if (FImmediate || !FShellList) {
    // The flag holds for one change only; the next move by keyboard waits again.
    FImmediate = false;
    FSelectionTimer->SetEnabled(false);
    ApplySelection(Node);
  } else {
    // Off and on again restarts the count. Moves at 0, 200 and 400 ms thus reach the list once, at
    // about 900 ms, and the folders in between are not read.
    FSelectionTimer->SetEnabled(false);
    FSelectionTimer->SetInterval(500);
    FSelectionTimer->SetEnabled(true);
  }
}

void TSCCustomShellTree::SelectionTimerFired(TObject*) {
  // The timer would repeat, so it is switched off first. The node selected now is used, which may
  // differ from the one that started it.
  FSelectionTimer->SetEnabled(false);
  ApplySelection(GetSelected());
}

// Does at once what the timers still hold back, for callers that need the final state. The
// selection goes first, so a refresh starts from the folder really chosen.
void TSCCustomShellTree::FlushPendingChange() {
  if (FSelectionTimer->GetEnabled()) SelectionTimerFired(FSelectionTimer);
  if (FRefreshTimer->GetEnabled()) RefreshTimerFired(FRefreshTimer);
}

// Compares through the shell, since two lists of different bytes can name the same item. It looks
// only at children already read; null can also mean that Node was not opened yet.
TTreeNode* TSCCustomShellTree::ChildOf(TTreeNode* Node, IShellFolder* Folder, LPCITEMIDLIST Item) {
  for (TTreeNode* c = Node->GetFirstChild(); c; c = c->GetNextSibling()) {
    TSCShTreeData* d = GetNodeData(c);
    if (!d) continue;
    HRESULT hr = Folder->CompareIDs(0, d->GetRelIdList(), Item);
    if (SUCCEEDED(hr) && CompareIdsOrder(hr) == 0) return c;
  }
  return nullptr;
}

// Walks down from the root, one level per item, opening levels as it goes. AbsPidl is taken to lie
// beneath the base folder. If a level is not found, the deepest node reached is selected instead.
void TSCCustomShellTree::SelectIdList(LPCITEMIDLIST AbsPidl) {
  if (FSelectionGuard > 0 || !HandleAllocated()) return;
  TTreeNode* root = FNodes.GetFirstNode();
  if (!root) return;
  FImmediate = true;
  FNodes.BeginUpdate();
  try {
    TSCIdListArray base(FBaseFolder->GetAbsIdList()), target(AbsPidl);
    TTreeNode* node = root;
    if (target.GetCount() > base.GetCount()) {
      root->Expand(false);
      // Such a list shows no folders, so the target itself is opened too and its subfolders can be
      // seen in the tree.
      bool hideFolders = FShellList && FShellList->GetOptions().Contains(ptsloHideFoldersWhenLinkedToTree);
      // The base's own items are skipped, as the root stands for them. With 2 in the base and 5 in
      // the target, i runs over 2, 3 and 4; the nodes for 2 and 3 are opened, the last only with
      // hideFolders.
      for (int i = base.GetCount(); i < target.GetCount(); ++i) {
        IShellFolder* folder = GetNodeData(node)->GetFolder();
        if (!folder) break;
        LPITEMIDLIST item = target.GetItem(i);
        TTreeNode* match = ChildOf(node, folder, item);
        if (!match) {
          // A folder made since this level was read (its change notice may still be due, or
          // never come): read the level again before giving up.
          TTreeNode* keep = node;
          // Passing the node as the remembered one makes RefreshNode read it even when it has no
          // children yet; otherwise it would return at once.
          RefreshNode(node, keep);
          match = node == keep ? ChildOf(node, folder, item) : nullptr;
        }
        if (!match) break;
        node = match;
        if (i < target.GetCount() - 1 || hideFolders) node->Expand(false);
      }
    } else if (target.GetCount() > 0) {
      root->Expand(false);
    }
    // This runs Change, which sees FImmediate and applies the folder without delay.
    node->SetSelected(true);
    node->MakeVisible();
    ScrollToShowNode(node);
  } catch (...) {
    FImmediate = false;
    FNodes.EndUpdate();
    throw;
  }
  // A node that was selected already makes no change: the flag must not outlive this call.
  FImmediate = false;
  FNodes.EndUpdate();
}

// Sideways no further than the node's icon needs: a long label must not scroll the buttons and
// icons of the levels above out of sight.
void TSCCustomShellTree::ScrollToShowNode(TTreeNode* Node) {
  if (!HandleAllocated()) return;
  const RECT label = Node->DisplayRect(true);
  RECT client;
  ::GetClientRect(FHandle, &client);
  const int left = label.left + GetScrollPos(FHandle, SB_HORZ);  // at no sideways scroll
  // With a client width of 200, a label at 100 needs no scrolling (124 fits), so the position is
  // 0. A label at 300 does not fit, and 276 puts it 24 pixels from the left edge, leaving room for
  // the icon.
  const int want = left + 24 <= client.right ? 0 : std::max(left - 24, 0);
  if (GetScrollPos(FHandle, SB_HORZ) != want) SendMessageA(FHandle, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, want), 0);
}

void TSCCustomShellTree::GoUp(int Levels) {
  TTreeNode* node = GetSelected();
  if (!node) return;
  // Stops at the root when Levels is larger than the depth.
  for (int i = 0; i < Levels && node->GetParent(); ++i) node = node->GetParent();
  FImmediate = true;
  node->SetSelected(true);
  // If the root was selected already no change came, and the flag would wrongly speed up the next
  // one.
  FImmediate = false;
}

// ---- refresh ------------------------------------------------------------------------------------

void TSCCustomShellTree::Refresh() {
  if (FDragging || IsEditing()) {
    FRefreshPending = true;
    return;
  }
  // Without a root there is nothing to compare with, so the tree is built from the start.
  if (!FNodes.GetFirstNode()) return FillTree();
  TSCHourglass hourglass;
  FNodes.BeginUpdate();
  // Kept only to be compared by address. The node may be deleted below, so it must not be used
  // through this pointer.
  TTreeNode* const selected = GetSelected();
  TTreeNode* remembered = selected;
  try {
    {
      // Nodes are about to be deleted; with nothing selected, and under the guard, no passing
      // selection reaches the list.
      TGuard guard(FSelectionGuard);
      SetSelected(nullptr);
    }
    // Moves remembered up to the surviving parent if the selected folder has vanished, which the
    // test below recognises by the changed pointer.
    RefreshNode(FNodes.GetFirstNode(), remembered);
    if (remembered && remembered == selected) {
      // The folder stays selected: that is no new selection, and the list and whoever follows
      // the tree keep what they show.
      TGuard guard(FSelectionGuard);
      remembered->SetSelected(true);
    } else if (remembered) {
      FImmediate = true;
      remembered->SetSelected(true);
      FImmediate = false;
    }
  } catch (...) {
    FImmediate = false;
    FNodes.EndUpdate();
    throw;
  }
  FNodes.EndUpdate();
}

// Compares one level with the disk, deletes and adds nodes, then goes into the children. Nodes
// that stay keep their expanded state and data. Remembered is moved to Node when it lies in a
// branch that is deleted.
void TSCCustomShellTree::RefreshNode(TTreeNode* Node, TTreeNode*& Remembered) {
  // A level never read is left for CanExpand, which keeps a refresh from reading the whole disk.
  // The remembered node is the exception.
  if (!Node->GetFirstChild() && Node != Remembered) return;
  TSCShTreeData* data = GetNodeData(Node);
  IShellFolder* folder = data ? data->GetFolder() : nullptr;
  if (!folder) return;
  // What is on disk now: children missing from it vanished, even when the shell still gives
  // attributes for their old identifiers.
  TSCPidlList present;
  // The list finds and sorts entries through this folder, so it is set before anything is added.
  present.SetFolder(folder);
  present.SetAllocator(ShellMalloc());
  present.SetDuplicates(0);
  present.SetSorted(true);
  try {
    SCEnumerate(folder, FHandle, EnumFlags(), [&](LPITEMIDLIST p) {
      // Add hands the list over to present; one found there already has no owner and is freed at
      // once.
      if (present.IndexOf(p) >= 0) ShellFree(p);
      else present.Add(p);
    });
  } catch (const EAbort&) {
    // An incomplete reading would make the remaining children look vanished, so a cancelled one
    // changes nothing.
    return;
  }
  std::vector<bool> known(size_t(present.GetCount()), false);
  for (TTreeNode* c = Node->GetFirstChild(); c;) {
    // Taken before the child may be deleted.
    TTreeNode* next = c->GetNextSibling();
    TSCShTreeData* d = GetNodeData(c);
    int at = d ? present.IndexOf(d->GetRelIdList()) : -1;
    if (at < 0) {
      // If C:\A\B is selected and A is gone, the selection moves to C:. This must happen before
      // Delete, while the ancestry can still be asked for.
      if (Remembered && (Remembered == c || Remembered->HasAsParent(c))) Remembered = Node;
      c->Delete();
    } else {
      known[size_t(at)] = true;
      SFGAOF attr = 0xF3000000;
      LPCITEMIDLIST rel = d->GetRelIdList();
      // A childless folder may have gained its first subfolder since it was read, and needs its
      // button now.
      if (!c->GetFirstChild() && SUCCEEDED(folder->GetAttributesOf(1, &rel, &attr)) &&
          (attr & SFGAO_HASSUBFOLDER) && (attr & SFGAO_FOLDER))
        c->SetHasChildren(true);
    }
    c = next;
  }
  bool added = false;
  // Entries no child matched are new. The flags in known use the positions in present, so present
  // must not change between the two loops.
  for (int i = 0; i < present.GetCount(); ++i) {
    if (known[size_t(i)]) continue;
    CheckShellResult(AddItem(folder, present.GetIdLists(i), Node, data->GetAbsIdList()));
    added = true;
  }
  if (added) SortChildren(Node, folder);
  if (!Node->GetFirstChild()) Node->SetHasChildren(false);
  // Nodes just added have no children and return at once, so only levels already read are read
  // again.
  for (TTreeNode* c = Node->GetFirstChild(); c; c = c->GetNextSibling()) RefreshNode(c, Remembered);
}

void TSCCustomShellTree::StartWatching() {
  if (!FChangeThread) FChangeThread = std::make_unique<TChangeHandlerThread>(GetHandle(), SC_CHANGE_NOTICE);
  // Old watches go first: this runs after each fill, and the filter depends on options that may
  // have changed.
  FChangeThread->RemoveAll();
  DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit i stands for the letter 'A' + i, so bit 2 is C:. Drives of other types, such as
    // removable and CD drives, are not watched.
    if (!(drives & (1u << i))) continue;
    std::string root = "?:\\";
    root[0] = char('A' + i);
    UINT type = GetDriveTypeA(root.c_str());
    if (type == DRIVE_FIXED || type == DRIVE_REMOTE || type == DRIVE_RAMDISK) WatchDrive(root);
  }
}

void TSCCustomShellTree::WatchDrive(const std::string& Path) {
  if (!FChangeThread) return;
  int slot;
  // File names matter only when files are shown as nodes; otherwise changes to files would cause
  // needless refreshes.
  DWORD filter = FOptions.Contains(ptstoIncludeNonFolders)
                     ? FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME
                     : FILE_NOTIFY_CHANGE_DIR_NAME;
  FChangeThread->AddWatch(IncludeTrailingChar(ExtractFileDrive(Path), '\\'), filter, slot, true);
}

// Runs for each notice of the drive watch. Nothing is read here: the reading is left to
// RefreshTimerFired.
void TSCCustomShellTree::ChangeNotice() {
  SCRestartRefreshTimer(FRefreshTimer, Focused(), FSuppressNextNotice, FDragging, FRefreshPending);
}

void TSCCustomShellTree::RefreshTimerFired(TObject*) {
  FRefreshTimer->SetEnabled(false);
  Refresh();
}

// ---- rename, keys, verbs ------------------------------------------------------------------------

bool TSCCustomShellTree::CanEdit(TTreeNode* Node) {
  TSCShTreeData* data = GetNodeData(Node);
  if (!data) return TSCCustomTreeView::CanEdit(Node);
  return data->CanRename() && TSCCustomTreeView::CanEdit(Node) && !GetComponentState().Contains(csDesigning);
}

void TSCCustomShellTree::Edit(const TVITEMA& Item) {
  TTreeNode* node = FNodes.GetNode(Item.hItem);
  TSCShTreeData* data = GetNodeData(node);
  if (!data) return TSCCustomTreeView::Edit(Item);
  std::string text = Item.pszText ? Item.pszText : "";
  // Read before the rename, since afterwards the node's path is the new one; the message at the
  // end still needs the old name.
  const std::string oldPath = data->GetPath();
  // Names the shell refuses without saying why never reach it.
  const std::string refusal = Item.pszText ? SCRenameRefusal(oldPath, text) : std::string();
  HRESULT failure = S_OK;
  if (Item.pszText && refusal.empty()) {
    TSCHourglass hourglass;
    IShellFolder* parent = data->GetParentFolder();
    // Raised before the rename, because the watch may report it at any time. It is lowered again
    // below if nothing was renamed.
    FSuppressNextNotice = true;
    TSCPidl fresh;
    std::string held;
    failure = parent ? SCRenameItem(FHandle, parent, data->GetRelIdList(), oldPath, text, fresh, held) : E_FAIL;
    if (fresh) {
      // Everything below the node has cached absolute lists that contain the old name. GetNext
      // goes on through the tree in order, so the loop ends at the first node outside this branch.
      for (TTreeNode* n = node->GetFirstChild(); n && n->HasAsParent(node); n = n->GetNext())
        if (TSCShTreeData* d = GetNodeData(n)) d->ResetCache();
      data->SetRelIdList(fresh.Get());
      node->SetText(held);
      // The same folder has only changed its name: the locator and the list get the new id list
      // without a new selection being made.
      TGuard guard(FSelectionGuard);
      FSelectedFolder->SetIdList(data->GetAbsIdList());
      if (FShellList) FShellList->GetFolder()->SetIdList(data->GetAbsIdList());
    } else {
      FSuppressNextNotice = false;
    }
  }
  if (FRefreshPending) {
    // Lowered before the call, as Refresh raises it again if it has to be put off once more.
    FRefreshPending = false;
    Refresh();
  }
  std::string s = text;
  if (OnEdited) OnEdited(this, node, s);
  // The user learns why the name stayed.
  SCCheckRename(refusal, failure, oldPath.empty() ? node->GetText() : ExtractFileName(oldPath), text);
}

void TSCCustomShellTree::InvokeVerb(TTreeNode* Node, const std::string& Verb) {
  TSCShTreeData* data = GetNodeData(Node);
  // The root is left alone, and a null Node is fine: KeyDown passes the selection without testing
  // it.
  if (!data || !Node->GetParent()) return;
  IShellFolder* parent = data->GetParentFolder();
  if (!parent) return;
  TSCIntf<IContextMenu> cm;
  LPCITEMIDLIST rel = data->GetRelIdList();
  CheckShellResult(parent->GetUIObjectOf(FHandle, 1, &rel, IID_IContextMenu, nullptr, cm.PutVoid()));
  CheckCommandResult(InvokeMenuCommand(FHandle, cm.Get(), Verb));
  // The drive watch may never tell of a folder this tree moved or sent away itself.
  Refresh();
}

void TSCCustomShellTree::KeyDown(WORD& Key, TShiftState Shift) {
  // The inherited handling goes first and may set Key to 0 to show that it has used the key.
  TSCCustomTreeView::KeyDown(Key, Shift);
  if (!Key || !FOptions.Contains(ptstoDefaultKeyHandling) || IsEditing() ||
      GetComponentState().Contains(csDesigning))
    return;
  TTreeNode* node = GetSelected();
  switch (SCDefaultKeyOf(ShortCut(Key, Shift))) {
    case dkRename:
      if (node) node->EditText();
      break;
    case dkRefresh: Refresh(); break;
    case dkDelete: InvokeVerb(node, "delete"); break;
    case dkCut: InvokeVerb(node, "cut"); break;
    case dkCopy: InvokeVerb(node, "copy"); break;
    case dkPaste: InvokeVerb(node, "paste"); break;
    default: return;
  }
  // Marks the key as used. Keys without a default action return above and keep their value.
  Key = 0;
}

// ---- context menu -------------------------------------------------------------------------------

void TSCCustomShellTree::RightClick() {
  if (!FOptions.Contains(ptstoContextMenus) || GetComponentState().Contains(csDesigning))
    return TSCCustomTreeView::RightClick();
  POINT p;
  GetCursorPos(&p);
  p = ScreenToClient(p);
  if (TTreeNode* node = GetNodeAt(p.x, p.y)) {
    FPopupShown = true;
    ShowShellContextMenu(node, p);
  }
}

void TSCCustomShellTree::PopupAtNode(TTreeNode* Node, POINT Point) {
  if (FOptions.Contains(ptstoContextMenus) && !GetComponentState().Contains(csDesigning) && Node)
    return ShowShellContextMenu(Node, Point);
  TSCCustomTreeView::PopupAtNode(Node, Point);
}

// Describes the node to the shell as its parent's absolute list plus its own relative one. The
// root has no parent and gives an empty result, which callers must test.
TSCIntf<TSCDataObject> TSCCustomShellTree::MakeNodeDataObject(TTreeNode* Node) {
  TSCShTreeData* data = GetNodeData(Node);
  if (!data || !data->GetParentData()) return {};
  IShellFolder* parent = data->GetParentFolder();
  std::vector<LPCITEMIDLIST> items{data->GetRelIdList()};
  std::vector<std::string> names{GetDisplayName(parent, data->GetRelIdList(), 2)};
  return SCCreate<TSCDataObject>(data->GetParentData()->GetAbsIdList(), items, names);
}

void TSCCustomShellTree::ShowShellContextMenu(TTreeNode* Node, POINT Point) {
  TSCShTreeData* data = GetNodeData(Node);
  if (!data || PidlIsEmpty(data->GetAbsIdList())) return;
  IShellFolder* parent = data->GetParentFolder();
  if (!parent) return;
  TSCIntf<IContextMenu> cm;
  HMENU menu = nullptr;
  LPCITEMIDLIST rel = data->GetRelIdList();
  // The shell's commands are numbered from SCFirstShellCommand up, which leaves the lower numbers
  // to the Send To entries told apart below.
  CheckShellResult(BuildContextMenu(FHandle, parent, 1, &rel, cm, menu, CMF_EXPLORE, SCFirstShellCommand));
  UINT cmd = 0;
  try {
    // While this runs, WndProc passes menu messages on to FMenuHost. The menu is destroyed on both
    // ways out.
    cmd = FMenuHost.Track(FHandle, menu, cm.Get(), ClientToScreen(Point));
  } catch (...) {
    DestroyMenu(menu);
    throw;
  }
  DestroyMenu(menu);
  // The shell expects its commands counted from 0, so SCFirstShellCommand itself becomes 0. Send
  // To entries start at 1, as 0 means that nothing was chosen; command 1 is entry 0.
  if (cmd >= SCFirstShellCommand) {
    CheckCommandResult(InvokeMenuCommand(FHandle, cm.Get(), int(cmd - SCFirstShellCommand)));
    Refresh();
  } else if (cmd >= 1 && int(cmd) <= SCSendToMaxEntries) {
    if (auto obj = MakeNodeDataObject(Node)) SCSendToEntry(obj.Get(), int(cmd) - 1);
  }
}

TSCCustomDraw* TSCCustomShellTree::CustomDrawDispatch(NMCUSTOMDRAW* Notification, LRESULT* Result) {
  // Wraps the shell handlers so that they get the node's data as well. The base events are set
  // anew at each call, so a handler assigned to OnCustomDraw directly does not last.
  OnCustomDraw = OnCustomDrawSh ? TSCTvCustomDrawEvent([this](TObject* s, TSCCustomDraw* d, TTreeNode* n) {
    OnCustomDrawSh(s, d, n, GetNodeData(n));
  }) : nullptr;
  OnCustomDrawEx = OnCustomDrawShEx ? TSCTvCustomDrawEvent([this](TObject* s, TSCCustomDraw* d, TTreeNode* n) {
    OnCustomDrawShEx(s, d, n, GetNodeData(n));
  }) : nullptr;
  return TSCCustomTreeView::CustomDrawDispatch(Notification, Result);
}

// ---- drag and drop ------------------------------------------------------------------------------

void TSCCustomShellTree::BeginDragNode(TTreeNode* Node, bool RightButton) {
  if (!FOptions.Contains(ptstoOleDrag)) return;
  TSCShTreeData* data = GetNodeData(Node);
  if (!data || !Node->GetParent()) return;  // the root is not dragged
  auto obj = MakeNodeDataObject(Node);
  if (!obj) return;
  // The three lowest attribute bits, copy, move and link, have the same values as the drop effects
  // and can be passed on directly: 5 allows copy and link. If the shell gives no answer all three
  // are allowed.
  SFGAOF attr = 7;
  LPCITEMIDLIST rel = data->GetRelIdList();
  IShellFolder* parent = data->GetParentFolder();
  if (!parent || FAILED(parent->GetAttributesOf(1, &rel, &attr))) attr = 7;
  auto source = SCCreate<TDropSource_shlvtv>(RightButton ? 1 : 0);
  // From here until the drag is over, fills and refreshes are only noted, so FDragNode is not
  // deleted by them.
  FDragging = true;
  FDragNode = Node;
  SetDropTarget(Node);
  DWORD effect = 0;
  // Returns only when the drag has ended; the Drop methods below may run within this call when the
  // pointer is over this tree.
  DoDragDrop(obj.Get(), source.Get(), attr & 7, &effect);
  FDragging = false;
  SetDropTarget(nullptr);
  FDragNode = nullptr;
  if (FRefreshPending) {
    FRefreshPending = false;
    Refresh();
  }
}

TTreeNode* TSCCustomShellTree::DropNodeAt(POINT ScreenPoint) {
  POINT p = ScreenToClient(ScreenPoint);
  TTreeNode* node = GetNodeAt(p.x, p.y);
  // The root takes no drop: neither on entering, nor over it, nor on dropping.
  return node && GetNodeData(node) && node->GetParent() ? node : nullptr;
}

// An empty result means that nothing can be dropped there; a null Node gives the same.
TSCIntf<IDropTarget> TSCCustomShellTree::NodeDropTarget(TTreeNode* Node) {
  TSCIntf<IDropTarget> target;
  if (Node && FAILED(GetNodeData(Node)->GetDropTarget(FHandle, target.Put()))) target.Reset();
  return target;
}

HRESULT TSCCustomShellTree::DropDragEnter(IDataObject* DataObject, DWORD KeyState, POINT Point, DWORD& Effect) {
  FDropSite.Enter(DataObject, KeyState);
  TTreeNode* node = DropNodeAt(Point);
  // The folder's own drop target decides the effect, so the tree has no rules of its own about
  // what may go where.
  Effect = FDropSite.Query(NodeDropTarget(node).Get(), KeyState, Point, Effect);
  // Only a folder that takes the drop is shown as its place.
  if (Effect == DROPEFFECT_NONE) node = nullptr;
  FDropNode = node;
  // With no place to drop, the mark returns to the node being dragged; for a drag from elsewhere
  // FDragNode is null and the mark disappears.
  SetDropTarget(node ? node : FDragNode);
  return S_OK;
}

HRESULT TSCCustomShellTree::DropDragOver(DWORD KeyState, POINT Point, DWORD& Effect) {
  TTreeNode* node = DropNodeAt(Point);
  Effect = FDropSite.Query(NodeDropTarget(node).Get(), KeyState, Point, Effect);
  if (Effect == DROPEFFECT_NONE) node = nullptr;
  FDropSite.Scroll(this, ScreenToClient(Point), Effect);
  // This is called over and over while the pointer moves; the mark is set and painted only when
  // the node changes.
  if (node != FDropNode) {
    FDropNode = node;
    SetDropTarget(node ? node : FDragNode);
    Update();
  }
  return S_OK;
}

HRESULT TSCCustomShellTree::DropDragLeave() {
  FDropSite.Leave();
  FDropNode = nullptr;
  SetDropTarget(FDragging ? FDragNode : nullptr);
  return S_OK;
}

HRESULT TSCCustomShellTree::DropDrop(IDataObject* DataObject, DWORD KeyState, POINT Point, DWORD& Effect) {
  HRESULT hr = FDropSite.Drop(NodeDropTarget(DropNodeAt(Point)).Get(), DataObject, KeyState, Point, Effect);
  // A drop brings no separate leave call, so the mark and the drop site are reset here, after the
  // target has done its work.
  DropDragLeave();
  return hr;
}

// ---- messages -----------------------------------------------------------------------------------

void TSCCustomShellTree::NotifyHandler(TMessage& Message) {
  // Set before the inherited handling, so that a selection made by mouse is applied at once and
  // not after the timer.
  if (reinterpret_cast<NMHDR*>(Message.LParam)->code == NM_CLICK) FImmediate = true;
  TSCCustomTreeView::NotifyHandler(Message);
}

void TSCCustomShellTree::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case SC_CHANGE_NOTICE: return ChangeNotice();
    case SC_DROP_RETRY: return FDropTarget.Retry(FHandle, this, WantsDrops());
    case WM_LBUTTONDOWN:
      // The click's selection change has run by now; a click that changed none (an expand
      // button) must not make the next keyboard move apply at once.
      TSCCustomTreeView::WndProc(Message);
      FImmediate = false;
      return;
    case TVM_DELETEITEM:
      // Deleting TVI_ROOT empties the whole tree, and the selection changes this causes must not
      // be applied one by one.
      if (Message.LParam == LPARAM(TVI_ROOT)) {
        TGuard guard(FSelectionGuard);
        return TSCCustomTreeView::WndProc(Message);
      }
      return TSCCustomTreeView::WndProc(Message);
    case WM_INITMENUPOPUP:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_MENUCHAR:
    case WM_MENUSELECT:
      TSCCustomTreeView::WndProc(Message);
      // The shell draws and fills parts of its menu itself, such as submenus, and needs these
      // messages while the menu is open. At other times they belong to the tree alone.
      if (FMenuHost.Showing()) FMenuHost.MenuMessage(Message, this, OnPopupHint);
      return;
    default: TSCCustomTreeView::WndProc(Message);
  }
}
