// BMP, DIB and RLE: every header kind and bit count from files written here byte by byte, the
// writer, and truncated or hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "imaging/PGBmp.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"

namespace {

// Appends the low 16 bits, low byte first, and drops anything above them. Put32 relies on that to
// pass its value unmasked, and so does the 12-byte header, whose width and height are only 16 bits
// wide.
void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v);
  Put16(s, v >> 16);
}
// Starts at the highest byte and shifts down, undoing Put32. The uint8_t cast stops a byte such as
// 0xFF from sign-extending over the bits already gathered. Nothing checks the range, so the string
// must hold four bytes from the given offset.
uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s[at + i]);
  return v;
}

// A packed DIB: header, bit-field masks, colour table, rows.
struct Dib {
  uint32_t headerSize = 40;  // 12: OS/2 core header
  int32_t width = 2, height = 2;
  uint16_t planes = 1, bits = 24;
  uint32_t compression = 0;
  // 64 bits wide so that -1 stays apart from every value the 32-bit field can hold.
  int64_t sizeImage = -1;  // -1: the length of pixels
  // Written as it stands and never derived from the table, so a test can let the two disagree.
  // With 0 the table must have the full count for the bit depth.
  uint32_t clrUsed = 0;
  // Written directly behind the header whenever present, whatever the compression says; left
  // empty, a bit-field file simply lacks them.
  std::vector<uint32_t> masks;
  std::vector<TRGB> table;
  std::string pixels;
};

// Only the value 12 changes the layout. Any other headerSize is stored as a number in front of the
// same 40 bytes of fields, which is how the tests claim a 64-byte header without building one.
std::string DibHead(const Dib& d) {
  std::string s;
  if (d.headerSize == 12) {
    Put32(s, 12);
    Put16(s, uint32_t(d.width));
    Put16(s, uint32_t(d.height));
    Put16(s, d.planes);
    Put16(s, d.bits);
  } else {
    Put32(s, d.headerSize);
    Put32(s, uint32_t(d.width));
    Put32(s, uint32_t(d.height));
    Put16(s, d.planes);
    Put16(s, d.bits);
    Put32(s, d.compression);
    Put32(s, uint32_t(d.sizeImage < 0 ? d.pixels.size() : d.sizeImage));
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, d.clrUsed);
    Put32(s, 0);
  }
  for (uint32_t m : d.masks) Put32(s, m);
  for (TRGB c : d.table) {
    s += char(PGBlue(c));
    s += char(PGGreen(c));
    s += char(PGRed(c));
    // Table entries behind the 12-byte header are three bytes (blue, green, red); behind the
    // others a fourth, unused byte follows.
    if (d.headerSize != 12) s += '\0';
  }
  return s;
}

// A file: the 14-byte header, the DIB head, Gap, then the rows; OffBits -1 points right at them.
std::string BmpFile(const Dib& d, int64_t offBits = -1, const std::string& gap = "") {
  const std::string head = DibHead(d);
  std::string s = "BM";
  Put32(s, uint32_t(14 + head.size() + gap.size() + d.pixels.size()));
  Put32(s, 0);
  Put32(s, uint32_t(offBits < 0 ? 14 + head.size() + gap.size() : offBits));
  return s + head + gap + d.pixels;
}

// Bytes padded to a whole row of 4-byte units.
std::string Row(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  while (s.size() % 4) s += '\0';
  return s;
}

// The stream reads straight from the caller's string and is gone on return, so everything checked
// later has to live in the graphic itself.
std::unique_ptr<TPixelGraphic> Load(const std::string& bytes) {
  auto g = std::make_unique<TPixelGraphic>();
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  g->LoadFromStream(&s);
  return g;
}

// The text of the library exception loading raises; anything else escapes and fails the test.
std::string LoadError(const std::string& bytes) {
  try {
    Load(bytes);
  } catch (const EPixelGraphic& e) {
    return e.Message;
  }
  // Stands for success, so it must differ from every message the library raises; the mutation test
  // counts failures by comparing against it.
  return "(loaded)";
}

// The explicit length keeps the zero bytes, at which a plain C string would end.
std::string Saved(TPixelGraphic* g) {
  TMemoryStream s;
  g->SaveToStream(&s);
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.GetSize()));
}

const TRGB kRed = PGRGB(255, 0, 0), kGreen = PGRGB(0, 255, 0), kBlue = PGRGB(0, 0, 255),
           kWhite = PGRGB(255, 255, 255), kBlack = 0;

// ---- every header kind and bit count: a 2 x 2 image, red green over blue white ----------------

struct Variant {
  const char* name;
  Dib dib;
  TPGBitCount bitCount;
  TRGB topLeft, topRight, bottomLeft, bottomRight;
};

// Fills up with black entries. Files that leave clrUsed at 0 need this, since the reader would
// otherwise take pixel bytes for the rest of the table.
std::vector<TRGB> Padded(std::vector<TRGB> t, size_t n) {
  t.resize(n, 0);
  return t;
}

