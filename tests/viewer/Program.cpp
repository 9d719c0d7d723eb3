// gui-test
// The real program, started from here on the same Wine server: a first start and its exit, and a
// second start that hands its file to the running copy and ends.
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "PrintedPages.h"
#include "ViewerTest.h"
#include "ViewerProgram.h"
#include "support/program_driver.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"

using testsupport::BoxText;
using testsupport::DialogsOf;
using testsupport::ScratchDir;
using testsupport::WaitFor;
const auto Text = testsupport::WindowText;

using namespace viewerprogram;

TEST(Program, FirstStartThenExitLeavesItsValues) {
  ClearKey();
  Program first("");
  ASSERT_TRUE(first.Started()) << first.Why();
  HWND frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = MainWindowOf(first.Id())) != nullptr; }, 20000));
  EXPECT_EQ(Text(frame), "Pelmora");
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(first.WaitEnd(10000));
  EXPECT_EQ(first.ExitCode(), 0u);
  EXPECT_EQ(Key().ReadInteger("Toolbar"), 1);
  EXPECT_FALSE(Key().ValueExists("ToOpen"));
  // The window placement, under the title the program started with.
  TRegistry user;
  user.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(user.OpenKeyReadOnly("\\Software\\Pelmora\\Common"));
  EXPECT_FALSE(user.ReadString("FrameForm").empty());
  ClearKey();
}

TEST(Program, ASecondStartHandsItsFileToTheRunningCopyAndEnds) {
  ClearKey();
  ScratchDir dir;
  auto image = viewertest::Pattern(8, 6);
  const std::string path = dir.File("my  holiday picture.bmp");
  image->SaveToFile(path);
  Program first("");
  ASSERT_TRUE(first.Started()) << first.Why();
  HWND frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = MainWindowOf(first.Id())) != nullptr; }, 20000));

  // A second start writes nothing of its own: the value the first wrote at its start and that
  // is now gone stays gone.
  TRegistry writable;
  writable.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(writable.OpenKey(std::string("\\") + kKey, true));
  writable.DeleteValue("Toolbar");
  TRegistry placement;
  placement.SetRootKey(HKEY_CURRENT_USER);
  placement.DeleteKey("\\Software\\Pelmora");
  // No arguments: nothing is handed over, and the second start still ends.
  {
    Program empty("");
    ASSERT_TRUE(empty.WaitEnd(15000));
    EXPECT_FALSE(Key().ValueExists("ToOpen"));
  }
  // Unquoted, the name arrives split at its blanks; the arguments join with single blanks.
  const std::string joined = dir.File("my holiday picture.bmp");
  ASSERT_TRUE(CopyFileA(path.c_str(), joined.c_str(), FALSE));
  {
    Program second(path);
    ASSERT_TRUE(second.WaitEnd(15000)) << "the second start did not end by itself";
    EXPECT_EQ(MainWindowOf(second.Id()), nullptr);
  }
  ASSERT_TRUE(WaitFor([&] {
    auto docs = DocumentCaptions(frame);
    return std::find(docs.begin(), docs.end(), joined) != docs.end();
  }, 5000)) << "no document window for " << joined;
  EXPECT_EQ(Key().ReadString("ToOpen"), "");
  EXPECT_EQ(DocumentCaptions(frame).size(), 1u);
  EXPECT_FALSE(writable.ValueExists("Toolbar"));
  EXPECT_FALSE(placement.KeyExists("\\Software\\Pelmora\\Common"));

  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(first.WaitEnd(10000));
  EXPECT_EQ(Key().ReadString("last1"), joined);
  ClearKey();
}

TEST(Program, APlacementStoredAsAnotherRegistryTypeStartsAsIfNoneWereStored) {
  ClearKey();
  const DWORD number = 5;
  ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\Pelmora\\Common", "FrameForm", REG_DWORD, &number,
                            sizeof number),
            ERROR_SUCCESS);
  {
    Started viewer("");
    ASSERT_NE(viewer.frame, nullptr) << "the viewer did not start";
    EXPECT_TRUE(DialogsOf(viewer.program.Id()).empty());
    // Centred, as with no stored placement.
    RECT r{};
    GetWindowRect(viewer.frame, &r);
    EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 2);
    PostMessageA(viewer.frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(viewer.program.WaitEnd(10000));
    EXPECT_EQ(viewer.program.ExitCode(), 0u);
  }
  // Closing stores a placement the next start can read.
  TRegistry user;
  user.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(user.OpenKeyReadOnly("\\Software\\Pelmora\\Common"));
  EXPECT_EQ(user.ReadString("FrameForm").rfind("200,", 0), 0u);
  ClearKey();
}

