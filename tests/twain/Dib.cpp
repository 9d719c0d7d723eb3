// gui-test (screen device context): the conversion of transferred DIBs into device bitmaps and palettes.
#include <gtest/gtest.h>

#include "tests/twain/TwainTest.h"
#include "twain/EnhTwain.h"

using namespace twaintest;

namespace {

// Copies the bytes into a movable, zero-filled global block, the kind of handle in which TWAIN
// passes a DIB. The lock is held only for the copy.
HANDLE Global(const std::string& Bytes) {
  HGLOBAL h = GlobalAlloc(GHND, Bytes.size());
  std::memcpy(GlobalLock(h), Bytes.data(), Bytes.size());
  GlobalUnlock(h);
  return h;
}

// Converts as the component does and reads the pixels back, top row first, as 0xRRGGBB.
std::vector<unsigned> Convert(const std::string& Dib, int& Width, int& Height) {
  HPALETTE palette = nullptr;
  HBITMAP bitmap = DIBToBitmap(Global(Dib), palette, nullptr);
  // A refused DIB gives an empty vector and leaves Width and Height as the caller set them.
  if (!bitmap) return {};
  TBitmap picture;
  // The pixels are read after both handles are deleted, so the picture must no longer depend on
  // them once this call returns.
  picture.LoadFromClipboardFormat(CF_BITMAP, bitmap, palette);
  DeleteObject(bitmap);
  if (palette) DeleteObject(palette);
  Width = picture.GetWidth();
  Height = picture.GetHeight();
  std::vector<unsigned> px;
  if (picture.GetPixelFormat() == pf1bit) {
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        const BYTE* row = static_cast<const BYTE*>(picture.ScanLine(y));
        // The leftmost pixel sits in the highest bit: for x = 9 the mask is 0x80 >> 1 = 0x40 in
        // byte 1. A set bit counts as white without a look at the palette.
        px.push_back(row[x / 8] & (0x80 >> (x % 8)) ? 0xFFFFFF : 0);
      }
    return px;
  }
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) px.push_back(Pixel24(&picture, x, y));
  return px;
}

// The bytes of an object as they lie in memory, padding included, so that headers, tables and
// pixels can be joined with +. Fit only for plain structures without pointers.
template <class T>
std::string Raw(const T& V) {
  return Bytes(&V, sizeof V);
}

BITMAPINFOHEADER Info(int W, int H, int Bits, DWORD Compression = BI_RGB, DWORD ClrUsed = 0) {
  return InfoHeader(W, H, Bits, Compression, ClrUsed);
}

// One DIB and what it must convert to. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct DibCase {
  const char* name;
  std::string dib;
  int width, height;
  std::vector<unsigned> pixels;  // top row first
};

