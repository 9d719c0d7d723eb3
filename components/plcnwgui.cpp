/*
 * Draws bitmaps, gradients, arrows and 3D captions on canvases, saves images and text as stream
 * records, turns fonts into text and back, plays window-opening effects and registers a
 * system-wide hot key. Bitmap calls pass from painting through clipping to PLCDrawBitmap, which
 * works out target rectangles and copies to them. Caption text is measured by PLCCalc3DTextRect,
 * which also stores the origin that PLCDraw3DText later uses for rotated text, so measuring comes
 * first. Stream data is written and read back by paired functions that must agree on the
 * compressed flag.
 */
#include "components/plcnwgui.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "components/plcstdcA.h"
#include "components/plcsysin.h"
#include "components/plcwave.h"
#include "framework/GraphicsIdents.h"
#include "framework/FormsVisual.h"

namespace {

// A GDI object deleted on scope exit.
struct GdiObject {
  explicit GdiObject(HGDIOBJ h) : handle(h) {}
  ~GdiObject() { if (handle) DeleteObject(handle); }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  HGDIOBJ handle;
};

// A memory DC with one object selected, both given back on scope exit.
struct MemoryDC {
  explicit MemoryDC(HGDIOBJ object, HDC like = nullptr) : dc(CreateCompatibleDC(like)) {
    if (!dc) throw EOutOfResources("Cannot create a device context");
    old = SelectObject(dc, object);
  }
  ~MemoryDC() {
    // The old object goes back first: GDI does not delete a bitmap that is still selected into a
    // DC. Owners of the bitmap must therefore be declared before the MemoryDC, as PLCDrawBitmap
    // does, so that they are destroyed after it.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC dc;
  HGDIOBJ old;
};

// A clip region selected into a DC, removed again on scope exit.
struct ClipScope {
  ClipScope(HDC dc, const RECT& r, bool on) : dc_(dc) {
    if (!on) return;
    region_ = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    // SelectClipRgn works on a copy of the region in device units, so the viewport origin does not
    // move it. The destructor then selects none at all, which also removes a clip region the DC
    // had before this scope.
    SelectClipRgn(dc, region_);
  }
  ~ClipScope() {
    if (!region_) return;
    SelectClipRgn(dc_, nullptr);
    DeleteObject(region_);
  }
  HDC dc_;
  HRGN region_ = nullptr;
};

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
bool IsEmptyRect(const RECT& r) { return Width(r) <= 0 || Height(r) <= 0; }

RECT MovedRect(const RECT& r, uint32_t offset) {
  if (offset == 0) return r;
  // The low word moves right and the high word down: 0x00050003 is 3 right and 5 down. Callers use
  // it to turn a rectangle in canvas units into device units for clipping.
  const int dx = int(offset & 0xFFFF), dy = int(offset >> 16);
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Mask (SRCAND) then image (SRCPAINT) onto dest.
void BlitMasked(HDC dest, const RECT& t, HDC image, HDC mask, const RECT& s) {
  // For a monochrome mask, 0 bits take the text colour and 1 bits the background colour. With
  // black and white set here, SRCAND clears the target where the mask is 0 and keeps it where it
  // is 1; SRCPAINT then ORs the image in. The image must be black wherever the mask is 1, or it
  // would mix with the kept background.
  const COLORREF oldText = SetTextColor(dest, RGB(0, 0, 0));
  const COLORREF oldBk = SetBkColor(dest, RGB(255, 255, 255));
  StretchBlt(dest, t.left, t.top, Width(t), Height(t), mask, s.left, s.top, Width(s), Height(s), SRCAND);
  StretchBlt(dest, t.left, t.top, Width(t), Height(t), image, s.left, s.top, Width(s), Height(s), SRCPAINT);
  SetTextColor(dest, oldText);
  SetBkColor(dest, oldBk);
}

}  // namespace

// ---- drawing ----

void PLCDrawArrow(TCanvas* Canvas, int X, int Y, bool Enabled, bool Down, TColor Color, int Size) {
  if (!Canvas || Size < 2 || Size > 15) return;
  auto draw = [&](int x, int y, TColor c) {
    TPen* pen = Canvas->GetPen();
    pen->SetWidth(1);
    pen->SetStyle(psSolid);
    pen->SetColor(c);
    if (!Down) {
      // LineTo leaves out its end point, hence the + 1. With Size 5 the rows are 1, 3, 5, 7 and 9
      // pixels wide, centred on x + 2.
      for (int r = 0; r < Size; ++r) {
        Canvas->MoveTo(x + Size / 2 - r, y + r);
        Canvas->LineTo(x + Size / 2 + r + 1, y + r);
      }
    } else {
      for (int r = 0; r <= Size - 2; ++r) {
        Canvas->MoveTo(x + r, y + r);
        Canvas->LineTo(x + 2 * Size - r - 1, y + r);
      }
      // The tip is one pixel: with Size 5 the loop draws rows of 9, 7, 5 and 3 pixels, and this
      // adds the last at x + 4.
      Canvas->MoveTo(x + Size - 1, y + Size - 1);
      Canvas->LineTo(x + Size, y + Size - 1);
    }
  };
  if (Enabled) {
    draw(X, Y, Color);
  } else {
    // The light copy goes first, one pixel down and right, so that the grey arrow covers it except
    // at the edge, which looks engraved.
    draw(X + 1, Y + 1, clHighlightText);
    draw(X, Y, clGrayText);
  }
}

void PLCFillBitmap(TBitmap* Bitmap, const RECT& Rect, TColor Color) {
  if (!Bitmap || IsEmptyRect(Rect)) return;
  Bitmap->SetSize(Width(Rect), Height(Rect));
  TCanvas* c = Bitmap->GetCanvas();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(Color);
  c->FillRect(RECT{0, 0, Width(Rect), Height(Rect)});
}

void PLCIconToBitmap(TBitmap* Bitmap, HICON Icon, int W, int H, TColor Color) {
  if (!Bitmap || !Icon) return;
  PLCFillBitmap(Bitmap, RECT{0, 0, W, H}, Color);
  DrawIconEx(Bitmap->GetCanvas()->GetHandle(), 0, 0, Icon, W, H, 0, nullptr, DI_NORMAL);
}

bool PLCUsePalette(uint16_t Flags) {
  if (!(Flags & bmPalette)) return false;
  // With aoAutoRealizePalette on a display of 8 bits or fewer the drawing functions leave the
  // palette alone, even when bmPalette is passed.
  return !(PLCApplication->Options.Contains(aoAutoRealizePalette) && PLCColorDepth() <= 8);
}

void PLCPaintBitmap(TCanvas* Canvas, const RECT& Dest, TBitmap* Bitmap, TColor Color, uint16_t Flags) {
  PLCPaintBitmapClipped(Canvas, Dest, Bitmap, Color, 0, Flags & ~bmClip);
}

void PLCPaintBitmapClipped(TCanvas* Canvas, const RECT& Dest, TBitmap* Bitmap, TColor Color,
                           uint32_t Offset, uint16_t Flags) {
  if (!Canvas || !Bitmap || Bitmap->GetEmpty()) return;
  TCanvas* source = Bitmap->GetCanvas();
  source->GetHandle();
  HPALETTE oldPal = nullptr;
  const bool pal = PLCUsePalette(Flags) && Bitmap->GetPalette();
  if (pal) {
    oldPal = SelectPalette(Canvas->GetHandle(), Bitmap->GetPalette(), FALSE);
    RealizePalette(Canvas->GetHandle());
  }
  const RECT sr{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()};
  try {
    PLCDrawBitmapClipped(Canvas, Dest, source, Bitmap, Color, Offset, Flags, sr);
  } catch (...) {
    if (pal) SelectPalette(Canvas->GetHandle(), oldPal, FALSE);
    throw;
  }
  if (pal) SelectPalette(Canvas->GetHandle(), oldPal, FALSE);
}

void PLCDrawBitmapClipped(TCanvas* Canvas, const RECT& Dest, TCanvas* Source, TBitmap* Bitmap,
                          TColor Color, uint32_t Offset, uint16_t Flags, const RECT& SourceRect) {
  if (!Canvas) return;
  ClipScope clip(Canvas->GetHandle(), MovedRect(Dest, Offset), (Flags & bmClip) != 0);
  PLCDrawBitmap(Canvas, Dest, Source, Bitmap, Color, Flags, SourceRect);
}

void PLCDrawBitmap(TCanvas* Canvas, const RECT& D, TCanvas* S, TBitmap* B, TColor K,
                   uint16_t F, const RECT& R) {
  if (!Canvas || IsEmptyRect(D)) return;
  const int w = Width(R), h = Height(R);
  // An empty source cannot be stretched, tiled or fitted: nothing to draw.
  if (w <= 0 || h <= 0) return;
  // Every drawing method below works from this list, so placement and copying stay independent.
  // bmCenter wins over bmStretch, and bmStretch over bmTile; without any of them the source is
  // drawn at its own size in the left top corner.
  std::vector<RECT> targets;
  if (F & bmCenter) {
    const int l = D.left + (Width(D) - w) / 2, t = D.top + (Height(D) - h) / 2;
    targets.push_back(RECT{l, t, l + w, t + h});
  } else if (F & bmStretch) {
    RECT t = D;
    if ((F & bmFit) == bmFit) {
      RECT fit = PLCFitRect(RECT{0, 0, w, h}, RECT{0, 0, Width(D), Height(D)});
      t = RECT{D.left + fit.left, D.top + fit.top, D.left + fit.right, D.top + fit.bottom};
    } else if (F & bmAspectWidth) {
      // The height follows from the width and may pass the bottom of D: a 100 by 50 source in a D
      // 200 wide is drawn 100 high. bmAspectHeight does the same for the width.
      t.bottom = D.top + int(std::lround(double(Width(D)) / w * h));
    } else if (F & bmAspectHeight) {
      t.right = D.left + int(std::lround(double(Height(D)) / h * w));
    }
    targets.push_back(t);
  } else if (F & bmTile) {
    // The + 1 covers the remainder: a D of 100 with tiles of 30 needs 4 columns, which reach 120.
    // Tiles therefore run past D, and bmClip is what cuts them off.
    const int cols = Width(D) / w + 1, rows = Height(D) / h + 1;
    for (int row = 0; row < rows; ++row)
      for (int col = 0; col < cols; ++col) {
        const int l = D.left + col * w, t = D.top + row * h;
        targets.push_back(RECT{l, t, l + w, t + h});
      }
  } else {
    targets.push_back(RECT{D.left, D.top, D.left + w, D.top + h});
  }
  HDC dc = Canvas->GetHandle();
  // COLORONCOLOR drops surplus rows and columns instead of combining them, which keeps colours
  // unchanged when shrinking. The old mode is put back at the end.
  const int oldMode = (F & bmStretch) ? SetStretchBltMode(dc, COLORONCOLOR) : 0;
  if ((F & bmTransparentOwn) && B) {
    Canvas->GetBrush()->SetColor(K);
    for (const RECT& t : targets) Canvas->BrushCopy(t, B, R, B->GetTransparentColor());
  } else if ((F & bmMask) && B && S) {
    HDC mask = B->GetCanvas()->GetHandle();
    for (const RECT& t : targets) BlitMasked(dc, t, S->GetHandle(), mask, R);
  } else if ((F & bmTransparent) && S) {
    // Image with the transparent colour turned black, and a mask that is white there.
    GdiObject maskBmp(CreateBitmap(w, h, 1, 1, nullptr));
    GdiObject imageBmp(CreateCompatibleBitmap(S->GetHandle(), w, h));
    MemoryDC maskDC(maskBmp.handle), imageDC(imageBmp.handle, S->GetHandle());
    HDC src = S->GetHandle();
    // When a colour bitmap is copied to a monochrome one, pixels equal to the source's background
    // colour become 1 and the others 0. Making K the background for this one copy thus yields the
    // mask.
    const COLORREF oldBk = SetBkColor(src, ColorToRGB(K));
    BitBlt(maskDC.dc, 0, 0, w, h, src, R.left, R.top, SRCCOPY);
    SetBkColor(src, oldBk);
    BitBlt(imageDC.dc, 0, 0, w, h, src, R.left, R.top, SRCCOPY);
    // Copying back from monochrome, 1 bits now become black and 0 bits white, so the AND blackens
    // the transparent pixels and leaves the rest. That is the form BlitMasked needs.
    SetBkColor(imageDC.dc, RGB(0, 0, 0));
    SetTextColor(imageDC.dc, RGB(255, 255, 255));
    BitBlt(imageDC.dc, 0, 0, w, h, maskDC.dc, 0, 0, SRCAND);  // the mask's 1s come as black
    const RECT local{0, 0, w, h};
    for (const RECT& t : targets) BlitMasked(dc, t, imageDC.dc, maskDC.dc, local);
  } else if (S) {
    for (const RECT& t : targets) Canvas->CopyRect(t, S, R);
  }
  if (F & bmStretch) SetStretchBltMode(dc, oldMode);
}

void PLCMakeColorList(TColor From, TColor To, int Count, TPLCColorList* List) {
  // A count of 0 or less leaves the list as it was, not cleared.
  if (!List || Count <= 0) return;
  List->clear();
  const COLORREF a = ColorToRGB(From), b = ColorToRGB(To);
  if (Count == 1) {
    List->push_back(a);
    return;
  }
  const int r0 = GetRValue(a), g0 = GetGValue(a), b0 = GetBValue(a);
  const int r1 = GetRValue(b), g1 = GetGValue(b), b1 = GetBValue(b);
  for (int i = 0; i < Count; ++i) {
    // MulDiv rounds to the nearest, and the last step gives exactly To. From 0 to 255 in 5 steps
    // the values are 0, 64, 128, 191 and 255. A falling channel has a negative difference and
    // works the same way.
    const int r = r0 + MulDiv(i, r1 - r0, Count - 1);
    const int g = g0 + MulDiv(i, g1 - g0, Count - 1);
    const int bl = b0 + MulDiv(i, b1 - b0, Count - 1);
    List->push_back(RGB(r & 0xFF, g & 0xFF, bl & 0xFF));
  }
}

HPALETTE PLCCreateColorListPalette(const TPLCColorList* List) {
  if (!List || List->empty()) return nullptr;
  // Colours past 256 are left out. The caller owns the palette returned and must delete it.
  const size_t n = std::min<size_t>(List->size(), 256);
  std::vector<uint8_t> buf(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(n);
  for (size_t i = 0; i < n; ++i) {
    const COLORREF c = (*List)[i];
    lp->palPalEntry[i] = PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), PC_NOCOLLAPSE};
  }
  return CreatePalette(lp);
}

namespace {

void GradientFigures(TCanvas* c, int W, int H, uint8_t style, bool pal, const TPLCColorList& list) {
  const int n = int(list.size());
  RECT base{0, 0, W, H};
  // Styles 2 and 3 grow from the centre, 4 to 7 from a corner. For style 4 the unit base grows to
  // 0, 0, W + 1, H + 1 in the first step; with a clear pen Rectangle fills one pixel less to the
  // right and below, which is exactly the area.
  switch (style) {
    case 2: case 3: base = RECT{W / 2, H / 2, W / 2, H / 2}; break;
    case 4: base = RECT{0, 0, 1, 1}; break;
    case 5: base = RECT{W, 1, W + 1, 0}; break;
    case 6: base = RECT{1, H, 0, H + 1}; break;
    case 7: base = RECT{W, H, W + 1, H + 1}; break;
    default: break;
  }
  const int L = base.left, T = base.top, R = base.right, B = base.bottom;
  const int cx = base.left, cy = base.top;
  c->GetBrush()->SetStyle(bsSolid);
  c->GetPen()->SetStyle(psClear);
  auto brush = [&](int i) {
    const COLORREF col = list[size_t(i)];
    c->GetBrush()->SetColor(pal ? TColor(col | 0x02000000) : TColor(col));
  };
  if (style == 0) {
    for (int i = 0; i < n; ++i) {
      brush(i);
      // Each bar starts where the last one ended, so rounding leaves no gaps: W 100 in 3 steps
      // gives 0 to 33, 33 to 67 and 67 to 100.
      c->FillRect(RECT{L + MulDiv(i, W, n), T, L + MulDiv(i + 1, W, n), B});
    }
    return;
  }
  // Runs from the last colour to the first because the figures of styles 2 to 7 shrink with i: the
  // largest is painted first and the smaller ones go on top. In the other order the larger would
  // cover the smaller.
  for (int i = n - 1; i >= 0; --i) {
    brush(i);
    const int dx = MulDiv(i + 1, W, n), dy = MulDiv(i + 1, H, n);
    switch (style) {
      case 1: c->FillRect(RECT{L, T + MulDiv(i, H, n), R, T + MulDiv(i + 1, H, n)}); break;
      case 2: c->Rectangle(cx - dx / 2, cy - dy / 2, cx + dx / 2 + 2, cy + dy / 2 + 2); break;
      case 3: {
        // The ellipse must reach the corners of the area, which takes half the width times the
        // square root of 2. For W 140 that is 99, and 140 / 1.4 gives 100.
        const int rx = int(std::lround(dx / 1.4)), ry = int(std::lround(dy / 1.4));
        c->Ellipse(cx - rx, cy - ry, cx + rx, cy + ry);
        break;
      }
      case 4: c->Rectangle(L, T, R + dx, B + dy); break;
      case 5: c->Rectangle(L - dx, T + dy, R, B); break;
      case 6: c->Rectangle(L + dx, T - dy, R, B); break;
      case 7: c->Rectangle(L - dx, T - dy, R, B); break;
      default: break;
    }
  }
}

}  // namespace

void PLCGradientFill(TCanvas* Canvas, const RECT& D, uint8_t Style, uint32_t Offset,
                     uint16_t Flags, HPALETTE Palette, const TPLCColorList* Colors) {
  if (!Canvas || !Colors || Colors->empty() || IsEmptyRect(D)) return;
  const int W = Width(D), H = Height(D);
  const bool pal = Palette && PLCUsePalette(Flags);
  if (Flags & gfOffScreen) {
    TBitmap off;
    off.SetPixelFormat(pf24bit);
    off.SetSize(W, H);
    TCanvas* oc = off.GetCanvas();
    if (pal) {
      SelectPalette(oc->GetHandle(), Palette, FALSE);
      RealizePalette(oc->GetHandle());
    }
    GradientFigures(oc, W, H, Style, pal, *Colors);
    ClipScope clip(Canvas->GetHandle(), MovedRect(D, Offset), (Flags & bmClip) != 0);
    Canvas->CopyRect(D, oc, RECT{0, 0, W, H});
  } else {
    HDC dc = Canvas->GetHandle();
    ClipScope clip(dc, MovedRect(D, Offset), (Flags & bmClip) != 0);
    POINT oldOrg;
    // GradientFigures draws from 0,0, so the viewport origin is moved to the corner of D for its
    // time, and put back also when it throws; otherwise all later drawing on the canvas would be
    // displaced.
    OffsetViewportOrgEx(dc, D.left, D.top, &oldOrg);
    try {
      GradientFigures(Canvas, W, H, Style, pal, *Colors);
    } catch (...) {
      SetViewportOrgEx(dc, oldOrg.x, oldOrg.y, nullptr);
      throw;
    }
    SetViewportOrgEx(dc, oldOrg.x, oldOrg.y, nullptr);
  }
  if (pal) {
    SelectPalette(Canvas->GetHandle(), Palette, FALSE);
    RealizePalette(Canvas->GetHandle());
  }
}

void PLCGradientFillColors(TCanvas* Canvas, const RECT& Rect, TColor From, uint32_t Offset,
                           uint16_t Flags, uint8_t Style, int Steps, TColor To) {
  TPLCColorList list;
  PLCMakeColorList(From, To, Steps, &list);
  HPALETTE pal = (Flags & bmPalette) ? PLCCreateColorListPalette(&list) : nullptr;
  GdiObject palGuard(pal);
  PLCGradientFill(Canvas, Rect, Style, Offset, Flags, pal, &list);
}

// ---- 3D text ----

namespace {

struct Pass {
  TColor color;
  int offset;
};

// The growth per style must equal the reduction in PLCDraw3DText: one enlarges the measured
// rectangle by the depth of the passes, the other gives that space back when drawing.
int StyleGrowth(const TPLC3DCaption* c) {
  if (!c) return 0;
  const int L = c->GetLightDepth(), S = c->GetShadowDepth();
  switch (c->GetStyle()) {
    case tdSunken: case tdRaised: return L;
    case tdSunkenShadow: case tdRaisedShadow: case tdPColorSunken: case tdPColorRaised: return L + S;
    case tdShadow: return S;
    default: return 0;
  }
}

}  // namespace

void PLCDraw3DText(TCanvas* Canvas, const std::string& Text, TPLC3DCaption* Caption,
                   const RECT* ClipRect, uint16_t Flags, UINT Format, RECT Rect) {
  if (!Canvas || Text.empty() || IsEmptyRect(Rect)) return;
  HDC dc = Canvas->GetHandle();
  if (!Caption) {
    Canvas->GetBrush()->SetStyle(bsClear);
    Canvas->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, Canvas->GetFont()->GetHandle());
    SetTextColor(dc, ColorToRGB(Canvas->GetFont()->GetColor()));
    DrawTextA(dc, Text.c_str(), int(Text.size()), &Rect, Format);
    return;
  }
  auto* fx = dynamic_cast<TPLCFxCaption*>(Caption);
  const bool rotated = fx && fx->GetAngle() != 0;
  TPLCThreeDStyle style = Caption->GetStyle();
  TColor textColor;
  if ((Flags & tfEnabled) || Caption->GetDisabledStyle() == dsNone) {
    textColor = (style == tdPColorSunken || style == tdPColorRaised) ? Canvas->GetBrush()->GetColor()
                                                                     : Canvas->GetFont()->GetColor();
  } else {
    textColor = clGrayText;
    if (Caption->GetDisabledStyle() == ds3d ||
        (Caption->GetDisabledStyle() == dsAuto && (Flags & tfAuto3D)))
      style = tdSunken;
  }
  const int L = Caption->GetLightDepth(), S = Caption->GetShadowDepth();
  const TColor light = Caption->GetLightColor(), shadow = Caption->GetShadowColor();
  std::vector<Pass> passes;
  int reduce = 0;
  // Passes are drawn in list order, so the text comes last and stays on top. With light depth 2
  // and shadow depth 1, tdRaisedShadow draws the shadow at 3, the light copy at 0 and the text at
  // 2, and takes 3 from the width.
  switch (style) {
    case tdNone: passes = {{textColor, 0}}; break;
    case tdSunken: reduce = L; passes = {{light, L}, {textColor, 0}}; break;
    case tdRaised: reduce = L; passes = {{light, 0}, {textColor, L}}; break;
    case tdSunkenShadow: case tdPColorSunken:
      reduce = L + S; passes = {{shadow, 0}, {light, L + S}, {textColor, S}}; break;
    case tdRaisedShadow: case tdPColorRaised:
      reduce = L + S; passes = {{shadow, L + S}, {light, 0}, {textColor, L}}; break;
    case tdShadow: reduce = S; passes = {{shadow, S}, {textColor, 0}}; break;
  }
  Rect.right -= reduce;
  HFONT rotatedFont = nullptr;
  Canvas->GetBrush()->SetStyle(bsClear);
  Canvas->GetHandle();
  HGDIOBJ oldFont = SelectObject(dc, Canvas->GetFont()->GetHandle());
  if (rotated) {
    LOGFONTA lf{};
    GetObjectA(Canvas->GetFont()->GetHandle(), sizeof lf, &lf);
    // Font angles are in tenths of a degree, counted anticlockwise: 45 becomes 450.
    lf.lfEscapement = lf.lfOrientation = fx->GetAngle() * 10;
    rotatedFont = CreateFontIndirectA(&lf);
    SelectObject(dc, rotatedFont);
  }
  const int oldBkMode = SetBkMode(dc, TRANSPARENT);
  ClipScope clip(dc, ClipRect ? *ClipRect : Rect, (Flags & tfClip) != 0);
  if (Caption->GetTracing() != 0) SetTextCharacterExtra(dc, Caption->GetTracing());
  for (const Pass& p : passes) {
    SetTextColor(dc, ColorToRGB(p.color));
    if (rotated) {
      // DrawText does not lay out rotated text, so Format has no effect here and the stored origin
      // places each pass.
      ExtTextOutA(dc, Rect.left + fx->GetPosX() + p.offset, Rect.top + fx->GetPosY() + p.offset, 0,
                  nullptr, Text.c_str(), UINT(Text.size()), nullptr);
    } else {
      RECT r = Rect;
      OffsetRect(&r, p.offset, p.offset);
      DrawTextA(dc, Text.c_str(), int(Text.size()), &r, Format);
    }
  }
  if (Caption->GetTracing() != 0) SetTextCharacterExtra(dc, 0);
  SetBkMode(dc, oldBkMode);
  SelectObject(dc, oldFont);
  if (rotatedFont) DeleteObject(rotatedFont);
}

