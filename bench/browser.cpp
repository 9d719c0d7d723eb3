// The browser as a user meets it, driven from outside through its windows:
//   browser-step   Next (toolbar) until the preview on screen shows the next 4000 x 3000 JPEG,
//                  against a bare libjpeg decode of that file with the preview's decoder settings
//                  (whole size, the library's default DCT, blue-green-red rows).
//   browser-start  process start to the main window shown, against the minimal Win32 window of
//                  bench/ref_window.
// The photographs come from bench/make-photos. Run: tools/wine-run build/<arch>/bench/browser.exe [DIR]
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchCommon.h"
#include "bench/BenchPrograms.h"
#include "framework/Registry.h"

namespace {

constexpr int Pairs = 7;
constexpr int NextButtonX = 149, PreviousButtonX = 124;  // buttons 25 pixels wide from X = 4

struct TBrowser {
  testsupport::Program Process;
  HWND Frame = nullptr, List = nullptr, Preview = nullptr, Toolbar = nullptr;
  explicit TBrowser(const std::string& Exe) : Process(Exe, "") {
    testsupport::WaitFor([&] { return (Frame = testsupport::MainWindowOf(Process.Id(), "Tandrel")) != nullptr; }, 60000);
    auto child = [&](const char* Class) {
      auto all = testsupport::ChildWindowsOfClass(Frame, Class);
      return all.empty() ? nullptr : all.front();
    };
    List = child("TSCShellList");
    Preview = child("TPGImage");
    Toolbar = child("TFmToolbar");
  }
  int Count() { return int(SendMessageA(List, LVM_GETITEMCOUNT, 0, 0)); }
  ~TBrowser() {
    if (Frame) PostMessageA(Frame, WM_CLOSE, 0, 0);
    Process.WaitEnd(20000);
  }
};

int Run(const std::string& Photos) {
  const std::string dir = Photos + "\\browse";
  std::vector<std::string> files;
  for (int i = 1; i <= 6; ++i) files.push_back(dir + "\\photo-" + std::to_string(i) + ".jpg");
  for (const auto& f : files)
    if (!FileExists(f)) {
      std::printf("no %s: run bench/make-photos first\n", f.c_str());
      return 1;
    }
  SetBrowserFolder(dir);

  std::vector<double> stepMs, bareMs, warmMs;
  std::vector<uint8_t> warm;
  {
    TBrowser b(TANDRE_EXE);
    if (!b.Frame || !b.List || !b.Preview || !b.Toolbar) {
      std::printf("the browser's windows were not found\n");
      return 1;
    }
    ShowWindow(b.Frame, SW_MAXIMIZE);
    testsupport::WaitFor([&] { return b.Count() == int(files.size()); }, 20000);
    // A first round learns what the preview shows for each file once settled: back to the
    // first file, then Next until the picture stops changing.
    auto back = [&] {
      for (size_t k = 0; k < files.size(); ++k) {
        Click(b.Toolbar, PreviousButtonX, 16);
        SettledPixels(b.Preview, 300);
      }
    };
    back();
    std::vector<TShot> shown{SettledPixels(b.Preview, 3000)};
    for (size_t i = 1; i < files.size(); ++i) {
      Click(b.Toolbar, NextButtonX, 16);
      shown.push_back(ChangedAndSettled(b.Preview, shown.back()));
      if (shown[i] == shown[i - 1]) {
        std::printf("Next did not change the preview at file %zu\n", i + 1);
        return 1;
      }
    }
    // Turns: Next until the next file's pixels are on screen, then a bare decode of that file.
    size_t at = files.size() - 1;
    for (int pair = 0; pair < Pairs; ++pair) {
      if (at == files.size() - 1) {
        back();
        if (WaitForPixels(b.Preview, shown[0], std::chrono::steady_clock::now()) < 0) return 1;
        at = 0;
      }
      const auto t0 = std::chrono::steady_clock::now();
      Click(b.Toolbar, NextButtonX, 16);
      const double ms = WaitForPixels(b.Preview, shown[at + 1], t0);
      if (ms < 0) {
        std::printf("the preview did not show %s\n", files[at + 1].c_str());
        return 1;
      }
      stepMs.push_back(ms);
      const auto t1 = std::chrono::steady_clock::now();
      BareDecode(files[at + 1]);
      bareMs.push_back(MsSince(t1));
      // For the record: the preview reads each picture into the last one's memory.
      const auto t2 = std::chrono::steady_clock::now();
      BareDecode(files[at + 1], &warm);
      warmMs.push_back(MsSince(t2));
      ++at;
    }
  }
  TTurns step{stepMs, bareMs};

  const TTurns start = StartTurns(Pairs, TANDRE_EXE, "Tandrel");

  step.Print("browser-step", "Next until painted", "bare decode");
  TTurns{stepMs, warmMs}.Print("  (not a goal) browser-step against a bare decode into the last picture's memory",
                                "Next until painted", "warm bare decode");
  start.Print("browser-start", "Tandre.exe start", "minimal window start");
  PrintRatioLines({{"browser-step", step.MedianRatio()}, {"browser-start", start.MedianRatio()}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return RunBench([&] { return Run(PhotoDir(argc, argv)); });
}