// One Dib is changed step by step and copied at each add. Fields carry over until the next reset
// to Dib(): BitFields16, for instance, inherits its 16 bits from Windows16. Inserting or moving a
// block therefore changes the ones after it.
std::vector<Variant> Variants() {
  const std::vector<TRGB> four = {kRed, kGreen, kBlue, kWhite};
  std::vector<Variant> v;
  auto add = [&](const char* name, Dib d, TPGBitCount bc) {
    // One bit holds two colours only, so the monochrome variants expect white, black over black,
    // white in place of red, green over blue, white.
    const bool mono = bc == bc1Bit;
    v.push_back({name, d, bc, mono ? kWhite : kRed, mono ? kBlack : kGreen, mono ? kBlack : kBlue, kWhite});
  };
  Dib d;
  // With a positive height the bottom row comes first, and each pixel is stored blue, green, red:
  // this is blue, white and then red, green.
  d.pixels = Row({0xFF, 0, 0, 0xFF, 0xFF, 0xFF}) + Row({0, 0, 0xFF, 0, 0xFF, 0});
  add("Windows24", d, bc24Bit);
  // A negative height means the top row comes first. The rows swap places in the file while the
  // expected picture stays the same.
  d.height = -2;
  d.pixels = Row({0, 0, 0xFF, 0, 0xFF, 0}) + Row({0xFF, 0, 0, 0xFF, 0xFF, 0xFF});
  add("Windows24TopDown", d, bc24Bit);
  d = Dib();
  d.bits = 8;
  d.clrUsed = 4;
  d.table = four;
  d.pixels = Row({2, 3}) + Row({0, 1});
  add("Windows8", d, bc8Bit);
  d.height = -2;
  d.pixels = Row({0, 1}) + Row({2, 3});
  add("Windows8TopDown", d, bc8Bit);
  d = Dib();
  d.bits = 4;
  d.table = Padded(four, 16);
  // The high nibble is the left pixel: 0x23 is entry 2 (blue) and then entry 3 (white).
  d.pixels = Row({0x23}) + Row({0x01});
  add("Windows4", d, bc4Bit);
  d = Dib();
  d.bits = 1;
  d.table = {kBlack, kWhite};
  // The highest bit is the left pixel: 0x40 starts with bits 01, black then white, and 0x80 with
  // 10, white then black.
  d.pixels = Row({0x40}) + Row({0x80});
  add("Windows1", d, bc1Bit);
  d = Dib();
  d.headerSize = 12;
  d.bits = 8;
  // The 12-byte header has no field for the number of colours, so the table must have all 256
  // entries.
  d.table = Padded(four, 256);
  d.pixels = Row({2, 3}) + Row({0, 1});
  add("Os2Core8", d, bc8Bit);
  d.bits = 4;
  d.table = Padded(four, 16);
  d.pixels = Row({0x23}) + Row({0x01});
  add("Os2Core4", d, bc4Bit);
  d.bits = 1;
  d.table = {kBlack, kWhite};
  d.pixels = Row({0x40}) + Row({0x80});
  add("Os2Core1", d, bc1Bit);
  d.bits = 24;
  // The two entries of the monochrome variant are still in d and would push the 24-bit rows out of
  // place.
  d.table.clear();
  d.pixels = Row({0xFF, 0, 0, 0xFF, 0xFF, 0xFF}) + Row({0, 0, 0xFF, 0, 0xFF, 0});
  add("Os2Core24", d, bc24Bit);
  d = Dib();
  d.bits = 16;  // 5-5-5 without masks
  // As little-endian words: 0x001F blue and 0x7FFF white, then 0x7C00 red and 0x03E0 green. The
  // expected 255 for a channel of 31 needs PGBMPReadOption to be on; with it off the channel reads
  // as 248.
  d.pixels = Row({0x1F, 0, 0xFF, 0x7F}) + Row({0, 0x7C, 0xE0, 0x03});
  add("Windows16", d, bc24Bit);
  d.compression = 3;  // 5-6-5 through masks
  d.masks = {0xF800, 0x07E0, 0x001F};
  d.pixels = Row({0x1F, 0, 0xFF, 0xFF}) + Row({0, 0xF8, 0xE0, 0x07});
  add("BitFields16", d, bc24Bit);
  d = Dib();
  d.bits = 32;
  d.pixels = Row({0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}) + Row({0, 0, 0xFF, 0, 0, 0xFF, 0, 0});
  add("Windows32", d, bc24Bit);
  d.height = -2;
  d.pixels = Row({0, 0, 0xFF, 0, 0, 0xFF, 0, 0}) + Row({0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});
  add("Windows32TopDown", d, bc24Bit);
  d = Dib();
  d.bits = 32;
  d.compression = 3;  // red in the low byte
  d.masks = {0x0000FF, 0x00FF00, 0xFF0000};
  // With these masks the bytes run red, green, blue. A reader that ignored them would swap red and
  // blue.
  d.pixels = Row({0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0}) + Row({0xFF, 0, 0, 0, 0, 0xFF, 0, 0});
  add("BitFields32", d, bc24Bit);
  return v;
}

// The size is asserted first, because the pixel checks mean nothing on a picture of another size.
TEST(Bmp, EveryHeaderKindAndBitCountReadsUpright) {
  for (const Variant& v : Variants()) {
    SCOPED_TRACE(v.name);
    auto g = Load(BmpFile(v.dib));
    ASSERT_EQ(g->GetWidth(), 2);
    ASSERT_EQ(g->GetHeight(), 2);
    EXPECT_EQ(g->GetBitCount(), v.bitCount);
    EXPECT_EQ(g->GetPixelColor(0, 0), v.topLeft);
    EXPECT_EQ(g->GetPixelColor(1, 0), v.topRight);
    EXPECT_EQ(g->GetPixelColor(0, 1), v.bottomLeft);
    EXPECT_EQ(g->GetPixelColor(1, 1), v.bottomRight);
  }
}

