// gui-test: forms are shown, moved and maximised on the display.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <functional>

#include "components/plcformA.h"
#include "framework/Controls.h"
#include "framework/Registry.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

// Every key the tests write lies under PelmorFormATest, one level above this path, so deleting
// that parent clears this section and the FormA\App key of the global storage test together.
const char kScratch[] = "Software\\PelmorFormATest\\FormA";

// Gives each test an empty registry section and a way to build forms that read and write it.
// Deleting the key before the test as well as after it means values left by an aborted run cannot
// be taken for stored placements.
class FormEnhancerTest : public testing::Test {
protected:
  void SetUp() override {
    TRegistry().DeleteKey("Software\\PelmorFormATest");
    ini = std::make_unique<TPLCIniCtrl>(nullptr);
    ini->SetRegPath(kScratch);
  }
  void TearDown() override {
    ini.reset();
    TRegistry().DeleteKey("Software\\PelmorFormATest");
  }

  // A form with an enhancer bound to the scratch ini control, as a form built in code sets it up.
  struct Made {
    // The enhancer is created with the form as its owner, so the raw pointer is valid only as long
    // as the form lives and must not be deleted separately.
    std::unique_ptr<TForm> form;
    TPLCForm* enhancer;
  };
  // bindForm binds the form's own events first, as a form's description lists them.
  Made MakeForm(TPLCFormOptions options = {foAutoShow},
                const std::function<void(TForm*)>& bindForm = nullptr) {
    Made m;
    m.form = std::make_unique<TForm>(nullptr);
    m.form->AfterConstruction();
    if (bindForm) bindForm(m.form.get());
    m.form->SetBounds(40, 50, 300, 200);
    m.enhancer = new TPLCForm(m.form.get());
    m.enhancer->IniUse = ioUseLink;
    m.enhancer->SetIniLink(ini.get());
    m.enhancer->IniKey = "TestForm";
    m.enhancer->Options = options;
    m.enhancer->Loaded();
    return m;
  }
  // Writes a placement text as the enhancer keeps it: a leading 200, the placement flags, the show
  // command, then left, top, right and bottom. The value is named after IniKey; colour and font
  // use the same name with Color or Font appended.
  void Store(const std::string& value, const std::string& name = "TestForm") {
    ini->WriteString("Common", name, value);
  }
  std::string Stored(const std::string& name = "TestForm") {
    return ini->ReadString("Common", name, "<none>");
  }
  // Reads the restored rectangle, which Windows keeps even while the window is maximised, so it
  // can be checked in any state. The length field must be filled in before the call. The
  // coordinates are those of the work area and match screen positions only while no taskbar
  // occupies the top or left edge.
  static RECT Normal(TForm* f) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(f->GetHandle(), &wp);
    return wp.rcNormalPosition;
  }
  // Forms hold a plain pointer to this control. Those made in a test body are gone before TearDown
  // resets it.
  std::unique_ptr<TPLCIniCtrl> ini;
};

// Compares edges, not width and height. A failure is reported at these lines rather than at the
// caller, so callers that loop need a trace or message to tell which case failed.
void ExpectRect(const RECT& r, int l, int t, int rt, int b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rt);
  EXPECT_EQ(r.bottom, b);
}

}  // namespace

TEST_F(FormEnhancerTest, SavesOnDestroyAndRestoresInANewForm) {
  {
    Made a = MakeForm();
    a.form->Show();
    a.form->SetBounds(150, 160, 320, 210);
    a.form->BeforeDestruction();  // OnDestroy: the enhancer saves
  }
  // The text holds edges: left 150 plus width 320 gives right 470, and top 160 plus height 210
  // gives bottom 370. Show command 1 is the normal state.
  EXPECT_EQ(Stored(), "200,0,1,150,160,470,370");
  // The form's own OnShow, bound before the enhancer, still runs in the chain.
  int ownShow = 0;
  // The second form starts at MakeForm's own bounds, so a left of 150 and a width of 320 can only
  // come from the registry.
  Made b = MakeForm({foAutoShow}, [&](TForm* f) { f->OnShow = [&](TObject*) { ++ownShow; }; });
  b.form->Show();
  EXPECT_EQ(ownShow, 1);
  ExpectRect(Normal(b.form.get()), 150, 160, 470, 370);
  EXPECT_EQ(b.form->GetLeft(), 150);
  EXPECT_EQ(b.form->GetWidth(), 320);
}

