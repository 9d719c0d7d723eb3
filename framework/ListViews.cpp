// The list view control.
#include "framework/ListViews.h"

#include <algorithm>
#include <cstring>

#include "framework/TypInfo.h"

namespace {
// The static initialiser runs the registration a single time per process; CreateParams calls this
// before it needs the list view class.
void InitListControls() {
  static const bool done = [] {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
    return InitCommonControlsEx(&icc) != FALSE;
  }();
  (void)done;
}

// Indexed by TViewStyle, so the order must match that of the names in TypeInfoViewStyle.
const DWORD kViewStyles[4] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
}  // namespace

// ---- TListItem ----------------------------------------------------------------------------------

TCustomListView* TListItem::GetListView() const { return FOwner->GetOwner(); }

// An item stores no row number, since sorting and deleting would make it stale; instead the
// control searches its rows for the one whose lParam is this object. The search takes longer the
// more rows there are, which matters in loops. Answers -1 when there is no window or no such row.
int TListItem::GetIndex() const {
  TCustomListView* lv = GetListView();
  if (!lv->HandleAllocated()) return -1;
  LVFINDINFOA find{};
  find.flags = LVFI_PARAM;
  find.lParam = LPARAM(this);
  return int(SendMessageA(lv->GetHandle(), LVM_FINDITEMA, WPARAM(-1), LPARAM(&find)));
}

void TListItem::Update() {
  int i = GetIndex();
  // The control holds no caption or image index of its own for the row, so this makes it redraw
  // and ask GetDispInfo again, which then reads the new field.
  if (i >= 0) SendMessageA(GetListView()->GetHandle(), LVM_UPDATE, WPARAM(i), 0);
}

void TListItem::SetCaption(const std::string& Value) {
  FCaption = Value;
  Update();
}

void TListItem::SetImageIndex(int Value) {
  FImageIndex = Value;
  Update();
}

// The cut, selected, focused and drop target states live in the control alone; without a row they
// read as 0 and SetState does nothing. FInControl saves the search while Add is still running the
// InsertItem hook.
UINT TListItem::State(UINT Mask) const {
  int i = FInControl ? GetIndex() : -1;
  if (i < 0) return 0;
  return UINT(SendMessageA(GetListView()->GetHandle(), LVM_GETITEMSTATE, WPARAM(i), Mask));
}

void TListItem::SetState(UINT Mask, UINT Value) {
  int i = FInControl ? GetIndex() : -1;
  if (i < 0) return;
  LVITEMA item{};
  item.stateMask = Mask;
  item.state = Value;
  SendMessageA(GetListView()->GetHandle(), LVM_SETITEMSTATE, WPARAM(i), LPARAM(&item));
}

void TListItem::SetOverlayIndex(int Value) {
  FOverlayIndex = Value;
  // Overlay numbers in the state bits start at 1 and 0 means none, so Value 0 becomes overlay 1
  // and -1 clears it. Before the row exists just the field is set, and Add puts it in with the
  // row.
  SetState(LVIS_OVERLAYMASK, Value >= 0 ? INDEXTOOVERLAYMASK(UINT(Value + 1)) : 0);
}

bool TListItem::GetCut() const { return State(LVIS_CUT) & LVIS_CUT; }
void TListItem::SetCut(bool Value) { SetState(LVIS_CUT, Value ? LVIS_CUT : 0); }
bool TListItem::GetSelected() const { return State(LVIS_SELECTED) & LVIS_SELECTED; }
void TListItem::SetSelected(bool Value) { SetState(LVIS_SELECTED, Value ? LVIS_SELECTED : 0); }
bool TListItem::GetFocused() const { return State(LVIS_FOCUSED) & LVIS_FOCUSED; }
void TListItem::SetFocused(bool Value) { SetState(LVIS_FOCUSED, Value ? LVIS_FOCUSED : 0); }
bool TListItem::GetDropTarget() const { return State(LVIS_DROPHILITED) & LVIS_DROPHILITED; }
void TListItem::SetDropTarget(bool Value) { SetState(LVIS_DROPHILITED, Value ? LVIS_DROPHILITED : 0); }

RECT TListItem::DisplayRect(TDisplayCode Code) const {
  RECT r{};
  int i = GetIndex();
  if (i < 0) return r;
  static const int codes[4] = {LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL, LVIR_SELECTBOUNDS};
  // LVM_GETITEMRECT takes the wanted part in the left field and overwrites it with the answer. On
  // failure the code must not stay there as a coordinate, hence the reset to an empty rectangle.
  r.left = codes[Code];
  if (!SendMessageA(GetListView()->GetHandle(), LVM_GETITEMRECT, WPARAM(i), LPARAM(&r))) r = RECT{};
  return r;
}

