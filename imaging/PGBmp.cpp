// BMP, DIB and RLE files: the packed-DIB decoder and encoder of TPixelGraphic and the format
// readers and writers that add the 14-byte file header.
#include "imaging/PGBmp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/PGCodecGlue.h"

namespace {

// Decodes and encodes uncompressed, bit-field and run-length bitmaps straight from and to the
// memory of a TPixelGraphic. A load parses the header into a DibHeader, then branches on the bit
// count: up to 8 bits goes by way of a colour table, more ends as 24-bit pixels. The stream
// position is shared state: masks, table and pixels are consumed in that order, so the steps
// cannot be rearranged. Size checks against the remaining stream come before SetSize, so a false
// header fails before it costs an image. Saving writes the file header first, with sizes computed
// ahead, then the DIB.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitFields = 3;
constexpr int kFileHeaderSize = 14, kInfoHeaderSize = 40, kCoreHeaderSize = 12;
// Windows headers that extend the 40-byte one: with the colour masks (52), with the alpha mask
// too (56), version 4 (108) and version 5 (124). Their first 40 bytes are the 40-byte header.
constexpr uint32_t kLargerInfoHeaderSizes[] = {52, 56, 108, 124};
// An RLE run of two bytes paints at most 255 pixels.
constexpr int64_t kRleMaxExpansion = 256;

bool IsInfoHeaderSize(uint32_t Size)
{
  return Size == kInfoHeaderSize || std::find(std::begin(kLargerInfoHeaderSizes), std::end(kLargerInfoHeaderSizes),
                                              Size) != std::end(kLargerInfoHeaderSizes);
}

[[noreturn]] void BmpError(const std::string& Text) { throw EPGBMPFileFormatReader("BMP: " + Text); }
[[noreturn]] void BmpInvalid(const char* Field) { BmpError(GetPGMessage1(pgmInvalid, Field)); }
[[noreturn]] void BmpEndOfFile() { BmpError(GetPGMessage(pgmUnexpectedEOF)); }

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift: a top byte of 0x80 or more shifted by 24 as a plain int
// would run into the sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v); Put16(p + 2, v >> 16); }

// A position past the end counts as nothing left, so callers can compare against the result
// without handling a negative number.
int64_t Remaining(TStream* s) { return std::max<int64_t>(s->GetSize() - s->GetPosition(), 0); }

// Reads exactly Count bytes; a stream that ends first is a truncated file.
void ReadExact(TStream* s, void* buf, int64_t count)
{
  auto* p = static_cast<uint8_t*>(buf);
  while (count > 0) {
    // The stream takes a 32-bit count, so larger blocks go through in parts of at most 2^30 bytes.
    // WriteAll splits the same way.
    const int32_t part = int32_t(std::min<int64_t>(count, 1 << 30));
    if (s->Read(p, part) != part) BmpEndOfFile();
    p += part;
    count -= part;
  }
}

void Skip(TStream* s, int64_t count)
{
  // Checked before the seek, because moving the position alone need not show that the bytes are
  // missing.
  if (count > Remaining(s)) BmpEndOfFile();
  s->Seek(count, soCurrent);
}

void WriteAll(TStream* s, const void* buf, int64_t count)
{
  auto* p = static_cast<const uint8_t*>(buf);
  while (count > 0) {
    const int32_t part = int32_t(std::min<int64_t>(count, 1 << 30));
    s->WriteBuffer(p, part);
    p += part;
    count -= part;
  }
}

// ---- headers ----------------------------------------------------------------------------------

struct DibHeader {
  // The defaults describe a plain uncompressed image, so ParseCoreHeader can leave compression,
  // sizeImage and clrUsed alone: the short header has no such fields.
  bool core = false;
  int32_t width = 0, height = 0;  // height < 0: rows top-down
  uint16_t bitCount = 0;
  uint32_t compression = kBiRgb, sizeImage = 0, clrUsed = 0;
  bool headerMasks = false;  // the red, green and blue masks came with a larger header
  uint32_t masks[3] = {};
  // The negation cannot overflow, because ParseInfoHeader refuses INT32_MIN. Use this for sizes
  // and loops, and TopDown for the row order.
  int Rows() const { return height < 0 ? -height : height; }
  bool TopDown() const { return height < 0; }
};

// Width and height are unsigned 16-bit values here, so the height is at most 65535 and never
// negative: such an image is never top-down.
DibHeader ParseCoreHeader(const uint8_t* p)
{
  DibHeader h;
  h.core = true;
  h.width = Le16(p + 4);
  h.height = Le16(p + 6);
  if (Le16(p + 8) != 1) BmpInvalid("BitmapCoreHeader.bcPlanes");
  h.bitCount = Le16(p + 10);
  if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24)
    BmpInvalid("BitmapCoreHeader.bcBitCount");
  return h;
}

