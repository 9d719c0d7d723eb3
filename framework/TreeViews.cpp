// The tree view control.
#include "framework/TreeViews.h"

#include <algorithm>
#include <cstring>

namespace {
void InitTreeControls() {
  // The static initializer runs the registration once, however many tree views are created.
  static const bool done = [] {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES};
    return InitCommonControlsEx(&icc) != FALSE;
  }();
  (void)done;
}
}  // namespace

// ---- TTreeNode ----------------------------------------------------------------------------------

TTreeNode::TTreeNode(TTreeNodes* Owner, TTreeNode* Parent) : FOwner(Owner), FParent(Parent) {}

TCustomTreeView* TTreeNode::GetTreeView() const { return FOwner->GetOwner(); }

// Gives nullptr instead of creating a window, so the callers here skip their message when no
// window exists.
HWND TTreeNode::Window() const {
  TCustomTreeView* tv = GetTreeView();
  return tv->HandleAllocated() ? tv->GetHandle() : nullptr;
}

// Counts the ancestors: a root node is 0 and its grandchild is 2. It uses the stored parent links,
// so it sends no messages.
int TTreeNode::GetLevel() const {
  int level = 0;
  for (TTreeNode* p = FParent; p; p = p->FParent) ++level;
  return level;
}

void TTreeNode::SetText(const std::string& Value) {
  FText = Value;
  if (HWND h = Window()) {
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = FItemId;
    item.pszText = const_cast<char*>(FText.c_str());
    SendMessageA(h, TVM_SETITEMA, 0, LPARAM(&item));
  }
}

// Mask picks the state bits to change and the control keeps the rest. A zero State with a nonzero
// Mask therefore clears those bits.
void TTreeNode::SetState(UINT Mask, UINT State) const {
  if (HWND h = Window()) {
    TVITEMA item{};
    item.mask = TVIF_STATE;
    item.hItem = FItemId;
    item.stateMask = Mask;
    item.state = State;
    SendMessageA(h, TVM_SETITEMA, 0, LPARAM(&item));
  }
}

// Items are inserted with I_IMAGECALLBACK, so the control asks GetDispInfo for the index when it
// draws. Storing the value and invalidating the row is enough; no item update is sent.
void TTreeNode::SetImageIndex(int Value) {
  FImageIndex = Value;
  if (HWND h = Window()) {
    RECT r = DisplayRect(false);
    InvalidateRect(h, &r, TRUE);
  }
}

void TTreeNode::SetSelectedIndex(int Value) {
  FSelectedIndex = Value;
  // Setting the unchanged image index again serves to repaint the row.
  SetImageIndex(FImageIndex);
}

void TTreeNode::SetOverlayIndex(int Value) {
  FOverlayIndex = Value;
  // Overlay numbers in the state bits are one-based, with 0 meaning no overlay. Index 0 becomes
  // overlay 1, which the macro shifts to 0x100, and -1 clears the bits.
  SetState(TVIS_OVERLAYMASK, Value >= 0 ? INDEXTOOVERLAYMASK(UINT(Value + 1)) : 0);
}

namespace {
UINT ItemState(HWND Window, HTREEITEM Item, UINT Mask) {
  if (!Window) return 0;
  return UINT(SendMessageA(Window, TVM_GETITEMSTATE, WPARAM(Item), Mask));
}
}  // namespace

bool TTreeNode::GetCut() const { return ItemState(Window(), FItemId, TVIS_CUT) & TVIS_CUT; }
void TTreeNode::SetCut(bool Value) { SetState(TVIS_CUT, Value ? TVIS_CUT : 0); }

bool TTreeNode::GetHasChildren() const {
  HWND h = Window();
  if (!h) return false;
  TVITEMA item{};
  item.mask = TVIF_CHILDREN;
  item.hItem = FItemId;
  SendMessageA(h, TVM_GETITEMA, 0, LPARAM(&item));
  return item.cChildren != 0;
}

