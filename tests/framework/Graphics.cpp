// gui-test
#include "framework/Graphics.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

// Arguments come in red, green, blue order, while RGBQUAD stores blue first. The casts keep the
// low 8 bits of each value.
RGBQUAD Q(int r, int g, int b) { return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0}; }

// Builds a GDI palette that the caller owns and must release with DeleteObject. The tests release
// it straight after SetPalette, so they also check that the bitmap does not depend on the caller's
// handle.
HPALETTE MakePalette(const std::vector<RGBQUAD>& colors) {
  // LOGPALETTE already contains one entry, so the block has room for one more than is used, and an
  // empty colour list still gives a valid buffer.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(colors.size());
  for (size_t i = 0; i < colors.size(); ++i)
    lp->palPalEntry[i] = {colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
  return CreatePalette(lp);
}

std::vector<RGBQUAD> Ramp(int n) {
  std::vector<RGBQUAD> c;
  // The remainder is taken before the subtraction, so green stays within 0 to 255. Entry 20 is
  // (140, 195, 4). Red alone differs between all entries up to n = 256, because 7 and 256 share no
  // factor, so a shifted or swapped table entry shows up in a comparison.
  for (int i = 0; i < n; ++i) c.push_back(Q(i * 7 % 256, 255 - i * 3 % 256, i * 13 % 256));
  return c;
}

// Bytes of a row that carry pixels (the padding is not compared).
size_t UsedRowBytes(int width, int bits) { return size_t((width * bits + 7) / 8); }

// Writes raw bytes without regard to the palette, so indices may lie past the end of a short table
// and must still survive a round trip. The format and size must be set before the call, and bits
// must match the format.
void FillPattern(TBitmap* b, int bits) {
  // 13 pixels take 2 bytes at 1 bit, 7 at 4 bits and 39 at 24 bits. At 1 bit the last 3 bits of
  // the second byte belong to no pixel, but they are filled and compared too.
  size_t n = UsedRowBytes(b->GetWidth(), bits);
  for (int y = 0; y < b->GetHeight(); ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    // The value wraps at 256 and depends on both row and column, so swapped rows are noticed: row
    // 1, byte 2 holds 31 + 34 = 65.
    for (size_t i = 0; i < n; ++i) row[i] = uint8_t(y * 31 + int(i) * 17);
  }
}

// Copies the stream's memory into a string with an explicit length, since BMP data contains zero
// bytes and the memory goes away with the stream.
std::string SaveBytes(TBitmap* b) {
  TMemoryStream s;
  b->SaveToStream(&s);
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.GetSize()));
}

// The stream covers exactly the bytes of the string, so a shortened string acts as a truncated
// file.
void LoadBytes(TBitmap* b, const std::string& bytes) {
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  b->LoadFromStream(&s);
}

// Reads a value at a byte offset. memcpy is used because header fields such as the one at offset
// 10 need not be aligned for their type. The caller must ensure that at + sizeof(T) stays within
// the string.
template <class T>
T Field(const std::string& bytes, size_t at) {
  T v;
  memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

// Overwrites in place and does not grow the string. Callers name T explicitly, because it decides
// how many bytes of the header are changed.
template <class T>
void SetField(std::string& bytes, size_t at, T v) {
  memcpy(&bytes[at], &v, sizeof v);
}

// A valid 8-bit BMP of 5 x 3 pixels with a 4-entry table, written by hand.
std::string SmallBmp() {
  // 14 + 40 header bytes, 4 table entries of 4 bytes, then 3 rows of 5 pixels padded to 8 bytes:
  // 94 bytes in all. Fields not set below stay zero, which means uncompressed for the compression
  // field at offset 30.
  std::string b(54 + 16 + 3 * 8, '\0');
  // Stored low byte first, this gives the letters BM.
  SetField<uint16_t>(b, 0, 0x4D42);
  SetField<uint32_t>(b, 2, uint32_t(b.size()));
  SetField<uint32_t>(b, 10, 54 + 16);
  SetField<uint32_t>(b, 14, 40);
  SetField<int32_t>(b, 18, 5);
  // A positive height means the rows are stored bottom-up, so the row at offset 70 is the lowest
  // one on screen.
  SetField<int32_t>(b, 22, 3);
  SetField<uint16_t>(b, 26, 1);
  SetField<uint16_t>(b, 28, 8);
  SetField<uint32_t>(b, 46, 4);
  // Entry 1, for example, is red 60, green 0, blue 195.
  for (int i = 0; i < 4; ++i) SetField<RGBQUAD>(b, 54 + 4 * i, Q(i * 60, 0, 255 - i * 60));
  // The index pattern repeats every 4 bytes and a row has 8, so each row reads 0, 1, 2, 3, 0
  // followed by padding.
  for (int i = 0; i < 24; ++i) b[70 + i] = char(i % 4);
  return b;
}

// Goes through the canvas, so the result is a colour with the palette applied, not the raw index
// or bytes that ScanLine gives.
COLORREF BitmapPixel(TBitmap* b, int x, int y) { return COLORREF(b->GetCanvas()->GetPixels(x, y)); }

}  // namespace

