// PBM, PGM and PPM reading and writing.
#include "imaging/PGPnm.h"

#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "imaging/PGByteIO.h"
#include "imaging/PGCodecGlue.h"
#include "imaging/PGraphic.h"

namespace {

const std::string kReadPrefix = "PBM, PGM, PPM: ";
constexpr uint32_t kLargestMaxVal = 65535;

[[noreturn]] void Fail(const std::string& Text) {
  throw EPGPxMFileFormatReader(kReadPrefix + Text);
}
[[noreturn]] void FailEnd() { Fail(GetPGMessage(pgmUnexpectedEOF)); }
[[noreturn]] void FailSubformat() { Fail(GetPGMessage(pgmNotSupportedSubformat)); }

bool IsDigit(uint8_t C) { return C >= '0' && C <= '9'; }

// Header fields and ASCII samples. A '#' starts a comment that runs to the line feed, and that line
// feed then stands as the separator. A number is the next run of digits; whatever ends it is
// consumed.
class TPxMTokens {
public:
  explicit TPxMTokens(TStream* Stream) : FIn(Stream, FailEnd) {}
  TPGByteInput& Input() { return FIn; }

  uint8_t Char() {
    uint8_t c = FIn.Byte();
    if (c == '#') {
      do c = FIn.Byte();
      while (c != '\n');
    }
    return c;
  }
  uint8_t NextDigit() {
    uint8_t c;
    do c = Char();
    while (!IsDigit(c));
    return c;
  }
  // Saturates at UINT32_MAX, so a run of a thousand digits stays a large number, not a wrapped one.
  // The end of the file ends the last number as a blank would.
  uint32_t Number() {
    uint64_t v = NextDigit() - '0';
    while (FIn.Left() > 0) {
      uint8_t c = Char();
      if (!IsDigit(c)) break;
      v = std::min<uint64_t>(v * 10 + (c - '0'), UINT32_MAX);
    }
    return uint32_t(v);
  }

private:
  TPGByteInput FIn;
};

struct TPxMHeader {
  int Type = 0;  // 1..6
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t MaxVal = 1;
};

bool IsBitmapType(int Type) { return Type == 1 || Type == 4; }
bool IsGraymapType(int Type) { return Type == 2 || Type == 5; }
bool IsBinaryType(int Type) { return Type >= 4; }

int BitsOfType(int Type) { return IsBitmapType(Type) ? 1 : IsGraymapType(Type) ? 8 : 24; }
TPGBitCount BitCountOfType(int Type) {
  return IsBitmapType(Type) ? bc1Bit : IsGraymapType(Type) ? bc8Bit : bc24Bit;
}
int SamplesOfType(int Type) { return (Type == 3 || Type == 6) ? 3 : 1; }

// The magic "P" and the type digit.
int ReadType(TPxMTokens& Tokens) {
  if (Tokens.Input().Byte() != 'P') Fail(GetPGMessage1(pgmNotAFile, "PBM, PGM, PPM"));
  uint8_t c = Tokens.Input().Byte();
  if (c < '1' || c > '6') Fail(GetPGMessage(pgmUnknownSubformat));
  return c - '0';
}

// Fewest raster bytes the header implies: binary rows exactly, ASCII at least a byte per sample
// (one digit per pixel in P1). A header whose raster cannot fit in the rest of the stream is
// refused before anything is allocated.
uint64_t LeastRasterBytes(const TPxMHeader& H) {
  uint64_t pixels = uint64_t(H.Width) * H.Height;
  if (H.Type == 4) return (uint64_t(H.Width) + 7) / 8 * H.Height;
  return pixels * uint64_t(SamplesOfType(H.Type));
}

void CheckHeader(const TPxMHeader& H, int64_t BytesLeft) {
  if (H.Width < 1 || H.Height < 1) FailSubformat();
  // maxval 0 would divide by zero; above 65535 the format has no samples.
  if (H.MaxVal == 0 || H.MaxVal > kLargestMaxVal) FailSubformat();
  if (IsBinaryType(H.Type) && H.MaxVal > 255) FailSubformat();
  if (LeastRasterBytes(H) > uint64_t(BytesLeft)) FailEnd();
  if (!PGImageFits(H.Width, H.Height, BitsOfType(H.Type))) Fail(GetPGMessage1(pgmOutOfRange, "Image size"));
}

// Decodes one row at a time into the image's pixel memory.
class TPxMRows {
public:
  TPxMRows(TPxMTokens& Tokens, const TPxMHeader& H) : FTokens(Tokens), FH(H) {
    // Binary samples map through a table; those above maxval map to 256 so that one test per row
    // finds them.
    for (uint32_t v = 0; v < 256; ++v) FScale[v] = uint16_t(v <= H.MaxVal ? v * 255 / H.MaxVal : 256);
  }
  void Read(uint8_t* Row) {
    switch (FH.Type) {
      case 1: ReadAsciiBits(Row); break;
      case 2: ReadAsciiGrays(Row); break;
      case 3: ReadAsciiColors(Row); break;
      case 4: ReadBinaryBits(Row); break;
      case 5: ReadBinaryGrays(Row); break;
      default: ReadBinaryColors(Row); break;
    }
  }

private:
  uint8_t AsciiSample() {
    uint32_t v = FTokens.Number();
    if (v > FH.MaxVal) Fail(GetPGMessage1(pgmOutOfRange, "Sample"));
    return uint8_t(uint64_t(v) * 255 / FH.MaxVal);
  }
  // Every digit is one pixel, blanks or not: "0101" is four pixels.
  void ReadAsciiBits(uint8_t* Row) {
    std::memset(Row, 0, (FH.Width + 7) / 8);
    for (uint32_t x = 0; x < FH.Width; ++x)
      if (FTokens.NextDigit() == '0') Row[x >> 3] |= uint8_t(0x80 >> (x & 7));  // 0 is white
  }
  void ReadAsciiGrays(uint8_t* Row) {
    for (uint32_t x = 0; x < FH.Width; ++x) Row[x] = AsciiSample();
  }
  void ReadAsciiColors(uint8_t* Row) {
    for (uint32_t x = 0; x < FH.Width; ++x, Row += 3) {
      Row[2] = AsciiSample();
      Row[1] = AsciiSample();
      Row[0] = AsciiSample();
    }
  }
  void ReadBinaryBits(uint8_t* Row) {
    uint32_t count = (FH.Width + 7) / 8;
    FTokens.Input().Read(Row, count);
    for (uint32_t i = 0; i < count; ++i) Row[i] = uint8_t(~Row[i]);
  }
  void ScaleSamples(uint8_t* Row, uint32_t Count) {
    if (FH.MaxVal == 255) return;
    uint16_t seen = 0;
    for (uint32_t i = 0; i < Count; ++i) {
      uint16_t v = FScale[Row[i]];
      seen |= v;
      Row[i] = uint8_t(v);
    }
    if (seen & 0x100) Fail(GetPGMessage1(pgmOutOfRange, "Sample"));
  }
  void ReadBinaryGrays(uint8_t* Row) {
    FTokens.Input().Read(Row, FH.Width);
    ScaleSamples(Row, FH.Width);
  }
  void ReadBinaryColors(uint8_t* Row) {
    FTokens.Input().Read(Row, int64_t(FH.Width) * 3);
    ScaleSamples(Row, FH.Width * 3);
    for (uint32_t x = 0; x < FH.Width; ++x, Row += 3) std::swap(Row[0], Row[2]);
  }

