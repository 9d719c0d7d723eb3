// gui-test
// The shell file list keeps a renamed item's row: a rename found by a refresh, a rename in case
// only, a shell that reports a rename it did not make, and a refresh put off by an edit that was
// cancelled.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "FakeShell.h"
#include "framework/FormsVisual.h"

using testsupport::PumpFor;
using testsupport::ScratchDir;

namespace {

// One list on a shown form, filled from a scratch folder. The list is owned by Form, so deleting
// Form frees it too, and Dir, declared first, is destroyed only after that. Renamed gathers the
// data pointer of each rename the list reports, in order.
struct RenameForm {
  ScratchDir Dir;
  TForm* Form = new TForm(nullptr);
  TSCShellList* List = new TSCShellList(Form);
  std::vector<TSCShListData*> Renamed;
  // The files, 10 bytes each, exist before SetPath, so the first fill finds them.
  explicit RenameForm(const std::vector<std::string>& Files) {
    for (const std::string& name : Files) TouchFile(Dir.File(name), 10);
    Form->SetBounds(20, 20, 500, 400);
    Form->AfterConstruction();
    List->SetBounds(0, 0, 480, 360);
    List->SetReadOnly(false);
    // Changes are read when a test asks, not when a notice comes.
    List->SetOptions(List->GetOptions() - TSCShellListOptions{ptsloDynamicRefresh});
    List->SetParent(Form);
    List->OnItemRenamed = [this](TObject*, TListItem*, TSCShListData* Data) { Renamed.push_back(Data); };
    Form->Show();
    List->GetFolder()->SetPath(Dir.Path());
    PumpFor(20);
  }
  ~RenameForm() { delete Form; }
  // Asks the list window itself for the text in column 0, so the tests compare what is shown and
  // not what the item data says.
  std::string Text(int Index) {
    char buf[300] = {};
    LVITEMA lv{};
    lv.pszText = buf;
    lv.cchTextMax = sizeof buf;
    SendMessageA(List->GetHandle(), LVM_GETITEMTEXTA, WPARAM(Index), LPARAM(&lv));
    return buf;
  }
  // Compares case exactly, so "X.BMP" does not find a row showing "x.bmp"; the tests of renames in
  // case only depend on this. Answers -1 when no row matches.
  int IndexOf(const std::string& Name) {
    for (int i = 0; i < List->GetItems()->GetCount(); ++i)
      if (Text(i) == Name) return i;
    return -1;
  }
  // Name must be on a row: the index goes to GetItem unchecked, here and in Select.
  TSCShListData* Data(const std::string& Name) { return List->GetItemData(List->GetItems()->GetItem(IndexOf(Name))); }
  void Select(const std::string& Name) { List->SetSelected(List->GetItems()->GetItem(IndexOf(Name))); }
  // Sends the form the notice a list view gives its parent when a label edit ends, without opening
  // an edit. To is a copy because pszText needs a writable buffer.
  void Rename(const std::string& From, std::string To) {
    NMLVDISPINFOA nm{};
    nm.hdr.code = LVN_ENDLABELEDITA;
    nm.hdr.hwndFrom = List->GetHandle();
    nm.item.iItem = IndexOf(From);
    nm.item.pszText = To.data();
    SendMessageA(Form->GetHandle(), WM_NOTIFY, 0, LPARAM(&nm));
  }
};

// The name the disk holds for Path.
std::string OnDisk(const std::string& Path) {
  WIN32_FIND_DATAA found{};
  // The search ignores case but answers the name as stored: asked for "X.BMP", it gives "x.bmp" if
  // a rename never reached the disk.
  HANDLE h = FindFirstFileA(Path.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return {};
  FindClose(h);
  return found.cFileName;
}

void SetWritten(const std::string& Path, WORD Year) {
  HANDLE file = CreateFileA(Path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file) << Path;
  // The fields run year, month, day of week, day: noon on 15 June. The conversion ignores the day
  // of week.
  SYSTEMTIME day{Year, 6, 0, 15, 12, 0, 0, 0};
  FILETIME written{};
  SystemTimeToFileTime(&day, &written);
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
}

TEST(ShellListRenames, ARenameFoundByARefreshKeepsTheRowItsSelectionAndItsData) {
  RenameForm f({"a.bmp", "b.bmp", "c.bmp"});
  // All three have the same size, so the years 2001, 2002 and 2003 are what tells them apart.
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) SetWritten(f.Dir.File(name), WORD(2001 + name[0] - 'a'));
  // The first fill came before the times were set; this one reads them, so the refresh compares
  // against the right values.
  f.List->Refill();
  f.Select("b.bmp");
  TSCShListData* data = f.Data("b.bmp");
  const int row = f.IndexOf("b.bmp");
  ASSERT_TRUE(MoveFileA(f.Dir.File("b.bmp").c_str(), f.Dir.File("b-moved.bmp").c_str()));
  f.List->RefreshDiff();
  EXPECT_EQ(row, f.IndexOf("b-moved.bmp"));
  EXPECT_EQ(-1, f.IndexOf("b.bmp"));
  EXPECT_EQ(data, f.List->GetSelectedData());
  EXPECT_EQ(1, f.List->GetSelCount());
  EXPECT_TRUE(SameText(f.Dir.File("b-moved.bmp"), data->GetPath())) << data->GetPath();
  EXPECT_EQ(std::vector<TSCShListData*>{data}, f.Renamed);
  EXPECT_EQ(3, f.List->GetItems()->GetCount());
}

TEST(ShellListRenames, WhereARenameIsInDoubtARowGoesAndAnotherComes) {
  // Each case changes the folder between two refreshes; a row is kept only for one item that went
  // and one that came with the same size and time.
  const struct {
    const char* what;
    void (*change)(const ScratchDir&);
    // The rows expected from top to bottom: those that stayed, then the newcomers.
    std::vector<std::string> rows;
  } cases[] = {
      {"two alike renamed at once",
       [](const ScratchDir& D) {
         MoveFileA(D.File("a.bmp").c_str(), D.File("a2.bmp").c_str());
         MoveFileA(D.File("b.bmp").c_str(), D.File("b2.bmp").c_str());
       },
       {"c.bmp", "a2.bmp", "b2.bmp"}},
      {"deleted, and another of a different size made",
       [](const ScratchDir& D) {
         DeleteFileA(D.File("a.bmp").c_str());
         TouchFile(D.File("new.bmp"), 11);
       },
       {"b.bmp", "c.bmp", "new.bmp"}},
      {"renamed to a name the filter leaves out",
       [](const ScratchDir& D) { MoveFileA(D.File("c.bmp").c_str(), D.File("c.txt").c_str()); },
       {"a.bmp", "b.bmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RenameForm f({"a.bmp", "b.bmp", "c.bmp"});
    // a.bmp and b.bmp are alike in size and time, so when both are renamed neither new name can be
    // matched to one old row.
    for (const char* name : {"a.bmp", "b.bmp"}) SetWritten(f.Dir.File(name), 2001);
    SetWritten(f.Dir.File("c.bmp"), 2002);
    f.List->SetFileFilter("*.bmp");
    f.List->Refill();
    f.Select("a.bmp");
    c.change(f.Dir);
    f.List->RefreshDiff();
    std::vector<std::string> rows;
    for (int i = 0; i < f.List->GetItems()->GetCount(); ++i) rows.push_back(f.Text(i));
    EXPECT_EQ(c.rows, rows);
    EXPECT_TRUE(f.Renamed.empty());
  }
}

TEST(ShellListRenames, ARenameInCaseOnlyReachesTheDisk) {
  RenameForm f({"x.bmp"});
  CreateDirectoryA(f.Dir.File("sub").c_str(), nullptr);
  f.List->Refill();
  std::vector<std::string> shown;
  // Gathers the errors raised while the notice is handled. It refers to a local, so it is taken
  // off before the test ends.
  Application->OnException = [&](TObject*, const Exception& e) { shown.push_back(e.Message); };
  for (const char* name : {"X.BMP", "Sub"}) {
    const std::string old = AnsiLowerCase(name);
    TSCShListData* data = f.Data(old);
    f.Rename(old, name);
    EXPECT_EQ(name, OnDisk(f.Dir.File(name)));
    EXPECT_GE(f.IndexOf(name), 0) << name;
    EXPECT_TRUE(SameText(f.Dir.File(name), data->GetPath()));
    EXPECT_EQ(data, f.Renamed.empty() ? nullptr : f.Renamed.back()) << name;
  }
  Application->OnException = nullptr;
  // The message is built only on failure, so front() is not called on an empty vector.
  EXPECT_TRUE(shown.empty()) << shown.front();
  // No spare name is left behind.
  PumpFor(20);
  // A leftover from the renames would show here as a third row beside the file and the folder.
  f.List->RefreshDiff();
  EXPECT_EQ(2, f.List->GetItems()->GetCount());
}

TEST(ShellListRenames, AShellThatReportsARenameItDidNotMakeChangesNoName) {
  auto desktop = FakeDesktop();
  // Claims success and hands back a copy of the old identifier, leaving the disk untouched.
  desktop->Hooks().OnSetNameOf = [](HWND, LPCITEMIDLIST p, LPCWSTR, SHGDNF, LPITEMIDLIST* o) -> HRESULT {
    *o = PidlClone(nullptr, p);
    return S_OK;
  };
  // Put in place before the form is made, and, being declared first, outlives it.
  FakeDesktopScope scope(desktop.Get());
  RenameForm f({"x.bmp"});
  std::vector<std::string> shown;
  Application->OnException = [&](TObject*, const Exception& e) { shown.push_back(e.Message); };
  for (const char* name : {"X.bmp", "other.bmp"}) {
    shown.clear();
    f.Rename("x.bmp", name);
    EXPECT_EQ("x.bmp", OnDisk(f.Dir.File("x.bmp"))) << name;
    EXPECT_GE(f.IndexOf("x.bmp"), 0) << name << ": the list shows a name the disk lacks";
    ASSERT_EQ(1u, shown.size()) << name;
    EXPECT_NE(std::string::npos, shown[0].find("could not be renamed")) << shown[0];
  }
  Application->OnException = nullptr;
  EXPECT_TRUE(f.Renamed.empty());
}

TEST(ShellListRenames, ACancelledEditRunsTheRefreshItPutOff) {
  RenameForm f({"x.bmp"});
  // A list view opens a label edit only while it has the focus.
  f.List->SetFocus();
  ASSERT_TRUE(SendMessageA(f.List->GetHandle(), LVM_EDITLABELA, 0, 0));
  ASSERT_TRUE(f.List->IsEditing());
  TouchFile(f.Dir.File("meanwhile.bmp"));
  f.List->RefreshDiff();
  ASSERT_EQ(-1, f.IndexOf("meanwhile.bmp")) << "a refresh while editing";
  SendMessageA(f.List->GetHandle(), LVM_CANCELEDITLABEL, 0, 0);
  ASSERT_FALSE(f.List->IsEditing());
  // The postponed refresh may come through the message queue, so wait up to a second for the row.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return f.IndexOf("meanwhile.bmp") >= 0; }, 1000));
  EXPECT_TRUE(FileExists(f.Dir.File("x.bmp")));
}

}  // namespace