// ---- BMP streams ----

struct DepthCase {
  // The format is what the bitmap is told to use; bits is the matching depth from which the test
  // derives its expected sizes. The two must agree.
  TPixelFormat format;
  int bits;
  int paletteSize;  // 0: no palette set
};

class BmpRoundTrip : public testing::TestWithParam<DepthCase> {};

// Checks the written header by raw offsets first, so that a mistake shared by saving and loading
// cannot cancel out, and then compares the reloaded bitmap with the original.
TEST_P(BmpRoundTrip, SaveAndReloadKeepDepthPaletteAndPixels) {
  const DepthCase c = GetParam();
  TBitmap a;
  a.SetPixelFormat(c.format);
  if (c.paletteSize) {
    HPALETTE pal = MakePalette(Ramp(c.paletteSize));
    a.SetPalette(pal);
    DeleteObject(pal);
  }
  a.SetSize(13, 7);  // odd width: rows carry padding
  FillPattern(&a, c.bits);
  std::string bytes = SaveBytes(&a);

  // A short palette must be saved with its own length, not filled up to the full depth: 5 colours
  // at 4 bits put the pixels at 54 + 20 = 74.
  size_t entries = c.bits <= 8 ? size_t(c.paletteSize) : 0;
  EXPECT_EQ(Field<uint32_t>(bytes, 14), 40u);
  EXPECT_EQ(Field<uint32_t>(bytes, 10), 54 + 4 * entries);
  EXPECT_EQ(Field<uint32_t>(bytes, 46), entries);
  EXPECT_EQ(Field<uint32_t>(bytes, 2), bytes.size());

  TBitmap b;
  LoadBytes(&b, bytes);
  // Size and table length are asserted, not just expected, because the comparisons below would
  // read beyond the reloaded data if they were wrong.
  ASSERT_EQ(b.GetWidth(), 13);
  ASSERT_EQ(b.GetHeight(), 7);
  EXPECT_EQ(b.GetPixelFormat(), c.format);
  ASSERT_EQ(b.GetColors().size(), entries);
  EXPECT_EQ(memcmp(b.GetColors().data(), a.GetColors().data(), entries * 4), 0);
  for (int y = 0; y < 7; ++y)
    EXPECT_EQ(memcmp(a.ScanLine(y), b.ScanLine(y), UsedRowBytes(13, c.bits)), 0) << "row " << y;
  EXPECT_TRUE(a.Equals(&b));
}

// The palette depths include tables shorter than the depth allows (5 of 16, 20 of 256) as well as
// full ones.
INSTANTIATE_TEST_SUITE_P(Depths, BmpRoundTrip,
                         testing::Values(DepthCase{pf1bit, 1, 2}, DepthCase{pf4bit, 4, 16},
                                         DepthCase{pf4bit, 4, 5}, DepthCase{pf8bit, 8, 256},
                                         DepthCase{pf8bit, 8, 20}, DepthCase{pf24bit, 24, 0},
                                         DepthCase{pf32bit, 32, 0}));

TEST(Bitmap, PaletteDepthWithoutPaletteGetsDefaultColours) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(2, 2);
  EXPECT_EQ(b.GetColors().size(), 256u);
  TBitmap r;
  LoadBytes(&r, SaveBytes(&b));
  EXPECT_EQ(r.GetColors().size(), 256u);
}

