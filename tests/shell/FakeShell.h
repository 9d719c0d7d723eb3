// Fake shell objects for the paths Wine's shell lacks or never fails: folders that pass every
// call to the real ones unless the test replaces it. A folder bound through a fake folder is a
// fake one too, with the same replacements.
#pragma once
#include <functional>
#include <memory>

#include "ShellFixtures.h"

struct FolderHooks {
  std::function<HRESULT(LPARAM, LPCITEMIDLIST, LPCITEMIDLIST)> OnCompareIDs;
  std::function<HRESULT(UINT, LPCITEMIDLIST*, SFGAOF*)> OnGetAttributesOf;
  std::function<HRESULT(HWND, SHCONTF, IEnumIDList**)> OnEnumObjects;
  std::function<HRESULT(HWND, UINT, LPCITEMIDLIST*, REFIID, void**)> OnGetUIObjectOf;
  std::function<HRESULT(HWND, REFIID, void**)> OnCreateViewObject;
  std::function<HRESULT(HWND, LPCITEMIDLIST, LPCWSTR, SHGDNF, LPITEMIDLIST*)> OnSetNameOf;
  IShellFolder* Real = nullptr;  // the folder being asked (set before each hook runs)
};

class DelegatingFolder : public TSCComObject<IShellFolder> {
public:
  explicit DelegatingFolder(IShellFolder* Real, std::shared_ptr<FolderHooks> Hooks = std::make_shared<FolderHooks>())
      : FReal(Real), FHooks(std::move(Hooks)) {
    if (Real) Real->AddRef();
  }
  ~DelegatingFolder() override { if (FReal) FReal->Release(); }
  FolderHooks& Hooks() { return *FHooks; }

  HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND w, IBindCtx* b, LPWSTR n, ULONG* e,
                                             PIDLIST_RELATIVE* p, ULONG* a) override {
    return FReal->ParseDisplayName(w, b, n, e, p, a);
  }
  HRESULT STDMETHODCALLTYPE EnumObjects(HWND w, SHCONTF f, IEnumIDList** e) override {
    FHooks->Real = FReal;
    return FHooks->OnEnumObjects ? FHooks->OnEnumObjects(w, f, e) : FReal->EnumObjects(w, f, e);
  }
  HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE p, IBindCtx* b, REFIID i, void** o) override {
    HRESULT hr = FReal->BindToObject(p, b, i, o);
    if (SUCCEEDED(hr) && IsEqualIID(i, IID_IShellFolder) && *o) {
      auto* real = static_cast<IShellFolder*>(*o);
      auto* fake = new DelegatingFolder(real, FHooks);
      fake->AddRef();
      real->Release();
      *o = static_cast<IShellFolder*>(fake);
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE p, IBindCtx* b, REFIID i, void** o) override {
    return FReal->BindToStorage(p, b, i, o);
  }
  HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM l, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override {
    FHooks->Real = FReal;
    return FHooks->OnCompareIDs ? FHooks->OnCompareIDs(l, a, b) : FReal->CompareIDs(l, a, b);
  }
  HRESULT STDMETHODCALLTYPE CreateViewObject(HWND w, REFIID i, void** o) override {
    FHooks->Real = FReal;
    return FHooks->OnCreateViewObject ? FHooks->OnCreateViewObject(w, i, o) : FReal->CreateViewObject(w, i, o);
  }
  HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT n, PCUITEMID_CHILD_ARRAY p, SFGAOF* a) override {
    FHooks->Real = FReal;
    return FHooks->OnGetAttributesOf ? FHooks->OnGetAttributesOf(n, p, a) : FReal->GetAttributesOf(n, p, a);
  }
  HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND w, UINT n, PCUITEMID_CHILD_ARRAY p, REFIID i,
                                          UINT* r, void** o) override {
    FHooks->Real = FReal;
    return FHooks->OnGetUIObjectOf ? FHooks->OnGetUIObjectOf(w, n, p, i, o) : FReal->GetUIObjectOf(w, n, p, i, r, o);
  }
  HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD p, SHGDNF f, STRRET* s) override {
    return FReal->GetDisplayNameOf(p, f, s);
  }
  HRESULT STDMETHODCALLTYPE SetNameOf(HWND w, PCUITEMID_CHILD p, LPCWSTR n, SHGDNF f,
                                      PITEMID_CHILD* o) override {
    FHooks->Real = FReal;
    return FHooks->OnSetNameOf ? FHooks->OnSetNameOf(w, p, n, f, o) : FReal->SetNameOf(w, p, n, f, o);
  }

private:
  IShellFolder* FReal;
  std::shared_ptr<FolderHooks> FHooks;
};

// Puts a fake desktop folder in place for one scope.
class FakeDesktopScope {
public:
  explicit FakeDesktopScope(DelegatingFolder* Folder) {
    Current() = Folder;
    SCGetDesktopFolder = [](IShellFolder** f) -> HRESULT WINAPI {
      *f = Current();
      (*f)->AddRef();
      return S_OK;
    };
  }
  ~FakeDesktopScope() { SCGetDesktopFolder = SHGetDesktopFolder; }
  static DelegatingFolder*& Current() { static DelegatingFolder* f = nullptr; return f; }
};

// A delegating folder over the real desktop.
inline TSCIntf<DelegatingFolder> FakeDesktop() {
  IShellFolder* real = nullptr;
  SHGetDesktopFolder(&real);
  auto f = SCCreate<DelegatingFolder>(real);
  real->Release();
  return f;
}

// A fake desktop whose folders answer a request for Iid with Make() (nullptr: they have no such
// object) and pass every other request for an object to the real folder.
inline TSCIntf<DelegatingFolder> FakeDesktopHanding(REFIID Iid, std::function<void*()> Make) {
  auto desktop = FakeDesktop();
  desktop->Hooks().OnGetUIObjectOf = [wanted = IID(Iid), Make](HWND w, UINT n, LPCITEMIDLIST* p, REFIID iid,
                                                               void** o) -> HRESULT {
    if (IsEqualIID(iid, wanted)) {
      *o = Make();
      return *o ? S_OK : E_NOINTERFACE;
    }
    return FakeDesktopScope::Current()->Hooks().Real->GetUIObjectOf(w, n, p, iid, nullptr, o);
  };
  return desktop;
}

// One step of a drag over a shell control, as its drop target passes it on.
enum class DragStep { Enter, Over, Drop };

// The effect the control promises at one step of a drag of Data over At (a screen point), asked
// with copy and move allowed.
inline DWORD DragStepEffect(ISCDropHandler& Control, DragStep Step, IDataObject* Data, POINT At) {
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  switch (Step) {
    case DragStep::Enter: Control.DropDragEnter(Data, MK_LBUTTON, At, effect); break;
    case DragStep::Over: Control.DropDragOver(MK_LBUTTON, At, effect); break;
    case DragStep::Drop: Control.DropDrop(Data, 0, At, effect); break;
  }
  return effect;
}
