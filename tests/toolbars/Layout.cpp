// The layout rules as numbers: dock rows, dropping into rows, toolbar sizes docked and floating,
// wrapping and snapping, the floating hit-test bands, outline placement and button content.
#include <windows.h>
#include <gtest/gtest.h>

#include "toolbars/TBEx.h"

namespace {

tbex::TDockBar Bar(int Row, int Pos, int Length, int Thickness = 22, bool FullSize = false) {
  tbex::TDockBar b;
  b.Row = Row, b.Pos = Pos, b.Length = Length, b.Thickness = Thickness, b.FullSize = FullSize;
  return b;
}

std::vector<tbex::TToolbarItem> ViewerItems() {
  std::vector<tbex::TToolbarItem> items;
  const int groups[8] = {3, 2, 2, 1, 2, 1, 1, 1};
  for (int g = 0; g < 8; ++g) {
    for (int i = 0; i < groups[g]; ++i) items.push_back(tbex::TToolbarItem{false, 23, 22});
    if (g < 7) items.push_back(tbex::TToolbarItem{true});
  }
  return items;
}

}  // namespace

TEST(DockRows, ArrangementTable) {
  struct Case {
    const char* name;
    std::vector<tbex::TDockBar> in;  // sorted by row, then position
    int clientLength;
    bool oneRow;
    std::vector<std::pair<int, int>> rowPos;  // out
    std::vector<int> rowSizes;
    int thickness;
  };
  const Case cases[] = {
      {"overlapping windows are laid end to end", {Bar(0, 0, 100), Bar(0, 50, 80)}, 500, false,
       {{0, 0}, {0, 100}}, {22}, 26},
      {"empty rows close up", {Bar(2, 10, 50), Bar(5, 0, 50)}, 500, false, {{0, 10}, {1, 0}}, {22, 22}, 52},
      {"a row passing the end moves back", {Bar(0, 0, 100), Bar(0, 450, 100)}, 500, false,
       {{0, 0}, {0, 400}}, {22}, 26},
      {"a row longer than the dock starts at 0", {Bar(0, 0, 300), Bar(0, 10, 300)}, 500, false,
       {{0, 0}, {0, 300}}, {22}, 26},
      {"a full-size window gets a row of its own", {Bar(0, 0, 100), Bar(0, 200, 60, 22, true)}, 500, false,
       {{1, 0}, {0, 0}}, {22, 22}, 52},
      {"rows are never thinner than 8", {Bar(0, 0, 30, 3)}, 100, false, {{0, 0}}, {8}, 12},
      {"the thickest window sets the row", {Bar(0, 0, 30, 16), Bar(0, 40, 30, 30)}, 100, false,
       {{0, 0}, {0, 40}}, {30}, 34},
      {"limit to one row", {Bar(0, 0, 50), Bar(1, 10, 50)}, 500, true, {{0, 0}, {0, 50}}, {22}, 26},
  };
  for (const Case& c : cases) {
    std::vector<tbex::TDockBar> bars = c.in;
    std::vector<int> sizes;
    int thickness = tbex::ArrangeDockRows(bars, false, c.clientLength, c.oneRow, sizes);
    EXPECT_EQ(thickness, c.thickness) << c.name;
    EXPECT_EQ(sizes, c.rowSizes) << c.name;
    for (size_t i = 0; i < bars.size(); ++i) {
      EXPECT_EQ(bars[i].Row, c.rowPos[i].first) << c.name << " #" << i;
      EXPECT_EQ(bars[i].Pos, c.rowPos[i].second) << c.name << " #" << i;
    }
  }
}

TEST(DockRows, BoundsFollowOrientationAndFullSize) {
  std::vector<tbex::TDockBar> bars{Bar(0, 0, 100, 22), Bar(1, 0, 40, 10, true)};
  std::vector<int> sizes;
  EXPECT_EQ(tbex::ArrangeDockRows(bars, true, 300, false, sizes), 26 + 14);
  EXPECT_TRUE(EqualRect(&bars[0].Bounds, std::array<RECT, 1>{RECT{0, 0, 26, 100}}.data()));
  // Full size: the whole dock length.
  RECT want{26, 0, 40, 300};
  EXPECT_TRUE(EqualRect(&bars[1].Bounds, &want));
}

