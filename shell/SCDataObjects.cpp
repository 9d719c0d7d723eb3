// Data objects, format enumerator, drop source and drop target of the shell controls.
#include "shell/SCDataObjects.h"

#include <algorithm>
#include <cstring>

#ifndef _WIN64
// The records other programs read, at their 32-bit sizes.
static_assert(sizeof(FORMATETC) == 20);
static_assert(sizeof(DROPFILES) == 20);
static_assert(sizeof(STGMEDIUM) == 12);
#endif

namespace {
UINT gShellIdListFormat = 0;

// Copies a whole global block into a new moveable one.
HGLOBAL CopyBlock(HGLOBAL Source) {
  if (!Source) return nullptr;
  SIZE_T size = GlobalSize(Source);
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!copy) return nullptr;
  void* to = GlobalLock(copy);
  void* from = GlobalLock(Source);
  if (to && from) std::memcpy(to, from, size);
  if (from) GlobalUnlock(Source);
  if (to) GlobalUnlock(copy);
  if (!to || !from) {
    GlobalFree(copy);
    return nullptr;
  }
  return copy;
}

// Fills a new block through Fill, which writes into the locked bytes.
template <class F>
HGLOBAL MakeBlock(UINT Flags, size_t Size, F Fill) {
  // GlobalLock also accepts a fixed block and gives its address, so the text block can take the
  // same path as the moveable ones. A null result means nothing was left allocated.
  HGLOBAL h = GlobalAlloc(Flags, Size);
  if (!h) return nullptr;
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  if (!p) {
    GlobalFree(h);
    return nullptr;
  }
  Fill(p);
  GlobalUnlock(h);
  return h;
}

// A lone zero length field is an empty PIDL, which stands for the desktop.
const USHORT kEmptyPidl = 0;
}  // namespace

UINT SCRegisterShellIdListFormat() {
  if (!gShellIdListFormat) gShellIdListFormat = RegisterClipboardFormatA("Shell IDList Array");
  return gShellIdListFormat;
}

UINT CF_SHELLIDLIST_Format() { return SCRegisterShellIdListFormat(); }

// ---- the three blocks ---------------------------------------------------------------------------

HGLOBAL SCMakeIdListArray(LPCITEMIDLIST ParentPidl, const std::vector<LPCITEMIDLIST>& Items) {
  if (!ParentPidl) ParentPidl = reinterpret_cast<LPCITEMIDLIST>(&kEmptyPidl);
  size_t n = Items.size();
  size_t parent = PidlSize(ParentPidl);
  // The header is the count and one offset for the parent and for each item, 4 + 4 * (n + 1) = 4 *
  // n + 8 bytes. With two items the first PIDL therefore starts at byte 16, which is also the
  // first value of the running offset below.
  size_t size = parent + 4 * n + 8;
  for (LPCITEMIDLIST p : Items) size += PidlSize(p);
  // Counts and offsets are written as 32-bit values, so a total that could not be expressed in
  // them is refused before anything is allocated.
  if (size > 0x7FFFFFFF) return nullptr;
  return MakeBlock(GMEM_MOVEABLE | GMEM_ZEROINIT, size, [&](BYTE* b) {
    uint32_t count = uint32_t(n);
    std::memcpy(b, &count, 4);
    uint32_t at = uint32_t(4 * (n + 2));
    // Slot 0 is the parent and slot i + 1 is item i. The offset is stored before the PIDL is
    // copied, and then moves on to where the next PIDL goes.
    auto put = [&](size_t slot, LPCITEMIDLIST p) {
      size_t s = PidlSize(p);
      std::memcpy(b + 4 + 4 * slot, &at, 4);
      std::memcpy(b + at, p, s);
      at += uint32_t(s);
    };
    put(0, ParentPidl);
    for (size_t i = 0; i < n; ++i) put(i + 1, Items[i]);
  });
}

