// TIFF reading and writing.
#include "imaging/PGTiff.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "imaging/PGByteIO.h"
#include "imaging/PGCodecGlue.h"
#include "imaging/PGraphic.h"

namespace {

const std::string kPrefix = "TIFF: ";

enum : uint16_t {
  tagNewSubfileType = 254,
  tagImageWidth = 256,
  tagImageLength = 257,
  tagBitsPerSample = 258,
  tagCompression = 259,
  tagPhotometric = 262,
  tagStripOffsets = 273,
  tagSamplesPerPixel = 277,
  tagRowsPerStrip = 278,
  tagStripByteCounts = 279,
  tagXResolution = 282,
  tagYResolution = 283,
  tagPlanarConfiguration = 284,
  tagResolutionUnit = 296,
  tagColorMap = 320,
};
// ftRational is written but not read: TypeSize refuses it, which does no harm because ApplyEntry
// passes over the resolution tags without looking at their type.
enum : uint16_t { ftByte = 1, ftShort = 3, ftLong = 4, ftRational = 5 };
// CheckCompression and Plan let these two values through; other compressions are met as plain
// numbers in messages and in GetInfo.
enum : uint32_t { kNoCompression = 1, kPackBits = 32773 };
enum : uint32_t { phWhiteIsZero = 0, phBlackIsZero = 1, phRGB = 2, phPalette = 3, phCMYK = 5 };
constexpr int kEntrySize = 12;
constexpr int kPackBitsMaxExpansion = 64;  // two bytes of a packet give at most 128 bytes

[[noreturn]] void Fail(const std::string& Text) { throw EPGTIFFileFormatReader(kPrefix + Text); }
// Takes no arguments because it is handed to TPGByteInput as the function to call on a failed
// read.
[[noreturn]] void FailEnd() { Fail(GetPGMessage(pgmUnexpectedEOF)); }

// 16- and 32-bit values in the byte order of one file.
struct TTIFFByteOrder {
  bool Big = false;
  uint16_t U16(const uint8_t* P) const { return Big ? uint16_t(P[0] << 8 | P[1]) : uint16_t(P[1] << 8 | P[0]); }
  // The bytes are widened before the shift; as a plain int, a byte of 0x80 or more shifted by 24
  // would run into the sign bit. The bytes 12 34 56 78 give 0x12345678 when Big and 0x78563412
  // otherwise.
  uint32_t U32(const uint8_t* P) const {
    return Big ? uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]
               : uint32_t(P[3]) << 24 | uint32_t(P[2]) << 16 | uint32_t(P[1]) << 8 | P[0];
  }
  // Keeps the low 16 bits of V; a caller must not pass a larger value that matters.
  void Put16(uint8_t* P, uint32_t V) const {
    P[Big ? 0 : 1] = uint8_t(V >> 8);
    P[Big ? 1 : 0] = uint8_t(V);
  }
  // i counts from the low end of V, so 42 becomes 2A 00 00 00, or 00 00 00 2A when Big.
  void Put32(uint8_t* P, uint32_t V) const {
    for (int i = 0; i < 4; ++i) P[Big ? 3 - i : i] = uint8_t(V >> (8 * i));
  }
};

// What the reader takes from a directory. Absent tags have their TIFF 6.0 defaults where the
// standard gives one; RowsPerStrip 0 means absent.
struct TTIFFDirectory {
  bool BigEndian = false;
  int PageCount = 1;
  uint32_t NewSubfileType = 0;
  uint32_t ImageWidth = 0;
  uint32_t ImageLength = 0;
  std::vector<uint32_t> BitsPerSample;  // empty: one bit per sample
  uint32_t Compression = kNoCompression;
  uint32_t Photometric = phWhiteIsZero;
  std::vector<uint32_t> StripOffsets;
  uint32_t SamplesPerPixel = 1;
  uint32_t RowsPerStrip = 0;
  std::vector<uint32_t> StripByteCounts;
  std::vector<uint32_t> ColorMap;
  uint32_t PlanarConfiguration = 1;

  // Bits as the file stores them, for GetInfo; ImageBits gives what the image will hold. Four
  // samples of 8 bits are 32 here but 24 there, since the fourth sample is folded in or dropped.
  int BitsPerPixel() const {
    int64_t sum = 0;
    for (uint32_t b : BitsPerSample) sum += b;
    return int(std::min<int64_t>(sum, INT32_MAX));
  }
  // Bits of one image pixel: 1, 4 or 8 for one sample, 24 for colour.
  int ImageBits() const { return SamplesPerPixel == 1 ? int(BitsPerSample[0]) : 24; }
  // Rows end on a byte boundary: 10 pixels of one bit take (10 + 7) / 8 = 2 bytes. The first
  // sample's size stands for all of them, and BitsPerSample must not be empty; CheckDirectory
  // ensures both before this is called.
  int64_t RowBytes() const {
    return (int64_t(BitsPerSample[0]) * SamplesPerPixel * ImageWidth + 7) / 8;
  }
};

// Header and directories of a TIFF file that starts at the stream position.
class TTIFFParser {
public:
  // File offsets count from the position the stream has now, so a TIFF may lie behind other data
  // in the same stream. Every seek therefore adds FStart.
  explicit TTIFFParser(TStream* Stream) : FIn(Stream, FailEnd), FStart(FIn.GetPosition()) {}
  TPGByteInput& Input() { return FIn; }
  int64_t Start() const { return FStart; }
  int64_t FileBytes() const { return FIn.GetSize() - FStart; }

  // The header sets the byte order that all later values depend on, so it is read first. FindPage
  // then fills in PageCount, against which Index is checked before any entry is read. What is
  // returned has passed CheckDirectory; compression, image size and strip count are left to Read.
  TTIFFDirectory ReadDirectory(int Index) {
    TTIFFDirectory d;
    uint32_t first = ReadHeader();
    d.BigEndian = FOrder.Big;
    uint32_t offset = FindPage(first, d.PageCount, Index);
    if (Index < 0 || Index > d.PageCount - 1) Fail(GetPGMessage1(pgmInvalid, "Index"));
    ReadEntries(offset, d);
    CheckDirectory(d);
    return d;
  }

private:
  uint32_t ReadHeader() {
    uint8_t b[8];
    // The byte order mark is judged before the other six bytes are read, so a short file with a
    // different start is reported as not being a TIFF rather than as cut off.
    FIn.Read(b, 2);
    if (!((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))) NotATiff();
    FOrder.Big = b[0] == 'M';
    FIn.Read(b + 2, 6);
    if (FOrder.U16(b + 2) != 42) NotATiff();
    return FOrder.U32(b + 4);
  }
  [[noreturn]] static void NotATiff() { Fail(GetPGMessage1(pgmNotAFile, "TIF")); }

