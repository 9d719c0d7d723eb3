// Custom drawing, pop-up menus, keys and colours of the shell tree and list bases.
#include "shell/USCTreeList.h"

#include "shell/SCIdLists.h"

// ---- custom draw --------------------------------------------------------------------------------

TSCCustomDraw::TSCCustomDraw(NMCUSTOMDRAW* Notification, TFont* ControlFont, LRESULT* Result)
    : FControlFont(ControlFont), FNotification(Notification), FResult(Result) {
  // The order matters: Init stores the notification and drops any earlier font and brush, and the
  // two create calls then read their starting colours from that notification's device context.
  // Called from the constructor, all three run this class's own versions, not a derived class's
  // overrides.
  Init(Notification, Result);
  CreateBrush();
  CreateFont();
}

TSCCustomDraw::~TSCCustomDraw() = default;

void TSCCustomDraw::Init(NMCUSTOMDRAW* Notification, LRESULT* Result) {
  FNotification = Notification;
  FResult = Result;
  KeepResult = false;
  FFont.reset();
  FBrush.reset();
}

void TSCCustomDraw::CreateFont() {
  FFont = std::make_unique<TFont>();
  if (FControlFont) FFont->Assign(FControlFont);
  FFont->SetColor(TColor(GetTextColor(FNotification->hdc)));
  FFontChanged = false;
  // Attached only after the copy and the colour are in place, so FFontChanged reports what an
  // event handler did and not this set-up. CreateBrush keeps the same order.
  FFont->OnChange = [this](TObject*) { FFontChanged = true; };
}

void TSCCustomDraw::CreateBrush() {
  FBrush = std::make_unique<TBrush>();
  FBrush->SetColor(TColor(GetBkColor(FNotification->hdc)));
  FBrushChanged = false;
  FBrush->OnChange = [this](TObject*) { FBrushChanged = true; };
}

int TSCCustomDraw::DrawStage() const {
  switch (FNotification->dwDrawStage) {
    case CDDS_PREPAINT: return 1;
    case CDDS_POSTPAINT: return 2;
    case CDDS_ITEMPREPAINT: return 4;
    case CDDS_ITEMPOSTPAINT: return 5;
    default: return 0;
  }
}

// Writes back only what a handler touched; an untouched font or brush leaves the control's own
// colours in the record. Changing just the font's style also writes its colour, which is then the
// one CreateFont read from the device context.
void TSCCustomDraw::ApplyFontAndBrush() {
  // Both records carry the text colours right after the common part.
  auto* record = reinterpret_cast<NMTVCUSTOMDRAW*>(FNotification);
  if (FFontChanged) {
    HFONT font = FFont->GetHandle();
    // CDRF_NEWFONT makes the control measure and draw with the selected font, so it is added only
    // when the handle really differs from the current one.
    if (GetCurrentObject(FNotification->hdc, OBJ_FONT) != font) {
      SelectObject(FNotification->hdc, font);
      *FResult |= CDRF_NEWFONT;
    }
    record->clrText = ColorToRGB(FFont->GetColor());
  }
  if (FBrushChanged) record->clrTextBk = ColorToRGB(FBrush->GetColor());
}

void TSCTvCustomDraw::Apply() {
  // With KeepResult the value already in the result stays, and neither the item request nor the
  // skip flag below is added. A changed font can still add its own flag through ApplyFontAndBrush.
  if (!KeepResult) *FResult = 0;
  int stage = DrawStage();
  if (stage == 1 && !KeepResult && NotifyItemDraw) *FResult |= CDRF_NOTIFYITEMDRAW;
  if (stage == 4) {
    if (!SkipDefault) ApplyFontAndBrush();
    else if (!KeepResult) *FResult |= CDRF_SKIPDEFAULT;
  }
}

void TSCLvCustomDraw::Apply() {
  *FResult = 0;
  int stage = DrawStage();
  if (stage == 1 && NotifyItemDraw) *FResult |= CDRF_NOTIFYITEMDRAW;
  if (stage == 4) {
    // A handler that sets SkipDefault has painted the item itself, so its font and brush changes
    // are not passed on.
    if (SkipDefault) *FResult |= CDRF_SKIPDEFAULT;
    else ApplyFontAndBrush();
  }
}

void SCPopupAt(TControl* Control, TPopupMenu* Menu, POINT ClientPoint) {
  if (!Menu) return;
  POINT screen = Control->ClientToScreen(ClientPoint);
  // Set before the menu opens, so that its handlers can tell which control it was opened for.
  Menu->SetPopupComponent(Control);
  Menu->Popup(screen.x, screen.y);
}

