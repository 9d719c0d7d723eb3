// Shared plumbing of the dockable toolbars: one set of thread hooks (call-window-procedure, CBT,
// get-message) whose events fan out to registered callbacks, a list sort with a compare
// callback, and whether the application is active.
#pragma once
#include <windows.h>

#include "framework/Classes.h"

enum ToolHookKind { hkActivateApp, hkWindowPosChanged, hkDestroyWindow, hkMouseMove };
using ToolHookKinds = TSet<ToolHookKind>;
// What Wnd, WParam and LParam hold depends on the kind: the message's window and parameters
// for hkActivateApp, hkWindowPosChanged (LParam: the WINDOWPOS) and hkMouseMove; the window
// being destroyed for hkDestroyWindow.
using ToolHookCallback = void (*)(ToolHookKind Kind, HWND Wnd, WPARAM WParam, LPARAM LParam);

// Registers Callback for Kinds (a second registration only counts up; the kinds stay those of
// the first) and, unless NoHooks, takes the hooks the registration's kinds need.
void InstallToolHooks(ToolHookCallback Callback, ToolHookKinds Kinds, bool NoHooks);
// Drops one registration of Callback and gives back the hooks that registration took.
void RemoveToolHooks(ToolHookCallback Callback);

using TListSortCompareData = int (*)(void* Item1, void* Item2, void* Data);
// Sorts List in place (quicksort; equal items may change order).
void SortListWith(TList* List, TListSortCompareData Compare, void* Data);

// A window of the calling thread is active.
bool ApplicationIsActive();

// State of the hook table and registry, for tests: entries 0..2 are call-window-procedure, CBT
// and get-message.
namespace toolhooks {
int UseCount(int Entry);
HHOOK Handle(int Entry);
// Records in the registry (0 when it does not exist).
int RegistrationCount();
}  // namespace toolhooks
