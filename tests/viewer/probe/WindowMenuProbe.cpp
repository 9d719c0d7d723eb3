// A hook library the viewer's program tests put into the running viewer: menus belong to their
// process here, so the entries of its Window menu are read inside it. On the probe message sent
// to the main window, the entries go, one per line, into the shared memory
// "PelmorTest.WindowMenu.<process id>" the test has made.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kSize = 65536;

// The Window menu of the menu bar: the entry named "Window" (ampersands aside).
HMENU WindowMenuOf(HWND Frame) {
  HMENU bar = GetMenu(Frame);
  for (int i = 0, n = bar ? GetMenuItemCount(bar) : 0; i < n; ++i) {
    char text[256] = {};
    GetMenuStringA(bar, UINT(i), text, sizeof text, MF_BYPOSITION);
    char plain[256] = {};
    for (char *from = text, *to = plain; *from; ++from)
      if (*from != '&') *to++ = *from;
    if (std::strcmp(plain, "Window") == 0) return GetSubMenu(bar, i);
  }
  return nullptr;
}

void WriteEntries(HWND Frame) {
  char name[64];
  std::snprintf(name, sizeof name, "PelmorTest.WindowMenu.%lu", GetCurrentProcessId());
  HANDLE map = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
  if (!map) return;
  if (auto* out = static_cast<char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, kSize))) {
    DWORD used = 0;
    HMENU menu = WindowMenuOf(Frame);
    for (int i = 0, n = menu ? GetMenuItemCount(menu) : 0; i < n; ++i) {
      char text[1024] = {};
      GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
      const DWORD len = DWORD(std::strlen(text));
      if (used + len + 2 > kSize) break;
      std::memcpy(out + used, text, len);
      used += len;
      out[used++] = '\n';
    }
    out[used] = 0;
    UnmapViewOfFile(out);
  }
  CloseHandle(map);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK WindowMenuProbe(int Code, WPARAM WParam, LPARAM LParam) {
  static const UINT probe = RegisterWindowMessageA("PelmorTest.WindowMenu");
  if (Code == HC_ACTION) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(LParam);
    if (sent->message == probe) WriteEntries(sent->hwnd);
  }
  return CallNextHookEx(nullptr, Code, WParam, LParam);
}
