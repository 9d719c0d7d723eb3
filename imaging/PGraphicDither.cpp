// Error diffusion toward an image's palette (Floyd-Steinberg weights, serpentine rows) with a
// limit on the error carried, so fixed palettes do not smear colours across flat areas.
#include <algorithm>
#include <utility>

#include "imaging/PGraphic.h"

namespace {

// Gives the largest error worth carrying for each kind of palette. BuildDitherLimits uses it only
// in automatic mode, where the soft curve is always on.
int AutoLimit(TPaletteIdent Ident) {
  switch (Ident) {
    case pBlackWhite: return 255;
    case pSysGray4:
    case pSys16:
    case pGray4: return 128;
    case pGray236: return 3;
    case pGray256: return 2;
    case pSpecial125:
    case pSpecial252: return 104;
    case pSpecial216: return 86;
    default: return 32;
  }
}

// Accumulated error (sixteenths) to a whole step, halves away from zero, within -255..255.
inline int ErrorStep(int Sum) {
  // The sign is split off because integer division truncates toward zero: -24 becomes -(32 / 16) =
  // -2, and 7 becomes 0.
  int e = Sum >= 0 ? (Sum + 8) / 16 : -((-Sum + 8) / 16);
  return std::clamp(e, -255, 255);
}

}  // namespace

void TPixelGraphic::BuildDitherLimits() {
  int limit = FDitherErrorLimit;
  bool soft = FDitherErrorLimitSoft;
  if (FDitherErrorLimitAuto) {
    limit = AutoLimit(FPaletteIdent);
    soft = true;
  }
  // Slot 255 + e holds the limited value of error e, so the range matches the clamp in ErrorStep
  // exactly.
  FDitherLimits.assign(511, 0);
  for (int e = 0; e <= 255; ++e) {
    int v = e;
    if (limit != 255 && e >= limit) v = limit;
    // The soft curve halves the slope around the limit. With limit 128, errors 64 to 192 map to 64
    // to 128, meeting the straight part below and the flat part above without a jump.
    if (soft && e >= limit / 2 && e <= 3 * limit / 2 && e < 255) v = e / 2 + limit / 4;
    FDitherLimits[size_t(255 + e)] = v;
    FDitherLimits[size_t(255 - e)] = -v;
  }
}

bool TPixelGraphic::DitherBegin() {
  if (!FDither || FBitCountNum == bc24Bit || !FBits) return false;
  // One spare pixel at each end lets DitherPixel spread error past the first and last column
  // without bounds tests. Width 100 gives 102 * 3 = 306 ints.
  const size_t row = PGCheckedSize(int64_t(FWidth) + 2, 3 * int64_t(sizeof(int))) / sizeof(int);
  FErrorRowCur.assign(row, 0);
  FErrorRowNext.assign(row, 0);
  FIsGray = std::all_of(FPaletteEntries.begin(), FPaletteEntries.end(), [](TRGB c) {
    return PGRed(c) == PGGreen(c) && PGGreen(c) == PGBlue(c);
  });
  BuildDitherLimits();
  return true;
}

void TPixelGraphic::DitherRow(int Y) {
  // What the previous row pushed down becomes the current error, so rows must be visited in
  // sequence, with this call before the first pixel of each.
  std::swap(FErrorRowCur, FErrorRowNext);
  std::fill(FErrorRowNext.begin(), FErrorRowNext.end(), 0);
  // Pixels must then be fed in this direction, or the 7/16 share lands on a pixel already written.
  FDitherLeftToRight = (Y & 1) == 0;
}

void TPixelGraphic::DitherPixel(int X, int Y, TRGB Color) {
  if (X < 0 || X >= FWidth || FErrorRowCur.empty()) return;
  const int dir = FDitherLeftToRight ? 3 : -3;
  int* cur = FErrorRowCur.data() + (X + 1) * 3;
  int* next = FErrorRowNext.data() + (X + 1) * 3;
  const int* limits = FDitherLimits.data() + 255;
  int want[3] = {0, 0, 0}, diff[3] = {0, 0, 0};
  int channels = 3;
  if (FIsGray) {
    channels = 1;
    want[0] = PGClamp(GrayValue(Color, FRGBWeighting) / 3 + limits[ErrorStep(cur[0])]);
  } else {
    want[0] = PGClamp(PGRed(Color) + limits[ErrorStep(cur[0])]);
    want[1] = PGClamp(PGGreen(Color) + limits[ErrorStep(cur[1])]);
    want[2] = PGClamp(PGBlue(Color) + limits[ErrorStep(cur[2])]);
  }
  TRGB wanted = FIsGray ? PGRGB(want[0], want[0], want[0]) : PGRGB(want[0], want[1], want[2]);
  uint32_t index = NearestIndexOf(wanted);
  TRGB got = index < FPaletteEntries.size() ? FPaletteEntries[index] : 0;
  if (FIsGray) {
    // The palette is all gray here, so any one channel stands for the entry.
    diff[0] = want[0] - PGGreen(got);
  } else {
    diff[0] = want[0] - PGRed(got);
    diff[1] = want[1] - PGGreen(got);
    diff[2] = want[2] - PGBlue(got);
  }
  // Shares stay in sixteenths until ErrorStep divides them, so nothing is lost to rounding here. A
  // difference of 100 adds 700, 300, 500 and 100, and the next pixel reads 700 as 44.
  for (int c = 0; c < channels; ++c) {
    cur[dir + c] += 7 * diff[c];
    next[-dir + c] += 3 * diff[c];
    next[c] += 5 * diff[c];
    next[dir + c] += diff[c];
  }
  SetPixel(X, Y, index);
}

void TPixelGraphic::DitherEnd() {
  // Assigning new vectors gives the memory back, and the empty row makes a later DitherPixel
  // return at once.
  FErrorRowCur = std::vector<int>();
  FErrorRowNext = std::vector<int>();
  FDitherLimits = std::vector<int>();
}

void TPixelGraphic::WriteColor(int X, int Y, TRGB Color, bool Dithering) {
  if (Dithering) DitherPixel(X, Y, Color);
  else SetPixelColor(X, Y, Color);
}
