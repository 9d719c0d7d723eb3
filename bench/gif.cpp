// The GIF codec on a 4000 x 3000 photograph-like picture quantised to 256 colours: reading and
// writing through the imaging library's lists (TPixelGraphic in and out) against the codec alone
// (TGIFImage load and save of the same stream), in turns; and the library reading the picture's
// file by name, as the programs do, against both reads from memory.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/Classes.h"
#include "gif/GIFImage.h"
#include "gif/pggif.h"
#include "imaging/PGraphic.h"
#include "bench/BenchCommon.h"

namespace {

constexpr int W = 4000, H = 3000, Pairs = 9;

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

  // Each turn makes its objects afresh and frees them untimed, as a program that opens a file does.
  std::unique_ptr<TGIFImage> gif;
  std::unique_ptr<TPixelGraphic> read;
  const auto codecRead = [&] {
    gif = std::make_unique<TGIFImage>();
    file.SetPosition(0);
    const auto t0 = std::chrono::steady_clock::now();
    gif->LoadFromStream(&file);
    const double ms = MsSince(t0);
    if (gif->GetImages()->GetCount() != 1 || gif->GetWidth() != W) throw GIFException("bench: decoded the wrong picture");
    return ms;
  };
  const TTurns reading = InTurns(
      Pairs,
      [&] {
        read = std::make_unique<TPixelGraphic>();
        file.SetPosition(0);
        const auto t0 = std::chrono::steady_clock::now();
        read->LoadFromStreamIndex(&file, "gif", 0);
        const double ms = MsSince(t0);
        if (read->GetWidth() != W) throw GIFException("bench: read the wrong picture");
        read.reset();
        return ms;
      },
      codecRead);

  // The same bytes as a file opened by name, as the programs open it: against the codec reading
  // from memory, and against the library's own read from memory.
  const std::string bytes(static_cast<const char*>(file.Memory()), size_t(file.GetSize()));
  const std::string path = TempFile("pelmor-bench.gif", bytes);
  const TTurns fromFile = InTurns(Pairs, [&] { return LoadFileMs(path); }, codecRead);
  const TTurns fileAgainstMemory =
      InTurns(Pairs, [&] { return LoadFileMs(path); }, [&] { return LoadMemoryMs(bytes, "gif"); });
  DeleteFileA(path.c_str());

  std::unique_ptr<TMemoryStream> out;
  const TTurns writing = InTurns(
      Pairs,
      [&] {
        out = std::make_unique<TMemoryStream>();
        const auto t0 = std::chrono::steady_clock::now();
        quantised.SaveToFileStream(out.get(), "gif");
        return MsSince(t0);
      },
      [&] {
        out = std::make_unique<TMemoryStream>();
        const auto t0 = std::chrono::steady_clock::now();
        gif->SaveToStream(out.get());
        return MsSince(t0);
      });

  reading.Print("gif-read", "library read", "codec decode");
  fromFile.Print("gif-read-file", "library read of the file", "codec decode from memory");
  fileAgainstMemory.Print("gif-file-memory", "library read of the file", "from memory");
  writing.Print("gif-write", "library write", "codec encode");
  PrintRatioLines({{"gif-read", reading.MedianRatio()},
                   {"gif-read-file", fromFile.MedianRatio()},
                   {"gif-file-memory", fileAgainstMemory.MedianRatio()},
                   {"gif-write", writing.MedianRatio()}});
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