// This sets the button flag without adding nodes. A node can thus show an expand button while
// empty and receive its children in OnExpanding.
void TTreeNode::SetHasChildren(bool Value) {
  if (HWND h = Window()) {
    TVITEMA item{};
    item.mask = TVIF_CHILDREN;
    item.hItem = FItemId;
    item.cChildren = Value ? 1 : 0;
    SendMessageA(h, TVM_SETITEMA, 0, LPARAM(&item));
  }
}

bool TTreeNode::GetExpanded() const {
  return ItemState(Window(), FItemId, TVIS_EXPANDED) & TVIS_EXPANDED;
}

void TTreeNode::Expand(bool Recurse) {
  // Sent before the children are walked, so nodes that a handler adds during the expansion are
  // visited by the recursion too.
  if (HWND h = Window()) SendMessageA(h, TVM_EXPAND, TVE_EXPAND, LPARAM(FItemId));
  if (Recurse)
    for (TTreeNode* c = GetFirstChild(); c; c = c->GetNextSibling()) c->Expand(true);
}

void TTreeNode::Collapse(bool Recurse) {
  if (Recurse)
    for (TTreeNode* c = GetFirstChild(); c; c = c->GetNextSibling()) c->Collapse(true);
  if (HWND h = Window()) SendMessageA(h, TVM_EXPAND, TVE_COLLAPSE, LPARAM(FItemId));
}

bool TTreeNode::GetSelected() const { return GetTreeView()->GetSelected() == this; }

void TTreeNode::SetSelected(bool Value) {
  // Clears the selection only when this node holds it, so deselecting one node leaves another's
  // selection alone.
  if (Value) GetTreeView()->SetSelected(this);
  else if (GetSelected()) GetTreeView()->SetSelected(nullptr);
}

bool TTreeNode::GetDropTarget() const { return GetTreeView()->GetDropTarget() == this; }

void TTreeNode::SetDropTarget(bool Value) {
  if (Value) GetTreeView()->SetDropTarget(this);
  else if (GetDropTarget()) GetTreeView()->SetDropTarget(nullptr);
}

void TTreeNode::MakeVisible() {
  if (HWND h = Window()) SendMessageA(h, TVM_ENSUREVISIBLE, 0, LPARAM(FItemId));
}

RECT TTreeNode::DisplayRect(bool TextOnly) const {
  RECT r{};
  if (HWND h = Window()) {
    HTREEITEM item = FItemId;
    // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it fills. In a
    // 64-bit build the handle covers both left and top, so it is copied as bytes, not assigned to
    // one field.
    std::memcpy(&r, &item, sizeof item);
    // The message fails for an item that isn't visible, for instance under a collapsed parent. The
    // handle bytes are then wiped so that callers get an empty rectangle.
    if (!SendMessageA(h, TVM_GETITEMRECT, TextOnly, LPARAM(&r))) r = RECT{};
  }
  return r;
}

bool TTreeNode::EditText() {
  HWND h = Window();
  // A Unicode edit box: a typed character beyond ASCII fits no narrow message in a UTF-8 code page.
  return h && SendMessageA(h, TVM_EDITLABELW, 0, LPARAM(FItemId)) != 0;
}

namespace {
// Sibling and child links are kept by the control alone, so each step asks it for an item handle
// and maps that back to a node. At the end of a chain the handle is null and GetNode returns
// nullptr, which ends the callers' loops.
TTreeNode* Relative(const TTreeNode* Node, UINT Code) {
  TCustomTreeView* tv = Node->GetTreeView();
  if (!tv->HandleAllocated()) return nullptr;
  auto item = HTREEITEM(SendMessageA(tv->GetHandle(), TVM_GETNEXTITEM, Code, LPARAM(Node->GetItemId())));
  return tv->GetItems()->GetNode(item);
}
}  // namespace