// The words 0x7C00 and 0x0400 hold red 31 and red 1. Off, the channel is only shifted left by
// three (248 and 8); on, it is spread to the full range, giving 255 and 16.
TEST(Bmp, SixteenBitChannelsExpandWithReadOption) {
  Dib d;
  d.width = 2;
  d.height = 1;
  d.bits = 16;
  d.pixels = Row({0x00, 0x7C, 0x00, 0x04});  // red 31; red 1
  // The option is global and other tests load 16-bit files too, so its former value has to be put
  // back.
  const bool saved = PGBMPReadOption;
  PGBMPReadOption = true;
  auto on = Load(BmpFile(d));
  PGBMPReadOption = false;
  auto off = Load(BmpFile(d));
  PGBMPReadOption = saved;
  EXPECT_EQ(on->GetPixelColor(0, 0), PGRGB(255, 0, 0));
  EXPECT_EQ(off->GetPixelColor(0, 0), PGRGB(248, 0, 0));
  EXPECT_EQ(on->GetPixelColor(1, 0), PGRGB(16, 0, 0));
  EXPECT_EQ(off->GetPixelColor(1, 0), PGRGB(8, 0, 0));
}

// The pixel reads as 0xFFFF80FF. The green mask picks out 0x80, while red and blue must stay 0
// although their usual bytes are 0xFF: an empty mask selects nothing.
TEST(Bmp, ZeroBitFieldMaskGivesBlackChannel) {
  Dib d;
  d.width = 1;
  d.height = 1;
  d.bits = 32;
  d.compression = 3;
  d.masks = {0, 0xFF00, 0};
  d.pixels = Row({0xFF, 0x80, 0xFF, 0xFF});
  EXPECT_EQ(Load(BmpFile(d))->GetPixelColor(0, 0), PGRGB(0, 0x80, 0));
}

// A count of 0 means the maximum for the depth, 256 at 8 bits, while 20 means just 20. The table
// written is resized along with the count so that the rows still begin where the reader expects
// them.
TEST(Bmp, ColorTableCountFollowsClrUsed) {
  Dib d;
  d.bits = 8;
  d.pixels = Row({0, 0}) + Row({0, 0});
  d.table = Padded({kRed}, 256);
  EXPECT_EQ(Load(BmpFile(d))->GetPaletteCount(), 256);
  d.clrUsed = 20;
  d.table = Padded({kRed}, 20);
  EXPECT_EQ(Load(BmpFile(d))->GetPaletteCount(), 20);
}

// Four bits can address 16 colours, so the palette stops there although the file holds 20 entries.
// Pixel (1, 1) is the low nibble of 0x23, entry 3, which comes out white only if the rows are read
// from behind the twentieth entry.
TEST(Bmp, ClrUsedBeyondColorSlotsSkipsSurplusEntries) {
  Dib d;
  d.bits = 4;
  d.clrUsed = 20;
  d.table = Padded({kRed, kGreen, kBlue, kWhite}, 20);
  d.pixels = Row({0x23}) + Row({0x01});
  auto g = Load(BmpFile(d));
  EXPECT_EQ(g->GetPaletteCount(), 16);
  EXPECT_EQ(g->GetPixelColor(1, 1), kWhite);
}

TEST(Bmp, PixelsStartAtOffBits) {
  Dib d;
  d.bits = 8;
  d.clrUsed = 4;
  d.table = {kRed, kGreen, kBlue, kWhite};
  d.pixels = Row({2, 3}) + Row({0, 1});
  // Six bytes that are valid indices themselves. Read as pixels, they would shift the rows so that
  // the top left became entry 3, white, instead of red.
  const std::string gap(6, '\x03');
  auto g = Load(BmpFile(d, 14 + 40 + 16 + 6, gap));
  EXPECT_EQ(g->GetPixelColor(0, 0), kRed);
  EXPECT_EQ(g->GetPixelColor(1, 1), kWhite);
  // An offset into the headers (some writers leave 0) falls back to the bytes after the table.
  g = Load(BmpFile(d, 0));
  EXPECT_EQ(g->GetPixelColor(0, 0), kRed);
}

// ---- RLE ----------------------------------------------------------------------------------------

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}

// The table is a grey ramp with one entry for every index, complete because clrUsed stays 0. The
// data goes in without row padding, since RLE marks its line ends with codes.
Dib RleDib(int bits, int width, int height, const std::string& data) {
  Dib d;
  d.bits = uint16_t(bits);
  d.width = width;
  d.height = height;
  d.compression = bits == 8 ? 1 : 2;
  d.table.resize(size_t(1) << bits);
  for (size_t i = 0; i < d.table.size(); ++i) d.table[i] = PGRGB(int(i), int(i), int(i));
  d.pixels = data;
  return d;
}

// Collects palette indices, not colours, with the top row first. The RLE data runs bottom up, so
// the first line decoded is the last one in the result.
std::vector<std::vector<int>> Indices(TPixelGraphic* g) {
  std::vector<std::vector<int>> rows(size_t(g->GetHeight()));
  for (int y = 0; y < g->GetHeight(); ++y)
    for (int x = 0; x < g->GetWidth(); ++x) rows[size_t(y)].push_back(int(g->GetPixel(x, y)));
  return rows;
}

// The cursor starts at the bottom left. After the literal it stands at x = 3 in the middle row,
// and the delta takes it to x = 4 in the top row, where the 9 lands. Pixels that no code touches
// are expected to be index 0.
TEST(Bmp, Rle8RunsLiteralsDeltaAndEndOfBitmap) {
  const std::string data = Bytes({
      3, 7,              // bottom row: run of three 7s
      0, 0,              // end of line
      0, 3, 1, 2, 3, 0,  // literal of three, padded to even
      0, 2, 1, 1,        // delta right 1, up 1
      1, 9,              // top row, x = 4: one 9
      0, 1,              // end of bitmap
      5, 5});            // never reached
  auto g = Load(BmpFile(RleDib(8, 5, 3, data)));
  EXPECT_EQ(Indices(g.get()), (std::vector<std::vector<int>>{{0, 0, 0, 0, 9}, {1, 2, 3, 0, 0}, {7, 7, 7, 0, 0}}));
}

