// gui-test
// The document window: paste, flips and rotations written in every format and read back, zoom,
// fit, crop, undo, resize, saving and its prompts, delete, the recent files and the wallpaper.
#include <functional>

#include "ViewerTest.h"
#include "framework/ExtCtrls.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "support/dialog_driver.h"
#include "viewer/AllScr.h"
#include "viewer/Pref.h"
#include "viewer/Rotate.h"
#include "viewer/resize.h"
#include "framework/FormsVisual.h"

using namespace viewertest;
using testsupport::DialogDriver;
using testsupport::PumpUntil;
using testsupport::ScratchDir;

namespace {

// Shows Form modally through Run, answering it with Result after Script set its controls.
void AnswerModal(TForm* Form, TModalResult Result, const std::function<void()>& Script, const std::function<void()>& Run) {
  // The handler holds references to this call's parameters, so it may stay on the form only while
  // the call runs. A caller that expects an exception catches it inside Run, so that the handler
  // is still taken off below.
  Form->OnShow = [&](TObject*) {
    Script();
    // The result is set while the form is being shown, after the controls are, so the modal run
    // ends with no input from a user.
    Form->SetModalResult(Result);
  };
  Run();
  Form->OnShow = nullptr;
}

// Drives the one shared rotate form through D's menu command. Direction, choice and free text are
// set on each run, because the form keeps what the previous run left. Item 1 of the group is left
// and item 0 is right; Free is filled only by the cases that choose RadioButton4.
void Rotate(TEditForm* D, TRadioButton* Choice, bool Left, const std::string& Free = "") {
  AnswerModal(RotateFrm, mrOk, [&] {
    Choice->SetChecked(true);
    RotateFrm->RadioGroup1->SetItemIndex(Left ? 1 : 0);
    RotateFrm->Edit1->SetText(Free);
  }, [&] { D->Rotate1Click(nullptr); });
}

// Runs the system's Save As dialog of Run, typing Name (empty: cancel it).
void SaveAsThrough(const std::string& Name, const std::function<void()>& Run) {
  // Run is the command that opens the dialog and blocks in it, so the answer has to come from the
  // driver's script. With an empty Name the script returns without touching the dialog and leaves
  // ending it to the driver.
  DialogDriver::Run(Run, [&](DialogDriver& d) {
    if (Name.empty()) return;
    HWND w = d.WaitForDialog();
    // A failed assertion leaves this script only, not the test that called; the test goes on to
    // its own checks.
    ASSERT_NE(w, nullptr) << "no save dialog";
    SendMessageA(testsupport::FileNameEdit(w), WM_SETTEXT, 0, LPARAM(Name.c_str()));
    DialogDriver::Press(w, IDOK);
  });
}

// Reads into a fresh graphic, so a comparison sees what the file holds and not what a window still
// has in memory.
std::unique_ptr<TPixelGraphic> Load(const std::string& Path) {
  auto g = std::make_unique<TPixelGraphic>();
  g->LoadFromFile(Path);
  return g;
}

// Expected pixel of the result: where (X, Y) of the result came from in a W x H source.
using Mapping = std::function<POINT(int X, int Y, int W, int H)>;

// Walks the result and asks From for the source point of each pixel, so a crop may be smaller than
// its source. Sizes are not compared here: callers check them first where they matter, since a
// result that is too large would ask for points outside the source. The first pixel out of
// tolerance ends the walk.
void ExpectMapped(TPixelGraphic* Source, TPixelGraphic* Result, const Mapping& From, int Tolerance = 0) {
  for (int y = 0; y < Result->GetHeight(); ++y)
    for (int x = 0; x < Result->GetWidth(); ++x) {
      POINT p = From(x, y, Source->GetWidth(), Source->GetHeight());
      TRGB want = Pixel(Source, p.x, p.y), got = Pixel(Result, x, y);
      for (int c = 0; c < 3; ++c) {
        // Takes one byte of each colour, at shifts 0, 8 and 16, so the tolerance holds per
        // channel: with 24, a 200 read back as 180 passes and one read back as 170 fails.
        int a = int(want >> (8 * c) & 0xFF), b = int(got >> (8 * c) & 0xFF);
        ASSERT_LE(std::abs(a - b), Tolerance) << "pixel " << x << "," << y << " channel " << c;
      }
    }
}

}  // namespace

// A pasted image has no file behind it, so its window starts modified and takes a numbered name in
// place of a path.
TEST(EditForm, PasteMakesAnUntitledWindowAndTheTimerShowsItsSize) {
  Reset reset;
  auto image = Pattern(7, 5);
  PutOnClipboard(image.get());
  FrameForm->Paste1Click(nullptr);
  auto docs = Documents();
  ASSERT_EQ(docs.size(), 1u);
  TEditForm* d = docs[0];
  EXPECT_EQ(d->GetCaption(), "Untitled1");
  EXPECT_TRUE(d->GetModified());
  ASSERT_TRUE(PumpUntil([&] { return FrameForm->ActiveDocument() == d; }));
  // The timer's handler is called directly, so the status text can be checked without waiting for
  // a tick. The window has to be the active one first, which takes some message pumping.
  d->Timer1Timer(nullptr);
  EXPECT_EQ(FrameForm->GetStatus(1), "7 x 5");
  ExpectMapped(image.get(), d->Picture(), [](int x, int y, int, int) { return POINT{x, y}; });
  // A second untitled window counts on.
  FrameForm->Paste1Click(nullptr);
  EXPECT_EQ(Documents().size(), 2u);
  EXPECT_EQ(FrameForm->ActiveDocument()->GetCaption(), "Untitled2");
}