TEST(DockRows, DropRowFiveFromTheLeadingEdge) {
  // Rows end at 26 and 60; within 5 pixels of a boundary a new row opens there.
  const std::vector<int> rows{22, 30};
  struct Case {
    int p, row;
    bool insert;
  };
  const Case cases[] = {{0, 0, true}, {5, 0, true}, {6, 0, false}, {20, 0, false}, {21, 1, true},
                        {31, 1, true}, {32, 1, false}, {54, 1, false}, {55, 2, true}, {61, 2, true},
                        {65, 2, true}, {66, 2, false}, {500, 2, false}};
  for (const Case& c : cases) {
    bool insert = false;
    EXPECT_EQ(tbex::RowAtPosition(rows, c.p, insert), c.row) << c.p;
    EXPECT_EQ(insert, c.insert) << c.p;
  }
  EXPECT_EQ(tbex::RowAt(rows, 25), 0);
  EXPECT_EQ(tbex::RowAt(rows, 26), 1);
  EXPECT_EQ(tbex::RowAt(rows, 60), 2);
}

TEST(ToolbarLayout, ViewerBarDockedAndFloatingSizes) {
  auto items = ViewerItems();
  struct Case {
    BarOrientation o;
    int floatRightX;
    SIZE size;
  };
  const int length = 13 * 23 + 7 * 6;
  const Case cases[] = {{boHorizontal, 0, {length, 22}},
                        {boHorizontal, 100, {length, 22}},  // docked never wraps
                        {boVertical, 0, {23, 13 * 22 + 7 * 6}},
                        {boFloating, 0, {length + 8, 25}}};
  for (const Case& c : cases) {
    auto l = tbex::LayoutToolbar(items, c.o, c.floatRightX, tbex::ToolbarThickness(items, c.o == boVertical));
    EXPECT_EQ(l.ClientSize.cx, c.size.cx) << int(c.o);
    EXPECT_EQ(l.ClientSize.cy, c.size.cy) << int(c.o);
    EXPECT_TRUE(l.LineBreaks.empty());
  }
}

TEST(ToolbarLayout, FloatingWrapAtSeparators) {
  auto items = ViewerItems();
  // Room for the first two groups (3 + 2 buttons and a separator): 4 + 69 + 6 + 46 + 4 = 129.
  auto l = tbex::LayoutToolbar(items, boFloating, 129, 22);
  ASSERT_GE(l.LineBreaks.size(), 1u);
  // The separator that ends the first line has no width and adds nothing.
  RECT sep = l.Bounds[5 + 1];  // the separator after the second group
  EXPECT_EQ(sep.right - sep.left, 0);
  EXPECT_EQ(l.ClientSize.cx, 4 + 69 + 6 + 46 + 4);
  // The next line starts 22 + 6 lower, at the leading margin.
  RECT next = l.Bounds[7];
  EXPECT_EQ(next.left, 4);
  EXPECT_EQ(next.top, 2 + 28);
  EXPECT_EQ(l.LineBreaks[0].Top, 30);
  EXPECT_FALSE(l.LineBreaks[0].Blank);
}