TEST(Bitmap, TopDownBmpLoadsUpright) {
  std::string bmp = SmallBmp();
  // A negative height marks a top-down file.
  SetField<int32_t>(bmp, 22, -3);
  // The other rows start with index 0, so the 3 shows which end of the image this row landed on.
  bmp[70] = 3;  // first row of the file is the top row
  TBitmap b;
  LoadBytes(&b, bmp);
  EXPECT_EQ(static_cast<uint8_t*>(b.ScanLine(0))[0], 3);
  // The third row of the file starts at 70 + 2 * 8 = 86.
  EXPECT_EQ(static_cast<uint8_t*>(b.ScanLine(2))[0], bmp[86]);
}

TEST(Bitmap, PixelOffsetOfFileHeaderIsHonoured) {
  std::string bmp = SmallBmp();
  bmp.insert(70, 6, '\x7F');  // a gap between table and pixels
  // The pixels moved from 70 to 76. A loader that computed the position from the table size would
  // read the filler bytes instead.
  SetField<uint32_t>(bmp, 10, 76);
  TBitmap b;
  LoadBytes(&b, bmp);
  // The first row in the file is the bottom one, and its second pixel has index 1.
  EXPECT_EQ(static_cast<uint8_t*>(b.ScanLine(2))[1], 1);
}

// Zero bytes are a valid empty image, not an error: loading them clears what the bitmap held, and
// saving an empty bitmap writes nothing.
TEST(Bitmap, EmptyStreamGivesEmptyBitmap) {
  TBitmap b;
  b.SetSize(3, 3);
  LoadBytes(&b, "");
  EXPECT_TRUE(b.GetEmpty());
  EXPECT_EQ(SaveBytes(&b), "");
}

// The name becomes part of the test name, so it must be unique and use just letters, digits and
// underscores. The function is a plain pointer, so the lambdas cannot capture anything.
struct HostileCase {
  const char* name;
  void (*mutate)(std::string&);
};

class HostileBmp : public testing::TestWithParam<HostileCase> {};

// Each case starts from a fresh valid file and damages it, so the refusal comes from that change.
TEST_P(HostileBmp, RaisesInvalidGraphic) {
  std::string bmp = SmallBmp();
  GetParam().mutate(bmp);
  TBitmap b;
  EXPECT_THROW(LoadBytes(&b, bmp), EInvalidGraphic);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HostileBmp,
    testing::Values(
        HostileCase{"BadSignature", [](std::string& b) { b[0] = 'X'; }},
        HostileCase{"OnlyFileHeader", [](std::string& b) { b.resize(14); }},
        HostileCase{"HeaderSizeZero", [](std::string& b) { SetField<uint32_t>(b, 14, 0); }},
        HostileCase{"CoreHeader", [](std::string& b) { SetField<uint32_t>(b, 14, 12); }},
        HostileCase{"HeaderSizeHuge", [](std::string& b) { SetField<uint32_t>(b, 14, 0xFFFFFFF0); }},
        HostileCase{"WidthZero", [](std::string& b) { SetField<int32_t>(b, 18, 0); }},
        HostileCase{"WidthNegative", [](std::string& b) { SetField<int32_t>(b, 18, -5); }},
        HostileCase{"HeightZero", [](std::string& b) { SetField<int32_t>(b, 22, 0); }},
        HostileCase{"HeightMinInt", [](std::string& b) { SetField<int32_t>(b, 22, INT32_MIN); }},
        HostileCase{"TwoPlanes", [](std::string& b) { SetField<uint16_t>(b, 26, 2); }},
        HostileCase{"BitCount7", [](std::string& b) { SetField<uint16_t>(b, 28, 7); }},
        HostileCase{"BitCount16", [](std::string& b) { SetField<uint16_t>(b, 28, 16); }},
        HostileCase{"Rle8", [](std::string& b) { SetField<uint32_t>(b, 30, BI_RLE8); }},
        HostileCase{"OddBitFields", [](std::string& b) {
                      // With bit fields the colour masks follow the 40-byte header, where this
                      // file has its colour table. The first two masks then read as 0x000000FF and
                      // 0x003C00C3, which is no usual channel layout.
                      SetField<uint16_t>(b, 28, 32);
                      SetField<uint32_t>(b, 30, BI_BITFIELDS);
                    }},
        HostileCase{"ColoursUsedHuge", [](std::string& b) { SetField<uint32_t>(b, 46, 0xFFFFFFFF); }},
        HostileCase{"PixelsMissing", [](std::string& b) { b.resize(b.size() - 1); }},
        HostileCase{"HugeDimensionsTinyData", [](std::string& b) {
                      // The rows alone would need 10,000,000,000 bytes, more than 32 bits can
                      // count.
                      SetField<int32_t>(b, 18, 100000);
                      SetField<int32_t>(b, 22, 100000);
                    }},
        HostileCase{"LargeButTruncated", [](std::string& b) {
                      // 100,000,000 bytes is a size that could be allocated, so here the refusal
                      // has to come from the 24 pixel bytes present.
                      SetField<int32_t>(b, 18, 10000);
                      SetField<int32_t>(b, 22, 10000);
                    }},
        HostileCase{"StrideOverflows", [](std::string& b) {
                      // Four bytes per pixel make a row of nearly 8 GiB, which wraps in 32-bit
                      // arithmetic.
                      SetField<int32_t>(b, 18, 0x7FFFFFFF);
                      SetField<uint16_t>(b, 28, 32);
                      SetField<uint32_t>(b, 46, 0);
                    }},
        HostileCase{"SizeBeyondDibLimit", [](std::string& b) {
                      // 65536 * 65536 is exactly 2^32, which would wrap to zero in 32 bits and
                      // look like a tiny image.
                      SetField<int32_t>(b, 18, 0x10000);
                      SetField<int32_t>(b, 22, 0x10000);
                    }}),
    [](const testing::TestParamInfo<HostileCase>& i) { return std::string(i.param.name); });

