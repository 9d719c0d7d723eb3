// gui-test
// The main window: its menus merged with a document's, opening many files with bad ones among
// them, dropped files, screen capture, the hand-over poll and the single-instance guard.
#include "ViewerTest.h"
#include "support/about_probe.h"
#include "support/screen.h"
#include "components/plcformA.h"
#include "components/plcnwgui.h"
#include "framework/Hints.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "toolbars/TBEx.h"
#include "toolbars/TBExCtls.h"
#include "toolbars/TBExTlbr.h"
#include "viewer/LimitMe.h"
#include "viewer/Pref.h"
#include "framework/FormsVisual.h"

using namespace viewertest;
using testsupport::PumpUntil;
using testsupport::ScratchDir;

namespace {

// What one menu item must show. The strings are compared whole, so the ampersand of the access key
// and the trailing dots count. A shortcut of 0 expects none, an empty hint expects no hint.
struct MenuEntry {
  std::string caption;
  TShortCut shortcut;
  std::string hint;
};

// ASSERT_NE returns from this helper only, so a null item is reported with the expected caption
// and the calling test goes on with its next entry.
void ExpectEntry(TMenuItem* Item, const MenuEntry& E) {
  ASSERT_NE(Item, nullptr) << E.caption;
  EXPECT_EQ(Item->GetCaption(), E.caption);
  EXPECT_EQ(Item->GetShortCut(), E.shortcut) << E.caption;
  EXPECT_EQ(Item->GetHint(), E.hint) << E.caption;
}

// Pumps messages until a document carries exactly this caption. Work that runs from timers or
// posted messages gets its turn only while the pump runs, so the list is read afresh on each
// round. Returns null when the time runs out.
TEditForm* WaitForDocument(const std::string& Caption, unsigned Ms = 5000) {
  TEditForm* found = nullptr;
  PumpUntil([&] {
    for (TEditForm* d : Documents())
      if (d->GetCaption() == Caption) found = d;
    return found != nullptr;
  }, Ms);
  return found;
}

// A window of the test painted in four coloured quarters in the middle of the main window's place,
// under it: a shot shows it only when the main window is out of the way.
class TCaptureTarget {
public:
  // In the order top left, top right, bottom left, bottom right. Proc paints by this order and
  // Probes lists its points in it, so all three must change together.
  static constexpr TRGB Colors[4] = {PGRGB(200, 30, 40), PGRGB(30, 190, 60), PGRGB(40, 60, 210), PGRGB(230, 220, 20)};

  // Needs a main window that already has its handle and its final place, because the position is
  // worked out once, here.
  TCaptureTarget() {
    // A window class name can be registered only once in a process, so the static runs this for
    // the first target and later targets reuse the atom.
    static const ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "PelmorCaptureTarget";
      return RegisterClassA(&wc);
    }();
    RECT frame;
    GetWindowRect(FrameForm->GetHandle(), &frame);
    // Takes the centre of the visible part of the frame. A maximized frame may reach past the
    // screen: from -8 to 1928 on a screen 1920 wide it is cut to 0 and 1920, so cx is 960 and the
    // window spans 880 to 1040.
    const int cx = (std::max<LONG>(frame.left, 0) + std::min<LONG>(frame.right, GetSystemMetrics(SM_CXSCREEN))) / 2;
    const int cy = (std::max<LONG>(frame.top, 0) + std::min<LONG>(frame.bottom, GetSystemMetrics(SM_CYSCREEN))) / 2;
    Rect = RECT{cx - 80, cy - 50, cx + 80, cy + 50};
    // A window that took the activation would disturb the main window, so both the extended style
    // and SW_SHOWNOACTIVATE hold it back. The size of 160 by 100 has to match Rect, from which the
    // probe points come.
    Wnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, MAKEINTATOM(atom), "", WS_POPUP, Rect.left, Rect.top,
                          160, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(Wnd, SW_SHOWNOACTIVATE);
  }
  ~TCaptureTarget() { DestroyWindow(Wnd); }

