// The view control's display copy of a 6000 x 4000 24-bit photograph for a 1920 x 1080 view,
// smPrecise, built on the paint thread, beside StretchFrom of the same picture alone; and the
// longest time the user interface thread was held while the copy was being built.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "bench/BenchCommon.h"
#include "imaging/PGImage.h"
#include "framework/FormsVisual.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct ViewRun {
  double BuildMs;    // from the paint that starts the build to the copy on screen
  double MaxHoldMs;  // longest single stretch the user interface thread was busy
};

ViewRun RunView(TPGImage* View) {
  View->SetStretchMode(smFast);  // drops any copy
  View->SetStretchMode(smPrecise);
  HWND wnd = View->GetHandle();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  ViewRun r{0, 0};
  const auto start = Clock::now();
  View->Invalidate();
  UpdateWindow(wnd);  // the paint sets up the copy and starts the thread
  auto busyFrom = Clock::now();
  r.MaxHoldMs = Ms(busyFrom - start);
  while (!View->GetPaintPixelGraphic()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    busyFrom = Clock::now();
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      const auto t0 = Clock::now();
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      r.MaxHoldMs = std::max(r.MaxHoldMs, Ms(Clock::now() - t0));
    }
  }
  UpdateWindow(wnd);  // the copy handed over is painted
  r.BuildMs = Ms(Clock::now() - start);
  return r;
}

}  // namespace

int main() {
  PGraphicInitialization();
  const int iw = 6000, ih = 4000, vw = 1920, vh = 1080;
  auto photo = Photo(iw, ih);
  // The fitted picture box of a 1920 x 1080 view.
  const int bw = int(std::lround(double(vh) * iw / ih)), bh = vh;

  double stretchBest = 1e30;
  for (int i = 0; i < 3; ++i) {
    TPixelGraphic dest;
    dest.SetSize(bw, bh, bc24Bit);
    dest.SetStretchMode(smPrecise);
    const auto t0 = Clock::now();
    dest.StretchFrom(0, 0, photo.get(), 0, 0, iw, ih, bw, bh);
    stretchBest = std::min(stretchBest, Ms(Clock::now() - t0));
  }

  auto* form = new TForm(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, vw, vh);
  form->AfterConstruction();
  auto* view = new TPGImage(form);
  view->SetBorderStyle(bsNone);
  view->SetBounds(0, 0, vw, vh);
  view->SetParent(form);
  view->SetStretch(sAlwaysKAR);
  view->SetPixelGraphic(photo.release());
  form->Show();
  ViewRun best{1e30, 0};
  double worstHold = 0;
  for (int i = 0; i < 3; ++i) {
    const ViewRun r = RunView(view);
    best.BuildMs = std::min(best.BuildMs, r.BuildMs);
    worstHold = std::max(worstHold, r.MaxHoldMs);
  }
  TPixelGraphic* copy = view->GetPaintPixelGraphic();
  std::printf("display copy %d x %d of a %d x %d 24-bit image, smPrecise\n", copy->GetWidth(), copy->GetHeight(),
              iw, ih);
  std::printf("StretchFrom alone:            %8.1f ms\n", stretchBest);
  std::printf("view display copy (thread):   %8.1f ms  (%.2fx)\n", best.BuildMs, best.BuildMs / stretchBest);
  std::printf("longest user interface hold:  %8.1f ms\n", worstHold);
  delete form;
  PGraphicFinalization();
  return 0;
}
