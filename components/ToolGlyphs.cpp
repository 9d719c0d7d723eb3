/*
 * Builds small toolbar bitmaps from pictures kept as text. ToolGlyph uses the glyph's value as an
 * index into a table of pictures, FromPicture copies the chosen one pixel by pixel into a new
 * bitmap, and ColorOf gives the colour for each letter. Nothing is cached: each call makes a fresh
 * bitmap that belongs to the caller. One arrow picture serves both directions, as FromPicture can
 * mirror it.
 */
#include "components/ToolGlyphs.h"

namespace {

// 16 x 16 pictures, one character per pixel; '.' is the transparent colour and must be the
// bottom-left pixel (a button takes its key colour from there).
using TGlyphPicture = const char* const[16];

TGlyphPicture kOpen = {
    "................",
    "................",
    "................",
    ".kkkkkk.........",
    ".kyyyyk.........",
    ".kkkkkkkkkkkkkk.",
    ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
};

// White is an opaque colour like the other letters; only '.' becomes the key colour in these
// pictures.
TGlyphPicture kSave = {
    "................",
    "................",
    "..kkkkkkkkkkkk..",
    "..kbkwwwwwwkbk..",
    "..kbkwwwwwwkbk..",
    "..kbkwwwwwwkbk..",
    "..kbkkkkkkkkbk..",
    "..kbbbbbbbbbbk..",
    "..kbbbbbbbbbbk..",
    "..kbbbbbbbbbbk..",
    "..kbbkkkkkkbbk..",
    "..kbbksssskbbk..",
    "..kbbksssskbbk..",
    "..kkkkkkkkkkkk..",
    "................",
    "................",
};

TGlyphPicture kPrint = {
    "................",
    "....kkkkkkkk....",
    "....kwwwwwwk....",
    "....kwwwwwwk....",
    "....kwwwwwwk....",
    "....kwwwwwwk....",
    ".kkkkkkkkkkkkkk.",
    ".kssssssssssssk.",
    ".kssssssssssssk.",
    ".kssssssssssssk.",
    ".ksskkkkkkkkssk.",
    ".kkkkwwwwwwkkkk.",
    "....kwwwwwwk....",
    "....kwwwwwwk....",
    "....kkkkkkkk....",
    "................",
};

TGlyphPicture kDelete = {
    "................",
    "................",
    "..rr........rr..",
    "..rrr......rrr..",
    "..rrrr....rrrr..",
    "...rrrr..rrrr...",
    "....rrrrrrrr....",
    ".....rrrrrr.....",
    "......rrrr......",
    ".....rrrrrr.....",
    "....rrrrrrrr....",
    "...rrrr..rrrr...",
    "..rrrr....rrrr..",
    "..rrr......rrr..",
    "................",
    "................",
};

TGlyphPicture kCopy = {
    "................",
    ".kkkkkkkkk......",
    ".kwwwwwwwk......",
    ".kwwwwwwwk......",
    ".kwwwwwwwk......",
    ".kwwwwkkkkkkkkk.",
    ".kwwwwkwwwwwwwk.",
    ".kwwwwkwwwwwwwk.",
    ".kwwwwkwwwwwwwk.",
    ".kwwwwkwwwwwwwk.",
    ".kkkkkkwwwwwwwk.",
    "......kwwwwwwwk.",
    "......kwwwwwwwk.",
    "......kwwwwwwwk.",
    "......kkkkkkkkk.",
    "................",
};

TGlyphPicture kPaste = {
    "................",
    ".....kkkkk......",
    "..kkkkssskkkk...",
    "..kookkkkkook...",
    "..koooooooook...",
    "..koooooooook...",
    "..koookkkkkkkkk.",
    "..koookwwwwwwwk.",
    "..koookwwwwwwwk.",
    "..koookwwwwwwwk.",
    "..koookwwwwwwwk.",
    "..koookwwwwwwwk.",
    "..koookwwwwwwwk.",
    "..koookwwwwwwwk.",
    "..kkkkkkkkkkkkk.",
    "................",
};

// The handle runs into the bottom-right corner, while the bottom-left pixel still has to stay '.'.
TGlyphPicture kZoomOut = {
    "................",
    "....kkkkk.......",
    "...kwwwwwk......",
    "..kwwwwwwwk.....",
    ".kwwwwwwwwwk....",
    ".kwwwwwwwwwk....",
    ".kwwkkkkkwwk....",
    ".kwwwwwwwwwk....",
    ".kwwwwwwwwwk....",
    "..kwwwwwwkk.....",
    "...kwwwwwkkk....",
    "....kkkkkkkkk...",
    "..........kkkk..",
    "...........kkkk.",
    "............kkkk",
    ".............kkk",
};

// Equals kZoomOut apart from the upright bar, added in two rows above and two below the middle
// one. A change to the lens or handle belongs in both pictures.
TGlyphPicture kZoomIn = {
    "................",
    "....kkkkk.......",
    "...kwwwwwk......",
    "..kwwwwwwwk.....",
    ".kwwwwkwwwwk....",
    ".kwwwwkwwwwk....",
    ".kwwkkkkkwwk....",
    ".kwwwwkwwwwk....",
    ".kwwwwkwwwwk....",
    "..kwwwwwwkk.....",
    "...kwwwwwkkk....",
    "....kkkkkkkkk...",
    "..........kkkk..",
    "...........kkkk.",
    "............kkkk",
    ".............kkk",
};

TGlyphPicture kAcquire = {
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kssssssssssssk.",
    ".kllllllllllllk.",
    ".kssssssssssssk.",
    ".kssssssssssssk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
    "................",
};

// Equals kSelect with a red cross on top: read each 'r' as 'w' and the two are the same, so change
// the frame in both.
TGlyphPicture kUnselect = {
    "................",
    "................",
    "..wwwkkkwwwkkk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwrwwwwwrww..",
    "..wwwwrwwwrwww..",
    "..wwwwwrwrwwww..",
    "..wwwwwwrwwwwk..",
    "..kwwwwrwrwwwk..",
    "..kwwwrwwwrwwk..",
    "..kwwwwwwwwwww..",
    "..wwwwwwwwwwww..",
    "..wwkkkwwwkkkw..",
    "................",
    "................",
};

TGlyphPicture kSelect = {
    "................",
    "................",
    "..wwwkkkwwwkkk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwww..",
    "..wwwwwwwwwwww..",
    "..wwwwwwwwwwww..",
    "..wwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwww..",
    "..wwwwwwwwwwww..",
    "..wwkkkwwwkkkw..",
    "................",
    "................",
};

// The odd size of 15 gives the cross a middle pixel, at column 8 and row 8. Row 0 and column 0
// stay blank, which also keeps the bottom-left pixel in the key colour.
TGlyphPicture kMove = {
    "................",
    "........k.......",
    ".......kkk......",
    "......k.k.k.....",
    "........k.......",
    "........k.......",
    "...k....k....k..",
    "..k.....k.....k.",
    ".kkkkkkkkkkkkkkk",
    "..k.....k.....k.",
    "...k....k....k..",
    "........k.......",
    "........k.......",
    "......k.k.k.....",
    ".......kkk......",
    "........k.......",
};

TGlyphPicture kCrop = {
    "................",
    "....k...........",
    "....k...........",
    "....k...........",
    ".kkkkkkkkkkkk...",
    "....k.......k...",
    "....k.......k...",
    "....k.......k...",
    "....k.......k...",
    "....k.......k...",
    "....k.......k...",
    "....k.......k...",
    "....kkkkkkkkkkk.",
    "............k...",
    "............k...",
    "................",
};

// One tile of 6 x 6 pixels stands here four times, starting at columns 1 and 9 and rows 1 and 9;
// edit all four alike.
TGlyphPicture kLargeIcons = {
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

// The entries repeat every 8 columns and every 5 rows, which leaves room for three rows of them.
TGlyphPicture kSmallIcons = {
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

// Entries repeat every 4 rows, so four fit and the last one reaches row 15; column 0 stays '.'
// there for the key pixel.
TGlyphPicture kList = {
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

TGlyphPicture kDetails = {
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

// Next is this picture mirrored (its corners are blank).
TGlyphPicture kPrevious = {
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

TGlyphPicture kLensOut = {
    "................",
    "...kkkk.........",
    ".kkwwwwkk.......",
    ".kwwwwwwk.......",
    "kwwwwwwwwk......",
    "kwkkkkkkwk......",
    "kwkkkkkkwk......",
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

// Equals kLensOut apart from the upright bar in rows 3, 4, 7 and 8, counted from 0; lens and
// handle have to be changed in both.
TGlyphPicture kLensIn = {
    "................",
    "...kkkk.........",
    ".kkwwwwkk.......",
    ".kwwkkwwk.......",
    "kwwwkkwwwk......",
    "kwkkkkkkwk......",
    "kwkkkkkkwk......",
    "kwwwkkwwwk......",
    ".kwwkkwwk.......",
    ".kkwwwwkk.......",
    "...kkkknn.......",
    "........nnn.....",
    ".........nnn....",
    "..........nnn...",
    "...........nn...",
    "................",
};

// Case matters: 'g' is gray and 'G' is green. '.' has no case of its own and takes the default, so
// a mistyped letter raises no error but comes out as fuchsia too, and turns transparent on a
// button that takes its key colour from the bottom-left pixel.
TColor ColorOf(char C) {
  switch (C) {
    case 'k': return clBlack;
    case 'g': return clGray;
    case 's': return clSilver;
    case 'w': return clWhite;
    case 'b': return clNavy;
    case 'c': return TColor(0xF0C080);  // light sky blue (0x00BBGGRR)
    case 'y': return clYellow;
    case 'o': return clOlive;
    case 'G': return clGreen;
    case 'l': return clLime;
    case 'r': return clRed;
    case 'n': return TColor(0x004080);  // brown
    default: return clFuchsia;
  }
}

// The loops read 16 rows of 16 characters without a check, so a shorter row would be read past its
// end. Mirror swaps columns and leaves the rows alone: x = 0 takes column 15, and the arrow tip of
// kPrevious, in column 1, lands at x = 14.
std::unique_ptr<TBitmap> FromPicture(TGlyphPicture& Picture, bool Mirror) {
  auto b = std::make_unique<TBitmap>();
  // Has to come before the pixels are set, as a new bitmap has no area to draw on.
  b->SetSize(16, 16);
  TCanvas* c = b->GetCanvas();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) c->SetPixels(x, y, ColorOf(Picture[y][Mirror ? 15 - x : x]));
  return b;
}

}  // namespace

std::unique_ptr<TBitmap> ToolGlyph(TToolGlyph Glyph) {
  // Glyph is used as an index without a range check, so the order must follow TToolGlyph, and a
  // new enumerator needs its entry at the same position. kPrevious stands here twice because
  // tgNext has no picture of its own.
  static TGlyphPicture* const pictures[] = {
      &kOpen, &kSave, &kPrint, &kDelete, &kCopy, &kPaste, &kZoomOut, &kZoomIn, &kAcquire, &kUnselect, &kSelect,
      &kMove, &kCrop, &kLargeIcons, &kSmallIcons, &kList, &kDetails, &kPrevious, &kPrevious, &kLensOut, &kLensIn,
  };
  // Mirroring hangs on tgNext here and not on the table, so another mirrored glyph needs a change
  // in both places.
  return FromPicture(*pictures[Glyph], Glyph == tgNext);
}