void PLCCalc3DTextRect(TCanvas* Canvas, const std::string& Text, TPLC3DCaption* Caption,
                       UINT Format, int Border, bool WordWrap, bool ShowAccel, TFont* Font,
                       RECT& Rect) {
  HDC screen = GetDC(nullptr);
  TCanvas canvas;
  canvas.SetHandle(screen);
  if (Font) canvas.SetFont(Font);
  auto* fx = dynamic_cast<TPLCFxCaption*>(Caption);
  const int grow = StyleGrowth(Caption);
  HDC dc = canvas.GetHandle();
  SelectObject(dc, canvas.GetFont()->GetHandle());
  if (Caption && Caption->GetTracing()) SetTextCharacterExtra(dc, Caption->GetTracing());
  if (fx && fx->GetAngle() != 0) {
    SIZE ext{};
    GetTextExtentPoint32A(dc, Text.c_str(), int(Text.size()), &ext);
    RECT r{0, 0, ext.cx + grow, ext.cy + grow};
    const double w = ext.cx, h = ext.cy;
    PLCRotateRect(r, fx->GetAngle());
    int c = 0;
    switch (Caption->GetStyle()) {
      case tdSunken: case tdRaised: c = Caption->GetLightDepth() / 2 - 1; break;
      case tdShadow: c = Caption->GetShadowDepth() / 2 - 1; break;
      case tdNone: c = 0; break;
      default: c = (Caption->GetLightDepth() + Caption->GetShadowDepth()) / 2 - 1; break;
    }
    if (c < 0) c = 0;
    const double a = fx->GetAngle() * 3.14159265358979323846 / 180.0;
    const double cx = r.right / 2.0, cy = r.bottom / 2.0;
    // The turned text is centred in the turned box, and this finds where its left top corner
    // lands. For 100 by 20 text at 90 degrees in a box 20 by 100, cx is 10 and cy 50, so the
    // origin is 0,100: the text starts at the bottom and runs upwards.
    const long px = std::lround(cx - std::cos(a) * w / 2 - std::sin(a) * h / 2) - c;
    const long py = std::lround(std::sin(a) * w / 2 + cy - std::cos(a) * h / 2) - c;
    // The origin is kept in unsigned 16-bit fields, so a negative result is raised to 0 first
    // instead of wrapping to a large offset.
    fx->SetPosition(uint16_t(std::max(0L, px)), uint16_t(std::max(0L, py)));
    Rect = RECT{Rect.left, Rect.top, Rect.left + r.right, Rect.top + r.bottom};
  } else {
    if (fx) fx->SetPosition(0, 0);
    UINT fmt = (Format & ~DT_CALCRECT) | DT_CALCRECT | DT_EXPANDTABS;
    if (WordWrap) fmt |= DT_WORDBREAK;
    if (!ShowAccel) fmt |= DT_NOPREFIX;
    // An empty text, or a lone "&" that would show nothing, is measured as a space so that the
    // rectangle still gets the height of a line.
    std::string t = Text.empty() || (ShowAccel && Text == "&") ? std::string(" ") : Text;
    DrawTextA(dc, t.c_str(), int(t.size()), &Rect, fmt);
    Rect.right += grow;
    Rect.bottom += grow;
  }
  if (Caption && Caption->GetTracing()) SetTextCharacterExtra(dc, 0);
  canvas.SetHandle(nullptr);
  ReleaseDC(nullptr, screen);
  // Border 1 adds 4 pixels to each dimension, on both the plain and the rotated path.
  Rect.right += 2 * (Border + 1);
  Rect.bottom += 2 * (Border + 1);
}

