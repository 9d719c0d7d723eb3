// Item identifier lists over the real shell namespace, and their two list classes.
#include <gtest/gtest.h>
#include <shlobj.h>

#include "ShellFixtures.h"

using testsupport::ScratchDir;

namespace {

// An item takes two count bytes plus its data, and a list ends with a two-byte zero. So "ab" takes
// 4 bytes, "cde" takes 5, and the list 4 + 5 + 2 = 11.
TEST(PidlBasics, SizesCopiesAndJoins) {
  EXPECT_EQ(0u, PidlSize(nullptr));
  // Cloning null gives an empty list and not null, so the copy can be read like any other list.
  TSCPidl empty(PidlClone(nullptr, nullptr));
  ASSERT_TRUE(empty);
  EXPECT_EQ(2u, PidlSize(empty.Get()));
  TSCPidl a(MakePidl({"ab", "cde"}));
  EXPECT_EQ(4u + 5u + 2u, PidlSize(a.Get()));
  EXPECT_EQ(2, PidlItemCount(a.Get()));
  TSCPidl copy(PidlClone(nullptr, a.Get()));
  EXPECT_EQ(PidlBytes(a.Get()), PidlBytes(copy.Get()));
  TSCPidl b(MakePidl({"z"}));
  TSCPidl joined(PidlConcat(nullptr, a.Get(), b.Get()));
  EXPECT_EQ(3, PidlItemCount(joined.Get()));
  // The first 9 bytes are the two items without their terminator. A join must drop it, or a reader
  // would stop after the first part.
  EXPECT_EQ(PidlBytes(a.Get()).substr(0, 9) + PidlBytes(b.Get()), PidlBytes(joined.Get()));
  // A null part adds nothing to the join.
  TSCPidl withNil(PidlConcat(nullptr, nullptr, b.Get()));
  EXPECT_EQ(PidlBytes(b.Get()), PidlBytes(withNil.Get()));
}

// The walk must find the terminator inside the given number of bytes. A refusal is 0, which cannot
// be confused with a result, since the shortest valid list takes 2 bytes.
TEST(PidlBasics, SizeWithinRefusesUnterminatedAndOverlongItems) {
  const unsigned char good[] = {4, 0, 'a', 'b', 0, 0};
  const unsigned char noEnd[] = {4, 0, 'a', 'b'};
  const unsigned char overlong[] = {9, 0, 'a', 'b', 0, 0};
  const unsigned char tiny[] = {1, 0, 0, 0};
  EXPECT_EQ(6u, PidlSizeWithin(good, sizeof good));
  // The terminator occupies bytes 4 and 5, so with a limit of 5 only half of it is in range.
  EXPECT_EQ(0u, PidlSizeWithin(good, 5));
  EXPECT_EQ(0u, PidlSizeWithin(noEnd, sizeof noEnd));
  // The count claims 9 bytes where the buffer has 6.
  EXPECT_EQ(0u, PidlSizeWithin(overlong, sizeof overlong));
  // A count of 1 is smaller than the count field itself, so it cannot describe an item.
  EXPECT_EQ(0u, PidlSizeWithin(tiny, sizeof tiny));
}

TEST(PidlCompareTest, NilEmptyAndRealItems) {
  ScratchDir dir;
  TouchFile(dir.File("a.txt"));
  TouchFile(dir.File("b.txt"));
  TSCPidl empty(PidlClone(nullptr, nullptr));
  TSCPidl a = PidlOfPath(dir.File("a.txt"));
  // Built separately from the same path, so equality has to come from the contents and not from
  // the pointer.
  TSCPidl a2 = PidlOfPath(dir.File("a.txt"));
  TSCPidl b = PidlOfPath(dir.File("b.txt"));
  EXPECT_EQ(0, PidlCompare(nullptr, nullptr));
  // A null against a list gives -1 in both orders. The result then only says that the two differ,
  // not which one comes first.
  EXPECT_EQ(-1, PidlCompare(nullptr, empty.Get()));
  EXPECT_EQ(-1, PidlCompare(empty.Get(), nullptr));
  EXPECT_EQ(0, PidlCompare(empty.Get(), empty.Get()));
  EXPECT_EQ(-1, PidlCompare(empty.Get(), a.Get()));
  EXPECT_EQ(0, PidlCompare(a.Get(), a2.Get()));
  // Only the signs are checked, and swapping the arguments must turn the sign around.
  int ab = PidlCompare(a.Get(), b.Get()), ba = PidlCompare(b.Get(), a.Get());
  EXPECT_LT(ab, 0);
  EXPECT_GT(ba, 0);
}

TEST(PidlPaths, RoundTripOfFilesAndFolders) {
  ScratchDir dir;
  CreateDirectoryA(dir.File("sub").c_str(), nullptr);
  TouchFile(dir.File("sub\\x.bin"));
  for (std::string path : {dir.Path(), dir.File("sub"), dir.File("sub\\x.bin")}) {
    TSCPidl p = PidlOfPath(path);
    // Letter case is ignored because the shell may give the path back in a different case.
    EXPECT_EQ(AnsiLowerCase(path), AnsiLowerCase(PidlToPath(p.Get())));
  }
  TSCPidl missing;
  EXPECT_TRUE(FAILED(PathToPidl(dir.File("no-such-file"), *missing.Put())));
  // A failed conversion leaves the output null, so there is nothing to free.
  EXPECT_FALSE(missing);
  // The desktop is no file-system path of its own through the root PIDL.
  TSCPidl desk(PidlClone(nullptr, nullptr));
  // Null and the empty list both mean the desktop, so the two must give the same answer, whatever
  // it is.
  EXPECT_EQ(PidlToPath(nullptr), PidlToPath(desk.Get()));
}

TEST(PidlPaths, OverlongPathIsRefusedNotCut) {
  ScratchDir dir;
  // Cut at 260 characters this would name the scratch folder's existing file.
  std::string path = dir.File(std::string(300, 'a'));
  TouchFile(dir.File(std::string(200, 'a').substr(0, 100)));
  TSCPidl p;
  EXPECT_EQ(SC_E_NAMETOOLONG, PathToPidl(path, *p.Put()));
  EXPECT_FALSE(p);
  TSCShellLinkInfo info;
  // Resolving a link keeps the same length rule and fails with the same code before a cut name
  // could be looked up.
  EXPECT_EQ(SC_E_NAMETOOLONG, ResolveShellLink(path, info, false));
  // The code must become an exception that has a message. The wording is left open.
  try {
    CheckShellResult(SC_E_NAMETOOLONG);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_FALSE(e.Message.empty());
  }
}

TEST(PidlPaths, SpecialFoldersAndBinding) {
  std::string desktop = SpecialFolderPath(nullptr, CSIDL_DESKTOP);
  EXPECT_FALSE(desktop.empty());
  EXPECT_TRUE(DirectoryExists(desktop)) << desktop;
  // Bits above 0x7F are flags, not part of the folder id.
  EXPECT_EQ(desktop, SpecialFolderPath(nullptr, CSIDL_DESKTOP | CSIDL_FLAG_CREATE));
  IShellFolder* f = nullptr;
  // A null list binds to the desktop, the root of the namespace, so callers need no special case
  // for it.
  ASSERT_EQ(S_OK, BindToFolder(nullptr, f));
  TSCIntf<IShellFolder> hold(f);
  ScratchDir dir;
  TSCPidl p = PidlOfPath(dir.Path());
  IShellFolder* g = nullptr;
  ASSERT_EQ(S_OK, BindToFolder(p.Get(), g));
  TSCIntf<IShellFolder> hold2(g);
  ASSERT_TRUE(g);
}

TEST(DisplayNames, KindsOfAFileInItsFolder) {
  ScratchDir dir;
  TouchFile(dir.File("Report.txt"));
  TSCPidl folderPidl = PidlOfPath(dir.Path());
  IShellFolder* f = nullptr;
  ASSERT_EQ(S_OK, BindToFolder(folderPidl.Get(), f));
  TSCIntf<IShellFolder> folder(f);
  TSCPidl abs = PidlOfPath(dir.File("Report.txt"));
  TSCIdListArray items(abs.Get());
  LPITEMIDLIST rel = items.GetItem(items.GetCount() - 1);
  // Kind 2 gives the full path.
  EXPECT_EQ(AnsiLowerCase(dir.File("Report.txt")), AnsiLowerCase(GetDisplayName(f, rel, 2)));
  // Kinds 1 and 0 are checked by their beginning only, because the user's setting for hiding
  // extensions may drop ".txt".
  EXPECT_EQ(0u, GetDisplayName(f, rel, 1).find("Report"));
  EXPECT_EQ(0u, GetDisplayName(f, rel, 0).find("Report"));
  // Through the desktop with the absolute PIDL.
  EXPECT_EQ(AnsiLowerCase(dir.File("Report.txt")), AnsiLowerCase(GetDisplayName(nullptr, abs.Get(), 2)));
}

TEST(DisplayNames, StrRetReadsNoFurtherThanItsData) {
  STRRET sr{};
  sr.uType = STRRET_CSTR;
  std::memset(sr.cStr, 'q', sizeof sr.cStr);  // no terminator anywhere
  // The read must stop at the size of the array, giving exactly that many characters, when no zero
  // ends the text.
  EXPECT_EQ(std::string(sizeof sr.cStr, 'q'), StrRetToString(nullptr, sr));
  // A name inside the item; an offset past the item reads nothing.
  TSCPidl p(MakePidl({"xxNAME"}));
  sr = {};
  sr.uType = STRRET_OFFSET;
  // The offset counts from the start of the item, including its count field: 2 count bytes and
  // "xx" make 4, which is where "NAME" begins.
  sr.uOffset = 4;
  EXPECT_EQ("NAME", StrRetToString(p.Get(), sr));
  // The item is 2 + 6 = 8 bytes long, so 400 lies far outside it. The null item two lines down
  // gives an empty text for the same reason: there is no data to read.
  sr.uOffset = 400;
  EXPECT_EQ("", StrRetToString(p.Get(), sr));
  EXPECT_EQ("", StrRetToString(nullptr, sr));
  sr = {};
  sr.uType = STRRET_WSTR;
  // Three characters and the terminator at two bytes each make 8. The block comes from the COM
  // allocator because that is how a shell folder hands out such a string.
  sr.pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc(8));
  std::memcpy(sr.pOleStr, L"abc", 8);
  EXPECT_EQ("abc", StrRetToString(nullptr, sr));
  FreeStrRet(sr);
  // The pointer is null afterwards, so sr no longer refers to released memory.
  EXPECT_EQ(nullptr, sr.pOleStr);
}

