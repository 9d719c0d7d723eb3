// TPixelGraphic: sizes, pixels, palettes and their classification, nearest index, dithering,
// conversions, rotation, mirroring, filters, loading with gamma, and the library routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/Graphics.h"
#include "imaging/PGraphic.h"

namespace {

// A W x H image whose pixels are distinct values (palette images: index cycling through the
// slots; 24-bit: a colour from the position).
std::unique_ptr<TPixelGraphic> PatternImage(int W, int H, TPGBitCount Code) {
  auto img = std::make_unique<TPixelGraphic>();
  img->SetSize(W, H, Code);
  if (Code != bc24Bit) {
    img->SetPaletteCount(img->GetMaxPaletteCount());
    for (int i = 0; i < img->GetPaletteCount(); ++i) img->SetPaletteEntry(i, PGRGB(i, 255 - i, i / 2));
  }
  // Steps of 3 and 5 give neighbours different indexes even with two slots, so a shift by one row
  // or column shows up. 24-bit images do not use this number.
  int slots = img->GetMaxPaletteCount();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      img->SetPixel(x, y, Code == bc24Bit ? PGRGB(x * 7, y * 11, x + y) : uint32_t((x * 3 + y * 5) % slots));
  return img;
}

// Lists raw values row by row from the top. For palette images these are indexes, so equal lists
// do not prove equal colours; tests that care compare entries as well.
std::vector<uint32_t> Pixels(TPixelGraphic* Img) {
  std::vector<uint32_t> v;
  for (int y = 0; y < Img->GetHeight(); ++y)
    for (int x = 0; x < Img->GetWidth(); ++x) v.push_back(Img->GetPixel(x, y));
  return v;
}

// Squared distance, which suffices for comparing and stays exact: the maximum of 3 x 255 x 255 =
// 195075 fits an int.
int Dist2(TRGB A, TRGB B) {
  int dr = PGRed(A) - PGRed(B), dg = PGGreen(A) - PGGreen(B), db = PGBlue(A) - PGBlue(B);
  return dr * dr + dg * dg + db * db;
}

// The reference for the look-up tests. It returns a distance and not an index, because several
// entries may be equally near. An empty palette gives INT_MAX.
int BruteNearestDistance(TPixelGraphic* Img, TRGB C) {
  int best = INT_MAX;
  for (int i = 0; i < Img->GetPaletteCount(); ++i) best = std::min(best, Dist2(C, Img->GetPaletteEntries()[i]));
  return best;
}

// Hands out the colour of the source pixel: ApplyFilter then is a plain colour conversion.
class CopyFilter : public TPGFilter {
public:
  TRGB FilterPixel(int X, int Y) override { return GetSource()->GetPixelColor(X, Y); }
};

// Depends on the colour alone, not on the position, so it can work on palette entries. FilterPixel
// goes through FilterColor, which makes both routes give the same colours.
class NegativeTestFilter : public TPGFilter {
public:
  bool CanFilterPalette() override { return true; }
  TRGB FilterColor(TRGB C) override { return PGRGB(255 - PGRed(C), 255 - PGGreen(C), 255 - PGBlue(C)); }
  TRGB FilterPixel(int X, int Y) override { return FilterColor(GetSource()->GetPixelColor(X, Y)); }
};

}  // namespace

// ---- sizes ----

TEST(PixelGraphic, EmptyImageHasNoSection) {
  TPixelGraphic img;
  EXPECT_TRUE(img.GetEmpty());
  EXPECT_EQ(img.GetBitCount(), bc24Bit);
  EXPECT_EQ(img.GetPaletteIdent(), pTrueColor);
  EXPECT_EQ(img.DIBStreamSize(), 58);
  // Before a size is set there is no pixel memory, so the pointers are null and callers have to
  // test them before use.
  EXPECT_EQ(img.GetScanLine(0), nullptr);
  EXPECT_EQ(img.GetBitmapInfo(), nullptr);
  EXPECT_DOUBLE_EQ(img.GetGamma(), PGDefaultGamma);
}

TEST(PixelGraphic, NegativeSizeRaisesItsMessage) {
  struct Case { int W, H; const char* Text; } cases[] = {{-1, 5, "Negative width"}, {5, -1, "Negative height"}};
  for (const auto& c : cases) {
    TPixelGraphic img;
    // A try block is used because the message text is compared too; ADD_FAILURE reports a call
    // that raised nothing.
    try {
      img.SetSize(c.W, c.H, bc8Bit);
      ADD_FAILURE() << c.Text;
    } catch (const EPGInvalidSize& e) {
      EXPECT_EQ(e.Message, c.Text);
    }
  }
}

// Sizes the 32-bit fields of a DIB cannot hold are refused with the library's own message
// before anything is allocated, and the image keeps what it had.
TEST(PixelGraphic, HugeSizeRefusedAndImageKept) {
  // The last case needs 2.8 billion bytes, which an unsigned 32-bit field could still hold but a
  // signed one could not. The others exceed both.
  struct Case { int W, H; TPGBitCount Code; } cases[] = {
      {100000, 100000, bc24Bit}, {INT_MAX, 1, bc24Bit}, {INT_MAX, INT_MAX, bc1Bit}, {70000, 40000, bc8Bit}};
  for (const auto& c : cases) {
    auto img = PatternImage(3, 3, bc8Bit);
    // The copy taken before the failing call shows that SetSize refuses before it touches the
    // existing size or pixels.
    auto before = Pixels(img.get());
    try {
      img->SetSize(c.W, c.H, c.Code);
      ADD_FAILURE() << c.W << "x" << c.H;
    } catch (const EPixelGraphic& e) {
      EXPECT_EQ(e.Message, "CreateDIBSection failed");
    }
    EXPECT_EQ(img->GetWidth(), 3);
    EXPECT_EQ(Pixels(img.get()), before);
  }
}

TEST(PixelGraphic, RowStrideIsPaddedToFourBytes) {
  // Rows are rounded up to 32 bits: 33 one-bit pixels take 8 bytes, and 5 pixels of 24 bits take
  // 15 bytes, padded to 16.
  struct Case { int W; TPGBitCount Code; int Stride; } cases[] = {
      {1, bc1Bit, 4}, {32, bc1Bit, 4}, {33, bc1Bit, 8}, {7, bc4Bit, 4}, {9, bc4Bit, 8},
      {3, bc8Bit, 4}, {5, bc8Bit, 8}, {1, bc24Bit, 4}, {3, bc24Bit, 12}, {5, bc24Bit, 16}};
  for (const auto& c : cases) {
    TPixelGraphic img;
    img.SetSize(c.W, 3, c.Code);
    EXPECT_EQ(img.GetBytesPerLine(), c.Stride) << c.W << " " << int(c.Code);
    EXPECT_EQ(img.GetImageSize(), c.Stride * 3);
    EXPECT_EQ(img.GetBitmapInfo()->bmiHeader.biSizeImage, DWORD(c.Stride * 3));
  }
}

TEST(PixelGraphic, ShrinkingBitCountCutsPalette) {
  TPixelGraphic img;
  img.SetSize(4, 4, bc8Bit);
  img.ConvertToPalette(pGray256);
  ASSERT_EQ(img.GetPaletteCount(), 256);
  // A 4-bit image has 16 slots, so the other 240 entries go. The header count has to follow, as
  // GDI takes the length of the colour table from it.
  img.SetBitCount(bc4Bit);
  EXPECT_EQ(img.GetPaletteCount(), 16);
  EXPECT_EQ(img.GetBitmapInfo()->bmiHeader.biClrUsed, 16u);
}