HGLOBAL SCMakeDropFiles(const std::vector<std::string>& Names) {
  // Sized from the names themselves: a name longer than MAX_PATH must not run past the block.
  size_t size = sizeof(DROPFILES) + 1;
  // Each name takes its bytes and a terminator, and the extra byte above closes the list. "C:\a"
  // and "C:\bc" need 20 + 1 + 5 + 6 = 32 bytes.
  for (const std::string& s : Names) size += s.size() + 1;
  if (size > 0x7FFFFFFF) return nullptr;
  return MakeBlock(GMEM_MOVEABLE | GMEM_ZEROINIT, size, [&](BYTE* b) {
    DROPFILES head{};
    // The other header fields stay zero, among them fWide, which tells the receiver that the names
    // are ANSI and not UTF-16.
    head.pFiles = sizeof(DROPFILES);
    std::memcpy(b, &head, sizeof head);
    size_t at = sizeof(DROPFILES);
    for (const std::string& s : Names) {
      std::memcpy(b + at, s.data(), s.size());
      // The terminators are never written: the block was allocated zeroed, so skipping one byte
      // leaves one behind each name and another at the end.
      at += s.size() + 1;
    }
  });
}

HGLOBAL SCMakeNamesText(const std::vector<std::string>& Names) {
  std::string text;
  // The last name gets a line break too. Without names the block still holds the terminator, so it
  // is an empty text and not a missing one.
  for (const std::string& s : Names) text += s + "\r\n";
  return MakeBlock(GMEM_FIXED, text.size() + 1,
                   [&](BYTE* b) { std::memcpy(b, text.c_str(), text.size() + 1); });
}

bool SCReadIdListArray(const void* Data, size_t Size, TSCIdListArrayView& View) {
  // Cleared first, so that a refused block never leaves the caller with pointers from an earlier
  // one.
  View = {};
  if (!Data || Size < 4) return false;
  const BYTE* b = static_cast<const BYTE*>(Data);
  uint32_t count;
  std::memcpy(&count, b, 4);
  // The count and its offsets must lie inside the data before any is read.
  if (uint64_t(count) + 1 > uint64_t((Size - 4) / 4)) return false;
  std::vector<LPCITEMIDLIST> pidls;
  for (size_t i = 0; i <= count; ++i) {
    uint32_t off;
    std::memcpy(&off, b + 4 + 4 * i, 4);
    // The offset is tested first, since the remaining length Size - off would wrap for an offset
    // beyond the end.
    if (off >= Size || PidlSizeWithin(b + off, Size - off) == 0) return false;
    pidls.push_back(reinterpret_cast<LPCITEMIDLIST>(b + off));
  }
  // These point into the caller's data, so the view may be used only as long as that memory stays
  // locked.
  View.Parent = pidls[0];
  View.Items.assign(pidls.begin() + 1, pidls.end());
  return true;
}

// ---- format list and enumerator -----------------------------------------------------------------

