// gui-test
// The open and save dialogs with preview: filter strings from the format lists, the preview
// thread on its own, and the real system dialogs driven from a second thread.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <map>

#include "framework/Forms.h"
#include "imaging/PGDialogs.h"
#include "support/dialog_driver.h"
#include "support/test_support.h"

using testsupport::ComboItems;
using testsupport::DialogDriver;
using testsupport::FileNameEdit;
using testsupport::kFileTypeCombo;

namespace {

// Sixteen description|pattern pairs: the group of readable patterns, fourteen single formats, then
// all files. A dialog counts them from 1, so 1 is the group, bmp is 2, tiff is 15 and "All files"
// is 16. The comparison is for the exact string, so a format added, renamed or hidden changes this
// text and the counts tested below.
const char kOpenFilter[] =
    "Image files|*.bmp; *.dib; *.jif; *.jpeg; *.jpg; *.pbm; *.pcx; *.pgm; *.png; *.ppm; *.rle; *.tga; "
    "*.tif; *.tiff|BMP - Bitmap|*.bmp|DIB - Bitmap|*.dib|JIF - JPEG (JFIF compliant)|*.jif|"
    "JPEG - JPEG (JFIF compliant)|*.jpeg|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable Bitmap|*.pbm|"
    "PCX - Paintbrush|*.pcx|PGM - Portable Graymap|*.pgm|PNG - Portable Network Graphics|*.png|"
    "PPM - Portable Pixelmap|*.ppm|RLE - Bitmap|*.rle|TGA - Truevision Targa|*.tga|"
    "TIF - Tagged Image File Format|*.tif|TIFF - Tagged Image File Format|*.tiff|All files|*.*";

// Eight formats with no group in front and no "All files" behind, so here index 1 is already bmp
// and 8 is tif. The closing bar belongs to the expected string.
const char kSaveFilter[] =
    "BMP - Bitmap|*.bmp|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable Bitmap|*.pbm|"
    "PGM - Portable Graymap|*.pgm|PNG - Portable Network Graphics|*.png|PPM - Portable Pixelmap|*.ppm|"
    "TGA - Truevision Targa|*.tga|TIF - Tagged Image File Format|*.tif|";

// A 24-bit picture whose left half is Left and right half Right, saved in the format of its name.
void WriteSplitImage(const std::string& Path, int W, int H, TRGB Left, TRGB Right) {
  TPixelGraphic g;
  g.SetSize(W, H, bc24Bit);
  // The split falls at W / 2 in whole numbers: for 400 columns 0 to 199 are Left and 200 to 399
  // Right. An odd width gives the extra column to Right.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) g.SetPixelColor(x, y, x < W / 2 ? Left : Right);
  g.SaveToFile(Path);
}

// ---- windows of the system dialog ----

HWND HookWindow(HWND Dialog) { return testsupport::FindDescendantByClass(Dialog, "#32770"); }

// Picks entry Index (0-based) of the type list as the user would.
void ChooseType(HWND Dialog, int Index) {
  HWND combo = GetDlgItem(Dialog, kFileTypeCombo);
  // CB_SETCURSEL changes the selection without notifying the parent, so the two notifications a
  // user's choice would cause are sent by hand below. SendMessage returns only once the dialog's
  // thread has handled each, which lets callers read the name field right afterwards. Index is one
  // less than the dialog's filter index.
  SendMessageA(combo, CB_SETCURSEL, Index, 0);
  for (WORD code : {CBN_SELCHANGE, CBN_SELENDOK})
    SendMessageA(Dialog, WM_COMMAND, MAKEWPARAM(kFileTypeCombo, code), LPARAM(combo));
}

// Selects the named files in the dialog's file list (as clicks would), the others deselected.
bool SelectFiles(HWND Dialog, const std::vector<std::string>& Names) {
  // The list view messages below carry pointers to local structures. That works because the
  // driving thread shares the dialog's address space and SendMessage blocks until the structure
  // has been used.
  HWND list = testsupport::FindDescendantByClass(Dialog, "SysListView32");
  if (!list) return false;
  LVITEMA none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Item -1 addresses the whole list: the mask names both state bits and the state itself is zero,
  // so selection and focus are cleared everywhere in one message.
  SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&none));
  for (const std::string& name : Names) {
    LVFINDINFOA find{};
    find.flags = LVFI_STRING;
    find.psz = name.c_str();
    // The search starts before the first item and wants the whole item text, so a name has to be
    // given as the list shows it. A missing name ends the function with false, while names found
    // before it stay selected.
    int index = int(SendMessageA(list, LVM_FINDITEMA, WPARAM(-1), LPARAM(&find)));
    if (index < 0) return false;
    LVITEMA item{};
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    // Focus moves along with each name, so the last one given ends up focused and all of them
    // selected.
    SendMessageA(list, LVM_SETITEMSTATE, WPARAM(index), LPARAM(&item));
  }
  return true;
}

COLORREF PixelOf(HWND Wnd, int X, int Y) {
  // Reads what is on the window now, without forcing a paint, so callers poll until the expected
  // colour appears. A point outside the visible area gives CLR_INVALID, which matches none of the
  // expected colours.
  HDC dc = GetDC(Wnd);
  COLORREF c = GetPixel(dc, X, Y);
  ReleaseDC(Wnd, dc);
  return c;
}

