// gui-test: the acquire dialog, shown and driven as a user would, scanning from the test source
// through Wine's manager.
#include "twain/scan.h"

#include <gtest/gtest.h>

#include "tests/twain/TwainTest.h"

using namespace twaintest;
using testsupport::ComboItems;
using testsupport::WindowClass;
using testsupport::WindowText;

namespace {

using Lines = std::vector<std::string>;

// Drives the acquire dialog against the scripted test source and checks what the dialog shows,
// what reaches the source and which scans it accepts. Script resets the source and stores one
// picture, and Make builds a fresh form. A test then either runs ShowModal, where a second thread
// posts the clicks, or calls BitBtn2Click itself and pumps messages on the test thread. The
// captures counter tells both kinds of test that a picture has arrived, and the source's log is
// the evidence of what was sent.
class AcquireDialog : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(source.Loaded()) << InstalledSourcePath();
    Script(TestScript{});
  }
  // The form goes first, while the source module is still held by the fixture.
  void TearDown() override { form.reset(); }

  void Script(const TestScript& S) {
    source.Script(S);
    // Bottom row: red, white; top row: blue, green.
    const BYTE rows[] = {0, 0, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    // A row is 2 x 3 = 6 bytes in blue, green, red order, padded to 8, so 16 bytes make two rows.
    // The picture must be added after the script, because setting a script drops the stored
    // pictures.
    source.AddImage(InfoDib(2, 2, 24, {}, Bytes(rows, sizeof rows)));
  }

  void Make() {
    form.reset(new TAcquire(nullptr));
    form->AfterConstruction();
    auto capture = form->scanner->OnCapture;
    // Wraps the form's own handler and calls it first, so once captures rises that handler has
    // already run and the preview can be checked.
    form->scanner->OnCapture = [this, capture](TObject* S) {
      capture(S);
      ++captures;
    };
  }

  // Shows the dialog modally while Script drives it from a second thread; answers the result.
  int ShowModal(const std::function<void(HWND Dialog)>& Script) {
    int result = 0;
    // Ends the search for the dialog early if the modal loop returns before a window was found;
    // otherwise the driver looks up to 500 times, 10 ms apart.
    std::atomic<bool> done{false};
    std::thread driver([&] {
      HWND dialog = nullptr;
      for (int i = 0; i < 500 && !done && !dialog; ++i) {
        HWND w = FindWindowA(nullptr, "Acquire Image");
        if (w && IsWindowVisible(w)) dialog = w;
        else Sleep(10);
      }
      // Clicks count once the dialog is the active window.
      if (dialog) WaitFor([&] { return GetForegroundWindow() == dialog; }, 2000);
      if (dialog) Script(dialog);
      // Whatever the script did, the dialog ends: closed once when the script left it open.
      if (dialog && !WaitFor([&] { return done.load(); }, 3000)) PostMessageA(dialog, WM_CLOSE, 0, 0);
    });
    result = form->ShowModal();
    done = true;
    // The driver uses this call's locals by reference, so it must end before they go out of scope.
    driver.join();
    return result;
  }

  // Waits on the driver thread (the dialog's thread pumps its own loop).
  static bool WaitFor(const std::function<bool()>& Cond, unsigned Ms = 5000) {
    // Sleeps without pumping, so on the dialog's own thread it would hold up the very messages it
    // waits for. The test after the loop catches a condition that came true during the last sleep.
    for (unsigned t = 0; t < Ms; t += 10) {
      if (Cond()) return true;
      Sleep(10);
    }
    return Cond();
  }

  // Matches the class as well as the text, so another control with the same caption is not taken
  // for the button. Null when there is no match.
  static HWND Button(HWND Dialog, const std::string& Text) {
    return testsupport::FindDescendant(Dialog, [&](HWND w) {
      std::string cls = WindowClass(w);
      return (cls == "TButton" || cls == "TCheckBox") && WindowText(w) == Text;
    });
  }
  // Posted rather than sent, so the driver thread goes on while the click's handler runs on the
  // dialog's thread.
  static void Click(HWND Dialog, const std::string& Text) {
    PostMessageA(Button(Dialog, Text), BM_CLICK, 0, 0);
  }

  Source source;
  std::unique_ptr<TAcquire> form;
  // Raised on the dialog's thread and read on the driver's, hence atomic.
  std::atomic<int> captures{0};
};