RECT PLCAlignRect(TPLCAlignment A, const RECT& Outer, int w, int h) {
  const int W = Width(Outer), H = Height(Outer);
  // agCenterRight is 5, so row 1 and column 2. A 20 by 10 box in a 100 by 50 one then lies 80
  // right and 20 down. A box larger than Outer gets negative offsets unless it is aligned left or
  // top.
  const int row = int(A) / 3, col = int(A) % 3;
  const int dy = row == 0 ? 0 : row == 1 ? (H - h) / 2 : H - h;
  const int dx = col == 0 ? 0 : col == 1 ? (W - w) / 2 : W - w;
  return RECT{Outer.left + dx, Outer.top + dy, Outer.left + dx + w, Outer.top + dy + h};
}

// ---- bitmap data ----

int PLCBitsForColors(HBITMAP Handle, int Colors) {
  int bits;
  switch (Colors) {
    case 2: bits = 1; break;
    case 16: bits = 4; break;
    case 256: bits = 8; break;
    default: {
      BITMAP bm{};
      GetObjectA(Handle, sizeof bm, &bm);
      bits = bm.bmPlanes * bm.bmBitsPixel;
      break;
    }
  }
  // 16 and 32 bits are written as 24, a depth that needs no colour table; PLCGetDIBSizes relies on
  // this.
  return (bits == 16 || bits == 32) ? 24 : bits;
}

