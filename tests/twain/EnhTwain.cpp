// gui-test: acquisitions through Wine's real TWAIN manager from the test data source.
#include "twain/EnhTwain.h"

#include <gtest/gtest.h>

#include "tests/twain/TwainTest.h"

using namespace twaintest;

namespace {

class TwainTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(source.Loaded()) << InstalledSourcePath();
    source.Script(TestScript{});
    twain = std::make_unique<TEnhTwain>(nullptr);
    ASSERT_TRUE(twain->TwainAvailable());
    twain->OnCapture = [this](TObject*) {
      ++captures;
      lastWidth = twain->GetPicture()->GetWidth();
    };
    twain->OnCaptureCancel = [this](TObject*) { ++cancels; };
    twain->OnCaptureFailure = [this](TObject*) { ++failures; };
  }
  void TearDown() override { twain.reset(); }

  Source source;
  std::unique_ptr<TEnhTwain> twain;
  int captures = 0, cancels = 0, failures = 0, lastWidth = 0;
};

TEST_F(TwainTest, AcquiresOneImageWithoutInterface) {
  BoxWatcher boxes;
  twain->Acquire(false);
  EXPECT_TRUE(PumpUntil([&] { return captures + cancels + failures > 0; }));
  EXPECT_EQ(captures, 1);
  EXPECT_EQ(lastWidth, 2);
  for (auto& l : source.Log()) printf("%s\n", l.c_str());
  for (auto& b : boxes.Boxes()) printf("BOX %s\n", b.c_str());
}

}  // namespace
