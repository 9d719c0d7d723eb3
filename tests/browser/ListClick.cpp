// gui-test
// The real browser's file list previews the file clicked, and a click on the file already shown
// reads it again (it may have changed on disk without a notice).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "browser_driver.h"

using namespace browsertest;
using testsupport::ScratchDir;

namespace {

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ScratchEnvironment);

// Clicks Dx pixels into the name of the list's row Index. Two clicks on one row are kept apart by
// their places, not by time, so that they are no double click (which would open the file).
void ClickRow(Browser& B, Remote& Mem, int Index, int Dx) {
  const POINT p = RowPoint(B.List(), Mem, Index, Dx);
  testsupport::MoveMouseTo(p.x, p.y);
  B.Settled();
  RealClick(p);
  B.Settled();
}

}  // namespace

TEST(ListClick, AClickPreviewsAndAClickOnTheShownFileReadsItAgain) {
  ClearKeys();
  ScratchDir dir;
  WriteImage(dir.File("a.bmp"), 31, 20);
  WriteImage(dir.File("b.bmp"), 47, 20);
  Key().WriteString("LastDir", dir.Path());
  Browser b;
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.ListShows(2)) << b.ListCount();
  Remote mem(b.Process().Id());

  ClickRow(b, mem, 1, 8);
  EXPECT_TRUE(WaitFor([&] { return b.Picture().cx == 47; }, 5000)) << "b.bmp clicked, shown " << b.Picture().cx;
  ClickRow(b, mem, 0, 8);
  EXPECT_TRUE(WaitFor([&] { return b.Picture().cx == 31; }, 5000)) << "a.bmp clicked, shown " << b.Picture().cx;

  // Written over in place: no change notice, the row stays as it was.
  WriteImage(dir.File("a.bmp"), 55, 20);
  ClickRow(b, mem, 0, 40);
  EXPECT_TRUE(WaitFor([&] { return b.Picture().cx == 55; }, 5000)) << "a.bmp clicked again, shown " << b.Picture().cx;
  EXPECT_TRUE(b.Boxes().empty());
  ASSERT_TRUE(b.Close());
  ClearKeys();
}
