// The GIF image model: loading and saving streams written byte by byte, the header, colour maps,
// trailer and versions, round trips of every frame, sizes from hostile files, rendering and
// drawing of frames.
#include <gtest/gtest.h>

#include <random>

#include "GIFFixtures.h"
#include "support/test_support.h"

using namespace giftest;

namespace {

const std::vector<uint32_t> kFour{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// Two frames: a plain one with a graphic control extension, and an interlaced one with its own
// table, a loop extension and a comment in front.
Bytes Animation() {
  return Header(6, 5, kFour) + LoopExtension(3) + GraphicControl(25, 2, 3) + Frame(0, 0, 6, 5, Pattern(6, 5, 4)) +
         Comment("second") + GraphicControl(7, 1) +
         Frame(1, 1, 4, 3, Pattern(4, 3, 8), {0x101010, 0x202020, 0x303030, 0x404040, 0x505050, 0x606060, 0x707070, 0x808080}, true, 3) +
         ";";
}

template <class T>
T* Ext(TGIFSubImage* F, int I) {
  return dynamic_cast<T*>(F->GetExtensions()->GetExtension(I));
}

std::string Error(const std::function<void()>& Work) {
  try {
    Work();
  } catch (const GIFException& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "";
}

}  // namespace

TEST(GIFImage, LoadsStreamWrittenByHand) {
  TGIFImage gif;
  WarningLog log;
  log.Attach(gif);
  LoadBytes(gif, Animation());
  EXPECT_TRUE(log.Messages.empty());
  ASSERT_EQ(gif.GetImages()->GetCount(), 2);
  EXPECT_EQ(gif.GetWidth(), 6);
  EXPECT_EQ(gif.GetHeight(), 5);
  EXPECT_EQ(gif.GetGlobalColorMap()->GetCount(), 4);
  EXPECT_EQ(gif.GetGlobalColorMap()->GetColor(2), TColor(0xFF0000));  // blue, red in the low byte

  TGIFSubImage* f0 = gif.GetImages()->GetFrame(0);
  EXPECT_EQ(FramePixels(f0), Pattern(6, 5, 4));
  ASSERT_EQ(f0->GetExtensions()->GetCount(), 2);
  EXPECT_EQ(Ext<TGIFAppExtNSLoop>(f0, 0)->GetLoops(), 3);
  auto* gce = f0->GetGraphicControlExtension();
  ASSERT_NE(gce, nullptr);
  EXPECT_EQ(gce->GetDelay(), 25);
  EXPECT_EQ(gce->GetDisposal(), 2);
  EXPECT_EQ(gce->GetTransparentColorIndex(), 3);
  EXPECT_TRUE(f0->GetTransparent());

  TGIFSubImage* f1 = gif.GetImages()->GetFrame(1);
  EXPECT_TRUE(f1->GetInterlaced());
  EXPECT_EQ(f1->GetLeft(), 1);
  EXPECT_EQ(f1->GetTop(), 1);
  EXPECT_EQ(FramePixels(f1), Pattern(4, 3, 8));
  EXPECT_EQ(f1->GetColorMap()->GetCount(), 8);
  EXPECT_EQ(f1->GetActiveColorMap(), f1->GetColorMap());
  EXPECT_EQ(f0->GetActiveColorMap(), gif.GetGlobalColorMap());
  EXPECT_EQ(Ext<TGIFCommentExtension>(f1, 0)->GetText()->Get(0), "second");
  EXPECT_FALSE(f1->GetTransparent());
}

TEST(GIFImage, EveryFrameSurvivesRoundTrip) {
  TGIFImage a, b;
  LoadBytes(a, Animation());
  const Bytes saved = SaveBytes(a);
  LoadBytes(b, saved);
  ASSERT_EQ(b.GetImages()->GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    TGIFSubImage *fa = a.GetImages()->GetFrame(i), *fb = b.GetImages()->GetFrame(i);
    EXPECT_EQ(FramePixels(fa), FramePixels(fb)) << i;
    EXPECT_EQ(fa->GetLeft(), fb->GetLeft());
    EXPECT_EQ(fa->GetTop(), fb->GetTop());
    EXPECT_EQ(fa->GetWidth(), fb->GetWidth());
    EXPECT_EQ(fa->GetHeight(), fb->GetHeight());
    EXPECT_EQ(fa->GetExtensions()->GetCount(), fb->GetExtensions()->GetCount());
    EXPECT_EQ(fa->GetColorMap()->GetCount(), fb->GetColorMap()->GetCount());
  }
  EXPECT_EQ(b.GetImages()->GetFrame(0)->GetGraphicControlExtension()->GetDelay(), 25);
  // A frame with a local table is written without the interlace bit.
  EXPECT_FALSE(b.GetImages()->GetFrame(1)->GetInterlaced());
  EXPECT_EQ(b.GetImages()->GetFrame(1)->GetPacked(), 0x82);
  EXPECT_EQ(SaveBytes(b), saved);  // stable from the first save on
  EXPECT_EQ(saved.substr(0, 6), "GIF89a");
}

TEST(GIFImage, InterlacedFrameOfGlobalTableStaysInterlaced) {
  for (int h : {1, 2, 3, 4, 5, 11}) {
    TGIFImage a, b;
    LoadBytes(a, Header(3, h, kFour) + Frame(0, 0, 3, h, Pattern(3, h, 4), {}, true) + ";");
    EXPECT_EQ(FramePixels(a.GetImages()->GetFrame(0)), Pattern(3, h, 4)) << h;
    LoadBytes(b, SaveBytes(a));
    EXPECT_TRUE(b.GetImages()->GetFrame(0)->GetInterlaced());
    EXPECT_EQ(FramePixels(b.GetImages()->GetFrame(0)), Pattern(3, h, 4)) << h;
  }
}

// A frame saved from rows that stand elsewhere writes the bytes a frame of its own pixels does,
// interlaced or not, whatever the size: it is saved at all though it holds no pixels, and
// nothing of what lies between the rows is taken (0xFF there would widen the codes of a
// four-colour frame and shift every row after the first).
TEST(GIFImage, FrameFromSourceRowsSavesAsFromItsOwnPixels) {
  for (int w : {1, 3, 13})
    for (int h : {1, 5, 11})
      for (bool interlaced : {false, true}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << (interlaced ? " interlaced" : ""));
        const std::vector<uint8_t> pixels = Pattern(w, h, 4);
        const size_t stride = size_t(w) + 3;
        std::vector<uint8_t> rows(stride * size_t(h), 0xFF);
        for (int y = 0; y < h; ++y) std::copy_n(&pixels[size_t(y) * w], w, &rows[size_t(y) * stride]);
        TGIFImage own, source;
        for (TGIFImage* gif : {&own, &source})
          for (uint32_t c : kFour) gif->GetGlobalColorMap()->AddColor(TColor((c >> 16) | (c & 0xFF00) | (c & 0xFF) << 16));
        auto* a = new TGIFSubImage(&own);
        a->SetSize(w, h);
        std::copy(pixels.begin(), pixels.end(), a->GetPixels());
        a->SetInterlaced(interlaced);
        own.Add(a);
        auto* b = new TGIFSubImage(&source);
        b->SetSourceRows(w, h, [&](int32_t Row) { return &rows[size_t(Row) * stride]; });
        b->SetInterlaced(interlaced);
        source.Add(b);
        EXPECT_EQ(SaveBytes(source), SaveBytes(own));
      }
}

TEST(GIFImage, SignatureComparedByteByByte) {
  const Bytes body = Header(2, 2, kFour).substr(6) + Frame(0, 0, 2, 2, {0, 1, 2, 3}) + ";";
  struct Case {
    const char* Signature;
    const char* Error;
  } cases[] = {{"GIF89a", ""}, {"gif87a", ""}, {"GiFxyz", ""},  // version bytes are not looked at
               {"FIG89a", "Invalid GIF signature"},  // same letters, same sum
               {"GIE89a", "Invalid GIF signature"}, {"HIF89a", "Invalid GIF signature"}};
  for (const Case& c : cases) {
    TGIFImage gif;
    EXPECT_EQ(Error([&] { LoadBytes(gif, c.Signature + body); }), c.Error) << c.Signature;
  }
  TGIFImage gif;
  EXPECT_EQ(Error([&] { LoadBytes(gif, "GIF8"); }), "Premature end of data");
  EXPECT_EQ(Error([&] { LoadBytes(gif, "GIF89a\x02\x00"); }), "Premature end of data");
}

TEST(GIFImage, TrailerAndBlockTypes) {
  const Bytes image = Header(2, 2, kFour) + Frame(0, 0, 2, 2, {0, 1, 2, 3});
  struct Case {
    Bytes Tail;
    std::vector<std::string> Warnings;
  } cases[] = {{";", {}},
               {"", {}},  // no trailer at all
               {Bytes("\0\0;", 3), {}},  // zero bytes before a block are skipped
               {"X", {"Unknown GIF block type", "Invalid Image trailer"}}};
  for (const Case& c : cases) {
    TGIFImage gif;
    WarningLog log;
    log.Attach(gif);
    LoadBytes(gif, image + c.Tail);
    EXPECT_EQ(log.Messages, c.Warnings);
    EXPECT_EQ(gif.GetImages()->GetCount(), 1);
    EXPECT_EQ(FramePixels(gif.GetImages()->GetFrame(0)), (std::vector<uint8_t>{0, 1, 2, 3}));
  }
}

TEST(GIFImage, ExtensionsAfterLastImageKept) {
  TGIFImage gif;
  LoadBytes(gif, Header(2, 2, kFour) + Frame(0, 0, 2, 2, {0, 1, 2, 3}) + Comment("end") + ";");
  ASSERT_EQ(gif.GetImages()->GetCount(), 2);
  TGIFSubImage* last = gif.GetImages()->GetFrame(1);
  EXPECT_TRUE(last->GetEmpty());
  EXPECT_EQ(Ext<TGIFCommentExtension>(last, 0)->GetText()->Get(0), "end");
  const Bytes saved = SaveBytes(gif);
  EXPECT_EQ(saved.substr(saved.size() - 8), Comment("end") + ";");
  TGIFImage copy;
  copy.Assign(&gif);
  EXPECT_EQ(SaveBytes(copy), saved);
}

TEST(GIFImage, VersionFollowsFrames) {
  TGIFImage gif;
  LoadBytes(gif, Header(2, 2, kFour, "GIF89a") + Frame(0, 0, 2, 2, {0, 1, 2, 3}) + ";");
  EXPECT_EQ(SaveBytes(gif).substr(0, 6), "GIF87a");  // no extension, no sort flag
  LoadBytes(gif, Header(2, 2, kFour, "GIF87a") + GraphicControl(5) + Frame(0, 0, 2, 2, {0, 1, 2, 3}) + ";");
  EXPECT_EQ(SaveBytes(gif).substr(0, 6), "GIF89a");
  gif.Clear();
  EXPECT_EQ(Error([&] { SaveBytes(gif); }), "Unsupported GIF version");
}

TEST(GIFImage, GlobalTableIsPaddedToPowerOfTwo) {
  TGIFImage gif;
  for (uint32_t c : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu, 0x808080u}) gif.GetGlobalColorMap()->AddColor(TColor(c));
  auto frame = std::make_unique<TGIFSubImage>(&gif);
  frame->SetSize(3, 2);
  for (int i = 0; i < 6; ++i) frame->GetPixels()[i] = uint8_t(i % 5);
  gif.Add(frame.release());
  const Bytes saved = SaveBytes(gif);
  EXPECT_EQ(uint8_t(saved[10]) & 0x87, 0x82);  // table present, 2 << 2 = 8 entries
  EXPECT_EQ(saved.substr(13 + 12, 12), Bytes("\x80\x80\x80") + Bytes(9, '\0'));  // 5th colour, then black
  EXPECT_EQ(saved[13 + 24], ',');
  TGIFImage back;
  LoadBytes(back, saved);
  EXPECT_EQ(back.GetGlobalColorMap()->GetCount(), 8);
  EXPECT_EQ(FramePixels(back.GetImages()->GetFrame(0)), (std::vector<uint8_t>{0, 1, 2, 3, 4, 0}));
}