  // Offset of the directory of page Index. Counting follows the chain; a chain that leaves the
  // file, loops back on itself or grows beyond TIFFMaxTagCount is broken and counts as one page.
  uint32_t FindPage(uint32_t First, int& Count, int Index) {
    // This value stands for the early returns below. With counting switched off or a broken chain,
    // page 0 is thus the one page that ReadDirectory accepts.
    Count = 1;
    if (!TIFFCountPages) return First;
    std::unordered_set<uint32_t> seen;
    uint32_t chosen = First;
    // Kept apart from Count until the whole chain has proved sound. A first offset of 0 leaves it
    // at 0, and ReadDirectory then refuses any Index.
    int count = 0;
    for (uint32_t offset = First, next = 0; offset != 0; offset = next) {
      // The set catches loops: with directories at 8, 200 and 8 again, the second insert of 8
      // fails. A page already chosen is given up too, because a broken chain further on still
      // returns First.
      if (!seen.insert(offset).second || !LinkOf(offset, next)) return First;
      if (count == Index) chosen = offset;
      if (++count > TIFFMaxTagCount) return First;
    }
    Count = count;
    return chosen;
  }
  // The next-directory offset of the directory at Offset; false when either lies outside the file.
  bool LinkOf(uint32_t Offset, uint32_t& Next) {
    // Tested before seeking, so a bad link gives false and the first page stays readable instead
    // of the read failing with an end-of-file error.
    if (int64_t(Offset) > FileBytes() - 2) return false;
    uint8_t b[4];
    FIn.SeekTo(FStart + Offset);
    FIn.Read(b, 2);
    // The link follows the entry count and the entries. A directory at offset 8 with 13 entries
    // has it at 8 + 2 + 13 * 12 = 166.
    int64_t field = int64_t(Offset) + 2 + int64_t(FOrder.U16(b)) * kEntrySize;
    if (field > FileBytes() - 4) return false;
    FIn.SeekTo(FStart + field);
    FIn.Read(b, 4);
    Next = FOrder.U32(b);
    return true;
  }

  void ReadEntries(uint32_t Offset, TTIFFDirectory& D) {
    uint8_t b[2];
    FIn.SeekTo(FStart + Offset);
    FIn.Read(b, 2);
    // The count has 16 bits, so at most 65535 * 12 = 786420 bytes are allocated, whatever the file
    // says.
    std::vector<uint8_t> entries(size_t(FOrder.U16(b)) * kEntrySize);
    // All entries are fetched before the first is applied, because Array seeks to data elsewhere
    // in the file and would lose the place in the directory.
    FIn.Read(entries.data(), int64_t(entries.size()));
    for (size_t i = 0; i < entries.size(); i += kEntrySize) ApplyEntry(&entries[i], D);
  }
  // A tag that occurs twice keeps its last value. Unknown tags are skipped before their type is
  // looked at, so types that TypeSize refuses are an error just for the tags listed here.
  void ApplyEntry(const uint8_t* E, TTIFFDirectory& D) {
    switch (FOrder.U16(E)) {
      case tagNewSubfileType: D.NewSubfileType = Single(E); break;
      case tagImageWidth: D.ImageWidth = Single(E); break;
      case tagImageLength: D.ImageLength = Single(E); break;
      case tagBitsPerSample: D.BitsPerSample = Array(E); break;
      case tagCompression: D.Compression = Single(E); break;
      case tagPhotometric: D.Photometric = Single(E); break;
      case tagStripOffsets: D.StripOffsets = Array(E); break;
      case tagSamplesPerPixel: D.SamplesPerPixel = Single(E); break;
      case tagRowsPerStrip: D.RowsPerStrip = Single(E); break;
      case tagStripByteCounts: D.StripByteCounts = Array(E); break;
      case tagColorMap: D.ColorMap = Array(E); break;
      case tagPlanarConfiguration: D.PlanarConfiguration = Single(E); break;
      default: break;
    }
  }
  static int TypeSize(uint16_t Type) {
    switch (Type) {
      case ftByte: return 1;
      case ftShort: return 2;
      case ftLong: return 4;
      default: Fail("Unsupported field Type: " + IntToStr(Type));
    }
  }
  uint32_t Value(const uint8_t* P, int Size) const {
    return Size == 1 ? P[0] : Size == 2 ? FOrder.U16(P) : FOrder.U32(P);
  }
  // Values are left-justified in the four-byte field in both byte orders, so a SHORT is taken from
  // the first two bytes and not from the low half of a 32-bit number.
  uint32_t Single(const uint8_t* E) { return Value(E + 8, TypeSize(FOrder.U16(E + 2))); }
  // Values that do not fit the entry's value field lie at its offset; a count larger than the
  // bytes left in the file is refused before anything is allocated.
  std::vector<uint32_t> Array(const uint8_t* E) {
    const int size = TypeSize(FOrder.U16(E + 2));
    const uint32_t count = FOrder.U32(E + 4);
    // Computed in 64 bits, as a count near 2^32 times 4 would wrap and slip past the size check
    // below.
    const int64_t bytes = int64_t(count) * size;
    std::vector<uint8_t> outside;
    const uint8_t* src = E + 8;
    // Two SHORT values fit the field itself; three, as in the BitsPerSample of an RGB image, need
    // 6 bytes and are fetched from the offset. A count of 0 stays here and gives an empty vector.
    if (bytes > 4) {
      const uint32_t offset = FOrder.U32(E + 8);
      if (int64_t(offset) + bytes > FileBytes()) FailEnd();
      outside.resize(size_t(bytes));
      FIn.SeekTo(FStart + offset);
      FIn.Read(outside.data(), bytes);
      src = outside.data();
    }
    std::vector<uint32_t> values(count);
    for (uint32_t i = 0; i < count; ++i) values[i] = Value(src + size_t(i) * size_t(size), size);
    return values;
  }