// A palette never grows beyond the colour slots of the bit count, so the colour table of the
// section is never written past its end.
TEST(PixelGraphic, PaletteWritesStayInsideSlots) {
  struct Case { TPGBitCount Code; int Asked; TPaletteIdent Fixed; int Slots; } cases[] = {
      {bc1Bit, 256, pSys16, 2}, {bc4Bit, 300, pGray256, 16}, {bc8Bit, 1000, pSpecial252, 256}};
  for (const auto& c : cases) {
    TPixelGraphic img;
    img.SetSize(3, 3, c.Code);
    img.SetPaletteCount(c.Asked);
    EXPECT_EQ(img.GetPaletteCount(), c.Slots);
    EXPECT_LE(img.GetBitmapInfo()->bmiHeader.biClrUsed, DWORD(c.Slots));
    // Slots is the first index past the end.
    EXPECT_THROW(img.SetPaletteEntry(c.Slots, 0), EPGInvalidPaletteIndex);
    // Emptying the palette first makes the next call build its own. Two of the fixed palettes have
    // more colours than the image has slots and must be cut.
    img.SetPaletteCount(0);
    img.ConvertToPalette(c.Fixed);
    EXPECT_LE(img.GetPaletteCount(), c.Slots);
  }
}

// ---- pixels ----

TEST(PixelGraphic, PixelLayoutPerBitCount) {
  // The leftmost pixel sits in the highest bits: with 1 bit, pixel 9 is 0x40 of byte 1; with 4
  // bits, pixel 3 is the low half of byte 1. 24-bit pixels are stored blue first, so byte 3 holds
  // the blue of pixel 1.
  struct Case { TPGBitCount Code; int X; uint32_t Value; int ByteIndex; uint8_t Byte; } cases[] = {
      {bc1Bit, 0, 1, 0, 0x80}, {bc1Bit, 9, 1, 1, 0x40}, {bc4Bit, 0, 0xA, 0, 0xA0},
      {bc4Bit, 3, 0x7, 1, 0x07}, {bc8Bit, 2, 200, 2, 200}, {bc24Bit, 1, PGRGB(1, 2, 3), 3, 3}};
  for (const auto& c : cases) {
    TPixelGraphic img;
    img.SetSize(16, 2, c.Code);
    img.SetPixel(c.X, 0, c.Value);
    EXPECT_EQ(img.GetPixel(c.X, 0), c.Value);
    // Rows are bottom-up: row 0 is the last row in memory.
    EXPECT_EQ(img.GetScanLines()[img.GetBytesPerLine() + c.ByteIndex], c.Byte) << int(c.Code);
    EXPECT_EQ(img.GetScanLine(0), img.GetScanLines() + img.GetBytesPerLine());
  }
}

TEST(PixelGraphic, OutOfRangePixels) {
  // The first four cases lie just outside each edge. The extreme values would overflow an offset
  // computed before the range is checked.
  struct Case { int X, Y; } cases[] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT_MIN, INT_MAX}};
  for (const auto& c : cases) {
    TPixelGraphic img;
    img.SetSize(4, 3, bc8Bit);
    img.ConvertToPalette(pGray256);
    img.SetBackGroundColor(PGRGB(9, 9, 9));
    // Outside the image the background is read, here as the index of gray 9, which is 9 in this
    // palette.
    EXPECT_EQ(img.GetPixel(c.X, c.Y), 9u);
    img.SetPixel(c.X, c.Y, 5);  // ignored
    // With range checking on, the same accesses raise where they were answered or ignored before.
    img.SetRangeCheck(true);
    try {
      img.GetPixel(c.X, c.Y);
      ADD_FAILURE();
    } catch (const EPGXYIndexOutOfRange& e) {
      EXPECT_EQ(e.Message, "X, Y index out of range");
    }
    EXPECT_THROW(img.SetPixel(c.X, c.Y, 1), EPGXYIndexOutOfRange);
  }
}

TEST(PixelGraphic, ClearFillsBackgroundPerBitCount) {
  struct Case { TPGBitCount Code; uint32_t Background; } cases[] = {
      {bc1Bit, 1}, {bc4Bit, 0xB}, {bc8Bit, 77}, {bc24Bit, PGRGB(10, 20, 30)}};
  for (const auto& c : cases) {
    TPixelGraphic img;
    img.SetSize(5, 3, c.Code);
    if (c.Code != bc24Bit) {
      img.ConvertToPalette(c.Code == bc1Bit ? pBlackWhite : c.Code == bc4Bit ? pGray16 : pGray256);
      // The background is set as a colour while the pixels hold indexes, so Clear has to find the
      // index: 0xB in pGray16 is gray 187, and 77 in pGray256 is gray 77.
      img.SetBackGroundColor(img.GetPaletteEntry(int(c.Background)));
    } else {
      img.SetBackGroundColor(c.Background);
    }
    img.Clear();
    for (uint32_t v : Pixels(&img)) EXPECT_EQ(v, c.Background) << int(c.Code);
  }
}

// A picture large enough to have its memory touched ahead by several threads starts as any other.
TEST(PixelGraphic, LargeNewImageStartsAtItsBackground) {
  for (const uint32_t background : {PGRGB(0, 0, 0), PGRGB(10, 20, 30)}) {
    TPixelGraphic img;
    // The background is set before the size because SetSize fills the new pixels with it; Clear is
    // not called here.
    img.SetBackGroundColor(background);
    img.SetSize(3001, 2000, bc24Bit);
    // A row takes 9004 bytes including one of padding, so 2000 rows make about 18 million, above
    // the 16777216 asked for.
    ASSERT_GT(img.GetImageSize(), 16 << 20);
    for (int y = 0; y < img.GetHeight(); y += 7)
      for (int x : {0, 1500, 3000}) ASSERT_EQ(img.GetPixel(x, y), background) << x << "," << y;
    // Row 1999 is no multiple of 7, so the loop misses the last row and its end is checked
    // separately.
    EXPECT_EQ(img.GetPixel(3000, 1999), background);
  }
}

TEST(PixelGraphic, AssignCopiesImageAndSettings) {
  auto src = PatternImage(7, 5, bc4Bit);
  src->SetDither(false);
  src->SetGamma(2.2);
  src->SetStretchMode(smFast);
  TPixelGraphic dst;
  int changes = 0;
  // The handler is attached before Assign, so every notice sent during the copy would be counted.
  dst.OnChange = [&](TObject*) { ++changes; };
  dst.Assign(src.get());
  EXPECT_EQ(Pixels(&dst), Pixels(src.get()));
  EXPECT_EQ(dst.GetPaletteCount(), 16);
  EXPECT_EQ(dst.GetPaletteEntry(3), src->GetPaletteEntry(3));
  EXPECT_FALSE(dst.GetDither());
  EXPECT_DOUBLE_EQ(dst.GetGamma(), 2.2);
  EXPECT_EQ(dst.GetStretchMode(), smFast);
  EXPECT_EQ(changes, 1);  // one notice for the whole copy
  // Assigning null is allowed and returns the image to the state of a new one: empty, 24-bit, true
  // colour.
  dst.Assign(nullptr);
  EXPECT_TRUE(dst.GetEmpty());
  EXPECT_EQ(dst.GetBitCount(), bc24Bit);
  EXPECT_EQ(dst.GetPaletteIdent(), pTrueColor);
}

// ---- palettes ----