void TListItem::MakeVisible(bool PartialOK) {
  int i = GetIndex();
  if (i >= 0) SendMessageA(GetListView()->GetHandle(), LVM_ENSUREVISIBLE, WPARAM(i), PartialOK);
}

bool TListItem::EditCaption() {
  int i = GetIndex();
  if (i < 0) return false;
  TCustomListView* lv = GetListView();
  SetFocus(lv->GetHandle());
  // A Unicode edit box: a typed character beyond ASCII fits no narrow message in a UTF-8 code page.
  return SendMessageA(lv->GetHandle(), LVM_EDITLABELW, WPARAM(i), 0) != 0;
}

void TListItem::Delete() {
  int i = GetIndex();
  // Deleting the row sends LVN_DELETEITEM, whose handler frees this very object, so nothing may
  // touch its members after this call.
  if (i >= 0) FOwner->Delete(i);
}

// ---- TListItems ---------------------------------------------------------------------------------

TListItem* TListItems::Add() {
  HWND h = FOwner->GetHandle();
  // Until the insert succeeds the unique_ptr owns the item, so a throwing hook or a refused row
  // frees it. Afterwards the row's lParam carries the ownership, and DeleteItemObject frees the
  // item when the row goes.
  auto item = std::make_unique<TListItem>(this);
  FOwner->InsertItem(item.get());
  LVITEMA lv{};
  lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  lv.iItem = int(SendMessageA(h, LVM_GETITEMCOUNT, 0, 0));
  // With callback text and image, FCaption and FImageIndex stay the only copies, and the control
  // asks for them through LVN_GETDISPINFO.
  lv.pszText = LPSTR_TEXTCALLBACKA;
  lv.iImage = I_IMAGECALLBACK;
  lv.lParam = LPARAM(item.get());
  // The overlay the hook chose goes in with the row (finding the row afterwards walks the list).
  if (item->FOverlayIndex >= 0) {
    lv.mask |= LVIF_STATE;
    lv.stateMask = LVIS_OVERLAYMASK;
    lv.state = INDEXTOOVERLAYMASK(UINT(item->FOverlayIndex + 1));
  }
  if (SendMessageA(h, LVM_INSERTITEMA, 0, LPARAM(&lv)) < 0) throw EOutOfResources("Failed to create list item");
  TListItem* r = item.release();
  r->FInControl = true;
  return r;
}

int TListItems::GetCount() const {
  if (!FOwner->HandleAllocated()) return 0;
  return int(SendMessageA(FOwner->GetHandle(), LVM_GETITEMCOUNT, 0, 0));
}

TListItem* TListItems::GetItem(int Index) const {
  if (!FOwner->HandleAllocated()) throw EListError(ListIndexErrorText(Index));
  LVITEMA lv{};
  lv.mask = LVIF_PARAM;
  lv.iItem = Index;
  if (Index < 0 || !SendMessageA(FOwner->GetHandle(), LVM_GETITEMA, 0, LPARAM(&lv)))
    throw EListError(ListIndexErrorText(Index));
  return reinterpret_cast<TListItem*>(lv.lParam);
}

void TListItems::Clear() {
  if (FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), LVM_DELETEALLITEMS, 0, 0);
}

void TListItems::Delete(int Index) {
  if (FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), LVM_DELETEITEM, WPARAM(Index), 0);
}

void TListItems::BeginUpdate() {
  if (FUpdateCount++ == 0 && FOwner->HandleAllocated())
    SendMessageA(FOwner->GetHandle(), WM_SETREDRAW, FALSE, 0);
}

void TListItems::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FOwner->HandleAllocated()) {
    SendMessageA(FOwner->GetHandle(), WM_SETREDRAW, TRUE, 0);
    // Turning redraw on again does not paint what changed meanwhile, so the whole window is
    // invalidated.
    InvalidateRect(FOwner->GetHandle(), nullptr, TRUE);
  }
}

// ---- columns ------------------------------------------------------------------------------------