  // Waits until the window shows on screen, then brings the main window back over it and waits
  // until it is hidden.
  bool CoveredByTheFrame() const {
    // Seeing the colours first proves that the window is painted and readable on screen. Without
    // this step, a window that never appeared would pass for one that is covered.
    if (!PumpUntil([this] { return OnScreen(); })) return false;
    // The flags make the zero position and size ignored; only the order of the windows changes.
    SetWindowPos(FrameForm->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(FrameForm->GetHandle());
    return PumpUntil([this] { return !OnScreen(); });
  }

  // The centre of each quarter, in screen coordinates.
  std::vector<POINT> Probes() const {
    // For the 160 by 100 window w is 80 and h is 50, so the points lie 40 or 120 pixels from the
    // left and 25 or 75 from the top. That keeps them well away from the edges between quarters.
    const int w = (Rect.right - Rect.left) / 2, h = (Rect.bottom - Rect.top) / 2;
    return {{Rect.left + w / 2, Rect.top + h / 2}, {Rect.left + w + w / 2, Rect.top + h / 2},
            {Rect.left + w / 2, Rect.top + h + h / 2}, {Rect.left + w + w / 2, Rect.top + h + h / 2}};
  }

  // Whether Color(x, y) shows all four quarters at their places.
  template <class TColorAt>
  bool Shown(TColorAt ColorAt) const {
    // ColorAt takes screen coordinates and returns a colour, so the same comparison serves the
    // live screen and a captured picture. A single point that is off makes the result false.
    const auto probes = Probes();
    for (size_t i = 0; i < probes.size(); ++i) {
      const TRGB c = ColorAt(probes[i].x, probes[i].y), e = Colors[i];
      // Each channel may differ by up to 8, which leaves room for small colour changes on the way
      // through the screen: a red of 200 accepts 192 to 208. The four colours lie much further
      // apart than that, so no quarter can pass for another.
      if (std::abs(PGRed(c) - PGRed(e)) > 8 || std::abs(PGGreen(c) - PGGreen(e)) > 8 ||
          std::abs(PGBlue(c) - PGBlue(e)) > 8)
        return false;
    }
    return true;
  }
  bool OnScreen() const {
    return Shown([](int X, int Y) {
      // The right and bottom edges of a RECT are exclusive, so this covers exactly one pixel.
      RECT r{X, Y, X + 1, Y + 1};
      // The pixel holds red in bits 16 to 23, green in 8 to 15 and blue in the lowest 8: 0xC81E28
      // gives 200, 30, 40, the first quarter's colour.
      const unsigned p = testsupport::ScreenPixels(r).at(0);
      return PGRGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
    });
  }
  // Uses screen coordinates directly as picture coordinates, which fits only a shot of the whole
  // screen starting at its top left corner. A null shot gives false.
  bool In(TPixelGraphic* Shot) const {
    return Shot && Shown([Shot](int X, int Y) { return Pixel(Shot, X, Y); });
  }

private:
  static LRESULT CALLBACK Proc(HWND W, UINT M, WPARAM P, LPARAM L) {
    // Everything but painting goes to the default handler. BeginPaint below also marks the area as
    // valid; without it Windows would keep sending WM_PAINT.
    if (M != WM_PAINT) return DefWindowProcA(W, M, P, L);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(W, &ps);
    RECT c;
    GetClientRect(W, &c);
    for (int i = 0; i < 4; ++i) {
      // The column is i % 2 and the row i / 2. For i = 2 in a client area of 160 by 100 this gives
      // left 0, top 50, right 80, bottom 100: the bottom left quarter.
      RECT q{i % 2 ? c.right / 2 : 0, i / 2 ? c.bottom / 2 : 0, i % 2 ? c.right : c.right / 2,
             i / 2 ? c.bottom : c.bottom / 2};
      HBRUSH b = CreateSolidBrush(RGB(PGRed(Colors[i]), PGGreen(Colors[i]), PGBlue(Colors[i])));
      FillRect(dc, &q, b);
      // FillRect takes the brush as an argument and never selects it into the device context, so
      // it can be deleted at once.
      DeleteObject(b);
    }
    EndPaint(W, &ps);
    return 0;
  }

  // In screen coordinates, set before the window is created. The window is not moved afterwards,
  // so the probe points stay right.
  RECT Rect{};
  HWND Wnd = nullptr;
};

}  // namespace

TEST(FrameForm, MenusOfTheFrameAndOfAnActiveDocumentMerge) {
  Reset reset;
  ExpectEntry(FrameForm->Open1, {"&Open...", TShortCut(scCtrl | 'O'), "Open an Image File"});
  ExpectEntry(FrameForm->Tandrel1, {"Tandrel...", VK_F9, ""});
  ExpectEntry(FrameForm->AcquireImage1, {"Acquire Image...", 0, "Acquire Image from TWAIN Compatible Device..."});
  ExpectEntry(FrameForm->SelectSource1, {"Select Source...", 0, "Select TWAIN Source..."});
  ExpectEntry(FrameForm->Preferences1, {"Preferences...", 0, "Select Preferences..."});
  ExpectEntry(FrameForm->Exit1, {"E&xit", 0, "Exit Pelmora"});
  ExpectEntry(FrameForm->Paste1, {"&Paste", TShortCut(scCtrl | 'V'), "Paste from Clipboard..."});
  ExpectEntry(FrameForm->CaptureScreen1, {"Capture Screen...", 0, "Do a Screen Shot..."});
  ExpectEntry(FrameForm->Tile1, {"&Tile", 0, "Tile Windows"});
  ExpectEntry(FrameForm->UsingHarwendImageViewer1, {"Using Pelmora...", VK_F1, "Help Using Pelmora"});
  ExpectEntry(FrameForm->About1, {"About...", 0, "About Pelmora"});

  // Collects the top-level captions in the order shown, after any merging, so one comparison
  // covers both which menus are there and their order.
  auto captions = [] {
    std::vector<std::string> list;
    for (TMenuItem* i : FrameForm->MainMenu1->ShownItems()) list.push_back(i->GetCaption());
    return list;
  };
  EXPECT_EQ(captions(), (std::vector<std::string>{"&File", "&Edit", "Image", "&Window", "Help"}));
  auto image = Pattern(3, 3);
  TEditForm* d = DocumentWith(image.get());
  // The merged menu depends on which document is active, so the captions are read only once the
  // new window has become the active one.
  ASSERT_TRUE(PumpUntil([&] { return FrameForm->ActiveDocument() == d; }));
  EXPECT_EQ(captions(), (std::vector<std::string>{"&File", "&Edit", "&View", "Image", "&Window", "Help"}));
  auto shown = FrameForm->MainMenu1->ShownItems();
  // The captions alone cannot tell whose menu is shown, since the bar has &File and Image with and
  // without a document. Comparing the items themselves proves that the document's menus took the
  // places of the frame's. Image is at index 3 because &View now comes before it.
  EXPECT_EQ(shown[0], d->File1);
  EXPECT_EQ(shown[3], d->Image2);
  ExpectEntry(d->Open1, {"&Open", TShortCut(scCtrl | 'O'), "Open Image File"});
  ExpectEntry(d->SaveAs1, {"Save As...", TShortCut(scCtrl | 'S'), ""});
  ExpectEntry(d->Delete1, {"Delete...", TShortCut(scCtrl | 'D'), "Delete Current Image File from Disk"});
  ExpectEntry(d->Print1, {"&Print", TShortCut(scCtrl | 'P'), "Print Image"});
  ExpectEntry(d->Undo1, {"Undo", TShortCut(scCtrl | 'Z'), ""});
  ExpectEntry(d->FittoWindow1, {"&Fit to Window", TShortCut(scCtrl | 'F'), "Fit Image to Window"});
  ExpectEntry(d->Rotate1, {"Rotate...", TShortCut(scCtrl | 'R'), ""});
  ExpectEntry(d->Screen1, {"&Capture Screen...", 0, "Do Screen Shot..."});
  Discard(d);
  // Closing the last document must take its menus out again and bring the frame's own back.
  EXPECT_EQ(captions(), (std::vector<std::string>{"&File", "&Edit", "Image", "&Window", "Help"}));
}

