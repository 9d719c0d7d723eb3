// TPixelGraphic's ways in and out: files and streams through the format lists, the clipboard,
// form streaming, TBitmap, drawing on a device context, and its canvas.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "imaging/PGraphic.h"

namespace {

// Holds the canvases that currently have a device context. It stays null until the first handle is
// created, and it does not own the canvases.
std::vector<TPGCanvas*>* GCanvasList = nullptr;

std::vector<TPGCanvas*>& CanvasList() {
  if (!GCanvasList) GCanvasList = new std::vector<TPGCanvas*>();
  return *GCanvasList;
}

// Pairs BeginUpdate with EndUpdate on every way out of a scope, including exceptions thrown
// halfway through a load.
class TUpdateGuard {
public:
  explicit TUpdateGuard(TPixelGraphic* Image) : FImage(Image) { FImage->BeginUpdate(); }
  ~TUpdateGuard() { FImage->EndUpdate(); }
  TUpdateGuard(const TUpdateGuard&) = delete;
  TUpdateGuard& operator=(const TUpdateGuard&) = delete;

private:
  TPixelGraphic* FImage;
};

// Selects a palette into a DC for the life of the guard.
class TPaletteSelection {
public:
  TPaletteSelection(HDC DC, HPALETTE Palette, bool Background) : FDC(DC) {
    if (!Palette) return;
    // FOld stays null when there was no palette to select, and the destructor then leaves the DC
    // alone.
    FOld = SelectPalette(DC, Palette, Background);
    RealizePalette(DC);
  }
  ~TPaletteSelection() {
    if (FOld) SelectPalette(FDC, FOld, TRUE);
  }
  TPaletteSelection(const TPaletteSelection&) = delete;
  TPaletteSelection& operator=(const TPaletteSelection&) = delete;

private:
  HDC FDC;
  HPALETTE FOld = nullptr;
};

// Writes into a block of fixed size that someone else owns (a locked clipboard block).
class TBlockStream : public TCustomMemoryStream {
public:
  TBlockStream(void* Block, int64_t Size) { SetPointer(Block, Size); }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (Count <= 0 || position_ >= size_) return 0;
    // A write that would run past the end is cut short, and the smaller count is returned. With 10
    // bytes left, a request for 16 copies 10.
    int32_t n = int32_t(std::min<int64_t>(Count, size_ - position_));
    std::memcpy(static_cast<uint8_t*>(memory_) + position_, Buffer, size_t(n));
    position_ += n;
    return n;
  }
};

// Keeps a global block locked for a scope. Data() is null when locking failed, so users check it
// before touching the block.
class TGlobalLock {
public:
  explicit TGlobalLock(HGLOBAL Block) : FBlock(Block), FData(GlobalLock(Block)) {}
  ~TGlobalLock() {
    if (FData) GlobalUnlock(FBlock);
  }
  TGlobalLock(const TGlobalLock&) = delete;
  TGlobalLock& operator=(const TGlobalLock&) = delete;
  void* Data() const { return FData; }

private:
  HGLOBAL FBlock;
  void* FData;
};

}  // namespace

// Frees the list only. A canvas released later finds a null list and skips removing itself.
void PGFreeCanvasList() {
  delete GCanvasList;
  GCanvasList = nullptr;
}

void ReleaseAllCanvasHandles() {
  if (!GCanvasList) return;
  // Releasing removes the canvas from the list, so work on a copy.
  std::vector<TPGCanvas*> all(*GCanvasList);
  for (TPGCanvas* c : all) c->ReleaseHandle();
}

// ---- TPGCanvas ----

TPGCanvas::TPGCanvas(TPixelGraphic* Image) : FImage(Image) {}

// Releasing here also takes the canvas off the list, so no dangling pointer is left for
// ReleaseAllCanvasHandles.
TPGCanvas::~TPGCanvas() { ReleaseHandle(); }