TEST(PixelGraphic, FixedPalettes) {
  // In the grids the index is built from one step per channel. For pSpecial125, 3 x 25 + 1 x 5 + 4
  // means steps of 64: 192, 64 and 256 cut to 255. For pSpecial216, 2 x 36 + 5 x 6 + 1 means steps
  // of 51: 102, 255 and 51. The grid of pSpecial252 follows 16 system colours and leaves out those
  // it shares with them: after blue 64 comes 192, since 128 is already there.
  struct Case { TPaletteIdent Ident; int Count; int Index; TRGB Entry; } cases[] = {
      {pBlackWhite, 2, 1, PGRGB(255, 255, 255)}, {pSysGray4, 4, 1, PGRGB(128, 128, 128)},
      {pSys16, 16, 9, PGRGB(255, 0, 0)},         {pGray4, 4, 1, PGRGB(85, 85, 85)},
      {pGray16, 16, 1, PGRGB(17, 17, 17)},       {pGray236, 236, 1, PGRGB(1, 1, 1)},
      {pGray236, 236, 235, PGRGB(255, 255, 255)}, {pGray256, 256, 100, PGRGB(100, 100, 100)},
      {pSpecial125, 125, 3 * 25 + 1 * 5 + 4, PGRGB(192, 64, 255)},
      {pSpecial216, 216, 2 * 36 + 5 * 6 + 1, PGRGB(102, 255, 51)},
      {pSpecial252, 252, 13, PGRGB(255, 0, 255)}, {pSpecial252, 252, 16, PGRGB(0, 0, 64)},
      {pSpecial252, 252, 17, PGRGB(0, 0, 192)},   {pSpecial252, 252, 18, PGRGB(0, 64, 0)},
      {pSpecial252, 252, 19, PGRGB(0, 64, 64)},   {pSpecial252, 252, 251, PGRGB(224, 96, 192)}};
  for (const auto& c : cases) {
    TPixelGraphic img;
    img.SetSize(1, 1, bc8Bit);
    img.ConvertToPalette(c.Ident);
    EXPECT_EQ(img.GetPaletteIdent(), c.Ident);
    EXPECT_EQ(img.GetPaletteCount(), c.Count);
    EXPECT_EQ(img.GetPaletteEntry(c.Index), c.Entry) << int(c.Ident) << " " << c.Index;
  }
}

TEST(PixelGraphic, Special252EntriesAreDistinctGridColours) {
  TPixelGraphic img;
  img.SetSize(1, 1, bc8Bit);
  img.ConvertToPalette(pSpecial252);
  std::vector<TRGB> seen;
  for (int i = 0; i < 252; ++i) {
    TRGB c = img.GetPaletteEntry(i);
    // Looks among the entries before this one, so a repeated colour is reported at its second
    // place.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), c), 0) << i;
    seen.push_back(c);
    // The first 16 entries are the system colours; the grid starts behind them. Its channels are
    // multiples of 32, with 256 cut to 255.
    if (i < 16) continue;
    for (int ch : {PGRed(c), PGGreen(c), PGBlue(c)}) EXPECT_TRUE(ch == 255 || ch % 32 == 0) << i;
  }
}

TEST(PixelGraphic, ClassifyPaletteRecognisesEveryKind) {
  for (TPaletteIdent ident : {pBlackWhite, pSysGray4, pSys16, pGray4, pGray16, pGray236, pGray256,
                              pSpecial125, pSpecial216, pSpecial252}) {
    TPixelGraphic img;
    // Small palettes are put into an 8-bit image as well, so their kind has to be recognised by
    // count and colours, not by bit count.
    img.SetSize(2, 2, bc8Bit);
    img.ConvertToPalette(ident);
    // Rewriting an entry makes the kind unknown until the palette is classified again.
    img.SetPaletteEntry(0, img.GetPaletteEntry(0));
    EXPECT_EQ(img.GetPaletteIdent(), pUnknown);
    img.ClassifyPalette();
    EXPECT_EQ(img.GetPaletteIdent(), ident);
    // The range comparison relies on the gray kinds standing next to each other in TPaletteIdent.
    // A new kind placed between them would count as gray here.
    bool gray = ident == pBlackWhite || ident == pSysGray4 || (ident >= pGray4 && ident <= pGray256);
    EXPECT_EQ(img.GetIsGray(), gray) << int(ident);
  }
}

TEST(PixelGraphic, ClassifyPaletteOtherCases) {
  TPixelGraphic img;
  img.SetSize(2, 2, bc4Bit);
  img.ConvertToPalette(pSys16);
  // Both entries are read before either is written, or the swap would lose one. A kind also fixes
  // the position of each colour, so the swapped palette must not count as pSys16.
  TRGB a = img.GetPaletteEntry(1), b = img.GetPaletteEntry(2);
  img.SetPaletteEntry(1, b);
  img.SetPaletteEntry(2, a);  // same colours in another order
  img.ClassifyPalette();
  EXPECT_EQ(img.GetPaletteIdent(), pUnknown);
  // No entries at all gives pNone, which is different from the pUnknown of a palette with
  // unfamiliar colours.
  img.SetPaletteCount(0);
  img.ClassifyPalette();
  EXPECT_EQ(img.GetPaletteIdent(), pNone);
  TPixelGraphic rgb;
  rgb.SetSize(2, 2, bc24Bit);
  rgb.ClassifyPalette();
  EXPECT_EQ(rgb.GetPaletteIdent(), pTrueColor);
  EXPECT_FALSE(rgb.GetIsGray());
}

TEST(PixelGraphic, PaletteAccessErrors) {
  TPixelGraphic img;
  // Setting an 8-bit size gives no palette yet. Entries can be written only after SetPaletteCount
  // or ConvertToPalette.
  img.SetSize(2, 2, bc8Bit);
  try {
    img.SetPaletteEntry(0, 0);
    ADD_FAILURE();
  } catch (const EPGNoPalette& e) {
    EXPECT_EQ(e.Message, "No palette");
  }
  img.SetPaletteCount(4);
  try {
    // With four entries, 4 is the first invalid index.
    img.GetPaletteEntry(4);
    ADD_FAILURE();
  } catch (const EPGInvalidPaletteIndex& e) {
    EXPECT_EQ(e.Message, "Invalid palette index");
  }
  TPixelGraphic rgb;
  EXPECT_EQ(rgb.GetPaletteEntry(0x123456), 0x123456u);  // a true-colour "entry" is the value itself
}

TEST(PixelGraphic, PaletteHandleFollowsEntries) {
  TPixelGraphic img;
  img.SetSize(2, 2, bc4Bit);
  img.ConvertToPalette(pSys16);
  HPALETTE pal = img.GetPalette();
  ASSERT_NE(pal, nullptr);
  PALETTEENTRY e{};
  ASSERT_EQ(GetPaletteEntries(pal, 9, 1, &e), 1u);
  EXPECT_EQ(e.peRed, 255);
  img.SetPaletteEntry(9, PGRGB(1, 2, 3));
  // The handle is asked for again after the change instead of reusing the old one, which may no
  // longer describe the palette.
  ASSERT_EQ(GetPaletteEntries(img.GetPalette(), 9, 1, &e), 1u);
  EXPECT_EQ(e.peRed, 1);
  TPixelGraphic rgb;
  rgb.SetSize(2, 2, bc24Bit);
  // A true-colour image has no palette to hand to GDI.
  EXPECT_EQ(rgb.GetPalette(), nullptr);
}

// ---- nearest index ----

TEST(PixelGraphic, NearestIndexByKind) {
  // Many probes lie close to a border between entries. In pSpecial125 the border between 192 and
  // 256 is 224, so red 224 gives step 4, index 100, and 223 gives step 3, index 75. In pSysGray4
  // with 0, 128, 192 and 255, gray 64 is equally far from the first two and gives the lower one.
  struct Case { TPaletteIdent Ident; TRGB Color; uint32_t Index; } cases[] = {
      {pBlackWhite, PGRGB(127, 127, 127), 0}, {pBlackWhite, PGRGB(128, 128, 128), 1},
      {pSysGray4, PGRGB(64, 64, 64), 0},      {pSysGray4, PGRGB(150, 150, 150), 1},
      {pSysGray4, PGRGB(200, 200, 200), 2},   {pSysGray4, PGRGB(240, 240, 240), 3},
      {pGray4, PGRGB(90, 90, 90), 1},         {pGray16, PGRGB(18, 18, 18), 1},
      {pGray256, PGRGB(77, 77, 77), 77},      {pGray236, PGRGB(2, 2, 2), 2},
      {pGray236, PGRGB(255, 255, 255), 235},  {pSys16, PGRGB(10, 10, 10), 0},
      {pSys16, PGRGB(200, 200, 200), 7},      {pSys16, PGRGB(250, 250, 250), 15},
      {pSys16, PGRGB(250, 10, 10), 9},        {pSpecial125, PGRGB(224, 0, 0), 100},
      {pSpecial125, PGRGB(223, 0, 0), 75},    {pSpecial216, PGRGB(255, 51, 0), 5 * 36 + 6},
      {pSpecial252, PGRGB(0, 0, 70), 16},     {pSpecial252, PGRGB(220, 100, 190), 251}};
  for (const auto& c : cases) {
    TPixelGraphic img;
    img.SetSize(1, 1, bc8Bit);
    img.ConvertToPalette(c.Ident);
    EXPECT_EQ(img.NearestPaletteIndex(c.Color), c.Index) << int(c.Ident) << " " << std::hex << c.Color;
  }
}