// A run alternates the two nibbles of its byte, so 0x12 five times gives 1 2 1 2 1. The literal of
// three fills one and a half bytes; the last nibble is padding, and as two bytes are already even
// no further byte follows.
TEST(Bmp, Rle4AlternatesNibbles) {
  const std::string data = Bytes({
      5, 0x12,           // 1 2 1 2 1
      0, 0,              // end of line
      0, 3, 0x34, 0x50,  // literal 3 4 5
      0, 1});
  auto g = Load(BmpFile(RleDib(4, 5, 2, data)));
  EXPECT_EQ(Indices(g.get()), (std::vector<std::vector<int>>{{3, 4, 5, 0, 0}, {1, 2, 1, 2, 1}}));
}

TEST(Bmp, RleRunPastRowEndIsDropped) {
  // A run and a literal longer than the row, a delta far outside: nothing wraps or escapes.
  const std::string data = Bytes({200, 4, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 2, 200, 200, 0, 0, 0, 2, 0, 9, 1, 6});
  auto g = Load(BmpFile(RleDib(8, 3, 2, data)));
  EXPECT_EQ(Indices(g.get()), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 4, 4}}));
}

// RLE data is defined bottom up only. The refusal names the compression field, not the height.
TEST(Bmp, RleWithNegativeHeightIsRefused) {
  Dib d = RleDib(8, 2, 2, Bytes({0, 1}));
  d.height = -2;
  EXPECT_EQ(LoadError(BmpFile(d)), "BMP: BitmapInfoHeader.biCompression invalid");
}

// ---- hostile and truncated files ----------------------------------------------------------------

struct Hostile {
  const char* name;
  std::string bytes;
  const char* message;
};

std::vector<Hostile> HostileFiles() {
  const std::string kEof = "BMP: Unexpected end of file";
  std::vector<Hostile> v;
  Dib base;
  base.pixels = Row({0xFF, 0, 0, 0xFF, 0xFF, 0xFF}) + Row({0, 0, 0xFF, 0, 0xFF, 0});
  const std::string good = BmpFile(base);
  // Each case changes a fresh copy of the valid base file, so a refusal can come only from that
  // one change. The parameter is auto because every lambda passed in has its own type.
  auto with = [&](const char* name, auto change, const char* message) {
    Dib d = base;
    change(d);
    v.push_back({name, BmpFile(d), message});
  };
  v.push_back({"FileHeaderCut", good.substr(0, 10), "BMP: Unexpected end of file"});
  // Cuts after 16 of the 40 header bytes.
  v.push_back({"InfoHeaderCut", good.substr(0, 30), "BMP: Unexpected end of file"});
  // The byte removed is only padding of the last row, yet the file still counts as too short: rows
  // are needed whole.
  v.push_back({"PixelsCutByOneByte", good.substr(0, good.size() - 1), "BMP: Unexpected end of file"});
  with("OtherHeaderSize", [](Dib& d) { d.headerSize = 64; }, "BMP: Invalid size of BitmapInfoHeader/BitmapCoreHeader");
  with("TwoPlanes", [](Dib& d) { d.planes = 2; }, "BMP: BitmapInfoHeader.biPlanes invalid");
  with("SevenBits", [](Dib& d) { d.bits = 7; }, "BMP: BitmapInfoHeader.biBitCount invalid");
  with("UnknownCompression", [](Dib& d) { d.compression = 5; }, "BMP: BitmapInfoHeader.biCompression invalid");
  with("BitFieldsWith24Bits", [](Dib& d) { d.compression = 3; }, "BMP: BitmapInfoHeader.biCompression invalid");
  with("Rle8With24Bits", [](Dib& d) { d.compression = 1; }, "BMP: BitmapInfoHeader.biCompression invalid");
  with("CorePlanes", [](Dib& d) { d.headerSize = 12; d.planes = 0; }, "BMP: BitmapCoreHeader.bcPlanes invalid");
  with("Core16Bits", [](Dib& d) { d.headerSize = 12; d.bits = 16; }, "BMP: BitmapCoreHeader.bcBitCount invalid");
  // INT_MIN has no positive counterpart in 32 bits, so it can't be turned into a row count like
  // other negative heights.
  with("MinimalHeight", [](Dib& d) { d.height = INT_MIN; }, "BMP: BitmapInfoHeader.biHeight invalid");
  // 90,000 bytes a row times 30,000 rows is 2.7 billion, beyond a signed 32-bit integer, against
  // 16 bytes of pixels in the file.
  with("HugeImageTinyFile", [](Dib& d) { d.width = 30000; d.height = 30000; }, "BMP: Unexpected end of file");
  with("HugeTopDownTinyFile", [](Dib& d) { d.width = 1 << 20; d.height = -(1 << 20); }, "BMP: Unexpected end of file");
  // Row bytes times rows beyond 64 bits must not wrap into a small number.
  with("RowsTimesStrideOverflow", [](Dib& d) { d.bits = 32; d.width = INT_MAX; d.height = INT_MAX; }, "BMP: Unexpected end of file");
  with("ClrUsedEnormous", [](Dib& d) { d.bits = 8; d.clrUsed = 0xFFFFFFFF; }, "BMP: Unexpected end of file");
  // Four bytes per entry makes exactly 2^32, which is 0 in 32-bit arithmetic. The 16 pixel bytes
  // are just right for 2 x 2 at 32 bits, so a wrapped table size would let this file load.
  with("ClrUsedEnormousAt32Bits", [](Dib& d) { d.bits = 32; d.clrUsed = 0x40000000; }, "BMP: Unexpected end of file");
  // Ten entries and the rows come to 56 bytes where a full table alone needs 1024.
  with("ColorTableCut", [](Dib& d) { d.bits = 8; d.table.assign(10, 0); }, "BMP: Unexpected end of file");
  // The pixels go too, as otherwise their bytes would be read as the masks.
  with("MasksCut", [](Dib& d) { d.bits = 16; d.compression = 3; d.pixels.clear(); }, "BMP: Unexpected end of file");
  v.push_back({"OffBitsPastEnd", BmpFile(base, 1 << 20), "BMP: Unexpected end of file"});
  Dib rle = RleDib(8, 4, 4, Bytes({0, 1}));
  rle.sizeImage = 1 << 30;
  v.push_back({"RleSizeImagePastEnd", BmpFile(rle), "BMP: Unexpected end of file"});
  v.push_back({"RleLiteralPastEnd", BmpFile(RleDib(8, 4, 4, Bytes({0, 200, 1, 2, 3}))), "BMP: Unexpected end of file"});
  // Nine pixels at two per byte need five bytes, and only two are there.
  v.push_back({"Rle4LiteralPastEnd", BmpFile(RleDib(4, 4, 4, Bytes({0, 9, 0x12, 0x34}))), "BMP: Unexpected end of file"});
  return v;
}

