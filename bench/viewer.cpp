// The viewer as a user meets it, driven from outside through its windows:
//   viewer-open   OK in the Open dialog on a 6000 x 4000 (24-megapixel) JPEG until the document
//                 window shows the picture on screen, against a bare libjpeg decode of the file
//                 (whole size, the library's default DCT, blue-green-red rows).
//   viewer-start  process start to the main window shown, against the minimal Win32 window of
//                 bench/ref_window.
// The photograph comes from bench/make-photos. Run: tools/wine-run build/<arch>/bench/viewer.exe [DIR]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchCommon.h"
#include "bench/BenchPrograms.h"

namespace {

constexpr int Pairs = 7;

struct FindDialog {
  DWORD Pid;
  HWND Found;
};

BOOL CALLBACK FindOpenDialog(HWND W, LPARAM P) {
  auto* f = reinterpret_cast<FindDialog*>(P);
  DWORD pid = 0;
  GetWindowThreadProcessId(W, &pid);
  if (pid == f->Pid && IsWindowVisible(W) && testsupport::WindowClass(W) == "#32770") {
    f->Found = W;
    return FALSE;
  }
  return TRUE;
}

HWND OpenDialogOf(DWORD Pid) {
  FindDialog f{Pid, nullptr};
  EnumWindows(FindOpenDialog, LPARAM(&f));
  return f.Found;
}

struct TViewer {
  testsupport::Program Process;
  HWND Frame = nullptr, Toolbar = nullptr, Client = nullptr;
  int OpenX = 0;  // where on the toolbar the Open button answers
  TViewer() : Process(PELMOR_EXE, "") {
    testsupport::WaitFor([&] { return (Frame = testsupport::MainWindowOf(Process.Id(), "Pelmora")) != nullptr; }, 60000);
    auto bars = testsupport::ChildWindowsOfClass(Frame, "TToolbarEx");
    Toolbar = bars.empty() ? nullptr : bars.front();
    Client = FindWindowExA(Frame, nullptr, "MDIClient", nullptr);
  }
  ~TViewer() {
    if (Frame) PostMessageA(Frame, WM_CLOSE, 0, 0);
    if (!Process.WaitEnd(20000)) std::printf("(the viewer did not end)\n");
  }
  // The Open dialog through the toolbar's first button; the first call finds the button.
  HWND ShowOpenDialog() {
    for (int x : OpenX ? std::vector<int>{OpenX} : std::vector<int>{19, 15, 23, 11, 27, 31}) {
      Click(Toolbar, x, 11);
      HWND dialog = nullptr;
      if (testsupport::WaitFor([&] { return (dialog = OpenDialogOf(Process.Id())) != nullptr; }, 5000)) {
        OpenX = x;
        return dialog;
      }
    }
    return nullptr;
  }
  // Types the name into the dialog; answers the OK button's click, which the caller posts.
  static HWND TypeName(HWND Dialog, const std::string& Path) {
    HWND name = GetDlgItem(Dialog, 0x47C);  // the file name combo box
    if (!name) name = GetDlgItem(Dialog, 0x480);
    SendMessageA(name, WM_SETTEXT, 0, LPARAM(Path.c_str()));
    return GetDlgItem(Dialog, IDOK);
  }
  HWND Document() { return Client ? GetWindow(Client, GW_CHILD) : nullptr; }
  HWND Picture() {
    HWND doc = Document();
    auto images = doc ? testsupport::ChildWindowsOfClass(doc, "TPGImage") : std::vector<HWND>{};
    return images.empty() ? nullptr : images.front();
  }
  void CloseDocument() {
    if (HWND doc = Document()) PostMessageA(doc, WM_CLOSE, 0, 0);
    testsupport::WaitFor([&] { return Document() == nullptr; }, 20000);
  }
};

// From OK in the Open dialog until the document window shows the photograph on screen.
double OpenUntilShown(TViewer& V, const std::string& Path) {
  HWND dialog = V.ShowOpenDialog();
  if (!dialog) return -1;
  HWND ok = TViewer::TypeName(dialog, Path);
  const auto t0 = std::chrono::steady_clock::now();
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(ok));
  while (!ShowsPhoto(V.Picture())) {
    if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(30)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double ms = MsSince(t0);
  V.CloseDocument();
  return ms;
}

int Run(const std::string& Photos) {
  const std::string file = Photos + "\\photo-24mp.jpg";
  if (!FileExists(file)) {
    std::printf("no %s: run bench/make-photos first\n", file.c_str());
    return 1;
  }
  std::vector<double> openMs, bareMs;
  {
    TViewer v;
    if (!v.Frame || !v.Toolbar || !v.Client) {
      std::printf("the viewer's windows were not found\n");
      return 1;
    }
    ShowWindow(v.Frame, SW_MAXIMIZE);
    // A first open, untimed, brings the file and the program's code into memory.
    if (OpenUntilShown(v, file) < 0) {
      std::printf("the viewer did not show %s\n", file.c_str());
      return 1;
    }
    for (int pair = 0; pair < Pairs; ++pair) {
      const double ms = OpenUntilShown(v, file);
      if (ms < 0) {
        std::printf("the viewer did not show the picture again\n");
        return 1;
      }
      openMs.push_back(ms);
      const auto t1 = std::chrono::steady_clock::now();
      BareDecode(file);
      bareMs.push_back(MsSince(t1));
    }
  }
  TTurns open{openMs, bareMs};
  const TTurns start = InTurns(
      Pairs, [] { return StartToMainWindow(PELMOR_EXE, "Pelmora"); },
      [] { return StartToMainWindow(REF_WINDOW_EXE, "RefWindow"); });
  open.Print("viewer-open", "open until painted", "bare decode");
  start.Print("viewer-start", "Pelmor.exe start", "minimal window start");
  PrintRatioLines({{"viewer-open", open.MedianRatio()}, {"viewer-start", start.MedianRatio()}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(PhotoDir(argc, argv));
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    return 1;
  }
}
