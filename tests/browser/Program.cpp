// gui-test
// The real browser, started from here on the same Wine server: its values at the first start and
// close, the panes, view styles, the filter, stepping and zoom, the viewer started on the current
// file, and a second start.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "imaging/PGraphic.h"
#include "hostile_files.h"
#include "browser_driver.h"

using namespace browsertest;
using testsupport::ScratchDir;

namespace {

constexpr char kDefaultFilter[] = "*.bmp;*.gif;*.jpg;*.pcx;*.png;*.tga;*.tif;*.pgm;*.dib;*.ppm;*.pbm;*.rle";

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ScratchEnvironment);

}  // namespace

TEST(Program, AFirstStartAndCloseLeaveTheValues) {
  ClearKeys();
  Browser b;
  ASSERT_TRUE(b.Frame());
  EXPECT_EQ(WindowText(b.Frame()).rfind("Tandrel", 0), 0u);
  ASSERT_TRUE(b.Close());
  EXPECT_EQ(b.Process().ExitCode(), 0u);
  EXPECT_EQ(Key().ReadInteger("SplitterMain"), 156);
  EXPECT_EQ(Key().ReadInteger("Splitter2"), 160);
  EXPECT_EQ(Key().ReadString("SplitterPlace"), "ossOdd");
  EXPECT_EQ(Key().ReadString("ViewStyle"), "vsReport");
  EXPECT_EQ(Key().ReadString("FilterText"), kDefaultFilter);
  // The tree starts at the desktop, which is the scratch home.
  EXPECT_TRUE(SameText(Key().ReadString("LastDir"), DesktopFolder())) << Key().ReadString("LastDir");
  ClearKeys();
}

TEST(Program, PanesViewStylesFilterSteppingAndZoom) {
  ClearKeys();
  ScratchDir dir;
  const int widths[] = {31, 47, 63};
  for (int i = 0; i < 3; ++i) WriteImage(dir.File("step" + std::to_string(i) + ".bmp"), widths[i], 20);
  WriteImage(dir.File("other.png"), 12, 10);
  Key().WriteString("LastDir", dir.Path());
  Browser b;
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(WaitFor([&] { return SameText(WindowText(b.Frame()), "Tandrel -[" + dir.Path() + "]"); }, 10000))
      << WindowText(b.Frame());
  ASSERT_TRUE(b.List() && b.Tree() && b.Preview()) << b.Classes();
  ASSERT_TRUE(WaitFor([&] { return b.ListCount() == 4; }, 10000)) << b.ListCount();

  // The main bar is horizontal: tree top left, list top right, preview below both.
  auto layout = [&] {
    RECT t = RectIn(b.Tree(), b.Frame()), l = RectIn(b.List(), b.Frame()), p = RectIn(b.Preview(), b.Frame());
    return t.right <= l.left && t.bottom <= p.top && l.bottom <= p.top && p.right - p.left > l.right - t.left - 20;
  };
  EXPECT_TRUE(layout());
  const RECT before = RectIn(b.Preview(), b.Frame());
  ShowWindow(b.Frame(), SW_MINIMIZE);
  WaitFor([&] { return IsIconic(b.Frame()) != 0; }, 5000);
  ShowWindow(b.Frame(), SW_RESTORE);
  ASSERT_TRUE(WaitFor([&] { return !IsIconic(b.Frame()) && layout(); }, 5000));
  const RECT after = RectIn(b.Preview(), b.Frame());
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);

  // Each view style reaches the list window.
  const std::pair<int, LONG> styles[] = {{16, LVS_ICON}, {41, LVS_SMALLICON}, {66, LVS_LIST}, {91, LVS_REPORT}};
  for (const auto& s : styles) {
    b.Toolbar(s.first);
    EXPECT_TRUE(WaitFor([&] { return (GetWindowLongA(b.List(), GWL_STYLE) & LVS_TYPEMASK) == s.second; }, 5000))
        << s.second;
  }

  // Stepping through the files previews each; the pictures are told apart by their widths.
  for (int w : widths) {
    b.Toolbar(149);  // Next
    EXPECT_TRUE(WaitFor([&] { return b.Picture().cx == w; }, 5000)) << w << " shown " << b.Picture().cx;
  }
  // Zoom in to the end and out to the end; the picture on screen follows and stays at each end.
  const int zoomOut = 182, zoomIn = 207;
  for (int i = 0; i < 12; ++i) b.Toolbar(zoomIn);
  EXPECT_TRUE(WaitFor([&] { return b.Picture().cx == widths[2] * 10; }, 5000)) << b.Picture().cx;
  EXPECT_EQ(b.Picture().cy, 200);
  for (int i = 0; i < 22; ++i) b.Toolbar(zoomOut);
  EXPECT_TRUE(WaitFor([&] { return b.Picture().cx == 6 || b.Picture().cx == 7; }, 5000)) << b.Picture().cx;
  for (int i = 0; i < 9; ++i) b.Toolbar(zoomIn);
  EXPECT_TRUE(WaitFor([&] { return b.Picture().cx == widths[2]; }, 5000)) << b.Picture().cx;

  // A filter typed into the combo box and Enter filters the list, and is kept.
  HWND combo = b.Child("TFmComboBox");
  ASSERT_TRUE(combo);
  HWND edit = GetWindow(combo, GW_CHILD);
  ASSERT_TRUE(edit);
  SendMessageA(edit, WM_SETTEXT, 0, LPARAM("*.png"));
  b.Key(edit, VK_RETURN);
  EXPECT_TRUE(WaitFor([&] { return b.ListCount() == 1; }, 5000)) << b.ListCount();

  ASSERT_TRUE(b.Close());
  EXPECT_EQ(Key().ReadString("FilterText"), "*.png");
  EXPECT_TRUE(SameText(Key().ReadString("LastDir"), dir.Path()));
  EXPECT_EQ(Key().ReadString("ViewStyle"), "vsReport");
  ClearKeys();
}

