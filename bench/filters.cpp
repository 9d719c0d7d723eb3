// Timings of the point filters over a 6000 x 4000 24-bit image beside a plain copy of the same
// pixel bytes. Goal: negative and grayscale within 4x the copy, brightness/contrast/gamma within 6x.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "imaging/PGFilters.h"
#include "imaging/PGraphic.h"
#include "bench/BenchCommon.h"

namespace {

// Runs each filter from one shared source picture into one shared target and divides its best time
// by that of a memcpy, so the verdict depends less on the machine's speed. The table in main gives
// each case a limit and a function that makes its filter; the filter is made before the clock
// starts. A single missed limit makes the exit code 1, but the remaining cases still run.
struct TCase {
  const char* Name;
  double Goal;
  std::function<std::unique_ptr<TPGFilter>()> Make;
};

// Both cases built here share the same three settings, so their times differ by UseY alone.
std::unique_ptr<TPGFilter> Bcg(bool UseY) {
  auto f = std::make_unique<TBCGFilter>();
  f->SetBrightness(12);
  f->SetContrast(1.35);
  f->SetGamma(0.8);
  f->SetUseY(UseY);
  return f;
}

}  // namespace

int main() {
  PGraphicInitialization();
  const int runs = 5;
  auto source = Photo(6000, 4000);
  TPixelGraphic target;
  target.SetSize(6000, 4000, bc24Bit);  // warm pages, like the copy's buffer
  const size_t bytes = size_t(source->GetImageSize());
  // Filling the buffer touches its pages before the clock starts, so copyMs does not include the
  // cost of first use.
  std::vector<uint8_t> copy(bytes, 1);
  const double copyMs = BestMs(runs, [&] { std::memcpy(copy.data(), source->GetScanLines(), bytes); });

  const TCase cases[] = {
      {"negative", 4, [] { return std::make_unique<TNegativeFilter>(); }},
      {"grayscale, RGB weighting", 4, [] { return std::make_unique<TGrayScaleFilter>(); }},
      {"grayscale, plain mean", 4,
       [] {
         auto f = std::make_unique<TGrayScaleFilter>();
         f->SetRGBWeighting(false);
         return f;
       }},
      {"brightness/contrast/gamma, RGB", 6, [] { return Bcg(false); }},
      {"brightness/contrast/gamma, Y", 6, [] { return Bcg(true); }},
  };
  std::printf("6000x4000 24-bit, %.1f MB of pixels, best of %d runs\n", bytes / 1048576.0, runs);
  std::printf("  %-34s %8.1f ms\n", "memory copy of the pixel bytes", copyMs);
  bool allMet = true;
  for (const TCase& c : cases) {
    auto filter = c.Make();
    const double ms = BestMs(runs, [&] { target.ApplyFilter(filter.get(), source.get()); });
    // With a copy of 10 ms, a filter of 35 ms gives 3.5 and meets a goal of 4; a ratio equal to
    // the goal also passes.
    const double ratio = ms / copyMs;
    const bool met = ratio <= c.Goal;
    allMet = allMet && met;
    std::printf("  %-34s %8.1f ms  %5.2fx copy  (goal %.0fx: %s)\n", c.Name, ms, ratio, c.Goal,
                met ? "met" : "MISSED");
  }
  PGraphicFinalization();
  return allMet ? 0 : 1;
}
