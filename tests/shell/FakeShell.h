// Fake shell objects for the paths Wine's shell lacks or never fails: a folder that passes every
// call to a real one unless the test replaces it.
#pragma once
#include <functional>

#include "ShellFixtures.h"

class DelegatingFolder : public TSCComObject<IShellFolder> {
public:
  explicit DelegatingFolder(IShellFolder* Real) : FReal(Real) { if (Real) Real->AddRef(); }
  std::function<HRESULT(LPARAM, LPCITEMIDLIST, LPCITEMIDLIST)> OnCompareIDs;
  std::function<HRESULT(UINT, LPCITEMIDLIST*, SFGAOF*)> OnGetAttributesOf;
  std::function<HRESULT(HWND, SHCONTF, IEnumIDList**)> OnEnumObjects;
  std::function<HRESULT(HWND, UINT, LPCITEMIDLIST*, REFIID, void**)> OnGetUIObjectOf;
  std::function<HRESULT(HWND, REFIID, void**)> OnCreateViewObject;

  HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND w, IBindCtx* b, LPWSTR n, ULONG* e,
                                             PIDLIST_RELATIVE* p, ULONG* a) override {
    return FReal->ParseDisplayName(w, b, n, e, p, a);
  }
  HRESULT STDMETHODCALLTYPE EnumObjects(HWND w, SHCONTF f, IEnumIDList** e) override {
    return OnEnumObjects ? OnEnumObjects(w, f, e) : FReal->EnumObjects(w, f, e);
  }
  HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE p, IBindCtx* b, REFIID i, void** o) override {
    return FReal->BindToObject(p, b, i, o);
  }
  HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE p, IBindCtx* b, REFIID i, void** o) override {
    return FReal->BindToStorage(p, b, i, o);
  }
  HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM l, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override {
    return OnCompareIDs ? OnCompareIDs(l, a, b) : FReal->CompareIDs(l, a, b);
  }
  HRESULT STDMETHODCALLTYPE CreateViewObject(HWND w, REFIID i, void** o) override {
    return OnCreateViewObject ? OnCreateViewObject(w, i, o) : FReal->CreateViewObject(w, i, o);
  }
  HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT n, PCUITEMID_CHILD_ARRAY p, SFGAOF* a) override {
    return OnGetAttributesOf ? OnGetAttributesOf(n, p, a) : FReal->GetAttributesOf(n, p, a);
  }
  HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND w, UINT n, PCUITEMID_CHILD_ARRAY p, REFIID i,
                                          UINT* r, void** o) override {
    return OnGetUIObjectOf ? OnGetUIObjectOf(w, n, p, i, o) : FReal->GetUIObjectOf(w, n, p, i, r, o);
  }
  HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD p, SHGDNF f, STRRET* s) override {
    return FReal->GetDisplayNameOf(p, f, s);
  }
  HRESULT STDMETHODCALLTYPE SetNameOf(HWND w, PCUITEMID_CHILD p, LPCWSTR n, SHGDNF f,
                                      PITEMID_CHILD* o) override {
    return FReal->SetNameOf(w, p, n, f, o);
  }
  ~DelegatingFolder() override { if (FReal) FReal->Release(); }

private:
  IShellFolder* FReal;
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
