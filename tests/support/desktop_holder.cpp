// Holds Wine's desktop for a whole test run. Wine ends its desktop process about a second after the
// last program of the desktop ends; a test program that starts while it ends gets no window at all.
// This program keeps a hidden window until it is ended, and says "ready" once the desktop is up.
#include <windows.h>

#include <cstdio>

int main() {
  HWND wnd = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "Pelmor desktop holder", WS_POPUP, 0, 0, 0, 0, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!wnd) {
    std::printf("no window: error %lu\n", GetLastError());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