TEST(FrameForm, RecentFileEntriesFollowTheRegistryAndHideWhenEmpty) {
  Reset reset;
  // The first stored name is empty and the second is not: the second entry must keep its own slot
  // and not move up into the gap.
  WriteMRU({"", "C:\\b.bmp", "", "", ""});
  FrameForm->FormActivate(nullptr);
  EXPECT_FALSE(FrameForm->N2_6[0]->GetVisible());
  EXPECT_FALSE(FrameForm->N9->GetVisible());
  EXPECT_TRUE(FrameForm->N2_6[1]->GetVisible());
  EXPECT_EQ(FrameForm->N2_6[1]->GetCaption(), "C:\\b.bmp");
  // The shorter list must also hide the second entry, which was visible a moment ago.
  WriteMRU({"C:\\a.bmp"});
  FrameForm->FormActivate(nullptr);
  EXPECT_TRUE(FrameForm->N9->GetVisible());
  EXPECT_EQ(FrameForm->N2_6[0]->GetCaption(), "C:\\a.bmp");
  EXPECT_FALSE(FrameForm->N2_6[1]->GetVisible());
}

// Five samples give five whole files and ten bad ones. Each whole file stands between two bad ones
// in the list, so a load error that ended the loop or leaked into the next file would cost a good
// document.
TEST(FrameForm, OpeningGoodAndBadFilesShowsEachErrorAndOpensTheRest) {
  Reset reset;
  ScratchDir dir;
  std::vector<std::string> files, good;
  int bad = 0;
  for (const char* sample : {"bmp-grad-24.bmp", "png-grad-gen24.png", "jpeg-grad-q90.jpg", "gif-grad-plain.gif",
                             "pcx-grad-24.pcx"}) {
    const std::string bytes = testsupport::ReadFileBytes(testsupport::SamplePath(sample));
    const std::string ext = ExtractFileExt(sample);
    const std::string whole = dir.File(std::string("good-") + sample);
    testsupport::WriteFileBytes(whole, bytes);
    good.push_back(whole);
    // Cut after the signature, and the signature and header garbled.
    testsupport::WriteFileBytes(dir.File(std::string("cut-") + sample), bytes.substr(0, 20));
    std::string garbled = bytes;
    // Overwrites up to 24 bytes with values that depend only on the position (A5, A4, A7 and so
    // on), so nothing of the original signature is left. The second condition guards a file
    // shorter than that.
    for (size_t i = 0; i < 24 && i < garbled.size(); ++i) garbled[i] = char(0xA5 ^ i);
    testsupport::WriteFileBytes(dir.File(std::string("garbled-") + sample), garbled);
    files.push_back(dir.File(std::string("cut-") + sample));
    files.push_back(whole);
    files.push_back(dir.File(std::string("garbled-") + sample));
    bad += 2;
  }
  // One answer for each bad file, the highest number of boxes that may come up.
  for (int i = 0; i < bad; ++i) Answers.push_back(IDOK);
  // The library's own warning on a cut file names it and is answered with Cancel, which ends
  // that load without a second box.
  std::vector<std::string> warnings;
  // The hook is global and the replacement refers to a local list, so the old function has to be
  // back before the test ends.
  auto quiet = PGMessageBoxFunc;
  PGMessageBoxFunc = [&](const std::string& Text, const std::string&, UINT) {
    warnings.push_back(Text);
    return IDCANCEL;
  };
  FrameForm->OpenFiles(files);
  PGMessageBoxFunc = quiet;
  EXPECT_LE(warnings.size(), 1u);
  // Every bad file is reported exactly once, by the program's box or by the library's warning.
  // With ten bad files and one warning, nine boxes must have come up.
  EXPECT_EQ(Boxes.size() + warnings.size(), size_t(bad));
  // rfind with position 0 can match only at the very start, so this checks for a prefix. The
  // message must begin with the file's name, without its folder.
  for (const std::string& w : warnings) EXPECT_EQ(w.rfind("cut-", 0), 0u) << w;
  for (const std::string& b : Boxes) EXPECT_TRUE(b.rfind("cut-", 0) == 0 || b.rfind("garbled-", 0) == 0) << b;
  EXPECT_EQ(FrameForm->GetStatus(0), "");
  int shown = 0;
  // A window for a bad file is tolerated only when it holds no picture at all; a half-loaded image
  // would fail here.
  for (TEditForm* d : Documents()) {
    const bool isGood = std::find(good.begin(), good.end(), d->GetCaption()) != good.end();
    if (isGood) {
      ++shown;
      EXPECT_GT(d->Image1->GetImageWidth(), 0) << d->GetCaption();
    } else {
      EXPECT_EQ(d->Image1->GetImageWidth(), 0) << d->GetCaption();
      EXPECT_EQ(d->Picture(), nullptr) << d->GetCaption();
    }
  }
  // Each whole file must have opened once, so a missing document and a doubled one both change the
  // count.
  EXPECT_EQ(shown, int(good.size()));
  // The viewer goes on: another file opens afterwards.
  FrameForm->OpenFiles({good[0]});
  EXPECT_EQ(FrameForm->ActiveDocument()->GetCaption(), good[0]);
}

