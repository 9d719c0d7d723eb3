// Menu items, main and pop-up menus, shortcuts.
#include "framework/Menus.h"
#include "framework/FormsVisual.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

// Menu ids are 16 bits in WM_COMMAND; ids of deleted items are used again.
constexpr UINT kFirstCommand = 100;
constexpr UINT kLastCommand = 0xEFFF;

// Each thread has its own map from id to item. An item is in it from its constructor to the end of
// its destructor, so a lookup by id or by handle sees the thread's living items.
std::unordered_map<UINT, TMenuItem*>& CommandMap() {
  thread_local std::unordered_map<UINT, TMenuItem*> map;
  return map;
}

// The counter moves on even when ids have been freed, so a deleted item's id comes back only after
// a full round. The loop tries each of the 61340 ids once before it gives up.
UINT AllocateCommand(TMenuItem* Item) {
  thread_local UINT next = kFirstCommand;
  auto& map = CommandMap();
  for (UINT tries = 0; tries <= kLastCommand - kFirstCommand; ++tries) {
    UINT id = next;
    next = next >= kLastCommand ? kFirstCommand : next + 1;
    if (!map.count(id)) {
      map[id] = Item;
      return id;
    }
  }
  throw EOutOfResources("Too many menu items");
}

// The menu loop's state (see MenuLoopActive) and the changes waiting for its end.
struct TMenuLoop {
  bool Active = false;
  HWND Owner = nullptr;  // the window told of the loop; its end is told there too
  HMENU Preparing = nullptr;  // the menu between WM_INITMENUPOPUP and its showing
  // Objects whose rebuild was put off. Their destructors take them out again, so no entry outlives
  // its object.
  std::vector<TMenuItem*> Items;
  std::vector<TMenu*> Menus;
};

TMenuLoop& MenuLoop() {
  thread_local TMenuLoop loop;
  return loop;
}

// Several changes to one object during the loop lead to a single rebuild at its end.
template <class T>
void AddOnce(std::vector<T*>& List, T* Item) {
  if (std::find(List.begin(), List.end(), Item) == List.end()) List.push_back(Item);
}

template <class T>
void Forget(std::vector<T*>& List, T* Item) {
  List.erase(std::remove(List.begin(), List.end(), Item), List.end());
}

struct KeyName {
  WORD Key;
  const char* Name;
};

const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"},     {VK_ESCAPE, "Esc"},  {VK_RETURN, "Enter"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},   {VK_END, "End"},
    {VK_HOME, "Home"}, {VK_LEFT, "Left"},   {VK_UP, "Up"},       {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"}, {VK_INSERT, "Ins"},  {VK_DELETE, "Del"},
};

// Virtual key codes of digits and capital letters equal their ASCII codes. An empty result means
// the key has no name here, and both text conversions then treat it as no shortcut.
std::string KeyText(WORD Key) {
  if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z')) return std::string(1, char(Key));
  if (Key >= VK_F1 && Key <= VK_F24) return "F" + std::to_string(Key - VK_F1 + 1);
  for (const KeyName& k : kKeyNames)
    if (k.Key == Key) return k.Name;
  return {};
}

}  // namespace

// ---- shortcuts ---------------------------------------------------------------------------------

TShortCut ShortCut(WORD Key, TShiftState Shift) {
  // A code above 0xFF would run into the modifier flags. Ctrl+O is 0x4F with 0x4000 added, 0x404F.
  if (Key & 0xFF00) return scNone;
  TShortCut sc = TShortCut(Key);
  if (Shift.Contains(ssShift)) sc |= scShift;
  if (Shift.Contains(ssCtrl)) sc |= scCtrl;
  if (Shift.Contains(ssAlt)) sc |= scAlt;
  return sc;
}

void ShortCutToKey(TShortCut ShortCut, WORD& Key, TShiftState& Shift) {
  Key = ShortCut & 0xFF;
  Shift = TShiftState{};
  if (ShortCut & scShift) Shift.Include(ssShift);
  if (ShortCut & scCtrl) Shift.Include(ssCtrl);
  if (ShortCut & scAlt) Shift.Include(ssAlt);
}

std::string ShortCutToText(TShortCut ShortCut) {
  std::string name = KeyText(ShortCut & 0xFF);
  if (name.empty()) return {};
  std::string s;
  if (ShortCut & scShift) s += "Shift+";
  if (ShortCut & scCtrl) s += "Ctrl+";
  if (ShortCut & scAlt) s += "Alt+";
  return s + name;
}

