// PNG reader and writer: colour order against a bare libpng decode, every colour type and depth
// from fixtures written with libpng, transparency and background, gamma, information texts,
// aborts, and truncated, corrupted and hostile files.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "imaging/PGPng.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"
#include "CodecTests.h"

#include <png.h>
#include <zlib.h>

namespace {

using namespace codectests;

// ---- fixtures written and read with libpng itself ----

struct PngSpec {
  // The defaults describe a 4 x 2 file of 8-bit RGB, so a test that sets only rows must supply two
  // rows of 12 bytes each.
  int width = 4, height = 2, depth = 8, colorType = PNG_COLOR_TYPE_RGB;
  int interlace = PNG_INTERLACE_NONE;
  std::vector<png_color> palette;
  std::vector<png_byte> transAlpha;  // tRNS of a palette file
  // For gray and RGB files: trans is written as tRNS only when transColor is set, and its values
  // are samples at the file's own depth, so 3 in a 4-bit gray file and 0x1234 in a 16-bit one.
  bool transColor = false;
  png_color_16 trans{};
  bool hasBackground = false;
  png_color_16 background{};
  // The value as stored in gAMA, that is the reciprocal of the display gamma; 0 leaves the chunk
  // out.
  double gamma = 0;
  bool offs = false, phys = false, time = false;
  // One string per line of the image, packed as PNG stores it: the leftmost pixel in the high
  // bits, 16-bit samples with the high byte first, and each row padded to a whole byte.
  std::vector<std::string> rows;  // raw PNG rows
};

// Write callback for libpng. The I/O pointer is the std::string handed to png_set_write_fn, so the
// file grows in memory in the order libpng emits it.
void AppendData(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// Turns a spec into the bytes of a complete file. Optional chunks are set on the info struct
// first, because png_write_info is what emits them ahead of the image data. No error handler is
// installed, so the spec must be one that libpng accepts; broken files are made by patching the
// result.
std::string WritePng(const PngSpec& p) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendData, nullptr);
  png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), p.depth, p.colorType,
               p.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), int(p.palette.size()));
  if (!p.transAlpha.empty()) png_set_tRNS(png, info, p.transAlpha.data(), int(p.transAlpha.size()), nullptr);
  if (p.transColor) png_set_tRNS(png, info, nullptr, 0, &p.trans);
  if (p.hasBackground) png_set_bKGD(png, info, &p.background);
  if (p.gamma > 0) png_set_gAMA(png, info, p.gamma);
  if (p.offs) png_set_oFFs(png, info, 3, 4, PNG_OFFSET_PIXEL);
  if (p.phys) png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
  png_time t{2001, 2, 3, 4, 5, 6};
  if (p.time) png_set_tIME(png, info, &t);
  png_write_info(png, info);
  // Yields 7 passes for Adam7 and 1 otherwise. Every pass is given all the full rows, and libpng
  // picks out the pixels that belong to it.
  int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (const std::string& row : p.rows) png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The header fields hold what the file states, read before any transformation is requested; only
// the rows are converted.
struct Decoded {
  int width = 0, height = 0, colorType = 0, depth = 0, paletteCount = 0;
  bool gamma = false;
  double gammaValue = 0;
  std::vector<std::string> rows;  // 8-bit RGB after expansion
};

// Read callback over a pair of source string and position. The requested length is not compared
// with what is left, so BareDecode is meant for complete files only.
void ReadData(png_structp png, png_bytep data, size_t length) {
  auto* in = static_cast<std::pair<const std::string*, size_t>*>(png_get_io_ptr(png));
  std::memcpy(data, in->first->data() + in->second, length);
  in->second += length;
}

// Decodes to 8-bit RGB rows; reports the header as stored.
Decoded BareDecode(const std::string& bytes) {
  Decoded d;
  std::pair<const std::string*, size_t> in{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_read_fn(png, &in, ReadData);
  png_read_info(png, info);
  d.width = int(png_get_image_width(png, info));
  d.height = int(png_get_image_height(png, info));
  d.colorType = png_get_color_type(png, info);
  d.depth = png_get_bit_depth(png, info);
  png_colorp pal;
  // libpng leaves the count untouched when the file has no PLTE, so 0 is set explicitly and tests
  // can compare it for gray and RGB files.
  if (png_get_PLTE(png, info, &pal, &d.paletteCount) == 0) d.paletteCount = 0;
  d.gamma = png_get_gAMA(png, info, &d.gammaValue) != 0;
  // Together these bring each file to 8-bit RGB: 16-bit samples keep their high byte, palettes and
  // low gray depths are expanded, and gray is tripled. A file with alpha or tRNS would end up with
  // a fourth byte per pixel, so callers that step by 3 need files without them.
  png_set_strip_16(png);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  // Must be requested before the info is updated; png_read_image then runs all the passes itself.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The row size is valid only after png_read_update_info, since it reflects the converted format
  // and not the stored one.
  std::vector<std::string> rows(size_t(d.height), std::string(png_get_rowbytes(png, info), '\0'));
  std::vector<png_bytep> pointers;
  // The pointers go straight into the strings, so rows must not be resized or reallocated until
  // the image has been read.
  for (auto& r : rows) pointers.push_back(reinterpret_cast<png_bytep>(r.data()));
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  d.rows = rows;
  return d;
}

// ---- helpers around the library ----

std::unique_ptr<TPixelGraphic> Load(const std::string& bytes, TPGWarningAction action = pgwaRaise,
                                    TRGB background = 0) {
  auto g = std::make_unique<TPixelGraphic>();
  // Action and background are set before loading because both affect how the file is read: the
  // first decides what a warning does, the second is what transparent pixels may be blended on.
  g->SetReadWarningAction(action);
  g->SetBackGroundColor(background);
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  g->LoadFromStreamIndex(&s, "", 0);
  return g;
}

// Decodes with the reader alone: no gamma re-encoding afterwards.
std::unique_ptr<TPixelGraphic> ReadOnly(const std::string& bytes) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetReadWarningAction(pgwaRaise);
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  // Calling the reader directly bypasses TPixelGraphic's own loading, so pixels can be compared
  // with the stored samples and GetGamma still gives the file's gamma.
  TPNGFileFormatReader().Read(&s, g.get(), 0);
  return g;
}

// Returns a copy of the stream's memory, so the result outlives the stream and can be passed to
// BareDecode or Load.
std::string Save(TPixelGraphic& g) {
  TMemoryStream s;
  g.SaveToFileStream(&s, "png");
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.GetSize()));
}

