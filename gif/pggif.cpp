// The GIF adapter between the imaging library's reader and writer lists and TGIFImage.
#include "gif/pggif.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "gif/GIFImage.h"
#include "gif/GIFInternal.h"
#include "imaging/PGraphic.h"

namespace {

[[noreturn]] void RaiseIndex() { throw EPixelGraphic("Index > 1"); }

// Runs Step with every failure of the codec (its own, the framework's, memory) raised as the
// adapter's exception; the library's own exceptions pass unchanged, and so do the target
// stream's failures when writing (a full disk is no fault of the picture).
template <class F>
void AsPixelGraphicError(F Step, bool Writing = false) {
  try {
    Step();
  } catch (const EPixelGraphic&) {
    throw;
  } catch (const Exception& E) {
    if (Writing && dynamic_cast<const EStreamError*>(&E)) throw;
    throw EPGGIFFileFormatReaderWriter(E.Message);
  } catch (const std::bad_alloc&) {
    throw EPGGIFFileFormatReaderWriter("Out of memory");
  }
}

// Progress of the target image for the life of a scope; abort requests add up.
class TProgressScope {
public:
  TProgressScope(TPixelGraphic* Graphic, TObject* Sender) : Graphic(Graphic), Sender(Sender) {
    Graphic->ProgressStart(Sender);
  }
  ~TProgressScope() { Graphic->ProgressEnd(Sender); }
  void Step(int Percent) { Aborted |= Graphic->Progress(Percent, 100, Sender); }
  bool Aborted = false;

private:
  TPixelGraphic* Graphic;
  TObject* Sender;
};

// Whether every one of Count indices is below Limit. No index exceeds all their bits ORed
// together, which a word at a time costs little; only when that leaves it open (a table whose
// size is no power of two) is the exact maximum looked for.
bool IndicesBelow(const uint8_t* Pixels, size_t Count, int Limit) {
  uint32_t any = 0;
  size_t i = 0;
  for (; i + 4 <= Count; i += 4) {
    uint32_t word;
    std::memcpy(&word, Pixels + i, 4);
    any |= word;
  }
  any |= any >> 16;
  any |= any >> 8;
  for (; i < Count; ++i) any |= Pixels[i];
  if (int(any & 0xFF) < Limit) return true;
  return Count == 0 || *std::max_element(Pixels, Pixels + Count) < Limit;
}

// Whether a frame being loaded is the first and covers the logical screen, with colours. Such a
// frame is decoded straight into the graphic, and dithered there when the image dithers.
bool IsWholeFirstFrame(TGIFImage* Gif, TGIFSubImage* Frame) {
  return Gif->GetImages()->GetCount() == 0 && Frame->GetLeft() == 0 && Frame->GetTop() == 0 &&
         Frame->GetWidth() > 0 && Frame->GetWidth() == Gif->GetWidth() && Frame->GetHeight() > 0 &&
         Frame->GetHeight() == Gif->GetHeight() && Frame->GetActiveColorMap()->GetCount() > 0;
}

// The colour table of the first frame's undithered pixels, now in the graphic.
void TakeFirstFrameColors(TGIFImage* Gif, TPixelGraphic* Graphic) {
  TGIFColorMap* map = Gif->GetImages()->GetFrame(0)->GetActiveColorMap();
  // Indices past the table show black, in a table of every slot. Only the pixels of each row
  // count: the row padding holds whatever setting the size filled in.
  bool below = true;
  for (int y = 0; below && y < Graphic->GetHeight(); ++y)
    below = IndicesBelow(Graphic->GetScanLine(y), size_t(Graphic->GetWidth()), map->GetCount());
  const int entries = map->GetCount() >= 256 || below ? map->GetCount() : 256;
  Graphic->SetPaletteCount(entries);
  const uint8_t* rgb = map->GetColors();
  for (int i = 0; i < entries; ++i)
    Graphic->SetPaletteEntry(i, i < map->GetCount() ? PGRGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]) : 0);
}

