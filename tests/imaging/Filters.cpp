// Point filters (negative, grayscale, brightness/contrast/gamma with the luminance path) through
// every road ApplyFilter takes, and the two preview threads posting to a window.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/PGFilters.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"

namespace {

using TFilterMaker = std::function<std::unique_ptr<TPGFilter>()>;

std::unique_ptr<TPGFilter> Gray(bool Weighting) {
  auto f = std::make_unique<TGrayScaleFilter>();
  f->SetRGBWeighting(Weighting);
  return f;
}

std::unique_ptr<TBCGFilter> Bcg(int Brightness, double Contrast, double Gamma, bool UseY) {
  auto f = std::make_unique<TBCGFilter>();
  f->SetBrightness(Brightness);
  f->SetContrast(Contrast);
  f->SetGamma(Gamma);
  f->SetUseY(UseY);
  return f;
}

std::string Hex(TRGB C) {
  char s[16];
  std::snprintf(s, sizeof s, "%06X", unsigned(C));
  return s;
}

// A 24-bit image of one row holding Colors.
std::unique_ptr<TPixelGraphic> RowImage(const std::vector<TRGB>& Colors) {
  auto img = std::make_unique<TPixelGraphic>();
  img->SetSize(int(Colors.size()), 1, bc24Bit);
  for (size_t i = 0; i < Colors.size(); ++i) img->SetPixel(int(i), 0, Colors[i]);
  return img;
}

// An 8-bit image whose palette is Colors, pixel i showing entry i.
std::unique_ptr<TPixelGraphic> PaletteRowImage(const std::vector<TRGB>& Colors) {
  auto img = std::make_unique<TPixelGraphic>();
  img->SetSize(int(Colors.size()), 1, bc8Bit);
  img->SetPaletteCount(int(Colors.size()));
  for (size_t i = 0; i < Colors.size(); ++i) {
    img->SetPaletteEntry(int(i), Colors[i]);
    img->SetPixel(int(i), 0, uint32_t(i));
  }
  return img;
}

struct TColorCase {
  const char* Filter;
  TFilterMaker Make;
  std::vector<std::pair<TRGB, TRGB>> Map;  // input colour -> output colour
};

// Expected values worked out by hand from the formulas (the luminance ones in exact fractions).
std::vector<TColorCase> ColorCases() {
  return {
      {"negative", [] { return std::make_unique<TNegativeFilter>(); },
       {{PGRGB(0, 0, 0), PGRGB(255, 255, 255)},
        {PGRGB(1, 128, 254), PGRGB(254, 127, 1)},
        {PGRGB(255, 0, 77), PGRGB(0, 255, 178)}}},
      {"grayscale weighted", [] { return Gray(true); },
       {{PGRGB(255, 0, 0), PGRGB(76, 76, 76)},      // 897 x 255 div 1000 = 228, div 3
        {PGRGB(0, 255, 0), PGRGB(149, 149, 149)},   // 449 div 3
        {PGRGB(0, 0, 255), PGRGB(29, 29, 29)},      // 87 div 3
        {PGRGB(10, 20, 30), PGRGB(18, 18, 18)},     // 54450 div 1000 = 54, div 3
        {PGRGB(2, 1, 0), PGRGB(1, 1, 1)},           // 3555 div 1000 = 3, div 3
        {PGRGB(255, 255, 255), PGRGB(255, 255, 255)}}},
      {"grayscale plain", [] { return Gray(false); },
       {{PGRGB(255, 0, 0), PGRGB(85, 85, 85)},
        {PGRGB(10, 20, 30), PGRGB(20, 20, 20)},
        {PGRGB(1, 1, 0), PGRGB(0, 0, 0)},
        {PGRGB(255, 255, 254), PGRGB(254, 254, 254)},
        {PGRGB(255, 255, 255), PGRGB(255, 255, 255)}}},
      {"bcg neutral", [] { return Bcg(0, 1.0, 1.0, false); },
       {{PGRGB(0, 1, 2), PGRGB(0, 1, 2)}, {PGRGB(127, 128, 255), PGRGB(127, 128, 255)}}},
      {"bcg contrast 0", [] { return Bcg(0, 0.0, 1.0, false); },
       {{PGRGB(0, 100, 255), PGRGB(128, 128, 128)}}},  // 127.5 rounds to even
      {"bcg brightness -100", [] { return Bcg(-100, 1.0, 1.0, false); },
       {{PGRGB(255, 200, 1), PGRGB(0, 0, 0)}}},
      {"bcg brightness +100", [] { return Bcg(100, 1.0, 1.0, false); },
       {{PGRGB(0, 3, 200), PGRGB(255, 255, 255)}}},
      {"bcg brightness +20", [] { return Bcg(20, 1.0, 1.0, false); },
       {{PGRGB(0, 100, 204), PGRGB(51, 151, 255)}, {PGRGB(205, 255, 10), PGRGB(255, 255, 61)}}},
      {"bcg gamma 2", [] { return Bcg(0, 1.0, 2.0, false); },
       {{PGRGB(128, 64, 1), PGRGB(64, 16, 0)}, {PGRGB(254, 255, 0), PGRGB(253, 255, 0)}}},
      {"bcg contrast 5", [] { return Bcg(0, 5.0, 1.0, false); },
       {{PGRGB(100, 130, 152), PGRGB(0, 140, 250)}}},  // -10 -> 0; 140; 250
      {"bcg Y neutral", [] { return Bcg(0, 1.0, 1.0, true); },
       {{PGRGB(200, 50, 30), PGRGB(200, 50, 30)},      // 200.068, 50.024, 29.894
        {PGRGB(255, 0, 0), PGRGB(255, 0, 0)},          // 255.1275 limited; -0.16 limited
        {PGRGB(255, 255, 0), PGRGB(255, 255, 0)},      // 254.909 rounds up
        {PGRGB(17, 128, 250), PGRGB(17, 128, 250)}}},  // 16.988, 127.965, 250.132
      {"bcg Y brightness +20", [] { return Bcg(20, 1.0, 1.0, true); },
       {{PGRGB(100, 100, 100), PGRGB(151, 151, 151)},  // gray stays gray
        {PGRGB(200, 50, 30), PGRGB(251, 101, 81)},
        {PGRGB(250, 240, 10), PGRGB(255, 255, 48)}}},
      {"bcg Y brightness -20", [] { return Bcg(-20, 1.0, 1.0, true); },
       {{PGRGB(255, 255, 255), PGRGB(204, 204, 204)}}},  // y = 255 takes entry 255 as it is
      {"bcg Y gamma 2", [] { return Bcg(0, 1.0, 2.0, true); },
       {{PGRGB(200, 50, 30), PGRGB(141, 0, 0)},
        {PGRGB(128, 128, 128), PGRGB(64, 64, 64)},
        {PGRGB(30, 200, 90), PGRGB(0, 137, 27)}}},
  };
}

// Every road gives the same colours: FilterColor, whole 24-bit rows, pixel by pixel from a palette
// source into a 24-bit image, and the palette entries of an image filtered in place.
TEST(Filters, ColourTablesOnEveryRoad) {
  for (const TColorCase& c : ColorCases()) {
    std::vector<TRGB> in, want;
    for (const auto& [from, to] : c.Map) {
      in.push_back(from);
      want.push_back(to);
    }
    auto filter = c.Make();
    filter->BeginFilter(nullptr);
    for (size_t i = 0; i < in.size(); ++i)
      EXPECT_EQ(Hex(filter->FilterColor(in[i])), Hex(want[i])) << c.Filter << " colour " << Hex(in[i]);
    filter->EndFilter();

    auto rows = RowImage(in);
    TPixelGraphic rowsOut;
    rowsOut.ApplyFilter(filter.get(), rows.get());
    auto palette = PaletteRowImage(in);
    TPixelGraphic pixelsOut;
    pixelsOut.ApplyFilter(filter.get(), palette.get());
    ASSERT_EQ(pixelsOut.GetBitCount(), bc24Bit);
    palette->ApplyFilter(filter.get(), palette.get());
    for (size_t i = 0; i < in.size(); ++i) {
      const int x = int(i);
      EXPECT_EQ(Hex(rowsOut.GetPixelColor(x, 0)), Hex(want[i])) << c.Filter << " rows " << Hex(in[i]);
      EXPECT_EQ(Hex(pixelsOut.GetPixelColor(x, 0)), Hex(want[i])) << c.Filter << " pixels " << Hex(in[i]);
      EXPECT_EQ(Hex(palette->GetPaletteEntry(x)), Hex(want[i])) << c.Filter << " palette " << Hex(in[i]);
    }
  }
}

TEST(Filters, BrightnessContrastGammaTable) {
  struct Case {
    int Brightness;
    double Contrast, Gamma;
    int Index, Entry;
  } cases[] = {
      {0, 1.0, 1.0, 0, 0},     {0, 1.0, 1.0, 77, 77},    {0, 1.0, 1.0, 255, 255},
      {0, 0.0, 1.0, 0, 128},   {0, 0.0, 1.0, 255, 128},  {-100, 1.0, 1.0, 255, 0},
      {0, 1.0, 2.0, 128, 64},  {0, 1.0, 0.5, 64, 128},   {0, 3.0, 1.0, 100, 45},
      {0, 2.0, 1.0, 63, 0},    {10, 1.0, 1.0, 230, 255}, {20, 1.0, 1.0, 100, 151},
      // Far outside the dialog's range the brightness still only saturates; it never wraps.
      {INT_MAX, 1.0, 1.0, 0, 255}, {INT_MIN, 1.0, 1.0, 255, 0},
      {0, 1e300, 1.0, 200, 255},   {0, -1e300, 1.0, 200, 0},
  };
  for (const Case& c : cases) {
    auto f = Bcg(c.Brightness, c.Contrast, c.Gamma, false);
    f->BeginFilter(nullptr);
    EXPECT_EQ(f->GetTableEntry(c.Index), c.Entry)
        << c.Brightness << " " << c.Contrast << " " << c.Gamma << " @" << c.Index;
  }
}

// Brightness, contrast and gamma are read at BeginFilter, so a change in between shows at the next
// run only; UseY is read per colour.
TEST(Filters, WhenSettingsTakeEffect) {
  auto f = Bcg(0, 1.0, 1.0, false);
  f->BeginFilter(nullptr);
  f->SetBrightness(-100);
  EXPECT_EQ(f->FilterColor(PGRGB(90, 90, 90)), PGRGB(90, 90, 90));
  f->EndFilter();
  f->BeginFilter(nullptr);
  EXPECT_EQ(f->FilterColor(PGRGB(90, 90, 90)), PGRGB(0, 0, 0));
  f->EndFilter();

  f = Bcg(0, 1.0, 2.0, false);
  f->BeginFilter(nullptr);
  EXPECT_EQ(Hex(f->FilterColor(PGRGB(200, 50, 30))), Hex(PGRGB(157, 10, 4)));
  f->SetUseY(true);
  EXPECT_EQ(Hex(f->FilterColor(PGRGB(200, 50, 30))), Hex(PGRGB(141, 0, 0)));
}

TEST(Filters, ColourSpaceConversions) {
  struct Case {
    double R, G, B, Y, Cb, Cr;
  } cases[] = {
      {1, 1, 1, 1, 0, 0},  {0.5, 0.5, 0.5, 0.5, 0, 0},   {1, 0, 0, 0.299, -0.169, 0.5},
      {0, 1, 0, 0.587, -0.331, -0.419}, {0, 0, 1, 0.114, 0.5, -0.081},
  };
  for (const Case& c : cases) {
    double y, cb, cr;
    RGBToYCbCr(c.R, c.G, c.B, y, cb, cr);
    EXPECT_NEAR(y, c.Y, 1e-12);
    EXPECT_NEAR(cb, c.Cb, 1e-12);
    EXPECT_NEAR(cr, c.Cr, 1e-12);
    double r, g, b;
    YCbCrToRGB(y, cb, cr, r, g, b);
    // The two matrices are rounded to three places, so the round trip is close, not exact.
    EXPECT_NEAR(r, c.R, 2e-3);
    EXPECT_NEAR(g, c.G, 2e-3);
    EXPECT_NEAR(b, c.B, 2e-3);
  }
}

// Every 24-bit colour once (an odd width, so rows end in part steps): the row form of each filter
// gives exactly what FilterColor gives, the luminance path included.
TEST(Filters, RowsMatchFilterColorForEveryColour) {
  const int w = 4095, h = (1 << 24) / w + 1;
  TPixelGraphic all;
  all.SetSize(w, h, bc24Bit);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = all.GetScanLine(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t c = uint32_t(y * w + x) & 0xFFFFFF;
      row[3 * x] = uint8_t(c >> 16);
      row[3 * x + 1] = uint8_t(c >> 8);
      row[3 * x + 2] = uint8_t(c);
    }
  }
  const std::pair<const char*, TFilterMaker> filters[] = {
      {"negative", [] { return std::make_unique<TNegativeFilter>(); }},
      {"gray weighted", [] { return Gray(true); }},
      {"gray plain", [] { return Gray(false); }},
      {"bcg rgb", [] { return Bcg(-15, 1.7, 0.6, false); }},
      {"bcg Y neutral", [] { return Bcg(0, 1.0, 1.0, true); }},
      {"bcg Y steep", [] { return Bcg(-40, 5.0, 0.2, true); }},
      {"bcg Y soft", [] { return Bcg(30, 0.3, 3.0, true); }},
  };
  for (const auto& [name, make] : filters) {
    auto filter = make();
    TPixelGraphic out;
    out.ApplyFilter(filter.get(), &all);
    filter->BeginFilter(&all);
    int wrong = 0;
    for (int y = 0; y < h && wrong < 5; ++y) {
      const uint8_t* in = all.GetScanLine(y);
      const uint8_t* got = out.GetScanLine(y);
      for (int x = 0; x < w && wrong < 5; ++x) {
        const TRGB c = PGRGB(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
        const TRGB g = PGRGB(got[3 * x + 2], got[3 * x + 1], got[3 * x]);
        const TRGB want = filter->FilterColor(c);
        if (g != want) {
          ++wrong;
          ADD_FAILURE() << name << ": " << Hex(c) << " gave " << Hex(g) << ", wanted " << Hex(want);
        }
      }
    }
    filter->EndFilter();
  }
}

// In place, a palette image is filtered through its entries: bit count and pixels stay.
TEST(Filters, PaletteImagesFilteredInPlaceKeepBitCount) {
  const std::pair<const char*, TFilterMaker> filters[] = {
      {"negative", [] { return std::make_unique<TNegativeFilter>(); }},
      {"gray", [] { return Gray(true); }},
      {"bcg", [] { return Bcg(25, 1.5, 0.7, false); }},
      {"bcg Y", [] { return Bcg(25, 1.5, 0.7, true); }},
  };
  const std::pair<TPGBitCount, TPaletteIdent> kinds[] = {
      {bc1Bit, pBlackWhite}, {bc4Bit, pSys16}, {bc8Bit, pSpecial216}};
  for (const auto& [name, make] : filters)
    for (const auto& [bits, ident] : kinds) {
      TPixelGraphic img;
      img.SetSize(7, 3, bits);
      img.ConvertToPalette(ident);
      const int count = img.GetPaletteCount();
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) img.SetPixel(x, y, uint32_t(x * 3 + y * 5) % uint32_t(count));
      std::vector<TRGB> before(img.GetPaletteEntries(), img.GetPaletteEntries() + count);
      auto filter = make();
      img.ApplyFilter(filter.get(), &img);
      ASSERT_EQ(img.GetBitCount(), bits) << name;
      ASSERT_EQ(img.GetPaletteCount(), count) << name;
      filter->BeginFilter(&img);
      for (int i = 0; i < count; ++i)
        EXPECT_EQ(img.GetPaletteEntry(i), filter->FilterColor(before[size_t(i)])) << name << " entry " << i;
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(img.GetPixel(x, y), uint32_t(x * 3 + y * 5) % uint32_t(count));
    }
}

