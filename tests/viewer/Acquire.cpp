// gui-test
// Scanning through Wine's TWAIN manager and our test data source into a new document window.
#include <functional>

#include "ViewerTest.h"
#include "twain/EnhTwain.h"
#include "twain/TwainTest.h"
#include "twain/scan.h"

using namespace viewertest;
using twaintest::PumpUntil;

namespace {

// The manager reads its sources once per process: ours must be in place before the frame looks
// for them.
[[maybe_unused]] const bool kSourceBeforeForms =
    (BeforeForms = [] { twaintest::InstallTestSource(PELMOR_TWAIN_TEST_SOURCE); }, true);

// Runs File > Acquire Image with Step called every 50 ms while the acquire dialog is up; a guard
// ends a run that hangs.
void RunAcquire(const std::function<void()>& Step) {
  TTimer drive(nullptr);
  drive.SetInterval(50);
  drive.OnTimer = [&](TObject*) {
    if (Acquire->IsModal()) Step();
  };
  TTimer guard(nullptr);
  guard.SetInterval(15000);
  guard.OnTimer = [&](TObject*) {
    if (Acquire->IsModal()) Acquire->SetModalResult(mrCancel);
  };
  FrameForm->AcquireImage1Click(nullptr);
}

}  // namespace

TEST(Acquire, AScannedImageAcceptedInTheDialogOpensInANewDocumentWindow) {
  Reset reset;
  twaintest::Source source;
  ASSERT_TRUE(source.Loaded()) << twaintest::InstalledSourcePath();
  source.Script(TestScript{});
  // 3 x 2, 24 bits, bottom row first: blue, green, red over white, black, gray.
  std::string rows;
  const unsigned char bottom[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
  const unsigned char top[12] = {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0};
  rows += twaintest::Bytes(bottom, 12) + twaintest::Bytes(top, 12);
  source.AddImage(twaintest::InfoDib(3, 2, 24, {}, rows));
  ASSERT_TRUE(FrameForm->Twain1->TwainAvailable());
  FrameForm->File1Click(nullptr);
  EXPECT_TRUE(FrameForm->AcquireImage1->GetEnabled());

  // The acquire dialog scans (without the source's own window) and is confirmed with OK.
  int step = 0;
  RunAcquire([&] {
    if (step == 0) {
      step = 1;
      Acquire->BitBtn2Click(nullptr);
    } else if (step == 1 && !Acquire->GetScanned()->GetEmpty()) {
      step = 2;
      Acquire->FmDialogButtons1ClickOk(nullptr);
      Acquire->SetModalResult(mrOk);
    }
  });
  EXPECT_EQ(step, 2) << "the dialog never scanned";
  ASSERT_EQ(Documents().size(), 1u);
  TEditForm* d = Documents()[0];
  EXPECT_EQ(d->GetCaption().rfind("Untitled", 0), 0u);
  TPixelGraphic* got = d->Picture();
  ASSERT_EQ(got->GetWidth(), 3);
  ASSERT_EQ(got->GetHeight(), 2);
  EXPECT_EQ(Pixel(got, 0, 0), PGRGB(255, 255, 255));
  EXPECT_EQ(Pixel(got, 2, 0), PGRGB(128, 128, 128));
  EXPECT_EQ(Pixel(got, 0, 1), PGRGB(0, 0, 255));
  EXPECT_EQ(Pixel(got, 2, 1), PGRGB(255, 0, 0));
  ASSERT_TRUE(PumpUntil([] { return !FrameForm->Twain1->GetEngine() || !FrameForm->Twain1->GetEngine()->GetManagerOpen(); }));
}

TEST(Acquire, AScanThatArrivesAfterTheDialogClosedOpensInANewDocumentWindow) {
  Reset reset;
  twaintest::Source source;
  ASSERT_TRUE(source.Loaded()) << twaintest::InstalledSourcePath();
  source.Script(TestScript{});
  // 2 x 1, 24 bits: red, green.
  const unsigned char row[8] = {0, 0, 255, 0, 255, 0, 0, 0};
  source.AddImage(twaintest::InfoDib(2, 1, 24, {}, twaintest::Bytes(row, 8)));
  Acquire->Interactive->SetChecked(true);
  // The source's own window is up when the dialog is closed; its scan comes afterwards.
  int step = 0;
  RunAcquire([&] {
    if (step == 0) {
      step = 1;
      Acquire->BitBtn2Click(nullptr);
    } else if (step == 1 && FindWindowA(TEST_SOURCE_UI_CLASS, nullptr)) {
      step = 2;
      Acquire->SetModalResult(mrCancel);
    }
  });
  Acquire->Interactive->SetChecked(false);
  ASSERT_EQ(step, 2);
  EXPECT_TRUE(Documents().empty());
  ASSERT_TRUE(twaintest::PressSourceButton(IDOK));
  ASSERT_TRUE(PumpUntil([] { return Documents().size() == 1; })) << "the late scan was dropped";
  TPixelGraphic* got = Documents()[0]->Picture();
  ASSERT_EQ(got->GetWidth(), 2);
  EXPECT_EQ(Pixel(got, 0, 0), PGRGB(255, 0, 0));
  EXPECT_EQ(Pixel(got, 1, 0), PGRGB(0, 255, 0));
  ASSERT_TRUE(PumpUntil([] { return !TEnhTwain::ScanRunning(); }));
}
