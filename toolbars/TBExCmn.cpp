#include "toolbars/TBExCmn.h"

#include <algorithm>
#include <vector>

namespace {

struct THookEntry {
  int Id;
  HOOKPROC Proc;
  HHOOK Handle;
  int32_t UseCount;
};

// One registration: the callback, how often it was registered, its kinds, and how many of its
// registrations took hooks (design-time ones take none, and must give none back).
struct TCallbackRecord {
  ToolHookCallback Callback;
  int32_t RefCount;
  uint8_t KindBits;  // the kind set, one bit per kind
  int16_t HookedRefs;
  ToolHookKinds Kinds() const { return ToolHookKinds::FromBits(KindBits); }
};
#ifndef _WIN64
static_assert(sizeof(TCallbackRecord) == 12, "a registration is 12 bytes in the 32-bit build");
#else
static_assert(sizeof(TCallbackRecord) == 16, "a registration holds a pointer-sized callback");
#endif

LRESULT CALLBACK CallWndProcHook(int Code, WPARAM WParam, LPARAM LParam);
LRESULT CALLBACK CBTHook(int Code, WPARAM WParam, LPARAM LParam);
LRESULT CALLBACK GetMessageHook(int Code, WPARAM WParam, LPARAM LParam);

THookEntry gHooks[3] = {{WH_CALLWNDPROC, CallWndProcHook, nullptr, 0},
                        {WH_CBT, CBTHook, nullptr, 0},
                        {WH_GETMESSAGE, GetMessageHook, nullptr, 0}};
constexpr int kKindToEntry[4] = {0, 0, 1, 2};

std::vector<TCallbackRecord>* gRegistry = nullptr;

uint8_t HookSet(ToolHookKinds Kinds) {
  uint8_t set = 0;
  for (int k = 0; k < 4; ++k)
    if (Kinds.Contains(ToolHookKind(k))) set |= uint8_t(1u << kKindToEntry[k]);
  return set;
}

void InstallHooks(ToolHookKinds Kinds) {
  uint8_t set = HookSet(Kinds);
  for (int e = 0; e < 3; ++e) {
    if (!(set & (1u << e))) continue;
    THookEntry& h = gHooks[e];
    ++h.UseCount;
    // A failed installation leaves the handle zero; the next one tries again.
    if (!h.Handle) h.Handle = SetWindowsHookExA(h.Id, h.Proc, nullptr, GetCurrentThreadId());
  }
}

void ReleaseHooks(ToolHookKinds Kinds, bool Force) {
  uint8_t set = HookSet(Kinds);
  for (int e = 0; e < 3; ++e) {
    if (!(set & (1u << e))) continue;
    THookEntry& h = gHooks[e];
    if (h.UseCount > 0) --h.UseCount;
    if ((Force || h.UseCount == 0) && h.Handle) {
      UnhookWindowsHookEx(h.Handle);
      h.Handle = nullptr;
    }
  }
}

TCallbackRecord* FindRecord(ToolHookCallback Callback) {
  if (!gRegistry) return nullptr;
  for (TCallbackRecord& r : *gRegistry)
    if (r.Callback == Callback) return &r;
  return nullptr;
}

// Calls every callback registered for Kind. A callback may register or remove callbacks (even
// the last one, which frees the registry): the walk goes over a snapshot and asks the registry
// again before each call.
void DispatchKind(ToolHookKind Kind, HWND Wnd, WPARAM WParam, LPARAM LParam) {
  if (!gRegistry) return;
  std::vector<ToolHookCallback> snapshot;
  for (const TCallbackRecord& r : *gRegistry)
    if (r.Kinds().Contains(Kind)) snapshot.push_back(r.Callback);
  for (ToolHookCallback cb : snapshot) {
    TCallbackRecord* r = FindRecord(cb);
    if (!r || !r->Kinds().Contains(Kind)) continue;
    try {
      cb(Kind, Wnd, WParam, LParam);
    } catch (...) {
      // A failing callback must not keep the message from the others or from its window.
    }
  }
}

LRESULT CALLBACK CallWndProcHook(int Code, WPARAM WParam, LPARAM LParam) {
  if (gRegistry && Code == HC_ACTION) {
    auto* m = reinterpret_cast<const CWPSTRUCT*>(LParam);
    if (m->message == WM_ACTIVATEAPP)
      DispatchKind(hkActivateApp, m->hwnd, m->wParam, m->lParam);
    else if (m->message == WM_WINDOWPOSCHANGED)
      DispatchKind(hkWindowPosChanged, m->hwnd, m->wParam, m->lParam);
  }
  return CallNextHookEx(gHooks[0].Handle, Code, WParam, LParam);
}

LRESULT CALLBACK CBTHook(int Code, WPARAM WParam, LPARAM LParam) {
  if (gRegistry && Code == HCBT_DESTROYWND)
    DispatchKind(hkDestroyWindow, reinterpret_cast<HWND>(WParam), 0, 0);
  return CallNextHookEx(gHooks[1].Handle, Code, WParam, LParam);
}

LRESULT CALLBACK GetMessageHook(int Code, WPARAM WParam, LPARAM LParam) {
  if (gRegistry && Code == HC_ACTION) {
    auto* m = reinterpret_cast<const MSG*>(LParam);
    if (m->message == WM_MOUSEMOVE) DispatchKind(hkMouseMove, m->hwnd, m->wParam, m->lParam);
  }
  return CallNextHookEx(gHooks[2].Handle, Code, WParam, LParam);
}

// Program end: the hooks go whatever their counts.
struct TUnitFinalization {
  ~TUnitFinalization() {
    ReleaseHooks(ToolHookKinds{hkActivateApp, hkWindowPosChanged, hkDestroyWindow, hkMouseMove}, true);
    delete gRegistry;
    gRegistry = nullptr;
  }
} gFinalization;

void QuickSort(TList* List, int Lo, int Hi, TListSortCompareData Compare, void* Data) {
  while (Lo < Hi) {
    int i = Lo, j = Hi;
    void* pivot = List->Get((Lo + Hi) / 2);
    do {
      while (Compare(List->Get(i), pivot, Data) < 0) ++i;
      while (Compare(List->Get(j), pivot, Data) > 0) --j;
      if (i <= j) {
        List->Exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (Lo < j) QuickSort(List, Lo, j, Compare, Data);
    Lo = i;
  }
}

}  // namespace

void InstallToolHooks(ToolHookCallback Callback, ToolHookKinds Kinds, bool NoHooks) {
  if (!gRegistry) gRegistry = new std::vector<TCallbackRecord>();
  TCallbackRecord* r = FindRecord(Callback);
  if (r) {
    ++r->RefCount;
  } else {
    gRegistry->push_back(TCallbackRecord{Callback, 1, uint8_t(Kinds.Bits()), 0});
    r = &gRegistry->back();
  }
  if (NoHooks) return;
  ++r->HookedRefs;
  // The hooks taken are those of the kinds the record dispatches, so that removal gives back
  // exactly what was taken.
  InstallHooks(r->Kinds());
}

void RemoveToolHooks(ToolHookCallback Callback) {
  if (!gRegistry) return;
  auto it = std::find_if(gRegistry->begin(), gRegistry->end(),
                         [&](const TCallbackRecord& r) { return r.Callback == Callback; });
  if (it != gRegistry->end()) {
    ToolHookKinds kinds = it->Kinds();
    --it->RefCount;
    // Registrations without hooks are the first to go, so the hooks stay while any hooked one
    // remains and are given back exactly once per taking.
    bool release = it->HookedRefs > it->RefCount;
    if (release) --it->HookedRefs;
    if (it->RefCount <= 0) gRegistry->erase(it);
    if (release) ReleaseHooks(kinds, false);
  }
  if (gRegistry->empty()) {
    delete gRegistry;
    gRegistry = nullptr;
  }
}

void SortListWith(TList* List, TListSortCompareData Compare, void* Data) {
  if (List && List->GetCount() > 1) QuickSort(List, 0, List->GetCount() - 1, Compare, Data);
}

bool ApplicationIsActive() { return GetActiveWindow() != nullptr; }

namespace toolhooks {
int UseCount(int Entry) { return gHooks[Entry].UseCount; }
HHOOK Handle(int Entry) { return gHooks[Entry].Handle; }
int RegistrationCount() { return gRegistry ? int(gRegistry->size()) : 0; }
}  // namespace toolhooks