void PLCInitBitmapInfoHeader(HBITMAP Handle, BITMAPINFOHEADER& Header, int Colors) {
  BITMAP bm{};
  GetObjectA(Handle, sizeof bm, &bm);
  const int bits = PLCBitsForColors(Handle, Colors);
  Header = BITMAPINFOHEADER{};
  Header.biSize = sizeof(BITMAPINFOHEADER);
  Header.biWidth = bm.bmWidth;
  Header.biHeight = bm.bmHeight;
  Header.biPlanes = 1;
  Header.biBitCount = WORD(bits);
  Header.biCompression = BI_RGB;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4, and so a
  // row takes 16 bytes instead of 15.
  Header.biSizeImage = DWORD(bm.bmHeight) * (((DWORD(bm.bmWidth) * bits + 31) / 32) * 4);
}

void PLCGetDIBSizes(HBITMAP Handle, int& InfoSize, int& ImageSize, int Colors) {
  BITMAPINFOHEADER h;
  PLCInitBitmapInfoHeader(Handle, h, Colors);
  // 8 bits give 40 + 4 * 256 = 1064 bytes of header and colour table, 24 bits just the 40 of the
  // header.
  InfoSize = h.biBitCount == 24 ? 40 : 40 + 4 * (1 << h.biBitCount);
  ImageSize = int(h.biSizeImage);
}