TEST(Icons, SystemListsAndIndexes) {
  // 0 asks for the small icons and 1 for the large ones. The system lists belong to the shell and
  // are shared, so they are not destroyed here.
  HIMAGELIST small = GetSystemImageList(0), large = GetSystemImageList(1);
  ASSERT_TRUE(small);
  ASSERT_TRUE(large);
  EXPECT_GT(ImageList_GetImageCount(small), 0);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(small, &cx, &cy);
  // 16 pixels is the small icon width at standard display scaling.
  EXPECT_EQ(16, cx);
  ScratchDir dir;
  TouchFile(dir.File("a.txt"));
  TSCPidl folder = PidlOfPath(dir.Path());
  TSCPidl file = PidlOfPath(dir.File("a.txt"));
  EXPECT_GE(GetItemIconIndex(folder.Get(), SHGFI_SMALLICON), 0);
  // A folder and a text file must not share an icon, which would happen if lookups fell back to
  // one default index.
  EXPECT_NE(GetItemIconIndex(folder.Get(), SHGFI_SMALLICON),
            GetItemIconIndex(file.Get(), SHGFI_SMALLICON));
}

TEST(Icons, FailedLookupGivesIndexZero) {
  // An item no shell folder knows: the lookup fails and its index is not made up.
  TSCPidl bogus(MakePidl({std::string("\x7F\x01\x02\x03\x04\x05", 6)}));
  // Zero is also a valid index, so a caller cannot tell a failed lookup from the first icon by
  // this value alone.
  EXPECT_EQ(0, GetItemIconIndex(bogus.Get(), SHGFI_SMALLICON));
}

