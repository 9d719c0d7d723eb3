/*
 * Turns pictures drawn as text into the bitmaps of the toolbar buttons. BrowserGlyph picks the
 * picture for a button, FromPicture paints it pixel by pixel, and ColorOf translates a character
 * into its colour. Two pictures serve twice: the left arrow is mirrored for Next, and the
 * magnifier gets a minus or a plus painted on afterwards. The tables are constant, and a call
 * builds a new bitmap that belongs to the caller.
 */
#include "browser/ToolGlyphs.h"

#include <algorithm>

namespace {

// 16 x 16 pictures, one character per pixel; '.' is the transparent colour and must be the
// bottom-left pixel (the button takes its key colour from there).
using TPicture = const char* const[16];

// The first string is the top row; the last is the bottom one, whose first character has to stay
// '.'.
TPicture kLargeIcons = {
    "................",
    ".kkkkkk..kkkkkk.",
    ".kccyck..kccyck.",
    ".kcccck..kcccck.",
    ".kcGcck..kcGcck.",
    ".kGGGGk..kGGGGk.",
    ".kkkkkk..kkkkkk.",
    "................",
    "................",
    ".kkkkkk..kkkkkk.",
    ".kccyck..kccyck.",
    ".kcccck..kcccck.",
    ".kcGcck..kcGcck.",
    ".kGGGGk..kGGGGk.",
    ".kkkkkk..kkkkkk.",
    "................",
};

TPicture kSmallIcons = {
    "................",
    "................",
    ".bbb.....bbb....",
    ".bcb.kk..bcb.kk.",
    ".bbb.....bbb....",
    "................",
    "................",
    ".bbb.....bbb....",
    ".bcb.kk..bcb.kk.",
    ".bbb.....bbb....",
    "................",
    "................",
    ".bbb.....bbb....",
    ".bcb.kk..bcb.kk.",
    ".bbb.....bbb....",
    "................",
};

TPicture kList = {
    "................",
    ".bbb.....bbb....",
    ".bcb.kkk.bcb.kkk",
    ".bbb.....bbb....",
    "................",
    ".bbb.....bbb....",
    ".bcb.kkk.bcb.kk.",
    ".bbb.....bbb....",
    "................",
    ".bbb.....bbb....",
    ".bcb.kk..bcb.kkk",
    ".bbb.....bbb....",
    "................",
    ".bbb............",
    ".bcb.kkk........",
    ".bbb............",
};

TPicture kDetails = {
    "................",
    ".gggggggg.ggggg.",
    "................",
    ".bbb............",
    ".bcb.kkkkk.kkkk.",
    ".bbb............",
    "................",
    ".bbb............",
    ".bcb.kkkk..kkk..",
    ".bbb............",
    "................",
    ".bbb............",
    ".bcb.kkkkk.kkkk.",
    ".bbb............",
    "................",
    "................",
};

// Next is this picture mirrored.
TPicture kPrevious = {
    "................",
    "................",
    "......k.........",
    ".....kk.........",
    "....kGk.........",
    "...kGGkkkkkkkk..",
    "..kGGGGGGGGGGk..",
    ".kGGGGGGGGGGGk..",
    "..kGGGGGGGGGGk..",
    "...kGGkkkkkkkk..",
    "....kGk.........",
    ".....kk.........",
    "......k.........",
    "................",
    "................",
    "................",
};

// The sign (minus, or plus for Zoom In) is drawn over the lens.
TPicture kMagnifier = {
    "................",
    "...kkkk.........",
    ".kkwwwwkk.......",
    ".kwwwwwwk.......",
    "kwwwwwwwwk......",
    "kwwwwwwwwk......",
    "kwwwwwwwwk......",
    "kwwwwwwwwk......",
    ".kwwwwwwk.......",
    ".kkwwwwkk.......",
    "...kkkknn.......",
    "........nnn.....",
    ".........nnn....",
    "..........nnn...",
    "...........nn...",
    "................",
};

// A character without a case of its own, '.' among them, becomes clFuchsia. A mistyped letter
// therefore shows as a hole in the button, since fuchsia is the key colour.
TColor ColorOf(char C) {
  switch (C) {
    case 'k': return clBlack;
    case 'g': return clGray;
    case 'w': return clWhite;
    case 'b': return clNavy;
    case 'c': return TColor(0xF0C080);  // light sky blue (0x00BBGGRR)
    case 'y': return clYellow;
    case 'G': return clGreen;
    case 'n': return TColor(0x004080);  // brown
    default: return clFuchsia;
  }
}

// With Mirror set, pixel x is read from column 15 - x: the tip of the left arrow, at column 1 of
// row 7, lands at x = 14. Rows keep their order.
std::unique_ptr<TBitmap> FromPicture(TPicture& Picture, bool Mirror) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(16, 16);
  TCanvas* c = b->GetCanvas();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) c->SetPixels(x, y, ColorOf(Picture[y][Mirror ? 15 - x : x]));
  return b;
}

}  // namespace

std::unique_ptr<TBitmap> BrowserGlyph(TBrowserGlyph Glyph) {
  switch (Glyph) {
    case bgLargeIcons: return FromPicture(kLargeIcons, false);
    case bgSmallIcons: return FromPicture(kSmallIcons, false);
    case bgList: return FromPicture(kList, false);
    case bgDetails: return FromPicture(kDetails, false);
    case bgPrevious: return FromPicture(kPrevious, false);
    case bgNext: return FromPicture(kPrevious, true);  // its corners are blank, so mirrored too
    case bgZoomOut:
    case bgZoomIn: {
      auto b = FromPicture(kMagnifier, false);
      TCanvas* c = b->GetCanvas();
      // The minus covers columns 2 to 7 of rows 5 and 6. The lens is white from column 1 to 8
      // there, so one white pixel stays at either end.
      for (int x = 2; x <= 7; ++x)
        for (int y = 5; y <= 6; ++y) c->SetPixels(x, y, clBlack);
      // The plus is the same minus crossed by an upright on columns 4 and 5, rows 3 to 8.
      if (Glyph == bgZoomIn)
        for (int y = 3; y <= 8; ++y)
          for (int x = 4; x <= 5; ++x) c->SetPixels(x, y, clBlack);
      return b;
    }
  }
  // Reached just for a value outside the enumeration; the caller then gets an empty pointer.
  return nullptr;
}
