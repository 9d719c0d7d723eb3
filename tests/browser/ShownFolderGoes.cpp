// gui-test
// The real browser while the folder it shows goes away: deleted or moved by another program, or
// sent to the Trash from its own tree. The tree, the caption and the list go to where the folder
// was, the list shows that folder's files and follows it, and F9 opens nothing that is gone.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <optional>

#include "browser_driver.h"

using namespace browsertest;
using testsupport::WaitFor;
using testsupport::WindowText;

namespace {

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ScratchEnvironment);

bool FileThere(const std::string& Path) { return GetFileAttributesA(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder holding a.bmp and a subfolder s9 holding b.bmp, removed with what is left of it.
// Under C:\ of the test's prefix the change notices come; the scratch home's drive gives none.
class Folders {
public:
  explicit Folders(const std::string& Path) : path_(Path) {
    Remove();
    CreateDirectoryA(path_.c_str(), nullptr);
    CreateDirectoryA(Shown().c_str(), nullptr);
    WriteImage(path_ + "\\a.bmp", 21, 12);
    WriteImage(Shown() + "\\b.bmp", 23, 12);
  }
  ~Folders() { Remove(); }
  const std::string& Parent() const { return path_; }
  std::string Shown() const { return path_ + "\\s9"; }
  // Beside the parent.
  std::string Trash() const { return path_ + "-trash"; }

private:
  void Remove() {
    std::string from = path_ + std::string(1, '\0') + Trash() + std::string(1, '\0');
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();  // two names, the list ending in a second nul
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationA(&op);
  }
  std::string path_;
};

std::string OnC(const char* Name) { return "C:\\" + std::string(Name) + "-" + std::to_string(GetCurrentProcessId()); }

// The browser is started in the shown folder.
void StartIn(const Folders& F) {
  ClearKeys();
  Key().WriteString("LastDir", F.Shown());
}

class ShownBrowser : public Browser {
public:
  bool Shows(const std::string& Folder, unsigned Ms = 10000) {
    return WaitFor([&] { return SameText(WindowText(Frame()), "Tandrel -[" + Folder + "]"); }, Ms);
  }
  HWND Focus() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(Frame(), nullptr), &info);
    return info.hwndFocus;
  }
  // A real click at a point of a window's client area, once the browser is the window that takes
  // input; the pointer comes to rest before the button goes down.
  void Click(HWND W, POINT P, bool Right = false) {
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == Frame(); }, 5000)) << "the browser is not in front";
    ClientToScreen(W, &P);
    testsupport::MoveMouseTo(P.x, P.y);
    Settled();
    for (DWORD flags : {Right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN, Right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP}) {
      testsupport::MouseButtonAt(P.x, P.y, flags);
      Settled();
    }
  }
  void Press(WORD Vk) {
    testsupport::PressKey(Vk);
    Settled();
  }
  // A real click on the list's first row: the list takes the focus and its file shows.
  bool PreviewFirstFile(int Width) {
    const LONG label = LVIR_LABEL;
    const RECT r = AskRect(List(), LVM_GETITEMRECT, 0, &label, sizeof label);
    Click(List(), POINT{r.left + 8, (r.top + r.bottom) / 2});
    return WaitFor([&] { return Focus() == List() && Picture().cx == Width; }, 5000);
  }
  HTREEITEM SelectedNode() { return HTREEITEM(SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0)); }
  HTREEITEM ParentNode(HTREEITEM Node) { return HTREEITEM(SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(Node))); }
  // A point on the node's icon (a click on the label of the selected node would start editing
  // its name); nothing when the node is not in sight.
  std::optional<POINT> NodeIcon(HTREEITEM Node) {
    const RECT r = AskRect(Tree(), TVM_GETITEMRECT, TRUE, &Node, sizeof Node);
    if (r.left >= r.right || r.left < 12) return std::nullopt;
    return POINT{r.left - 10, (r.top + r.bottom) / 2};
  }
  // A point on the node's name; the tree may be scrolled sideways so far that no icon shows.
  std::optional<POINT> NodeName(HTREEITEM Node) {
    const RECT r = AskRect(Tree(), TVM_GETITEMRECT, TRUE, &Node, sizeof Node);
    if (r.left >= r.right || r.right < 0) return std::nullopt;
    return POINT{(std::max(r.left, 0L) + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Answers Yes to the shell's question whether to delete.
  bool ConfirmDelete() {
    HWND box = nullptr;
    if (!WaitFor([&] { return !Boxes().empty() && (box = Boxes().front()) != nullptr; }, 5000)) return false;
    PostMessageA(box, WM_COMMAND, IDYES, 0);
    return true;
  }
  // F9 with the folder gone: nothing is started and nothing is said. What F9 did start is ended.
  void F9OpensNothing() {
    Press(VK_F9);
    WaitFor([&] { return !Started().empty() || !Boxes().empty(); }, 1500);
    const std::vector<DWORD> started = Started();
    EXPECT_TRUE(started.empty()) << "F9 started the viewer on a file that is gone";
    EXPECT_TRUE(Boxes().empty()) << "F9 tried to open a file that is gone";
    for (DWORD id : started)
      if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
        TerminateProcess(p, 1);
        WaitForSingleObject(p, 5000);
        CloseHandle(p);
      }
    for (HWND box : Boxes()) PostMessageA(box, WM_COMMAND, IDOK, 0);
  }
};

}  // namespace