TEST_F(AcquireDialog, ShowsItsListsScansIntoThePreviewAndAcceptsOnOK) {
  Make();
  std::vector<Lines> lists;
  bool previewShown = false;
  int result = ShowModal([&](HWND dialog) {
    for (HWND w : testsupport::Descendants(dialog))
      if (WindowClass(w) == "TComboBox") lists.push_back(ComboItems(w));
    Click(dialog, "Acquire");
    previewShown = WaitFor([&] { return captures == 1; });
    Click(dialog, "OK");
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_TRUE(previewShown);
  EXPECT_TRUE(form->GetAccepted());
  EXPECT_EQ(lists, (std::vector<Lines>{
                       {"Default", "Black&white", "Gray", "RGB", "Palette"},
                       {"Default", "Threshold", "Halftone", "Diffusion"},
                       {"Default", "1 bit", "2 bits", "4 bits", "8 bits", "10 bits", "12 bits"},
                       {"Default", "25 DPI", "50 DPI", "75 DPI", "100 DPI", "150 DPI", "200 DPI",
                        "250 DPI", "300 DPI", "400 DPI", "600 DPI"},
                   }));
  // Index 2 is "50 DPI" in the list above, as "Default" takes index 0.
  EXPECT_EQ(form->resolution->GetItemIndex(), 2);
  TBitmap* scanned = form->GetScanned();
  ASSERT_EQ(scanned->GetWidth(), 2);
  // Pixel24 counts rows from the top while the DIB stores the bottom row first: (0, 0) is the blue
  // of the second stored row, (1, 1) the white of the first.
  EXPECT_EQ(Pixel24(scanned, 0, 0), 0x0000FFu);
  EXPECT_EQ(Pixel24(scanned, 1, 1), 0xFFFFFFu);
  EXPECT_EQ(form->image->GetWidth(), 2);  // the preview sized itself to the image
  // 50 DPI by default, the source's own frame untouched.
  EXPECT_EQ(source.Log("SET"), (Lines{"SET 1118 7 50", "SET 1119 7 50", "SET 0001 1 1"}));
  // Log matches from the start of a line, so the "SET" query above does not see layout requests
  // and they need a check of their own.
  EXPECT_EQ(source.Log("LAYOUT SET"), Lines{});
}

// One form is shown four times without being rebuilt, so a flag or picture left from an earlier
// showing would be noticed.
TEST_F(AcquireDialog, OnlyAScanOfThisShowingIsAccepted) {
  Make();
  ASSERT_EQ(ShowModal([&](HWND d) {
              Click(d, "Acquire");
              WaitFor([&] { return captures == 1; });
              Click(d, "OK");
            }),
            mrOk);
  EXPECT_TRUE(form->GetAccepted());
  // OK without a scan: the old preview is not taken again.
  EXPECT_EQ(ShowModal([&](HWND d) { Click(d, "OK"); }), mrOk);
  EXPECT_FALSE(form->GetAccepted());
  // Closed with the window's close box after an earlier OK.
  ShowModal([](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); });
  EXPECT_FALSE(form->GetAccepted());
  // Scanned, then cancelled.
  EXPECT_EQ(ShowModal([&](HWND d) {
              Click(d, "Acquire");
              // The count runs on from the first showing's scan, so this second scan brings it to
              // 2.
              WaitFor([&] { return captures == 2; });
              Click(d, "Cancel");
            }),
            mrCancel);
  EXPECT_FALSE(form->GetAccepted());
}

TEST_F(AcquireDialog, EachResolutionSendsItsLabelledValue) {
  Make();
  // Entry i belongs to list index i, and 0 stands for "Default", which must send nothing: index 2
  // has to log "SET 1118 7 50", index 0 no such line.
  const int want[] = {0, 25, 50, 75, 100, 150, 200, 250, 300, 400, 600};
  for (int i = 0; i < 11; ++i) {
    // A new script empties the log, so the lines read below come from this round's scan alone.
    Script(TestScript{});
    form->resolution->SetItemIndex(i);
    int before = captures;
    form->BitBtn2Click(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return captures == before + 1; })) << i;
    Lines sets = source.Log("SET 1118");
    EXPECT_EQ(sets, want[i] ? Lines{"SET 1118 7 " + std::to_string(want[i])} : Lines{})
        << form->resolution->GetItems()->Get(i);
  }
}