TTreeNode* TTreeNode::GetFirstChild() const { return Relative(this, TVGN_CHILD); }
TTreeNode* TTreeNode::GetNextSibling() const { return Relative(this, TVGN_NEXT); }
TTreeNode* TTreeNode::GetPrevSibling() const { return Relative(this, TVGN_PREVIOUS); }

// Walks all direct children by message, so the cost grows with their number. Avoid calling it as a
// loop condition.
int TTreeNode::GetCount() const {
  int n = 0;
  for (TTreeNode* c = GetFirstChild(); c; c = c->GetNextSibling()) ++n;
  return n;
}

TTreeNode* TTreeNode::GetItem(int Index) const {
  TTreeNode* c = GetFirstChild();
  for (int i = 0; c && i < Index; ++i) c = c->GetNextSibling();
  // A negative index skips the loop and leaves c at the first child, so it needs its own test.
  // With three children, index 3 runs off the end and throws as well.
  if (!c || Index < 0) throw EListError(ListIndexErrorText(Index));
  return c;
}

// Goes down to the first child if there is one, otherwise to the next sibling of the nearest
// ancestor that has one, starting with the node itself. For A with children B and C, followed by
// root D, the order is A, B, C, D.
TTreeNode* TTreeNode::GetNext() const {
  if (TTreeNode* c = GetFirstChild()) return c;
  for (const TTreeNode* n = this; n; n = n->FParent)
    if (TTreeNode* s = n->GetNextSibling()) return s;
  return nullptr;
}

// The search starts at the parent, so a node doesn't count as its own parent, and a null Node
// gives false.
bool TTreeNode::HasAsParent(const TTreeNode* Node) const {
  for (TTreeNode* p = FParent; p; p = p->FParent)
    if (p == Node) return true;
  return false;
}

// The node object is freed during this call, through the control's delete notification, so neither
// this node nor its descendants may be used afterwards.
void TTreeNode::Delete() { FOwner->Delete(this); }

// Asks for the first child afresh each time, because the previous one no longer exists after its
// Delete.
void TTreeNode::DeleteChildren() {
  while (TTreeNode* c = GetFirstChild()) c->Delete();
}

void TTreeNode::CustomSort(const std::function<int(TTreeNode*, TTreeNode*)>& Compare) {
  HWND h = Window();
  if (!h) return;
  // The sort callback is a plain function pointer and can't capture, so the comparison travels
  // through lParam. Keeping ctx on the stack works because SendMessageA returns only after the
  // sort is finished.
  struct Ctx {
    const std::function<int(TTreeNode*, TTreeNode*)>* Compare;
  } ctx{&Compare};
  TVSORTCB sort{};
  sort.hParent = FItemId;
  sort.lParam = LPARAM(&ctx);
  sort.lpfnCompare = [](LPARAM a, LPARAM b, LPARAM c) -> int CALLBACK {
    auto* x = reinterpret_cast<Ctx*>(c);
    // The control passes the lParam of the two items, which are the node pointers stored by
    // AddChildObject.
    return (*x->Compare)(reinterpret_cast<TTreeNode*>(a), reinterpret_cast<TTreeNode*>(b));
  };
  SendMessageA(h, TVM_SORTCHILDRENCB, 0, LPARAM(&sort));
}

void TTreeNode::AlphaSort() {
  TCustomTreeView* tv = GetTreeView();
  CustomSort([tv](TTreeNode* a, TTreeNode* b) { return tv->CompareNodes(a, b); });
}

