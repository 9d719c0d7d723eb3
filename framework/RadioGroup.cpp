/*
 * Keeps one radio button for each string in a list and lays the buttons out in columns. A change
 * to the list adds or deletes buttons, renews the captions and arranges them again. The selected
 * index moves both ways: SetItemIndex checks the matching button, and a user's click sets the
 * index and fires Click. A flag keeps the first way from setting off the second.
 */
#include "framework/RadioGroup.h"

#include <algorithm>

#include "framework/TypInfo.h"

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner) : TCustomGroupBox(AOwner) {
  FItems = std::make_unique<TStringList>();
  FItems->OnChange = [this](TObject*) { ItemsChanged(); };
  SetTabStop(true);
}

// Detached first, so that a late change of the list cannot reach the buttons.
TCustomRadioGroup::~TCustomRadioGroup() { FItems->OnChange = nullptr; }

void TCustomRadioGroup::SetItemIndex(int Value) {
  // With an empty list both limits are -1, so each value becomes -1, no selection.
  Value = std::clamp(Value, -1, FItems->GetCount() - 1);
  if (FItemIndex == Value && !FUpdating) return;
  FItemIndex = Value;
  // While this is set, ButtonClicked ignores clicks raised by SetChecked, so a selection made in
  // code does not fire Click.
  FUpdating = true;
  for (size_t i = 0; i < FButtons.size(); ++i) FButtons[i]->SetChecked(int(i) == Value);
  FUpdating = false;
}

void TCustomRadioGroup::SetColumns(int Value) {
  Value = std::clamp(Value, 1, 16);
  if (FColumns == Value) return;
  FColumns = Value;
  ArrangeButtons();
}

// Buttons are matched by position, not by text, and surplus ones go from the end. The selection
// keeps its number: index 4 becomes 2 when three strings remain.
void TCustomRadioGroup::ItemsChanged() {
  const int count = FItems->GetCount();
  while (int(FButtons.size()) > count) {
    delete FButtons.back();
    FButtons.pop_back();
  }
  while (int(FButtons.size()) < count) {
    auto* b = new TRadioButton(this);
    b->SetParent(this);
    b->OnClick = [this, b](TObject*) { ButtonClicked(b); };
    FButtons.push_back(b);
  }
  for (int i = 0; i < count; ++i) FButtons[size_t(i)]->SetCaption(FItems->Get(i));
  int index = FItemIndex;
  FItemIndex = -2;  // forces the buttons into step
  SetItemIndex(index);
  ArrangeButtons();
}

void TCustomRadioGroup::ButtonClicked(TRadioButton* Button) {
  if (FUpdating || !Button->GetChecked()) return;
  auto it = std::find(FButtons.begin(), FButtons.end(), Button);
  if (it == FButtons.end()) return;
  // Set before Click, so that a handler reads the new index.
  FItemIndex = int(it - FButtons.begin());
  Click();
}

void TCustomRadioGroup::Resize() {
  TCustomGroupBox::Resize();
  ArrangeButtons();
}

// Fills column by column. Seven buttons in 3 columns need (7 + 2) / 3 = 3 rows, so button 3 starts
// the second column and button 6 the third.
void TCustomRadioGroup::ArrangeButtons() {
  if (FButtons.empty()) return;
  RECT r = GetClientRect();
  AdjustClientRect(r);
  const int count = int(FButtons.size());
  const int rows = (count + FColumns - 1) / FColumns;
  // A box narrower than the 8 pixel margin gives width 0 and not a negative one.
  const int colWidth = std::max(0, int(r.right - r.left) - 8) / FColumns;
  const int rowHeight = std::max(0, int(r.bottom - r.top)) / std::max(rows, 1);
  for (int i = 0; i < count; ++i) {
    const int col = i / rows, row = i % rows;
    FButtons[size_t(i)]->SetBounds(r.left + 8 + col * colWidth, r.top + row * rowHeight,
                                   std::max(colWidth - 2, 0), rowHeight);
  }
}

namespace {
const TPublish<TCustomRadioGroup> PublishRadioGroup =
    TPublish<TCustomRadioGroup>("TCustomRadioGroup", "TWinControl")
        .Ord("Columns", &TypeInfoInteger, &TCustomRadioGroup::GetColumns, &TCustomRadioGroup::SetColumns)
        .Obj("Items", &TCustomRadioGroup::GetItems, &TCustomRadioGroup::SetItems)
        .Ord("ItemIndex", &TypeInfoInteger, &TCustomRadioGroup::GetItemIndex,
             &TCustomRadioGroup::SetItemIndex);
}  // namespace
