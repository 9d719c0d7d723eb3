// gui-test
// The shell file list on a scratch folder: fill in every view style, masks, columns and
// sorting, following changes on disk, opening, renaming, verbs and drops.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "FakeShell.h"
#include "framework/FormsVisual.h"

using testsupport::PumpFor;
using testsupport::PumpUntil;
using testsupport::ScratchDir;

namespace {

struct ListForm {
  ScratchDir Dir;
  TForm* Form = new TForm(nullptr);
  TSCShellList* List;
  int Fills = 0;
  ListForm() {
    CreateDirectoryA(Dir.File("folder").c_str(), nullptr);
    TouchFile(Dir.File("x.bmp"), 1);
    TouchFile(Dir.File("Y.GIF"), 1025);
    TouchFile(Dir.File("z.txt"), 0);
    Form->SetBounds(20, 20, 500, 400);
    Form->AfterConstruction();
    List = new TSCShellList(Form);
    List->SetBounds(0, 0, 480, 360);
    List->OnFillComplete = [this](TObject*) { ++Fills; };
    List->SetParent(Form);
    Form->Show();
    Fills = 0;
    List->GetFolder()->SetPath(Dir.Path());
    PumpFor(20);
  }
  ~ListForm() { delete Form; }
  std::string Text(int Index, int Sub = 0) {
    char buf[300] = {};
    LVITEMA lv{};
    lv.iSubItem = Sub;
    lv.pszText = buf;
    lv.cchTextMax = sizeof buf;
    SendMessageA(List->GetHandle(), LVM_GETITEMTEXTA, WPARAM(Index), LPARAM(&lv));
    return buf;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < List->GetItems()->GetCount(); ++i) names.push_back(Text(i));
    return names;
  }
  int IndexOf(const std::string& Name) {
    auto n = Names();
    auto it = std::find(n.begin(), n.end(), Name);
    return it == n.end() ? -1 : int(it - n.begin());
  }
  void Notify(NMHDR& Hdr) {
    Hdr.hwndFrom = List->GetHandle();
    SendMessageA(Form->GetHandle(), WM_NOTIFY, 0, LPARAM(&Hdr));
  }
  void ClickColumn(int Column) {
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iSubItem = Column;
    Notify(nm.hdr);
  }
  void Select(const std::string& Name) {
    List->SetSelected(List->GetItems()->GetItem(IndexOf(Name)));
  }
};

TEST(ShellList, FillsEveryViewStyleWithTheFolderAndFiles) {
  ListForm f;
  EXPECT_EQ(1, f.Fills);
  EXPECT_EQ((std::vector<std::string>{"folder", "x.bmp", "Y.GIF", "z.txt"}), f.Names());
  for (TViewStyle v : {vsIcon, vsSmallIcon, vsList, vsReport}) {
    f.List->SetViewStyle(v);
    f.List->Refill();
    EXPECT_EQ(4, f.List->GetItems()->GetCount()) << v;
  }
  TSCShListData* d = f.List->GetItemData(f.List->GetItems()->GetItem(1));
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("x.bmp")), AnsiLowerCase(d->GetPath()));
  EXPECT_EQ("x.bmp", d->GetFileName());
  EXPECT_FALSE(d->IsFolder());
  EXPECT_TRUE(d->CanRename());
  EXPECT_TRUE(f.List->GetItemData(f.List->GetItems()->GetItem(0))->IsFolder());
}

TEST(ShellList, MasksWithBlanksFilterFilesButNeverFolders) {
  ListForm f;
  struct Case { const char* filter; std::vector<std::string> names; } cases[] = {
      {"*.bmp; *.gif", {"folder", "x.bmp", "Y.GIF"}},
      {"*.BMP;;*.txt ", {"folder", "x.bmp", "z.txt"}},
      {"*.png", {"folder"}},
      {"", {"folder", "x.bmp", "Y.GIF", "z.txt"}},
      {"*", {"folder", "x.bmp", "Y.GIF", "z.txt"}},
      {"*.*", {"folder", "x.bmp", "Y.GIF", "z.txt"}},
  };
  for (const Case& c : cases) {
    f.List->SetFileFilter(c.filter);
    EXPECT_EQ(c.names, f.Names()) << c.filter;
  }
  f.List->SetFileFilter("*.bmp; *.gif");
  EXPECT_EQ((std::vector<std::string>{"*.bmp", "*.gif"}), f.List->GetMasks());
  int fills = f.Fills;
  f.List->SetFileFilter("*.bmp; *.gif");
  EXPECT_EQ(fills, f.Fills);
}

