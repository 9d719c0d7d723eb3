// Colour quantisation and the resampling copies: palettes chosen, kernels, clipping and hostile
// rectangles.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "imaging/PGraphic.h"

namespace {

// Checks palette choice and the copying and stretching of images by building small pictures in
// memory and comparing the results. Quantising tests fill a source, pass a palette-type target to
// QuantizeColors with the wanted count, and read the palette back. Where the order of chosen
// colours is not part of the contract they compare sets or sums. Resampling tests give the
// destination its size and stretch mode first, because CopyFrom fits the source to the size the
// destination already has. Expected pixels are worked out by hand or recomputed from the source
// with the same whole-number rounding.
std::unique_ptr<TPixelGraphic> Image(int w, int h, TPGBitCount bc = bc24Bit) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(w, h, bc);
  return g;
}

// A smooth two-way gradient with noise: thousands of distinct colours, like a photograph.
std::unique_ptr<TPixelGraphic> Photo(int w, int h) {
  auto g = Image(w, h);
  // A fixed seed repeats the same picture on each run, so a failure can be reproduced.
  std::mt19937 rng(11);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g->SetPixel(x, y, PGRGB(x * 255 / w + int(rng() % 9), y * 255 / h, (x + y) * 127 / (w + h) + int(rng() % 17)));
  return g;
}

std::vector<TRGB> Entries(TPixelGraphic* g) {
  return std::vector<TRGB>(g->GetPaletteEntries(), g->GetPaletteEntries() + g->GetPaletteCount());
}

// ---- QuantizeColors --------------------------------------------------------------------------

TEST(Quantize, PhotoWithSystemColorsGives236ThenThe16) {
  auto src = Photo(120, 90);
  auto target = Image(1, 1, bc8Bit);
  // The system colours take their room out of the requested count: 252 - 16 = 236 entries are left
  // for the photo, and the system block starts at index 236. The distinct-colour check asks for
  // just over 200, which leaves room for some chosen entries to coincide.
  QuantizeColors(target.get(), src.get(), 252, true);
  ASSERT_EQ(target->GetPaletteCount(), 252);
  const std::vector<TRGB> e = Entries(target.get());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(e[size_t(236 + i)], PGSys16Colors[i]) << i;
  EXPECT_GT(std::set<TRGB>(e.begin(), e.begin() + 236).size(), 200u);
}

TEST(Quantize, ThreeColorsGiveThreeEntries) {
  auto src = Image(3, 2);
  const TRGB colors[] = {PGRGB(250, 10, 10), PGRGB(10, 250, 10), PGRGB(20, 20, 240)};
  for (int i = 0; i < 6; ++i) src->SetPixel(i % 3, i / 3, colors[i % 3]);
  auto target = Image(1, 1, bc8Bit);
  // Sixteen entries are allowed but three colours exist, so the palette must shrink to three
  // instead of being padded.
  QuantizeColors(target.get(), src.get(), 16, false);
  ASSERT_EQ(target->GetPaletteCount(), 3);
  // Each entry is the centre of the colour's histogram cell.
  std::set<TRGB> got(target->GetPaletteEntries(), target->GetPaletteEntries() + 3);
  // Red and blue cells are 8 wide and green cells 4 wide. Red 250 lies in 248..255 and becomes
  // 252, blue 10 lies in 8..15 and becomes 12, and green 10 lies in 8..11 and stays 10.
  EXPECT_EQ(got, (std::set<TRGB>{PGRGB(252, 10, 12), PGRGB(12, 250, 12), PGRGB(20, 22, 244)}));
}

TEST(Quantize, SixteenWithSystemColorsIsTheSystemPalette) {
  auto src = Photo(20, 20);
  auto target = Image(1, 1, bc4Bit);
  // The 16 system colours use up the whole count, so nothing from the photo may get in and their
  // order must be kept.
  QuantizeColors(target.get(), src.get(), 16, true);
  EXPECT_EQ(Entries(target.get()), std::vector<TRGB>(PGSys16Colors, PGSys16Colors + 16));
}

TEST(Quantize, EmptySourceGivesSystemColors) {
  TPixelGraphic empty;
  auto target = Image(1, 1, bc8Bit);
  // With no pixels to count, the palette falls back to the first 8 system colours even though the
  // flag for them is false.
  QuantizeColors(target.get(), &empty, 8, false);
  EXPECT_EQ(Entries(target.get()), std::vector<TRGB>(PGSys16Colors, PGSys16Colors + 8));
}