  // Expects BitsPerSample to hold one value per sample. Colour needs 8 bits in every sample, not
  // just the first, because RowBytes and StoreRow work with equal, byte-sized samples.
  static bool AcceptedCombination(const TTIFFDirectory& D) {
    bool all8 = true;
    for (uint32_t b : D.BitsPerSample) all8 = all8 && b == 8;
    const uint32_t first = D.BitsPerSample[0];
    switch (D.Photometric) {
      case phWhiteIsZero:
      case phBlackIsZero:
      case phPalette: return D.SamplesPerPixel == 1 && (first == 1 || first == 4 || first == 8);
      case phRGB: return (D.SamplesPerPixel == 3 || D.SamplesPerPixel == 4) && all8;
      case phCMYK: return D.SamplesPerPixel == 4 && all8;
      default: return false;
    }
  }
  // The order matters: the sample count is limited to 1, 3 or 4 before it sizes the default
  // vector, and the vector's length is checked before AcceptedCombination looks at its first
  // element.
  static void CheckDirectory(TTIFFDirectory& D) {
    if (D.PlanarConfiguration > 1) Fail(GetPGMessage1(pgmInvalid, "PlanarConfiguration"));
    const uint32_t spp = D.SamplesPerPixel;
    if (spp != 1 && spp != 3 && spp != 4) Fail("Invalid SamplesPerPixel");
    if (D.BitsPerSample.empty()) D.BitsPerSample.assign(spp, 1);
    if (D.BitsPerSample.size() != spp) Fail("Invalid count of SamplesPerPixel");
    if (!AcceptedCombination(D)) Fail("Invalid SamplesPerPixel");
    // Without the tag the number of rows in a strip is unknown unless one strip holds them all.
    // ImageLength may still be 0 here, and with it RowsPerStrip; CheckImageData must refuse that
    // before CheckStrips divides.
    if (D.RowsPerStrip == 0) {
      if (D.StripOffsets.size() != 1) Fail("Invalid RowsPerStrip");
      D.RowsPerStrip = D.ImageLength;
    }
  }

  TPGByteInput FIn;
  int64_t FStart;
  TTIFFByteOrder FOrder;
};

// Called by Read but not by GetInfo, so a file packed with LZW, for instance, can be described
// though it cannot be read.
void CheckCompression(uint32_t Compression) {
  switch (Compression) {
    case kNoCompression:
    case kPackBits: return;
    case 2: Fail("Unsupported compression CCITT 1D");
    case 3: Fail("Unsupported compression Group 3 Fax");
    case 4: Fail("Unsupported compression Group 4 Fax");
    case 5: Fail("Unsupported compression LZW");
    case 6: Fail("Unsupported compression JPEG");
    default: Fail("Unsupported compression " + IntToStr(Compression));
  }
}

// The image must have rows, the strips must be there, and the pixel data the directory promises
// must be possible in a file of this size; all before the image is allocated.
void CheckImageData(const TTIFFDirectory& D, int64_t FileBytes) {
  if (D.ImageWidth == 0 || D.ImageLength == 0) Fail(GetPGMessage(pgmZeroSize));
  if (D.StripOffsets.empty()) Fail(GetPGMessage1(pgmInvalid, "StripOffsets"));
  // Three values are the least that give one palette entry. Without this check SetColorMapPalette
  // would be left with an empty palette for 4- and 8-bit pixels.
  if (D.Photometric == phPalette && D.SamplesPerPixel == 1 && D.BitsPerSample[0] > 1 && D.ColorMap.size() < 3)
    Fail(GetPGMessage1(pgmInvalid, "ColorMap"));
  const int64_t factor = D.Compression == kPackBits ? kPackBitsMaxExpansion : 1;
  // Divides the file size instead of multiplying the row size, which could overflow with the sizes
  // a header may claim. A file of 1000 bytes with 100 rows allows 10 bytes per raw row, or 640
  // with PackBits; a larger row means the data cannot all be there.
  if (D.RowBytes() > FileBytes * factor / int64_t(D.ImageLength)) FailEnd();
  if (!PGImageFits(D.ImageWidth, D.ImageLength, D.ImageBits())) Fail(GetPGMessage1(pgmOutOfRange, "Image size"));
}

// One strip offset for more rows than RowsPerStrip covers: read on as the warning action says,
// taking the strip for the whole image.
void WarnStripCount(TPGWarningAction Action) {
  const std::string text = kPrefix + "NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip";
  switch (Action) {
    case pgwaIgnore: return;
    case pgwaOKBox: PGWarningBox(text, "TIFF-Warning", MB_OK | MB_ICONWARNING); return;
    case pgwaOKCancelBox:
      if (PGWarningBox(text, "TIFF-Warning", MB_OKCANCEL | MB_ICONWARNING) == IDOK) return;
      throw EPGCancelledRead<EPGTIFFileFormatReader>(kPrefix + GetPGMessage(pgmAborted));
    default: throw EPGTIFFileFormatReader(text);
  }
}

// Makes the strip table match the rows, so that ReadStrips can index StripOffsets without a check.
// Needs RowsPerStrip above 0. The division rounds up: 100 rows at 30 per strip need (100 + 29) /
// 30 = 4 offsets.
void CheckStrips(TTIFFDirectory& D, TPGWarningAction Action) {
  // RowsPerStrip is unsigned; 2^32 - 1 (the standard's default) means one strip.
  const uint64_t strips = (uint64_t(D.ImageLength) + D.RowsPerStrip - 1) / D.RowsPerStrip;
  if (strips != D.StripOffsets.size()) {
    // With several offsets there is no telling which rows belong to which strip, so this fails
    // whatever the warning action. A single offset can be taken as the start of all rows, if
    // WarnStripCount returns.
    if (D.StripOffsets.size() > 1)
      throw EPGTIFFileFormatReader(kPrefix + "NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip");
    WarnStripCount(Action);
    D.RowsPerStrip = D.ImageLength;
  }
  D.RowsPerStrip = std::min(D.RowsPerStrip, D.ImageLength);
}

