// Shared shell routines: context menus and verbs, the folder's own objects, the detail texts,
// the default keys and the Send To submenu with its menu messages.
#include <gtest/gtest.h>

#include <cstring>

#include "FakeShell.h"

using testsupport::ScratchDir;

namespace {

// Rel is taken from Items and is not freed here, so it must not be used once Items is gone. Items
// sits behind a unique_ptr, which keeps the array at one address when the struct is returned or
// moved.
struct BoundFile {
  TSCIntf<IShellFolder> Folder;
  TSCPidl Abs;
  LPITEMIDLIST Rel = nullptr;
  std::unique_ptr<TSCIdListArray> Items;
};

// Failures are recorded with EXPECT rather than ASSERT, because ASSERT needs a function that
// returns void. A failed bind therefore still returns a BoundFile, with its folder unset.
BoundFile Bind(const std::string& Dir, const std::string& Name) {
  BoundFile b;
  TSCPidl folder = PidlOfPath(Dir);
  IShellFolder* f = nullptr;
  EXPECT_EQ(S_OK, BindToFolder(folder.Get(), f));
  b.Folder = TSCIntf<IShellFolder>(f);
  b.Abs = PidlOfPath(Dir + "\\" + Name);
  b.Items = std::make_unique<TSCIdListArray>(b.Abs.Get());
  // Items are numbered from zero, so in a list of n items the file itself is item n - 1. That one
  // item is what the bound folder understands.
  b.Rel = b.Items->GetItem(b.Items->GetCount() - 1);
  return b;
}

TEST(ContextMenus, BuiltOnAFileWithItsVerbs) {
  ScratchDir dir;
  TouchFile(dir.File("a.txt"));
  BoundFile b = Bind(dir.Path(), "a.txt");
  TSCIntf<IContextMenu> cm;
  HMENU menu = nullptr;
  LPCITEMIDLIST one = b.Rel;
  // The last two arguments are the query flags and the first command id. With 50 as the first id,
  // the shell's commands must be numbered from 50 upwards.
  ASSERT_EQ(S_OK, BuildContextMenu(nullptr, b.Folder.Get(), 1, &one, cm, menu, CMF_EXPLORE, 50));
  ASSERT_TRUE(menu);
  EXPECT_GT(GetMenuItemCount(menu), 0);
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    // GetMenuItemID answers -1 for an item that opens a submenu, and separators carry id 0.
    // Neither is a command, so both are left out of the range check.
    int id = int(GetMenuItemID(menu, i));
    if (id != -1 && id != 0) {
      EXPECT_GE(id, 50);
    }
  }
  DestroyMenu(menu);
  // The lookup asks the context menu object and not the HMENU, so it still works after
  // DestroyMenu. The result is an offset from the first id, which makes 0 a valid hit and -1 the
  // miss.
  for (const char* verb : {"copy", "cut", "delete"}) EXPECT_GE(FindVerbOffset(cm.Get(), verb), 0) << verb;
  EXPECT_EQ(FindVerbOffset(cm.Get(), "copy"), FindVerbOffset(cm.Get(), "COPY"));
  EXPECT_EQ(-1, FindVerbOffset(cm.Get(), "frobnicate"));
}

// A context menu that records what it is asked to run.
class RecordingMenu : public TSCComObject<IContextMenu> {
public:
  // Command offsets in the order they were run.
  std::vector<int> Invoked;
  // Offsets 0 and 3 leave a gap, so an offset cannot be mistaken for a menu position. The return
  // value carries the largest offset plus one, here 3 + 1 = 4, as IContextMenu requires.
  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU m, UINT at, UINT first, UINT, UINT) override {
    AppendMenuA(m, MF_STRING, first + 0, "Open");
    AppendMenuA(m, MF_STRING, first + 3, "Delete");
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 4);
  }
  HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* info) override {
    // lpVerb is read as a number, so callers have to pass an offset in it and not a pointer to a
    // verb string.
    Invoked.push_back(int(reinterpret_cast<intptr_t>(info->lpVerb)));
    return S_OK;
  }
  // Only the ANSI verb and help requests are answered, and help exists for offset 3 alone. Other
  // requests fail with E_INVALIDARG and leave the buffer untouched.
  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR id, UINT type, UINT*, LPSTR out, UINT n) override {
    const char* text = nullptr;
    if (type == GCS_VERBA) text = id == 0 ? "open" : id == 3 ? "delete" : nullptr;
    if (type == GCS_HELPTEXTA) text = id == 3 ? "Deletes the item" : nullptr;
    if (!text) return E_INVALIDARG;
    // lstrcpynA copies at most n - 1 characters and ends the text with a zero, so a short buffer
    // gets a cut text.
    lstrcpynA(out, text, int(n));
    return S_OK;
  }
};

