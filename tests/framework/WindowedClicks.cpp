// gui-test
// A click on a control that has a window of its own fires its OnClick once, whichever way its
// window class reports the click, and a drag fires none. Real input through the system's queue.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>
#include <string>

#include "framework/ExtCtrlsVisual.h"
#include "framework/FormsVisual.h"
#include "framework/ListViews.h"
#include "framework/StdCtrls.h"
#include "framework/TreeViews.h"
#include "support/test_support.h"

namespace {

using testsupport::MoveMouseTo;
using testsupport::PumpFor;
using testsupport::PumpUntil;

// Mouse input queued in one go: a tree tracks the button in a loop of its own, which returns only
// once the release is there.
void Mouse(std::initializer_list<std::pair<POINT, DWORD>> Steps) {
  std::vector<INPUT> in;
  for (const auto& [p, flags] : Steps) in.push_back(testsupport::MouseInputAt(p.x, p.y, flags));
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
  PumpFor(150);
}

void ClickAt(POINT P) {
  MoveMouseTo(P.x, P.y);
  PumpFor(60);
  Mouse({{P, MOUSEEVENTF_LEFTDOWN}, {P, MOUSEEVENTF_LEFTUP}});
}

// A form at a fixed place holding one control, with its clicks counted.
struct ClickForm {
  TForm* Form;
  int Clicks = 0;
  explicit ClickForm() : Form(CreateForm<TForm>(nullptr)) {
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(60, 60, 320, 240);
    Form->Show();
    PumpFor(50);
  }
  ~ClickForm() {
    if (GetMainForm() == Form) SetMainForm(nullptr);
    delete Form;
    PumpFor(30);
  }
  template <class C>
  C* Add() {
    auto* c = new C(Form);
    c->SetParent(Form);
    c->SetBounds(10, 10, 280, 200);
    c->OnClick = [this](TObject*) { ++Clicks; };
    return c;
  }
  // Clicks near the left and then near the right end of a rectangle of the control (far enough
  // apart to be no double click); answers the clicks counted after each.
  std::pair<int, int> TwoClicks(TControl* C, const RECT& R) {
    SetForegroundWindow(Form->GetHandle());
    PumpFor(50);
    Clicks = 0;
    const int y = (R.top + R.bottom) / 2;
    ClickAt(C->ClientToScreen(POINT{R.left + 2, y}));
    const int first = Clicks;
    ClickAt(C->ClientToScreen(POINT{R.right - 2, y}));
    return {first, Clicks};
  }
};

// A list that counts the drags its window begins.
class DragList : public TCustomListView {
public:
  using TCustomListView::TCustomListView;
  int Drags = 0;

protected:
  void BeginDragItems(bool) override { ++Drags; }
};

DragList* FilledList(ClickForm& F) {
  auto* list = F.Add<DragList>();
  list->SetViewStyle(vsReport);
  list->GetColumns()->Add("Name", 200);
  for (const char* name : {"one", "two", "three"}) list->GetItems()->Add()->SetCaption(name);
  return list;
}


}  // namespace

TEST(WindowedClicks, EachFiresOncePerClick) {
  struct Case {
    const char* Name;
    std::function<std::pair<TControl*, RECT>(ClickForm&)> Make;
  };
  using Target = std::pair<TControl*, RECT>;
  const Case cases[] = {
      {"panel", [](ClickForm& f) { return Target(f.Add<TPanel>(), RECT{40, 40, 240, 160}); }},
      {"list item",
       [](ClickForm& f) {
         auto* list = FilledList(f);
         return Target(list, list->GetItems()->GetItem(1)->DisplayRect(drLabel));
       }},
      {"list, empty space", [](ClickForm& f) { return Target(FilledList(f), RECT{40, 150, 240, 180}); }},
      {"tree node",
       [](ClickForm& f) {
         auto* tree = f.Add<TCustomTreeView>();
         TTreeNode* first = tree->GetItems()->Add(nullptr, "first node");
         tree->GetItems()->Add(first, "second");
         return Target(tree, first->DisplayRect(true));
       }},
  };
  for (const Case& c : cases) {
    ClickForm f;
    auto [control, at] = c.Make(f);
    PumpFor(50);
    ASSERT_GT(at.right - at.left, 12) << c.Name;
    auto [first, both] = f.TwoClicks(control, at);
    EXPECT_EQ(first, 1) << c.Name;
    EXPECT_EQ(both, 2) << c.Name;
  }
}

// A combo box reports its clicks itself: picking an item with the mouse is one click.
TEST(WindowedClicks, ComboBoxPickIsOneClick) {
  ClickForm f;
  auto* combo = f.Add<TComboBox>();
  combo->SetStyle(csDropDownList);
  for (const char* s : {"one", "two", "three"}) combo->GetItems()->Add(s);
  PumpFor(50);
  SetForegroundWindow(f.Form->GetHandle());
  ClickAt(combo->ClientToScreen(POINT{combo->GetWidth() - 8, 10}));
  ASSERT_TRUE(PumpUntil([&] { return SendMessageA(combo->GetHandle(), CB_GETDROPPEDSTATE, 0, 0) != 0; }, 2000));
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo->GetHandle(), &info));
  const int h = int(SendMessageA(combo->GetHandle(), CB_GETITEMHEIGHT, 0, 0));
  POINT item{20, h * 2 + h / 2};  // "three"
  ClientToScreen(info.hwndList, &item);
  ClickAt(item);
  RECT lr{};
  GetWindowRect(info.hwndList, &lr);
  ASSERT_TRUE(PumpUntil([&] { return combo->GetItemIndex() == 2; }, 2000))
      << "list " << lr.left << "," << lr.top << "-" << lr.right << "," << lr.bottom << " item " << item.x << ","
      << item.y << " index " << combo->GetItemIndex() << " dropped "
      << SendMessageA(combo->GetHandle(), CB_GETDROPPEDSTATE, 0, 0);
  PumpFor(100);
  EXPECT_EQ(f.Clicks, 1);
}

// Dragging an item is no click, wherever the button goes up.
TEST(WindowedClicks, DraggingAListItemIsNoClick) {
  ClickForm f;
  auto* list = FilledList(f);
  PumpFor(50);
  SetForegroundWindow(f.Form->GetHandle());
  const RECT r = list->GetItems()->GetItem(0)->DisplayRect(drLabel);
  const POINT from = list->ClientToScreen(POINT{r.left + 8, (r.top + r.bottom) / 2});
  MoveMouseTo(from.x, from.y);
  PumpFor(60);
  f.Clicks = 0;
  auto at = [&](int I) { return POINT{from.x + 8 * I, from.y + 15 * I}; };
  Mouse({{at(0), MOUSEEVENTF_LEFTDOWN}, {at(1), 0}, {at(2), 0}, {at(3), 0}, {at(4), 0}, {at(5), 0},
         {at(6), MOUSEEVENTF_LEFTUP}});
  PumpFor(200);
  ASSERT_EQ(list->Drags, 1) << "no drag began";
  EXPECT_EQ(f.Clicks, 0);
  // The next press is a click again (elsewhere, so that it is no double click).
  const RECT r2 = list->GetItems()->GetItem(2)->DisplayRect(drLabel);
  ClickAt(list->ClientToScreen(POINT{r2.left + 8, (r2.top + r2.bottom) / 2}));
  EXPECT_EQ(f.Clicks, 1);
}
