// gui-test
// The shell file list on a scratch folder: fill in every view style, masks, columns and
// sorting, following changes on disk, opening, renaming, verbs and drops.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "FakeShell.h"
#include "framework/FormsVisual.h"

using testsupport::PumpFor;
using testsupport::PumpUntil;
using testsupport::ScratchDir;

namespace {

// A form with a shell list on a folder holding one subfolder and three files. The members are
// destroyed after the destructor's body has run, so the form and its list are gone before Dir is,
// and the list is not left watching a folder whose fixture has ended.
struct ListForm {
  ScratchDir Dir;
  TForm* Form = new TForm(nullptr);
  TSCShellList* List;
  // Completed fills since the list was pointed at the scratch folder. Whatever was filled while
  // the form came up is discarded by the reset in the constructor, so a fresh fixture stands at 1.
  int Fills = 0;
  // Make: the list to test, a subclass of the shell list where given.
  explicit ListForm(std::function<TSCShellList*(TComponent*)> Make = nullptr) {
    CreateDirectoryA(Dir.File("folder").c_str(), nullptr);
    TouchFile(Dir.File("x.bmp"), 1);
    // The sizes are chosen for the rounding of the size column: 1 byte shows as 1KB, 1025 bytes as
    // 2KB and 0 bytes as 0KB.
    TouchFile(Dir.File("Y.GIF"), 1025);
    TouchFile(Dir.File("z.txt"), 0);
    Form->SetBounds(20, 20, 500, 400);
    Form->AfterConstruction();
    // A maker has to pass on the form as owner, since deleting the form is the one thing the
    // fixture does to free the list.
    List = Make ? Make(Form) : new TSCShellList(Form);
    List->SetBounds(0, 0, 480, 360);
    List->OnFillComplete = [this](TObject*) { ++Fills; };
    List->SetParent(Form);
    Form->Show();
    Fills = 0;
    List->GetFolder()->SetPath(Dir.Path());
    PumpFor(20);
  }
  ~ListForm() { delete Form; }
  // Reads the text from the native control instead of the item object, so it sees what is shown.
  // Sub is 0 for the name and 1 upwards for the detail columns. Text beyond the 300 byte buffer is
  // cut.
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
  // The comparison is exact, letter case included, and a missing name gives -1. Tests use that
  // sign to ask whether a row is present.
  int IndexOf(const std::string& Name) {
    auto n = Names();
    auto it = std::find(n.begin(), n.end(), Name);
    return it == n.end() ? -1 : int(it - n.begin());
  }
  // Sends the notification to the form, the list's parent, as a real list view does. The control
  // id in wParam is left at 0, so the sender is told by hwndFrom alone.
  void Notify(NMHDR& Hdr) {
    Hdr.hwndFrom = List->GetHandle();
    SendMessageA(Form->GetHandle(), WM_NOTIFY, 0, LPARAM(&Hdr));
  }
  // Columns count from 0 here, while the sort key counts from 1 and is negative for descending
  // order: column 0 gives 1 or -1, column 1 gives 2 or -2.
  void ClickColumn(int Column) {
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iSubItem = Column;
    Notify(nm.hdr);
  }
  // The name must be in the list, because a missing one would pass -1 on to GetItem.
  void Select(const std::string& Name) {
    List->SetSelected(List->GetItems()->GetItem(IndexOf(Name)));
  }
};

TEST(ShellList, FillsEveryViewStyleWithTheFolderAndFiles) {
  ListForm f;
  EXPECT_EQ(1, f.Fills);
  // The folder comes first, then the files without regard to case. By byte value Y.GIF would stand
  // before x.bmp.
  EXPECT_EQ((std::vector<std::string>{"folder", "x.bmp", "Y.GIF", "z.txt"}), f.Names());
  for (TViewStyle v : {vsIcon, vsSmallIcon, vsList, vsReport}) {
    f.List->SetViewStyle(v);
    f.List->Refill();
    EXPECT_EQ(4, f.List->GetItems()->GetCount()) << v;
  }
  TSCShListData* d = f.List->GetItemData(f.List->GetItems()->GetItem(1));
  // Paths are compared in lower case, since Windows treats both spellings as one path and the
  // shell may return another case than the one asked for.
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
    // The names are read straight after the call with no messages pumped, so a new filter has to
    // take effect before the setter returns. The cases cover blanks around masks, an empty part
    // between two semicolons, and three ways to let everything through.
    f.List->SetFileFilter(c.filter);
    EXPECT_EQ(c.names, f.Names()) << c.filter;
  }
  f.List->SetFileFilter("*.bmp; *.gif");
  EXPECT_EQ((std::vector<std::string>{"*.bmp", "*.gif"}), f.List->GetMasks());
  int fills = f.Fills;
  // Setting the same text again must not cost a fill.
  f.List->SetFileFilter("*.bmp; *.gif");
  EXPECT_EQ(fills, f.Fills);
}