TEST_F(AcquireDialog, SettingsListsGoToTheSource) {
  Make();
  form->PixelType->SetItemIndex(2);    // Gray
  form->BDReduction->SetItemIndex(3);  // Diffusion
  form->BitDepth->SetItemIndex(5);     // 10 bits
  form->resolution->SetItemIndex(0);
  form->BitBtn2Click(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return captures == 1; }));
  // Each line holds the capability in hex, the item type and the value. Gray at index 2 sends 1,
  // 10 bits at index 5 sends 10, and Diffusion at index 3 sends 3; resolution left at "Default"
  // adds no line.
  EXPECT_EQ(source.Log("SET"), (Lines{"SET 0001 1 1", "SET 0101 4 1", "SET 112B 4 10", "SET 112C 4 3"}));
}

TEST_F(AcquireDialog, CancelAndFailureAreTold) {
  // A scan can end without a picture in four ways: a cancelled transfer, a close request in place
  // of a ready picture, a failed transfer, and a transfer reported as done with no handle. The
  // first two are told as cancelled, the others as errors.
  struct Case {
    std::function<void(TestScript&)> script;
    const char* box;
  } cases[] = {
      {[](TestScript& s) { s.xferResults[0] = TWRC_CANCEL; }, "Error|Scanning canceled"},
      {[](TestScript& s) { s.event = MSG_CLOSEDSREQ; }, "Error|Scanning canceled"},
      {[](TestScript& s) { s.xferResults[0] = TWRC_FAILURE; }, "Error|TWAIN error"},
      {[](TestScript& s) { s.nullHandle = true; }, "Error|TWAIN error"},
  };
  Make();
  for (auto& c : cases) {
    TestScript s;
    c.script(s);
    Script(s);
    BoxWatcher boxes;
    form->BitBtn2Click(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Boxes().empty(); })) << c.box;
    // Leaves time for a second box, so the comparison below also proves that just one was shown.
    PumpFor(50);
    EXPECT_EQ(boxes.Boxes(), Lines{c.box});
    EXPECT_EQ(captures, 0);
  }
}

TEST_F(AcquireDialog, ListsTheSourceCannotSetAreDisabledOnFirstShow) {
  struct Case {
    std::function<void(TestScript&)> script;
    bool pixelType, reduction, depth;  // enabled
  } cases[] = {
      {[](TestScript&) {}, true, true, true},
      {[](TestScript& s) {
         s.unsupportedCaps[0] = ICAP_BITDEPTH;
         s.unsupportedCaps[1] = ICAP_BITDEPTHREDUCTION;
       },
       true, false, false},
      {[](TestScript& s) { s.openResult = TWRC_FAILURE; }, false, false, false},  // no source
  };
  for (auto& c : cases) {
    TestScript s;
    c.script(s);
    Script(s);
    // A new form for each case, because the source is queried on a form's first showing only.
    Make();
    BoxWatcher boxes;
    ShowModal([](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); });
    EXPECT_EQ(form->PixelType->GetEnabled(), c.pixelType);
    EXPECT_EQ(form->BDReduction->GetEnabled(), c.reduction);
    EXPECT_EQ(form->BitDepth->GetEnabled(), c.depth);
    EXPECT_TRUE(boxes.Boxes().empty());
    // The queries leave nothing open, and a second showing asks nothing.
    size_t opens = source.Log("OPENDS").size();
    // When the source refuses to open there is no session to close, so the last case expects no
    // CLOSEDS at all; the others need one for each OPENDS.
    EXPECT_EQ(source.Log("CLOSEDS").size(), c.pixelType ? opens : 0u);
    ShowModal([](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); });
    EXPECT_EQ(source.Log("OPENDS").size(), opens);
  }
}