TEST(GIFImage, ColorMapAddsAndOverflows) {
  TGIFImage gif;
  TGIFColorMap* map = gif.GetGlobalColorMap();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(map->AddColor(TColor(i * 0x010101)), i);
  EXPECT_EQ(map->AddColor(TColor(7 * 0x010101)), 7);  // already there
  EXPECT_EQ(Error([&] { map->AddColor(TColor(0x123456)); }), "Color table overflow");
  EXPECT_EQ(map->GetCount(), 256);
  EXPECT_EQ(map->GetBitsPerPixel(), 8);
  EXPECT_EQ(TGIFColorMap::BitsPerPixelOf(0), 0);
  EXPECT_EQ(TGIFColorMap::BitsPerPixelOf(5), 3);
  EXPECT_EQ(TGIFColorMap::BitsPerPixelOf(1000), 8);
}

TEST(GIFImage, ColorLookupPastCountIsBlack) {
  const Bytes stream = Header(4, 1, {0xFFFFFF, 0xFFFFFF}) + Frame(0, 0, 4, 1, {0, 1, 5, 200}, {}, false, 8) + ";";
  {
    TGIFImage gif;
    WarningLog log;
    log.Attach(gif);
    LoadBytes(gif, stream);
    EXPECT_EQ(gif.GetGlobalColorMap()->GetColor(1), TColor(0xFFFFFF));
    EXPECT_EQ(gif.GetGlobalColorMap()->GetColor(200), clBlack);
    EXPECT_TRUE(log.Has("Invalid color index"));
  }
  // Rendered, the pixels past the table are black too, plain and dithered.
  for (TGIFPaintFlags flags : {TGIFPaintFlags(0), gpfDither}) {
    TGIFImage gif;
    WarningLog log;
    log.Attach(gif);
    gif.SetPaintFlags(flags);
    LoadBytes(gif, stream);
    TBitmap* bmp = gif.GetImages()->GetFrame(0)->GetBitmap();
    ASSERT_NE(bmp, nullptr);
    TCanvas* c = bmp->GetCanvas();
    EXPECT_EQ(c->GetPixels(0, 0) & 0xFFFFFF, 0xFFFFFFu) << flags;
    EXPECT_EQ(c->GetPixels(2, 0) & 0xFFFFFF, 0u) << flags;
    EXPECT_EQ(c->GetPixels(3, 0) & 0xFFFFFF, 0u) << flags;
    EXPECT_TRUE(log.Has("Invalid color index")) << flags;
  }
}

