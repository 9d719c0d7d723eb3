// The list view control of the common controls: items with a caption, sub-items, images and
// data in four view styles, report columns, sorting, label editing, and the notifications as
// virtual hooks and events. Each item object is its row's lParam; captions, sub-items and images
// are given on demand (LVN_GETDISPINFO).
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Controls.h"
#include "framework/ImgList.h"

class TCustomListView;
class TListItems;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };

class TListItem : public TPersistent {
public:
  explicit TListItem(TListItems* Owner) : FOwner(Owner) {}
  TListItems* GetOwner() const { return FOwner; }
  TCustomListView* GetListView() const;
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // Stores the caption without asking the control to redraw (while it asks for the text).
  void StoreCaption(const std::string& Value) { FCaption = Value; }
  void* GetData() const { return FData; }
  void SetData(void* Value) { FData = Value; }
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  int GetOverlayIndex() const { return FOverlayIndex; }
  void SetOverlayIndex(int Value);
  bool GetCut() const;
  void SetCut(bool Value);
  std::vector<std::string>& SubItems() { return FSubItems; }
  // The row of the item, -1 when it is not in the control.
  int GetIndex() const;
  bool GetSelected() const;
  void SetSelected(bool Value);
  bool GetFocused() const;
  void SetFocused(bool Value);
  bool GetDropTarget() const;
  void SetDropTarget(bool Value);
  RECT DisplayRect(TDisplayCode Code) const;
  void MakeVisible(bool PartialOK);
  bool EditCaption();
  void Update();
  void Delete();

private:
  friend class TListItems;
  friend class TCustomListView;
  UINT State(UINT Mask) const;
  void SetState(UINT Mask, UINT Value);
  TListItems* FOwner;
  // Not yet given to the control (its insertion hook runs first): no row to look for.
  bool FInControl = false;
  std::string FCaption;
  void* FData = nullptr;
  int FImageIndex = -1;
  int FOverlayIndex = -1;
  std::vector<std::string> FSubItems;
};

class TListItems : public TPersistent {
public:
  explicit TListItems(TCustomListView* Owner) : FOwner(Owner) {}
  TCustomListView* GetOwner() const { return FOwner; }
  // Appends an item; the control's InsertItem hook runs first.
  TListItem* Add();
  int GetCount() const;
  TListItem* GetItem(int Index) const;
  TListItem* operator[](int Index) const { return GetItem(Index); }
  void Clear();
  void Delete(int Index);
  void BeginUpdate();
  void EndUpdate();
  int GetUpdateCount() const { return FUpdateCount; }

private:
  friend class TCustomListView;
  TCustomListView* FOwner;
  int FUpdateCount = 0;
};

class TListColumn {
public:
  std::string Caption;
  int Width = 50;
  TAlignment Alignment = taLeftJustify;
};

class TListColumns {
public:
  explicit TListColumns(TCustomListView* Owner) : FOwner(Owner) {}
  TListColumn* Add(const std::string& Caption, int Width, TAlignment Alignment = taLeftJustify);
  void Clear();
  int GetCount() const { return int(FItems.size()); }
  TListColumn* GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
  // The width the control shows now (the user may have dragged it).
  int GetWidth(int Index) const;
  void SetWidth(int Index, int Width);
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

private:
  friend class TCustomListView;
  void Apply();
  TCustomListView* FOwner;
  std::vector<std::unique_ptr<TListColumn>> FItems;
  int FUpdateCount = 0;
};

using TLVDeletedEvent = std::function<void(TObject* Sender, TListItem* Item)>;
using TLVEditingEvent = std::function<void(TObject* Sender, TListItem* Item, bool& AllowEdit)>;
using TLVEditedEvent = std::function<void(TObject* Sender, TListItem* Item, std::string& S)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, int Column)>;
using TLVCompareEvent = std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare)>;
using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;

class TCustomListView : public TWinControl {
public:
  explicit TCustomListView(TComponent* AOwner);
  ~TCustomListView() override;
  TListItems* GetItems() { return &FItems; }
  TListColumns* GetColumns() { return &FColumns; }
  TViewStyle GetViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle Value);
  TCustomImageList* GetSmallImages() const { return FSmallImages; }
  void SetSmallImages(TCustomImageList* Value);
  TCustomImageList* GetLargeImages() const { return FLargeImages; }
  void SetLargeImages(TCustomImageList* Value);
  bool GetMultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool GetAutoArrange() const { return FAutoArrange; }
  void SetAutoArrange(bool Value);
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  // Rows the control makes room for at once.
  int GetAllocBy() const { return FAllocBy; }
  void SetAllocBy(int Value);
  // The first selected item.
  TListItem* GetSelected() const;
  void SetSelected(TListItem* Item);
  int GetSelCount() const;
  // The next item after Start (nullptr: from the top) with all of the LVNI_ flags.
  TListItem* GetNextItem(TListItem* Start, UINT Flags) const;
  TListItem* GetItemFocused() const;
  void SetItemFocused(TListItem* Item);
  TListItem* GetItemAt(int X, int Y) const;
  TListItem* GetDropTarget() const;
  void SetDropTarget(TListItem* Item);
  bool IsEditing() const;
  // Sorts by Compare, or by OnCompare, or by caption without either.
  void CustomSort(const std::function<int(TListItem*, TListItem*)>& Compare);
  void AlphaSort();
  void WndProc(TMessage& Message) override;

  TLVDeletedEvent OnDeletion;
  TLVEditingEvent OnEditing;
  TLVEditedEvent OnEdited;
  TLVColumnClickEvent OnColumnClick;
  TLVCompareEvent OnCompare;
  TLVSelectItemEvent OnSelectItem;
  TNotifyEvent OnChange;

protected:
  friend class TListItems;
  friend class TListItem;
  friend class TListColumns;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  // Called for a new item before the control gets its row.
  virtual void InsertItem(TListItem* Item) {}
  virtual void Delete(TListItem* Item);
  virtual bool CanEdit(TListItem* Item);
  // End of caption editing with the new text (nullptr when cancelled).
  virtual void Edit(const LVITEMA& Item);
  virtual void ColClick(int Column);
  // Fills a LVN_GETDISPINFO request for the item (caption, sub-items, image).
  virtual void GetDispInfo(TListItem* Item, LVITEMA& Request);
  virtual void BeginDragItems(bool RightButton) {}
  // CN_NOTIFY; descendants call the base for what they do not handle.
  virtual void NotifyHandler(TMessage& Message);
  int CompareItems(TListItem* A, TListItem* B);
  // Copies Text into a request's buffer, cut to its size.
  static void CopyDispText(LVITEMA& Request, const std::string& Text);

  TListItems FItems{this};
  TListColumns FColumns{this};

private:
  void DeleteItemObject(LPARAM Param);
  void ApplyImages();
  TViewStyle FViewStyle = vsIcon;
  TCustomImageList* FSmallImages = nullptr;
  TCustomImageList* FLargeImages = nullptr;
  TChangeLink FImageLink;
  bool FMultiSelect = false;
  bool FReadOnly = false;
  bool FAutoArrange = false;
  bool FHideSelection = true;
  bool FDragBegan = false;  // since the last press: its release is no click
  int FAllocBy = 0;
};
