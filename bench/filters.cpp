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

namespace {

double BestMs(int runs, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

// Smooth gradients with grain: many distinct colours, like a photograph.
std::unique_ptr<TPixelGraphic> Photo(int w, int h) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(w, h, bc24Bit);
  std::mt19937 rng(1);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = g->GetScanLine(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t n = rng();
      row[3 * x] = uint8_t((x + y) * 255 / (w + h) + (n & 15));
      row[3 * x + 1] = uint8_t(y * 240 / h + (n >> 8 & 7));
      row[3 * x + 2] = uint8_t(x * 240 / w + (n >> 16 & 15));
    }
  }
  return g;
}

struct TCase {
  const char* Name;
  double Goal;
  std::function<std::unique_ptr<TPGFilter>()> Make;
};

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
    const double ratio = ms / copyMs;
    const bool met = ratio <= c.Goal;
    allMet = allMet && met;
    std::printf("  %-34s %8.1f ms  %5.2fx copy  (goal %.0fx: %s)\n", c.Name, ms, ratio, c.Goal,
                met ? "met" : "MISSED");
  }
  PGraphicFinalization();
  return allMet ? 0 : 1;
}
