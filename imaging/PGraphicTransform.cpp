// Rotation, mirroring and point filters of TPixelGraphic.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/PGCodecGlue.h"
#include "imaging/PGraphic.h"

namespace {

// Raw pixel values can be copied when both images read them as the same colours.
bool SamePixelFormat(TPixelGraphic* A, TPixelGraphic* B) {
  if (A->GetBitCount() != B->GetBitCount()) return false;
  if (A->GetBitCount() == bc24Bit) return true;
  // The counts are compared first because std::equal reads as many entries from B as A has.
  return A->GetPaletteCount() == B->GetPaletteCount() &&
         std::equal(A->GetPaletteEntries(), A->GetPaletteEntries() + A->GetPaletteCount(),
                    B->GetPaletteEntries());
}

// Pairs BeginUpdate with EndUpdate on every way out, exceptions included. Copying is deleted, as a
// copy would end the same update twice.
class TUpdateScope {
public:
  explicit TUpdateScope(TPixelGraphic* Image) : FImage(Image) { FImage->BeginUpdate(); }
  ~TUpdateScope() { FImage->EndUpdate(); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
  TPixelGraphic* FImage;
};

constexpr double kRightAngleTolerance = 0.01;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// The nearest multiple of 90 when Angle lies within the tolerance of it.
bool NearRightAngle(double Angle, double& Rounded) {
  // The result can be 360 or, for negative angles, below 0: 359.995 gives 360. Callers must reduce
  // the quarter count themselves.
  Rounded = std::round(Angle / 90.0) * 90.0;
  return std::fabs(Angle - Rounded) <= kRightAngleTolerance;
}

// A source about to be read while this image is rewritten must be a copy.
std::unique_ptr<TPixelGraphic> DetachedSource(TPixelGraphic* Target, TPixelGraphic*& Source) {
  // Returns the owner of the copy and redirects Source to it; the caller must keep the result
  // alive as long as it reads Source. Null means that Source was a different image and is used
  // directly.
  if (Source != Target) return nullptr;
  auto copy = std::make_unique<TPixelGraphic>();
  copy->Assign(Source);
  Source = copy.get();
  return copy;
}

}  // namespace

void TPixelGraphic::CopyFrom(TPixelGraphic* Source) {
  if (!Source) return;
  StretchFrom(0, 0, Source, 0, 0, Source->GetWidth(), Source->GetHeight(), FWidth, FHeight);
}

// ---- rotation ----

void TPixelGraphic::Rotate(bool ResizeToFit, TPixelGraphic* Source, double Angle) {
  if (!Source) return;
  if (!std::isfinite(Angle)) throw EPixelGraphic(GetPGMessage1(pgmInvalidValue, "Angle"));
  auto keep = DetachedSource(this, Source);
  TUpdateScope update(this);
  // Keeps the present size: the source is turned about the centre, and target pixels it does not
  // reach keep their colour.
  if (!ResizeToFit) {
    TransformFrom(Source, Angle);
    return;
  }
  // Into 0..360 at once: a huge angle must not loop for ages.
  Angle = std::fmod(Angle, 360.0);
  if (Angle < 0) Angle += 360.0;
  double rounded;
  if (NearRightAngle(Angle, rounded)) {
    // The remainder turns 360, from an angle just below it, into quarter 0.
    RotateExact(Source, int(rounded / 90.0) % 4);
    return;
  }
  double rad = Angle * kDegree, c = std::cos(rad), s = std::sin(rad);
  double w = Source->GetWidth(), h = Source->GetHeight();
  // The corners (0, 0), (w, 0), (0, h) and (w, h) after the turn; the new size is the box around
  // them. A 100 x 50 source at 30 degrees spans x from -25 to 86.6 and y from 0 to 93.3, which
  // gives 112 x 94.
  double xs[4] = {0, c * w, -s * h, c * w - s * h};
  double ys[4] = {0, s * w, c * h, s * w + c * h};
  int width = Ceil(*std::max_element(xs, xs + 4)) - Floor(*std::min_element(xs, xs + 4));
  int height = Ceil(*std::max_element(ys, ys + 4)) - Floor(*std::min_element(ys, ys + 4));
  SetSize(width, height, FBitCountNum);
  TransformFrom(Source, Angle);
}

// Quarter turns clockwise by index arithmetic, so no row or column is lost to centre rounding.
void TPixelGraphic::RotateExact(TPixelGraphic* Source, int Quarter) {
  const int sw = Source->GetWidth(), sh = Source->GetHeight();
  if (Quarter % 2) SetSize(sh, sw, FBitCountNum);
  else SetSize(sw, sh, FBitCountNum);
  if (!FBits || Source->GetEmpty()) {
    Changed(this);
    return;
  }
  const bool raw = SamePixelFormat(this, Source);
  std::optional<TPGDitherScope> dither;
  // Dithering is set up only if colours must be converted; equal formats copy raw pixel values.
  if (!raw) dither.emplace(this);
  const bool dithering = dither && dither->Active();
  TPGProgressScope progress(this);
  for (int y = 0; y < FHeight; ++y) {
    if (dithering) DitherRow(y);
    // Even rows run left to right and odd rows back, and both the dithering and the writing follow
    // this order.
    const bool ltr = (y & 1) == 0;
    for (int i = 0; i < FWidth; ++i) {
      int x = ltr ? i : FWidth - 1 - i;
      int sx = x, sy = y;
      // Finds the source pixel for each target pixel. For a 3 x 2 source and one quarter, target
      // (1, 0) reads source (0, 0): the top left corner moves to the top right.
      switch (Quarter) {
        case 1: sx = y; sy = sh - 1 - x; break;
        case 2: sx = sw - 1 - x; sy = sh - 1 - y; break;
        case 3: sx = sw - 1 - y; sy = x; break;
        default: break;
      }
      if (raw) SetPixel(x, y, Source->GetPixel(sx, sy));
      else WriteColor(x, y, Source->GetPixelColor(sx, sy), dithering);
    }
    // A true result stops the work; the rows done so far stay, and Changed is still called below.
    if (Progress(y, FHeight - 1)) break;
  }
  Changed(this);
}

// Goes over the target and turns each position back into the source, so no holes appear between
// the pixels. Both images are aligned at their centres.
void TPixelGraphic::TransformFrom(TPixelGraphic* Source, double Angle) {
  if (!FBits || Source->GetEmpty()) {
    Changed(this);
    return;
  }
  double rounded;
  bool interpolate = FInterpolate;
  double c, s;
  if (NearRightAngle(Angle, rounded)) {
    // Blending is of no use at a right angle, and the table gives exact 0 and 1 where cos and sin
    // would leave tiny remainders.
    interpolate = false;
    static const double kCos[] = {1, 0, -1, 0}, kSin[] = {0, 1, 0, -1};
    // Brings negative turns into 0..3 as well: -90 gives -1, then 3.
    int q = ((int(std::fmod(rounded, 360.0) / 90.0) % 4) + 4) % 4;
    c = kCos[q];
    s = kSin[q];
  } else {
    double rad = Angle * kDegree;
    c = std::cos(rad);
    s = std::sin(rad);
  }
  const int sw = Source->GetWidth(), sh = Source->GetHeight();
  // Integer division on purpose of the arithmetic below: the centre falls on a whole pixel, for a
  // width of 5 on column 2.
  const double scx = sw / 2, scy = sh / 2, tcx = FWidth / 2, tcy = FHeight / 2;
  // Target area covered by the rotated source corners.
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (double cx : {-scx, sw - scx})
    for (double cy : {-scy, sh - scy}) {
      double x = c * cx - s * cy + tcx, y = s * cx + c * cy + tcy;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  // Outside this box no target pixel can meet the source, so the loops skip it; cutting it to the
  // image keeps x and y valid.
  const int x0 = std::max(Floor(minX), 0), x1 = std::min(Ceil(maxX), FWidth - 1);
  const int y0 = std::max(Floor(minY), 0), y1 = std::min(Ceil(maxY), FHeight - 1);
  const bool raw = !interpolate && SamePixelFormat(this, Source);
  std::optional<TPGDitherScope> dither;
  if (!raw) dither.emplace(this);
  const bool dithering = dither && dither->Active();
  TPGProgressScope progress(this);
  for (int y = y0; y <= y1; ++y) {
    if (dithering) DitherRow(y);
    const bool ltr = (y & 1) == 0;
    for (int i = x0; i <= x1; ++i) {
      int x = ltr ? i : x1 - (i - x0);
      double dx = x - tcx, dy = y - tcy;
      double px = c * dx + s * dy + scx, py = -s * dx + c * dy + scy;
      if (!interpolate) {
        int sx = int(std::lround(px)), sy = int(std::lround(py));
        if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
        if (raw) SetPixel(x, y, Source->GetPixel(sx, sy));
        else WriteColor(x, y, Source->GetPixelColor(sx, sy), dithering);
        continue;
      }
      double fx = std::floor(px), cx = std::ceil(px), fy = std::floor(py), cy = std::ceil(py);
      // The nearer neighbour weighs more: px = 2.25 gives 0.75 for column 2 and 0.25 for column 3.
      // On a whole number both neighbours are the same pixel and the formula would give 1 twice,
      // so each takes 0.5.
      double wx[2] = {fx == cx ? 0.5 : 1 - (px - fx), fx == cx ? 0.5 : 1 - (cx - px)};
      double wy[2] = {fy == cy ? 0.5 : 1 - (py - fy), fy == cy ? 0.5 : 1 - (cy - py)};
      int nx[2] = {int(fx), int(cx)}, ny[2] = {int(fy), int(cy)};
      double sum[3] = {0, 0, 0};
      int inside = 0;
      TRGB own = 0;
      bool ownRead = false;
      for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) {
          TRGB col;
          if (nx[k] >= 0 && ny[j] >= 0 && nx[k] < sw && ny[j] < sh) {
            col = Source->GetPixelColor(nx[k], ny[j]);
            ++inside;
          } else {
            // Neighbours beyond the source edge take the colour already in the target, which
            // blends the edge into the background. It is read at most once per pixel, and only
            // where needed.
            if (!ownRead) own = GetPixelColor(x, y), ownRead = true;
            col = own;
          }
          double w = wx[k] * wy[j];
          sum[0] += w * PGRed(col), sum[1] += w * PGGreen(col), sum[2] += w * PGBlue(col);
        }
      // With no neighbour inside the source the target pixel stays untouched.
      if (inside == 0) continue;
      TRGB blended = PGRGB(std::clamp(int(std::lround(sum[0])), 0, 255), std::clamp(int(std::lround(sum[1])), 0, 255),
                           std::clamp(int(std::lround(sum[2])), 0, 255));
      WriteColor(x, y, blended, dithering);
    }
    // The maximum keeps the total from being 0 when a single row is processed.
    if (Progress(y - y0, std::max(y1 - y0, 1))) break;
  }
  Changed(this);
}

// ---- mirroring ----

void TPixelGraphic::MirrorHorizontal() { MirrorRows(true); }
void TPixelGraphic::MirrorVertical() { MirrorRows(false); }

void TPixelGraphic::MirrorRows(bool Horizontal) {
  // Pending drawing must reach the pixel memory before it is rearranged directly.
  FlushGdi();
  if (!FBits) {
    Changed(this);
    return;
  }
  TPGProgressScope progress(this);
  if (Horizontal) {
    std::vector<uint32_t> values(static_cast<size_t>(FWidth));
    for (int y = 0; y < FHeight; ++y) {
      uint8_t* row = GetScanLine(y);
      if (FBitCountNum == bc24Bit) {
        for (int a = 0, b = FWidth - 1; a < b; ++a, --b)
          std::swap_ranges(row + a * 3, row + a * 3 + 3, row + b * 3);
      } else if (FBitCountNum == bc8Bit) {
        std::reverse(row, row + FWidth);
      } else {
        // Below 8 bits several pixels share a byte, so the row is read completely before the first
        // pixel is overwritten.
        for (int x = 0; x < FWidth; ++x) values[size_t(x)] = GetPixel(x, y);
        for (int x = 0; x < FWidth; ++x) SetPixel(x, y, values[size_t(FWidth - 1 - x)]);
      }
      if (Progress(y, FHeight - 1)) break;
    }
  } else {
    // Swaps rows from the outside in; with an odd height the middle row stays where it is.
    for (int a = 0, b = FHeight - 1; a < b; ++a, --b) {
      std::swap_ranges(GetScanLine(a), GetScanLine(a) + FBytesPerLine, GetScanLine(b));
      if (Progress(a, FHeight / 2)) break;
    }
  }
  Changed(this);
}

// ---- filters ----

void TPixelGraphic::ApplyFilter(TPGFilter* Filter, TPixelGraphic* Source) {
  if (!Filter || !Source) return;
  // Filtering in place rewrites the pixels that are being read, so it is left to filters that can
  // work on a palette.
  if (Source == this && !Filter->CanFilterPalette()) throw EPGFilter(GetPGMessage(pgmFilterOnItself));
  if (Source != this) SetSize(Source->GetWidth(), Source->GetHeight(), FBitCountNum);
  // Recolours the palette entries instead of every pixel. This needs a target with a palette and
  // at least as many bits per pixel as the source, so that Assign can take over the source image
  // first.
  if (FBits && Filter->CanFilterPalette() && FBitCountNum != bc24Bit &&
      GetBitsPerPixel() >= Source->GetBitsPerPixel()) {
    if (Source != this) Assign(Source);
    Filter->BeginFilter(Source);
    try {
      std::vector<TRGB> entries(FPaletteEntries);
      for (size_t i = 0; i < entries.size(); ++i) SetPaletteEntry(int(i), Filter->FilterColor(entries[i]) & 0xFFFFFF);
    } catch (...) {
      Filter->EndFilter();
      throw;
    }
    Filter->EndFilter();
    // SetPaletteEntry left the palette as pUnknown; the new colours may form a fixed palette
    // again.
    ClassifyPalette();
  } else if (FBits) {
    FilterPixels(Filter, Source);
  }
  Changed(this);
}

void TPixelGraphic::FilterPixels(TPGFilter* Filter, TPixelGraphic* Source) {
  TPGDitherScope dither(this);
  Filter->BeginFilter(Source);
  try {
    TPGProgressScope progress(this);
    // 24-bit into 24-bit needs no dithering: whole rows go through the filter's row form.
    bool rows = FBitCountNum == bc24Bit && Source->GetBitCount() == bc24Bit;
    for (int y = 0; y < FHeight; ++y) {
      if (rows && Filter->FilterRow(y, Source->GetScanLine(y), GetScanLine(y), FWidth)) {
        if (Progress(y, FHeight - 1)) break;
        continue;
      }
      // Once FilterRow declines, this row and the rest go pixel by pixel and it is not asked
      // again.
      rows = false;
      if (dither.Active()) DitherRow(y);
      const bool ltr = (y & 1) == 0;
      for (int i = 0; i < FWidth; ++i) {
        int x = ltr ? i : FWidth - 1 - i;
        WriteColor(x, y, Filter->FilterPixel(x, y) & 0xFFFFFF, dither.Active());
      }
      if (Progress(y, FHeight - 1)) break;
    }
  } catch (...) {
    // EndFilter must match BeginFilter even if a pixel throws; the error then goes on to the
    // caller.
    Filter->EndFilter();
    throw;
  }
  Filter->EndFilter();
}
