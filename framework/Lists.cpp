// TList, TThreadList, TStrings and TStringList.
#include "framework/Classes.h"
#include <algorithm>

// Keeps ordered lists of untyped pointers and of strings with an attached object, and raises list
// errors for bad indexes. TStrings builds its text, comma-text, name=value and stream operations
// on a few virtual primitives such as Get, Insert and Delete, so a descendant supplies storage and
// inherits the rest. TStringList is that descendant here: it keeps string and object together in
// one vector, can hold them sorted, and looks strings up by binary search while sorted. Bulk
// changes are bracketed by BeginUpdate and EndUpdate, which share a counter, so listeners hear one
// change instead of one per string. TThreadList wraps a TList in a critical section that stays
// held between LockList and UnlockList.
std::string ListIndexErrorText(int Index) { return FmtStr("List index out of bounds (%d)", Index); }

// ---- TList ----

TList::~TList() = default;

void TList::IndexError(int Index) { throw EListError(ListIndexErrorText(Index)); }

int TList::Add(void* Item) {
  items_.push_back(Item);
  return GetCount() - 1;
}

void TList::Insert(int Index, void* Item) {
  // An index equal to the count is allowed and appends.
  if (Index < 0 || Index > GetCount()) IndexError(Index);
  items_.insert(items_.begin() + Index, Item);
}

void TList::Delete(int Index) {
  if (Index < 0 || Index >= GetCount()) IndexError(Index);
  items_.erase(items_.begin() + Index);
}

int TList::Remove(void* Item) {
  int i = IndexOf(Item);
  if (i >= 0) Delete(i);
  return i;
}

// Gives the pointer back only if it was in the list; nullptr means it was not found and nothing
// changed.
void* TList::Extract(void* Item) {
  int i = IndexOf(Item);
  if (i < 0) return nullptr;
  Delete(i);
  return Item;
}

int TList::IndexOf(void* Item) const {
  auto it = std::find(items_.begin(), items_.end(), Item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Clear() {
  // Only the pointers go; the objects they point to are not freed. clear() alone would keep the
  // vector's capacity, hence the shrink request.
  items_.clear();
  items_.shrink_to_fit();
}

void TList::Exchange(int Index1, int Index2) {
  if (Index1 < 0 || Index1 >= GetCount()) IndexError(Index1);
  if (Index2 < 0 || Index2 >= GetCount()) IndexError(Index2);
  std::swap(items_[Index1], items_[Index2]);
}

// NewIndex is the position after the item has been taken out: moving 0 to 2 in a, b, c, d gives b,
// c, a, d. Get checks CurIndex, so a bad one raises before anything is erased.
void TList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  if (NewIndex < 0 || NewIndex >= GetCount()) IndexError(NewIndex);
  void* item = Get(CurIndex);
  items_.erase(items_.begin() + CurIndex);
  items_.insert(items_.begin() + NewIndex, item);
}

// Drops the null entries and keeps the order of the others, so later items get lower indexes: p,
// null, q becomes p, q.
void TList::Pack() { items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end()); }

// Compare returns a negative number when its first argument belongs first. Items it calls equal
// keep their present order, as the sort is stable.
void TList::Sort(const TListSortCompare& Compare) {
  std::stable_sort(items_.begin(), items_.end(),
                   [&](void* a, void* b) { return Compare(a, b) < 0; });
}

void* TList::First() const { return Get(0); }

// On an empty list this asks for index -1, so Get raises the index error instead of returning
// null.
void* TList::Last() const { return Get(GetCount() - 1); }

// Growing fills the new places with null; shrinking drops the items at the end.
void TList::SetCount(int NewCount) {
  if (NewCount < 0) IndexError(NewCount);
  items_.resize(static_cast<size_t>(NewCount), nullptr);
}

void TList::SetCapacity(int NewCapacity) {
  // Capacity may not fall below the count. A smaller value that still covers the count is
  // accepted, but reserve does not give memory back.
  if (NewCapacity < GetCount()) IndexError(NewCapacity);
  items_.reserve(static_cast<size_t>(NewCapacity));
}

void* TList::Get(int Index) const {
  if (Index < 0 || Index >= GetCount()) IndexError(Index);
  return items_[Index];
}

void TList::Put(int Index, void* Item) {
  if (Index < 0 || Index >= GetCount()) IndexError(Index);
  items_[Index] = Item;
}

// ---- TThreadList ----

