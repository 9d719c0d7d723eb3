// Data objects byte by byte, their format enumerator, drop source and drop target.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "ShellFixtures.h"

using testsupport::ScratchDir;

namespace {

// Copies the block by its length rather than up to the first zero, so zero bytes inside id lists
// and name lists survive. The caller keeps ownership of the handle and must still release it.
std::string BlockBytes(HGLOBAL h) {
  const char* p = static_cast<const char*>(GlobalLock(h));
  std::string s(p, GlobalSize(h));
  GlobalUnlock(h);
  return s;
}

// The value's four bytes as they lie in memory, lowest byte first on Windows: U32(2) gives 02 00
// 00 00.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Keeps the id lists next to the object built from them, so a test can compare the object's output
// with its input. Obj is declared last and therefore destroyed first, before the lists.
struct Made {
  TSCPidl Parent, A, B;
  TSCIntf<TSCDataObject> Obj;
};

// The two items have ids of different length, so mixed-up offsets would show in a byte comparison.
// Names are independent of the id lists: the tests expect them in the drop list and the text,
// while the item-list array is built from the ids.
Made MakeTwo(const std::vector<std::string>& Names) {
  Made m;
  m.Parent.Reset(MakePidl({"par", "ent"}));
  m.A.Reset(MakePidl({"item-a"}));
  m.B.Reset(MakePidl({"b"}));
  m.Obj = SCCreate<TSCDataObject>(m.Parent.Get(), std::vector<LPCITEMIDLIST>{m.A.Get(), m.B.Get()}, Names);
  return m;
}

// After a success the caller owns the medium and must pass it to ReleaseStgMedium. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value; after a failure the
// caller still gets a medium, which started out zeroed.
STGMEDIUM Get(IDataObject* Obj, CLIPFORMAT Format, HRESULT Expected = S_OK) {
  FORMATETC f{Format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  EXPECT_EQ(Expected, Obj->GetData(&f, &m));
  return m;
}

TEST(DataObject, IdListArrayIsByteExact) {
  Made m = MakeTwo({"C:\\a", "C:\\b"});
  STGMEDIUM med = Get(m.Obj.Get(), CLIPFORMAT(CF_SHELLIDLIST_Format()));
  ASSERT_EQ(DWORD(TYMED_HGLOBAL), med.tymed);
  // A null pUnkForRelease means that ReleaseStgMedium frees the block itself, so the receiver owns
  // it outright.
  EXPECT_EQ(nullptr, med.pUnkForRelease);
  std::string parent = PidlBytes(m.Parent.Get()), a = PidlBytes(m.A.Get()), b = PidlBytes(m.B.Get());
  // The header is a count followed by one offset for the parent and one for each item. With two
  // items that is 4 + 3 x 4 = 16 bytes, so the parent starts at 16 and each later list starts
  // where the one before it ends. Offsets count from the start of the block.
  uint32_t at0 = 16, at1 = at0 + uint32_t(parent.size()), at2 = at1 + uint32_t(a.size());
  std::string expected = U32(2) + U32(at0) + U32(at1) + U32(at2) + parent + a + b;
  EXPECT_EQ(expected, BlockBytes(med.hGlobal));
  ReleaseStgMedium(&med);
}

TEST(DataObject, OneItemOfTheDesktopHasTheEmptyParent) {
  TSCPidl item(MakePidl({"xy"}));
  // A null parent stands for the desktop and must be written as an empty id list, not left out.
  auto obj = SCCreate<TSCDataObject>(nullptr, std::vector<LPCITEMIDLIST>{item.Get()},
                                     std::vector<std::string>{"C:\\xy"});
  STGMEDIUM med = Get(obj.Get(), CLIPFORMAT(CF_SHELLIDLIST_Format()));
  // One item makes the header 4 + 2 x 4 = 12 bytes. The empty parent is just its two-byte
  // terminator, which puts the item at 14.
  std::string expected = U32(1) + U32(12) + U32(14) + std::string(2, '\0') + PidlBytes(item.Get());
  EXPECT_EQ(expected, BlockBytes(med.hGlobal));
  ReleaseStgMedium(&med);
}

TEST(DataObject, DropListAndTextForSeveralItems) {
  Made m = MakeTwo({"C:\\one.txt", "D:\\two"});
  STGMEDIUM drop = Get(m.Obj.Get(), CF_HDROP);
  // The DROPFILES header: names start at byte 20, then a zero drop point, and two zero flags, the
  // last of which says that the names are single-byte text.
  std::string head = U32(20) + U32(0) + U32(0) + U32(0) + U32(0);
  // The length must be given, or the string would end at the first zero. It is 10 + 1 for the
  // first name, 6 + 1 for the second and 1 for the zero that closes the list, 19 in all.
  EXPECT_EQ(head + std::string("C:\\one.txt\0D:\\two\0\0", 19), BlockBytes(drop.hGlobal));
  // The system reads it back as the same two names.
  auto hdrop = static_cast<HDROP>(drop.hGlobal);
  // Index 0xFFFFFFFF asks for the number of names instead of one name.
  ASSERT_EQ(2u, DragQueryFileA(hdrop, 0xFFFFFFFF, nullptr, 0));
  char name[MAX_PATH];
  DragQueryFileA(hdrop, 1, name, sizeof name);
  EXPECT_STREQ("D:\\two", name);
  ReleaseStgMedium(&drop);
  STGMEDIUM text = Get(m.Obj.Get(), CF_TEXT);
  // Each name ends in CR LF, the last one too, and the closing zero belongs to the data: 10 + 2 +
  // 6 + 2 + 1 = 21.
  EXPECT_EQ(std::string("C:\\one.txt\r\nD:\\two\r\n\0", 21), BlockBytes(text.hGlobal));
  ReleaseStgMedium(&text);
}

TEST(DataObject, LongNamesFitTheDropList) {
  // At 603 characters the name is well beyond MAX_PATH, so a fixed path buffer could not hold it.
  std::string longName = "C:\\" + std::string(600, 'n');
  Made m = MakeTwo({longName, "C:\\b"});
  STGMEDIUM drop = Get(m.Obj.Get(), CF_HDROP);
  std::string bytes = BlockBytes(drop.hGlobal);
  // Header, long name with its zero, "C:\b" with its zero, and the list's closing zero make 20 +
  // 603 + 1 + 5 + 1 = 630 bytes. A larger block is accepted, since an allocation may be rounded
  // up; a smaller one must stop the test before the reads below run past the end.
  ASSERT_GE(bytes.size(), 20 + longName.size() + 1 + 5 + 1);
  EXPECT_EQ(longName, std::string(bytes.c_str() + 20));
  EXPECT_EQ("C:\\b", std::string(bytes.c_str() + 20 + longName.size() + 1));
  ReleaseStgMedium(&drop);
}

TEST(DataObject, FormatsInOrderAndEnumeratorOutlivesTheObject) {
  // Declared outside the inner block so that it is still held after the data object has been
  // released there.
  TSCIntf<IEnumFORMATETC> e;
  {
    Made m = MakeTwo({"a", "b"});
    ASSERT_EQ(S_OK, m.Obj->EnumFormatEtc(DATADIR_GET, e.Put()));
    // The pointer starts as a non-null dummy, so the test can tell that the refused call really
    // cleared it.
    IEnumFORMATETC* none = reinterpret_cast<IEnumFORMATETC*>(1);
    EXPECT_EQ(E_NOTIMPL, m.Obj->EnumFormatEtc(DATADIR_SET, &none));
    EXPECT_EQ(nullptr, none);
  }
  // The data object is gone; the enumerator and its clone still read their list.
  FORMATETC f[4] = {};
  ULONG got = 9;
  // Asking for four when three exist hands out the three and reports the shortfall as S_FALSE; the
  // count replaces the stale 9.
  EXPECT_EQ(S_FALSE, e->Next(4, f, &got));
  ASSERT_EQ(3u, got);
  EXPECT_EQ(CLIPFORMAT(CF_SHELLIDLIST_Format()), f[0].cfFormat);
  EXPECT_EQ(CF_HDROP, f[1].cfFormat);
  EXPECT_EQ(CF_TEXT, f[2].cfFormat);
  for (const FORMATETC& x : {f[0], f[1], f[2]}) {
    EXPECT_EQ(nullptr, x.ptd);
    EXPECT_EQ(DWORD(DVASPECT_CONTENT), x.dwAspect);
    EXPECT_EQ(-1, x.lindex);
    EXPECT_EQ(DWORD(TYMED_HGLOBAL), x.tymed);
  }
  EXPECT_EQ(S_OK, e->Reset());
  EXPECT_EQ(S_OK, e->Skip(2));
  TSCIntf<IEnumFORMATETC> clone;
  // The clone takes over the current position as well as the list. After Skip(2) its first element
  // is the third format, CF_TEXT, even though the enumerator it came from is released first.
  ASSERT_EQ(S_OK, e->Clone(clone.Put()));
  e.Reset();
  // The count pointer may be null here because exactly one element is asked for.
  EXPECT_EQ(S_OK, clone->Next(1, f, nullptr));
  EXPECT_EQ(CF_TEXT, f[0].cfFormat);
  EXPECT_EQ(S_FALSE, clone->Next(1, f, &got));
  EXPECT_EQ(0u, got);
  EXPECT_EQ(S_OK, clone->Reset());
  // Skipping four of three fails with S_FALSE and leaves the position at the end, so the Next
  // below finds nothing.
  EXPECT_EQ(S_FALSE, clone->Skip(4));
  EXPECT_EQ(S_FALSE, clone->Next(1, f, &got));
}

TEST(DataObject, HResultTable) {
  Made m = MakeTwo({"a", "b"});
  IDataObject* o = m.Obj.Get();
  CLIPFORMAT cida = CLIPFORMAT(CF_SHELLIDLIST_Format());
  // QueryGetData and GetData must give the same answer for each row. The medium is a mask, so a
  // request that includes TYMED_HGLOBAL among others is met. An unoffered format or aspect gives
  // DV_E_FORMATETC, and a known format without a global block in its mask gives DV_E_TYMED.
  struct Case { CLIPFORMAT cf; DWORD aspect; DWORD tymed; HRESULT query; } cases[] = {
      {cida, DVASPECT_CONTENT, TYMED_HGLOBAL, S_OK},
      {CF_HDROP, DVASPECT_CONTENT, TYMED_HGLOBAL | TYMED_ISTREAM, S_OK},
      {CF_TEXT, DVASPECT_CONTENT, TYMED_ISTREAM, DV_E_TYMED},
      {CF_TEXT, DVASPECT_ICON, TYMED_HGLOBAL, DV_E_FORMATETC},
      {CF_BITMAP, DVASPECT_CONTENT, TYMED_HGLOBAL, DV_E_FORMATETC},
  };
  for (const Case& c : cases) {
    FORMATETC f{c.cf, nullptr, c.aspect, -1, c.tymed};
    EXPECT_EQ(c.query, o->QueryGetData(&f)) << c.cf << " " << c.tymed;
    STGMEDIUM med{};
    HRESULT hr = o->GetData(&f, &med);
    EXPECT_EQ(c.query, hr);
    if (SUCCEEDED(hr)) ReleaseStgMedium(&med);
  }
  FORMATETC f{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  FORMATETC out{};
  // A non-null dummy again: the call must null ptd even though it is not implemented.
  out.ptd = reinterpret_cast<DVTARGETDEVICE*>(1);
  STGMEDIUM med{};
  EXPECT_EQ(E_NOTIMPL, o->GetDataHere(&f, &med));
  EXPECT_EQ(E_NOTIMPL, o->GetCanonicalFormatEtc(&f, &out));
  EXPECT_EQ(nullptr, out.ptd);
  EXPECT_EQ(E_NOTIMPL, o->SetData(&f, &med, FALSE));
  DWORD conn = 0;
  EXPECT_EQ(OLE_E_ADVISENOTSUPPORTED, o->DAdvise(&f, 0, nullptr, &conn));
  EXPECT_EQ(OLE_E_ADVISENOTSUPPORTED, o->DUnadvise(0));
  EXPECT_EQ(OLE_E_ADVISENOTSUPPORTED, o->EnumDAdvise(nullptr));
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, o->QueryInterface(IID_IDropTarget, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(S_OK, o->QueryInterface(IID_IUnknown, &p));
  // A successful QueryInterface added a reference, which has to be given back.
  static_cast<IUnknown*>(p)->Release();
}

TEST(DataObject, GetDataHandsOutAFreshCopy) {
  Made m = MakeTwo({"a", "b"});
  STGMEDIUM one = Get(m.Obj.Get(), CF_TEXT), two = Get(m.Obj.Get(), CF_TEXT);
  // Both blocks are alive at this point, so different handles prove separate memory. Writing to
  // the first and freeing it must then leave the second one's leading 'a' alone.
  EXPECT_NE(one.hGlobal, two.hGlobal);
  char* p = static_cast<char*>(GlobalLock(one.hGlobal));
  p[0] = 'Z';
  GlobalUnlock(one.hGlobal);
  ReleaseStgMedium(&one);
  EXPECT_EQ('a', BlockBytes(two.hGlobal)[0]);
  ReleaseStgMedium(&two);
}

TEST(IdListArrayReading, MalformedArraysAreRefused) {
  TSCPidl item(MakePidl({"q"}));
  // The array has its count at byte 0, the parent's offset at 4, the item's offset at 8, the empty
  // parent at 12 and the item at 14. The damaged copies below are cut and patched at these
  // positions.
  HGLOBAL good = SCMakeIdListArray(nullptr, {item.Get()});
  std::string bytes = BlockBytes(good);
  GlobalFree(good);
  TSCIdListArrayView view;
  ASSERT_TRUE(SCReadIdListArray(bytes.data(), bytes.size(), view));
  ASSERT_EQ(1u, view.Items.size());
  EXPECT_EQ(PidlBytes(item.Get()), PidlBytes(view.Items[0]));
  // Each row breaks one thing. A count of 0xFFFFFFFF makes a 32-bit header size of (count + 2) x 4
  // wrap round to 4, and a count of 3 needs a 20-byte header where only 12 were written. The size
  // 0xF0 at byte 14 claims 240 bytes for the item.
  struct Case { const char* what; std::string data; } cases[] = {
      {"huge count", U32(0xFFFFFFFF) + bytes.substr(4)},
      {"count past the offsets", U32(3) + bytes.substr(4)},
      {"offset outside", bytes.substr(0, 8) + U32(5000) + bytes.substr(12)},
      {"item without terminator", bytes.substr(0, bytes.size() - 2)},
      {"item count past the end", bytes.substr(0, 14) + std::string("\xF0\x00", 2) + bytes.substr(16)},
      {"too short", std::string("\x01\x00", 2)},
  };
  for (const Case& c : cases) EXPECT_FALSE(SCReadIdListArray(c.data.data(), c.data.size(), view)) << c.what;
}

// A drag source of some other program: offers one block in the item-list format.
class FakeDataObject : public TSCComObject<IDataObject> {
public:
  explicit FakeDataObject(std::string Bytes) : FBytes(std::move(Bytes)) {}
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (f->cfFormat != CF_SHELLIDLIST_Format()) return DV_E_FORMATETC;
    // With this medium type and no release object, the block passes to the caller, who frees it.
    // FBytes stays unchanged, so another request gets a new block.
    m->tymed = TYMED_HGLOBAL;
    m->pUnkForRelease = nullptr;
    m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, FBytes.size());
    std::memcpy(GlobalLock(m->hGlobal), FBytes.data(), FBytes.size());
    GlobalUnlock(m->hGlobal);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
  std::string FBytes;
};

TEST(DropEffects, RealItemsAndMalformedSources) {
  ScratchDir dir;
  TouchFile(dir.File("f.txt"));
  TSCPidl folder = PidlOfPath(dir.Path());
  TSCPidl file = PidlOfPath(dir.File("f.txt"));
  TSCIdListArray items(file.Get());
  // The object needs the item's id relative to its folder, which is the last element of the file's
  // full id list.
  auto obj = SCCreate<TSCDataObject>(folder.Get(),
                                     std::vector<LPCITEMIDLIST>{items.GetItem(items.GetCount() - 1)},
                                     std::vector<std::string>{dir.File("f.txt")});
  DWORD effects = AllowedDropEffects(obj.Get());
  EXPECT_TRUE(effects & DROPEFFECT_COPY);
  // 7 is copy, move and link together; no other bit may appear.
  EXPECT_EQ(0u, effects & ~DWORD(7));
  // Bad arrays from another program count as no array at all.
  for (std::string bad : {U32(0x40000000) + U32(12), std::string("\x01\x00\x00\x00\x0C\x00\x00\x00", 8)}) {
    // The first bad array has a count whose product with 4 wraps to 0 in 32 bits. The second
    // claims one item but ends after 8 bytes, before that item's offset.
    auto fake = SCCreate<FakeDataObject>(bad);
    EXPECT_EQ(7u, AllowedDropEffects(fake.Get()));
  }
  EXPECT_EQ(7u, AllowedDropEffects(nullptr));
}

TEST(DropSource, ButtonsDecideTheEnd) {
  // Buttons 0, 1 and 2 are left, right and middle. Escape cancels, and so does a second mouse
  // button. Releasing the dragging button with no other held drops, and modifier keys such as
  // Shift play no part.
  struct Case { int button; BOOL escape; DWORD keys; HRESULT result; } cases[] = {
      {0, FALSE, MK_LBUTTON, S_OK},
      {0, FALSE, 0, DRAGDROP_S_DROP},
      {0, TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},
      {0, FALSE, MK_LBUTTON | MK_RBUTTON, DRAGDROP_S_CANCEL},
      {1, FALSE, MK_RBUTTON, S_OK},
      {1, FALSE, MK_RBUTTON | MK_LBUTTON, DRAGDROP_S_CANCEL},
      {1, FALSE, 0, DRAGDROP_S_DROP},
      {1, FALSE, MK_RBUTTON | MK_SHIFT, S_OK},
      {2, FALSE, MK_MBUTTON, S_OK},
      {2, FALSE, MK_MBUTTON | MK_LBUTTON, DRAGDROP_S_CANCEL},
  };
  for (const Case& c : cases) {
    auto src = SCCreate<TDropSource_shlvtv>(c.button);
    EXPECT_EQ(c.result, src->QueryContinueDrag(c.escape, c.keys)) << c.button << " " << c.keys;
    EXPECT_EQ(DRAGDROP_S_USEDEFAULTCURSORS, src->GiveFeedback(DROPEFFECT_COPY));
  }
}

// Every call that takes an effect writes a different one, and the drop returns S_FALSE, so the
// test can see that effects and results come back through the target unchanged.
struct RecordingHandler : ISCDropHandler {
  std::vector<std::string> Calls;
  POINT Last{};
  HRESULT DropDragEnter(IDataObject*, DWORD, POINT p, DWORD& e) override { Calls.push_back("enter"); Last = p; e = 1; return S_OK; }
  HRESULT DropDragOver(DWORD, POINT p, DWORD& e) override { Calls.push_back("over"); Last = p; e = 2; return S_OK; }
  HRESULT DropDragLeave() override { Calls.push_back("leave"); return S_OK; }
  HRESULT DropDrop(IDataObject*, DWORD, POINT p, DWORD& e) override { Calls.push_back("drop"); Last = p; e = 4; return S_FALSE; }
};

TEST(DropTarget, ForwardsToItsControlUntilDetached) {
  RecordingHandler h;
  auto t = SCCreate<TSCDropTarget>(&h);
  DWORD e = 7;
  EXPECT_EQ(S_OK, t->DragEnter(nullptr, MK_LBUTTON, POINTL{10, 20}, &e));
  EXPECT_EQ(1u, e);
  EXPECT_EQ(S_OK, t->DragOver(MK_LBUTTON, POINTL{11, 21}, &e));
  EXPECT_EQ(2u, e);
  EXPECT_EQ(S_OK, t->DragLeave());
  EXPECT_EQ(S_FALSE, t->Drop(nullptr, 0, POINTL{12, 22}, &e));
  EXPECT_EQ(4u, e);
  EXPECT_EQ(12, h.Last.x);
  EXPECT_EQ(22, h.Last.y);
  EXPECT_EQ((std::vector<std::string>{"enter", "over", "leave", "drop"}), h.Calls);
  // Once detached, the target still answers S_OK but sets the effect to 0 and no longer calls the
  // handler, whose list stays at four calls.
  t->Detach();
  e = 7;
  EXPECT_EQ(S_OK, t->DragEnter(nullptr, 0, POINTL{0, 0}, &e));
  EXPECT_EQ(0u, e);
  EXPECT_EQ(4u, h.Calls.size());
}

TEST(DropRegistration, AFailedRegistrationKeepsNothingAndTheNextCallRegisters) {
  // A thread that has not started OLE is refused, as the browser's thread was before it started
  // the library; the same registration then succeeds once OLE runs.
  RecordingHandler h;
  // The starting values are the opposite of what is expected, so a thread body that did nothing
  // would fail the test.
  HRESULT first = S_OK, second = E_FAIL;
  bool keptAfterFailure = true, keptAfterSuccess = false;
  // OLE is started per thread, so a new thread is sure not to have it yet. The join makes the
  // captured results ready to read.
  std::thread([&] {
    HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    TSCDropRegistration reg;
    first = reg.Set(w, &h, true);
    keptAfterFailure = bool(reg);
    OleInitialize(nullptr);
    second = reg.Set(w, &h, true);
    keptAfterSuccess = bool(reg);
    // The registration is withdrawn while both the window and OLE still exist. The window is
    // destroyed here because only the thread that created it can do so.
    reg.Set(w, &h, false);
    DestroyWindow(w);
    OleUninitialize();
  }).join();
  EXPECT_TRUE(FAILED(first));
  EXPECT_FALSE(keptAfterFailure);
  EXPECT_EQ(S_OK, second);
  EXPECT_TRUE(keptAfterSuccess);
}

}  // namespace