TEST(GIFImage, HostileSizesAreBounded) {
  struct Case {
    Bytes Stream;
    const char* Error;
  } cases[] = {
      {Header(60000, 60000, kFour) + Descriptor(0, 0, 60000, 60000) + PackCodes(2, {4, 5}) + ";", "Image dimensions too large"},
      // A zero-sized frame takes the logical screen's size.
      {Header(65535, 65535, kFour) + Descriptor(0, 0, 0, 0) + PackCodes(2, {4, 5}) + ";", "Image dimensions too large"},
  };
  for (const Case& c : cases) {
    TGIFImage gif;
    EXPECT_EQ(Error([&] { LoadBytes(gif, c.Stream); }), c.Error) << &c - cases;
  }
  TGIFImage gif;
  // A small frame far out on a huge screen loads; composing the screen is refused.
  LoadBytes(gif, Header(65535, 65535, kFour) + Frame(65000, 65000, 2, 2, {0, 1, 2, 3}) + ";");
  EXPECT_EQ(gif.GetWidth(), 65535);
  EXPECT_EQ(Error([&] { gif.GetBitmap(); }), "Image dimensions too large");
}

// A frame of more than a small frame's pixels is made only when its codes decode to it before
// their end code; frames' buffers together only as far as the pixels their data gave.
TEST(GIFImage, FramesAreMadeAsFarAsTheirDataDecodes) {
  const int side = 4100;  // a little more than a small frame
  const int64_t pixels = int64_t(side) * side;
  CodePacker oneThenEnd(2);
  oneThenEnd.Put({4, 1, 5});
  // The codes of a whole frame, going on after an end code that ends them at one pixel.
  Bytes codes = ShortestRun(2, 1, pixels);
  codes = Bytes(1, '\x02') + SubBlocks(oneThenEnd.Packed() + codes.substr(2, codes.size() - 3));
  const Bytes small = ShortestRun(2, 2, int64_t(4096) * 4096);
  const Bytes empty = PackCodes(2, {4, 5});
  struct Case {
    const char* Name;
    Bytes Stream;
    const char* Error;
    int Frames;
  } cases[] = {
      {"a frame its data fills", Header(side, side, kFour) + Descriptor(0, 0, side, side) + ShortestRun(2, 1, pixels) + ";",
       "", 1},
      {"a frame one pixel more than its data", Header(side, side, kFour) + Descriptor(0, 0, side, side) +
       ShortestRun(2, 1, pixels - 1) + ";", "Premature end of data", 0},
      {"data after the end code", Header(side, side, kFour) + Descriptor(0, 0, side, side) + codes + ";",
       "Premature end of data", 0},
      {"small frames their data fills", Header(4096, 4096, kFour) + Descriptor(0, 0, 4096, 4096) + small +
       Descriptor(0, 0, 4096, 4096) + small + ";", "", 2},
      // One small frame's pixels come free; the next ones need data.
      {"small frames without data", Header(4096, 4096, kFour) + Descriptor(0, 0, 4096, 4096) + small +
       Descriptor(0, 0, 4096, 4096) + empty + Descriptor(0, 0, 4096, 4096) + empty + ";", "Premature end of data", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGIFImage gif;
    EXPECT_EQ(Error([&] { LoadBytes(gif, c.Stream); }), c.Error);
    EXPECT_EQ(gif.GetImages()->GetCount(), c.Frames);
  }
}

TEST(GIFImage, ProgressPercentOfLargeStreams) {
  // Past 21 MB a position times 100 no longer fits 32 bits.
  Bytes big = Header(2, 2, kFour) + Frame(0, 0, 2, 2, {0, 1, 2, 3});
  Bytes filler = "!\xFF\x0BUNKNOWNAPP1";
  Bytes piece(1, '\xFF');
  piece += Bytes(255, 'x');
  filler.reserve(23 * 1000 * 1000);
  while (filler.size() < 22 * 1000 * 1000) filler += piece;
  big += filler + '\0' + Frame(0, 0, 2, 2, {3, 2, 1, 0}) + ";";
  TGIFImage gif;
  std::vector<int> percents;
  gif.OnProgress = [&](TObject*, TProgressStage Stage, uint8_t Percent, bool, const RECT&, const std::string&) {
    if (Stage == psRunning) percents.push_back(Percent);
  };
  LoadBytes(gif, big);
  ASSERT_EQ(gif.GetImages()->GetCount(), 2);
  ASSERT_EQ(percents.size(), 2u);
  EXPECT_EQ(percents[0], 0);
  EXPECT_EQ(percents[1], 99);  // the trailer is still to come
}

TEST(GIFImage, FailedLoadKeepsFramesReadSoFar) {
  TGIFImage gif;
  const Bytes good = Header(2, 2, kFour) + Frame(0, 0, 2, 2, {0, 1, 2, 3});
  EXPECT_EQ(Error([&] { LoadBytes(gif, good + ",\x01\x00"); }), "Premature end of data");
  EXPECT_EQ(gif.GetImages()->GetCount(), 1);
  EXPECT_EQ(Error([&] { LoadBytes(gif, good + Descriptor(0, 0, 2, 2) + PackCodes(2, {4, 1, 7, 5})); }),
            "Circular decoder table entry");
  EXPECT_EQ(gif.GetImages()->GetCount(), 1);
}

// Replayable fuzz entry: damaged copies of a valid stream load or raise the codec's exception.
TEST(GIFImage, DamagedStreamsLoadOrRaise) {
  const Bytes good = Animation();
  std::mt19937 rng(17);
  for (int i = 0; i < 1500; ++i) {
    Bytes b = good;
    const int flips = 1 + int(rng() % 4);
    for (int k = 0; k < flips; ++k) b[rng() % b.size()] = char(rng());
    if (rng() % 3 == 0) b.resize(rng() % b.size());
    TGIFImage gif;
    try {
      LoadBytes(gif, b);
      for (int f = 0; f < gif.GetImages()->GetCount(); ++f) gif.GetImages()->GetFrame(f)->GetBitmap();
      SaveBytes(gif);
    } catch (const GIFException&) {
    }
  }
}

TEST(GIFImage, AddGrowsScreenAndSetSizeGuardsFrames) {
  TGIFImage gif;
  WarningLog log;
  log.Attach(gif);
  TBitmap bmp;
  bmp.SetPixelFormat(pf8bit);
  bmp.SetSize(7, 3);
  EXPECT_EQ(gif.Add(&bmp), 0);
  EXPECT_EQ(gif.GetWidth(), 7);
  EXPECT_EQ(gif.GetHeight(), 3);
  EXPECT_EQ(log.Messages, (std::vector<std::string>{"Image width too small for contained frames",
                                                     "Image height too small for contained frames",
                                                     "Image exceeds Logical Screen size"}));
  EXPECT_EQ(Error([&] { gif.SetWidth(6); }), "Image width too small for contained frames");
  EXPECT_EQ(Error([&] { gif.SetHeight(2); }), "Image height too small for contained frames");
  gif.SetWidth(20);
  EXPECT_EQ(gif.GetWidth(), 20);
  TStringList other;
  EXPECT_EQ(Error([&] { gif.Add(&other); }), "Object type not supported for operation");
}

TEST(GIFImage, ComposedBitmapHasScreenSize) {
  TGIFImage gif;
  LoadBytes(gif, Header(8, 6, kFour) + Frame(2, 3, 4, 2, std::vector<uint8_t>(8, 2)) + ";");
  TBitmap* bmp = gif.GetBitmap();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->GetWidth(), 8);
  EXPECT_EQ(bmp->GetHeight(), 6);
  EXPECT_EQ(bmp->GetCanvas()->GetPixels(2, 3) & 0xFFFFFF, 0xFF0000u);  // blue
  EXPECT_EQ(bmp->GetCanvas()->GetPixels(5, 4) & 0xFFFFFF, 0xFF0000u);
  // The same picture through assignment to a bitmap.
  TBitmap copy;
  copy.Assign(&gif);
  EXPECT_EQ(copy.GetWidth(), 8);
  EXPECT_EQ(copy.GetCanvas()->GetPixels(3, 4) & 0xFFFFFF, 0xFF0000u);
}