TEST(Bitmap, EveryTruncationRaisesInvalidGraphic) {
  const std::string bmp = SmallBmp();
  // Starts at 1 because length 0 is the valid empty image, and stops before the full length, which
  // loads.
  for (size_t n = 1; n < bmp.size(); ++n) {
    TBitmap b;
    EXPECT_THROW(LoadBytes(&b, bmp.substr(0, n)), EInvalidGraphic) << "length " << n;
  }
}

TEST(Bitmap, FailedLoadKeepsPreviousImage) {
  TBitmap b;
  LoadBytes(&b, SmallBmp());
  std::string bad = SmallBmp();
  // The depth is rejected after a good image is already in place, so loading must not alter the
  // bitmap before the new data is accepted.
  SetField<uint16_t>(bad, 28, 7);
  EXPECT_THROW(LoadBytes(&b, bad), EInvalidGraphic);
  EXPECT_EQ(b.GetWidth(), 5);
  EXPECT_EQ(b.GetPixelFormat(), pf8bit);
}

TEST(Bitmap, DescriptionDataStopsAtItsLength) {
  TBitmap a;
  a.SetPixelFormat(pf24bit);
  a.SetSize(3, 2);
  TMemoryStream s;
  a.WriteData(&s);
  // The position after writing is where reading has to stop, so that whatever follows in the same
  // stream can still be read.
  int64_t end = s.GetPosition();
  s.WriteBuffer("TAIL", 4);
  s.SetPosition(0);
  TBitmap b;
  b.ReadData(&s);
  EXPECT_EQ(s.GetPosition(), end);
  EXPECT_EQ(b.GetWidth(), 3);

  // A length beyond the stream is refused before anything is read.
  TMemoryStream bad;
  // Claims 1 GiB of data while nothing follows the 4-byte length.
  int32_t size = 1 << 30;
  bad.WriteBuffer(&size, 4);
  bad.SetPosition(0);
  EXPECT_THROW(b.ReadData(&bad), EInvalidGraphic);
}

// ---- size, format, scan lines ----

TEST(Bitmap, ResizeKeepsCommonPixelsAndFormat) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(4, 4);
  for (int y = 0; y < 4; ++y) static_cast<uint8_t*>(b.ScanLine(y))[1] = uint8_t(10 + y);
  // Wider but lower: the padded row length grows from 4 to 8 bytes, so the pixels have to be
  // carried over row by row, and the last row is dropped.
  b.SetSize(6, 3);
  EXPECT_EQ(b.GetPixelFormat(), pf8bit);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(static_cast<uint8_t*>(b.ScanLine(y))[1], 10 + y);
}