std::vector<DibCase> Cases() {
  std::vector<DibCase> c;
  {
    // Pixels are stored blue, green, red, and each row of 6 bytes is padded to 8. The first row is
    // red, white and the second blue, green; with a positive height the first row stored is the
    // bottom one.
    const BYTE rows[] = {0, 0, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    c.push_back({"Info24", Raw(Info(2, 2, 24)) + Bytes(rows, 16), 2, 2,
                 {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}});
    // Rows from the top when the height is negative.
    c.push_back({"TopDown24", Raw(Info(2, -2, 24)) + Bytes(rows, 16), 2, 2,
                 {0xFF0000, 0xFFFFFF, 0x0000FF, 0x00FF00}});
  }
  {
    // Three colours in the table: the pixels begin right after them, not after 256.
    const BYTE rows[] = {2, 0, 1, 0};
    // Entries run blue, green, red, so {0x40, 0x80, 0xC0} reads back as 0xC08040. The row's
    // indices 2, 0, 1 pick magenta, black and that colour; its fourth byte is padding.
    RGBQUAD t[3] = {{0, 0, 0, 0}, {0x40, 0x80, 0xC0, 0}, {0xFF, 0, 0xFF, 0}};
    c.push_back({"Info8ShortTable", Raw(Info(3, 1, 8, BI_RGB, 3)) + Bytes(t, sizeof t) + Bytes(rows, 4),
                 3, 1, {0xFF00FF, 0x000000, 0xC08040}});
  }
  {
    // A 12-byte core header with a table of three-byte entries.
    BITMAPCOREHEADER h{sizeof h, 2, 1, 1, 8};
    std::string table;
    for (int i = 0; i < 256; ++i) {
      // Each channel differs, so a swapped order or a wrong entry size shows. Index 10 has blue
      // 10, green 245, red 5, or 0x05F50A; index 200 has blue 200, green 55, red 100, or 0x6437C8.
      RGBTRIPLE e{BYTE(i), BYTE(255 - i), BYTE(i / 2)};
      table += Raw(e);
    }
    const BYTE rows[] = {10, 200, 0, 0};
    c.push_back({"Core8", Raw(h) + table + Bytes(rows, 4), 2, 1,
                 {0x05F50A, 0x6437C8}});
  }
  {
    // 16 bits 5-6-5 with its three masks after a 40-byte header.
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    // All five red bits set must widen to 255, not to 0xF8, and the same goes for blue. Two words
    // fill the four-byte row, so no padding follows.
    const WORD px[2] = {0xF800, 0x001F};
    c.push_back({"Bitfields16", Raw(Info(2, 1, 16, BI_BITFIELDS)) + Bytes(masks, 12) + Bytes(px, 4), 2,
                 1, {0xFF0000, 0x0000FF}});
  }
  {
    // A version 5 header holds its masks itself: nothing between header and pixels.
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof h;
    h.bV5Width = 2;
    h.bV5Height = 1;
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    const DWORD px[2] = {0x00123456, 0x00ABCDEF};
    c.push_back({"V5Bitfields32", Raw(h) + Bytes(px, 8), 2, 1, {0x123456, 0xABCDEF}});
  }
  {
    // The top bit is 1 and the next 0: table entry 1, white, then entry 0, black. The other bits
    // and bytes only fill the row.
    const BYTE rows[] = {0x80, 0, 0, 0};
    RGBQUAD t[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    c.push_back({"Mono", Raw(Info(2, 1, 1)) + Bytes(t, 8) + Bytes(rows, 4), 2, 1, {0xFFFFFF, 0}});
  }
  return c;
}

class DibConversion : public testing::TestWithParam<DibCase> {};

TEST_P(DibConversion, PixelsArriveUnchanged) {
  const DibCase& c = GetParam();
  int w = 0, h = 0;
  // If the conversion fails, w and h stay 0 and the size checks fail along with the pixels.
  std::vector<unsigned> px = Convert(c.dib, w, h);
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);
  EXPECT_EQ(px, c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Twain, DibConversion, testing::ValuesIn(Cases()),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Dib, MalformedDibsGiveNoBitmap) {
  // Sixteen bytes are exactly the pixels of a 2 x 2 picture at 24 bits, two rows of 8, so the 15
  // used in the first case are one too few.
  const BYTE rows[16] = {};
  // The pixels would take 3 * 2^20 bytes a row times 2^20 rows, or 3 * 2^40. The low 32 bits of
  // that are zero, so a size reckoned in 32 bits would wrap to 0 and seem to fit the block.
  BITMAPINFOHEADER wide = Info(1 << 20, 1 << 20, 24);
  const std::pair<const char*, std::string> cases[] = {
      {"pixels cut short", Raw(Info(2, 2, 24)) + Bytes(rows, 15)},
      {"header size beyond the block", Raw(Info(2, 2, 24)).replace(0, 4, Raw(DWORD(4000)))},
      {"header size of no header", Raw(Info(2, 2, 24)).replace(0, 4, Raw(DWORD(20))) + Bytes(rows, 16)},
      {"zero width", Raw(Info(0, 2, 24)) + Bytes(rows, 16)},
      {"absurd size", Raw(wide) + Bytes(rows, 16)},
      {"bit count 7", Raw(Info(2, 2, 7)) + Bytes(rows, 16)},
      {"colour table beyond the block", Raw(Info(2, 2, 8, BI_RGB, 60000)) + Bytes(rows, 16)},
      {"three bytes", std::string(3, '\x28')},
  };
  for (auto& [name, dib] : cases) {
    // Starts as a non-null dummy, so the check below proves that a failed conversion still sets
    // the palette to null.
    HPALETTE palette = HPALETTE(1);
    EXPECT_EQ(DIBToBitmap(Global(dib), palette, nullptr), nullptr) << name;
    EXPECT_EQ(palette, nullptr) << name;
  }
  HPALETTE palette;
  EXPECT_EQ(DIBToBitmap(nullptr, palette, nullptr), nullptr);
}

TEST(Dib, PalettesFollowTheColourTable) {
  // 24 bits without a table: the fixed spread of 256 colours.
  BITMAPINFOHEADER h24 = Info(2, 2, 24);
  HPALETTE p = CreateDIBPalette(&h24);
  ASSERT_NE(p, nullptr);
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(p, 0, 256, e), 256u);
  EXPECT_EQ((std::vector<int>{e[0].peRed, e[0].peGreen, e[0].peBlue}), (std::vector<int>{0, 0, 0}));
  // The index is split into bits: 77 is 01 001 101, so red is 5 * 32 = 160, green 1 * 32 = 32 and
  // blue 1 * 64 = 64.
  EXPECT_EQ((std::vector<int>{e[77].peRed, e[77].peGreen, e[77].peBlue}),
            (std::vector<int>{160, 32, 64}));
  DeleteObject(p);

  // 8 bits with 16 colours used: 16 entries from the table.
  std::string dib = Raw(Info(2, 2, 8, BI_RGB, 16));
  for (int i = 0; i < 16; ++i) {
    // Blue, green, red in this order: entry 5 is stored as 5, 10, 15 and must come back as red 15,
    // green 10, blue 5.
    RGBQUAD q{BYTE(i), BYTE(2 * i), BYTE(3 * i), 0};
    dib += Raw(q);
  }
  p = CreateDIBPalette(dib.data());
  ASSERT_NE(p, nullptr);
  // Without a buffer GetPaletteEntries returns the number of entries in the palette.
  EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 16u);
  GetPaletteEntries(p, 5, 1, e);
  EXPECT_EQ((std::vector<int>{e[0].peRed, e[0].peGreen, e[0].peBlue}), (std::vector<int>{15, 10, 5}));
  DeleteObject(p);

  // Sixteen bits without a table give no palette at all, unlike 24 bits above.
  BITMAPINFOHEADER h16 = Info(2, 2, 16);
  EXPECT_EQ(CreateDIBPalette(&h16), nullptr);
}

TEST(Dib, NumColorsByHeader) {
  BITMAPCOREHEADER core{sizeof core, 1, 1, 1, 4};
  EXPECT_EQ(DIBNumColors(&core), 16);
  // Bits, colours used, expected count. A nonzero count of used colours wins over the bit depth,
  // as in 8 bits with 7 used; a zero means the full table up to 8 bits and none above.
  const std::tuple<int, DWORD, int> cases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {8, 7, 7},
                                               {24, 0, 0}, {24, 12, 12}, {16, 0, 0}};
  for (auto [bits, used, want] : cases) {
    BITMAPINFOHEADER h = Info(1, 1, bits, BI_RGB, used);
    EXPECT_EQ(DIBNumColors(&h), want) << bits << " " << used;
  }
}

}  // namespace