std::vector<uint8_t> PLCCreateBitmapFileImage(HBITMAP Handle, HPALETTE Palette, int Colors) {
  if (!Handle) throw Exception("Bitmap image is not valid");
  int infoSize = 0, imageSize = 0;
  PLCGetDIBSizes(Handle, infoSize, imageSize, Colors);
  // One buffer holds the 14-byte file header, the info header with its colour table, and the
  // pixels. It starts as zeros, so the reserved header fields at offsets 6 to 9 need no writing.
  std::vector<uint8_t> image(size_t(14 + infoSize + imageSize), 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(image.data() + 14);
  PLCInitBitmapInfoHeader(Handle, info->bmiHeader, Colors);
  HWND focus = GetFocus();
  HDC dc = GetDC(focus);
  HPALETTE oldPal = nullptr;
  if (Palette) {
    oldPal = SelectPalette(dc, Palette, FALSE);
    RealizePalette(dc);
  }
  const int lines = GetDIBits(dc, Handle, 0, UINT(info->bmiHeader.biHeight),
                              image.data() + 14 + infoSize, info, DIB_RGB_COLORS);
  if (Palette) SelectPalette(dc, oldPal, FALSE);
  ReleaseDC(focus, dc);
  if (lines == 0 && info->bmiHeader.biHeight != 0) throw Exception("Bitmap image is not valid");
  info->bmiHeader.biSizeImage = DWORD(imageSize);
  const uint32_t fileSize = uint32_t(image.size()), offBits = uint32_t(14 + infoSize);
  image[0] = 'B';
  image[1] = 'M';
  std::memcpy(&image[2], &fileSize, 4);
  std::memcpy(&image[10], &offBits, 4);
  return image;
}

void PLCWriteBitmapFile(TStream* Stream, HBITMAP Handle, HPALETTE Palette, int Colors, bool WithLength) {
  std::vector<uint8_t> image = PLCCreateBitmapFileImage(Handle, Palette, Colors);
  if (WithLength) PLCWriteInteger(Stream, int32_t(image.size()));
  Stream->WriteBuffer(image.data(), int32_t(image.size()));
}

void PLCBitmapToMemoryStream(TMemoryStream* Stream, TBitmap* Bitmap, int Colors) {
  if (Bitmap->GetMonochrome()) Colors = 2;
  PLCWriteBitmapFile(Stream, Bitmap->GetHandle(), Bitmap->GetPalette(), Colors, false);
  Stream->SetPosition(0);
}

// ---- stream records ----

void PLCWriteInteger(TStream* Stream, int32_t Value) { Stream->WriteBuffer(&Value, 4); }
int32_t PLCReadInteger(TStream* Stream) {
  int32_t v;
  Stream->ReadBuffer(&v, 4);
  return v;
}
void PLCWriteByte(TStream* Stream, uint8_t Value) { Stream->WriteBuffer(&Value, 1); }
uint8_t PLCReadByte(TStream* Stream) {
  uint8_t v;
  Stream->ReadBuffer(&v, 1);
  return v;
}

void PLCWriteShortString(TStream* Stream, const std::string& Text) {
  // The length byte counts to 255; writing more would put the stream out of step.
  const uint8_t n = uint8_t(std::min<size_t>(Text.size(), 255));
  PLCWriteByte(Stream, n);
  if (n) Stream->WriteBuffer(Text.data(), n);
}

std::string PLCReadShortString(TStream* Stream) {
  const uint8_t n = PLCReadByte(Stream);
  std::string s(n, '\0');
  if (n) Stream->ReadBuffer(s.data(), n);
  return s;
}

void PLCWriteCompressed(TStream* Source, TStream* Dest, int64_t Count) {
  // The layout is the total, then for each block its size and its bytes. The total counts the size
  // fields but not itself, so blocks packing to 100 and 40 bytes give 148. It is known at the end,
  // so a 0 holds its place and Dest must allow seeking back.
  const int64_t totalPos = Dest->GetPosition();
  PLCWriteInteger(Dest, 0);
  std::vector<uint8_t> in(PLCStreamBlockSize), out(PLCStreamBlockSize + PLCCompressSlack);
  int64_t total = 0;
  while (Count > 0) {
    const int32_t chunk = int32_t(std::min<int64_t>(Count, PLCStreamBlockSize));
    Source->ReadBuffer(in.data(), chunk);
    const uint32_t size = PLCCompress(in.data(), out.data(), uint32_t(chunk));
    PLCWriteInteger(Dest, int32_t(size));
    Dest->WriteBuffer(out.data(), int32_t(size));
    total += size + 4;
    Count -= chunk;
  }
  if (total > INT32_MAX) throw EWriteError("Compressed data too large");
  const int64_t end = Dest->GetPosition();
  Dest->SetPosition(totalPos);
  PLCWriteInteger(Dest, int32_t(total));
  Dest->SetPosition(end);
}

void PLCReadCompressed(TStream* Source, TMemoryStream* Dest) {
  int64_t total = PLCReadInteger(Source);
  if (total < 0) throw EReadError("Corrupt compressed data");
  std::vector<uint8_t> in(PLCStreamBlockSize + 1), out(PLCStreamBlockSize);
  while (total > 0) {
    // Each size is checked before it is used, so a damaged one ends in EReadError rather than in a
    // read past the block buffer or the record.
    if (total < 4) throw EReadError("Corrupt compressed data");
    const int32_t size = PLCReadInteger(Source);
    // A block codes at most PLCStreamBlockSize bytes, so it is never longer than that plus one.
    if (size < 1 || size > PLCStreamBlockSize + 1 || size > total - 4)
      throw EReadError("Corrupt compressed data");
    Source->ReadBuffer(in.data(), size);
    const uint32_t n = PLCDecompress(in.data(), uint32_t(size), out.data(), PLCStreamBlockSize);
    Dest->WriteBuffer(out.data(), int32_t(n));
    total -= size + 4;
  }
}

namespace {

// Plain form: an int32 length placeholder, the data, then the real length.
template <class WriteFn>
void WritePlain(TStream* Stream, WriteFn write) {
  // The length leaves out its own 4 bytes: a record starting at 10 with 6 bytes of data ends at 20
  // and stores 6.
  const int64_t start = Stream->GetPosition();
  PLCWriteInteger(Stream, 0);
  write(Stream);
  const int64_t end = Stream->GetPosition();
  Stream->SetPosition(start);
  PLCWriteInteger(Stream, int32_t(end - start - 4));
  Stream->SetPosition(end);
}

template <class WriteFn>
void WriteRecord(TStream* Stream, bool Compressed, WriteFn write) {
  if (!Compressed) {
    WritePlain(Stream, write);
    return;
  }
  // PLCWriteCompressed needs the byte count beforehand, so the data is first collected in memory.
  TMemoryStream mem;
  write(&mem);
  mem.SetPosition(0);
  PLCWriteCompressed(&mem, Stream, mem.GetSize());
}

// The stream does not say which form it holds, so the caller must pass the flag used for writing.
// A plain length is checked against what is left in the stream before memory is set aside, and the
// result is rewound for the loader.
void ReadRecord(TStream* Stream, bool Compressed, TMemoryStream& mem) {
  if (Compressed) {
    PLCReadCompressed(Stream, &mem);
  } else {
    const int32_t n = PLCReadInteger(Stream);
    const int64_t left = Stream->GetSize() - Stream->GetPosition();
    if (n < 0 || n > left) throw EReadError("Corrupt component data");
    mem.SetSize(n);
    if (n) Stream->ReadBuffer(mem.Memory(), n);
  }
  mem.SetPosition(0);
}

}  // namespace

void PLCSaveStrings(TStream* Stream, TStrings* List, bool Compressed) {
  WriteRecord(Stream, Compressed, [List](TStream* s) { List->SaveToStream(s); });
}

void PLCLoadStrings(TStream* Stream, TStrings* List, bool Compressed) {
  TMemoryStream mem;
  ReadRecord(Stream, Compressed, mem);
  List->LoadFromStream(&mem);
}

void PLCSaveBitmap(TStream* Stream, TBitmap* Bitmap, bool Compressed, int Colors) {
  WriteRecord(Stream, Compressed, [Bitmap, Colors](TStream* s) {
    // With -1 a colour bitmap saves itself in its own format. Any other negative value becomes 0,
    // which PLCBitsForColors answers with the bitmap's own depth, and a monochrome bitmap is
    // written with 2 colours whatever was asked.
    if (Colors == -1 && !Bitmap->GetMonochrome()) {
      Bitmap->SaveToStream(s);
    } else {
      PLCWriteBitmapFile(s, Bitmap->GetHandle(), Bitmap->GetPalette(),
                         Bitmap->GetMonochrome() ? 2 : std::max(Colors, 0), false);
    }
  });
}

void PLCLoadBitmap(TStream* Stream, TBitmap* Bitmap, bool Compressed) {
  TMemoryStream mem;
  ReadRecord(Stream, Compressed, mem);
  Bitmap->LoadFromStream(&mem);
}

void PLCSaveWave(TStream* Stream, TPLCWave* Wave, bool Compressed) {
  if (Compressed) Wave->SaveCompressed(Stream);
  else Wave->SavePlain(Stream);
}

void PLCLoadWave(TStream* Stream, TPLCWave* Wave, bool Compressed) {
  if (Compressed) Wave->LoadCompressed(Stream);
  else Wave->LoadPlain(Stream);
}

// ---- fonts ----

void PLCSplitText(const std::string& Text, char Separator, std::vector<std::string>* List) {
  if (!List) return;
  List->clear();
  size_t start = 0;
  for (size_t i = 0; i < Text.size(); ++i)
    if (Text[i] == Separator) {
      List->push_back(Text.substr(start, i - start));
      start = i + 1;
    }
  // There is one field more than separators: "a,,b" gives "a", "" and "b", and an empty text gives
  // one empty field.
  List->push_back(Text.substr(start));
}

std::string PLCFontToText(TFont* Font) {
  const TFontStyles st = Font->GetStyle();
  auto b = [&](TFontStyle s) { return std::string(st.Contains(s) ? "1" : "0"); };
  return PLCJoinStrings({Font->GetName(), std::to_string(Font->GetSize()),
                         ColorToString(Font->GetColor()), b(fsBold), b(fsItalic), b(fsUnderline),
                         b(fsStrikeOut)},
                        ',');
}

bool PLCTextToFont(const std::string& Text, TFont* Font) {
  if (!Font) return false;
  std::vector<std::string> f;
  PLCSplitText(Text, ',', &f);
  if (f.size() != 7) return false;
  // Everything is checked before anything changes, so a bad text leaves the font whole.
  TColor color;
  int flags[4];
  try {
    color = StringToColor(f[2]);
    for (int i = 0; i < 4; ++i) flags[i] = StrToInt(f[3 + i]);
  } catch (const EConvertError&) {
    return false;
  }
  Font->SetName(f[0]);
  // A size that is no number falls back to 10, while a bad colour or flag above rejects the whole
  // text.
  Font->SetSize(StrToIntDef(f[1], 10));
  Font->SetColor(color);
  TFontStyles style;
  const TFontStyle order[4] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
  for (int i = 0; i < 4; ++i)
    if (flags[i] & 0xFF) style.Include(order[i]);
  Font->SetStyle(style);
  return true;
}

// ---- forms and effects ----

int PLCShowCenteredOn(TCustomForm* Parent, TCustomForm* Form, bool Modal) {
  if (!Parent || !Form) return 0;
  Form->SetPosition(poDefault);
  const int sw = Screen->GetWidth(), sh = Screen->GetHeight();
  int l = Parent->GetLeft() + (Parent->GetWidth() - Form->GetWidth()) / 2;
  // The right and bottom edges are corrected first and the left and top last, so a form larger
  // than the screen keeps its left top corner visible. On a screen 1920 wide, a form of 600
  // computed at 1600 moves to 1320.
  if (l + Form->GetWidth() > sw) l = sw - Form->GetWidth();
  int t = Parent->GetTop() + (Parent->GetHeight() - Form->GetHeight()) / 2;
  if (t + Form->GetHeight() > sh) t = sh - Form->GetHeight();
  Form->SetBounds(std::max(l, 0), std::max(t, 0), Form->GetWidth(), Form->GetHeight());
  return Modal ? Form->ShowModal() : 0;
}

void PLCCenterOnScreen(TControl* Control) {
  if (!Control) return;
  Control->SetBounds((Screen->GetWidth() - Control->GetWidth()) / 2,
                     (Screen->GetHeight() - Control->GetHeight()) / 2, Control->GetWidth(),
                     Control->GetHeight());
}

namespace {

void BusyWait(int delay) {
  // volatile keeps the compiler from dropping the loop. Its duration depends on the processor's
  // speed.
  volatile int sink = 0;
  for (int i = 0; i < delay * 10000; ++i) sink = sink + 1;
}

void FocusRect(HDC dc, double x, double y, double w, double h) {
  const RECT r{int(std::lround(x)), int(std::lround(y)), int(std::lround(x + w)), int(std::lround(y + h))};
  DrawFocusRect(dc, &r);
}

bool EffectSetup(TWinControl* Control, int& X, int& Y, int& Delay, int& Steps, RECT& wr) {
  if (!Control || !Control->HandleAllocated()) return false;
  // A negative X stands for the mouse position, whatever Y holds.
  if (X < 0) {
    POINT p;
    GetCursorPos(&p);
    X = p.x;
    Y = p.y;
  }
  if (Steps <= 3) Steps = 40;
  if (Delay < 1) Delay = 1;
  GetWindowRect(Control->GetHandle(), &wr);
  return true;
}

}  // namespace

void PLCExplodeFromPoint(TWinControl* Control, int X, int Y, int Delay, int Steps) {
  RECT wr;
  if (!EffectSetup(Control, X, Y, Delay, Steps, wr)) return;
  HDC dc = GetDC(nullptr);
  // The second pass draws the same XOR rectangles again and so erases them.
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 1; k <= Steps; ++k) {
      BusyWait(Delay);
      // At the last step f is 1 and the rectangle is the window's own. From X 100 to a left edge
      // at 300, step 10 of 40 draws at 150.
      const double f = double(k) / Steps;
      FocusRect(dc, X + f * (wr.left - X), Y + f * (wr.top - Y), f * (wr.right - wr.left),
                f * (wr.bottom - wr.top));
    }
  ReleaseDC(nullptr, dc);
}