// Strips modifier prefixes in whatever order they come, then compares the rest with the name of
// each key code. "ctrl+shift+f9" collects 0x6000, finds "F9" at 0x78 and gives 0x6078.
TShortCut TextToShortCut(const std::string& Text) {
  std::string rest = Text;
  TShortCut mods = 0;
  for (;;) {
    std::string up = UpperCase(rest);
    if (up.rfind("SHIFT+", 0) == 0) { mods |= scShift; rest = rest.substr(6); }
    else if (up.rfind("CTRL+", 0) == 0) { mods |= scCtrl; rest = rest.substr(5); }
    else if (up.rfind("ALT+", 0) == 0) { mods |= scAlt; rest = rest.substr(4); }
    else break;
  }
  for (WORD key = 1; key < 0x100; ++key) {
    std::string name = KeyText(key);
    if (!name.empty() && SameText(name, rest)) return TShortCut(key | mods);
  }
  return scNone;
}

// ---- TMenuItem ---------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FCommand(AllocateCommand(this)) {}

// The destroying state comes first, because the Rebuild that Clear ends with then only empties the
// native menu, without refilling it or telling the menu. Leaving the parent makes the parent
// rebuild without this entry. The id is released last.
TMenuItem::~TMenuItem() {
  Destroying();
  Forget(MenuLoop().Items, this);
  Clear();
  if (FParent) FParent->Remove(this);
  DestroyMenuHandle();
  CommandMap().erase(FCommand);
}

TMenuItem* TMenuItem::FindByCommand(UINT Command) {
  auto& map = CommandMap();
  auto it = map.find(Command);
  return it == map.end() ? nullptr : it->second;
}

// Searches all items of the thread one by one. The null check matters: items without a native menu
// hold a null handle and would match.
TMenuItem* TMenuItem::FindByHandle(HMENU Handle) {
  if (!Handle) return nullptr;
  for (auto& [id, item] : CommandMap())
    if (item->FHandle == Handle) return item;
  return nullptr;
}

void TMenuItem::SetCaption(const std::string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Changed();
}

void TMenuItem::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  // Checking a radio item unchecks the others of its group under the same parent.
  if (Value && FRadioItem && FParent)
    for (TMenuItem* s : FParent->FItems)
      if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex) s->FChecked = false;
  // One rebuild of the parent also shows the siblings cleared above, since their flags were
  // written directly and not through SetChecked.
  Changed();
}

void TMenuItem::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Changed();
}

void TMenuItem::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

void TMenuItem::SetRadioItem(bool Value) {
  if (FRadioItem == Value) return;
  FRadioItem = Value;
  Changed();
}

void TMenuItem::SetGroupIndex(uint8_t Value) {
  if (FGroupIndex == Value) return;
  FGroupIndex = Value;
  Changed();
}

void TMenuItem::SetShortCut(TShortCut Value) {
  if (FShortCut == Value) return;
  FShortCut = Value;
  Changed();
}

void TMenuItem::Add(TMenuItem* Item) { Insert(GetCount(), Item); }

// An index out of range is moved to the nearest end, so -1 inserts in front. From here on this
// item deletes the new child; an item that still has a parent must be removed from it first.
void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item || Item == this) return;
  if (Item->FParent) throw EInvalidOperation("Menu inserted twice");
  Index = std::clamp(Index, 0, GetCount());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  Rebuild();
}

// The detached item is no longer deleted with this one, so the caller has to keep or delete it.
void TMenuItem::Delete(int Index) {
  if (Index < 0 || Index >= GetCount()) throw EListError(ListIndexErrorText(Index));
  TMenuItem* item = FItems[size_t(Index)];
  FItems.erase(FItems.begin() + Index);
  item->FParent = nullptr;
  Rebuild();
}

void TMenuItem::Remove(TMenuItem* Item) {
  int i = IndexOf(Item);
  if (i >= 0) Delete(i);
}

// Each child is unlinked before it is deleted, so its destructor finds no parent to leave and does
// not rebuild this menu once per child. The single rebuild follows at the end.
void TMenuItem::Clear() {
  while (!FItems.empty()) {
    TMenuItem* item = FItems.back();
    FItems.pop_back();
    item->FParent = nullptr;
    delete item;
  }
  Rebuild();
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : int(it - FItems.begin());
}

TMenu* TMenuItem::GetParentMenu() const {
  // Only the root item of a menu has FMenu set, so the answer is found at the top of the parent
  // chain.
  const TMenuItem* top = this;
  while (top->FParent) top = top->FParent;
  return top->FMenu;
}