TSCFormatEtcList::TSCFormatEtcList(const std::vector<CLIPFORMAT>& Formats) {
  for (CLIPFORMAT cf : Formats) FItems.push_back(FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
}

HRESULT TSCFormatEtcList_IEnumFormatEtc::Next(ULONG Count, FORMATETC* Array, ULONG* Fetched) {
  ULONG copied = 0;
  // The position moves on with each record, so the next call continues after the last one copied.
  // A short batch is reported as S_FALSE, with the number copied in Fetched.
  while (copied < Count && FPosition < ULONG(FList->GetCount())) {
    if (!Array) return E_POINTER;
    Array[copied++] = FList->GetItems(int(FPosition++));
  }
  if (Fetched) *Fetched = copied;
  return copied == Count ? S_OK : S_FALSE;
}

HRESULT TSCFormatEtcList_IEnumFormatEtc::Skip(ULONG Count) {
  // Skipping past the end stops at the end. In a list of three at position 2, one is left, so
  // Skip(2) moves to 3 and gives S_FALSE.
  ULONG left = ULONG(FList->GetCount()) - std::min(FPosition, ULONG(FList->GetCount()));
  if (left < Count) {
    FPosition = ULONG(FList->GetCount());
    return S_FALSE;
  }
  FPosition += Count;
  return S_OK;
}

HRESULT TSCFormatEtcList_IEnumFormatEtc::Reset() {
  FPosition = 0;
  return S_OK;
}

HRESULT TSCFormatEtcList_IEnumFormatEtc::Clone(IEnumFORMATETC** Enum) {
  if (!Enum) return E_POINTER;
  *Enum = SCCreate<TSCFormatEtcList_IEnumFormatEtc>(FList, FPosition).Detach();
  return S_OK;
}

// ---- data object --------------------------------------------------------------------------------

TSCDataObject::TSCDataObject(LPCITEMIDLIST ParentPidl, const std::vector<LPCITEMIDLIST>& Items,
                             const std::vector<std::string>& Names)
    : FText(SCMakeNamesText(Names)),
      FDrop(SCMakeDropFiles(Names)),
      FIdList(SCMakeIdListArray(ParentPidl, Items)),
      FFormats(std::make_shared<TSCFormatEtcList>(std::vector<CLIPFORMAT>{
          CLIPFORMAT(CF_SHELLIDLIST_Format()), CF_HDROP, CF_TEXT})) {}

// The blocks belong to this object alone. GetData hands out copies, so data a receiver still holds
// is not affected.
TSCDataObject::~TSCDataObject() {
  for (HGLOBAL h : {FText, FDrop, FIdList})
    if (h) GlobalFree(h);
}

HRESULT TSCDataObject::GetData(FORMATETC* Format, STGMEDIUM* Medium) {
  if (!Format || !Medium) return E_INVALIDARG;
  // Settles aspect, format and medium before Medium is touched, so a refused request leaves it
  // unchanged.
  HRESULT hr = QueryGetData(Format);
  if (FAILED(hr)) return hr;
  HGLOBAL source;
  if (Format->cfFormat == CF_SHELLIDLIST_Format()) source = FIdList;
  else if (Format->cfFormat == CF_HDROP) source = FDrop;
  else if (Format->cfFormat == CF_TEXT) source = FText;
  else return DV_E_FORMATETC;
  Medium->tymed = TYMED_HGLOBAL;
  // With no release object the receiver owns the copy, and ReleaseStgMedium frees it. A block that
  // could not be made in the constructor ends as E_OUTOFMEMORY, because CopyBlock gives null for
  // it.
  Medium->pUnkForRelease = nullptr;
  Medium->hGlobal = CopyBlock(source);
  return Medium->hGlobal ? S_OK : E_OUTOFMEMORY;
}

HRESULT TSCDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT TSCDataObject::QueryGetData(FORMATETC* Format) {
  if (!Format) return E_INVALIDARG;
  if (Format->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
  for (int i = 0; i < FFormats->GetCount(); ++i) {
    const FORMATETC& f = FFormats->GetItems(i);
    if (f.cfFormat != Format->cfFormat) continue;
    // tymed is a set of bits: a caller that accepts several media matches as long as global memory
    // is among them.
    return (f.tymed & Format->tymed) ? S_OK : DV_E_TYMED;
  }
  return DV_E_FORMATETC;
}

HRESULT TSCDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* Out) {
  // OLE asks for a null target device here even when the call is not implemented.
  if (Out) Out->ptd = nullptr;
  return E_NOTIMPL;
}

HRESULT TSCDataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT TSCDataObject::EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Enum) {
  if (!Enum) return E_POINTER;
  *Enum = nullptr;
  // Only the formats that can be read are listed, as SetData takes none.
  if (Direction != DATADIR_GET) return E_NOTIMPL;
  *Enum = SCCreate<TSCFormatEtcList_IEnumFormatEtc>(FFormats, 0).Detach();
  return S_OK;
}

