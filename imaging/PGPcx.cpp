// PCX reader: a 128-byte header, run-length coded lines of one to four planes, and for 256-colour
// files a palette at the end of the file.
#include "imaging/PGPcx.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/PGByteIO.h"
#include "imaging/PGCodecGlue.h"
#include "imaging/PGraphic.h"

namespace {

// Turns a PCX stream into a DIB image in a fixed order: parse the header, refuse unknown layouts,
// compare the claimed size with the bytes left, and only then allocate the image, set its palette
// and decode its rows. The later steps do no range checks of their own and rely on those two
// checks having passed. Each line is first unpacked into one buffer holding all its planes, then
// rearranged into the row format of the image. The information query shares only the header
// parsing and the layout check. Every failure found here is raised as the PCX exception.
constexpr const char* PCXPrefix = "PCX: ";
constexpr int PCXHeaderSize = 128;
constexpr int PCXPaletteSize = 769;  // marker byte 12 and 256 red, green, blue triples

[[noreturn]] void RaisePCX(const std::string& Text) { throw EPGPCXFileFormatReader(PCXPrefix + Text); }
[[noreturn]] void RaiseUnknownSubformat() { RaisePCX(GetPGMessage(pgmUnknownSubformat)); }
[[noreturn]] void RaiseEndOfFile() { RaisePCX(GetPGMessage(pgmUnexpectedEOF)); }

struct TPcxHeader {
  // BytesPerLine counts a single plane, padding included; LineSize covers all planes, so 640 bytes
  // in three planes make a line of 1920.
  int Version, Encoding, BitsPerPlane, Planes, BytesPerLine, PaletteInfo, Reserved;
  int Width, Height;
  uint8_t Palette16[48];