TEST(FrameForm, DroppedFilesOpenByTheirRealExtension) {
  Reset reset;
  ScratchDir dir;
  auto image = Pattern(3, 3);
  struct Case {
    std::string name;
    bool opens;
  };
  // A full path of 258 characters: longer than 255, still within the system's limit.
  const std::string longName = std::string(258 - dir.Path().size() - 9, 'n') + ".bmp";
  // Upper case must not matter, and only the last extension counts: x.bmp.txt is refused although
  // .bmp occurs in it.
  const std::vector<Case> cases = {{"photo.bmp", true},  {"IMAGE.JPEG", true},    {"x.pbm", true},
                                   {"x.bmp.txt", false}, {"scan.DCX", false},     {"noext", false},
                                   {"a.tiff", true},     {"sub\\" + longName, true}};
  CreateDir(dir.File("sub"));
  std::vector<std::string> files;
  for (const Case& c : cases) {
    const std::string path = dir.File(c.name);
    // Every file holds a good bitmap: only the name decides.
    image->SaveToFile(dir.File("tmp.bmp"));
    CopyFileA(dir.File("tmp.bmp").c_str(), path.c_str(), FALSE);
    files.push_back(path);
  }
  ASSERT_EQ(files.back().size(), 258u);
  for (size_t i = 0; i < cases.size(); ++i) Answers.push_back(IDOK);  // a name a reader refuses by content
  FrameForm->DropFiles(files);
  for (size_t i = 0; i < cases.size(); ++i) {
    bool open = false;
    // Files and cases run in parallel by index, and a document is found by its full path, which is
    // its caption.
    for (TEditForm* d : Documents()) open |= d->GetCaption() == files[i];
    EXPECT_EQ(open, cases[i].opens) << cases[i].name;
  }
  // The order matters: the long file has to go before its folder, because RemoveDirectoryA fails
  // on a folder that is not empty.
  CloseAllDocuments();
  DeleteFile(files.back());
  RemoveDirectoryA(dir.File("sub").c_str());
}

