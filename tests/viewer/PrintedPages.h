// Pages printed on CUPS's PDF printer, read back as images with pdftoppm.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "framework/SysUtils.h"
#include "imaging/PGraphic.h"

namespace viewertest {

// The folder where the PDF printer puts its files (a Unix path), set by tools/test.
inline std::string PdfFolder() {
  const char* dir = getenv("PELMOR_PDF_DIR");
  return dir ? dir : "";
}

inline std::string WindowsPath(const std::string& UnixPath) { return "Z:" + StringReplaceAll(UnixPath, "/", "\\"); }

// Starts a program of the host. Wine neither waits for a host program nor passes its exit code
// on, so the caller waits for what it makes.
inline bool RunHost(std::string CommandLine) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return true;
}

// Waits until the file exists and its size stays the same for a moment (its writer is done).
inline bool WaitForFinishedFile(const std::function<std::string()>& Find, std::string& Found) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int64_t last = -1;
  int steady = 0;
  while (steady < 3) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Found = Find();
    const int64_t size = Found.empty() ? -1 : FileSizeOf(WindowsPath(Found));
    steady = size > 0 && size == last ? steady + 1 : 0;
    last = size;
  }
  return true;
}

// The PDF whose name holds Title (the printer may add to the name), or "".
inline std::string FindPdf(const std::string& Title) {
  WIN32_FIND_DATAA found{};
  HANDLE h = FindFirstFileA(WindowsPath(PdfFolder() + "/*" + Title + "*.pdf").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return "";
  FindClose(h);
  return PdfFolder() + "/" + found.cFileName;
}

// A job title that no other test run uses at the same time: runs under other Wine servers share
// the printer's folder, and their process ids repeat.
inline std::string JobTitle(const std::string& Tag) {
  static const std::string run = [] {
    char text[16];
    snprintf(text, sizeof text, "%08x", unsigned(std::random_device()()));
    return std::string(text);
  }();
  return "pelmorpage" + std::to_string(GetCurrentProcessId()) + "x" + run + Tag;
}

// Size in pixels of a page of Width x Height points read back at 30 dots per inch.
inline SIZE PageAt30Dpi(int Width, int Height) { return SIZE{LONG(Width * 30 / 72), LONG(Height * 30 / 72)}; }

// Controls of the system's print set-up dialog.
constexpr int kPrinterCombo = 0x470, kPaperSizeCombo = 0x471, kPortrait = 0x420, kLandscape = 0x421;

// Waits for the PDF of the job Title and turns its first page into an image at 30 dots per inch.
inline std::unique_ptr<TPixelGraphic> PrintedPage(const std::string& Title) {
  std::string pdf, ppm;
  if (!WaitForFinishedFile([&] { return FindPdf(Title); }, pdf)) return nullptr;
  const std::string out = "/tmp/" + Title;
  if (!RunHost("/usr/bin/pdftoppm -r 30 -f 1 -l 1 -singlefile \"" + pdf + "\" " + out)) return nullptr;
  if (!WaitForFinishedFile([&] { return FileExists(WindowsPath(out + ".ppm")) ? out + ".ppm" : ""; }, ppm))
    return nullptr;
  auto page = std::make_unique<TPixelGraphic>();
  page->LoadFromFile(WindowsPath(out + ".ppm"));
  DeleteFile(WindowsPath(out + ".ppm"));
  DeleteFile(WindowsPath(pdf));
  return page;
}

}  // namespace viewertest