// Show command 3 is maximised. The window must end up zoomed while its normal rectangle is still
// the stored one, so that restoring it later returns to 10, 10, 810, 610. The pump lets posted
// messages run first, to catch a state that is lost just after the show.
TEST_F(FormEnhancerTest, StateRestoresAndSurvivesTheShow) {
  Store("200,0,3,10,10,810,610");
  Made a = MakeForm();
  a.form->Show();
  testsupport::PumpFor(50);
  EXPECT_TRUE(IsZoomed(a.form->GetHandle()));
  EXPECT_EQ(a.form->GetWindowState(), wsMaximized);
  ExpectRect(Normal(a.form.get()), 10, 10, 810, 610);
  // Wine's X11 driver may fail on a maximised window destroyed while its state change is still
  // under way: let it settle and come back to normal first.
  a.form->SetWindowState(wsNormal);
  testsupport::PumpFor(100);

  // Without foAutoShow the stored command is not used: the form shows in its own state.
  Made b = MakeForm(TPLCFormOptions{});
  b.form->Show();
  EXPECT_FALSE(IsZoomed(b.form->GetHandle()));
  ExpectRect(Normal(b.form.get()), 10, 10, 810, 610);
}

// Taken literally, 0 would hide the window, 7 would show it minimised, and 99 is no show command
// at all. In each case the form must still appear, and the rectangle from the same text is still
// used.
TEST_F(FormEnhancerTest, StoredShowCommandOutsideTheStatesShowsTheWindow) {
  for (const char* text : {"200,0,0,10,10,310,210", "200,0,7,10,10,310,210", "200,0,99,10,10,310,210"}) {
    Store(text);
    Made a = MakeForm();
    a.form->Show();
    EXPECT_TRUE(IsWindowVisible(a.form->GetHandle())) << text;
    EXPECT_FALSE(IsIconic(a.form->GetHandle())) << text;
    ExpectRect(Normal(a.form.get()), 10, 10, 310, 210);
  }
}

// The stored rectangle passes the right edge by 276 and the bottom by 100, and it is moved, not
// shrunk. On a 1024 x 768 screen, 500, 568, 1300, 868 becomes 224, 468, 1024, 768: still 800 wide
// and 300 high. The limit is the whole screen, not the work area.
TEST_F(FormEnhancerTest, PlacementPulledBackFromTheRightAndBottomEdges) {
  const int sw = Screen->GetWidth(), sh = Screen->GetHeight();
  Store("200,0,1,500," + std::to_string(sh - 200) + "," + std::to_string(sw + 276) + "," +
        std::to_string(sh + 100));
  Made a = MakeForm();
  a.form->Show();
  const RECT r = Normal(a.form.get());
  EXPECT_EQ(r.right, sw);
  EXPECT_EQ(r.left, sw - (sw + 276 - 500));
  EXPECT_EQ(r.bottom, sh);
  EXPECT_EQ(r.top, sh - 300);
}

// IniSaveOptions is set after MakeForm has already called Loaded and still takes effect, because
// the placement is applied when the form is shown. The part that is not selected comes from the
// form's own bounds.
TEST_F(FormEnhancerTest, PositionOrSizeOnly) {
  Store("200,0,1,100,110,500,410");  // 400 x 300 at (100, 110)
  Made pos = MakeForm();
  pos.enhancer->IniSaveOptions = {soPos};
  pos.form->Show();
  ExpectRect(Normal(pos.form.get()), 100, 110, 400, 310);  // own 300 x 200 at the stored place
  Made size = MakeForm();
  size.enhancer->IniSaveOptions = {soSize};
  size.form->Show();
  ExpectRect(Normal(size.form.get()), 40, 50, 440, 350);  // stored size at its own place
}

