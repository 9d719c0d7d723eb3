/*
 * Tests the component base classes: ownership and notification between components, naming, and
 * then the lists, string lists and sets. The component tests use TLogged, which writes its
 * destruction and the notices it receives into a log owned by the test, so the exact order of
 * events can be compared. Where only later events matter, the log is cleared after the set-up. The
 * remaining tests are independent of each other and check results, raised errors and change events
 * directly.
 */
#include <gtest/gtest.h>
#include "framework/Classes.h"
#include <string>
#include <vector>

namespace {

// A component that writes what happens to it into a shared log. It joins its owner only once
// it is whole, so the owner's notices can already see its name.
class TLogged : public TComponent {
public:
  TLogged(TComponent* owner, const std::string& tag, std::vector<std::string>& log)
      : TComponent(nullptr), tag_(tag), log_(log) {
    SetName(tag);
    if (owner) owner->InsertComponent(this);
  }
  // The entry is written before the base destructor runs, which is why "~A" precedes the removal
  // notices that deleting A sends to others.
  ~TLogged() override {
    log_.push_back("~" + tag_);
    // A reference that was not cleared would be used here.
    if (peer) log_.push_back(tag_ + " uses its peer");
  }
  // Not owned. Only the opRemove notice clears it, so a component outside the same owner must also
  // be registered through FreeNotification.
  TLogged* peer = nullptr;
  std::string tag_;

protected:
  void Notification(TComponent* c, TOperation op) override {
    // By opRemove the derived part of c may be gone already; its name is still there.
    log_.push_back(tag_ + (op == opInsert ? " +" : " -") + c->GetName());
    TComponent::Notification(c, op);
    // Only the address of c is compared, so this works even when its derived part is already
    // destroyed.
    if (op == opRemove && c == peer) peer = nullptr;
  }

private:
  // The log must outlive every component that writes to it; the tests declare it first, so it is
  // destroyed last.
  std::vector<std::string>& log_;
};

}  // namespace

TEST(Components, OwnerDeletesOwnedLastFirst) {
  std::vector<std::string> log;
  auto* owner = new TLogged(nullptr, "O", log);
  new TLogged(owner, "A", log);
  new TLogged(owner, "B", log);
  EXPECT_EQ(owner->GetComponentCount(), 2);
  log.clear();
  delete owner;
  // B goes first and A, still whole, hears of it; the owner's own destructor ran before.
  std::vector<std::string> want = {"~O", "A -B", "~B", "~A"};
  // There is no "O -B" line because the TLogged part of the owner is already gone when its
  // children die, so its override no longer runs.
  EXPECT_EQ(log, want);
}

TEST(Components, InsertAndRemoveNotifyOwnerAndSiblings) {
  std::vector<std::string> log;
  TLogged owner(nullptr, "O", log);
  auto* a = new TLogged(&owner, "A", log);
  auto* b = new TLogged(&owner, "B", log);
  // The owner hears of a newcomer before the siblings do, and the newcomer gets no notice of its
  // own arrival.
  std::vector<std::string> want = {"O +A", "O +B", "A +B"};
  EXPECT_EQ(log, want);
  log.clear();
  // Deleting a child directly also takes it out of the owner's list, so the owner will not delete
  // it again; B moves from index 1 to 0.
  delete a;
  want = {"~A", "O -A", "B -A"};
  EXPECT_EQ(log, want);
  EXPECT_EQ(owner.GetComponentCount(), 1);
  EXPECT_EQ(owner.GetComponent(0), b);
  EXPECT_EQ(b->GetComponentIndex(), 0);
}

// A sibling created earlier holds a reference to a later one; during the owner's destruction
// the later one dies first and the earlier must have dropped its reference by then.
TEST(Components, SiblingReferenceClearedDuringOwnerDestruction) {
  std::vector<std::string> log;
  // A plain component as owner adds no lines of its own, so the log holds only what the siblings
  // write.
  auto* owner = new TComponent(nullptr);
  auto* a = new TLogged(owner, "A", log);
  auto* b = new TLogged(owner, "B", log);
  a->peer = b;
  a->FreeNotification(b);
  delete owner;
  for (const std::string& line : log) EXPECT_EQ(line.find("uses"), std::string::npos) << line;
}

TEST(Components, FreeNotificationAcrossOwnersBothWays) {
  std::vector<std::string> log;
  // Neither component has an owner, so the notice that clears the peer can only come through
  // FreeNotification.
  auto* a = new TLogged(nullptr, "A", log);
  auto* b = new TLogged(nullptr, "B", log);
  a->peer = b;
  a->FreeNotification(b);
  EXPECT_TRUE(a->GetComponentState().Contains(csFreeNotification));
  delete b;
  EXPECT_EQ(a->peer, nullptr);
  log.clear();
  delete a;  // b is gone: a must not call it
  EXPECT_EQ(log, std::vector<std::string>{"~A"});
}