TEST(ShellList, AMaskMatchesNamesAsTheSystemsFileSearchDoes) {
  ListForm f;
  for (const char* name : {"a.txt", "ab.txt", "a", "ab", "noext", "y.tar.gz", "sp ace.bmp", "photo.jpeg", "scan.tiff"})
    TouchFile(f.Dir.File(name), 0);
  struct Case { const char* filter; std::vector<std::string> files; } cases[] = {
      {"a?.txt", {"ab.txt"}},
      {"a?", {"ab"}},
      {"??", {"ab"}},
      {"?.bmp", {"x.bmp"}},
      {"*bmp", {"sp ace.bmp", "x.bmp"}},
      {"*.tx", {}},
      {"*.tar.*", {"y.tar.gz"}},
      {"*.tx?", {"a.txt", "ab.txt", "z.txt"}},
      {"noext.*", {"noext"}},
      {"A*.TXT", {"a.txt", "ab.txt"}},
      {"z.txt. ", {"z.txt"}},
      // A long name is also found by its short alias, the extension cut to three characters.
      {"*.jpg;*.tif", {"scan.tiff"}},
      {"*.jp?", {"photo.jpeg"}},
      {"*.gz", {"y.tar.gz"}},
      {"*.ta?", {}},
      {"*.gif;a", {"a", "Y.GIF"}},
  };
  for (const Case& c : cases) {
    f.List->SetFileFilter(c.filter);
    std::vector<std::string> want = c.files;
    want.push_back("folder");
    std::vector<std::string> got = f.Names();
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(want, got) << c.filter;
  }
}

TEST(ShellList, DetailTextsInTheFixedColumns) {
  ListForm f;
  f.List->SetViewStyle(vsReport);
  ASSERT_EQ(4, f.List->GetColumns()->GetCount());
  EXPECT_EQ("Name", f.List->GetColumns()->GetItem(0)->Caption);
  EXPECT_EQ(taRightJustify, f.List->GetColumns()->GetItem(1)->Alignment);
  EXPECT_EQ("1KB", f.Text(f.IndexOf("x.bmp"), 1));
  EXPECT_EQ("2KB", f.Text(f.IndexOf("Y.GIF"), 1));
  EXPECT_EQ("0KB", f.Text(f.IndexOf("z.txt"), 1));
  EXPECT_EQ("", f.Text(f.IndexOf("folder"), 1));
  EXPECT_FALSE(f.Text(f.IndexOf("z.txt"), 2).empty());
  EXPECT_FALSE(f.Text(f.IndexOf("z.txt"), 3).empty());
}

TEST(ShellList, EveryRowsPathAndDetailsAreTheShellsOwn) {
  // Rows of one extension in either case, of another, without one, and a folder: what the list
  // keeps or looks up once must still be each item's own answer.
  ListForm f;
  for (const char* name : {"w.BMP", "v.gif", "noext", "u.xyzzy"}) TouchFile(f.Dir.File(name), 3000);
  f.List->SetViewStyle(vsReport);
  f.List->Refill();
  ASSERT_EQ(8, f.List->GetItems()->GetCount());
  for (int i = 0; i < 8; ++i) {
    TSCShListData* d = f.List->GetItemData(f.List->GetItems()->GetItem(i));
    TSCPidl abs(PidlConcat(nullptr, f.List->GetFolderIdList(), d->GetRelIdList()));
    SCOPED_TRACE(f.Text(i));
    EXPECT_EQ(PidlToPath(abs.Get()), d->GetPath());
    TSCSizeAndModified t = SizeAndModifiedTexts(abs.Get());
    EXPECT_EQ(t.Size, f.Text(i, 1));
    EXPECT_EQ(TypeText(abs.Get(), d->GetFillAttributes()), f.Text(i, 2));
    EXPECT_EQ(t.Modified, f.Text(i, 3));
  }
  EXPECT_NE(f.Text(f.IndexOf("noext"), 2), f.Text(f.IndexOf("folder"), 2));
  EXPECT_NE(f.Text(f.IndexOf("w.BMP"), 2), f.Text(f.IndexOf("v.gif"), 2));
}