// Each case gets a window of its own, runs one command, compares the picture with the mapping and
// then undoes it. The free angles must give the same pixels as the fixed choices, with no
// tolerance.
TEST(EditForm, FlipMirrorAndRotateMovePixelsAsTheCommandsSay) {
  Reset reset;
  struct Case {
    const char* name;
    std::function<void(TEditForm*)> run;
    Mapping from;
    // True where the result's width and height change places.
    bool swap;
  };
  // The mappings run backwards, from result to source. For 90 right on the 5 x 3 source, result
  // pixel (0, 0) comes from (0, 2): the bottom left corner moves to the top left. For 90 left it
  // comes from (4, 0), the top right corner. 270 right therefore shares the mapping of 90 left.
  const std::vector<Case> cases = {
      {"flip", [](TEditForm* d) { d->Flip1Click(nullptr); }, [](int x, int y, int w, int) { return POINT{w - 1 - x, y}; }, false},
      {"mirror", [](TEditForm* d) { d->Mirror1Click(nullptr); }, [](int x, int y, int, int h) { return POINT{x, h - 1 - y}; }, false},
      {"90 right", [](TEditForm* d) { Rotate(d, RotateFrm->RadioButton1, false); },
       [](int x, int y, int, int h) { return POINT{y, h - 1 - x}; }, true},
      {"90 left", [](TEditForm* d) { Rotate(d, RotateFrm->RadioButton1, true); },
       [](int x, int y, int w, int) { return POINT{w - 1 - y, x}; }, true},
      {"270 right", [](TEditForm* d) { Rotate(d, RotateFrm->RadioButton3, false); },
       [](int x, int y, int w, int) { return POINT{w - 1 - y, x}; }, true},
      {"180", [](TEditForm* d) { Rotate(d, RotateFrm->RadioButton2, true); },
       [](int x, int y, int w, int h) { return POINT{w - 1 - x, h - 1 - y}; }, false},
      {"free 90 left", [](TEditForm* d) { Rotate(d, RotateFrm->RadioButton4, true, "90"); },
       [](int x, int y, int w, int) { return POINT{w - 1 - y, x}; }, true},
      {"free 270 right", [](TEditForm* d) { Rotate(d, RotateFrm->RadioButton4, false, "270"); },
       [](int x, int y, int w, int) { return POINT{w - 1 - y, x}; }, true},
  };
  // The sides differ, so a quarter turn that forgets to exchange them fails the size checks.
  auto source = Pattern(5, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEditForm* d = DocumentWith(source.get());
    c.run(d);
    EXPECT_TRUE(d->GetModified());
    TPixelGraphic* out = d->Picture();
    // Sizes come before pixels: with the wrong sides the mapping would point outside the source.
    ASSERT_EQ(out->GetWidth(), c.swap ? 3 : 5);
    ASSERT_EQ(out->GetHeight(), c.swap ? 5 : 3);
    ExpectMapped(source.get(), out, c.from);
    // One level of undo brings the source back.
    ASSERT_TRUE(d->GetUndoAvailable());
    d->Undo1Click(nullptr);
    ExpectMapped(source.get(), d->Picture(), [](int x, int y, int, int) { return POINT{x, y}; });
    // Undoing uses up the one level, so a second undo is not on offer.
    EXPECT_FALSE(d->GetUndoAvailable());
    Discard(d);
  }
}

// Flips a picture, saves it under a name whose extension differs from case to case, loads the file
// and compares it with the unflipped source. A save that wrote the image from before the edit
// would fail as surely as a bad encoder.
TEST(EditForm, AFlippedImageReadsBackFromEveryWritableFormat) {
  Reset reset;
  ScratchDir dir;
  struct Case {
    const char* ext;
    TPGBitCount bits;
    // Largest difference allowed in one colour channel; 0 asks for exact pixels.
    int tolerance;
  };
  // Gray and black-and-white formats get pictures they can hold exactly.
  // GIF goes through a palette of its own, so its colours may move a little.
  const Case cases[] = {{"bmp", bc24Bit, 0}, {"png", bc24Bit, 0}, {"tga", bc24Bit, 0}, {"tif", bc24Bit, 0},
                        {"ppm", bc24Bit, 0}, {"pgm", bc8Bit, 0},  {"pbm", bc1Bit, 0},  {"gif", bc8Bit, 8},
                        {"jpg", bc24Bit, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    std::unique_ptr<TPixelGraphic> source;
    if (c.bits == bc24Bit) {
      source = Pattern(16, 8);
    } else {
      source = std::make_unique<TPixelGraphic>();
      source->SetSize(16, 8, bc24Bit);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
          // For two colours this gives only 0 or 255, in runs two pixels wide: at row 0, x = 0 and
          // 1 give 0, x = 2 and 3 give 255. For gray the values reach 15 * 16 + 7 * 2 = 254, so
          // they fit a byte, and no two pixels share one.
          int v = c.bits == bc1Bit ? ((x / 2 + y) % 2) * 255 : (x * 16 + y * 2);
          // Four flat quarters instead of v: yellow and green above, red and black below. Left and
          // right differ in both halves, so a lost flip shows far beyond the tolerance of 8.
          if (!strcmp(c.ext, "gif")) source->SetPixelColor(x, y, PGRGB(x < 8 ? 255 : 0, y < 4 ? 255 : 0, 0));
          else source->SetPixelColor(x, y, PGRGB(v, v, v));
        }
    }
    // Replaces the pattern made above. The edge between the grays lies at x = 8, and in a picture
    // 16 wide the flip leaves it there, so each block stays flat. The grays are 160 apart, so a
    // missing flip cannot hide in the tolerance of 24.
    if (!strcmp(c.ext, "jpg")) {
      // Flat gray 8 x 8 blocks survive the lossy coding (no colour to subsample).
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) source->SetPixelColor(x, y, x < 8 ? PGRGB(200, 200, 200) : PGRGB(40, 40, 40));
    }
    TEditForm* d = DocumentWith(source.get());
    // Writing 24-bit pixels to a gray or two-colour format reduces them without asking.
    d->Image1->SetSaveColorResWarningAction(pgwaIgnore);
    d->Flip1Click(nullptr);
    const std::string path = dir.File(std::string("out.") + c.ext);
    d->SaveImageAs(path);
    auto back = Load(path);
    ASSERT_EQ(back->GetWidth(), 16);
    ASSERT_EQ(back->GetHeight(), 8);
    ExpectMapped(source.get(), back.get(), [](int x, int y, int w, int) { return POINT{w - 1 - x, y}; }, c.tolerance);
    Discard(d);
  }
}