HRESULT TSCDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
  return OLE_E_ADVISENOTSUPPORTED;
}
HRESULT TSCDataObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT TSCDataObject::EnumDAdvise(IEnumSTATDATA**) { return OLE_E_ADVISENOTSUPPORTED; }

// ---- drop source --------------------------------------------------------------------------------

TDropSource_shlvtv::TDropSource_shlvtv(int Button)
    : FButton(Button == 1 ? MK_RBUTTON : Button == 2 ? MK_MBUTTON : MK_LBUTTON) {}

HRESULT TDropSource_shlvtv::QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) {
  // 0x13 is the left, right and middle button bits together, so the exclusive or leaves the two
  // buttons that did not start the drag. For a left drag (1) that is 0x12, and pressing right or
  // middle cancels it.
  if (EscapePressed || (KeyState & (FButton ^ 0x13))) return DRAGDROP_S_CANCEL;
  // The starting button is still down while the drag goes on, and its release is the drop.
  return (KeyState & FButton) ? S_OK : DRAGDROP_S_DROP;
}

HRESULT TDropSource_shlvtv::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

// ---- drop target --------------------------------------------------------------------------------

HRESULT TSCDropTarget::DragEnter(IDataObject* DataObject, DWORD KeyState, POINTL Point,
                                 DWORD* Effect) {
  if (!Effect) return E_INVALIDARG;
  // After Detach the system may still call this object, so it answers with no effect and does not
  // reach for the control.
  if (!FOwner) {
    *Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  return FOwner->DropDragEnter(DataObject, KeyState, POINT{Point.x, Point.y}, *Effect);
}

HRESULT TSCDropTarget::DragOver(DWORD KeyState, POINTL Point, DWORD* Effect) {
  if (!Effect) return E_INVALIDARG;
  if (!FOwner) {
    *Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  return FOwner->DropDragOver(KeyState, POINT{Point.x, Point.y}, *Effect);
}

HRESULT TSCDropTarget::DragLeave() { return FOwner ? FOwner->DropDragLeave() : S_OK; }

HRESULT TSCDropTarget::Drop(IDataObject* DataObject, DWORD KeyState, POINTL Point, DWORD* Effect) {
  if (!Effect) return E_INVALIDARG;
  if (!FOwner) {
    *Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  return FOwner->DropDrop(DataObject, KeyState, POINT{Point.x, Point.y}, *Effect);
}

// ---- drop registration ----

HRESULT TSCDropRegistration::Set(HWND Handle, ISCDropHandler* Owner, bool On) {
  if (On && !FTarget) {
    auto target = SCCreate<TSCDropTarget>(Owner);
    HRESULT hr = RegisterDragDrop(Handle, target.Get());
    if (FAILED(hr)) {
      // A reference somebody still keeps to the failed target must not lead to Owner.
      target->Detach();
      return hr;
    }
    FTarget = std::move(target);
  } else if (!On && FTarget) {
    // Revoked while the target is still held here; Detach then cuts it off from the control before
    // giving up the reference.
    RevokeDragDrop(Handle);
    Detach();
  }
  return S_OK;
}

void TSCDropRegistration::SetOrRetry(HWND Handle, ISCDropHandler* Owner, bool On) {
  // Posted and not called directly, so the second attempt runs from the message loop, after the
  // current work has ended.
  if (FAILED(Set(Handle, Owner, On))) PostMessageA(Handle, SC_DROP_RETRY, 0, 0);
}

void TSCDropRegistration::Retry(HWND Handle, ISCDropHandler* Owner, bool On) {
  // The last attempt: a failure here is shown to the user and no further message is posted.
  HRESULT hr = Set(Handle, Owner, On);
  if (FAILED(hr)) SCShowMessageFunc("Files cannot be dropped here: " + SysErrorMessage(DWORD(hr)));
}

void TSCDropRegistration::Detach() {
  if (FTarget) FTarget->Detach();
  FTarget.Reset();
}