void PLCExplodeExtFromPoint(TWinControl* Control, int X, int Y, bool Approach, int Delay,
                            int BoxHeight, int BoxWidth, int Steps) {
  RECT wr;
  if (!EffectSetup(Control, X, Y, Delay, Steps, wr)) return;
  const int l = wr.left, t = wr.top, r = wr.right, b = wr.bottom;
  // The box first travels from the start point to m, halfway across and level with the window's
  // bottom, and then grows from there into the window. Without Approach just the second leg is
  // drawn.
  const int m = X + (l - X) / 2;
  HDC dc = GetDC(nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    if (Approach)
      for (int k = 1; k <= Steps; ++k) {
        BusyWait(Delay);
        FocusRect(dc, X + k * double(m - X) / Steps, Y + k * double(b - Y) / Steps, BoxWidth, BoxHeight);
      }
    for (int k = 1; k <= Steps; ++k) {
      BusyWait(Delay);
      FocusRect(dc, m + k * double(l - m) / Steps, b + k * double(t - b) / Steps,
                BoxWidth + k * double(r - l - BoxWidth) / Steps,
                BoxHeight + k * double(b - t - BoxHeight) / Steps);
    }
  }
  ReleaseDC(nullptr, dc);
}

void PLCExplode(TWinControl* Control) {
  PLCExplodeFromPoint(Control, -1, 0, PLCApplication->DlgEffectDelay, 40);
}

