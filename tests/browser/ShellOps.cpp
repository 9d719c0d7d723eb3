// gui-test
// The shell operations of the real browser, driven with real mouse and keyboard input through the
// window system: drag and drop between its panes and from another window, context menu and
// clipboard, delete, rename, changes made outside the program, opening folders, and a clean close.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>

#include "shell_driver.h"
#include "support/program_driver.h"
#include "support/test_support.h"

using testsupport::WaitFor;
using testsupport::WindowText;
using browsertest::ClearKeys;
using browsertest::Key;
using browsertest::ScratchHome;
using browsertest::WriteImage;

namespace {

using browsertest::FileThere;
using browsertest::HomeFolder;
using browsertest::OnWine;
using browsertest::StartIn;
using Browser = browsertest::ShellBrowser;

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new browsertest::ScratchEnvironment);

}  // namespace

TEST(ShellOps, DragAFileFromTheListOntoAFolderInTheTreeMovesIt) {
  HomeFolder dir("ops-drag"), target("ops-target");
  WriteImage(dir.File("move.bmp"), 8, 8);
  WriteImage(dir.File("stay.bmp"), 8, 8);
  StartIn(dir);
  Browser b(dir.Path());
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(WaitFor([&] { return b.Listed("move.bmp"); }, 10000));
  HTREEITEM node = b.Node("ops-target");
  ASSERT_TRUE(node) << "the target folder is not in the tree";
  // Away from the tree's edges, where hovering scrolls it.
  b.ScrollToMiddle(node);
  b.DragTo(b.ItemPoint("move.bmp"), b.NodePoint(node));
  // Over the folder, the tree shows where the file will go; the pointer follows the folder as a
  // user's would if the tree moved under it.
  EXPECT_TRUE(WaitFor([&] {
    const POINT p = b.NodePoint(node);
    testsupport::MoveMouseTo(p.x, p.y);
    return HTREEITEM(SendMessageA(b.Tree(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)) == node;
  }, 8000))
      << "the folder under the pointer is not highlighted";
  b.Button(b.NodePoint(node), MOUSEEVENTF_LEFTUP);
  const bool moved =
      WaitFor([&] { return FileThere(target.File("move.bmp")) && !FileThere(dir.File("move.bmp")); }, 5000);
  if (moved) {
    EXPECT_TRUE(WaitFor([&] { return !b.Listed("move.bmp"); }, 5000)) << "the moved file is still listed";
    EXPECT_TRUE(b.Listed("stay.bmp"));
    // The target, selected, lists the file.
    b.Click(b.NodePoint(b.Node("ops-target")));
    EXPECT_TRUE(WaitFor([&] { return b.Listed("move.bmp") && !b.Listed("stay.bmp"); }, 5000));
  } else {
    // Wine's shell folders accept the drop and do nothing with it (their drop only logs
    // "Copy ... to ...!"): there the file stays where it was, listed, and nothing is lost.
    EXPECT_TRUE(OnWine()) << "the file was not moved";
    EXPECT_TRUE(FileThere(dir.File("move.bmp")));
    EXPECT_TRUE(b.Listed("move.bmp") && b.Listed("stay.bmp"));
  }
  ASSERT_TRUE(b.Close());
  EXPECT_EQ(0u, b.Process().ExitCode());
}

TEST(ShellOps, TheTreeAndTheListAreDropTargets) {
  // What OLE leaves on a window it registered. Wine starts COM on the window's thread by itself
  // for a registration, so the panes' targets alone do not show that the program started COM
  // and OLE: the OLE clipboard, which works only on a thread where OLE was started, must take a
  // copy made from the program's window thread too.
  HomeFolder dir("ops-targets");
  WriteImage(dir.File("held.bmp"), 8, 8);
  StartIn(dir);
  Browser b(dir.Path());
  ASSERT_TRUE(b.Frame());
  // The panes register once the window shows, with their first fill.
  EXPECT_TRUE(WaitFor([&] { return GetPropA(b.List(), "OleDropTargetInterface") != nullptr; }, 5000))
      << "the list takes no drops";
  EXPECT_TRUE(WaitFor([&] { return GetPropA(b.Tree(), "OleDropTargetInterface") != nullptr; }, 5000))
      << "the tree takes no drops";
  ASSERT_TRUE(WaitFor([&] { return b.Listed("held.bmp"); }, 10000));
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  b.Click(b.ItemPoint("held.bmp"), true);
  ASSERT_TRUE(WaitFor([&] { return b.MenuOpen(); }, 5000)) << "no context menu";
  b.Key('C');
  std::string copied;
  EXPECT_TRUE(WaitFor([&] {
    if (!IsClipboardFormatAvailable(CF_HDROP) || !OpenClipboard(nullptr)) return false;
    char name[MAX_PATH] = {};
    if (auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) DragQueryFileA(drop, 0, name, MAX_PATH);
    CloseClipboard();
    copied = name;
    return !copied.empty();
  }, 5000)) << "nothing reached the OLE clipboard from the program's thread";
  EXPECT_TRUE(SameText(copied, dir.File("held.bmp"))) << copied;
  EXPECT_TRUE(b.Boxes().empty());
  ASSERT_TRUE(b.Close());
}

TEST(ShellOps, ClosesCleanlyWithoutHeapWarnings) {
  HomeFolder dir("ops-close");
  WriteImage(dir.File("a.bmp"), 8, 8);
  StartIn(dir);
  Browser b(dir.Path());
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(WaitFor([&] { return b.Listed("a.bmp"); }, 10000));
  b.Click(b.ItemPoint("a.bmp"));
  ASSERT_TRUE(b.Close());
  EXPECT_EQ(0u, b.Process().ExitCode());
  // Wine writes what its heap checking finds to the standard error, which the test run scans.
}

TEST(ShellOps, RenamesInTheListAndTheTreeAndAFailingOneSaysWhy) {
  HomeFolder dir("ops-rename");
  WriteImage(dir.File("old.bmp"), 8, 8);
  WriteImage(dir.File("taken.bmp"), 8, 8);
  CreateDirectoryA(dir.File("sub").c_str(), nullptr);
  StartIn(dir);
  Browser b(dir.Path());
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(WaitFor([&] { return b.Listed("old.bmp"); }, 10000));
  auto rename = [&](POINT At, const std::string& Name) {
    b.Click(At);
    b.Key(VK_F2);
    b.Key('A', {VK_CONTROL});
    b.Type(Name);
    b.Key(VK_RETURN);
  };
  rename(b.ItemPoint("old.bmp"), "new.bmp");
  EXPECT_TRUE(WaitFor([&] { return FileThere(dir.File("new.bmp")) && !FileThere(dir.File("old.bmp")); }, 5000));
  EXPECT_TRUE(WaitFor([&] { return b.Listed("new.bmp") && !b.Listed("old.bmp"); }, 5000));
  // A name that is taken: the user is told, and both files stay.
  rename(b.ItemPoint("new.bmp"), "taken.bmp");
  HWND box = nullptr;
  EXPECT_TRUE(WaitFor([&] { return !(b.Boxes().empty() || !(box = b.Boxes().front())); }, 5000)) << "no message";
  if (box) {
    EXPECT_FALSE(Trim(testsupport::BoxText(box)).empty());
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    WaitFor([&] { return b.Boxes().empty(); }, 5000);
  }
  EXPECT_TRUE(FileThere(dir.File("new.bmp")) && FileThere(dir.File("taken.bmp")));
  // The folder in the tree, opened from the list.
  b.DoubleClick(b.ItemPoint("sub"));
  ASSERT_TRUE(WaitFor([&] { return SameText(b.NodeText(b.Selected()), "sub"); }, 5000));
  rename(b.NodePoint(b.Selected()), "renamed");
  EXPECT_TRUE(WaitFor([&] { return FileThere(dir.File("renamed")) && !FileThere(dir.File("sub")); }, 5000));
  EXPECT_TRUE(WaitFor([&] { return b.Node("renamed") != nullptr; }, 5000));
  ASSERT_TRUE(b.Close());
}

TEST(ShellOps, ChangesMadeOutsideShowAndANewFolderOpens) {
  HomeFolder dir("ops-outside");
  WriteImage(dir.File("first.bmp"), 8, 8);
  StartIn(dir);
  Browser b(dir.Path());
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(WaitFor([&] { return b.Listed("first.bmp"); }, 10000));
  b.Click(b.ItemPoint("first.bmp"));  // the list has the focus, as when the user looks at it
  auto within2s = [&](const std::function<bool()>& Cond) { return WaitFor(Cond, 2000); };
  WriteImage(dir.File("made.bmp"), 8, 8);
  EXPECT_TRUE(within2s([&] { return b.Listed("made.bmp"); })) << "a new file";
  MoveFileA(dir.File("made.bmp").c_str(), dir.File("moved.bmp").c_str());
  EXPECT_TRUE(within2s([&] { return b.Listed("moved.bmp") && !b.Listed("made.bmp"); })) << "a renamed file";
  DeleteFileA(dir.File("moved.bmp").c_str());
  EXPECT_TRUE(within2s([&] { return !b.Listed("moved.bmp"); })) << "a deleted file";
  CreateDirectoryA(dir.File("fresh").c_str(), nullptr);
  WriteImage(dir.File("fresh\\inside.bmp"), 8, 8);
  EXPECT_TRUE(within2s([&] { return b.Listed("fresh"); })) << "a new folder";
  // The tree learns of it too (it is not focused: its pause is longer).
  EXPECT_TRUE(WaitFor([&] { return b.Node("fresh") != nullptr; }, 4000)) << "the tree misses the new folder";
  // Opening it lists what is inside, and the tree shows where the list is.
  b.DoubleClick(b.ItemPoint("fresh"));
  EXPECT_TRUE(WaitFor([&] { return b.Listed("inside.bmp"); }, 5000)) << "the new folder opens empty";
  EXPECT_TRUE(WaitFor([&] { return SameText(b.NodeText(b.Selected()), "fresh"); }, 5000));
  EXPECT_TRUE(SameText(WindowText(b.Frame()), "Tandrel -[" + dir.File("fresh") + "]")) << WindowText(b.Frame());
  ASSERT_TRUE(b.Close());
}

TEST(ShellOps, CopyFromTheContextMenuAndPasteInAnotherFolder) {
  HomeFolder dir("ops-copy"), other("ops-paste");
  WriteImage(dir.File("copied.bmp"), 8, 8);
  StartIn(dir);
  Browser b(dir.Path());
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(WaitFor([&] { return b.Listed("copied.bmp"); }, 10000));
  b.Click(b.ItemPoint("copied.bmp"), true);
  ASSERT_TRUE(WaitFor([&] { return b.MenuOpen(); }, 5000)) << "no context menu";
  b.Key('C');
  EXPECT_TRUE(WaitFor([&] { return !b.MenuOpen(); }, 5000));
  EXPECT_TRUE(WaitFor([&] { return IsClipboardFormatAvailable(CF_HDROP) != 0; }, 5000)) << "nothing copied";
  HTREEITEM target = b.Node("ops-paste");
  ASSERT_TRUE(target);
  b.Click(b.NodePoint(target));
  ASSERT_TRUE(WaitFor([&] { return SameText(WindowText(b.Frame()), "Tandrel -[" + other.Path() + "]"); }, 5000));
  b.Click(b.ListSpace());
  b.Key('V', {VK_CONTROL});
  if (WaitFor([&] { return FileThere(other.File("copied.bmp")); }, 5000)) {
    EXPECT_TRUE(WaitFor([&] { return b.Listed("copied.bmp"); }, 5000));
  } else {
    // Wine's folders paste nothing (their background menu's Paste does not copy the files).
    EXPECT_TRUE(OnWine()) << "nothing pasted";
    EXPECT_TRUE(b.Boxes().empty());
  }
  EXPECT_TRUE(FileThere(dir.File("copied.bmp")));
  ASSERT_TRUE(b.Close());
}

TEST(ShellOps, EachRefusedRenameNamesItsReason) {
  // Names Wine's shell refuses with a bare "Call failed." or as if the user had cancelled, typed
  // as a user types them: each refusal says which name and why, and no file is touched.
  HomeFolder dir("ops-refused");
  WriteImage(dir.File("keep.bmp"), 8, 8);
  WriteImage(dir.File("taken.bmp"), 9, 8);
  StartIn(dir);
  Browser b(dir.Path());
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(WaitFor([&] { return b.Listed("keep.bmp") && b.Listed("taken.bmp"); }, 10000));
  auto rename = [&](const std::string& From, const std::string& Name) {
    b.Click(b.ItemPoint(From));
    b.Key(VK_F2);
    b.Key('A', {VK_CONTROL});
    b.Type(Name);
    b.Key(VK_RETURN);
  };
  const struct {
    const char* name;
    const char* said;
  } cases[] = {
      {"TAKEN.BMP", "A file named \"taken.bmp\" already exists"},
      {"a/b", "\"a/b\" is not a valid file name: it holds \"/\""},
      {"con", "\"con\" is not a valid file name: CON is the name of a device"},
      {"what?.bmp", "\"what?.bmp\" is not a valid file name: it holds \"?\""},
      {"dot.", "\"dot.\" is not a valid file name: it ends in a dot"},
  };
  const std::string keep = testsupport::ReadFileBytes(dir.File("keep.bmp"));
  const std::string taken = testsupport::ReadFileBytes(dir.File("taken.bmp"));
  for (const auto& c : cases) {
    rename("keep.bmp", c.name);
    HWND box = nullptr;
    EXPECT_TRUE(WaitFor([&] { return !b.Boxes().empty() && (box = b.Boxes().front()) != nullptr; }, 5000))
        << c.name << ": no message";
    if (!box) continue;
    const std::string text = testsupport::BoxText(box);
    EXPECT_NE(std::string::npos, text.find(c.said)) << c.name << ": " << text;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return b.Boxes().empty(); }, 5000));
    EXPECT_TRUE(b.Listed("keep.bmp")) << c.name;
  }
  EXPECT_EQ(keep, testsupport::ReadFileBytes(dir.File("keep.bmp")));
  EXPECT_EQ(taken, testsupport::ReadFileBytes(dir.File("taken.bmp")));
  // The file's own name in capitals is no other file's: the shell is asked, and no box comes.
  // (Wine's shell reports such a rename done and leaves the name on disk as it was.)
  rename("keep.bmp", "KEEP.BMP");
  EXPECT_TRUE(WaitFor([&] {
    const auto names = b.Names();
    return std::find(names.begin(), names.end(), "KEEP.BMP") != names.end();
  }, 5000));
  b.Settle();
  EXPECT_TRUE(b.Boxes().empty());
  EXPECT_EQ(keep, testsupport::ReadFileBytes(dir.File("keep.bmp")));
  ASSERT_TRUE(b.Close());
}