TEST(Components, RemovedFreeNotificationIsSilent) {
  std::vector<std::string> log;
  TLogged a(nullptr, "A", log);
  auto* b = new TLogged(nullptr, "B", log);
  a.FreeNotification(b);
  // Without this call the log would also hold "A -B" after the deletion.
  a.RemoveFreeNotification(b);
  log.clear();
  delete b;
  EXPECT_EQ(log, std::vector<std::string>{"~B"});
}

TEST(Components, DestroyingMarksOwnedComponents) {
  TComponent owner(nullptr);
  auto* child = new TComponent(&owner);
  auto* grandchild = new TComponent(child);
  // This only marks, down through all levels; nothing is freed until the owner goes out of scope.
  owner.Destroying();
  EXPECT_TRUE(child->GetComponentState().Contains(csDestroying));
  EXPECT_TRUE(grandchild->GetComponentState().Contains(csDestroying));
}

TEST(Components, NamesAreCheckedAndFoundCaseInsensitive) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  a->SetName("Image1");
  EXPECT_EQ(owner.FindComponent("IMAGE1"), a);
  EXPECT_EQ(owner.FindComponent("Other"), nullptr);
  auto* b = new TComponent(&owner);
  // Names must be unique within an owner regardless of case, may not start with a digit and may
  // not contain a space.
  EXPECT_THROW(b->SetName("image1"), EComponentError);
  EXPECT_THROW(b->SetName("1bad"), EComponentError);
  EXPECT_THROW(b->SetName("with space"), EComponentError);
  b->SetName("Image2");
  EXPECT_EQ(b->GetName(), "Image2");
  a->SetName("IMAGE1");  // a case change of its own name is fine
}

TEST(Components, LoadedClearsLoadingAndOwnerChangeMoves) {
  TComponent c(nullptr);
  c.SetLoading();
  EXPECT_TRUE(c.GetComponentState().Contains(csLoading));
  c.Loaded();
  EXPECT_FALSE(c.GetComponentState().Contains(csLoading));

  TComponent o1(nullptr), o2(nullptr);
  auto* x = new TComponent(&o1);
  // Joining a second owner takes the component away from the first, so just one of them will
  // delete it.
  o2.InsertComponent(x);
  EXPECT_EQ(o1.GetComponentCount(), 0);
  EXPECT_EQ(o2.GetComponentCount(), 1);
  EXPECT_EQ(x->GetOwner(), &o2);
  EXPECT_THROW(o1.GetComponent(0), EListError);
}

TEST(Persistent, AssignBetweenStrangersRaises) {
  struct TFoo : TPersistent {};
  struct TBar : TPersistent {};
  TFoo foo;
  TBar bar;
  try {
    bar.Assign(&foo);
    FAIL();
  } catch (const EConvertError& e) {
    // The message is checked in two pieces, which leaves open what stands between "a " and the
    // type name.
    EXPECT_NE(e.Message.find("Cannot assign a "), std::string::npos);
    EXPECT_NE(e.Message.find("TFoo to a "), std::string::npos);
  }
  EXPECT_THROW(bar.Assign(nullptr), EConvertError);
}

TEST(Lists, IndexFaultsRaiseListError) {
  TList list;
  int x = 1, y = 2;
  list.Add(&x);
  list.Add(&y);
  try {
    list.Get(5);
    // Reached only if nothing was raised; without it a missing error would pass unnoticed.
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message, "List index out of bounds (5)");
  }
  EXPECT_THROW(list.Delete(-1), EListError);
  EXPECT_THROW(list.Insert(3, &x), EListError);
  // The list now reads y, x. The null added next is dropped again by Pack, so Remove finds x at
  // index 1 and returns that index.
  list.Move(0, 1);
  EXPECT_EQ(list.Get(0), &y);
  list.Add(nullptr);
  list.Pack();
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.Remove(&x), 1);
  EXPECT_EQ(list.IndexOf(&x), -1);
}

TEST(Lists, ThreadListIgnoresDuplicates) {
  TThreadList list;
  int x;
  list.Add(&x);
  list.Add(&x);
  // LockList keeps the lock until UnlockList, so each call needs its partner.
  EXPECT_EQ(list.LockList()->GetCount(), 1);
  list.UnlockList();
  list.SetDuplicates(dupError);
  EXPECT_THROW(list.Add(&x), EListError);
  // The lock is free again after the fault.
  EXPECT_EQ(list.LockList()->GetCount(), 1);
  list.UnlockList();
}

TEST(StringLists, SortedDuplicatesRules) {
  TStringList l;
  l.SetSorted(true);
  l.Add("b");
  l.Add("A");
  l.Add("c");
  EXPECT_EQ(l.GetCommaText(), "A,b,c");
  EXPECT_EQ(l.Add("B"), 1);  // dupIgnore, case-insensitive: the existing index
  EXPECT_EQ(l.GetCount(), 3);
  l.SetDuplicates(dupError);
  EXPECT_THROW(l.Add("c"), EStringListError);
  l.SetDuplicates(dupAccept);
  l.Add("c");
  EXPECT_EQ(l.GetCount(), 4);
  // A sorted list refuses a chosen position, since that could break the order.
  EXPECT_THROW(l.Insert(0, "x"), EStringListError);
  // With A, b, c, c in the list, the search returns the first of the equal entries.
  EXPECT_EQ(l.IndexOf("C"), 2);
  l.SetCaseSensitive(true);
  l.SetDuplicates(dupIgnore);
  // Duplicates are ignored again, yet "B" goes in, because with case sensitivity on it no longer
  // equals "b".
  l.Add("B");
  EXPECT_EQ(l.GetCount(), 5);
}