TEST(ShellList, AFillIsInTheFoldersOwnOrderUnderEverySortKey) {
  // Names whose bytes order otherwise than words do, and a second folder.
  ListForm f;
  for (const char* name : {"a-b.txt", "ab.txt", "a_b.txt", "A c.txt", "b10.txt", "b9.txt", "~x.txt", "B.txt"})
    TouchFile(f.Dir.File(name), 1);
  CreateDirectoryA(f.Dir.File("Zfolder").c_str(), nullptr);
  // Each case's clicks follow the ones before.
  struct Case { std::vector<int> clicks; int key; } cases[] = {{{}, 1}, {{0}, -1}, {{1}, 2}, {{1}, -2}};
  for (const Case& c : cases) {
    for (int column : c.clicks) f.ClickColumn(column);
    ASSERT_EQ(c.key, f.List->GetSortKey());
    f.List->Refill();
    const int n = f.List->GetItems()->GetCount();
    ASSERT_EQ(13, n);
    for (int i = 1; i < n; ++i) {
      LPCITEMIDLIST a = f.List->GetItemData(f.List->GetItems()->GetItem(i - 1))->GetRelIdList();
      LPCITEMIDLIST b = f.List->GetItemData(f.List->GetItems()->GetItem(i))->GetRelIdList();
      int order = CompareIdsOrder(f.List->GetShellFolder()->CompareIDs(LPARAM(std::abs(c.key) - 1), a, b));
      EXPECT_LE(c.key < 0 ? -order : order, 0) << "key " << c.key << ": " << f.Text(i - 1) << " before " << f.Text(i);
    }
    EXPECT_TRUE(f.List->GetItems()->GetItem(0)->GetFocused()) << c.key;
    if (c.key == 1) {
      EXPECT_EQ("folder", f.Text(0));
    }
  }
}

TEST(ShellList, NameColumnClickedTwiceSortsDescending) {
  ListForm f;
  f.ClickColumn(0);
  EXPECT_EQ(-1, f.List->GetSortKey());
  EXPECT_EQ((std::vector<std::string>{"z.txt", "Y.GIF", "x.bmp", "folder"}), f.Names());
  f.ClickColumn(0);
  EXPECT_EQ(1, f.List->GetSortKey());
  EXPECT_EQ((std::vector<std::string>{"folder", "x.bmp", "Y.GIF", "z.txt"}), f.Names());
}

TEST(ShellList, OtherColumnsSortThroughTheFolder) {
  // Wine's folders ignore the column: a fake one orders column 1 by size.
  auto desktop = FakeDesktop();
  std::vector<LPARAM> columns;
  desktop->Hooks().OnCompareIDs = [&](LPARAM col, LPCITEMIDLIST a, LPCITEMIDLIST b) -> HRESULT {
    IShellFolder* real = FakeDesktopScope::Current()->Hooks().Real;
    columns.push_back(col);
    if (col != 1) return real->CompareIDs(col, a, b);
    auto size = [&](LPCITEMIDLIST p) { return FileSizeOf(GetDisplayName(real, p, 2)); };
    int64_t d = size(a) - size(b);
    return MAKE_HRESULT(0, 0, uint16_t(d < 0 ? -1 : d > 0 ? 1 : 0));
  };
  FakeDesktopScope scope(desktop.Get());
  ListForm f;
  columns.clear();
  f.ClickColumn(1);
  EXPECT_EQ(2, f.List->GetSortKey());
  ASSERT_FALSE(columns.empty());
  EXPECT_EQ(1, columns.front());
  auto n = f.Names();
  EXPECT_LT(f.IndexOf("z.txt"), f.IndexOf("x.bmp"));
  EXPECT_LT(f.IndexOf("x.bmp"), f.IndexOf("Y.GIF"));
}

TEST(ShellList, FollowsFilesCreatedRenamedAndDeletedOnDisk) {
  ListForm f;
  f.List->SetFocus();
  f.Select("x.bmp");
  TouchFile(f.Dir.File("new.txt"));
  ASSERT_TRUE(PumpUntil([&] { return f.IndexOf("new.txt") >= 0; }, 3000));
  EXPECT_EQ("x.bmp", f.List->GetSelectedData()->GetFileName());  // the selection stays
  MoveFileA(f.Dir.File("new.txt").c_str(), f.Dir.File("renamed.txt").c_str());
  ASSERT_TRUE(PumpUntil([&] { return f.IndexOf("renamed.txt") >= 0 && f.IndexOf("new.txt") < 0; }, 3000));
  DeleteFileA(f.Dir.File("z.txt").c_str());
  ASSERT_TRUE(PumpUntil([&] { return f.IndexOf("z.txt") < 0; }, 3000));
  EXPECT_EQ(4, f.List->GetItems()->GetCount());
}