TEST(Quantize, PaletteSourceKeepsItsUsedColors) {
  auto src = Image(4, 4, bc8Bit);
  src->ConvertToPalette(pSpecial216);
  const int used[] = {0, 43, 100, 215};
  // Four of the 216 entries appear in pixels. The other 212 must not reach the target, and the
  // four must arrive exactly, not moved to a cell centre as in the true-colour case.
  for (int i = 0; i < 16; ++i) src->SetPixel(i % 4, i / 4, uint32_t(used[i % 4]));
  auto target = Image(1, 1, bc8Bit);
  QuantizeColors(target.get(), src.get(), 236, false);
  std::set<TRGB> want;
  for (int u : used) want.insert(src->GetPaletteEntry(u));
  EXPECT_EQ(std::set<TRGB>(target->GetPaletteEntries(), target->GetPaletteEntries() + target->GetPaletteCount()), want);
}

// Reducing an image's own palette works on the colours it had, not on an emptied palette.
TEST(Quantize, PaletteOfItsOwnSource) {
  auto g = Image(4, 1, bc8Bit);
  g->SetPaletteCount(4);
  const TRGB colors[] = {PGRGB(250, 0, 0), PGRGB(255, 0, 0), PGRGB(0, 0, 250), PGRGB(0, 0, 255)};
  for (int i = 0; i < 4; ++i) {
    g->SetPaletteEntry(i, colors[i]);
    g->SetPixel(i, 0, uint32_t(i));
  }
  // The two reds and the two blues should each merge into their mean: (250 + 255) / 2 = 252 in
  // whole numbers. Adding both entries makes the check independent of which one comes first, since
  // the other entry contributes 0.
  QuantizeColors(g.get(), g.get(), 2, false);
  ASSERT_EQ(g->GetPaletteCount(), 2);
  EXPECT_EQ(PGRed(g->GetPaletteEntry(0)) + PGRed(g->GetPaletteEntry(1)), 252);
  EXPECT_EQ(PGBlue(g->GetPaletteEntry(0)) + PGBlue(g->GetPaletteEntry(1)), 252);
}

// A node that branched when its second child was made must be reducible too, or 256 grays
// asked for two colours fold into a single gray.
TEST(Quantize, OctreeGrayRampToTwoColorsKeepsTwo) {
  auto src = Image(256, 1, bc8Bit);
  src->ConvertToPalette(pGray256);
  // Each gray is used once, so neither half of the ramp outweighs the other. A split in the middle
  // gives means near 63 and 191, well inside the limits of 100 and 155, while a single merged gray
  // would lie near 127. The checks also fix the order: dark entry first.
  for (int x = 0; x < 256; ++x) src->SetPixel(x, 0, uint32_t(x));
  auto target = Image(1, 1, bc1Bit);
  QuantizeColors(target.get(), src.get(), 2, false);
  ASSERT_EQ(target->GetPaletteCount(), 2);
  const TRGB a = target->GetPaletteEntry(0), b = target->GetPaletteEntry(1);
  EXPECT_LT(PGGreen(a), 100);
  EXPECT_GT(PGGreen(b), 155);
}

TEST(Quantize, OctreeReducesManyColorsToCount) {
  auto src = Image(16, 16, bc8Bit);
  src->SetPaletteCount(256);
  std::mt19937 rng(5);
  // The mask keeps the three colour bytes and clears the top one.
  for (int i = 0; i < 256; ++i) src->SetPaletteEntry(i, rng() & 0xFFFFFF);
  for (int i = 0; i < 256; ++i) src->SetPixel(i % 16, i / 16, uint32_t(i));
  auto target = Image(1, 1, bc4Bit);
  QuantizeColors(target.get(), src.get(), 16, false);
  // Folding an octree node replaces up to eight leaves with one, so a step can drop the count by
  // seven, for example from 17 to 10. The result may therefore fall short of 16 but must not
  // exceed it.
  EXPECT_GE(target->GetPaletteCount(), 8);
  EXPECT_LE(target->GetPaletteCount(), 16);
}

// ---- resampling ------------------------------------------------------------------------------

TEST(Quantize, HalvingAlternatingColumnsGivesGray) {
  auto src = Image(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) src->SetPixel(x, y, x % 2 ? PGRGB(255, 255, 255) : 0);
  auto dest = Image(4, 2);
  dest->SetStretchMode(smPrecise);
  dest->CopyFrom(src.get());
  // Each pair holds 0 and 255, and 255 / 2 is cut to 127, not rounded up to 128. The row pass then
  // averages equal values and changes nothing.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dest->GetPixelColor(x, y), PGRGB(127, 127, 127));
}

