// TPixelGraphic: the DIB section, its size, pixel access, clearing, copying and updates.
#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "imaging/PGraphic.h"

namespace {

// Indexed by the enum's value, so the table must keep the order of TPGBitCount. Code has to be
// valid already; SetSize checks it before its first call.
int BitsOf(TPGBitCount Code) {
  static const int kBits[] = {1, 4, 8, 24};
  return kBits[Code];
}

// Colour table slots, 2 to the power of the bit count for palette images. 24-bit images have none,
// and BuildSection then allocates the bare header.
int SlotsOf(TPGBitCount Code) {
  static const int kSlots[] = {2, 16, 256, 0};
  return kSlots[Code];
}

// The first touch of each page of fresh memory costs a fault, which for a large picture is more
// than reading the file into it; touched from several threads at once, the faults overlap.
void TouchPages(uint8_t* Bits, size_t Size) {
  constexpr size_t Page = 4096, Large = size_t(16) << 20;
  const unsigned n = std::min(std::thread::hardware_concurrency(), 4u);
  // hardware_concurrency may answer 0 when the count is unknown, which ends here as well.
  if (Size < Large || n < 2) return;
  auto touch = [Bits, Size, n](unsigned K) {
    // Volatile keeps the compiler from dropping writes whose result nobody reads. The zeros change
    // nothing, as BuildSection passes only new, zeroed memory.
    volatile uint8_t* bits = Bits;
    // Thread K takes the K-th of n equal shares: with 16 MB and 4 threads, K = 1 covers 4 MB to 8
    // MB. The product is formed in 64 bits because 1 GB times 4 does not fit a 32-bit size_t.
    const size_t end = size_t(uint64_t(Size) * (K + 1) / n);
    for (size_t i = size_t(uint64_t(Size) * K / n) / Page * Page; i < end; i += Page) bits[i] = 0;
  };
  std::vector<std::thread> helpers;
  try {
    for (unsigned k = 1; k < n; ++k) helpers.emplace_back(touch, k);
  } catch (const std::system_error&) {
    // Without a helper its pages fault when they are written.
  }
  // The calling thread takes share 0. The join must come before returning, as the caller may write
  // or free the pixels next.
  touch(0);
  for (std::thread& t : helpers) t.join();
}

}  // namespace

TPixelGraphic::TPixelGraphic()
    : FGamma(PGDefaultGamma),
      FReadWarningAction(PGDefaultReadWarningAction),
      FSaveColorResWarningAction(PGDefaultSaveColorResWarningAction) {}

// The canvas goes before the section because GDI does not delete a bitmap that is still selected
// into a DC.
TPixelGraphic::~TPixelGraphic() {
  FlushGdi();
  FCanvas.reset();
  if (FPaletteHandle) DeleteObject(FPaletteHandle);
  FreeSection();
  FreeSpare();
}

int TPixelGraphic::GetBitsPerPixel() const { return BitsOf(FBitCountNum); }
int TPixelGraphic::GetMaxPaletteCount() const { return SlotsOf(FBitCountNum); }

bool TPixelGraphic::GetEmpty() const { return FBits == nullptr; }

void TPixelGraphic::FlushGdi() {
  if (!FGdiPending) return;
  GdiFlush();
  // Drawing through the canvas sets the flag again (TPGCanvas::Changing).
  FGdiPending = false;
}

// Leaves width, height and bit count alone, so callers must set them to match. The canvas handle
// has to be released beforehand.
void TPixelGraphic::FreeSection() {
  if (FBitmap) DeleteObject(FBitmap);
  FBitmap = nullptr;
  FBits = nullptr;
  FBitmapInfo.clear();
}

void TPixelGraphic::FreeSpare() {
  if (FSpare.Bitmap) DeleteObject(FSpare.Bitmap);
  FSpare = TSpare{};
}

// Ownership of the bitmap moves to FSpare. Only 24-bit memory is taken, the one kind BuildSection
// reuses; any other source, or this image itself, makes the call do nothing.
void TPixelGraphic::ReusePixelsOf(TPixelGraphic& Old) {
  if (&Old == this || !Old.FBitmap || Old.FBitCountNum != bc24Bit) return;
  FreeSpare();
  Old.FlushGdi();
  Old.ReleaseCanvasHandle();
  FSpare = TSpare{Old.FBitmap, Old.FBits, Old.FWidth, Old.FHeight};
  // Cleared first, so that FreeSection does not delete the bitmap that FSpare now owns.
  Old.FBitmap = nullptr;
  Old.FreeSection();
  Old.FWidth = Old.FHeight = Old.FBytesPerLine = Old.FImageSize = 0;
}