// Valid rows run from 0 to height - 1, so an empty bitmap has none. A negative size is refused
// with the same exception.
TEST(Bitmap, ScanLineOutsideRaises) {
  TBitmap b;
  EXPECT_THROW(b.ScanLine(0), EInvalidGraphicOperation);
  b.SetSize(2, 2);
  EXPECT_THROW(b.ScanLine(2), EInvalidGraphicOperation);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
  EXPECT_THROW(b.SetSize(-1, 2), EInvalidGraphicOperation);
}

TEST(Bitmap, ReducingDepthMapsToNearestPaletteColour) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(3, 1);
  auto* row = static_cast<uint8_t*>(b.ScanLine(0));
  // Bytes are in blue, green, red order within each pixel.
  const uint8_t px[9] = {0, 0, 255, /**/ 250, 5, 5, /**/ 128, 128, 128};  // red, near blue, gray
  memcpy(row, px, 9);
  HPALETTE pal = MakePalette({Q(0, 0, 0), Q(255, 0, 0), Q(0, 0, 255), Q(128, 128, 128)});
  // The palette is set while the bitmap is still 24-bit, and the later change to 8 bits maps the
  // pixels to it.
  b.SetPalette(pal);
  DeleteObject(pal);
  b.SetPixelFormat(pf8bit);
  ASSERT_EQ(b.GetColors().size(), 4u);
  // The row pointer is fetched again after each format change, since the old one refers to the
  // former pixel layout.
  row = static_cast<uint8_t*>(b.ScanLine(0));
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[1], 2);
  EXPECT_EQ(row[2], 3);
  b.SetPixelFormat(pf24bit);
  row = static_cast<uint8_t*>(b.ScanLine(0));
  EXPECT_EQ(row[2], 255);
  // This is the blue byte of the second pixel. It was 250 and is now 255, because going back to 24
  // bits takes the palette colour and not the original one.
  EXPECT_EQ(row[3], 255);
}

TEST(Bitmap, MonochromeUsesBlackAndWhite) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 1);
  // Three bytes cover just the left pixel; the right one keeps the zero of a new bitmap.
  memset(b.ScanLine(0), 0xF0, 3);  // light left pixel, black right pixel
  b.SetMonochrome(true);
  EXPECT_TRUE(b.GetMonochrome());
  // The leftmost pixel is the highest bit. The mask keeps the two pixels in use: 1 for white, 0
  // for black.
  EXPECT_EQ(static_cast<uint8_t*>(b.ScanLine(0))[0] & 0xC0, 0x80);
}

TEST(Bitmap, PaletteChangeRewritesColourTable) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(1, 1);
  *static_cast<uint8_t*>(b.ScanLine(0)) = 1;
  HPALETTE pal = MakePalette({Q(0, 0, 0), Q(10, 200, 30)});
  b.SetPalette(pal);
  DeleteObject(pal);
  // The stored index is still 1; just the colour it stands for has changed.
  EXPECT_EQ(BitmapPixel(&b, 0, 0), RGB(10, 200, 30));
  PALETTEENTRY e[2];
  ASSERT_EQ(GetPaletteEntries(b.GetPalette(), 0, 2, e), 2u);
  EXPECT_EQ(e[1].peGreen, 200);
}

TEST(Bitmap, AssignCopiesIndependently) {
  TBitmap a;
  LoadBytes(&a, SmallBmp());
  TBitmap b;
  b.Assign(&a);
  // 99 does not occur in the sample image, so finding it in b would mean that both share pixels.
  static_cast<uint8_t*>(a.ScanLine(0))[0] = 99;
  EXPECT_NE(static_cast<uint8_t*>(b.ScanLine(0))[0], 99);
  EXPECT_EQ(b.GetColors().size(), 4u);
  b.Assign(nullptr);
  EXPECT_TRUE(b.GetEmpty());
}

// ---- canvas ----

