// Truevision Targa reading and writing.
#include "imaging/PGTga.h"

#include <cstring>
#include <vector>

#include "imaging/PGByteIO.h"
#include "imaging/PGCodecGlue.h"
#include "imaging/PGraphic.h"

namespace {

const std::string kPrefix = "TGA: ";
constexpr int kHeaderSize = 18;
constexpr int kMaxPacket = 128;  // pixels one run-length packet covers at most

[[noreturn]] void Fail(const std::string& Text) { throw EPGTGAFileFormatReader(kPrefix + Text); }
[[noreturn]] void FailEnd() { Fail(GetPGMessage(pgmUnexpectedEOF)); }
[[noreturn]] void FailSubformat() { Fail(GetPGMessage(pgmNotSupportedSubformat)); }

struct TTGAHeader {
  uint8_t IdLength, ColorMapType, ImageType;
  uint16_t FirstEntry, MapLength;
  uint8_t EntrySize;
  uint16_t Width, Height;
  uint8_t Depth, Descriptor;

  bool RunLength() const { return (ImageType & 8) != 0; }
  bool RightToLeft() const { return (Descriptor & 0x10) != 0; }
  bool TopDown() const { return (Descriptor & 0x20) != 0; }
  int PixelBytes() const { return (Depth + 7) / 8; }  // 15-bit pixels take two bytes
};

uint16_t Word(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }

TTGAHeader ReadHeader(TPGByteInput& In) {
  uint8_t b[kHeaderSize];
  In.Read(b, kHeaderSize);
  TTGAHeader h;
  h.IdLength = b[0];
  h.ColorMapType = b[1];
  h.ImageType = b[2];
  h.FirstEntry = Word(b + 3);
  h.MapLength = Word(b + 5);
  h.EntrySize = b[7];
  h.Width = Word(b + 12);
  h.Height = Word(b + 14);
  h.Depth = b[16];
  h.Descriptor = b[17];
  return h;
}

bool IsKnownImageType(uint8_t Type) {
  return Type == 1 || Type == 2 || Type == 3 || Type == 9 || Type == 10 || Type == 11;
}

void CheckHeader(const TTGAHeader& H) {
  if (H.Depth != 8 && H.Depth != 15 && H.Depth != 16 && H.Depth != 24 && H.Depth != 32) FailSubformat();
  // Type 0 holds no image, 32 and 33 are Huffman coded; none of them is pixel data we know.
  if (!IsKnownImageType(H.ImageType)) Fail(GetPGMessage1(pgmInvalidValue, "ImageType"));
  // Colour-mapped and gray pixels are read as 8-bit indices; wider ones would come out as garbage.
  if ((H.ImageType & 7) != 2 && H.Depth != 8) FailSubformat();
}

// Bytes of one colour map entry; 15-bit entries are stored in two bytes like 16-bit ones.
int MapEntryBytes(uint8_t EntrySize) { return (EntrySize + 7) / 8; }

TRGB MapEntry(const uint8_t* P, int Bytes) {
  if (Bytes == 2) {
    uint16_t w = Word(P);
    return PGRGB((w & 0x7C00) >> 7, (w & 0x03E0) >> 2, (w & 0x1F) << 3);
  }
  return PGRGB(P[2], P[1], P[0]);  // blue, green, red (and an unused fourth byte)
}

// Entry k of the file's map is palette index FirstEntry + k, as the format defines it; indices
// past 255 cannot occur in 8-bit pixels and are dropped, missing ones stay black.
std::vector<TRGB> ReadColorMap(TPGByteInput& In, const TTGAHeader& H) {
  if (H.EntrySize != 15 && H.EntrySize != 16 && H.EntrySize != 24 && H.EntrySize != 32) FailSubformat();
  const int bytes = MapEntryBytes(H.EntrySize);
  std::vector<uint8_t> raw(size_t(H.MapLength) * size_t(bytes));
  In.Read(raw.data(), int64_t(raw.size()));
  const size_t count = std::min<size_t>(256, size_t(H.FirstEntry) + H.MapLength);
  std::vector<TRGB> palette(count, 0);
  for (size_t i = H.FirstEntry; i < count; ++i)
    palette[i] = MapEntry(&raw[(i - H.FirstEntry) * size_t(bytes)], bytes);
  return palette;
}

// The least the pixel data can take: raw rows exactly; run-length data one packet per 128 pixels.
// A header that promises more than the stream holds is refused before the image is allocated.
void CheckDataSize(const TTGAHeader& H, int64_t BytesLeft) {
  const int64_t pixels = int64_t(H.Width) * H.Height;
  const int64_t least = H.RunLength() ? (pixels + kMaxPacket - 1) / kMaxPacket * (1 + H.PixelBytes())
                                      : pixels * H.PixelBytes();
  if (least > BytesLeft) FailEnd();
  if (!PGImageFits(H.Width, H.Height, H.Depth == 8 ? 8 : 24)) Fail(GetPGMessage1(pgmOutOfRange, "Image size"));
}

void SizeImage(TPixelGraphic* Graphic, const TTGAHeader& H, const std::vector<TRGB>& Map, bool HaveMap) {
  Graphic->SetSize(H.Width, H.Height, H.Depth == 8 ? bc8Bit : bc24Bit);
  if (H.Depth != 8) return;
  if (!HaveMap) {
    Graphic->ConvertToPalette(pGray256);
    return;
  }
  Graphic->SetPaletteCount(int(Map.size()));
  for (size_t i = 0; i < Map.size(); ++i) Graphic->SetPaletteEntry(int(i), Map[i]);
}

// Delivers file rows: raw, or run-length packets that run on across row ends. What a packet holds
// beyond the last row is never asked for, so it cannot land outside the image.
class TTGARowSource {
public:
  TTGARowSource(TPGByteInput& In, const TTGAHeader& H) : FIn(In), FBytes(H.PixelBytes()), FRunLength(H.RunLength()) {}
  void Fill(uint8_t* Row, int Width) {
    if (!FRunLength) {
      FIn.Read(Row, int64_t(Width) * FBytes);
      return;
    }
    for (int x = 0; x < Width;) {
      if (FPending == 0) NextPacket();
      int n = std::min(FPending, Width - x);
      uint8_t* out = Row + size_t(x) * size_t(FBytes);
      if (FRepeat) {
        for (int i = 0; i < n; ++i, out += FBytes) std::memcpy(out, FPixel, size_t(FBytes));
      } else {
        FIn.Read(out, int64_t(n) * FBytes);
      }
      x += n;
      FPending -= n;
    }
  }

private:
  void NextPacket() {
    uint8_t h = FIn.Byte();
    FPending = (h & 0x7F) + 1;
    FRepeat = (h & 0x80) != 0;
    if (FRepeat) FIn.Read(FPixel, FBytes);
  }