TEST(ContextMenus, MissingVerbRunsNothing) {
  auto cm = SCCreate<RecordingMenu>();
  EXPECT_EQ(3, FindVerbOffset(cm.Get(), "Delete"));
  // The verb is first turned into its offset: "delete" becomes 3, and that number is what reaches
  // InvokeCommand. The explicit std::string selects this overload, while a plain integer is taken
  // as an offset already.
  EXPECT_EQ(S_OK, InvokeMenuCommand(nullptr, cm.Get(), std::string("delete")));
  EXPECT_EQ(E_INVALIDARG, InvokeMenuCommand(nullptr, cm.Get(), std::string("paste")));
  EXPECT_EQ(S_OK, InvokeMenuCommand(nullptr, cm.Get(), 0));
  // "paste" has no offset, so it leaves no entry between the 3 and the 0.
  EXPECT_EQ((std::vector<int>{3, 0}), cm->Invoked);
}

TEST(ContextMenus, NoDefaultItemIsNegative) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 60, "x");
  EXPECT_EQ(-1, MenuDefaultCommand(menu));
  // The comparison has to be signed. As an unsigned value -1 would be the largest number of all
  // and would pass for a shell command.
  EXPECT_FALSE(MenuDefaultCommand(menu) >= int(SCFirstShellCommand));
  // FALSE makes 60 a command id instead of a position.
  SetMenuDefaultItem(menu, 60, FALSE);
  EXPECT_EQ(60, MenuDefaultCommand(menu));
  DestroyMenu(menu);
}

TEST(FolderObjects, SplitByItemCount) {
  ScratchDir dir;
  TSCPidl p = PidlOfPath(dir.Path());
  TSCIntf<IShellFolder> folder;
  TSCPidl parent, item;
  // A list of n items splits into a parent of n - 1 items and one last item, and folder is the
  // parent's interface. The item is therefore meaningful only together with that folder.
  ASSERT_EQ(S_OK, SplitAbsIdList(p.Get(), folder, parent, item));
  EXPECT_EQ(PidlItemCount(p.Get()) - 1, PidlItemCount(parent.Get()));
  EXPECT_EQ(1, PidlItemCount(item.Get()));
  EXPECT_EQ(AnsiLowerCase(dir.Path()), AnsiLowerCase(GetDisplayName(folder.Get(), item.Get(), 2)));
  // One item: the desktop is the parent.
  TSCPidl drives;
  ASSERT_EQ(S_OK, GetSpecialFolderPidl(nullptr, CSIDL_DRIVES, *drives.Put()));
  ASSERT_EQ(S_OK, SplitAbsIdList(drives.Get(), folder, parent, item));
  // The parent from the first split must be cleared here, since the same variables are reused. A
  // one-item list gives a null parent and not an empty list.
  EXPECT_FALSE(parent);
  EXPECT_EQ(PidlBytes(drives.Get()), PidlBytes(item.Get()));
  // None: the desktop directory stands for the desktop.
  ASSERT_EQ(S_OK, SplitAbsIdList(nullptr, folder, parent, item));
  EXPECT_EQ(AnsiLowerCase(SpecialFolderPath(nullptr, CSIDL_DESKTOP)),
            AnsiLowerCase(GetDisplayName(folder.Get(), item.Get(), 2)));
  TSCIntf<IContextMenu> cm;
  EXPECT_EQ(S_OK, GetUIObjectOfAbsIdList(p.Get(), IID_IContextMenu, cm.PutVoid()));
  EXPECT_TRUE(cm);
}

