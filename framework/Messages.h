// Window messages as the framework hands them to objects, and hidden utility windows. The
// lowest layer that knows windows: controls, forms and non-visual components all build on it.
#pragma once
#include <windows.h>

#include <functional>

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

using TWndMethod = std::function<void(TMessage& Message)>;

// A hidden top-level window whose messages go to Method. Method sets Message.Result and calls
// DefWindowProcA itself for what it does not handle. An exception escaping Method goes to
// Application->HandleException, never through the system's frames.
HWND AllocateHWnd(TWndMethod Method);
// The same as a message-only window: it gets no broadcasts and is no top-level window, and is
// cheaper to make; for windows that only receive their own timers and posted messages.
HWND AllocateMessageHWnd(TWndMethod Method);
void DeallocateHWnd(HWND Wnd);
