// gui-test
// The caption buttons of a form as the screen shows them. Without the Marlett font Wine draws
// the letters "0", "1" and "r" where the minimise, maximise and close glyphs belong; the
// prefix set-up puts the fonts in place, and these tests read the glyphs' shapes off the screen.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "framework/Forms.h"
#include "framework/FormsVisual.h"
#include "support/screen.h"
#include "support/test_support.h"

namespace {

using testsupport::CaptionPartRect;
using testsupport::PumpUntil;
using testsupport::ScreenPixels;

// The ink of a button's glyph and its bounding box.
struct Glyph {
  int Width = 0, Height = 0;
  std::vector<bool> Ink;
  RECT Box{INT_MAX, INT_MAX, -1, -1};
  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < Width && y < Height && Ink[y * Width + x]; }
  // Any ink in the square of side 2 at (x, y).
  bool Near(int x, int y) const { return At(x, y) || At(x + 1, y) || At(x, y + 1) || At(x + 1, y + 1); }
  int BoxWidth() const { return Box.right - Box.left + 1; }
  int BoxHeight() const { return Box.bottom - Box.top + 1; }
};

int Brightness(unsigned Rgb) { return int(((Rgb >> 16) & 0xFF) + ((Rgb >> 8) & 0xFF) + (Rgb & 0xFF)); }

// Ink is what is clearly darker than the button's face (glyphs are drawn smoothed). The button's
// shadow edges are ink too: lines of ink nearly as long as the button are peeled off the border
// (with the empty lines outside them); the glyph's own lines are much shorter.
Glyph ReadGlyph(const RECT& Button) {
  const COLORREF f = GetSysColor(COLOR_BTNFACE);
  const int face = GetRValue(f) + GetGValue(f) + GetBValue(f);
  std::vector<unsigned> px = ScreenPixels(Button);
  Glyph g;
  g.Width = Button.right - Button.left;
  g.Height = Button.bottom - Button.top;
  g.Ink.resize(px.size());
  for (size_t i = 0; i < px.size(); ++i) g.Ink[i] = Brightness(px[i]) < face * 85 / 100;
  int l = 0, t = 0, r = g.Width, b = g.Height;
  // Whether a line of n pixels is empty or an edge.
  auto peel = [&](int x0, int y0, int dx, int dy, int n, int full) {
    int ink = 0;
    for (int i = 0; i < n; ++i) ink += g.At(x0 + i * dx, y0 + i * dy);
    return ink == 0 || ink * 10 >= full * 6;
  };
  for (bool peeled = true; peeled && l < r && t < b;) {
    peeled = false;
    if (peel(l, t, 1, 0, r - l, g.Width)) ++t, peeled = true;
    if (t < b && peel(l, b - 1, 1, 0, r - l, g.Width)) --b, peeled = true;
    if (t < b && peel(l, t, 0, 1, b - t, g.Height)) ++l, peeled = true;
    if (l < r && t < b && peel(r - 1, t, 0, 1, b - t, g.Height)) --r, peeled = true;
  }
  for (int y = 0; y < g.Height; ++y)
    for (int x = 0; x < g.Width; ++x) {
      if (x < l || x >= r || y < t || y >= b) {
        g.Ink[y * g.Width + x] = false;
        continue;
      }
      if (!g.At(x, y)) continue;
      g.Box.left = std::min<LONG>(g.Box.left, x);
      g.Box.top = std::min<LONG>(g.Box.top, y);
      g.Box.right = std::max<LONG>(g.Box.right, x);
      g.Box.bottom = std::max<LONG>(g.Box.bottom, y);
    }
  return g;
}

// The minimise glyph is a flat bar; the digit "0" is as tall as a letter.
bool IsBar(const Glyph& g) { return g.BoxHeight() <= 3 && g.BoxWidth() >= 2 * g.BoxHeight(); }

// The maximise glyph is a window outline: ink in every corner, none in the middle. The digit
// "1" has its stem in the middle.
bool IsBox(const Glyph& g) {
  const RECT& b = g.Box;
  const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2 + 1;
  return g.BoxWidth() >= 5 && g.BoxHeight() >= 5 && g.Near(b.left, b.top) && g.Near(b.right - 1, b.top) &&
         g.Near(b.left, b.bottom - 1) && g.Near(b.right - 1, b.bottom - 1) && !g.At(cx, cy);
}

// The close glyph is a cross: ink in every corner of its box and in the middle. The letter "r"
// leaves its lower right corner empty.
bool IsCross(const Glyph& g) {
  const RECT& b = g.Box;
  const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
  return g.BoxWidth() >= 5 && g.BoxHeight() >= 5 && g.Near(b.left, b.top) && g.Near(b.right - 1, b.top) &&
         g.Near(b.left, b.bottom - 1) && g.Near(b.right - 1, b.bottom - 1) && g.Near(cx - 1, cy - 1);
}

std::string Picture(const Glyph& g) {
  std::string s;
  for (int y = 0; y < g.Height; ++y) {
    for (int x = 0; x < g.Width; ++x) s += g.At(x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

TEST(CaptionButtons, DrawnAsGlyphsNotAsTheLettersOfAMissingFont) {
  TForm form(nullptr);
  form.SetBounds(80, 80, 320, 200);
  form.SetCaption("Caption buttons");
  form.Show();
  HWND wnd = form.GetHandle();
  RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);

  struct Case {
    LRESULT Code;
    const char* Name;
    bool (*Shape)(const Glyph&);
  };
  const Case cases[] = {
      {HTMINBUTTON, "minimise", IsBar},
      {HTMAXBUTTON, "maximise", IsBox},
      {HTCLOSE, "close", IsCross},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RECT button = CaptionPartRect(wnd, c.Code);
    ASSERT_GT(button.right - button.left, 8);
    ASSERT_GT(button.bottom - button.top, 8);
    Glyph g;
    // The frame is painted once the window is on the screen: wait for ink in the button.
    EXPECT_TRUE(PumpUntil([&] {
      g = ReadGlyph(button);
      return g.Box.right >= 0;
    }));
    EXPECT_TRUE(c.Shape(g)) << Picture(g);
  }
}

}  // namespace