TEST(ShellList, AMaskMatchesNamesAsTheSystemsFileSearchDoes) {
  // Whatever the system's search finds in the folder, by a file's name or by its short alias,
  // the filter lists, and nothing else. Names ending in a dot or a blank are made past the path
  // rules that would strip them.
  ListForm f;
  const char* names[] = {"a.txt",      "ab.txt",     "a",          "ab",          "noext",     "y.tar.gz",
                         "sp ace.bmp", "photo.jpeg", "scan.tiff",  "e.tif.",      "m.jpg.",    "t.bmp ",
                         "real~1.bmp", "UPPER.JPG",  "x.jpeg.bak", "a.b.c",       "[br].gif",  "plus+.png",
                         "dots..txt",  "abc.defg",   "long name.jpeg", "Mixed.Jpg", "n.jp g",    "aab.txt",
                         "ab.cab",     "bab.b"};
  // The prefix hands the name to the file system as it is. Without it "m.jpg." would lose its dot
  // and mean m.jpg, so creating and deleting both have to go through this function.
  auto raw = [&](const std::string& Name) { return "\\\\?\\" + f.Dir.File(Name); };
  for (const char* name : names) {
    HANDLE h = CreateFileA(raw(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << name;
    CloseHandle(h);
  }
  // The files the system's search finds for each mask of a filter.
  auto searched = [&](const std::string& Filter) {
    // The expected result starts with the folder because folders pass every filter. The search
    // below skips directories, so it is not added twice.
    std::vector<std::string> found{"folder"};
    size_t from = 0;
    // The last part ends at the text's size and moves from one past it, which ends the loop. For
    // "*.gif;a" the parts are 0 to 5 and 6 to 7, then from is 8 and exceeds the size of 7.
    while (from <= Filter.size()) {
      size_t end = Filter.find(';', from);
      if (end == std::string::npos) end = Filter.size();
      const std::string mask = Filter.substr(from, end - from);
      from = end + 1;
      WIN32_FIND_DATAA fd{};
      HANDLE h = FindFirstFileA((f.Dir.Path() + "\\" + mask).c_str(), &fd);
      // No match for this mask is not an error. The position has already moved on, so the next
      // part is searched.
      if (h == INVALID_HANDLE_VALUE) continue;
      do {
        // A file that several masks find, or one mask by both its long name and its alias, is
        // expected once.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            std::find(found.begin(), found.end(), fd.cFileName) == found.end())
          found.push_back(fd.cFileName);
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  // Takes the file names from the item data, because the text on display can differ from them, as
  // for a shortcut shown without its extension. Both sides are sorted, so the comparison is about
  // which files are listed and not their order.
  auto listed = [&] {
    std::vector<std::string> r;
    for (int i = 0; i < f.List->GetItems()->GetCount(); ++i)
      r.push_back(f.List->GetItemData(f.List->GetItems()->GetItem(i))->GetFileName());
    std::sort(r.begin(), r.end());
    return r;
  };
  const char* filters[] = {"a?.txt", "a?",     "??",      "?.bmp",  "*bmp",    "*.tx",      "*.tar.*",  "*.tx?",
                           "noext.*", "A*.TXT", "z.txt. ", "*.jpg",  "*.tif",   "*.jp?",     "*.gz",     "*.ta?",
                           "*.gif;a", "*~1*",   "*~*",     "*.",     "*.?",     "*?",        "e.tif",    "m.jpg",
                           "*.jpeg",  "*.jpe",  "a*",      "*.b*",   "?.*",     "*.*.*",     "x.*",      "t.bmp",
                           "abc.def", "*[br]*", "*.JPG",   "*1*",    "*.bmp",   "*g",        "*.jp g",   "?????~*",
                           "*.*.",    "a.*",    "*.t*",    "*p*.*",  "*.?*",    "a*b*c",     "*a*a*",    "?*",
                           "**.txt",  "*.t?t",  "d*.txt",  "*s.*",   "*..txt",  "*?.bmp",    "?b*",      "*b.*",
                           "*.jpg;*.tif;*.bmp"};
  // Differences are collected rather than checked one by one, so a single run shows every filter
  // that disagrees, with both results side by side.
  std::string mismatches;
  for (const char* filter : filters) {
    f.List->SetFileFilter(filter);
    const auto want = searched(filter), got = listed();
    if (want != got) {
      mismatches += std::string("\n  \"") + filter + "\": search";
      for (const auto& n : want) mismatches += " [" + n + "]";
      mismatches += ", list";
      for (const auto& n : got) mismatches += " [" + n + "]";
    }
  }
  EXPECT_TRUE(mismatches.empty()) << mismatches;
  f.List->SetFileFilter("");
  // Deleted by their exact names while Dir still exists, since an ordinary path cannot reach the
  // names that end in a dot or a blank.
  for (const char* name : names) DeleteFileA(raw(name).c_str());
}

TEST(ShellList, HiddenFilesShowOnlyWithTheOption) {
  // One hidden by its attribute, one by its leading dot (which Wine reports as hidden), and a
  // hidden folder; each path that reads the folder must leave them out without the option.
  ListForm f;
  TouchFile(f.Dir.File("h.jpg"));
  SetFileAttributesA(f.Dir.File("h.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
  TouchFile(f.Dir.File(".hidden.jpg"));
  CreateDirectoryA(f.Dir.File("hid").c_str(), nullptr);
  SetFileAttributesA(f.Dir.File("hid").c_str(), FILE_ATTRIBUTE_HIDDEN);
  auto sorted = [&] {
    auto n = f.Names();
    std::sort(n.begin(), n.end());
    return n;
  };
  std::vector<std::string> plain{"folder", "x.bmp", "Y.GIF", "z.txt"};
  std::vector<std::string> all{".hidden.jpg", "folder", "h.jpg", "hid", "x.bmp", "Y.GIF", "z.txt"};
  // Sorted by byte value like the names read from the list. In that order Y.GIF precedes folder,
  // so the lists as typed would not match.
  std::sort(plain.begin(), plain.end());
  std::sort(all.begin(), all.end());
  f.List->Refill();
  // No option has been touched yet, so this also shows that hidden items are listed by default.
  EXPECT_EQ(all, sorted());
  TSCShellListOptions o = f.List->GetOptions();
  o.Exclude(ptsloShowHidden);
  f.List->SetOptions(o);  // refreshes
  EXPECT_EQ(plain, sorted()) << "option turned off";
  f.List->Refill();
  EXPECT_EQ(plain, sorted()) << "refill";
  // Made while the option is off, so the refresh meets a hidden file it has not seen before and
  // must judge it itself instead of relying on the earlier fill.
  TouchFile(f.Dir.File(".later.jpg"));
  f.List->RefreshDiff();
  EXPECT_EQ(plain, sorted()) << "refresh";
  o.Include(ptsloShowHidden);
  f.List->SetOptions(o);
  // The seven names from before and the file added since.
  EXPECT_EQ(8u, sorted().size()) << "option turned on";
}

// A list whose own filter leaves out the files whose names start with "x", then filters as the
// list does.
class NoXList : public TSCShellList {
public:
  using TSCShellList::TSCShellList;
  // How often the list has consulted the override, counted before any decision is made.
  int Asked = 0;

protected:
  int FilterItem(IShellFolder* Folder, LPCITEMIDLIST Parent, ULONG Attributes, LPCITEMIDLIST Item) override {
    ++Asked;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Returning 0 leaves the item out before the mask is consulted, so x.bmp stays out even under
    // a filter that names *.bmp.
    if (AnsiLowerCase(GetDisplayName(Folder, Item, 1)).rfind("x", 0) == 0) return 0;
    return TSCShellList::FilterItem(Folder, Parent, Attributes, Item);
  }
};

TEST(ShellList, TheFillAndTheRefreshBothAskTheVirtualFilter) {
  NoXList* list = nullptr;
  // The lambda keeps a pointer of the subclass for the check at the end, while the form owns the
  // object. The variable has to be declared before the fixture, whose constructor runs the lambda.
  ListForm f([&](TComponent* Owner) { return list = new NoXList(Owner); });
  TouchFile(f.Dir.File("x2.txt"));
  TouchFile(f.Dir.File("w.txt"));
  struct Case { const char* filter; std::vector<std::string> names; } cases[] = {
      {"", {"folder", "w.txt", "Y.GIF", "z.txt"}},
      {"*.txt;*.bmp", {"folder", "w.txt", "z.txt"}},
  };
  for (const Case& c : cases) {
    f.List->SetFileFilter(c.filter);
    for (bool refill : {true, false}) {
      if (refill) {
        f.List->Refill();
      } else {
        // Everything but the folder goes and comes back: the refresh adds it all anew.
        f.List->Refill();
        std::vector<std::pair<std::string, std::string>> files;
        for (const char* name : {"x.bmp", "x2.txt", "w.txt", "Y.GIF", "z.txt"})
          files.emplace_back(name, testsupport::ReadFileBytes(f.Dir.File(name)));
        for (auto& file : files) DeleteFileA(f.Dir.File(file.first).c_str());
        f.List->RefreshDiff();
        // Proves that the refresh dropped every file row. Otherwise the rows compared below could
        // be left over from the fill and the filter might not have been asked again.
        ASSERT_EQ((std::vector<std::string>{"folder"}), f.Names());
        for (auto& file : files) testsupport::WriteFileBytes(f.Dir.File(file.first), file.second);
        f.List->RefreshDiff();
      }
      auto names = f.Names();
      ASSERT_FALSE(names.empty());
      // The first row stays in place, so the folder still has to come first, while files added by
      // a refresh may stand in any order. Stepping past the first element needs a list that is not
      // empty, hence the assertion above.
      std::sort(names.begin() + 1, names.end(),
                [](const std::string& a, const std::string& b) { return AnsiLowerCase(a) < AnsiLowerCase(b); });
      EXPECT_EQ(c.names, names) << (refill ? "fill, " : "refresh, ") << "filter " << c.filter;
    }
  }
  EXPECT_GT(list->Asked, 0);
}

TEST(ShellList, DetailTextsInTheFixedColumns) {
  ListForm f;
  f.List->SetViewStyle(vsReport);
  ASSERT_EQ(4, f.List->GetColumns()->GetCount());
  EXPECT_EQ("Name", f.List->GetColumns()->GetItem(0)->Caption);
  EXPECT_EQ(taRightJustify, f.List->GetColumns()->GetItem(1)->Alignment);
  // Sizes are rounded up to whole kilobytes: a single byte already counts as 1KB, and the one byte
  // past 1024 makes 2KB. An empty file stays at 0KB and a folder shows no size.
  EXPECT_EQ("1KB", f.Text(f.IndexOf("x.bmp"), 1));
  EXPECT_EQ("2KB", f.Text(f.IndexOf("Y.GIF"), 1));
  EXPECT_EQ("0KB", f.Text(f.IndexOf("z.txt"), 1));
  EXPECT_EQ("", f.Text(f.IndexOf("folder"), 1));
  // The type and the time depend on the system and the moment, so only their presence is checked.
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
    // The item data holds an identifier relative to the folder. Joined to the folder's own list it
    // becomes absolute, and the expected path and texts are worked out from that afresh for every
    // row. A value remembered for one item and shown for another would not match.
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
  // The key starts at 1, and a click on column 0 turns it to -1. The first click on column 1 gives
  // 2 and the next one -2. Each refill runs with the key that the earlier clicks left.
  for (const Case& c : cases) {
    for (int column : c.clicks) f.ClickColumn(column);
    ASSERT_EQ(c.key, f.List->GetSortKey());
    f.List->Refill();
    const int n = f.List->GetItems()->GetCount();
    // Four items of the fixture, eight files and one folder.
    ASSERT_EQ(13, n);
    for (int i = 1; i < n; ++i) {
      LPCITEMIDLIST a = f.List->GetItemData(f.List->GetItems()->GetItem(i - 1))->GetRelIdList();
      LPCITEMIDLIST b = f.List->GetItemData(f.List->GetItems()->GetItem(i))->GetRelIdList();
      // The folder itself is the judge. The column is the key without its sign, less one, so a key
      // of -2 asks for column 1. The helper takes the order out of the returned HRESULT.
      int order = CompareIdsOrder(f.List->GetShellFolder()->CompareIDs(LPARAM(std::abs(c.key) - 1), a, b));
      // Neighbours in order mean the whole list is in order. A descending key turns the sign
      // round, and equal items may stand either way.
      EXPECT_LE(c.key < 0 ? -order : order, 0) << "key " << c.key << ": " << f.Text(i - 1) << " before " << f.Text(i);
    }
    // A fill leaves the focus on the first row, whichever item the sort key puts there.
    EXPECT_TRUE(f.List->GetItems()->GetItem(0)->GetFocused()) << c.key;
    if (c.key == 1) {
      EXPECT_EQ("folder", f.Text(0));
    }
  }
}

TEST(ShellList, NameColumnClickedTwiceSortsDescending) {
  ListForm f;
  // The list starts out sorted by name ascending, so the first click on that column already
  // reverses it.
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
    // The real folder is looked up on each call through the current scope, because the hook is set
    // before that scope exists.
    IShellFolder* real = FakeDesktopScope::Current()->Hooks().Real;
    columns.push_back(col);
    if (col != 1) return real->CompareIDs(col, a, b);
    auto size = [&](LPCITEMIDLIST p) { return FileSizeOf(GetDisplayName(real, p, 2)); };
    int64_t d = size(a) - size(b);
    // CompareIDs reports its order as a signed 16 bit value in the code part of a success result.
    // The cast keeps -1 as 0xFFFF there instead of letting it spill into the upper bits and look
    // like a failure.
    return MAKE_HRESULT(0, 0, uint16_t(d < 0 ? -1 : d > 0 ? 1 : 0));
  };
  // Installed before the form is made, so that the list obtains its folder through the fake
  // desktop, and taken down after the form is gone.
  FakeDesktopScope scope(desktop.Get());
  ListForm f;
  // Forgets the comparisons of the first fill, so the front entry is the first one the click
  // caused.
  columns.clear();
  f.ClickColumn(1);
  EXPECT_EQ(2, f.List->GetSortKey());
  ASSERT_FALSE(columns.empty());
  EXPECT_EQ(1, columns.front());
  auto n = f.Names();
  // Ascending by size: 0 bytes, then 1, then 1025.
  EXPECT_LT(f.IndexOf("z.txt"), f.IndexOf("x.bmp"));
  EXPECT_LT(f.IndexOf("x.bmp"), f.IndexOf("Y.GIF"));
}

TEST(ShellList, FollowsFilesCreatedRenamedAndDeletedOnDisk) {
  ListForm f;
  f.List->SetFocus();
  f.Select("x.bmp");
  TouchFile(f.Dir.File("new.txt"));
  // The change notice arrives as a message, so messages have to be pumped until the row turns up.
  // The limit keeps a lost notice from hanging the run.
  ASSERT_TRUE(PumpUntil([&] { return f.IndexOf("new.txt") >= 0; }, 3000));
  EXPECT_EQ("x.bmp", f.List->GetSelectedData()->GetFileName());  // the selection stays
  MoveFileA(f.Dir.File("new.txt").c_str(), f.Dir.File("renamed.txt").c_str());
  // Both halves are needed: a rename handled as a mere addition would leave the old name in the
  // list.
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
  // Kept as bytes, since the list may replace the identifier that the pointer refers to.
  const std::string was = PidlBytes(f.List->GetSelectedData()->GetRelIdList());
  // Asks for no more than the right to change attributes, which is enough to set times, and shares
  // reading and writing so that others can keep using the file.
  HANDLE file = CreateFileA(f.Dir.File("x.bmp").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  FILETIME accessed{};
  // The weekday is left at 0 because the conversion to a file time ignores it.
  SYSTEMTIME day{2020, 6, 0, 15, 12, 0, 0, 0};
  SystemTimeToFileTime(&day, &accessed);
  // The null pointers leave the creation and write times alone, so the access time is the only
  // thing about the file that changes.
  ASSERT_TRUE(SetFileTime(file, nullptr, &accessed, nullptr));
  CloseHandle(file);
  TSCPidl now;
  ULONG eaten = 0;
  std::wstring name = L"x.bmp";
  ASSERT_EQ(S_OK, f.List->GetShellFolder()->ParseDisplayName(nullptr, nullptr, name.data(), &eaten, now.Put(), nullptr));
  // With equal bytes the rest would pass without having tested anything, so the test is reported
  // as skipped instead.
  if (PidlBytes(now.Get()) == was) GTEST_SKIP() << "this shell's identifiers carry no access time";
  // Gives the refresh a real addition to make, which shows that it ran and that the existing row
  // survived it.
  TouchFile(f.Dir.File("new.txt"));
  f.List->RefreshDiff();
  ASSERT_GE(f.IndexOf("new.txt"), 0);
  // Had the changed identifier been taken for another item, the row would have been removed and
  // added again, losing its place and its selection.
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
  // This is what a list view sends when the user finishes editing a label. The text goes into a
  // local array because pszText is not a pointer to const.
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
  // The count is taken after the pause, so a late notice that added the file again would show as
  // five rows.
  EXPECT_EQ(4, f.List->GetItems()->GetCount());
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("renamed.txt")),
            AnsiLowerCase(f.List->GetItemData(f.List->GetItems()->GetItem(f.IndexOf("renamed.txt")))->GetPath()));
}

TEST(ShellList, OverlongNameIsRefused) {
  ListForm f;
  NMLVDISPINFOA nm{};
  nm.hdr.code = LVN_ENDLABELEDITA;
  nm.item.iItem = f.IndexOf("z.txt");
  // Longer than MAX_PATH, which is 260, even without the folder in front.
  std::string name(300, 'n');
  nm.item.pszText = name.data();
  std::string shown;
  // The handler runs inside a sent message, so the failure is reported through the application and
  // does not reach the test as an exception. The lambda refers to a local variable, so it has to
  // be taken off before the test returns.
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
  // The handle belongs to the clipboard, so the name is copied out before the clipboard is closed
  // and the handle is not freed. The assertion waits until after closing, so that a failure does
  // not leave the clipboard open for other programs.
  if (drop) DragQueryFileA(drop, 0, name, sizeof name);
  CloseClipboard();
  ASSERT_TRUE(drop);
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("x.bmp")), AnsiLowerCase(name));
  EXPECT_EQ(E_INVALIDARG, f.List->InvokeVerbOnSelection("no-such-verb"));
}

// A context menu that records the verbs it runs.
class VerbMenu : public TSCComObject<IContextMenu> {
public:
  // Not owned: the log has to outlive every menu that writes to it.
  std::vector<std::string>* Log;
  // What InvokeCommand returns after recording the verb. It is fixed when the menu is made, so a
  // later change by the test affects only menus created afterwards.
  HRESULT Result = S_OK;
  explicit VerbMenu(std::vector<std::string>* L, HRESULT R = S_OK) : Log(L), Result(R) {}
  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU m, UINT, UINT first, UINT, UINT) override {
    const char* verbs[] = {"delete", "cut", "copy", "paste"};
    // The ids follow on from the first one the caller allows, in the same order as the arrays in
    // the other two methods. The three arrays must stay alike, since an id is nothing but an index
    // into them. The returned code is the number of ids used.
    for (UINT i = 0; i < 4; ++i) AppendMenuA(m, MF_STRING, first + i, verbs[i]);
    return MAKE_HRESULT(0, 0, 4);
  }
  HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* info) override {
    const char* verbs[] = {"delete", "cut", "copy", "paste"};
    // Reads the verb as an offset from the first id, so it relies on being invoked by number. A
    // verb passed as text would be used as an index here.
    Log->push_back(verbs[reinterpret_cast<intptr_t>(info->lpVerb)]);
    return Result;
  }
  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR id, UINT type, UINT*, LPSTR out, UINT n) override {
    const char* verbs[] = {"delete", "cut", "copy", "paste"};
    // Lets a caller find the verb that belongs to an id. Offsets past 3 and other kinds of text
    // are turned down, so the array is not read beyond its end.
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
  // The high bit means that the key is down. The message is sent and not posted, so the list has
  // handled the key before Ctrl is taken back below, and later keys do not inherit it.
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
    // An assertion, because asking for the last entry of an empty log is undefined.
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
      // Set before the key is sent: the menu is made while the key is handled and copies the value
      // then.
      result = r;
      shown.clear();
      KeyOnList(f.List, k.key, k.ctrl);
      if (r == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
        EXPECT_TRUE(shown.empty()) << k.key;
      } else {
        // Exactly one message for a failure, so an error reported by two layers would be noticed
        // as well. Cancelling is the user's own choice and gives none.
        ASSERT_EQ(1u, shown.size()) << std::hex << r << " key " << k.key;
        EXPECT_EQ(SysErrorMessage(DWORD(r)), shown[0]);
      }
    }
  }
  Application->OnException = nullptr;
}