TEST(Program, F9StartsTheViewerOnTheCurrentFileAcrossBlanks) {
  ClearKeys();
  // The two programs side by side in a folder with a blank, the file in another with blanks.
  ScratchDir root;
  const std::string apps = root.File("my apps");
  CreateDirectoryA(apps.c_str(), nullptr);
  ASSERT_TRUE(CopyFileA(TANDRE_EXE, (apps + "\\Tandre.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(PELMOR_EXE, (apps + "\\pelmor.exe").c_str(), FALSE));
  const std::string pics = root.File("holiday  pics");
  CreateDirectoryA(pics.c_str(), nullptr);
  const std::string file = pics + "\\the  beach.bmp";
  WriteImage(file, 25, 15);
  Key().WriteString("LastDir", pics);
  {
    Browser b(apps + "\\Tandre.exe");
    ASSERT_TRUE(b.Frame());
    ASSERT_TRUE(b.ListShows(1));
    b.Toolbar(149);  // Next
    ASSERT_TRUE(WaitFor([&] { return b.Picture().cx == 25; }, 5000)) << b.Picture().cx;
    b.Key(b.List(), VK_F9);
    // The viewer opens the file in a document window of that caption.
    HWND viewer = nullptr, doc = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      viewer = FindWindowA(nullptr, "Pelmora");
      HWND client = viewer ? FindWindowExA(viewer, nullptr, "MDIClient", nullptr) : nullptr;
      doc = client ? GetWindow(client, GW_CHILD) : nullptr;
      return doc && SameText(WindowText(doc), file);
    }, 20000)) << (doc ? WindowText(doc) : "no document window");
    DWORD pid = 0;
    GetWindowThreadProcessId(viewer, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    PostMessageA(viewer, WM_CLOSE, 0, 0);
    if (process) {
      if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
      CloseHandle(process);
    }
    ASSERT_TRUE(b.Close());
  }
  DeleteFileA((apps + "\\Tandre.exe").c_str());
  DeleteFileA((apps + "\\pelmor.exe").c_str());
  DeleteFileA(file.c_str());
  RemoveDirectoryA(apps.c_str());
  RemoveDirectoryA(pics.c_str());
  ClearKeys();
}

TEST(Program, HostileFilesNeverEndTheBrowser) {
  ClearKeys();
  // Damaged files of every format, and one good picture last.
  ScratchDir bad;
  int files = WriteHostileFiles(bad, "a-");
  ASSERT_EQ(files, 24);
  WriteImage(bad.File("z-good.bmp"), 29, 12);
  ++files;
  Key().WriteString("LastDir", bad.Path());
  Browser b;
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.ListShows(files)) << b.ListCount();
  // What the imaging library raises is silent; anything else (the GIF codec's errors) is shown
  // in a box, and the browser goes on when it is closed.
  std::vector<std::string> shown;
  auto selected = [&] { return b.Selected(); };
  for (int i = 0; i < files && selected() < files - 1; ++i) {
    const int before = selected();
    b.Toolbar(149);  // Next
    ASSERT_TRUE(WaitFor([&] { return selected() > before; }, 10000)) << "step " << i;
    ASSERT_TRUE(b.Settled()) << "step " << i;
    for (HWND box : b.Boxes()) {
      const std::string text = testsupport::BoxText(box);
      shown.push_back(text);
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      ASSERT_TRUE(WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5000)) << text;
    }
  }
  // At most the three damaged GIF files ("Unknown extension type." for the garbled one here).
  EXPECT_LE(shown.size(), 3u);
  for (const std::string& text : shown) EXPECT_FALSE(Trim(text).empty());
  // The last, good picture is shown: the browser went on through all the bad ones.
  EXPECT_TRUE(WaitFor([&] { return b.Picture().cx == 29; }, 5000)) << b.Picture().cx;
  ASSERT_TRUE(b.Close());
  EXPECT_EQ(b.Process().ExitCode(), 0u);
  ClearKeys();
}

TEST(Program, ASecondStartActivatesTheFirstAndEnds) {
  ClearKeys();
  Browser first;
  ASSERT_TRUE(first.Frame());
  ASSERT_NO_FATAL_FAILURE(SecondStartEnds(TANDRE_EXE));
  EXPECT_TRUE(IsWindowVisible(first.Frame()));
  ASSERT_TRUE(first.Close());
  ClearKeys();
}
