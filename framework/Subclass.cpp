// One window procedure serves every window hooked through TWindowSubclass. The hooks of a window
// form a chain held in a window property; a chain outlives its hooks while someone else's
// procedure sits above ours, and ends at WM_NCDESTROY.
#include "framework/Subclass.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/Forms.h"

namespace {

const char kChainProp[] = "PelmorSubclassChain";

struct TChain {
  HWND Wnd = nullptr;
  WNDPROC Previous = nullptr;                     // the procedure ours replaced
  std::vector<TWindowSubclass::TEntry*> Entries;  // in running order, the latest hook first
  int Running = 0;                                // messages in progress on this chain
  bool Destroyed = false;                         // WM_NCDESTROY went through
  ~TChain();
};

}  // namespace

struct TWindowSubclass::TEntry {
  TChain* Chain;
  TWindowSubclass* Owner;  // null once unhooked; the entry then only waits to be dropped
  TWndMethod Method;       // kept while a message may still run inside it
};

namespace {

TChain::~TChain() {
  for (TWindowSubclass::TEntry* e : Entries) delete e;
}

// A hook's method running, innermost first: CallPrevious continues below it.
struct TFrame {
  TChain* Chain;
  TWindowSubclass::TEntry* Entry;
  TFrame* Outer;
};
thread_local TFrame* tFrame = nullptr;

TChain* ChainOf(HWND Wnd) { return static_cast<TChain*>(GetPropA(Wnd, kChainProp)); }

LRESULT CALLBACK ChainProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

bool OursOnTop(const TChain* Chain) {
  return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Chain->Wnd, GWLP_WNDPROC)) == ChainProc;
}

// Runs Message through the live hooks from Index on, then the replaced procedure.
void RunFrom(TChain* Chain, size_t Index, TMessage& Message) {
  auto& entries = Chain->Entries;
  while (Index < entries.size() && !entries[Index]->Owner) ++Index;
  if (Index == entries.size()) {
    Message.Result = CallWindowProcA(Chain->Previous, Chain->Wnd, Message.Msg, Message.WParam,
                                     Message.LParam);
    return;
  }
  TFrame frame{Chain, entries[Index], tFrame};
  tFrame = &frame;
  try {
    frame.Entry->Method(Message);
  } catch (...) {
    // An exception must not unwind through the system's dispatch frames.
    tFrame = frame.Outer;
    Application->HandleException(nullptr);
    return;
  }
  tFrame = frame.Outer;
}

// Called when no message runs on the chain: drops unhooked entries, and gives the window its
// old procedure back once no hook is left and nobody put a procedure above ours.
void Tidy(TChain* Chain) {
  if (Chain->Destroyed) {
    delete Chain;
    return;
  }
  auto& entries = Chain->Entries;
  auto dead = std::stable_partition(entries.begin(), entries.end(),
                                    [](TWindowSubclass::TEntry* e) { return e->Owner != nullptr; });
  for (auto it = dead; it != entries.end(); ++it) delete *it;
  entries.erase(dead, entries.end());
  if (!entries.empty() || !OursOnTop(Chain)) return;
  SetWindowLongPtrA(Chain->Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Chain->Previous));
  RemovePropA(Chain->Wnd, kChainProp);
  delete Chain;
}

LRESULT CALLBACK ChainProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TChain* chain = ChainOf(Wnd);
  if (!chain) return DefWindowProcA(Wnd, Msg, WParam, LParam);
  ++chain->Running;
  TMessage m{Msg, WParam, LParam, 0};
  RunFrom(chain, 0, m);
  if (Msg == WM_NCDESTROY) {
    // The window is gone: every hook is off, and the chain ends with the last message on it.
    chain->Destroyed = true;
    for (TWindowSubclass::TEntry* e : chain->Entries) {
      if (e->Owner) e->Owner->Unhook();
    }
    RemovePropA(Wnd, kChainProp);
  }
  if (--chain->Running == 0) Tidy(chain);
  return m.Result;
}

}  // namespace

TWindowSubclass::~TWindowSubclass() { Unhook(); }

void TWindowSubclass::Hook(HWND Wnd, TWndMethod Method) {
  if (FEntry) throw EInvalidOperation("The window hook is in use already");
  if (!Method) throw EInvalidOperation("A window hook needs a method");
  if (!IsWindow(Wnd) || GetWindowThreadProcessId(Wnd, nullptr) != GetCurrentThreadId())
    throw EInvalidOperation("Only a window of the calling thread can be hooked");
  TChain* chain = ChainOf(Wnd);
  if (!chain) {
    auto made = std::make_unique<TChain>();
    made->Wnd = Wnd;
    if (!SetPropA(Wnd, kChainProp, made.get()))
      throw EOutOfResources("Cannot hook the window: " + SysErrorMessage(GetLastError()));
    made->Previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Wnd, GWLP_WNDPROC));
    SetLastError(0);
    if (!SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ChainProc)) &&
        GetLastError() != 0) {
      DWORD error = GetLastError();
      RemovePropA(Wnd, kChainProp);
      throw EOutOfResources("Cannot hook the window: " + SysErrorMessage(error));
    }
    chain = made.release();
  }
  auto* entry = new TEntry{chain, this, std::move(Method)};
  chain->Entries.insert(chain->Entries.begin(), entry);
  FEntry = entry;
}

void TWindowSubclass::Unhook() {
  TEntry* entry = FEntry;
  if (!entry) return;
  FEntry = nullptr;
  entry->Owner = nullptr;
  if (entry->Chain->Running == 0) Tidy(entry->Chain);
}

HWND TWindowSubclass::GetWindow() const { return FEntry ? FEntry->Chain->Wnd : nullptr; }

void TWindowSubclass::CallPrevious(TMessage& Message) {
  TFrame* frame = tFrame;
  if (!frame) throw EInvalidOperation("CallPrevious works only inside a window hook's method");
  auto& entries = frame->Chain->Entries;
  auto it = std::find(entries.begin(), entries.end(), frame->Entry);
  RunFrom(frame->Chain, size_t(it - entries.begin()) + 1, Message);
}
