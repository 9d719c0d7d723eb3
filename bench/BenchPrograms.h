// What the benchmarks of the programs share: the shipped programs and the reference programs are
// started as processes on the same Wine server and display, driven through their windows, and
// watched from outside: a window's pixels are read from the screen, as a user sees them.
#pragma once
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchCommon.h"
#include "framework/Registry.h"
#include "tests/support/program_driver.h"

inline bool FileExists(const std::string& Path) { return GetFileAttributesA(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whether W shows a photograph: a grid of samples over its client area holds many colours (an
// empty or erased window holds a few). Only the sampled rows are read, so that polling costs the
// program being timed next to nothing.
inline bool ShowsPhoto(HWND W) {
  RECT r{};
  if (!GetClientRect(W, &r) || r.bottom <= 0) return false;
  std::vector<uint32_t> seen;
  for (int y = r.bottom / 16; y < r.bottom && seen.size() < 64; y += std::max(int(r.bottom) / 8, 1))
    testsupport::WithScreenPixels(W, [&](const uint32_t* Px, int Width, int) {
      for (int x = Width / 16; x < Width && seen.size() < 64; x += std::max(Width / 8, 1)) {
        const uint32_t c = Px[x] & 0xFFFFFF;
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
      }
    }, y, 1);
  return seen.size() >= 32;
}

// What the screen shows in the client area of W: a hash (FNV-1a over the 32-bit pixels) of the
// whole, 0 when the window has no area, and of a few rows spread over it. Shots are equal when
// their wholes are.
constexpr int ShotRows = 8;
struct TShot {
  uint64_t Whole = 0;
  std::array<uint64_t, ShotRows> Rows{};
  bool operator==(const TShot& Other) const { return Whole == Other.Whole; }
};

inline int ShotRow(int Height, int K) { return Height * (2 * K + 1) / (2 * ShotRows); }

inline uint64_t PixelHash(const uint32_t* Px, size_t Count) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < Count; ++i) h = (h ^ (Px[i] & 0xFFFFFF)) * 1099511628211ull;
  return h;
}

inline TShot ScreenShot(HWND W) {
  TShot shot;
  testsupport::WithScreenPixels(W, [&](const uint32_t* Px, int Width, int Height) {
    shot.Whole = PixelHash(Px, size_t(Width) * size_t(Height));
    for (int k = 0; k < ShotRows; ++k) shot.Rows[size_t(k)] = PixelHash(Px + size_t(ShotRow(Height, k)) * size_t(Width), size_t(Width));
  });
  return shot;
}

// Whether the screen shows Want's rows in W: a window's whole area takes tens of ms to read
// under Wine, a row a fraction of one.
inline bool ShowsRowsOf(HWND W, const TShot& Want) {
  RECT r{};
  if (!GetClientRect(W, &r) || r.bottom <= 0) return false;
  for (int k = 0; k < ShotRows; ++k) {
    uint64_t h = 0;
    testsupport::WithScreenPixels(W, [&](const uint32_t* Px, int Width, int) { h = PixelHash(Px, size_t(Width)); },
                                  ShotRow(r.bottom, k), 1);
    if (h != Want.Rows[size_t(k)]) return false;
  }
  return true;
}

// Polls the screen every 2 ms until W shows Want; the milliseconds since T0, or -1 after Ms. The
// clock stops when Want's rows are on screen, and counts once the whole area is found right.
inline double WaitForPixels(HWND W, const TShot& Want, std::chrono::steady_clock::time_point T0, unsigned Ms = 30000) {
  for (;;) {
    if (ShowsRowsOf(W, Want)) {
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
      if (ScreenShot(W) == Want) return ms;
    }
    if (std::chrono::steady_clock::now() - T0 > std::chrono::milliseconds(Ms)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// What W shows once it has stopped changing for Quiet ms (the end of a warm-up run).
inline TShot SettledPixels(HWND W, unsigned Quiet = 1000, unsigned Ms = 60000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  TShot last = ScreenShot(W);
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const TShot now = ScreenShot(W);
    if (!(now == last)) {
      last = now;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(Quiet)) {
      return now;
    }
  }
  return last;
}

// What W shows after it has changed from Old and then settled: a slow load shows nothing new for
// a while, which is no picture settling.
inline TShot ChangedAndSettled(HWND W, const TShot& Old, unsigned Ms = 60000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (ScreenShot(W) == Old && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return SettledPixels(W, 1500);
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

// Program start against the minimal window of bench/ref_window, in turns.
inline TTurns StartTurns(int Pairs, const std::string& Exe, const std::string& Caption) {
  return InTurns(
      Pairs, [&] { return StartToMainWindow(Exe, Caption); },
      [] { return StartToMainWindow(REF_WINDOW_EXE, "RefWindow"); });
}

// The folder the browser shows at its next start, in report view with the files the benches use.
inline void SetBrowserFolder(const std::string& Dir) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey("\\SOFTWARE\\Pelmora\\Tandrel", true);
  reg.WriteString("LastDir", Dir);
  reg.WriteString("ViewStyle", "vsReport");
  reg.WriteString("FilterText", "*.jpg");
}

// A bench's main: its failures end it with a message instead of an unhandled exception.
template <class F>
int RunBench(F&& Run) {
  try {
    return Run();
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    return 1;
  }
}

// Clicks a window at a point of its client area, as a mouse does.
inline void Click(HWND W, int X, int Y) {
  PostMessageA(W, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
  PostMessageA(W, WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
}
