// The browser: stepping to the next 4000 x 3000 (12-megapixel) JPEG until its preview is painted,
// beside a bare libjpeg decode of the same file in the same run.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "bench/BenchCommon.h"
#include "browser/MainFrm.h"
#include "framework/Forms.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "gif/GIFImage.h"
#include "gif/pggif.h"
#include "shell/SCShellControls.h"
#include "framework/FormsVisual.h"

int main() {
  PGraphicInitialization();
  GIFImageInitialization();
  pggifInitialization();
  PGDefaultReadWarningAction = pgwaIgnore;
  TandrelRegistryKey = "SOFTWARE\\PelmoraBench\\Tandrel";
  Application->Initialize();
  Application->SetTitle("TandrelBench");
  Tandrel = CreateForm<TTandrel>(GetApplication());
  Tandrel->SetWindowState(wsMaximized);
  Tandrel->Show();
  Pump();

  const std::string dir = GetTempPath() + "tandre-bench";
  CreateDirectoryA(dir.c_str(), nullptr);
  const std::string files[2] = {dir + "\\a.jpg", dir + "\\b.jpg"};
  for (const auto& f : files) Photo(4000, 3000)->SaveToFile(f);
  const double bare = BestMs(3, [&] { BareDecode(files[1]); });

  Tandrel->DirTree1->SetSelectedPath(dir);
  for (int i = 0; i < 400 && Tandrel->FmFileListBox1->GetItems()->GetCount() < 2; ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Pump();
  }
  bool painted = false;
  Tandrel->Image1->OnPaint = [&](TObject*) { painted |= Tandrel->Image1->GetImageWidth() > 0; };
  double best = 1e30;
  for (int run = 0; run < 6; ++run) {
    painted = false;
    const auto t0 = std::chrono::steady_clock::now();
    if (run % 2 == 0) Tandrel->SpeedButton7Click(nullptr);
    else Tandrel->SpeedButton6Click(nullptr);
    while (!painted) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
      Pump();
    }
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("4000x3000 JPEG: bare libjpeg decode %.0f ms, next file until its preview is painted %.0f ms "
              "(%.2fx the bare decode)\n",
              bare, best, best / bare);
  Tandrel->Image1->OnPaint = nullptr;
  for (const auto& f : files) DeleteFileA(f.c_str());
  RemoveDirectoryA(dir.c_str());
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.DeleteKey("\\SOFTWARE\\PelmoraBench");
  FreeApplication();
  FreeScreen();
  return 0;
}