TEST(Canvas, DrawingReadsBackFromPixels) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(20, 20);
  TCanvas* c = b.GetCanvas();
  c->GetBrush()->SetColor(clRed);
  c->FillRect(RECT{0, 0, 20, 20});
  c->GetPen()->SetColor(clBlue);
  c->MoveTo(0, 5);
  // GDI leaves out the end point of a line, so 20 is needed to reach column 19.
  c->LineTo(20, 5);
  c->GetBrush()->SetColor(clLime);
  // The pen draws the border of the rectangle, so it gets the same colour as the brush.
  c->GetPen()->SetColor(clLime);
  c->Rectangle(10, 10, 20, 20);
  c->SetPixels(1, 1, clYellow);
  auto* row5 = static_cast<uint8_t*>(b.ScanLine(5));
  // Pixel 7 starts at byte 21, and its first byte is blue.
  EXPECT_EQ(row5[3 * 7 + 0], 255);  // blue line, read through ScanLine after GDI drew
  EXPECT_EQ(row5[3 * 7 + 2], 0);
  EXPECT_EQ(BitmapPixel(&b, 2, 15), RGB(255, 0, 0));
  EXPECT_EQ(BitmapPixel(&b, 15, 15), RGB(0, 255, 0));
  EXPECT_EQ(BitmapPixel(&b, 1, 1), RGB(255, 255, 0));
  EXPECT_GT(c->TextWidth("Pp"), 0);
  EXPECT_GT(c->TextHeight("Pp"), 0);
}

TEST(Canvas, BrushChangeAfterDrawingTakesEffect) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(4, 4);
  TCanvas* c = b.GetCanvas();
  // Every pass draws before the next colour is set, so a canvas that kept the previously selected
  // brush would fail from the second colour on.
  for (TColor color : {clRed, clBlue, clLime, clWhite}) {
    c->GetBrush()->SetColor(color);
    c->FillRect(RECT{0, 0, 4, 4});
    EXPECT_EQ(BitmapPixel(&b, 2, 2), ColorToRGB(color));
  }
  c->GetFont()->SetSize(20);
  int big = c->TextHeight("X");
  c->GetFont()->SetSize(8);
  EXPECT_LT(c->TextHeight("X"), big);
}

TEST(Canvas, StretchDrawAndCopyRect) {
  TBitmap src;
  src.SetPixelFormat(pf24bit);
  src.SetSize(2, 2);
  src.GetCanvas()->SetPixels(0, 0, clRed);
  src.GetCanvas()->SetPixels(1, 0, clLime);
  src.GetCanvas()->SetPixels(0, 1, clBlue);
  src.GetCanvas()->SetPixels(1, 1, clWhite);
  TBitmap dst;
  dst.SetPixelFormat(pf24bit);
  dst.SetSize(20, 20);
  // Each source pixel becomes a block of 10 x 10. The points checked at 4 and 15 lie well inside
  // the blocks, away from the edges.
  dst.GetCanvas()->StretchDraw(RECT{0, 0, 20, 20}, &src);
  EXPECT_EQ(BitmapPixel(&dst, 4, 4), RGB(255, 0, 0));
  EXPECT_EQ(BitmapPixel(&dst, 15, 4), RGB(0, 255, 0));
  EXPECT_EQ(BitmapPixel(&dst, 4, 15), RGB(0, 0, 255));
  EXPECT_EQ(BitmapPixel(&dst, 15, 15), RGB(255, 255, 255));

  TBitmap copy;
  copy.SetPixelFormat(pf24bit);
  copy.SetSize(10, 10);
  // The source area is the bottom-right block, which is white throughout.
  copy.GetCanvas()->CopyRect(RECT{0, 0, 10, 10}, dst.GetCanvas(), RECT{10, 10, 20, 20});
  EXPECT_EQ(BitmapPixel(&copy, 5, 5), RGB(255, 255, 255));
  copy.GetCanvas()->Draw(0, 0, &src);
  EXPECT_EQ(BitmapPixel(&copy, 1, 0), RGB(0, 255, 0));
}

TEST(Canvas, PaletteBitmapDrawsItsColours) {
  TBitmap src;
  LoadBytes(&src, SmallBmp());  // index i = colour (i*60, 0, 255 - i*60)
  TBitmap dst;
  dst.SetPixelFormat(pf24bit);
  dst.SetSize(5, 3);
  dst.GetCanvas()->Draw(0, 0, &src);
  // The middle row has index 2 here, so the expected colour is (120, 0, 135).
  int index = static_cast<uint8_t*>(src.ScanLine(1))[2];
  EXPECT_EQ(BitmapPixel(&dst, 2, 1), RGB(index * 60, 0, 255 - index * 60));
}