// Each case sets its own start, so the order of the table does not matter. A start between two
// steps goes to the nearest step on the side asked for: 13 goes in to 14 and out to 12. At 1000
// and at 10 a further step changes nothing.
TEST(EditForm, ZoomStepsStopAtTheirEnds) {
  Reset reset;
  auto image = Pattern(20, 10);
  TEditForm* d = DocumentWith(image.get());
  struct Case {
    int start;
    bool in;
    int expected;
  };
  const Case cases[] = {{100, true, 200}, {100, false, 50}, {1000, true, 1000}, {10, false, 10},
                        {33, false, 25},  {13, true, 14},   {13, false, 12},    {50, true, 100}};
  for (const Case& c : cases) {
    d->ZoomPercent(c.start);
    if (c.in) d->ZoomIn();
    else d->ZoomOut();
    EXPECT_EQ(d->GetCurrentZoom(), c.expected) << c.start << (c.in ? " in" : " out");
    // The view's factor is the percentage over 100, so 25 % has to arrive there as 0.25.
    EXPECT_DOUBLE_EQ(d->Image1->GetZoomFactor(), c.expected / 100.0);
  }
}

TEST(EditForm, FitToWindowNeverGivesAFactorOfZeroOrLess) {
  Reset reset;
  auto image = Pattern(400, 300);
  TEditForm* d = DocumentWith(image.get());
  // 120 / 400 and 90 / 300 are both 0.3, before the window's frame takes its share. The fit also
  // takes 0.08 off the smaller ratio, as the scroll bar test below computes, so a small window
  // brings the plain result close to zero.
  d->SetBounds(0, 0, 120, 90);
  d->FittoWindow1Click(nullptr);
  EXPECT_TRUE(d->FittoWindow1->GetChecked());
  EXPECT_GT(d->Image1->GetZoomFactor(), 0.0);
  // Unchecking goes back to the current zoom.
  d->FittoWindow1Click(nullptr);
  // Fitting does not overwrite the window's own zoom, which this test never changed from 100 %.
  EXPECT_DOUBLE_EQ(d->Image1->GetZoomFactor(), 1.0);
}

// Cropping has two stages: the command only arms the view for a selection, and the cut happens
// when the selection is reported. The test sets the selection and calls that handler itself, in
// place of a mouse drag.
TEST(EditForm, CropKeepsTheSelectedRectangleAndUndoBringsTheWholeBack) {
  Reset reset;
  auto image = Pattern(6, 5);
  TEditForm* d = DocumentWith(image.get());
  d->Crop1Click(nullptr);
  EXPECT_TRUE(d->GetCropPending());
  EXPECT_EQ(d->Image1->GetActionMode(), amCreateSelection);
  // Left 2, top 1, width 3, height 2; result pixel (0, 0) is therefore source pixel (2, 1).
  d->Image1->SetSelectionBounds(2, 1, 3, 2);
  d->Image1->SetSelection(true);
  d->Image1SelectionMade(nullptr);
  EXPECT_FALSE(d->GetCropPending());
  EXPECT_FALSE(d->Image1->GetSelection());
  ASSERT_EQ(d->Picture()->GetWidth(), 3);
  ASSERT_EQ(d->Picture()->GetHeight(), 2);
  ExpectMapped(image.get(), d->Picture(), [](int x, int y, int, int) { return POINT{x + 2, y + 1}; });
  d->Undo1Click(nullptr);
  EXPECT_EQ(d->Picture()->GetWidth(), 6);
}

TEST(EditForm, CopyOfASelectionPutsOnlyThatPartOnTheClipboard) {
  Reset reset;
  auto image = Pattern(6, 5);
  TEditForm* d = DocumentWith(image.get());
  d->SelectArea1Click(nullptr);
  EXPECT_TRUE(d->GetSelectMode());
  // Columns 1 and 2, rows 2 to 4. Row 4 is the last of the picture, so a copy that is one row off
  // shows.
  d->Image1->SetSelectionBounds(1, 2, 2, 3);
  d->Image1->SetSelection(true);
  d->Copy1Click(nullptr);
  // The part is read back from the clipboard itself, so the check covers what another program
  // would be given.
  TPixelGraphic got;
  got.Assign(Clipboard());
  ASSERT_EQ(got.GetWidth(), 2);
  ASSERT_EQ(got.GetHeight(), 3);
  ExpectMapped(image.get(), &got, [](int x, int y, int, int) { return POINT{x + 1, y + 2}; });
}

// A single red pixel is pasted into a 4 x 2 selection, so exactly eight pixels must turn red and
// the other 56 must keep their colours.
TEST(EditForm, PasteIntoSelectionStretchesTheClipboardIntoIt) {
  Reset reset;
  auto image = Pattern(8, 8);
  TEditForm* d = DocumentWith(image.get());
  TPixelGraphic red;
  red.SetSize(1, 1, bc24Bit);
  red.SetPixelColor(0, 0, PGRGB(255, 0, 0));
  PutOnClipboard(&red);
  d->SelectArea1Click(nullptr);
  d->Image1->SetSelectionBounds(2, 3, 4, 2);
  d->Image1->SetSelection(true);
  d->IntoSelection1Click(nullptr);
  EXPECT_TRUE(d->GetModified());
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The far edges are outside: left 2 and width 4 cover columns 2 to 5, top 3 and height 2
      // cover rows 3 and 4.
      bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
      EXPECT_EQ(Pixel(d->Picture(), x, y), inside ? PGRGB(255, 0, 0) : Pixel(image.get(), x, y)) << x << "," << y;
    }
  // The pop-up's entry answers Ctrl+I as the main menu's does: Ctrl+S is Save As.
  EXPECT_EQ(d->PopIntoSelection1->GetShortCut(), TShortCut(scCtrl | 'I'));
  EXPECT_EQ(d->IntoSelection1->GetShortCut(), TShortCut(scCtrl | 'I'));
  EXPECT_EQ(d->MainMenu1->FindItem(scCtrl | 'S'), d->SaveAs1);
}