TEST(TrailingChar, Cases) {
  // The character is added only where it is missing. An empty text stays empty, since "\" alone
  // would turn no path into the root of the current drive.
  struct Case { const char* in; const char* out; } cases[] = {
      {"", ""}, {"C:", "C:\\"}, {"C:\\", "C:\\"}, {"abc", "abc\\"}};
  for (const Case& c : cases) EXPECT_EQ(c.out, IncludeTrailingChar(c.in, '\\')) << c.in;
}

TEST(ShellLinks, WrittenLinkResolvesToItsTarget) {
  ScratchDir dir;
  CreateDirectoryA(dir.File("target").c_str(), nullptr);
  {
    // The inner scope releases both interfaces before the link is resolved, so the file is read
    // back from disk by a separate object.
    TSCIntf<IShellLinkA> link;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkA, link.PutVoid()));
    link->SetPath(dir.File("target").c_str());
    link->SetArguments("-x 1");
    link->SetDescription("to the target");
    link->SetWorkingDirectory(dir.Path().c_str());
    // IShellLinkA has no way to save itself. The same object does it through IPersistFile, whose
    // path is a wide string.
    auto file = link.Query<IPersistFile>(IID_IPersistFile);
    std::string path = dir.File("t.lnk");
    std::wstring name(path.begin(), path.end());
    ASSERT_EQ(S_OK, file->Save(name.c_str(), TRUE));
  }
  TSCShellLinkInfo info;
  ASSERT_EQ(S_OK, ResolveShellLink(dir.File("t.lnk"), info, true));
  EXPECT_EQ(AnsiLowerCase(dir.File("target")), AnsiLowerCase(info.Path));
  // The find data describes the target and not the .lnk file, hence the directory attribute.
  EXPECT_TRUE(info.FindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ("-x 1", info.Arguments);
  EXPECT_EQ("to the target", info.Description);
  EXPECT_EQ(AnsiLowerCase(dir.Path()), AnsiLowerCase(info.WorkingDirectory));
  ASSERT_TRUE(info.IdList);
  // The link stores its target both as a path and as an item list, and the two must name the same
  // folder.
  EXPECT_EQ(AnsiLowerCase(dir.File("target")), AnsiLowerCase(PidlToPath(info.IdList.Get())));
  TSCShellLinkInfo none;
  EXPECT_TRUE(FAILED(ResolveShellLink(dir.File("missing.lnk"), none, false)));
}