TEST(Quantize, HalvingAveragesBlocksOrTakesEverySecondPixel) {
  auto src = Photo(10, 6);
  for (TStretchMode mode : {smPrecise, smFast}) {
    auto dest = Image(5, 3);
    dest->SetStretchMode(mode);
    dest->CopyFrom(src.get());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        if (mode == smFast) {
          EXPECT_EQ(dest->GetPixelColor(x, y), src->GetPixelColor(2 * x, 2 * y));
          continue;
        }
        // Columns first (whole values), then rows.
        int want[3];
        // Rounding down after each pass matters. A block with 1, 0 above 1, 2 gives 0 and 1 for
        // its rows and then 0, whereas dividing the total of 4 by 4 would give 1.
        for (int c = 0; c < 3; ++c) {
          auto ch = [&](int sx, int sy) { return int(src->GetPixelColor(sx, sy) >> (8 * c) & 0xFF); };
          const int top = (ch(2 * x, 2 * y) + ch(2 * x + 1, 2 * y)) / 2;
          const int bottom = (ch(2 * x, 2 * y + 1) + ch(2 * x + 1, 2 * y + 1)) / 2;
          want[c] = (top + bottom) / 2;
        }
        EXPECT_EQ(dest->GetPixelColor(x, y), PGRGB(want[0], want[1], want[2]));
      }
  }
}

TEST(Quantize, EnlargingInterpolatesOrRepeats) {
  auto src = Image(2, 1);
  // Pixel 0 is left as created, which the expected values take to be black.
  src->SetPixel(1, 0, PGRGB(200, 200, 200));
  const struct {
    TStretchMode mode;
    int want[4];
  } cases[] = {{smPrecise, {0, 50, 150, 200}}, {smMedium, {0, 0, 200, 200}}, {smFast, {0, 0, 200, 200}}};
  for (const auto& c : cases) {
    auto dest = Image(4, 1);
    dest->SetStretchMode(c.mode);
    dest->CopyFrom(src.get());
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PGRed(dest->GetPixelColor(x, 0)), c.want[x]) << int(c.mode) << " " << x;
  }
}

TEST(Quantize, MediumReductionInterpolatesBetweenTwoSamples) {
  auto src = Image(4, 1);
  const int v[] = {0, 100, 200, 40};
  for (int x = 0; x < 4; ++x) src->SetPixel(x, 0, PGRGB(v[x], 0, 0));
  auto dest = Image(2, 1);
  dest->SetStretchMode(smMedium);
  dest->CopyFrom(src.get());
  // Output centre 0 falls halfway between samples 0 and 100, giving 50. Centre 1 falls between 200
  // and 40, giving 120.
  EXPECT_EQ(PGRed(dest->GetPixelColor(0, 0)), 50);
  EXPECT_EQ(PGRed(dest->GetPixelColor(1, 0)), 120);
}

TEST(Quantize, EmptyOrHugeRectanglesNeitherDivideByZeroNorOverflow) {
  auto src = Photo(7, 5);
  auto dot = Image(1, 1);
  dot->SetPixel(0, 0, PGRGB(1, 2, 3));
  for (TStretchMode mode : {smFast, smMedium, smPrecise}) {
    auto dest = Image(6, 4);
    const TRGB before = dest->GetPixelColor(0, 0);
    dest->SetStretchMode(mode);
    // The arguments are target position, source, source position, source size, then target size.
    // These three calls have a zero source width, source height and target width, and each must
    // leave the target as it was.
    dest->StretchFrom(0, 0, src.get(), 0, 0, 0, 5, 6, 4);
    dest->StretchFrom(0, 0, src.get(), 0, 0, 7, 0, 6, 4);
    dest->StretchFrom(0, 0, src.get(), 0, 0, 7, 5, 0, 4);
    EXPECT_EQ(dest->GetPixelColor(0, 0), before);
    // The rectangles reach far outside both images, so scaling and clipping must not overflow an
    // int. No pixel is checked for these two calls; they have to return.
    dest->StretchFrom(0, 0, src.get(), INT_MIN / 2, INT_MIN / 2, INT_MAX, INT_MAX, 6, 4);
    dest->StretchFrom(INT_MIN / 2, INT_MIN / 2, src.get(), 0, 0, 7, 5, INT_MAX, INT_MAX);
    // One source pixel spread over everything shows that pixel.
    dest->StretchFrom(-3, -3, dot.get(), 0, 0, 1, 1, INT_MAX, INT_MAX);
    EXPECT_EQ(dest->GetPixelColor(5, 3), PGRGB(1, 2, 3)) << int(mode);
    dest->StretchFrom(INT_MAX - 2, INT_MAX - 2, src.get(), 0, 0, 7, 5, INT_MAX, INT_MAX);
  }
}