// Builds a memory DC with the image's bitmap, palette and colour table selected into it. The
// previous objects are remembered so that ReleaseHandle can put them back.
void TPGCanvas::CreateHandle() {
  HBITMAP bitmap = FImage->GetBitmapHandle();
  // A DIB section can sit in one DC only.
  if (GCanvasList) {
    // ReleaseHandle erases from the shared list, so the loop walks a copy.
    std::vector<TPGCanvas*> all(*GCanvasList);
    for (TPGCanvas* c : all)
      if (c != this && c->FImage->GetBitmapHandle() == bitmap) c->ReleaseHandle();
  }
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) throw EPixelGraphic(GetPGMessage1(pgmFailed, "CreateCompatibleDC"));
  if (bitmap) FOldBitmap = static_cast<HBITMAP>(SelectObject(dc, bitmap));
  if (HPALETTE pal = FImage->GetPalette()) {
    FOldPalette = SelectPalette(dc, pal, TRUE);
    RealizePalette(dc);
  }
  if (bitmap && FImage->GetBitCount() != bc24Bit) {
    // Every slot of the table is filled. Slots beyond the palette repeat entry 0, so 10 colours in
    // a 16-slot image leave slots 10 to 15 equal to the first colour. An empty palette gives an
    // all-black table.
    int slots = FImage->GetMaxPaletteCount(), count = FImage->GetPaletteCount();
    std::vector<RGBQUAD> table(size_t(slots), RGBQUAD{0, 0, 0, 0});
    for (int i = 0; i < slots && count > 0; ++i) {
      TRGB c = FImage->GetPaletteEntries()[i < count ? i : 0];
      table[size_t(i)] = RGBQUAD{BYTE(PGBlue(c)), BYTE(PGGreen(c)), BYTE(PGRed(c)), 0};
    }
    SetDIBColorTable(dc, 0, UINT(slots), table.data());
  }
  FDC = dc;
  SetHandle(dc);
  // Only a canvas with a live DC is listed; ReleaseHandle undoes this step.
  CanvasList().push_back(this);
}

// Can be called repeatedly, since a null FDC returns at once. The old bitmap and palette go back
// before DeleteDC, so that the image's own objects are no longer selected anywhere and can be
// reused or deleted.
void TPGCanvas::ReleaseHandle() {
  if (!FDC) return;
  SetHandle(nullptr);
  if (FOldBitmap) SelectObject(FDC, FOldBitmap);
  if (FOldPalette) SelectPalette(FDC, FOldPalette, TRUE);
  DeleteDC(FDC);
  FDC = nullptr;
  FOldBitmap = nullptr;
  FOldPalette = nullptr;
  if (GCanvasList) {
    auto& list = *GCanvasList;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TPGCanvas::Changing() {
  // Drawing goes into the section asynchronously; the CPU must wait before touching the pixels.
  FImage->FGdiPending = true;
  TCanvas::Changing();
}

TPGCanvas* TPixelGraphic::GetCanvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TPGCanvas>(this);
    FCanvas->OnChange = [this](TObject*) { Changed(this); };
  }
  // Set on every call, not just the first, because the caller may draw through the returned canvas
  // at any time after this.
  FGdiPending = true;
  return FCanvas.get();
}

void TPixelGraphic::ReleaseCanvasHandle() {
  if (FCanvas) FCanvas->ReleaseHandle();
}

// ---- drawing ----

void TPixelGraphic::Draw(TCanvas* ACanvas, const RECT& Rect) {
  if (ACanvas) DrawToDC(ACanvas->GetHandle(), Rect, true, ACanvas->GetCopyMode());
}

void TPixelGraphic::DrawToDC(HDC DC, const RECT& Rect, bool BackgroundPalette, DWORD RasterOp) {
  if (FWidth == 0 || FHeight == 0 || !FBits || !DC) return;
  // StretchDIBits reads FBits directly, so outstanding GDI drawing has to reach the pixels first.
  FlushGdi();
  SetStretchBltMode(DC, COLORONCOLOR);
  TPaletteSelection palette(DC, GetPalette(), BackgroundPalette);
  int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  if (!PGNoStretchDIBits && (GetDeviceCaps(DC, RASTERCAPS) & RC_STRETCHDIB)) {
    StretchDIBits(DC, Rect.left, Rect.top, w, h, 0, 0, FWidth, FHeight, FBits, GetBitmapInfo(),
                  DIB_RGB_COLORS, RasterOp);
    return;
  }
  // Devices that cannot stretch a DIB are served from the image's own canvas DC with StretchBlt.
  HDC src = GetCanvas()->GetHandle();
  StretchBlt(DC, Rect.left, Rect.top, w, h, src, 0, 0, FWidth, FHeight, RasterOp);
  ReleaseAllCanvasHandles();
}

