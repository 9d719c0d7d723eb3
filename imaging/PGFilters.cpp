// Point filters and the filter preview threads.
#include "imaging/PGFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

namespace {

// Four 24-bit pixels of one gray each, as three little-endian words: fewer, wider stores.
inline void StoreGray4(uint8_t* Dest, uint32_t A, uint32_t B, uint32_t C, uint32_t D) {
  const uint32_t w0 = A * 0x010101u | B << 24;
  const uint32_t w1 = B * 0x0101u | C * 0x01010000u;
  const uint32_t w2 = C | D * 0x01010100u;
  std::memcpy(Dest, &w0, 4);
  std::memcpy(Dest + 4, &w1, 4);
  std::memcpy(Dest + 8, &w2, 4);
}

// Runs Gray (pixel bytes -> gray) over a row, four pixels per step.
template <class TGrayOf>
void GrayRow(const uint8_t* Src, uint8_t* Dest, int Count, const TGrayOf& Gray) {
  int x = 0;
  for (; x + 4 <= Count; x += 4, Src += 12, Dest += 12)
    StoreGray4(Dest, Gray(Src), Gray(Src + 3), Gray(Src + 6), Gray(Src + 9));
  for (; x < Count; ++x, Src += 3, Dest += 3) Dest[0] = Dest[1] = Dest[2] = uint8_t(Gray(Src));
}

// Per channel value c: c x weight / 3000 x 2^24, rounded up. A pixel's three entries add up to
// at most 3 more than the exact gray x 2^24, far less than the distance to the next level, so the
// top byte of the sum is the gray (GrayValue div 3) without a division per pixel.
struct TWeightedGrayTables {
  uint32_t B[256], G[256], R[256];
  TWeightedGrayTables() {
    for (uint64_t c = 0; c < 256; ++c) {
      B[c] = uint32_t((c * 342 << 24) / 3000 + ((c * 342 << 24) % 3000 != 0));
      G[c] = uint32_t((c * 1761 << 24) / 3000 + ((c * 1761 << 24) % 3000 != 0));
      R[c] = uint32_t((c * 897 << 24) / 3000 + ((c * 897 << 24) % 3000 != 0));
    }
  }
};
const TWeightedGrayTables& WeightedGray() {
  static const TWeightedGrayTables tables;
  return tables;
}

// (B + G + R) div 3 for every sum 0..765.
struct TPlainGrayTable {
  uint8_t Gray[766];
  TPlainGrayTable() {
    for (int s = 0; s < 766; ++s) Gray[s] = uint8_t(s / 3);
  }
};
const TPlainGrayTable& PlainGray() {
  static const TPlainGrayTable table;
  return table;
}

TRGB Negative(TRGB Color) { return ~Color & 0xFFFFFF; }

TRGB Gray(TRGB Color, bool Weighted) {
  const int g = GrayValue(Color, Weighted) / 3;
  return PGRGB(g, g, g);
}

// ---- The luminance path in exact integers ----
//
// With the channels 0..255, y = Y x 255 = (299 R + 587 G + 114 B) / 1000, and Cb x 255 and
// Cr x 255 are CbN / 1000 and CrN / 1000 below. The interpolated table value times 1000 is YN, so
// every output channel x 255 is a whole number over 1,000,000: rounding it is exact, halves to
// even, with no floating-point drift at the boundaries.

constexpr int kYR = 299, kYG = 587, kYB = 114;
constexpr int kCbR = -169, kCbG = -331, kCbB = 500;
constexpr int kCrR = 500, kCrG = -419, kCrB = -81;
constexpr int kRCr = 1403, kGCb = -344, kGCr = -714, kBCb = 1773;  // YCbCr -> RGB, x 1000

// Numerator / 1,000,000 rounded to nearest, halves to even, then limited to 0..255.
int RoundMillionths(int Numerator) {
  if (Numerator <= 500000) return 0;
  if (Numerator > 254500000) return 255;
  const int q = Numerator / 1000000, r = Numerator % 1000000;
  return q + (r > 500000 || (r == 500000 && (q & 1)));
}

// Output channel numerators (x 1,000,000) for a pixel: red, green, blue.
void LumaNumerators(const std::array<uint8_t, 256>& Table, int R, int G, int B, int Out[3]) {
  const int num = kYR * R + kYG * G + kYB * B;  // 0..255000
  const int p = num / 1000, fr = num % 1000;
  const int yn = p > 254 ? Table[size_t(p)] * 1000
                         : (1000 - fr) * Table[size_t(p)] + fr * Table[size_t(p) + 1];
  const int cb = kCbR * R + kCbG * G + kCbB * B;
  const int cr = kCrR * R + kCrG * G + kCrB * B;
  Out[0] = yn * 1000 + kRCr * cr;
  Out[1] = yn * 1000 + kGCb * cb + kGCr * cr;
  Out[2] = yn * 1000 + kBCb * cb;
}

}  // namespace

