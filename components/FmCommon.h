// Frame drawing shared by the framed controls: one-pixel side lines and the ten frame styles,
// and the text height a framed single-line control needs for its font.
#pragma once
#include <windows.h>

#include "framework/Classes.h"
#include "framework/Graphics.h"

enum TFrameStyle {
  fsNone, fsFlat, fsGroove, fsBump, fsLowered, fsButtonDown, fsRaised, fsButtonUp, fsStatus, fsPopup
};
// The sides of a rectangle; as bits: 1 left, 2 top, 4 right, 8 bottom.
enum TSide { sdLeft, sdTop, sdRight, sdBottom };
using TSides = TSet<TSide>;
constexpr TSides AllSides{sdLeft, sdTop, sdRight, sdBottom};

// Lines on the chosen sides of Rect: left and top in UpperLeftColor, right and bottom in
// LowerRightColor; answers the rectangle inside them (shrunk by one on each drawn side).
RECT PaintSideLines(TCanvas* Canvas, const RECT& Rect, TColor UpperLeftColor, TSides Sides,
                    TColor LowerRightColor);
// Count rings of side lines, each inside the previous; answers the innermost rectangle.
RECT PaintSideLinesRepeated(TCanvas* Canvas, const RECT& Rect, TColor UpperLeftColor, TSides Sides,
                            int Count, TColor LowerRightColor);
// Draws Style on the chosen sides; answers the rectangle inside the frame.
RECT PaintFrameByStyle(TCanvas* Canvas, const RECT& Rect, TFrameStyle Style, TSides Sides);
// The border of a framed control on (0, 0, Width, Height): wipes two rings in BackColor, then
// draws plain lines in FrameColor (fsFlat) or the style's frame.
void PaintEditFrame(TCanvas* Canvas, int Width, int Height, TSides Sides, TColor FrameColor,
                    TColor BackColor, TFrameStyle Style);
// The font's text-metric height on the screen plus 2.
int FontTextHeight(TFont* Font);
