// gui-test
// Printing: where the image goes on the page, the message without a printer, the paper and
// orientation chosen in the set-up dialog, and real pages printed on CUPS's PDF printer and read
// back as pixels with pdftoppm.
#include <algorithm>

#include "ViewerTest.h"
#include "PrintedPages.h"
#include "support/dialog_driver.h"
#include "framework/SysUtils.h"
#include "viewer/Printing.h"

#include <winspool.h>

using namespace viewertest;
using testsupport::DialogDriver;

namespace {

// The bounding box of the page's pixels near Color.
RECT Box(TPixelGraphic* Page, TRGB Color) {
  // The box starts inside out, so the first matching pixel sets all four edges. With no match,
  // right and bottom stay at -1, which is why callers check right >= 0 before they measure
  // anything.
  RECT r{INT_MAX, INT_MAX, -1, -1};
  for (int y = 0; y < Page->GetHeight(); ++y)
    for (int x = 0; x < Page->GetWidth(); ++x) {
      TRGB c = Pixel(Page, x, y);
      // Each channel may be off by up to 59, which leaves room for blended or converted colours.
      // Pure red accepts red from 196 up with green and blue below 60, so white paper does not
      // match, and no pixel can count as both red and blue.
      if (std::abs(PGRed(c) - PGRed(Color)) < 60 && std::abs(PGGreen(c) - PGGreen(Color)) < 60 &&
          std::abs(PGBlue(c) - PGBlue(Color)) < 60) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        // Right and bottom lie one past the last matching pixel, as usual for a RECT, so right -
        // left is the width and touching boxes share an edge value.
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
    }
  return r;
}

// Makes a 24-bit image with its left half red and its right half blue. The halves differ so that a
// turned or mirrored print shows up, which an image of one colour would hide. With W = 200,
// columns 0 to 99 are red and 100 to 199 blue.
std::unique_ptr<TPixelGraphic> RedBlue(int W, int H) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(W, H, bc24Bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) g->SetPixelColor(x, y, x < W / 2 ? PGRGB(255, 0, 0) : PGRGB(0, 0, 255));
  return g;
}

}  // namespace