namespace {
bool Designing(const TComponent* C) { return C->GetComponentState().Contains(csDesigning); }

// The shift state must match exactly: Shift+F10 counts as a menu key, Ctrl+Shift+F10 does not.
bool IsMenuKey(WORD Key, TShiftState Shift) {
  return (Key == VK_APPS && Shift.Empty()) || (Key == VK_F10 && Shift == TShiftState{ssShift});
}

POINT CursorClientPoint(TControl* Control) {
  POINT p;
  GetCursorPos(&p);
  return Control->ScreenToClient(p);
}

POINT Centre(const RECT& R) { return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2}; }
}  // namespace

// ---- tree ---------------------------------------------------------------------------------------

TSCCustomTreeView::TSCCustomTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {}

TSCCustomTreeView::~TSCCustomTreeView() = default;

void TSCCustomTreeView::CreateParams(TCreateParams& Params) {
  TCustomTreeView::CreateParams(Params);
  if (IsWinNT()) Params.Style |= TVS_NOTOOLTIPS;
}

void TSCCustomTreeView::CreateWnd() {
  TCustomTreeView::CreateWnd();
  ApplyColors();
}

TSCCustomDraw* TSCCustomTreeView::CreateCustomDraw(NMCUSTOMDRAW* Notification, LRESULT* Result) {
  auto* draw = new TSCTvCustomDraw(Notification, GetFont(), Result);
  draw->NotifyItemDraw = true;
  return draw;
}

// Runs the handlers for one notification and hands the draw object to the caller, who owns it; the
// result is null when no handler needed one. OnCustomDrawEx sees every stage, with a null node
// outside the item stages, while OnCustomDraw sees item pre-paint only. Both share one object, so
// the second handler finds the first one's changes, and a single Apply follows them.
TSCCustomDraw* TSCCustomTreeView::CustomDrawDispatch(NMCUSTOMDRAW* Notification, LRESULT* Result) {
  std::unique_ptr<TSCCustomDraw> draw;
  TTreeNode* node = nullptr;
  // For a tree, dwItemSpec holds the item handle; the list's counterpart holds an index.
  auto nodeOf = [&] { return FNodes.GetNode(HTREEITEM(Notification->dwItemSpec)); };
  if (OnCustomDrawEx) {
    draw.reset(CreateCustomDraw(Notification, Result));
    if (Notification->dwDrawStage & CDDS_ITEM) node = nodeOf();
    OnCustomDrawEx(this, draw.get(), node);
  }
  if (OnCustomDraw && Notification->dwDrawStage == CDDS_ITEMPREPAINT) {
    if (!draw) {
      draw.reset(CreateCustomDraw(Notification, Result));
      node = nodeOf();
    }
    OnCustomDraw(this, draw.get(), node);
  }
  if (draw) draw->Apply();
  // Comes after Apply, which may clear the result. The low bit is set in both pre-paint (1) and
  // item pre-paint (0x10001). With OnCustomDraw alone, no draw object exists at pre-paint, so
  // without this line the control would never send the item stages.
  if ((Notification->dwDrawStage & 1) && (OnCustomDraw || OnCustomDrawEx)) *Result |= CDRF_NOTIFYITEMDRAW;
  return draw.release();
}

void TSCCustomTreeView::Delete(TTreeNode* Node) {
  // Runs before the base deletes, while an override can still use the node.
  NodeDeleting(Node);
  TCustomTreeView::Delete(Node);
}

void TSCCustomTreeView::GetPopupMenu(TTreeNode* Node, POINT Point, TPopupMenu*& PopupMenu) {
  if (OnGetPopupMenu) OnGetPopupMenu(this, Node, Point, PopupMenu);
}

void TSCCustomTreeView::PopupAtNode(TTreeNode* Node, POINT Point) {
  TPopupMenu* menu = TControl::GetPopupMenu();
  TPopupMenu* chosen = menu;
  GetPopupMenu(Node, Point, chosen);
  // The flag is set only when the hook replaced the control's own menu; RightClick sets it in
  // every case where a node was hit.
  if (chosen != menu) FPopupShown = true;
  SCPopupAt(this, chosen, Point);
}