  TPxMTokens& FTokens;
  const TPxMHeader& FH;
  std::array<uint16_t, 256> FScale;
};

void ReadRaster(TPxMTokens& Tokens, const TPxMHeader& H, TPixelGraphic* Graphic, TObject* Sender) {
  TPxMRows rows(Tokens, H);
  uint8_t* bits = Graphic->GetScanLines();
  const int height = int(H.Height);
  Graphic->ProgressStart(Sender);
  try {
    for (int y = 0; y < height; ++y) {
      rows.Read(PGRowOf(bits, Graphic, y));
      if (Graphic->Progress(y, height, Sender)) break;
    }
  } catch (...) {
    Graphic->ProgressEnd(Sender);
    throw;
  }
  Graphic->ProgressEnd(Sender);
}

int ClampToInt(uint32_t V) { return int(std::min<uint32_t>(V, INT32_MAX)); }

}  // namespace

// ---- reader ----

TPBMFileFormatReader::TPBMFileFormatReader() {
  FExtension = "pbm";
  FDescription = "Portable Bitmap";
  FHasSignature = true;
}

TPGMFileFormatReader::TPGMFileFormatReader() {
  FExtension = "pgm";
  FDescription = "Portable Graymap";
  FHasSignature = true;
}

TPPMFileFormatReader::TPPMFileFormatReader() {
  FExtension = "ppm";
  FDescription = "Portable Pixelmap";
  FHasSignature = true;
}