TEST(Bmp, TruncatedAndHostileFilesRaiseTheBmpMessage) {
  for (const Hostile& h : HostileFiles()) {
    SCOPED_TRACE(h.name);
    EXPECT_EQ(LoadError(h.bytes), h.message);
  }
}

// This message has no "BMP:" in front, unlike those in the table of hostile files.
TEST(Bmp, NegativeWidthRaisesNegativeWidth) {
  Dib d;
  d.width = -2;
  EXPECT_EQ(LoadError(BmpFile(d)), "Negative width");
}

TEST(Bmp, PageOtherThanZeroIsRefused) {
  TBMPFileFormatReader reader;
  Dib d;
  d.pixels = Row({0, 0, 0, 0, 0, 0}) + Row({0, 0, 0, 0, 0, 0});
  const std::string bytes = BmpFile(d);
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  TPixelGraphic g;
  try {
    reader.Read(&s, &g, 1);
    FAIL() << "page 1 was read";
  } catch (const EPGBMPFileFormatReader& e) {
    EXPECT_EQ(e.Message, "BMP: Index invalid");
  }
}

// Mutated RLE, bit-field and OS/2 files either load or raise the library's exception.
TEST(Bmp, MutatedFilesLoadOrRaise) {
  std::mt19937 rng(7);
  std::vector<std::string> seeds;
  std::string rle;
  // Each pass paints a run and a literal and climbs two rows, one by the delta and one by the end
  // of line, so 40 passes run far beyond the 16 rows. In the 4-bit seed the same literal takes two
  // bytes, and the two after it become a run.
  for (int i = 0; i < 40; ++i) rle += Bytes({3, i, 0, 4, i, i + 1, i + 2, i + 3, 0, 2, 1, 1, 0, 0});
  seeds.push_back(BmpFile(RleDib(8, 16, 16, rle + Bytes({0, 1}))));
  seeds.push_back(BmpFile(RleDib(4, 16, 16, rle)));
  for (const Variant& v : Variants()) seeds.push_back(BmpFile(v.dib));
  int raised = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = seeds[size_t(round) % seeds.size()];
    // Keep the size fields of the image small: the pixels and tables are what is under test.
    const size_t from = bytes.size() > 34 ? 26 : 0;
    for (int k = 0; k < 4; ++k) bytes[from + rng() % (bytes.size() - from)] = char(rng());
    // The remainder is always below the current size, so this only shortens the file, possibly to
    // nothing.
    if (round % 7 == 0) bytes.resize(rng() % bytes.size());
    if (LoadError(bytes) != "(loaded)") ++raised;
  }
  // Guards the test itself: if nothing were ever refused, the mutations would not be reaching the
  // reader's checks.
  EXPECT_GT(raised, 0);
}

TEST(Bmp, AbortFromProgressKeepsPartialImage) {
  Dib d;
  d.width = 64;
  d.height = 64;
  // A row of 64 pixels is 192 bytes, already a multiple of four, so no padding is needed.
  d.pixels.assign(64 * 64 * 3, '\x7F');
  const std::string bytes = BmpFile(d);
  TPixelGraphic g;
  int calls = 0;
  // Asks to stop at the second call. The count of exactly 2 checked below shows that no progress
  // is reported after that, and LoadFromStream returns normally instead of raising.
  g.OnProgress = [&](TObject*, int, int, bool& abort) { abort = ++calls == 2; };
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  g.LoadFromStream(&s);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(g.GetPixelColor(0, 63), PGRGB(127, 127, 127));  // bottom rows come first
  EXPECT_EQ(g.GetPixelColor(0, 0), kBlack);
}

// ---- writing --------------------------------------------------------------------------------

