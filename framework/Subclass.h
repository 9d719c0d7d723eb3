// Subclassing of windows the framework did not create (an MDI client, a foreign control, a
// form's window seen from a component): a method of ours sees the window's messages first.
#pragma once
#include <windows.h>

#include "framework/Messages.h"

// One hook on one window. Any number of hooks may sit on a window, next to procedures that
// others put there with SetWindowLongPtr, and they may be taken off in any order: the window's
// old procedure comes back only when nothing was put above ours; otherwise our procedure stays
// and passes messages through until WM_NCDESTROY. Every message reaches the hook's method,
// WM_NCDESTROY included, after which the hook is off by itself. Use it on the thread that owns
// the window. The window procedure is plain code: no executable data is made per hook.
class TWindowSubclass {
public:
  TWindowSubclass() = default;
  ~TWindowSubclass();  // unhooks
  TWindowSubclass(const TWindowSubclass&) = delete;
  TWindowSubclass& operator=(const TWindowSubclass&) = delete;

  // Puts Method in front of Wnd's procedure. Method sets Message.Result for what it takes and
  // passes the rest on with CallPrevious. Hooks added later run first (when someone else's
  // procedure came in between, theirs runs before all of ours). An exception escaping Method
  // goes to Application->HandleException. Raises EInvalidOperation when this object is hooked
  // already or Wnd is no window of the calling thread.
  void Hook(HWND Wnd, TWndMethod Method);
  // Takes the method off; a no-op when not hooked. Safe inside the method itself, and also
  // after the window is gone.
  void Unhook();
  bool GetHooked() const { return FEntry != nullptr; }
  HWND GetWindow() const;

  // Inside a hook's method: hands Message to what lies below that hook (the next hook, or the
  // window's own procedure) and stores its answer in Message.Result. Static, so a method may
  // still pass the message on after it unhooked or freed its owner.
  static void CallPrevious(TMessage& Message);

  struct TEntry;  // the hook's place in the window's chain

private:
  TEntry* FEntry = nullptr;
};