TEST_F(FormEnhancerTest, CorruptStoredValuesCountAsNoData) {
  // In turn: empty, one field short, one field too many, a wrong leading number, a word for a
  // number, an exponent where an integer is needed, and plain text. One bad field rejects the
  // whole text; no part of it is applied.
  const char* texts[] = {"", "200,0,1,10,10,300", "200,0,1,10,10,300,300,1", "201,0,1,10,10,300,300",
                         "200,0,1,ten,10,300,300", "200,0,1,10,10,300,3e2", "garbage"};
  for (const char* text : texts) {
    Store(text);
    // foAutoCenter makes the fallback visible: without data the 300 x 200 form is centred, for
    // example at left (1024 - 300) / 2 = 362, instead of staying at 40, 50.
    Made a = MakeForm({foAutoShow, foAutoCenter});
    int noData = 0;
    a.enhancer->OnNoRestoreData = [&](TObject*) { ++noData; };
    EXPECT_NO_THROW(a.form->Show()) << text;
    EXPECT_EQ(noData, 1) << text;
    EXPECT_EQ(a.form->GetLeft(), (Screen->GetWidth() - 300) / 2) << text;
    EXPECT_EQ(a.form->GetTop(), (Screen->GetHeight() - 200) / 2) << text;
  }
  // Colour and font values that cannot be read leave the form as it is.
  Store("clNoSuchColour", "TestFormColor");
  Store("Arial,12,clRed,bold,0,0,0", "TestFormFont");
  Made b = MakeForm();
  b.enhancer->IniSaveOptions = {soColor, soFont, soPos};
  const TColor color = b.form->GetColor();
  const std::string font = b.form->GetFont()->GetName();
  EXPECT_NO_THROW(b.form->Show());
  EXPECT_EQ(b.form->GetColor(), color);
  EXPECT_EQ(b.form->GetFont()->GetName(), font);
}

TEST_F(FormEnhancerTest, StoredValuesOfAnotherRegistryTypeCountAsNoData) {
  // Written by other code as a number or as bytes: no text to read, and nothing to raise.
  const std::string key = std::string(kScratch) + "\\Common";
  const DWORD number = 5;
  const BYTE bytes[3] = {1, 2, 3};
  ini->WriteString("Common", "Other", "x");  // makes the section
  ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "TestForm", REG_DWORD, &number, sizeof number),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "TestFormColor", REG_BINARY, bytes, sizeof bytes),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "TestFormFont", REG_DWORD, &number, sizeof number),
            ERROR_SUCCESS);
  // The fixture's own read shows that a value of the wrong type yields the default, just like a
  // missing one.
  EXPECT_EQ(Stored(), "<none>");
  Made a = MakeForm({foAutoShow, foAutoCenter});
  a.enhancer->IniSaveOptions = {soColor, soFont, soPos, soSize, soState};
  int noData = 0;
  a.enhancer->OnNoRestoreData = [&](TObject*) { ++noData; };
  const TColor color = a.form->GetColor();
  EXPECT_NO_THROW(a.form->Show());
  // Three values are unreadable, yet the event comes once: it reports the missing placement, not
  // each value.
  EXPECT_EQ(noData, 1);
  EXPECT_EQ(a.form->GetLeft(), (Screen->GetWidth() - 300) / 2);
  EXPECT_EQ(a.form->GetColor(), color);
}

