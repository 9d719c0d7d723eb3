// The viewer: opening a 6000 x 4000 JPEG in a document window until its first paint, beside a
// bare libjpeg decode of the same file in the same run; and the time from starting Pelmor.exe to
// its main window shown.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/BenchCommon.h"
#include "framework/Forms.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "gif/GIFImage.h"
#include "gif/pggif.h"
#include "viewer/MDIEdit.h"
#include "viewer/MDIFrame.h"
#include "viewer/Pref.h"
#include "viewer/ViewerSettings.h"
#include "framework/FormsVisual.h"

namespace {

// The clock stops in the first paint that shows the image. Work the window queues for after that
// paint (the shell's recent documents) and closing the window are not part of the time.
double OpenUntilPainted(const std::string& Path) {
  const auto t0 = std::chrono::steady_clock::now();
  TEditForm* d = FrameForm->NewDocument();
  bool painted = false;
  std::chrono::steady_clock::time_point t2;
  d->Image1->OnPaint = [&](TObject*) {
    if (painted || d->Image1->GetImageWidth() <= 0) return;
    painted = true;
    t2 = std::chrono::steady_clock::now();
  };
  d->Open(Path);
  const auto t1 = std::chrono::steady_clock::now();
  while (!painted) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    Pump();
  }
  const auto t3 = std::chrono::steady_clock::now();
  d->Image1->OnPaint = nullptr;
  d->SetModified(false);
  d->Release();
  Pump();
  auto ms = [](auto From, auto To) { return std::chrono::duration<double, std::milli>(To - From).count(); };
  if (getenv("PELMOR_BENCH_DETAIL"))
    std::printf("  open %.0f ms, then paint %.0f ms; untimed: the rest of that pump %.0f ms, close %.0f ms\n",
                ms(t0, t1), ms(t1, t2), ms(t2, t3), ms(t3, std::chrono::steady_clock::now()));
  return ms(t0, t2);
}

// Best of three opens, each timed by OpenUntilPainted itself.
double BestOpen(const std::string& Path) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) best = std::min(best, OpenUntilPainted(Path));
  return best;
}

struct FindMain {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindMainWindow(HWND W, LPARAM P) {
  auto* f = reinterpret_cast<FindMain*>(P);
  DWORD pid = 0;
  GetWindowThreadProcessId(W, &pid);
  if (pid == f->pid && IsWindowVisible(W)) {
    f->found = W;
    return FALSE;
  }
  return TRUE;
}

// From CreateProcess to the program's main window visible; the program is then closed.
double StartToMainWindow(const std::string& Exe) {
  std::string line = "\"" + Exe + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const auto t0 = std::chrono::steady_clock::now();
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  FindMain f{pi.dwProcessId, nullptr};
  while (!f.found && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30)) {
    EnumWindows(FindMainWindow, LPARAM(&f));
    if (!f.found) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (f.found) PostMessageA(f.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return f.found ? ms : -1;
}

}  // namespace

int main() {
  PGraphicInitialization();
  GIFImageInitialization();
  pggifInitialization();
  PGDefaultReadWarningAction = pgwaIgnore;
  ViewerRegistryKey = "SOFTWARE\\PelmoraBench\\";
  ViewerSemaphoreName = "PelmoraBench";
  Application->Initialize();
  CreateViewerForms();
  FrameForm->SetWindowState(wsMaximized);
  FrameForm->Show();
  Pump();

  const std::string path = GetTempPath() + "pelmor-bench-6000x4000.jpg";
  Photo(6000, 4000)->SaveToFile(path);
  const double bare = BestMs(3, [&] { BareDecode(path); });
  const double library = BestMs(3, [&] {
    TPixelGraphic g;
    g.LoadFromFile(path);
  });
  if (getenv("PELMOR_BENCH_DETAIL")) {
    TEditForm* d = FrameForm->NewDocument();
    std::printf("  view control load %.0f ms\n", BestMs(3, [&] { d->Image1->LoadFromFile(path); }));
    std::printf("  view control load hidden %.0f ms\n", BestMs(3, [&] { d->Image1->Hide(); d->Image1->LoadFromFile(path); }));
    d->Image1->Show();
    d->Release();
    std::printf("  new window %.0f ms\n", BestMs(3, [&] { FrameForm->NewDocument()->Release(); }));
    PrefFrm->CheckBox4->SetChecked(false);
    std::printf("  without recent documents: %.0f ms\n", BestOpen(path));
    PrefFrm->CheckBox4->SetChecked(true);
  }
  const double window = BestMs(3, [&] { FrameForm->NewDocument()->Release(); Pump(); });
  const double viewer = BestOpen(path);
  std::printf("6000x4000 JPEG: bare libjpeg decode %.0f ms, library load %.0f ms, empty document window %.0f ms, "
              "viewer open until first paint %.0f ms (%.2fx the bare decode)\n",
              bare, library, window, viewer, viewer / bare);
  DeleteFile(path);

  const double start = BestMs(3, [&] { StartToMainWindow(PELMOR_EXE); });
  std::printf("Pelmor.exe start to main window shown: %.0f ms (best of 3)\n", start);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.DeleteKey("\\" + ViewerRegistryKey);
  return 0;
}