// Sizes are rounded up to whole KB, so 1025 bytes give 2KB and a single byte gives 1KB. Negative
// sizes count as 0. The largest case is 5 * 2^40 bytes, which is 5 * 2^30 = 5368709120 KB and does
// not fit in 32 bits.
TEST(DetailTexts, FormatKBTable) {
  char sep[8] = {};
  // The separator is read from the user's locale, so the table does not depend on one language. It
  // does assume groups of three digits.
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, sizeof sep);
  struct Case { int64_t size; std::string text; } cases[] = {
      {0, "0KB"}, {1, "1KB"}, {1023, "1KB"}, {1024, "1KB"}, {1025, "2KB"},
      {999 * 1024, "999KB"}, {1000 * 1024, std::string("1") + sep + "000KB"},
      {int64_t(5) << 40, std::string("5") + sep + "368" + sep + "709" + sep + "120KB"}, {-5, "0KB"}};
  for (const Case& c : cases) EXPECT_EQ(c.text, FormatKB(c.size)) << c.size;
}

TEST(DetailTexts, SizesAndTimesOfFilesAndFolders) {
  ScratchDir dir;
  TouchFile(dir.File("zero"), 0);
  TouchFile(dir.File("one"), 1);
  TouchFile(dir.File("k"), 1025);
  CreateDirectoryA(dir.File("sub").c_str(), nullptr);
  // A folder has no size text but still has a modification time, unlike the drive root further
  // down, which has neither.
  struct Case { const char* name; const char* size; } cases[] = {
      {"zero", "0KB"}, {"one", "1KB"}, {"k", "2KB"}, {"sub", ""}};
  for (const Case& c : cases) {
    TSCPidl p = PidlOfPath(dir.File(c.name));
    TSCSizeAndModified t = SizeAndModifiedTexts(p.Get());
    EXPECT_EQ(c.size, t.Size) << c.name;
    EXPECT_FALSE(t.Modified.empty()) << c.name;
  }
  // A known time comes out in the locale's short formats.
  HANDLE h = CreateFileA(dir.File("one").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The third field is the day of the week, which the conversion ignores, so this is 3 February
  // 2001, 04:05:06 UTC.
  SYSTEMTIME st{2001, 2, 0, 3, 4, 5, 6, 0};
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
  // The list is built only after the new time is set and the handle closed, so file data held in
  // it cannot be older than the change.
  TSCPidl p = PidlOfPath(dir.File("one"));
  EXPECT_EQ(FileTimeToLocalDateTimeText(ft), SizeAndModifiedTexts(p.Get()).Modified);
  // This holds where the short date format writes the year with four digits.
  EXPECT_NE(std::string::npos, FileTimeToLocalDateTimeText(ft).find("2001"));
  // A drive root has no such texts.
  TSCPidl root = PidlOfPath("C:\\");
  TSCSizeAndModified r = SizeAndModifiedTexts(root.Get());
  EXPECT_EQ("", r.Size);
  EXPECT_EQ("", r.Modified);
}

TEST(DetailTexts, TypeTextsAndTheTranslationHook) {
  ScratchDir dir;
  TouchFile(dir.File("a.txt"));
  TSCPidl p = PidlOfPath(dir.File("a.txt"));
  EXPECT_FALSE(TypeText(p.Get(), SFGAO_FILESYSTEM).empty());
  // The attributes passed in decide the text, not the item: without SFGAO_FILESYSTEM even a real
  // file gets the fixed, translatable text.
  EXPECT_EQ("System Folder", TypeText(p.Get(), 0));
  // The hook sees the format string before the number is put in, so a translation must keep its
  // %s. 3000 bytes round up to 3 and come out as "3 Ko".
  SCTranslateHook = [](const std::string& s) { return s == "%sKB" ? "%s Ko" : "Dossier"; };
  EXPECT_EQ("Dossier", TypeText(p.Get(), 0));
  EXPECT_EQ("3 Ko", FormatKB(3000));
  // The hook is global, so leaving it set would translate the texts of later tests too.
  SCTranslateHook = nullptr;
}

TEST(DefaultKeys, Table) {
  // Modifiers must match exactly: Ctrl+A selects all while a plain A does nothing, and
  // Shift+Delete is not taken for Delete.
  struct Case { TShortCut key; TSCDefKey result; } cases[] = {
      {TShortCut(scCtrl | 'A'), dkSelectAll}, {VK_DELETE, dkDelete}, {TShortCut(scCtrl | 'C'), dkCopy},
      {TShortCut(scCtrl | 'X'), dkCut}, {TShortCut(scCtrl | 'V'), dkPaste}, {VK_F5, dkRefresh},
      {VK_F2, dkRename}, {TShortCut(scCtrl | 'B'), dkNone}, {'A', dkNone},
      {TShortCut(scShift | VK_DELETE), dkNone}, {scNone, dkNone}};
  for (const Case& c : cases) EXPECT_EQ(c.result, SCDefaultKeyOf(c.key)) << c.key;
}

// ---- Send To ------------------------------------------------------------------------------------

struct SendToFolder {
  // Points the global Send To path at a scratch folder for the lifetime of the object. Two of
  // these alive at once would overwrite each other's path.
  ScratchDir Dir;
  explicit SendToFolder(std::initializer_list<const char*> Names) {
    for (const char* n : Names) TouchFile(Dir.File(n));
    std::string path = Dir.Path();
    // The path is captured by value because the local is gone when the hook is called later.
    SCSendToFolderPath = [path] { return path; };
    // Entries are kept between calls, so without this the previous folder's entries would still be
    // served.
    SCFreeSendToEntries();
  }
  // This body runs before Dir is destroyed, so the hook no longer names the scratch folder when
  // that goes away.
  ~SendToFolder() {
    SCSendToFolderPath = [] { return SpecialFolderPath(nullptr, CSIDL_SENDTO); };
    SCFreeSendToEntries();
  }
};

// A popup as the shell leaves it for Send To: one grayed item.
HMENU PlaceholderPopup() {
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING | MF_GRAYED, SCPlaceholderCommand, "xxx");
  return m;
}