TEST(Bmp, WrittenEightBitFileHasHeaderTableAndRows) {
  TPixelGraphic g;
  g.SetSize(2, 2, bc8Bit);
  g.ConvertToPalette(pGray256);
  const std::string bytes = Saved(&g);
  // File header, info header, 256 entries of four bytes and two rows padded to four bytes: 1086.
  // The fields read back are the file size at offset 2, the pixel offset at 10 and the colour
  // count at 32 within the info header.
  EXPECT_EQ(bytes.size(), 14u + 40 + 1024 + 8);
  EXPECT_EQ(Get32(bytes, 2), 1086u);
  EXPECT_EQ(Get32(bytes, 10), 14u + 40 + 1024);
  EXPECT_EQ(Get32(bytes, 14 + 32), 256u);
}

// The file gets all 16 entries (64 bytes) although the palette is empty, so the picture comes back
// with 16 entries, not 0. The one row of three nibbles is padded to four bytes.
TEST(Bmp, PaletteImageWithoutEntriesGetsFullColorTable) {
  TPixelGraphic g;
  g.SetSize(3, 1, bc4Bit);
  ASSERT_EQ(g.GetPaletteCount(), 0);
  const std::string bytes = Saved(&g);
  EXPECT_EQ(Get32(bytes, 14 + 32), 16u);
  EXPECT_EQ(bytes.size(), 14u + 40 + 64 + 4);
  EXPECT_EQ(Load(bytes)->GetPaletteCount(), 16);
}

// A width of 13 ends rows inside a byte at 1 and 4 bits and needs padding at 24 bits (39 bytes to
// 40). For palette images the random value is masked with the maximum count less one, such as 15,
// to stay a valid index.
TEST(Bmp, EveryBitCountRoundTrips) {
  std::mt19937 rng(3);
  for (TPGBitCount bc : {bc1Bit, bc4Bit, bc8Bit, bc24Bit}) {
    SCOPED_TRACE(int(bc));
    TPixelGraphic g;
    g.SetSize(13, 5, bc);
    if (bc != bc24Bit) {
      g.SetPaletteCount(g.GetMaxPaletteCount());
      for (int i = 0; i < g.GetPaletteCount(); ++i) g.SetPaletteEntry(i, rng() & 0xFFFFFF);
    }
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) g.SetPixel(x, y, rng() & (bc == bc24Bit ? 0xFFFFFF : g.GetMaxPaletteCount() - 1));
    auto back = Load(Saved(&g));
    ASSERT_EQ(back->GetBitCount(), bc);
    ASSERT_EQ(back->GetPaletteCount(), g.GetPaletteCount());
    for (int i = 0; i < g.GetPaletteCount(); ++i) EXPECT_EQ(back->GetPaletteEntry(i), g.GetPaletteEntry(i));
    // Compares the raw row storage, which GetPixel checks alone would not cover.
    EXPECT_EQ(0, std::memcmp(back->GetScanLines(), g.GetScanLines(), size_t(g.GetImageSize())));
  }
}

TEST(Bmp, PackedDibRoundTripsAndFitsItsStreamSize) {
  TPixelGraphic g;
  g.SetSize(5, 3, bc4Bit);
  g.ConvertToPalette(pSys16);
  g.SetPixel(4, 2, 9);
  TMemoryStream s;
  g.WriteDIB(&s);
  // DIBStreamSize is held to be an upper bound, not the exact size, so a buffer of that size has
  // room for the block.
  EXPECT_LE(s.GetSize(), g.DIBStreamSize());
  // Writing leaves the stream at its end; the reader needs it back at the start of the header.
  s.SetPosition(0);
  TPixelGraphic back;
  back.LoadDIB(&s, false);
  EXPECT_EQ(back.GetWidth(), 5);
  EXPECT_EQ(back.GetPixel(4, 2), 9u);
  EXPECT_EQ(back.GetPixelColor(4, 2), PGRGB(255, 0, 0));
  EXPECT_EQ(TPixelGraphic().DIBStreamSize(), 58);
}

TEST(Bmp, FileWriterWritesWhatReaderReads) {
  testsupport::ScratchDir dir;
  TPixelGraphic g;
  g.SetSize(4, 4, bc24Bit);
  // A corner pixel, so a picture mirrored either way would show up.
  g.SetPixel(3, 0, kGreen);
  g.SetSaveColorResWarningAction(pgwaRaise);
  for (const char* ext : {"bmp", "dib"}) {
    const std::string name = dir.File(std::string("out.") + ext);
    g.SaveToFile(name);
    TPixelGraphic back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.GetPixelColor(3, 0), kGreen) << ext;
  }
}

// ---- information queries --------------------------------------------------------------------

struct Info {
  int bits = 0, height = 0;
  std::string colors, details;
};

// Passes on only the fields the tests compare; pages, width and remark are received because the
// call requires them.
Info InfoOf(const Dib& d) {
  const std::string bytes = BmpFile(d);
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  TBMPFileFormatReader reader;
  Info info;
  int pages = 0, width = 0;
  std::string remark;
  reader.GetInfo(&s, 0, pages, info.bits, info.colors, info.height, width, remark, info.details);
  return info;
}