TEST(Print, ThreeDotsPerPixelWhenItFitsElseShrunkToThePage) {
  struct Case {
    int w, h, pw, ph;
    RECT expected;
  };
  // Tripled, 800 x 1066 is 2400 x 3198 and just fits. 3000 x 1000 would be 9000 dots wide, so it
  // shrinks to 2400 x 800. Fractions are cut off: 1000 x 3000 gives a width of 1066 from 1066.67,
  // and 5000 x 5 a height of 2 from 2.4. An empty image or page gives an empty rectangle.
  const Case cases[] = {
      {100, 100, 2400, 3200, {0, 0, 300, 300}},     {800, 1066, 2400, 3200, {0, 0, 2400, 3198}},
      {3000, 1000, 2400, 3200, {0, 0, 2400, 800}},  {1000, 3000, 2400, 3200, {0, 0, 1066, 3200}},
      {5000, 5, 2400, 3200, {0, 0, 2400, 2}},       {0, 10, 2400, 3200, {0, 0, 0, 0}},
      {10, 10, 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    RECT r = PrintRect(c.w, c.h, c.pw, c.ph);
    EXPECT_TRUE(EqualRect(&r, &c.expected)) << c.w << "x" << c.h << " -> " << r.right << "x" << r.bottom;
  }
}

TEST(Print, NoPrinterGivesAClearMessage) {
  auto image = RedBlue(4, 4);
  // Caught by hand because the text of the message matters here; for the unknown printer name
  // below, the exception type is enough.
  try {
    PrintImage(image.get(), "none", "");
    FAIL() << "printed without a printer";
  } catch (const EPrinter& E) {
    EXPECT_NE(E.Message.find("No printer is installed"), std::string::npos) << E.Message;
  }
  EXPECT_THROW(PrintImage(image.get(), "none", "No Such Printer"), EPrinter);
}

TEST(Print, APrintedPageShowsTheImageAtThreeDotsPerPixel) {
  if (PdfFolder().empty()) GTEST_SKIP() << "no PDF printer set up (tools/test sets one up)";
  ASSERT_FALSE(CurrentPrinterName().empty()) << "the PDF printer is not the default";
  Reset reset;
  auto image = RedBlue(200, 100);
  TEditForm* d = DocumentWith(image.get());
  const std::string title = JobTitle("a");
  // The caption has to be set before printing: the PDF is looked up by this title, so the job must
  // carry it.
  d->SetCaption(title);
  d->Print1Click(nullptr);
  auto page = PrintedPage(title);
  ASSERT_NE(page, nullptr) << "no page came out";
  // 600 x 300 dots: at 30 dots per inch of a 300-dot printer, 60 x 30 pixels.
  RECT red = Box(page.get(), PGRGB(255, 0, 0)), blue = Box(page.get(), PGRGB(0, 0, 255));
  ASSERT_GE(red.right, 0) << "no red on the page";
  ASSERT_GE(blue.right, 0) << "no blue on the page";
  // Red must end where blue begins, and both must share top and bottom, which shows the image
  // upright and not mirrored. Two pixels are allowed for rounding at 30 dots per inch.
  EXPECT_NEAR(red.right, blue.left, 2);
  EXPECT_NEAR(red.top, blue.top, 2);
  EXPECT_NEAR(red.bottom, blue.bottom, 2);
  const double width = blue.right - red.left, height = red.bottom - red.top;
  EXPECT_NEAR(width / height, 2.0, 0.15);
  EXPECT_LT(width, page->GetWidth() / 2);  // not blown up to the page
  Discard(d);
}

TEST(Print, ALargeImageIsShrunkToThePageKeepingItsShape) {
  if (PdfFolder().empty()) GTEST_SKIP() << "no PDF printer set up (tools/test sets one up)";
  auto image = RedBlue(3000, 1000);
  const std::string title = JobTitle("b");
  PrintImage(image.get(), title);
  auto page = PrintedPage(title);
  ASSERT_NE(page, nullptr) << "no page came out";
  RECT red = Box(page.get(), PGRGB(255, 0, 0)), blue = Box(page.get(), PGRGB(0, 0, 255));
  ASSERT_GE(red.right, 0);
  ASSERT_GE(blue.right, 0);
  // Red's left edge to blue's right edge is the whole image's width. Doubles keep the ratio below
  // from being cut to a whole number.
  const double width = blue.right - red.left, height = red.bottom - red.top;
  EXPECT_NEAR(width / height, 3.0, 0.2);
  // The whole width is on the page, and it fills most of it.
  EXPECT_LE(blue.right, page->GetWidth());
  EXPECT_GT(width, page->GetWidth() * 0.8);
}

namespace {

// PageAt30Dpi cuts fractions off, so the page read back may be slightly larger: 595 points are
// 247.9 pixels, expected as 247. The two pixels of slack cover that.
void ExpectPageSize(TPixelGraphic* Page, SIZE Expected, const std::string& What) {
  EXPECT_NEAR(Page->GetWidth(), Expected.cx, 2) << What;
  EXPECT_NEAR(Page->GetHeight(), Expected.cy, 2) << What;
}

// Goes back to the default printer with its own settings when a test ends.
struct DefaultPrinterAfterwards {
  // The chosen settings outlive a single job, so without this a later test would print on this
  // one's paper. As a destructor it also runs when a failed ASSERT leaves the test early.
  ~DefaultPrinterAfterwards() { SetPrinterSettings({}); }
};

}  // namespace

TEST(Print, PaperAndOrientationChosenInTheSetUpDialogReachThisAndLaterJobs) {
  if (PdfFolder().empty()) GTEST_SKIP() << "no PDF printer set up (tools/test sets one up)";
  Reset reset;
  DefaultPrinterAfterwards restore;
  auto image = RedBlue(200, 100);
  TEditForm* d = DocumentWith(image.get());
  // Stays false when the dialog does not appear or has no A5, so the ASSERT after the run stops
  // the test before it prints on the wrong paper.
  bool chosen = false;
  DialogDriver::Run([&] { d->PrinterSetup1Click(nullptr); }, [&](DialogDriver& Driver) {
    HWND dialog = Driver.WaitForDialog();
    if (!dialog) return;
    HWND paper = GetDlgItem(dialog, kPaperSizeCombo);
    const auto items = testsupport::ComboItems(paper);
    const auto a5 = std::find(items.begin(), items.end(), "A5");
    if (a5 == items.end()) return;
    SendMessageA(paper, CB_SETCURSEL, WPARAM(a5 - items.begin()), 0);
    // CB_SETCURSEL does not notify the parent window, so the change is announced by hand;
    // otherwise the dialog would not learn of the new paper. BM_CLICK below sends its own
    // notification.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kPaperSizeCombo, CBN_SELCHANGE), LPARAM(paper));
    SendMessageA(GetDlgItem(dialog, kLandscape), BM_CLICK, 0, 0);
    chosen = true;
    DialogDriver::Press(dialog, IDOK);
  });
  ASSERT_TRUE(chosen) << "the set-up dialog did not offer A5";

  // Two jobs, both on landscape A5 (595 x 421 points).
  for (const char* job : {"c", "d"}) {
    const std::string title = JobTitle(job);
    d->SetCaption(title);
    d->Print1Click(nullptr);
    auto page = PrintedPage(title);
    ASSERT_NE(page, nullptr) << "no page came out";
    // Landscape A5 comes to 247 x 175 pixels. The second job shows that the choice was not used up
    // by the first.
    ExpectPageSize(page.get(), PageAt30Dpi(595, 421), std::string("job ") + job);
    // The image is still upright, three dots per pixel.
    RECT red = Box(page.get(), PGRGB(255, 0, 0)), blue = Box(page.get(), PGRGB(0, 0, 255));
    ASSERT_GE(red.right, 0);
    ASSERT_GE(blue.right, 0);
    EXPECT_NEAR(red.right, blue.left, 2);
    EXPECT_NEAR(double(blue.right - red.left) / (red.bottom - red.top), 2.0, 0.15);
  }

  // The dialog opens again with that choice.
  std::string paperShown;
  // Both start at the opposite of what is expected, so a dialog that never opens fails the checks
  // below.
  bool landscape = false, portrait = true;
  DialogDriver::Run([&] { d->PrinterSetup1Click(nullptr); }, [&](DialogDriver& Driver) {
    HWND dialog = Driver.WaitForDialog();
    if (!dialog) return;
    paperShown = testsupport::WindowText(GetDlgItem(dialog, kPaperSizeCombo));
    landscape = SendMessageA(GetDlgItem(dialog, kLandscape), BM_GETCHECK, 0, 0) == BST_CHECKED;
    portrait = SendMessageA(GetDlgItem(dialog, kPortrait), BM_GETCHECK, 0, 0) == BST_CHECKED;
  });
  EXPECT_EQ(paperShown, "A5");
  EXPECT_TRUE(landscape);
  EXPECT_FALSE(portrait);
  Discard(d);
}

namespace {

// The printer's own settings as its driver gives them.
std::vector<uint8_t> DriverSettings(const std::string& Printer) {
  // Asks the driver twice: with mode 0 for the size in bytes, then with DM_OUT_BUFFER for the
  // settings. The size is not fixed, as a driver may append private data to the DEVMODEA, hence a
  // byte vector. The result is empty if any step fails.
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<char*>(Printer.c_str()), &h, nullptr)) return {};
  std::vector<uint8_t> bytes;
  const LONG size = DocumentPropertiesA(nullptr, h, const_cast<char*>(Printer.c_str()), nullptr, nullptr, 0);
  if (size > 0) {
    bytes.resize(size_t(size));
    if (DocumentPropertiesA(nullptr, h, const_cast<char*>(Printer.c_str()), reinterpret_cast<DEVMODEA*>(bytes.data()),
                            nullptr, DM_OUT_BUFFER) != IDOK)
      bytes.clear();
  }
  ClosePrinter(h);
  return bytes;
}

}  // namespace