TEST(SendTo, EntriesSortedWithoutFoldersAndHiddenFiles) {
  SendToFolder f({"Zip folder.zip", "b-mail.txt", "A drive.txt", "secret.txt"});
  // Hiding the file after the constructor is early enough, because the folder is not read until
  // the entries are first asked for.
  SetFileAttributesA(f.Dir.File("secret.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  CreateDirectoryA(f.Dir.File("afolder").c_str(), nullptr);
  const auto& e = SCSendToEntries();
  // Of the five things in the folder, the hidden file and the directory drop out. The order
  // ignores case: by plain byte values "Zip" would come before "b-mail".
  ASSERT_EQ(3u, e.size());
  EXPECT_EQ("A drive.txt", e[0].Name);
  EXPECT_EQ("b-mail.txt", e[1].Name);
  EXPECT_EQ("Zip folder.zip", e[2].Name);
  EXPECT_EQ(3u, SCSendToEntries().size());  // found again: kept once
}

TEST(SendTo, MenuFilledWithOwnerDrawnEntriesBelowTheShellsIds) {
  std::vector<std::string> names;
  // Sixty files are more than the menu takes, so the item count below must stop at
  // SCSendToMaxEntries.
  for (int i = 0; i < 60; ++i) names.push_back(FmtStr("entry%02d.txt", i));
  SendToFolder f({});
  for (const std::string& n : names) TouchFile(f.Dir.File(n));
  auto cm = SCCreate<RecordingMenu>();
  TSCShellMenuHost host;
  // The messages are handled on behalf of the context menu set here, so it has to be set before
  // they are sent.
  host.SetShown(cm.Get());
  HMENU popup = PlaceholderPopup();
  TMessage m{WM_INITMENUPOPUP, WPARAM(popup), 0, 0};
  EXPECT_TRUE(host.MenuMessage(m, nullptr, nullptr));
  ASSERT_EQ(SCSendToMaxEntries, GetMenuItemCount(popup));
  for (int i = 0; i < GetMenuItemCount(popup); ++i) {
    MENUITEMINFOA mii{sizeof mii, MIIM_ID | MIIM_DATA | MIIM_FTYPE};
    ASSERT_TRUE(GetMenuItemInfoA(popup, UINT(i), TRUE, &mii));
    // Ids start at 1 while the item data holds the zero-based entry index, so command id 1 stands
    // for entry 0. Staying below SCFirstShellCommand keeps these ids apart from the shell's.
    EXPECT_EQ(UINT(i + 1), mii.wID);
    EXPECT_LT(mii.wID, SCFirstShellCommand);
    EXPECT_EQ(ULONG_PTR(i), mii.dwItemData);
    EXPECT_TRUE(mii.fType & MFT_OWNERDRAW);
  }
  DestroyMenu(popup);
  // A popup with real items is left alone.
  HMENU other = CreatePopupMenu();
  AppendMenuA(other, MF_STRING, 70, "Real");
  m.WParam = WPARAM(other);
  host.MenuMessage(m, nullptr, nullptr);
  EXPECT_EQ(1, GetMenuItemCount(other));
  DestroyMenu(other);
}

TEST(SendTo, MenuCharSelectsOrRuns) {
  SendToFolder f({"alpha.txt", "beta.txt", "bravo.txt", "charlie.txt"});
  auto cm = SCCreate<RecordingMenu>();
  TSCShellMenuHost host;
  host.SetShown(cm.Get());
  HMENU popup = PlaceholderPopup();
  TMessage init{WM_INITMENUPOPUP, WPARAM(popup), 0, 0};
  host.MenuMessage(init, nullptr, nullptr);
  ASSERT_EQ(4, GetMenuItemCount(popup));
  auto menuChar = [&](char c) {
    // WM_MENUCHAR carries the character in the low word, the menu type in the high word and the
    // menu handle in LPARAM.
    TMessage m{WM_MENUCHAR, MAKEWPARAM(WORD(c), MF_POPUP), LPARAM(popup), 0};
    host.MenuMessage(m, nullptr, nullptr);
    return m.Result;
  };
  // The result holds the item position in its low word and the action in its high word. A letter
  // with a single match runs that item at once, and case does not matter; with several matches the
  // item is only selected.
  EXPECT_EQ(MAKELRESULT(0, MNC_EXECUTE), menuChar('a'));
  EXPECT_EQ(MAKELRESULT(3, MNC_EXECUTE), menuChar('C'));
  EXPECT_EQ(MAKELRESULT(1, MNC_SELECT), menuChar('b'));
  // With "beta" highlighted, the next "b" is "bravo".
  MENUITEMINFOA mii{sizeof mii, MIIM_STATE};
  // No menu is being tracked here, so the highlight that the search continues from is set by hand.
  mii.fState = MFS_HILITE;
  SetMenuItemInfoA(popup, 1, TRUE, &mii);
  EXPECT_EQ(MAKELRESULT(2, MNC_SELECT), menuChar('b'));
  EXPECT_EQ(MAKELRESULT(0, MNC_CLOSE), menuChar('z'));
  DestroyMenu(popup);
}

TEST(SendTo, HintsOfShellCommands) {
  auto cm = SCCreate<RecordingMenu>();
  TSCShellMenuHost host;
  host.SetShown(cm.Get());
  std::vector<std::string> hints;
  TSCShPopupHintEvent onHint = [&](TObject*, const std::string& h) { hints.push_back(h); };
  HMENU menu = CreatePopupMenu();
  // 53 is offset 3 from the first shell id 50, the one command with a help text. 50 has none and 5
  // lies below the shell's range. With MF_POPUP the low word is a submenu position, so 53 must not
  // be looked up. Each case still reports a hint, if only a blank one, so an old hint does not
  // linger.
  struct Case { UINT id; UINT flags; } cases[] = {{53, 0}, {50, 0}, {5, 0}, {53, MF_POPUP}};
  for (const Case& c : cases) {
    TMessage m{WM_MENUSELECT, MAKEWPARAM(c.id, c.flags), LPARAM(menu), 0};
    host.MenuMessage(m, nullptr, onHint);
  }
  DestroyMenu(menu);
  EXPECT_EQ((std::vector<std::string>{"Deletes the item", "", "", ""}), hints);
}

}  // namespace
