/*
 * Draws frames as nested one-pixel rings and hands back the rectangle left inside. A style is
 * looked up in RingsOf, and PaintFrameByStyle then paints its rings from the outside in through
 * PaintSideLines; groove and bump go to PaintEtched, whose two rings overlap. PaintEditFrame
 * builds on both ways to give a control its whole border. The drawing changes the canvas's pen and
 * does not put it back.
 */
#include "components/FmCommon.h"

namespace {

struct TRing {
  TColor UpperLeft, LowerRight;
};

// Colours of the ring styles, outermost ring first (the etched pairs are drawn apart).
struct TStyleRings {
  // How many entries of Rings are in use; 0 means that nothing is drawn.
  int Count;
  TRing Rings[2];
};

TStyleRings RingsOf(TFrameStyle Style) {
  switch (Style) {
    case fsFlat: return {1, {{clWindowFrame, clWindowFrame}}};
    // For this style and fsBump only the first ring is read: its two colours become A and B of
    // PaintEtched.
    case fsGroove: return {2, {{clBtnShadow, clBtnHighlight}, {clBtnHighlight, clBtnShadow}}};
    case fsBump: return {2, {{clBtnHighlight, clBtnShadow}, {clBtnShadow, clBtnHighlight}}};
    case fsLowered: return {2, {{clBtnShadow, clBtnHighlight}, {clBtnText, clBtnFace}}};
    case fsButtonDown: return {2, {{clBtnText, clBtnText}, {clBtnShadow, clBtnShadow}}};
    case fsRaised: return {2, {{clBtnFace, clBtnText}, {clBtnHighlight, clBtnShadow}}};
    case fsButtonUp: return {2, {{clBtnHighlight, clBtnText}, {clBtnFace, clBtnShadow}}};
    case fsStatus: return {1, {{clBtnShadow, clBtnHighlight}}};
    case fsPopup: return {1, {{clBtnHighlight, clBtnShadow}}};
    default: return {0, {}};
  }
}

// The end point itself is not drawn, as usual with LineTo, so callers pass the exclusive right or
// bottom edge.
void Line(TCanvas* Canvas, TColor Color, int X1, int Y1, int X2, int Y2) {
  Canvas->GetPen()->SetColor(Color);
  Canvas->MoveTo(X1, Y1);
  Canvas->LineTo(X2, Y2);
}

// The etched styles: the corner pixels where a drawn side meets an undrawn one, then a ring in
// B moved one pixel in at the top left, then a ring in A one pixel out from that.
RECT PaintEtched(TCanvas* Canvas, const RECT& R, TColor A, TColor B, TSides Sides) {
  const bool l = Sides.Contains(sdLeft), t = Sides.Contains(sdTop);
  const bool r = Sides.Contains(sdRight), b = Sides.Contains(sdBottom);
  // Neither ring reaches the top right and bottom left corner pixels, as the two are shifted
  // against each other; they are set here.
  if (r) Canvas->SetPixels(R.right - 1, R.top, B);
  if (t && !r) Canvas->SetPixels(R.right - 1, R.top, A);
  if (b) Canvas->SetPixels(R.left, R.bottom - 1, B);
  if (l && !b) Canvas->SetPixels(R.left, R.bottom - 1, A);
  if (t && !l) Canvas->SetPixels(R.left, R.top + 1, B);
  if (l && !t) Canvas->SetPixels(R.left + 1, R.top, B);
  if (b && !r) Canvas->SetPixels(R.right - 1, R.bottom - 2, A);
  if (r && !b) Canvas->SetPixels(R.right - 2, R.bottom - 1, A);
  // On a 10 x 10 rectangle with all sides, B takes columns 1 and 9 and A then takes columns 0 and
  // 8. A goes last and wins where the rings cross.
  RECT inner{R.left + 1, R.top + 1, R.right, R.bottom};
  PaintSideLines(Canvas, inner, B, Sides, B);
  PaintSideLines(Canvas, RECT{inner.left - 1, inner.top - 1, inner.right - 1, inner.bottom - 1}, A,
                 Sides, A);
  RECT res = R;
  if (l) res.left += 2;
  if (t) res.top += 2;
  if (r) res.right -= 2;
  if (b) res.bottom -= 2;
  return res;
}

}  // namespace

// Right and bottom are drawn after left and top, so the corners they share, top right and bottom
// left, end up in LowerRightColor. The pen's width is not set here; callers set it to 1 first.
RECT PaintSideLines(TCanvas* Canvas, const RECT& Rect, TColor UpperLeftColor, TSides Sides,
                    TColor LowerRightColor) {
  RECT res = Rect;
  const RECT& r = Rect;
  if (Sides.Contains(sdLeft)) {
    Line(Canvas, UpperLeftColor, r.left, r.top, r.left, r.bottom);
    res.left++;
  }
  if (Sides.Contains(sdTop)) {
    Line(Canvas, UpperLeftColor, r.left, r.top, r.right, r.top);
    res.top++;
  }
  if (Sides.Contains(sdRight)) {
    Line(Canvas, LowerRightColor, r.right - 1, r.top, r.right - 1, r.bottom);
    res.right--;
  }
  if (Sides.Contains(sdBottom)) {
    Line(Canvas, LowerRightColor, r.left, r.bottom - 1, r.right, r.bottom - 1);
    res.bottom--;
  }
  return res;
}

RECT PaintSideLinesRepeated(TCanvas* Canvas, const RECT& Rect, TColor UpperLeftColor, TSides Sides,
                            int Count, TColor LowerRightColor) {
  Canvas->GetPen()->SetWidth(1);
  RECT r = Rect;
  // A side that is not drawn does not shrink: with the top alone and Count 2, rows 0 and 1 are
  // painted and the result starts at row 2. A Count of 0 answers Rect unchanged.
  for (int i = 0; i < Count; ++i) r = PaintSideLines(Canvas, r, UpperLeftColor, Sides, LowerRightColor);
  return r;
}

RECT PaintFrameByStyle(TCanvas* Canvas, const RECT& Rect, TFrameStyle Style, TSides Sides) {
  const TStyleRings rings = RingsOf(Style);
  if (rings.Count == 0 || Sides.Empty()) return Rect;
  Canvas->GetPen()->SetWidth(1);
  if (Style == fsGroove || Style == fsBump)
    return PaintEtched(Canvas, Rect, rings.Rings[0].UpperLeft, rings.Rings[0].LowerRight, Sides);
  RECT r = Rect;
  for (int i = 0; i < rings.Count; ++i)
    r = PaintSideLines(Canvas, r, rings.Rings[i].UpperLeft, Sides, rings.Rings[i].LowerRight);
  return r;
}

void PaintEditFrame(TCanvas* Canvas, int Width, int Height, TSides Sides, TColor FrameColor,
                    TColor BackColor, TFrameStyle Style) {
  const RECT r{0, 0, Width, Height};
  // All four sides are wiped, even those not in Sides, so nothing of an earlier, thicker frame
  // remains. This call also sets the pen width that the flat lines below rely on.
  PaintSideLinesRepeated(Canvas, r, BackColor, AllSides, 2, BackColor);
  if (Style == fsFlat)
    PaintSideLines(Canvas, r, FrameColor, Sides, FrameColor);
  else
    PaintFrameByStyle(Canvas, r, Style, Sides);
}

int FontTextHeight(TFont* Font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font->GetHandle());
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The old font goes back before the DC is released, so the font is not left selected in it.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return tm.tmHeight + 2;
}