TEST(Print, AJobTakesTheKeptPaperAndOrientation) {
  if (PdfFolder().empty()) GTEST_SKIP() << "no PDF printer set up (tools/test sets one up)";
  DefaultPrinterAfterwards restore;
  const std::string printer = CurrentPrinterName();
  struct Case {
    short paper, orientation;
    SIZE page;  // in points
  };
  // The cases differ in both paper and orientation, so a job still using the previous case's
  // settings would fail. Landscape A4 is expected as 350 x 247 pixels, portrait A5 as 175 x 247.
  const Case cases[] = {
      {DMPAPER_A4, DMORIENT_LANDSCAPE, {842, 595}},
      {DMPAPER_A5, DMORIENT_PORTRAIT, {421, 595}},
  };
  auto image = RedBlue(200, 100);
  int job = 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> settings = DriverSettings(printer);
    ASSERT_FALSE(settings.empty()) << "the driver gave no settings";
    auto* dm = reinterpret_cast<DEVMODEA*>(settings.data());
    dm->dmPaperSize = c.paper;
    dm->dmOrientation = c.orientation;
    // dmFields tells the driver which members count; without these bits it may ignore the two
    // values just set.
    dm->dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
    SetPrinterSettings({printer, settings});
    const std::string title = JobTitle("k" + std::to_string(++job));
    PrintImage(image.get(), title);
    auto page = PrintedPage(title);
    ASSERT_NE(page, nullptr) << "no page came out";
    ExpectPageSize(page.get(), PageAt30Dpi(c.page.cx, c.page.cy), "paper " + std::to_string(c.paper));
  }
}