// 24-bit in place goes row by row over the same bytes; the negative of the negative is the start.
TEST(Filters, NegativeTwiceInPlaceRestoresImage) {
  TPixelGraphic img;
  img.SetSize(13, 5, bc24Bit);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) img.SetPixel(x, y, PGRGB(x * 19, y * 50, (x * y * 7) & 255));
  TPixelGraphic orig;
  orig.Assign(&img);
  TNegativeFilter negative;
  img.ApplyFilter(&negative, &img);
  EXPECT_EQ(img.GetPixelColor(3, 2), PGRGB(255 - 57, 155, 255 - 42));
  img.ApplyFilter(&negative, &img);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) ASSERT_EQ(img.GetPixel(x, y), orig.GetPixel(x, y));
}

// ---- preview threads ----

// A message-only window that records what the preview threads post and owns the images.
class TPreviewReceiver {
public:
  TPreviewReceiver() {
    static const ATOM cls = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "PelmorFilterPreviewTest";
      return RegisterClassA(&wc);
    }();
    FWindow = CreateWindowExA(0, MAKEINTATOM(cls), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), this);
  }
  ~TPreviewReceiver() {
    if (FWindow) DestroyWindow(FWindow);
  }
  HWND Handle() const { return FWindow; }
  void Destroy() {
    DestroyWindow(FWindow);
    FWindow = nullptr;
  }

  std::vector<WPARAM> Kinds;                           // WParam of every message, in order
  std::vector<std::unique_ptr<TPixelGraphic>> Images;  // the filtered previews, now ours