// A change of size or bit count discards the pixels; nothing is scaled or converted. A call with
// the present values returns early and keeps the pixels, without clearing them.
void TPixelGraphic::SetSize(int Width, int Height, TPGBitCount Code) {
  if (Width < 0) throw EPGInvalidSize(GetPGMessage(pgmNegativeWidth));
  if (Height < 0) throw EPGInvalidSize(GetPGMessage(pgmNegativeHeight));
  if (Code > bc24Bit) throw EPGInvalidBitCountNum(GetPGMessage1(pgmInvalidValue, "BitCountNum"));
  if (Width == FWidth && Height == FHeight && Code == FBitCountNum) return;
  // Refused before anything changes, so the image stays as it was.
  if (!PGImageFits(Width, Height, BitsOf(Code)))
    throw EPixelGraphic(GetPGMessage1(pgmFailed, "CreateDIBSection"));
  FlushGdi();
  ReleaseCanvasHandle();
  FreeSection();
  FWidth = Width;
  FHeight = Height;
  FBitCountNum = Code;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits take 15 bytes and get a stride of 16.
  FBytesPerLine = int(PGBytesPerLine(Width, BitsOf(Code)));
  FImageSize = int(int64_t(FBytesPerLine) * Height);
  // Without area there is no section, but the sizes are kept: SetWidth(100) on an empty image
  // stores the width, and a later SetHeight(50) builds 100 x 50.
  if (FImageSize == 0) {
    Changed(this);
    return;
  }
  int slots = SlotsOf(Code);
  // The palette is settled before BuildSection, which fills the colour table from it. A 256-colour
  // palette is cut to 16 entries when the image becomes 4-bit.
  if (GetPaletteCount() > slots) SetPaletteCount(slots);
  if (Code == bc24Bit) SetPaletteKind(pTrueColor);
  else if (GetPaletteCount() == 0) SetPaletteKind(pNone);  // a palette image still without colours
  // A new section's memory comes zeroed from the system: only another background needs a pass.
  if (!BuildSection() || FBackGroundColor != 0) Clear();
  else Changed(this);
}

// Whether the section is new (zeroed) rather than the spare of a picture before.
bool TPixelGraphic::BuildSection() {
  int slots = SlotsOf(FBitCountNum);
  FBitmapInfo.assign(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * size_t(slots), 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(FBitmapInfo.data());
  BITMAPINFOHEADER& h = info->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = FWidth;
  // A positive height makes the DIB bottom-up: the first row in memory is the lowest of the
  // picture, which is why row addresses use FHeight - 1 - Y.
  h.biHeight = FHeight;
  h.biPlanes = 1;
  h.biBitCount = WORD(BitsOf(FBitCountNum));
  h.biCompression = BI_RGB;
  h.biSizeImage = DWORD(FImageSize);
  h.biClrUsed = DWORD(slots);
  for (int i = 0; i < slots; ++i) FillColorTableSlot(i);
  // The spare fits only when both dimensions match; otherwise it is freed below.
  if (FSpare.Bitmap && FBitCountNum == bc24Bit && FSpare.Width == FWidth && FSpare.Height == FHeight) {
    FBitmap = FSpare.Bitmap;
    FBits = FSpare.Bits;
    FSpare = TSpare{};
    return false;
  }
  FreeSpare();  // before the new section, so the two are never held together
  void* bits = nullptr;
  FBitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!FBitmap || !bits) {
    FreeSection();
    // A failed allocation leaves a consistent empty image rather than sizes without pixels behind
    // them.
    FWidth = FHeight = FBytesPerLine = FImageSize = 0;
    throw EPixelGraphic(GetPGMessage1(pgmFailed, "CreateDIBSection"));
  }
  FBits = static_cast<uint8_t*>(bits);
  TouchPages(FBits, size_t(FImageSize));
  return true;
}

// Slot i shows entry i, entry 0 beyond the palette, black without one.
void TPixelGraphic::FillColorTableSlot(int Slot) {
  if (FBitmapInfo.empty() || Slot >= SlotsOf(FBitCountNum)) return;
  TRGB c = 0;
  if (Slot < GetPaletteCount()) c = FPaletteEntries[size_t(Slot)];
  else if (GetPaletteCount() > 0) c = FPaletteEntries[0];
  auto* info = reinterpret_cast<BITMAPINFO*>(FBitmapInfo.data());
  // RGBQUAD stores blue first while TRGB has red in the low byte, so pure red, 0x0000FF, becomes
  // {0, 0, 255, 0}.
  info->bmiColors[Slot] = RGBQUAD{BYTE(PGBlue(c)), BYTE(PGGreen(c)), BYTE(PGRed(c)), 0};
}

void TPixelGraphic::SetBitCount(TPGBitCount Code) {
  if (Code != FBitCountNum) SetSize(FWidth, FHeight, Code);
}