TEST(ShellList, AFileKeepsItsRowAndSelectionWhenItsIdentifierChanges) {
  // Reading a file sets its last access time, which the shell's identifier of it may carry: the
  // identifier changes, the item does not.
  ListForm f;
  f.Select("x.bmp");
  const int row = f.IndexOf("x.bmp");
  ASSERT_GE(row, 0);
  const std::string was = PidlBytes(f.List->GetSelectedData()->GetRelIdList());
  HANDLE file = CreateFileA(f.Dir.File("x.bmp").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  FILETIME accessed{};
  SYSTEMTIME day{2020, 6, 0, 15, 12, 0, 0, 0};
  SystemTimeToFileTime(&day, &accessed);
  ASSERT_TRUE(SetFileTime(file, nullptr, &accessed, nullptr));
  CloseHandle(file);
  TSCPidl now;
  ULONG eaten = 0;
  std::wstring name = L"x.bmp";
  ASSERT_EQ(S_OK, f.List->GetShellFolder()->ParseDisplayName(nullptr, nullptr, name.data(), &eaten, now.Put(), nullptr));
  if (PidlBytes(now.Get()) == was) GTEST_SKIP() << "this shell's identifiers carry no access time";
  TouchFile(f.Dir.File("new.txt"));
  f.List->RefreshDiff();
  ASSERT_GE(f.IndexOf("new.txt"), 0);
  EXPECT_EQ(row, f.IndexOf("x.bmp"));
  ASSERT_NE(nullptr, f.List->GetSelectedData());
  EXPECT_EQ("x.bmp", f.List->GetSelectedData()->GetFileName());
  EXPECT_EQ(1, f.List->GetSelCount());
  // The row holds the identifier of now, and with it what it says of the file.
  EXPECT_EQ(PidlBytes(now.Get()), PidlBytes(f.List->GetSelectedData()->GetRelIdList()));
  EXPECT_EQ(5, f.List->GetItems()->GetCount());
}

TEST(ShellList, RenameThroughTheControl) {
  ListForm f;
  int edited = 0;
  f.List->OnEdited = [&](TObject*, TListItem*, std::string&) { ++edited; };
  NMLVDISPINFOA nm{};
  nm.hdr.code = LVN_ENDLABELEDITA;
  nm.item.iItem = f.IndexOf("z.txt");
  char name[] = "renamed.txt";
  nm.item.pszText = name;
  f.Notify(nm.hdr);
  EXPECT_TRUE(FileExists(f.Dir.File("renamed.txt")));
  EXPECT_FALSE(FileExists(f.Dir.File("z.txt")));
  EXPECT_EQ(1, edited);
  EXPECT_GE(f.IndexOf("renamed.txt"), 0);
  // The rename's own change notice is not a second refresh.
  PumpFor(700);
  EXPECT_EQ(4, f.List->GetItems()->GetCount());
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("renamed.txt")),
            AnsiLowerCase(f.List->GetItemData(f.List->GetItems()->GetItem(f.IndexOf("renamed.txt")))->GetPath()));
}

TEST(ShellList, OverlongNameIsRefused) {
  ListForm f;
  NMLVDISPINFOA nm{};
  nm.hdr.code = LVN_ENDLABELEDITA;
  nm.item.iItem = f.IndexOf("z.txt");
  std::string name(300, 'n');
  nm.item.pszText = name.data();
  std::string shown;
  Application->OnException = [&](TObject*, const Exception& e) { shown = e.Message; };
  f.Notify(nm.hdr);
  Application->OnException = nullptr;
  EXPECT_FALSE(shown.empty());
  EXPECT_TRUE(FileExists(f.Dir.File("z.txt")));
}