// The composed screen holds the first frame at its place, whatever its size, in one byte a pixel.
TEST(GIFImage, ComposedScreenHoldsTheFirstFrameAtItsPlace) {
  for (const PlacedFrame& f : kPlacedFrames) {
    SCOPED_TRACE(testing::Message() << f.Left << "," << f.Top << " " << f.Width << "x" << f.Height);
    TGIFImage gif;
    gif.SetPaintFlags(0);
    LoadBytes(gif, f.Stream(kFour));
    TBitmap* bmp = gif.GetBitmap();
    ASSERT_NE(bmp, nullptr);
    ASSERT_EQ(bmp->GetWidth(), PlacedFrame::ScreenWidth);
    ASSERT_EQ(bmp->GetHeight(), PlacedFrame::ScreenHeight);
    EXPECT_EQ(bmp->GetPixelFormat(), pf8bit);
    for (int y = 0; y < PlacedFrame::ScreenHeight; ++y)
      for (int x = 0; x < PlacedFrame::ScreenWidth; ++x) {
        const uint32_t c = f.ColorAt(kFour, x, y);
        EXPECT_EQ(bmp->GetCanvas()->GetPixels(x, y) & 0xFFFFFF, (c >> 16) | (c & 0xFF00) | (c & 0xFF) << 16)
            << x << "," << y;
      }
  }
}