// Windows shows the text after a tab in a column of its own, as in "Open", tab, "Ctrl+O".
std::string TMenuItem::DisplayCaption() const {
  std::string s = FCaption;
  if (FShortCut != scNone) s += "\t" + ShortCutToText(FShortCut);
  return s;
}

// Adds the visible entries to a menu that the caller has emptied. The entries come from the
// argument and not from this item's children, which lets a main menu pass a merged list. Asking a
// child for its handle fills its submenu in turn, so one call builds the whole tree below.
void TMenuItem::FillMenu(HMENU Menu, const std::vector<TMenuItem*>& Items) {
  UINT pos = 0;
  for (TMenuItem* item : Items) {
    if (!item->FVisible) continue;
    MENUITEMINFOA mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_ID | MIIM_STATE | MIIM_TYPE | MIIM_SUBMENU;
    std::string text = item->DisplayCaption();
    if (item->FCaption == "-") {
      mii.fType = MFT_SEPARATOR;
    } else {
      mii.fType = MFT_STRING | (item->FRadioItem ? MFT_RADIOCHECK : 0);
      mii.dwTypeData = text.data();
      mii.cch = UINT(text.size());
    }
    mii.fState = (item->FChecked ? MFS_CHECKED : 0) | (item->FEnabled ? 0 : MFS_GRAYED);
    mii.wID = item->FCommand;
    // An entry without children must get no submenu, or it would open an empty one instead of
    // sending its command.
    mii.hSubMenu = item->FItems.empty() ? nullptr : item->GetHandle();
    InsertMenuItemA(Menu, pos++, TRUE, &mii);
  }
}

// The handle stays the same until the item is destroyed: Rebuild empties and refills it in place,
// so menus that hold it as a submenu remain valid.
HMENU TMenuItem::GetHandle() {
  if (FHandle) return FHandle;
  TMenu* menu = FMenu;
  bool bar = menu && !FParent && menu->IsMenuBar();
  FHandle = bar ? CreateMenu() : CreatePopupMenu();
  if (!FHandle) throw EOutOfResources("Out of system resources");
  FillMenu(FHandle, FItems);
  return FHandle;
}

void TMenuItem::DestroyMenuHandle() {
  if (!FHandle) return;
  // Detach the submenus first: they belong to their own items.
  while (GetMenuItemCount(FHandle) > 0) RemoveMenu(FHandle, 0, MF_BYPOSITION);
  DestroyMenu(FHandle);
  FHandle = nullptr;
}

// Refills the native menu from FItems, or puts that off while the menu loop runs. An item without
// a handle has nothing to refill and only passes the change on to its menu.
void TMenuItem::Rebuild() {
  if (FHandle && !GetComponentState().Contains(csDestroying) && FHandle != MenuLoop().Preparing &&
      MenuLoopActive()) {
    AddOnce(MenuLoop().Items, this);
    return;
  }
  if (FHandle) {
    while (GetMenuItemCount(FHandle) > 0) RemoveMenu(FHandle, 0, MF_BYPOSITION);
    if (GetComponentState().Contains(csDestroying)) return;
    FillMenu(FHandle, FItems);
  }
  // The menu is told of changes at any depth, so a main menu refills its bar even for a nested
  // entry.
  if (TMenu* menu = GetParentMenu(); menu && !GetComponentState().Contains(csDestroying))
    menu->MenuChanged();
}

// An entry's text and state are stored in the native menu of its parent, so that one is rebuilt. A
// root item has no parent and tells its menu directly.
void TMenuItem::Changed() {
  if (FParent) FParent->Rebuild();
  else if (FMenu) FMenu->MenuChanged();
}

// No handler runs once the owner is being destroyed, as it could use parts of the owner that are
// already gone.
void TMenuItem::Click() {
  if (!OnClick) return;
  TComponent* owner = GetOwner();
  if (owner && owner->GetComponentState().Contains(csDestroying)) return;
  OnClick(this);
}

// ---- TMenu -------------------------------------------------------------------------------------

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {
  // This link marks the root; GetParentMenu depends on it.
  FItems->FMenu = this;
}

TMenu::~TMenu() {
  Destroying();
  Forget(MenuLoop().Menus, this);
  delete FItems;
}

HMENU TMenu::GetHandle() { return FItems->GetHandle(); }

void TMenu::MenuChanged() {}