private:
  static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_NCCREATE)
      SetWindowLongPtrA(Wnd, GWLP_USERDATA,
                        LONG_PTR(reinterpret_cast<CREATESTRUCTA*>(LParam)->lpCreateParams));
    auto* self = reinterpret_cast<TPreviewReceiver*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
    if (Msg == PGM_FILTERPREVIEW && self) {
      self->Kinds.push_back(WParam);
      if (WParam == PGPreviewFiltered) self->Images.emplace_back(reinterpret_cast<TPixelGraphic*>(LParam));
      return 0;
    }
    return DefWindowProcA(Wnd, Msg, WParam, LParam);
  }
  HWND FWindow = nullptr;
};

std::unique_ptr<TPixelGraphic> Pattern(int W, int H) {
  auto img = std::make_unique<TPixelGraphic>();
  img->SetSize(W, H, bc24Bit);
  for (int y = 0; y < H; ++y) {
    uint8_t* row = img->GetScanLine(y);
    for (int x = 0; x < 3 * W; ++x) row[x] = uint8_t(x * 7 + y * 13);
  }
  return img;
}

// Bytes committed in the process's address space: freed images give theirs back.
int64_t CommittedBytes() {
  int64_t total = 0;
  MEMORY_BASIC_INFORMATION mbi;
  for (const char* p = nullptr; VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;) {
    if (mbi.State == MEM_COMMIT) total += int64_t(mbi.RegionSize);
    const char* next = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
    if (next <= p) break;
    p = next;
  }
  return total;
}