// ---- TSCIdListArray -----------------------------------------------------------------------------

TEST(IdListArray, ItemsAndPrefixes) {
  TSCPidl p(MakePidl({"a1", "b22", "c333"}));
  TSCIdListArray items(p.Get());
  ASSERT_EQ(3, items.GetCount());
  // A single item comes back as a complete list with its own terminator: 2 count bytes, 3 data
  // bytes and 2 zeros make 7. The length is given explicitly because the literal contains zeros.
  EXPECT_EQ(std::string("\x05\0b22\0\0", 7), PidlBytes(items.GetItem(1)));
  // The argument is the number of items dropped from the end, not the number kept: 3 - 1 leaves 2.
  // Dropping all 3 leaves just the two-byte terminator.
  EXPECT_EQ(2, PidlItemCount(items.GetPrefix(1)));
  EXPECT_EQ(3, PidlItemCount(items.GetPrefix(0)));
  EXPECT_EQ(2u, PidlSize(items.GetPrefix(3)));
  // Going up past the top stays at the desktop instead of reading before the list.
  EXPECT_EQ(2u, PidlSize(items.GetPrefix(7)));
  // A negative number drops nothing.
  EXPECT_EQ(PidlBytes(p.Get()), PidlBytes(items.GetPrefix(-2)));
}

