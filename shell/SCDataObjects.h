// OLE data objects of shell items in the three formats the shell controls offer ("Shell IDList
// Array", the file drop list and text), their format enumerator, the drop source and the drop
// target that hands the four drop calls to its control. COM objects here count references from
// 0: the creator's first QueryInterface takes the first one.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/SCIdLists.h"

// The registered "Shell IDList Array" clipboard format.
UINT CF_SHELLIDLIST_Format();

// ---- the shared COM base ------------------------------------------------------------------------

// IUnknown of an object with one interface I (besides IUnknown).
template <class I>
class TSCComObject : public I {
public:
  TSCComObject() = default;
  TSCComObject(const TSCComObject&) = delete;
  TSCComObject& operator=(const TSCComObject&) = delete;
  virtual ~TSCComObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, __uuidof(I))) {
      *Obj = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&FRefCount)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&FRefCount);
    if (n == 0) delete this;
    return ULONG(n);
  }

private:
  LONG FRefCount = 0;
};

// Makes a COM object and takes its first reference.
template <class T, class... A>
TSCIntf<T> SCCreate(A&&... Args) {
  T* obj = new T(std::forward<A>(Args)...);
  obj->AddRef();
  return TSCIntf<T>(obj);
}

// ---- formats ------------------------------------------------------------------------------------

// Owned copies of FORMATETC records (ptd always nil here).
class TSCFormatEtcList : public TObject {
public:
  explicit TSCFormatEtcList(const std::vector<CLIPFORMAT>& Formats);
  int GetCount() const { return int(FItems.size()); }
  const FORMATETC& GetItems(int Index) const { return FItems.at(size_t(Index)); }
  void Clear() { FItems.clear(); }

private:
  std::vector<FORMATETC> FItems;
};

// Enumerates a format list; holds the list, so it outlives the data object that made it.
class TSCFormatEtcList_IEnumFormatEtc : public TSCComObject<IEnumFORMATETC> {
public:
  TSCFormatEtcList_IEnumFormatEtc(std::shared_ptr<const TSCFormatEtcList> List, ULONG Position)
      : FList(std::move(List)), FPosition(Position) {}
  HRESULT STDMETHODCALLTYPE Next(ULONG Count, FORMATETC* Array, ULONG* Fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG Count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** Enum) override;

private:
  std::shared_ptr<const TSCFormatEtcList> FList;
  ULONG FPosition;
};

// ---- the data object ----------------------------------------------------------------------------

// Shell items of one parent folder as "Shell IDList Array", CF_HDROP and CF_TEXT, in that
// order. The blocks are made once, when the object is made.
class TSCDataObject : public TSCComObject<IDataObject> {
public:
  // ParentPidl: the folder's absolute PIDL (nil for the desktop); Items: PIDLs relative to it;
  // Names: the items' parsing names (full paths for files), one per item.
  TSCDataObject(LPCITEMIDLIST ParentPidl, const std::vector<LPCITEMIDLIST>& Items,
                const std::vector<std::string>& Names);
  ~TSCDataObject() override;

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* Format, STGMEDIUM* Medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* Format, STGMEDIUM* Medium) override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* Format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* In, FORMATETC* Out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* Format, STGMEDIUM* Medium, BOOL Release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Enum) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* Format, DWORD Flags, IAdviseSink* Sink,
                                    DWORD* Connection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD Connection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** Enum) override;

private:
  HGLOBAL FText = nullptr;
  HGLOBAL FDrop = nullptr;
  HGLOBAL FIdList = nullptr;
  std::shared_ptr<TSCFormatEtcList> FFormats;
};

// The byte blocks of the three formats, as the data object stores them.
HGLOBAL SCMakeIdListArray(LPCITEMIDLIST ParentPidl, const std::vector<LPCITEMIDLIST>& Items);
HGLOBAL SCMakeDropFiles(const std::vector<std::string>& Names);
HGLOBAL SCMakeNamesText(const std::vector<std::string>& Names);

// A "Shell IDList Array" read back from a drag source: parent and items point into Data.
struct TSCIdListArrayView {
  LPCITEMIDLIST Parent = nullptr;
  std::vector<LPCITEMIDLIST> Items;
};
// False when the block is malformed: a count or an offset outside the data, or a PIDL without
// its terminator inside it.
bool SCReadIdListArray(const void* Data, size_t Size, TSCIdListArrayView& View);

// ---- drop source and drop target ----------------------------------------------------------------

// Ends a drag by the button that started it: 0 left, 1 right, 2 middle.
class TDropSource_shlvtv : public TSCComObject<IDropSource> {
public:
  explicit TDropSource_shlvtv(int Button);
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD Effect) override;

private:
  DWORD FButton;
};

// What a control does with the drop calls its target receives (screen points).
class ISCDropHandler {
public:
  virtual HRESULT DropDragEnter(IDataObject* DataObject, DWORD KeyState, POINT Point,
                                DWORD& Effect) = 0;
  virtual HRESULT DropDragOver(DWORD KeyState, POINT Point, DWORD& Effect) = 0;
  virtual HRESULT DropDragLeave() = 0;
  virtual HRESULT DropDrop(IDataObject* DataObject, DWORD KeyState, POINT Point,
                           DWORD& Effect) = 0;

protected:
  ~ISCDropHandler() = default;
};

// The drop target of a shell control: passes the calls to the control.
class TSCDropTarget : public TSCComObject<IDropTarget> {
public:
  explicit TSCDropTarget(ISCDropHandler* Owner) : FOwner(Owner) {}
  // The control goes: later calls do nothing.
  void Detach() { FOwner = nullptr; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* DataObject, DWORD KeyState, POINTL Point,
                                      DWORD* Effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD KeyState, POINTL Point, DWORD* Effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* DataObject, DWORD KeyState, POINTL Point,
                                 DWORD* Effect) override;

private:
  ISCDropHandler* FOwner;
};
// A control posts itself this when its drop target could not be registered: the registration
// is tried once more from its message loop and then reported (WM_USER + 102).
constexpr UINT SC_DROP_RETRY = WM_USER + 102;

// A control's window registered as an OLE drop target: one drop target while registered.
class TSCDropRegistration {
public:
  // Registers Handle with a drop target for Owner when On, revokes it otherwise; a state that
  // already holds is left as it is. A failed registration keeps nothing: the next call tries
  // again. Gives the registration's result.
  HRESULT Set(HWND Handle, ISCDropHandler* Owner, bool On);
  // For a control's window: a failure posts SC_DROP_RETRY to it.
  void SetOrRetry(HWND Handle, ISCDropHandler* Owner, bool On);
  // The posted retry: tries again and shows a message when it fails again.
  void Retry(HWND Handle, ISCDropHandler* Owner, bool On);
  // The control goes: a drop target still held by the system reaches nobody.
  void Detach();
  explicit operator bool() const { return bool(FTarget); }

private:
  TSCIntf<TSCDropTarget> FTarget;
};

using TDropTarget_shtv = TSCDropTarget;
using TDropTarget_shlv = TSCDropTarget;