TEST(EditForm, ResizeExamples) {
  Reset reset;
  // Ties go to the even neighbour. That is why 50 % of 5, which is 2.5, gives 2 pixels below and
  // not 3.
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  // Percent: 5 x 5 at 50 % gives 2 x 2 in a new window; the old one stays as it was.
  auto image = Pattern(5, 5);
  TEditForm* d = DocumentWith(image.get());
  AnswerModal(ResizeForm, mrOk, [] {
    ResizeForm->RadioButton2->SetChecked(true);
    ResizeForm->RadioButton2Click(nullptr);
    ResizeForm->SpinEdit3->SetText("50");
    ResizeForm->SpinEdit4->SetText("50");
  }, [&] { d->Resize1Click(nullptr); });
  ASSERT_EQ(Documents().size(), 2u);
  // The resized picture is in the window that became active; d must keep its 5 x 5 image.
  TEditForm* made = FrameForm->ActiveDocument();
  ASSERT_NE(made, d);
  EXPECT_EQ(made->Picture()->GetWidth(), 2);
  EXPECT_EQ(made->Picture()->GetHeight(), 2);
  EXPECT_EQ(d->Picture()->GetWidth(), 5);
  // Destination pixel x samples the source at x / (2 / 4): 0 and 2, both whole pixels.
  EXPECT_EQ(Pixel(made->Picture(), 0, 0), Pixel(image.get(), 0, 0));
  EXPECT_EQ(Pixel(made->Picture(), 1, 1), Pixel(image.get(), 2, 2));
  // Pixels: aspect ratio 0.75 makes width 640 give height 480.
  ResizeForm->RadioButton1->SetChecked(true);
  // From here on the form is used without being shown: its fields work on each other as the texts
  // change.
  ResizeForm->RadioButton1Click(nullptr);
  ResizeForm->Edit1->SetText("0.75");
  ResizeForm->CheckBox1->SetChecked(true);
  ResizeForm->SpinEdit1->SetText("640");
  // The ratio is height over width: 640 x 0.75 = 480.
  EXPECT_EQ(ResizeForm->PixelHeight(), 480);
  ResizeForm->SpinEdit2->SetText("300");
  // The link works from the height as well: 300 / 0.75 = 400.
  EXPECT_EQ(ResizeForm->PixelWidth(), 400);
  // The spin buttons step the width and the height follows: 401 x 0.75 = 300.75.
  ResizeForm->SpinEdit1->IncValue(ResizeForm->SpinEdit1->GetIncrement());
  EXPECT_EQ(ResizeForm->PixelWidth(), 401);
  EXPECT_EQ(ResizeForm->PixelHeight(), 301);
  // Values beyond the ranges are held at their ends.
  ResizeForm->SpinEdit1->SetText("20000");
  EXPECT_EQ(ResizeForm->PixelWidth(), 10000);
  // The height follows the width after it was held at its end: 10000 x 0.75 = 7500, not the 15000
  // that the typed 20000 would give.
  EXPECT_EQ(ResizeForm->PixelHeight(), 7500);
  ResizeForm->SpinEdit3->SetText("250");
  // The typed 250 is held at 100, and the height's percentage, which this test had set to 50, now
  // reads 100 too.
  EXPECT_EQ(ResizeForm->PercentWidth(), 100);
  EXPECT_EQ(ResizeForm->PercentHeight(), 100);
  // The form is shared by the tests, so the link is switched off again.
  ResizeForm->CheckBox1->SetChecked(false);
  // A one-pixel-wide source repeats its column instead of dividing by zero.
  auto thin = Pattern(1, 4);
  TPixelGraphic wide;
  wide.SetSize(3, 4, bc24Bit);
  ResampleBilinear(thin.get(), &wide, 3, 2, 0, 0, 3, 0, 0, 0);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(Pixel(&wide, x, 0), Pixel(thin.get(), 0, 0));
    // Row 2 may be a blend of source rows, so no exact colour is asked for; the three columns only
    // have to agree.
    EXPECT_EQ(Pixel(&wide, x, 2), Pixel(&wide, 0, 2));
  }
}

