// gui-test: acquisitions through Wine's real TWAIN manager from the test data source.
#include "twain/EnhTwain.h"

#include <gtest/gtest.h>

#include "tests/twain/TwainTest.h"

using namespace twaintest;

namespace {

using Lines = std::vector<std::string>;

// Two pictures the source hands out in turn, and what each must look like: a 24-bit 2 x 2 and an
// 8-bit 3 x 1 whose colour table has three entries.
std::string Picture24() {
  // Bottom row: red, white; top row: blue, green.
  const BYTE rows[] = {0, 0, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
  return InfoDib(2, 2, 24, {}, Bytes(rows, sizeof rows));
}
std::string Picture8() {
  // Indices 2, 0, 1 select magenta, black and 0xC08040 from the table below; the fourth byte pads
  // the row to a multiple of four.
  const BYTE rows[] = {2, 0, 1, 0};
  return InfoDib(3, 1, 8, {{0, 0, 0, 0}, {0x40, 0x80, 0xC0, 0}, {0xFF, 0, 0xFF, 0}},
                 Bytes(rows, sizeof rows), 3);
}
// Indexed by the picture's place in the source's turn, so a test that compares pixels this way can
// ask for two images at most.
const std::vector<std::vector<unsigned>> kExpected = {
    {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF},  // 24 bits: top row, then bottom row
    {0xFF00FF, 0x000000, 0xC08040},            // 8 bits
};

std::vector<unsigned> Pixels(TBitmap* B) {
  std::vector<unsigned> px;
  for (int y = 0; y < B->GetHeight(); ++y)
    for (int x = 0; x < B->GetWidth(); ++x) px.push_back(Pixel24(B, x, y));
  return px;
}

// Holds the scripted source, one component and a record of every notice. The tests load a script,
// start an acquisition and pump messages until the notices arrive, then compare the pictures and
// the source's request log with what they expect.
class TwainTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(source.Loaded()) << InstalledSourcePath();
    Script(TestScript{});
    twain = Make();
  }
  // The component goes while the pictures and counters its handlers write to still exist. Left to
  // the members' own destruction, it would outlive them, as it is declared before them.
  void TearDown() override { twain.reset(); }

  // Both pictures are added after every script, so a test that loads its own script still has
  // images to receive.
  void Script(const TestScript& S) {
    source.Script(S);
    source.AddImage(Picture24());
    source.AddImage(Picture8());
  }

  // Every component made here reports to the same pictures and counters, so a test with several of
  // them counts their notices together.
  std::unique_ptr<TEnhTwain> Make() {
    auto t = std::make_unique<TEnhTwain>(nullptr);
    // The unique_ptr is moved out on return, so the handler keeps the plain pointer. It stays
    // valid because the handler belongs to the object it points to.
    TEnhTwain* self = t.get();
    t->OnCapture = [this, self](TObject*) {
      auto copy = std::make_unique<TBitmap>();
      // Each notice stores a copy, so the pictures can be compared after later images have arrived
      // and after the source is closed.
      copy->Assign(self->GetPicture());
      pictures.push_back(std::move(copy));
    };
    t->OnCaptureCancel = [this](TObject*) { ++cancels; };
    t->OnCaptureFailure = [this](TObject*) { ++failures; };
    return t;
  }

  // Counts since the fixture was set up; nothing resets them between acquisitions in one test,
  // except where a test clears the pictures itself.
  int Notices() const { return int(pictures.size()) + cancels + failures; }
  // Acquires and waits until the engine is back in state 1 (or the time is up).
  bool AcquireAndWait(bool ShowUI, int NoticesWanted = 1) {
    twain->Acquire(ShowUI);
    return PumpUntil([&] {
      TTwain* e = twain->GetEngine();
      // NoticesWanted is a total, not a number for this call: a second acquisition in a test must
      // pass Notices() + 1 or clear the old pictures first. Waiting for the manager to close as
      // well means the log already holds the closing requests. A missing engine counts as not
      // finished.
      return Notices() >= NoticesWanted && e && !e->GetManagerOpen();
    });
  }
  Lines Requests() {  // the log without the capability reads
    Lines out;
    // Only lines that begin with "GET " are dropped; "LAYOUT GETDEFAULT" stays, as the match is
    // tried at position 0 alone.
    for (auto& l : source.Log())
      if (l.rfind("GET ", 0) != 0) out.push_back(l);
    return out;
  }