// Run-length data is accepted for its own bit count only, and not top-down, since RleDecoder
// starts at the bottom row and moves up. That is why LoadPaletteImage needs no row swap after it.
bool CompressionFits(const DibHeader& h)
{
  switch (h.compression) {
    case kBiRgb: return true;
    case kBiBitFields: return h.bitCount == 16 || h.bitCount == 32;
    case kBiRle8: return h.bitCount == 8 && h.height >= 0;
    case kBiRle4: return h.bitCount == 4 && h.height >= 0;
    default: return false;
  }
}

DibHeader ParseInfoHeader(const uint8_t* p)
{
  if (!IsInfoHeaderSize(Le32(p))) BmpError(GetPGMessage1(pgmInvalidSizeOf, "BitmapInfoHeader/BitmapCoreHeader"));
  DibHeader h;
  h.width = int32_t(Le32(p + 4));
  h.height = int32_t(Le32(p + 8));
  // -2^31 rows cannot be turned upright.
  if (h.height == INT32_MIN) BmpInvalid("BitmapInfoHeader.biHeight");
  if (Le16(p + 12) != 1) BmpInvalid("BitmapInfoHeader.biPlanes");
  h.bitCount = Le16(p + 14);
  // The bit count is settled before CompressionFits runs, which judges the compression against it.
  // LoadPaletteImage later shifts by this number, so only the listed values may get through.
  switch (h.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: BmpInvalid("BitmapInfoHeader.biBitCount");
  }
  h.compression = Le32(p + 16);
  if (!CompressionFits(h)) BmpInvalid("BitmapInfoHeader.biCompression");
  h.sizeImage = Le32(p + 20);
  h.clrUsed = Le32(p + 32);
  return h;
}

DibHeader ReadDibHeader(TStream* s, bool core)
{
  uint8_t buf[kInfoHeaderSize];
  // The caller has already learned which header follows; only the 40-byte form is checked against
  // its own size field, in ParseInfoHeader.
  ReadExact(s, buf, core ? kCoreHeaderSize : kInfoHeaderSize);
  if (core) return ParseCoreHeader(buf);
  DibHeader h = ParseInfoHeader(buf);
  // A larger header carries the masks itself; the rest of it (colour space, intent) is skipped.
  const int64_t extra = int64_t(Le32(buf)) - kInfoHeaderSize;
  // For the sizes let through, extra is 0, 12, 16, 68 or 84. A 108-byte header leaves 68: 12 bytes
  // of masks are read and 56 skipped, which puts the stream exactly at whatever follows the
  // header.
  if (extra >= 12) {
    uint8_t masks[12];
    ReadExact(s, masks, sizeof masks);
    for (int i = 0; i < 3; ++i) h.masks[i] = Le32(masks + 4 * i);
    h.headerMasks = true;
    Skip(s, extra - 12);
  }
  return h;
}

// Reads the file header and the size of the DIB header after it (the stream stays at the DIB
// header); answers whether that header is the OS/2 one.
bool ReadFileHeader(TStream* s, uint32_t& offBits)
{
  // Four bytes more than the file header are read to see the size field of the next header, then
  // given back by the seek, so that ReadDibHeader finds its header whole.
  uint8_t buf[kFileHeaderSize + 4];
  ReadExact(s, buf, sizeof buf);
  s->Seek(-4, soCurrent);
  offBits = Le32(buf + 10);
  const uint32_t size = Le32(buf + kFileHeaderSize);
  if (size == kCoreHeaderSize) return true;
  if (IsInfoHeaderSize(size)) return false;
  BmpError(GetPGMessage1(pgmInvalidSizeOf, "BitmapInfoHeader/BitmapCoreHeader"));
}