// Captures both global options when constructed and puts them back when destroyed, also when a
// failed ASSERT leaves the test early. Declare it before the first assignment to either option.
struct OptionGuard {
  bool read = PNGReadOption, write = PNGWriteOption;
  ~OptionGuard() {
    PNGReadOption = read;
    PNGWriteOption = write;
  }
};

// Chunk at Offset: rewrites its CRC after a change.
void FixCrc(std::string& bytes, size_t offset) {
  // The length is big-endian. Each byte goes through uint8_t first, since a negative char would
  // otherwise be sign-extended and spoil the upper bits.
  uint32_t length = uint32_t(uint8_t(bytes[offset])) << 24 | uint32_t(uint8_t(bytes[offset + 1])) << 16 |
                    uint32_t(uint8_t(bytes[offset + 2])) << 8 | uint8_t(bytes[offset + 3]);
  // A chunk is length, type, data and CRC, and the CRC covers type and data but not the length.
  // For IHDR at offset 8 with length 13, it runs over 17 bytes from offset 12 and is stored at
  // offset 29.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + offset + 4), uInt(length + 4));
  for (int i = 0; i < 4; ++i) bytes[offset + 8 + length + i] = char(crc >> (24 - 8 * i));
}

// Gives the offset of the chunk's length field, four bytes before its type. This is a plain text
// search, so the type must be present and its letters must not occur earlier in the file.
size_t ChunkAt(const std::string& bytes, const char* type) { return bytes.find(type) - 4; }

// Fills the layout as well as returning the file, so the caller still has the raw rows. The layout
// must be 8-bit RGB, as by default, to match three bytes per pixel. A fixed seed gives the same
// pixels on each run.
std::string NoiseRgb(int width, int height, unsigned seed, PngSpec& layout) {
  std::mt19937 rng(seed);
  layout.width = width;
  layout.height = height;
  layout.rows.assign(size_t(height), std::string(size_t(width) * 3, '\0'));
  for (auto& r : layout.rows)
    for (auto& c : r) c = char(rng() % 64);  // compresses a little, so the data is long
  return WritePng(layout);
}

// ---- tests ----

TEST(Png, WriterKeepsRedAndBlueApart) {
  TPixelGraphic g;
  g.SetSize(3, 1, bc24Bit);
  g.SetPixel(0, 0, PGRGB(255, 0, 0));
  g.SetPixel(1, 0, PGRGB(0, 255, 0));
  g.SetPixel(2, 0, PGRGB(0, 0, 255));
  // The file is checked by libpng alone. A round trip through the library would hide a swap of red
  // and blue made by both its writer and its reader.
  Decoded d = BareDecode(Save(g));
  EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(d.rows[0], Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(Png, ReaderKeepsRedAndBlueApart) {
  PngSpec p;
  p.width = 3, p.height = 1;
  // The opposite direction: libpng writes the file, so a swap in the reader cannot be cancelled by
  // one in the writer.
  p.rows = {Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255})};
  auto g = Load(WritePng(p));
  EXPECT_EQ(g->GetBitCount(), bc24Bit);
  EXPECT_EQ(g->GetPixelColor(0, 0), PGRGB(255, 0, 0));
  EXPECT_EQ(g->GetPixelColor(2, 0), PGRGB(0, 0, 255));
}

TEST(Png, EveryBitCountRoundTrips) {
  // Expected storage per format: 256-level gray becomes a gray file without a palette, while black
  // and white and 16-level gray are stored as palette files. The palette of 200 entries shows that
  // the count is kept and not padded to 256.
  struct Case {
    TPGBitCount bits;
    TPaletteIdent ident;  // pUnknown: an arbitrary palette
    int colorType, paletteCount;
  } cases[] = {
      {bc1Bit, pBlackWhite, PNG_COLOR_TYPE_PALETTE, 2},
      {bc4Bit, pUnknown, PNG_COLOR_TYPE_PALETTE, 16},
      {bc4Bit, pGray16, PNG_COLOR_TYPE_PALETTE, 16},
      {bc8Bit, pUnknown, PNG_COLOR_TYPE_PALETTE, 200},
      {bc8Bit, pGray256, PNG_COLOR_TYPE_GRAY, 0},
      {bc24Bit, pTrueColor, PNG_COLOR_TYPE_RGB, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.bits) * 100 + int(c.ident));
    TPixelGraphic g;
    g.SetSize(13, 5, c.bits);
    if (c.ident == pUnknown) {
      g.SetPaletteCount(c.paletteCount);
      for (int i = 0; i < c.paletteCount; ++i) g.SetPaletteEntry(i, PGRGB(i * 7, 255 - i, i * 3));
    } else if (c.ident != pTrueColor) {
      g.ConvertToPalette(c.ident);
    }
    // Upper bound for raw pixel values: the palette size for indexed images, or the full 24 bits.
    // It keeps each index within the palette.
    int values = c.bits == bc24Bit ? 1 << 24 : std::max(g.GetPaletteCount(), 2);
    // The factor 65537 spreads x * y over the lowest and the third byte, and the other terms reach
    // the second, so all three colour bytes vary in the 24-bit case.
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) g.SetPixel(x, y, uint32_t((x * 131 + y * 977 + x * y * 65537) % values));
    std::string bytes = Save(g);
    Decoded d = BareDecode(bytes);
    EXPECT_EQ(d.colorType, c.colorType);
    EXPECT_EQ(d.paletteCount, c.paletteCount);
    auto back = Load(bytes);
    // Asserted first, because raw pixel values mean the same thing only at equal bit counts.
    ASSERT_EQ(back->GetBitCount(), c.bits);
    EXPECT_EQ(back->GetPaletteCount(), g.GetPaletteCount());
    for (int i = 0; i < g.GetPaletteCount(); ++i) EXPECT_EQ(back->GetPaletteEntry(i), g.GetPaletteEntry(i));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(back->GetPixel(x, y), g.GetPixel(x, y)) << x << "," << y;
  }
}

