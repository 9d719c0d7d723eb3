// gui-test
// The real browser as a user sees it: stepping through a folder of damaged files, the status
// bar's size grip, the folder tree, the stored splitter bars, the preview's scroll bars and a
// second start from another folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <set>

#include "browser_driver.h"
#include "gif/GIFFixtures.h"
#include "hostile_files.h"

using namespace browsertest;
using testsupport::ScratchDir;

namespace {

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ScratchEnvironment);

// Damaged GIF streams of the kinds the codec refuses in different ways.
void WriteDamagedGifs(const ScratchDir& Dir) {
  using namespace giftest;
  const std::vector<uint32_t> four{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const Bytes good = Header(2, 2, four) + Frame(0, 0, 2, 2, {0, 1, 2, 3}) + ";";
  const std::pair<const char*, Bytes> files[] = {
      {"g-circular.gif", Header(2, 2, four) + Descriptor(0, 0, 2, 2) + PackCodes(2, {4, 1, 7, 5})},
      {"g-premature.gif", good.substr(0, 10)},
      {"g-noimage.gif", Header(2, 2, four) + Comment("none") + ";"},
      {"g-signature.gif", "FIG" + good.substr(3)},
  };
  for (const auto& [name, bytes] : files) testsupport::WriteFileBytes(Dir.File(name), bytes);
}

// The names of the folder's files the imaging library refuses.
std::set<std::string> Refused(const std::string& Folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((Folder + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    try {
      TPixelGraphic g;
      g.LoadFromFile(Folder + "\\" + fd.cFileName);
    } catch (const std::exception&) {
      names.insert(fd.cFileName);
    }
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return names;
}

// The text drawn in the status bar, as a fingerprint of its dark pixels left of the grip; empty
// when the bar shows no text.
std::vector<int> StatusInk(HWND Bar) {
  Shot s(Bar);
  std::vector<int> ink;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width() - 16; ++x) {
      const uint32_t c = s.At(x, y);
      if ((c >> 16 & 0xFF) < 0x60 && (c >> 8 & 0xFF) < 0x60 && (c & 0xFF) < 0x60) ink.push_back(y * s.Width() + x);
    }
  return ink;
}

}  // namespace

TEST(Looks, SteppingThroughDamagedFilesNeverStopsAndNamesEachInTheStatusPane) {
  ClearKeys();
  ScratchDir bad;
  int files = WriteHostileFiles(bad, "a-");
  ASSERT_EQ(files, 24);
  WriteDamagedGifs(bad);
  files += 4;
  const std::set<std::string> refusedNames = Refused(bad.Path());
  const int refused = int(refusedNames.size());
  ASSERT_GE(refused, 20);
  WriteImage(bad.File("z-good.bmp"), 29, 12);
  ++files;
  Key().WriteString("LastDir", bad.Path());
  Browser b;
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.ListShows(files)) << b.ListCount();
  ASSERT_TRUE(b.StatusBar());
  Remote mem(b.Process().Id());

  std::set<std::vector<int>> named;
  std::vector<int> ink;
  int withText = 0;
  for (int i = 0; i < files; ++i) {
    const int before = b.Selected();
    // The first file, then each next one.
    b.Toolbar(i == 0 ? Browser::kPrevious : Browser::kNext);
    ASSERT_TRUE(WaitFor([&] { return b.Selected() == i && b.Selected() != before; }, 10000))
        << "the step stopped at " << i;
    ASSERT_TRUE(b.Settled()) << "step " << i;
    ASSERT_TRUE(b.Boxes().empty()) << "a box at step " << i << ": "
                                   << testsupport::BoxText(b.Boxes().front());
    // The pane says why a refused file shows nothing, in a text other than the last file's, and
    // says nothing for a good one. The selection moves before the file is read, so this waits.
    const std::string name = RowText(b.List(), mem, i);
    const bool isRefused = refusedNames.count(name) != 0;
    const std::vector<int> last = ink;
    EXPECT_TRUE(WaitFor([&] {
      RedrawWindow(b.StatusBar(), nullptr, nullptr, RDW_UPDATENOW);
      ink = StatusInk(b.StatusBar());
      return isRefused ? !ink.empty() && ink != last : ink.empty();
    }, 5000)) << name << (isRefused ? " is not named in a text of its own" : " left a text in the pane");
    if (!ink.empty()) {
      ++withText;
      named.insert(ink);
    }
  }
  // Every refused file said so, each with a text of its own; the good one clears the text.
  EXPECT_EQ(withText, refused);
  EXPECT_EQ(int(named.size()), refused);
  EXPECT_TRUE(StatusInk(b.StatusBar()).empty());
  ASSERT_TRUE(b.Close());
  EXPECT_EQ(b.Process().ExitCode(), 0u);
  ClearKeys();
}