void TPixelGraphic::SetHeight(int Value) {
  if (Value != FHeight) SetSize(FWidth, Value, FBitCountNum);
}

void TPixelGraphic::SetWidth(int Value) {
  if (Value != FWidth) SetSize(Value, FHeight, FBitCountNum);
}

const BITMAPINFO* TPixelGraphic::GetBitmapInfo() const {
  return FBitmapInfo.empty() ? nullptr : reinterpret_cast<const BITMAPINFO*>(FBitmapInfo.data());
}

uint8_t* TPixelGraphic::GetScanLines() {
  FlushGdi();
  return FBits;
}

// With a height of 10, Y = 0 lies nine strides into the memory and Y = 9 at its start. The pointer
// holds only until the section is replaced, as by SetSize.
uint8_t* TPixelGraphic::GetScanLine(int Y) {
  FlushGdi();
  if (!FBits || Y < 0 || Y >= FHeight) return nullptr;
  return FBits + int64_t(FBytesPerLine) * (FHeight - 1 - Y);
}

// Shared guard of GetPixel and SetPixel: outside the image it raises when FRangeCheck is on, else
// answers false, and then reads give the background and writes are dropped.
bool TPixelGraphic::InRange(int X, int Y) {
  if (FBits && X >= 0 && Y >= 0 && X < FWidth && Y < FHeight) return true;
  if (FRangeCheck) throw EPGXYIndexOutOfRange(GetPGMessage(pgmXYIndexOutOfRange));
  return false;
}

// Gives a palette index for palette images and a colour for 24-bit ones. FBackGroundColor is kept
// in the same form, so it can be returned directly.
uint32_t TPixelGraphic::GetPixel(int X, int Y) {
  FlushGdi();
  if (!InRange(X, Y)) return FBackGroundColor;
  const uint8_t* row = FBits + int64_t(FBytesPerLine) * (FHeight - 1 - Y);
  switch (FBitCountNum) {
    // The leftmost pixel is the highest bit: X = 10 reads byte 1, shifted right by 5. With 4 bits,
    // an even X is the high half of the byte.
    case bc1Bit: return (row[X >> 3] >> (7 - (X & 7))) & 1;
    case bc4Bit: return (X & 1) ? row[X >> 1] & 0x0F : row[X >> 1] >> 4;
    case bc8Bit: return row[X];
    default: {
      const uint8_t* p = row + X * 3;
      return PGRGB(p[2], p[1], p[0]);
    }
  }
}

void TPixelGraphic::SetPixel(int X, int Y, uint32_t Value) {
  FlushGdi();
  if (!InRange(X, Y)) return;
  uint8_t* row = FBits + int64_t(FBytesPerLine) * (FHeight - 1 - Y);
  switch (FBitCountNum) {
    case bc1Bit: {
      uint8_t bit = uint8_t(0x80 >> (X & 7));
      // Only the value 1 sets the bit; any other number, 255 included, clears it.
      if (Value == 1) row[X >> 3] |= bit;
      else row[X >> 3] &= uint8_t(~bit);
      break;
    }
    case bc4Bit: {
      uint8_t& b = row[X >> 1];
      // Keeps the neighbour's half of the byte and drops the bits of Value above the low four.
      b = (X & 1) ? uint8_t((b & 0xF0) | (Value & 0x0F)) : uint8_t((b & 0x0F) | ((Value & 0x0F) << 4));
      break;
    }
    case bc8Bit: row[X] = uint8_t(Value); break;
    default: {
      uint8_t* p = row + X * 3;
      p[0] = uint8_t(PGBlue(Value));
      p[1] = uint8_t(PGGreen(Value));
      p[2] = uint8_t(PGRed(Value));
    }
  }
}

TRGB TPixelGraphic::GetPixelColor(int X, int Y) {
  uint32_t v = GetPixel(X, Y);
  if (FBitCountNum == bc24Bit) return v;
  // Pixels may hold indexes beyond a short palette; those read as black.
  return v < FPaletteEntries.size() ? FPaletteEntries[v] : 0;
}

void TPixelGraphic::SetPixelColor(int X, int Y, TRGB Color) {
  if (FBitCountNum == bc24Bit) SetPixel(X, Y, Color);
  else SetPixel(X, Y, NearestPaletteIndex(Color));
}

TRGB TPixelGraphic::GetBackGroundColor() const {
  if (FBitCountNum == bc24Bit) return FBackGroundColor;
  // An index without an entry shows black rather than failing a property read.
  return FBackGroundColor < FPaletteEntries.size() ? FPaletteEntries[FBackGroundColor] : 0;
}

void TPixelGraphic::SetBackGroundColor(TRGB Color) {
  // Palette images store the index of the nearest entry, so the colour read back can differ from
  // the one set.
  FBackGroundColor = FBitCountNum == bc24Bit ? Color : NearestPaletteIndex(Color);
}