TEST(ShellList, ARenameThatFailsSaysWhyAndKeepsBothFiles) {
  // Names Wine's shell refuses with "Call failed." or as if cancelled, and names it would take
  // though the system cannot use them; a shell failure the program cannot foresee.
  HRESULT shellFails = S_OK;
  auto desktop = FakeDesktop();
  desktop->Hooks().OnSetNameOf = [&](HWND w, LPCITEMIDLIST p, LPCWSTR n, SHGDNF f, LPITEMIDLIST* o) -> HRESULT {
    // While shellFails holds a failure the shell is not reached at all. Otherwise the call goes to
    // the real folder, so the other cases run against what the system really does.
    if (FAILED(shellFails)) {
      if (o) *o = nullptr;
      return shellFails;
    }
    return FakeDesktopScope::Current()->Hooks().Real->SetNameOf(w, p, n, f, o);
  };
  FakeDesktopScope scope(desktop.Get());
  ListForm f;
  TouchFile(f.Dir.File("photo.jpeg"), 2);
  f.List->Refill();
  struct Case {
    const char* name;
    std::vector<std::string> said;  // all of these, in this order
    // The failure forced for this case alone. S_OK lets the call through, and it is set back
    // straight after the rename.
    HRESULT shell;
  } cases[] = {
      {"x.bmp", {"A file named \"x.bmp\" already exists"}, S_OK},
      {"X.BMP", {"A file named \"x.bmp\" already exists"}, S_OK},
      {"FOLDER", {"A folder named \"folder\" already exists"}, S_OK},
      {"a/b", {"\"a/b\" is not a valid file name", "\"/\""}, S_OK},
      {"a\\b", {"\"a\\b\" is not a valid file name", "\"\\\""}, S_OK},
      {"what?", {"\"what?\" is not a valid file name", "\"?\""}, S_OK},
      {"co:lon", {"\"co:lon\" is not a valid file name", "\":\""}, S_OK},
      {"con", {"\"con\" is not a valid file name", "CON is the name of a device"}, S_OK},
      {"Lpt3.txt", {"\"Lpt3.txt\" is not a valid file name", "LPT3 is the name of a device"}, S_OK},
      {"nul .bmp", {"is not a valid file name", "NUL is the name of a device"}, S_OK},
      {"", {"\"\" is not a valid file name", "empty"}, S_OK},
      {"...", {"\"...\" is not a valid file name", "dots and blanks"}, S_OK},
      {"end.", {"\"end.\" is not a valid file name", "ends in a dot"}, S_OK},
      {"end ", {"\"end \" is not a valid file name", "ends in a blank"}, S_OK},
      {"tab\tin", {"is not a valid file name", "control character"}, S_OK},
      {"q.txt", {"\"z.txt\" could not be renamed to \"q.txt\"", SysErrorMessage(DWORD(E_FAIL))}, E_FAIL},
  };
  std::vector<std::string> shown;
  Application->OnException = [&](TObject*, const Exception& e) { shown.push_back(e.Message); };
  // The new name is taken by value, since the notification needs a buffer it could write to.
  auto rename = [&](const std::string& From, std::string To) {
    NMLVDISPINFOA nm{};
    nm.hdr.code = LVN_ENDLABELEDITA;
    nm.item.iItem = f.IndexOf(From);
    nm.item.pszText = To.data();
    f.Notify(nm.hdr);
  };
  for (const Case& c : cases) {
    shown.clear();
    shellFails = c.shell;
    rename("z.txt", c.name);
    shellFails = S_OK;
    ASSERT_EQ(1u, shown.size()) << "\"" << c.name << "\"";
    size_t at = 0;
    for (const std::string& part : c.said) {
      // Each search starts where the previous part was found, which enforces the order. After a
      // miss the position is past the end, so the parts that follow fail too.
      at = shown[0].find(part, at);
      EXPECT_NE(std::string::npos, at) << "\"" << c.name << "\" said: " << shown[0];
    }
    EXPECT_TRUE(FileExists(f.Dir.File("z.txt"))) << c.name;
    // The row has to keep the old name as well, or the list would show a rename that did not
    // happen.
    EXPECT_GE(f.IndexOf("z.txt"), 0) << c.name;
  }
  // Another file's short alias names that file.
  char alias[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameA(f.Dir.File("photo.jpeg").c_str(), alias, MAX_PATH), 0u);
  shown.clear();
  rename("z.txt", ExtractFileName(alias));
  ASSERT_EQ(1u, shown.size()) << alias;
  // The message gives the long name although the short one was typed, so the alias must have been
  // traced to the file it stands for.
  EXPECT_EQ("A file named \"photo.jpeg\" already exists", shown[0]);
  // The files hold one and two bytes, so their contents show that neither was overwritten by the
  // empty z.txt.
  EXPECT_EQ(std::string(1, 'x'), testsupport::ReadFileBytes(f.Dir.File("x.bmp")));
  EXPECT_EQ(std::string(2, 'x'), testsupport::ReadFileBytes(f.Dir.File("photo.jpeg")));
  // A rename the shell reports as cancelled stays quiet.
  shown.clear();
  shellFails = HRESULT_FROM_WIN32(ERROR_CANCELLED);
  rename("z.txt", "q.txt");
  shellFails = S_OK;
  EXPECT_TRUE(shown.empty()) << shown.front();
  // The file's own name in another case goes through.
  shown.clear();
  rename("z.txt", "Z.TXT");
  EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front());
  // The lookup minds letter case, so finding this name shows that the row was updated. A file must
  // not count as a clash with itself.
  EXPECT_GE(f.IndexOf("Z.TXT"), 0);
  Application->OnException = nullptr;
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
  // The shortcut is listed without its extension, so it is looked up that way. Opening it has to
  // lead to the target folder.
  f.List->OpenItem(f.List->GetItems()->GetItem(f.IndexOf("to folder")));
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("folder")), AnsiLowerCase(f.List->GetFolder()->GetPath()));
  EXPECT_EQ((std::vector<std::string>{"inside.txt"}), f.Names());
  // Backspace goes up again.
  SendMessageA(f.List->GetHandle(), WM_CHAR, 8, 0);
  EXPECT_EQ(AnsiLowerCase(f.Dir.Path()), AnsiLowerCase(f.List->GetFolder()->GetPath()));
  f.List->OpenItem(f.List->GetItems()->GetItem(f.IndexOf("folder")));
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("folder")), AnsiLowerCase(f.List->GetFolder()->GetPath()));
  // One each for the shortcut, the step back up and the folder itself.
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
  // The data of this format begins with the number of items, not counting the parent folder, so
  // one selected file gives 1.
  EXPECT_EQ(1u, *static_cast<const uint32_t*>(GlobalLock(m.hGlobal)));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  f.List->SetSelected(nullptr);
  // With nothing selected there is no object at all, rather than one holding no items.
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
  // A point a few pixels inside the label of a file other than the one being dragged, in screen
  // coordinates as drop targets receive them.
  POINT over = f.List->ClientToScreen(POINT{r.left + 4, (r.top + r.bottom) / 2});
  // While the pointer moves it may still promise to scroll; the drop itself does nothing at all.
  const struct {
    DragStep step;
    const char* name;
    // The bits this step may carry besides its effect. They are masked out before the comparison,
    // so at the drop, where the mask is 0, even a scroll bit fails.
    DWORD mayScroll;
  } steps[] = {{DragStep::Enter, "enter", DROPEFFECT_SCROLL},
               {DragStep::Over, "over", DROPEFFECT_SCROLL},
               {DragStep::Drop, "drop", 0}};
  for (const auto& s : steps) {
    // The steps run in the order a real drag has, on the same list, so a highlight left behind by
    // one would show in the next.
    const DWORD effect = DragStepEffect(*f.List, s.step, data.Get(), over);
    EXPECT_EQ(DWORD(DROPEFFECT_NONE), effect & ~s.mayScroll) << s.name;
    EXPECT_EQ(nullptr, f.List->GetDropTarget()) << s.name << ": the file is highlighted as if it took the drop";
  }
}

