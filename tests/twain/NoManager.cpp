// gui-test: run with the manager library switched off by a DLL override (see CMakeLists.txt).
#include <gtest/gtest.h>

#include "tests/twain/TwainTest.h"
#include "twain/EnhTwain.h"

using namespace twaintest;

namespace {

// Without the manager library, requests on the component must end quietly: queries answer zero or
// their not-supported values, and neither a notice nor a message box appears. The probe load runs
// first and skips the test where the library can be loaded.
TEST(NoManager, TheComponentSaysTwainIsUnavailableAndDoesNothing) {
  HMODULE lib = LoadLibraryA("TWAIN_32.DLL");
  if (lib) {
    FreeLibrary(lib);
    GTEST_SKIP() << "the manager library is present: run with WINEDLLOVERRIDES=twain_32=d";
  }
  BoxWatcher boxes;
  TEnhTwain twain(nullptr);
  int notices = 0;
  twain.OnCapture = twain.OnCaptureCancel = twain.OnCaptureFailure = [&](TObject*) { ++notices; };
  EXPECT_FALSE(twain.TwainAvailable());
  EXPECT_EQ(DSMEntry, nullptr);
  twain.Loaded();
  EXPECT_EQ(twain.RefreshSources(), 0);
  twain.Acquire(false);
  twain.Acquire(true);
  EXPECT_FALSE(twain.SelectSource());
  EXPECT_EQ(twain.GetPixelType(), ptNotSupported);
  EXPECT_EQ(twain.GetBitDepth(), bdNotSupported);
  EXPECT_EQ(twain.GetBDReduction(), bdrNotSupported);
  EXPECT_EQ(twain.GetIndicators(), etwbNotSupported);
  EXPECT_EQ(twain.GetXRes(), 0);
  twain.SetPixelType(ptGray);
  // Gives a posted notice or a late box 100 ms to arrive before both are checked to be absent.
  PumpFor(100);
  EXPECT_EQ(notices, 0);
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