// Checks that a stored placement is brought onto the screen with its size kept where it fits, and
// that a form closed while minimised does not come back as an icon.
TEST_F(FormEnhancerTest, APlacementOffTheScreenOrMinimisedComesBackWhereTheUserCanReachIt) {
  const int sw = Screen->GetWidth(), sh = Screen->GetHeight();
  const auto S = [](int v) { return std::to_string(v); };
  struct Case {
    const char* name;
    std::string text;
    RECT want;
    bool maximised;
  } cases[] = {
      {"on a monitor to the left and above", "200,0,1,-900,-700,-100,-100", {0, 0, 800, 600}, false},
      {"partly left of the screen", "200,0,1,-50,20,250,220", {0, 20, 300, 220}, false},
      {"wider and higher than the screen", "200,0,1,-10,-20," + S(sw + 30) + "," + S(sh + 40), {0, 0, sw, sh}, false},
      {"closed while minimised", "200,0,2,10,20,310,220", {10, 20, 310, 220}, false},
      {"minimised from maximised", "200,2,2,10,20,310,220", {10, 20, 310, 220}, true},
  };
  for (const Case& c : cases) {
    // ExpectRect reports its own lines, so the trace is what names the failing case.
    SCOPED_TRACE(c.name);
    Store(c.text);
    Made a = MakeForm();
    a.form->Show();
    testsupport::PumpFor(50);
    EXPECT_FALSE(IsIconic(a.form->GetHandle())) << c.name;
    EXPECT_EQ(bool(IsZoomed(a.form->GetHandle())), c.maximised) << c.name;
    const RECT r = Normal(a.form.get());
    ExpectRect(r, c.want.left, c.want.top, c.want.right, c.want.bottom);
    // A maximised window is brought back to normal and given time to settle before the form is
    // destroyed, for the same reason as in StateRestoresAndSurvivesTheShow.
    if (c.maximised) {
      a.form->SetWindowState(wsNormal);
      testsupport::PumpFor(100);
    }
  }
}

TEST_F(FormEnhancerTest, ColourAndFontFollowTheOptions) {
  {
    Made a = MakeForm();
    a.enhancer->IniSaveOptions = {soColor, soFont, soPos, soSize, soState};
    a.form->SetColor(clTeal);
    a.form->GetFont()->SetName("Courier New");
    a.form->GetFont()->SetSize(11);
    a.form->Show();
    a.enhancer->SaveState();
  }
  EXPECT_EQ(Stored("TestFormColor"), "clTeal");
  // The 15 characters cover the name, the size and both commas; the fields after them are left
  // open.
  EXPECT_EQ(Stored("TestFormFont").substr(0, 15), "Courier New,11,");
  {
    Made b = MakeForm();
    b.enhancer->IniSaveOptions = {soColor, soFont, soPos, soSize, soState};
    b.form->Show();
    EXPECT_EQ(b.form->GetColor(), clTeal);
    EXPECT_EQ(b.form->GetFont()->GetName(), "Courier New");
    b.enhancer->IniSaveOptions = {soPos, soSize, soState};
    b.enhancer->SaveState();  // without soColor/soFont the stored values go
  }
  EXPECT_EQ(Stored("TestFormColor"), "<none>");
  EXPECT_EQ(Stored("TestFormFont"), "<none>");
}

// With foRestoreOnce the second show must skip the read but not the chain: the left edge stays at
// 10 although 70 is now stored, while the form's own handler runs on both shows.
TEST_F(FormEnhancerTest, RestoreOnceStillRunsTheFormsOwnShow) {
  Store("200,0,1,10,20,310,220");
  int ownShow = 0;
  Made m = MakeForm({foAutoShow, foRestoreOnce},
                    [&](TForm* f) { f->OnShow = [&](TObject*) { ++ownShow; }; });
  TForm* form = m.form.get();
  TPLCForm* e = m.enhancer;
  form->Show();
  EXPECT_EQ(form->GetLeft(), 10);
  form->Hide();
  Store("200,0,1,70,80,370,280");
  form->Show();
  EXPECT_EQ(form->GetLeft(), 10);  // not read again
  EXPECT_EQ(ownShow, 2);
  EXPECT_TRUE(e->GetRestored());
}