// Pixels of the window's client area that differ from the button face: drawn text or picture.
int InkPixels(HWND Wnd) {
  RECT r;
  GetClientRect(Wnd, &r);
  HDC dc = GetDC(Wnd);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  int n = 0;
  // The client rectangle starts at 0,0, so right and bottom serve as width and height. One device
  // context is held for the whole scan; a hidden pixel reads as CLR_INVALID and counts as ink too.
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x)
      if (GetPixel(dc, x, y) != face) ++n;
  ReleaseDC(Wnd, dc);
  return n;
}

// The preview box's halves, a quarter in from each side on the middle row.
std::pair<COLORREF, COLORREF> PreviewHalves(HWND Box) {
  RECT r;
  GetClientRect(Box, &r);
  return {PixelOf(Box, r.right / 4, r.bottom / 2), PixelOf(Box, r.right * 3 / 4, r.bottom / 2)};
}

// These are COLORREF values for comparison with GetPixel; the pictures themselves are written with
// PGRGB.
constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0),
                   kYellow = RGB(255, 255, 0);

}  // namespace

// ---- filter strings ----------------------------------------------------------------------------

TEST(PGDialogFilters, OpenListsVisibleReadersSortedThenAllFiles) {
  TPGOpenDialog dlg(nullptr);
  EXPECT_EQ(dlg.BuildFilter(), kOpenFilter);
}

TEST(PGDialogFilters, SaveListsVisibleWritersOnly) {
  TPGSaveDialog dlg(nullptr);
  EXPECT_EQ(dlg.BuildFilter(), kSaveFilter);
}

TEST(PGDialogFilters, ExtensionsByFilterIndex) {
  TPGOpenDialog open(nullptr);
  TPGSaveDialog save(nullptr);
  // Only entries for a single format are counted: 14 of the 16 in the open list, without the group
  // and "All files", but all 8 of the save list.
  EXPECT_EQ(open.GetFilterCount(), 14);
  EXPECT_EQ(save.GetFilterCount(), 8);
  struct Case {
    TPGOpenDialog* Dialog;
    int Index;
    const char* Extension;
  } cases[] = {
      {&open, 0, ""},  {&open, 1, ""},     {&open, 2, "bmp"}, {&open, 6, "jpg"},   {&open, 15, "tiff"},
      {&open, 16, ""}, {&open, -3, ""},    {&save, 0, ""},    {&save, 1, "bmp"},   {&save, 2, "jpg"},
      {&save, 5, "png"}, {&save, 8, "tif"}, {&save, 9, ""},
  };
  // Indexes without one extension of their own give an empty string: 0, negatives, the open list's
  // group (1) and "All files" (16), and 9, just past the save list. Open index 6 is jpg because
  // bmp, dib, jif and jpeg take 2 to 5.
  for (const Case& c : cases)
    EXPECT_EQ(c.Dialog->GetFilterExtension(c.Index), c.Extension) << c.Index;
}

TEST(PGDialogFilters, NoVisibleReaderLeavesOnlyAllFiles) {
  // The reader list is shared by the whole process, so the readers hidden here have to be made
  // visible again before the test ends. The checks in between are EXPECT, not ASSERT, so that a
  // failure still reaches that last loop.
  std::vector<TFileFormatReader*> hidden;
  for (int i = 0; i < FileFormatReaders->GetCount(); ++i) {
    FileFormatReaders->GetItem(i)->SetVisible(false);
    hidden.push_back(FileFormatReaders->GetItem(i));
  }
  TPGOpenDialog dlg(nullptr);
  EXPECT_EQ(dlg.BuildFilter(), "All files|*.*");
  EXPECT_EQ(dlg.GetFilterCount(), 0);
  EXPECT_EQ(dlg.GetFilterExtension(2), "");
  for (TFileFormatReader* r : hidden) r->SetVisible(true);
}

TEST(PGDialogFilters, WithoutDefaultFilterNothingIsListed) {
  TPGSaveDialog dlg(nullptr);
  dlg.SetUseDefaultFilter(false);
  EXPECT_EQ(dlg.GetFilterCount(), 0);
  EXPECT_EQ(dlg.GetFilterExtension(1), "");
}

TEST(PGDialogFilters, FitKeepsTheAspectRatio) {
  // The smaller of the two ratios decides: 400 x 300 in 100 x 80 gives 0.25 against 0.267, hence
  // 100 x 75. Pictures that fit are not enlarged. A side that would shrink to nothing stays 1, as
  // for 10000 x 1 or a box of 0 x 0, while an empty picture stays 0 x 0.
  struct Case {
    int W, H, BoxW, BoxH, FitW, FitH;
  } cases[] = {
      {400, 300, 100, 80, 100, 75}, {300, 400, 100, 80, 60, 80}, {50, 40, 100, 80, 50, 40},
      {0, 0, 100, 80, 0, 0},        {10000, 1, 100, 80, 100, 1}, {1, 10000, 100, 80, 1, 80},
      {400, 300, 0, 0, 1, 1},       {100, 80, 100, 80, 100, 80},
  };
  for (const Case& c : cases) {
    SIZE s = PGFitPreviewSize(c.W, c.H, c.BoxW, c.BoxH);
    EXPECT_EQ(s.cx, c.FitW) << c.W << "x" << c.H << " in " << c.BoxW << "x" << c.BoxH;
    EXPECT_EQ(s.cy, c.FitH) << c.W << "x" << c.H << " in " << c.BoxW << "x" << c.BoxH;
  }
}