TPGBitCount CodeOfBits(int bits)
{
  switch (bits) {
    case 1: return bc1Bit;
    case 4: return bc4Bit;
    case 8: return bc8Bit;
    default: return bc24Bit;
  }
}

// ---- rows of the image ------------------------------------------------------------------------

struct RowView {
  // A view of the pixel memory, which holds the bottom row first, while Row counts from the top:
  // with height 3, Row(0) is at 2 * stride and Row(2) at 0. The pointer and sizes are taken once,
  // so make a view only after SetSize and drop it before the next.
  uint8_t* bits;
  ptrdiff_t stride;
  int height;
  explicit RowView(TPixelGraphic* g)
      : bits(g->GetScanLines()), stride(g->GetBytesPerLine()), height(g->GetHeight()) {}
  uint8_t* Row(int y) const { return bits + stride * ptrdiff_t(height - 1 - y); }
};

void SwapRows(TPixelGraphic* g)
{
  const RowView rows(g);
  std::vector<uint8_t> tmp(size_t(rows.stride));
  // Going halfway is enough, as each step swaps a pair: with 5 rows, 0 and 4 then 1 and 3, and row
  // 2 stays. Going all the way would swap every pair back.
  for (int y = 0, h = g->GetHeight(); y < h / 2; ++y) {
    uint8_t* a = rows.Row(y);
    uint8_t* b = rows.Row(h - 1 - y);
    std::memcpy(tmp.data(), a, tmp.size());
    std::memcpy(a, b, tmp.size());
    std::memcpy(b, tmp.data(), tmp.size());
  }
}

// Reads Count bytes into Dest in ten parts with progress (one part below 101 bytes); answers
// false when the handler aborted.
bool ReadWithProgress(TPixelGraphic* g, TStream* s, uint8_t* dest, int64_t count)
{
  if (count < 101) {
    ReadExact(s, dest, count);
    return true;
  }
  const int64_t part = count / 10;
  for (int i = 0; i < 10; ++i) {
    // The last part takes the remainder of the division: 105 bytes make nine parts of 10 and one
    // of 15.
    const int64_t n = i < 9 ? part : count - 9 * part;
    ReadExact(s, dest + i * part, n);
    // True from Progress means abort. The bytes read so far stay in Dest and the rest is left
    // untouched.
    if (g->Progress(i + 1, 10)) return false;
  }
  return true;
}

// ---- colour table -----------------------------------------------------------------------------

// Reads the table (2^bits 3-byte entries for OS/2, biClrUsed or 2^bits 4-byte entries for
// Windows); entries beyond the image's colour slots are skipped.
std::vector<TRGB> ReadColorTable(TStream* s, const DibHeader& h)
{
  const int slots = 1 << h.bitCount;
  // The OS/2 header has no count of used colours, and a zero count in the Windows one stands for a
  // full table of 2^bits entries.
  const int64_t entries = h.core || h.clrUsed == 0 ? slots : h.clrUsed;
  const int entrySize = h.core ? 3 : 4;
  // The count comes from the file and can be near 2^32, so it is multiplied in 64 bits and
  // compared with the stream before anything is read.
  if (entries * entrySize > Remaining(s)) BmpEndOfFile();
  // A 4-bit image claiming 20 entries keeps 16 and skips the other 4, 16 bytes, so that the stream
  // still ends up behind the whole table. A smaller count gives a shorter palette.
  const int kept = int(std::min<int64_t>(entries, slots));
  std::vector<uint8_t> raw(size_t(kept) * entrySize);
  ReadExact(s, raw.data(), int64_t(raw.size()));
  Skip(s, (entries - kept) * entrySize);
  std::vector<TRGB> table(static_cast<size_t>(kept));
  for (int i = 0; i < kept; ++i) {
    const uint8_t* e = &raw[size_t(i) * entrySize];
    // The file stores blue, green, red; the fourth byte of a Windows entry is ignored.
    table[size_t(i)] = PGRGB(e[2], e[1], e[0]);
  }
  return table;
}

void SetPalette(TPixelGraphic* g, const std::vector<TRGB>& table)
{
  g->SetPaletteCount(int(table.size()));
  for (size_t i = 0; i < table.size(); ++i) g->SetPaletteEntry(int(i), table[i]);
}