// The fixed grids of pSys16 and pSpecial252 must give a truly nearest entry, as must the linear
// search of an arbitrary palette.
TEST(PixelGraphic, NearestIndexIsNearestByDistance) {
  std::mt19937 rng(7);
  TPixelGraphic unknown;
  unknown.SetSize(1, 1, bc8Bit);
  unknown.SetPaletteCount(40);
  for (int i = 0; i < 40; ++i) unknown.SetPaletteEntry(i, rng() & 0xFFFFFF);
  // The cache may answer with an entry that is only near, so it is switched off to test the exact
  // linear search.
  unknown.SetUseColorCache(false);
  for (TPaletteIdent ident : {pSys16, pSpecial252, pUnknown}) {
    TPixelGraphic fixed;
    fixed.SetSize(1, 1, bc8Bit);
    fixed.ConvertToPalette(ident == pUnknown ? pNone : ident);
    TPixelGraphic* img = ident == pUnknown ? &unknown : &fixed;
    for (int k = 0; k < 3000; ++k) {
      TRGB c = rng() & 0xFFFFFF;
      uint32_t i = img->NearestPaletteIndex(c);
      // The index is checked first because the next line uses it to read the entries directly.
      ASSERT_LT(i, uint32_t(img->GetPaletteCount()));
      // Compares distances, so another entry that is equally near is accepted too.
      ASSERT_EQ(Dist2(c, img->GetPaletteEntries()[i]), BruteNearestDistance(img, c)) << int(ident) << " " << c;
    }
  }
}

// The cache seeds cells around each entry and fills the rest on demand; a look-up stays within
// one cell of the truly nearest entry.
TEST(PixelGraphic, ColorCacheStaysNearAndFollowsPaletteChanges) {
  std::mt19937 rng(11);
  TPixelGraphic img;
  img.SetSize(1, 1, bc8Bit);
  img.SetPaletteCount(64);
  for (int i = 0; i < 64; ++i) img.SetPaletteEntry(i, rng() & 0xFFFFFF);
  for (int k = 0; k < 3000; ++k) {
    TRGB c = rng() & 0xFFFFFF;
    uint32_t i = img.NearestPaletteIndex(c);
    double got = std::sqrt(Dist2(c, img.GetPaletteEntries()[i]));
    double best = std::sqrt(BruteNearestDistance(&img, c));
    // The allowance works out as 2 x 12 x 4 = 96, since 64 + 16 + 64 = 144 has the root 12.
    ASSERT_LE(got, best + 2 * std::sqrt(8.0 * 8 + 4 * 4 + 8 * 8) * 4) << c;
  }
  // The memo and the cache must not outlive a palette change.
  TRGB probe = PGRGB(10, 200, 30);
  // This look-up puts the colour into the memo. After entry 5 becomes that very colour, a stale
  // memo or cache would still give the old index.
  img.NearestPaletteIndex(probe);
  img.SetPaletteEntry(5, probe);
  EXPECT_EQ(img.NearestPaletteIndex(probe), 5u);
}

TEST(PixelGraphic, NearestIndexWithoutPalette) {
  TPixelGraphic rgb;
  rgb.SetSize(1, 1, bc24Bit);
  // In true colour the value of a pixel is its colour, so the colour itself is the answer. A
  // palette image without entries has no answer and raises.
  EXPECT_EQ(rgb.NearestPaletteIndex(0x123456), 0x123456u);
  TPixelGraphic none;
  none.SetSize(1, 1, bc8Bit);
  try {
    none.NearestPaletteIndex(0);
    ADD_FAILURE();
  } catch (const EPGNoPalette& e) {
    EXPECT_EQ(e.Message, "No palette");
  }
}

// ---- dithering ----

// Error diffusion keeps the mean brightness of a flat gray on a black and white palette; without
// it every pixel falls on the same side.
// The one-entry memo of the last look-up must not outlive a change of palette kind: a 24-bit
// image that becomes an 8-bit one without colours has no palette, and a palette image that
// becomes 24-bit answers colours again, also for the colour it looked up last.
TEST(PixelGraphic, NearestIndexMemoIsStaleAfterSetSizeChangesPaletteKind) {
  TPixelGraphic img;
  img.SetSize(2, 2, bc24Bit);
  // Fills the memo with an answer that is a colour; returned after the change to 8 bits, it would
  // be far beyond any palette index.
  EXPECT_EQ(img.NearestPaletteIndex(0x123456), 0x123456u);
  img.SetSize(2, 2, bc8Bit);
  ASSERT_EQ(img.GetPaletteIdent(), pNone);
  EXPECT_THROW(img.NearestPaletteIndex(0x123456), EPGNoPalette);

  // The three cases reach the answer in different ways: by a known kind, through the colour cache,
  // and by linear search. Each of them has to drop its memo.
  struct Case { TPaletteIdent Ident; bool Cache; } cases[] = {{pGray256, true}, {pUnknown, true}, {pUnknown, false}};
  for (const auto& c : cases) {
    TPixelGraphic pal;
    pal.SetSize(2, 2, bc8Bit);
    pal.SetUseColorCache(c.Cache);
    if (c.Ident == pUnknown) {
      pal.SetPaletteCount(3);
      for (int i = 0; i < 3; ++i) pal.SetPaletteEntry(i, PGRGB(i * 100, i * 100, i * 100));
    } else {
      pal.ConvertToPalette(c.Ident);
    }
    const TRGB gray = PGRGB(128, 128, 128);
    // Any valid index will do here; the call is needed to put the gray into the memo.
    EXPECT_LT(pal.NearestPaletteIndex(gray), 256u);
    pal.SetSize(2, 2, bc24Bit);
    ASSERT_EQ(pal.GetPaletteIdent(), pTrueColor);
    EXPECT_EQ(pal.NearestPaletteIndex(gray), gray) << int(c.Ident) << " " << c.Cache;
    // And back: the kind changes again, so does the answer.
    pal.SetSize(2, 2, bc8Bit);
    pal.ConvertToPalette(pGray4);
    // The entries are 0, 85, 170 and 255. Gray 128 is 42 away from 170 but 43 from 85, so the
    // answer is 2.
    EXPECT_EQ(pal.NearestPaletteIndex(gray), 2u);
  }
}