// Searches depth first and runs no handlers. A hidden or disabled entry rules out everything below
// it. Without the test for scNone, the first entry that has no shortcut would match.
TMenuItem* TMenu::FindItem(TShortCut ShortCut) {
  std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* parent) -> TMenuItem* {
    for (TMenuItem* item : parent->FItems) {
      if (!item->FVisible || !item->FEnabled) continue;
      if (item->FShortCut == ShortCut) return item;
      if (TMenuItem* sub = find(item)) return sub;
    }
    return nullptr;
  };
  return ShortCut == scNone ? nullptr : find(FItems);
}

bool TMenu::IsShortCut(WORD Key, TShiftState Shift) {
  const TShortCut shortCut = ::ShortCut(Key, Shift);
  if (shortCut == scNone) return false;
  // Items whose enabled state is set when their menu opens: the menus that hold a candidate run
  // their opening handlers (outermost first), so the key sees the states the open menu would show.
  std::function<bool(TMenuItem*)> run = [&](TMenuItem* parent) {
    // Walks a copy, because a handler run below may add or remove entries and so invalidate
    // iterators into the live list.
    for (TMenuItem* item : std::vector<TMenuItem*>(parent->FItems)) {
      // Disabled entries are not skipped here, since an opening handler may still enable them.
      if (!item->FVisible) continue;
      if (item->FShortCut == shortCut) {
        std::vector<TMenuItem*> menus;
        // Inserting at the front turns the climb from the item into outermost first: for an entry
        // in File, Recent, the handler of File runs before that of Recent. The root item is left
        // out.
        for (TMenuItem* p = item->FParent; p && p != FItems; p = p->FParent) menus.insert(menus.begin(), p);
        bool enabled = true;
        for (TMenuItem* m : menus) {
          m->Click();
          enabled = enabled && m->FEnabled && m->FVisible;
        }
        // The item's state is read only after those handlers ran. If it is still disabled or
        // hidden, the search goes on and may find another entry with the same shortcut.
        if (enabled && item->FEnabled && item->FVisible) {
          item->Click();
          return true;
        }
      }
      if (run(item)) return true;
    }
    return false;
  };
  return run(FItems);
}

// ---- TMainMenu ---------------------------------------------------------------------------------

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}

// DestroyMenu also destroys attached submenus, whose handles still belong to the items. They are
// taken off the bar first, and the base destructor deletes the items afterwards.
TMainMenu::~TMainMenu() {
  Destroying();
  if (FBar) {
    while (GetMenuItemCount(FBar) > 0) RemoveMenu(FBar, 0, MF_BYPOSITION);
    DestroyMenu(FBar);
  }
}

// With own groups File 0, View 2, Help 9 and merged groups Edit 2, Tools 4, the result is File,
// Edit, Tools, Help: Edit replaces View and Tools joins between. Groups start at 0, so a merged
// entry with no group set replaces all own entries of group 0.
std::vector<TMenuItem*> TMainMenu::ShownItems() const {
  std::vector<TMenuItem*> items;
  std::vector<TMenuItem*> merged = FMerged ? FMerged->FItems->FItems : std::vector<TMenuItem*>{};
  for (TMenuItem* item : FItems->FItems) {
    bool replaced = std::any_of(merged.begin(), merged.end(),
                                [&](TMenuItem* m) { return m->FGroupIndex == item->FGroupIndex; });
    if (!replaced) items.push_back(item);
  }
  items.insert(items.end(), merged.begin(), merged.end());
  // The sort must be stable, so that entries of one group keep the order they have in their menu.
  std::stable_sort(items.begin(), items.end(),
                   [](TMenuItem* a, TMenuItem* b) { return a->FGroupIndex < b->FGroupIndex; });
  return items;
}

// The bar is separate from the root item's own handle because it can also hold entries of the
// merged menu, whose items stay with that menu.
HMENU TMainMenu::GetHandle() {
  if (!FBar) {
    FBar = CreateMenu();
    if (!FBar) throw EOutOfResources("Out of system resources");
    FItems->FillMenu(FBar, ShownItems());
  }
  return FBar;
}

// Does nothing until the bar exists, since GetHandle fills it with the current entries anyway.
// Later changes keep the same bar handle, and the form is told after the refill.
void TMainMenu::MenuChanged() {
  if (!FBar || GetComponentState().Contains(csDestroying)) return;
  if (MenuLoopActive()) {
    AddOnce(MenuLoop().Menus, static_cast<TMenu*>(this));
    return;
  }
  while (GetMenuItemCount(FBar) > 0) RemoveMenu(FBar, 0, MF_BYPOSITION);
  FItems->FillMenu(FBar, ShownItems());
  if (FForm) FForm->MenuChanged();
}