// ---- files and streams ----

void TPixelGraphic::LoadFromFile(const std::string& FileName) { LoadFromFileIndex(FileName, 0); }

void TPixelGraphic::LoadFromFileIndex(const std::string& FileName, int Index) {
  TPGWarningSource source(FileName);
  TBufferedFileStream stream(FileName);
  // The file extension serves as the hint for choosing a reader.
  LoadFromStreamIndex(&stream, ExtractExtension(FileName), Index);
}

void TPixelGraphic::LoadFromStream(TStream* Stream) { LoadFromStreamIndex(Stream, "", 0); }

// The common path for loading files and streams: empty the image, find a reader, let it fill the
// image, then normalise gamma and classify the palette. On leaving, the guards unwind in reverse,
// so FreeSpare runs before EndUpdate.
void TPixelGraphic::LoadFromStreamIndex(TStream* Stream, const std::string& Hint, int Index) {
  FlushGdi();
  TUpdateGuard update(this);
  struct TSpareGuard {
    TPixelGraphic* Image;
    ~TSpareGuard() { Image->FreeSpare(); }
  } spare{this};
  // The old picture is dropped before a reader is looked for, so an unknown format also leaves the
  // image empty.
  SetSize(0, 0, bc24Bit);
  // Stands unless the reader states another gamma, in which case ApplyGammaCorrection has work to
  // do.
  FGamma = PGDefaultGamma;
  TFileFormatReader* reader = FindFileFormatReader(Stream, Hint);
  if (!reader) throw EPGUnknownFileFormat(GetPGMessage(pgmUnknownFileFormat));
  try {
    reader->Read(Stream, this, Index);
  } catch (const std::bad_alloc&) {
    // Callers catch the library's exceptions around loading; memory running out is one of them.
    throw EPixelGraphic(GetPGMessage1(pgmFailed, "Memory allocation"));
  } catch (const std::length_error&) {
    throw EPixelGraphic(GetPGMessage1(pgmFailed, "Memory allocation"));
  }
  // Correction can change palette entries, so it must come before they are classified.
  ApplyGammaCorrection();
  ClassifyPalette();
}

// Re-encodes pixels stated in another gamma to the library's default gamma.
void TPixelGraphic::ApplyGammaCorrection() {
  // Written as a negated comparison so that a NaN gamma is rejected along with zero and negative
  // ones.
  if (!PGApplyDefaultGamma || PGDefaultGamma <= 0 || !(FGamma > 0)) return;
  double ratio = FGamma / PGDefaultGamma;
  // A difference of up to five percent is left alone, and FGamma then keeps its stated value.
  if (std::fabs(ratio - 1) <= 0.05) return;
  uint8_t t[256];
  // One table serves all three channels. With a ratio of 0.5, value 64 becomes 255 * sqrt(64 /
  // 255), which rounds to 128, while 0 and 255 stay put.
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(std::clamp(int(std::lround(255 * Power(i / 255.0, ratio))), 0, 255));
  if (FBitCountNum != bc24Bit) {
    // Reads from a copy while SetPaletteEntry changes the image's palette.
    std::vector<TRGB> entries(FPaletteEntries);
    for (size_t i = 0; i < entries.size(); ++i) {
      TRGB c = entries[i];
      SetPaletteEntry(int(i), PGRGB(t[PGRed(c)], t[PGGreen(c)], t[PGBlue(c)]));
    }
  } else if (FBits) {
    for (int y = 0; y < FHeight; ++y) {
      uint8_t* row = GetScanLine(y);
      // Stops at three bytes per pixel, leaving the padding at the end of the row untouched.
      // Channel order does not matter because all bytes use the same table.
      for (int x = 0; x < FWidth * 3; ++x) row[x] = t[row[x]];
    }
  }
  // Records that the pixels are now in the default gamma, so a second call finds a ratio of 1 and
  // does nothing.
  FGamma = PGDefaultGamma;
}