// ---- the preview thread on its own -------------------------------------------------------------

namespace {

// A window that collects what preview threads post to it.
struct PreviewSink {
  PreviewSink() {
    // The handler captures this, so a sink must stay where it was built. It runs when the creating
    // thread pumps messages, which is why the tests pump before they look at Images or Progress.
    Wnd = AllocateHWnd([this](TMessage& m) {
      if (m.Msg == PGDialogMessages().PreviewDone) {
        // The message carries a bare pointer and the receiver becomes its owner; without this the
        // posted picture would leak.
        Images.emplace_back(reinterpret_cast<TPixelGraphic*>(m.LParam));
      } else if (m.Msg == PGDialogMessages().Progress) {
        Progress.push_back({int(m.WParam), int(m.LParam)});
      } else {
        m.Result = DefWindowProcA(nullptr, m.Msg, m.WParam, m.LParam);
      }
    });
  }
  // The window goes before the vectors do, as members are destroyed after the destructor's body,
  // so the handler cannot run on vectors that are gone.
  ~PreviewSink() { DeallocateHWnd(Wnd); }
  HWND Wnd;
  std::vector<std::unique_ptr<TPixelGraphic>> Images;
  std::vector<std::pair<int, int>> Progress;  // (step x 16 + sub-step, percent)
};

std::unique_ptr<TCreateOpenSaveDialogPaintPGThread> StartPreview(
    const PreviewSink& Sink, const std::string& File, int BoxW, int BoxH, int DisplayBits,
    TPaletteIdent P24 = pOptimized252Sys16, TPaletteIdent P8 = pOptimized252Sys16) {
  // The caller owns the thread object and may still call Terminate and WaitFor on it after the
  // work has ended. Tests declare the sink first, so the thread object is destroyed while the
  // window still exists.
  auto t = std::make_unique<TCreateOpenSaveDialogPaintPGThread>(true, false, nullptr, Sink.Wnd, File, BoxW,
                                                                BoxH, smPrecise, P24, P8, DisplayBits);
  t->Resume();
  return t;
}

// Committed memory of the process, found by walking its address space.
uint64_t CommittedBytes() {
  uint64_t total = 0;
  MEMORY_BASIC_INFORMATION m;
  uintptr_t at = 0;
  // VirtualQuery fails beyond the addresses open to the process, which ends the walk. Mapped files
  // and program images count as well as the heap, so only differences between two calls mean
  // anything.
  while (VirtualQuery(reinterpret_cast<const void*>(at), &m, sizeof m) == sizeof m) {
    if (m.State == MEM_COMMIT) total += m.RegionSize;
    uintptr_t next = reinterpret_cast<uintptr_t>(m.BaseAddress) + m.RegionSize;
    // The end of the topmost region can wrap round to 0; without this check the walk would start
    // again from the bottom.
    if (next <= at) break;
    at = next;
  }
  return total;
}

}  // namespace

TEST(PGPreviewThread, ReducesToTheBoxAndPostsTheImage) {
  testsupport::ScratchDir dir;
  WriteSplitImage(dir.File("split.bmp"), 400, 300, PGRGB(255, 0, 0), PGRGB(0, 0, 255));
  PreviewSink sink;
  auto t = StartPreview(sink, dir.File("split.bmp"), 100, 80, 32);
  // Messages posted by the thread arrive only while this one pumps, so waiting for the thread
  // alone would leave Images empty. Progress posted before the picture has arrived by then, too.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !sink.Images.empty(); }));
  t->WaitFor();
  TPixelGraphic* g = sink.Images[0].get();
  EXPECT_EQ(g->GetWidth(), 100);
  EXPECT_EQ(g->GetHeight(), 75);
  EXPECT_EQ(g->GetBitCount(), bc24Bit);
  // Row 37 is the middle of 75. Columns 10 and 90 lie well away from the seam at 50, where the
  // reduction may mix red and blue.
  EXPECT_EQ(g->GetPixelColor(10, 37), PGRGB(255, 0, 0));
  EXPECT_EQ(g->GetPixelColor(90, 37), PGRGB(0, 0, 255));
  // The load and the reduction both report, as steps 1 and 2, each percent at most once.
  ASSERT_FALSE(sink.Progress.empty());
  // The first number is step x 16 plus sub-step, so 16 is step 1 and 32 is step 2, both with
  // sub-step 0.
  EXPECT_EQ(sink.Progress.front().first, 1 * 16);
  EXPECT_EQ(sink.Progress.back().first, 2 * 16);
  EXPECT_LE(sink.Progress.size(), 2u * 100u);
}

