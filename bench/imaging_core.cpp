// Timings of the core image paths: BMP load and save of a 6000 x 4000 24-bit image beside a plain
// copy of the same bytes, median-cut quantisation, precise reduction and dithered conversion.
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

// Times whole operations on generated pictures and prints milliseconds; no limit is checked, so
// slowness does not change the exit code. BMP files stay in memory streams, which keeps the disk
// out of the figures. Where a run needs a fresh object, the second function given to BestMs makes
// or frees it off the clock. An exception in the first benchmark skips the second and gives exit
// code 1.
void BenchBmp()
{
  auto image = Photo(6000, 4000);
  TMemoryStream file;
  image->SaveToStream(&file);
  const size_t bytes = size_t(file.GetSize());
  std::unique_ptr<uint8_t[]> copy;
  const double copyMs = BestMs(5, [&] {
    copy.reset(new uint8_t[bytes]);  // fresh pages, like a new image
    // The old block is already freed by the setup step; otherwise reset would free it inside the
    // timed work.
    std::memcpy(copy.get(), file.Memory(), bytes);
  }, [&] { copy.reset(); });
  std::unique_ptr<TPixelGraphic> loaded;
  const double loadMs = BestMs(5, [&] {
    // The save above and each load move the position on, so every run has to return to the first
    // byte.
    file.SetPosition(0);
    loaded->LoadFromStream(&file);
  }, [&] { loaded = std::make_unique<TPixelGraphic>(); });
  std::unique_ptr<TMemoryStream> out;
  // Each run starts with an empty stream, so the time includes growing its memory.
  const double saveMs = BestMs(5, [&] { image->SaveToStream(out.get()); },
                               [&] { out = std::make_unique<TMemoryStream>(); });
  std::printf("BMP 6000x4000 24-bit, %.1f MB\n", bytes / 1048576.0);
  std::printf("  memory copy of the file bytes   %8.1f ms\n", copyMs);
  std::printf("  load from memory stream         %8.1f ms  (%.2fx copy)\n", loadMs, loadMs / copyMs);
  std::printf("  save to memory stream           %8.1f ms  (%.2fx copy)\n", saveMs, saveMs / copyMs);
}

void BenchQuantizeAndResample()
{
  auto photo = Photo(4000, 3000);
  const double quantMs = BestMs(3, [&] {
    TPixelGraphic target;
    // Creating the target is timed too, but at one pixel it adds next to nothing.
    target.SetSize(1, 1, bc8Bit);
    QuantizeColors(&target, photo.get(), 252, false);
  });
  std::printf("QuantizeColors 4000x3000 -> 252   %8.1f ms\n", quantMs);

  auto big = Photo(6000, 4000);
  TPixelGraphic small;
  small.SetSize(1920, 1280, bc24Bit);
  small.SetStretchMode(smPrecise);
  // Both sides shrink by 3.125 (6000 / 1920 and 4000 / 1280), so the proportions are kept.
  const double stretchMs = BestMs(3, [&] { small.CopyFrom(big.get()); });
  std::printf("StretchFrom smPrecise 6000x4000 -> 1920x1280  %8.1f ms\n", stretchMs);

  TPixelGraphic cube;
  cube.SetSize(4000, 3000, bc8Bit);
  cube.ConvertToPalette(pSpecial216);
  cube.SetDither(true);
  const double ditherMs = BestMs(3, [&] { cube.CopyFrom(photo.get()); });
  std::printf("Dithered 4000x3000 -> pSpecial216 %8.1f ms\n", ditherMs);
}

}  // namespace

int main()
{
  PGraphicInitialization();
  PGDefaultReadWarningAction = pgwaIgnore;
  PGDefaultSaveColorResWarningAction = pgwaIgnore;
  int rc = 0;
  try {
    BenchBmp();
    BenchQuantizeAndResample();
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    rc = 1;
  }
  // Reached after a failure too; the pictures are locals of the two functions and are already
  // destroyed here.
  PGraphicFinalization();
  return rc;
}