TEST(Canvas, TransparentBitmapLeavesKeyColourAreas) {
  TBitmap src;
  src.SetPixelFormat(pf24bit);
  src.SetSize(4, 4);
  src.GetCanvas()->GetBrush()->SetColor(clFuchsia);
  src.GetCanvas()->FillRect(RECT{0, 0, 4, 4});
  src.GetCanvas()->GetBrush()->SetColor(clBlue);
  // The left half turns blue and the right half stays fuchsia, so the automatic key colour and the
  // fixed one set below differ.
  src.GetCanvas()->FillRect(RECT{0, 0, 2, 4});
  src.SetTransparent(true);
  EXPECT_EQ(src.GetTransparentColor() & 0xFFFFFF, clBlue);  // automatic: the bottom-left pixel
  src.SetTransparentColor(clFuchsia);
  // Setting a colour explicitly also ends the automatic choice.
  EXPECT_EQ(src.GetTransparentMode(), tmFixed);
  TBitmap dst;
  dst.SetPixelFormat(pf24bit);
  dst.SetSize(4, 4);
  dst.GetCanvas()->GetBrush()->SetColor(clLime);
  dst.GetCanvas()->FillRect(RECT{0, 0, 4, 4});
  dst.GetCanvas()->Draw(0, 0, &src);
  EXPECT_EQ(BitmapPixel(&dst, 0, 0), RGB(0, 0, 255));
  // The right half of the source matches the key colour, so the lime background shows through.
  EXPECT_EQ(BitmapPixel(&dst, 3, 3), RGB(0, 255, 0));
}

TEST(Canvas, BrushCopyReplacesColourWithBrush) {
  TBitmap src;
  src.SetPixelFormat(pf24bit);
  src.SetSize(4, 2);
  src.GetCanvas()->GetBrush()->SetColor(clWhite);
  src.GetCanvas()->FillRect(RECT{0, 0, 4, 2});
  src.GetCanvas()->SetPixels(0, 0, clRed);
  TBitmap dst;
  dst.SetPixelFormat(pf24bit);
  dst.SetSize(4, 2);
  dst.GetCanvas()->GetBrush()->SetColor(clBlue);
  // White source pixels are painted with the destination's brush, here blue, and the others are
  // copied as they are.
  dst.GetCanvas()->BrushCopy(RECT{0, 0, 4, 2}, &src, RECT{0, 0, 4, 2}, clWhite);
  EXPECT_EQ(BitmapPixel(&dst, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(BitmapPixel(&dst, 3, 1), RGB(0, 0, 255));
}

TEST(Canvas, ChangeEventsReachTheBitmap) {
  TBitmap b;
  b.SetSize(2, 2);
  int changes = 0;
  // The handler is attached after the first SetSize, so that change is not counted. The sender
  // must be the bitmap even when the canvas caused the event.
  b.OnChange = [&](TObject* s) {
    EXPECT_EQ(s, &b);
    ++changes;
  };
  b.GetCanvas()->FillRect(RECT{0, 0, 1, 1});
  EXPECT_EQ(changes, 1);
  b.SetSize(3, 3);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(b.GetModified());
}

TEST(Canvas, CanvasWithoutContextRefusesDrawing) {
  TCanvas c;
  EXPECT_THROW(c.FillRect(RECT{0, 0, 1, 1}), EInvalidOperation);
}

TEST(Canvas, AdoptedContextIsGivenBackWithItsObjects) {
  HDC dc = CreateCompatibleDC(nullptr);
  // These are the objects the context had before the canvas used it; they must be selected again
  // when the canvas lets go.
  HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN), brush = GetCurrentObject(dc, OBJ_BRUSH);
  {
    TCanvas c;
    c.SetHandle(dc);
    c.GetPen()->SetColor(clRed);
    c.GetBrush()->SetColor(clBlue);
    c.Rectangle(0, 0, 2, 2);
    EXPECT_NE(GetCurrentObject(dc, OBJ_PEN), pen);
    // Releasing the handle puts the original objects back. The context itself stays with the
    // caller, who deletes it below.
    c.SetHandle(nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  }
  DeleteDC(dc);
}

TEST(Canvas, LockKeepsOtherThreadsOut) {
  TCanvas c;
  c.Lock();
  bool otherGotIt = true;
  std::thread t([&] {
    otherGotIt = c.TryLock();
    // Gives an unexpectedly obtained lock back before the thread ends, so the test fails on the
    // check instead of leaving the lock held.
    if (otherGotIt) c.Unlock();
  });
  // Joining first makes the thread's write to otherGotIt visible here without further
  // synchronisation.
  t.join();
  EXPECT_FALSE(otherGotIt);
  EXPECT_EQ(c.GetLockCount(), 1);
  c.Unlock();
  EXPECT_TRUE(c.TryLock());
  c.Unlock();
}

TEST(Colors, SystemColoursResolve) {
  EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ColorToRGB(clRed), RGB(255, 0, 0));
  // A system colour is the high bit plus the system colour index, here 15 for COLOR_BTNFACE.
  EXPECT_EQ(clBtnFace, TColor(0x8000000F));
}

// ---- picture registry ----

namespace {
// Adds nothing to TBitmap; a distinct type is enough for dynamic_cast and typeid to tell which
// class the registry created.
class TTestGraphic : public TBitmap {};
}  // namespace

TEST(Picture, RegistryPicksClassByExtension) {
  testsupport::ScratchDir dir;
  TBitmap a;
  LoadBytes(&a, SmallBmp());
  // The content is ordinary BMP data whatever the extension, so the load results below depend on
  // the registry alone.
  a.SaveToFile(dir.File("one.tgx"));
  a.SaveToFile(dir.File("two.BMP"));

  TPicture p;
  EXPECT_THROW(p.LoadFromFile(dir.File("one.tgx")), EInvalidGraphic);
  TPicture::RegisterFileFormat<TTestGraphic>("TGX", "Test graphic");
  // Registered as TGX and found as .tgx: neither case nor a leading dot matters.
  EXPECT_EQ(TPicture::FileFormatDescription(".tgx"), "Test graphic");
  p.LoadFromFile(dir.File("one.tgx"));
  EXPECT_NE(dynamic_cast<TTestGraphic*>(p.GetGraphic()), nullptr);
  EXPECT_EQ(p.GetWidth(), 5);

  // A copy is made by the same class.
  TPicture q;
  q.Assign(&p);
  EXPECT_NE(dynamic_cast<TTestGraphic*>(q.GetGraphic()), nullptr);
  EXPECT_NE(q.GetGraphic(), p.GetGraphic());

  // The registry is static and outlives the pictures, so the entry is removed again to keep it
  // from affecting other tests.
  TPicture::UnregisterGraphicClass<TTestGraphic>();
  EXPECT_FALSE(TPicture::FindFileFormat("tgx"));
  // Written out instead of EXPECT_THROW because the message is checked too.
  try {
    p.LoadFromFile(dir.File("one.tgx"));
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message, "Unknown picture file extension (.tgx)");
  }
  p.LoadFromFile(dir.File("two.BMP"));
  EXPECT_NE(dynamic_cast<TBitmap*>(p.GetGraphic()), nullptr);
  EXPECT_TRUE(TPicture::FindFileFormat("bmp"));
}