// Pixels start at the file header's offset when it points past the tables; writers that leave
// it 0 or point into the headers get the bytes right after the table.
void SeekToPixels(TStream* s, int64_t pixelPos)
{
  const int64_t pos = s->GetPosition();
  // Covers both an offset of 0 and the -1 that LoadDIB passes when there is no file header:
  // neither is past the current position.
  if (pixelPos <= pos) return;
  if (pixelPos > s->GetSize()) BmpEndOfFile();
  s->SetPosition(pixelPos);
}

// Checked before the section is made, so a header cannot make us allocate for data that is
// not there.
void RequireData(TStream* s, int64_t stride, int rows)
{
  // Divided rather than multiplied: a wide 32-bit row times 2^31 rows passes 64 bits.
  if (rows > 0 && stride > Remaining(s) / rows) BmpEndOfFile();
}

// ---- 16 and 32 bits ---------------------------------------------------------------------------

// One channel of a bit-field pixel: (value and mask) moved so the mask's top bit lands on
// bit 7, plus an offset that spreads 5- and 6-bit channels over the full range.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;  // > 0 right, < 0 left
  uint32_t offset = 0;

  Channel(uint32_t m, bool expand) : mask(m)
  {
    // A channel without a mask yields 0 for every pixel, and the search below would find no set
    // bit to stop at.
    if (m == 0) return;
    int top = 31;
    while (!(m >> top & 1)) --top;
    // The red mask 0x7C00 has its top bit at 14, so the shift is 7 to the right and the moved mask
    // is 0xF8. The blue mask 0x001F has it at 4, giving 3 to the left and 0xF8 again.
    shift = top - 7;
    const uint32_t moved = shift >= 0 ? m >> shift : m << -shift;
    // For 0xF8 the offset is 8: level 1 becomes 8 + 8 = 16, and level 31 becomes 248 + 8 = 256,
    // which the call operator caps at 255. Without the offset full brightness would stop at 248.
    if (expand) offset = moved & (0u - moved);  // lowest set bit
  }
  uint8_t operator()(uint32_t v) const
  {
    const uint32_t bits = v & mask;
    if (bits == 0) return 0;  // no offset lifts an unlit channel
    const uint32_t c = (shift >= 0 ? bits >> shift : bits << -shift) + offset;
    return uint8_t(std::min<uint32_t>(c, 255));
  }
};

struct BitFields {
  Channel r, g, b;
  // True when the pixel already holds blue, green and red as its first three bytes, so Convert32
  // can copy them. Looking at red's offset alone suffices, since ReadBitFields gives all three
  // channels the same expand flag.
  bool Plain32() const { return r.mask == 0xFF0000 && g.mask == 0xFF00 && b.mask == 0xFF && !r.offset; }
};