void TPxMFileFormatReader::Read(TStream* Stream, TPixelGraphic* Graphic, int Index) {
  if (Index != 0) throw EPGPxMFileFormatReader("PxM: " + GetPGMessage1(pgmInvalid, "Index"));
  Graphic->SetGamma(PGDefaultGamma);
  TPxMTokens tokens(Stream);
  TPxMHeader h;
  h.Type = ReadType(tokens);
  Graphic->SetSize(0, 0, BitCountOfType(h.Type));
  if (IsBitmapType(h.Type)) Graphic->ConvertToPalette(pBlackWhite);
  if (IsGraymapType(h.Type)) Graphic->ConvertToPalette(pGray256);
  h.Width = tokens.Number();
  h.Height = tokens.Number();
  if (!IsBitmapType(h.Type)) h.MaxVal = tokens.Number();
  CheckHeader(h, tokens.Input().Left());
  Graphic->SetSize(int(h.Width), int(h.Height), BitCountOfType(h.Type));
  ReadRaster(tokens, h, Graphic, this);
}

void TPxMFileFormatReader::GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
                                   std::string& ColorsText, int& Height, int& Width,
                                   std::string& Remark, std::string& Details) {
  TFileFormatReader::GetInfo(Stream, Index, PageCount, BitsPerPixel, ColorsText, Height, Width,
                             Remark, Details);
  if (Index != 0) Fail(GetPGMessage1(pgmInvalidValue, "Index"));
  TPxMTokens tokens(Stream);
  int type = ReadType(tokens);
  Details = IsBinaryType(type) ? "Binary" : "ASCII";
  BitsPerPixel = BitsOfType(type);
  Width = ClampToInt(tokens.Number());
  Height = ClampToInt(tokens.Number());
  ColorsText = BitsPerPixel == 24 ? "16.7M" : IntToStr(int64_t(1) << BitsPerPixel);
}

// ---- writer ----

namespace {

[[noreturn]] void FailWrite(const std::string& Prefix, const std::string& Text) {
  throw EPGPxMFileFormatWriter(Prefix + Text);
}

// 1 pbm, 2 pgm, 3 ppm.
int KindOfExtension(const std::string& Extension) {
  if (Extension == "pbm") return 1;
  if (Extension == "pgm") return 2;
  if (Extension == "ppm") return 3;
  FailWrite(kReadPrefix, GetPGMessage1(pgmUnknownExtension, Extension));
}

// The rows are sized by the bit count, so the bit count has to be the variant's one; a palette
// kind alone would let an 8-bit image pass as a bitmap and overrun the row.
void CheckResolution(int Kind, TPixelGraphic* Graphic) {
  static const char* const kPrefixes[] = {"", "PBM: ", "PGM: ", "PPM: "};
  static const int kBits[] = {0, 1, 8, 24};
  if (Graphic->GetBitsPerPixel() != kBits[Kind]) FailWrite(kPrefixes[Kind], GetPGMessage(pgmInvalidColorResolution));
}

void WriteHeader(TPGByteOutput& Out, int Kind, bool Binary, int Width, int Height) {
  std::string header = "P" + IntToStr(Kind + (Binary ? 3 : 0)) + "\n" + IntToStr(Width) + " " +
                       IntToStr(Height) + "\n";
  if (Kind != 1) header += "255\n";
  Out.Write(header.data(), header.size());
}

// Formats one row into bytes to write. Binary graymap rows are written as they are held.
class TPxMRowWriter {
public:
  TPxMRowWriter(int Kind, bool Binary, int Width) : FKind(Kind), FBinary(Binary), FWidth(Width) {
    // The longest ASCII sample is "255" and a separator.
    FLine.resize(FBinary ? size_t(Width) * 3 : size_t(Width) * (Kind == 3 ? 12 : 4));
  }
  // Answers the bytes of the row and their count.
  const uint8_t* Format(const uint8_t* Row, size_t& Count) {
    if (FKind == 2 && FBinary) {
      Count = size_t(FWidth);
      return Row;
    }
    uint8_t* out = FLine.data();
    if (FKind == 1) Count = FBinary ? BinaryBits(Row, out) : AsciiBits(Row, out);
    else if (FKind == 2) Count = AsciiGrays(Row, out);
    else Count = FBinary ? BinaryColors(Row, out) : AsciiColors(Row, out);
    return out;
  }

private:
  size_t BinaryBits(const uint8_t* Row, uint8_t* Out) {
    const size_t n = size_t(FWidth + 7) / 8;
    for (size_t i = 0; i < n; ++i) Out[i] = uint8_t(~Row[i]);
    return n;
  }
  size_t AsciiBits(const uint8_t* Row, uint8_t* Out) {
    for (int x = 0; x < FWidth; ++x) {
      *Out++ = (Row[x >> 3] & (0x80 >> (x & 7))) ? '0' : '1';
      *Out++ = x + 1 < FWidth ? ' ' : '\n';
    }
    return 2 * size_t(FWidth);
  }
  static uint8_t* Decimal(uint8_t* Out, uint8_t V) {
    if (V >= 100) *Out++ = uint8_t('0' + V / 100);
    if (V >= 10) *Out++ = uint8_t('0' + V / 10 % 10);
    *Out++ = uint8_t('0' + V % 10);
    return Out;
  }
  size_t AsciiGrays(const uint8_t* Row, uint8_t* Out) {
    uint8_t* p = Out;
    for (int x = 0; x < FWidth; ++x) {
      p = Decimal(p, Row[x]);
      *p++ = x + 1 < FWidth ? ' ' : '\n';
    }
    return size_t(p - Out);
  }
  size_t BinaryColors(const uint8_t* Row, uint8_t* Out) {
    for (int x = 0; x < FWidth; ++x, Row += 3, Out += 3) {
      Out[0] = Row[2];
      Out[1] = Row[1];
      Out[2] = Row[0];
    }
    return size_t(FWidth) * 3;
  }
  size_t AsciiColors(const uint8_t* Row, uint8_t* Out) {
    uint8_t* p = Out;
    for (int x = 0; x < FWidth; ++x, Row += 3) {
      p = Decimal(p, Row[2]);
      *p++ = ' ';
      p = Decimal(p, Row[1]);
      *p++ = ' ';
      p = Decimal(p, Row[0]);
      *p++ = x + 1 < FWidth ? ' ' : '\n';
    }
    return size_t(p - Out);
  }

