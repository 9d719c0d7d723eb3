// What the benchmarks of the programs share: the shipped programs and the reference programs are
// started as processes on the same Wine server and display, driven through their windows, and
// watched from outside: a window's pixels are read from the screen, as a user sees them.
#pragma once
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_driver.h"

// The photographs bench/make-photos made: its folder, as this program sees it.
inline std::string PhotoDir(int Argc, char** Argv) {
  if (Argc > 1) return Argv[1];
  const char* cache = std::getenv("PELMOR_CACHE");
  const char* home = std::getenv("HOME");
  std::string dir = cache ? cache : std::string(home ? home : "") + "/.cache/pelmor";
  for (char& c : dir)
    if (c == '/') c = '\\';
  return "Z:" + dir + "\\bench-photos";
}

inline bool FileExists(const std::string& Path) { return GetFileAttributesA(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Calls Use with the 32-bit pixels the screen shows in the client area of W (top row first) and
// its size; false when the window has no area.
template <class F>
bool WithScreenPixels(HWND W, F&& Use) {
  RECT r{};
  if (!W || !GetClientRect(W, &r) || r.right <= 0 || r.bottom <= 0) return false;
  POINT origin{0, 0};
  ClientToScreen(W, &origin);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), r.right, -r.bottom, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, r.right, r.bottom, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  Use(static_cast<const uint32_t*>(bits), int(r.right), int(r.bottom));
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return true;
}

// Whether W shows a photograph: a grid of samples over its client area holds many colours (an
// empty or erased window holds a few).
inline bool ShowsPhoto(HWND W) {
  bool photo = false;
  WithScreenPixels(W, [&](const uint32_t* Px, int Width, int Height) {
    std::vector<uint32_t> seen;
    for (int y = Height / 16; y < Height && seen.size() < 64; y += std::max(Height / 8, 1))
      for (int x = Width / 16; x < Width && seen.size() < 64; x += std::max(Width / 8, 1)) {
        const uint32_t c = Px[size_t(y) * size_t(Width) + size_t(x)] & 0xFFFFFF;
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
      }
    photo = seen.size() >= 32;
  });
  return photo;
}

// A hash of what the screen shows in the client area of W (FNV-1a over the 32-bit pixels), or 0
// when the window has no area.
inline uint64_t ScreenHash(HWND W) {
  uint64_t h = 0;
  WithScreenPixels(W, [&](const uint32_t* Px, int Width, int Height) {
    h = 1469598103934665603ull;
    for (size_t i = 0; i < size_t(Width) * size_t(Height); ++i) h = (h ^ (Px[i] & 0xFFFFFF)) * 1099511628211ull;
  });
  return h;
}

// Polls the screen every 2 ms until W shows Want; the milliseconds since T0, or -1 after Ms.
inline double WaitForPixels(HWND W, uint64_t Want, std::chrono::steady_clock::time_point T0, unsigned Ms = 30000) {
  while (ScreenHash(W) != Want) {
    if (std::chrono::steady_clock::now() - T0 > std::chrono::milliseconds(Ms)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
}

// What W shows once it has stopped changing for Quiet ms (the end of a warm-up run).
inline uint64_t SettledPixels(HWND W, unsigned Quiet = 1000, unsigned Ms = 60000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  uint64_t last = ScreenHash(W);
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t now = ScreenHash(W);
    if (now != last) {
      last = now;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(Quiet)) {
      return now;
    }
  }
  return last;
}

// From CreateProcess to a visible top-level window of the process whose caption starts with
// Caption; the program is then closed by that window and waited for.
inline double StartToMainWindow(const std::string& Exe, const std::string& Caption) {
  const auto t0 = std::chrono::steady_clock::now();
  testsupport::Program program(Exe, "");
  if (!program.Started()) return -1;
  HWND main = nullptr;
  while (!(main = testsupport::MainWindowOf(program.Id(), Caption))) {
    if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(60)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  PostMessageA(main, WM_CLOSE, 0, 0);
  program.WaitEnd(20000);
  return ms;
}

// Clicks a window at a point of its client area, as a mouse does.
inline void Click(HWND W, int X, int Y) {
  PostMessageA(W, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
  PostMessageA(W, WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
}