TEST_F(AcquireDialog, InteractiveScanUsesTheSourcesWindowAndSendsNoSettings) {
  Make();
  bool setupHidden = false, sourceWindow = false;
  ShowModal([&](HWND d) {
    HWND check = Button(d, "Interactive");
    PostMessageA(check, BM_CLICK, 0, 0);
    setupHidden = WaitFor([&] { return !form->setup->GetVisible(); });
    Click(d, "Acquire");
    // Repeats the press until the source's window is visible, as PressSourceButton answers false
    // before that.
    sourceWindow = WaitFor([&] { return PressSourceButton(IDOK); });
    WaitFor([&] { return captures == 1; });
    Click(d, "OK");
  });
  EXPECT_TRUE(setupHidden);
  EXPECT_TRUE(sourceWindow);
  EXPECT_TRUE(form->GetAccepted());
  // Even the 50 DPI preset stays unsent here, unlike in a scan without the source's window.
  EXPECT_EQ(source.Log("SET"), Lines{});
  EXPECT_EQ(source.Log("ENABLE"), Lines{"ENABLE ui=1"});
}

TEST_F(AcquireDialog, SelectAndAcquireAreDisabledWhileAScanRuns) {
  Make();
  bool disabledDuring = false, enabledAfter = false;
  ShowModal([&](HWND d) {
    PostMessageA(Button(d, "Interactive"), BM_CLICK, 0, 0);
    WaitFor([&] { return !form->setup->GetVisible(); });
    Click(d, "Acquire");
    // The source's window is up: a second request cannot be made.
    WaitFor([] { return FindWindowA(TEST_SOURCE_UI_CLASS, nullptr) != nullptr; });
    disabledDuring = WaitFor([&] {
      return !IsWindowEnabled(Button(d, "Acquire")) && !IsWindowEnabled(Button(d, "Select source"));
    });
    WaitFor([&] { return PressSourceButton(IDOK); });
    WaitFor([&] { return captures == 1; });
    // Waits instead of looking once, as the capture may be counted before the buttons are enabled
    // again.
    enabledAfter = WaitFor([&] { return IsWindowEnabled(Button(d, "Acquire")) && IsWindowEnabled(Button(d, "Select source")); });
    Click(d, "OK");
  });
  EXPECT_TRUE(disabledDuring);
  EXPECT_TRUE(enabledAfter);
  EXPECT_TRUE(form->GetAccepted());
  EXPECT_EQ(source.Log("OPENDS").size(), source.Log("CLOSEDS").size());
  EXPECT_EQ(source.Log("ENABLE"), Lines{"ENABLE ui=1"});
}

TEST_F(AcquireDialog, AScanArrivingAfterTheDialogClosedIsHandedOn) {
  Make();
  int late = 0;
  form->OnScanAfterClose = [&](TObject*) { ++late; };
  ShowModal([&](HWND d) {
    PostMessageA(Button(d, "Interactive"), BM_CLICK, 0, 0);
    WaitFor([&] { return !form->setup->GetVisible(); });
    Click(d, "Acquire");
    WaitFor([] { return FindWindowA(TEST_SOURCE_UI_CLASS, nullptr) != nullptr; });
    // Closes the dialog while the source's window is still up, so the scan has been requested but
    // no picture has come yet.
    Click(d, "OK");
  });
  EXPECT_EQ(late, 0);
  // Only posts the click; the picture arrives while PumpUntil runs the application's loop.
  ASSERT_TRUE(PressSourceButton(IDOK));
  ASSERT_TRUE(PumpUntil([&] { return late == 1; }));
  EXPECT_EQ(form->GetScanned()->GetWidth(), 2);
  EXPECT_EQ(Pixel24(form->GetScanned(), 0, 0), 0x0000FFu);
}

}  // namespace