TEST(FrameForm, ImmediateCaptureShowsTheScreenWithoutTheFrameAndShowsTheFrameAgain) {
  Reset reset;
  // Choice 0 captures at once, without waiting for a key, and CheckBox3 asks for the frame to be
  // out of the way meanwhile.
  PrefFrm->SetActivateUsing(0);
  PrefFrm->CheckBox3->SetChecked(true);
  TCaptureTarget target;
  ASSERT_TRUE(target.CoveredByTheFrame()) << "the main window does not cover the test's window";
  // The click hides the frame and returns before there is a shot. The capture itself follows while
  // messages are pumped, which is why the frame is checked as hidden here and the document is
  // waited for.
  FrameForm->CaptureScreen1Click(nullptr);
  EXPECT_FALSE(IsWindowVisible(FrameForm->GetHandle()));
  ASSERT_TRUE(PumpUntil([] { return Documents().size() == 1; }));
  TEditForm* d = Documents()[0];
  EXPECT_EQ(d->Image1->GetImageWidth(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(d->Image1->GetImageHeight(), GetSystemMetrics(SM_CYSCREEN));
  // The frame was proved to cover these colours before the click, so finding them in the shot
  // means that the frame had really left the screen when it was taken.
  EXPECT_TRUE(target.In(d->Picture())) << "the shot does not show the window under the hidden frame";
  EXPECT_TRUE(d->GetCaption().rfind("Untitled", 0) == 0);
  EXPECT_TRUE(IsWindowVisible(FrameForm->GetHandle()));
  EXPECT_FALSE(FrameForm->CapturePending());
}

TEST(FrameForm, ACaptureStartedInADocumentSurvivesThatDocumentClosing) {
  Reset reset;
  PrefFrm->SetActivateUsing(0);
  PrefFrm->CheckBox3->SetChecked(false);
  TCaptureTarget target;
  ASSERT_TRUE(target.CoveredByTheFrame()) << "the main window does not cover the test's window";
  auto image = Pattern(3, 3);
  TEditForm* d = DocumentWith(image.get());
  // The document is gone before any message is pumped, so the pending capture must not depend on
  // the window that asked for it.
  d->Screen1Click(nullptr);
  Discard(d);
  // The starting document is already closed, so the one document counted here can only be the
  // shot.
  ASSERT_TRUE(PumpUntil([] { return Documents().size() == 1 && !FrameForm->CapturePending(); }));
  EXPECT_EQ(Documents()[0]->Image1->GetImageWidth(), GetSystemMetrics(SM_CXSCREEN));
  // Not to be hidden: the frame is in the shot, over the test's window.
  EXPECT_FALSE(target.In(Documents()[0]->Picture()));
  // The preferences form is shared by the tests, so the default is put back for the ones that
  // follow.
  PrefFrm->CheckBox3->SetChecked(true);
}

// Whether another window can take a key combination now (it is free system-wide); it lets go again.
static bool KeyIsFree(UINT Key) {
  // RegisterHotKey fails when any window holds the combination, one of this process included, so
  // this also sees the keys the program itself has armed. The window exists only to own the trial
  // key.
  HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // The modifiers are 0, so this asks about the plain key. The id 91 only has to be unique within
  // this window.
  const bool taken = RegisterHotKey(w, 91, 0, Key) != 0;
  if (taken) UnregisterHotKey(w, 91);
  DestroyWindow(w);
  return taken;
}

TEST(FrameForm, HotKeyCaptureArmsTheChosenKeyCapturesTheScreenOnItsPressAndDisarmsAllFour) {
  Reset reset;
  PrefFrm->SetActivateUsing(1);
  PrefFrm->SetHotKey(1);  // F10
  PrefFrm->CheckBox3->SetChecked(true);
  auto image = Pattern(3, 3);
  TEditForm* d = DocumentWith(image.get());
  // Armed from a document window: plain F10, as the preferences offer, not Ctrl+F10.
  d->Screen1Click(nullptr);
  // The armed key is given by its index in the list of four, so 1 means the same as the choice set
  // above.
  EXPECT_EQ(FrameForm->ArmedHotKey(), 1);
  TPLCGlobalHotKey* f10 = FrameForm->PLCGlobalHotKeys[1];
  EXPECT_EQ(f10->GetHotKey(), TShortCut(VK_F10));
  EXPECT_TRUE(f10->GetRegistered());
  EXPECT_FALSE(KeyIsFree(VK_F10));
  EXPECT_TRUE(KeyIsFree(VK_F12));
  // Asking again keeps the one key armed.
  FrameForm->CaptureScreen1Click(nullptr);
  EXPECT_EQ(FrameForm->ArmedHotKey(), 1);
  // Half a second is time enough for a capture that wrongly started at once to show up as a second
  // document.
  testsupport::PumpFor(500);
  EXPECT_EQ(Documents().size(), 1u);  // nothing captured before the key

  TCaptureTarget target;
  ASSERT_TRUE(target.CoveredByTheFrame()) << "the main window does not cover the test's window";
  SetForegroundWindow(FrameForm->GetHandle());
  ASSERT_TRUE(PumpUntil([] { return GetForegroundWindow() == FrameForm->GetHandle(); }));
  ASSERT_TRUE(testsupport::PressKey(VK_F10));
  ASSERT_TRUE(PumpUntil([] { return Documents().size() == 2 && !FrameForm->CapturePending(); }));
  // Makes no assumption about the order of the list: the shot is whichever document is not the
  // first one.
  TEditForm* shot = Documents()[0] == d ? Documents()[1] : Documents()[0];
  EXPECT_EQ(shot->Image1->GetImageWidth(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(shot->Image1->GetImageHeight(), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_TRUE(target.In(shot->Picture())) << "the shot does not show the window under the hidden frame";
  EXPECT_TRUE(IsWindowVisible(FrameForm->GetHandle()));
  // An index of -1 means that no key is armed. The loop then checks each of the four components,
  // and KeyIsFree asks the system itself.
  EXPECT_EQ(FrameForm->ArmedHotKey(), -1);
  for (TPLCGlobalHotKey* key : FrameForm->PLCGlobalHotKeys) EXPECT_FALSE(key->GetRegistered());
  EXPECT_TRUE(KeyIsFree(VK_F10));
  PrefFrm->SetActivateUsing(0);
  PrefFrm->SetHotKey(3);
}

TEST(FrameForm, AToolbarButtonsTipShowsItsShortHintAndTheStatusBarItsLongOne) {
  Reset reset;
  TToolbarEx* bar = FrameForm->ToolbarEx1;
  // Puts the bar at a known dock, so that it is on screen and its buttons can be pointed at.
  FrameForm->DockToolbar(1);
  ASSERT_TRUE(PumpUntil([&] { return bar->HandleAllocated() && IsWindowVisible(bar->GetHandle()); }));
  SetForegroundWindow(FrameForm->GetHandle());
  // Moves the real mouse to the middle of the control. The size is passed in because for the form
  // it is the client area that counts, while for a button it is the whole control.
  auto moveOnto = [](TControl* C, int Width, int Height) {
    const POINT p = C->ClientToScreen(POINT{Width / 2, Height / 2});
    ASSERT_TRUE(testsupport::MoveMouseTo(p.x, p.y));
  };
  // This button's hint has two parts split by a bar sign: the part before it goes to the tip and
  // the part after it to the status bar. Both are waited for, since they appear only as messages
  // are handled.
  moveOnto(FrameForm->CMBtn9, FrameForm->CMBtn9->GetWidth(), FrameForm->CMBtn9->GetHeight());
  ASSERT_TRUE(PumpUntil([] { return FrameForm->GetStatus(0) == "Acquire an Image from a TWAIN Compatible Device..."; }))
      << FrameForm->GetStatus(0);
  ASSERT_TRUE(PumpUntil([] { return ShownHint() == "Acquire Image from TWAIN Device..."; })) << ShownHint();
  // A hint of one part is both.
  moveOnto(FrameForm->CMBtn1, FrameForm->CMBtn1->GetWidth(), FrameForm->CMBtn1->GetHeight());
  ASSERT_TRUE(PumpUntil([] { return ShownHint() == "Open Image File..."; })) << ShownHint();
  EXPECT_EQ(FrameForm->GetStatus(0), "Open Image File...");
  // The middle of the main window lies off the buttons, so the tip has to go away.
  moveOnto(FrameForm, FrameForm->GetClientWidth(), FrameForm->GetClientHeight());
  EXPECT_TRUE(PumpUntil([] { return ShownHint().empty(); }));
}

TEST(FrameForm, HandOverOpensTheTrimmedNameAndClearsTheValue) {
  Reset reset;
  ScratchDir dir;
  auto image = Pattern(3, 3);
  const std::string path = dir.File("my picture.bmp");
  image->SaveToFile(path);
  // The test only writes the value and then pumps; the program's own timer has to find it. The
  // space and line end after the name must be trimmed, while the space inside it has to stay.
  WriteViewerString("ToOpen", path + " \r\n");
  TEditForm* d = WaitForDocument(path, 3000);
  ASSERT_NE(d, nullptr);
  // The emptied value is the sign that the name was taken.
  EXPECT_EQ(ReadViewerString("ToOpen"), "");
  EXPECT_EQ(d->Image1->GetImageWidth(), 3);
}

TEST(FrameForm, HandOverWaitsWhileAModalDialogIsUp) {
  Reset reset;
  WriteViewerString("ToOpen", "C:\\waiting.bmp ");
  // A modal dialog disables the frame: the value is taken, so later starts need not wait, but
  // the file waits for the dialog to end.
  EnableWindow(FrameForm->GetHandle(), FALSE);
  // Calling the timer's handler directly makes the moment certain, with no waiting for a tick.
  FrameForm->Timer2Timer(nullptr);
  EXPECT_EQ(ReadViewerString("ToOpen"), "");
  EXPECT_TRUE(Documents().empty());
  EnableWindow(FrameForm->GetHandle(), TRUE);
  Answers.push_back(IDOK);
  // The value is already empty at this second tick, so the name can come only from what the
  // program kept in memory since the first.
  FrameForm->Timer2Timer(nullptr);
  EXPECT_EQ(ReadViewerString("ToOpen"), "");
  // A name that is no file is named, and no window opens.
  EXPECT_TRUE(Documents().empty());
  // Exactly one box in all: the tick with the frame disabled must not have reported anything.
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].rfind("waiting.bmp: ", 0), 0u) << Boxes[0];
}

TEST(FrameForm, AFileThatGivesNoImageIsNamedWithTheReasonAndOpensNoWindow) {
  Reset reset;
  ScratchDir dir;
  CreateDirectoryA(dir.File("folder.bmp").c_str(), nullptr);
  // Images of no pixels, as their readers take them.
  testsupport::WriteFileBytes(dir.File("empty.pgm"), "P5\n0 0\n255\n");
  // The braces set all fields to zero, and width and height stay that way. The pixel offset equals
  // the file size, 14 + 40 = 54 bytes, so the headers are complete and no pixel data follows.
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  fh.bfType = 0x4D42;
  fh.bfSize = sizeof fh + sizeof ih;
  fh.bfOffBits = sizeof fh + sizeof ih;
  ih.biSize = sizeof ih;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  testsupport::WriteFileBytes(dir.File("empty.bmp"), std::string(reinterpret_cast<const char*>(&fh), sizeof fh) +
                                                         std::string(reinterpret_cast<const char*>(&ih), sizeof ih));
  const std::string names[] = {"missing.bmp", "folder.bmp", "empty.pgm", "empty.bmp"};
  // Through the open dialog's path, a recent-file entry and a hand-over alike.
  const std::vector<std::function<void(const std::string&)>> ways = {
      [](const std::string& F) { FrameForm->OpenFiles({F}); },
      [](const std::string& F) {
        FrameForm->N2_6[0]->SetCaption(F);
        FrameForm->N2Click(0);
      },
      [](const std::string& F) {
        WriteViewerString("ToOpen", F);
        FrameForm->Timer2Timer(nullptr);
      },
  };
  // Three ways times four names make twelve runs; the trace names the one that fails.
  for (size_t way = 0; way < ways.size(); ++way)
    for (const std::string& name : names) {
      SCOPED_TRACE(name + " way " + std::to_string(way));
      // The count of boxes below is meant for one run, so the earlier ones are cleared first.
      Boxes.clear();
      Answers.push_back(IDOK);
      ways[way](dir.File(name));
      EXPECT_TRUE(Documents().empty());
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0].rfind(name + ": ", 0), 0u) << Boxes[0];
      // The 2 counts the colon and the space. For empty.bmp the prefix takes 11 characters, so
      // anything longer carries a reason.
      EXPECT_GT(Boxes[0].size(), name.size() + 2) << "no reason given";
      CloseAllDocuments();
    }
  RemoveDirectoryA(dir.File("folder.bmp").c_str());
}

TEST(FrameForm, TheSemaphoreMarksTheFirstInstanceOnly) {
  // The semaphore's name is visible to other processes, so the process id keeps a second test run
  // at the same time from being taken for the first instance.
  const std::string name = "PelmoraGuard" + std::to_string(GetCurrentProcessId());
  TLimitMe first(nullptr), second(nullptr);
  // The order decides the outcome: the object that is given the name first counts as the first
  // instance.
  first.SetBija(name);
  second.SetBija(name);
  EXPECT_EQ(first.GetBija(), name);
  EXPECT_TRUE(first.GetTerminate());
  bool called = false;
  second.BeforeTerminate = [&](TObject*) { called = true; };
  // Ending the program is on by default, as the first object shows, so it has to be switched off
  // before DoIExist finds the other instance.
  second.SetTerminate(false);
  EXPECT_FALSE(first.DoIExist());
  EXPECT_TRUE(second.DoIExist());
  EXPECT_FALSE(called);  // told not to end itself
  TLimitMe defaults(nullptr);
  EXPECT_EQ(defaults.GetBija(), "Aum");
}

TEST(FrameForm, PreferencesStartWithTheirDefaultsAndCancelRestoresTheStoredValues) {
  Reset reset;
  // With nothing stored, the load that follows must leave every control at its default.
  DeleteScratchKey();
  PrefFrm->LoadSettings();
  EXPECT_FALSE(PrefFrm->CheckBox1->GetChecked());
  EXPECT_TRUE(PrefFrm->CheckBox4->GetChecked());
  EXPECT_EQ(PrefFrm->ActivateUsing(), 0);
  EXPECT_EQ(PrefFrm->HotKey(), 3);
  EXPECT_TRUE(PrefFrm->CheckBox3->GetChecked());
  PrefFrm->CheckBox1->SetChecked(true);
  PrefFrm->DkOkButton1Click(nullptr);
  // OK stores the settings that were not touched as well as the changed one, each as text, with 1
  // for a ticked box.
  EXPECT_EQ(ReadViewerString("AutoSizeLI"), "1");
  EXPECT_EQ(ReadViewerString("AddToMRUDocsSM"), "1");
  EXPECT_EQ(ReadViewerString("HotKey"), "3");
  // Cancel must go back to what was last stored, not to the defaults: CheckBox1 returns to ticked,
  // although its default is off.
  PrefFrm->CheckBox1->SetChecked(false);
  PrefFrm->RadioGroup2->SetItemIndex(0);
  PrefFrm->DkCancelButton1Click(nullptr);
  EXPECT_TRUE(PrefFrm->CheckBox1->GetChecked());
  EXPECT_EQ(PrefFrm->HotKey(), 3);
  // Leaves the default behind in both the control and the registry.
  PrefFrm->CheckBox1->SetChecked(false);
  PrefFrm->SaveSettings();
}

TEST(FrameForm, PreferencesStoredAsIntegersByAnEarlierViewerStillLoad) {
  Reset reset;
  DeleteScratchKey();
  // Each number is the opposite of, or differs from, the value put back at the end of the test, so
  // a load that passed over integers would show in every control.
  for (auto [name, value] : std::vector<std::pair<const char*, int>>{
           {"AutoSizeLI", 1}, {"Update", 1}, {"ActivateUsing", 1}, {"HotKey", 1}, {"MinimizeOnCapture", 0},
           {"AddToMRUDocsSM", 0}})
    WriteViewerInteger(name, value);
  PrefFrm->LoadSettings();
  EXPECT_TRUE(PrefFrm->CheckBox1->GetChecked());
  EXPECT_TRUE(PrefFrm->CheckBox2->GetChecked());
  EXPECT_EQ(PrefFrm->ActivateUsing(), 1);
  EXPECT_EQ(PrefFrm->HotKey(), 1);
  EXPECT_FALSE(PrefFrm->CheckBox3->GetChecked());
  EXPECT_FALSE(PrefFrm->CheckBox4->GetChecked());
  // From now on they are kept as the text the dialog writes.
  EXPECT_EQ(ReadViewerString("HotKey"), "1");
  EXPECT_EQ(ReadViewerString("MinimizeOnCapture"), "0");
  // An index out of the list's range is clamped, a text that is no number keeps the control.
  WriteViewerString("HotKey", "9");
  WriteViewerString("ActivateUsing", "x");
  PrefFrm->LoadSettings();
  EXPECT_EQ(PrefFrm->HotKey(), 3);
  EXPECT_EQ(PrefFrm->ActivateUsing(), 1);
  DeleteScratchKey();
  PrefFrm->SetActivateUsing(0);
  PrefFrm->SetHotKey(3);
  PrefFrm->CheckBox1->SetChecked(false);
  PrefFrm->CheckBox2->SetChecked(false);
  PrefFrm->CheckBox3->SetChecked(true);
  PrefFrm->CheckBox4->SetChecked(true);
}

TEST(FrameForm, ThePlacementStaysUnderTheStartUpTitleWhateverTheCaption) {
  Reset reset;
  ScratchDir dir;
  const std::string path = dir.File("shown.bmp");
  Pattern(3, 3)->SaveToFile(path);
  FrameForm->OpenFiles({path});
  FrameForm->ActiveDocument()->SetWindowState(wsMaximized);
  // Called directly so that the title has changed for certain before the placement is saved.
  FrameForm->Timer1Timer(nullptr);  // the title follows the caption, which names the file now
  const std::string title = Application->GetTitle();
  FrameForm->PLCForm1->SaveState();
  TRegistry user;
  user.SetRootKey(HKEY_CURRENT_USER);
  // The placement has to be under the fixed start-up name, so the next start finds it whichever
  // file was open.
  EXPECT_TRUE(user.OpenKeyReadOnly("\\Software\\" + ViewerSemaphoreName + "\\Common"));
  EXPECT_TRUE(user.ValueExists("FrameForm"));
  user.CloseKey();
  // Were the title still the start-up one, the check below would look for the very key that must
  // exist.
  ASSERT_NE(title, ViewerSemaphoreName);
  EXPECT_FALSE(user.KeyExists("\\Software\\" + title));
  // The application object outlives this test, so its title is put back.
  Application->SetTitle(ViewerSemaphoreName);
}

TEST(FrameForm, TheToolbarShowsItsThirteenButtonsAndKeepsItsDockInTheRegistry) {
  Reset reset;
  TToolbarEx* bar = FrameForm->ToolbarEx1;
  ASSERT_TRUE(PumpUntil([&] { return bar->HandleAllocated() && IsWindowVisible(bar->GetHandle()); }))
      << "visible " << bar->GetVisible() << " docked " << bar->GetDocked() << " bounds " << bar->GetLeft() << ","
      << bar->GetTop() << " " << bar->GetWidth() << "x" << bar->GetHeight();
  EXPECT_EQ(bar->GetDockedTo(), FrameForm->DockEx1);
  // Thirteen buttons of at least 20 pixels each need more than 260.
  EXPECT_GT(bar->GetWidth(), 13 * 20);
  std::vector<std::string> hints;
  // Listed in the order expected from left to right, so index 8 below is the ninth button, CMBtn9.
  for (TToolbarButtonEx* b : {FrameForm->CMBtn1, FrameForm->Cmbtn7, FrameForm->CMBtn2, FrameForm->CMBtn3,
                              FrameForm->CMBtn4, FrameForm->CMBtn6, FrameForm->CMBtn5, FrameForm->ToolbarButtonEx4,
                              FrameForm->CMBtn9, FrameForm->ToolbarButtonEx1, FrameForm->CMBtn8,
                              FrameForm->ToolbarButtonEx2, FrameForm->ToolbarButtonEx3})
    hints.push_back(b->GetHint());
  EXPECT_EQ(hints.front(), "Open Image File...");
  EXPECT_EQ(hints.back(), "Crop area");
  EXPECT_EQ(hints[8], "Acquire Image from TWAIN Device...|Acquire an Image from a TWAIN Compatible Device...");
  // Left to right along the bar.
  EXPECT_LT(FrameForm->CMBtn1->GetLeft(), FrameForm->ToolbarButtonEx3->GetLeft());
  // Without a document the document buttons are off; with one the timer turns them on.
  FrameForm->Timer1Timer(nullptr);
  EXPECT_FALSE(FrameForm->Cmbtn7->GetEnabled());
  EXPECT_TRUE(FrameForm->CMBtn1->GetEnabled());
  auto image = Pattern(3, 3);
  TEditForm* d = DocumentWith(image.get());
  ASSERT_TRUE(PumpUntil([&] { return FrameForm->ActiveDocument() == d; }));
  FrameForm->Timer1Timer(nullptr);
  EXPECT_TRUE(FrameForm->Cmbtn7->GetEnabled());
  EXPECT_TRUE(FrameForm->CMBtn2->GetEnabled());
  // Zoom In on the toolbar zooms the active document.
  FrameForm->ToolbarButtonEx4->Click();
  EXPECT_EQ(d->GetCurrentZoom(), 200);
  // Docked to each edge, the registry follows; floating writes 0.
  const TDockEx* docks[4] = {FrameForm->DockEx1, FrameForm->DockEx2, FrameForm->DockEx3, FrameForm->DockEx4};
  // Starts with an edge other than the current one and ends at the first, so each call is a real
  // move and the bar finishes where it began.
  for (int where : {2, 3, 4, 1}) {
    FrameForm->DockToolbar(where);
    testsupport::PumpFor(20);
    EXPECT_EQ(bar->GetDockedTo(), docks[where - 1]);
    // The default of -1 tells a value that is missing from the 0 that stands for a floating bar.
    EXPECT_EQ(ReadViewerInteger("DockTo", -1), where);
  }
  bar->SetDockedTo(nullptr);
  EXPECT_EQ(ReadViewerInteger("DockTo", -1), 0);
  // The stored dock comes back at the next activation.
  WriteViewerInteger("DockTo", 3);
  FrameForm->FormActivate(nullptr);
  EXPECT_EQ(bar->GetDockedTo(), FrameForm->DockEx3);
  FrameForm->DockToolbar(1);
  // View > Toolbar hides and shows it.
  FrameForm->Toolbar1Click(nullptr);
  EXPECT_FALSE(bar->GetVisible());
  EXPECT_FALSE(IsWindowVisible(bar->GetHandle()));
  FrameForm->Toolbar1Click(nullptr);
  EXPECT_TRUE(bar->GetVisible());
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(bar->GetHandle()) != FALSE; }));
}

