// The shell locator: changes it reports, assignment, and its stored form.
#include <gtest/gtest.h>

#include "FakeShell.h"

using testsupport::ScratchDir;

namespace {

// The callback captures this, so an object of this type must stay where it was built. Changes is
// declared before Loc so that it is set before the locator could call back.
struct Counted {
  int Changes = 0;
  TSCShellLocator Loc{[this](TObject*) { ++Changes; }};
};

TEST(Locator, DesktopIsHeldAsNilAndChangesOnlyFromSomethingElse) {
  Counted c;
  TSCPidl empty(PidlClone(nullptr, nullptr));
  // A new locator already stands for the desktop, so an empty list changes nothing. It is stored
  // as null, which leaves one form for the desktop instead of two.
  c.Loc.SetIdList(empty.Get());
  EXPECT_EQ(nullptr, c.Loc.GetAbsIdList());
  EXPECT_EQ(0, c.Changes);
  c.Loc.SetIdList(empty.Get());  // the same desktop twice
  c.Loc.SetIdList(nullptr);
  EXPECT_EQ(0, c.Changes);
  ScratchDir dir;
  TSCPidl p = PidlOfPath(dir.Path());
  c.Loc.SetIdList(p.Get());
  EXPECT_EQ(1, c.Changes);
  EXPECT_NE(p.Get(), c.Loc.GetAbsIdList());  // a copy
  EXPECT_EQ(AnsiLowerCase(dir.Path()), AnsiLowerCase(c.Loc.GetPath()));
  // The same folder again is recognised by comparison with the stored copy and is not reported.
  c.Loc.SetIdList(p.Get());
  EXPECT_EQ(1, c.Changes);
  c.Loc.SetIdList(empty.Get());
  EXPECT_EQ(2, c.Changes);
  EXPECT_EQ(nullptr, c.Loc.GetAbsIdList());
}

TEST(Locator, FailedComparisonCountsAsAChange) {
  Counted c;
  TSCPidl a(MakePidl({"a"})), b(MakePidl({"b"}));
  // Set while the real desktop still does the comparing. The number of changes so far is only a
  // starting point.
  c.Loc.SetIdList(a.Get());
  int before = c.Changes;
  // Wine's desktop never fails a comparison: a fake one does.
  auto desktop = FakeDesktop();
  desktop->Hooks().OnCompareIDs = [](LPARAM, LPCITEMIDLIST, LPCITEMIDLIST) { return E_FAIL; };
  // Replaces the desktop for the rest of the test, so comparisons from here on fail.
  FakeDesktopScope scope(desktop.Get());
  EXPECT_EQ(PidlCompareFailed, PidlCompare(a.Get(), b.Get()));
  // If it cannot be told whether the folders are equal, the new one is stored and reported.
  // Treating the failure as equal would silently keep the old folder.
  c.Loc.SetIdList(b.Get());
  EXPECT_EQ(before + 1, c.Changes);
  EXPECT_EQ(PidlBytes(b.Get()), PidlBytes(c.Loc.GetAbsIdList()));
}

TEST(Locator, AssignCopiesAndNotifiesOnlyForAnotherFolder) {
  Counted a, b;
  ScratchDir dir;
  a.Loc.SetPath(dir.Path());
  b.Loc.Assign(&a.Loc);
  EXPECT_EQ(1, b.Changes);
  EXPECT_TRUE(b.Loc.IsSameAs(&a.Loc));
  b.Loc.Assign(&a.Loc);
  EXPECT_EQ(1, b.Changes);
  // The kind and the id are copied along, so the target stays a special folder and does not turn
  // into a plain list.
  a.Loc.SetSpecialFolder(CSIDL_PERSONAL);
  b.Loc.Assign(&a.Loc);
  EXPECT_EQ(2, b.Changes);
  EXPECT_EQ(TSCShellLocator::lkSpecialFolder, b.Loc.GetKind());
  EXPECT_EQ(CSIDL_PERSONAL, b.Loc.GetSpecialFolderId());
  // Both sides are now of the same kind, so the ids must be compared as well to notice this
  // change.
  a.Loc.SetSpecialFolder(CSIDL_APPDATA);
  b.Loc.Assign(&a.Loc);
  EXPECT_EQ(3, b.Changes);
  EXPECT_FALSE(b.Loc.GetPath().empty());
}

TEST(Locator, NilStaysNilWhenAssigned) {
  Counted a, b;
  ScratchDir dir;
  b.Loc.SetPath(dir.Path());
  // SetPath has already counted one change, which is cleared so that only the assignment is
  // measured.
  b.Changes = 0;
  b.Loc.Assign(&a.Loc);  // the desktop, held as nil
  EXPECT_EQ(1, b.Changes);
  EXPECT_EQ(nullptr, b.Loc.GetAbsIdList());
  // Checked from both sides, since either locator may be the one holding null.
  EXPECT_TRUE(b.Loc.IsSameAs(&a.Loc));
  EXPECT_TRUE(a.Loc.IsSameAs(&b.Loc));
}

TEST(Locator, AssignNilResetsAnUnresolvedSpecialFolder) {
  Counted c;
  c.Loc.SetSpecialFolder(CSIDL_PERSONAL);
  c.Changes = 0;
  // No list has been asked for yet, so comparing lists alone could find null on both sides and
  // miss the change. The kind has to count too, and it goes back to lkPidl.
  c.Loc.Assign(nullptr);
  EXPECT_EQ(1, c.Changes);
  EXPECT_EQ(TSCShellLocator::lkPidl, c.Loc.GetKind());
  EXPECT_EQ(nullptr, c.Loc.GetAbsIdList());
  c.Loc.Assign(nullptr);  // nothing held any more
  EXPECT_EQ(1, c.Changes);
}

TEST(Locator, OtherSourcesRaiseTheConversionError) {
  Counted c;
  TStringList other;
  // A source that is not a locator is refused with an exception and not ignored.
  EXPECT_THROW(c.Loc.Assign(&other), EConvertError);
}

TEST(LocatorStream, KindZeroRoundTripsItsBytes) {
  Counted a, b;
  TSCPidl p(MakePidl({"one", "two2", "three"}));
  a.Loc.SetIdList(p.Get());
  EXPECT_TRUE(a.Loc.IsStored());
  TMemoryStream s;
  a.Loc.WriteIdList(&s);
  // The stored form is one kind byte, a four-byte length and the list itself. The list takes 5 + 6
  // + 7 + 2 = 20 bytes, so the stream holds 25.
  EXPECT_EQ(int64_t(1 + 4 + PidlSize(p.Get())), s.GetSize());
  std::string bytes(static_cast<const char*>(s.Memory()), size_t(s.GetSize()));
  // 20 is 0x14, written with the lowest byte first. The lengths are given explicitly because the
  // literals contain zeros.
  EXPECT_EQ(std::string(1, '\0') + std::string("\x14\0\0\0", 4) + PidlBytes(p.Get()), bytes);
  // Writing leaves the position at the end, so it must be set back before reading.
  s.SetPosition(0);
  b.Loc.ReadIdList(&s);
  EXPECT_EQ(PidlBytes(p.Get()), PidlBytes(b.Loc.GetAbsIdList()));
}

TEST(LocatorStream, SpecialFolderAndEmptyLocator) {
  Counted a, b;
  // A locator on the desktop has nothing worth storing, while a special folder is stored even
  // before its list is known.
  EXPECT_FALSE(a.Loc.IsStored());
  a.Loc.SetSpecialFolder(CSIDL_PERSONAL);
  EXPECT_TRUE(a.Loc.IsStored());
  TMemoryStream s;
  a.Loc.WriteIdList(&s);
  // Kind 1 is followed by the folder id, 5 for CSIDL_PERSONAL, and no item list is needed to
  // restore it.
  EXPECT_EQ(std::string("\x01\x05", 2), std::string(static_cast<const char*>(s.Memory()), 2));
  s.SetPosition(0);
  b.Loc.ReadIdList(&s);
  EXPECT_EQ(TSCShellLocator::lkSpecialFolder, b.Loc.GetKind());
  EXPECT_EQ(CSIDL_PERSONAL, b.Loc.GetSpecialFolderId());
}

TEST(LocatorStream, HostileStoredFormsRaiseReadErrors) {
  std::string item = PidlBytes(TSCPidl(MakePidl({"ab"})).Get());
  // Each entry breaks one rule of the form. The length must fit the remaining data and be at least
  // 2 for the terminator, the items must end inside it, and all four length bytes must be there.
  // In the fifth entry the length is 4 but its item claims 9 bytes.
  struct Case { const char* what; std::string data; } cases[] = {
      {"unknown kind", std::string("\x07\x01", 2)},
      {"length past the data", std::string("\0\xFF\xFF\xFF\x7F", 5) + item},
      {"length one", std::string("\0\x01\0\0\0\0", 6)},
      {"no terminator inside the length", std::string("\0\x04\0\0\0", 5) + item.substr(0, 4)},
      {"item count past the length", std::string("\0\x04\0\0\0\x09\0\0\0", 9)},
      {"short length field", std::string("\0\x04", 2)},
  };
  for (const Case& c : cases) {
    Counted loc;
    TReadOnlyMemoryStream s(c.data.data(), int64_t(c.data.size()));
    EXPECT_THROW(loc.Loc.ReadIdList(&s), EReadError) << c.what;
    // A refused read must leave the locator as it was, without a partly read list.
    EXPECT_EQ(nullptr, loc.Loc.GetAbsIdList()) << c.what;
  }
}

}  // namespace