// ---- a folder that changes while the browser shows it

void SetLastAccess(const std::string& Path, WORD Year) {
  HANDLE file = CreateFileA(Path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file) << Path;
  SYSTEMTIME day{Year, 6, 0, 15, 12, 0, 0, 0};
  FILETIME accessed{};
  SystemTimeToFileTime(&day, &accessed);
  EXPECT_TRUE(SetFileTime(file, nullptr, &accessed, nullptr));
  CloseHandle(file);
}

TEST(ShellOps, AFolderMadeElsewhereLeavesThePreview) {
  HomeFolder dir("live-preview");
  WriteImage(dir.File("shown.bmp"), 31, 12);
  StartIn(dir);
  Browser b(dir.Path());
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.PreviewFile("shown.bmp", 31)) << b.Picture().cx;
  // Other programs make folders: one beside this one, and one at the top of a drive the tree
  // watches (the scratch home's drive raises no notices here, and Wine's watch of a whole drive
  // misses what happens inside folders that were there when it began). After its pause (2 s, it
  // has no focus) the tree reads itself again, shows the new neighbour and keeps the same folder
  // selected.
  HomeFolder made("live-made-elsewhere");
  const std::string top = "C:\\live-made-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryA(top.c_str(), nullptr)) << top;
  struct Gone {
    std::string Path;
    ~Gone() { RemoveDirectoryA(Path.c_str()); }
  } gone{top};
  ASSERT_TRUE(WaitFor([&] { return b.Node("live-made-elsewhere") != nullptr; }, 8000)) << "the tree did not refresh";
  b.Settle();
  EXPECT_TRUE(b.Previews(31)) << "the preview went blank; it shows " << b.Picture().cx;
  EXPECT_EQ(b.IndexOf("shown.bmp"), b.SelectedRow());
  EXPECT_TRUE(SameText(WindowText(b.Frame()), "Tandrel -[" + dir.Path() + "]")) << WindowText(b.Frame());
  ASSERT_TRUE(b.Close());
}

