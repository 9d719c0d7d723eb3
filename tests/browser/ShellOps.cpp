// gui-test
// The shell operations of the real browser, driven with real mouse and keyboard input through the
// window system: drag and drop between its panes and from another window, context menu and
// clipboard, delete, rename, changes made outside the program, opening folders, and a clean close.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <functional>

#include "browser_driver.h"
#include "support/program_driver.h"
#include "support/test_support.h"

using testsupport::WaitFor;
using testsupport::WindowText;
using browsertest::ClearKeys;
using browsertest::Remote;
using browsertest::Key;
using browsertest::ScratchHome;
using browsertest::WriteImage;

namespace {

bool OnWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

bool FileThere(const std::string& Path) { return GetFileAttributesA(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder of the scratch home (a child of the tree's root), removed with its contents.
class HomeFolder {
public:
  explicit HomeFolder(const std::string& Name) : path_(ScratchHome() + "\\" + Name) {
    Remove();
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~HomeFolder() { Remove(); }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& Name) const { return path_ + "\\" + Name; }

private:
  void Remove() {
    std::string from = path_ + std::string(1, '\0');
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationA(&op);
  }
  std::string path_;
};

constexpr size_t kTextAt = 1024;

// The real browser on a folder of the scratch home, driven with real input, and read through
// memory in its process.
class Browser : public browsertest::Browser {
public:
  explicit Browser(const std::string& Folder) : remote_(Process().Id()) {
    if (!Frame()) return;
    list_ = List();
    tree_ = Tree();
    WaitFor([&] { return SameText(WindowText(Frame()), "Tandrel -[" + Folder + "]"); }, 10000);
  }
  // Lets the browser handle what is queued so far (also inside its modal loops).
  void Settle() {
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(Frame(), WM_NULL, 0, 0, SMTO_NORMAL, 3000, &answer);
  }

  // ---- the list
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    const int n = int(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      LVITEMA lv{};
      lv.pszText = remote_.At(kTextAt);
      lv.cchTextMax = MAX_PATH;
      remote_.Put(lv);
      SendMessageA(list_, LVM_GETITEMTEXTA, WPARAM(i), LPARAM(remote_.At()));
      names.push_back(remote_.Text(kTextAt));
    }
    return names;
  }
  bool Listed(const std::string& Name) {
    for (const std::string& n : Names())
      if (SameText(n, Name)) return true;
    return false;
  }
  int IndexOf(const std::string& Name) {
    auto names = Names();
    for (size_t i = 0; i < names.size(); ++i)
      if (SameText(names[i], Name)) return int(i);
    return -1;
  }
  POINT ItemPoint(const std::string& Name) {
    RECT r{};
    r.left = LVIR_LABEL;
    remote_.Put(r);
    SendMessageA(list_, LVM_GETITEMRECT, WPARAM(IndexOf(Name)), LPARAM(remote_.At()));
    r = remote_.Get<RECT>();
    POINT p{r.left + 8, (r.top + r.bottom) / 2};
    ClientToScreen(list_, &p);
    return p;
  }
  // A point of the list below its last item.
  POINT ListSpace() {
    RECT c{};
    GetClientRect(list_, &c);
    POINT p{c.right / 2, c.bottom - 12};
    ClientToScreen(list_, &p);
    return p;
  }

  // ---- the tree
  // The node of that caption among those filled so far, scrolled into view.
  HTREEITEM Node(const std::string& Text) {
    HTREEITEM found = Find(HTREEITEM(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0)), Text);
    if (found) SendMessageA(tree_, TVM_ENSUREVISIBLE, 0, LPARAM(found));
    return found;
  }
  HTREEITEM Find(HTREEITEM First, const std::string& Text) {
    for (HTREEITEM h = First; h; h = HTREEITEM(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(h)))) {
      if (SameText(NodeText(h), Text)) return h;
      if (HTREEITEM c = Find(HTREEITEM(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(h))), Text)) return c;
    }
    return nullptr;
  }
  HTREEITEM Root() { return HTREEITEM(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0)); }
  // The tree's selected node.
  HTREEITEM Selected() { return HTREEITEM(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0)); }
  std::string NodeText(HTREEITEM Item) {
    if (!Item) return {};
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = Item;
    tv.pszText = remote_.At(kTextAt);
    tv.cchTextMax = MAX_PATH;
    remote_.Put(tv);
    SendMessageA(tree_, TVM_GETITEMA, 0, LPARAM(remote_.At()));
    return remote_.Text(kTextAt);
  }
  // Makes Item the third visible row, so it sits clear of the top and bottom edges.
  void ScrollToMiddle(HTREEITEM Item) {
    HTREEITEM first = Item;
    for (int i = 0; i < 2; ++i)
      if (HTREEITEM up = HTREEITEM(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_PREVIOUSVISIBLE, LPARAM(first))))
        first = up;
    SendMessageA(tree_, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, LPARAM(first));
    Settle();
  }
  POINT NodePoint(HTREEITEM Item) {
    remote_.Put(Item);
    SendMessageA(tree_, TVM_GETITEMRECT, TRUE, LPARAM(remote_.At()));
    RECT r = remote_.Get<RECT>();
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tree_, &p);
    return p;
  }

  // ---- real input
  void Button(DWORD Flags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = Flags;
    SendInput(1, &in, sizeof in);
    Settle();
  }
  void Click(POINT P, bool Right = false) {
    testsupport::MoveMouseTo(P.x, P.y);
    Settle();
    Button(Right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
    Button(Right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
  }
  void DoubleClick(POINT P) {
    Click(P);
    Click(P);
  }
  // Presses the left button at From and moves to To in steps, holding it.
  void DragTo(POINT From, POINT To) {
    testsupport::MoveMouseTo(From.x, From.y);
    Settle();
    Button(MOUSEEVENTF_LEFTDOWN);
    for (int i = 1; i <= 12; ++i) {
      testsupport::MoveMouseTo(From.x + (To.x - From.x) * i / 12, From.y + (To.y - From.y) * i / 12);
      Settle();
    }
    testsupport::MoveMouseTo(To.x, To.y);
    Settle();
  }
  void Key(WORD Vk, std::initializer_list<unsigned short> Modifiers = {}) {
    testsupport::PressKey(Vk, Modifiers);
    Settle();
  }
  void Type(const std::string& Text) {
    for (char c : Text) {
      const SHORT vk = VkKeyScanA(c);
      if (HIBYTE(vk) & 1) Key(LOBYTE(vk), {VK_SHIFT});
      else Key(LOBYTE(vk));
    }
  }

  // Clicks Name in the list once it is listed, and waits for the preview to show its picture (the
  // fixture picture Width wide).
  bool PreviewFile(const std::string& Name, int Width) {
    if (!WaitFor([&] { return Listed(Name); }, 10000)) return false;
    Click(ItemPoint(Name));
    return WaitFor([&] { return Picture().cx == Width; }, 5000);
  }
  // The list's selected row, -1 for none.
  int SelectedRow() { return int(SendMessageA(list_, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }
  // Whether the preview shows the fixture picture of that width once what is due is painted
  // (a paint may end a moment later, on the view's own thread).
  bool Previews(int Width) {
    RedrawWindow(Preview(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return WaitFor([&] { return Picture().cx == Width; }, 2000);
  }

  // ---- what the browser shows besides its main window
  bool MenuOpen() { return FindWindowA("#32768", nullptr) && IsWindowVisible(FindWindowA("#32768", nullptr)); }
  // The processes the browser started.
  std::vector<DWORD> Started() {
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
      if (e.th32ParentProcessID == Process().Id()) ids.push_back(e.th32ProcessID);
    CloseHandle(snap);
    return ids;
  }

private:
  Remote remote_;
  HWND list_ = nullptr, tree_ = nullptr;
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new browsertest::ScratchEnvironment);

// Opens the browser on Folder.
void StartIn(const HomeFolder& Folder) {
  ClearKeys();
  Key().WriteString("LastDir", Folder.Path());
}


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
  b.Button(MOUSEEVENTF_LEFTUP);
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