// The map holds all reds, then all greens, then all blues, so entry i is found at i, i + n and i +
// 2n. In a map of 48 values n is 16, and entry 1 uses values 1, 17 and 33.
void SetColorMapPalette(TPixelGraphic* Graphic, const std::vector<uint32_t>& Map) {
  const size_t n = Map.size() / 3;
  // A map larger than the colour slots of the bit count keeps the entries the pixels can reach.
  const int count = int(std::min<size_t>(n, size_t(Graphic->GetMaxPaletteCount())));
  // Scales 16-bit intensities to 8 bits: 65280 gives 255 and 32768 gives 128. The limit of 255
  // catches larger values, which a map stored as LONG can contain.
  auto channel = [](uint32_t V) { return int(std::min<uint32_t>(V / 256, 255)); };
  Graphic->SetPaletteCount(count);
  for (int i = 0; i < count; ++i)
    Graphic->SetPaletteEntry(i, PGRGB(channel(Map[size_t(i)]), channel(Map[size_t(i) + n]),
                                      channel(Map[size_t(i) + 2 * n])));
}

// Must follow CheckImageData, which has checked the sizes that are narrowed to int here.
// White-is-zero images get the same palettes as black-is-zero ones, because StoreRow inverts their
// pixels.
void SizeImage(TPixelGraphic* Graphic, const TTIFFDirectory& D) {
  const int bits = D.ImageBits();
  const TPGBitCount code = bits == 1 ? bc1Bit : bits == 4 ? bc4Bit : bits == 8 ? bc8Bit : bc24Bit;
  Graphic->SetSize(int(D.ImageWidth), int(D.ImageLength), code);
  if (bits == 1) {
    Graphic->ConvertToPalette(pBlackWhite);
  } else if (bits == 4 || bits == 8) {
    if (D.Photometric == phWhiteIsZero || D.Photometric == phBlackIsZero)
      Graphic->ConvertToPalette(bits == 4 ? pGray16 : pGray256);
    else if (D.Photometric == phPalette)
      SetColorMapPalette(Graphic, D.ColorMap);
    else
      Fail(bits == 4 ? "Unsupported 4 Bits/Pixel" : "Unsupported 8 Bits/Pixel");
  }
}

// One row of PackBits data; a packet that would run past the row is refused.
void UnpackBitsRow(TPGByteInput& In, uint8_t* Row, int64_t Count, uint32_t Y) {
  // Packets are expected to end with the row, so x reaches Count exactly and the next call starts
  // at a packet header.
  for (int64_t x = 0; x < Count;) {
    // The header is a signed byte. From 0 to 127 it announces n + 1 literal bytes, and from -1 to
    // -127 it repeats the next byte 1 - n times: FE AA is n = -2 and gives AA AA AA. -128 stands
    // for nothing and has no data byte.
    const int n = int8_t(In.Byte());
    if (n == -128) continue;
    const int64_t length = n >= 0 ? n + 1 : 1 - n;
    // Checked before any byte is stored, since Row may be the image's own memory and a longer
    // packet would write beyond the row.
    if (length > Count - x) throw EPGTIFFileFormatReader("TIFF (PackBits): " + GetPGMessage1(pgmInvalidRowByteCount, IntToStr(Y)));
    if (n >= 0) In.Read(Row + x, length);
    else std::memset(Row + x, In.Byte(), size_t(length));
    x += length;
  }
}

// Turns a file row into an image row. Rows of 1, 4, 8 and 24 bits were read into the image row
// itself and are converted in place; four-sample rows come from Raw.
void StoreRow(const TTIFFDirectory& D, const uint8_t* Raw, uint8_t* Row, int64_t RowBytes) {
  const uint32_t width = D.ImageWidth;
  if (D.SamplesPerPixel == 1) {
    // Inverting the bytes inverts bits, nibbles (15 - n) and bytes alike.
    if (D.Photometric == phWhiteIsZero)
      for (int64_t i = 0; i < RowBytes; ++i) Row[i] = uint8_t(~Row[i]);
  } else if (D.SamplesPerPixel == 3) {
    // The file has red first, the image blue first; swapping the outer two bytes does it in place.
    for (uint32_t x = 0; x < width; ++x, Row += 3) std::swap(Row[0], Row[2]);
  } else if (D.Photometric == phCMYK) {
    // Each colour is 255 less its ink and less black, so 0, 100, 150, 55 gives red 200, green 100
    // and blue 50. Heavy inks go below zero, as 255 - 200 - 100 does, and are held at 0 instead of
    // wrapping to a bright value.
    for (uint32_t x = 0; x < width; ++x, Row += 3, Raw += 4) {
      const int k = Raw[3];
      Row[0] = uint8_t(std::max(255 - Raw[2] - k, 0));
      Row[1] = uint8_t(std::max(255 - Raw[1] - k, 0));
      Row[2] = uint8_t(std::max(255 - Raw[0] - k, 0));
    }
  } else {  // RGB with a fourth sample, which is ignored
    for (uint32_t x = 0; x < width; ++x, Row += 3, Raw += 4) {
      Row[0] = Raw[2];
      Row[1] = Raw[1];
      Row[2] = Raw[0];
    }
  }
}

// Relies on CheckStrips for the strip table and on SizeImage for the memory. Rows are decoded from
// the top down, each straight into the image or, with four samples, through a buffer, since its
// file row is longer than its image row.
void ReadStrips(TTIFFParser& Parser, const TTIFFDirectory& D, TPixelGraphic* Graphic, TObject* Sender) {
  TPGByteInput& in = Parser.Input();
  const int64_t rowBytes = D.RowBytes();
  const bool inPlace = D.SamplesPerPixel != 4;
  // Stays empty for rows read in place; StoreRow then gets a pointer it does not use.
  std::vector<uint8_t> raw(inPlace ? 0 : size_t(rowBytes));
  uint8_t* bits = Graphic->GetScanLines();
  const int height = int(D.ImageLength);
  Graphic->ProgressStart(Sender);
  try {
    // A seek is needed just at the first row of a strip; the rows after it follow on in the
    // stream.
    for (int y = 0; y < height; ++y) {
      if (uint32_t(y) % D.RowsPerStrip == 0)
        in.SeekTo(Parser.Start() + D.StripOffsets[uint32_t(y) / D.RowsPerStrip]);
      uint8_t* row = PGRowOf(bits, Graphic, y);
      uint8_t* target = inPlace ? row : raw.data();
      if (D.Compression == kPackBits) UnpackBitsRow(in, target, rowBytes, uint32_t(y));
      else in.Read(target, rowBytes);
      StoreRow(D, raw.data(), row, rowBytes);
      // A true result ends the reading without an error: the rows done so far stay in the image,
      // and the caller gets no exception.
      if (Graphic->Progress(y, height, Sender)) break;
    }
  } catch (...) {
    // ProgressEnd must match ProgressStart on failure too; the error then goes on to the caller.
    Graphic->ProgressEnd(Sender);
    throw;
  }
  Graphic->ProgressEnd(Sender);
}