// Deep pictures come back in the colours a display of 8 bits or less can show.
TEST(PGPreviewThread, ConvertsForPaletteDisplays) {
  testsupport::ScratchDir dir;
  WriteSplitImage(dir.File("true.bmp"), 40, 30, PGRGB(255, 0, 0), PGRGB(0, 0, 255));
  {
    TPixelGraphic g;
    g.LoadFromFile(dir.File("true.bmp"));
    TPixelGraphic pal;
    pal.SetSize(40, 30, bc8Bit);
    // The palette is set before the pixels are copied in, so the copy takes on these colours and
    // the saved file is an 8-bit picture with the palette the last case expects back.
    pal.ConvertToPalette(pSpecial216);
    pal.CopyFrom(&g);
    pal.SaveToFile(dir.File("pal.bmp"));
  }
  struct Case {
    const char* File;
    int DisplayBits;
    TPaletteIdent P24, P8;
    TPGBitCount Bits;
    TPaletteIdent Palette;  // pUnknown: a palette optimised for the picture
  } cases[] = {
      {"true.bmp", 32, pOptimized252Sys16, pOptimized252Sys16, bc24Bit, pTrueColor},
      {"true.bmp", 4, pOptimized252Sys16, pOptimized252Sys16, bc4Bit, pSys16},
      {"true.bmp", 8, pOptimized252Sys16, pSource, bc8Bit, pUnknown},
      {"true.bmp", 8, pGray256, pSource, bc8Bit, pGray256},
      {"pal.bmp", 8, pGray256, pSpecial125, bc8Bit, pSpecial125},
      {"pal.bmp", 8, pGray256, pSource, bc8Bit, pSpecial216},
  };
  auto alike = [](TRGB A, TRGB B) {
    // The three channel differences are added up: (247, 8, 8) against pure red gives 8 + 8 + 8 =
    // 24 and still passes.
    return std::abs(PGRed(A) - PGRed(B)) + std::abs(PGGreen(A) - PGGreen(B)) + std::abs(PGBlue(A) - PGBlue(B)) <= 24;
  };
  for (const Case& c : cases) {
    std::string what = std::string(c.File) + " on " + std::to_string(c.DisplayBits) + " bits";
    PreviewSink sink;
    auto t = StartPreview(sink, dir.File(c.File), 100, 80, c.DisplayBits, c.P24, c.P8);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !sink.Images.empty(); })) << what;
    t->WaitFor();
    TPixelGraphic* g = sink.Images[0].get();
    g->ClassifyPalette();
    EXPECT_EQ(g->GetBitCount(), c.Bits) << what;
    EXPECT_EQ(g->GetPaletteIdent(), c.Palette) << what;
    // At 40 x 30 the picture fits the box and is not scaled, so the seam is at column 20 and these
    // two points lie on either side of it.
    TRGB left = g->GetPixelColor(5, 15), right = g->GetPixelColor(35, 15);
    if (c.Palette == pGray256) {
      // Red and blue turn into greys of different brightness, so the halves must still differ
      // although neither has a hue left.
      EXPECT_TRUE(PGRed(left) == PGBlue(left) && PGRed(right) == PGBlue(right)) << what;
      EXPECT_NE(left, right) << what;
    } else {
      EXPECT_TRUE(alike(left, PGRGB(255, 0, 0))) << what << " " << std::hex << left;
      EXPECT_TRUE(alike(right, PGRGB(0, 0, 255))) << what << " " << std::hex << right;
    }
  }
}

TEST(PGPreviewThread, UnreadableFilesPostNothing) {
  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("cut.bmp"), std::string("BM\x40\0\0\0\0\0\0\0\x36\0\0\0\x28\0", 18));
  testsupport::WriteFileBytes(dir.File("notes.txt"), "not a picture");
  for (const std::string& f : {dir.File("cut.bmp"), dir.File("notes.txt"), dir.File("missing.png")}) {
    PreviewSink sink;
    auto t = StartPreview(sink, f, 100, 80, 32);
    // No message is expected, so there is nothing to wait for: the thread is run to its end first,
    // then the pump delivers whatever it might have posted.
    t->WaitFor();
    testsupport::PumpFor(50);
    EXPECT_TRUE(sink.Images.empty()) << f;
  }
}

// A picture of 0 x 0 pixels has its information and an empty preview.
TEST(PGPreviewThread, EmptyPictureGivesAnEmptyPreview) {
  testsupport::ScratchDir dir;
  // The pieces add up to 2 + 12 + 16 + 24 = 54 bytes, the two headers of a BMP with no pixels
  // after them. Each length is spelled out because the text contains zero bytes, at which a plain
  // literal would end.
  std::string bmp = "BM" + std::string("\x36\0\0\0\0\0\0\0\x36\0\0\0", 12) +
                    std::string("\x28\0\0\0\0\0\0\0\0\0\0\0\x01\0\x18\0", 16) + std::string(24, '\0');
  testsupport::WriteFileBytes(dir.File("zero.bmp"), bmp);
  // Height and width start at -1 so that the zeros checked below must have been written by the
  // call.
  int pages, bits, h = -1, w = -1;
  std::string colors, remark, details, format;
  EXPECT_TRUE(GetFileFormatInfoFromFile(dir.File("zero.bmp"), 0, pages, bits, colors, h, w, remark, details, format));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  PreviewSink sink;
  auto t = StartPreview(sink, dir.File("zero.bmp"), 100, 80, 8);
  t->WaitFor();
  testsupport::PumpFor(50);
  // Exactly one picture is wanted: an empty file still posts its result, unlike an unreadable one,
  // which posts none.
  ASSERT_EQ(sink.Images.size(), 1u);
  EXPECT_TRUE(sink.Images[0]->GetEmpty());
}

