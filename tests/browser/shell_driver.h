// The real browser's panes read and driven as a user drives them: list rows and tree nodes read
// through memory in its process, real mouse and keyboard input, and scratch folders for it to show.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "browser_driver.h"

namespace browsertest {

inline bool OnWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

inline bool FileThere(const std::string& Path) { return GetFileAttributesA(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A new empty folder at Path, removed with its contents.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string& Path) : path_(Path) {
    Remove();
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~ScratchFolder() { Remove(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& Name) const { return path_ + "\\" + Name; }

  void Remove() {
    std::string from = path_ + std::string(1, '\0');
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationA(&op);
  }

private:
  std::string path_;
};

// A folder of the scratch home (a child of the tree's root).
class HomeFolder : public ScratchFolder {
public:
  explicit HomeFolder(const std::string& Name) : ScratchFolder(ScratchHome() + "\\" + Name) {}
};

// The real browser on a folder, driven with real input, and read through memory in its process.
class ShellBrowser : public Browser {
public:
  explicit ShellBrowser(const std::string& Folder, const std::string& Exe = TANDRE_EXE)
      : Browser(Exe), remote_(Process().Id()) {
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
    for (int i = 0; i < n; ++i) names.push_back(RowText(list_, remote_, i));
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
  void Button(POINT P, DWORD Flags) {
    testsupport::MouseButtonAt(P.x, P.y, Flags);
    Settle();
  }
  void Click(POINT P, bool Right = false) {
    testsupport::MoveMouseTo(P.x, P.y);
    Settle();
    Button(P, Right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
    Button(P, Right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
  }
  void DoubleClick(POINT P) {
    Click(P);
    Click(P);
  }
  // Presses the left button at From and moves to To in steps, holding it.
  void DragTo(POINT From, POINT To) {
    testsupport::MoveMouseTo(From.x, From.y);
    Settle();
    Button(From, MOUSEEVENTF_LEFTDOWN);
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
      testsupport::TypeText(std::string(1, c));
      Settle();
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

private:
  Remote remote_;
  HWND list_ = nullptr, tree_ = nullptr;
};

// Opens the browser on Folder.
inline void StartIn(const ScratchFolder& Folder) {
  ClearKeys();
  Key().WriteString("LastDir", Folder.Path());
}

}  // namespace browsertest