TEST(Png, GrayDepthsLoadWithGrayPalettes) {
  struct Case {
    int depth;
    // Packed with the leftmost pixel highest: 0xA6 is 10100110, giving 1 0 1 0 0 1 1 and one
    // padding bit. In the 16-bit row the high byte is kept without rounding, so 0x01FF gives 1 and
    // 0xFEFF gives 254.
    std::string row;  // 7 pixels
    TPGBitCount bits;
    TPaletteIdent ident;
    std::vector<uint32_t> pixels;
  } cases[] = {
      {1, Bytes({0xA6}), bc1Bit, pBlackWhite, {1, 0, 1, 0, 0, 1, 1}},
      {2, Bytes({0x1B, 0xE4}), bc4Bit, pGray4, {0, 1, 2, 3, 3, 2, 1}},
      {4, Bytes({0x01, 0x7F, 0xA5, 0xC0}), bc4Bit, pGray16, {0, 1, 7, 15, 10, 5, 12}},
      {8, Bytes({0, 1, 2, 100, 200, 254, 255}), bc8Bit, pGray256, {0, 1, 2, 100, 200, 254, 255}},
      {16, Bytes({0, 0, 1, 255, 2, 0, 100, 9, 200, 0, 254, 255, 255, 255}), bc8Bit, pGray256,
       {0, 1, 2, 100, 200, 254, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    PngSpec p;
    p.width = 7, p.height = 1, p.depth = c.depth, p.colorType = PNG_COLOR_TYPE_GRAY;
    p.rows = {c.row};
    // Read without gamma handling, so the index of each pixel must equal its stored sample.
    // Two-bit gray lands in a 4-bit image, as there is no 2-bit format among the expected ones.
    auto g = ReadOnly(WritePng(p));
    EXPECT_EQ(g->GetBitCount(), c.bits);
    EXPECT_EQ(g->GetPaletteIdent(), c.ident);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(g->GetPixel(x, 0), c.pixels[size_t(x)]) << x;
  }
}

TEST(Png, PaletteDepthsKeepIndicesAndEntries) {
  std::vector<png_color> palette;
  // The three components of an entry differ for the tested index, so a swapped channel shows:
  // entry 1 is 16, 254, 1.
  for (int i = 0; i < 16; ++i) palette.push_back({png_byte(i * 16), png_byte(255 - i), png_byte(i)});
  struct Case {
    int depth;
    std::string row;
    TPGBitCount bits;
    std::vector<uint32_t> pixels;
  } cases[] = {
      {1, Bytes({0x5A}), bc1Bit, {0, 1, 0, 1, 1}},
      {2, Bytes({0x1B, 0x80}), bc4Bit, {0, 1, 2, 3, 2}},
      {4, Bytes({0x3F, 0x9E, 0x40}), bc4Bit, {3, 15, 9, 14, 4}},
      {8, Bytes({3, 15, 9, 14, 4}), bc8Bit, {3, 15, 9, 14, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    PngSpec p;
    p.width = 5, p.height = 1, p.depth = c.depth, p.colorType = PNG_COLOR_TYPE_PALETTE;
    // A palette may not exceed what the depth can index, so depth 1 takes 2 entries, depth 2 takes
    // 4, and depths 4 and 8 take all 16.
    p.palette.assign(palette.begin(), palette.begin() + std::min(16, 1 << c.depth));
    p.rows = {c.row};
    auto g = ReadOnly(WritePng(p));
    EXPECT_EQ(g->GetBitCount(), c.bits);
    ASSERT_EQ(g->GetPaletteCount(), int(p.palette.size()));
    EXPECT_EQ(g->GetPaletteEntry(1), PGRGB(16, 254, 1));
    for (int x = 0; x < 5; ++x) EXPECT_EQ(g->GetPixel(x, 0), c.pixels[size_t(x)]) << x;
  }
}

TEST(Png, SixteenBitRgbIsStripped) {
  PngSpec p;
  p.width = 2, p.height = 1, p.depth = 16;
  // Each sample is two bytes, high byte first. The low bytes 1, 2, 3 and 9 must vanish: 0x8009
  // becomes 128.
  p.rows = {Bytes({255, 1, 0, 2, 16, 3, 0, 0, 128, 9, 255, 255})};
  auto g = Load(WritePng(p));
  EXPECT_EQ(g->GetBitCount(), bc24Bit);
  EXPECT_EQ(g->GetPixelColor(0, 0), PGRGB(255, 0, 16));
  EXPECT_EQ(g->GetPixelColor(1, 0), PGRGB(0, 128, 255));
}

TEST(Png, InterlacedLoadsLikePlain) {
  std::mt19937 rng(5);
  PngSpec rgb;
  // Neither side is a multiple of 8, the size of the Adam7 grid, so the passes also have to cope
  // with incomplete blocks at the right and bottom edges.
  rgb.width = 13, rgb.height = 11;
  PngSpec gray2 = rgb;
  gray2.depth = 2, gray2.colorType = PNG_COLOR_TYPE_GRAY;
  for (int y = 0; y < 11; ++y) {
    // Row sizes for 13 pixels: 39 bytes of RGB, and 26 bits of 2-bit gray rounded up to 4 bytes.
    std::string r(39, '\0'), g(4, '\0');
    for (auto& c : r) c = char(rng());
    for (auto& c : g) c = char(rng());
    rgb.rows.push_back(r);
    gray2.rows.push_back(g);
  }
  for (PngSpec* p : {&rgb, &gray2}) {
    auto plain = ReadOnly(WritePng(*p));
    // The same spec is written again with only the interlace method changed, so any difference in
    // pixels comes from the pass handling.
    p->interlace = PNG_INTERLACE_ADAM7;
    auto interlaced = ReadOnly(WritePng(*p));
    ASSERT_EQ(interlaced->GetBitCount(), plain->GetBitCount());
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(interlaced->GetPixel(x, y), plain->GetPixel(x, y)) << x << "," << y;
  }
}

// Two pixels with alpha 0 and 255, so the expected results are exactly the background and exactly
// the pixel, with no rounding from partial blending. The background values are always filled in
// but are written only when asked for.
PngSpec RgbaSpec(bool withBackground) {
  PngSpec p;
  p.width = 2, p.height = 1, p.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  p.rows = {Bytes({10, 20, 30, 0, 40, 50, 60, 255})};  // transparent, opaque
  p.hasBackground = withBackground;
  p.background.red = 200, p.background.green = 100, p.background.blue = 50;
  return p;
}

TEST(Png, AlphaBlendsOnFileBackground) {
  OptionGuard keep;
  PNGReadOption = true;
  auto g = Load(WritePng(RgbaSpec(true)));
  EXPECT_EQ(g->GetPixelColor(0, 0), PGRGB(200, 100, 50));
  EXPECT_EQ(g->GetPixelColor(1, 0), PGRGB(40, 50, 60));
  // The background from the file also replaces the one set on the graphic.
  EXPECT_EQ(g->GetBackGroundColor(), PGRGB(200, 100, 50));
}

TEST(Png, AlphaBlendsOnImageBackgroundWhenAsked) {
  OptionGuard keep;
  // Two ways to end on the graphic's own background: the option is off although the file has a
  // bKGD chunk, or the option is on and the file has none.
  for (bool option : {false, true}) {
    PNGReadOption = option;
    auto g = Load(WritePng(RgbaSpec(!option)), pgwaRaise, PGRGB(90, 160, 220));
    EXPECT_EQ(g->GetPixelColor(0, 0), PGRGB(90, 160, 220)) << option;
    EXPECT_EQ(g->GetPixelColor(1, 0), PGRGB(40, 50, 60));
  }
}

TEST(Png, GrayBackgroundIsScaledByDepth) {
  PngSpec p;
  p.width = 4, p.height = 1, p.depth = 4, p.colorType = PNG_COLOR_TYPE_GRAY;
  // Four pixels: 3, 1, 3, 5. The 3 is declared transparent and takes the background's index 15,
  // which is reported as a full 8-bit colour, 15 * 17 = 255.
  p.rows = {Bytes({0x31, 0x35})};
  p.transColor = true, p.trans.gray = 3;
  p.hasBackground = true, p.background.gray = 15;
  auto g = Load(WritePng(p));
  EXPECT_EQ(g->GetPaletteIdent(), pGray16);
  EXPECT_EQ(g->GetPixel(0, 0), 15u);  // the transparent 3 shows the background
  EXPECT_EQ(g->GetPixel(1, 0), 1u);
  EXPECT_EQ(g->GetBackGroundColor(), PGRGB(255, 255, 255));

  PngSpec alpha;
  alpha.width = 2, alpha.height = 1, alpha.depth = 16, alpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
  // Pairs of 16-bit gray and alpha: 0x2000 fully transparent, then 0x4011 fully opaque. The
  // results are the high bytes of background and pixel, 0x80 and 0x40.
  alpha.rows = {Bytes({0x20, 0, 0, 0, 0x40, 0x11, 0xFF, 0xFF})};
  alpha.hasBackground = true, alpha.background.gray = 0x8080;
  auto a = Load(WritePng(alpha));
  EXPECT_EQ(a->GetBitCount(), bc8Bit);
  EXPECT_EQ(a->GetPixel(0, 0), 0x80u);
  EXPECT_EQ(a->GetPixel(1, 0), 0x40u);
  EXPECT_EQ(a->GetBackGroundColor(), PGRGB(128, 128, 128));
}

TEST(Png, TransparentColourShowsBackground) {
  OptionGuard keep;
  PNGReadOption = true;
  // Builds two pixels, the first equal to the tRNS colour and the second opaque. In the 16-bit
  // form the key is the full sample, 0x1234 and not just 0x12.
  auto rgb = [](int depth, bool fileBackground) {
    PngSpec p;
    p.width = 2, p.height = 1, p.depth = depth;
    p.rows = {depth == 16 ? Bytes({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0, 0x80, 0, 0x40, 0})
                          : Bytes({0x12, 0x56, 0x9A, 0xFF, 0x80, 0x40})};
    p.transColor = true;
    p.trans.red = depth == 16 ? 0x1234 : 0x12;
    p.trans.green = depth == 16 ? 0x5678 : 0x56;
    p.trans.blue = depth == 16 ? 0x9ABC : 0x9A;
    p.hasBackground = fileBackground;
    // 257 stretches 8 bits to 16 by repeating the byte: 200 * 257 = 0xC8C8, whose high byte is 200
    // again. One expected colour therefore serves both depths.
    int scale = depth == 16 ? 257 : 1;
    p.background.red = png_uint_16(200 * scale), p.background.green = png_uint_16(100 * scale);
    p.background.blue = png_uint_16(50 * scale);
    return WritePng(p);
  };
  PngSpec gray;
  gray.width = 2, gray.height = 1, gray.depth = 16, gray.colorType = PNG_COLOR_TYPE_GRAY;
  gray.rows = {Bytes({0x12, 0x34, 0x80, 0})};
  gray.transColor = true, gray.trans.gray = 0x1234;
  struct Case {
    const char* name;
    std::string bytes;
    TRGB transparent, opaque;
  } cases[] = {
      {"16-bit RGB, bKGD", rgb(16, true), PGRGB(200, 100, 50), PGRGB(255, 128, 64)},
      {"16-bit RGB, own", rgb(16, false), PGRGB(90, 160, 220), PGRGB(255, 128, 64)},
      {"8-bit RGB, bKGD", rgb(8, true), PGRGB(200, 100, 50), PGRGB(255, 128, 64)},
      {"8-bit RGB, own", rgb(8, false), PGRGB(90, 160, 220), PGRGB(255, 128, 64)},
      {"16-bit gray, own", WritePng(gray), PGRGB(90, 90, 90), PGRGB(128, 128, 128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The graphic's own background is gray for the gray file, since that image can show only gray.
    // In the bKGD cases it differs from the expected colour, so using the wrong background fails
    // the test.
    TRGB own = c.transparent == PGRGB(90, 90, 90) ? PGRGB(90, 90, 90) : PGRGB(90, 160, 220);
    auto g = Load(c.bytes, pgwaRaise, own);
    EXPECT_EQ(g->GetPixelColor(0, 0), c.transparent);
    EXPECT_EQ(g->GetPixelColor(1, 0), c.opaque);
  }
}

TEST(Png, PaletteTransparencyIsFoldedIntoPalette) {
  PngSpec p;
  p.width = 3, p.height = 1, p.colorType = PNG_COLOR_TYPE_PALETTE;
  p.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Entry 0 is opaque and entry 1 transparent; entry 2 has no alpha value, which PNG defines as
  // opaque.
  p.transAlpha = {255, 0};
  p.rows = {Bytes({0, 1, 2})};
  p.hasBackground = true, p.background.index = 2;
  auto g = Load(WritePng(p));
  // The pixel keeps its index 1. It is the palette entry that changes, from green to the blue of
  // the background entry 2.
  EXPECT_EQ(g->GetPixel(1, 0), 1u);
  EXPECT_EQ(g->GetPixelColor(1, 0), PGRGB(0, 0, 255));
  EXPECT_EQ(g->GetPixelColor(0, 0), PGRGB(255, 0, 0));
  EXPECT_EQ(g->GetBackGroundColor(), PGRGB(0, 0, 255));

  p.hasBackground = false;
  auto own = Load(WritePng(p), pgwaRaise, PGRGB(10, 20, 30));
  EXPECT_EQ(own->GetPixelColor(1, 0), PGRGB(10, 20, 30));
}

TEST(Png, FileGammaIsReportedAndReencoded) {
  PngSpec p;
  p.width = 1, p.height = 1, p.depth = 8, p.colorType = PNG_COLOR_TYPE_GRAY;
  p.rows = {Bytes({128})};
  p.gamma = 0.45455;
  std::string bytes = WritePng(p);
  // The file stores the reciprocal: 1 / 0.45455 is about 2.2.
  EXPECT_NEAR(ReadOnly(bytes)->GetGamma(), 2.2, 0.001);
  auto g = Load(bytes);
  EXPECT_NEAR(g->GetGamma(), PGDefaultGamma, 1e-9);
  // Moving from gamma 2.2 to 1.8 raises the normalised sample to 2.2 / 1.8: 128 / 255 is about
  // 0.502, the power gives about 0.431, and the result is 110.
  int want = int(std::lround(255 * std::pow(128 / 255.0, 2.2 / 1.8)));
  EXPECT_EQ(PGRed(g->GetPixelColor(0, 0)), want);
}

TEST(Png, PaletteImageWithoutColoursSaves) {
  TPixelGraphic g;
  g.SetSize(5, 3, bc8Bit);
  // The premise of the test: the image has no entries at all, yet a palette PNG must contain PLTE,
  // so the writer has to supply one. With 256 entries index 77 stays valid.
  ASSERT_EQ(g.GetPaletteCount(), 0);
  g.SetPixel(2, 1, 77);
  std::string bytes = Save(g);
  Decoded d = BareDecode(bytes);
  EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(d.paletteCount, 256);  // black, as the image shows
  auto back = Load(bytes);
  EXPECT_EQ(back->GetPixel(2, 1), 77u);
  EXPECT_EQ(back->GetPixelColor(2, 1), PGRGB(0, 0, 0));
}

TEST(Png, WriterStoresGammaWhenAsked) {
  OptionGuard keep;
  TPixelGraphic g;
  g.SetSize(2, 2, bc24Bit);
  PNGWriteOption = true;
  Decoded d = BareDecode(Save(g));
  EXPECT_TRUE(d.gamma);
  // The file is expected to state 1 / 1.8, about 0.5556. gAMA holds steps of 0.00001, hence the
  // tolerance.
  EXPECT_NEAR(d.gammaValue, 1 / 1.8, 1e-4);
  PNGWriteOption = false;
  EXPECT_FALSE(BareDecode(Save(g)).gamma);
}

TEST(Png, InformationTexts) {
  PngSpec rgba = RgbaSpec(true);
  rgba.interlace = PNG_INTERLACE_ADAM7;
  rgba.gamma = 0.5;
  rgba.time = true;
  PngSpec gray;
  gray.width = 8, gray.height = 1, gray.depth = 2, gray.colorType = PNG_COLOR_TYPE_GRAY;
  gray.rows = {Bytes({0, 0})};
  // An offset alone is not expected in the remark; the copy below adds the physical size, and then
  // both are listed.
  gray.offs = true;
  PngSpec grayPhys = gray;
  grayPhys.phys = true;
  PngSpec pal;
  pal.width = 2, pal.height = 1, pal.depth = 4, pal.colorType = PNG_COLOR_TYPE_PALETTE;
  // Only two entries at depth 4: the colour text is expected to be 16, from the depth and not from
  // the palette size.
  pal.palette = {{1, 2, 3}, {4, 5, 6}};
  pal.rows = {Bytes({0x10})};
  PngSpec rgb16;
  rgb16.width = 1, rgb16.height = 1, rgb16.depth = 16;
  rgb16.rows = {std::string(6, '\0')};
  struct Case {
    PngSpec layout;
    // Bits per pixel over all channels: four of 8 make 32 for RGBA, and three of 16 make 48.
    int bits;
    const char *colors, *details, *remark;
  } cases[] = {
      {rgba, 32, "16.7M?", "RGB, alpha, interlaced", "(gama, bkgd, time)"},
      {gray, 2, "4", "GrayScale", ""},
      {grayPhys, 2, "4", "GrayScale", "(phys, offs)"},
      {pal, 4, "16", "palette", "(plte)"},
      {rgb16, 48, "?", "RGB", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.details);
    Info i = InfoOf(WritePng(c.layout));
    ASSERT_TRUE(i.ok);
    EXPECT_EQ(i.format, "Portable Network Graphics");
    EXPECT_EQ(i.width, c.layout.width);
    EXPECT_EQ(i.height, c.layout.height);
    EXPECT_EQ(i.bits, c.bits);
    EXPECT_EQ(i.colors, c.colors);
    EXPECT_EQ(i.details, c.details);
    EXPECT_EQ(i.remark, c.remark);
  }
}

// A chunk of Type and Data put in front of the image data, its CRC right unless BadCrc.
std::string WithChunk(std::string bytes, const std::string& Type, const std::string& Data, bool BadCrc = false) {
  // The size goes into the lowest length byte only, so Data may hold at most 255 bytes. The last
  // four bytes reserve room for the CRC.
  std::string chunk = Bytes({0, 0, 0, int(Data.size())}) + Type + Data + std::string(4, '\0');
  const size_t idat = ChunkAt(bytes, "IDAT");
  bytes.insert(idat, chunk);
  // After the insertion, the old offset of IDAT is where the new chunk begins.
  FixCrc(bytes, idat);
  if (BadCrc) bytes[idat + 8 + Data.size()] ^= 0x55;
  return bytes;
}

// The same file with all its image data in one chunk, as some encoders write it.
std::string WithOneDataChunk(const std::string& bytes) {
  std::string data, head = bytes.substr(0, ChunkAt(bytes, "IDAT"));
  // Joins the run of IDAT chunks and stops at the first other chunk. All IDAT data forms a single
  // zlib stream, so the split can be removed without recompressing. The 12 is the length, type and
  // CRC around the data.
  for (size_t at = head.size(); at + 12 <= bytes.size();) {
    const uint32_t length = uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
                            uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
    if (bytes.compare(at + 4, 4, "IDAT") != 0) break;
    data += bytes.substr(at + 8, length);
    at += 12 + length;
  }
  std::string out = head + Bytes({int(data.size() >> 24), int(data.size() >> 16 & 0xFF), int(data.size() >> 8 & 0xFF),
                                  int(data.size() & 0xFF)}) +
                    "IDAT" + data + std::string(4, '\0');
  FixCrc(out, head.size());
  // An IEND chunk has no data and is 12 bytes long, so the input must end right after it.
  const std::string end = bytes.substr(bytes.size() - 12);
  return out + end;
}

// Metadata chunks are refused beyond a few MB; the image data is not metadata, and a real file
// may hold all of it in one chunk larger than that.
TEST(Png, ImageDataInOneChunkLargerThanTheMetadataLimitLoads) {
  PngSpec p;
  p.width = 2000, p.height = 1600;
  std::mt19937 rng(5);
  p.rows.assign(size_t(p.height), std::string(size_t(p.width) * 3, '\0'));
  for (auto& r : p.rows)
    for (auto& c : r) c = char(rng());  // noise: the data stays as large as the pixels
  const std::string one = WithOneDataChunk(WritePng(p));
  // Checks the fixture itself: 2000 * 1600 * 3 is 9,600,000 bytes of noise, above the 9,437,184
  // compared here.
  ASSERT_GT(one.size(), size_t(9) << 20);
  auto g = Load(one, pgwaRaise);
  ASSERT_EQ(g->GetWidth(), 2000);
  // The last row shows that the whole chunk was decoded. Scan lines hold blue, green, red, hence
  // the reversed indices.
  const uint8_t* last = g->GetScanLine(1599);
  const std::string& row = p.rows[1599];
  EXPECT_EQ(PGRGB(last[2], last[1], last[0]), PGRGB(uint8_t(row[0]), uint8_t(row[1]), uint8_t(row[2])));
}

// A file with an sRGB chunk and no gAMA chunk states no gamma of its own: its pixels are loaded
// as they stand, and its information lists only chunks it has. With a gAMA chunk as well, the
// file's gamma holds as before.
TEST(Png, SrgbChunkAloneIsNotReadAsAGamma) {
  PngSpec p;
  p.width = 2, p.height = 1;
  p.rows = {Bytes({100, 150, 200, 50, 60, 70})};
  // sRGB carries one data byte, the rendering intent.
  const std::string srgb = WithChunk(WritePng(p), "sRGB", Bytes({0}));
  auto g = Load(srgb, pgwaRaise);
  EXPECT_EQ(g->GetPixelColor(0, 0), PGRGB(100, 150, 200));
  EXPECT_EQ(g->GetPixelColor(1, 0), PGRGB(50, 60, 70));
  EXPECT_DOUBLE_EQ(g->GetGamma(), PGDefaultGamma);
  Info i = InfoOf(srgb);
  ASSERT_TRUE(i.ok);
  EXPECT_EQ(i.remark, "");

  PngSpec withGamma = p;
  withGamma.gamma = 1.0 / 2.2;
  const std::string both = WithChunk(WritePng(withGamma), "sRGB", Bytes({0}));
  auto h = Load(both, pgwaRaise);
  EXPECT_NE(h->GetPixelColor(0, 0), PGRGB(100, 150, 200));  // re-encoded from 2.2 to 1.8
  EXPECT_EQ(InfoOf(both).remark, "(gama)");
}

// A damaged text chunk draws a libpng warning; the file loads when warnings are not raised, and
// its information comes back whatever the action.
TEST(Png, InformationComesBackForAFileThatLoadsDespiteAWarning) {
  PngSpec p;
  p.rows = {std::string(12, '\x40'), std::string(12, '\x80')};
  // The length 13 is given explicitly because a NUL separates keyword and text; without it the
  // string would end after Comment.
  const std::string bytes = WithChunk(WritePng(p), "tEXt", std::string("Comment\0hello", 13), true);
  EXPECT_NO_THROW(Load(bytes, pgwaIgnore));
  Info i = InfoOf(bytes);
  ASSERT_TRUE(i.ok);
  EXPECT_EQ(i.width, 4);
  EXPECT_EQ(i.height, 2);
  EXPECT_EQ(i.details, "RGB");
}

TEST(Png, SamplesDecodeLikeLibpng) {
  for (const char* name : {"png-grad-gen24.png", "png-grad-gen8.png"}) {
    SCOPED_TRACE(name);
    std::string bytes = testsupport::ReadFileBytes(testsupport::SamplePath(name));
    Decoded d = BareDecode(bytes);
    // The reader alone is used because BareDecode applies no gamma either.
    auto g = ReadOnly(bytes);
    ASSERT_EQ(g->GetWidth(), d.width);
    ASSERT_EQ(g->GetHeight(), d.height);
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        const auto* px = reinterpret_cast<const uint8_t*>(d.rows[size_t(y)].data()) + 3 * x;
        ASSERT_EQ(g->GetPixelColor(x, y), PGRGB(px[0], px[1], px[2])) << x << "," << y;
      }
  }
}

TEST(Png, OtherPagesAreRefused) {
  PngSpec p;
  p.rows = {std::string(12, '\0'), std::string(12, '\0')};
  std::string bytes = WritePng(p);
  TPNGFileFormatReader r;
  TPixelGraphic g;
  // A PNG holds one image, so only index 0 is accepted. Reading and asking for information refuse
  // other indices with different texts.
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  EXPECT_EQ(ErrorOf<EPGPNGFileFormatReaderWriter>([&] { r.Read(&s, &g, 1); }), "PNG: Index invalid");
  int pages, bits, h, w;
  std::string colors, remark, details;
  EXPECT_EQ(ErrorOf<EPGPNGFileFormatReaderWriter>(
                [&] { r.GetInfo(&s, 2, pages, bits, colors, h, w, remark, details); }),
            "PNG: Invalid value for Index");
}

TEST(Png, StreamIsLeftAfterTheImage) {
  PngSpec p;
  std::string bytes = NoiseRgb(40, 30, 6, p);
  // The tail shows whether the reader takes more from the stream than the image needs: the
  // position must be right behind IEND, so that data following the image can be read next.
  std::string withTail = bytes + std::string(100000, 'x');
  TReadOnlyMemoryStream s(withTail.data(), int64_t(withTail.size()));
  TPixelGraphic g;
  TPNGFileFormatReader().Read(&s, &g, 0);
  EXPECT_EQ(s.GetPosition(), int64_t(bytes.size()));
}

TEST(Png, AbortStopsWithoutException) {
  PngSpec p;
  p.width = 8, p.height = 40, p.depth = 2, p.colorType = PNG_COLOR_TYPE_GRAY;
  p.rows.assign(40, Bytes({0xFF, 0xFF}));
  std::string bytes = WritePng(p);
  TPixelGraphic g;
  int ends = 0;
  g.OnProgressEnd = [&](TObject*) { ++ends; };
  // Aborts once the reported step reaches 9. The stored pixels are all 3, so a 0 in row 30 proves
  // the row was not decoded, while the height shows that the size had been set before. The end
  // event must still arrive exactly once.
  g.OnProgress = [](TObject*, int step, int, bool& abort) { abort = step >= 9; };
  g.SetReadWarningAction(pgwaRaise);
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  EXPECT_NO_THROW(g.LoadFromStreamIndex(&s, "", 0));
  EXPECT_EQ(g.GetHeight(), 40);
  EXPECT_EQ(g.GetPixel(0, 30), 0u);  // never read
  EXPECT_EQ(ends, 1);
}

TEST(Png, BadCrcRaises) {
  PngSpec p;
  std::string good = NoiseRgb(20, 20, 1, p);
  for (const char* chunk : {"IHDR", "IDAT"}) {
    std::string bytes = good;
    // Flip a bit of the stored CRC: a flipped data byte could stop zlib before the check.
    size_t at = ChunkAt(bytes, chunk);
    size_t length = (size_t(uint8_t(bytes[at])) << 24) | (size_t(uint8_t(bytes[at + 1])) << 16) |
                    (size_t(uint8_t(bytes[at + 2])) << 8) | uint8_t(bytes[at + 3]);
    bytes[at + 8 + length] ^= 0x55;
    // Ignoring warnings does not help here: IHDR and IDAT are critical chunks, so their CRC errors
    // are failures, and the text names the chunk.
    EXPECT_EQ(ErrorOf<EPGPNGFileFormatReaderWriter>([&] { Load(bytes, pgwaIgnore); }),
              std::string("PNG: ") + chunk + ": CRC error");
  }
}

TEST(Png, TruncatedFileRaises) {
  PngSpec p;
  std::string good = NoiseRgb(30, 30, 2, p);
  // The cuts fall after the signature, inside IHDR, inside the header of the next chunk, in the
  // image data, one byte before IEND, and in the last byte of IEND's CRC.
  for (size_t cut : {size_t(8), size_t(20), size_t(40), good.size() / 2, good.size() - 13, good.size() - 1}) {
    SCOPED_TRACE(cut);
    std::string text = ErrorOf<EPGPNGFileFormatReaderWriter>([&] { Load(good.substr(0, cut), pgwaIgnore); });
    EXPECT_EQ(text.rfind("PNG: ", 0), 0u) << text;
  }
  EXPECT_EQ(ErrorOf<EPGPNGFileFormatReaderWriter>([&] { Load(good.substr(0, good.size() / 2), pgwaIgnore); }),
            "PNG: Unexpected end of file");
}

TEST(Png, HostileHeadersRaise) {
  PngSpec p;
  p.rows = {std::string(12, '\0'), std::string(12, '\0')};
  std::string good = WritePng(p);
  size_t ihdr = ChunkAt(good, "IHDR");
  // Offsets count from the start of IHDR's data: width 0, height 4, depth 8, colour type 9,
  // interlace method 12. The CRC is mended so that the value itself is judged and not the
  // checksum.
  auto patched = [&](size_t at, std::string value) {
    std::string bytes = good;
    bytes.replace(ihdr + 8 + at, value.size(), value);
    FixCrc(bytes, ihdr);
    return bytes;
  };
  // The first case asks for 0x0F4240 = 1,000,000 pixels on each side, which are valid PNG numbers
  // but beyond the size accepted here.
  struct Case {
    std::string bytes;
    const char* text;  // nullptr: any PNG text
  } cases[] = {
      {patched(0, Bytes({0, 0x0F, 0x42, 0x40, 0, 0x0F, 0x42, 0x40})), "PNG: Invalid size of image"},
      {patched(0, Bytes({0, 0, 0, 0})), nullptr},   // width 0
      {patched(8, Bytes({3})), nullptr},            // bit depth 3
      {patched(9, Bytes({5})), nullptr},            // colour type 5
      {patched(12, Bytes({9})), nullptr},           // interlace method 9
  };
  for (const Case& c : cases) {
    std::string text = ErrorOf<EPGPNGFileFormatReaderWriter>([&] { Load(c.bytes, pgwaIgnore); });
    if (c.text) EXPECT_EQ(text, c.text);
    else EXPECT_EQ(text.rfind("PNG: ", 0), 0u) << text;
  }
}

TEST(Png, ShortFileWithHugeHeaderAllocatesNothing) {
  PngSpec p;
  p.width = 1, p.height = 1;
  p.rows = {std::string(3, '\0')};
  std::string bytes = WritePng(p);
  size_t ihdr = ChunkAt(bytes, "IHDR");
  // At three bytes per pixel this header promises 300,000,000 bytes, while the image data still
  // belongs to a single pixel.
  bytes.replace(ihdr + 8, 8, Bytes({0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10}));  // 10000 x 10000
  FixCrc(bytes, ihdr);
  TPixelGraphic g;
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  EXPECT_EQ(ErrorOf<EPGPNGFileFormatReaderWriter>([&] { TPNGFileFormatReader().Read(&s, &g, 0); }),
            "PNG: Unexpected end of file");
  // The width of 0 shows that the graphic was not given the promised size before the error.
  EXPECT_EQ(g.GetWidth(), 0);
}

TEST(Png, CorruptedDataLoadsOrRaises) {
  PngSpec p;
  p.colorType = PNG_COLOR_TYPE_PALETTE;
  p.depth = 4;
  for (int i = 0; i < 16; ++i) p.palette.push_back({png_byte(i), png_byte(i), png_byte(i)});
  p.width = 25, p.height = 19, p.interlace = PNG_INTERLACE_ADAM7;
  p.transAlpha = {0, 128};
  p.hasBackground = true, p.background.index = 3;
  std::mt19937 rng(11);
  for (int y = 0; y < 19; ++y) {
    // 25 pixels of 4 bits are 100 bits, so a row takes 13 bytes.
    std::string r(13, '\0');
    for (auto& c : r) c = char(rng());
    p.rows.push_back(r);
  }
  std::string good = WritePng(p);
  for (int round = 0; round < 500; ++round) {
    std::string bytes = good;
    // Starts behind the 8-byte signature, so the damage falls on the chunks. The fixed seed
    // repeats the same 500 files on each run.
    size_t at = 8 + rng() % (bytes.size() - 8);
    bytes[at] = char(rng());
    // Mend the CRC of the chunk hit, so the damage reaches the decoder behind it.
    size_t chunk = 8;
    while (chunk + 12 <= bytes.size()) {
      uint32_t length = uint32_t(uint8_t(bytes[chunk])) << 24 | uint32_t(uint8_t(bytes[chunk + 1])) << 16 |
                        uint32_t(uint8_t(bytes[chunk + 2])) << 8 | uint8_t(bytes[chunk + 3]);
      // A damaged length can point past the end of the file; stopping here keeps FixCrc within the
      // string.
      if (length > bytes.size() || chunk + 12 + length > bytes.size()) break;
      if (at < chunk + 8 + length) {
        // Odd rounds get a matching CRC and reach the code that interprets the chunk; even rounds
        // leave the mismatch, so the CRC check is exercised too.
        if (round % 2) FixCrc(bytes, chunk);
        break;
      }
      chunk += 12 + length;
    }
    try {
      // Either outcome is accepted, a loaded image or a PNG error. Any other exception escapes the
      // handler and fails the test.
      Load(bytes, round % 3 ? pgwaIgnore : pgwaRaise);
    } catch (const EPGPNGFileFormatReaderWriter&) {
    }
  }
}

TEST(Png, FailuresLeakNothing) {
  PngSpec p;
  std::string good = NoiseRgb(700, 700, 3, p);
  std::string cut = good.substr(0, good.size() / 2);
  std::string badCrc = good;
  // The file ends with 4 bytes of IDAT CRC and 12 of IEND, so this byte lies near the end of the
  // image data and the error comes late, after most rows.
  badCrc[badCrc.size() - 40] ^= 1;
  auto round = [&] {
    EXPECT_THROW(Load(cut, pgwaIgnore), EPGPNGFileFormatReaderWriter);
    EXPECT_THROW(Load(badCrc, pgwaIgnore), EPGPNGFileFormatReaderWriter);
  };
  // A few rounds first, so that one-time allocations are already part of the baseline.
  for (int i = 0; i < 3; ++i) round();
  size_t before = PrivateBytes();
  for (int i = 0; i < 40; ++i) round();
  // One image is 700 * 700 * 3 = 1,470,000 bytes. Losing one per round would add about 59 MB over
  // 40 rounds, well over the margin.
  EXPECT_LT(PrivateBytes(), before + 16 * 1024 * 1024);
}

TEST(Png, WriteFailureReachesCallerWithoutLeak) {
  std::mt19937 rng(8);
  TPixelGraphic g;
  g.SetSize(300, 300, bc24Bit);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 900; ++x) g.GetScanLine(y)[x] = uint8_t(rng());
  TPNGFileFormatWriter w;
  auto round = [&] {
    FullStream s;
    EXPECT_EQ(ErrorOf<EPGPNGFileFormatReaderWriter>([&] { w.Write(&s, &g); }), "PNG: Stream write error");
  };
  for (int i = 0; i < 3; ++i) round();
  size_t before = PrivateBytes();
  for (int i = 0; i < 100; ++i) round();
  // A lost copy of the 270,000 pixel bytes in each of 100 rounds would come to about 27 MB, above
  // the 8 MB allowed.
  EXPECT_LT(PrivateBytes(), before + 8 * 1024 * 1024);
}

TEST(Png, ReadFailureReachesCallerAsPngError) {
  PngSpec p;
  std::string good = NoiseRgb(400, 400, 4, p);
  // Tried with limit 0 and with half the file. The expected text differs from that of a truncated
  // file, so a failing stream can be told from a short one.
  for (int64_t limit : {int64_t(0), int64_t(good.size() / 2)}) {
    FailingStream s(good, limit);
    TPixelGraphic g;
    EXPECT_EQ(ErrorOf<EPGPNGFileFormatReaderWriter>([&] { TPNGFileFormatReader().Read(&s, &g, 0); }),
              "PNG: Stream read error")
        << limit;
  }
}

TEST(Png, WarningsFollowTheAction) {
  // A tRNS chunk in an RGBA file draws a warning and is dropped.
  PngSpec p = RgbaSpec(false);
  std::string bytes = WritePng(p);
  // A length of 6 for three 16-bit samples, with four zero bytes as room for the CRC. FixCrc fills
  // them in below, so the warning concerns the chunk's presence and not its checksum.
  std::string trns = Bytes({0, 0, 0, 6, 't', 'R', 'N', 'S', 0, 1, 0, 2, 0, 3, 0, 0, 0, 0});
  size_t idat = ChunkAt(bytes, "IDAT");
  bytes.insert(idat, trns);
  FixCrc(bytes, idat);
  EXPECT_NO_THROW(Load(bytes, pgwaIgnore));
  std::string text = ErrorOf<EPGPNGFileFormatReaderWriter>([&] { Load(bytes, pgwaRaise); });
  EXPECT_EQ(text.rfind("PNG: ", 0), 0u) << text;
  // The message box function is global, so it is saved here and restored at the end; no real box
  // opens during the test.
  auto saved = PGMessageBoxFunc;
  std::string caption;
  PGMessageBoxFunc = [&](const std::string&, const std::string& c, UINT) {
    caption = c;
    return IDCANCEL;
  };
  EXPECT_EQ(ErrorOf<EPGPNGFileFormatReaderWriter>([&] { Load(bytes, pgwaOKCancelBox); }),
            "PNG: Operation aborted on user request");
  EXPECT_EQ(caption, "PNG Warning");
  // The cancel must also be catchable as EPGCancelled, which lets a caller tell the user's
  // decision from a damaged file.
  EXPECT_THROW(Load(bytes, pgwaOKCancelBox), EPGCancelled);
  PGMessageBoxFunc = saved;
}

TEST(Png, DamagedChunksShowOneWarningBox) {
  PngSpec p;
  p.rows = {std::string(12, '\0'), std::string(12, '\0')};
  std::string bytes = WritePng(p);
  // Two thousand text chunks with bad CRCs: each draws a warning and is dropped.
  std::string text = Bytes({0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 1, 2, 3, 4});
  std::string many;
  for (int i = 0; i < 2000; ++i) many += text;
  bytes.insert(ChunkAt(bytes, "IDAT"), many);
  auto saved = PGMessageBoxFunc;
  int boxes = 0;
  PGMessageBoxFunc = [&](const std::string&, const std::string&, UINT) {
    ++boxes;
    return IDOK;
  };
  for (TPGWarningAction action : {pgwaOKBox, pgwaOKCancelBox}) {
    boxes = 0;
    EXPECT_NO_THROW(Load(bytes, action));
    // One box per load, however many warnings follow. The answer IDOK lets loading go on under
    // both actions.
    EXPECT_EQ(boxes, 1);
  }
  PGMessageBoxFunc = saved;
}

}  // namespace
