// Timings of the GIF codec on a 4000 x 3000 photograph-like picture quantised to 256 colours:
// LZW decode and encode of the GIF image alone, and reading and writing through the imaging
// library's lists (composed bitmap and TPixelGraphic included), in megapixels per second.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include "framework/Classes.h"
#include "gif/GIFImage.h"
#include "gif/pggif.h"
#include "imaging/PGraphic.h"
#include "bench/BenchCommon.h"

namespace {

constexpr int W = 4000, H = 3000;

void Report(const char* What, double Ms) {
  std::printf("  %-34s %8.1f ms  %6.1f MP/s\n", What, Ms, double(W) * H / 1e6 / (Ms / 1000));
}

void Bench() {
  auto photo = Photo(W, H);
  // A palette chosen for the picture, then the picture dithered onto it.
  TPixelGraphic quantised;
  quantised.SetSize(W, H, bc8Bit);
  QuantizeColors(&quantised, photo.get(), 256, false);
  quantised.CopyFrom(photo.get());
  photo.reset();

  TMemoryStream file;
  quantised.SaveToFileStream(&file, "gif");
  std::printf("GIF %dx%d, %d colours, %.1f MB (%.2f bytes a pixel)\n", W, H, quantised.GetPaletteCount(),
              file.GetSize() / 1048576.0, double(file.GetSize()) / (double(W) * H));

  std::unique_ptr<TGIFImage> gif;
  const double decodeMs = BestMs(5, [&] {
    file.SetPosition(0);
    gif->LoadFromStream(&file);
  }, [&] { gif = std::make_unique<TGIFImage>(); });
  if (gif->GetImages()->GetCount() != 1 || gif->GetWidth() != W) throw GIFException("bench: decoded the wrong picture");
  std::unique_ptr<TMemoryStream> out;
  const double encodeMs = BestMs(5, [&] { gif->SaveToStream(out.get()); },
                                 [&] { out = std::make_unique<TMemoryStream>(); });
  if (out->GetSize() != file.GetSize()) std::printf("  (re-encoded size differs: %lld bytes)\n", (long long)out->GetSize());

  std::unique_ptr<TPixelGraphic> read;
  const double readMs = BestMs(3, [&] {
    file.SetPosition(0);
    read->LoadFromStreamIndex(&file, "gif", 0);
  }, [&] { read = std::make_unique<TPixelGraphic>(); });
  const double writeMs = BestMs(3, [&] { quantised.SaveToFileStream(out.get(), "gif"); },
                                [&] { out = std::make_unique<TMemoryStream>(); });

  Report("LZW decode (TGIFImage load)", decodeMs);
  Report("LZW encode (TGIFImage save)", encodeMs);
  Report("read through the library", readMs);
  Report("write through the library", writeMs);
  std::printf("  through the library / codec alone: read %.2fx, write %.2fx\n", readMs / decodeMs, writeMs / encodeMs);
}

}  // namespace

int main() {
  PGraphicInitialization();
  PGDefaultReadWarningAction = pgwaIgnore;
  PGDefaultSaveColorResWarningAction = pgwaIgnore;
  GIFImageInitialization();
  pggifInitialization();
  int rc = 0;
  try {
    Bench();
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    rc = 1;
  }
  pggifFinalization();
  GIFImageFinalization();
  PGraphicFinalization();
  return rc;
}