std::string CompressionWord(uint32_t Compression) {
  switch (Compression) {
    case kNoCompression: return "Uncompr.";
    case 2: return "CCITT 1D";
    case 3: return "Group 3 F.";
    case 4: return "Group 4 F.";
    case 5: return "LZW";
    case 6: return "JPEG";
    case kPackBits: return "PackBits";
    default: return "";
  }
}

std::string PhotometricWords(uint32_t Photometric) {
  switch (Photometric) {
    case phWhiteIsZero: return ", WhiteIsZero";
    case phBlackIsZero: return ", BlackIsZero";
    case phRGB: return ", RGB";
    case phPalette: return ", RGB Palette";
    case phCMYK: return ", CMYK";
    default: Fail("Unsupported photometric interpretation " + IntToStr(Photometric));
  }
}

}  // namespace

// ---- reader ----

TTIFFileFormatReader::TTIFFileFormatReader() {
  FExtension = "tif";
  FDescription = "Tagged Image File Format";
  FHasSignature = true;
}

TTIFFFileFormatReader::TTIFFFileFormatReader() { FExtension = "tiff"; }

bool TTIFFileFormatReader::IsSignature(const TPGSignature& B) {
  return (B[0] == 'I' && B[1] == 'I' && B[2] == 42 && B[3] == 0) ||
         (B[0] == 'M' && B[1] == 'M' && B[2] == 0 && B[3] == 42);
}

// The checks build on each other: CheckImageData rules out zero sizes before CheckStrips divides,
// and both come before SizeImage, so a file they refuse leaves the image's size and palette alone.
void TTIFFileFormatReader::Read(TStream* Stream, TPixelGraphic* Graphic, int Index) {
  TTIFFParser parser(Stream);
  TTIFFDirectory d = parser.ReadDirectory(Index);
  CheckCompression(d.Compression);
  CheckImageData(d, parser.FileBytes());
  CheckStrips(d, Graphic->GetReadWarningAction());
  SizeImage(Graphic, d);
  ReadStrips(parser, d, Graphic, this);
}

void TTIFFileFormatReader::GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
                                   std::string& ColorsText, int& Height, int& Width,
                                   std::string& Remark, std::string& Details) {
  TFileFormatReader::GetInfo(Stream, Index, PageCount, BitsPerPixel, ColorsText, Height, Width,
                             Remark, Details);
  TTIFFParser parser(Stream);
  // Gives the same errors as Read for a bad header, page index or sample layout, but no strip or
  // pixel data is touched.
  const TTIFFDirectory d = parser.ReadDirectory(Index);
  PageCount = d.PageCount;
  Details = (d.BigEndian ? "M, " : "I, ") + CompressionWord(d.Compression);
  if (d.Compression >= 2 && d.Compression <= 6) Remark = "(Unsupported compression)";
  Details += PhotometricWords(d.Photometric);
  // The sizes have not been through CheckImageData here, so they may exceed an int; without the
  // limit they would turn negative.
  Width = int(std::min<uint32_t>(d.ImageWidth, INT32_MAX));
  Height = int(std::min<uint32_t>(d.ImageLength, INT32_MAX));
  BitsPerPixel = d.BitsPerPixel();
  // 1, 4 and 8 bits give 2, 16 and 256; 24 and 32 bits share the fixed text, which also keeps the
  // shift small.
  ColorsText = BitsPerPixel > 23 ? "16.7 M" : IntToStr(int64_t(1) << BitsPerPixel);
}

// ---- writer ----

namespace {

[[noreturn]] void FailWrite(const std::string& Text) { throw EPGTIFFileFormatWriter(kPrefix + Text); }

struct TTIFFEntry {
  uint16_t Tag, Type;
  uint32_t Count, Value;  // a SHORT value sits in the first two bytes of the value field
};

// PackBits for one row: bytes are marked with the length of their run; a run of two next to
// single bytes is cheaper inside a literal, so it is marked single too. Marked-single bytes form
// literal packets, longer runs repeat packets, each of at most 128 bytes.
class TPackBitsEncoder {
public:
  // Packs Count bytes into Out (resized) and returns the packed length.
  size_t Pack(const uint8_t* Src, size_t Count, std::vector<uint8_t>& Out) {
    MarkRuns(Src, Count);
    // Room for the worst case of a header and a data byte for each source byte; the length that
    // counts is the return value, not the size of Out.
    Out.resize(Count * 2 + 2);
    size_t o = 0;
    for (size_t i = 0; i < Count;) {
      size_t j = i + 1;
      // The row AA AA AA 01 02 has the marks 3 3 3 1 1 and becomes FE AA for the run and 01 01 02
      // for the literal.
      if (FMarks[i] == 1) {
        while (j < Count && FMarks[j] == 1 && j - i < 128) ++j;
        Out[o++] = uint8_t(j - i - 1);
        std::memcpy(&Out[o], Src + i, j - i);
        o += j - i;
      } else {
        while (j < Count && Src[j] == Src[i] && j - i < 128) ++j;
        // 3 equal bytes give 1 - 3 = -2, stored as FE. A run of 129 is split into 128 and 1, and
        // the remaining byte gets the header 0, which is a valid literal of one byte.
        Out[o++] = uint8_t(1 - int(j - i));
        Out[o++] = Src[i];
      }
      i = j;
    }
    return o;
  }

private:
  // The marks 1 2 2 1 become 1 1 1 1, saving the packet headers a separate pair would need. A pair
  // between longer runs keeps its mark, as it costs two bytes either way.
  void MarkRuns(const uint8_t* Src, size_t Count) {
    FMarks.resize(Count);
    for (size_t i = 0; i < Count;) {
      size_t j = i + 1;
      while (j < Count && Src[j] == Src[i]) ++j;
      std::fill(FMarks.begin() + ptrdiff_t(i), FMarks.begin() + ptrdiff_t(j), uint32_t(j - i));
      i = j;
    }
    // Runs forward so that a pair just marked single can draw in the next one: 1 2 2 2 2 turns
    // into all ones. The extra step skips the pair's second byte.
    for (size_t i = 1; i + 1 < Count; ++i)  // a pair after a single byte
      if (FMarks[i] == 2 && FMarks[i - 1] == 1) FMarks[i] = FMarks[i + 1] = 1, ++i;
    // Runs backward for the same chain effect towards the front. i is one past the byte looked at,
    // and i >= 3 keeps the access to i - 3 inside the row.
    for (size_t i = Count; i >= 3;) {  // a pair before a single byte
      if (FMarks[i - 1] == 1 && FMarks[i - 2] == 2) {
        FMarks[i - 2] = FMarks[i - 3] = 1;
        i -= 2;
      } else {
        --i;
      }
    }
  }