// ---- TTreeNodes ---------------------------------------------------------------------------------

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const std::string& S) {
  // Sibling only selects the parent: the new node goes to the end of that level, not next to
  // Sibling. A null Sibling adds a root node.
  return AddChildObject(Sibling ? Sibling->GetParent() : nullptr, S, nullptr);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const std::string& S) {
  return AddChildObject(Parent, S, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const std::string& S, void* Data) {
  HWND h = FOwner->GetHandle();
  // Allocated before the insert because its address becomes the item's lParam, which is how
  // notifications and GetNode find the node again. FItemId stays null until the insert message
  // returns.
  auto* node = new TTreeNode(this, Parent);
  node->FText = S;
  node->FData = Data;
  TVINSERTSTRUCTA ins{};
  ins.hParent = Parent ? Parent->FItemId : TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  ins.item.pszText = const_cast<char*>(node->FText.c_str());
  ins.item.iImage = I_IMAGECALLBACK;
  ins.item.iSelectedImage = I_IMAGECALLBACK;
  ins.item.lParam = LPARAM(node);
  node->FItemId = HTREEITEM(SendMessageA(h, TVM_INSERTITEMA, 0, LPARAM(&ins)));
  if (!node->FItemId) {
    // No item refers to the node after a failed insert, so no delete notification would free it.
    delete node;
    throw EOutOfResources("Failed to create tree item");
  }
  ++FCount;
  return node;
}

void TTreeNodes::Clear() {
  if (!FOwner->HandleAllocated()) return;
  FOwner->FClearing = true;
  try {
    // Deleting TVI_ROOT removes every item. The control reports each one with TVN_DELETEITEM, and
    // DeleteNodeObject frees its node and lowers FCount.
    SendMessageA(FOwner->GetHandle(), TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
  } catch (...) {
    FOwner->FClearing = false;
    throw;
  }
  FOwner->FClearing = false;
}

void TTreeNodes::Delete(TTreeNode* Node) {
  // Only the item is removed here. Freeing the node as well would delete it twice, since
  // DeleteNodeObject does that for the item and its descendants.
  if (Node && FOwner->HandleAllocated())
    SendMessageA(FOwner->GetHandle(), TVM_DELETEITEM, 0, LPARAM(Node->FItemId));
}

TTreeNode* TTreeNodes::GetFirstNode() const {
  if (!FOwner->HandleAllocated()) return nullptr;
  return GetNode(HTREEITEM(SendMessageA(FOwner->GetHandle(), TVM_GETNEXTITEM, TVGN_ROOT, 0)));
}

TTreeNode* TTreeNodes::GetNode(HTREEITEM Item) const {
  if (!Item || !FOwner->HandleAllocated()) return nullptr;
  TVITEMA item{};
  item.mask = TVIF_PARAM;
  item.hItem = Item;
  if (!SendMessageA(FOwner->GetHandle(), TVM_GETITEMA, 0, LPARAM(&item))) return nullptr;
  return reinterpret_cast<TTreeNode*>(item.lParam);
}

// Calls nest and only the outermost pair switches drawing. After two BeginUpdate calls the first
// EndUpdate lowers the count to 1 and drawing stays off until the second.
void TTreeNodes::BeginUpdate() {
  if (FUpdateCount++ == 0 && FOwner->HandleAllocated())
    SendMessageA(FOwner->GetHandle(), WM_SETREDRAW, FALSE, 0);
}

void TTreeNodes::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FOwner->HandleAllocated()) {
    SendMessageA(FOwner->GetHandle(), WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on doesn't paint what changed meanwhile, so the whole window is
    // invalidated.
    InvalidateRect(FOwner->GetHandle(), nullptr, TRUE);
  }
}

// ---- TCustomTreeView ----------------------------------------------------------------------------

TCustomTreeView::TCustomTreeView(TComponent* AOwner) : TWinControl(AOwner) {
  // Clicks come from NM_CLICK: the window tracks the button itself and swallows its release.
  FControlStyle = {csCaptureMouse, csDoubleClicks};
  SetTabStop(true);
  FWidth = 121;
  FHeight = 97;
  FColor = clWindow;
  FBrush->SetColor(clWindow);
  // Like the system's tree, it keeps its own window colour wherever it is put.
  SetParentColor(false);
  // Runs when the list reports a change and also when SetImages calls Change. With no list it
  // sends a null handle, which detaches the old one from the control.
  FImageLink.OnChange = [this](TObject*) {
    if (HandleAllocated())
      SendMessageA(FHandle, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(FImages ? FImages->GetHandle() : nullptr));
  };
}

TCustomTreeView::~TCustomTreeView() {
  // The image list can outlive this control and must not keep a pointer to the FImageLink member.
  if (FImages) FImages->UnRegisterChanges(&FImageLink);
}

void TCustomTreeView::CreateParams(TCreateParams& Params) {
  // The tree view window class must be registered before CreateSubClass refers to it.
  InitTreeControls();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, WC_TREEVIEWA);
  Params.Style |= TVS_HASBUTTONS | TVS_HASLINES | WS_TABSTOP;
  if (FShowRoot) Params.Style |= TVS_LINESATROOT;
  if (!FReadOnly) Params.Style |= TVS_EDITLABELS;
  if (!FHideSelection) Params.Style |= TVS_SHOWSELALWAYS;
  Params.ExStyle |= WS_EX_CLIENTEDGE;
  // Without these class styles a change of size doesn't force a repaint of the whole window.
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TCustomTreeView::CreateWnd() {
  TWinControl::CreateWnd();
  // Images assigned before the window existed could not be sent then, so the list is attached
  // here.
  if (FImages) SendMessageA(FHandle, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(FImages->GetHandle()));
}

void TCustomTreeView::DestroyWnd() {
  // Must come before the base call: Clear does nothing without a handle, and the nodes are freed
  // by notifications from the living window. Their contents aren't saved, so a recreated window
  // starts empty.
  FNodes.Clear();
  TWinControl::DestroyWnd();
}

void TCustomTreeView::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  if (FImages) FImages->UnRegisterChanges(&FImageLink);
  FImages = Value;
  if (FImages) FImages->RegisterChanges(&FImageLink);
  // Goes through the link's OnChange so that assigning a list and changing its contents share one
  // update path.
  FImageLink.Change();
}