// A width whose per-column working state (error rows, 24-bit rows) no 32-bit process can hold is
// refused by the library's own exception at SetSize, before any conversion could fail with a
// foreign one; widths that fit still convert.
TEST(PixelGraphic, OneBitImageIntMaxWideRaisesTheLibraryException) {
  // A one-bit row of 1 << 28 pixels takes only 32 MB, but the same row in 24 bits takes 768 MB.
  // The limit thus goes by the working rows, not only by the image itself.
  for (int w : {INT_MAX, INT_MAX - 2, 1 << 28}) {
    TPixelGraphic img;
    try {
      img.SetSize(w, 1, bc1Bit);
      ADD_FAILURE() << w;
    } catch (const EPixelGraphic&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << w << ": foreign exception " << e.what();
    }
    EXPECT_TRUE(img.GetEmpty());
  }
  // The product is 25769803788: 64 bits hold it, but it is far above what a 32-bit size can. The
  // first function answers with false, the second raises.
  EXPECT_FALSE(PGSizeFits(int64_t(INT_MAX) + 2, 12));
  EXPECT_THROW(PGCheckedSize(int64_t(INT_MAX) + 2, 12), EPixelGraphic);
  // Each factor is small, but the three multiply to 2 to the power of 60, so the check has to
  // cover the whole product.
  EXPECT_THROW(PGCheckedSize(1 << 20, 1 << 20, 1 << 20), EPixelGraphic);
  EXPECT_THROW(PGCheckedSize(-1, 1), EPixelGraphic);
  EXPECT_EQ(PGCheckedSize(100, 3, 7), 2100u);
  // A wide image that fits converts through the dithering rows.
  auto wide = PatternImage(100000, 2, bc24Bit);
  TPixelGraphic target;
  target.SetSize(100000, 2, bc1Bit);
  target.ConvertToPalette(pBlackWhite);
  // The target keeps its one-bit format and its palette; the source is converted to them.
  EXPECT_NO_THROW(target.CopyFrom(wide.get()));
}

TEST(PixelGraphic, DitheringKeepsMeanBrightness) {
  // The expected share of white is gray / 255: about 0.25 for 64, 0.50 for 128 and 0.75 for 192.
  // Without dithering, 128 is just above the middle and turns white everywhere.
  struct Case { int Gray; bool Dither; double MinWhite, MaxWhite; } cases[] = {
      {128, true, 0.45, 0.55}, {64, true, 0.2, 0.3}, {192, true, 0.7, 0.8},
      {128, false, 1.0, 1.0},  {64, false, 0.0, 0.0}};
  for (const auto& c : cases) {
    TPixelGraphic src;
    src.SetSize(40, 40, bc24Bit);
    src.SetBackGroundColor(PGRGB(c.Gray, c.Gray, c.Gray));
    src.Clear();
    TPixelGraphic dst;
    dst.SetSize(40, 40, bc1Bit);
    dst.ConvertToPalette(pBlackWhite);
    dst.SetDither(c.Dither);
    // The filter changes no colour, so whatever differs in the target comes from the conversion to
    // its palette.
    CopyFilter copy;
    dst.ApplyFilter(&copy, &src);
    double white = 0;
    // The pixels are indexes 0 and 1 with 1 as white, so their sum is the number of white pixels
    // out of 40 x 40.
    for (uint32_t v : Pixels(&dst)) white += v;
    white /= 1600;
    EXPECT_GE(white, c.MinWhite) << c.Gray << " " << c.Dither;
    EXPECT_LE(white, c.MaxWhite) << c.Gray << " " << c.Dither;
  }
}

// A colour the palette holds exactly passes through the diffusion unchanged.
TEST(PixelGraphic, DitheringExactColoursStayExact) {
  for (TPaletteIdent ident : {pGray256, pSpecial216, pSys16}) {
    TPixelGraphic dst;
    dst.SetSize(9, 7, bc8Bit);
    dst.ConvertToPalette(ident);
    TPixelGraphic src;
    src.SetSize(9, 7, bc24Bit);
    // The source takes its colours from the target's palette. No pixel leaves an error to spread,
    // so the neighbours must stay exact as well.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) src.SetPixel(x, y, dst.GetPaletteEntry((x * 7 + y) % dst.GetPaletteCount()));
    CopyFilter copy;
    dst.ApplyFilter(&copy, &src);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) ASSERT_EQ(dst.GetPixelColor(x, y), src.GetPixel(x, y)) << int(ident);
  }
}

// A limited error must not let a smooth ramp on a fine gray palette turn into noise.
TEST(PixelGraphic, DitherErrorLimitKeepsGrayRampClose) {
  TPixelGraphic src;
  src.SetSize(256, 4, bc24Bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 256; ++x) src.SetPixel(x, y, PGRGB(x, x, x));
  TPixelGraphic dst;
  dst.SetSize(256, 4, bc8Bit);
  // This palette has 236 grays for 256 values, so some columns have no exact entry and do create
  // errors.
  dst.ConvertToPalette(pGray236);
  CopyFilter copy;
  dst.ApplyFilter(&copy, &src);
  // Three levels are allowed; entries lie about one apart, so an error that kept growing along the
  // ramp would exceed this soon.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 256; ++x) ASSERT_LE(std::abs(PGRed(dst.GetPixelColor(x, y)) - x), 3) << x;
}

// ---- conversions ----

TEST(PixelGraphic, BitCountConversionsKeepColours) {
  // Each target palette contains the colours of its source, so the result must match exactly, even
  // though indexes may change: white is 1 in the one-bit image and 255 in pGray256.
  struct Case { TPGBitCount From, To; TPaletteIdent ToPalette; } cases[] = {
      {bc8Bit, bc24Bit, pTrueColor}, {bc4Bit, bc24Bit, pTrueColor}, {bc1Bit, bc8Bit, pGray256},
      {bc4Bit, bc8Bit, pSys16}};
  for (const auto& c : cases) {
    TPixelGraphic src;
    src.SetSize(11, 6, c.From);
    src.ConvertToPalette(c.From == bc1Bit ? pBlackWhite : pSys16);
    // The remainder keeps the index below the palette count, which is 2 for the one-bit source and
    // 16 for the others.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 11; ++x) src.SetPixel(x, y, uint32_t(x + y) % uint32_t(src.GetPaletteCount()));
    TPixelGraphic dst;
    dst.SetSize(11, 6, c.To);
    dst.ConvertToPalette(c.ToPalette);
    dst.CopyFrom(&src);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 11; ++x) ASSERT_EQ(dst.GetPixelColor(x, y), src.GetPixelColor(x, y)) << int(c.To);
  }
}

// ---- rotation and mirroring ----

TEST(PixelGraphic, RightAngleRotationLosesNoRowOrColumn) {
  // Sizes that are wider than high, higher than wide, and a single pixel show rows or columns lost
  // at an edge or by swapping the sides.
  struct Size { int W, H; } sizes[] = {{4, 4}, {5, 3}, {2, 7}, {1, 1}, {6, 2}};
  // Quarter is the number of clockwise quarter turns left after full turns are removed: -90 is the
  // same as 270. Angles off by 0.005 still count as right angles and must not go through the free
  // rotation.
  struct Turn { double Angle; int Quarter; } turns[] = {{90, 1}, {180, 2}, {270, 3}, {360, 0}, {0, 0},
                                                       {-90, 3}, {450.005, 1}, {89.995, 1}};
  for (TPGBitCount code : {bc24Bit, bc8Bit, bc1Bit}) {
    for (const auto& s : sizes) {
      auto src = PatternImage(s.W, s.H, code);
      for (const auto& t : turns) {
        TPixelGraphic dst;
        // The target starts as a single pixel and Rotate has to enlarge it. Bit count and palette
        // stay those of the target, so they are matched to the source first.
        dst.SetSize(1, 1, code);
        dst.AssignPalette(src.get());
        dst.Rotate(true, src.get(), t.Angle);
        bool swap = t.Quarter % 2 == 1;
        ASSERT_EQ(dst.GetWidth(), swap ? s.H : s.W);
        ASSERT_EQ(dst.GetHeight(), swap ? s.W : s.H);
        for (int y = 0; y < dst.GetHeight(); ++y)
          for (int x = 0; x < dst.GetWidth(); ++x) {
            int sx = x, sy = y;  // clockwise quarter turns
            // For a 5 x 3 source the target is 3 x 5, and its top left pixel comes from (0, 2),
            // the bottom left of the source.
            if (t.Quarter == 1) sx = y, sy = s.H - 1 - x;
            if (t.Quarter == 2) sx = s.W - 1 - x, sy = s.H - 1 - y;
            if (t.Quarter == 3) sx = s.W - 1 - y, sy = x;
            ASSERT_EQ(dst.GetPixelColor(x, y), src->GetPixelColor(sx, sy))
                << int(code) << " " << s.W << "x" << s.H << " @" << t.Angle << " (" << x << "," << y << ")";
          }
      }
    }
  }
}