void TPixelGraphic::SaveToFile(const std::string& FileName) {
  // SaveWithWriter writes a temporary file beside the target and replaces the target only when
  // everything succeeded, so a failed save neither leaves a partial file nor destroys the old one.
  SaveWithWriter(this, true, FileName, ExtractExtension(FileName), nullptr);
}

void TPixelGraphic::SaveToFileStream(TStream* Stream, const std::string& Extension) {
  SaveWithWriter(this, false, "", Extension, Stream);
}

// Always writes BMP, whatever format the image came from. WriteData and AssignToBitmap rely on
// that, as ReadData passes "bmp" as its hint.
void TPixelGraphic::SaveToStream(TStream* Stream) {
  TFileFormatWriter* writer = PGBMPWriter();
  if (!writer) throw EPGFileFormatWritersEmpty(GetPGMessage1(pgmIsEmpty, "FileFormatWriters"));
  FlushGdi();
  writer->Write(Stream, this);
}

// Stores a four-byte length followed by the BMP data. The length is known only afterwards, so a
// zero is written first and patched later, which needs a stream that can seek.
void TPixelGraphic::WriteData(TStream* Stream) {
  int64_t start = Stream->GetPosition();
  int32_t length = 0;
  Stream->WriteBuffer(&length, 4);
  SaveToStream(Stream);
  int64_t end = Stream->GetPosition();
  // The prefix does not count itself: a start of 100 and an end of 1158 give 1054.
  length = int32_t(end - start - 4);
  Stream->SetPosition(start);
  Stream->WriteBuffer(&length, 4);
  // Returns to the end of the data, so that whatever is written next does not overwrite the image.
  Stream->SetPosition(end);
}

void TPixelGraphic::ReadData(TStream* Stream) {
  int32_t length = 0;
  Stream->ReadBuffer(&length, 4);
  int64_t start = Stream->GetPosition();
  LoadFromStreamIndex(Stream, "bmp", 0);
  // Moves to the end of the stored block however much the reader consumed, so the data that
  // follows is read from the right place.
  Stream->SetPosition(start + length);
}

void TPixelGraphic::AssignFromBitmap(TBitmap* Bitmap) {
  TMemoryStream stream;
  Bitmap->SaveToStream(&stream);
  stream.SetPosition(0);
  // Holds the update open until gamma and palette class are settled, beyond the guard inside the
  // load itself.
  TUpdateGuard update(this);
  LoadFromStream(&stream);
  FGamma = PGDefaultGamma;
  ClassifyPalette();
}

void TPixelGraphic::AssignToBitmap(TBitmap* Bitmap) {
  TMemoryStream stream;
  SaveToStream(&stream);
  // Rewinds, since saving left the position at the end.
  stream.SetPosition(0);
  Bitmap->LoadFromStream(&stream);
}

// ---- clipboard ----

