// Helpers of the TWAIN tests: the installed test source and its script, message boxes answered
// and recorded on a second thread, message pumping through the application's loop, small DIBs.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/Forms.h"
#include "framework/Graphics.h"
#include "support/dialog_driver.h"
#include "support/test_support.h"
#include "tests/twain/source/TestSource.h"

namespace twaintest {

// Where Wine's manager looks for a source of this program's width.
inline std::string InstalledSourcePath() {
  char dir[MAX_PATH] = {};
  GetWindowsDirectoryA(dir, MAX_PATH);
  return std::string(dir) + (sizeof(void*) == 8 ? "\\twain_64\\sane.ds" : "\\twain_32\\sane.ds");
}

// Puts the built test source (Built) where the manager looks, before anything in the process
// opens the manager: it reads its sources once per process.
inline void InstallTestSource(const std::string& Built) {
  const std::string target = InstalledSourcePath();
  CreateDirectoryA(target.substr(0, target.rfind('\\')).c_str(), nullptr);
  const std::string bytes = testsupport::ReadFileBytes(Built);
  ASSERT_FALSE(bytes.empty()) << "test source not built: " << Built;
  // The same bytes may be in place (and loaded by another run): copy only what changed.
  if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES && testsupport::ReadFileBytes(target) == bytes)
    return;
  ASSERT_TRUE(CopyFileA(Built.c_str(), target.c_str(), FALSE)) << "cannot install " << target << ": " << GetLastError();
}

// The test source as the manager loads it: the same module, so the script set here is the one
// the manager's calls meet.
class Source {
public:
  explicit Source(const std::string& Path = InstalledSourcePath()) {
    module_ = LoadLibraryA(Path.c_str());
    if (!module_) return;
    setScript_ = reinterpret_cast<TestSourceSetScriptProc>(
        reinterpret_cast<void*>(GetProcAddress(module_, "TestSourceSetScript")));
    addImage_ = reinterpret_cast<TestSourceAddImageProc>(
        reinterpret_cast<void*>(GetProcAddress(module_, "TestSourceAddImage")));
    log_ = reinterpret_cast<TestSourceLogProc>(
        reinterpret_cast<void*>(GetProcAddress(module_, "TestSourceLog")));
  }
  ~Source() {
    if (module_) FreeLibrary(module_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  bool Loaded() const { return setScript_ && addImage_ && log_; }
  void Script(const TestScript& S) { setScript_(&S); }
  void AddImage(const std::string& Dib) { addImage_(Dib.data(), Dib.size()); }
  std::vector<std::string> Log() const {
    std::string text(size_t(log_(nullptr, 0)), '\0');
    log_(text.data(), int(text.size()));
    std::vector<std::string> lines;
    std::istringstream in(text.c_str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The log lines that start with Prefix.
  std::vector<std::string> Log(const std::string& Prefix) const {
    std::vector<std::string> out;
    for (auto& l : Log())
      if (l.rfind(Prefix, 0) == 0) out.push_back(l);
    return out;
  }

private:
  HMODULE module_ = nullptr;
  TestSourceSetScriptProc setScript_ = nullptr;
  TestSourceAddImageProc addImage_ = nullptr;
  TestSourceLogProc log_ = nullptr;
};

// Answers every message box of the test thread with OK and keeps "caption|text" of each.
class BoxWatcher {
public:
  BoxWatcher() : thread_(GetCurrentThreadId()), worker_([this] { Run(); }) {}
  ~BoxWatcher() {
    stop_ = true;
    worker_.join();
  }
  std::vector<std::string> Boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }

private:
  void Run() {
    std::vector<HWND> seen;
    while (!stop_) {
      for (HWND w : testsupport::ThreadDialogs(thread_)) {
        if (std::find(seen.begin(), seen.end(), w) == seen.end()) {
          seen.push_back(w);
          HWND text = GetDlgItem(w, 0xFFFF);
          std::lock_guard<std::mutex> lock(mutex_);
          boxes_.push_back(testsupport::WindowText(w) + "|" +
                           (text ? testsupport::WindowText(text) : std::string()));
        }
        PostMessageA(w, WM_COMMAND, IDOK, 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }

  DWORD thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> boxes_;
  std::thread worker_;
};

// Presses a button of the test source's own window (as its click would: BN_CLICKED to the
// window); Id is IDOK for Scan, IDCANCEL for Close. False when the window is not up.
inline bool PressSourceButton(int Id) {
  HWND w = FindWindowA(TEST_SOURCE_UI_CLASS, nullptr);
  if (!w || !IsWindowVisible(w)) return false;
  return PostMessageA(w, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), LPARAM(GetDlgItem(w, Id)));
}

// Runs the application's loop (with its message hook) until Cond holds or TimeoutMs passes.
inline bool PumpUntil(const std::function<bool()>& Cond, unsigned TimeoutMs = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Application->ProcessMessages();
    Sleep(5);
  }
  return true;
}

inline void PumpFor(unsigned Ms) {
  PumpUntil([] { return false; }, Ms);
}

// ---- DIBs written in a few bytes ----

inline std::string Bytes(const void* P, size_t N) { return std::string(static_cast<const char*>(P), N); }

inline BITMAPINFOHEADER InfoHeader(int Width, int Height, int Bits, DWORD Compression = BI_RGB,
                                   DWORD ClrUsed = 0) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = Width;
  h.biHeight = Height;
  h.biPlanes = 1;
  h.biBitCount = WORD(Bits);
  h.biCompression = Compression;
  h.biClrUsed = ClrUsed;
  return h;
}

// A packed DIB with a 40-byte header: Width x Height at Bits, the colour table, then Rows (bottom
// row first, each padded to 4 bytes by the caller).
inline std::string InfoDib(int Width, int Height, int Bits, const std::vector<RGBQUAD>& Colors,
                           const std::string& Rows, DWORD ClrUsed = 0) {
  BITMAPINFOHEADER h = InfoHeader(Width, Height, Bits, BI_RGB, ClrUsed);
  std::string dib = Bytes(&h, sizeof h);
  for (const RGBQUAD& q : Colors) dib += Bytes(&q, sizeof q);
  return dib + Rows;
}

// The pixel at X, Y (from the top) of a 24-bit bitmap's rows as 0xRRGGBB.
inline unsigned Pixel24(TBitmap* Bitmap, int X, int Y) {
  const auto* row = static_cast<const BYTE*>(Bitmap->ScanLine(Y));
  int bpp = Bitmap->GetPixelFormat() == pf32bit ? 4 : 3;
  const BYTE* p = row + X * bpp;
  return unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
}

}  // namespace twaintest