TEST(ShellList, AnUnreadableFolderLeavesTheListWhollyOnIt) {
  // Identifier list, folder interface and watcher must agree, or a paste, a drop on empty space
  // or a change notice acts on the folder the list showed before.
  auto desktop = FakeDesktop();
  // Off while the form is made, so the list first shows a readable folder and has an earlier state
  // it could wrongly keep.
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
  // The list is empty, yet it must already stand on the new folder: a refused read does not take
  // it back to the old one.
  EXPECT_EQ(AnsiLowerCase(f.Dir.File("folder")), AnsiLowerCase(PidlToPath(f.List->GetFolderIdList())));
  // The change watcher follows too: a file made there shows once the folder reads again.
  refuse = false;
  TouchFile(f.Dir.File("folder\\later.txt"));
  TouchFile(f.Dir.File("not-here.txt"));
  // The second file lies in the folder shown before. A list still reading that one would hold
  // several rows instead of a single one, and the name checked next tells which folder was read.
  ASSERT_TRUE(PumpUntil([&] { return f.List->GetItems()->GetCount() == 1; }, 4000));
  EXPECT_EQ("later.txt", f.List->GetItemData(f.List->GetItems()->GetItem(0))->GetFileName());
}

TEST(ShellList, ANoticeDuringTheControlsOwnDragIsKeptForItsEnd) {
  // The files a drag moves away change the folder while the drag runs: that notice must not be
  // lost, or the moved files stay listed. A real drag out of the list, its watch off so the one
  // notice is the one that comes while the drag runs; the refill waits for the drag's end.
  ListForm f;
  TSCShellListOptions o = f.List->GetOptions();
  o.Exclude(ptsloDynamicRefresh);
  f.List->SetOptions(o);
  f.List->SetFocus();
  PumpFor(50);
  RECT r = f.List->GetItems()->GetItem(f.IndexOf("z.txt"))->DisplayRect(drLabel);
  const POINT from = f.List->ClientToScreen(POINT{r.left + 4, (r.top + r.bottom) / 2});
  const POINT to = f.List->ClientToScreen(POINT{f.List->GetWidth() / 2, f.List->GetHeight() - 30});
  bool dragging = false, listedDuringDrag = false, released = false;
  int ticks = 0;
  TTimer timer(nullptr);
  timer.SetInterval(100);
  timer.OnTimer = [&](TObject*) {
    // Runs inside the drag's own message loop.
    if (++ticks == 1) {
      dragging = f.List->GetDragging();
      DeleteFileA(f.Dir.File("z.txt").c_str());  // as if the drop had moved it
      // Posted, so it is delivered by the drag's message loop after this handler has returned, as
      // a real change notice would be.
      PostMessageA(f.List->GetHandle(), SC_CHANGE_NOTICE, 0, 0);
      return;
    }
    // The second tick comes after the posted notice had its turn, so a row that is still there
    // shows that the refill was put off.
    listedDuringDrag = f.IndexOf("z.txt") >= 0;
    timer.SetEnabled(false);
    INPUT up{};
    up.type = INPUT_MOUSE;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &up, sizeof up);
    released = true;
  };
  ASSERT_TRUE(testsupport::MoveMouseTo(from.x, from.y));
  PumpFor(30);
  INPUT down{};
  down.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &down, sizeof down);
  // Eight small moves look like a hand dragging and carry the pointer well past the distance at
  // which a press becomes a drag.
  for (int i = 1; i <= 8; ++i)
    testsupport::MoveMouseTo(from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8);
  timer.SetEnabled(true);
  // The drag runs its own loop inside this pumping, and the timer ends it from there. Waiting for
  // released as well keeps the moment before the drag starts from passing for its end.
  const bool ended = PumpUntil([&] { return released && !f.List->GetDragging(); }, 5000);
  // If the timer did not get that far the button is still down for the whole desktop. It is let go
  // before the assertions below can leave the test.
  if (!released) {
    INPUT up{};
    up.type = INPUT_MOUSE;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &up, sizeof up);
  }
  timer.SetEnabled(false);
  ASSERT_TRUE(ended) << "the drag did not end";
  ASSERT_TRUE(dragging) << "no drag began";
  EXPECT_TRUE(listedDuringDrag) << "the list refilled while its own drag ran";
  EXPECT_TRUE(PumpUntil([&] { return f.IndexOf("z.txt") < 0; }, 3000)) << "the moved file is still listed";
  EXPECT_EQ(3, f.List->GetItems()->GetCount());
}