// The three files are closed in turn with no prompt, then with Cancel and No, then with Yes. The
// recent list is carried from step to step, so each expected list builds on the one before.
// Answers holds the replies to the message boxes to come, and Boxes collects their texts.
TEST(EditForm, ClosePromptAnswersAndTheRecentFilesAfterThem) {
  Reset reset;
  ScratchDir dir;
  auto image = Pattern(4, 4);
  std::vector<std::string> paths;
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) {
    paths.push_back(dir.File(n));
    image->SaveToFile(paths.back());
  }
  // Starts with a full list of five whose first entry is the second file.
  WriteMRU({paths[1], "x", "y", "z", "w"});
  // A named, unmodified file closes without a prompt and goes to the front.
  FrameForm->OpenFiles({paths[0]});
  Documents()[0]->Close();
  ASSERT_TRUE(PumpUntil([] { return Documents().empty(); }));
  EXPECT_TRUE(Boxes.empty());
  // The new entry pushes out the last one, "w", because the list keeps five.
  EXPECT_EQ(ReadMRU(), (std::vector<std::string>{paths[0], paths[1], "x", "y", "z"}));
  EXPECT_EQ(FrameForm->N2_6[0]->GetCaption(), paths[0]);

  // Cancel keeps the window and still moves its file to the front.
  FrameForm->OpenFiles({paths[1]});
  TEditForm* d = Documents()[0];
  d->Flip1Click(nullptr);
  Answers = {IDCANCEL};
  d->Close();
  // That something does not happen cannot be waited for, so the window is given 100 ms in which it
  // could still close.
  testsupport::PumpFor(100);
  ASSERT_EQ(Documents().size(), 1u);
  EXPECT_EQ(Boxes.back(), "Save Changes to '" + paths[1] + "'?");
  EXPECT_EQ(ReadMRU()[0], paths[1]);
  // The second file moved up from second place and was not entered twice, so the first file now
  // follows it.
  EXPECT_EQ(ReadMRU()[1], paths[0]);

  // No closes without writing.
  const std::string before = testsupport::ReadFileBytes(paths[1]);
  Answers = {IDNO};
  d->Close();
  ASSERT_TRUE(PumpUntil([] { return Documents().empty(); }));
  EXPECT_EQ(testsupport::ReadFileBytes(paths[1]), before);

  // Yes writes the file under its own name, then closes.
  FrameForm->OpenFiles({paths[2]});
  d = Documents()[0];
  d->Mirror1Click(nullptr);
  Answers = {IDYES};
  d->Close();
  ASSERT_TRUE(PumpUntil([] { return Documents().empty(); }));
  auto back = Load(paths[2]);
  ExpectMapped(image.get(), back.get(), [](int x, int y, int, int h) { return POINT{x, h - 1 - y}; });
  // The third file is new to the list, which again loses its last entry, here "z".
  EXPECT_EQ(ReadMRU(), (std::vector<std::string>{paths[2], paths[1], paths[0], "x", "y"}));
}

TEST(EditForm, YesWithACancelledSaveAsKeepsTheWindowAndItsImage) {
  Reset reset;
  auto image = Pattern(4, 4);
  PutOnClipboard(image.get());
  FrameForm->Paste1Click(nullptr);
  TEditForm* d = Documents()[0];
  Answers = {IDYES};
  // The Save As dialog opens inside Close, after the prompt is answered, so the whole close runs
  // under the driver. Cancelling there has to cancel the close as well.
  SaveAsThrough("", [&] { d->Close(); });
  testsupport::PumpFor(100);
  ASSERT_EQ(Documents().size(), 1u);
  EXPECT_TRUE(d->GetModified());
  // An untitled window never goes to the Save of a file called "Untitled1".
  EXPECT_FALSE(FileExists("Untitled1"));
}

TEST(EditForm, YesOnAnUntitledWindowGoesToSaveAsAndCloses) {
  Reset reset;
  ScratchDir dir;
  auto image = Pattern(4, 4);
  PutOnClipboard(image.get());
  FrameForm->Paste1Click(nullptr);
  TEditForm* d = Documents()[0];
  const std::string path = dir.File("pasted.png");
  Answers = {IDYES};
  SaveAsThrough(path, [&] { d->Close(); });
  ASSERT_TRUE(PumpUntil([] { return Documents().empty(); }));
  ASSERT_TRUE(FileExists(path));
  ExpectMapped(image.get(), Load(path).get(), [](int x, int y, int, int) { return POINT{x, y}; });
  // ExtractFilePath keeps the final backslash, and the setting is stored in that form.
  EXPECT_EQ(ReadViewerString("LastDir"), ExtractFilePath(path));
  EXPECT_EQ(ReadMRU()[0], path);
}

// Two ways from a plain save to Save As: nothing has changed in the file, or its format can only
// be read.
TEST(EditForm, SaveOffersSaveAsWhenTheFileIsUnchangedOrItsFormatCannotBeWritten) {
  Reset reset;
  ScratchDir dir;
  auto image = Pattern(4, 4);
  // Save of an unchanged named file: Save As, which writes where the user says.
  const std::string original = dir.File("same.bmp"), copy = dir.File("same copy.bmp");
  image->SaveToFile(original);
  FrameForm->OpenFiles({original});
  TEditForm* d = Documents()[0];
  SaveAsThrough(copy, [&] { d->Save1Click(nullptr); });
  EXPECT_TRUE(FileExists(copy));
  EXPECT_EQ(d->GetCaption(), copy);
  // Leaves no window open, so that the first document below is the PCX one.
  CloseAllDocuments();

  // An edited PCX: the close prompt's Yes goes to Save As and the window closes.
  const std::string pcx = dir.File("edited.pcx"), saved = dir.File("edited.png");
  // Works on a copy in the scratch folder, so the sample itself is never at stake.
  testsupport::WriteFileBytes(pcx, testsupport::ReadFileBytes(testsupport::SamplePath("pcx-grad-24.pcx")));
  const std::string pcxBytes = testsupport::ReadFileBytes(pcx);
  FrameForm->OpenFiles({pcx});
  d = Documents()[0];
  d->Flip1Click(nullptr);
  Answers = {IDYES};
  SaveAsThrough(saved, [&] { d->Close(); });
  ASSERT_TRUE(PumpUntil([] { return Documents().empty(); })) << (Boxes.empty() ? "" : Boxes.back());
  EXPECT_TRUE(FileExists(saved));
  EXPECT_EQ(testsupport::ReadFileBytes(pcx), pcxBytes);
  // Comparing the whole list shows that the save prompt was the only box, with no complaint about
  // the format after it.
  EXPECT_EQ(Boxes, std::vector<std::string>{"Save Changes to '" + pcx + "'?"});
}

TEST(EditForm, AWindowWithoutAnImageClosesWithoutAskingToSave) {
  Reset reset;
  TEditForm* d = FrameForm->NewDocument();
  d->Close();
  ASSERT_TRUE(PumpUntil([] { return Documents().empty(); }));
  EXPECT_TRUE(Boxes.empty());
}