void TSCCustomTreeView::PopupAtSelection() {
  // Centres on the text part of the node. With nothing selected, the control's own menu opens at
  // the client origin and the hook is not asked.
  if (TTreeNode* node = GetSelected()) return PopupAtNode(node, Centre(node->DisplayRect(true)));
  SCPopupAt(this, TControl::GetPopupMenu(), POINT{0, 0});
}

void TSCCustomTreeView::RightClick() {
  POINT p = CursorClientPoint(this);
  TTreeNode* node = GetNodeAt(p.x, p.y);
  // A click on empty space is left to WM_CONTEXTMENU, which calls the hook with a null node.
  if (!node) return;
  TPopupMenu* menu = TControl::GetPopupMenu();
  GetPopupMenu(node, p, menu);
  SCPopupAt(this, menu, p);
  FPopupShown = true;
}

void TSCCustomTreeView::KeyDown(WORD& Key, TShiftState Shift) {
  if (IsMenuKey(Key, Shift)) {
    // Zeroed so that the base, which is still called, does not act on the same key.
    Key = 0;
    PopupAtSelection();
  }
  TCustomTreeView::KeyDown(Key, Shift);
}

void TSCCustomTreeView::ApplyColors() {
  // Without a window there is nothing to send to; CreateWnd calls this again once the window
  // exists.
  if (!HandleAllocated()) return;
  TColor back = GetColor(), text = GetFont()->GetColor();
  // The control expects a plain RGB value, so system colours are resolved first; -1 makes it
  // return to its default colour.
  SendMessageA(FHandle, TVM_SETBKCOLOR, 0, back == clNone ? LPARAM(-1) : LPARAM(ColorToRGB(back)));
  SendMessageA(FHandle, TVM_SETTEXTCOLOR, 0, text == clNone ? LPARAM(-1) : LPARAM(ColorToRGB(text)));
}

void TSCCustomTreeView::NotifyHandler(TMessage& Message) {
  auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
  if (hdr->code == NM_CUSTOMDRAW) {
    if (Designing(this)) return;
    FCustomDraw.reset();
    LRESULT result = 0;
    // The object is kept in the field until the next custom draw notification because it owns the
    // font whose handle may now be selected in the device context. The control draws with that
    // font after this method has returned.
    FCustomDraw.reset(CustomDrawDispatch(reinterpret_cast<NMCUSTOMDRAW*>(hdr), &result));
    Message.Result = result;
    return;
  }
  if (hdr->code == NM_RCLICK && !Designing(this)) RightClick();
  TCustomTreeView::NotifyHandler(Message);
}

void TSCCustomTreeView::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_RBUTTONUP: {
      TCustomTreeView::WndProc(Message);
      // Cleared after the base has handled the button, so a WM_CONTEXTMENU raised during that
      // handling still sees that a menu was shown.
      FPopupShown = false;
      return;
    }
    case WM_CONTEXTMENU: {
      // Serves only the case without a selection: a selected node gets its menu from RightClick or
      // KeyDown, and FPopupShown stops a second menu.
      if (Designing(this) || GetSelected() || FPopupShown) return;
      // An LParam of -1 means the keyboard asked, so there is no mouse position. Otherwise the
      // macros below keep the sign, as screen coordinates can be negative on monitors left of or
      // above the main one.
      if (Message.LParam == -1) return PopupAtSelection();
      POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      return PopupAtNode(nullptr, ScreenToClient(p));
    }
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
      TCustomTreeView::WndProc(Message);
      ApplyColors();
      return;
    default: TCustomTreeView::WndProc(Message);
  }
}

// ---- list ---------------------------------------------------------------------------------------

TSCCustomListView::TSCCustomListView(TComponent* AOwner) : TCustomListView(AOwner) {}

TSCCustomListView::~TSCCustomListView() = default;

void TSCCustomListView::CreateWnd() {
  TCustomListView::CreateWnd();
  ApplyColors();
}

void TSCCustomListView::ApplyColors() {
  if (!HandleAllocated()) return;
  // CLR_NONE gives the list no background colour of its own, and the same value goes to the label
  // background so that both match.
  LPARAM back = GetColor() == clNone ? LPARAM(CLR_NONE) : LPARAM(ColorToRGB(GetColor()));
  SendMessageA(FHandle, LVM_SETBKCOLOR, 0, back);
  SendMessageA(FHandle, LVM_SETTEXTBKCOLOR, 0, back);
}

TSCCustomDraw* TSCCustomListView::CreateCustomDraw(NMCUSTOMDRAW* Notification, LRESULT* Result) {
  return new TSCLvCustomDraw(Notification, GetFont(), Result);
}