  int BitsPerPixel() const { return BitsPerPlane * Planes; }
  int LineSize() const { return Planes * BytesPerLine; }
};

// Header numbers are 16-bit with the low byte first, read bytewise so that alignment does not
// matter.
int Word(const uint8_t* P) { return P[0] | (P[1] << 8); }

TPcxHeader ReadHeader(TStream* Stream) {
  uint8_t raw[PCXHeaderSize];
  if (Stream->Read(raw, PCXHeaderSize) != PCXHeaderSize) RaiseEndOfFile();
  TPcxHeader h;
  h.Version = raw[1];
  h.Encoding = raw[2];
  h.BitsPerPlane = raw[3];
  // The corners are inclusive: 0 to 639 gives 640. A maximum below the minimum gives zero or less,
  // which CheckGeometry refuses.
  h.Width = Word(raw + 8) - Word(raw + 4) + 1;
  h.Height = Word(raw + 10) - Word(raw + 6) + 1;
  std::memcpy(h.Palette16, raw + 16, sizeof h.Palette16);
  h.Reserved = raw[64];
  h.Planes = raw[65];
  h.BytesPerLine = Word(raw + 66);
  h.PaletteInfo = Word(raw + 68);
  return h;
}

void CheckHeader(const TPcxHeader& H) {
  // Exactly 1, 4, 8 and 24 bits per pixel pass, the four cases that BitCountOf and AssembleRow
  // tell apart.
  bool known = H.PaletteInfo <= 2 && H.Reserved == 0 && H.Encoding == 1 &&
               ((H.BitsPerPlane == 1 && (H.Planes == 1 || H.Planes == 4)) ||
                (H.BitsPerPlane == 8 && (H.Planes == 1 || H.Planes == 3)));
  if (!known) RaiseUnknownSubformat();
}

// Lines must hold the pixels the header promises, and the data must be able to fill them: a
// run gives at most 63 bytes and never crosses a line, so every line needs LineSize / 63 bytes.
void CheckGeometry(const TPcxHeader& H, int64_t DataLeft) {
  // Bytes one plane needs: 10 pixels at 1 bit take (10 + 7) / 8 = 2, at 8 bits 10.
  int needed = H.BitsPerPlane == 1 ? (H.Width + 7) / 8 : H.Width;
  if (H.Width <= 0 || H.Height <= 0 || H.BytesPerLine < needed) RaiseUnknownSubformat();
  if (!PGImageFits(H.Width, H.Height, H.BitsPerPixel())) RaisePCX(GetPGMessage1(pgmInvalidSizeOf, "image"));
  // Rounded up: a 200-byte line needs at least (200 + 62) / 63 = 4 codes. This is a lower bound,
  // since a run takes two bytes.
  if (DataLeft < int64_t(H.Height) * ((H.LineSize() + 62) / 63)) RaiseEndOfFile();
}

TPGBitCount BitCountOf(const TPcxHeader& H) {
  switch (H.BitsPerPixel()) {
    case 1: return bc1Bit;
    case 4: return bc4Bit;
    case 8: return bc8Bit;
    default: return bc24Bit;
  }
}

// The 256 colours after the marker byte at the end of the file; the stream stays where it was.
void ReadVGAPalette(TStream* Stream, TPixelGraphic* Graphic) {
  int64_t pos = Stream->GetPosition();
  uint8_t raw[PCXPaletteSize];
  // The palette may not start before the current position, or header bytes could pass for colours.
  // The marker is tested last, once all 769 bytes have arrived.
  bool found = Stream->GetSize() - PCXPaletteSize >= pos &&
               Stream->Seek(-PCXPaletteSize, soEnd) >= 0 &&
               Stream->Read(raw, PCXPaletteSize) == PCXPaletteSize && raw[0] == 12;
  Stream->Seek(pos, soBeginning);
  if (!found) RaiseUnknownSubformat();
  Graphic->SetPaletteCount(256);
  for (int i = 0; i < 256; ++i)
    Graphic->SetPaletteEntry(i, PGRGB(raw[1 + 3 * i], raw[2 + 3 * i], raw[3 + 3 * i]));
}

// Needs the image already sized, because the case is chosen by the image's bit count.
void SetPalette(const TPcxHeader& H, TStream* Stream, TPixelGraphic* Graphic) {
  switch (Graphic->GetBitCount()) {
    case bc1Bit:
      Graphic->ConvertToPalette(pBlackWhite);
      break;
    case bc4Bit:
      // The gray flag wins over the version, and version 3 ignores the header's 16 colours in
      // favour of the system palette.
      if (H.PaletteInfo == 2) {
        Graphic->ConvertToPalette(pGray16);
      } else if (H.Version == 3) {
        Graphic->ConvertToPalette(pSys16);
      } else {
        Graphic->SetPaletteCount(16);
        for (int i = 0; i < 16; ++i)
          Graphic->SetPaletteEntry(i, PGRGB(H.Palette16[3 * i], H.Palette16[3 * i + 1], H.Palette16[3 * i + 2]));
      }
      break;
    case bc8Bit:
      // A gray file needs no palette at its end and loads without one.
      if (H.PaletteInfo == 2) Graphic->ConvertToPalette(pGray256);
      else ReadVGAPalette(Stream, Graphic);
      break;
    default:
      break;
  }
}

// Fills one line from the run-length data. A run never carries over into the next line: what
// passes the end of this one is dropped.
void DecodeLine(TPGByteInput& In, uint8_t* Line, int Size) {
  int pos = 0;
  while (pos < Size) {
    uint8_t b = In.Byte();
    // Bytes below 0xC0 stand for themselves; otherwise the low six bits count repeats of the next
    // byte. 0xC5 0x07 gives five sevens, and a literal 0xFF has to be coded as 0xC1 0xFF. A count
    // of zero uses up two bytes and writes nothing.
    if (b < 0xC0) {
      Line[pos++] = b;
      continue;
    }
    uint8_t value = In.Byte();
    int n = std::min(b & 0x3F, Size - pos);
    std::memset(Line + pos, value, size_t(n));
    pos += n;
  }
}

// Four bit planes, one bit of each pixel per plane, into 4-bit pixels.
void MergePlanes4(const uint8_t* Line, int BytesPerLine, int Width, uint8_t* Row) {
  for (int x = 0; x < Width; x += 2) {
    // x is even, so bit is 7, 5, 3 or 1 and bit - 1 stays within the same byte. Plane p supplies
    // bit p of the colour, the left pixel going to the high nibble: 0x80 in plane 0 and 0x40 in
    // plane 2 give 0x14, colours 1 and 4.
    int byte = x >> 3, bit = 7 - (x & 7);
    uint8_t pair = 0;
    for (int p = 0; p < 4; ++p) {
      uint8_t plane = Line[p * BytesPerLine + byte];
      pair |= uint8_t((((plane >> bit) & 1) << (p + 4)) | (((plane >> (bit - 1)) & 1) << p));
    }
    Row[x >> 1] = pair;
  }
  // With an odd width the last low nibble came from padding bits and is cleared.
  if (Width & 1) Row[(Width - 1) >> 1] &= 0xF0;
}

void AssembleRow(const TPcxHeader& H, const uint8_t* Line, uint8_t* Row) {
  int w = H.Width, bpl = H.BytesPerLine;
  switch (H.BitsPerPixel()) {
    case 1: {
      int bytes = (w + 7) / 8;
      std::memcpy(Row, Line, size_t(bytes));
      // Clears the bits past the last pixel: for width 10 the shift is 6 and the mask 0xC0 keeps
      // two bits; for width 8 it keeps all eight.
      Row[bytes - 1] &= uint8_t(0xFF << (7 - (w - 1) % 8));
      break;
    }
    case 4:
      MergePlanes4(Line, bpl, w, Row);
      break;
    case 8:
      std::memcpy(Row, Line, size_t(w));
      break;
    default:
      // Planes lie in the order red, green, blue, while the row wants blue first. They start at
      // multiples of bpl, not of the width, which skips the padding.
      for (int x = 0; x < w; ++x) {
        Row[3 * x] = Line[2 * bpl + x];
        Row[3 * x + 1] = Line[bpl + x];
        Row[3 * x + 2] = Line[x];
      }
  }
}

void ReadRows(const TPcxHeader& H, TPGByteInput& In, TPixelGraphic* Graphic) {
  // One buffer for all planes, since a run may pass from one plane into the next within a line.
  std::vector<uint8_t> line(size_t(H.LineSize()));
  uint8_t* bits = Graphic->GetScanLines();
  TPGProgressScope progress(Graphic);
  for (int y = 0; y < H.Height; ++y) {
    DecodeLine(In, line.data(), H.LineSize());
    AssembleRow(H, line.data(), PGRowOf(bits, Graphic, y));
    // An abort keeps the rows decoded so far and raises nothing.
    if (Graphic->Progress(y, H.Height)) break;
  }
}

const char* VersionText(int Version) {
  switch (Version) {
    case 0: return "Version 2.5 (0)";
    case 2: return "Version 2.8 (2) with Palette";
    case 3: return "Version 2.8 (3) without Palette";
    case 5: return "Version 3.0 (5)";
    default: return "";
  }
}

}  // namespace