TEST(ShellList, CopyPutsTheFileOnTheClipboard) {
  ListForm f;
  f.Select("x.bmp");
  ASSERT_EQ(S_OK, f.List->InvokeVerbOnSelection("copy"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  char name[MAX_PATH] = {};
  if (drop) DragQueryFileA(drop, 0, name, sizeof name);
  CloseClipboard();
  ASSERT_TRUE(drop);
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("x.bmp")), AnsiLowerCase(name));
  EXPECT_EQ(E_INVALIDARG, f.List->InvokeVerbOnSelection("no-such-verb"));
}

// A context menu that records the verbs it runs.
class VerbMenu : public TSCComObject<IContextMenu> {
public:
  std::vector<std::string>* Log;
  HRESULT Result = S_OK;
  explicit VerbMenu(std::vector<std::string>* L, HRESULT R = S_OK) : Log(L), Result(R) {}
  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU m, UINT, UINT first, UINT, UINT) override {
    const char* verbs[] = {"delete", "cut", "copy", "paste"};
    for (UINT i = 0; i < 4; ++i) AppendMenuA(m, MF_STRING, first + i, verbs[i]);
    return MAKE_HRESULT(0, 0, 4);
  }
  HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* info) override {
    const char* verbs[] = {"delete", "cut", "copy", "paste"};
    Log->push_back(verbs[reinterpret_cast<intptr_t>(info->lpVerb)]);
    return Result;
  }
  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR id, UINT type, UINT*, LPSTR out, UINT n) override {
    const char* verbs[] = {"delete", "cut", "copy", "paste"};
    if (type != GCS_VERBA || id > 3) return E_INVALIDARG;
    lstrcpynA(out, verbs[id], int(n));
    return S_OK;
  }
};

// A key pressed on the list, with Ctrl held or not: the control reads Ctrl from the keyboard
// state, as it does for a real key press.
void KeyOnList(TSCShellList* List, WORD Key, bool Ctrl) {
  BYTE state[256] = {};
  GetKeyboardState(state);
  state[VK_CONTROL] = Ctrl ? 0x80 : 0;
  SetKeyboardState(state);
  SendMessageA(List->GetHandle(), WM_KEYDOWN, Key, 0);
  state[VK_CONTROL] = 0;
  SetKeyboardState(state);
}

TEST(ShellList, DefaultKeysRunTheirVerbs) {
  // Wine's item menus have no Paste and its Delete asks in a dialog: fake menus record the verbs.
  std::vector<std::string> log;
  auto desktop =
      FakeDesktopHanding(IID_IContextMenu, [&]() -> IContextMenu* { return SCCreate<VerbMenu>(&log).Detach(); });
  FakeDesktopScope scope(desktop.Get());
  ListForm f;
  f.Select("x.bmp");
  struct Case { WORD key; bool ctrl; const char* verb; } cases[] = {
      {VK_DELETE, false, "delete"}, {'C', true, "copy"}, {'X', true, "cut"}, {'V', true, "paste"}};
  for (const Case& c : cases) {
    KeyOnList(f.List, c.key, c.ctrl);
    ASSERT_FALSE(log.empty()) << c.verb;
    EXPECT_EQ(c.verb, log.back());
  }
}

TEST(ShellList, FailingCommandsSayWhyAndCancelledOnesSayNothing) {
  std::vector<std::string> log;
  HRESULT result = S_OK;
  auto desktop =
      FakeDesktopHanding(IID_IContextMenu, [&]() -> IContextMenu* { return SCCreate<VerbMenu>(&log, result).Detach(); });
  FakeDesktopScope scope(desktop.Get());
  ListForm f;
  f.Select("x.bmp");
  std::vector<std::string> shown;
  Application->OnException = [&](TObject*, const Exception& e) { shown.push_back(e.Message); };
  const HRESULT results[] = {E_ACCESSDENIED, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION),
                             HRESULT_FROM_WIN32(ERROR_CANCELLED)};
  const struct { WORD key; bool ctrl; } keys[] = {{VK_DELETE, false}, {'C', true}, {'X', true}, {'V', true}};
  for (HRESULT r : results) {
    for (const auto& k : keys) {
      result = r;
      shown.clear();
      KeyOnList(f.List, k.key, k.ctrl);
      if (r == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
        EXPECT_TRUE(shown.empty()) << k.key;
      } else {
        ASSERT_EQ(1u, shown.size()) << std::hex << r << " key " << k.key;
        EXPECT_EQ(SysErrorMessage(DWORD(r)), shown[0]);
      }
    }
  }
  Application->OnException = nullptr;
}