TEST(ToolbarLayout, EdgeCasesTable) {
  using Items = std::vector<tbex::TToolbarItem>;
  tbex::TToolbarItem b{false, 23, 22}, tall{false, 23, 30}, sep{true};
  // A group wider than the limit breaks between its buttons without the 6-pixel gap.
  {
    Items items{b, b, b, b};
    auto l = tbex::LayoutToolbar(items, boFloating, 4 + 46 + 4, 22);
    EXPECT_EQ(l.Bounds[2].left, 4);
    EXPECT_EQ(l.Bounds[2].top, 2 + 22);
    EXPECT_EQ(l.ClientSize.cy, 2 + 22 + 22 + 1);
  }
  // A taller button sets the thickness; the others are centred across the row.
  {
    Items items{b, tall};
    auto l = tbex::LayoutToolbar(items, boHorizontal, 0, tbex::ToolbarThickness(items, false));
    EXPECT_EQ(l.ClientSize.cy, 30);
    EXPECT_EQ(l.Bounds[0].top, 4);
  }
  // No visible child: leading + 8 + trailing long and 8 thick.
  {
    auto f = tbex::LayoutToolbar({}, boFloating, 0, 8);
    EXPECT_EQ(f.ClientSize.cx, 16);
    EXPECT_EQ(f.ClientSize.cy, 2 + 8 + 1);
    auto d = tbex::LayoutToolbar({}, boHorizontal, 0, 8);
    EXPECT_EQ(d.ClientSize.cx, 8);
    EXPECT_EQ(d.ClientSize.cy, 8);
  }
  // A wrap width narrower than the widest button + 8 behaves as that width.
  {
    Items items{b, sep, b};
    auto narrow = tbex::LayoutToolbar(items, boFloating, 5, 22);
    auto floor = tbex::LayoutToolbar(items, boFloating, 31, 22);
    EXPECT_EQ(narrow.ClientSize.cx, floor.ClientSize.cx);
    EXPECT_EQ(narrow.ClientSize.cy, floor.ClientSize.cy);
  }
  // A blank separator at a line end breaks without an etched line.
  {
    tbex::TToolbarItem blank{true};
    blank.Blank = true;
    Items items{b, blank, b};
    auto l = tbex::LayoutToolbar(items, boFloating, 31, 22);
    ASSERT_EQ(l.LineBreaks.size(), 1u);
    EXPECT_TRUE(l.LineBreaks[0].Blank);
  }
}

TEST(ToolbarSnapping, CandidatesAreTheNarrowestWidthPerHeight) {
  auto items = ViewerItems();
  SIZE frame{8, 8 + 15};
  auto c = tbex::ToolbarSnapCandidates(items, frame);
  ASSERT_GE(c.size(), 3u);
  EXPECT_EQ(c[0].WrapWidth, 0);
  EXPECT_EQ(c[0].Size.cx, 13 * 23 + 7 * 6 + 8 + 8);
  for (size_t i = 1; i < c.size(); ++i) {
    // Each wrap width lays out exactly to its own width, and heights only grow.
    auto l = tbex::LayoutToolbar(items, boFloating, c[i].WrapWidth, 22);
    EXPECT_EQ(l.ClientSize.cx, c[i].WrapWidth);
    EXPECT_EQ(c[i].Size.cx, c[i].WrapWidth + frame.cx);
    EXPECT_GT(c[i].Size.cy, c[i - 1].Size.cy);
    EXPECT_LT(c[i].Size.cx, c[i - 1].Size.cx);
  }
  // The narrowest is one button per line.
  EXPECT_EQ(c.back().WrapWidth, 23 + 8);
}

TEST(ToolbarSnapping, SmallMovesStayAndPassingACandidateJumps) {
  std::vector<tbex::TSnapCandidate> c{{{300, 40}, 0}, {{200, 70}, 190}, {{100, 130}, 90}};
  tbex::TToolbarSnapper s(c, false, SIZE{300, 40});
  EXPECT_EQ(s.SnapDistance(), 12);
  EXPECT_EQ(s.Choose(295).Size.cx, 300);  // a few pixels: unchanged
  EXPECT_EQ(s.Choose(289).Size.cx, 300);  // still within the snap distance
  EXPECT_EQ(s.Choose(287).Size.cx, 200);  // past it: the next smaller
  EXPECT_EQ(s.Choose(150).Size.cx, 100);
  EXPECT_EQ(s.Choose(50).Size.cx, 100);   // none smaller: the smallest
  EXPECT_EQ(s.Choose(105).Size.cx, 100);  // the other way, within the snap distance
  EXPECT_EQ(s.Choose(140).Size.cx, 200);  // larger than the current: the next larger
  EXPECT_EQ(s.Choose(900).Size.cx, 300);  // none larger: the largest
  // Near neighbours lower the snap distance.
  tbex::TToolbarSnapper close({{{300, 40}, 0}, {{295, 70}, 285}}, false, SIZE{300, 40});
  EXPECT_EQ(close.SnapDistance(), 4);
}

