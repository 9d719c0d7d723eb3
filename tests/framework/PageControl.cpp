// gui-test
// Pages behind tabs: one page shown at a time over the page area, turned by the mouse, the keyboard
// and the program, with the change asked for first; pages leaving keep the rest consistent.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ComCtrls.h"
#include "framework/StdCtrls.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

// A borderless form with one page control and a sheet for each caption. The form owns the control
// and the sheets, so deleting it frees whatever is left. A test that deletes a sheet itself must
// take it out of Sheets before calling Shown, which goes through every pointer there.
struct PagedForm {
  TForm* Form;
  TPageControl* Pages;
  std::vector<TTabSheet*> Sheets;
  explicit PagedForm(std::vector<std::string> Captions) : Form(CreateForm<TForm>(nullptr)) {
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(60, 60, 360, 260);
    Pages = new TPageControl(Form);
    Pages->SetParent(Form);
    Pages->SetBounds(10, 10, 340, 200);
    for (const std::string& c : Captions) {
      auto* s = new TTabSheet(Form);
      s->SetCaption(c);
      s->SetPageControl(Pages);
      Sheets.push_back(s);
    }
    Form->Show();
    PumpFor(50);
  }
  ~PagedForm() { delete Form; }

  // Reads the captions from the native tab control, so the tests compare what the user sees with
  // the framework's own page list. A sheet whose tab is hidden has no entry here.
  std::vector<std::string> Tabs() {
    std::vector<std::string> out;
    const int n = int(SendMessageA(Pages->GetHandle(), TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char buf[64] = {};
      TCITEMA item{};
      item.mask = TCIF_TEXT;
      item.pszText = buf;
      item.cchTextMax = sizeof buf;
      SendMessageA(Pages->GetHandle(), TCM_GETITEMA, WPARAM(i), LPARAM(&item));
      out.push_back(buf);
    }
    return out;
  }
  // An index among the native tabs, not among the pages: with page 1 hidden, page 2 is tab 1.
  int SelectedTab() { return int(SendMessageA(Pages->GetHandle(), TCM_GETCURSEL, 0, 0)); }
  // Which sheets have a visible window.
  std::vector<bool> Shown() {
    std::vector<bool> out;
    // A sheet without a window counts as not shown, and GetHandle is not called for it.
    for (TTabSheet* s : Sheets) out.push_back(s->HandleAllocated() && IsWindowVisible(s->GetHandle()));
    return out;
  }
  // The tab rectangle comes in the control's client coordinates, while the simulated mouse needs
  // screen coordinates, hence the conversion.
  POINT TabCentre(int Tab) {
    RECT r{};
    SendMessageA(Pages->GetHandle(), TCM_GETITEMRECT, WPARAM(Tab), LPARAM(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(Pages->GetHandle(), &p);
    return p;
  }
};

TEST(PageControl, OnePageShowsAndEveryPageFillsThePageArea) {
  PagedForm f({"Viewing", "Screen Capture", "Third"});
  EXPECT_EQ(f.Tabs(), (std::vector<std::string>{"Viewing", "Screen Capture", "Third"}));
  EXPECT_EQ(f.Pages->GetActivePage(), f.Sheets[0]);
  EXPECT_EQ(f.SelectedTab(), 0);
  EXPECT_EQ(f.Shown(), (std::vector<bool>{true, false, false}));

  RECT area{0, 0, f.Pages->GetWidth(), f.Pages->GetHeight()};
  // With FALSE the message shrinks the control's whole rectangle to the display area. Each sheet
  // must match it exactly, the hidden ones too, so that turning a page needs no new layout.
  SendMessageA(f.Pages->GetHandle(), TCM_ADJUSTRECT, FALSE, LPARAM(&area));
  for (TTabSheet* s : f.Sheets) {
    EXPECT_EQ(s->GetLeft(), area.left);
    EXPECT_EQ(s->GetTop(), area.top);
    EXPECT_EQ(s->GetWidth(), area.right - area.left);
    EXPECT_EQ(s->GetHeight(), area.bottom - area.top);
  }
  // Below the tabs, not over them.
  RECT tab{};
  SendMessageA(f.Pages->GetHandle(), TCM_GETITEMRECT, 0, LPARAM(&tab));
  EXPECT_GE(area.top, tab.bottom);

  f.Pages->SetActivePageIndex(2);
  EXPECT_EQ(f.SelectedTab(), 2);
  EXPECT_EQ(f.Shown(), (std::vector<bool>{false, false, true}));
  // Renaming a sheet that is not the active one must change its tab and leave the selection on tab
  // 2.
  f.Sheets[1]->SetCaption("Capture");
  EXPECT_EQ(f.Tabs()[1], "Capture");
  EXPECT_EQ(f.SelectedTab(), 2);
}

TEST(PageControl, ClickOnATabAsksFirstThenTurnsThePage) {
  PagedForm f({"One", "Two", "Three"});
  SetForegroundWindow(f.Form->GetHandle());
  bool allow = false;
  std::vector<std::string> log;
  // While OnChanging runs the old page is still active, and by OnChange the new one is. The logged
  // indexes pin this order: "changing from 0", then "changed to 2".
  f.Pages->OnChanging = [&](TObject*, bool& Allow) {
    log.push_back("changing from " + std::to_string(f.Pages->GetActivePageIndex()));
    Allow = allow;
  };
  f.Pages->OnChange = [&](TObject*) { log.push_back("changed to " + std::to_string(f.Pages->GetActivePageIndex())); };

  POINT p = f.TabCentre(1);
  ASSERT_TRUE(testsupport::ClickMouseAt(p.x, p.y));
  ASSERT_TRUE(PumpUntil([&] { return !log.empty(); }));
  // The wait above ends at the first log entry, so this extra time lets a wrongly sent OnChange
  // show up before the log is compared.
  PumpFor(50);
  EXPECT_EQ(log, (std::vector<std::string>{"changing from 0"}));
  EXPECT_EQ(f.SelectedTab(), 0);
  EXPECT_EQ(f.Shown(), (std::vector<bool>{true, false, false}));

  allow = true;
  log.clear();
  p = f.TabCentre(2);
  ASSERT_TRUE(testsupport::ClickMouseAt(p.x, p.y));
  ASSERT_TRUE(PumpUntil([&] { return log.size() == 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"changing from 0", "changed to 2"}));
  EXPECT_EQ(f.Shown(), (std::vector<bool>{false, false, true}));
}

TEST(PageControl, CtrlTabTurnsVisibleTabsAndFocusLeavesAHiddenPage) {
  PagedForm f({"One", "Two", "Three"});
  auto* edit = new TEdit(f.Form);
  edit->SetParent(f.Sheets[0]);
  edit->SetBounds(8, 8, 100, 21);
  auto* other = new TEdit(f.Form);
  other->SetParent(f.Sheets[1]);
  other->SetBounds(8, 8, 100, 21);
  f.Sheets[1]->SetTabVisible(false);
  EXPECT_EQ(f.Tabs(), (std::vector<std::string>{"One", "Three"}));
  // Simulated keys go to the foreground window, so the form must be in front and the edit focused
  // before the first key press.
  SetForegroundWindow(f.Form->GetHandle());
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  int changes = 0;
  f.Pages->OnChange = [&](TObject*) { ++changes; };

  ASSERT_TRUE(testsupport::PressKey(VK_TAB, {VK_CONTROL}));
  ASSERT_TRUE(PumpUntil([&] { return f.Pages->GetActivePage() == f.Sheets[2]; }));
  EXPECT_EQ(f.SelectedTab(), 1);  // the hidden tab is skipped
  EXPECT_EQ(changes, 1);
  // The focused edit sat on the page that is now hidden, so the focus has to move to the page
  // control and not stay on an invisible window.
  EXPECT_TRUE(f.Pages->Focused());
  EXPECT_FALSE(other->Focused());

  // With Shift the turn goes backwards and skips page 1 again, from page 2 to page 0.
  ASSERT_TRUE(testsupport::PressKey(VK_TAB, {VK_CONTROL, VK_SHIFT}));
  ASSERT_TRUE(PumpUntil([&] { return f.Pages->GetActivePage() == f.Sheets[0]; }));
  EXPECT_EQ(changes, 2);

  // Plain Tab still moves between controls: the edit on the shown page, never the hidden one.
  ASSERT_TRUE(testsupport::PressKey(VK_TAB));
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
}

TEST(PageControl, PagesLeavingKeepTabsAndTheActivePageConsistent) {
  PagedForm f({"One", "Two", "Three"});
  f.Pages->SetActivePage(f.Sheets[1]);
  delete f.Sheets[1];  // the active page goes: the next one shows
  // Drops the dangling pointer. From here Sheets[0] is One and Sheets[1] is Three, matching the
  // page order until the move below.
  f.Sheets.erase(f.Sheets.begin() + 1);
  EXPECT_EQ(f.Tabs(), (std::vector<std::string>{"One", "Three"}));
  EXPECT_EQ(f.Pages->GetActivePage(), f.Sheets[1]);
  EXPECT_EQ(f.SelectedTab(), 1);
  EXPECT_EQ(f.Shown(), (std::vector<bool>{false, true}));

  // Only the page order changes, not Sheets. Three stays active, so the selection follows it from
  // tab 1 to tab 0.
  f.Sheets[1]->SetPageIndex(0);
  EXPECT_EQ(f.Tabs(), (std::vector<std::string>{"Three", "One"}));
  EXPECT_EQ(f.SelectedTab(), 0);

  // Three was the active page, so its leaving also makes One active, which the check after the
  // ignored call relies on.
  f.Sheets[1]->SetPageControl(nullptr);  // out of the control, still alive
  EXPECT_EQ(f.Pages->GetPageCount(), 1);
  EXPECT_EQ(f.Sheets[1]->GetParent(), nullptr);
  EXPECT_EQ(f.Sheets[1]->GetPageIndex(), -1);
  f.Pages->SetActivePage(f.Sheets[1]);  // not ours: ignored
  EXPECT_EQ(f.Pages->GetActivePage(), f.Sheets[0]);
  delete f.Sheets[1];

  // The page control goes before its last page's owner: the page goes with it, nothing dangles.
  delete f.Pages;
  EXPECT_EQ(f.Form->GetControlCount(), 0);
}

}  // namespace