TEST(PixelGraphic, RotationIntoItselfAndOddAngles) {
  auto img = PatternImage(5, 3, bc24Bit);
  auto copy = PatternImage(5, 3, bc24Bit);
  // Source and target are the same object, so pixels must be read before they are overwritten.
  // Turning a separate equal image gives the expected result.
  img->Rotate(true, img.get(), 90);
  TPixelGraphic expected;
  expected.Rotate(true, copy.get(), 90);
  EXPECT_EQ(Pixels(img.get()), Pixels(&expected));
  // A huge angle is reduced at once rather than by steps of 360.
  TPixelGraphic huge;
  // Taking off 360 at a time would never end here, because near 1e18 a double cannot represent so
  // small a step.
  huge.Rotate(true, copy.get(), 1e18);
  EXPECT_FALSE(huge.GetEmpty());
  TPixelGraphic nan;
  // NaN compares false with everything, so it would slip through plain range checks; it has to be
  // refused.
  EXPECT_THROW(nan.Rotate(true, copy.get(), std::nan("")), EPixelGraphic);
}

TEST(PixelGraphic, FreeAngleRotationSizesToBoundingBox) {
  auto src = PatternImage(10, 10, bc24Bit);
  TPixelGraphic dst;
  dst.Rotate(true, src.get(), 45);
  // Corners (0,0) (7.07,7.07) (-7.07,7.07) (0,14.14): floor of the minima, ceiling of the maxima.
  EXPECT_EQ(dst.GetWidth(), 16);
  // The width runs from -8 to 8, which gives 16, and the height from 0 to 15.
  EXPECT_EQ(dst.GetHeight(), 15);
  // The target centre comes from the source centre.
  EXPECT_EQ(dst.GetPixel(8, 7), src->GetPixel(5, 5));
  TPixelGraphic same;
  same.SetSize(10, 10, bc24Bit);
  // With false the target keeps the size it had. The turn goes around the centre, so the centre
  // pixel stays in place.
  same.Rotate(false, src.get(), 180);
  EXPECT_EQ(same.GetWidth(), 10);
  EXPECT_EQ(same.GetPixel(5, 5), src->GetPixel(5, 5));
}

TEST(PixelGraphic, MirroringPerBitCount) {
  for (TPGBitCount code : {bc1Bit, bc4Bit, bc8Bit, bc24Bit}) {
    // Seven pixels do not fill the last byte of a 1-bit or 4-bit row, so reversing whole bytes
    // would move padding into the picture.
    auto img = PatternImage(7, 5, code);
    auto orig = PatternImage(7, 5, code);
    img->MirrorHorizontal();
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(img->GetPixel(x, y), orig->GetPixel(6 - x, y)) << int(code);
    // The second horizontal mirroring undoes the first, so the rows below can be compared for the
    // vertical one alone.
    img->MirrorHorizontal();
    img->MirrorVertical();
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(img->GetPixel(x, y), orig->GetPixel(x, 4 - y)) << int(code);
  }
}

TEST(PixelGraphic, ProgressAbortStopsMirroring) {
  auto img = PatternImage(6, 4, bc8Bit);
  auto orig = PatternImage(6, 4, bc8Bit);
  // Start and end are counted to show that an aborted run still sends its end notice, on which a
  // caller may rely to close its progress display.
  int starts = 0, ends = 0;
  img->OnProgressStart = [&](TObject*) { ++starts; };
  img->OnProgressEnd = [&](TObject*) { ++ends; };
  img->OnProgress = [](TObject*, int Step, int, bool& Abort) { Abort = Step == 0; };
  img->MirrorHorizontal();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(img->GetPixel(0, 0), orig->GetPixel(5, 0));  // first row done
  EXPECT_EQ(img->GetPixel(0, 1), orig->GetPixel(0, 1));  // then stopped
}

// ---- filters ----

TEST(PixelGraphic, FilterOnItsOwnSource) {
  auto img = PatternImage(4, 4, bc24Bit);
  // This filter reads source pixels by position and does not offer to filter a palette. On a
  // source that is also the target it could read pixels already changed, so it is refused.
  CopyFilter positional;
  try {
    img->ApplyFilter(&positional, img.get());
    ADD_FAILURE();
  } catch (const EPGFilter& e) {
    EXPECT_EQ(e.Message, "Cannot apply this filter to a source that is identical to the target");
  }
  auto orig = PatternImage(4, 4, bc24Bit);
  NegativeTestFilter negative;
  // A result that depends on the colour alone can be written over its own source. The image is
  // 24-bit, so here the filter works on pixels, not on entries.
  img->ApplyFilter(&negative, img.get());
  EXPECT_EQ(img->GetPixel(2, 3), negative.FilterColor(orig->GetPixel(2, 3)));
}

TEST(PixelGraphic, PaletteFilterWorksOnEntries) {
  auto src = PatternImage(5, 5, bc4Bit);
  TPixelGraphic dst;
  // The target gets another size, bit count and palette on purpose, to show that the filter call
  // replaces them all.
  dst.SetSize(1, 1, bc8Bit);
  dst.SetPaletteCount(1);
  NegativeTestFilter negative;
  dst.ApplyFilter(&negative, src.get());
  // The palette path copies the source (pixels and bit count) and filters the 16 entries.
  EXPECT_EQ(dst.GetBitCount(), bc4Bit);
  EXPECT_EQ(Pixels(&dst), Pixels(src.get()));
  EXPECT_EQ(dst.GetPaletteEntry(3), negative.FilterColor(src->GetPaletteEntry(3)));
}

// ---- loading with gamma ----

namespace {

// A tiny test format "PGTST" + gamma byte (tenths) + gray byte: a 1 x 1 24-bit image.
class GammaReader : public TFileFormatReader {
public:
  GammaReader() {
    FExtension = "pgtst";
    FDescription = "Gamma test";
    FHasSignature = true;
  }
  // Looks at the first five bytes only, so the gamma and gray values play no part in recognising
  // the format.
  bool IsSignature(const TPGSignature& B) override { return std::memcmp(B.data(), "PGTST", 5) == 0; }
  void Read(TStream* Stream, TPixelGraphic* Graphic, int) override {
    // Five bytes of signature are followed by gamma in hundredths and one gray value. The
    // signature is read again here and skipped.
    uint8_t data[7];
    Stream->ReadBuffer(data, 7);
    Graphic->SetSize(1, 1, bc24Bit);
    Graphic->SetPixel(0, 0, PGRGB(data[6], data[6], data[6]));
    // Dividing by a floating-point number keeps the fraction: 185 gives 1.85. This only states how
    // the pixel is encoded; the conversion happens later in LoadFromStream.
    Graphic->SetGamma(data[5] / 100.0);
  }
};

// The list of readers is shared by the whole process and takes over the object. The flag keeps a
// second call from adding the reader twice, and it is set only once adding has succeeded.
void RegisterGammaReader() {
  static bool done = false;
  if (done) return;
  FileFormatReaders->Add(std::make_unique<GammaReader>());
  done = true;
}

}  // namespace

TEST(PixelGraphic, LoadingReencodesOtherGamma) {
  RegisterGammaReader();
  // With gamma 1.0, gray 64 becomes 255 x (64 / 255) to the power of 1 / 1.8, which is 118. The
  // ratio of 1.85 to 1.8 is about 1.03, so that pixel is not touched.
  struct Case { uint8_t Gamma100; uint8_t Gray; int Expected; } cases[] = {
      {100, 64, int(std::lround(255 * std::pow(64 / 255.0, 1.0 / 1.8)))},  // 1.0 -> exponent 1/1.8
      {185, 64, 64},                                                        // within 5 %: left alone
      {180, 200, 200}};
  for (const auto& c : cases) {
    uint8_t bytes[7] = {'P', 'G', 'T', 'S', 'T', c.Gamma100, c.Gray};
    TReadOnlyMemoryStream stream(bytes, 7);
    TPixelGraphic img;
    img.LoadFromStream(&stream);
    EXPECT_EQ(PGRed(img.GetPixel(0, 0)), c.Expected) << int(c.Gamma100);
    // A converted image reports the default gamma. One left alone keeps the value from the file,
    // or the two would no longer match.
    EXPECT_DOUBLE_EQ(img.GetGamma(), c.Gamma100 == 185 ? 1.85 : PGDefaultGamma);
  }
}