// A load stopped half-way posts no picture and leaves none behind: twenty stopped loads of a
// 36 MB picture would otherwise hold most of a gigabyte.
TEST(PGPreviewThread, StoppedLoadPostsNothingAndFreesItsImage) {
  testsupport::ScratchDir dir;
  WriteSplitImage(dir.File("big.bmp"), 4000, 3000, PGRGB(255, 0, 0), PGRGB(0, 0, 255));
  uint64_t before = CommittedBytes();
  for (int round = 0; round < 20; ++round) {
    PreviewSink sink;
    auto t = StartPreview(sink, dir.File("big.bmp"), 100, 80, 32);
    // The first progress message shows that the load is under way, so Terminate meets it in the
    // middle of its work. A finished picture ends the wait as well, and the check below then
    // reports it.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !sink.Progress.empty() || !sink.Images.empty(); }));
    t->Terminate();
    t->WaitFor();
    testsupport::PumpFor(20);
    EXPECT_TRUE(sink.Images.empty()) << round;
  }
  // One picture takes 4000 x 3000 x 3 = 36 million bytes. The allowance of about 105 million
  // covers ordinary growth and two such pictures, but not three.
  EXPECT_LT(CommittedBytes(), before + 100u * 1024 * 1024);
}

// ---- options ------------------------------------------------------------------------------------

TEST(PGOpenDialog, OptionsAlwaysKeepShareAware) {
  TPGOpenDialog dlg(nullptr);
  EXPECT_EQ(dlg.GetOptions(), (TOpenOptions{ofHideReadOnly, ofShareAware}));
  std::string text;
  // SetOptions itself opens a message box and does not return until it is closed, so it runs as
  // the modal call while the second function answers the box. The text is kept and compared after
  // both are done.
  DialogDriver::Run([&] { dlg.SetOptions({ofAllowMultiSelect}); },
                    [&](DialogDriver& d) {
                      HWND box = d.WaitForDialog();
                      ASSERT_TRUE(box);
                      text = testsupport::WindowText(GetDlgItem(box, 0xFFFF));
                      DialogDriver::Press(box, IDOK);
                    });
  EXPECT_EQ(text, "TPGOpenDialog.Options and TPGSaveDialog.Options must include ofShareAware!");
  EXPECT_EQ(dlg.GetOptions(), (TOpenOptions{ofAllowMultiSelect, ofShareAware}));
}

// ---- the open dialog ---------------------------------------------------------------------------