void TCustomTreeView::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  // With no window the field is enough, because CreateParams turns it into a style later.
  if (HandleAllocated()) {
    LONG_PTR s = GetWindowLongPtrA(FHandle, GWL_STYLE);
    SetWindowLongPtrA(FHandle, GWL_STYLE, Value ? (s & ~LONG_PTR(TVS_EDITLABELS)) : (s | TVS_EDITLABELS));
  }
}

void TCustomTreeView::SetShowRoot(bool Value) {
  if (FShowRoot == Value) return;
  FShowRoot = Value;
  if (HandleAllocated()) {
    LONG_PTR s = GetWindowLongPtrA(FHandle, GWL_STYLE);
    SetWindowLongPtrA(FHandle, GWL_STYLE, Value ? (s | TVS_LINESATROOT) : (s & ~LONG_PTR(TVS_LINESATROOT)));
    InvalidateRect(FHandle, nullptr, TRUE);
  }
}

void TCustomTreeView::SetHideSelection(bool Value) {
  if (FHideSelection == Value) return;
  FHideSelection = Value;
  if (HandleAllocated()) {
    LONG_PTR s = GetWindowLongPtrA(FHandle, GWL_STYLE);
    SetWindowLongPtrA(FHandle, GWL_STYLE, Value ? (s & ~LONG_PTR(TVS_SHOWSELALWAYS)) : (s | TVS_SHOWSELALWAYS));
  }
}