TEST(PixelGraphic, UnknownStreamRaisesUnknownFileFormat) {
  const char junk[] = "definitely no image";
  // sizeof includes the closing zero of the text, so the stream has 20 bytes.
  TReadOnlyMemoryStream stream(junk, sizeof junk);
  TPixelGraphic img;
  try {
    img.LoadFromStream(&stream);
    ADD_FAILURE();
  } catch (const EPGUnknownFileFormat& e) {
    EXPECT_EQ(e.Message, "Unknown file format");
  }
}

// ---- library routines ----

TEST(PixelGraphic, LibraryRoutines) {
  // Results run from 0 to 765, the sum of three channels, and not to 255. Unweighted, pure red
  // gives 255; weighted, it gives slightly less than 30 percent of 765.
  EXPECT_EQ(GrayValue(PGRGB(255, 0, 0), true), 228);
  EXPECT_EQ(GrayValue(PGRGB(255, 0, 0), false), 255);
  EXPECT_EQ(GrayValue(PGRGB(255, 255, 255), true), 765);
  struct PowerCase { double Base, Exp, Result; } powers[] = {{0, 0, 1}, {0, 2, 0}, {1, 7, 1}, {4, 0.5, 2}};
  for (const auto& p : powers) EXPECT_NEAR(Power(p.Base, p.Exp), p.Result, 1e-12);
  try {
    // A negative base is refused even with a whole exponent, for which a result would exist.
    Power(-1, 2);
    ADD_FAILURE();
  } catch (const EPixelGraphic& e) {
    EXPECT_EQ(e.Message, "Invalid Argument");
  }
  // Ceil rounds upwards and Floor downwards, so for negative numbers one of them differs from
  // simply cutting off the fraction.
  EXPECT_EQ(Ceil(-1.5), -1);
  EXPECT_EQ(Floor(-1.5), -2);
  EXPECT_EQ(Ceil(2.0), 2);
  RECT r{0, 0, 10, 5};
  EXPECT_TRUE(PtInRect(r, POINT{0, 0}));
  // The right and bottom edges do not belong to the rectangle: x = 10 and y = 5 are already
  // outside.
  EXPECT_FALSE(PtInRect(r, POINT{10, 2}));
  EXPECT_FALSE(PtInRect(r, POINT{2, 5}));
  EXPECT_EQ(Min(3, -2), -2);
  EXPECT_EQ(Max(3, -2), 3);
}

TEST(PixelGraphic, ClampTable) {
  struct Case { int V, Clamped; } cases[] = {{-510, 0}, {-1, 0}, {0, 0}, {128, 128}, {255, 255}, {256, 255}, {510, 255}};
  for (const auto& c : cases) EXPECT_EQ(PGClamp(c.V), c.Clamped) << c.V;
  // Indexes 0 to 1020 make 1021 entries, as many as there are values from -510 to 510, the ends
  // tried above.
  EXPECT_EQ(PGClampTable[0], 0);
  EXPECT_EQ(PGClampTable[1020], 255);
}

TEST(PixelGraphic, LibraryCursorsExist) {
  // A null handle would mean that a cursor could not be loaded.
  for (HCURSOR c : PGCursors) EXPECT_NE(c, nullptr);
}

// ---- clipboard, form streaming, TBitmap, drawing and the canvas ----

namespace {

// A 24-bit DIB section selected into a memory DC, read back pixel by pixel.
class TargetDC {
public:
  TargetDC(int W, int H) : FW(W), FH(H) {
    BITMAPINFO bi{};
    // The negative height puts the top row first in memory, so At can count rows from the start.
    // TPixelGraphic stores its rows the other way round.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), W, -H, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    FBitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    FBits = static_cast<uint8_t*>(bits);
    FDC = CreateCompatibleDC(nullptr);
    // The previous bitmap is kept because it has to be selected back before the context is
    // deleted.
    FOld = SelectObject(FDC, FBitmap);
    // The fill marks pixels that nothing has drawn on. Rows are padded to four bytes, as in At: a
    // width of 2 gives 6 bytes, rounded up to 8.
    std::memset(FBits, 0x55, size_t((W * 3 + 3) & ~3) * size_t(H));
  }
  ~TargetDC() {
    // The order matters: GDI does not delete a bitmap that is still selected into a device
    // context.
    SelectObject(FDC, FOld);
    DeleteDC(FDC);
    DeleteObject(FBitmap);
  }
  HDC DC() const { return FDC; }
  TRGB At(int X, int Y) {
    // GDI may hold drawing calls back in a batch. They have to be carried out before the memory is
    // read directly.
    GdiFlush();
    const uint8_t* p = FBits + size_t((FW * 3 + 3) & ~3) * size_t(Y) + size_t(X) * 3;
    // The bytes lie in memory as blue, green, red, so they are swapped for the colour value.
    return PGRGB(p[2], p[1], p[0]);
  }

private:
  int FW, FH;
  HBITMAP FBitmap;
  uint8_t* FBits;
  HDC FDC;
  HGDIOBJ FOld;
};

// A load that succeeds gives a text of its own, so a missing exception appears as a plain
// difference between strings. Exceptions of other classes pass through.
std::string ClipboardText(const std::function<void()>& Load) {
  try {
    Load();
  } catch (const EPGUnknownClipboardFormat& e) {
    return e.Message;
  }
  return "(loaded)";
}

}  // namespace

TEST(PixelGraphic, ClipboardDibRoundTrip) {
  for (TPGBitCount code : {bc1Bit, bc4Bit, bc8Bit, bc24Bit}) {
    auto img = PatternImage(7, 3, code);
    uint16_t format = 0;
    HANDLE data = nullptr;
    // Starts with a value that is not null, so the check below proves that the call sets it.
    HPALETTE palette = reinterpret_cast<HPALETTE>(1);
    img->SaveToClipboardFormat(format, data, palette);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(format, CF_DIB);
    EXPECT_EQ(palette, nullptr);
    // The block holds no file header and is therefore smaller than the streamed form. GlobalSize
    // may be larger than what was asked for, so this is a lower limit.
    EXPECT_GE(int64_t(GlobalSize(data)), img->DIBStreamSize() - 18);
    TPixelGraphic back;
    // Starts from another gamma to show that loading from the clipboard sets the default again.
    back.SetGamma(1.0);
    back.LoadFromClipboardFormat(format, data, nullptr);
    // The block was never given to the clipboard and loading does not take it over, so the test
    // frees it. The image is compared afterwards and must have its own copy.
    GlobalFree(data);
    EXPECT_EQ(back.GetBitCount(), code);
    EXPECT_EQ(Pixels(&back), Pixels(img.get()));
    EXPECT_DOUBLE_EQ(back.GetGamma(), PGDefaultGamma);
  }
}

