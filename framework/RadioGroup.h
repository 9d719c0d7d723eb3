// A group box of radio buttons made from a list of item texts, in one or more columns; the
// checked button's index is ItemIndex.
#pragma once
#include <memory>
#include <vector>

#include "framework/StdCtrls.h"

class TCustomRadioGroup : public TCustomGroupBox {
public:
  explicit TCustomRadioGroup(TComponent* AOwner);
  ~TCustomRadioGroup() override;
  TStrings* GetItems() const { return FItems.get(); }
  void SetItems(TStrings* Value) { FItems->Assign(Value); }
  int GetItemIndex() const { return FItemIndex; }
  // Clamped into -1 .. item count - 1 (a stored index may come from an older item list).
  void SetItemIndex(int Value);
  int GetColumns() const { return FColumns; }
  void SetColumns(int Value);  // 1 .. 16
  int GetButtonCount() const { return int(FButtons.size()); }
  TRadioButton* GetButton(int Index) const { return FButtons.at(size_t(Index)); }

protected:
  void Resize() override;
  void ArrangeButtons();

private:
  void ItemsChanged();
  void ButtonClicked(TRadioButton* Button);

  std::unique_ptr<TStringList> FItems;
  std::vector<TRadioButton*> FButtons;
  int FItemIndex = -1;
  int FColumns = 1;
  bool FUpdating = false;
};

class TRadioGroup : public TCustomRadioGroup {
public:
  explicit TRadioGroup(TComponent* AOwner) : TCustomRadioGroup(AOwner) {}
};