TEST(PGOpenDialog, PreviewsTheSelectedFileAndShowsItsInformation) {
  testsupport::ScratchDir dir;
  WriteSplitImage(dir.File("split.bmp"), 400, 300, PGRGB(255, 0, 0), PGRGB(0, 0, 255));
  WriteSplitImage(dir.File("tall.png"), 30, 60, PGRGB(0, 255, 0), PGRGB(255, 255, 0));
  testsupport::WriteFileBytes(dir.File("fake.png"), "not a picture");
  TPGOpenDialog dlg(nullptr);
  dlg.SetInitialDir(dir.Path());
  bool ok = false;
  std::vector<std::string> types;
  dlg.SetProgressClockBkColor(clWhite);
  dlg.SetProgressClockLineColor(clRed);
  std::pair<COLORREF, COLORREF> split{}, tall{};
  // The starting values fail the final checks: ink has to rise above 0 for the real picture and
  // drop from -1 to exactly 0 for the fake one, so a step that was not reached cannot pass.
  int infoInk = 0, infoInkFake = -1;
  COLORREF fakeCentre = 0;
  std::map<COLORREF, int> clock;
  DialogDriver::Run(
      [&] { ok = dlg.Execute(); },
      [&](DialogDriver& d) {
        HWND w = d.WaitForDialog();
        ASSERT_TRUE(w);
        types = ComboItems(GetDlgItem(w, kFileTypeCombo));
        HWND hook = HookWindow(w);
        ASSERT_TRUE(hook);
        HWND preview = GetDlgItem(hook, PGPreviewBoxID), info = GetDlgItem(hook, PGInfoBoxID);
        ASSERT_TRUE(preview && info);

        ASSERT_TRUE(SelectFiles(w, {"split.bmp"}));
        // The preview is built on another thread, so the colours are polled. What counts is the
        // value read afterwards and compared once the dialog has closed.
        d.WaitUntil([&] { return PreviewHalves(preview) == std::make_pair(kRed, kBlue); });
        // The dialog manager's own messages to the hook window leave the preview alone: it shows
        // the same picture once what they made due is painted.
        SendMessageA(hook, DM_GETDEFID, 0, 0);
        SendMessageA(hook, DM_SETDEFID, IDOK, 0);
        d.WaitUntil([&] { return PreviewHalves(preview) == std::make_pair(kRed, kBlue); });
        split = PreviewHalves(preview);
        infoInk = InkPixels(info);

        ASSERT_TRUE(SelectFiles(w, {"tall.png"}));
        d.WaitUntil([&] { return PreviewHalves(preview).first == kGreen; });
        RECT r;
        GetClientRect(preview, &r);
        // 30 x 60 fits the box: drawn at its own size in the middle.
        tall = {PixelOf(preview, r.right / 2 - 5, r.bottom / 2), PixelOf(preview, r.right / 2 + 5, r.bottom / 2)};

        // A file no reader takes clears both panes.
        ASSERT_TRUE(SelectFiles(w, {"fake.png"}));
        // The tall picture's information and colours are still showing at this point, so both
        // panes are waited for before they are measured.
        d.WaitUntil([&] { return InkPixels(info) == 0; });
        d.WaitUntil([&] { return PixelOf(preview, r.right / 2, r.bottom / 2) == GetSysColor(COLOR_BTNFACE); });
        infoInkFake = InkPixels(info);
        fakeCentre = PixelOf(preview, r.right / 2, r.bottom / 2);
        // Progress shows as a clock in the middle of the box.
        SendMessageA(hook, PGDialogMessages().Progress, 1 * 16, 25);
        for (int y = r.bottom / 2 - 8; y < r.bottom / 2 + 8; ++y)
          for (int x = r.right / 2 - 8; x < r.right / 2 + 8; ++x) ++clock[PixelOf(preview, x, y)];
        DialogDriver::Press(w, IDCANCEL);
      });
  EXPECT_FALSE(ok);
  // The group, fourteen formats and "All files" make 16 entries.
  ASSERT_EQ(types.size(), 16u);
  EXPECT_EQ(types.front(), "Image files");
  EXPECT_EQ(types.back(), "All files");
  EXPECT_EQ(split, std::make_pair(kRed, kBlue));
  EXPECT_GT(infoInk, 20);
  EXPECT_EQ(tall, std::make_pair(kGreen, kYellow));
  EXPECT_EQ(infoInkFake, 0);
  EXPECT_EQ(fakeCentre, GetSysColor(COLOR_BTNFACE));
  // The circle and both hands in the line colour, the dial in the background colour.
  EXPECT_GT(clock[kRed], 40);
  EXPECT_GT(clock[RGB(255, 255, 255)], 80);
}

TEST(PGOpenDialog, SeveralSelectedFilesPreviewTheFirst) {
  testsupport::ScratchDir dir;
  WriteSplitImage(dir.File("a.bmp"), 40, 30, PGRGB(255, 0, 0), PGRGB(255, 0, 0));
  WriteSplitImage(dir.File("b.bmp"), 40, 30, PGRGB(0, 255, 0), PGRGB(0, 255, 0));
  TPGOpenDialog dlg(nullptr);
  dlg.SetOptions({ofHideReadOnly, ofAllowMultiSelect, ofShareAware});
  dlg.SetInitialDir(dir.Path());
  std::string names;
  COLORREF shown = 0;
  bool ok = false;
  DialogDriver::Run([&] { ok = dlg.Execute(); },
                    [&](DialogDriver& d) {
                      HWND w = d.WaitForDialog();
                      ASSERT_TRUE(w);
                      HWND preview = GetDlgItem(HookWindow(w), PGPreviewBoxID);
                      ASSERT_TRUE(SelectFiles(w, {"b.bmp", "a.bmp"}));
                      // The dialog decides the order in which it lists several files, whatever the
                      // order of selection, so the first name is read from its own field instead
                      // of being assumed.
                      names = testsupport::WindowText(FileNameEdit(w));
                      RECT r;
                      GetClientRect(preview, &r);
                      d.WaitUntil([&] {
                        shown = PixelOf(preview, r.right / 2, r.bottom / 2);
                        return shown == kRed || shown == kGreen;
                      });
                      DialogDriver::Press(w, IDOK);
                    });
  ASSERT_TRUE(ok);
  ASSERT_EQ(dlg.GetFiles()->GetCount(), 2);
  // Several names are each put in quotes, so character 0 is a quote and character 1 the first
  // letter of the first file. The length is checked before either is read.
  ASSERT_GE(names.size(), 3u);
  ASSERT_EQ(names[0], '"') << names;
  EXPECT_EQ(shown, names[1] == 'a' ? kRed : kGreen) << names;
}