TEST(EditForm, ASettingThatCannotBeWrittenNeverStopsSavingOrClosing) {
  Reset reset;
  ScratchDir dir;
  auto image = Pattern(4, 4);
  const std::string path = dir.File("kept.png");
  TEditForm* d = DocumentWith(image.get());
  // Marks the window as changed, so that closing asks and goes through Save As, which is where the
  // settings are written.
  d->SetModified(true);
  // A key name longer than the registry allows: every write of the viewer's settings fails.
  const std::string key = ViewerRegistryKey;
  ViewerRegistryKey = "SOFTWARE\\" + std::string(300, 'x') + "\\";
  // Proves that writing really fails with this key; otherwise the rest would pass without testing
  // anything.
  EXPECT_ANY_THROW(WriteViewerString("LastDir", "C:\\"));
  Answers = {IDYES};
  SaveAsThrough(path, [&] { d->Close(); });
  const bool closed = PumpUntil([] { return Documents().empty(); });
  // The key is a global that the other tests use, so it is put back before the checks, one of
  // which can leave the test.
  ViewerRegistryKey = key;
  EXPECT_TRUE(closed);
  ASSERT_TRUE(FileExists(path));
  ExpectMapped(image.get(), Load(path).get(), [](int x, int y, int, int) { return POINT{x, y}; });
}

TEST(EditForm, SaveAfterSaveAsWritesTheNewFileNotTheOriginal) {
  Reset reset;
  ScratchDir dir;
  auto image = Pattern(4, 4);
  const std::string original = dir.File("orig.bmp"), copy = dir.File("copy.bmp");
  image->SaveToFile(original);
  const std::string originalBytes = testsupport::ReadFileBytes(original);
  FrameForm->OpenFiles({original});
  TEditForm* d = Documents()[0];
  SaveAsThrough(copy, [&] { d->SaveAs1Click(nullptr); });
  EXPECT_EQ(d->GetCaption(), copy);
  EXPECT_EQ(d->GetDocumentName(), copy);
  // The edit matters: Save on an unchanged file would open Save As instead of writing.
  d->Flip1Click(nullptr);
  d->Save1Click(nullptr);
  EXPECT_FALSE(d->GetModified());
  EXPECT_EQ(testsupport::ReadFileBytes(original), originalBytes);
  ExpectMapped(image.get(), Load(copy).get(), [](int x, int y, int w, int) { return POINT{w - 1 - x, y}; });
}

TEST(EditForm, ACancelledSaveAsKeepsLastDirAndACancelledFilterKeepsTheImageUnmodified) {
  Reset reset;
  // A known value, so that a cancelled dialog that still stored its folder would show.
  WriteViewerString("LastDir", "C:\\kept\\");
  auto image = Pattern(4, 4);
  TEditForm* d = DocumentWith(image.get());
  SaveAsThrough("", [&] { d->SaveAs1Click(nullptr); });
  EXPECT_EQ(ReadViewerString("LastDir"), "C:\\kept\\");

  TTimer cancel(nullptr);
  cancel.SetInterval(50);
  // The command below does not return until its dialog ends, so the cancel has to come from a
  // timer ticking meanwhile. Until there is a form, a tick does nothing.
  cancel.OnTimer = [&](TObject*) {
    if (TFilterDialogForm* f = d->NegativeFilterDialog1->GetForm()) f->SetModalResult(mrCancel);
  };
  d->NegativeImage1Click(nullptr);
  cancel.SetEnabled(false);
  EXPECT_FALSE(d->GetModified());
  ExpectMapped(image.get(), d->Picture(), [](int x, int y, int, int) { return POINT{x, y}; });
}

TEST(EditForm, DeleteThenCloseNeitherPromptsNorListsTheFile) {
  Reset reset;
  ScratchDir dir;
  auto image = Pattern(4, 4);
  const std::string path = dir.File("gone.bmp");
  image->SaveToFile(path);
  WriteMRU({"keep"});
  FrameForm->OpenFiles({path});
  TEditForm* d = Documents()[0];
  // The window is modified when its file is deleted, so without special care the close would ask
  // to save it.
  d->Flip1Click(nullptr);
  Answers = {IDYES};  // the delete confirmation only
  d->Delete1Click(nullptr);
  ASSERT_TRUE(PumpUntil([] { return Documents().empty(); }));
  EXPECT_EQ(Boxes.size(), 1u);
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(ReadMRU()[0], "keep");
}

TEST(EditForm, AFailedDeleteIsReportedAndTheWindowStays) {
  Reset reset;
  ScratchDir dir;
  auto image = Pattern(4, 4);
  const std::string path = dir.File("held.bmp");
  image->SaveToFile(path);
  FrameForm->OpenFiles({path});
  TEditForm* d = Documents()[0];
  // Held open without delete sharing, the file cannot go.
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // One answer for the confirmation and one for the error box that follows the failed delete.
  Answers = {IDYES, IDOK};
  d->Delete1Click(nullptr);
  // The file is released before the assertions, since a failed one would leave the test with the
  // handle still open.
  CloseHandle(held);
  testsupport::PumpFor(100);
  ASSERT_EQ(Documents().size(), 1u);
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_NE(Boxes[1].find("Cannot delete"), std::string::npos);
  EXPECT_TRUE(FileExists(path));
}

TEST(EditForm, RecentFilesMergeIntoTheListAsItStandsAtClose) {
  Reset reset;
  ScratchDir dir;
  auto image = Pattern(4, 4);
  const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp");
  image->SaveToFile(a);
  image->SaveToFile(b);
  WriteMRU({});
  FrameForm->OpenFiles({a, b});
  auto docs = Documents();
  ASSERT_EQ(docs.size(), 2u);
  // Both windows were activated before either closed; each close sees the other's entry.
  for (TEditForm* d : docs) d->Close();
  ASSERT_TRUE(PumpUntil([] { return Documents().empty(); }));
  auto list = ReadMRU();
  EXPECT_TRUE((list[0] == a && list[1] == b) || (list[0] == b && list[1] == a)) << list[0] << " / " << list[1];
}