  std::vector<uint32_t> FMarks;
};

// Everything one WritePage call needs: the plan of the directory and the data behind it.
class TTIFFPageWriter {
public:
  TTIFFPageWriter(TStream* Stream, TPixelGraphic* Graphic, int64_t FileStart, bool BigEndian)
      : FOut(Stream), FGraphic(Graphic), FStart(FileStart) {
    FOrder.Big = BigEndian;
  }

  // Writes the page and returns the stream position of its next-directory field.
  int64_t Write(int64_t PreviousLink) {
    // Comes first because it refuses bad settings and sizes before the stream is changed, and sets
    // the strip count that Layout needs.
    Plan();
    if ((FOut.GetPosition() - FStart) & 1) FOut.Byte(0);  // directories start on a word boundary
    FDirectory = Relative();
    // PreviousLink is the header's offset field for the first page and the previous directory's
    // last field for later ones, so pages are chained as they are written.
    Link(PreviousLink, FDirectory);
    Layout();
    // PackBits data rarely exceeds the raw rows; the reservation is only a hint anyway.
    FOut.Reserve(int64_t(FDataPos - FDirectory) + FStrips + FRowBytes * FGraphic->GetHeight());
    std::vector<uint8_t> block = BuildDirectory();
    FOut.Write(block.data(), block.size());
    // Strip offsets and packed lengths are known only after the pixels are written, so the
    // directory goes out first with placeholders and PatchStrips fills them in.
    WriteStrips();
    PatchStrips();
    FOut.Flush();
    return FStart + FDirectory + 2 + int64_t(FEntries.size()) * kEntrySize;
  }

private:
  // The narrowing to 32 bits relies on the size limit in Plan.
  uint32_t Relative() const { return uint32_t(FOut.GetPosition() - FStart); }
  void Link(int64_t Field, uint32_t Offset) {
    uint8_t b[4];
    FOrder.Put32(b, Offset);
    FOut.Patch(Field, b, 4);
  }

  void Plan();
  void Layout();
  std::vector<uint8_t> BuildDirectory();
  void PutAuxiliary(std::vector<uint8_t>& Block, size_t At);
  void FormatRow(int Y, uint8_t* Out);
  void WriteStrips();
  void PatchStrips();