TEST(ShellList, ARenameThatFailsSaysWhyAndKeepsBothFiles) {
  ListForm f;
  NMLVDISPINFOA nm{};
  nm.hdr.code = LVN_ENDLABELEDITA;
  nm.item.iItem = f.IndexOf("z.txt");
  char name[] = "x.bmp";  // taken
  nm.item.pszText = name;
  std::string shown;
  Application->OnException = [&](TObject*, const Exception& e) { shown = e.Message; };
  f.Notify(nm.hdr);
  Application->OnException = nullptr;
  EXPECT_FALSE(shown.empty());
  EXPECT_TRUE(FileExists(f.Dir.File("z.txt")));
  EXPECT_EQ(std::string(1, 'x'), testsupport::ReadFileBytes(f.Dir.File("x.bmp")));
}

TEST(ShellList, OpeningAFolderAndAShortcutToOne) {
  ListForm f;
  TouchFile(f.Dir.File("folder\\inside.txt"));
  {
    TSCIntf<IShellLinkA> link;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid()));
    link->SetPath(f.Dir.File("folder").c_str());
    std::string path = f.Dir.File("to folder.lnk");
    std::wstring w(path.begin(), path.end());
    ASSERT_EQ(S_OK, link.Query<IPersistFile>(IID_IPersistFile)->Save(w.c_str(), TRUE));
  }
  f.List->Refill();
  int changes = 0;
  f.List->OnFolderChanged = [&](TObject*) { ++changes; };
  f.List->OpenItem(f.List->GetItems()->GetItem(f.IndexOf("to folder")));
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("folder")), AnsiLowerCase(f.List->GetFolder()->GetPath()));
  EXPECT_EQ((std::vector<std::string>{"inside.txt"}), f.Names());
  // Backspace goes up again.
  SendMessageA(f.List->GetHandle(), WM_CHAR, 8, 0);
  EXPECT_EQ(AnsiLowerCase(f.Dir.Path()), AnsiLowerCase(f.List->GetFolder()->GetPath()));
  f.List->OpenItem(f.List->GetItems()->GetItem(f.IndexOf("folder")));
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("folder")), AnsiLowerCase(f.List->GetFolder()->GetPath()));
  EXPECT_EQ(3, changes);
}

TEST(ShellList, SelectionDataObjectAndDropOnAFolderItem) {
  ListForm f;
  f.Select("x.bmp");
  auto obj = f.List->MakeSelectionDataObject();
  ASSERT_TRUE(obj);
  FORMATETC fmt{CLIPFORMAT(CF_SHELLIDLIST_Format()), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  ASSERT_EQ(S_OK, obj->GetData(&fmt, &m));
  EXPECT_EQ(1u, *static_cast<const uint32_t*>(GlobalLock(m.hGlobal)));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  f.List->SetSelected(nullptr);
  EXPECT_FALSE(f.List->MakeSelectionDataObject());
}

TEST(ShellList, DragFeedbackOverAnItemWithoutADropTargetPromisesNothing) {
  // A plain file has no drop target: the drop would do nothing, so the feedback says so.
  auto desktop = FakeDesktopHanding(IID_IDropTarget, [] { return nullptr; });
  FakeDesktopScope scope(desktop.Get());
  ListForm f;
  f.Select("z.txt");
  auto data = f.List->MakeSelectionDataObject();
  f.List->SetSelected(nullptr);
  RECT r = f.List->GetItems()->GetItem(f.IndexOf("x.bmp"))->DisplayRect(drLabel);
  POINT over = f.List->ClientToScreen(POINT{r.left + 4, (r.top + r.bottom) / 2});
  // While the pointer moves it may still promise to scroll; the drop itself does nothing at all.
  const struct {
    DragStep step;
    const char* name;
    DWORD mayScroll;
  } steps[] = {{DragStep::Enter, "enter", DROPEFFECT_SCROLL},
               {DragStep::Over, "over", DROPEFFECT_SCROLL},
               {DragStep::Drop, "drop", 0}};
  for (const auto& s : steps) {
    const DWORD effect = DragStepEffect(*f.List, s.step, data.Get(), over);
    EXPECT_EQ(DWORD(DROPEFFECT_NONE), effect & ~s.mayScroll) << s.name;
    EXPECT_EQ(nullptr, f.List->GetDropTarget()) << s.name << ": the file is highlighted as if it took the drop";
  }
}

TEST(ShellList, AnUnreadableFolderLeavesTheListWhollyOnIt) {
  // Identifier list, folder interface and watcher must agree, or a paste, a drop on empty space
  // or a change notice acts on the folder the list showed before.
  auto desktop = FakeDesktop();
  bool refuse = false;
  desktop->Hooks().OnEnumObjects = [&](HWND w, SHCONTF fl, IEnumIDList** e) -> HRESULT {
    if (refuse) {
      *e = nullptr;
      return E_ACCESSDENIED;
    }
    return FakeDesktopScope::Current()->Hooks().Real->EnumObjects(w, fl, e);
  };
  FakeDesktopScope scope(desktop.Get());
  ListForm f;
  refuse = true;
  f.List->GetFolder()->SetPath(f.Dir.File("folder"));
  EXPECT_EQ(0, f.List->GetItems()->GetCount());
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("folder")), AnsiLowerCase(PidlToPath(f.List->GetFolderIdList())));
  // The change watcher follows too: a file made there shows once the folder reads again.
  refuse = false;
  TouchFile(f.Dir.File("folder\\later.txt"));
  TouchFile(f.Dir.File("not-here.txt"));
  ASSERT_TRUE(PumpUntil([&] { return f.List->GetItems()->GetCount() == 1; }, 4000));
  EXPECT_EQ("later.txt", f.List->GetItemData(f.List->GetItems()->GetItem(0))->GetFileName());
}

