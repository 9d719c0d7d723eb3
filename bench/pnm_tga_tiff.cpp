// Timings of the PPM, TGA and TIFF paths: loading and saving a 6000 x 4000 24-bit image as binary
// PPM, TGA (raw, and run-length for loading), uncompressed and PackBits TIFF, each beside a plain
// memory copy of the same file bytes.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "framework/Classes.h"
#include "imaging/PGraphic.h"
#include "bench/BenchCommon.h"

namespace {

// A run-length TGA of the image, written here since the library writes raw TGA only.
std::string RunLengthTga(TPixelGraphic* G) {
  std::string s(18, '\0');
  s[2] = 10;
  s[12] = char(G->GetWidth() & 0xFF), s[13] = char(G->GetWidth() >> 8);
  s[14] = char(G->GetHeight() & 0xFF), s[15] = char(G->GetHeight() >> 8);
  s[16] = 24;
  for (int y = G->GetHeight() - 1; y >= 0; --y) {
    const uint8_t* row = G->GetScanLine(y);
    for (int x = 0; x < G->GetWidth();) {
      int run = 1;
      while (x + run < G->GetWidth() && run < 128 && std::memcmp(row + 3 * x, row + 3 * (x + run), 3) == 0) ++run;
      if (run > 1) {
        s += char(0x80 | (run - 1));
        s.append(reinterpret_cast<const char*>(row + 3 * x), 3);
        x += run;
        continue;
      }
      int lit = 1;
      while (x + lit < G->GetWidth() && lit < 128 &&
             std::memcmp(row + 3 * (x + lit - 1), row + 3 * (x + lit), 3) != 0) ++lit;
      s += char(lit - 1);
      s.append(reinterpret_cast<const char*>(row + 3 * x), size_t(lit) * 3);
      x += lit;
    }
  }
  return s;
}

struct Format {
  const char* name;
  const char* ext;
  std::function<void()> setUp;  // library settings for this case
  bool save;                    // the library writes this variant
};

void BenchFormat(TPixelGraphic* Image, const Format& F, const std::string& PrebuiltFile) {
  F.setUp();
  std::string file = PrebuiltFile;
  if (file.empty()) {
    TMemoryStream m;
    Image->SaveToFileStream(&m, F.ext);
    file.assign(static_cast<const char*>(m.Memory()), size_t(m.GetSize()));
  }
  std::unique_ptr<uint8_t[]> copy;
  const double copyMs = BestMs(5, [&] {
    copy.reset(new uint8_t[file.size()]);  // fresh pages, like a new image
    std::memcpy(copy.get(), file.data(), file.size());
  }, [&] { copy.reset(); });
  std::unique_ptr<TPixelGraphic> loaded;
  const double loadMs = BestMs(5, [&] {
    TReadOnlyMemoryStream s(file.data(), int64_t(file.size()));
    loaded->LoadFromStreamIndex(&s, F.ext, 0);
  }, [&] { loaded = std::make_unique<TPixelGraphic>(); });
  const bool same = std::memcmp(loaded->GetScanLines(), Image->GetScanLines(), size_t(Image->GetImageSize())) == 0;
  std::printf("%-22s %6.1f MB  copy %7.1f ms  load %7.1f ms (%5.2fx)", F.name, file.size() / 1048576.0, copyMs,
              loadMs, loadMs / copyMs);
  if (F.save) {
    std::unique_ptr<TMemoryStream> out;
    const double saveMs = BestMs(5, [&] { Image->SaveToFileStream(out.get(), F.ext); },
                                 [&] { out = std::make_unique<TMemoryStream>(); });
    std::printf("  save %7.1f ms (%5.2fx)", saveMs, saveMs / copyMs);
  }
  std::printf("%s\n", same ? "" : "  PIXELS DIFFER");
}

}  // namespace

int main() {
  PGraphicInitialization();
  PGDefaultReadWarningAction = pgwaIgnore;
  PGDefaultSaveColorResWarningAction = pgwaIgnore;
  auto image = Photo(6000, 4000, true);
  const std::string rleTga = RunLengthTga(image.get());
  const Format formats[] = {
      {"PPM binary", "ppm", [] { PxMWriteOption = 1; }, true},
      {"TGA raw", "tga", [] {}, true},
      {"TGA run-length", "tga", [] {}, false},
      {"TIFF uncompressed", "tif", [] { TIFFCompression = 1; }, true},
      {"TIFF PackBits", "tif", [] { TIFFCompression = 32773; }, true},
  };
  std::printf("6000x4000 24-bit; best of 5; ratios against a memory copy of the same file bytes\n");
  for (const Format& f : formats) BenchFormat(image.get(), f, std::string(f.name) == "TGA run-length" ? rleTga : "");
  PGraphicFinalization();
  return 0;
}