TTreeNode* TCustomTreeView::GetSelected() const {
  if (!HandleAllocated()) return nullptr;
  return FNodes.GetNode(HTREEITEM(SendMessageA(FHandle, TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

void TCustomTreeView::SetSelected(TTreeNode* Node) {
  if (!HandleAllocated()) return;
  SendMessageA(FHandle, TVM_SELECTITEM, TVGN_CARET, LPARAM(Node ? Node->FItemId : nullptr));
}

TTreeNode* TCustomTreeView::GetDropTarget() const {
  if (!HandleAllocated()) return nullptr;
  return FNodes.GetNode(HTREEITEM(SendMessageA(FHandle, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)));
}

void TCustomTreeView::SetDropTarget(TTreeNode* Node) {
  if (!HandleAllocated()) return;
  SendMessageA(FHandle, TVM_SELECTITEM, TVGN_DROPHILITE, LPARAM(Node ? Node->FItemId : nullptr));
}

TTreeNode* TCustomTreeView::GetNodeAt(int X, int Y) const {
  if (!HandleAllocated()) return nullptr;
  TVHITTESTINFO hit{};
  hit.pt = POINT{X, Y};
  auto item = HTREEITEM(SendMessageA(FHandle, TVM_HITTEST, 0, LPARAM(&hit)));
  // Icon, label, button, indent and the space right of the label all count as the node. A point
  // below the last item has none of these flags and gives nullptr.
  if (!(hit.flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT))) return nullptr;
  return FNodes.GetNode(item);
}

TTreeNode* TCustomTreeView::GetTopItem() const {
  if (!HandleAllocated()) return nullptr;
  return FNodes.GetNode(HTREEITEM(SendMessageA(FHandle, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)));
}

bool TCustomTreeView::IsEditing() const {
  return HandleAllocated() && SendMessageA(FHandle, TVM_GETEDITCONTROL, 0, 0) != 0;
}

void TCustomTreeView::FullExpand() {
  // Starts one recursion per root node, as Expand covers only a node and its descendants.
  for (TTreeNode* n = FNodes.GetFirstNode(); n; n = n->GetNextSibling()) n->Expand(true);
}

void TCustomTreeView::Change(TTreeNode* Node) {
  if (OnChange && EventsAllowed()) OnChange(this, Node);
}

bool TCustomTreeView::CanExpand(TTreeNode* Node) {
  bool allow = true;
  if (OnExpanding && EventsAllowed()) OnExpanding(this, Node, allow);
  return allow;
}

void TCustomTreeView::Expand(TTreeNode* Node) {
  if (OnExpanded && EventsAllowed()) OnExpanded(this, Node);
}

bool TCustomTreeView::CanEdit(TTreeNode* Node) {
  // A read-only tree refuses without asking OnEditing, so a handler can't allow the edit after
  // all.
  bool allow = !FReadOnly;
  if (allow && OnEditing && EventsAllowed()) OnEditing(this, Node, allow);
  return allow;
}

void TCustomTreeView::Edit(const TVITEMA& Item) {
  TTreeNode* node = reinterpret_cast<TTreeNode*>(Item.lParam);
  if (!node) node = FNodes.GetNode(Item.hItem);
  // A null text means the edit was cancelled, so the node keeps its text and OnEdited isn't
  // raised.
  if (!node || !Item.pszText) return;
  // A copy, so the handler can change it. If the user types "abc" and the handler sets "ABC", the
  // node stores "ABC".
  std::string s = Item.pszText;
  if (OnEdited && EventsAllowed()) OnEdited(this, node, s);
  node->SetText(s);
}

void TCustomTreeView::Delete(TTreeNode* Node) {
  if (OnDeletion && EventsAllowed()) OnDeletion(this, Node);
}

void TCustomTreeView::GetImageIndex(TTreeNode* Node) {
  if (OnGetImageIndex && EventsAllowed()) OnGetImageIndex(this, Node);
}

void TCustomTreeView::GetSelectedIndex(TTreeNode* Node) {
  if (OnGetSelectedIndex && EventsAllowed()) OnGetSelectedIndex(this, Node);
}

int TCustomTreeView::CompareNodes(TTreeNode* A, TTreeNode* B) {
  // Unlike the other events, this one isn't subject to EventsAllowed, so the order doesn't fall
  // back to text while events are held back.
  if (OnCompare) {
    int c = 0;
    OnCompare(this, A, B, c);
    return c;
  }
  return AnsiCompareText(A->GetText(), B->GetText());
}

void TCustomTreeView::DeleteNodeObject(const NMTREEVIEWA& Info) {
  // Delete notifications carry the item in itemOld; itemNew isn't filled in for them.
  auto* node = reinterpret_cast<TTreeNode*>(Info.itemOld.lParam);
  if (!node) return;
  try {
    Delete(node);
  } catch (...) {
    // The node is counted out and freed even when a deletion handler throws, before the exception
    // goes on.
    --FNodes.FCount;
    delete node;
    throw;
  }
  --FNodes.FCount;
  delete node;
}

void TCustomTreeView::GetDispInfo(NMTVDISPINFOA& Info) {
  auto* node = reinterpret_cast<TTreeNode*>(Info.item.lParam);
  if (!node) node = FNodes.GetNode(Info.item.hItem);
  if (!node) return;
  if (Info.item.mask & TVIF_IMAGE) {
    // The hook runs before the field is read, so an index that the handler stores in the node is
    // the one the control draws. TVIF_SELECTEDIMAGE below works the same way.
    GetImageIndex(node);
    Info.item.iImage = node->FImageIndex;
  }
  if (Info.item.mask & TVIF_SELECTEDIMAGE) {
    GetSelectedIndex(node);
    Info.item.iSelectedImage = node->FSelectedIndex;
  }
}

void TCustomTreeView::NotifyHandler(TMessage& Message) {
  auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
  switch (hdr->code) {
    case TVN_SELCHANGEDA: {
      auto* info = reinterpret_cast<NMTREEVIEWA*>(hdr);
      Change(reinterpret_cast<TTreeNode*>(info->itemNew.lParam));
      break;
    }
    case TVN_ITEMEXPANDINGA: {
      auto* info = reinterpret_cast<NMTREEVIEWA*>(hdr);
      auto* node = reinterpret_cast<TTreeNode*>(info->itemNew.lParam);
      // A nonzero result blocks the change. Collapsing has action 1, which doesn't contain
      // TVE_EXPAND (2), so the result is 0 and CanExpand isn't asked.
      Message.Result = (info->action & TVE_EXPAND) && node && !CanExpand(node);
      break;
    }
    case TVN_ITEMEXPANDEDA: {
      auto* info = reinterpret_cast<NMTREEVIEWA*>(hdr);
      if (auto* node = reinterpret_cast<TTreeNode*>(info->itemNew.lParam); node && (info->action & TVE_EXPAND))
        Expand(node);
      break;
    }
    case TVN_DELETEITEMA: DeleteNodeObject(*reinterpret_cast<NMTREEVIEWA*>(hdr)); break;
    case TVN_GETDISPINFOA: GetDispInfo(*reinterpret_cast<NMTVDISPINFOA*>(hdr)); break;
    case TVN_BEGINLABELEDITA: {
      auto* info = reinterpret_cast<NMTVDISPINFOA*>(hdr);
      auto* node = reinterpret_cast<TTreeNode*>(info->item.lParam);
      // Nonzero cancels the edit, so the answer of CanEdit is inverted, and an item without a node
      // can't be edited.
      Message.Result = !node || !CanEdit(node);
      break;
    }
    case TVN_ENDLABELEDITA: {
      auto* info = reinterpret_cast<NMTVDISPINFOA*>(hdr);
      Edit(info->item);
      Message.Result = FALSE;  // the text was set by Edit when it was taken
      break;
    }
    case NM_CLICK: Click(); break;
    case TVN_BEGINDRAGA:
    case TVN_BEGINRDRAGA: {
      auto* info = reinterpret_cast<NMTREEVIEWA*>(hdr);
      BeginDragNode(reinterpret_cast<TTreeNode*>(info->itemNew.lParam), hdr->code == TVN_BEGINRDRAGA);
      break;
    }
    default: break;
  }
}

void TCustomTreeView::WndProc(TMessage& Message) {
  // Notifications end here and don't reach the base WndProc. A descendant extends the handling by
  // overriding NotifyHandler.
  if (Message.Msg == CN_NOTIFY) return NotifyHandler(Message);
  TWinControl::WndProc(Message);
}