TEST(StringLists, ObjectsFollowTheirStringsWhenSorted) {
  TStringList l;
  TObject one, two;
  l.AddObject("zeta", &one);
  l.AddObject("alpha", &two);
  // Switching sorting on reorders the entries already present, and each object must move with its
  // string.
  l.SetSorted(true);
  EXPECT_EQ(l.Get(0), "alpha");
  EXPECT_EQ(l.GetObject(0), &two);
  EXPECT_EQ(l.GetObject(1), &one);
  EXPECT_EQ(l.IndexOfObject(&one), 1);
}

struct CommaCase {
  const char* text;
  std::vector<std::string> items;
  const char* back;
};

TEST(StringLists, CommaTextQuotesAndSplits) {
  // The text written back is a normal form, not always the input: spaces separate like commas, so
  // "a b" returns as "a,b". Quotes appear only where needed, and a single empty item is written as
  // a quoted empty string.
  const CommaCase cases[] = {
      {"a,b,c", {"a", "b", "c"}, "a,b,c"},
      {"a b", {"a", "b"}, "a,b"},
      {"\"x y\",z", {"x y", "z"}, "\"x y\",z"},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {"a,,b", {"a", "", "b"}, "a,,b"},
      {"  a ,  b  ", {"a", "b"}, "a,b"},
      {"\"\"", {""}, "\"\""},
      {"\"a,b\"", {"a,b"}, "\"a,b\""},
  };
  for (const CommaCase& c : cases) {
    TStringList l;
    l.SetCommaText(c.text);
    std::vector<std::string> got;
    for (int i = 0; i < l.GetCount(); ++i) got.push_back(l.Get(i));
    EXPECT_EQ(got, c.items) << c.text;
    EXPECT_EQ(l.GetCommaText(), c.back) << c.text;
  }
}

TEST(StringLists, TextSplitsEveryLineBreakKind) {
  TStringList l;
  l.SetText("one\r\ntwo\rthree\nfour");
  ASSERT_EQ(l.GetCount(), 4);
  EXPECT_EQ(l.Get(2), "three");
  EXPECT_EQ(l.GetText(), "one\r\ntwo\r\nthree\r\nfour\r\n");
  // The final break ends the last line and does not open a fourth, while the empty line in the
  // middle counts.
  l.SetText("a\r\n\r\nb\r\n");
  EXPECT_EQ(l.GetCount(), 3);
  EXPECT_EQ(l.Get(1), "");
}

TEST(StringLists, ValuesByName) {
  TStringList l;
  l.Add("Width=10");
  l.Add("Height=20");
  EXPECT_EQ(l.GetValues("height"), "20");
  EXPECT_EQ(l.GetValues("Depth"), "");
  l.SetValues("Depth", "3");
  l.SetValues("Width", "11");
  EXPECT_EQ(l.GetText(), "Width=11\r\nHeight=20\r\nDepth=3\r\n");
  // Setting an empty value removes the whole line, so Depth moves up from index 2 to 1.
  l.SetValues("Height", "");
  EXPECT_EQ(l.IndexOfName("Height"), -1);
  EXPECT_EQ(l.GetNames(1), "Depth");
}

TEST(StringLists, ChangeFiresOncePerUpdateBlock) {
  TStringList l;
  int changes = 0, changing = 0;
  l.OnChange = [&](TObject* s) { ++changes; EXPECT_EQ(s, &l); };
  l.OnChanging = [&](TObject*) { ++changing; };
  l.Add("x");
  EXPECT_EQ(changes, 1);
  l.BeginUpdate();
  l.Add("y");
  l.Add("z");
  l.Delete(0);
  EXPECT_EQ(changes, 1);
  l.EndUpdate();
  EXPECT_EQ(changes, 2);
  // One OnChanging belongs to adding "x" and one to the whole update block, whose three edits are
  // reported together.
  EXPECT_EQ(changing, 2);
  TStringList copy;
  copy.Assign(&l);
  EXPECT_TRUE(copy.Equals(&l));
  EXPECT_THROW(l.Get(2), EStringListError);
}

TEST(Sets, IncludeExcludeContains) {
  TComponentState s{csLoading, csDesigning};
  EXPECT_TRUE(s.Contains(csDesigning));
  // Exclude and Include change the set in place and return it, which allows the chain.
  s.Exclude(csDesigning).Include(csDestroying);
  EXPECT_EQ(s, (TComponentState{csLoading, csDestroying}));
  EXPECT_TRUE((s - TComponentState{csLoading, csDestroying}).Empty());
}