  int FKind;
  bool FBinary;
  int FWidth;
  std::vector<uint8_t> FLine;
};

}  // namespace

TPBMFileFormatWriter::TPBMFileFormatWriter() {
  FExtension = "pbm";
  FDescription = "Portable Bitmap";
  FCanWriteResolutions = PGResolutionBit(pgcr1BitBlackWhite);
}

TPGMFileFormatWriter::TPGMFileFormatWriter() {
  FExtension = "pgm";
  FDescription = "Portable Graymap";
  FCanWriteResolutions = PGResolutionBit(pgcr8BitGray256);
}

TPPMFileFormatWriter::TPPMFileFormatWriter() {
  FExtension = "ppm";
  FDescription = "Portable Pixelmap";
  FCanWriteResolutions = PGResolutionBit(pgcr24Bit);
}

void TPXMFileFormatWriter::Write(TStream* Stream, TPixelGraphic* Graphic) {
  const int kind = KindOfExtension(FExtension);
  const int width = Graphic->GetWidth(), height = Graphic->GetHeight();
  if (width < 1 || height < 1) FailWrite(kReadPrefix, GetPGMessage(pgmZeroSize));
  const bool binary = PxMWriteOption != 0;
  TPGByteOutput out(Stream);
  // The header (at most 29 bytes), then binary rows exactly, ASCII at least a digit and a blank
  // per sample.
  const int64_t samples = int64_t(width) * height * (kind == 3 ? 3 : 1);
  out.Reserve(32 + (kind == 1 && binary ? (int64_t(width) + 7) / 8 * height : binary ? samples : 2 * samples));
  WriteHeader(out, kind, binary, width, height);
  CheckResolution(kind, Graphic);
  TPxMRowWriter rows(kind, binary, width);
  uint8_t* bits = Graphic->GetScanLines();
  Graphic->ProgressStart(Graphic);
  try {
    for (int y = 0; y < height; ++y) {
      size_t count = 0;
      const uint8_t* line = rows.Format(PGRowOf(bits, Graphic, y), count);
      out.Write(line, count);
      Graphic->Progress(y, height, Graphic);
    }
    out.Flush();
  } catch (...) {
    Graphic->ProgressEnd(Graphic);
    throw;
  }
  Graphic->ProgressEnd(Graphic);
}

void PGRegisterPxMFormats() {
  FileFormatReaders->Add(std::make_unique<TPBMFileFormatReader>());
  FileFormatReaders->Add(std::make_unique<TPGMFileFormatReader>());
  FileFormatReaders->Add(std::make_unique<TPPMFileFormatReader>());
  FileFormatWriters->Add(std::make_unique<TPBMFileFormatWriter>());
  FileFormatWriters->Add(std::make_unique<TPGMFileFormatWriter>());
  FileFormatWriters->Add(std::make_unique<TPPMFileFormatWriter>());
}