TEST(Looks, TheSizeGripIsDrawnOverTheStatusPane) {
  ClearKeys();
  Browser b;
  ASSERT_TRUE(b.Frame() && b.StatusBar());
  ASSERT_TRUE(b.Settled());
  // The grip's square at the bar's bottom-right corner holds its diagonal lines: six in the
  // shadow colour, three in the highlight colour.
  int shadow = 0, light = 0;
  ASSERT_TRUE(WaitFor([&] {
    RedrawWindow(b.StatusBar(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Shot s(b.StatusBar());
    const RECT grip{s.Width() - 12, s.Height() - 12, s.Width() - 1, s.Height() - 1};
    shadow = s.Count(grip, SysRgb(COLOR_BTNSHADOW));
    light = s.Count(grip, SysRgb(COLOR_BTNHIGHLIGHT));
    return shadow >= 30 && light >= 12;
  }, 5000)) << shadow << " shadow and " << light << " highlight pixels in the grip";
  ASSERT_TRUE(b.Close());
  ClearKeys();
}

TEST(Looks, StoredBarsThatHideAPaneAreClampedAndSavedClamped) {
  ClearKeys();
  // A second bar left of the window's edge hid the tree, a main bar below the window's bottom
  // the preview.
  Key().WriteInteger("Splitter2", -5);
  Key().WriteInteger("SplitterMain", 100000);
  {
    Browser b;
    ASSERT_TRUE(b.Frame() && b.Tree() && b.List() && b.Preview()) << WindowText(b.Frame());
    for (HWND pane : {b.Tree(), b.List(), b.Preview()}) {
      EXPECT_TRUE(WaitFor([&] {
        const RECT r = RectIn(pane, b.Frame());
        return r.right - r.left >= 18 && r.bottom - r.top >= 18;
      }, 5000)) << testsupport::WindowClass(pane);
    }
    ASSERT_TRUE(b.Close());
  }
  EXPECT_EQ(Key().ReadInteger("Splitter2"), 24);
  const int main = Key().ReadInteger("SplitterMain");
  EXPECT_GE(main, 24);
  EXPECT_LT(main, 1000);
  // The saved values give the same window at the next start.
  {
    Browser b;
    ASSERT_TRUE(b.Frame() && b.Tree());
    EXPECT_GE(RectIn(b.Tree(), b.Frame()).right - RectIn(b.Tree(), b.Frame()).left, 18);
    ASSERT_TRUE(b.Close());
  }
  EXPECT_EQ(Key().ReadInteger("Splitter2"), 24);
  EXPECT_EQ(Key().ReadInteger("SplitterMain"), main);
  ClearKeys();
}

TEST(Looks, ASecondStartFromAnotherFolderRestoresTheFirstAndEnds) {
  ClearKeys();
  ScratchDir elsewhere;
  const std::string copy = elsewhere.File("Tandre.exe");
  ASSERT_TRUE(CopyFileA(TANDRE_EXE, copy.c_str(), FALSE));
  {
    Browser first;
    ASSERT_TRUE(first.Frame());
    ShowWindow(first.Frame(), SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(first.Frame()) != 0; }, 5000));
    ASSERT_NO_FATAL_FAILURE(SecondStartEnds(copy));
    EXPECT_TRUE(WaitFor([&] { return !IsIconic(first.Frame()); }, 5000)) << "the first copy stayed minimised";
    ASSERT_TRUE(first.Close());
  }
  DeleteFileA(copy.c_str());
  ClearKeys();
}