// The bit count reported is that of the file: a 16-bit file says 16 here, although loading turns
// it into a 24-bit picture. "RGB" appears for uncompressed data only, so the bit-field variant is
// plain "Windows".
TEST(Bmp, InfoDescribesHeaderWithoutDecoding) {
  const struct {
    const char* variant;
    const char* colors;
    const char* details;
  } expect[] = {{"Windows24", "16.7M", "Windows, RGB"}, {"Windows24TopDown", "16.7M", "Windows, RGB, Top-Down"},
                {"Windows8", "256", "Windows, RGB"},    {"Windows4", "16", "Windows, RGB"},
                {"Windows1", "2", "Windows, RGB"},      {"Os2Core8", "256", "OS/2"},
                {"Windows16", "64K", "Windows, RGB"},   {"BitFields16", "64K", "Windows"},
                {"Windows32TopDown", "16.7M", "Windows, RGB, Top-Down"}};
  const std::vector<Variant> variants = Variants();
  for (const auto& e : expect) {
    SCOPED_TRACE(e.variant);
    // Goes through std::string because comparing two const char* would compare addresses, not
    // text.
    const auto v = std::find_if(variants.begin(), variants.end(),
                                [&](const Variant& x) { return std::string(x.name) == e.variant; });
    ASSERT_NE(v, variants.end());
    const Info info = InfoOf(v->dib);
    EXPECT_EQ(info.colors, e.colors);
    EXPECT_EQ(info.details, e.details);
    EXPECT_EQ(info.bits, v->dib.bits);
    EXPECT_EQ(info.height, 2);  // also for top-down files
  }
  EXPECT_EQ(InfoOf(RleDib(4, 2, 2, Bytes({0, 1}))).details, "Windows, RLE4");
  EXPECT_EQ(InfoOf(RleDib(8, 2, 2, Bytes({0, 1}))).details, "Windows, RLE8");
}

// The outputs may stay uninitialised because the call raises and none is read afterwards. The
// wording differs from the one Read uses for a wrong page.
TEST(Bmp, InfoForOtherPageRaises) {
  TBMPFileFormatReader reader;
  Dib d;
  const std::string bytes = BmpFile(d);
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  int pages, bits, h, w;
  std::string colors, remark, details;
  try {
    reader.GetInfo(&s, 1, pages, bits, colors, h, w, remark, details);
    FAIL();
  } catch (const EPGBMPFileFormatReader& e) {
    EXPECT_EQ(e.Message, "BMP: Invalid value for Index");
  }
}

// ---- sample files from another encoder ------------------------------------------------------

TEST(Bmp, SampleFilesMatchTheTrueColorOne) {
  TPixelGraphic ref;
  ref.LoadFromFile(testsupport::SamplePath("bmp-grad-24.bmp"));
  ASSERT_EQ(ref.GetWidth(), 97);
  ASSERT_EQ(ref.GetHeight(), 61);
  // Red at the top left and blue at the bottom right prove the reference is upright before the
  // other files are measured against it.
  EXPECT_EQ(ref.GetPixelColor(0, 0), kRed);
  EXPECT_EQ(ref.GetPixelColor(96, 60), kBlue);
  const struct {
    const char* name;
    TPGBitCount bc;
    double meanError;  // per channel against the 24-bit file
  } samples[] = {{"bmp-grad-8.bmp", bc8Bit, 0.1},
                 {"bmp-grad-rle8.bmp", bc8Bit, 0.1},
                 {"bmp-grad-os2.bmp", bc8Bit, 0.1},
                 {"bmp-grad-4.bmp", bc4Bit, 12},
                 {"bmp-grad-1.bmp", bc1Bit, 140}};
  for (const auto& s : samples) {
    SCOPED_TRACE(s.name);
    TPixelGraphic g;
    g.LoadFromFile(testsupport::SamplePath(s.name));
    ASSERT_EQ(g.GetWidth(), 97);
    ASSERT_EQ(g.GetHeight(), 61);
    EXPECT_EQ(g.GetBitCount(), s.bc);
    double err = 0;
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 97; ++x) {
        const TRGB a = g.GetPixelColor(x, y), b = ref.GetPixelColor(x, y);
        err += std::abs(PGRed(a) - PGRed(b)) + std::abs(PGGreen(a) - PGGreen(b)) + std::abs(PGBlue(a) - PGBlue(b));
      }
    // The sum covers 97 x 61 x 3 = 17,751 channel values. The limit of 0.1 thus allows a total
    // difference of about 1,775, while the 4-bit and 1-bit files get wide limits for their few
    // colours.
    EXPECT_LT(err / (97 * 61 * 3), s.meanError);
  }
}

// ---- the larger Windows headers ------------------------------------------------------------

// The same DIB with a header of Size bytes: the 40-byte fields, then the masks (inside the header
// now), then zeros up to Size (colour space, intent, profile fields).
std::string WithLargerHeader(Dib d, uint32_t Size) {
  std::vector<uint32_t> masks = d.masks;
  masks.resize(3, 0);
  // Otherwise DibHead would write the masks a second time, behind the header.
  d.masks.clear();
  std::string dib = DibHead(d);
  std::string extra;
  for (uint32_t m : masks) Put32(extra, m);
  extra.resize(Size - 40, '\0');
  // Copies the number in the machine's own byte order, which matches the file only on a
  // little-endian machine.
  dib.replace(0, 4, std::string(reinterpret_cast<const char*>(&Size), 4));
  // Goes between the 40 bytes of fields and the colour table, so the table still follows the
  // header directly.
  dib.insert(40, extra);
  std::string s = "BM";
  Put32(s, uint32_t(14 + dib.size() + d.pixels.size()));
  Put32(s, 0);
  Put32(s, uint32_t(14 + dib.size()));
  return s + dib + d.pixels;
}