BitFields ReadBitFields(TStream* s, const DibHeader& h)
{
  uint32_t masks[3];
  // Masks from a larger header were consumed by ReadDibHeader. With the 40-byte header they follow
  // it in the stream and are read here, which is why this must run before the colour table is
  // skipped.
  if (h.compression == kBiBitFields && h.headerMasks) {
    std::copy(h.masks, h.masks + 3, masks);
  } else if (h.compression == kBiBitFields) {
    uint8_t raw[12];
    ReadExact(s, raw, sizeof raw);
    for (int i = 0; i < 3; ++i) masks[i] = Le32(raw + 4 * i);
  } else if (h.bitCount == 16) {
    // Without bit fields, 16 bits mean five per channel with the top bit unused, and 32 bits mean
    // eight per channel with the top byte unused.
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else {
    masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
  }
  // Expansion depends on the global option and touches 16-bit images only.
  const bool expand = PGBMPReadOption && h.bitCount == 16;
  return {Channel(masks[0], expand), Channel(masks[1], expand), Channel(masks[2], expand)};
}

void Convert16(const std::vector<uint8_t>& lut, const uint8_t* src, uint8_t* dst, int width)
{
  // The table holds three bytes for each of the 65536 possible values, so no pixel can index past
  // it.
  for (int x = 0; x < width; ++x, src += 2, dst += 3) std::memcpy(dst, &lut[3 * size_t(Le16(src))], 3);
}

void Convert32(const BitFields& f, const uint8_t* src, uint8_t* dst, int width)
{
  if (f.Plain32()) {
    for (int x = 0; x < width; ++x, src += 4, dst += 3) std::memcpy(dst, src, 3);
    return;
  }
  for (int x = 0; x < width; ++x, src += 4, dst += 3) {
    const uint32_t v = Le32(src);
    dst[0] = f.b(v);
    dst[1] = f.g(v);
    dst[2] = f.r(v);
  }
}

void LoadBitFieldPixels(TPixelGraphic* g, TStream* s, const DibHeader& h, const BitFields& f)
{
  const int width = g->GetWidth(), rows = g->GetHeight();
  std::vector<uint8_t> lut;
  // Working out every 16-bit value once replaces the three channel calculations per pixel by a
  // lookup. For 32 bits the table stays empty and is not used.
  if (h.bitCount == 16) {
    lut.resize(3 * 65536);
    for (uint32_t v = 0; v < 65536; ++v) {
      lut[3 * v] = f.b(v);
      lut[3 * v + 1] = f.g(v);
      lut[3 * v + 2] = f.r(v);
    }
  }
  std::vector<uint8_t> line(size_t(PGBytesPerLine(width, h.bitCount)));
  const RowView view(g);
  for (int i = 0; i < rows; ++i) {
    ReadExact(s, line.data(), int64_t(line.size()));
    // The first row in the file is the top one when top-down and the bottom one otherwise. Placing
    // rows directly makes SwapRows unnecessary on this path.
    uint8_t* dst = view.Row(h.TopDown() ? i : rows - 1 - i);
    if (h.bitCount == 16) Convert16(lut, line.data(), dst, width);
    else Convert32(f, line.data(), dst, width);
    // An abort ends the loading without an error; the rows already converted stay in the image.
    if (g->Progress(i, rows)) break;
  }
}

// ---- RLE --------------------------------------------------------------------------------------

// Decodes RLE8/RLE4 from the bottom row up. Pixels outside the image are dropped; runs and
// literal blocks may not reach past the compressed data.
class RleDecoder {
public:
  // Construct only for an image that already has its size: the row view and width are taken here.
  // Decoding starts at the left of the bottom row. The compressed data is borrowed and must
  // outlive the decoder.
  RleDecoder(TPixelGraphic* g, const uint8_t* data, size_t size, bool rle4)
      : g_(g), rows_(g), data_(data), size_(size), rle4_(rle4), width_(g->GetWidth()), y_(g->GetHeight() - 1)
  {
  }
  void Run();

private:
  void Put(int64_t x, int v);
  void Repeat(int n, uint8_t v);
  void Literal(int n, const uint8_t* src);
  bool ReportProgress();

  TPixelGraphic* g_;
  RowView rows_;
  const uint8_t* data_;
  size_t size_;
  bool rle4_;
  int width_;
  int64_t x_ = 0;
  int y_;
  size_t pos_ = 0;
  size_t nextMark_ = 0;
};

void RleDecoder::Put(int64_t x, int v)
{
  // No bounds are checked here. Repeat and Literal clip x to the width, and Run goes on only while
  // the row is inside the image.
  uint8_t* row = rows_.Row(y_);
  if (!rle4_) {
    row[x] = uint8_t(v);
    return;
  }
  uint8_t& b = row[x >> 1];
  // Two pixels share a byte, the even one in the high half. The other half is kept, so v must fit
  // in four bits.
  b = (x & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | v << 4);
}

void RleDecoder::Repeat(int n, uint8_t v)
{
  const int64_t end = std::min<int64_t>(x_ + n, width_);
  if (rle4_) {
    // The two halves of the byte alternate from the start of the run, not from even columns: 0xA5
    // repeated 3 times paints A, 5, A even when it starts at an odd x.
    for (int64_t x = x_; x < end; ++x) Put(x, (x - x_) & 1 ? v & 15 : v >> 4);
  } else if (x_ < end) {
    std::memset(rows_.Row(y_) + x_, v, size_t(end - x_));
  }
  // The position stops at the right edge. A run does not wrap to the next row; further pixels are
  // dropped until an end of line or a delta moves on.
  x_ = end;
}

void RleDecoder::Literal(int n, const uint8_t* src)
{
  const int64_t end = std::min<int64_t>(x_ + n, width_);
  for (int64_t x = x_; x < end; ++x) {
    const int64_t i = x - x_;
    Put(x, rle4_ ? (i & 1 ? src[i >> 1] & 15 : src[i >> 1] >> 4) : src[i]);
  }
  x_ = end;
}

bool RleDecoder::ReportProgress()
{
  const size_t step = size_ / 10;
  // Below 10 bytes the step is 0, which would divide by zero further down, so such data reports
  // nothing.
  if (step == 0 || pos_ < nextMark_) return false;
  // The next mark is the first multiple of the step beyond the position: with 95 bytes the step is
  // 9, and at position 20 tenth 2 is reported and the mark becomes 27. A long block that crosses
  // several marks thus reports once.
  nextMark_ = (pos_ / step + 1) * step;
  return g_->Progress(int(std::min<size_t>(pos_ / step, 10)), 10);
}

void RleDecoder::Run()
{
  nextMark_ = size_ / 10;
  // Two bytes must be left for every code. Data that ends without an end-of-bitmap code simply
  // ends the decoding, and so does moving above the top row.
  while (pos_ + 1 < size_ && y_ >= 0) {
    const uint8_t n = data_[pos_], v = data_[pos_ + 1];
    if (n > 0) {
      Repeat(n, v);
      pos_ += 2;
    } else if (v == 0) {  // end of line
      x_ = 0;
      --y_;
      pos_ += 2;
    } else if (v == 1) {  // end of bitmap
      break;
    } else if (v == 2) {  // delta
      // A delta takes four bytes; one cut short ends the picture where it stands.
      if (size_ - pos_ < 4) break;
      x_ = std::min<int64_t>(x_ + data_[pos_ + 2], width_);
      // This may take y below zero. Nothing is painted before the loop condition sees it, so no
      // row outside the image is touched.
      y_ -= data_[pos_ + 3];
      pos_ += 4;
    } else {
      // Here v is the number of pixels, 3 to 255. In RLE4 two share a byte: 5 pixels take 3 bytes.
      const size_t bytes = rle4_ ? (v + 1) / 2 : v;
      // The subtraction cannot wrap, as the loop condition left at least two bytes.
      if (bytes > size_ - pos_ - 2) BmpEndOfFile();
      Literal(v, data_ + pos_ + 2);
      // Literal blocks are padded to an even length, so those 3 bytes advance the position by 2 +
      // 3 + 1 = 6. A missing final pad byte only carries the position past the end, where the loop
      // stops.
      pos_ += 2 + bytes + (bytes & 1);
    }
    if (ReportProgress()) break;
  }
}

void LoadRlePixels(TPixelGraphic* g, TStream* s, const DibHeader& h)
{
  if (h.sizeImage > Remaining(s)) BmpEndOfFile();
  std::vector<uint8_t> data(h.sizeImage);
  // An abort during reading leaves the image undecoded. Reading and decoding each count their own
  // tenths, so progress can run through the range twice.
  if (!ReadWithProgress(g, s, data.data(), int64_t(data.size()))) return;
  RleDecoder(g, data.data(), data.size(), h.compression == kBiRle4).Run();
}

// ---- the decoder ------------------------------------------------------------------------------

void LoadPaletteImage(TPixelGraphic* g, TStream* s, const DibHeader& h, int64_t pixelPos)
{
  const std::vector<TRGB> table = ReadColorTable(s, h);
  SeekToPixels(s, pixelPos);
  const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
  if (!rle) RequireData(s, PGBytesPerLine(h.width, h.bitCount), h.Rows());
  if (rle) {
    // The compressed block must be there, and able to paint the image, before the image is made.
    if (h.sizeImage > Remaining(s)) BmpEndOfFile();
    if (!PGDataCanBack(PGBytesPerLine(h.width, h.bitCount) * h.Rows(), h.sizeImage, kRleMaxExpansion))
      BmpEndOfFile();
  }
  g->SetSize(h.width, h.Rows(), CodeOfBits(h.bitCount));
  // The palette goes in before the test for an empty image, so an image without pixels still gets
  // its colours.
  SetPalette(g, table);
  if (g->GetEmpty()) return;
  if (rle) {
    LoadRlePixels(g, s, h);
    return;
  }
  // The rows are read as one block, in file order. After an abort the swap still runs, so the rows
  // of a top-down file that did arrive end up at the top.
  ReadWithProgress(g, s, g->GetScanLines(), g->GetImageSize());
  if (h.TopDown()) SwapRows(g);
}

void LoadTrueColorImage(TPixelGraphic* g, TStream* s, const DibHeader& h, int64_t pixelPos)
{
  // 24-bit pixels need no masks, and ReadBitFields is kept from running for them; the three empty
  // channels are placeholders that are not used.
  BitFields fields = h.bitCount == 24 ? BitFields{Channel(0, false), Channel(0, false), Channel(0, false)}
                                      : ReadBitFields(s, h);
  // A true-colour file may still carry a table of suggested colours. It is passed over so that
  // pixels directly behind it are found even when the offset is of no help.
  if (!h.core) Skip(s, int64_t(h.clrUsed) * 4);
  SeekToPixels(s, pixelPos);
  RequireData(s, PGBytesPerLine(h.width, h.bitCount), h.Rows());
  g->SetSize(h.width, h.Rows(), bc24Bit);
  if (g->GetEmpty()) return;
  if (h.bitCount != 24) {
    LoadBitFieldPixels(g, s, h, fields);
    return;
  }
  ReadWithProgress(g, s, g->GetScanLines(), g->GetImageSize());
  if (h.TopDown()) SwapRows(g);
}

void WriteFileHeader(TStream* s, TPixelGraphic* g)
{
  // WriteDIB must write this same number of table entries, or the pixel offset is wrong. With 256
  // entries the pixels start at 14 + 40 + 1024 = 1078.
  const int64_t table = 4 * int64_t(g->GetDIBColorTableCount());
  uint8_t buf[kFileHeaderSize] = {'B', 'M'};
  Put32(buf + 2, uint32_t(kFileHeaderSize + kInfoHeaderSize + table + g->GetImageSize()));
  Put32(buf + 10, uint32_t(kFileHeaderSize + kInfoHeaderSize + table));
  s->WriteBuffer(buf, sizeof buf);
}

}  // namespace