TEST(ShellOps, AFileMadeInTheFolderLeavesThePreviewedFilesRowSelectionAndPreview) {
  HomeFolder dir("live-rows");
  const int widths[] = {8, 9, 37, 10, 11};
  for (int i = 0; i < 5; ++i) WriteImage(dir.File("p" + std::to_string(i) + ".bmp"), widths[i], 12);
  StartIn(dir);
  Browser b(dir.Path());
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(WaitFor([&] { return b.Listed("p4.bmp"); }, 10000));
  ASSERT_TRUE(b.PreviewFile("p2.bmp", 37)) << b.Picture().cx;
  const int row = b.IndexOf("p2.bmp");
  ASSERT_EQ(row, b.SelectedRow());
  // Reading the file for the preview moved its last access time on, which the shell's identifier
  // of it carries; set here, so that the clock need not move on first.
  SetLastAccess(dir.File("p2.bmp"), 2020);
  WriteImage(dir.File("zz-new.bmp"), 8, 8);
  ASSERT_TRUE(WaitFor([&] { return b.Listed("zz-new.bmp"); }, 5000)) << "the new file is not listed";
  b.Settle();
  EXPECT_EQ(row, b.IndexOf("p2.bmp")) << "the previewed file moved";
  EXPECT_EQ(row, b.SelectedRow());
  EXPECT_TRUE(b.Previews(37)) << b.Picture().cx;
  ASSERT_TRUE(b.Close());
}