// Windows 95 and later write headers of 52, 56, 108 and 124 bytes whose first 40 bytes are the
// 40-byte header; bit fields take their masks from inside them. Other sizes are still refused.
TEST(Bmp, LargerWindowsHeadersLoadLikeTheFortyByteOne) {
  std::vector<Dib> dibs;
  Dib rgb;
  rgb.pixels = Row({0xFF, 0, 0, 0xFF, 0xFF, 0xFF}) + Row({0, 0, 0xFF, 0, 0xFF, 0});
  dibs.push_back(rgb);
  Dib pal;
  pal.bits = 8, pal.clrUsed = 4, pal.table = {kRed, kGreen, kBlue, kWhite};
  pal.pixels = Row({2, 3}) + Row({0, 1});
  dibs.push_back(pal);
  Dib f16;  // 5-6-5 bit fields
  f16.bits = 16, f16.compression = 3, f16.masks = {0xF800, 0x07E0, 0x001F};
  f16.pixels = Row({0x1F, 0, 0xFF, 0xFF}) + Row({0, 0xF8, 0xE0, 0x07});
  dibs.push_back(f16);
  Dib f32;  // red in the low byte: masks the default order would read wrongly
  f32.bits = 32, f32.compression = 3, f32.masks = {0x0000FF, 0x00FF00, 0xFF0000};
  f32.pixels = Row({0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0}) + Row({0xFF, 0, 0, 0, 0, 0xFF, 0, 0});
  dibs.push_back(f32);
  for (size_t i = 0; i < dibs.size(); ++i) {
    // Saving both pictures and comparing the files covers size, depth, palette and pixels at once,
    // whatever header the source had.
    const std::string expected = Saved(Load(BmpFile(dibs[i])).get());
    for (uint32_t size : {52u, 56u, 108u, 124u}) {
      SCOPED_TRACE(std::to_string(i) + " header " + std::to_string(size));
      auto g = Load(WithLargerHeader(dibs[i], size));
      EXPECT_EQ(Saved(g.get()), expected);
      EXPECT_EQ(g->GetPixelColor(0, 0), kRed);
      const std::string file = WithLargerHeader(dibs[i], size);
      TReadOnlyMemoryStream info(file.data(), int64_t(file.size()));
      int pages = 0, bits = 0, h = 0, w = 0;
      std::string colors, remark, details, format;
      ASSERT_TRUE(GetFileFormatInfo(&info, "", 0, pages, bits, colors, h, w, remark, details, format));
      EXPECT_EQ(w, 2);
      EXPECT_EQ(bits, int(dibs[i].bits));
    }
  }
  // 41 and 125 lie one above the accepted sizes 40 and 124, and the others fall between accepted
  // ones, so a mere range check would not pass.
  for (uint32_t size : {16u, 41u, 64u, 100u, 125u}) {
    Dib d = rgb;
    d.headerSize = size;
    EXPECT_EQ(LoadError(BmpFile(d)), "BMP: Invalid size of BitmapInfoHeader/BitmapCoreHeader") << size;
  }
}

// What ImageMagick writes by default (a 124-byte header, 24 bits, or 32-bit bit fields with
// alpha) shows the same pixels as its 40-byte "BMP3" output of the same picture.
TEST(Bmp, DefaultImageMagickFilesWithTheLargestHeaderLoad) {
  TPixelGraphic ref;
  ref.LoadFromFile(testsupport::SamplePath("bmp-16-v3.bmp"));
  ASSERT_EQ(ref.GetWidth(), 16);
  for (const char* name : {"bmp-16-v5.bmp", "bmp-16-v5-bitfields.bmp"}) {
    SCOPED_TRACE(name);
    TPixelGraphic g;
    g.LoadFromFile(testsupport::SamplePath(name));
    ASSERT_EQ(g.GetWidth(), 16);
    ASSERT_EQ(g.GetHeight(), 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(g.GetPixelColor(x, y), ref.GetPixelColor(x, y)) << x << "," << y;
  }
}

// ---- memory ---------------------------------------------------------------------------------

// An RLE file of a few bytes whose header promises a picture of gigabytes is refused before the
// picture is made: its compressed block could never paint it.
TEST(Bmp, RleFileOfFewBytesRequestsNoGigabytes) {
  // At one byte or half a byte per pixel the first two would each take 900 million bytes, the last
  // about 16.8 million.
  struct Case { int bits; int32_t w, h; } cases[] = {{8, 30000, 30000}, {4, 60000, 30000}, {8, 4100, 4100}};
  for (const auto& c : cases) {
    Dib d;
    d.bits = uint16_t(c.bits), d.compression = c.bits == 8 ? 1 : 2, d.width = c.w, d.height = c.h;
    // Two entries keep the whole file at 14 + 40 + 8 + 2 = 64 bytes.
    d.clrUsed = 2, d.table = {kBlack, kWhite};
    d.pixels = Bytes({0, 1});  // end of bitmap
    const DWORD start = GetTickCount();
    EXPECT_EQ(LoadError(BmpFile(d)), "BMP: Unexpected end of file") << c.w;
    // The time limit would catch a reader that first builds and clears the huge picture and only
    // then refuses. Unsigned subtraction stays right even if the tick counter wraps in between.
    EXPECT_LT(GetTickCount() - start, 1000u);
  }
  // A small picture mostly left to the background still loads from a short block.
  Dib small;
  small.bits = 8, small.compression = 1, small.width = 1000, small.height = 1000;
  small.clrUsed = 2, small.table = {kBlack, kWhite};
  // A run of three pixels with index 1 and then the end code: x = 0 to 2 of the bottom row (y =
  // 999) turn white, and x = 3 keeps index 0, black.
  small.pixels = Bytes({3, 1, 0, 1});
  auto g = Load(BmpFile(small));
  EXPECT_EQ(g->GetPixelColor(2, 999), kWhite);
  EXPECT_EQ(g->GetPixelColor(3, 999), kBlack);
}

}  // namespace