TEST_F(FormEnhancerTest, GlobalStorageUsesTheApplicationKey) {
  const std::string saved = Application->GetTitle();
  // The global key is built as Software, then the application title, then Common. A title
  // containing backslashes therefore places it inside the scratch tree, where the fixture's delete
  // reaches it.
  Application->SetTitle("PelmorFormATest\\FormA\\App");
  {
    auto form = std::make_unique<TForm>(nullptr);
    auto* e = new TPLCForm(form.get());
    e->IniUse = ioUseGlobal;
    e->IniKey = "FrameForm";
    e->Loaded();
    form->Show();
    e->SaveState();
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\PelmorFormATest\\FormA\\App\\Common"));
  EXPECT_EQ(reg.ReadString("FrameForm").substr(0, 4), "200,");
  Application->SetTitle(saved);
}

TEST_F(FormEnhancerTest, LimitsAndTheirRules) {
  Made a = MakeForm();
  TPLCForm* e = a.enhancer;
  const int sw = Screen->GetWidth(), sh = Screen->GetHeight();
  a.form->Show();
  // Asks the window for its limits directly, as the system does before sizing. The track maximum
  // goes in as 5000, so a smaller value coming back was set while the message was handled.
  auto minMax = [&] {
    MINMAXINFO mmi{};
    mmi.ptMaxTrackSize = POINT{5000, 5000};
    SendMessageA(a.form->GetHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return mmi;
  };
  // Each property reaches its own field; -n divides the width for widths and x, the height for
  // heights and y.
  e->SetMaximizedPosX(-4);
  e->SetMaximizedPosY(-5);
  e->SetMaximizedWidth(-2);
  e->SetMaximizedHeight(-3);
  e->SetTrackMinWidth(210);
  e->SetTrackMinHeight(120);
  e->SetTrackMaxWidth(510);
  e->SetTrackMaxHeight(100000);  // beyond the screen: the screen
  MINMAXINFO mmi = minMax();
  EXPECT_EQ(mmi.ptMaxPosition.x, sw / 4);
  EXPECT_EQ(mmi.ptMaxPosition.y, sh / 5);
  EXPECT_EQ(mmi.ptMaxSize.x, sw / 2);
  EXPECT_EQ(mmi.ptMaxSize.y, sh / 3);
  EXPECT_EQ(mmi.ptMinTrackSize.x, 210);
  EXPECT_EQ(mmi.ptMinTrackSize.y, 120);
  EXPECT_EQ(mmi.ptMaxTrackSize.x, 510);
  EXPECT_EQ(mmi.ptMaxTrackSize.y, sh);
  EXPECT_EQ(e->GetMaximizedWidth(), -2);
  EXPECT_EQ(e->GetTrackMaxHeight(), 100000);

  // Each setter here must leave the old value in place without raising. The kept values are those
  // set above, and a refused call changes nothing, so the cases do not disturb one another.
  struct {
    const char* what;
    std::function<void()> set;
    std::function<int()> get;
    int kept;
  } refused[] = {
      {"below -100", [&] { e->SetMaximizedHeight(-101); }, [&] { return e->GetMaximizedHeight(); }, -3},
      {"maximum below the minimum", [&] { e->SetTrackMaxWidth(150); }, [&] { return e->GetTrackMaxWidth(); }, 510},
      {"minimum above the maximum", [&] { e->SetTrackMinWidth(600); }, [&] { return e->GetTrackMinWidth(); }, 210},
      {"height minimum above its maximum", [&] { e->SetTrackMinHeight(100001); },
       [&] { return e->GetTrackMinHeight(); }, 120},
      // A fraction of the screen counts as its pixels: a hundredth of the width is below 210.
      {"fractional maximum below the minimum", [&] { e->SetTrackMaxWidth(-100); },
       [&] { return e->GetTrackMaxWidth(); }, 510},
      {"fractional minimum above the maximum", [&] { e->SetTrackMinWidth(-1); },
       [&] { return e->GetTrackMinWidth(); }, 210},
  };
  for (auto& r : refused) {
    r.set();
    EXPECT_EQ(r.get(), r.kept) << r.what;
  }
  e->SetTrackMaxHeight(-1);  // the whole screen's height is above the minimum: taken
  EXPECT_EQ(e->GetTrackMaxHeight(), -1);
  a.form->SetWidth(900);  // the system keeps the tracking limit
  EXPECT_LE(a.form->GetWidth(), 510);
  // The event receives the limits by reference after the properties have been applied, so its 20
  // replaces the 510 in the answer.
  e->OnTrackInfo = [](TObject*, int& minW, int&, int& maxW, int&) { minW = 10; maxW = 20; };
  EXPECT_EQ(minMax().ptMaxTrackSize.x, 20);
}

// The enhancer looks for an ini control on its form while it is being constructed, so the control
// must exist first. With two candidates the choice would be ambiguous, and the link stays empty.
TEST_F(FormEnhancerTest, TakesTheFormsOnlyIniControlAsItsLink) {
  struct {
    int inis;
    bool linked;
  } cases[] = {{0, false}, {1, true}, {2, false}};
  for (auto& c : cases) {
    TForm form(nullptr);
    std::vector<TPLCIniCtrl*> made;
    for (int i = 0; i < c.inis; ++i) made.push_back(new TPLCIniCtrl(&form));
    auto* e = new TPLCForm(&form);
    EXPECT_EQ(e->GetIniLink(), c.linked ? made[0] : nullptr) << c.inis;
  }
  // The link found is the one the placement comes from, and it goes with its control.
  Store("200,0,1,70,80,370,280");
  TForm form(nullptr);
  auto* own = new TPLCIniCtrl(&form);
  own->SetRegPath(kScratch);
  auto* e = new TPLCForm(&form);
  e->IniUse = ioUseLink;
  e->IniKey = "TestForm";
  e->Loaded();
  form.Show();
  EXPECT_EQ(form.GetLeft(), 70);
  // Deleting the control must clear the link, or the enhancer would keep a dangling pointer.
  delete own;
  EXPECT_EQ(e->GetIniLink(), nullptr);
}

TEST_F(FormEnhancerTest, DroppedFilesAndMessageEvents) {
  Made a = MakeForm();
  a.enhancer->SetAcceptFiles(true);
  a.form->Show();
  EXPECT_TRUE(GetWindowLongA(a.form->GetHandle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  std::vector<std::string> got;
  int count = 0, px = 0;
  a.enhancer->OnFMDragDrop = [&](TObject*, int n, int x, int, TStrings* list) {
    count = n;
    px = x;
    for (int i = 0; i < list->GetCount(); ++i) got.push_back(list->Get(i));
  };
  // At 300 characters this name is longer than MAX_PATH. The event still counts it, so the count
  // is 3, but the list holds just the two other names, in upper case: a handler must loop over the
  // list and not up to the count.
  const std::string longName(300, 'z');
  const std::string names[] = {"c:\\pics\\a.bmp", longName, "d:\\b c.gif"};
  // The names follow the DROPFILES header, each ended by a zero, with one more zero closing the
  // list. Zeroed memory leaves fWide at 0, which marks the names as ANSI.
  std::string block;
  for (auto& n : names) block += n + '\0';
  block += '\0';
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + block.size());
  auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
  df->pFiles = sizeof(DROPFILES);
  df->pt = POINT{12, 34};
  std::memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), block.data(), block.size());
  GlobalUnlock(mem);
  SendMessageA(a.form->GetHandle(), WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(px, 12);
  EXPECT_EQ(got, (std::vector<std::string>{"C:\\PICS\\A.BMP", "D:\\B C.GIF"}));
  int moves = 0, sizes = 0;
  a.enhancer->OnMove = [&](TObject*) { ++moves; };
  a.enhancer->OnSize = [&](TObject*, int w, int, uint16_t) { sizes += w > 0; };
  a.form->SetBounds(60, 70, 320, 220);
  // One SetBounds may produce several move or size messages, so only a minimum is checked.
  EXPECT_GE(moves, 1);
  EXPECT_GE(sizes, 1);
  bool refuse = true;
  // Setting cancel refuses the move: the form asks for 90 and stays at the 60 of the previous
  // SetBounds.
  a.enhancer->OnMoving = [&](TObject*, int, int, bool& cancel) { cancel = refuse; };
  a.form->SetBounds(90, 95, 320, 220);
  EXPECT_EQ(a.form->GetLeft(), 60);
  a.enhancer->SetEnabled(false);
  a.enhancer->SetAcceptFiles(false);
  EXPECT_FALSE(GetWindowLongA(a.form->GetHandle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

TEST_F(FormEnhancerTest, PowerMessagesFireTheirOwnEvents) {
  Made a = MakeForm();
  a.form->Show();
  std::string fired;
  bool refuse = false;
  a.enhancer->OnAPMSuspendRequest = [&](TObject*, bool& cancel) { fired += "suspend "; cancel = refuse; };
  a.enhancer->OnAPMResume = [&](TObject*, bool&) { fired += "resume "; };
  a.enhancer->OnAPMCriticalResume = [&](TObject*, bool&) { fired += "critical "; };
  // A result of 0 means the answer is not checked; only the refused suspend request has a fixed
  // one, PWR_FAIL. Code 4 matches no event and must fire nothing. As the handlers append to one
  // string, a wrong or doubled event shows up as well as a missing one.
  struct {
    WPARAM code;
    bool refuse;
    const char* fired;
    LRESULT result;
  } cases[] = {
      {PWR_SUSPENDREQUEST, false, "suspend ", 0},
      {PWR_SUSPENDREQUEST, true, "suspend ", PWR_FAIL},
      {PWR_SUSPENDRESUME, false, "resume ", 0},
      {PWR_CRITICALRESUME, false, "critical ", 0},
      {4, false, "", 0},
  };
  for (auto& c : cases) {
    fired.clear();
    refuse = c.refuse;
    const LRESULT result = SendMessageA(a.form->GetHandle(), WM_POWER, c.code, 0);
    EXPECT_EQ(fired, c.fired) << c.code;
    if (c.result) {
      EXPECT_EQ(result, c.result) << c.code;
    }
  }
}

// The form counts as adapted after the show, yet a DesignPPI of 120 scales neither the panel nor
// the form when both were built in code.
TEST_F(FormEnhancerTest, ResolutionAdaptionLeavesCodeBuiltFormsAlone) {
  Made a = MakeForm({foAutoShow, foTryAdaptRes});
  a.enhancer->DesignPPI = 120;
  auto* panel = new TCustomControl(a.form.get());
  panel->SetParent(a.form.get());
  panel->SetBounds(10, 20, 100, 50);
  a.form->Show();
  EXPECT_TRUE(a.enhancer->GetAdapted());
  EXPECT_EQ(panel->GetLeft(), 10);
  EXPECT_EQ(panel->GetWidth(), 100);
  EXPECT_EQ(a.form->GetWidth(), 300);
  EXPECT_EQ(PLCFormPlacementToText(a.form->GetHandle()).substr(0, 8), "200,0,1,");
  EXPECT_EQ(a.enhancer->IniKey, "TestForm");
  // A new enhancer takes its key from the form's class name without the first letter, so TForm
  // would give Form. Being a local declared after the form, it is destroyed before its owner.
  TPLCForm fresh(a.form.get());
  EXPECT_EQ(fresh.IniKey, std::string(a.form->ClassName()).substr(1));
}

// ---- caption styler and background fill ----

TEST(FormStyler, CaptionMovesIntoTheStylerAndBack) {
  TForm form(nullptr);
  form.SetCaption("Pictures");
  auto* styler = new TPLCFormStyler(&form);
  // Without that option the styler takes over the text and leaves the window a single space, hence
  // the length of 1. Disabling the styler must hand the caption back to both the form and the
  // window.
  styler->Options = {fsCheckSystemGradient};  // without fsUseFormCaption
  styler->Loaded();
  form.Show();
  EXPECT_EQ(styler->GetCaption(), "Pictures");
  char buf[32] = {};
  SendMessageA(form.GetHandle(), WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, " ");
  EXPECT_EQ(SendMessageA(form.GetHandle(), WM_GETTEXTLENGTH, 0, 0), 1);
  styler->SetEnabled(false);
  EXPECT_EQ(form.GetCaption(), "Pictures");
  SendMessageA(form.GetHandle(), WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "Pictures");
}

TEST(FormStyler, PaintsItsCaptionAndOwnerDraws) {
  TForm form(nullptr);
  form.SetCaption("Styled");
  auto* styler = new TPLCFormStyler(&form);
  styler->Options = {fsUseFormCaption, fsDrawCaptionEvent};
  styler->PaintMode = pcOwnerDraw;
  int painted = 0, captions = 0;
  RECT area{};
  styler->OnPaint = [&](TObject*, TCanvas*, const RECT& r) { ++painted; area = r; };
  styler->OnCaptionPaint = [&](TObject*, TCanvas*, const RECT&) { ++captions; };
  styler->Loaded();
  form.Show();
  testsupport::PumpFor(50);
  // The direct call paints at once and reports whether the styler painted, which with pcNone is
  // false. Showing the form may already have painted, so the counters are checked only for a
  // minimum.
  EXPECT_TRUE(styler->PaintCaption());
  EXPECT_GE(painted, 1);
  EXPECT_GE(captions, 1);
  EXPECT_GT(area.right - area.left, 100);
  EXPECT_GT(area.bottom - area.top, 5);
  EXPECT_EQ(form.GetCaption(), "Styled");  // the form keeps its caption with fsUseFormCaption
  styler->PaintMode = pcNone;
  EXPECT_FALSE(styler->PaintCaption());
}

TEST(FormStyler, GradientStepsStayWithinAPalette) {
  TForm form(nullptr);
  auto* styler = new TPLCFormStyler(&form);
  styler->Options = {fsUseFormCaption};
  styler->Loaded();
  form.Show();
  // Values are brought into 1 to 256: 0 and -7 become 1, while 257 and 50000000 become 256.
  // Painting after each one shows that the resulting step count can be drawn with.
  struct { int set; int got; } cases[] = {{16, 16}, {256, 256}, {1, 1}, {0, 1}, {-7, 1}, {257, 256}, {50000000, 256}};
  for (auto& c : cases) {
    styler->SetColors(c.set);
    EXPECT_EQ(styler->GetColors(), c.got) << c.set;
    EXPECT_TRUE(styler->PaintCaption()) << c.set;
  }
}

namespace {

// A 24-bit memory DC for the erase messages.
struct MemoryCanvas {
  MemoryCanvas(int w, int h) {
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(w, h);
  }
  HDC DC() { return bmp.GetCanvas()->GetHandle(); }
  TColor At(int x, int y) { return bmp.GetCanvas()->GetPixels(x, y); }
  TBitmap bmp;
};

}  // namespace

// Sending WM_ERASEBKGND with a memory DC lets the test read back the pixels the fill drew; the
// answer 1 tells the system the background is done. The owner-draw handler runs after the default
// fill, so its red pixel remains on the teal.
TEST(FormFill, OwnerDrawAndTiledImage) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 150);
  form.SetColor(clTeal);
  auto* fill = new TPLCCustomFormFill(&form);
  fill->PaintMode = pcOwnerDraw;
  int painted = 0;
  fill->OnPaint = [&](TObject*, TCanvas* c, const RECT&) {
    ++painted;
    c->SetPixels(1, 1, clRed);
  };
  fill->Loaded();
  form.Show();
  MemoryCanvas mc(20, 20);
  EXPECT_EQ(SendMessageA(form.GetHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(mc.DC()), 0), 1);
  EXPECT_GE(painted, 1);
  EXPECT_EQ(mc.At(5, 5), clTeal);  // the default fill
  EXPECT_EQ(mc.At(1, 1), clRed);

  // The list is declared before the form that uses it, so it outlives the form and the background
  // component on it.
  TPLCBitmapList list(nullptr);
  auto* item = static_cast<TPLCBitmapListItem*>(list.Add());
  item->GetBitmap()->SetPixelFormat(pf24bit);
  item->GetBitmap()->SetSize(2, 2);
  TCanvas* c = item->GetBitmap()->GetCanvas();
  c->GetBrush()->SetColor(clBlue);
  c->FillRect(RECT{0, 0, 2, 2});
  c->SetPixels(0, 0, clYellow);
  TForm other(nullptr);
  other.SetBounds(0, 0, 200, 150);
  auto* back = new TPLCBack(&other);
  back->SetImageList(&list);
  back->Loaded();
  other.Show();
  MemoryCanvas tiles(8, 8);
  EXPECT_EQ(SendMessageA(other.GetHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(tiles.DC()), 0), 1);
  // The 2 x 2 tile is blue with yellow at (0, 0) and repeats from the origin: (2, 2) falls on tile
  // pixel (0, 0), and (3, 2) on (1, 0).
  EXPECT_EQ(tiles.At(0, 0), clYellow);
  EXPECT_EQ(tiles.At(2, 2), clYellow);
  EXPECT_EQ(tiles.At(3, 2), clBlue);
  back->SetImageList(nullptr);  // without an image the window erases as usual
  EXPECT_EQ(back->GetImageList(), nullptr);
}