  TPGByteInput& FIn;
  int FBytes;
  bool FRunLength;
  int FPending = 0;
  bool FRepeat = false;
  uint8_t FPixel[4] = {};
};

// Converts a file row into an image row, mirrored for right-to-left files.
void PlaceRow(const uint8_t* Src, uint8_t* Dst, int Width, int Depth, bool Mirror) {
  const int outBytes = Depth == 8 ? 1 : 3;
  const ptrdiff_t step = Mirror ? -outBytes : outBytes;
  uint8_t* d = Dst + (Mirror ? ptrdiff_t(Width - 1) * outBytes : 0);
  if (Depth == 8) {
    for (int i = 0; i < Width; ++i, d += step) *d = Src[i];
  } else if (Depth == 24 && !Mirror) {
    std::memcpy(Dst, Src, size_t(Width) * 3);
  } else if (Depth == 24 || Depth == 32) {
    const int inBytes = Depth / 8;
    for (int i = 0; i < Width; ++i, d += step, Src += inBytes) std::memcpy(d, Src, 3);
  } else {  // 15 and 16 bits: x rrrrr ggggg bbbbb, little-endian
    for (int i = 0; i < Width; ++i, d += step, Src += 2) {
      uint16_t w = Word(Src);
      d[0] = uint8_t((w & 31) << 3);
      d[1] = uint8_t(((w >> 5) & 31) << 3);
      d[2] = uint8_t(((w >> 10) & 31) << 3);
    }
  }
}

void ReadPixels(TPGByteInput& In, const TTGAHeader& H, TPixelGraphic* Graphic, TObject* Sender) {
  const int width = H.Width, height = H.Height;
  // Left-to-right 8- and 24-bit rows already have the image's layout and go straight into its
  // memory, raw or run-length.
  const bool inPlace = (H.Depth == 8 || H.Depth == 24) && !H.RightToLeft();
  std::vector<uint8_t> row(inPlace ? 0 : size_t(width) * size_t(H.PixelBytes()));
  TTGARowSource source(In, H);
  uint8_t* bits = Graphic->GetScanLines();
  Graphic->ProgressStart(Sender);
  try {
    for (int r = 0; r < height; ++r) {
      uint8_t* dst = PGRowOf(bits, Graphic, H.TopDown() ? r : height - 1 - r);
      if (inPlace) {
        source.Fill(dst, width);
      } else {
        source.Fill(row.data(), width);
        PlaceRow(row.data(), dst, width, H.Depth, H.RightToLeft());
      }
      if (Graphic->Progress(r, height, Sender)) break;
    }
  } catch (...) {
    Graphic->ProgressEnd(Sender);
    throw;
  }
  Graphic->ProgressEnd(Sender);
}

}  // namespace