// A negative filter that counts its instances, and can hold its first row until told to go on.
class TProbeFilter : public TNegativeFilter {
public:
  TProbeFilter() { ++Alive; }
  ~TProbeFilter() override { --Alive; }
  bool FilterRow(int Y, const uint8_t* Src, uint8_t* Dest, int Count) override {
    if (Rows++ == 0 && Started) {
      SetEvent(Started);
      WaitForSingleObject(Go, 5000);
    }
    return TNegativeFilter::FilterRow(Y, Src, Dest, Count);
  }
  static inline int Alive = 0;
  static inline std::atomic<int> Rows{0};
  static inline HANDLE Started = nullptr, Go = nullptr;
};

TEST(Filters, SourceThreadConvertsIntoPreviewAndPosts) {
  TPreviewReceiver receiver;
  auto source = Pattern(60, 40);
  TPixelGraphic preview, expected;
  for (TPixelGraphic* p : {&preview, &expected}) {
    p->SetSize(30, 20, bc24Bit);
    p->SetStretchMode(smMedium);
  }
  expected.CopyFrom(source.get());
  int ownProgress = 0;
  preview.SetOnProgress([&](TObject*, int, int, bool&) { ++ownProgress; });

  TCreateSrcPGThread thread(true, false, receiver.Handle(), source.get(), &preview);
  thread.Resume();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !receiver.Kinds.empty(); }));
  thread.WaitFor();
  EXPECT_EQ(receiver.Kinds, std::vector<WPARAM>{PGPreviewSourceReady});
  EXPECT_TRUE(receiver.Images.empty());
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(preview.GetPixel(x, y), expected.GetPixel(x, y));
  // The preview's own progress handler is back, not the finished thread's.
  ownProgress = 0;
  preview.CopyFrom(source.get());
  EXPECT_GT(ownProgress, 0);
}

