// gui-test
// The radio group: buttons follow the items, a click selects and fires OnClick, the index stays
// within the items, columns split the buttons.
#include "framework/RadioGroup.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

TEST(RadioGroup, ButtonsFollowItemsAndIndexStaysInRange) {
  TRadioGroup g(nullptr);
  g.GetItems()->SetText("F9\r\nF10\r\nF11\r\nF12");
  ASSERT_EQ(4, g.GetButtonCount());
  EXPECT_EQ("F11", g.GetButton(2)->GetCaption());
  EXPECT_EQ(-1, g.GetItemIndex());
  g.SetItemIndex(3);
  EXPECT_TRUE(g.GetButton(3)->GetChecked());
  g.SetItemIndex(10);
  EXPECT_EQ(3, g.GetItemIndex());
  g.SetItemIndex(-5);
  EXPECT_EQ(-1, g.GetItemIndex());
  EXPECT_FALSE(g.GetButton(3)->GetChecked());
  g.SetItemIndex(3);
  g.GetItems()->SetText("A\r\nB");  // fewer items: the index comes back into range
  EXPECT_EQ(2, g.GetButtonCount());
  EXPECT_EQ(1, g.GetItemIndex());
  EXPECT_TRUE(g.GetButton(1)->GetChecked());
}

TEST(RadioGroup, ClickSelectsAndColumnsSplitTheButtons) {
  auto* form = new TForm(nullptr);
  form->SetBounds(40, 40, 300, 200);
  auto* g = new TRadioGroup(form);
  g->SetParent(form);
  g->SetBounds(10, 10, 260, 120);
  g->SetColumns(2);
  g->GetItems()->SetText("F9\r\nF10\r\nF11\r\nF12");
  g->SetItemIndex(0);
  int clicks = 0;
  g->OnClick = [&](TObject*) { ++clicks; };
  form->AfterConstruction();
  form->Show();
  testsupport::PumpFor(100);
  // Two columns of two: F11 stands right of F9, on the same row.
  EXPECT_EQ(g->GetButton(0)->GetTop(), g->GetButton(2)->GetTop());
  EXPECT_GT(g->GetButton(2)->GetLeft(), g->GetButton(0)->GetLeft() + 100);
  SendMessageA(g->GetButton(2)->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(testsupport::PumpUntil([&] { return g->GetItemIndex() == 2; }, 2000));
  EXPECT_EQ(1, clicks);
  EXPECT_FALSE(g->GetButton(0)->GetChecked());
  delete form;
}