TEST(Program, MenuShortcutsWorkWithNoDocumentOpen) {
  ClearKey();
  auto image = viewertest::Pattern(5, 4);
  ASSERT_TRUE(ClipboardOwner::Get().Put(image.get()));
  Started viewer("");
  ASSERT_NE(viewer.frame, nullptr);
  const DWORD pid = viewer.program.Id();
  // The program takes the keyboard itself.
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == viewer.frame; }, 5000));

  // Ctrl+O: the open dialog.
  ASSERT_TRUE(testsupport::PressKey('O', {VK_CONTROL}));
  HWND open = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    auto boxes = DialogsOf(pid);
    open = boxes.empty() ? nullptr : boxes.front();
    return open && (GetDlgItem(open, 0x480) || GetDlgItem(open, 0x47C));  // a file name field
  }, 5000)) << "Ctrl+O opened no dialog";
  PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitFor([&] { return DialogsOf(pid).empty(); }, 5000));

  // Ctrl+V: the clipboard's bitmap as a new document.
  // Without a window manager the closed dialog leaves no window active: a click on the empty
  // client area brings the frame back, as a user would.
  RECT client{};
  GetWindowRect(FindWindowExA(viewer.frame, nullptr, "MDIClient", nullptr), &client);
  ASSERT_TRUE(testsupport::ClickMouseAt((client.left + client.right) / 2, (client.top + client.bottom) / 2));
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == viewer.frame; }, 5000));
  ASSERT_TRUE(testsupport::PressKey('V', {VK_CONTROL}));
  EXPECT_TRUE(WaitFor([&] { return DocumentCaptions(viewer.frame).size() == 1; }, 5000)) << "Ctrl+V pasted nothing";
  CloseAnsweringNo(viewer);
  EXPECT_TRUE(viewer.program.WaitEnd(0));
  ClearKey();
}

TEST(Program, AFileThatCannotOpenOnTheCommandLineIsNamedAndOpensNoWindow) {
  ClearKey();
  ScratchDir dir;
  CreateDirectoryA(dir.File("a folder.bmp").c_str(), nullptr);
  struct Case {
    const char* name;
    std::string file;
    std::string args;
  };
  const Case cases[] = {
      {"missing file", dir.File("missing picture.bmp"), dir.File("missing picture.bmp")},
      {"folder", dir.File("a folder.bmp"), "\"" + dir.File("a folder.bmp") + "\""},
  };
  for (const Case& c : cases) {
    Started viewer(c.args);
    ASSERT_NE(viewer.frame, nullptr) << c.name;
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      auto boxes = DialogsOf(viewer.program.Id());
      box = boxes.empty() ? nullptr : boxes.front();
      return box != nullptr;
    }, 5000)) << c.name << ": no message";
    EXPECT_NE(BoxText(box).find(ExtractFileName(c.file)), std::string::npos) << c.name << ": " << BoxText(box);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return DialogsOf(viewer.program.Id()).empty(); }, 5000));
    EXPECT_TRUE(DocumentCaptions(viewer.frame).empty()) << c.name;
  }
  ClearKey();
}