TListColumn* TListColumns::Add(const std::string& Caption, int Width, TAlignment Alignment) {
  auto c = std::make_unique<TListColumn>();
  c->Caption = Caption;
  c->Width = Width;
  c->Alignment = Alignment;
  FItems.push_back(std::move(c));
  if (FUpdateCount == 0) Apply();
  return FItems.back().get();
}

void TListColumns::Clear() {
  FItems.clear();
  if (FUpdateCount == 0) Apply();
}

int TListColumns::GetWidth(int Index) const {
  // In report view the user can drag a column wider, so the control knows the current width; in
  // the other views, or without a window, the stored width answers.
  if (FOwner->HandleAllocated() && FOwner->GetViewStyle() == vsReport)
    return int(SendMessageA(FOwner->GetHandle(), LVM_GETCOLUMNWIDTH, WPARAM(Index), 0));
  return GetItem(Index)->Width;
}

void TListColumns::SetWidth(int Index, int Width) {
  GetItem(Index)->Width = Width;
  if (FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), LVM_SETCOLUMNWIDTH, WPARAM(Index), Width);
}

void TListColumns::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Apply();
}

void TListColumns::Apply() {
  if (!FOwner->HandleAllocated()) return;
  HWND h = FOwner->GetHandle();
  // Deletes column 0 until the control has none left and answers FALSE, then inserts FItems
  // afresh, so the outcome does not depend on which columns were there before.
  while (SendMessageA(h, LVM_DELETECOLUMN, 0, 0)) {
  }
  static const int formats[3] = {LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER};
  for (size_t i = 0; i < FItems.size(); ++i) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    // The system wants the first column left-aligned, so its Alignment is not used.
    col.fmt = i == 0 ? LVCFMT_LEFT : formats[FItems[i]->Alignment];
    col.cx = FItems[i]->Width;
    col.pszText = const_cast<char*>(FItems[i]->Caption.c_str());
    SendMessageA(h, LVM_INSERTCOLUMNA, WPARAM(i), LPARAM(&col));
  }
}

// ---- TCustomListView ----------------------------------------------------------------------------

TCustomListView::TCustomListView(TComponent* AOwner) : TWinControl(AOwner) {
  // Clicks come from NM_CLICK: the window may swallow the button-up, and sends none after a drag.
  FControlStyle = {csCaptureMouse, csDoubleClicks};
  SetTabStop(true);
  FWidth = 250;
  FHeight = 150;
  FColor = clWindow;
  FBrush->SetColor(clWindow);
  // An image list may get another system handle when it changes, as after a SetSize, so the
  // handles are sent to the control again at each change.
  FImageLink.OnChange = [this](TObject*) { ApplyImages(); };
}

TCustomListView::~TCustomListView() {
  // FImageLink remembers just one sender, so its own destructor could not leave two lists. Both
  // are left here, and only once when one list serves both sizes.
  if (FSmallImages) FSmallImages->UnRegisterChanges(&FImageLink);
  if (FLargeImages && FLargeImages != FSmallImages) FLargeImages->UnRegisterChanges(&FImageLink);
}

void TCustomListView::CreateParams(TCreateParams& Params) {
  InitListControls();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, WC_LISTVIEWA);
  // The image lists belong to their components (often the system's own lists).
  Params.Style |= kViewStyles[FViewStyle] | LVS_SHAREIMAGELISTS | WS_TABSTOP;
  if (!FMultiSelect) Params.Style |= LVS_SINGLESEL;
  if (!FReadOnly) Params.Style |= LVS_EDITLABELS;
  if (FAutoArrange) Params.Style |= LVS_AUTOARRANGE;
  if (!FHideSelection) Params.Style |= LVS_SHOWSELALWAYS;
  Params.ExStyle |= WS_EX_CLIENTEDGE;
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TCustomListView::CreateWnd() {
  TWinControl::CreateWnd();
  // The window must exist before images, columns and the count can be sent; they are kept in this
  // object and so come back each time a window is made. LVM_SETITEMCOUNT merely reserves room and
  // adds no rows.
  ApplyImages();
  FColumns.Apply();
  if (FAllocBy > 0) SendMessageA(FHandle, LVM_SETITEMCOUNT, WPARAM(FAllocBy), 0);
}

void TCustomListView::DestroyWnd() {
  // Items are freed by the notices the control sends for its rows, so the rows are cleared while
  // the window still exists. Unlike the columns, they do not come back with a new window.
  FItems.Clear();
  TWinControl::DestroyWnd();
}