// ---- Colour space ----

void RGBToYCbCr(double R, double G, double B, double& Y, double& Cb, double& Cr) {
  Y = 0.299 * R + 0.587 * G + 0.114 * B;
  Cb = -0.169 * R - 0.331 * G + 0.5 * B;
  Cr = 0.5 * R - 0.419 * G - 0.081 * B;
}

void YCbCrToRGB(double Y, double Cb, double Cr, double& R, double& G, double& B) {
  R = Y + 1.403 * Cr;
  G = Y - 0.344 * Cb - 0.714 * Cr;
  B = Y + 1.773 * Cb;
}

// ---- TNegativeFilter ----

TRGB TNegativeFilter::FilterPixel(int X, int Y) { return Negative(FSource->GetPixelColor(X, Y)); }

TRGB TNegativeFilter::FilterColor(TRGB Color) { return Negative(Color); }

bool TNegativeFilter::FilterRow(int Y, const uint8_t* Src, uint8_t* Dest, int Count) {
  const int bytes = Count * 3;
  int i = 0;
  for (; i + 4 <= bytes; i += 4) {
    uint32_t w;
    std::memcpy(&w, Src + i, 4);
    w = ~w;
    std::memcpy(Dest + i, &w, 4);
  }
  for (; i < bytes; ++i) Dest[i] = uint8_t(~Src[i]);
  return true;
}

// ---- TGrayScaleFilter ----

TRGB TGrayScaleFilter::FilterPixel(int X, int Y) {
  return Gray(FSource->GetPixelColor(X, Y), FRGBWeighting);
}

TRGB TGrayScaleFilter::FilterColor(TRGB Color) { return Gray(Color, FRGBWeighting); }

bool TGrayScaleFilter::FilterRow(int Y, const uint8_t* Src, uint8_t* Dest, int Count) {
  if (FRGBWeighting) {
    const TWeightedGrayTables& t = WeightedGray();
    GrayRow(Src, Dest, Count, [&t](const uint8_t* P) { return (t.B[P[0]] + t.G[P[1]] + t.R[P[2]]) >> 24; });
  } else {
    const uint8_t* div3 = PlainGray().Gray;
    GrayRow(Src, Dest, Count, [div3](const uint8_t* P) { return uint32_t(div3[P[0] + P[1] + P[2]]); });
  }
  return true;
}

// ---- TBCGFilter ----

// The row form of the luminance path in fixed point with 20 fraction bits, four lanes at a time:
// each source byte adds its share to output blue, green and red and to y. Each table entry is
// rounded, so a sum may be off by a bound worked out when the tables are built; a pixel with a
// sum that close to a rounding boundary is worked out again in exact integers.
struct TBCGFilter::TLumaTables {
  static constexpr int Shift = 20;
  static constexpr int One = 1 << Shift;
  // [source blue, green, red byte][output blue, green, red; y = Y x 255]
  int32_t Share[3][256][4];
  int32_t Level[257];  // table entry << Shift (the last one repeated)
  int32_t Slope[257];  // next entry minus this one, 0 at the top
  int Margin = 0;      // sums within this of a rounding boundary are redone exactly

  explicit TLumaTables(const std::array<uint8_t, 256>& Table) {
    int maxSlope = 0;
    for (int i = 0; i < 257; ++i) {
      const int here = Table[size_t(std::min(i, 255))], next = Table[size_t(std::min(i + 1, 255))];
      Level[i] = here << Shift;
      Slope[i] = next - here;
      maxSlope = std::max(maxSlope, std::abs(Slope[i]));
    }
    // Coefficients per source byte (blue, green, red), x 1,000,000 like LumaNumerators; y x 1000.
    const int coef[3][4] = {
        {kBCb * kCbB, kGCb * kCbB + kGCr * kCrB, kRCr * kCrB, kYB * 1000},
        {kBCb * kCbG, kGCb * kCbG + kGCr * kCrG, kRCr * kCrG, kYG * 1000},
        {kBCb * kCbR, kGCb * kCbR + kGCr * kCrR, kRCr * kCrR, kYR * 1000}};
    for (int i = 0; i < 3; ++i)
      for (int c = 0; c < 256; ++c)
        for (int o = 0; o < 4; ++o)
          Share[i][c][o] = int(std::lround(coef[i][o] * double(c) * One / 1e6));
    // Three rounded shares make y off by up to 1.5 units, and the table's slope multiplies that;
    // three more rounded shares in each output.
    Margin = (3 * maxSlope + 1) / 2 + 2;
    // Half a unit, so the integer part of an output sum is the rounded level, and the margin, so
    // a sum whose fraction is below twice the margin lies near a boundary. A sum not that near
    // has the same integer part with or without the margin.
    for (int c = 0; c < 256; ++c)
      for (int o = 0; o < 3; ++o) Share[0][c][o] += One / 2 + Margin;
  }