TEST(Program, PaperAndOrientationChosenInPrintSetupReachThePrintedPage) {
  if (viewertest::PdfFolder().empty()) GTEST_SKIP() << "no PDF printer set up (tools/test sets one up)";
  ClearKey();
  ScratchDir dir;
  const std::string name = viewertest::JobTitle("job");
  viewertest::Pattern(40, 20)->SaveToFile(dir.File(name + ".bmp"));
  Started viewer("\"" + dir.File(name + ".bmp") + "\"");
  ASSERT_NE(viewer.frame, nullptr);
  const DWORD pid = viewer.program.Id();
  // The document's own File menu is in the menu bar once the document is shown and active.
  ASSERT_TRUE(WaitFor([&] { return ActiveView(viewer.frame) != nullptr; }, 5000));

  // File > Print Setup... from the keyboard: A5, landscape, OK. A start need not get the keyboard
  // here (see TakeForeground).
  ASSERT_TRUE(TakeForeground(viewer.frame));
  ASSERT_TRUE(testsupport::PressKey('F', {VK_MENU}));
  ASSERT_TRUE(testsupport::PressKey('T'));
  HWND setup = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    auto boxes = DialogsOf(pid);
    setup = boxes.empty() ? nullptr : boxes.front();
    return setup && GetDlgItem(setup, viewertest::kLandscape);
  }, 5000)) << "no set-up dialog";
  HWND paper = GetDlgItem(setup, viewertest::kPaperSizeCombo);
  const LRESULT a5 = SendMessageA(paper, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("A5"));
  ASSERT_GE(a5, 0) << "the dialog offers no A5";
  SendMessageA(paper, CB_SETCURSEL, WPARAM(a5), 0);
  SendMessageA(setup, WM_COMMAND, MAKEWPARAM(viewertest::kPaperSizeCombo, CBN_SELCHANGE), LPARAM(paper));
  SendMessageA(GetDlgItem(setup, viewertest::kLandscape), BM_CLICK, 0, 0);
  PostMessageA(setup, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitFor([&] { return DialogsOf(pid).empty(); }, 5000));

  // Ctrl+P: a landscape A5 page (595 x 421 points).
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == viewer.frame; }, 5000));
  ASSERT_TRUE(testsupport::PressKey('P', {VK_CONTROL}));
  auto page = viewertest::PrintedPage(name);
  ASSERT_NE(page, nullptr) << "no page came out";
  const SIZE expected = viewertest::PageAt30Dpi(595, 421);
  EXPECT_NEAR(page->GetWidth(), expected.cx, 2);
  EXPECT_NEAR(page->GetHeight(), expected.cy, 2);
  ClearKey();
}


TEST(Program, StartsAtOnceOpenEveryFileOnceInTheOrderAsked) {
  struct Case {
    const char* name;
    bool running;  // a copy runs already
    int starts;
    int gapMs;     // between two starts
    bool ordered;  // each start comes once the one before is through: they have an order
  };
  // Starts apart by any fixed time can reach the hand-over in either order under load: a
  // process's own start-up under Wine varies by a second and more.
  const Case cases[] = {
      {"five starts 0.1 s apart with none running", false, 5, 100, false},
      {"three starts one after another with none running", false, 3, 0, true},
      {"two starts at the same moment beside a running copy", true, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearKey();
    ScratchDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < c.starts; ++i) {
      files.push_back(dir.File("picture " + std::to_string(i + 1) + ".bmp"));
      viewertest::Pattern(4 + i, 3)->SaveToFile(files.back());
    }
    std::unique_ptr<Started> running;
    if (c.running) {
      running = std::make_unique<Started>("");
      ASSERT_NE(running->frame, nullptr);
    }
    std::vector<std::unique_ptr<Program>> starts;
    for (const std::string& f : files) {
      if (!starts.empty() && c.ordered) {
        // Through: the first has its window, a later one has handed over and ended.
        Program& before = *starts.back();
        ASSERT_TRUE(WaitFor([&] {
          return starts.size() == 1 ? MainWindowOf(before.Id()) != nullptr : before.WaitEnd(0);
        }, 20000)) << "start " << starts.size() << " did not come through";
      } else if (!starts.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.gapMs));
      }
      starts.push_back(std::make_unique<Program>("\"" + f + "\""));
    }
    HWND frame = running ? running->frame : nullptr;
    Program* first = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      for (auto& p : starts)
        if (!frame && (frame = MainWindowOf(p->Id())) != nullptr) first = p.get();
      return frame != nullptr;
    }, 20000)) << "no viewer window";
    // Every other start hands its file over and ends by itself.
    for (auto& p : starts) {
      if (p.get() == first) continue;
      EXPECT_TRUE(p->WaitEnd(15000)) << "a start did not end; it shows: " << testsupport::ShownWindows(p->Id());
    }
    EXPECT_TRUE(WaitFor([&] { return ShownDocuments(frame).size() >= files.size(); }, 10000));
    std::vector<std::string> shown = ShownDocuments(frame);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, files) << "each file opens once";
    // The menu lists a document once its window is shown, which may come a moment after.
    auto listed = [&] {
      std::vector<std::string> l = WindowMenuDocuments(frame);
      if (!c.ordered) std::sort(l.begin(), l.end());
      return l;
    };
    WaitFor([&] { return listed() == files; }, 5000);
    EXPECT_EQ(listed(), files) << "the Window menu names the files in the order asked";

    PostMessageA(frame, WM_CLOSE, 0, 0);
    if (first) {
      EXPECT_TRUE(first->WaitEnd(10000));
    }
  }
  ClearKey();
}