TThreadList::TThreadList() { InitializeCriticalSection(&lock_); }

TThreadList::~TThreadList() { DeleteCriticalSection(&lock_); }

// Checks for a duplicate and adds under one lock, so no other thread can add the same pointer in
// between. Unless duplicates are accepted or are an error, a repeated item is silently skipped.
void TThreadList::Add(void* Item) {
  TList* list = LockList();
  try {
    if (duplicates_ == dupAccept || list->IndexOf(Item) < 0) list->Add(Item);
    else if (duplicates_ == dupError) throw EListError("List does not allow duplicates");
  } catch (...) {
    // The lock must be released before the exception leaves, or other threads would wait on it
    // forever.
    UnlockList();
    throw;
  }
  UnlockList();
}

void TThreadList::Remove(void* Item) {
  LockList()->Remove(Item);
  UnlockList();
}

void TThreadList::Clear() {
  LockList()->Clear();
  UnlockList();
}

// Returns with the critical section held; the caller must call UnlockList on the same thread, also
// when an exception occurs. The same thread may lock again while holding it, as long as each lock
// is matched by an unlock.
TList* TThreadList::LockList() {
  EnterCriticalSection(&lock_);
  return &list_;
}

void TThreadList::UnlockList() { LeaveCriticalSection(&lock_); }

// ---- TStrings ----

void TStrings::Error(const std::string& Msg, int Data) {
  // Msg serves as the format string, with Data as its one argument; messages without a placeholder
  // simply pass 0.
  throw EStringListError(FmtStr(Msg.c_str(), Data));
}

void TStrings::Put(int Index, const std::string& S) {
  // The object has to be read before Delete removes it along with the string.
  TObject* obj = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, obj);
}

int TStrings::Add(const std::string& S) {
  int i = GetCount();
  Insert(i, S);
  return i;
}

int TStrings::AddObject(const std::string& S, TObject* AObject) {
  // Uses the index Add returns, not the old count, because a sorted descendant may place the
  // string elsewhere.
  int i = Add(S);
  PutObject(i, AObject);
  return i;
}