TTGAFileFormatReader::TTGAFileFormatReader() {
  FExtension = "tga";
  FDescription = "Truevision Targa";
}

void TTGAFileFormatReader::Read(TStream* Stream, TPixelGraphic* Graphic, int Index) {
  if (Index != 0) Fail(GetPGMessage1(pgmInvalid, "Index"));
  TPGByteInput in(Stream, FailEnd);
  const TTGAHeader h = ReadHeader(in);
  CheckHeader(h);
  in.Skip(h.IdLength);
  const bool haveMap = h.ColorMapType == 1 && h.Depth == 8 && h.MapLength > 0;
  std::vector<TRGB> map;
  if (haveMap) map = ReadColorMap(in, h);
  else in.Skip(int64_t(h.MapLength) * MapEntryBytes(h.EntrySize));
  CheckDataSize(h, in.Left());
  SizeImage(Graphic, h, map, haveMap);
  if (Graphic->GetEmpty()) return;  // no rows, or rows of no pixels
  ReadPixels(in, h, Graphic, this);
}

void TTGAFileFormatReader::GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
                                   std::string& ColorsText, int& Height, int& Width,
                                   std::string& Remark, std::string& Details) {
  TFileFormatReader::GetInfo(Stream, Index, PageCount, BitsPerPixel, ColorsText, Height, Width,
                             Remark, Details);
  if (Index != 0) Fail(GetPGMessage1(pgmInvalidValue, "Index"));
  TPGByteInput in(Stream, FailEnd);
  const TTGAHeader h = ReadHeader(in);
  if (!IsKnownImageType(h.ImageType)) Fail(GetPGMessage1(pgmInvalidValue, "ImageType"));
  Details = h.RunLength() ? "Run-length encoded" : "Uncompressed";
  switch (h.ImageType & 7) {
    case 1: Remark = "Color-mapped"; break;
    case 2: Remark = "True-color"; break;
    default: Remark = "\"Black-and-white\""; break;
  }
  Width = h.Width;
  Height = h.Height;
  BitsPerPixel = h.Depth;
  ColorsText = h.Depth <= 23 ? IntToStr(int64_t(1) << h.Depth) : h.Depth == 24 ? "16.7M" : "16.7M ?";
  PageCount = 1;
}