TEST(Program, TheWindowMenuNamesAFileOpenedWithCtrlO) {
  ClearKey();
  ScratchDir dir;
  const std::string first = dir.File("first.bmp"), second = dir.File("second.bmp");
  viewertest::Pattern(5, 4)->SaveToFile(first);
  viewertest::Pattern(6, 4)->SaveToFile(second);
  Started viewer("\"" + first + "\"");
  ASSERT_NE(viewer.frame, nullptr);
  const DWORD pid = viewer.program.Id();
  ASSERT_TRUE(WaitFor([&] { return ShownDocuments(viewer.frame).size() == 1; }, 5000));
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == viewer.frame; }, 5000));
  ASSERT_TRUE(testsupport::PressKey('O', {VK_CONTROL}));
  HWND open = nullptr, name = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    auto boxes = DialogsOf(pid);
    open = boxes.empty() ? nullptr : boxes.front();
    if (!open) return false;
    return (name = FileNameField(open)) != nullptr;
  }, 5000)) << "Ctrl+O opened no dialog";
  SendMessageA(name, WM_SETTEXT, 0, LPARAM(second.c_str()));
  PostMessageA(open, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitFor([&] { return ShownDocuments(viewer.frame).size() == 2; }, 5000));
  const std::vector<std::string> both{first, second};
  WaitFor([&] { return WindowMenuDocuments(viewer.frame) == both; }, 5000);
  EXPECT_EQ(WindowMenuDocuments(viewer.frame), both);
  ClearKey();
}

TEST(Program, ATruncatedJpegIsNamedInOneBoxAndLeavesNoWindow) {
  ClearKey();
  ScratchDir dir;
  const std::string bytes = testsupport::ReadFileBytes(testsupport::SamplePath("jpeg-grad-q90.jpg"));
  const std::string cut = dir.File("cut photo.jpg"), whole = dir.File("whole photo.jpg");
  testsupport::WriteFileBytes(cut, bytes.substr(0, bytes.size() - 2));
  testsupport::WriteFileBytes(whole, bytes);
  Started viewer("\"" + cut + "\"");
  ASSERT_NE(viewer.frame, nullptr);
  const DWORD pid = viewer.program.Id();
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    auto boxes = DialogsOf(pid);
    box = boxes.empty() ? nullptr : boxes.front();
    return box != nullptr;
  }, 5000)) << "no warning";
  EXPECT_NE(BoxText(box).find("cut photo.jpg"), std::string::npos) << BoxText(box);
  EXPECT_TRUE(ShownDocuments(viewer.frame).empty()) << "a window shows behind the warning";
  PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitFor([&] { return DialogsOf(pid).empty(); }, 5000));
  // A box up now would hold the next file back: the next file opening shows that none came.
  {
    Program next("\"" + whole + "\"");
    ASSERT_TRUE(next.WaitEnd(15000));
  }
  EXPECT_TRUE(WaitFor([&] { return DocumentCaptions(viewer.frame) == std::vector<std::string>{whole}; }, 5000))
      << (DialogsOf(pid).empty() ? "" : BoxText(DialogsOf(pid).front()));
  EXPECT_TRUE(DialogsOf(pid).empty());
  ClearKey();
}

// The shell's recent documents are written on a thread of the viewer's own; an exit right after
// the file opened still leaves the file listed.
TEST(Program, AFileOpenedIsInTheShellsRecentDocumentsAfterAnExitAtOnce) {
  ClearKey();
  ScratchDir dir;
  // A name of this run's own: the list outlives the scratch folder.
  const std::string name = "recent " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) + ".bmp";
  const std::string file = dir.File(name);
  viewertest::Pattern(6, 4)->SaveToFile(file);
  char recent[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_RECENT | CSIDL_FLAG_CREATE, nullptr, 0, recent), S_OK);
  const std::string link = std::string(recent) + "\\" + name + ".lnk";
  {
    Started viewer("\"" + file + "\"");
    ASSERT_NE(viewer.frame, nullptr);
    ASSERT_TRUE(WaitFor([&] { return DocumentCaptions(viewer.frame) == std::vector<std::string>{file}; }, 5000));
    PostMessageA(viewer.frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(viewer.program.WaitEnd(10000)) << "the viewer did not exit";
    EXPECT_EQ(viewer.program.ExitCode(), 0u);
  }
  EXPECT_TRUE(FileExists(link)) << link;
  DeleteFileA(link.c_str());
  ClearKey();
}