TEST(IdListArray, IndexFaultsRaiseWithTheIndex) {
  TSCPidl p(MakePidl({"a1", "b22", "c333"}));
  TSCPidl empty(PidlClone(nullptr, nullptr));
  // The first two cases lie just outside 0 to 2. An empty list refuses index 1 but not 0, while a
  // null list refuses even 0.
  struct Case { LPCITEMIDLIST pidl; int index; } cases[] = {
      {p.Get(), 3}, {p.Get(), -1}, {empty.Get(), 1}, {nullptr, 0}};
  for (const Case& c : cases) {
    TSCIdListArray items(c.pidl);
    try {
      items.GetItem(c.index);
      ADD_FAILURE() << "no exception for " << c.index;
    } catch (const Exception& e) {
      EXPECT_EQ(FmtStr("TSCIdListArray - index %d out of range", c.index), e.Message);
    }
  }
  TSCIdListArray onEmpty(empty.Get());
  EXPECT_EQ(0, onEmpty.GetCount());
  // Index 0 of an empty list is allowed although the count is 0, and gives an empty list. The
  // desktop can so be handled as its own item.
  EXPECT_EQ(2u, PidlSize(onEmpty.GetItem(0)));
  TSCIdListArray onNil(nullptr);
  // Asking a null list for a prefix returns null and does not raise, unlike GetItem.
  EXPECT_EQ(nullptr, onNil.GetPrefix(0));
}

// ---- TSCPidlList --------------------------------------------------------------------------------

// Counts what it frees; allocates through the shell's allocator.
class CountingMalloc : public IMalloc {
public:
  int Frees = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** p) override { *p = nullptr; return E_NOINTERFACE; }
  // Counted but never acted on: the object lives on the stack, so Release must not delete it when
  // the count falls.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --Refs; }
  void* STDMETHODCALLTYPE Alloc(SIZE_T n) override { return ShellAlloc(n); }
  void* STDMETHODCALLTYPE Realloc(void* p, SIZE_T n) override { return ShellMalloc()->Realloc(p, n); }
  // The block is really freed as well as counted, so the PIDLs must come from the shell's
  // allocator.
  void STDMETHODCALLTYPE Free(void* p) override { ++Frees; ShellFree(p); }
  SIZE_T STDMETHODCALLTYPE GetSize(void* p) override { return ShellMalloc()->GetSize(p); }
  int STDMETHODCALLTYPE DidAlloc(void*) override { return 1; }
  void STDMETHODCALLTYPE HeapMinimize() override {}
  // Starts at 1 for the test's own hold, so a user that balances its calls brings it back to 1.
  ULONG Refs = 1;
};

TEST(PidlList, SortedInsertFindAndDuplicates) {
  TSCPidl c(MakePidl({"c"})), a(MakePidl({"a"})), b(MakePidl({"b"})), a2(MakePidl({"a"}));
  TSCPidl ab(MakePidl({"a", "b"}));
  TSCPidlList list;
  // While sorted, an add picks the place itself and returns it. "c" goes to 0, "a" then goes
  // before it at 0, and "b" lands between them at 1. The final order is a, ab, b, c.
  list.SetSorted(true);
  EXPECT_EQ(0, list.AddObject(c.Get(), 3));
  EXPECT_EQ(0, list.AddObject(a.Get(), 1));
  EXPECT_EQ(1, list.AddObject(b.Get(), 2));
  EXPECT_EQ(1, list.AddObject(ab.Get(), 4));  // "a" then "b": after "a", before "b"
  int at = -1;
  // Found by content, since a2 is a different pointer from the stored one.
  EXPECT_TRUE(list.Find(a2.Get(), at));
  EXPECT_EQ(0, at);
  EXPECT_EQ(3, list.IndexOf(c.Get()));
  // The attached number moves along with its entry, so "c" still has 3 after being pushed from
  // index 0 to 3.
  EXPECT_EQ(3, list.GetObjects(3));
  try {
    // A sorted list refuses duplicates until told otherwise.
    list.Add(a2.Get());
    ADD_FAILURE() << "duplicate accepted";
  } catch (const Exception& e) {
    EXPECT_EQ("TSCPidlList: Duplicate PIDL", e.Message);
  }
  // Mode 0 skips the duplicate and returns the index of the entry already there, so the count
  // stays 4. Mode 1 further down stores it a second time.
  list.SetDuplicates(0);
  EXPECT_EQ(0, list.Add(a2.Get()));
  EXPECT_EQ(4, list.GetCount());
  list.SetDuplicates(1);
  list.Add(a2.Get());
  EXPECT_EQ(5, list.GetCount());
  list.Clear();  // no allocator: the PIDLs stay the caller's
}