TEST(GIFImage, NoColorTableAtAll) {
  TGIFImage gif;
  LoadBytes(gif, Header(2, 2) + Frame(0, 0, 2, 2, {0, 1, 1, 0}) + ";");
  gif.SetPaintFlags(0);
  EXPECT_EQ(Error([&] { gif.GetPalette(); }), "No global or local color table defined");
}

TEST(GIFImage, AssignCopiesImagesAndBitmaps) {
  TGIFImage a, b;
  LoadBytes(a, Animation());
  a.SetPaintFlags(gpfAsync | gpfLoop);
  b.Assign(&a);
  EXPECT_EQ(b.GetPaintFlags(), gpfAsync | gpfLoop);
  ASSERT_EQ(b.GetImages()->GetCount(), 2);
  EXPECT_EQ(FramePixels(b.GetImages()->GetFrame(1)), Pattern(4, 3, 8));
  EXPECT_EQ(b.GetImages()->GetFrame(1)->GetLeft(), 1);

  // A 24-bit bitmap becomes an 8-bit frame with its own table.
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(5, 4);
  TCanvas* c = bmp.GetCanvas();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) c->SetPixels(x, y, TColor(x < 2 ? 0x0000FF : 0x00FF00));
  TGIFImage g;
  g.Assign(&bmp);
  ASSERT_EQ(g.GetImages()->GetCount(), 1);
  TGIFSubImage* f = g.GetImages()->GetFrame(0);
  EXPECT_LE(f->GetColorMap()->GetCount(), 256);
  EXPECT_GT(f->GetColorMap()->GetCount(), 0);
  EXPECT_EQ(f->GetColorMap()->GetColor(f->GetPixels()[0]), TColor(0x0000FF));
  EXPECT_EQ(f->GetColorMap()->GetColor(f->GetPixels()[19]), TColor(0x00FF00));
}