void TakeCubeColors(TPixelGraphic* Graphic) {
  Graphic->SetPaletteCount(216);
  for (int i = 0; i < 216; ++i) {
    const PALETTEENTRY e = gifdetail::CubeEntry(i);
    Graphic->SetPaletteEntry(i, PGRGB(e.peRed, e.peGreen, e.peBlue));
  }
}

// The whole first frame, decoded into the graphic, as it shows.
void ShowWholeFirstFrame(TGIFImage* Gif, TPixelGraphic* Graphic) {
  if (!Gif->DoDither()) return TakeFirstFrameColors(Gif, Graphic);
  const auto rows = [Graphic](int32_t Row) { return Graphic->GetScanLine(Row); };
  Gif->GetImages()->GetFrame(0)->DitherRows(rows, rows, nullptr);
  TakeCubeColors(Graphic);
}

// The first frame at its place on a picture of the logical screen's size, as the frame shows:
// its own pixels, or the colour cube's when the image dithers.
void ComposeFirstFrame(TGIFImage* Gif, TPixelGraphic* Graphic) {
  Gif->CheckScreen();
  TGIFSubImage* first = Gif->GetImages()->GetFrame(0);
  TBitmap* dithered = Gif->DoDither() ? first->GetBitmap() : nullptr;
  Graphic->SetSize(Gif->GetWidth(), Gif->GetHeight(), bc8Bit);
  const int width = first->GetWidth();
  const uint8_t* pixels = first->GetPixels();
  Gif->ComposeRows(
      [&](int32_t Row) {
        return dithered ? static_cast<const uint8_t*>(dithered->ScanLine(Row)) : pixels + size_t(Row) * size_t(width);
      },
      [Graphic](int32_t Row) { return Graphic->GetScanLine(Row); });
  if (!dithered) return TakeFirstFrameColors(Gif, Graphic);
  TakeCubeColors(Graphic);
}

// An 8-bit graphic becomes the one frame, saved straight from its rows, with its DIB colour
// table: what the frame would take from a bitmap copy of the graphic, without the copies.
bool PutGraphicAsFrame(TPixelGraphic* Graphic, TGIFImage* Gif) {
  const BITMAPINFO* info = Graphic->GetBitmapInfo();
  if (Graphic->GetBitCount() != bc8Bit || !info) return false;
  auto frame = std::make_unique<TGIFSubImage>(Gif);
  frame->SetSourceRows(Graphic->GetWidth(), Graphic->GetHeight(),
                       [Graphic](int32_t Row) -> const uint8_t* { return Graphic->GetScanLine(Row); });
  frame->GetColorMap()->ImportPalette(info->bmiColors, Graphic->GetDIBColorTableCount());
  Gif->Add(frame.release());
  return true;
}

}  // namespace

TGIFFileFormatReader::TGIFFileFormatReader() {
  FVisible = true;
  FExtension = "gif";
  FDescription = "GIF-Format";
  FHasSignature = true;
}

bool TGIFFileFormatReader::IsSignature(const TPGSignature& Buffer) {
  return std::toupper(Buffer[0]) == 'G' && std::toupper(Buffer[1]) == 'I' && std::toupper(Buffer[2]) == 'F';
}