TEST(FrameForm, AboutShowsTheProgramsBoxModallyOverTheMainWindow) {
  Reset reset;
  testsupport::ExpectProgramAbout(FrameForm->PLCAboutDlg1, FrameForm, FrameForm->About1, "Pelmora", Boxes);
}

TEST(FrameForm, AHiddenToolbarLeavesNoBandUnderTheMenu) {
  Reset reset;
  TToolbarEx* bar = FrameForm->ToolbarEx1;
  FrameForm->DockToolbar(1);
  // The click toggles the bar, so it is sent only when the menu's check mark says the bar is
  // hidden.
  if (!FrameForm->Toolbar1->GetChecked()) FrameForm->Toolbar1Click(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return bar->HandleAllocated() && IsWindowVisible(bar->GetHandle()); }));
  // The top of the documents' area in the main window's client coordinates.
  auto areaTop = [] {
    RECT r{};
    // This rectangle is in screen coordinates, whereas the dock's place is relative to the main
    // window, so the corner is converted before the two are compared.
    GetWindowRect(FrameForm->GetClientHandle(), &r);
    POINT p{r.left, r.top};
    ScreenToClient(FrameForm->GetHandle(), &p);
    return int(p.y);
  };
  auto dockBottom = [] { return FrameForm->DockEx1->GetTop() + FrameForm->DockEx1->GetHeight(); };
  EXPECT_GE(areaTop(), bar->GetHeight());
  // The documents' area must start exactly where the dock ends, with neither a gap nor an overlap.
  // This is checked with the bar shown, hidden and shown again.
  EXPECT_EQ(areaTop(), dockBottom());
  FrameForm->Toolbar1Click(nullptr);
  ASSERT_FALSE(bar->GetVisible());
  // Gives the layout a moment to settle after the bar has gone.
  testsupport::PumpFor(20);
  // An empty dock may keep up to 2 pixels, but not the height of the bar.
  EXPECT_LE(FrameForm->DockEx1->GetHeight(), 2);
  EXPECT_EQ(areaTop(), dockBottom());
  FrameForm->Toolbar1Click(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(bar->GetHandle()) != FALSE; }));
  testsupport::PumpFor(20);
  EXPECT_GE(areaTop(), bar->GetHeight());
  EXPECT_EQ(areaTop(), dockBottom());
}