  Source source;
  std::unique_ptr<TEnhTwain> twain;
  std::vector<std::unique_ptr<TBitmap>> pictures;
  int cancels = 0, failures = 0;
};

// The source's window while it is visible, else null; a window that exists but is hidden counts as
// absent.
HWND SourceWindow() {
  HWND w = FindWindowA(TEST_SOURCE_UI_CLASS, nullptr);
  return w && IsWindowVisible(w) ? w : nullptr;
}

// ---- acquisitions ----

struct AcquireCase {
  const char* name;
  bool showUI;
  int images;
};

// Joins the fixture with a parameter, so each case runs with a fresh source, component and set of
// counters.
class Acquisitions : public TwainTest, public testing::WithParamInterface<AcquireCase> {};

TEST_P(Acquisitions, DeliverEveryPendingImageThenClose) {
  const AcquireCase& c = GetParam();
  TestScript s;
  s.images = c.images;
  Script(s);
  // Made before the acquisition so that a box shown at any point of it is recorded.
  BoxWatcher boxes;
  twain->Acquire(c.showUI);
  if (c.showUI) {
    // The source's own window is up; nothing moves until its Scan button is pressed.
    ASSERT_TRUE(PumpUntil([] { return SourceWindow() != nullptr; }));
    // Gives an early notice time to appear; without the pause the zero below would prove little.
    PumpFor(100);
    EXPECT_EQ(Notices(), 0);
    PressSourceButton(IDOK);
  }
  ASSERT_TRUE(PumpUntil([&] { return Notices() >= c.images && !twain->GetEngine()->GetManagerOpen(); }));
  // The wait above ends as soon as there are enough notices; this pause lets a surplus one arrive
  // before the exact count is checked.
  PumpFor(50);
  ASSERT_EQ(int(pictures.size()), c.images);
  EXPECT_EQ(cancels + failures, 0);
  for (int i = 0; i < c.images; ++i) EXPECT_EQ(Pixels(pictures[i].get()), kExpected[i]) << i;
  EXPECT_EQ(SourceWindow(), nullptr);
  EXPECT_TRUE(boxes.Boxes().empty());

  // The exact order of requests. The source is opened, enabled, asked for image information,
  // disabled and closed once, however many images follow; only the transfer and its end repeat.
  // Two images give XFER, ENDXFER, XFER, ENDXFER.
  Lines want = {"OPENDS"};
  // Without the source's window the component asks for the default frame and sets the transfer
  // count to 1. With the window it leaves both to the user, as FastUI is in force by default.
  if (!c.showUI) want.insert(want.end(), {"LAYOUT GETDEFAULT", "SET 0001 1 1"});
  want.push_back(c.showUI ? "ENABLE ui=1" : "ENABLE ui=0");
  want.insert(want.end(), {"EVENT XFERREADY", "IMAGEINFO"});
  for (int i = 0; i < c.images; ++i) want.insert(want.end(), {"XFER", "ENDXFER"});
  want.insert(want.end(), {"DISABLE", "CLOSEDS"});
  EXPECT_EQ(Requests(), want);
}