void TGIFFileFormatReader::Read(TStream* Stream, TPixelGraphic* Graphic, int Index) {
  if (Index > 1) RaiseIndex();
  auto gif = std::make_unique<TGIFImage>();
  TProgressScope progress(Graphic, this);
  // A first frame that covers the screen goes straight into an empty graphic, without a buffer
  // of its own and a copy; the graphic is emptied again when the load does not end well.
  const bool mayTake = Graphic->GetWidth() == 0 && Graphic->GetHeight() == 0;
  const TPGBitCount entryBits = Graphic->GetBitCount();
  bool taken = false;
  std::vector<uint8_t> scratch;  // the one row of every later frame, decoded one after another
  gif->OnFrameRows = [&](TGIFSubImage* Frame) -> std::function<uint8_t*(int32_t)> {
    if (gif->GetImages()->GetCount() > 0) {
      // Only the first frame is shown: later ones are decoded for their faults into one row,
      // and cost nothing more however large they claim to be.
      scratch.resize(std::max(scratch.size(), size_t(std::max(Frame->GetWidth(), 1))));
      return [row = scratch.data()](int32_t) { return row; };
    }
    if (!mayTake || progress.Aborted || !IsWholeFirstFrame(gif.get(), Frame)) return nullptr;
    Graphic->SetSize(Frame->GetWidth(), Frame->GetHeight(), bc8Bit);
    taken = true;
    return [Graphic](int32_t Row) { return Graphic->GetScanLine(Row); };
  };
  try {
    progress.Step(10);
    AsPixelGraphicError([&] { gif->LoadFromStream(Stream); });
    progress.Step(90);
    progress.Step(100);
    if (progress.Aborted && taken) Graphic->SetSize(0, 0, entryBits);
    if (!progress.Aborted && taken) {
      AsPixelGraphicError([&] { ShowWholeFirstFrame(gif.get(), Graphic); });
    } else if (!progress.Aborted) {
      // A stream of extensions alone (or nothing) holds no picture to show.
      if (gif->GetEmpty() || gif->GetImages()->GetFrame(0)->GetEmpty())
        throw EPGGIFFileFormatReaderWriter("No image in GIF file");
      taken = true;
      AsPixelGraphicError([&] { ComposeFirstFrame(gif.get(), Graphic); });
    }
  } catch (...) {
    if (taken) Graphic->SetSize(0, 0, entryBits);
    gif.reset();
    progress.Step(100);
    throw;
  }
  gif.reset();
  progress.Step(100);
}

void TGIFFileFormatReader::GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
                                   std::string& ColorsText, int& Height, int& Width,
                                   std::string& Remark, std::string& Details) {
  TFileFormatReader::GetInfo(Stream, Index, PageCount, BitsPerPixel, ColorsText, Height, Width, Remark, Details);
  if (Index > 1) RaiseIndex();
  // The header alone answers: a query of a file's size decodes none of its frames.
  TGIFImage gif;
  AsPixelGraphicError([&] { gif.GetHeader()->LoadFromStream(Stream); });
  PageCount = 1;
  BitsPerPixel = 8;
  ColorsText = "256";
  Height = gif.GetHeight();
  Width = gif.GetWidth();
}

TGIFFileFormatWriter::TGIFFileFormatWriter() {
  FVisible = true;
  FExtension = "gif";
  FDescription = "GIF-Format";
  FMultiPage = false;
  FCanWriteResolutions = PGResolutionBit(pgcr8Bit256Colors);
}

void TGIFFileFormatWriter::Write(TStream* Stream, TPixelGraphic* Graphic) {
  TProgressScope progress(Graphic, this);
  progress.Step(10);
  TGIFImage gif;
  progress.Step(50);
  AsPixelGraphicError([&] {
    if (!PutGraphicAsFrame(Graphic, &gif)) {
      TBitmap bitmap;
      Graphic->AssignToBitmap(&bitmap);
      gif.Assign(&bitmap);
    }
  });
  progress.Step(90);
  AsPixelGraphicError([&] { gif.SaveToStream(Stream); }, true);
  progress.Step(100);
}

namespace {

template <class T, class List>
bool Listed(List* L) {
  for (int i = 0; i < L->GetCount(); ++i)
    if (dynamic_cast<T*>(L->GetItem(i))) return true;
  return false;
}

}  // namespace

void RegisterGIFFileFormat() {
  if (!FileFormatReaders || !FileFormatWriters) return;
  if (!Listed<TGIFFileFormatReader>(FileFormatReaders))
    FileFormatReaders->Add(std::make_unique<TGIFFileFormatReader>());
  if (!Listed<TGIFFileFormatWriter>(FileFormatWriters))
    FileFormatWriters->Add(std::make_unique<TGIFFileFormatWriter>());
}

void pggifInitialization() { RegisterGIFFileFormat(); }

// The library frees every reader and writer of its lists at its own end.
void pggifFinalization() {}