TEST(Picture, FactoryRegistrationLearnsClassForUnregister) {
  // The factory returns a plain TGraphic pointer, so the class behind it can be known just from
  // the object it creates.
  TPicture::RegisterFileFormat("tgy", "Y", [] { return static_cast<TGraphic*>(new TTestGraphic); });
  TPicture::RegisterClipboardFormat(0xC123, [] { return static_cast<TGraphic*>(new TTestGraphic); });
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(0xC123));
  ASSERT_NE(TPicture::ClipboardFormatClass(0xC123), nullptr);
  EXPECT_TRUE(*TPicture::ClipboardFormatClass(0xC123) == typeid(TTestGraphic));
  // One call removes both the file format and the clipboard format of the class, while the CF_DIB
  // entry stays.
  TPicture::UnregisterGraphicClass(typeid(TTestGraphic));
  EXPECT_FALSE(TPicture::SupportsClipboardFormat(0xC123));
  EXPECT_FALSE(TPicture::FindFileFormat("tgy"));
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_DIB));
}

TEST(Picture, GetBitmapReplacesOtherGraphicAndForwardsChanges) {
  TPicture p;
  int changes = 0;
  p.OnChange = [&](TObject*) { ++changes; };
  TBitmap* b = p.GetBitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(p.GetBitmap(), b);
  // Counted after GetBitmap, since creating the bitmap may itself report a change; just the resize
  // is measured.
  int before = changes;
  b->SetSize(2, 2);
  EXPECT_GT(changes, before);
}