TSCCustomDraw* TSCCustomListView::CustomDrawDispatch(NMCUSTOMDRAW* Notification, LRESULT* Result) {
  std::unique_ptr<TSCCustomDraw> draw;
  TListItem* item = nullptr;
  auto itemOf = [&]() -> TListItem* {
    // Other stages may carry an index that is no item, so anything outside the list's range gives
    // null.
    auto i = int(Notification->dwItemSpec);
    return i >= 0 && i < FItems.GetCount() ? FItems.GetItem(i) : nullptr;
  };
  if (OnCustomDrawEx) {
    draw.reset(CreateCustomDraw(Notification, Result));
    if (Notification->dwDrawStage & CDDS_ITEM) item = itemOf();
    OnCustomDrawEx(this, draw.get(), item);
  }
  if (OnCustomDraw && Notification->dwDrawStage == CDDS_ITEMPREPAINT) {
    if (!draw) {
      draw.reset(CreateCustomDraw(Notification, Result));
      item = itemOf();
    }
    OnCustomDraw(this, draw.get(), item);
  }
  if (draw) draw->Apply();
  // Unlike the tree, this asks for item stages even when no handler is set. At item pre-paint the
  // same bit value also means CDRF_NOTIFYSUBITEMDRAW; the sub-item stages that follow give
  // DrawStage 0, so Apply adds nothing for them.
  if (Notification->dwDrawStage & 1) *Result |= CDRF_NOTIFYITEMDRAW;
  return draw.release();
}

void TSCCustomListView::GetPopupMenu(TListItem* Item, POINT Point, TPopupMenu*& PopupMenu) {
  if (OnGetPopupMenu) OnGetPopupMenu(this, Item, Point, PopupMenu);
}

void TSCCustomListView::PopupAt(POINT Point) {
  TPopupMenu* menu = TControl::GetPopupMenu();
  GetPopupMenu(GetItemFocused(), Point, menu);
  FPopupShown = true;
  SCPopupAt(this, menu, Point);
}

// Point is used only as a fallback, when no item has the focus or none is selected, and then the
// hook is not asked. Otherwise the menu opens at the centre of an icon: the focused item's if it
// is selected, else that of the selected item. An icon at left 10, right 42, top 20, bottom 52
// gives (26, 36).
void TSCCustomListView::PopupAtFocus(POINT Point) {
  TListItem* focused = GetItemFocused();
  if (!focused) return SCPopupAt(this, TControl::GetPopupMenu(), Point);
  if (focused->GetSelected()) return PopupAt(Centre(focused->DisplayRect(drIcon)));
  if (TListItem* selected = GetSelected()) return PopupAt(Centre(selected->DisplayRect(drIcon)));
  SCPopupAt(this, TControl::GetPopupMenu(), Point);
}

void TSCCustomListView::KeyDown(WORD& Key, TShiftState Shift) {
  if (IsMenuKey(Key, Shift)) {
    Key = 0;
    PopupAtFocus(POINT{0, 0});
  }
  TCustomListView::KeyDown(Key, Shift);
}

void TSCCustomListView::NotifyHandler(TMessage& Message) {
  auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
  if (hdr->code == NM_CUSTOMDRAW) {
    if (Designing(this)) return;
    FCustomDraw.reset();
    LRESULT result = 0;
    FCustomDraw.reset(CustomDrawDispatch(reinterpret_cast<NMCUSTOMDRAW*>(hdr), &result));
    Message.Result = result;
    return;
  }
  if (hdr->code == NM_RCLICK) {
    // The list consumes the click here, whereas the tree also passes it to its base.
    if (!Designing(this)) PopupAtFocus(CursorClientPoint(this));
    return;
  }
  TCustomListView::NotifyHandler(Message);
}

void TSCCustomListView::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_RBUTTONUP:
      TCustomListView::WndProc(Message);
      FPopupShown = false;
      return;
    case WM_CONTEXTMENU: {
      // Needs both a selection and a focused item, so a request on an empty selection opens
      // nothing here.
      if (Designing(this) || FPopupShown || GetSelCount() == 0 || !GetItemFocused()) return;
      if (Message.LParam == -1) return PopupAtFocus(POINT{0, 0});
      POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      return PopupAt(ScreenToClient(p));
    }
    case CM_COLORCHANGED:
      TCustomListView::WndProc(Message);
      ApplyColors();
      return;
    default: TCustomListView::WndProc(Message);
  }
}