void PGLoadDIBAt(TPixelGraphic* Graphic, TStream* Stream, bool CoreHeader, int64_t PixelPos)
{
  Graphic->FlushGdi();
  TPGProgressScope progress(Graphic);
  const DibHeader h = ReadDibHeader(Stream, CoreHeader);
  if (h.bitCount > 8) LoadTrueColorImage(Graphic, Stream, h, PixelPos);
  else LoadPaletteImage(Graphic, Stream, h, PixelPos);
}

// With no file header there is no pixel offset, so the pixels are taken from right behind the
// masks and table.
void TPixelGraphic::LoadDIB(TStream* Stream, bool CoreHeader) { PGLoadDIBAt(this, Stream, CoreHeader, -1); }

void TPixelGraphic::WriteDIB(TStream* Stream)
{
  FlushGdi();
  const int entries = GetDIBColorTableCount();
  // The buffer starts zeroed, so fields not set below stay 0: the compression is then kBiRgb, and
  // the fourth byte of each colour is 0.
  std::vector<uint8_t> head(kInfoHeaderSize + 4 * size_t(entries));
  uint8_t* p = head.data();
  Put32(p, kInfoHeaderSize);
  Put32(p + 4, uint32_t(FWidth));
  // The height is written positive, meaning bottom-up, which matches the order in memory and lets
  // the pixels go out as they are.
  Put32(p + 8, uint32_t(FHeight));
  Put16(p + 12, 1);
  Put16(p + 14, uint32_t(GetBitsPerPixel()));
  Put32(p + 20, uint32_t(FImageSize));
  Put32(p + 32, uint32_t(entries));
  // The section's own colour table: the entries, then what GDI shows for slots beyond them.
  const BITMAPINFO* info = GetBitmapInfo();
  for (int i = 0; i < entries; ++i) {
    uint8_t* e = p + kInfoHeaderSize + 4 * i;
    if (i < GetPaletteCount()) {
      const TRGB c = FPaletteEntries[size_t(i)];
      e[0] = uint8_t(PGBlue(c)), e[1] = uint8_t(PGGreen(c)), e[2] = uint8_t(PGRed(c));
    } else if (info) {
      std::memcpy(e, &info->bmiColors[i], 3);
    }
  }
  Stream->WriteBuffer(head.data(), int32_t(head.size()));
  // An image without pixel memory is written as header and table only.
  if (FBits) WriteAll(Stream, FBits, FImageSize);
}