TEST(Quantize, CopyRectOnlyWritesWhereTheSourceIs) {
  auto src = Image(3, 3);
  for (int i = 0; i < 9; ++i) src->SetPixel(i % 3, i / 3, PGRGB(10 * i + 10, 0, 0));
  auto dest = Image(4, 4);
  dest->SetBackGroundColor(PGRGB(0, 0, 9));
  dest->Clear();
  // Target pixel (x, y) takes source pixel (x - 1, y + 1), so (2, 0) gets source (1, 1), red 50.
  // Clipping leaves columns 2 and 3 of rows 0 and 1; elsewhere the background must survive.
  dest->CopyRectFrom(2, -1, src.get(), 1, 0, 5, 5);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int sx = x - 1, sy = y + 1;
      const TRGB want = x >= 2 && sx < 3 && sy < 3 ? src->GetPixelColor(sx, sy) : PGRGB(0, 0, 9);
      EXPECT_EQ(dest->GetPixelColor(x, y), want) << x << "," << y;
    }
}

TEST(Quantize, StretchFromItselfReadsTheOriginal) {
  auto g = Photo(8, 8);
  auto copy = Image(8, 8);
  copy->Assign(g.get());
  auto want = Image(8, 8);
  want->Assign(g.get());
  want->StretchFrom(0, 0, copy.get(), 0, 0, 8, 8, 4, 4);
  // Source and target areas overlap, so reading in place would pick up pixels already written. The
  // result must match the stretch made from a separate copy.
  g->StretchFrom(0, 0, g.get(), 0, 0, 8, 8, 4, 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(g->GetPixelColor(x, y), want->GetPixelColor(x, y));
}

TEST(Quantize, PaletteSourcesAndTargetsConvertColors) {
  auto src = Image(4, 2, bc4Bit);
  src->ConvertToPalette(pSys16);
  for (int x = 0; x < 4; ++x) src->SetPixel(x, 0, 9), src->SetPixel(x, 1, 12);  // red over blue
  auto dest = Image(2, 1);
  dest->CopyFrom(src.get());
  // Averaging has to work on colours: red and blue give 127 in each channel. Averaging the indices
  // 9 and 12 would select an unrelated entry.
  EXPECT_EQ(dest->GetPixelColor(0, 0), PGRGB(127, 0, 127));
  auto pal = Image(4, 2, bc8Bit);
  pal->ConvertToPalette(pSpecial216);
  pal->SetDither(false);
  pal->CopyFrom(src.get());
  EXPECT_EQ(pal->GetPixelColor(3, 0), PGRGB(255, 0, 0));
  EXPECT_EQ(pal->GetPixelColor(3, 1), PGRGB(0, 0, 255));
}

TEST(Quantize, DitheredGrayToBlackWhiteMixesBoth) {
  auto src = Image(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) src->SetPixel(x, y, PGRGB(128, 128, 128));
  auto dest = Image(32, 32, bc1Bit);
  dest->ConvertToPalette(pBlackWhite);
  dest->CopyFrom(src.get());
  int white = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) white += int(dest->GetPixel(x, y));
  // Gray 128 is about half of 255, so roughly 514 of the 1024 pixels should be white. GetPixel
  // returns the index, 0 or 1, so the sum counts white ones. The limits are 409 and 614.
  EXPECT_GT(white, 1024 * 4 / 10);
  EXPECT_LT(white, 1024 * 6 / 10);
}

TEST(Quantize, ProgressPerRowAndAbortStops) {
  auto src = Photo(40, 40);
  auto dest = Image(20, 20);
  int starts = 0, ends = 0, rows = 0, lastMax = -1;
  dest->OnProgressStart = [&](TObject*) { ++starts; };
  dest->OnProgressEnd = [&](TObject*) { ++ends; };
  dest->OnProgress = [&](TObject*, int, int max, bool& abort) {
    lastMax = max;
    // The fifth call asks to stop, so 5 of the 20 rows are reported. The maximum is the last row's
    // index, 19, and the end event must still fire once after an abort.
    abort = ++rows == 5;
  };
  dest->CopyFrom(src.get());
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(lastMax, 19);
  EXPECT_EQ(dest->GetPixelColor(0, 10), 0u);  // rows after the abort stay untouched
}

}  // namespace