TEST(ShellList, FailedAddRestoresUpdateStateAndCursor) {
  ListForm f;
  // Throws while the fill is under way, when the list has changed the cursor, its update count and
  // its allocation step.
  f.List->OnAddItem = [](TObject*, IShellFolder*, LPCITEMIDLIST, LPCITEMIDLIST, ULONG, BOOL&) {
    throw Exception("no more");
  };
  EXPECT_THROW(f.List->Refill(), Exception);
  // All three must be back although the fill was left by an exception. An update count above 0
  // would keep the list from repainting.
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
  // The hook answers with the real folder for 0, with S_FALSE and no enumerator for 1, and with
  // S_OK and no enumerator for 2. The last means that the success code alone does not promise an
  // object to call.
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


// An enumeration that hands out the real folder's first Items items and then fails.
class FailingEnum : public TSCComObject<IEnumIDList> {
public:
  // Takes a reference of its own, which the destructor gives back, so the caller remains
  // responsible for the one it holds.
  FailingEnum(IEnumIDList* Real, ULONG Items) : FReal(Real), FLeft(Items) { FReal->AddRef(); }
  ~FailingEnum() override { FReal->Release(); }
  HRESULT STDMETHODCALLTYPE Next(ULONG Count, LPITEMIDLIST* Out, ULONG* Fetched) override {
    ULONG got = 0;
    // Asks for no more than the items still allowed. With two left, two calls for one item each
    // succeed and the third gets nothing, which becomes the failure below. A real folder that runs
    // out sooner ends in the same failure instead of a normal end.
    if (FLeft > 0) FReal->Next(std::min(Count, FLeft), Out, &got);
    FLeft -= got;
    if (Fetched) *Fetched = got;
    return got ? S_OK : HRESULT_FROM_WIN32(ERROR_NETNAME_DELETED);
  }
  // Next is all the enumeration supports, so a list that began to skip, reset or clone would be
  // told so.
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumIDList**) override { return E_NOTIMPL; }

private:
  IEnumIDList* FReal;
  ULONG FLeft;
};