// A bitmap of more than 8 bits that holds 256 colours or fewer keeps them exactly in the frame's
// own table (no default palette in between), and the imported bitmap stays the frame's picture;
// one with more colours is reduced to a table of at most 256.
TEST(GIFImage, BitmapAboveEightBitsWithFewColoursKeepsThemExactly) {
  const TColor colors[] = {TColor(0x030201), TColor(0xFCFBFA), TColor(0xC96311), TColor(0xFF0080), TColor(0x010203)};
  for (TPixelFormat pf : {pf24bit, pf32bit}) {
    TBitmap bmp;
    bmp.SetPixelFormat(pf);
    bmp.SetSize(5, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) bmp.GetCanvas()->SetPixels(x, y, colors[(x + y) % 5]);
    TGIFImage gif;
    ASSERT_EQ(gif.Add(&bmp), 0);
    TGIFSubImage* f = gif.GetImages()->GetFrame(0);
    EXPECT_EQ(f->GetColorMap()->GetCount(), 5) << pf;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(f->GetColorMap()->GetColor(f->GetPixels()[y * 5 + x]), colors[(x + y) % 5]) << x << "," << y;
        EXPECT_EQ(TColor(f->GetBitmap()->GetCanvas()->GetPixels(x, y) & 0xFFFFFF), colors[(x + y) % 5]);
      }
    // Written and read back, the colours are still the same.
    TGIFImage back;
    LoadBytes(back, SaveBytes(gif));
    TGIFSubImage* b = back.GetImages()->GetFrame(0);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(b->GetColorMap()->GetColor(b->GetPixels()[i]), colors[(i % 5 + i / 5) % 5]);
  }
  TBitmap many;
  many.SetPixelFormat(pf24bit);
  many.SetSize(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) many.GetCanvas()->SetPixels(x, y, TColor(x * 12 + (y * 12 << 8) + 0x400000));
  TGIFImage gif;
  ASSERT_NO_THROW(gif.Add(&many));
  EXPECT_LE(gif.GetImages()->GetFrame(0)->GetColorMap()->GetCount(), 256);
  EXPECT_GT(gif.GetImages()->GetFrame(0)->GetColorMap()->GetCount(), 0);
}