TEST(Looks, ASmallerPictureAfterALargeOneShowsNoEmptyScrollBars) {
  ClearKeys();
  ScratchDir dir;
  WriteImage(dir.File("a-large.bmp"), 1600, 1200);
  WriteImage(dir.File("b-small.bmp"), 40, 30);
  WriteImage(dir.File("c-wide.bmp"), 1600, 30);
  Key().WriteString("LastDir", dir.Path());
  Browser b;
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.ListShows(3)) << b.ListCount();
  auto bars = [&] { return GetWindowLongA(b.Preview(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); };
  // Each picture gets the bars it needs, and only those.
  const LONG steps[] = {WS_HSCROLL | WS_VSCROLL, 0, WS_HSCROLL};
  int step = 0;
  for (const LONG want : steps) {
    b.Toolbar(step == 0 ? Browser::kPrevious : Browser::kNext);
    ASSERT_TRUE(WaitFor([&] { return b.Selected() == step; }, 10000));
    ASSERT_TRUE(b.Settled());
    EXPECT_TRUE(WaitFor([&] { return bars() == want; }, 5000)) << "step " << step << ": bars " << bars();
    ++step;
  }
  ASSERT_TRUE(b.Close());
  ClearKeys();
}

TEST(Looks, TheNextPictureStartsAtItsLeftEdgeAfterTheLastOneWasScrolled) {
  ClearKeys();
  ScratchDir dir;
  WriteImage(dir.File("a-large.bmp"), 1600, 1200);
  WriteImage(dir.File("b-large.bmp"), 1600, 1200);
  Key().WriteString("LastDir", dir.Path());
  Browser b;
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.ListShows(2)) << b.ListCount();
  // Red on the left half of each picture, blue on the right.
  auto corner = [&] { return Shot(b.Preview()).At(2, 2); };
  b.Toolbar(Browser::kPrevious);
  ASSERT_TRUE(WaitFor([&] { return b.Selected() == 0; }, 10000));
  ASSERT_TRUE(WaitFor([&] { return corner() == 0xFA0A0A; }, 10000)) << std::hex << corner();
  PostMessageA(b.Preview(), WM_HSCROLL, SB_RIGHT, 0);
  ASSERT_TRUE(WaitFor([&] { return corner() == 0x0A0AFA; }, 10000)) << std::hex << corner();
  b.Toolbar(Browser::kNext);
  ASSERT_TRUE(WaitFor([&] { return b.Selected() == 1; }, 10000));
  ASSERT_TRUE(b.Settled());
  EXPECT_TRUE(WaitFor([&] { return corner() == 0xFA0A0A; }, 5000)) << std::hex << corner();
  ASSERT_TRUE(b.Close());
  ClearKeys();
}

TEST(Looks, TheTreeDrawsLikeTheSystemsTreeWithItsSelectionShown) {
  ClearKeys();
  // A folder near the tree's root whose label reaches past the tree's right edge.
  const std::string top = ScratchHome() + "\\looks-tree";
  const std::string deep = top + "\\a-folder-with-a-name-longer-than-the-tree-is-wide";
  CreateDirectoryA(top.c_str(), nullptr);
  CreateDirectoryA(deep.c_str(), nullptr);
  WriteImage(deep + "\\p.bmp", 20, 10);
  Key().WriteString("LastDir", deep);
  {
    Browser b;
    ASSERT_TRUE(b.Frame() && b.Tree());
    ASSERT_TRUE(b.ListShows(1));
    // The list has the focus, as when the user works with the files.
    b.Toolbar(Browser::kNext);
    ASSERT_TRUE(WaitFor([&] { return b.Selected() == 0; }, 5000));
    ASSERT_TRUE(b.Settled());
    RedrawWindow(b.Tree(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    ASSERT_TRUE(b.Settled());
    Shot s(b.Tree());
    ASSERT_GT(s.Width(), 40);
    // One background, the window colour, around the labels and below the last item: no boxes of
    // another colour behind each label.
    const RECT blank{0, s.Height() - 4, s.Width(), s.Height()};
    EXPECT_GE(s.Count(blank, SysRgb(COLOR_WINDOW)), 4 * s.Width() * 9 / 10);  // a tree line may cross
    // Not scrolled sideways: the buttons and icons at the left stay in sight.
    SCROLLINFO si{sizeof si, SIF_POS};
    if (GetScrollInfo(b.Tree(), SB_HORZ, &si)) {
      EXPECT_EQ(si.nPos, 0);
    }
    // The selected folder is marked although the tree has no focus.
    const RECT all{0, 0, s.Width(), s.Height()};
    EXPECT_GE(s.Count(all, SysRgb(COLOR_BTNFACE)) + s.Count(all, SysRgb(COLOR_HIGHLIGHT)), 40);
    ASSERT_TRUE(b.Close());
  }
  DeleteFileA((deep + "\\p.bmp").c_str());
  RemoveDirectoryA(deep.c_str());
  RemoveDirectoryA(top.c_str());
  ClearKeys();
}