TPCXFileFormatReader::TPCXFileFormatReader() {
  FExtension = "pcx";
  FDescription = "Paintbrush";
  FHasSignature = true;
}

bool TPCXFileFormatReader::IsSignature(const TPGSignature& Buffer) {
  // The version is tested only here; CheckHeader lets others through, and VersionText answers them
  // with an empty text.
  int version = Buffer[1];
  return Buffer[0] == 10 && (version == 0 || version == 2 || version == 3 || version == 5) &&
         Buffer[2] == 1;
}

void TPCXFileFormatReader::Read(TStream* Stream, TPixelGraphic* Graphic, int Index) {
  if (Index != 0) RaisePCX(GetPGMessage1(pgmInvalid, "Index"));
  Graphic->SetGamma(PGDefaultGamma);
  TPcxHeader h = ReadHeader(Stream);
  CheckHeader(h);
  CheckGeometry(h, Stream->GetSize() - Stream->GetPosition());
  Graphic->SetSize(h.Width, h.Height, BitCountOf(h));
  // Must come before the byte input is created: it may seek to the end of the file and back.
  SetPalette(h, Stream, Graphic);
  TPGByteInput in(Stream, RaiseEndOfFile);
  ReadRows(h, in, Graphic);
  // Leaves the stream where decoding stopped, in front of a palette at the end.
  Stream->Seek(in.GetPosition(), soBeginning);
}

void TPCXFileFormatReader::GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
                                   std::string& ColorsText, int& Height, int& Width,
                                   std::string& Remark, std::string& Details) {
  TFileFormatReader::GetInfo(Stream, Index, PageCount, BitsPerPixel, ColorsText, Height, Width,
                             Remark, Details);
  if (Index != 0) RaisePCX(GetPGMessage1(pgmInvalidValue, "Index"));
  TPcxHeader h = ReadHeader(Stream);
  CheckHeader(h);
  BitsPerPixel = h.BitsPerPixel();
  Width = h.Width;
  Height = h.Height;
  ColorsText = BitsPerPixel == 24 ? "16.7M" : std::to_string(1 << BitsPerPixel);
  Details = VersionText(h.Version);
}

void PGRegisterPCXFormat() { FileFormatReaders->Add(std::make_unique<TPCXFileFormatReader>()); }