// OK tells the program the first chosen file while the dialog is still up, named as Execute
// then names it: one picked file, several, or a full path typed into the name field.
TEST(PGOpenDialog, OKNamesTheFirstChosenFileBeforeTheDialogCloses) {
  testsupport::ScratchDir dir;
  WriteSplitImage(dir.File("a.bmp"), 40, 30, PGRGB(255, 0, 0), PGRGB(255, 0, 0));
  WriteSplitImage(dir.File("b.bmp"), 40, 30, PGRGB(0, 255, 0), PGRGB(0, 255, 0));
  struct Case {
    std::vector<std::string> Picked;
    std::string Typed;
  };
  const Case cases[] = {{{"a.bmp"}, ""}, {{"b.bmp", "a.bmp"}, ""}, {{}, dir.File("b.bmp")}};
  for (const Case& c : cases) {
    TPGOpenDialog dlg(nullptr);
    dlg.SetOptions({ofHideReadOnly, ofAllowMultiSelect, ofShareAware});
    dlg.SetInitialDir(dir.Path());
    std::vector<std::string> told;
    bool returned = false, toldAfter = false;
    dlg.OnFileOK = [&](const std::string& FileName) {
      // Execute sets returned as soon as it comes back, so the copy taken here tells whether the
      // call came while the dialog was still running.
      told.push_back(FileName);
      toldAfter = returned;
    };
    bool ok = false;
    DialogDriver::Run(
        [&] {
          ok = dlg.Execute();
          returned = true;
        },
        [&](DialogDriver& d) {
          HWND w = d.WaitForDialog();
          ASSERT_TRUE(w);
          if (c.Typed.empty()) ASSERT_TRUE(SelectFiles(w, c.Picked));
          else SetWindowTextA(FileNameEdit(w), c.Typed.c_str());
          DialogDriver::Press(w, IDOK);
        });
    const std::string what = c.Typed.empty() ? c.Picked.front() : c.Typed;
    ASSERT_TRUE(ok) << what;
    ASSERT_EQ(told.size(), 1u) << what;
    EXPECT_TRUE(SameText(told[0], dlg.GetFiles()->Get(0))) << what << ": " << told[0];
    EXPECT_FALSE(toldAfter) << what;
  }
}

// The Win32 limit is 260 characters with the NUL; a 256-character buffer misses the longest.
TEST(PGOpenDialog, PreviewsAFileWithTheLongestPath) {
  testsupport::ScratchDir root;
  std::string name = "abcdefghijklmn.bmp";
  // The count of d's makes the full path 259 characters: the folder path always comes to 240, then
  // a backslash and the 18 of the name. The long name matters, as CreateDirectoryA refuses folder
  // paths close to MAX_PATH. The scratch folder's own path has to stay below 239 characters.
  std::string folder = root.Path() + "\\" + std::string(MAX_PATH - 2 - root.Path().size() - name.size() - 1, 'd');
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  std::string file = folder + "\\" + name;
  ASSERT_EQ(file.size(), size_t(MAX_PATH - 1));
  WriteSplitImage(file, 400, 300, PGRGB(255, 0, 0), PGRGB(0, 0, 255));
  TPGOpenDialog dlg(nullptr);
  dlg.SetInitialDir(folder);
  std::pair<COLORREF, COLORREF> shown{};
  DialogDriver::Run([&] { dlg.Execute(); },
                    [&](DialogDriver& d) {
                      HWND w = d.WaitForDialog();
                      ASSERT_TRUE(w);
                      HWND preview = GetDlgItem(HookWindow(w), PGPreviewBoxID);
                      ASSERT_TRUE(SelectFiles(w, {name}));
                      // The assignment inside the condition keeps the last reading, so the check
                      // after the dialog compares what was really seen even if the wait ran out.
                      d.WaitUntil([&] { return (shown = PreviewHalves(preview)) == std::make_pair(kRed, kBlue); }, 5000);
                      DialogDriver::Press(w, IDCANCEL);
                    });
  EXPECT_EQ(shown, std::make_pair(kRed, kBlue));
  DeleteFileA(file.c_str());
  RemoveDirectoryA(folder.c_str());
}

// ---- the save dialog ---------------------------------------------------------------------------

namespace {

// The type list index (0-based) of a save dialog's entry for Extension.
int SaveTypeIndex(TPGSaveDialog& Dlg, const std::string& Extension) {
  // Filter indexes count from 1 and the combo box from 0, hence i - 1: png is filter 5 and combo
  // entry 4. An extension that is not listed gives -1.
  for (int i = 1; i <= Dlg.GetFilterCount(); ++i)
    if (Dlg.GetFilterExtension(i) == Extension) return i - 1;
  return -1;
}

}  // namespace

// The folder's name has a dot of its own, which is no extension of "picture".
TEST(PGSaveDialog, NameWithoutExtensionGetsTheChosenTypes) {
  testsupport::ScratchDir root;
  std::string dir = root.File("x.y");
  CreateDirectoryA(dir.c_str(), nullptr);
  TPGSaveDialog dlg(nullptr);
  dlg.SetInitialDir(dir);
  dlg.SetFileName("picture");
  int png = SaveTypeIndex(dlg, "png");
  ASSERT_GE(png, 0);
  std::string afterTypeChange;
  int firstType = -1;
  bool ok = false;
  DialogDriver::Run([&] { ok = dlg.Execute(); },
                    [&](DialogDriver& d) {
                      HWND w = d.WaitForDialog();
                      ASSERT_TRUE(w);
                      firstType = int(SendMessageA(GetDlgItem(w, kFileTypeCombo), CB_GETCURSEL, 0, 0));
                      ChooseType(w, png);
                      afterTypeChange = testsupport::WindowText(FileNameEdit(w));
                      // Changing the type has already added ".png" to the field. The bare name is
                      // put back so that OK has to supply the extension itself.
                      SendMessageA(FileNameEdit(w), WM_SETTEXT, 0, LPARAM("picture"));
                      DialogDriver::Press(w, IDOK);
                    });
  ASSERT_TRUE(ok);
  EXPECT_EQ(firstType, 0);
  EXPECT_EQ(afterTypeChange, "picture.png");
  EXPECT_EQ(dlg.GetFilterIndex(), png + 1);
  EXPECT_TRUE(SameText(dlg.GetFileName(), dir + "\\picture.png")) << dlg.GetFileName();
  EXPECT_EQ(dlg.GetFiles()->Get(0), dlg.GetFileName());
}