// ---- readers and writers ------------------------------------------------------------------------

TBMPFileFormatReader::TBMPFileFormatReader()
{
  FExtension = "bmp";
  FDescription = "Bitmap";
  FHasSignature = true;
}

TDIBFileFormatReader::TDIBFileFormatReader() { FExtension = "dib"; }

TRLEFileFormatReader::TRLEFileFormatReader() { FExtension = "rle"; }

bool TBMPFileFormatReader::IsSignature(const TPGSignature& Buffer) { return Buffer[0] == 'B' && Buffer[1] == 'M'; }

void TBMPFileFormatReader::Read(TStream* Stream, TPixelGraphic* Graphic, int Index)
{
  if (Index != 0) BmpInvalid("Index");
  // Taken before the header is read, because the offset in the file counts from the file header. A
  // bitmap that begins in the middle of a stream therefore loads correctly.
  const int64_t start = Stream->GetPosition();
  uint32_t offBits = 0;
  const bool core = ReadFileHeader(Stream, offBits);
  PGLoadDIBAt(Graphic, Stream, core, start + offBits);
}

namespace {

const char* ColorsTextOf(int bits)
{
  // The fallback covers both 24 and 32 bits, since LoadTrueColorImage turns either into 24-bit
  // pixels.
  switch (bits) {
    case 1: return "2";
    case 4: return "16";
    case 8: return "256";
    case 16: return "64K";
    default: return "16.7M";
  }
}

std::string DetailsOf(const DibHeader& h)
{
  if (h.core) return "OS/2";
  std::string d = "Windows";
  switch (h.compression) {
    case kBiRgb: d += ", RGB"; break;
    case kBiRle8: d += ", RLE8"; break;
    case kBiRle4: d += ", RLE4"; break;
    default: break;
  }
  if (h.TopDown()) d += ", Top-Down";
  return d;
}

}  // namespace

