/*
 * Exercises drawing, bitmap, stream-record, font-text and text-layout routines on small inputs
 * whose results can be worked out by hand. Drawing tests paint onto a small bitmap from Canvas24,
 * and Picture turns it into rows of characters, so an expected image reads like a sketch. Several
 * stream tests put a marker value behind a record and read it after loading, which shows whether
 * the reader consumed exactly its own record. The tests share no state and need no particular
 * order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "components/plcnwgui.h"
#include "framework/GraphicsIdents.h"

namespace {

// The bitmap holds full 24-bit colours, so a painted colour reads back exactly and can be compared
// with ==.
std::unique_ptr<TBitmap> Canvas24(int w, int h, TColor fill = clWhite) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  b->GetCanvas()->GetBrush()->SetColor(fill);
  b->GetCanvas()->FillRect(RECT{0, 0, w, h});
  return b;
}

// Rows of the bitmap as characters: '#' for the colour, '.' for anything else.
std::vector<std::string> Picture(TBitmap* b, TColor c) {
  std::vector<std::string> rows;
  for (int y = 0; y < b->GetHeight(); ++y) {
    std::string row;
    // Only an exact match counts, so a system colour has to go through ColorToRGB before it is
    // passed in.
    for (int x = 0; x < b->GetWidth(); ++x) row += b->GetCanvas()->GetPixels(x, y) == c ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

std::string Bytes(TMemoryStream& s) {
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.GetSize()));
}

}  // namespace

TEST(Drawing, ArrowsPixelByPixel) {
  auto b = Canvas24(8, 5);
  PLCDrawArrow(b->GetCanvas(), 1, 1, true, false, clRed, 3);
  EXPECT_EQ(Picture(b.get(), clRed),
            (std::vector<std::string>{"........", "..#.....", ".###....", "#####...", "........"}));
  b = Canvas24(8, 4);
  PLCDrawArrow(b->GetCanvas(), 0, 0, true, true, clBlue, 3);
  EXPECT_EQ(Picture(b.get(), clBlue),
            (std::vector<std::string>{"#####...", ".###....", "..#.....", "........"}));
  // Neither size may leave a red pixel. The size == 1 argument also switches the direction, so
  // each orientation gets one refused size.
  for (int size : {1, 16}) {
    b = Canvas24(40, 40);
    PLCDrawArrow(b->GetCanvas(), 2, 2, true, size == 1, clRed, size);
    for (auto& row : Picture(b.get(), clRed)) EXPECT_EQ(row.find('#'), std::string::npos) << size;
  }
  // Disabled: grey arrow over a highlight copy moved by one pixel.
  b = Canvas24(8, 5);
  PLCDrawArrow(b->GetCanvas(), 1, 1, false, false, clRed, 3);
  // Row 3 is the arrow's base. It must be grey throughout, so the grey pass has to come after the
  // highlight pass; the highlight is then looked for where it sticks out, at (4, 3) moved to (5,
  // 4).
  EXPECT_EQ(Picture(b.get(), TColor(ColorToRGB(clGrayText)))[3], "#####...");
  EXPECT_EQ(b->GetCanvas()->GetPixels(5, 4), TColor(ColorToRGB(clHighlightText)));
}

TEST(Drawing, ColorListsAndGradients) {
  TPLCColorList list;
  PLCMakeColorList(clBlack, clWhite, 3, &list);
  EXPECT_EQ(list, (TPLCColorList{RGB(0, 0, 0), RGB(128, 128, 128), RGB(255, 255, 255)}));
  PLCMakeColorList(TColor(RGB(10, 20, 30)), clWhite, 1, &list);
  EXPECT_EQ(list, (TPLCColorList{RGB(10, 20, 30)}));  // one colour is the start colour itself
  PLCMakeColorList(clRed, clBlue, 0, &list);
  EXPECT_EQ(list.size(), 1u);  // count 0 leaves the list alone

  TPLCColorList two{RGB(255, 0, 0), RGB(0, 0, 255)};
  auto b = Canvas24(6, 4);
  // Two colours over 6 columns give bands of 3. Style 1 below splits the 4 rows instead, 2 for
  // each colour, with the last colour at the bottom.
  PLCGradientFill(b->GetCanvas(), RECT{0, 0, 6, 4}, 0, 0, 0, nullptr, &two);
  EXPECT_EQ(Picture(b.get(), clRed), (std::vector<std::string>(4, "###...")));
  b = Canvas24(6, 4);
  PLCGradientFill(b->GetCanvas(), RECT{0, 0, 6, 4}, 1, 0, gfOffScreen, nullptr, &two);
  EXPECT_EQ(Picture(b.get(), clBlue), (std::vector<std::string>{"......", "......", "######", "######"}));
  // Offset by the rectangle's corner, clipped to it.
  b = Canvas24(6, 4);
  PLCGradientFill(b->GetCanvas(), RECT{2, 1, 6, 3}, 0, 0, bmClip, nullptr, &two);
  EXPECT_EQ(Picture(b.get(), clRed), (std::vector<std::string>{"......", "..##..", "..##..", "......"}));
  // One colour covers every figure style; an empty list or rectangle draws nothing.
  for (uint8_t style = 0; style < 8; ++style) {
    // Odd sizes leave a remainder when halved, so a style that rounds badly would leave a row or
    // column unpainted.
    b = Canvas24(7, 5);
    TPLCColorList one{RGB(0, 128, 0)};
    PLCGradientFill(b->GetCanvas(), RECT{0, 0, 7, 5}, style, 0, 0, nullptr, &one);
    EXPECT_EQ(Picture(b.get(), clGreen), (std::vector<std::string>(5, "#######"))) << int(style);
  }
  b = Canvas24(4, 4);
  TPLCColorList empty;
  PLCGradientFill(b->GetCanvas(), RECT{0, 0, 4, 4}, 0, 0, 0, nullptr, &empty);
  PLCGradientFill(b->GetCanvas(), RECT{2, 2, 2, 4}, 0, 0, 0, nullptr, &two);
  EXPECT_EQ(Picture(b.get(), clWhite), (std::vector<std::string>(4, "####")));
  // From a corner: the last colour at the far corner is painted first, the first at the corner.
  b = Canvas24(4, 4);
  PLCGradientFillColors(b->GetCanvas(), RECT{0, 0, 4, 4}, clRed, 0, 0, 4, 2, clBlue);
  EXPECT_EQ(b->GetCanvas()->GetPixels(0, 0), clRed);
  EXPECT_EQ(b->GetCanvas()->GetPixels(3, 3), clBlue);
}

TEST(Drawing, BitmapPlacementModes) {
  auto src = Canvas24(2, 2, clRed);
  // The blue pixel marks which way up the source is: its red part reads "##" over "#.", so a
  // shifted, flipped or wrongly scaled copy shows in the picture.
  src->GetCanvas()->SetPixels(1, 1, clBlue);
  const RECT sr{0, 0, 2, 2};
  struct Case {
    uint16_t flags;
    RECT dest;
    std::vector<std::string> red;
  };
  // Centring 2 pixels in 5 starts at (5 - 2) / 2 = 1, which gives the same picture as placing at
  // corner (1, 1). Stretching to 4 by 4 makes each source pixel a 2 by 2 square. With bmFit the
  // proportions are kept, so the target height of 2 holds the scale at 1 although the width would
  // allow 2.
  const Case cases[] = {
      {0, {1, 1, 5, 5}, {".....", ".##..", ".#...", ".....", "....."}},
      {bmCenter, {0, 0, 5, 5}, {".....", ".##..", ".#...", ".....", "....."}},
      {bmTile, {0, 0, 5, 5}, {"#####", "#.#.#", "#####", "#.#.#", "#####"}},
      {bmStretch, {0, 0, 4, 4}, {"####", "####", "##..", "##.."}},
      {bmStretch | bmFit, {0, 0, 4, 2}, {"##..", "#...", "....", "...."}},
      {bmTile | bmClip, {0, 0, 3, 3}, {"###..", "#.#..", "###..", ".....", "....."}},
  };
  for (const Case& c : cases) {
    auto dst = Canvas24(int(c.red[0].size()), int(c.red.size()));
    PLCDrawBitmapClipped(dst->GetCanvas(), c.dest, src->GetCanvas(), src.get(), clNone, 0, c.flags, sr);
    EXPECT_EQ(Picture(dst.get(), clRed), c.red) << c.flags;
  }
  // Transparent: the blue pixel is left out.
  auto dst = Canvas24(2, 2, clLime);
  PLCDrawBitmap(dst->GetCanvas(), RECT{0, 0, 2, 2}, src->GetCanvas(), src.get(), clBlue, bmTransparent, sr);
  EXPECT_EQ(Picture(dst.get(), clLime), (std::vector<std::string>{"..", ".#"}));
  EXPECT_EQ(dst->GetCanvas()->GetPixels(0, 0), clRed);
  // An empty source is never divided by: nothing is drawn in any mode.
  for (uint16_t f : {uint16_t(bmStretch), uint16_t(bmTile), uint16_t(bmStretch | bmFit),
                     uint16_t(bmStretch | bmAspectWidth), uint16_t(bmStretch | bmAspectHeight)}) {
    auto d = Canvas24(3, 3);
    PLCDrawBitmap(d->GetCanvas(), RECT{0, 0, 3, 3}, src->GetCanvas(), src.get(), clNone, f, RECT{0, 0, 0, 2});
    EXPECT_EQ(Picture(d.get(), clWhite), (std::vector<std::string>(3, "###"))) << f;
  }
  TBitmap none;
  auto d = Canvas24(3, 3);
  PLCPaintBitmap(d->GetCanvas(), RECT{0, 0, 3, 3}, &none, clNone, bmTile);
  EXPECT_EQ(Picture(d.get(), clWhite), (std::vector<std::string>(3, "###")));
}

TEST(BitmapData, FileImagesAndRecords) {
  auto bmp = Canvas24(5, 3, clRed);
  bmp->GetCanvas()->SetPixels(4, 2, clBlue);
  // The pixel offset is 14 bytes of file header, 40 of info header and 4 for each palette entry:
  // 256 colours give 54 + 1024 = 1078. With 0 colours there is no palette and the pixels keep 24
  // bits.
  struct { int colors; uint32_t offBits; uint16_t bits; } cases[] = {
      {0, 54, 24}, {256, 14 + 40 + 1024, 8}, {16, 14 + 40 + 64, 4}, {2, 14 + 40 + 8, 1}};
  for (auto& c : cases) {
    std::vector<uint8_t> img = PLCCreateBitmapFileImage(bmp->GetHandle(), nullptr, c.colors);
    uint32_t off, size;
    // Offsets 10 and 2 are not aligned for a 32-bit read, hence memcpy. They hold the start of the
    // pixels and the file size; 14 + 14 is the bit count in the info header.
    std::memcpy(&off, &img[10], 4);
    std::memcpy(&size, &img[2], 4);
    EXPECT_EQ(img[0], 'B');
    EXPECT_EQ(off, c.offBits) << c.colors;
    EXPECT_EQ(size, img.size());
    EXPECT_EQ(img[14 + 14], c.bits);
  }
  EXPECT_THROW(PLCCreateBitmapFileImage(nullptr, nullptr, 0), Exception);
  for (int colors : {-1, 0, 256}) {
    for (bool compressed : {false, true}) {
      TMemoryStream s;
      PLCSaveBitmap(&s, bmp.get(), compressed, colors);
      PLCWriteInteger(&s, 1234);  // the next record must follow in step
      s.SetPosition(0);
      TBitmap back;
      PLCLoadBitmap(&s, &back, compressed);
      EXPECT_EQ(PLCReadInteger(&s), 1234);
      ASSERT_EQ(back.GetWidth(), 5);
      EXPECT_EQ(back.GetCanvas()->GetPixels(4, 2), clBlue) << colors << compressed;
      EXPECT_EQ(back.GetCanvas()->GetPixels(0, 0), clRed) << colors << compressed;
    }
  }
}

TEST(StreamRecords, CompressedBlocks) {
  TMemoryStream empty, out;
  PLCWriteCompressed(&empty, &out, 0);
  EXPECT_EQ(Bytes(out), std::string(4, '\0'));

  std::mt19937 rng(3);
  std::string data;
  // Each stretch of 3000 bytes has 1500 repeating letters and then 1500 random bytes, so the data
  // mix parts that shrink with parts that do not.
  for (int i = 0; i < 80000; ++i) data += char(i % 3000 < 1500 ? 'a' + i % 7 : rng());
  TMemoryStream src, packed;
  src.WriteBuffer(data.data(), int32_t(data.size()));
  src.SetPosition(0);
  // The leading 77 puts the record at position 4, so code that assumes a record starts at the
  // beginning of the stream fails here.
  PLCWriteInteger(&packed, 77);
  PLCWriteCompressed(&src, &packed, int64_t(data.size()));
  // Three blocks of at most 32782 input bytes, each with its size field, after the total.
  packed.SetPosition(4);
  const int32_t total = PLCReadInteger(&packed);
  EXPECT_EQ(total + 8, packed.GetSize());
  int blocks = 0;
  for (int64_t left = total; left > 0; ++blocks) {
    const int32_t n = PLCReadInteger(&packed);
    packed.SetPosition(packed.GetPosition() + n);
    // A block takes its n bytes and 4 more for its size field, and the total covers both. The
    // 80000 input bytes fill two blocks of 32782 and leave 14436 for a third.
    left -= n + 4;
  }
  EXPECT_EQ(blocks, 3);
  packed.SetPosition(4);
  TMemoryStream back;
  PLCReadCompressed(&packed, &back);
  EXPECT_EQ(Bytes(back), data);

  // Corrupt framing is refused before any buffer is overrun.
  auto corrupt = [](std::vector<int32_t> ints, std::string tail) {
    // The integers are the total and, where given, the first block's size; tail holds the raw
    // bytes after them. The total is printed on failure and differs from case to case.
    TMemoryStream s;
    for (int32_t v : ints) PLCWriteInteger(&s, v);
    s.WriteBuffer(tail.data(), int32_t(tail.size()));
    s.SetPosition(0);
    TMemoryStream d;
    EXPECT_THROW(PLCReadCompressed(&s, &d), EReadError) << ints[0];
  };
  corrupt({-5}, "");
  corrupt({40000, 40000 - 4}, std::string(40000, 'x'));  // a block beyond the buffer
  corrupt({10, 20}, std::string(20, 'x'));                  // block longer than the total
  corrupt({3}, "abc");                                      // no room for a size field
  corrupt({20, 5}, std::string("\x80zzzz", 5));             // the total promises more blocks
  // The sizes agree here, 8 + 4 = 12, so only the block's content is bad: 0x40 announces coded
  // data, and the top control bit makes the first item a copy while there is no output yet to copy
  // from.
  corrupt({12, 8}, std::string("\x40\x80\x00\x00\x30zzz", 8));  // copy before the start
}

TEST(StreamRecords, ShortStringsAndStringLists) {
  TMemoryStream s;
  PLCWriteShortString(&s, std::string(300, 'q'));
  PLCWriteShortString(&s, "");
  PLCWriteInteger(&s, -9);
  // The length has to fit one byte, so 300 characters are cut to 255. The empty string costs just
  // its length byte.
  EXPECT_EQ(s.GetSize(), 1 + 255 + 1 + 4);
  s.SetPosition(0);
  EXPECT_EQ(PLCReadShortString(&s), std::string(255, 'q'));
  EXPECT_EQ(PLCReadShortString(&s), "");
  EXPECT_EQ(PLCReadInteger(&s), -9);

  for (bool compressed : {false, true}) {
    TStringList list, back;
    for (int i = 0; i < 200; ++i) list.Add("line " + std::to_string(i % 10));
    TMemoryStream rec;
    PLCSaveStrings(&rec, &list, compressed);
    PLCWriteByte(&rec, 0x5A);
    if (!compressed) {
      rec.SetPosition(0);
      EXPECT_EQ(PLCReadInteger(&rec), int32_t(list.GetText().size()));
    }
    rec.SetPosition(0);
    PLCLoadStrings(&rec, &back, compressed);
    EXPECT_TRUE(back.Equals(&list));
    EXPECT_EQ(PLCReadByte(&rec), 0x5A);
  }
  TMemoryStream lying;
  // The length promises a gigabyte with no data behind it, which must end in a read error.
  PLCWriteInteger(&lying, 1 << 30);
  lying.SetPosition(0);
  TStringList l;
  EXPECT_THROW(PLCLoadStrings(&lying, &l, false), EReadError);
}

TEST(FontText, BothWays) {
  TFont f;
  f.SetName("Arial");
  f.SetSize(12);
  f.SetColor(clWindowText);
  f.SetStyle({fsBold, fsStrikeOut});
  // The fields are name, size and colour, then bold, italic, underline and strikeout as 1 or 0.
  EXPECT_EQ(PLCFontToText(&f), "Arial,12,clWindowText,1,0,0,1");
  TFont g;
  ASSERT_TRUE(PLCTextToFont("Courier New,9,$00123456,0,1,1,0", &g));
  EXPECT_EQ(g.GetName(), "Courier New");
  EXPECT_EQ(g.GetSize(), 9);
  EXPECT_EQ(g.GetColor(), 0x123456);
  EXPECT_EQ(g.GetStyle(), (TFontStyles{fsItalic, fsUnderline}));
  ASSERT_TRUE(PLCTextToFont(PLCFontToText(&f), &g));
  EXPECT_EQ(PLCFontToText(&g), PLCFontToText(&f));
  ASSERT_TRUE(PLCTextToFont("Arial,x,clRed,256,0,0,0", &g));  // size not a number: 10
  EXPECT_EQ(g.GetSize(), 10);
  EXPECT_TRUE(g.GetStyle().Empty());  // only the low byte of a flag counts
  // Texts that cannot be a font leave it whole.
  for (const char* bad : {"Arial,12,clRed,1,0,0", "Arial,12,clRed,1,0,0,1,1", "Arial,12,clNoColour,1,0,0,0",
                          "Arial,12,clRed,yes,0,0,0", ""}) {
    // Arial and clRed are left from the last good text. The bad ones have too few fields, too
    // many, an unknown colour name, a flag that is not a number, or no content.
    EXPECT_FALSE(PLCTextToFont(bad, &g)) << bad;
    EXPECT_EQ(g.GetName(), "Arial");
    EXPECT_EQ(g.GetColor(), clRed);
  }
  std::vector<std::string> parts;
  PLCSplitText(",a,,b,", ',', &parts);
  EXPECT_EQ(parts, (std::vector<std::string>{"", "a", "", "b", ""}));
}

TEST(TextLayout, AlignAndMeasure) {
  const RECT outer{10, 20, 110, 70};
  struct { TPLCAlignment a; int l, t; } cases[] = {
      {agTopLeft, 10, 20}, {agCenter, 50, 40}, {agBottomRight, 90, 60}, {agTopRight, 90, 20},
      {agBottomCenter, 50, 60}};
  for (auto& c : cases) {
    // The outer box is 100 by 50, so the centred box starts at 10 + (100 - 20) / 2 = 50 and 20 +
    // (50 - 10) / 2 = 40. Right and bottom alignment give 110 - 20 = 90 and 70 - 10 = 60.
    RECT r = PLCAlignRect(c.a, outer, 20, 10);
    EXPECT_EQ(r.left, c.l) << int(c.a);
    EXPECT_EQ(r.top, c.t) << int(c.a);
    EXPECT_EQ(r.right - r.left, 20);
  }
  TFont font;
  TPLC3DCaption raised;
  raised.SetStyle(tdRaised);
  raised.SetLightDepth(3);
  RECT plain{0, 0, 200, 0}, deep{0, 0, 200, 0};
  // The plain measurement is the baseline, so the check needs no knowledge of the font's real
  // metrics.
  PLCCalc3DTextRect(nullptr, "Caption", nullptr, 0, 0, false, true, &font, plain);
  PLCCalc3DTextRect(nullptr, "Caption", &raised, 0, 0, false, true, &font, deep);
  EXPECT_EQ(deep.right - plain.right, 3);
  EXPECT_EQ(deep.bottom - plain.bottom, 3);
  RECT empty{0, 0, 200, 0};
  PLCCalc3DTextRect(nullptr, "", nullptr, 0, 1, false, true, &font, empty);
  EXPECT_GT(empty.bottom, 4);  // measured as " ", plus the border
  // The 3D passes paint the light colour beside the text colour.
  auto b = Canvas24(80, 30);
  b->GetCanvas()->GetFont()->SetColor(clBlack);
  b->GetCanvas()->GetFont()->SetSize(14);
  raised.SetLightColor(clRed);
  PLCDraw3DText(b->GetCanvas(), "WW", &raised, nullptr, tfEnabled, DT_LEFT | DT_TOP, RECT{2, 2, 78, 28});
  bool red = false, black = false;
  for (auto& row : Picture(b.get(), clRed)) red |= row.find('#') != std::string::npos;
  for (auto& row : Picture(b.get(), clBlack)) black |= row.find('#') != std::string::npos;
  EXPECT_TRUE(red);
  EXPECT_TRUE(black);
}
