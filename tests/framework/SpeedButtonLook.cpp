// gui-test
// A disabled speed button looks disabled: with a disabled glyph of its own it shows that, with one
// glyph only the glyph's shape is drawn, raised in the system's 3D colours. Read from the screen.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Buttons.h"
#include "framework/FormsVisual.h"
#include "framework/Graphics.h"
#include "support/test_support.h"

namespace {

using testsupport::PumpFor;

// An 8 x 6 glyph cell on fuchsia (its transparent colour): a black square at 2..5 x 1..4 with a
// white pixel at (3, 2) and a red one at (4, 3); a second cell, when asked for, all blue.
std::unique_ptr<TBitmap> Glyph(int Cells) {
  auto g = std::make_unique<TBitmap>();
  g->SetPixelFormat(pf24bit);
  g->SetSize(8 * Cells, 6);
  TCanvas* c = g->GetCanvas();
  c->GetBrush()->SetColor(clFuchsia);
  c->FillRect(RECT{0, 0, 8 * Cells, 6});
  c->GetBrush()->SetColor(clBlack);
  c->FillRect(RECT{2, 1, 6, 5});
  c->SetPixels(3, 2, clWhite);
  c->SetPixels(4, 3, clRed);
  if (Cells > 1) {
    c->GetBrush()->SetColor(clBlue);
    c->FillRect(RECT{10, 1, 14, 5});
  }
  return g;
}

struct ButtonForm {
  TForm* Form;
  TSpeedButton* Button;
  explicit ButtonForm(int Cells) : Form(CreateForm<TForm>(nullptr)) {
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(50, 50, 120, 80);
    Button = new TSpeedButton(Form);
    Button->SetParent(Form);
    Button->SetBounds(10, 10, 24, 24);
    Button->SetGlyph(Glyph(Cells).get());
    Button->SetNumGlyphs(Cells);
    Form->Show();
    PumpFor(80);
  }
  ~ButtonForm() {
    if (GetMainForm() == Form) SetMainForm(nullptr);
    delete Form;
  }
  // The button's pixels as characters: S the shadow colour, H the highlight colour, K black,
  // R red, B blue, '.' anything else.
  std::vector<std::string> Picture() {
    Form->Repaint();
    PumpFor(50);
    const POINT o = Button->ClientToScreen(POINT{0, 0});
    HDC dc = GetDC(nullptr);
    std::vector<std::string> rows;
    for (int y = 0; y < Button->GetHeight(); ++y) {
      std::string row;
      for (int x = 0; x < Button->GetWidth(); ++x) {
        const COLORREF c = GetPixel(dc, o.x + x, o.y + y);
        char ch = '.';
        if (c == ColorToRGB(clBtnShadow)) ch = 'S';
        else if (c == ColorToRGB(clBtnHighlight)) ch = 'H';
        else if (c == RGB(0, 0, 0)) ch = 'K';
        else if (c == RGB(255, 0, 0)) ch = 'R';
        else if (c == RGB(0, 0, 255)) ch = 'B';
        row += ch;
      }
      rows.push_back(row);
    }
    ReleaseDC(nullptr, dc);
    return rows;
  }
};

// The rows Top .. Top + Count - 1 of a picture, columns Left .. Left + Width - 1.
std::vector<std::string> Part(const std::vector<std::string>& Rows, int Left, int Top, int Width, int Count) {
  std::vector<std::string> part;
  for (int y = Top; y < Top + Count; ++y) part.push_back(Rows[size_t(y)].substr(size_t(Left), size_t(Width)));
  return part;
}

// Where the black of the enabled glyph begins.
POINT FirstOf(const std::vector<std::string>& Rows, char C) {
  for (size_t y = 0; y < Rows.size(); ++y)
    if (size_t x = Rows[y].find(C); x != std::string::npos) return POINT{LONG(x), LONG(y)};
  return POINT{-1, -1};
}

}  // namespace

TEST(SpeedButtonLook, OneGlyphDisabledShowsItsShapeRaised) {
  ButtonForm f(1);
  const auto enabled = f.Picture();
  const POINT k = FirstOf(enabled, 'K');
  ASSERT_GE(k.x, 2) << "no glyph drawn";
  const int gx = k.x - 2, gy = k.y - 1;  // the glyph cell's corner
  // The white pixel reads as the highlight colour where that is white.
  const std::string white(1, ColorToRGB(clBtnHighlight) == RGB(255, 255, 255) ? 'H' : '.');
  EXPECT_EQ(Part(enabled, gx, gy, 9, 7),
            (std::vector<std::string>{".........", "..KKKK...", "..K" + white + "KK...", "..KKRK...", "..KKKK...",
                                      ".........", "........."}));
  f.Button->SetEnabled(false);
  // The shape (white and the transparent colour left out) in shadow, over its highlight copy
  // moved one pixel right and down.
  EXPECT_EQ(Part(f.Picture(), gx, gy, 9, 7),
            (std::vector<std::string>{".........", "..SSSS...", "..SHSSH..", "..SSSSH..", "..SSSSH..", "...HHHH..",
                                      "........."}));
  f.Button->SetEnabled(true);
  EXPECT_EQ(f.Picture(), enabled);
}

TEST(SpeedButtonLook, ADisabledGlyphOfItsOwnIsShownAsDrawn) {
  ButtonForm f(2);
  const auto enabled = f.Picture();
  const POINT k = FirstOf(enabled, 'K');
  ASSERT_GE(k.x, 2) << "no glyph drawn";
  f.Button->SetEnabled(false);
  EXPECT_EQ(Part(f.Picture(), k.x - 2, k.y - 1, 8, 6),
            (std::vector<std::string>{"........", "..BBBB..", "..BBBB..", "..BBBB..", "..BBBB..", "........"}));
}