namespace {

// A device-dependent bitmap as a packed DIB of the nearest depth the library holds.
void DdbToPackedDib(HBITMAP Bitmap, HPALETTE Palette, TMemoryStream& Out) {
  BITMAP bm{};
  if (!GetObjectA(Bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    throw EPGUnknownClipboardFormat(GetPGMessage(pgmUnknownClipboardFormat));
  // Planar bitmaps spread a pixel over several planes, so 4 planes of 1 bit count as 4 bits.
  int depth = bm.bmBitsPixel * bm.bmPlanes;
  // Rounds up to the next depth held, except that anything above 8 becomes 24: 16-bit and 32-bit
  // bitmaps are both read as 24-bit.
  int bits = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
  if (!PGImageFits(bm.bmWidth, bm.bmHeight, bits))
    throw EPixelGraphic(GetPGMessage1(pgmFailed, "CreateDIBSection"));
  int colors = bits <= 8 ? 1 << bits : 0;
  // Room for 256 colours is reserved at every depth, because GetDIBits writes the colour table
  // behind the header.
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * 256, 0);
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), bm.bmWidth, bm.bmHeight, 1, WORD(bits), BI_RGB,
                                   0, 0, 0, DWORD(colors), 0};
  std::vector<uint8_t> pixels(size_t(PGBytesPerLine(bm.bmWidth, bits) * bm.bmHeight));
  HDC dc = GetDC(nullptr);
  HPALETTE old = Palette ? SelectPalette(dc, Palette, FALSE) : nullptr;
  // The palette has to be realized in this DC before GetDIBits translates palette indexes into
  // colours.
  if (old) RealizePalette(dc);
  int rows = GetDIBits(dc, Bitmap, 0, UINT(bm.bmHeight), pixels.data(), bi, DIB_RGB_COLORS);
  if (old) SelectPalette(dc, old, FALSE);
  ReleaseDC(nullptr, dc);
  // Fewer rows than asked for counts as failure. The check waits until the palette is restored and
  // the DC released, so throwing leaks neither.
  if (rows != bm.bmHeight) throw EPGUnknownClipboardFormat(GetPGMessage(pgmUnknownClipboardFormat));
  // Set after GetDIBits, which may rewrite header fields.
  bi->bmiHeader.biClrUsed = DWORD(colors);
  bi->bmiHeader.biSizeImage = DWORD(pixels.size());
  // Only the used part of the colour table is written, as the pixels must follow it directly: 40 +
  // 1024 bytes at 8 bits, 40 + 64 at 4 bits, and just the 40-byte header at 24 bits.
  Out.WriteBuffer(info.data(), int32_t(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * size_t(colors)));
  Out.WriteBuffer(pixels.data(), int32_t(pixels.size()));
  Out.SetPosition(0);
}

}  // namespace

// Accepts CF_BITMAP and CF_DIB only. Data is read but not freed here, so it stays with the caller.
void TPixelGraphic::LoadFromClipboardFormat(uint16_t Format, HANDLE Data, HPALETTE Palette) {
  if ((Format != CF_BITMAP && Format != CF_DIB) || !Data)
    throw EPGUnknownClipboardFormat(GetPGMessage(pgmUnknownClipboardFormat));
  TUpdateGuard update(this);
  if (Format == CF_BITMAP) {
    // A bitmap handle is not a memory block: read its pixels through GDI.
    TMemoryStream stream;
    DdbToPackedDib(static_cast<HBITMAP>(Data), Palette, stream);
    LoadDIB(&stream, false);
  } else {
    TGlobalLock lock(static_cast<HGLOBAL>(Data));
    if (!lock.Data()) throw EPGUnknownClipboardFormat(GetPGMessage(pgmUnknownClipboardFormat));
    // Reads straight from the locked block. The lock is declared first and so outlives the stream.
    TReadOnlyMemoryStream stream(lock.Data(), int64_t(GlobalSize(static_cast<HGLOBAL>(Data))));
    LoadDIB(&stream, false);
  }
  FGamma = PGDefaultGamma;
  ClassifyPalette();
}

// Hands over a new global block holding a DIB. The three outputs are assigned only after
// everything succeeded, so a failure leaves them as they were.
void TPixelGraphic::SaveToClipboardFormat(uint16_t& Format, HANDLE& Data, HPALETTE& Palette) {
  int64_t size = DIBStreamSize();
  if (size > PGMaxImageBytes) throw EPixelGraphic(GetPGMessage1(pgmFailed, "GlobalAlloc"));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, SIZE_T(size));
  if (!block) throw EPixelGraphic(GetPGMessage1(pgmFailed, "GlobalAlloc"));
  try {
    TGlobalLock lock(block);
    if (!lock.Data()) throw EPixelGraphic(GetPGMessage1(pgmFailed, "GlobalLock"));
    // The block has exactly the size computed by DIBStreamSize, so that figure must agree with
    // what WriteDIB produces.
    TBlockStream stream(lock.Data(), size);
    WriteDIB(&stream);
  } catch (...) {
    // The lock's destructor has already unlocked the block by the time this handler runs. On
    // success the block is not freed, and the caller receives it through Data.
    GlobalFree(block);
    throw;
  }
  Format = CF_DIB;
  Data = block;
  // No separate palette is handed over, because a DIB carries its own colour table.
  Palette = nullptr;
}