TEST(EditForm, WallpaperValuesAndTheViewersOwnBitmap) {
  Reset reset;
  ScratchDir dir;
  auto image = Pattern(4, 4);
  // The third file shares a folder with the pictures and must keep its bytes: a converted bitmap
  // belongs in the viewer's data folder, not beside the image.
  const std::string png = dir.File("pic.png"), bmp = dir.File("pic.bmp"), bystander = dir.File("Pelmora.bmp");
  image->SaveToFile(png);
  image->SaveToFile(bmp);
  testsupport::WriteFileBytes(bystander, "not ours");
  TRegistry desk;
  desk.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(desk.OpenKey("Control Panel\\Desktop\\", true));
  // These are the user's real desktop settings; they are kept here and written back at the end.
  const std::string oldWall = desk.ReadString("Wallpaper"), oldTile = desk.ReadString("TileWallpaper");

  FrameForm->OpenFiles({png});
  Documents()[0]->Tile1Click(nullptr);
  // A PNG is first converted, so the setting names a bitmap in the viewer's folder, and the pixels
  // are compared through that file.
  const std::string wall = desk.ReadString("Wallpaper");
  EXPECT_EQ(desk.ReadString("TileWallpaper"), "1");
  EXPECT_EQ(ExtractFilePath(wall), ViewerDataFolder());
  ExpectMapped(image.get(), Load(wall).get(), [](int x, int y, int, int) { return POINT{x, y}; });
  EXPECT_EQ(testsupport::ReadFileBytes(bystander), "not ours");
  CloseAllDocuments();

  FrameForm->OpenFiles({bmp});
  Documents()[0]->Center1Click(nullptr);
  // A bitmap needs no conversion: the setting names the user's own file.
  EXPECT_EQ(desk.ReadString("Wallpaper"), bmp);
  EXPECT_EQ(desk.ReadString("TileWallpaper"), "0");
  desk.WriteString("Wallpaper", oldWall);
  desk.WriteString("TileWallpaper", oldTile);
}

TEST(EditForm, TemporaryFilesAreReservedPerWindowAndRemovedOnClose) {
  Reset reset;
  auto image = Pattern(2, 2);
  TEditForm* a = DocumentWith(image.get());
  TEditForm* b = DocumentWith(image.get());
  ASSERT_FALSE(a->GetTempFile().empty());
  EXPECT_NE(a->GetTempFile(), b->GetTempFile());
  // rfind from position 0 can only match at the start, so this checks the prefix.
  EXPECT_EQ(ExtractFileName(a->GetTempFile()).rfind("pelmortmp", 0), 0u);
  // Copied out, because the window that holds the name is gone after the close.
  const std::string name = a->GetTempFile();
  CloseAllDocuments();
  EXPECT_FALSE(FileExists(name));
}

TEST(EditForm, ANewImageWhoseTemporaryFileCannotBeWrittenOpensNoWindow) {
  Reset reset;
  auto image = Pattern(4, 3);
  TEditForm* d = DocumentWith(image.get());
  // Every temporary name taken: paste, resize and capture have nowhere to put their image.
  const std::string folder = ExtractFilePath(d->GetTempFile());
  std::vector<std::string> taken;
  for (int n = 1; n <= 256; ++n) {
    const std::string name = folder + "pelmortmp" + std::to_string(n) + ".bmp";
    // CREATE_NEW fails where a file exists, so the open window's own temporary file is neither
    // touched nor put in the list, and the clean-up below deletes only what this loop made.
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    CloseHandle(h);
    taken.push_back(name);
  }
  PutOnClipboard(image.get());
  EXPECT_ANY_THROW(FrameForm->Paste1Click(nullptr));
  // A failed command must not leave a window without a picture behind; the count stays at the one
  // opened first.
  EXPECT_EQ(Documents().size(), 1u);
  AnswerModal(ResizeForm, mrOk, [] { ResizeForm->RadioButton1->SetChecked(true); },
              [&] { EXPECT_ANY_THROW(d->Resize1Click(nullptr)); });
  EXPECT_EQ(Documents().size(), 1u);
  EXPECT_ANY_THROW(FrameForm->CaptureNow());
  EXPECT_EQ(Documents().size(), 1u);
  for (const std::string& name : taken) DeleteFile(name);
  // With a name free again, the same paste opens its window.
  FrameForm->Paste1Click(nullptr);
  EXPECT_EQ(Documents().size(), 2u);
}

TEST(EditForm, FullScreenShowsACopyOfTheImageAndAClickCloses) {
  Reset reset;
  auto image = Pattern(5, 4);
  TEditForm* d = DocumentWith(image.get());
  int shownWidth = -1;
  bool wasMaximised = false;  // the form covers the whole screen
  // The width is noted while the form is up, because the copy need not outlive the preview.
  AllScrFrm->OnShow = [&](TObject*) {
    shownWidth = AllScrFrm->Image1->GetImageWidth();
  };
  TTimer click(nullptr);
  click.SetInterval(50);
  click.OnTimer = [&](TObject*) {
    // Ticks before the form is modal are ignored. After that the window is measured first, since
    // the click that follows closes it.
    if (!AllScrFrm->IsModal()) return;
    RECT r{};
    GetWindowRect(AllScrFrm->GetHandle(), &r);
    wasMaximised = r.left <= 0 && r.top <= 0 && r.right >= GetSystemMetrics(SM_CXSCREEN) &&
                   r.bottom >= GetSystemMetrics(SM_CYSCREEN);
    AllScrFrm->FormClick(AllScrFrm->Image1);
  };
  d->FullScreenPreview1Click(nullptr);
  click.SetEnabled(false);
  // The handler refers to a local of this test, and the form lives on after it.
  AllScrFrm->OnShow = nullptr;
  EXPECT_EQ(shownWidth, 5);
  EXPECT_TRUE(wasMaximised);
  EXPECT_FALSE(AllScrFrm->GetShowing());
  // The document keeps its own image, caption and state.
  EXPECT_EQ(d->Picture()->GetWidth(), 5);
  EXPECT_FALSE(d->GetModified());
}