TEST(ShellOps, AfterAFolderChangeF9WaitsForAFile) {
  HomeFolder first("live-f9-first"), second("live-f9-second");
  WriteImage(first.File("a.bmp"), 25, 12);
  WriteImage(second.File("b.bmp"), 33, 12);
  StartIn(first);
  Browser b(first.Path());
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.PreviewFile("a.bmp", 25)) << b.Picture().cx;
  HTREEITEM node = b.Node("live-f9-second");
  ASSERT_TRUE(node);
  b.Click(b.NodePoint(node));
  ASSERT_TRUE(WaitFor([&] { return b.Listed("b.bmp"); }, 5000));
  b.Key(VK_F9);
  // Choosing a file comes after the key: once the file shows, the key was handled.
  b.Click(b.ItemPoint("b.bmp"));
  WaitFor([&] { return b.Picture().cx == 33 || !b.Started().empty() || !b.Boxes().empty(); }, 5000);
  const std::vector<DWORD> started = b.Started();
  EXPECT_TRUE(started.empty()) << "F9 started the viewer on a picture no longer shown";
  EXPECT_TRUE(b.Boxes().empty()) << "F9 tried to start the viewer on a picture no longer shown";
  EXPECT_EQ(33, b.Picture().cx);
  for (DWORD id : started) {
    if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
      TerminateProcess(p, 1);
      WaitForSingleObject(p, 5000);
      CloseHandle(p);
    }
  }
  for (HWND box : b.Boxes()) PostMessageA(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(b.Close());
}
