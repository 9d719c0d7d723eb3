// Menus: menu items with captions, checks, hints and keyboard shortcuts; the main menu of a
// form (merged with an MDI child's menu by group index) and pop-up menus.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/Controls.h"
#include "framework/FormsVisual.h"

// A shortcut: virtual key in the low byte, modifier flags above.
using TShortCut = uint16_t;
constexpr TShortCut scNone = 0;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

TShortCut ShortCut(WORD Key, TShiftState Shift);
void ShortCutToKey(TShortCut ShortCut, WORD& Key, TShiftState& Shift);
// "Ctrl+O", "Shift+F9", "Del"; empty for scNone.
std::string ShortCutToText(TShortCut ShortCut);
// The reverse of ShortCutToText (case ignored); scNone for text it does not know.
TShortCut TextToShortCut(const std::string& Text);

class TMenu;

// One menu entry; an entry with child items opens a submenu ("-" as caption: a separator).
// Child items belong to their parent item, which deletes them with itself.
class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  bool GetRadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value);
  uint8_t GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(uint8_t Value);
  TShortCut GetShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }

  int GetCount() const { return int(FItems.size()); }
  TMenuItem* GetItem(int Index) const { return FItems.at(size_t(Index)); }
  TMenuItem* operator[](int Index) const { return GetItem(Index); }
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  void Delete(int Index);  // removes without deleting
  void Remove(TMenuItem* Item);
  void Clear();            // deletes every child item
  int IndexOf(const TMenuItem* Item) const;
  TMenuItem* GetParent() const { return FParent; }
  // The menu the item belongs to (through its parents), or nullptr.
  TMenu* GetParentMenu() const;
  // The window menu id that WM_COMMAND carries for this item.
  UINT GetCommand() const { return FCommand; }
  // The submenu handle of an item with children (made on first use).
  HMENU GetHandle();
  bool HasHandle() const { return FHandle != nullptr; }

  // Fires OnClick (for an item with children: when its submenu opens).
  virtual void Click();
  TNotifyEvent OnClick;

  // The item that WM_COMMAND's id or a submenu handle stands for, or nullptr.
  static TMenuItem* FindByCommand(UINT Command);
  static TMenuItem* FindByHandle(HMENU Handle);

private:
  friend class TMenu;
  friend class TMainMenu;
  friend void MenuLoopEnded();
  void Changed();
  void Rebuild();
  void FillMenu(HMENU Menu, const std::vector<TMenuItem*>& Items);
  std::string DisplayCaption() const;
  void DestroyMenuHandle();

  std::string FCaption;
  std::string FHint;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  bool FRadioItem = false;
  uint8_t FGroupIndex = 0;
  TShortCut FShortCut = scNone;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on the root item of a menu
  UINT FCommand = 0;
  HMENU FHandle = nullptr;
};

// A menu: a root item whose children are the entries.
class TMenu : public TComponent {
public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  TMenuItem* GetItems() const { return FItems; }
  virtual HMENU GetHandle();
  // Runs the enabled, visible item with this shortcut; true when there was one.
  bool IsShortCut(WORD Key, TShiftState Shift);
  TMenuItem* FindItem(TShortCut ShortCut);
  // Called when an item changed so the menu shown in a window follows.
  virtual void MenuChanged();

  virtual bool IsMenuBar() const { return false; }

protected:
  TMenuItem* FItems;
};

class TCustomForm;

// The menu bar of a form. While an MDI child with a menu is active, its entries take the place
// of the frame's entries of the same GroupIndex (and those of new groups join in order).
class TMainMenu : public TMenu {
public:
  explicit TMainMenu(TComponent* AOwner);
  ~TMainMenu() override;
  bool GetAutoMerge() const { return FAutoMerge; }
  void SetAutoMerge(bool Value) { FAutoMerge = Value; }
  void Merge(TMainMenu* Menu);
  void Unmerge(TMainMenu* Menu);
  TMainMenu* GetMerged() const { return FMerged; }
  HMENU GetHandle() override;
  void MenuChanged() override;
  // The form whose window shows this menu (set by the form).
  void SetWindowForm(TCustomForm* Form) { FForm = Form; }
  // The top-level entries shown: own ones with the merged menu's in place.
  std::vector<TMenuItem*> ShownItems() const;

  bool IsMenuBar() const override { return true; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  bool FAutoMerge = false;
  TMainMenu* FMerged = nullptr;
  TCustomForm* FForm = nullptr;
  HMENU FBar = nullptr;
};

// Where a pop-up menu stands relative to its point, and the mouse button that picks its items.
enum TPopupAlignment { paLeft, paRight, paCenter };
enum TTrackButton { tbRightButton, tbLeftButton };

// A menu shown at a point, for example on a right click over its control. The window of the
// PopupComponent (or of the nearest windowed parent of a graphic control) owns the menu while
// it is shown, so that control sees the menu's messages.
class TPopupMenu : public TMenu {
public:
  explicit TPopupMenu(TComponent* AOwner);
  bool GetAutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  TPopupAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TPopupAlignment Value) { FAlignment = Value; }
  TTrackButton GetTrackButton() const { return FTrackButton; }
  void SetTrackButton(TTrackButton Value) { FTrackButton = Value; }
  // The window that owns the menu while it is shown.
  HWND OwnerWindow() const;
  TComponent* GetPopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }
  // Fires OnPopup, shows the menu at screen point X, Y and runs the chosen item.
  virtual void Popup(int X, int Y);
  TNotifyEvent OnPopup;

private:
  bool FAutoPopup = true;
  TPopupAlignment FAlignment = paLeft;
  TTrackButton FTrackButton = tbRightButton;
  TComponent* FPopupComponent = nullptr;
};

// The system's menu loop of this thread, told by the windows that own its menus. While it runs,
// a menu it may be showing is not rebuilt: the loop walks the open menus by their highlighted
// entries, and entries made anew have none, so the loop would never find its way back. The
// changes are made when the loop ends; the menu being prepared for showing is changed at once.
bool MenuLoopActive();
void MenuLoopEntered(HWND Owner);
void MenuLoopEnded();
// Menu is about to show: its own entries may change now.
void MenuPreparing(HMENU Menu);

// Menu shortcuts of a key press in Control: the pop-up menus of the control and its parents,
// then the menus of its form. True when an item ran.
bool IsShortCutKey(TWinControl* Control, WORD Key, TShiftState Shift);