void TCustomListView::ApplyImages() {
  if (!HandleAllocated()) return;
  SendMessageA(FHandle, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(FSmallImages ? FSmallImages->GetHandle() : nullptr));
  SendMessageA(FHandle, LVM_SETIMAGELIST, LVSIL_NORMAL, LPARAM(FLargeImages ? FLargeImages->GetHandle() : nullptr));
}

void TCustomListView::SetSmallImages(TCustomImageList* Value) {
  if (FSmallImages == Value) return;
  // A list used for both sizes is registered once, so it is left only when the other size does not
  // use it.
  if (FSmallImages && FSmallImages != FLargeImages) FSmallImages->UnRegisterChanges(&FImageLink);
  FSmallImages = Value;
  if (Value && Value != FLargeImages) Value->RegisterChanges(&FImageLink);
  ApplyImages();
}

void TCustomListView::SetLargeImages(TCustomImageList* Value) {
  if (FLargeImages == Value) return;
  if (FLargeImages && FLargeImages != FSmallImages) FLargeImages->UnRegisterChanges(&FImageLink);
  FLargeImages = Value;
  if (Value && Value != FSmallImages) Value->RegisterChanges(&FImageLink);
  ApplyImages();
}

namespace {
void StyleBit(HWND Window, LONG_PTR Bit, bool On) {
  if (!Window) return;
  LONG_PTR s = GetWindowLongPtrA(Window, GWL_STYLE);
  LONG_PTR n = On ? (s | Bit) : (s & ~Bit);
  if (n != s) SetWindowLongPtrA(Window, GWL_STYLE, n);
}
}  // namespace

void TCustomListView::SetViewStyle(TViewStyle Value) {
  if (FViewStyle == Value) return;
  FViewStyle = Value;
  if (HandleAllocated()) {
    LONG_PTR s = GetWindowLongPtrA(FHandle, GWL_STYLE);
    // The view styles are values of a two-bit field, not single flags, so the field is cleared
    // first: LVS_LIST is 3, and or-ing LVS_SMALLICON, which is 2, into it would leave 3.
    SetWindowLongPtrA(FHandle, GWL_STYLE, (s & ~LONG_PTR(LVS_TYPEMASK)) | kViewStyles[Value]);
    InvalidateRect(FHandle, nullptr, TRUE);
  }
}

void TCustomListView::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  // The system flag has the opposite sense: it is set when MultiSelect is off.
  StyleBit(HandleAllocated() ? FHandle : nullptr, LVS_SINGLESEL, !Value);
}

void TCustomListView::SetReadOnly(bool Value) {
  FReadOnly = Value;
  StyleBit(HandleAllocated() ? FHandle : nullptr, LVS_EDITLABELS, !Value);
}

void TCustomListView::SetAutoArrange(bool Value) {
  FAutoArrange = Value;
  StyleBit(HandleAllocated() ? FHandle : nullptr, LVS_AUTOARRANGE, Value);
}

void TCustomListView::SetHideSelection(bool Value) {
  FHideSelection = Value;
  StyleBit(HandleAllocated() ? FHandle : nullptr, LVS_SHOWSELALWAYS, !Value);
}

void TCustomListView::SetAllocBy(int Value) {
  if (FAllocBy == Value) return;
  FAllocBy = Value;
  if (HandleAllocated() && Value > 0) SendMessageA(FHandle, LVM_SETITEMCOUNT, WPARAM(Value), 0);
}

TListItem* TCustomListView::GetNextItem(TListItem* Start, UINT Flags) const {
  if (!HandleAllocated()) return nullptr;
  // The search begins after the given row; -1 begins at the top, which is also what a Start
  // without a row gets.
  int from = Start ? Start->GetIndex() : -1;
  int i = int(SendMessageA(FHandle, LVM_GETNEXTITEM, WPARAM(from), MAKELPARAM(Flags, 0)));
  return i >= 0 ? const_cast<TListItems&>(FItems).GetItem(i) : nullptr;
}

TListItem* TCustomListView::GetSelected() const { return GetNextItem(nullptr, LVNI_SELECTED); }

void TCustomListView::SetSelected(TListItem* Item) {
  if (!HandleAllocated()) return;
  LVITEMA lv{};
  lv.stateMask = LVIS_SELECTED;
  // Index -1 addresses every row, and state 0 under this mask clears the selection everywhere
  // before the one item is selected. A null Item just clears.
  SendMessageA(FHandle, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&lv));
  if (Item) Item->SetSelected(true);
}