TEST(ShellList, AnEnumerationThatFailsOnTheWaySaysWhy) {
  // Failing at once or after some items: the folder is not shown as empty or cut short in
  // silence, the fill and the refresh after a change both raise the system's reason.
  auto desktop = FakeDesktop();
  // A negative number leaves the real enumeration in place. From 0 upwards it is the count of
  // items handed out before the failure.
  int failAfter = -1;
  desktop->Hooks().OnEnumObjects = [&](HWND w, SHCONTF fl, IEnumIDList** e) -> HRESULT {
    HRESULT hr = FakeDesktopScope::Current()->Hooks().Real->EnumObjects(w, fl, e);
    if (failAfter < 0 || hr != S_OK) return hr;
    IEnumIDList* real = *e;
    *e = SCCreate<FailingEnum>(real, ULONG(failAfter)).Detach();
    // The wrapper holds its own reference, so the one received from the real folder is given up
    // here.
    real->Release();
    return S_OK;
  };
  FakeDesktopScope scope(desktop.Get());
  ListForm f;
  ASSERT_EQ(4, f.List->GetItems()->GetCount());
  const std::string why = SysErrorMessage(ERROR_NETNAME_DELETED);
  // 0 fails on the very first item and 2 halfway through the four. Neither may pass for an empty
  // or a shorter folder.
  for (int after : {0, 2}) {
    failAfter = after;
    for (bool refill : {true, false}) {
      // Stays empty when nothing is thrown, and so fails the comparison.
      std::string shown;
      try {
        if (refill) f.List->Refill();
        else f.List->RefreshDiff();
      } catch (const Exception& e) {
        shown = e.Message;
      }
      EXPECT_EQ(why, shown) << "after " << after << (refill ? " items, fill" : " items, refresh");
    }
    failAfter = -1;
    // Fills the list completely again before the next count, which also shows that it recovers
    // after failed reads.
    f.List->Refill();
  }
}

}  // namespace