TEST(Print, DamagedSettingsAreRefused) {
  DefaultPrinterAfterwards restore;
  // The buffer holds exactly the fixed part, zeroed, so the driver data announced below would lie
  // past its end.
  std::vector<uint8_t> settings(sizeof(DEVMODEA));
  auto* dm = reinterpret_cast<DEVMODEA*>(settings.data());
  dm->dmSize = sizeof(DEVMODEA);
  dm->dmDriverExtra = 4000;  // more than there is
  EXPECT_THROW(SetPrinterSettings({"PDF", settings}), EPrinter);
  // Ten bytes are too short even for the fixed part of a DEVMODEA, so its size members cannot be
  // relied on.
  EXPECT_THROW(SetPrinterSettings({"PDF", std::vector<uint8_t>(10)}), EPrinter);
  // A refused call must leave nothing behind: the kept settings are still empty after both.
  EXPECT_TRUE(GetPrinterSettings().DevMode.empty());
}

TEST(Print, TheSetUpDialogOpensOnTheDefaultPrinterWhenTheChosenOneHasGone) {
  if (PdfFolder().empty()) GTEST_SKIP() << "no PDF printer set up (tools/test sets one up)";
  DefaultPrinterAfterwards restore;
  // A name without settings is accepted even though no such printer exists; the fallback is
  // expected later, when the dialog opens.
  SetPrinterSettings({"Printer Removed Since", {}});
  std::string shown;
  DialogDriver::Run([] { PrinterSetupDialog(); }, [&](DialogDriver& Driver) {
    // If no dialog appears, shown stays empty and the comparison below fails.
    if (HWND dialog = Driver.WaitForDialog()) shown = testsupport::WindowText(GetDlgItem(dialog, kPrinterCombo));
  });
  EXPECT_EQ(shown, "PDF");
  EXPECT_EQ(CurrentPrinterName(), "PDF");
}
