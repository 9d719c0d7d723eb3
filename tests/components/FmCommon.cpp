// The frame painters checked pixel by pixel on a small bitmap, and the text height rule.
#include "components/FmCommon.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr TColor Paper = 0x030201;  // a colour no frame uses

// A W x H bitmap filled with Paper.
std::unique_ptr<TBitmap> Sheet(int W, int H) {
  auto b = std::make_unique<TBitmap>();
  // With 24 bits per pixel each colour reads back exactly. A palette or 16-bit format could round
  // Paper or a frame colour to a neighbour.
  b->SetPixelFormat(pf24bit);
  b->SetSize(W, H);
  b->GetCanvas()->GetBrush()->SetColor(Paper);
  // FillRect leaves out the right and bottom edges of its rectangle, so 0, 0, W, H covers exactly
  // the whole bitmap.
  b->GetCanvas()->FillRect(RECT{0, 0, W, H});
  return b;
}

// The bitmap as rows of letters, one per pixel, from a legend of colours ('.' = Paper).
std::vector<std::string> Picture(TBitmap* B, const std::vector<std::pair<char, TColor>>& Legend) {
  std::vector<std::string> rows;
  for (int y = 0; y < B->GetHeight(); ++y) {
    std::string row;
    for (int x = 0; x < B->GetWidth(); ++x) {
      // System colours such as clBtnShadow are indexes, not RGB values, so both sides of each
      // comparison go through ColorToRGB.
      COLORREF c = ColorToRGB(B->GetCanvas()->GetPixels(x, y));
      // A colour missing from the legend stays '?', which makes an unexpected pixel fail the
      // comparison. Paper is tested first and then the legend in order, so if two system colours
      // share one RGB value, the earlier letter wins.
      char ch = '?';
      if (c == ColorToRGB(Paper)) ch = '.';
      for (auto& [k, v] : Legend)
        if (ch == '?' && c == ColorToRGB(v)) ch = k;
      row += ch;
    }
    rows.push_back(row);
  }
  return rows;
}

// The rectangles are taken by value because EqualRect needs addresses, and the tests pass
// temporaries.
bool Same(RECT a, RECT b) { return EqualRect(&a, &b) != 0; }

}  // namespace

TEST(FmCommon, SideLinesDrawEachSideInItsColourAndShrinkOnlyDrawnSides) {
  auto b = Sheet(5, 4);
  // Red is for left and top, blue for right and bottom. Each drawn side moves in by one pixel: 0,
  // 0, 5, 4 becomes 1, 1, 4, 3.
  RECT r = PaintSideLines(b->GetCanvas(), RECT{0, 0, 5, 4}, clRed, AllSides, clBlue);
  EXPECT_TRUE(Same(RECT{1, 1, 4, 3}, r));
  // The right and bottom lines come last, so they own the top-right and bottom-left corners.
  EXPECT_EQ((std::vector<std::string>{"RRRRB", "R...B", "R...B", "BBBBB"}),
            Picture(b.get(), {{'R', clRed}, {'B', clBlue}}));

  auto c = Sheet(5, 4);
  // Only the right edge moves, from 5 to 4, and no red may appear.
  r = PaintSideLines(c->GetCanvas(), RECT{0, 0, 5, 4}, clRed, TSides{sdRight}, clBlue);
  EXPECT_TRUE(Same(RECT{0, 0, 4, 4}, r));
  EXPECT_EQ((std::vector<std::string>{"....B", "....B", "....B", "....B"}),
            Picture(c.get(), {{'R', clRed}, {'B', clBlue}}));
}

TEST(FmCommon, RingStylesDrawTheirColoursOutermostFirst) {
  struct Case {
    TFrameStyle Style;
    std::vector<TColor> Rings;  // upper-left, lower-right of each ring, outermost first
  };
  // Two colours mean one ring and four mean two, so the length of the list also gives the expected
  // frame width.
  const std::vector<Case> cases = {
      {fsFlat, {clWindowFrame, clWindowFrame}},
      {fsLowered, {clBtnShadow, clBtnHighlight, clBtnText, clBtnFace}},
      {fsButtonDown, {clBtnText, clBtnText, clBtnShadow, clBtnShadow}},
      {fsRaised, {clBtnFace, clBtnText, clBtnHighlight, clBtnShadow}},
      {fsButtonUp, {clBtnHighlight, clBtnText, clBtnFace, clBtnShadow}},
      {fsStatus, {clBtnShadow, clBtnHighlight}},
      {fsPopup, {clBtnHighlight, clBtnShadow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Style));
    auto b = Sheet(10, 8);
    TCanvas* cv = b->GetCanvas();
    RECT r = PaintFrameByStyle(cv, RECT{0, 0, 10, 8}, c.Style, AllSides);
    // For fsLowered, four colours give n = 2, and the rectangle left over is 2, 2, 8, 6.
    const int n = int(c.Rings.size()) / 2;
    EXPECT_TRUE(Same(RECT{n, n, 10 - n, 8 - n}, r));
    // The probes sit mid-side, at row 4 or column 5, clear of the corners where two lines meet.
    // For i = 1 they are (1,4), (5,1), (8,4) and (5,6).
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(ColorToRGB(c.Rings[2 * i]), ColorToRGB(cv->GetPixels(i, 4)));          // left
      EXPECT_EQ(ColorToRGB(c.Rings[2 * i]), ColorToRGB(cv->GetPixels(5, i)));          // top
      EXPECT_EQ(ColorToRGB(c.Rings[2 * i + 1]), ColorToRGB(cv->GetPixels(9 - i, 4)));  // right
      EXPECT_EQ(ColorToRGB(c.Rings[2 * i + 1]), ColorToRGB(cv->GetPixels(5, 7 - i)));  // bottom
    }
    // The first pixel inside the frame keeps its colour: the painter draws lines and does not
    // fill.
    EXPECT_EQ(ColorToRGB(Paper), ColorToRGB(cv->GetPixels(n, n)));
  }
}