// A CF_BITMAP handle is a GDI bitmap, not a memory block: its pixels come through GDI.
TEST(PixelGraphic, ClipboardBitmapHandleIsConverted) {
  // Each value is 0x00RRGGBB, so the pixels are red, green, blue and white.
  const uint32_t pixels[2 * 2] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};  // top row first
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, pixels);
  ASSERT_NE(bitmap, nullptr);
  TPixelGraphic img;
  img.LoadFromClipboardFormat(CF_BITMAP, bitmap, nullptr);
  // The bitmap is deleted before any pixel is checked, so the image cannot depend on it.
  DeleteObject(bitmap);
  ASSERT_EQ(img.GetWidth(), 2);
  ASSERT_EQ(img.GetHeight(), 2);
  // The bitmap has 32 bits per pixel, for which the image has no format of its own here, so it
  // becomes 24-bit.
  EXPECT_EQ(img.GetBitCount(), bc24Bit);
  EXPECT_EQ(img.GetPixelColor(0, 0), PGRGB(255, 0, 0));
  EXPECT_EQ(img.GetPixelColor(1, 0), PGRGB(0, 255, 0));
  EXPECT_EQ(img.GetPixelColor(0, 1), PGRGB(0, 0, 255));
  EXPECT_EQ(img.GetPixelColor(1, 1), PGRGB(255, 255, 255));

  const uint8_t mono[2 * 2] = {0x80, 0, 0x40, 0};  // rows of 16 bits: pixel 0 set, then pixel 1
  HBITMAP bw = CreateBitmap(2, 2, 1, 1, mono);
  TPixelGraphic one;
  one.LoadFromClipboardFormat(CF_BITMAP, bw, nullptr);
  DeleteObject(bw);
  // A monochrome bitmap keeps one bit per pixel; set bits come out white and clear ones black.
  EXPECT_EQ(one.GetBitCount(), bc1Bit);
  EXPECT_EQ(one.GetPixelColor(0, 0), PGRGB(255, 255, 255));
  EXPECT_EQ(one.GetPixelColor(1, 0), 0u);
  EXPECT_EQ(one.GetPixelColor(1, 1), PGRGB(255, 255, 255));
}

TEST(PixelGraphic, ClipboardRefusesOtherFormatsAndBadHandles) {
  TPixelGraphic img;
  const std::string text = "Unknown clipboard format";
  // One real memory block serves three cases: offered as text, as a bitmap handle, and as a DIB.
  // Its 16 bytes are fewer than the 40 of a BITMAPINFOHEADER.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
  EXPECT_EQ(ClipboardText([&] { img.LoadFromClipboardFormat(CF_TEXT, block, nullptr); }), text);
  EXPECT_EQ(ClipboardText([&] { img.LoadFromClipboardFormat(CF_DIB, nullptr, nullptr); }), text);
  EXPECT_EQ(ClipboardText([&] { img.LoadFromClipboardFormat(CF_BITMAP, nullptr, nullptr); }), text);
  // A memory block handed over as a bitmap is no bitmap.
  EXPECT_EQ(ClipboardText([&] { img.LoadFromClipboardFormat(CF_BITMAP, block, nullptr); }), text);
  // A block too small for its header is a truncated DIB.
  EXPECT_THROW(img.LoadFromClipboardFormat(CF_DIB, block, nullptr), EPGBMPFileFormatReader);
  // A failed load does not free the handle it was given, so the block is still ours to free.
  GlobalFree(block);
}

TEST(PixelGraphic, FormStreamingRoundTrip) {
  auto img = PatternImage(5, 4, bc8Bit);
  TMemoryStream stream;
  // Bytes before and after the image show that writing starts at the current position and that
  // reading stops exactly at the end of the image.
  stream.WriteBuffer("head", 4);
  img->WriteData(&stream);
  const int64_t end = stream.GetPosition();
  EXPECT_EQ(end, stream.GetSize());
  stream.WriteBuffer("tail", 4);
  stream.SetPosition(4);
  int32_t length = 0;
  stream.ReadBuffer(&length, 4);
  // The length comes first and does not count itself: from the end position, 4 bytes go for the
  // head and 4 for the length field.
  EXPECT_EQ(length, end - 8);
  // Goes back to the length field, since ReadData reads it itself.
  stream.SetPosition(4);
  TPixelGraphic back;
  back.ReadData(&stream);
  EXPECT_EQ(stream.GetPosition(), end);
  EXPECT_EQ(Pixels(&back), Pixels(img.get()));
  EXPECT_EQ(back.GetPaletteEntry(7), img->GetPaletteEntry(7));
}

TEST(PixelGraphic, BitmapRoundTrip) {
  auto img = PatternImage(6, 3, bc24Bit);
  TBitmap bitmap;
  img->AssignToBitmap(&bitmap);
  EXPECT_EQ(bitmap.GetWidth(), 6);
  EXPECT_EQ(bitmap.GetHeight(), 3);
  TPixelGraphic back;
  // Another gamma beforehand shows that taking over a bitmap sets the default value.
  back.SetGamma(1.0);
  back.AssignFromBitmap(&bitmap);
  EXPECT_EQ(Pixels(&back), Pixels(img.get()));
  EXPECT_DOUBLE_EQ(back.GetGamma(), PGDefaultGamma);
}

// Both drawing paths stretch the picture into the rectangle: one StretchDIBits call, or (with
// PGNoStretchDIBits) a blit from the image's own canvas, whose handle is let go afterwards.
TEST(PixelGraphic, DrawToDCStretchesThePicture) {
  TPixelGraphic img;
  img.SetSize(2, 1, bc4Bit);
  img.ConvertToPalette(pSys16);
  img.SetPixel(0, 0, 9);   // red
  img.SetPixel(1, 0, 12);  // blue
  for (bool noStretchDIBits : {false, true}) {
    SCOPED_TRACE(noStretchDIBits);
    PGNoStretchDIBits = noStretchDIBits;
    // Two pixels on an area of 4 x 2 make blocks of 2 x 2: columns 0 and 1 are red, columns 2 and
    // 3 blue.
    TargetDC target(4, 2);
    img.DrawToDC(target.DC(), RECT{0, 0, 4, 2}, false, SRCCOPY);
    // The switch is global, so it is reset right after drawing, before the checks, and does not
    // affect other tests.
    PGNoStretchDIBits = false;
    EXPECT_EQ(target.At(0, 0), PGRGB(255, 0, 0));
    EXPECT_EQ(target.At(1, 1), PGRGB(255, 0, 0));
    EXPECT_EQ(target.At(2, 0), PGRGB(0, 0, 255));
    EXPECT_EQ(target.At(3, 1), PGRGB(0, 0, 255));
    EXPECT_FALSE(img.GetCanvas()->HandleAllocated());
  }
  TPixelGraphic empty;
  TargetDC untouched(2, 2);
  // An empty image has nothing to stretch and draws nothing, so the fill of the target stays.
  empty.DrawToDC(untouched.DC(), RECT{0, 0, 2, 2}, false, SRCCOPY);
  EXPECT_EQ(untouched.At(0, 0), PGRGB(0x55, 0x55, 0x55));
}

// What GDI draws through the canvas is in the pixels the CPU reads next, palette images included
// (the canvas gives the section the image's colour table).
TEST(PixelGraphic, CanvasDrawingReachesThePixels) {
  for (TPGBitCount code : {bc4Bit, bc24Bit}) {
    SCOPED_TRACE(int(code));
    TPixelGraphic img;
    img.SetSize(8, 8, code);
    if (code != bc24Bit) img.ConvertToPalette(pSys16);
    TCanvas* canvas = img.GetCanvas();
    canvas->GetBrush()->SetColor(clRed);
    // Right and bottom are exclusive, so columns and rows 2 to 4 are filled: pixel 4, 4 is the
    // last one inside and 6, 6 lies outside.
    canvas->FillRect(RECT{2, 2, 5, 5});
    // The canvas still holds its device context here, so the drawing must reach the pixel memory
    // without waiting for a release.
    EXPECT_EQ(img.GetPixelColor(3, 3), PGRGB(255, 0, 0));
    EXPECT_EQ(img.GetPixelColor(6, 6), 0u);
    // Letting go of the device context keeps the drawing.
    img.ReleaseCanvasHandle();
    EXPECT_FALSE(canvas->HandleAllocated());
    EXPECT_EQ(img.GetPixelColor(4, 4), PGRGB(255, 0, 0));
  }
}
