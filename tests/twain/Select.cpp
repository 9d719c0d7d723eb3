// gui-test: choosing the source in the manager's own dialog, with the test source installed
// twice (run with the camera source's name taken by ours, see CMakeLists.txt).
#include <gtest/gtest.h>

#include "tests/twain/TwainTest.h"
#include "twain/EnhTwain.h"

using namespace twaintest;

namespace {

std::string SecondSourcePath() {
  std::string p = InstalledSourcePath();
  return p.substr(0, p.rfind('\\')) + "\\gphoto2.ds";
}

// Runs SelectSource while a second thread picks Item in the manager's dialog (or cancels it when
// Item is empty); answers SelectSource's result and the items the dialog listed.
bool Select(TEnhTwain& Twain, const std::string& Item, std::vector<std::string>& Listed) {
  bool chosen = false;
  testsupport::DialogDriver::Run([&] { chosen = Twain.SelectSource(); },
                                 [&](testsupport::DialogDriver& d) {
                                   HWND dialog = d.WaitForDialog();
                                   if (!dialog) return;
                                   HWND list = testsupport::FindDescendantByClass(dialog, "ListBox");
                                   if (!list) return;
                                   Listed.clear();
                                   int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
                                   for (int i = 0; i < n; ++i) {
                                     char text[256] = {};
                                     SendMessageA(list, LB_GETTEXT, i, LPARAM(text));
                                     Listed.push_back(text);
                                   }
                                   if (Item.empty()) {
                                     d.Press(dialog, IDCANCEL);
                                     return;
                                   }
                                   LRESULT i = SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1),
                                                            LPARAM(Item.c_str()));
                                   SendMessageA(list, LB_SETCURSEL, WPARAM(i), 0);
                                   d.Press(dialog, IDOK);
                                 });
  return chosen;
}

class SelectSource : public testing::Test {
protected:
  void SetUp() override {
    HMODULE builtin = GetModuleHandleA("gphoto2.ds");
    ASSERT_EQ(builtin, nullptr);
    ASSERT_TRUE(CopyFileA(InstalledSourcePath().c_str(), SecondSourcePath().c_str(), FALSE) ||
                testsupport::ReadFileBytes(SecondSourcePath()) ==
                    testsupport::ReadFileBytes(InstalledSourcePath()));
    second = std::make_unique<Source>(SecondSourcePath());
    ASSERT_TRUE(first.Loaded());
    ASSERT_TRUE(second->Loaded());
    first.Script(TestScript{});
    second->Script(TestScript{});
  }

  void TearDown() override {
    second.reset();
    DeleteFileA(SecondSourcePath().c_str());  // may stay while the manager holds it
  }

  // Acquires with Twain and answers which source (1 or 2) was opened for it.
  int AcquiredFrom(TEnhTwain& Twain) {
    first.Script(TestScript{});
    second->Script(TestScript{});
    int captures = 0;
    Twain.OnCapture = [&](TObject*) { ++captures; };
    Twain.Acquire(false);
    EXPECT_TRUE(PumpUntil([&] { return captures == 1; }));
    int from = (first.Log("ENABLE").empty() ? 0 : 1) + (second->Log("ENABLE").empty() ? 0 : 2);
    PumpUntil([&] { return !Twain.GetEngine()->GetManagerOpen(); });
    return from;
  }

  Source first;
  std::unique_ptr<Source> second;
};

TEST_F(SelectSource, TheChosenSourceIsTheOneEveryComponentOpens) {
  TEnhTwain twain(nullptr);
  EXPECT_EQ(twain.RefreshSources(), 2);
  std::vector<std::string> listed;

  // Cancelled: nothing chosen, the manager's default (the first source) serves.
  EXPECT_FALSE(Select(twain, "", listed));
  EXPECT_EQ(listed, (std::vector<std::string>{TEST_SOURCE_NAME, TEST_SOURCE_NAME " 2"}));
  EXPECT_EQ(AcquiredFrom(twain), 1);

  // Chosen: this component, a second one and the capability reads all go to it.
  EXPECT_TRUE(Select(twain, TEST_SOURCE_NAME " 2", listed));
  EXPECT_EQ(AcquiredFrom(twain), 2);
  TEnhTwain other(nullptr);
  EXPECT_EQ(AcquiredFrom(other), 2);
  second->Script(TestScript{});
  first.Script(TestScript{});
  EXPECT_EQ(other.GetPixelType(), ptRGB);
  EXPECT_EQ(second->Log("GET"), std::vector<std::string>{"GET 0101"});
  EXPECT_EQ(first.Log("GET"), std::vector<std::string>{});

  // A later cancel keeps the choice.
  EXPECT_FALSE(Select(twain, "", listed));
  EXPECT_EQ(AcquiredFrom(twain), 2);
}

}  // namespace