TEST(PidlList, OrderIsBytesThenLength) {
  TSCPidl x(MakePidl({"ab"})), y(MakePidl({"abc"})), z(MakePidl({"zz"}));
  TSCPidlList list;
  // "ab" and "abc" differ first in their count bytes (4 against 5).
  EXPECT_LT(list.Compare(x.Get(), y.Get()), 0);
  EXPECT_GT(list.Compare(z.Get(), x.Get()), 0);
  // The count bytes weigh more than the letters: "zz" has count 4 and "abc" has 5, so "zz" comes
  // first.
  EXPECT_LT(list.Compare(z.Get(), y.Get()), 0);
  EXPECT_EQ(0, list.Compare(x.Get(), x.Get()));
  list.Add(z.Get());
  list.Add(y.Get());
  list.Add(x.Get());
  EXPECT_EQ(1, list.IndexOf(y.Get()));  // unsorted: a linear scan
  // Turning sorting on rearranges what is already in the list.
  list.SetSorted(true);
  // The pointers themselves are compared, which shows that the list keeps what it was given and
  // makes no copy.
  EXPECT_EQ(x.Get(), list.GetIdLists(0));
  EXPECT_EQ(z.Get(), list.GetIdLists(1));
  EXPECT_EQ(y.Get(), list.GetIdLists(2));
  list.Clear();
}

TEST(PidlList, AllocatorFreesDeletedEntries) {
  // Declared outside the inner scope because the list still frees through it while being
  // destroyed.
  CountingMalloc m;
  {
    TSCPidlList list;
    // With an allocator set the list owns its entries, so the raw results of MakePidl can be
    // handed over directly.
    list.SetAllocator(&m);
    list.Add(MakePidl({"a"}));
    list.Add(MakePidl({"b"}));
    list.Add(MakePidl({"c"}));
    list.Delete(1);
    EXPECT_EQ(1, m.Frees);
    // A bad index raises and frees nothing, as the total below confirms: one entry from Delete and
    // two from the destructor make 3.
    EXPECT_THROW(list.Delete(5), EListError);
  }
  EXPECT_EQ(3, m.Frees);
  // The list has given back whatever references it took on the allocator.
  EXPECT_EQ(1u, m.Refs);
}

TEST(PidlList, FolderComparesRealItems) {
  ScratchDir dir;
  for (const char* n : {"b.txt", "a.txt", "c.txt"}) TouchFile(dir.File(n));
  TSCPidl folderPidl = PidlOfPath(dir.Path());
  IShellFolder* f = nullptr;
  ASSERT_EQ(S_OK, BindToFolder(folderPidl.Get(), f));
  TSCIntf<IShellFolder> folder(f);
  TSCPidlList list;
  // With a folder set, entries are ordered by that folder's own comparison instead of by their
  // bytes.
  list.SetFolder(f);
  list.SetAllocator(ShellMalloc());
  for (const char* n : {"b.txt", "a.txt", "c.txt"}) {
    TSCPidl abs = PidlOfPath(dir.File(n));
    TSCIdListArray items(abs.Get());
    // GetItem's result goes away with items at the end of each round, so the list gets a copy of
    // its own, which it later frees through the allocator.
    list.Add(PidlClone(nullptr, items.GetItem(items.GetCount() - 1)));
  }
  list.SetSorted(true);
  // Kind 2 gives full paths, so the folder part is cut off before comparing. Index 0 must be
  // "a.txt", 1 "b.txt" and 2 "c.txt".
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::string(1, char('a' + i)) + ".txt",
              ExtractFileName(GetDisplayName(f, list.GetIdLists(i), 2)));
}

}  // namespace