void PLCExplodeExt(TWinControl* Control) {
  PLCExplodeExtFromPoint(Control, -1, 0, true, PLCApplication->DlgEffectDelay, 10, 20, 40);
}

// ---- global hot key ----

#include <string>

// TShortCut holds the shift keys as flags above the key code, which RegisterKey takes from the low
// byte.
UINT HotKeyModifiers(TShortCut ShortCut) {
  UINT m = 0;
  if (ShortCut & scShift) m |= MOD_SHIFT;
  if (ShortCut & scCtrl) m |= MOD_CONTROL;
  if (ShortCut & scAlt) m |= MOD_ALT;
  return m;
}

TPLCGlobalHotKey::TPLCGlobalHotKey(TComponent* AOwner) : TPLCComponent(AOwner) {
  // The object's address names a global atom, unique in the system while this object lives.
  FId = GlobalAddAtomA(std::to_string(uintptr_t(this)).c_str());
  SetActive(true);
}

TPLCGlobalHotKey::~TPLCGlobalHotKey() {
  // Unregistering needs both the window and the atom, so it comes before they are freed.
  UnregisterKey();
  if (FId) GlobalDeleteAtom(FId);
  if (FWindow) DeallocateHWnd(FWindow);
}

// Only a real key is registered, and the outcome is kept: a combination that another program
// holds is never unregistered on its behalf.
void TPLCGlobalHotKey::RegisterKey() {
  // The same id serves each new key, so the old registration must go first.
  UnregisterKey();
  if (FHotKey == 0) return;
  // The window the key reaches is made when a key is first registered: a program may keep
  // several keys that stay off until armed, and a window costs its start time.
  if (!FWindow) FWindow = AllocateHWnd([this](TMessage& M) { WndProc(M); });
  FRegistered = RegisterHotKey(FWindow, FId, HotKeyModifiers(FHotKey), FHotKey & 0xFF) != 0;
}

void TPLCGlobalHotKey::UnregisterKey() {
  if (!FRegistered) return;
  UnregisterHotKey(FWindow, FId);
  FRegistered = false;
}

void TPLCGlobalHotKey::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (GetComponentState().Contains(csDesigning)) return;
  if (Value)
    RegisterKey();
  else
    UnregisterKey();
}

void TPLCGlobalHotKey::SetHotKey(TShortCut Value) {
  if (FHotKey == Value) return;
  FHotKey = Value;
  if (GetComponentState().Contains(csDesigning)) return;
  if (FActive)
    RegisterKey();  // the old combination is released first, even when the new one is none
}

void TPLCGlobalHotKey::WndProc(TMessage& Message) {
  if (Message.Msg == WM_HOTKEY) {
    if (!OnKeyDown) return;
    WORD key = 0;
    TShiftState shift;
    ShortCutToKey(FHotKey, key, shift);
    try {
      OnKeyDown(this, key, shift);
    } catch (...) {
      // An exception must not leave a window procedure into system code, so it ends here.
      Application->HandleException(this);
    }
    return;
  }
  Message.Result = DefWindowProcA(FWindow, Message.Msg, Message.WParam, Message.LParam);
}