INSTANTIATE_TEST_SUITE_P(Twain, Acquisitions,
                         testing::Values(AcquireCase{"OneImage", false, 1},
                                         AcquireCase{"TwoImages", false, 2},
                                         AcquireCase{"OneImageWithInterface", true, 1},
                                         AcquireCase{"TwoImagesWithInterface", true, 2}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- negotiation ----

TEST_F(TwainTest, NegotiatesEverySettingInItsOrder) {
  twain->SetXRes(300);
  twain->SetYRes(250);
  // Centimetres make the y resolution a special case: the log below has the units switched to
  // inches, the resolution sent, the units switched back, and then the units sent once more as a
  // setting of their own.
  twain->SetUnits(etwuCentimeters);
  twain->SetXFerCount(2);
  twain->SetIndicators(etwbFalse);
  twain->SetPixelType(ptGray);
  twain->SetBitDepth(bd8);
  twain->SetBDReduction(bdrHalftone);
  twain->SetOrientation(orLandscape);
  twain->SetPixelFlavor(pfVanilla);
  twain->SetLightPath(lpTransmissive);
  // The handler edits the source's default frame in place and touches only whole parts, so
  // fractions and the other two edges must go back unchanged.
  twain->OnLayout = [&](TObject* Sender, PDCImageLayout L) {
    EXPECT_EQ(Sender, twain.get());
    L->Frame.Left.Whole = 1;
    L->Frame.Right.Whole = 4;
  };
  BoxWatcher boxes;
  ASSERT_TRUE(AcquireAndWait(false));
  EXPECT_TRUE(boxes.Boxes().empty());
  // The trailing space in each prefix keeps the two logs apart by kind; the order within each is
  // the order of sending.
  Lines sets = source.Log("SET ");
  Lines layout = source.Log("LAYOUT ");
  // A SET line holds the capability in hexadecimal, the TWAIN item type and the value. Type 7 is a
  // 16.16 fixed-point number, 4 an unsigned and 1 a signed 16-bit integer, 6 a boolean.
  EXPECT_EQ(sets, (Lines{
                      "SET 1118 7 300",  // x resolution
                      "SET 0102 4 0",    // units: inches for the y resolution...
                      "SET 1119 7 250",
                      "SET 0102 4 1",    // ...and back
                      "SET 0102 4 1",    // units
                      "SET 0001 1 2",    // transfer count
                      "SET 100B 6 0",    // indicators
                      "SET 0101 4 1",    // pixel type gray
                      "SET 112B 4 8",    // bit depth
                      "SET 112C 4 1",    // halftone
                      "SET 1110 4 3",    // landscape
                      "SET 111F 4 1",    // vanilla
                      "SET 111E 4 1",    // transmissive
                  }));
  // Left, top, right, bottom. The right edge keeps its fraction of 32768/65536, one half, so a
  // whole part of 4 makes it 4.5.
  EXPECT_EQ(layout, (Lines{"LAYOUT GETDEFAULT", "LAYOUT SET 1 0 4+32768/65536 11"}));
}

TEST_F(TwainTest, WithoutALayoutHandlerTheSourcesFrameStays) {
  ASSERT_TRUE(AcquireAndWait(false));
  // The default frame is still read, as the acquisition cases show; only sending one back depends
  // on the handler.
  EXPECT_EQ(source.Log("LAYOUT SET"), Lines{});
}

TEST_F(TwainTest, OwnInterfaceWithFastUINegotiatesNothing) {
  twain->SetXRes(300);
  twain->SetPixelType(ptGray);
  twain->Acquire(true);
  ASSERT_TRUE(PumpUntil([] { return SourceWindow() != nullptr; }));
  // Checked while the window is up, so settings sent just before enabling would already be in the
  // log.
  EXPECT_EQ(source.Log("SET"), Lines{});
  EXPECT_EQ(source.Log("LAYOUT"), Lines{});
  PressSourceButton(IDOK);
  // The first scan must be finished and the manager closed before the next Acquire, which would
  // otherwise be refused.
  ASSERT_TRUE(PumpUntil([&] { return Notices() == 1 && !twain->GetEngine()->GetManagerOpen(); }));

  // Without FastUI the settings go to the source before its window opens.
  source.Script(TestScript{});
  twain->SetFastUI(false);
  twain->Acquire(true);
  ASSERT_TRUE(PumpUntil([] { return SourceWindow() != nullptr; }));
  // The transfer count goes out though this test never set it; of the others only the two set here
  // are sent.
  EXPECT_EQ(source.Log("SET"), (Lines{"SET 1118 7 300", "SET 0001 1 1", "SET 0101 4 1"}));
  // Cancelling ends the second scan without an image, so its script needs no pictures. The only
  // cancel of this test is the one counted here.
  PressSourceButton(IDCANCEL);
  EXPECT_TRUE(PumpUntil([&] { return cancels == 1; }));
}

TEST_F(TwainTest, ARefusedSettingIsReportedAndTheRestStillGoes) {
  TestScript s;
  s.failingSetCaps[0] = ICAP_PIXELTYPE;
  Script(s);
  twain->SetPixelType(ptGray);
  twain->SetBitDepth(bd8);
  BoxWatcher boxes;
  ASSERT_TRUE(AcquireAndWait(false));
  // A box is recorded as its caption and its text with a bar between. One refused setting gives
  // one box.
  EXPECT_EQ(boxes.Boxes(), Lines{"TWAIN Error|Sorry, bad value"});
  // The source logs the refused pixel type as well, and the bit depth after it shows that the
  // negotiation went on.
  EXPECT_EQ(source.Log("SET"), (Lines{"SET 0001 1 1", "SET 0101 4 1", "SET 112B 4 8"}));
  EXPECT_EQ(pictures.size(), 1u);
}

// A setter call with a value out of range and the text of the box it must raise, without the
// caption.
struct RejectCase {
  std::function<void(TEnhTwain&)> set;
  const char* message;
};

TEST_F(TwainTest, InvalidSettingsAreRejectedAndTheOldValueStays) {
  const RejectCase cases[] = {
      {[](TEnhTwain& t) { t.SetPixelType(ptUnknown); }, "Invalid Pixel type."},
      {[](TEnhTwain& t) { t.SetPixelType(ptNotSupported); }, "Invalid Pixel type."},
      {[](TEnhTwain& t) { t.SetBitDepth(bdUnknown); }, "Invalid BitDepth value."},
      {[](TEnhTwain& t) { t.SetBDReduction(bdrNotSupported); }, "Invalid BitDepthReduction type."},
      {[](TEnhTwain& t) { t.SetLightPath(lpUnknown); }, "Invalid LightPath value."},
      {[](TEnhTwain& t) { t.SetOrientation(orUnknown); }, "Invalid Orientation value."},
      {[](TEnhTwain& t) { t.SetPixelFlavor(pfNotSupported); }, "Invalid property type."},
      {[](TEnhTwain& t) { t.SetUnits(etwuUnknown); }, "Invalid Units value."},
      {[](TEnhTwain& t) { t.SetIndicators(etwbNotSupported); }, "Invalid property type."},
      {[](TEnhTwain& t) { t.SetXRes(-1); }, "Invalid Resolution value."},
      {[](TEnhTwain& t) { t.SetYRes(-1); }, "Invalid Resolution value."},
  };
  // Valid values first, so that the log at the end can tell a kept value from one that was never
  // set.
  twain->SetPixelType(ptGray);
  twain->SetBitDepth(bd8);
  twain->SetXRes(200);
  Lines want;
  {
    BoxWatcher boxes;
    for (auto& c : cases) {
      c.set(*twain);
      want.push_back(std::string("Error|") + c.message);
      // Waiting after each setter ties every box to its own case: a missing box fails there, not
      // at the end of the list.
      ASSERT_TRUE(PumpUntil([&] { return boxes.Boxes().size() == want.size(); })) << c.message;
    }
    EXPECT_EQ(boxes.Boxes(), want);
  }
  ASSERT_TRUE(AcquireAndWait(false));
  // The resolution is still 200 after -1, and gray and 8 bits survive their invalid values. No
  // orientation, light path or units request appears, so those rejected values were not taken up
  // either.
  EXPECT_EQ(source.Log("SET"), (Lines{"SET 1118 7 200", "SET 0001 1 1", "SET 0101 4 1", "SET 112B 4 8"}));
}

// ---- ends other than an image ----

struct EndCase {
  const char* name;
  // Changes a default script before it is loaded, so each case states only its one departure from
  // a normal scan.
  std::function<void(TestScript&)> script;
  int cancels, failures;
  Lines tail;  // the source's last requests
};

class Ends : public TwainTest, public testing::WithParamInterface<EndCase> {};

TEST_P(Ends, EachGivesItsNoticeAndClosesTheSource) {
  const EndCase& c = GetParam();
  TestScript s;
  c.script(s);
  Script(s);
  BoxWatcher boxes;
  ASSERT_TRUE(AcquireAndWait(false));
  // Time for a second notice, which would break the exact counts below; an end must be reported
  // once.
  PumpFor(50);
  EXPECT_EQ(pictures.size(), 0u);
  EXPECT_EQ(cancels, c.cancels);
  EXPECT_EQ(failures, c.failures);
  Lines log = source.Log();
  // The tail is cut from the end of the log, so a shorter log must stop the test here, before an
  // iterator would fall in front of its beginning.
  ASSERT_GE(log.size(), c.tail.size());
  EXPECT_EQ(Lines(log.end() - c.tail.size(), log.end()), c.tail);
  EXPECT_TRUE(boxes.Boxes().empty());
  // The engine object outlives the scan: closing changes its state but does not remove it.
  EXPECT_FALSE(twain->GetEngine()->GetSourceOpen());

  // The next acquisition starts afresh.
  Script(TestScript{});
  // The ended scan left one notice, so this waits for a total of two; with the default of one it
  // could return before the new image came.
  ASSERT_TRUE(AcquireAndWait(false, Notices() + 1));
  EXPECT_EQ(pictures.size(), 1u);
}

// A transfer that was tried, whatever its result, is closed with ENDXFER. Without image
// information no transfer starts and the pending images are dropped with RESET; a close request
// comes before either and needs neither.
INSTANTIATE_TEST_SUITE_P(
    Twain, Ends,
    testing::Values(
        EndCase{"CancelledTransfer", [](TestScript& s) { s.xferResults[0] = TWRC_CANCEL; }, 1, 0,
                {"XFER", "ENDXFER", "DISABLE", "CLOSEDS"}},
        EndCase{"FailedTransfer", [](TestScript& s) { s.xferResults[0] = TWRC_FAILURE; }, 0, 1,
                {"XFER", "ENDXFER", "DISABLE", "CLOSEDS"}},
        EndCase{"CloseRequest", [](TestScript& s) { s.event = MSG_CLOSEDSREQ; }, 1, 0,
                {"EVENT CLOSEDSREQ", "DISABLE", "CLOSEDS"}},
        EndCase{"TransferWithoutImage", [](TestScript& s) { s.nullHandle = true; }, 0, 1,
                {"XFER", "ENDXFER", "DISABLE", "CLOSEDS"}},
        EndCase{"NoImageInformation", [](TestScript& s) { s.imageInfoFails = true; }, 0, 1,
                {"IMAGEINFO", "RESET", "DISABLE", "CLOSEDS"}}),
    [](const auto& i) { return std::string(i.param.name); });

// The cancelled transfer uses up the first picture, so the one that arrives is the second,
// kExpected[1]. Two notices are awaited: one cancel and one image.
TEST_F(TwainTest, ACancelledImageAmongTwoLetsTheOtherThrough) {
  TestScript s;
  s.images = 2;
  s.xferResults[0] = TWRC_CANCEL;
  Script(s);
  ASSERT_TRUE(AcquireAndWait(false, 2));
  EXPECT_EQ(cancels, 1);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(Pixels(pictures[0].get()), kExpected[1]);
}

// With no end to the pending images the engine stops at MaxTransfers and drops the rest with
// RESET; otherwise the scan would never close the source.
TEST_F(TwainTest, ASourceThatAlwaysHasMoreIsStopped) {
  TestScript s;
  s.alwaysMore = true;
  Script(s);
  ASSERT_TRUE(AcquireAndWait(false, TTwain::MaxTransfers));
  EXPECT_EQ(int(pictures.size()), TTwain::MaxTransfers);
  Lines log = source.Log();
  EXPECT_EQ(Lines(log.end() - 3, log.end()), (Lines{"RESET", "DISABLE", "CLOSEDS"}));
}

// ---- opening ----

TEST_F(TwainTest, AFailedSourceOpenClosesTheManagerAndTheNextAcquisitionWorks) {
  TestScript s;
  s.openResult = TWRC_FAILURE;
  Script(s);
  {
    BoxWatcher boxes;
    // There is no pumping before the checks: a failed open must have closed the manager by the
    // time Acquire returns.
    twain->Acquire(false);
    EXPECT_FALSE(twain->GetEngine()->GetManagerOpen());
    EXPECT_FALSE(twain->GetEngine()->GetSourceOpen());
    // Wine's manager answers a failed open with "operation error", which the source is
    // taken to have shown itself; any box shown is the TWAIN error box.
    for (auto& b : boxes.Boxes()) EXPECT_EQ(b.rfind("TWAIN Error|", 0), 0u) << b;
  }
  Script(TestScript{});
  BoxWatcher boxes;
  ASSERT_TRUE(AcquireAndWait(false));
  EXPECT_EQ(pictures.size(), 1u);
  // The first box is read only when the check fails, that is when the list is not empty.
  EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0];
}

TEST_F(TwainTest, OpeningAnOpenManagerIsANoOp) {
  TTwain engine(nullptr, "P", "F", "M", DG_CONTROL_IMAGE, 6, 1, "1.1", 1, 8, 1, 1);
  BoxWatcher boxes;
  ASSERT_TRUE(engine.OpenSourceManager());
  // Opens are not counted: the second reports success but adds nothing, so the single close below
  // is enough.
  EXPECT_TRUE(engine.OpenSourceManager());
  EXPECT_TRUE(engine.GetManagerOpen());
  engine.CloseSourceManager();
  EXPECT_FALSE(engine.GetManagerOpen());
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Listing the sources leaves no engine behind, hence the null at the end. That is why
// AcquireAndWait tests the engine before using it.
TEST_F(TwainTest, ListsTheInstalledSource) {
  EXPECT_EQ(twain->RefreshSources(), 1);
  twain->Loaded();
  ASSERT_EQ(twain->GetSourceNames()->GetCount(), 1);
  EXPECT_EQ(twain->GetSourceNames()->Get(0), TEST_SOURCE_NAME);
  EXPECT_EQ(twain->GetEngine(), nullptr);
}

TEST_F(TwainTest, IdentifiesItselfToTheManager) {
  // Set before Acquire, since the identity is taken from the engine that the acquisition works
  // with.
  twain->SetProductName("Pelmora Scan");
  twain->Acquire(false);
  ASSERT_NE(twain->GetEngine(), nullptr);
  const TW_IDENTITY& id = twain->GetEngine()->GetAppIdentity();
  EXPECT_EQ(id.Version.MajorNum, 1);
  EXPECT_EQ(id.Version.MinorNum, 1);
  EXPECT_EQ(id.Version.Language, 8);
  EXPECT_EQ(id.Version.Country, 1);
  EXPECT_STREQ(id.Version.Info, "1.1");
  EXPECT_EQ(id.ProtocolMajor, 1);
  EXPECT_EQ(id.ProtocolMinor, 6);
  // The control group, 1, and the image group, 2, combined.
  EXPECT_EQ(id.SupportedGroups, 3u);
  EXPECT_STREQ(id.ProductName, "Pelmora Scan");
  // The identity can be read while the scan is under way; this lets the image arrive before the
  // component is destroyed.
  PumpUntil([&] { return Notices() == 1; });
}

// ---- capability reads ----

TEST_F(TwainTest, ReadsTheSourcesValuesFromEveryContainerKind) {
  TestScript s;
  // Two capabilities are refused so that the same run covers both answers and refusals; a refusal
  // must read as "not supported" and show no box.
  s.unsupportedCaps[0] = ICAP_BITDEPTHREDUCTION;
  s.unsupportedCaps[1] = ICAP_LIGHTPATH;
  Script(s);
  BoxWatcher boxes;
  EXPECT_EQ(twain->GetPixelType(), ptRGB);                // enumeration, current index 2
  EXPECT_EQ(twain->GetBitDepth(), bd8);                   // one value
  EXPECT_EQ(twain->GetXRes(), 100);                       // range, 16.16 fixed point
  EXPECT_EQ(twain->GetIndicators(), etwbTrue);            // boolean
  EXPECT_EQ(twain->GetOrientation(), orPortrait);
  EXPECT_EQ(twain->GetUnits(), etwuInches);
  EXPECT_EQ(twain->GetBDReduction(), bdrNotSupported);    // refused
  EXPECT_EQ(twain->GetLightPath(), lpNotSupported);
  EXPECT_TRUE(boxes.Boxes().empty());
  // Every read opens and closes the source around it, and leaves nothing open.
  Lines opens = source.Log("OPENDS"), closes = source.Log("CLOSEDS");
  // One for each of the eight getters above, the two refused ones included: no value is cached and
  // no source is left open between reads.
  EXPECT_EQ(opens.size(), 8u);
  EXPECT_EQ(closes.size(), 8u);
  EXPECT_FALSE(twain->GetEngine()->GetManagerOpen());
  // ...and an acquisition follows as usual.
  ASSERT_TRUE(AcquireAndWait(false));
}

TEST_F(TwainTest, ReadsWithoutAnySourceGiveNotSupported) {
  TestScript s;
  s.openResult = TWRC_FAILURE;
  Script(s);
  BoxWatcher boxes;
  // A read that cannot open the source answers with a value instead of an error box, and still
  // closes the manager.
  EXPECT_EQ(twain->GetPixelType(), ptNotSupported);
  EXPECT_EQ(twain->GetBitDepth(), bdNotSupported);
  // -1, never a resolution of 0 that a caller could take for the source's value.
  EXPECT_EQ(twain->GetXRes(), -1);
  EXPECT_EQ(twain->GetYRes(), -1);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(twain->GetEngine()->GetManagerOpen());
}

// The failure concerns one capability only: x reads -1 while y still gets the source's 100.
TEST_F(TwainTest, AResolutionTheSourceCannotTellReadsMinusOne) {
  TestScript s;
  s.unsupportedCaps[0] = ICAP_XRESOLUTION;
  Script(s);
  EXPECT_EQ(twain->GetXRes(), -1);
  EXPECT_EQ(twain->GetYRes(), 100);
}

// In an enumeration any item type will do and any nonzero value is true, as with 3. A single value
// must be of boolean type, so an unsigned 1 is not supported, and a range is refused even when its
// items are boolean.
TEST_F(TwainTest, IndicatorsReadFromAnEnumerationOfAnyTypeOrABooleanValue) {
  struct Case {
    TW_UINT16 conType, itemType;
    TW_UINT32 value;
    TEtwBoolean want;
  } cases[] = {
      {TWON_ONEVALUE, TWTY_BOOL, 1, etwbTrue},         {TWON_ONEVALUE, TWTY_BOOL, 0, etwbFalse},
      {TWON_ENUMERATION, TWTY_BOOL, 1, etwbTrue},      {TWON_ENUMERATION, TWTY_UINT16, 1, etwbTrue},
      {TWON_ENUMERATION, TWTY_UINT16, 0, etwbFalse},   {TWON_ENUMERATION, TWTY_INT16, 3, etwbTrue},
      {TWON_ONEVALUE, TWTY_UINT16, 1, etwbNotSupported}, {TWON_RANGE, TWTY_BOOL, 1, etwbNotSupported},
  };
  for (const Case& c : cases) {
    TestScript s;
    s.answers[0] = {CAP_INDICATORS, c.conType, c.itemType, c.value};
    // Loaded anew for each row; the getter opens the source afresh, so it reads this row's answer
    // and not the one before.
    Script(s);
    EXPECT_EQ(twain->GetIndicators(), c.want) << c.conType << " " << c.itemType << " " << c.value;
  }
}

// ---- a second request during a scan ----

TEST_F(TwainTest, AcquireOrSelectSourceDuringAScanIsRefusedAndTheScanGoesOn) {
  BoxWatcher boxes;
  twain->Acquire(true);
  ASSERT_TRUE(PumpUntil([] { return SourceWindow() != nullptr; }));
  EXPECT_TRUE(twain->GetScanning());
  EXPECT_TRUE(TEnhTwain::ScanRunning());
  // Refused calls return quietly: they add no notice, box or request, as the checks further down
  // confirm.
  twain->Acquire(true);
  twain->Acquire(false);
  EXPECT_FALSE(twain->SelectSource());
  // Another component of the program is refused too: the manager serves one at a time.
  auto other = Make();
  // The bar covers the whole program, not one component: ScanRunning is static, and a component
  // that never scanned is turned away while its own GetScanning stays false.
  EXPECT_FALSE(other->SelectSource());
  other->Acquire(false);
  EXPECT_FALSE(other->GetScanning());
  PumpFor(100);
  // After the pause the source must still be enabled; a refused call that tore anything down would
  // show by now.
  EXPECT_TRUE(twain->GetEngine()->GetSourceEnabled());
  ASSERT_TRUE(PressSourceButton(IDOK));
  ASSERT_TRUE(PumpUntil([&] { return pictures.size() == 1 && !twain->GetScanning(); }));
  EXPECT_EQ(Pixels(pictures[0].get()), kExpected[0]);
  EXPECT_TRUE(boxes.Boxes().empty());
  // One scan's requests and no more. Had the refused Acquire(false) gone through, a second OPENDS,
  // a LAYOUT GETDEFAULT and a SET would stand here.
  EXPECT_EQ(Requests(), (Lines{"OPENDS", "ENABLE ui=1", "EVENT XFERREADY", "IMAGEINFO", "XFER", "ENDXFER", "DISABLE",
                               "CLOSEDS"}));
  // TWAIN still works afterwards.
  Script(TestScript{});
  // Cleared so that the default of one notice below means the new image and not the old one.
  pictures.clear();
  ASSERT_TRUE(AcquireAndWait(false));
  EXPECT_EQ(pictures.size(), 1u);
  EXPECT_FALSE(TEnhTwain::ScanRunning());
}

// ---- the shared message hook ----

TEST_F(TwainTest, EnginesLeaveTheMessageHookInAnyOrder) {
  int previousCalls = 0;
  // Installed before any engine exists, so the engines hook in on top of it and must give it back
  // when the last of them goes.
  Application->OnMessage = [&](MSG&, bool&) { ++previousCalls; };
  auto first = Make();
  auto second = Make();
  first->GetPixelType();  // makes the engines, which hook the loop
  second->GetPixelType();
  first.reset();  // the first made goes first: the second must still get its events
  second->Acquire(false);
  // The source's events reach an engine through the message loop, so this image arrives only if
  // the second engine's hook survived the first one's removal.
  ASSERT_TRUE(PumpUntil([&] { return Notices() == 1; }));
  EXPECT_EQ(pictures.size(), 1u);
  second.reset();
  // The handler that was there before is back, and is the only one called.
  previousCalls = 0;
  // A message that does nothing by itself but still passes through the loop, and so through
  // OnMessage.
  PostMessageA(Application->GetHandle(), WM_NULL, 0, 0);
  PumpUntil([&] { return previousCalls > 0; }, 1000);
  EXPECT_GT(previousCalls, 0);
  twain.reset();
  // The handler refers to a local counter, so it must be removed before the test returns.
  Application->OnMessage = nullptr;
}

TEST_F(TwainTest, RawDataHandlerTakesTheDib) {
  HANDLE got = nullptr;
  twain->OnRawData = [&](TObject*, HANDLE Dib) { got = Dib; };
  // A raw data handler takes the place of the picture notice, so zero notices are awaited and only
  // the closing of the manager counts.
  ASSERT_TRUE(AcquireAndWait(false, 0));
  PumpUntil([&] { return got != nullptr; });
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(pictures.size(), 0u);
  // The block comes through whole: a 40-byte header and two rows of 8 bytes make 56.
  EXPECT_EQ(GlobalSize(got), Picture24().size());
  // The handler that took the DIB owns it, so the test frees it.
  GlobalFree(got);
}

}  // namespace
