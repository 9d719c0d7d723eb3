// What the benchmarks share: best-of-N timing and a photograph-like test picture.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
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

inline double MsSince(std::chrono::steady_clock::time_point T0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
}

inline double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const size_t n = V.size();
  return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

// Times of the project's work (A) and of its reference (B), taken in turns A B A B ..., so that
// the machine's load falls on both alike; a ratio is A / B of one pair.
struct TTurns {
  std::vector<double> A, B;
  std::vector<double> Ratios() const {
    std::vector<double> r;
    for (size_t i = 0; i < A.size() && i < B.size(); ++i) r.push_back(A[i] / B[i]);
    return r;
  }
  // "NAME: median R (spread lo - hi over n pairs); A median ms, B median ms" and the machine's load.
  void Print(const char* Name, const char* WhatA, const char* WhatB) const {
    std::vector<double> r = Ratios();
    std::sort(r.begin(), r.end());
    std::printf("%s: median %.2f (spread %.2f - %.2f over %zu pairs); %s %.0f ms, %s %.0f ms (medians)\n", Name,
                Median(r), r.empty() ? 0 : r.front(), r.empty() ? 0 : r.back(), r.size(), WhatA, Median(A), WhatB,
                Median(B));
  }
  double MedianRatio() const { return Median(Ratios()); }
};

// Pairs turns of A then B; each function answers the milliseconds it measured itself.
inline TTurns InTurns(int Pairs, const std::function<double()>& A, const std::function<double()>& B) {
  TTurns t;
  for (int i = 0; i < Pairs; ++i) {
    t.A.push_back(A());
    t.B.push_back(B());
  }
  return t;
}

// The last lines of every bench: one "ratio NAME R" line for each ratio it measured.
inline void PrintRatioLines(const std::vector<std::pair<std::string, double>>& Ratios) {
  for (const auto& r : Ratios) std::printf("ratio %s %.2f\n", r.first.c_str(), r.second);
  std::fflush(stdout);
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

// Decodes the whole file into BGR rows, as the library's reader delivers them: into fresh memory,
// or into Keep's when given (fresh memory faults in page by page, which under Wine here costs
// more than the decode itself).
inline void BareDecode(const std::string& Path, std::vector<uint8_t>* Keep = nullptr) {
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
  std::vector<uint8_t> fresh;
  std::vector<uint8_t>& pixels = Keep ? *Keep : fresh;
  pixels.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + stride * (cinfo.output_height - 1 - cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(f);
}

// The photographs bench/make-photos made: its folder, as this program sees it.
inline std::string PhotoDir(int Argc, char** Argv) {
  if (Argc > 1) return Argv[1];
  const char* cache = std::getenv("PELMOR_CACHE");
  const char* home = std::getenv("HOME");
  std::string dir = cache ? cache : std::string(home ? home : "") + "/.cache/pelmor";
  for (char& c : dir)
    if (c == '/') c = '\\';
  return "Z:" + dir + "\\bench-photos";
}

inline void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}


// Milliseconds a new picture takes to load: by file name, as the programs open files, or from the
// same bytes already in memory. The picture is freed untimed.
inline double LoadFileMs(const std::string& Path) {
  TPixelGraphic g;
  const auto t0 = std::chrono::steady_clock::now();
  g.LoadFromFile(Path);
  return MsSince(t0);
}

inline double LoadMemoryMs(const std::string& Bytes, const std::string& Hint) {
  TPixelGraphic g;
  TReadOnlyMemoryStream s(Bytes.data(), int64_t(Bytes.size()));
  const auto t0 = std::chrono::steady_clock::now();
  g.LoadFromStreamIndex(&s, Hint, 0);
  return MsSince(t0);
}

// Writes Bytes to a file of the temporary folder and answers its name.
inline std::string TempFile(const std::string& Name, const std::string& Bytes) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  const std::string path = std::string(dir) + Name;
  TFileStream f(path, fmCreate);
  f.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
  return path;
}