TEST(GIFImage, TransparentFrameKeepsDestination) {
  // Index 3 is transparent: the background shows through, at the frame's size and stretched.
  TGIFImage gif;
  LoadBytes(gif, Header(4, 2, kFour) + GraphicControl(0, 0, 3) + Frame(0, 0, 4, 2, {0, 3, 3, 1, 2, 3, 3, 0}) + ";");
  gif.SetPaintFlags(GIFDefaultPaintFlags & ~gpfDither);
  for (int scale : {1, 3}) {
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(4 * scale, 2 * scale);
    target.GetCanvas()->GetBrush()->SetColor(TColor(0x808080));
    target.GetCanvas()->FillRect(RECT{0, 0, 4 * scale, 2 * scale});
    gif.Draw(target.GetCanvas(), RECT{0, 0, 4 * scale, 2 * scale});
    TCanvas* c = target.GetCanvas();
    auto at = [&](int x, int y) { return c->GetPixels(x * scale + scale / 2, y * scale + scale / 2) & 0xFFFFFF; };
    EXPECT_EQ(at(0, 0), 0x0000FFu) << scale;  // frame's red
    EXPECT_EQ(at(1, 0), 0x808080u) << scale;  // transparent: the grey background
    EXPECT_EQ(at(3, 0), 0x00FF00u) << scale;
    EXPECT_EQ(at(0, 1), 0xFF0000u) << scale;
    EXPECT_EQ(at(2, 1), 0x808080u) << scale;
  }
}