TEST(FloatingHitTest, BandsCornersAndCaption) {
  const int W = 200, H = 100, F = 4, C = 15;
  struct Case {
    int x, y;
    bool corner;
    int want;
  };
  const Case cases[] = {
      {1, 50, true, HTLEFT},        {W - 2, 50, true, HTRIGHT},     {W - 4, 50, true, HTRIGHT},
      // The bands reach one pixel into the client area, where the client answer wins.
      {W - 5, 50, true, HTCLIENT},  {100, 1, true, HTTOP},          {100, H - 3, true, HTBOTTOM},
      {100, H - 5, true, HTCLIENT},
      {1, 5, true, HTTOPLEFT},      {1, H - 3, true, HTBOTTOMLEFT}, {W - 1, 1, true, HTTOPRIGHT},
      {10, 1, true, HTTOPLEFT},     {W - 10, H - 1, true, HTBOTTOMRIGHT},
      {1, 2, false, HTTOP},          {1, 5, false, HTLEFT},         {1, 50, false, HTLEFT},         {100, F + 3, true, HTCLIENT},
      {W - F - 3, F + 3, true, HTCLOSE}};
  for (const Case& c : cases) {
    int framework = HTNOWHERE;
    if (c.x >= F && c.x < W - F && c.y >= F + C && c.y < H - F) framework = HTCLIENT;
    EXPECT_EQ(tbex::FloatingHitTest(POINT{c.x, c.y}, W, H, F, F, C, true, true, c.corner, framework), c.want)
        << c.x << "," << c.y << " corner " << c.corner;
  }
  // Not resizable: borders are nowhere; sizing answers of the system are dropped.
  EXPECT_EQ(tbex::FloatingHitTest(POINT{1, 50}, W, H, F, F, C, true, false, true, HTLEFT), HTNOWHERE);
  // Without a close button the caption runs to the end.
  EXPECT_EQ(tbex::FloatingHitTest(POINT{W - F - 3, F + 3}, W, H, F, F, C, false, true, true, HTNOWHERE), HTCLIENT);
}

