// gui-test
// The real browser follows the file it shows through its life: deleted, renamed from outside or
// with F2, renamed in case only, and the changes that come while a rename is being typed. The
// folders are made at the top of the C: drive, where this system sends change notices.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "shell_driver.h"
#include "support/program_driver.h"
#include "support/test_support.h"

using browsertest::FileThere;
using browsertest::ScratchFolder;
using browsertest::StartIn;
using browsertest::WriteImage;
using testsupport::WaitFor;
using testsupport::WindowText;

namespace {

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new browsertest::ScratchEnvironment);

std::string Unique(const std::string& Name) {
  return "C:\\follow-" + Name + "-" + std::to_string(GetCurrentProcessId());
}

// The browser and the viewer side by side, as installed, so that F9 starts the real viewer.
const std::string& InstalledBrowser() {
  static ScratchFolder apps(Unique("apps"));
  static const bool copied = CopyFileA(TANDRE_EXE, apps.File("Tandre.exe").c_str(), FALSE) &&
                             CopyFileA(PELMOR_EXE, apps.File("pelmor.exe").c_str(), FALSE);
  static const std::string exe = copied ? apps.File("Tandre.exe") : std::string();
  return exe;
}

// A folder at the top of C: with one fixture picture per name, each of its own width.
struct Pictures : ScratchFolder {
  Pictures(const std::string& Name, std::initializer_list<std::pair<const char*, int>> Files)
      : ScratchFolder(Unique(Name)) {
    for (const auto& [file, width] : Files) WriteImage(File(file), width, 12);
  }
};

class Browser : public browsertest::ShellBrowser {
public:
  explicit Browser(const ScratchFolder& Dir) : ShellBrowser(Dir.Path(), InstalledBrowser()) {}
  ~Browser() {
    for (DWORD id : Started())
      if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
        TerminateProcess(p, 1);
        WaitForSingleObject(p, 5000);
        CloseHandle(p);
      }
  }
  // Presses F9 and reads the caption of the viewer's document; empty when none came in 20 s.
  std::string F9Opens() {
    Key(VK_F9);
    HWND doc = nullptr;
    WaitFor([&] {
      HWND viewer = FindWindowA(nullptr, "Pelmora");
      HWND client = viewer ? FindWindowExA(viewer, nullptr, "MDIClient", nullptr) : nullptr;
      doc = client ? GetWindow(client, GW_CHILD) : nullptr;
      return doc && !WindowText(doc).empty();
    }, 20000);
    return doc ? WindowText(doc) : std::string();
  }
  // Whether F9 starts nothing and says nothing: a click on Marker, previewed as Width wide, is
  // handled after the key.
  bool F9DoesNothing(const std::string& Marker, int Width) {
    Key(VK_F9);
    Click(ItemPoint(Marker));
    WaitFor([&] { return Picture().cx == Width || !Started().empty() || !Boxes().empty(); }, 5000);
    return Started().empty() && Boxes().empty();
  }
  HWND EditBox() { return HWND(SendMessageA(List(), LVM_GETEDITCONTROL, 0, 0)); }
};

// ---- the previewed file goes