TEST(ShellList, ANoticeDuringTheControlsOwnDragIsKeptForItsEnd) {
  // The files a drag moves away change the folder while the drag runs: that notice must not be
  // lost, or the moved files stay listed. A notice of the control's own rename is dropped once.
  struct Case {
    bool suppress, dragging;
    bool timer, pending, suppressAfter;
  } cases[] = {{false, false, true, false, false},
               {false, true, false, true, false},
               {true, false, false, false, false},
               {true, true, false, false, false}};
  TTimer timer(nullptr);
  for (const Case& c : cases) {
    timer.SetEnabled(false);
    bool suppress = c.suppress, pending = false;
    SCRestartRefreshTimer(&timer, true, suppress, c.dragging, pending);
    EXPECT_EQ(c.timer, timer.GetEnabled()) << c.suppress << c.dragging;
    EXPECT_EQ(c.pending, pending) << c.suppress << c.dragging;
    EXPECT_EQ(c.suppressAfter, suppress) << c.suppress << c.dragging;
  }
  timer.SetEnabled(false);
}

TEST(ShellList, FailedAddRestoresUpdateStateAndCursor) {
  ListForm f;
  f.List->OnAddItem = [](TObject*, IShellFolder*, LPCITEMIDLIST, LPCITEMIDLIST, ULONG, BOOL&) {
    throw Exception("no more");
  };
  EXPECT_THROW(f.List->Refill(), Exception);
  EXPECT_EQ(crDefault, Screen->GetCursor());
  EXPECT_EQ(0, f.List->GetItems()->GetUpdateCount());
  EXPECT_EQ(256, f.List->GetAllocBy());
  f.List->OnAddItem = nullptr;
  f.List->Refill();
  EXPECT_EQ(4, f.List->GetItems()->GetCount());
}

TEST(ShellList, NoBrowserWithoutAnExplorer) {
  ListForm f;
  EXPECT_EQ(0, SendMessageA(f.List->GetHandle(), WM_USER + 7, 0, 0));
}

TEST(ShellList, EmptyEnumerationsAreEmptyFolders) {
  auto desktop = FakeDesktop();
  int mode = 0;
  desktop->Hooks().OnEnumObjects = [&](HWND w, SHCONTF fl, IEnumIDList** e) -> HRESULT {
    if (mode == 1) {
      *e = nullptr;
      return S_FALSE;
    }
    if (mode == 2) {
      *e = nullptr;
      return S_OK;
    }
    return FakeDesktopScope::Current()->Hooks().Real->EnumObjects(w, fl, e);
  };
  FakeDesktopScope scope(desktop.Get());
  ListForm f;
  EXPECT_EQ(4, f.List->GetItems()->GetCount());
  for (int m : {1, 2}) {
    mode = m;
    f.List->Refill();
    EXPECT_EQ(0, f.List->GetItems()->GetCount()) << m;
  }
}

}  // namespace