  TPGByteOutput FOut;
  TPixelGraphic* FGraphic;
  int64_t FStart;
  TTIFFByteOrder FOrder;
  int FBits = 0;
  bool FCMYK = false, FPackBits = false, FColorMap = false, FInvert = false;
  int64_t FRowBytes = 0;
  int FRowsPerStrip = 0, FStrips = 0, FSamples = 1;
  uint32_t FDirectory = 0, FColorMapPos = 0, FBitsPos = 0, FXResPos = 0, FYResPos = 0;
  uint32_t FOffsetsPos = 0, FCountsPos = 0, FDataPos = 0;
  std::vector<TTIFFEntry> FEntries;
  std::vector<uint32_t> FStripOffsets, FStripCounts;
};

// Derives the file's sample layout from the image and the TIFF settings. Nothing is written yet,
// so a failure here leaves the stream as it was.
void TTIFFPageWriter::Plan() {
  if (TIFFCompression != int32_t(kNoCompression) && TIFFCompression != int32_t(kPackBits)) FailWrite("Internal Error");
  const int width = FGraphic->GetWidth(), height = FGraphic->GetHeight();
  if (width < 1 || height < 1) FailWrite(GetPGMessage(pgmZeroSize));
  FBits = FGraphic->GetBitsPerPixel();
  FPackBits = TIFFCompression == int32_t(kPackBits);
  FCMYK = FBits == 24 && TIFFWriteCMYK;
  FSamples = FBits == 24 ? (FCMYK ? 4 : 3) : 1;
  // File rows have no padding beyond the last byte: 5 pixels of 4 bits take 3 bytes, and 5 CMYK
  // pixels take 20.
  FRowBytes = FBits == 1 ? (int64_t(width) + 7) / 8 : FBits == 4 ? (int64_t(width) + 1) / 2
                                                    : int64_t(width) * (FBits == 24 ? FSamples : 1);
  const TPaletteIdent ident = FGraphic->GetPaletteIdent();
  const bool gray = (FBits == 4 && ident == pGray16) || (FBits == 8 && ident == pGray256);
  FColorMap = (FBits == 4 || FBits == 8) && !gray;
  // Complements the pixels to match the white-is-zero photometric value that Layout then writes;
  // images with a colour map are left alone because their pixels are indexes.
  FInvert = TIFFWhiteIsZero && ((FBits == 1 && ident == pBlackWhite) || gray);
  // Aims at strips below 32 KB, or half that in raw bytes with PackBits. Raw RGB of 1000 pixels
  // has rows of 3000 bytes, so 10 rows go into a strip. A row longer than the limit gives 0,
  // raised to 1 so that the next line can divide.
  FRowsPerStrip = int(std::clamp<int64_t>(32767 / (FRowBytes * (FPackBits ? 2 : 1)), 1, height));
  FStrips = (height + FRowsPerStrip - 1) / FRowsPerStrip;
  // Offsets are 32 bits; even incompressible PackBits data grows by at most one byte in 128.
  const int64_t most = FOut.GetPosition() - FStart + 4096 + int64_t(FStrips) * 10 +
                       (FRowBytes + FRowBytes / 128 + 2) * height;
  if (most > int64_t(UINT32_MAX)) FailWrite(GetPGMessage1(pgmOutOfRange, "Offset"));
}

// Where the directory's companions go: colour map, BitsPerSample values, the rationals and, with
// several strips, the offset and count arrays; the image data follows them.
void TTIFFPageWriter::Layout() {
  const int photometric = FBits == 24 ? (FCMYK ? phCMYK : phRGB)
                          : FColorMap ? phPalette
                          : TIFFWhiteIsZero ? phWhiteIsZero : phBlackIsZero;
  const uint32_t mapValues = FColorMap ? 3u << FBits : 0;
  // Must equal the number of elements put into FEntries below; if they differ, the positions
  // computed here no longer match the directory that BuildDirectory fills.
  const uint32_t entries = FColorMap ? 14 : 13;
  // For an RGB image in one strip with its directory at 8, this gives 8 + 2 + 156 + 4 = 170. The
  // sample sizes go there, the rationals to 176 and 184, and the data to 192. Each part has an
  // even length, so all stay on word boundaries.
  uint32_t p = FDirectory + 2 + entries * kEntrySize + 4;
  FColorMapPos = p;
  p += mapValues * 2;
  FBitsPos = p;
  p += FBits == 24 ? uint32_t(FSamples) * 2 : 0;
  FXResPos = p;
  FYResPos = p + 8;
  p += 16;
  if (FStrips > 1) {
    FOffsetsPos = p;
    FCountsPos = p + 4 * uint32_t(FStrips);
    p += 8 * uint32_t(FStrips);
  }
  FDataPos = p;
  const uint32_t strips = uint32_t(FStrips);
  // Tags must stay in ascending order, as TIFF demands. The strip positions are 0 when there is a
  // single strip, until PatchStrips overwrites them. The resolution unit turns 0, 1, 2 into 1, 2,
  // 3, and larger settings also give 3.
  FEntries = {
      {tagNewSubfileType, ftLong, 1, 0},
      {tagImageWidth, ftLong, 1, uint32_t(FGraphic->GetWidth())},
      {tagImageLength, ftLong, 1, uint32_t(FGraphic->GetHeight())},
      {tagBitsPerSample, ftShort, uint32_t(FSamples), FBits == 24 ? FBitsPos : uint32_t(FBits)},
      {tagCompression, ftShort, 1, uint32_t(TIFFCompression)},
      {tagPhotometric, ftShort, 1, uint32_t(photometric)},
      {tagStripOffsets, ftLong, strips, FOffsetsPos},
      {tagSamplesPerPixel, ftShort, 1, uint32_t(FSamples)},
      {tagRowsPerStrip, ftLong, 1, uint32_t(FRowsPerStrip)},
      {tagStripByteCounts, ftLong, strips, FCountsPos},
      {tagXResolution, ftRational, 1, FXResPos},
      {tagYResolution, ftRational, 1, FYResPos},
      {tagResolutionUnit, ftShort, 1, uint32_t(std::min<int>(TIFFResolutionUnit, 2) + 1)},
  };
  // Appending keeps the order, as this tag is the highest.
  if (FColorMap) FEntries.push_back({tagColorMap, ftShort, mapValues, FColorMapPos});
}

std::vector<uint8_t> TTIFFPageWriter::BuildDirectory() {
  // Covers the directory and its companions up to the image data. The zero fill leaves the strip
  // arrays empty for PatchStrips.
  std::vector<uint8_t> block(FDataPos - FDirectory, 0);
  FOrder.Put16(&block[0], uint32_t(FEntries.size()));
  uint8_t* e = &block[2];
  for (const TTIFFEntry& entry : FEntries) {
    FOrder.Put16(e, entry.Tag);
    FOrder.Put16(e + 2, entry.Type);
    FOrder.Put32(e + 4, entry.Count);
    // In big-endian files the two forms differ: a SHORT of 8 must be 00 08 00 00, while Put32
    // would give 00 00 00 08, which a reader takes for 0.
    if (entry.Type == ftShort && entry.Count == 1) FOrder.Put16(e + 8, entry.Value);
    else FOrder.Put32(e + 8, entry.Value);
    e += kEntrySize;
  }
  // The next-directory offset stays 0 until another page links itself here.
  PutAuxiliary(block, size_t(FColorMapPos - FDirectory));
  return block;
}

// Fills the parts one after the other by moving p, without using the positions from Layout, so the
// order and sizes here must agree with it.
void TTIFFPageWriter::PutAuxiliary(std::vector<uint8_t>& Block, size_t At) {
  uint8_t* p = &Block[At];
  if (FColorMap) {
    const int slots = 1 << FBits;
    for (int channel = 0; channel < 3; ++channel)
      for (int i = 0; i < slots; ++i, p += 2) {
        // The map needs all 16 or 256 slots per channel, so a shorter palette is filled up with
        // black.
        const TRGB c = i < FGraphic->GetPaletteCount() ? FGraphic->GetPaletteEntry(i) : 0;
        const int v = channel == 0 ? PGRed(c) : channel == 1 ? PGGreen(c) : PGBlue(c);
        FOrder.Put16(p, uint32_t(v) * 256);
      }
  }
  if (FBits == 24)
    for (int i = 0; i < FSamples; ++i, p += 2) FOrder.Put16(p, 8);
  for (const TPGRational& r : {TIFFXResolution, TIFFYResolution}) {
    FOrder.Put32(p, r.Numerator);
    FOrder.Put32(p + 4, r.Denominator);
    p += 8;
  }
}

void TTIFFPageWriter::FormatRow(int Y, uint8_t* Out) {
  // Image rows are stored bottom up: in an image of 10 rows, file row 0 is memory row 9.
  const uint8_t* row = FGraphic->GetScanLines() + int64_t(FGraphic->GetBytesPerLine()) * (FGraphic->GetHeight() - 1 - Y);
  if (FBits != 24) {
    for (int64_t i = 0; i < FRowBytes; ++i) Out[i] = FInvert ? uint8_t(~row[i]) : row[i];
    return;
  }
  const int width = FGraphic->GetWidth();
  for (int x = 0; x < width; ++x, row += 3) {
    if (!FCMYK) {
      Out[0] = row[2], Out[1] = row[1], Out[2] = row[0];
      Out += 3;
      continue;
    }
    const int c = 255 - row[2], m = 255 - row[1], y = 255 - row[0];
    // The part common to all three inks moves into black. Red 200, green 100, blue 50 gives inks
    // 55, 155, 205 and is stored as 0, 100, 150, 55, from which StoreRow gets the same colour
    // back.
    const int k = std::min({c, m, y});
    Out[0] = uint8_t(c - k), Out[1] = uint8_t(m - k), Out[2] = uint8_t(y - k), Out[3] = uint8_t(k);
    Out += 4;
  }
}

void TTIFFPageWriter::WriteStrips() {
  const int height = FGraphic->GetHeight();
  std::vector<uint8_t> row(static_cast<size_t>(FRowBytes)), packed;
  TPackBitsEncoder encoder;
  FStripOffsets.assign(size_t(FStrips), 0);
  FStripCounts.assign(size_t(FStrips), 0);
  FGraphic->ProgressStart(FGraphic);
  try {
    for (int y = 0; y < height; ++y) {
      const size_t strip = size_t(y / FRowsPerStrip);
      if (y % FRowsPerStrip == 0) {
        // Strips start on an even offset. The filler byte is written before the offset is noted,
        // so it belongs to neither strip's count.
        if (Relative() & 1) FOut.Byte(0);
        FStripOffsets[strip] = Relative();
      }
      FormatRow(y, row.data());
      if (FPackBits) FOut.Write(packed.data(), encoder.Pack(row.data(), row.size(), packed));
      else FOut.Write(row.data(), row.size());
      // The last strip may hold fewer rows than the others, hence the second condition; without it
      // its count would stay 0.
      if ((y + 1) % FRowsPerStrip == 0 || y + 1 == height) FStripCounts[strip] = Relative() - FStripOffsets[strip];
      FGraphic->Progress(y, height - 1, FGraphic);
    }
  } catch (...) {
    FGraphic->ProgressEnd(FGraphic);
    throw;
  }
  FGraphic->ProgressEnd(FGraphic);
}

// One strip: offset and count in the entries' value fields; several: in the two arrays.
void TTIFFPageWriter::PatchStrips() {
  // Entry i has its value field 8 bytes into its 12, so the field of the seventh entry,
  // StripOffsets, lies at entryBase + 80.
  const int64_t entryBase = FStart + FDirectory + 2;
  auto fieldOf = [&](uint16_t Tag) {
    for (size_t i = 0; i < FEntries.size(); ++i)
      if (FEntries[i].Tag == Tag) return entryBase + int64_t(i) * kEntrySize + 8;
    return int64_t(0);
  };
  // A single LONG must sit in the entry itself; an offset to an array is allowed just when the
  // values need more than four bytes.
  const bool inline_ = FStrips == 1;
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<uint32_t>& values = pass == 0 ? FStripOffsets : FStripCounts;
    std::vector<uint8_t> bytes(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) FOrder.Put32(&bytes[i * 4], values[i]);
    const int64_t at = inline_ ? fieldOf(pass == 0 ? tagStripOffsets : tagStripByteCounts)
                               : FStart + (pass == 0 ? FOffsetsPos : FCountsPos);
    FOut.Patch(at, bytes.data(), bytes.size());
  }
}

}  // namespace