TEST(GIFImage, DitheringMapsIntoTheColorCube) {
  TGIFImage gif;
  LoadBytes(gif, Header(32, 32, {0x808080, 0x336699}) + Frame(0, 0, 32, 32, Pattern(32, 32, 1)) +
                     Frame(0, 0, 32, 32, std::vector<uint8_t>(1024, 1)) + ";");
  gif.SetPaintFlags(gpfDither);
  ASSERT_TRUE(gif.DoDither());
  // A grey between two cube levels comes out as a mixture averaging the grey.
  TBitmap* bmp = gif.GetImages()->GetFrame(0)->GetBitmap();
  ASSERT_EQ(bmp->GetColors().size(), 216u);
  double sum = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) sum += bmp->GetCanvas()->GetPixels(x, y) & 0xFF;
  EXPECT_NEAR(sum / 1024, 128, 3);
  // A colour on the cube stays as it is.
  TBitmap* exact = gif.GetImages()->GetFrame(1)->GetBitmap();
  for (int y = 0; y < 32; y += 7)
    for (int x = 0; x < 32; x += 5) EXPECT_EQ(exact->GetCanvas()->GetPixels(x, y) & 0xFFFFFF, 0x996633u);
  EXPECT_EQ(static_cast<uint8_t*>(exact->ScanLine(0))[0], 1 * 36 + 2 * 6 + 3);
}

TEST(GIFImage, OptimizeSortsByUseAndSetsTheSortFlag) {
  TGIFImage gif;
  // Index 2 is used most, then 0; 1 and 3 never.
  LoadBytes(gif, Header(4, 2, kFour) + GraphicControl(0, 0, 0) + Frame(0, 0, 4, 2, {2, 2, 2, 0, 2, 0, 2, 2}) + ";");
  TGIFColorMap* map = gif.GetGlobalColorMap();
  ASSERT_TRUE(map->Optimize());
  EXPECT_EQ(map->GetCount(), 2);  // the only frame: unused entries dropped
  EXPECT_EQ(map->GetColor(0), TColor(0xFF0000));  // the old index 2, blue
  EXPECT_EQ(map->GetColor(1), TColor(0x0000FF));  // the old index 0, red
  TGIFSubImage* f = gif.GetImages()->GetFrame(0);
  EXPECT_EQ(FramePixels(f), (std::vector<uint8_t>{0, 0, 0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(f->GetGraphicControlExtension()->GetTransparentColorIndex(), 1);
  const Bytes saved = SaveBytes(gif);
  EXPECT_EQ(saved.substr(0, 6), "GIF89a");
  EXPECT_EQ(uint8_t(saved[10]) & 0x08, 0x08);
  TGIFImage back;
  LoadBytes(back, saved);
  EXPECT_EQ(FramePixels(back.GetImages()->GetFrame(0)), FramePixels(f));
  // A loaded map is not taken as sorted.
  EXPECT_FALSE(back.GetGlobalColorMap()->GetOptimized());
}