int TCustomListView::GetSelCount() const {
  return HandleAllocated() ? int(SendMessageA(FHandle, LVM_GETSELECTEDCOUNT, 0, 0)) : 0;
}

TListItem* TCustomListView::GetItemFocused() const { return GetNextItem(nullptr, LVNI_FOCUSED); }

void TCustomListView::SetItemFocused(TListItem* Item) {
  if (Item) Item->SetFocused(true);
  else if (TListItem* f = GetItemFocused()) f->SetFocused(false);
}

TListItem* TCustomListView::GetItemAt(int X, int Y) const {
  if (!HandleAllocated()) return nullptr;
  LVHITTESTINFO hit{};
  hit.pt = POINT{X, Y};
  int i = int(SendMessageA(FHandle, LVM_HITTEST, 0, LPARAM(&hit)));
  if (i < 0 || !(hit.flags & LVHT_ONITEM)) return nullptr;
  return const_cast<TListItems&>(FItems).GetItem(i);
}

TListItem* TCustomListView::GetDropTarget() const { return GetNextItem(nullptr, LVNI_DROPHILITED); }

void TCustomListView::SetDropTarget(TListItem* Item) {
  if (!HandleAllocated()) return;
  LVITEMA lv{};
  lv.stateMask = LVIS_DROPHILITED;
  SendMessageA(FHandle, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&lv));
  if (Item) Item->SetDropTarget(true);
}

bool TCustomListView::IsEditing() const {
  return HandleAllocated() && SendMessageA(FHandle, LVM_GETEDITCONTROL, 0, 0) != 0;
}

int TCustomListView::CompareItems(TListItem* A, TListItem* B) {
  if (OnCompare) {
    // A handler that leaves c alone makes the two items equal.
    int c = 0;
    OnCompare(this, A, B, 0, c);
    return c;
  }
  return AnsiCompareText(A->GetCaption(), B->GetCaption());
}

void TCustomListView::CustomSort(const std::function<int(TListItem*, TListItem*)>& Compare) {
  if (!HandleAllocated()) return;
  struct Ctx {
    TCustomListView* View;
    const std::function<int(TListItem*, TListItem*)>* Compare;
  } ctx{this, &Compare};
  // LVM_SORTITEMS hands the callback the rows' lParams, which are the TListItem pointers. ctx may
  // live on the stack because SendMessage returns only after the sort. An empty Compare, as
  // AlphaSort passes, falls back to CompareItems.
  auto cb = [](LPARAM a, LPARAM b, LPARAM c) -> int CALLBACK {
    auto* x = reinterpret_cast<Ctx*>(c);
    auto* ia = reinterpret_cast<TListItem*>(a);
    auto* ib = reinterpret_cast<TListItem*>(b);
    return *x->Compare ? (*x->Compare)(ia, ib) : x->View->CompareItems(ia, ib);
  };
  SendMessageA(FHandle, LVM_SORTITEMS, WPARAM(&ctx), LPARAM(static_cast<PFNLVCOMPARE>(cb)));
}

void TCustomListView::AlphaSort() { CustomSort(nullptr); }

// This just tells OnDeletion and frees nothing: the item is still whole here, and DeleteItemObject
// destroys it afterwards.
void TCustomListView::Delete(TListItem* Item) {
  if (OnDeletion && EventsAllowed()) OnDeletion(this, Item);
}

bool TCustomListView::CanEdit(TListItem* Item) {
  bool allow = !FReadOnly;
  if (allow && OnEditing && EventsAllowed()) OnEditing(this, Item, allow);
  return allow;
}

void TCustomListView::Edit(const LVITEMA& Item) {
  // A cancelled edit comes with a null text and leaves the caption as it was.
  if (!Item.pszText || Item.iItem < 0) return;
  TListItem* it = FItems.GetItem(Item.iItem);
  std::string s = Item.pszText;
  if (OnEdited && EventsAllowed()) OnEdited(this, it, s);
  it->SetCaption(s);
}

void TCustomListView::ColClick(int Column) {
  if (OnColumnClick && EventsAllowed()) OnColumnClick(this, Column);
}

void TCustomListView::CopyDispText(LVITEMA& Request, const std::string& Text) {
  if (!Request.pszText || Request.cchTextMax <= 0) return;
  // Cut to the buffer, with room for the terminator.
  size_t n = std::min(Text.size(), size_t(Request.cchTextMax - 1));
  // With cchTextMax 260 a text of 300 bytes gives 259 bytes and the NUL; a size of 1 gives an
  // empty string.
  std::memcpy(Request.pszText, Text.data(), n);
  Request.pszText[n] = 0;
}