  // The interpolated table value (times 255) at y, both in fixed point.
  int Luma(unsigned Y) const {
    const unsigned p = Y >> Shift;
    return Level[p] + Slope[p] * int(Y & (One - 1));
  }
};

namespace {

bool HasSse2() {
  static const bool has = IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0;
  return has;
}

// Sums of the three shares of a pixel, plus the interpolated table value in the output lanes.
__attribute__((target("sse2"))) inline __m128i LumaSums(const TBCGFilter::TLumaTables& T,
                                                        const uint8_t* Pixel) {
  __m128i v = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(T.Share[0][Pixel[0]])),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(T.Share[1][Pixel[1]])));
  v = _mm_add_epi32(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(T.Share[2][Pixel[2]])));
  const unsigned y = unsigned(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 3)));
  return _mm_add_epi32(v, _mm_set1_epi32(T.Luma(y)));
}

// Filters a row of the luminance path, two pixels a step; a pair with a sum near a rounding
// boundary goes to Exact.
template <class TExact>
__attribute__((target("sse2"))) void LumaRowSse2(const TBCGFilter::TLumaTables& T, const uint8_t* Src,
                                                   uint8_t* Dest, int Count, const TExact& Exact) {
  using TTables = TBCGFilter::TLumaTables;
  // The y lane is masked to 0, and 0 < 0 never counts as near.
  const __m128i fraction = _mm_set_epi32(0, TTables::One - 1, TTables::One - 1, TTables::One - 1);
  const int w = 2 * T.Margin + 1;
  const __m128i window = _mm_set_epi32(0, w, w, w);
  int x = 0;
  for (; x + 2 <= Count; x += 2, Src += 6, Dest += 6) {
    const __m128i a = LumaSums(T, Src), b = LumaSums(T, Src + 3);
    const __m128i nearA = _mm_cmplt_epi32(_mm_and_si128(a, fraction), window);
    const __m128i nearB = _mm_cmplt_epi32(_mm_and_si128(b, fraction), window);
    if (_mm_movemask_epi8(_mm_or_si128(nearA, nearB))) {
      Exact(Src, Dest);
      Exact(Src + 3, Dest + 3);
      continue;
    }
    // Saturating packs limit the levels to 0..255: bytes a0 a1 a2 y b0 b1 b2 y.
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(a, TTables::Shift), _mm_srai_epi32(b, TTables::Shift));
    const __m128i bytes = _mm_packus_epi16(words, words);
    const uint32_t lo = uint32_t(_mm_cvtsi128_si32(bytes));
    const uint32_t hi = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
    const uint32_t first = (lo & 0xFFFFFF) | hi << 24;
    const uint16_t second = uint16_t(hi >> 8);
    std::memcpy(Dest, &first, 4);
    std::memcpy(Dest + 4, &second, 2);
  }
  if (x < Count) Exact(Src, Dest);
}

}  // namespace

TBCGFilter::TBCGFilter() { BuildTable(); }
TBCGFilter::~TBCGFilter() = default;

void TBCGFilter::BeginFilter(TPixelGraphic* Source) {
  TPGFilter::BeginFilter(Source);
  BuildTable();
}

void TBCGFilter::BuildTable() {
  // Brightness scaled in 64 bits: a value far outside -100..100 must not wrap around.
  const double shift = double(int64_t(FBrightness) * 255) / 100.0;
  for (int i = 0; i < 256; ++i) {
    const double v = Power(i / 255.0, FGamma);
    double e = (v * 255.0 - 127.5) * FContrast + 127.5 + shift;
    if (!(e >= -1.0)) e = -1.0;  // also a NaN from absurd values
    if (e > 256.0) e = 256.0;
    FTable[size_t(i)] = uint8_t(std::clamp(int(std::nearbyint(e)), 0, 255));
  }
  FLuma = std::make_unique<TLumaTables>(FTable);
}