void TPixelGraphic::Clear() {
  FlushGdi();
  if (FBits) {
    std::memset(FBits, 0, size_t(FImageSize));
    if (FBackGroundColor != 0) {
      uint8_t fill = 0;
      switch (FBitCountNum) {
        case bc1Bit: fill = FBackGroundColor == 1 ? 0xFF : 0; break;
        // Multiplying by 0x11 puts the index into both halves of the byte: 5 gives 0x55, two
        // pixels at once.
        case bc4Bit: fill = uint8_t((FBackGroundColor & 0x0F) * 0x11); break;
        case bc8Bit: fill = uint8_t(FBackGroundColor); break;
        default: break;
      }
      if (FBitCountNum != bc24Bit) {
        std::memset(FBits, fill, size_t(FImageSize));
      } else {
        // A three-byte colour cannot be set by memset, so the top row is written pixel by pixel
        // and copied to the others. The padding bytes stay zero from the memset above.
        for (int x = 0; x < FWidth; ++x) SetPixel(x, 0, FBackGroundColor);
        const uint8_t* top = GetScanLine(0);
        for (int y = 1; y < FHeight; ++y) std::memcpy(GetScanLine(y), top, size_t(FWidth) * 3);
      }
    }
  }
  Changed(this);
}

void TPixelGraphic::Changed(TObject* Sender) {
  // Notices are held back while an update is open, and the sender passed on is this image,
  // whatever Sender was.
  if (FUpdateCount == 0) TGraphic::Changed(this);
}

// Updates nest, and only the outermost EndUpdate lets the notice through. The count stops at zero,
// so a surplus call cannot push it negative.
void TPixelGraphic::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  Changed(this);
}

void TPixelGraphic::Assign(TPersistent* Source) {
  if (Source == this) return;
  // Assigning null empties the image and its palette. The catch closes the update again, or the
  // image would never report another change.
  if (!Source) {
    BeginUpdate();
    try {
      SetSize(0, 0, bc24Bit);
      SetPaletteCount(0);
      ClassifyPalette();
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  if (auto* src = dynamic_cast<TPixelGraphic*>(Source)) {
    CopyWhole(src);
    return;
  }
  TGraphic::Assign(Source);
}

void TPixelGraphic::CopyWhole(TPixelGraphic* Source) {
  FlushGdi();
  Source->FlushGdi();
  BeginUpdate();
  try {
    // Dropping the old palette first spares SetSize from trimming entries that are replaced
    // anyway.
    SetPaletteCount(0);
    SetSize(Source->FWidth, Source->FHeight, Source->FBitCountNum);
    SetPaletteCount(Source->GetPaletteCount());
    for (int i = 0; i < Source->GetPaletteCount(); ++i) SetPaletteEntry(i, Source->FPaletteEntries[size_t(i)]);
    // Sizes and bit counts are equal by now, so both images share one stride and a single block
    // copy is enough.
    if (FBits && Source->FBits) std::memcpy(FBits, Source->FBits, size_t(FImageSize));
    // Runs once the whole palette is in place, since the kind depends on its entries.
    ClassifyPalette();
    FBackGroundColor = Source->FBackGroundColor;
    FDither = Source->FDither;
    FDitherErrorLimit = Source->FDitherErrorLimit;
    FDitherErrorLimitAuto = Source->FDitherErrorLimitAuto;
    FDitherErrorLimitSoft = Source->FDitherErrorLimitSoft;
    // Colour cache use and weighting go through their virtual setters rather than straight into
    // the fields. The event handlers and FFastDecode are not copied.
    SetUseColorCache(Source->FUseColorCache);
    FGamma = Source->FGamma;
    SetRGBWeighting(Source->FRGBWeighting);
    FInterpolate = Source->FInterpolate;
    FStretchMode = Source->FStretchMode;
    FReadWarningAction = Source->FReadWarningAction;
    FTransparent = Source->FTransparent;
    FRangeCheck = Source->FRangeCheck;
    FSaveColorResWarningAction = Source->FSaveColorResWarningAction;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TPixelGraphic::ProgressStart(TObject* Sender) {
  if (OnProgressStart) OnProgressStart(Sender ? Sender : this);
}

// A step without a handler never aborts, since abort starts false. The caller has to act on a true
// answer itself; nothing is stopped here.
bool TPixelGraphic::Progress(int Step, int Max, TObject* Sender) {
  bool abort = false;
  if (OnProgress) OnProgress(Sender ? Sender : this, Step, Max, abort);
  return abort;
}

void TPixelGraphic::ProgressEnd(TObject* Sender) {
  if (OnProgressEnd) OnProgressEnd(Sender ? Sender : this);
}