// Covers both ways to get nothing, a style without lines and a side set that is empty, the latter
// for a ring style and for an etched one. The rectangle must come back unchanged.
TEST(FmCommon, NoStyleOrNoSidesDrawsNothing) {
  for (auto [style, sides] : std::vector<std::pair<TFrameStyle, TSides>>{
           {fsNone, AllSides}, {fsLowered, TSides{}}, {fsGroove, TSides{}}}) {
    auto b = Sheet(6, 6);
    RECT r = PaintFrameByStyle(b->GetCanvas(), RECT{0, 0, 6, 6}, style, sides);
    EXPECT_TRUE(Same(RECT{0, 0, 6, 6}, r));
    // With an empty legend, a painted pixel would show as '?'.
    EXPECT_EQ(std::vector<std::string>(6, "......"), Picture(b.get(), {}));
  }
}

TEST(FmCommon, GrooveAndBumpEtchTwoLinesPerSide) {
  const std::vector<std::pair<char, TColor>> legend = {{'S', clBtnShadow}, {'H', clBtnHighlight}};
  auto b = Sheet(6, 5);
  // An etched side is two pixels thick, so the top moves from 0 to 2.
  RECT r = PaintFrameByStyle(b->GetCanvas(), RECT{0, 0, 6, 5}, fsGroove, TSides{sdTop});
  EXPECT_TRUE(Same(RECT{0, 2, 6, 5}, r));
  EXPECT_EQ((std::vector<std::string>{"SSSSSS", "HHHHHH", "......", "......", "......"}),
            Picture(b.get(), legend));

  auto g = Sheet(6, 5);
  r = PaintFrameByStyle(g->GetCanvas(), RECT{0, 0, 6, 5}, fsGroove, AllSides);
  EXPECT_TRUE(Same(RECT{2, 2, 4, 3}, r));
  // The picture is a shadow rectangle of 5 by 4 laid over a highlight one shifted by one pixel
  // right and down. The top-right and bottom-left corner pixels, which neither rectangle reaches,
  // are highlight too. Two paper pixels remain, matching the returned 2, 2, 4, 3.
  EXPECT_EQ((std::vector<std::string>{"SSSSSH", "SHHHSH", "SH..SH", "SSSSSH", "HHHHHH"}),
            Picture(g.get(), legend));

  auto k = Sheet(6, 5);
  // A bump is the groove with its two colours swapped, pixel for pixel.
  PaintFrameByStyle(k->GetCanvas(), RECT{0, 0, 6, 5}, fsBump, AllSides);
  EXPECT_EQ((std::vector<std::string>{"HHHHHS", "HSSSHS", "HS..HS", "HHHHHS", "SSSSSS"}),
            Picture(k.get(), legend));

  // Left and bottom only: the open ends get their corner pixels.
  auto lb = Sheet(5, 5);
  PaintFrameByStyle(lb->GetCanvas(), RECT{0, 0, 5, 5}, fsGroove, TSides{sdLeft, sdBottom});
  EXPECT_EQ((std::vector<std::string>{"SH...", "SH...", "SH...", "SSSSS", "HHHHH"}),
            Picture(lb.get(), legend));
}

TEST(FmCommon, EditFrameWipesTheOldFrameBeforeDrawing) {
  auto b = Sheet(6, 6);
  TCanvas* cv = b->GetCanvas();
  PaintFrameByStyle(cv, RECT{0, 0, 6, 6}, fsRaised, AllSides);  // an old frame
  // The two outer pixels on all four sides are first wiped in lime, including sides that get no
  // line. Only then is the top line drawn, here in the given red. The middle 2 by 2 pixels stay
  // untouched.
  PaintEditFrame(cv, 6, 6, TSides{sdTop}, clRed, clLime, fsFlat);
  EXPECT_EQ((std::vector<std::string>{"RRRRRR", "GGGGGG", "GG..GG", "GG..GG", "GGGGGG", "GGGGGG"}),
            Picture(b.get(), {{'R', clRed}, {'G', clLime}}));

  auto s = Sheet(6, 6);
  // fsStatus brings its own colours and ignores the red one. Its ring is one pixel wide, so the
  // second pixel of the wiped border stays lime.
  PaintEditFrame(s->GetCanvas(), 6, 6, AllSides, clRed, clLime, fsStatus);
  EXPECT_EQ((std::vector<std::string>{"SSSSSH", "SGGGGH", "SG..GH", "SG..GH", "SGGGGH", "HHHHHH"}),
            Picture(s.get(), {{'S', clBtnShadow}, {'H', clBtnHighlight}, {'G', clLime}}));
}

TEST(FmCommon, TextHeightIsTheFontsHeightPlusTwo) {
  TFont f;
  // A negative height asks for the character height without internal leading, so the cell height
  // in tmHeight can be larger than 20.
  f.SetHeight(-20);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, f.GetHandle());
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The old font goes back before the DC is released, so that the font handle is no longer
  // selected when f destroys it.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(tm.tmHeight + 2, FontTextHeight(&f));
  // A check that does not depend on the measurement above: at least 20 for the characters plus 2.
  EXPECT_GE(FontTextHeight(&f), 22);
}