TEST(FloatingOutline, StaysReachableAndMovesOnScreen) {
  RECT work{0, 0, 1000, 700};
  SIZE frame{4, 4};
  struct Case {
    RECT in, want;
  };
  const Case cases[] = {
      {{2000, 100, 2200, 150}, {992, 100, 1192, 150}},   // off to the right
      {{-500, 100, -300, 150}, {-192, 100, 8, 150}},     // off to the left
      {{100, 900, 300, 950}, {100, 692, 300, 742}},      // below
      {{100, -300, 300, -250}, {100, -15, 300, 35}},     // above: the caption stays reachable
      {{100, 100, 300, 150}, {100, 100, 300, 150}},      // inside: unchanged
  };
  for (const Case& c : cases) {
    RECT r = c.in;
    tbex::KeepOutlineReachable(r, work, frame, 15);
    EXPECT_TRUE(EqualRect(&r, &c.want)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  RECT big = tbex::MoveRectOnScreen(RECT{-50, -50, 1200, 100}, work);
  EXPECT_EQ(big.left, 0);
  EXPECT_EQ(big.top, 0);
  RECT moved = tbex::MoveRectOnScreen(RECT{900, 650, 1100, 750}, work);
  EXPECT_EQ(moved.right, 1000);
  EXPECT_EQ(moved.bottom, 700);
}

TEST(DockAcceptance, CursorBandsAndTheEmptyDock) {
  RECT emptyLeft{100, 50, 100, 450};  // a left dock of no width
  SIZE window{27, 341};
  POINT grab{13, 4};
  auto outline = [&](POINT p) { return tbex::PlaceOutline(p, grab, window, window); };
  POINT inside{95, 200}, away{40, 200}, past{130, 200};
  EXPECT_TRUE(tbex::DockAcceptsDrop(emptyLeft, true, inside, grab, window, outline(inside)));
  EXPECT_FALSE(tbex::DockAcceptsDrop(emptyLeft, true, away, grab, window, outline(away)));
  EXPECT_FALSE(tbex::DockAcceptsDrop(emptyLeft, true, past, grab, window, outline(past)));
  POINT below{95, 460};
  EXPECT_FALSE(tbex::DockAcceptsDrop(emptyLeft, true, below, grab, window, outline(below)));
  // The grab point keeps its proportional place in an outline of another size.
  RECT o = tbex::PlaceOutline(POINT{500, 300}, POINT{50, 10}, SIZE{101, 21}, SIZE{201, 41});
  EXPECT_EQ(o.left, 400);
  EXPECT_EQ(o.top, 280);
}

TEST(ButtonGlyphs, CountsFromGlyphSizes) {
  struct Case {
    int w, h, n;
  };
  const Case cases[] = {{80, 16, 5}, {96, 16, 1}, {32, 16, 2}, {16, 16, 1}, {17, 16, 1},
                        {16, 0, 1},  {0, 16, 1},  {0, 0, 1},   {5, 1, 5},   {-16, 16, 1}};
  for (const Case& c : cases) EXPECT_EQ(tbex::GlyphCount(c.w, c.h), c.n) << c.w << "x" << c.h;
}

TEST(ButtonContent, GlyphCaptionAndArrowPlaces) {
  RECT client{1, 1, 101, 23};  // 100 by 22
  SIZE glyph{16, 16}, caption{40, 13}, arrow{9, 3}, none{0, 0};
  // Centred block, glyph left.
  auto a = tbex::LayoutButtonContent(client, glyph, caption, none, blGlyphLeft, -1, 4);
  EXPECT_EQ(a.Glyph.x, 1 + (100 - 60 + 1) / 2);
  EXPECT_EQ(a.Glyph.y, 1 + 3);
  EXPECT_EQ(a.Caption.left, a.Glyph.x + 16 + 4);
  EXPECT_EQ(a.Caption.top, 1 + 5);
  // Margin and spacing both spread.
  auto b = tbex::LayoutButtonContent(client, glyph, caption, none, blGlyphLeft, -1, -1);
  EXPECT_EQ(b.Glyph.x, 1 + 14);
  EXPECT_EQ(b.Caption.left, 1 + 14 + 16 + 14);
  // Glyph right with an arrow at the far end.
  auto c = tbex::LayoutButtonContent(client, glyph, caption, arrow, blGlyphRight, 2, 4);
  EXPECT_EQ(c.Arrow.x, 1 + 100 - 2 - 9);
  EXPECT_EQ(c.Glyph.x, c.Arrow.x - 16);
  EXPECT_EQ(c.Caption.left, c.Glyph.x - 4 - 40);
  EXPECT_EQ(c.Arrow.y, c.Glyph.y + (16 - 3) / 2);
  // Glyph top; without a glyph a vertical layout falls back to glyph left.
  RECT tallClient{0, 0, 40, 60};
  auto d = tbex::LayoutButtonContent(tallClient, glyph, caption, none, blGlyphTop, 3, 2);
  EXPECT_EQ(d.Glyph.y, 3);
  EXPECT_EQ(d.Caption.top, 3 + 16 + 2);
  auto e = tbex::LayoutButtonContent(tallClient, none, caption, none, blGlyphTop, 3, 2);
  EXPECT_EQ(e.Caption.left, 3);
  auto f = tbex::LayoutButtonContent(tallClient, glyph, caption, none, blGlyphBottom, 3, 2);
  EXPECT_EQ(f.Glyph.y, 60 - 3 - 16);
  EXPECT_EQ(f.Caption.bottom, f.Glyph.y - 2);
}