TEST(Filters, SourceThreadWithEmptySourceStillPosts) {
  TPreviewReceiver receiver;
  TPixelGraphic source, preview;
  TCreateSrcPGThread thread(true, false, receiver.Handle(), &source, &preview);
  thread.Resume();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !receiver.Kinds.empty(); }));
  thread.WaitFor();
  EXPECT_TRUE(preview.GetEmpty());
}

TEST(Filters, DestThreadPostsFilteredImageAndFreesFilter) {
  TPreviewReceiver receiver;
  auto source = Pattern(9, 7);
  TProbeFilter::Rows = 0;
  TCreateDestPGThread thread(true, false, receiver.Handle(), source.get(), std::make_unique<TProbeFilter>());
  EXPECT_EQ(TProbeFilter::Alive, 1);
  thread.Resume();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !receiver.Kinds.empty(); }));
  thread.WaitFor();
  EXPECT_EQ(TProbeFilter::Alive, 0);  // freed when the run ended, not with the thread object
  ASSERT_EQ(receiver.Kinds, std::vector<WPARAM>{PGPreviewFiltered});
  ASSERT_EQ(receiver.Images.size(), 1u);
  TPixelGraphic* got = receiver.Images[0].get();
  ASSERT_EQ(got->GetWidth(), 9);
  ASSERT_EQ(got->GetHeight(), 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(got->GetPixel(x, y), ~source->GetPixel(x, y) & 0xFFFFFF);
}