TEST(FollowsFiles, APreviewedFileDeletedTakesThePreviewAndF9WithIt) {
  const struct {
    const char* how;
    std::function<void(Browser&, const std::string&)> remove;
  } cases[] = {
      {"deleted from outside", [](Browser&, const std::string& Path) { DeleteFileA(Path.c_str()); }},
      {"deleted with Del",
       [](Browser& B, const std::string& Path) {
         B.Key(VK_DELETE);
         // The shell asks first (and again where the file cannot go to the Trash).
         WaitFor([&] {
           for (HWND box : B.Boxes()) PostMessageA(box, WM_COMMAND, IDYES, 0);
           return !FileThere(Path);
         }, 10000);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Pictures dir("deleted", {{"a1.bmp", 21}, {"a2.bmp", 22}, {"a3.bmp", 23}});
    StartIn(dir);
    Browser b(dir);
    ASSERT_TRUE(b.Frame());
    ASSERT_TRUE(b.PreviewFile("a3.bmp", 23)) << b.Picture().cx;
    c.remove(b, dir.File("a3.bmp"));
    ASSERT_FALSE(FileThere(dir.File("a3.bmp")));
    ASSERT_TRUE(WaitFor([&] { return !b.Listed("a3.bmp"); }, 3000)) << "the row stays";
    EXPECT_TRUE(WaitFor([&] { return b.Picture().cx == 0; }, 2000)) << "the preview shows " << b.Picture().cx;
    EXPECT_TRUE(b.F9DoesNothing("a1.bmp", 21)) << "F9 acted on the deleted file";
    ASSERT_TRUE(b.Close());
  }
}

// ---- the previewed file takes another name

TEST(FollowsFiles, APreviewedFileRenamedKeepsItsRowAndPreviewAndF9OpensItsNewName) {
  const struct {
    const char* how;
    std::function<void(Browser&, const std::string&, const std::string&)> rename;
  } cases[] = {
      {"renamed from outside",
       [](Browser&, const std::string& From, const std::string& To) { MoveFileA(From.c_str(), To.c_str()); }},
      {"renamed with F2",
       [](Browser& B, const std::string&, const std::string& To) {
         B.Key(VK_F2);
         ASSERT_TRUE(WaitFor([&] { return B.EditBox() != nullptr; }, 5000));
         B.Key('A', {VK_CONTROL});
         B.Type(ExtractFileName(To));
         B.Key(VK_RETURN);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Pictures dir("renamed", {{"a4.bmp", 24}, {"a5.bmp", 25}, {"a6.bmp", 26}});
    StartIn(dir);
    Browser b(dir);
    ASSERT_TRUE(b.Frame());
    ASSERT_TRUE(b.PreviewFile("a4.bmp", 24)) << b.Picture().cx;
    const int row = b.SelectedRow();
    c.rename(b, dir.File("a4.bmp"), dir.File("a4-moved.bmp"));
    ASSERT_TRUE(WaitFor([&] { return FileThere(dir.File("a4-moved.bmp")) && !FileThere(dir.File("a4.bmp")); }, 5000));
    ASSERT_TRUE(WaitFor([&] { return b.Listed("a4-moved.bmp") && !b.Listed("a4.bmp"); }, 3000));
    b.Settle();
    EXPECT_EQ(row, b.IndexOf("a4-moved.bmp")) << "the renamed file moved to another row";
    EXPECT_EQ(row, b.SelectedRow()) << "the renamed file lost its selection";
    EXPECT_TRUE(b.Previews(24)) << b.Picture().cx;
    EXPECT_TRUE(SameText(dir.File("a4-moved.bmp"), b.F9Opens())) << "F9 opened another file";
    ASSERT_TRUE(b.Close());
  }
}

// ---- a rename in case only

TEST(FollowsFiles, ARenameInCaseOnlyReachesTheDiskForFilesAndFolders) {
  Pictures dir("case", {{"r1.bmp", 21}});
  CreateDirectoryA(dir.File("sub1").c_str(), nullptr);
  StartIn(dir);
  Browser b(dir);
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(WaitFor([&] { return b.Listed("r1.bmp"); }, 10000));
  auto onDisk = [&](const std::string& Name) {
    WIN32_FIND_DATAA found{};
    HANDLE h = FindFirstFileA(dir.File(Name).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    FindClose(h);
    return std::string(found.cFileName);
  };
  auto rename = [&](POINT At, const std::string& Name) {
    b.Click(At);
    b.Key(VK_F2);
    b.Key('A', {VK_CONTROL});
    b.Type(Name);
    b.Key(VK_RETURN);
  };
  // In the list.
  rename(b.ItemPoint("r1.bmp"), "R1.bmp");
  EXPECT_TRUE(WaitFor([&] { return onDisk("r1.bmp") == "R1.bmp"; }, 5000)) << "the disk holds " << onDisk("r1.bmp");
  EXPECT_EQ(onDisk("r1.bmp"), b.Names()[size_t(b.IndexOf("r1.bmp"))]) << "the list shows a name the disk lacks";
  EXPECT_TRUE(b.Boxes().empty());
  // In the tree, the folder the list then shows.
  b.DoubleClick(b.ItemPoint("sub1"));
  ASSERT_TRUE(WaitFor([&] { return SameText(b.NodeText(b.Selected()), "sub1"); }, 5000));
  rename(b.NodePoint(b.Selected()), "SUB1");
  EXPECT_TRUE(WaitFor([&] { return onDisk("sub1") == "SUB1"; }, 5000)) << "the disk holds " << onDisk("sub1");
  b.Settle();
  EXPECT_EQ(onDisk("sub1"), b.NodeText(b.Selected())) << "the tree shows a name the disk lacks";
  EXPECT_EQ("Tandrel -[" + dir.File(onDisk("sub1")) + "]", WindowText(b.Frame()));
  EXPECT_TRUE(b.Boxes().empty());
  ASSERT_TRUE(b.Close());
}

// ---- changes while a rename is typed

TEST(FollowsFiles, ARenameCancelledWithEscShowsTheFilesAddedMeanwhile) {
  Pictures dir("cancel", {{"c1.bmp", 21}});
  StartIn(dir);
  Browser b(dir);
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.PreviewFile("c1.bmp", 21));
  // The tree shows the folder's subfolders, which tell the test that a change was seen.
  SendMessageA(b.Tree(), TVM_EXPAND, TVE_EXPAND, LPARAM(b.Selected()));
  b.Key(VK_F2);
  ASSERT_TRUE(WaitFor([&] { return b.EditBox() != nullptr; }, 5000));
  for (int i = 0; i < 40; ++i) WriteImage(dir.File("added" + std::to_string(i) + ".bmp"), 8, 8);
  // The list and the tree read the folder after the same pause once the changes stop: the tree's
  // refresh shows a folder made last, and a second one made after that comes when the list has
  // certainly had its turn.
  for (const char* made : {"made1", "made2"}) {
    CreateDirectoryA(dir.File(made).c_str(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return b.Node(made) != nullptr; }, 8000)) << made;
  }
  ASSERT_TRUE(b.EditBox()) << "the edit box closed";
  b.Key(VK_ESCAPE);
  ASSERT_TRUE(WaitFor([&] { return !b.EditBox(); }, 3000));
  EXPECT_TRUE(WaitFor([&] { return b.Names().size() == 43; }, 3000)) << b.Names().size() << " rows of 43";
  EXPECT_TRUE(b.Listed("added39.bmp"));
  EXPECT_TRUE(FileThere(dir.File("c1.bmp")));
  ASSERT_TRUE(b.Close());
}

}  // namespace