TEST(EditForm, LargeImagesFitTheWindowOnOpenWhenThePreferenceSaysSo) {
  Reset reset;
  ScratchDir dir;
  const std::string path = dir.File("wide.png");
  // Very wide and only 10 high, so the width alone decides that the picture does not fit.
  Pattern(2100, 10)->SaveToFile(path);
  PrefFrm->CheckBox1->SetChecked(true);
  FrameForm->OpenFiles({path});
  // Switched off right after opening: the window must have read the preference while it opened,
  // and the form is shared with other tests.
  PrefFrm->CheckBox1->SetChecked(false);
  TEditForm* d = FrameForm->ActiveDocument();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->FittoWindow1->GetChecked());
  EXPECT_LT(d->Image1->GetZoomFactor(), 1.0);
  EXPECT_GT(d->Image1->GetZoomFactor(), 0.0);
  // Without the preference the same file opens at 1:1.
  FrameForm->OpenFiles({path});
  EXPECT_FALSE(FrameForm->ActiveDocument()->FittoWindow1->GetChecked());
  EXPECT_DOUBLE_EQ(FrameForm->ActiveDocument()->Image1->GetZoomFactor(), 1.0);
}

TEST(EditForm, ScrollBarsGoWhenNothingIsLeftToScrollAndFitUsesTheWholeArea) {
  Reset reset;
  auto image = Pattern(200, 150);
  TEditForm* d = DocumentWith(image.get());
  // The scroll bar bits and the client area are read from the real window, so it has to exist and
  // be visible.
  ASSERT_TRUE(PumpUntil([&] { return d->HandleAllocated() && IsWindowVisible(d->GetHandle()); }));
  HWND view = d->Image1->GetHandle();
  auto bars = [&] { return GetWindowLongA(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); };
  // 200 x 150 at 400 % is 800 x 600, meant to need both bars; the next line makes sure of it.
  d->ZoomPercent(400);
  ASSERT_EQ(bars(), WS_HSCROLL | WS_VSCROLL);
  // Fit to Window: the picture fits, so no bar is left, and the fit took the area without them.
  d->FittoWindow1Click(nullptr);
  EXPECT_EQ(bars(), 0);
  const int border = d->Image1->BorderWidth();
  const float rx = float(d->Image1->GetWidth() - 2 * border) / 200.0f;
  const float ry = float(d->Image1->GetHeight() - 2 * border) / 150.0f;
  // The smaller ratio less 0.08. With an area of 420 x 330 the ratios are 2.1 and 2.2, which gives
  // 2.02. A fit measured with the bars still there would come out smaller.
  EXPECT_NEAR(d->Image1->GetZoomFactor(), double(std::min(rx, ry)) - 0.08, 1e-6);
  RECT client{};
  GetClientRect(view, &client);
  // The client area reaches from border to border, so no bar takes room from it.
  EXPECT_EQ(client.right, d->Image1->GetWidth() - 2 * border);
  // A crop to a part that fits at the zoom: the bars go as well.
  d->FittoWindow1Click(nullptr);
  d->ZoomPercent(400);
  ASSERT_EQ(bars(), WS_HSCROLL | WS_VSCROLL);
  d->Crop1Click(nullptr);
  // The part left is 20 x 15, only 80 x 60 at 400 %.
  d->Image1->SetSelectionBounds(0, 0, 20, 15);
  d->Image1->SetSelection(true);
  d->Image1SelectionMade(nullptr);
  ASSERT_EQ(d->Picture()->GetWidth(), 20);
  EXPECT_EQ(bars(), 0);
}

TEST(EditForm, SaveAsReachedFromSaveOpensOnTheFilesOwnNameAndFolder) {
  Reset reset;
  ScratchDir dir, elsewhere;
  // The last folder points somewhere else on purpose: the dialog has to prefer the folder of the
  // file.
  WriteViewerString("LastDir", elsewhere.Path() + "\\");
  struct Case {
    std::string file;
    bool edit;
    std::string shown;  // the name the dialog offers
  };
  const Case cases[] = {
      {"unchanged.bmp", false, "unchanged.bmp"},
      // A format the viewer cannot write: the chosen type gives the extension.
      {"edited.pcx", true, "edited"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(c.file);
    // The viewer cannot write PCX, so that case starts from a copied sample.
    if (c.edit) testsupport::WriteFileBytes(path, testsupport::ReadFileBytes(testsupport::SamplePath("pcx-grad-24.pcx")));
    else Pattern(4, 3)->SaveToFile(path);
    FrameForm->OpenFiles({path});
    ASSERT_EQ(Documents().size(), 1u) << c.file;
    TEditForm* d = Documents()[0];
    if (c.edit) d->Flip1Click(nullptr);
    std::string name, folder;
    DialogDriver::Run([&] { d->Save1Click(nullptr); }, [&](DialogDriver& driver) {
      HWND w = driver.WaitForDialog();
      // Without a dialog both strings stay empty and the checks below fail.
      if (!w) return;
      name = testsupport::WindowText(testsupport::FileNameEdit(w));
      char buf[MAX_PATH] = {};
      // Asks the dialog for the folder it shows. The script presses no button, so nothing is
      // saved.
      SendMessageA(w, CDM_GETFOLDERPATH, MAX_PATH, LPARAM(buf));
      folder = buf;
    });
    EXPECT_EQ(name, c.shown) << c.file;
    EXPECT_TRUE(SameText(ExcludeTrailingPathDelimiter(folder), dir.Path())) << c.file << ": " << folder;
    // The PCX case is still edited after its save was dropped; unmarked, it gives the close
    // nothing to ask about.
    d->SetModified(false);
    CloseAllDocuments();
  }
}