TEST(PGSaveDialog, TypeChangeRenamesTheExtension) {
  testsupport::ScratchDir dir;
  CreateDirectoryA(dir.File("sub").c_str(), nullptr);
  TPGSaveDialog dlg(nullptr);
  dlg.SetInitialDir(dir.Path());
  dlg.SetFileName("c.bmp");
  int jpg = SaveTypeIndex(dlg, "jpg"), tga = SaveTypeIndex(dlg, "tga"), bmp = SaveTypeIndex(dlg, "bmp");
  // A full path into another folder must come through a type change with its folder intact.
  std::string elsewhere = "C:\\elsewhere\\c.bmp";
  std::map<std::string, std::string> seen;
  int firstType = -1;
  DialogDriver::Run([&] { dlg.Execute(); },
                    [&](DialogDriver& d) {
                      HWND w = d.WaitForDialog();
                      ASSERT_TRUE(w);
                      HWND edit = FileNameEdit(w);
                      firstType = int(SendMessageA(GetDlgItem(w, kFileTypeCombo), CB_GETCURSEL, 0, 0));
                      seen["initial"] = testsupport::WindowText(edit);
                      ChooseType(w, jpg);
                      seen["jpg"] = testsupport::WindowText(edit);
                      ChooseType(w, tga);
                      seen["tga"] = testsupport::WindowText(edit);
                      SendMessageA(edit, WM_SETTEXT, 0, LPARAM(elsewhere.c_str()));
                      ChooseType(w, bmp);
                      seen["elsewhere"] = testsupport::WindowText(edit);
                      // "sub" is an existing folder in the dialog's directory, so it is no file
                      // name to give an extension to; the text must stay as typed.
                      SendMessageA(edit, WM_SETTEXT, 0, LPARAM("sub"));
                      ChooseType(w, jpg);
                      seen["folder"] = testsupport::WindowText(edit);
                      DialogDriver::Press(w, IDCANCEL);
                    });
  EXPECT_EQ(firstType, bmp);
  EXPECT_EQ(seen["initial"], "c.bmp");
  EXPECT_EQ(seen["jpg"], "c.jpg");
  EXPECT_EQ(seen["tga"], "c.tga");
  EXPECT_EQ(seen["elsewhere"], "C:\\elsewhere\\c.bmp");
  EXPECT_EQ(seen["folder"], "sub");
}

// With the caller's own filter no entry names an extension: the name stays, "c." never appears,
// and nothing is added on OK.
TEST(PGSaveDialog, OwnFilterLeavesTheNameAlone) {
  testsupport::ScratchDir dir;
  TPGSaveDialog dlg(nullptr);
  dlg.SetUseDefaultFilter(false);
  dlg.SetFilter("Bitmaps|*.bmp|Anything|*.*");
  dlg.SetFilterIndex(1);
  dlg.SetInitialDir(dir.Path());
  dlg.SetFileName("c.bmp");
  std::vector<std::string> types;
  std::string afterTypeChange;
  bool ok = false;
  DialogDriver::Run([&] { ok = dlg.Execute(); },
                    [&](DialogDriver& d) {
                      HWND w = d.WaitForDialog();
                      ASSERT_TRUE(w);
                      types = ComboItems(GetDlgItem(w, kFileTypeCombo));
                      // This is the second entry, "Anything", so the dialog must report filter
                      // index 2 afterwards.
                      ChooseType(w, 1);
                      afterTypeChange = testsupport::WindowText(FileNameEdit(w));
                      // A name without an extension shows that OK adds none: the result checked
                      // below is plain "picture" in the scratch folder.
                      SendMessageA(FileNameEdit(w), WM_SETTEXT, 0, LPARAM("picture"));
                      DialogDriver::Press(w, IDOK);
                    });
  ASSERT_TRUE(ok);
  EXPECT_EQ(types, (std::vector<std::string>{"Bitmaps", "Anything"}));
  EXPECT_EQ(afterTypeChange, "c.bmp");
  EXPECT_EQ(dlg.GetFilter(), "Bitmaps|*.bmp|Anything|*.*");
  EXPECT_EQ(dlg.GetFilterIndex(), 2);
  EXPECT_TRUE(SameText(dlg.GetFileName(), dir.File("picture"))) << dlg.GetFileName();
}