// One menu is merged at a time, and nullptr ends the merge. The free notification is what lets
// Notification drop the pointer when the merged menu is deleted.
void TMainMenu::Merge(TMainMenu* Menu) {
  if (Menu == this) return;
  if (FMerged) FMerged->RemoveFreeNotification(this);
  FMerged = Menu;
  if (Menu) Menu->FreeNotification(this);
  MenuChanged();
}

void TMainMenu::Unmerge(TMainMenu* Menu) {
  if (Menu && Menu == FMerged) Merge(nullptr);
}

void TMainMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMenu::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FMerged) {
    // Cleared before the refill, because ShownItems would otherwise read the entries of a menu
    // that is going away.
    FMerged = nullptr;
    MenuChanged();
  }
}

// ---- TPopupMenu --------------------------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

// Climbs from the component to the nearest control that already has a window; none is created for
// this. A component that is no control, or null, leads to the application's window.
HWND TPopupMenu::OwnerWindow() const {
  auto* c = dynamic_cast<TControl*>(FPopupComponent);
  for (; c; c = c->GetParent())
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) return w->GetHandle();
  return Application->GetHandle();
}

void TPopupMenu::Popup(int X, int Y) {
  // Runs before the handle is fetched, so entries the handler adds or changes are in the menu when
  // it shows.
  if (OnPopup) OnPopup(this);
  // The order follows TPopupAlignment, whose value is the index.
  static const UINT aligns[] = {TPM_LEFTALIGN, TPM_RIGHTALIGN, TPM_CENTERALIGN};
  UINT flags = aligns[FAlignment] | (FTrackButton == tbLeftButton ? TPM_LEFTBUTTON : TPM_RIGHTBUTTON) |
               TPM_RETURNCMD;
  // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND, and 0 when
  // nothing was chosen. An item deleted meanwhile is no longer found by its id.
  UINT cmd = TrackPopupMenu(GetHandle(), flags, X, Y, 0, OwnerWindow(), nullptr);
  if (TMenuItem* item = cmd ? TMenuItem::FindByCommand(cmd) : nullptr) item->Click();
}

// ---- menu loop ---------------------------------------------------------------------------------

bool MenuLoopActive() {
  // Merely asking can end the loop: the waiting rebuilds then run inside this call, before it
  // returns false.
  TMenuLoop& loop = MenuLoop();
  // A window destroyed during the loop never hears of its end.
  if (loop.Active && !IsWindow(loop.Owner)) MenuLoopEnded();
  return loop.Active;
}

// Calls are not counted: a second one replaces the owner, and a single MenuLoopEnded ends the
// loop.
void MenuLoopEntered(HWND Owner) {
  MenuLoop().Active = true;
  MenuLoop().Owner = Owner;
}

void MenuLoopEnded() {
  TMenuLoop& loop = MenuLoop();
  // The state is reset before the lists are worked off, or Rebuild and MenuChanged would put the
  // same changes off again.
  loop.Active = false;
  loop.Owner = nullptr;
  loop.Preparing = nullptr;
  // One at a time: a change may delete other items or menus, which leave the lists then.
  while (!loop.Items.empty()) {
    TMenuItem* item = loop.Items.front();
    // Taken out before the call, so that the list is consistent if the rebuild changes it.
    loop.Items.erase(loop.Items.begin());
    item->Rebuild();
  }
  while (!loop.Menus.empty()) {
    TMenu* menu = loop.Menus.front();
    loop.Menus.erase(loop.Menus.begin());
    menu->MenuChanged();
  }
}

// Rebuild compares its handle with this one, so it has to be set before the handler that fills the
// opening menu runs.
void MenuPreparing(HMENU Menu) { MenuLoop().Preparing = Menu; }

// ---- shortcut search ---------------------------------------------------------------------------

bool IsShortCutKey(TWinControl* Control, WORD Key, TShiftState Shift) {
  if (ShortCut(Key, Shift) == scNone) return false;
  // A modifier pressed alone is no shortcut, though ShortCut would build a value from it.
  if (Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU) return false;
  // The innermost control comes first, so its pop-up menu wins over a parent's or the form's for
  // the same key.
  for (TControl* c = Control; c; c = c->GetParent())
    if (TPopupMenu* popup = c->GetPopupMenu(); popup && popup->IsShortCut(Key, Shift)) return true;
  TCustomForm* form = ::GetParentForm(Control);
  return form && form->IsShortCut(Key, Shift);
}
