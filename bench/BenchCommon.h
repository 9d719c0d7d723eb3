// What the benchmarks share: best-of-N timing and a photograph-like test picture.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

#include <cstdio>

#include <jpeglib.h>

#include "imaging/PGraphic.h"

// Best of Runs wall-clock times in milliseconds; Setup runs untimed before each run.
inline double BestMs(int Runs, const std::function<void()>& Work, const std::function<void()>& Setup = nullptr) {
  double best = 1e30;
  for (int i = 0; i < Runs; ++i) {
    if (Setup) Setup();
    const auto t0 = std::chrono::steady_clock::now();
    Work();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

// Smooth gradients with grain: many distinct colours, like a photograph. FlatLeft leaves the left
// third without grain, like a sky, so run-length encoders find runs.
inline std::unique_ptr<TPixelGraphic> Photo(int W, int H, bool FlatLeft = false) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(W, H, bc24Bit);
  std::mt19937 rng(1);
  for (int y = 0; y < H; ++y) {
    uint8_t* row = g->GetScanLine(y);
    for (int x = 0; x < W; ++x) {
      const uint32_t n = FlatLeft && x < W / 3 ? 0 : rng();
      row[3 * x] = uint8_t((x + y) * 255 / (W + H) + (n & 15));
      row[3 * x + 1] = uint8_t(y * 240 / H + (n >> 8 & 7));
      row[3 * x + 2] = uint8_t(x * 240 / W + (n >> 16 & 15));
    }
  }
  return g;
}

// Decodes the whole file into BGR rows, as the library's reader delivers them.
inline void BareDecode(const std::string& Path) {
  FILE* f = fopen(Path.c_str(), "rb");
  if (!f) return;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  const size_t stride = (size_t(cinfo.output_width) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> pixels(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + stride * (cinfo.output_height - 1 - cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(f);
}

inline void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