TTIFFileFormatWriter::TTIFFileFormatWriter() {
  FExtension = "tif";
  FDescription = "Tagged Image File Format";
  FMultiPage = true;
  // Leaves out 1-bit images with two free colours, because Plan provides a colour map for 4 and 8
  // bits but not for 1.
  FCanWriteResolutions = TPGColorResolutions(0xFF & ~PGResolutionBit(pgcr1Bit2Colors));
}

TTIFFFileFormatWriter::TTIFFFileFormatWriter() {
  FExtension = "tiff";
  FVisible = false;
}

// The one-page case of the sequence BeginWrite, WritePage for each page, EndWrite; the position of
// the next link is carried between the calls in FNextIFDField.
void TTIFFileFormatWriter::Write(TStream* Stream, TPixelGraphic* Graphic) {
  BeginWrite(Stream);
  WritePage(Stream, Graphic);
  EndWrite(Stream);
}

void TTIFFileFormatWriter::BeginWrite(TStream* Stream) {
  FFileStart = Stream->GetPosition();
  // The setting is taken once per file, so pages written later keep the header's byte order even
  // if it changes in between.
  FBigEndian = TIFFByteOrder != 0;
  uint8_t header[8] = {uint8_t(FBigEndian ? 'M' : 'I'), uint8_t(FBigEndian ? 'M' : 'I')};
  TTIFFByteOrder order{FBigEndian};
  order.Put16(header + 2, 42);
  Stream->WriteBuffer(header, 8);
  // The header's last four bytes are still 0; the first WritePage puts the offset of its directory
  // there.
  FNextIFDField = FFileStart + 4;
}

void TTIFFileFormatWriter::WritePage(TStream* Stream, TPixelGraphic* Graphic) {
  // The byte order and the file start come from BeginWrite, so it must have run first on this
  // stream.
  TTIFFPageWriter page(Stream, Graphic, FFileStart, FBigEndian);
  FNextIFDField = page.Write(FNextIFDField);
}

// Each extension has its own reader and writer object in the lists, which take ownership of them.
void PGRegisterTIFFFormats() {
  FileFormatReaders->Add(std::make_unique<TTIFFileFormatReader>());
  FileFormatReaders->Add(std::make_unique<TTIFFFileFormatReader>());
  FileFormatWriters->Add(std::make_unique<TTIFFileFormatWriter>());
  FileFormatWriters->Add(std::make_unique<TTIFFFileFormatWriter>());
}