void TStrings::InsertObject(int Index, const std::string& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

int TStrings::CompareStrings(const std::string& S1, const std::string& S2) const {
  return AnsiCompareText(S1, S2);
}

int TStrings::IndexOf(const std::string& S) const {
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

void TStrings::Exchange(int Index1, int Index2) {
  BeginUpdate();
  try {
    // Both halves of the first entry are saved before it is overwritten, since the second entry is
    // filled from them afterwards.
    std::string s1 = Get(Index1);
    TObject* o1 = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, s1);
    PutObject(Index2, o1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::AddStrings(const TStrings* Strings) {
  // Adding a list to itself is ignored, as is a null source.
  if (!Strings || Strings == this) return;
  BeginUpdate();
  try {
    for (int i = 0, n = Strings->GetCount(); i < n; ++i)
      AddObject(Strings->Get(i), Strings->GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  BeginUpdate();
  try {
    std::string s = Get(CurIndex);
    TObject* o = GetObject(CurIndex);
    Delete(CurIndex);
    // NewIndex counts positions after the removal, as in TList::Move.
    InsertObject(NewIndex, s, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::GetNames(int Index) const {
  std::string s = Get(Index);
  size_t eq = s.find('=');
  // Only the first equals sign divides the line: "a=b=c" has the name "a" and the value "b=c". A
  // line without one yields an empty name.
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

int TStrings::IndexOfName(const std::string& Name) const {
  for (int i = 0, n = GetCount(); i < n; ++i) {
    std::string s = Get(i);
    size_t eq = s.find('=');
    if (eq != std::string::npos && CompareStrings(s.substr(0, eq), Name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(TObject* AObject) const {
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

std::string TStrings::GetValues(const std::string& Name) const {
  int i = IndexOfName(Name);
  if (i < 0) return std::string();
  std::string s = Get(i);
  // IndexOfName matches only lines that contain an equals sign, so find cannot fail here.
  return s.substr(s.find('=') + 1);
}

void TStrings::SetValues(const std::string& Name, const std::string& Value) {
  int i = IndexOfName(Name);
  // An empty value means removal: the line is deleted if the name exists, and nothing is added if
  // it does not.
  if (Value.empty()) {
    if (i >= 0) Delete(i);
  } else if (i >= 0) {
    Put(i, Name + "=" + Value);
  } else {
    Add(Name + "=" + Value);
  }
}

bool TStrings::Equals(const TStrings* Strings) const {
  if (!Strings || Strings->GetCount() != GetCount()) return false;
  // Compares the strings exactly and in order, so case matters even where CompareStrings ignores
  // it. Attached objects are not compared.
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (Get(i) != Strings->Get(i)) return false;
  return true;
}

void TStrings::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TStrings*>(Source)) {
    // Must come before Clear, which would otherwise empty the source as well.
    if (src == this) return;
    BeginUpdate();
    try {
      Clear();
      AddStrings(src);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

std::string TStrings::GetText() const {
  std::string r;
  // The last line gets a break too; SetText relies on this, as a final break there starts no extra
  // line.
  for (int i = 0, n = GetCount(); i < n; ++i) r.append(Get(i)).append("\r\n");
  return r;
}

void TStrings::SetText(const std::string& Text) {
  BeginUpdate();
  try {
    Clear();
    size_t p = 0, n = Text.size();
    while (p < n) {
      // CR LF, a lone CR and a lone LF each end one line. For "a\r\n\r\nb" the first pass adds "a"
      // and skips two characters, the second finds a break at once and adds an empty string, the
      // third adds "b".
      size_t e = Text.find_first_of("\r\n", p);
      if (e == std::string::npos) e = n;
      Add(Text.substr(p, e - p));
      p = e;
      if (p < n && Text[p] == '\r') ++p;
      if (p < n && Text[p] == '\n') ++p;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

static bool NeedsQuotes(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',') return true;
  return false;
}

std::string TStrings::GetCommaText() const {
  int n = GetCount();
  // A single empty string is written as a pair of quotes, since otherwise it would look the same
  // as an empty list.
  if (n == 1 && Get(0).empty()) return "\"\"";
  std::string r;
  for (int i = 0; i < n; ++i) {
    std::string s = Get(i);
    if (i) r += ',';
    if (NeedsQuotes(s)) r.append("\"").append(StringReplaceAll(s, "\"", "\"\"")).append("\"");
    else r += s;
  }
  return r;
}

// Reads a double-quoted item at p ("" inside stands for one quote); p ends after it.
static std::string ExtractQuoted(const std::string& t, size_t& p) {
  std::string r;
  // The caller has seen the opening quote at p, so it is skipped unchecked. From "a""b"c, the loop
  // takes a, turns the doubled quote into one, takes b and stops after the closing quote; the loop
  // below then appends c. Without a closing quote the item runs to the end of the text.
  ++p;
  while (p < t.size()) {
    if (t[p] == '"') {
      if (p + 1 < t.size() && t[p + 1] == '"') {
        r += '"';
        p += 2;
        continue;
      }
      ++p;
      break;
    }
    r += t[p++];
  }
  // Text glued to the closing quote belongs to the item.
  while (p < t.size() && static_cast<unsigned char>(t[p]) > ' ' && t[p] != ',') r += t[p++];
  return r;
}

void TStrings::SetCommaText(const std::string& Text) {
  auto blank = [&](size_t i) { return i < Text.size() && static_cast<unsigned char>(Text[i]) <= ' '; };
  BeginUpdate();
  try {
    Clear();
    size_t p = 0, n = Text.size();
    while (blank(p)) ++p;
    // Blanks separate items just as commas do, so "a b" gives two. Each pass starts on a non-blank
    // character and consumes an item, a comma or both, so p always advances. In "a,,b" the second
    // pass starts on a comma, reads an empty item and then steps over that comma.
    while (p < n) {
      std::string s;
      if (Text[p] == '"') {
        s = ExtractQuoted(Text, p);
      } else {
        size_t b = p;
        while (p < n && static_cast<unsigned char>(Text[p]) > ' ' && Text[p] != ',') ++p;
        s = Text.substr(b, p - b);
      }
      Add(s);
      while (blank(p)) ++p;
      if (p < n && Text[p] == ',') {
        do ++p; while (blank(p));
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::BeginUpdate() {
  // Called while the counter is still zero, because TStringList::Changing fires OnChanging only
  // then. Nested calls just raise the counter.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  // The counter drops first so that Changed sees zero and fires. A call without a matching
  // BeginUpdate does nothing.
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TStrings::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TStrings::SaveToFile(const std::string& FileName) const {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(&stream);
}

void TStrings::LoadFromStream(TStream* Stream) {
  // Reads from the stream's current position to its end, not from the start. The limit below
  // exists because ReadBuffer is given a 32-bit count.
  int64_t left = Stream->GetSize() - Stream->GetPosition();
  if (left < 0) left = 0;
  if (left > INT32_MAX) throw EOutOfMemory("Text too large for a string list");
  std::string text(static_cast<size_t>(left), '\0');
  if (left) Stream->ReadBuffer(text.data(), static_cast<int32_t>(left));
  SetText(text);
}

void TStrings::SaveToStream(TStream* Stream) const {
  std::string text = GetText();
  if (text.size() > INT32_MAX) throw EWriteError("Text too large for a stream write");
  Stream->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

// ---- TStringList ----

TStringList::~TStringList() {
  // Handlers are dropped first so that nothing during destruction can call back into their owners.
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
}

void TStringList::Changed() {
  if (GetUpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (GetUpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating) Changing();
  else Changed();
}

std::string TStringList::Get(int Index) const {
  CheckIndex(Index);
  return items_[Index].S;
}

void TStringList::Put(int Index, const std::string& S) {
  // Replacing a string in place could break the order that Find depends on. PutObject has no such
  // check because objects play no part in the order.
  if (sorted_) Error("Operation not allowed on sorted string list", 0);
  CheckIndex(Index);
  Changing();
  items_[Index].S = S;
  Changed();
}

TObject* TStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return items_[Index].Object;
}

void TStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  items_[Index].Object = AObject;
  Changed();
}

void TStringList::Insert(int Index, const std::string& S) {
  if (sorted_) Error("Operation not allowed on sorted string list", 0);
  // The end position is valid here, unlike in CheckIndex. InsertItem does not check again, so its
  // callers must pass a valid index.
  if (Index < 0 || Index > GetCount()) Error("List index out of bounds (%d)", Index);
  InsertItem(Index, S, nullptr);
}

void TStringList::InsertItem(int Index, const std::string& S, TObject* AObject) {
  Changing();
  items_.insert(items_.begin() + Index, Item{S, AObject});
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  items_.erase(items_.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list fires no events.
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Changed();
}

int TStringList::Add(const std::string& S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const std::string& S, TObject* AObject) {
  // An unsorted list appends, without looking for duplicates. In a sorted one Find replaces index
  // with the match or the insertion place.
  int index = GetCount();
  if (sorted_ && Find(S, index)) {
    // The existing entry keeps its own object; AObject is not stored.
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) Error("String list does not allow duplicates", 0);
  }
  InsertItem(index, S, AObject);
  return index;
}

int TStringList::IndexOf(const std::string& S) const {
  if (!sorted_) return TStrings::IndexOf(S);
  int i;
  return Find(S, i) ? i : -1;
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(items_[Index1], items_[Index2]);
  Changed();
}

int TStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
  return caseSensitive_ ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

// Binary search that needs the items in CompareStrings order. Index receives the match or, if
// there is none, the place to insert: searching b in a, c ends with 1. When duplicates are
// accepted it goes on to the left after a match, so b in a, b, b, c is hit at 1, then a at 0 moves
// lo to 1.
bool TStringList::Find(const std::string& S, int& Index) const {
  int lo = 0, hi = GetCount() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = CompareStrings(items_[mid].S, S);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // With duplicates the first equal one is the answer (dupIgnore keeps one anyway).
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

void TStringList::Sort() {
  CustomSort([](TStringList* list, int a, int b) {
    return list->CompareStrings(list->items_[a].S, list->items_[b].S);
  });
}

// Compare receives two positions in the list, not strings. For c, a, b the sorted permutation is
// 1, 2, 0, and the items are then moved out in that order; equal ones keep their order.
void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  if (items_.size() < 2) return;
  Changing();
  // Sort a permutation so the comparer sees the list unchanged, then apply it.
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return Compare(this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (int i : order) sorted.push_back(std::move(items_[i]));
  items_ = std::move(sorted);
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (sorted_ == Value) return;
  // Sorting comes before the flag is set, so the list is already in order once Find may be used on
  // it.
  if (Value) Sort();
  sorted_ = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (caseSensitive_ == Value) return;
  caseSensitive_ = Value;
  // The new case rule changes what CompareStrings returns, so a sorted list must be put in order
  // again, after the flag has changed.
  if (sorted_) Sort();
}