void TBMPFileFormatReader::GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
                                   std::string& ColorsText, int& Height, int& Width, std::string& Remark,
                                   std::string& Details)
{
  TFileFormatReader::GetInfo(Stream, Index, PageCount, BitsPerPixel, ColorsText, Height, Width, Remark, Details);
  if (Index != 0) BmpError(GetPGMessage1(pgmInvalidValue, "Index"));
  uint32_t offBits = 0;
  // ReadFileHeader runs first, as its answer is an argument, and leaves the stream at the header
  // that ReadDibHeader then reads. No table or pixels are read, so truncated pixel data goes
  // unnoticed here.
  const DibHeader h = ReadDibHeader(Stream, ReadFileHeader(Stream, offBits));
  Width = h.width;
  Height = h.Rows();  // the row order is in Details
  BitsPerPixel = h.bitCount;
  ColorsText = ColorsTextOf(h.bitCount);
  Details = DetailsOf(h);
}

TBMPFileFormatWriter::TBMPFileFormatWriter()
{
  FExtension = "bmp";
  FDescription = "Bitmap";
  FCanWriteResolutions = 0xFF;
}

TDIBFileFormatWriter::TDIBFileFormatWriter()
{
  FExtension = "dib";
  FVisible = false;
}

void TBMPFileFormatWriter::Write(TStream* Stream, TPixelGraphic* Graphic)
{
  Graphic->FlushGdi();
  WriteFileHeader(Stream, Graphic);
  Graphic->WriteDIB(Stream);
}

std::unique_ptr<TFileFormatReader> PGCreateBMPReader() { return std::make_unique<TBMPFileFormatReader>(); }
std::unique_ptr<TFileFormatWriter> PGCreateBMPWriter() { return std::make_unique<TBMPFileFormatWriter>(); }

void PGRegisterBMPFormats()
{
  // Both lists must already exist. Nothing looks for entries added earlier, so each call adds
  // another set.
  FileFormatReaders->Add(std::make_unique<TBMPFileFormatReader>());
  FileFormatReaders->Add(std::make_unique<TDIBFileFormatReader>());
  FileFormatReaders->Add(std::make_unique<TRLEFileFormatReader>());
  FileFormatWriters->Add(std::make_unique<TBMPFileFormatWriter>());
  FileFormatWriters->Add(std::make_unique<TDIBFileFormatWriter>());
}