void TCustomListView::GetDispInfo(TListItem* Item, LVITEMA& Request) {
  if (Request.mask & LVIF_TEXT) {
    // Column 0 is the caption and column n is FSubItems[n - 1]: with two subitems, column 2 reads
    // FSubItems[1] and column 3 gets an empty text.
    if (Request.iSubItem == 0) CopyDispText(Request, Item->FCaption);
    else if (size_t(Request.iSubItem) <= Item->FSubItems.size())
      CopyDispText(Request, Item->FSubItems[size_t(Request.iSubItem - 1)]);
    else CopyDispText(Request, "");
  }
  if (Request.mask & LVIF_IMAGE) Request.iImage = Item->FImageIndex;
}

void TCustomListView::DeleteItemObject(LPARAM Param) {
  auto* item = reinterpret_cast<TListItem*>(Param);
  if (!item) return;
  std::unique_ptr<TListItem> owned(item);
  Delete(item);
}

void TCustomListView::NotifyHandler(TMessage& Message) {
  auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
  switch (hdr->code) {
    case LVN_DELETEITEM: DeleteItemObject(reinterpret_cast<NMLISTVIEW*>(hdr)->lParam); break;
    case LVN_DELETEALLITEMS: Message.Result = FALSE; break;  // one notice per item, to free each
    case LVN_GETDISPINFOA: {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(hdr);
      if (auto* item = reinterpret_cast<TListItem*>(info->item.lParam)) GetDispInfo(item, info->item);
      else if (info->item.iItem >= 0) GetDispInfo(FItems.GetItem(info->item.iItem), info->item);
      break;
    }
    case LVN_BEGINLABELEDITA: {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(hdr);
      Message.Result = info->item.iItem < 0 || !CanEdit(FItems.GetItem(info->item.iItem));
      break;
    }
    case LVN_ENDLABELEDITA: {
      Edit(reinterpret_cast<NMLVDISPINFOA*>(hdr)->item);
      // FALSE tells the control not to store the text itself; Edit has already dealt with the
      // caption.
      Message.Result = FALSE;
      break;
    }
    case LVN_COLUMNCLICK: ColClick(reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem); break;
    case LVN_ITEMCHANGED: {
      auto* info = reinterpret_cast<NMLISTVIEW*>(hdr);
      // The exclusive or leaves just the changed bits, so moving the focus alone raises nothing. A
      // row index of -1 stands for all rows; there is no single item to name then, so OnSelectItem
      // is skipped and OnChange alone fires.
      if ((info->uChanged & LVIF_STATE) && ((info->uOldState ^ info->uNewState) & LVIS_SELECTED)) {
        if (OnSelectItem && EventsAllowed() && info->iItem >= 0)
          OnSelectItem(this, FItems.GetItem(info->iItem), info->uNewState & LVIS_SELECTED);
        if (OnChange && EventsAllowed()) OnChange(this);
      }
      break;
    }
    case NM_CLICK:
      if (!FDragBegan) Click();
      break;
    case LVN_BEGINDRAG:
      FDragBegan = true;
      BeginDragItems(false);
      break;
    case LVN_BEGINRDRAG: BeginDragItems(true); break;
    default: break;
  }
}

void TCustomListView::WndProc(TMessage& Message) {
  if (Message.Msg == CN_NOTIFY) return NotifyHandler(Message);
  // Must be reset before the base class sees the press: the control looks for a drag while
  // handling it and may send LVN_BEGINDRAG from within. FDragBegan then keeps a following NM_CLICK
  // from counting as a click.
  if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) FDragBegan = false;
  TWinControl::WndProc(Message);
}

// ---- published properties ----------------------------------------------------------------------

namespace {
const TTypeInfo TypeInfoViewStyle = EnumTypeInfo("TViewStyle", {"vsIcon", "vsSmallIcon", "vsList", "vsReport"});
// ViewStyle is published with its setter, so a write by that way also restyles a live window, as a
// direct call to SetViewStyle does.
const TPublish<TCustomListView> PublishListView =
    TPublish<TCustomListView>("TCustomListView", "TWinControl")
        .Ord("ViewStyle", &TypeInfoViewStyle, &TCustomListView::GetViewStyle, &TCustomListView::SetViewStyle);
}  // namespace