// ---- writer ----

namespace {

void PutWord(uint8_t* P, int Value) {
  P[0] = uint8_t(Value);
  P[1] = uint8_t(Value >> 8);
}

void WriteColorMap(TPGByteOutput& Out, TPixelGraphic* Graphic, int Count) {
  std::vector<uint8_t> map(size_t(Count) * 3, 0);
  for (int i = 0; i < std::min(Count, Graphic->GetPaletteCount()); ++i) {
    TRGB c = Graphic->GetPaletteEntry(i);
    map[size_t(i) * 3] = uint8_t(PGBlue(c));
    map[size_t(i) * 3 + 1] = uint8_t(PGGreen(c));
    map[size_t(i) * 3 + 2] = uint8_t(PGRed(c));
  }
  Out.Write(map.data(), map.size());
}

// The image's rows bottom-up, as the DIB holds them, without the row padding.
void WriteRows(TPGByteOutput& Out, TPixelGraphic* Graphic, size_t RowBytes) {
  const int height = Graphic->GetHeight();
  const uint8_t* bits = Graphic->GetScanLines();
  Graphic->ProgressStart(Graphic);
  try {
    for (int row = 0; row < height; ++row) {
      Out.Write(bits + int64_t(row) * Graphic->GetBytesPerLine(), RowBytes);
      Graphic->Progress(row, height, Graphic);
    }
  } catch (...) {
    Graphic->ProgressEnd(Graphic);
    throw;
  }
  Graphic->ProgressEnd(Graphic);
}

}  // namespace

TTGAFileFormatWriter::TTGAFileFormatWriter() {
  FExtension = "tga";
  FDescription = "Truevision Targa";
  FCanWriteResolutions = PGResolutionBit(pgcr8Bit256Colors) | PGResolutionBit(pgcr24Bit);
}

void TTGAFileFormatWriter::Write(TStream* Stream, TPixelGraphic* Graphic) {
  const int bits = Graphic->GetBitsPerPixel();
  const int width = Graphic->GetWidth(), height = Graphic->GetHeight();
  // Other bit counts have no row layout here, and the header keeps sizes in 16 bits.
  if (bits != 8 && bits != 24) throw EPixelGraphic(kPrefix + GetPGMessage(pgmInvalidColorResolution));
  if (width > 0xFFFF || height > 0xFFFF)
    throw EPixelGraphic(kPrefix + GetPGMessage1(pgmOutOfRange, width > 0xFFFF ? "Width" : "Height"));
  // A palette image without entries still gets a full map, so its indices stay meaningful.
  const int mapCount = bits == 8 ? Graphic->GetDIBColorTableCount() : 0;
  uint8_t header[kHeaderSize] = {};
  header[1] = bits == 8 ? 1 : 0;
  header[2] = bits == 8 ? 1 : 2;
  PutWord(header + 5, mapCount);
  header[7] = bits == 8 ? 24 : 0;
  PutWord(header + 12, width);
  PutWord(header + 14, height);
  header[16] = uint8_t(bits);
  TPGByteOutput out(Stream);
  out.Reserve(kHeaderSize + int64_t(mapCount) * 3 + int64_t(width) * (bits / 8) * height);
  out.Write(header, kHeaderSize);
  WriteColorMap(out, Graphic, mapCount);
  if (!Graphic->GetEmpty()) WriteRows(out, Graphic, size_t(width) * size_t(bits / 8));
  out.Flush();
}

void PGRegisterTGAFormats() {
  FileFormatReaders->Add(std::make_unique<TTGAFileFormatReader>());
  FileFormatWriters->Add(std::make_unique<TTGAFileFormatWriter>());
}