TEST(ShownFolderGoes, EmptiedAndSentAwayWhileTheListHasTheFocusTheListShowsTheParentsFiles) {
  Folders f(OnC("bf-deleted"));
  StartIn(f);
  ShownBrowser b;
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.Shows(f.Shown())) << WindowText(b.Frame());
  ASSERT_TRUE(b.ListShows(1));
  ASSERT_TRUE(b.PreviewFirstFile(23)) << "row " << b.Selected() << " shows " << b.Picture().cx;
  // Another program empties the folder and sends it to its trash, out of the parent: the list's
  // watch sees the file go, and its pause is the shorter one (it has the focus). (A delete by a
  // Windows program waits for the browser's watch of the folder to close: the folder stays.)
  ASSERT_TRUE(DeleteFileA((f.Shown() + "\\b.bmp").c_str()));
  ASSERT_TRUE(MoveFileA(f.Shown().c_str(), f.Trash().c_str()));
  EXPECT_TRUE(b.Shows(f.Parent(), 5000)) << WindowText(b.Frame());
  EXPECT_TRUE(b.ListShows(1, 5000)) << "the parent's a.bmp is not listed: " << b.ListCount();
  // The list watches where it is now.
  WriteImage(f.Parent() + "\\c.bmp", 8, 8);
  EXPECT_TRUE(b.ListShows(2, 5000)) << "a file made in the parent is not listed: " << b.ListCount();
  b.F9OpensNothing();
  ASSERT_TRUE(b.Close());
}

TEST(ShownFolderGoes, MovedOutsideTwoLevelsDownTheBrowserGoesToWhereItWas) {
  Folders f(OnC("bf-moved"));
  StartIn(f);
  ShownBrowser b;
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.Shows(f.Shown())) << WindowText(b.Frame());
  ASSERT_TRUE(b.ListShows(1));
  ASSERT_TRUE(b.PreviewFirstFile(23)) << "row " << b.Selected() << " shows " << b.Picture().cx;
  // Moved whole: no file inside it changes, only its parent's names do.
  ASSERT_TRUE(MoveFileA(f.Shown().c_str(), (f.Parent() + "\\s9-moved").c_str()));
  EXPECT_TRUE(b.Shows(f.Parent(), 5000)) << WindowText(b.Frame());
  EXPECT_TRUE(b.ListShows(2, 5000)) << "a.bmp and s9-moved are not listed: " << b.ListCount();
  EXPECT_TRUE(WaitFor([&] { return b.Picture().cx == 0; }, 2000)) << "the preview kept the moved file";
  b.F9OpensNothing();
  ASSERT_TRUE(b.Close());
}

TEST(ShownFolderGoes, SentToTheTrashFromTheTreeTheBrowserGoesToWhereItWas) {
  // The Trash takes the folder out of its parent, whose names the browser watches; the browser
  // also looks again after its own delete.
  Folders f(ScratchHome() + "\\bf-trashed");
  StartIn(f);
  ShownBrowser b;
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.Shows(f.Shown())) << WindowText(b.Frame());
  ASSERT_TRUE(b.ListShows(1));
  const auto icon = b.NodeIcon(b.SelectedNode());
  ASSERT_TRUE(icon) << "the shown folder's node is not in sight";
  b.Click(b.Tree(), *icon);
  ASSERT_TRUE(WaitFor([&] { return b.Focus() == b.Tree(); }, 5000))
      << "at " << icon->x << "," << icon->y << " the focus went to " << testsupport::WindowClass(b.Focus());
  ASSERT_TRUE(b.Shows(f.Shown(), 0)) << "the click chose another folder: " << WindowText(b.Frame());
  b.Press(VK_DELETE);
  ASSERT_TRUE(b.ConfirmDelete()) << "the shell did not ask";
  ASSERT_TRUE(WaitFor([&] { return !FileThere(f.Shown()); }, 5000)) << "the folder was not deleted";
  EXPECT_TRUE(b.Shows(f.Parent(), 3000)) << WindowText(b.Frame());
  EXPECT_TRUE(b.ListShows(1, 3000)) << "the parent's a.bmp is not listed: " << b.ListCount();
  EXPECT_TRUE(b.Boxes().empty());
  ASSERT_TRUE(b.Close());
}

TEST(ShownFolderGoes, ItsParentSentToTheTrashFromTheTreesMenuTheBrowserGoesUp) {
  // The parent leaves the scratch home, which nothing of the browser watches (its drive raises no
  // notices): only the browser's own look after the command can see the folders go.
  Folders f(ScratchHome() + "\\bf-menu");
  StartIn(f);
  ShownBrowser b;
  ASSERT_TRUE(b.Frame());
  ASSERT_TRUE(b.Shows(f.Shown())) << WindowText(b.Frame());
  ASSERT_TRUE(b.ListShows(1));
  // A right click on a name that is not selected starts no edit.
  const auto name = b.NodeName(b.ParentNode(b.SelectedNode()));
  ASSERT_TRUE(name) << "the parent's node is not in sight";
  b.Click(b.Tree(), *name, true);
  if (!WaitFor([&] { return b.MenuOpen(); }, 5000)) {
    const POINT now = b.NodeName(b.ParentNode(b.SelectedNode())).value_or(POINT{-1, -1});
    FAIL() << "no context menu for a click at " << name->x << "," << name->y << " of the tree; the name is now at "
           << now.x << "," << now.y << "; the browser's thread: " << testsupport::ThreadState(b.Frame())
           << "; it shows: " << testsupport::ShownWindows(b.Process().Id());
  }
  b.Press('D');
  ASSERT_TRUE(b.ConfirmDelete()) << "the shell did not ask";
  ASSERT_TRUE(WaitFor([&] { return !FileThere(f.Parent()); }, 5000)) << "the folder was not deleted";
  EXPECT_TRUE(b.Shows(ScratchHome(), 3000)) << WindowText(b.Frame());
  EXPECT_TRUE(WaitFor([&] { return b.ListCount() > 0; }, 3000)) << "the desktop's items are not listed";
  EXPECT_TRUE(b.Boxes().empty());
  ASSERT_TRUE(b.Close());
}