TEST(Filters, SkippedThreadsDoNothing) {
  TPreviewReceiver receiver;
  auto source = Pattern(4, 4);
  TPixelGraphic preview;
  preview.SetSize(2, 2, bc24Bit);
  {
    TCreateSrcPGThread src(false, true, receiver.Handle(), source.get(), &preview);
    TCreateDestPGThread dest(false, true, receiver.Handle(), source.get(), std::make_unique<TProbeFilter>());
    src.WaitFor();
    dest.WaitFor();
  }
  testsupport::PumpFor(100);
  EXPECT_TRUE(receiver.Kinds.empty());
  EXPECT_EQ(TProbeFilter::Alive, 0);
}

// Terminated while its filter runs: the run stops at the next row, the image is freed and
// nothing reaches the window.
TEST(Filters, TerminatedDestThreadStopsEarlyAndPostsNothing) {
  TPreviewReceiver receiver;
  auto source = Pattern(1000, 1000);
  TProbeFilter::Started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  TProbeFilter::Go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const int64_t before = CommittedBytes();
  for (int run = 0; run < 8; ++run) {
    ResetEvent(TProbeFilter::Started);
    ResetEvent(TProbeFilter::Go);
    TProbeFilter::Rows = 0;
    TCreateDestPGThread thread(true, false, receiver.Handle(), source.get(), std::make_unique<TProbeFilter>());
    thread.Resume();
    ASSERT_EQ(WaitForSingleObject(TProbeFilter::Started, 5000), WAIT_OBJECT_0);
    thread.Terminate();
    SetEvent(TProbeFilter::Go);
    thread.WaitFor();
    EXPECT_LE(TProbeFilter::Rows, 2);
    EXPECT_EQ(TProbeFilter::Alive, 0);
  }
  testsupport::PumpFor(100);
  EXPECT_TRUE(receiver.Kinds.empty());
  // Eight kept images of 3 MB each would show.
  EXPECT_LT(CommittedBytes() - before, 8 << 20);
  CloseHandle(TProbeFilter::Started);
  CloseHandle(TProbeFilter::Go);
  TProbeFilter::Started = TProbeFilter::Go = nullptr;
}

// A window that is gone cannot take the image: the thread keeps and frees it.
TEST(Filters, DestThreadFreesImageItCannotPost) {
  TPreviewReceiver receiver;
  const HWND gone = receiver.Handle();
  receiver.Destroy();
  auto source = Pattern(1000, 1000);
  const int64_t before = CommittedBytes();
  for (int run = 0; run < 8; ++run) {
    TCreateDestPGThread thread(false, false, gone, source.get(), std::make_unique<TNegativeFilter>());
    thread.WaitFor();
  }
  EXPECT_LT(CommittedBytes() - before, 8 << 20);
}

// A preview still queued for a window that closes is freed by PGDiscardPostedPreviews.
TEST(Filters, DiscardFreesQueuedPreviews) {
  TPreviewReceiver receiver;
  auto source = Pattern(1000, 1000);
  const int64_t before = CommittedBytes();
  for (int run = 0; run < 8; ++run) {
    TCreateDestPGThread thread(false, false, receiver.Handle(), source.get(), std::make_unique<TNegativeFilter>());
    thread.WaitFor();
  }
  PGDiscardPostedPreviews(receiver.Handle());
  testsupport::PumpFor(50);
  EXPECT_TRUE(receiver.Kinds.empty());
  EXPECT_LT(CommittedBytes() - before, 8 << 20);
}

}  // namespace