TRGB TBCGFilter::FilterPixel(int X, int Y) { return MapColor(FSource->GetPixelColor(X, Y)); }

TRGB TBCGFilter::MapColor(TRGB Color) const {
  const int r = PGRed(Color), g = PGGreen(Color), b = PGBlue(Color);
  if (FUseY) return MapLuma(r, g, b);
  return PGRGB(FTable[size_t(r)], FTable[size_t(g)], FTable[size_t(b)]);
}

TRGB TBCGFilter::MapLuma(int R, int G, int B) const {
  int n[3];
  LumaNumerators(FTable, R, G, B, n);
  return PGRGB(RoundMillionths(n[0]), RoundMillionths(n[1]), RoundMillionths(n[2]));
}

bool TBCGFilter::FilterRow(int Y, const uint8_t* Src, uint8_t* Dest, int Count) {
  if (FUseY) {
    LumaRow(Src, Dest, Count);
    return true;
  }
  const uint8_t* t = FTable.data();
  const int bytes = Count * 3;
  for (int i = 0; i < bytes; ++i) Dest[i] = t[Src[i]];
  return true;
}

void TBCGFilter::LumaRow(const uint8_t* Src, uint8_t* Dest, int Count) const {
  const auto exact = [this](const uint8_t* From, uint8_t* To) {
    const TRGB c = MapLuma(From[2], From[1], From[0]);
    To[0] = uint8_t(PGBlue(c));
    To[1] = uint8_t(PGGreen(c));
    To[2] = uint8_t(PGRed(c));
  };
  if (HasSse2()) {
    LumaRowSse2(*FLuma, Src, Dest, Count, exact);
    return;
  }
  for (int x = 0; x < Count; ++x, Src += 3, Dest += 3) exact(Src, Dest);
}

// ---- TCreateSrcPGThread ----

TCreateSrcPGThread::TCreateSrcPGThread(bool CreateSuspended, bool Skip, HWND Window,
                                       TPixelGraphic* Source, TPixelGraphic* Preview)
    : TThread(CreateSuspended), FSkip(Skip), FWindow(Window), FSource(Source), FPreview(Preview) {
  AfterConstruction();
}

void TCreateSrcPGThread::Execute() {
  if (FSkip || Terminated() || !FSource || !FPreview) return;
  // The preview image outlives this thread: its progress handler goes back as it was.
  struct THookScope {
    TPixelGraphic* Image;
    TPGProgressEvent Saved;
    ~THookScope() { Image->SetOnProgress(std::move(Saved)); }
  } hook{FPreview, FPreview->GetOnProgress()};
  FPreview->SetOnProgress([this](TObject*, int, int, bool& Abort) { Abort = Terminated(); });
  FPreview->CopyFrom(FSource);
  if (!Terminated()) PostMessageA(FWindow, PGM_FILTERPREVIEW, PGPreviewSourceReady, 0);
}

// ---- TCreateDestPGThread ----

TCreateDestPGThread::TCreateDestPGThread(bool CreateSuspended, bool Skip, HWND Window,
                                         TPixelGraphic* Source, std::unique_ptr<TPGFilter> Filter)
    : TThread(CreateSuspended), FSkip(Skip), FWindow(Window), FSource(Source),
      FFilter(std::move(Filter)) {
  AfterConstruction();
}

void TCreateDestPGThread::Execute() {
  if (FSkip) return;
  // The filter is made for this run alone.
  const std::unique_ptr<TPGFilter> filter = std::move(FFilter);
  if (!filter || !FSource) return;
  auto image = std::make_unique<TPixelGraphic>();
  // A superseded preview stops at the next row instead of running to its end.
  image->SetOnProgress([this](TObject*, int, int, bool& Abort) { Abort = Terminated(); });
  image->ApplyFilter(filter.get(), FSource);
  if (Terminated()) return;
  image->SetOnProgress(nullptr);
  // Once posted the receiver owns the image; a message that cannot be posted must not take it.
  if (PostMessageA(FWindow, PGM_FILTERPREVIEW, PGPreviewFiltered, reinterpret_cast<LPARAM>(image.get())))
    image.release();
}

void PGDiscardPostedPreviews(HWND Window) {
  MSG msg;
  while (PeekMessageA(&msg, Window, PGM_FILTERPREVIEW, PGM_FILTERPREVIEW, PM_REMOVE))
    if (msg.wParam == PGPreviewFiltered) delete reinterpret_cast<TPixelGraphic*>(msg.lParam);
}
