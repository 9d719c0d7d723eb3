// What the screen shows: pixels read back from the display, and the parts of a window's caption
// found where the system's own hit test puts them.
#pragma once
#include <windows.h>

#include <vector>

namespace testsupport {

// Screen pixels of a rectangle, row by row, as 0x00RRGGBB.
inline std::vector<unsigned> ScreenPixels(const RECT& R) {
  const int w = R.right - R.left, h = R.bottom - R.top;
  if (w <= 0 || h <= 0) return {};
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, screen, R.left, R.top, SRCCOPY);
  GdiFlush();
  std::vector<unsigned> out(static_cast<const unsigned*>(bits), static_cast<const unsigned*>(bits) + w * h);
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  for (unsigned& p : out) p &= 0xFFFFFF;
  return out;
}

// The screen rectangle of a window's caption that answers the hit test with Code (HTCLOSE,
// HTSYSMENU, ...), found by probing the caption row and then that part's column; empty when
// no point of the row answers so. Works on another process's window too.
inline RECT CaptionPartRect(HWND Wnd, LRESULT Code) {
  RECT w;
  GetWindowRect(Wnd, &w);
  auto hit = [&](int x, int y) {
    DWORD_PTR r = 0;
    SendMessageTimeoutA(Wnd, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000, &r);
    return LRESULT(r) == Code;
  };
  RECT r{0, 0, 0, 0};
  const int row = w.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  for (int x = w.left; x < w.right; ++x) {
    if (!hit(x, row)) continue;
    if (r.right == 0) r.left = x;
    r.right = x + 1;
  }
  const int column = (r.left + r.right) / 2;
  for (int y = w.top; r.right && y < w.top + 2 * GetSystemMetrics(SM_CYCAPTION); ++y) {
    if (!hit(column, y)) continue;
    if (r.bottom == 0) r.top = y;
    r.bottom = y + 1;
  }
  return r;
}

}  // namespace testsupport
