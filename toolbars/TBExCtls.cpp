/*
 * Draws and runs toolbar buttons that can be flat, latched in groups, repeating or tied to a menu,
 * and prepares the glyph images they show. Mouse messages, a thread hook callback and a polling
 * timer change a button's state; Redraw then invalidates it, and Paint passes the state to
 * DrawFace, which measures the caption, gets positions from LayoutButtonContent and lets the glyph
 * object draw. Glyph images are built on first use in slots of image lists shared by size, and
 * given up when their source changes. Buttons share one hot-button pointer, timer and pattern; the
 * first button creates the timer and the last one destroyed frees timer and pattern.
 */
#include "toolbars/TBExCtls.h"

#include <algorithm>

#include "framework/DialogChar.h"
#include "framework/FormsVisual.h"

// ---- layout rules -------------------------------------------------------------------------------

namespace tbex {

// A strip counts as several images only if it divides into squares and gives fewer than six: 64 by
// 16 gives 4, while 96 by 16 (six squares) and 40 by 16 (a remainder) both count as one image. The
// result is at least 1, so callers may divide by it.
int GlyphCount(int Width, int Height) {
  if (Width <= 0 || Height <= 0) return 1;
  if (Width % Height == 0 && Width / Height < 6) return Width / Height;
  return 1;
}

// Margin and Spacing run along the layout's axis, width for left and right, height for top and
// bottom, and -1 asks for a computed value. Positions are worked out from a zero origin and moved
// to Client's corner at the end.
TButtonContent LayoutButtonContent(const RECT& Client, SIZE Glyph, SIZE Caption, SIZE Arrow,
                                   TButtonLayout Layout, int Margin, int Spacing) {
  const int W = Client.right - Client.left, H = Client.bottom - Client.top;
  bool hasGlyph = Glyph.cx > 0 && Glyph.cy > 0;
  // Without a glyph the vertical layouts have nothing to stack, so the caption is placed along the
  // width, with the arrow after it.
  if (!hasGlyph && (Layout == blGlyphTop || Layout == blGlyphBottom)) Layout = blGlyphLeft;
  bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
  // Spacing separates glyph and caption, so it drops to 0 when either is absent. This also
  // replaces a -1, which keeps the automatic spacing branches below for buttons that show both.
  if (!hasGlyph || Caption.cx == 0 || Caption.cy == 0) Spacing = 0;
  int extent = horizontal ? W : H;
  int glyphAlong = hasGlyph ? (horizontal ? Glyph.cx : Glyph.cy) : 0;
  int captionAlong = horizontal ? Caption.cx : Caption.cy;
  int arrowAlong = horizontal ? Arrow.cx : 0;
  if (Margin == -1 && Spacing == -1) {
    // The free space is split into three equal gaps: extent 60, glyph 16 and caption 20 leave 24,
    // so the glyph starts at 8, the caption at 32, and 8 remain behind it.
    Margin = Spacing = (extent - glyphAlong - captionAlong - arrowAlong) / 3;
  } else if (Margin == -1) {
    int block = glyphAlong + Spacing + captionAlong + arrowAlong;
    // Centres glyph, spacing, caption and arrow as one block, an odd pixel going in front: a lone
    // 16 pixel glyph in 23 starts at (23 - 16 + 1) / 2 = 4.
    Margin = (extent - block + 1) / 2;
  } else if (Spacing == -1) {
    // With a fixed margin the caption is centred in what lies beyond the glyph: extent 60, margin
    // 4, glyph 16 and caption 20 give a spacing of 10, so the caption covers 30 to 50.
    Spacing = (extent - Margin - glyphAlong - arrowAlong - captionAlong) / 2;
  }
  TButtonContent out;
  int capW = Caption.cx, capH = Caption.cy;
  switch (Layout) {
    case blGlyphLeft: {
      out.Glyph = POINT{Margin, (H - Glyph.cy + 1) / 2};
      int cx = Margin + glyphAlong + Spacing;
      out.Caption = RECT{cx, (H - capH + 1) / 2, cx + capW, (H - capH + 1) / 2 + capH};
      out.Arrow = POINT{cx + capW, 0};
      break;
    }
    case blGlyphRight: {
      // Built inwards from the right edge: the arrow is outermost, then the glyph, then the
      // caption to its left.
      int ax = W - Margin - Arrow.cx;
      out.Glyph = POINT{ax - Glyph.cx, (H - Glyph.cy + 1) / 2};
      int cx = out.Glyph.x - Spacing - capW;
      out.Caption = RECT{cx, (H - capH + 1) / 2, cx + capW, (H - capH + 1) / 2 + capH};
      out.Arrow = POINT{ax, 0};
      break;
    }
    case blGlyphTop: {
      // Glyph and arrow are centred together as one unit, while the caption below is centred on
      // the full width by itself.
      int across = Glyph.cx + Arrow.cx;
      out.Glyph = POINT{(W - across + 1) / 2, Margin};
      int cy = Margin + Glyph.cy + Spacing;
      out.Caption = RECT{(W - capW + 1) / 2, cy, (W - capW + 1) / 2 + capW, cy + capH};
      out.Arrow = POINT{out.Glyph.x + Glyph.cx, 0};
      break;
    }
    case blGlyphBottom: {
      int across = Glyph.cx + Arrow.cx;
      out.Glyph = POINT{(W - across + 1) / 2, H - Margin - Glyph.cy};
      int cy = out.Glyph.y - Spacing - capH;
      out.Caption = RECT{(W - capW + 1) / 2, cy, (W - capW + 1) / 2 + capW, cy + capH};
      out.Arrow = POINT{out.Glyph.x + Glyph.cx, 0};
      break;
    }
  }
  // The arrow is centred on the glyph's height, or the caption's without a glyph.
  if (hasGlyph)
    out.Arrow.y = out.Glyph.y + (Glyph.cy - Arrow.cy) / 2;
  else
    out.Arrow.y = out.Caption.top + (capH - Arrow.cy) / 2;
  OffsetRect(&out.Caption, Client.left, Client.top);
  out.Glyph.x += Client.left, out.Glyph.y += Client.top;
  out.Arrow.x += Client.left, out.Arrow.y += Client.top;
  return out;
}

}  // namespace tbex

// ---- glyph lists ----------------------------------------------------------------------------------

TGlyphList::TGlyphList(int Width, int Height) : TCustomImageList(Width, Height, nullptr) {}

// FSlots holds one in-use flag per image in the list; -1 means that each is taken, or that the
// list is still empty, and the caller has to append.
int TGlyphList::FreeSlot() {
  auto it = std::find(FSlots.begin(), FSlots.end(), false);
  return it == FSlots.end() ? -1 : int(it - FSlots.begin());
}

// Fills a released slot before growing the list. Existing images never move, so indexes already
// handed to other glyphs stay valid.
int TGlyphList::AddMaskedSlot(TBitmap* Image, TColor MaskColor) {
  int slot = FreeSlot();
  if (slot >= 0) {
    ReplaceMasked(slot, Image, MaskColor);
  } else {
    slot = AddMasked(Image, MaskColor);
    // Brings the flags up to the list's image count with new entries free; the slot just filled is
    // marked below.
    FSlots.resize(size_t(GetCount()), false);
  }
  FSlots[size_t(slot)] = true;
  ++FUsed;
  return slot;
}

// Chooses a slot as AddMaskedSlot does, but transparency comes from a separate mask bitmap.
// BuildImage passes a null Mask for list images that have none.
int TGlyphList::AddSlot(TBitmap* Image, TBitmap* Mask) {
  int slot = FreeSlot();
  if (slot >= 0) {
    Replace(slot, Image, Mask);
  } else {
    slot = Add(Image, Mask);
    FSlots.resize(size_t(GetCount()), false);
  }
  FSlots[size_t(slot)] = true;
  ++FUsed;
  return slot;
}

// Only the flag is cleared: the picture stays until the slot is reused, since removing it would
// shift the indexes other glyphs hold. A free or out-of-range index is ignored, so FUsed drops
// once per filled slot.
void TGlyphList::DeleteSlot(int Index) {
  if (Index < 0 || Index >= int(FSlots.size()) || !FSlots[size_t(Index)]) return;
  FSlots[size_t(Index)] = false;
  --FUsed;
}

namespace glyphcache {
namespace {
// Owns the shared lists, at most one per image size. It is created by the first request and freed
// when the last list goes.
std::vector<TGlyphList*>* gLists = nullptr;
}
// Handing out a list is not counted anywhere; only filled slots keep it alive. A caller must
// therefore take a slot before any other holder of the list returns it.
TGlyphList* GetList(int Width, int Height) {
  if (!gLists) gLists = new std::vector<TGlyphList*>();
  for (TGlyphList* l : *gLists)
    if (l->GetWidth() == Width && l->GetHeight() == Height) return l;
  gLists->push_back(new TGlyphList(Width, Height));
  return gLists->back();
}
// Does nothing while any glyph still has a slot in the list. Otherwise the list is destroyed, so
// the caller must release its own slots first and drop its pointer afterwards.
void ReturnList(TGlyphList* List) {
  if (!gLists || !List || List->GetUsedCount() > 0) return;
  gLists->erase(std::remove(gLists->begin(), gLists->end(), List), gLists->end());
  delete List;
  if (gLists->empty()) {
    delete gLists;
    gLists = nullptr;
  }
}
int ListCount() { return gLists ? int(gLists->size()) : 0; }
}  // namespace glyphcache

// ---- TButtonGlyph ---------------------------------------------------------------------------------

namespace {

// A 24-bit bitmap W by H filled with Color.
std::unique_ptr<TBitmap> FilledBitmap(int W, int H, TColor Color) {
  // The 24-bit format matters beyond colour depth: PixelAt and SetPixelAt address rows as three
  // bytes per pixel.
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(W, H);
  b->GetCanvas()->GetBrush()->SetColor(Color);
  b->GetCanvas()->FillRect(RECT{0, 0, W, H});
  return b;
}

// Rows of a 24-bit bitmap store blue, green, red, so pixel 5 starts at byte 15 and its red is byte
// 17. B must be pf24bit and the point must lie inside it.
COLORREF PixelAt(TBitmap* B, int X, int Y) {
  auto* row = static_cast<uint8_t*>(B->ScanLine(Y)) + X * 3;
  return RGB(row[2], row[1], row[0]);
}

void SetPixelAt(TBitmap* B, int X, int Y, COLORREF C) {
  auto* row = static_cast<uint8_t*>(B->ScanLine(Y)) + X * 3;
  row[0] = GetBValue(C), row[1] = GetGValue(C), row[2] = GetRValue(C);
}

}  // namespace

TButtonGlyph::TButtonGlyph() : FOriginal(std::make_unique<TBitmap>()), FMask(std::make_unique<TBitmap>()) {
  // An index of -1 marks a state whose image has not been built; Prepare tests for it.
  std::fill(std::begin(FIndexes), std::end(FIndexes), -1);
  FOriginal->OnChange = [this](TObject* s) { GlyphChanged(s); };
  FMask->OnChange = [this](TObject* s) { GlyphChanged(s); };
}

TButtonGlyph::~TButtonGlyph() {
  // The handlers capture this object, so they are detached before teardown. The slots then go back
  // to the shared lists, and the change link leaves the image list before it is destroyed with its
  // owner.
  FOriginal->OnChange = nullptr;
  FMask->OnChange = nullptr;
  Invalidate();
  if (FImages && FImageChangeLink) FImages->UnRegisterChanges(FImageChangeLink.get());
}

// Forgets the built images without telling the owner; the next Prepare builds them again. Slots
// are released before the lists are returned, because ReturnList keeps a list that still has used
// slots.
void TButtonGlyph::Invalidate() {
  for (int s = 0; s < 5; ++s) {
    if (FIndexes[s] >= 0 && FIndexList[s]) FIndexList[s]->DeleteSlot(FIndexes[s]);
    FIndexes[s] = -1;
    FIndexList[s] = nullptr;
  }
  for (TGlyphList*& l : FLists) {
    glyphcache::ReturnList(l);
    l = nullptr;
  }
}

// Every change of source or setting ends here. Setters pass a null Sender, so transparent colour
// and image count are worked out again only when the bitmap itself changed; otherwise SetNumGlyphs
// would have its value overwritten at once.
void TButtonGlyph::GlyphChanged(TObject* Sender) {
  if (FUpdating) return;
  if (Sender == FOriginal.get() && FOriginal->GetWidth() > 0 && FOriginal->GetHeight() > 0) {
    // The bottom left pixel supplies the transparent colour; the mask keeps just its three colour
    // bytes.
    FTransparentColor = FOriginal->GetCanvas()->GetPixels(0, FOriginal->GetHeight() - 1) & 0xFFFFFF;
    // A new bitmap replaces a count set earlier, so a strip that is not made of squares needs
    // SetNumGlyphs after the bitmap is assigned.
    if (!FImages) FNumGlyphs = tbex::GlyphCount(FOriginal->GetWidth(), FOriginal->GetHeight());
  }
  Invalidate();
  if (OnChange) OnChange(nullptr);
}

// The count is held to 1 to 5, and to 1 with an image list, where FImageIndex selects the picture
// instead. A 40 by 16 strip set to 2 is cut into images 20 wide.
void TButtonGlyph::SetNumGlyphs(int Value) {
  Value = std::clamp(Value, 1, 5);
  if (FImages) Value = 1;
  if (Value == FNumGlyphs) return;
  FNumGlyphs = Value;
  GlyphChanged(nullptr);
}

void TButtonGlyph::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  // The old list must drop the link before FImages changes, or it would go on reporting to this
  // glyph. The link object itself is kept and reused for the next list.
  if (FImages && FImageChangeLink) FImages->UnRegisterChanges(FImageChangeLink.get());
  FImages = Value;
  if (FImages) {
    if (!FImageChangeLink) {
      FImageChangeLink = std::make_unique<TChangeLink>();
      FImageChangeLink->OnChange = [this](TObject*) { GlyphChanged(nullptr); };
    }
    FImages->RegisterChanges(FImageChangeLink.get());
    FNumGlyphs = 1;
  }
  GlyphChanged(nullptr);
}

void TButtonGlyph::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  // Without an image list the index is only remembered; it takes effect once SetImages supplies
  // one.
  if (FImages) GlyphChanged(nullptr);
}

void TButtonGlyph::SetOldDisabledStyle(bool Value) {
  if (FOldDisabledStyle == Value) return;
  FOldDisabledStyle = Value;
  GlyphChanged(nullptr);
}

// The size of one image, not of the strip: 64 by 16 with four images gives 16 by 16. A zero size
// stands for no glyph, and an index outside the image list counts as that, so layout and drawing
// both leave it out.
SIZE TButtonGlyph::GlyphSize() const {
  if (FImages) {
    if (FImageIndex < 0 || FImageIndex >= FImages->GetCount()) return SIZE{0, 0};
    return SIZE{FImages->GetWidth(), FImages->GetHeight()};
  }
  int w = FOriginal->GetWidth(), h = FOriginal->GetHeight();
  if (w <= 0 || h <= 0) return SIZE{0, 0};
  return SIZE{w / std::max(FNumGlyphs, 1), h};
}

// Image Number of the glyph on its own (24 bits), with its mask when the glyph has one (white =
// transparent); nullptr when there is no such image.
std::unique_ptr<TBitmap> TButtonGlyph::SourceImage(int Number, std::unique_ptr<TBitmap>& Mask) {
  SIZE size = GlyphSize();
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  // Starting from the button face colour gives the transparent parts of a list image that colour,
  // since drawing leaves them untouched.
  auto image = FilledBitmap(size.cx, size.cy, clBtnFace);
  if (FImages) {
    // The list keeps its bitmaps selected in its own DC, and a bitmap goes into one DC only:
    // the image and its mask come by drawing.
    FImages->Draw(image->GetCanvas()->GetHandle(), 0, 0, FImageIndex, ILD_NORMAL);
    IMAGEINFO info{};
    if (ImageList_GetImageInfo(FImages->GetHandle(), FImageIndex, &info) && info.hbmMask) {
      Mask = FilledBitmap(size.cx, size.cy, clWhite);
      HDC dc = Mask->GetCanvas()->GetHandle();
      // A monochrome mask drawn to a colour surface takes the text colour for 0 bits and the
      // background colour for 1 bits, so transparent pixels come out white, as BuildImage expects.
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, RGB(255, 255, 255));
      FImages->Draw(dc, 0, 0, FImageIndex, ILD_MASK);
    }
    // GDI may batch drawing, and the pixels are read straight from memory next, so pending output
    // has to be finished first.
    GdiFlush();
    return image;
  }
  // Image 2 of a strip of 16 pixel images spans columns 32 to 48. The mask is cut with the same
  // rectangle, so it must be laid out like the glyph strip.
  RECT from{Number * size.cx, 0, (Number + 1) * size.cx, size.cy};
  image->GetCanvas()->CopyRect(RECT{0, 0, size.cx, size.cy}, FOriginal->GetCanvas(), from);
  if (!FMask->GetEmpty()) {
    Mask = FilledBitmap(size.cx, size.cy, clBlack);
    Mask->GetCanvas()->CopyRect(RECT{0, 0, size.cx, size.cy}, FMask->GetCanvas(), from);
  }
  return image;
}

// Puts the picture for State into a shared list and reports the list and slot. False means there
// is no glyph, and then List and Index are left alone.
bool TButtonGlyph::BuildImage(ButtonStateEx State, TGlyphList*& List, int& Index) {
  SIZE size = GlyphSize();
  if (size.cx <= 0 || size.cy <= 0) return false;
  // Disabled uses image 1 and other states the image of their own ordinal, or image 0 when the
  // strip is too short: with two images, ordinal 3 shows image 0.
  int number = State == bsDisabled ? 1 : (int(State) < FNumGlyphs ? int(State) : 0);
  // Image list glyphs have no picture of their own for the disabled state, and neither has a
  // single-image bitmap, so the look is derived from the normal image.
  bool synthesise = State == bsDisabled && (FNumGlyphs < 2 || FImages);
  if (synthesise) number = 0;
  std::unique_ptr<TBitmap> mask;
  auto image = SourceImage(number, mask);
  if (!image) return false;
  COLORREF key = ColorToRGB(FTransparentColor);
  // A mask decides when there is one. Otherwise a bitmap uses its transparent colour, and an image
  // list picture without a mask is opaque throughout.
  auto masked = [&](int x, int y) {
    if (mask) return (PixelAt(mask.get(), x, y) & 0xFFFFFF) != 0;
    return !FImages && PixelAt(image.get(), x, y) == key;
  };
  if (!synthesise) {
    if (State == bsDisabled) {
      // The glyph's own disabled image: white and gray take the system's 3D colours.
      COLORREF hi = ColorToRGB(clBtnHighlight), sh = ColorToRGB(clBtnShadow);
      for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
          // Transparent pixels keep their colour. If the transparent colour is white or gray,
          // recolouring them would stop AddMaskedSlot from recognising them.
          if (masked(x, y)) continue;
          COLORREF c = PixelAt(image.get(), x, y);
          if (c == RGB(255, 255, 255)) SetPixelAt(image.get(), x, y, hi);
          else if (c == RGB(128, 128, 128)) SetPixelAt(image.get(), x, y, sh);
        }
    }
    // FLists[1] serves images of the glyph's own size, FLists[0] the derived disabled image, which
    // is one pixel larger each way. The pointer is kept so that Invalidate can return the list.
    if (!FLists[1]) FLists[1] = glyphcache::GetList(size.cx, size.cy);
    List = FLists[1];
    if (mask)
      Index = List->AddSlot(image.get(), mask.get());
    else if (FImages)
      Index = List->AddSlot(image.get(), nullptr);
    else
      Index = List->AddMaskedSlot(image.get(), FTransparentColor);
    return true;
  }
  // The disabled look made from the glyph's shape: raised highlight under a shadow.
  auto result = FilledBitmap(size.cx + 1, size.cy + 1, clBtnFace);
  COLORREF hi = ColorToRGB(clBtnHighlight), sh = ColorToRGB(clBtnShadow);
  std::vector<bool> shape(size_t(size.cx) * size_t(size.cy));
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) {
      COLORREF c = PixelAt(image.get(), x, y);
      // The old style takes only black pixels as the shape; the other takes all visible pixels
      // except white and light gray (192).
      bool in = FOldDisabledStyle ? c == RGB(0, 0, 0) && !masked(x, y)
                                  : !masked(x, y) && c != RGB(255, 255, 255) && c != RGB(192, 192, 192);
      shape[size_t(y) * size_t(size.cx) + size_t(x)] = in;
    }
  // The whole highlight goes down before the shadow: pixel (3, 2) sets highlight at (4, 3), then
  // shadow at (3, 2). In a single pass the highlight of one pixel would overwrite the shadow of
  // its lower right neighbour. The offset is why the result needs an extra row and column.
  for (int pass = 0; pass < 2; ++pass)
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x)
        if (shape[size_t(y) * size_t(size.cx) + size_t(x)])
          SetPixelAt(result.get(), x + (pass == 0 ? 1 : 0), y + (pass == 0 ? 1 : 0), pass == 0 ? hi : sh);
  if (!FLists[0]) FLists[0] = glyphcache::GetList(size.cx + 1, size.cy + 1);
  List = FLists[0];
  // The result was filled with the face colour, so masking by it leaves just highlight and shadow
  // visible.
  Index = List->AddMaskedSlot(result.get(), clBtnFace);
  return true;
}

// Builds a state's image at most once until the next Invalidate. A failure leaves the index at -1,
// so a later call tries again.
bool TButtonGlyph::Prepare(ButtonStateEx State) {
  int s = int(State);
  if (FIndexes[s] >= 0) return true;
  TGlyphList* list = nullptr;
  int index = -1;
  if (!BuildImage(State, list, index)) return false;
  FIndexes[s] = index;
  FIndexList[s] = list;
  return true;
}

void TButtonGlyph::Draw(HDC DC, int X, int Y, ButtonStateEx State) {
  if (Prepare(State)) FIndexList[int(State)]->Draw(DC, X, Y, FIndexes[int(State)]);
}

// ---- TToolbarButtonEx: shared hot-button state -----------------------------------------------------

namespace {
// The button that currently has the mouse, or null. The hook callback and the timer call through
// it, so destroying or disabling that button must clear it.
TToolbarButtonEx* gHotButton = nullptr;
TTimer* gHotTimer = nullptr;
TBitmap* gPattern = nullptr;
// The face and highlight colours gPattern was made with, compared on each use to notice a changed
// colour scheme.
COLORREF gPatternColors[2] = {0, 0};
int gButtonCount = 0;

// The 8 by 8 checker of latched buttons, remade when the system colours change.
TBitmap* Pattern() {
  COLORREF face = ColorToRGB(clBtnFace), hi = ColorToRGB(clBtnHighlight);
  if (gPattern && (gPatternColors[0] != face || gPatternColors[1] != hi)) {
    delete gPattern;
    gPattern = nullptr;
  }
  if (!gPattern) {
    gPattern = FilledBitmap(8, 8, clBtnFace).release();
    // The fill already gave the face colour; pixels whose coordinates are both even or both odd
    // become highlight, so (0, 0) and (1, 1) change and (1, 0) does not.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if ((x & 1) == (y & 1)) SetPixelAt(gPattern, x, y, hi);
    gPatternColors[0] = face, gPatternColors[1] = hi;
  }
  return gPattern;
}
}  // namespace

TToolbarButtonEx* TToolbarButtonEx::HotButton() { return gHotButton; }

TToolbarButtonEx::TToolbarButtonEx(TComponent* AOwner)
    : TGraphicControl(AOwner), FGlyph(std::make_unique<TButtonGlyph>()) {
  SetControlStyle(TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks});
  FWidth = 23;
  FHeight = 22;
  FColor = clBtnFace;
  SetParentColor(false);
  FGlyph->OnChange = [this](TObject* s) { GlyphChanged(s); };
  // The timer is shared and starts disabled; it runs only while there is a hot button.
  if (gButtonCount++ == 0) {
    gHotTimer = new TTimer(nullptr);
    gHotTimer->SetEnabled(false);
    gHotTimer->SetInterval(125);
    gHotTimer->OnTimer = HotTimerTick;
  }
  // Each button registers the same callback, which the registry merely counts, so each needs
  // exactly one RemoveToolHooks. At design time the registration takes no hooks.
  InstallToolHooks(HookCallback, ToolHookKinds{hkActivateApp, hkMouseMove},
                   GetComponentState().Contains(csDesigning));
  FHooked = true;
}

TToolbarButtonEx::~TToolbarButtonEx() {
  Destroying();
  // Cleared early, so that neither the hook callback nor the timer can reach a button that is
  // being destroyed.
  if (gHotButton == this) {
    gHotButton = nullptr;
    if (gHotTimer) gHotTimer->SetEnabled(false);
  }
  FRepeatTimer.reset();
  FGlyph.reset();
  if (FHooked) RemoveToolHooks(HookCallback);
  if (--gButtonCount == 0) {
    delete gHotTimer;
    gHotTimer = nullptr;
    delete gPattern;
    gPattern = nullptr;
  }
}

void TToolbarButtonEx::Loaded() {
  TGraphicControl::Loaded();
  // The state follows from both final property values, so it does not depend on the order in which
  // they were loaded.
  FState = GetEnabled() ? (FDown ? bsExclusive : bsUp) : bsDisabled;
  // The image of the state the button starts in is ready before the first paint.
  FGlyph->Prepare(GetEnabled() ? bsUp : bsDisabled);
}

bool TToolbarButtonEx::UnderCursor(POINT ScreenPoint) { return FindDragTarget(ScreenPoint, true) == this; }

// One registration serves all buttons, and only the hot one is affected. Mouse positions arrive
// relative to Wnd and are converted to screen coordinates before the target is looked up; a zero
// WParam with hkActivateApp means the application is losing activation.
void TToolbarButtonEx::HookCallback(ToolHookKind Kind, HWND Wnd, WPARAM WParam, LPARAM LParam) {
  if (!gHotButton) return;
  if (Kind == hkMouseMove) {
    POINT p{GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
    ::ClientToScreen(Wnd, &p);
    if (FindDragTarget(p, true) != gHotButton) gHotButton->MouseLeft();
  } else if (Kind == hkActivateApp && !WParam && !gHotButton->FShowBorderWhenInactive) {
    gHotButton->MouseLeft();
  }
}

// Catches departures that the hooks miss because they see this thread's messages only, such as the
// cursor moving straight onto another program's window.
void TToolbarButtonEx::HotTimerTick(TObject*) {
  if (!gHotButton) {
    gHotTimer->SetEnabled(false);
    return;
  }
  POINT p;
  GetCursorPos(&p);
  if (FindDragTarget(p, true) != gHotButton) gHotButton->MouseLeft();
}

void TToolbarButtonEx::MouseEntered() {
  if (!GetEnabled() || FMouseIn) return;
  FMouseIn = true;
  // Only the raised state turns hot; a pressed or latched button keeps its state and just records
  // the mouse in FMouseIn.
  if (FState == bsUp) FState = bsMouseIn;
  // A raised-edge button looks the same with the mouse over it unless it has a fifth image, so it
  // is not repainted. The background is erased only for a flat see-through button whose fill or
  // image changes; a mere border is drawn over what is there.
  if (FFlat || GetNumGlyphs() == 5) Redraw(!FOpaque && FFlat && (FDown || GetNumGlyphs() == 5));
  if (OnMouseEnter && EventsAllowed()) OnMouseEnter(this);
}

// Has no effect while the button is held, so a press keeps its look when the cursor slips off.
// Code that must end the hot state clears FHeld first.
void TToolbarButtonEx::MouseLeft() {
  if (!GetEnabled() || !FMouseIn || FHeld) return;
  FMouseIn = false;
  if (gHotButton == this) {
    gHotButton = nullptr;
    if (gHotTimer) gHotTimer->SetEnabled(false);
  }
  // During a click the pressed state stays, so the button remains down on screen while its handler
  // or menu runs.
  if (FState == bsMouseIn || (FState == bsDown && !FInClick)) FState = FDown ? bsExclusive : bsUp;
  Redraw(!FOpaque && FFlat);
  if (OnMouseExit && EventsAllowed()) OnMouseExit(this);
}

// Brings the hot state in line with the real cursor position after a click, which may have run a
// menu or a handler in between.
void TToolbarButtonEx::CheckMouseIn() {
  if (!FParent || !FParent->HandleAllocated()) return;
  POINT p;
  GetCursorPos(&p);
  if (UnderCursor(p))
    MouseEntered();
  else
    MouseLeft();
}

void TToolbarButtonEx::Redraw(bool Erase) {
  if (Erase) {
    Invalidate();
    return;
  }
  // Painted over without the parent's background erased first.
  TControlStyle style = GetControlStyle();
  // csOpaque is switched on for this one Invalidate call; the lasting value belongs to SetFlat and
  // SetOpaque, so the saved style is put back.
  SetControlStyle(TControlStyle(style).Include(csOpaque));
  Invalidate();
  SetControlStyle(style);
}

void TToolbarButtonEx::GlyphChanged(TObject*) { Redraw(!FOpaque && FFlat); }

// ---- properties -----------------------------------------------------------------------------------

void TToolbarButtonEx::SetDown(bool Value) {
  // Latching exists only within a group; with group index 0 the button cannot go down.
  if (FGroupIndex == 0) Value = false;
  // Unless the group allows all buttons up, a latched button cannot be raised here. It comes up
  // when another one goes down and UpdateExclusive writes its field directly.
  if (Value == FDown || (FDown && !FAllowAllUp)) return;
  FDown = Value;
  FState = !GetEnabled() ? bsDisabled : Value ? bsExclusive : bsUp;
  Redraw(!FOpaque && FFlat);
  if (Value) UpdateExclusive();
}

// Applies this button to the others with the same parent and group: they take over its
// FAllowAllUp, and if it is down they come up. SetDown must store FDown before calling this.
void TToolbarButtonEx::UpdateExclusive() {
  if (FGroupIndex == 0 || !FParent) return;
  for (int i = 0; i < FParent->GetControlCount(); ++i) {
    auto* b = dynamic_cast<TToolbarButtonEx*>(FParent->GetControl(i));
    if (!b || b == this || b->FGroupIndex != FGroupIndex) continue;
    b->FAllowAllUp = FAllowAllUp;
    if (FDown && b->FDown) {
      // Set directly, because SetDown would refuse to raise a button whose FAllowAllUp is false.
      b->FDown = false;
      b->FState = b->GetEnabled() ? (b->FMouseIn ? bsMouseIn : bsUp) : bsDisabled;
      b->Redraw(!b->FOpaque && b->FFlat);
    }
  }
}

void TToolbarButtonEx::SetGroupIndex(int Value) {
  if (FGroupIndex == Value) return;
  FGroupIndex = Value;
  UpdateExclusive();
}

void TToolbarButtonEx::SetAllowAllUp(bool Value) {
  if (FAllowAllUp == Value) return;
  FAllowAllUp = Value;
  UpdateExclusive();
}

void TToolbarButtonEx::SetDropdownCombo(bool Value) {
  if (FDropdownCombo == Value) return;
  FDropdownCombo = Value;
  if (!GetComponentState().Contains(csLoading)) {
    // The arrow part adds 11 pixels, so the main part keeps its size: 23 becomes 34 and returns to
    // 23. While loading, the stored width is taken as it is.
    int w = Value ? FWidth + 11 : (FWidth > 11 ? FWidth - 11 : 1);
    SetBounds(FLeft, FTop, w, FHeight);
  }
  Redraw(!FOpaque && FFlat);
}

void TToolbarButtonEx::SetDropdownMenu(TPopupMenu* Value) {
  if (FDropdownMenu == Value) return;
  FDropdownMenu = Value;
  if (Value) Value->FreeNotification(this);
  Redraw(!FOpaque && FFlat);
}

// The menu, action and image list belong to others. The setters ask for free notification, so each
// pointer is dropped here before it dangles; FGlyph is tested because the destructor resets it
// early.
void TToolbarButtonEx::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FDropdownMenu) FDropdownMenu = nullptr;
  if (AComponent && AComponent == GetAction()) SetAction(nullptr);
  if (FGlyph && AComponent == FGlyph->GetImages()) FGlyph->SetImages(nullptr);
}

void TToolbarButtonEx::SetGlyph(TBitmap* Value) { FGlyph->GetGlyph()->Assign(Value); }
void TToolbarButtonEx::SetGlyphMask(TBitmap* Value) { FGlyph->GetGlyphMask()->Assign(Value); }
void TToolbarButtonEx::SetNumGlyphs(int Value) { FGlyph->SetNumGlyphs(Value); }
void TToolbarButtonEx::SetImageIndex(int Value) { FGlyph->SetImageIndex(Value); }
void TToolbarButtonEx::SetOldDisabledStyle(bool Value) { FGlyph->SetOldDisabledStyle(Value); }

void TToolbarButtonEx::SetImages(TCustomImageList* Value) {
  if (Value == FGlyph->GetImages()) return;
  if (Value) Value->FreeNotification(this);
  FGlyph->SetImages(Value);
}

// Generates setters that ignore an unchanged value and otherwise just repaint; properties with
// further effects have their own functions.
#define PELMOR_REPAINT_SETTER(Name, Type, Field)   \
  void TToolbarButtonEx::Set##Name(Type Value) {   \
    if (Field == Value) return;                    \
    Field = Value;                                 \
    Redraw(!FOpaque && FFlat);                     \
  }
PELMOR_REPAINT_SETTER(Alignment, TAlignment, FAlignment)
PELMOR_REPAINT_SETTER(DisplayMode, TButtonDisplayMode, FDisplayMode)
PELMOR_REPAINT_SETTER(DropdownArrow, bool, FDropdownArrow)
PELMOR_REPAINT_SETTER(Layout, TButtonLayout, FLayout)
PELMOR_REPAINT_SETTER(NoBorder, bool, FNoBorder)
PELMOR_REPAINT_SETTER(Spacing, int, FSpacing)
PELMOR_REPAINT_SETTER(WordWrap, bool, FWordWrap)
#undef PELMOR_REPAINT_SETTER

void TToolbarButtonEx::SetMargin(int Value) {
  // -1 is the lowest value accepted and asks LayoutButtonContent to compute the margin.
  if (Value < -1 || FMargin == Value) return;
  FMargin = Value;
  Redraw(!FOpaque && FFlat);
}

void TToolbarButtonEx::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  TControlStyle s = GetControlStyle();
  // Only a flat button that is not opaque lets its parent show through; SetOpaque applies the same
  // rule, so the two can be set in either order.
  if (FOpaque || !FFlat) s.Include(csOpaque); else s.Exclude(csOpaque);
  SetControlStyle(s);
  Invalidate();
}

void TToolbarButtonEx::SetOpaque(bool Value) {
  if (FOpaque == Value) return;
  FOpaque = Value;
  TControlStyle s = GetControlStyle();
  if (FOpaque || !FFlat) s.Include(csOpaque); else s.Exclude(csOpaque);
  SetControlStyle(s);
  Invalidate();
}

void TToolbarButtonEx::SetEnabled(bool Value) {
  if (GetEnabled() == Value) return;
  TGraphicControl::SetEnabled(Value);
  if (!Value) {
    FState = bsDisabled;
    // Reset by hand, because MouseLeft returns at once for a disabled button. OnMouseExit
    // therefore does not fire here, and the WM_CANCELMODE below is left with just the repeat timer
    // to stop.
    FMouseIn = FHeld = false;
    if (gHotButton == this) {
      gHotButton = nullptr;
      if (gHotTimer) gHotTimer->SetEnabled(false);
    }
    Perform(WM_CANCELMODE);
  } else if (FState == bsDisabled) {
    FState = FDown ? bsExclusive : bsUp;
  }
  Redraw(!FOpaque && FFlat);
}

// ---- mouse ------------------------------------------------------------------------------------------

void TToolbarButtonEx::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button != mbLeft || !GetEnabled()) {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (GetEnabled()) MouseEntered();
    return;
  }
  if (!FMouseIn) MouseEntered();
  // With a menu the whole button counts as arrow, unless it is a combo, where only the last 11
  // pixels do: at width 34, from X = 23.
  FArrowPart = FDropdownMenu && (!FDropdownCombo || X >= FWidth - 11);
  if (!FDown) {
    FState = bsDown;
    Redraw(!FOpaque && FFlat);
  } else if (FAllowAllUp) {
    Redraw(!FOpaque && FFlat);
  }
  // A press on the arrow opens the menu right away, so it is not held and MouseUp has nothing left
  // to do for it.
  if (!FArrowPart) FHeld = true;
  try {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (FArrowPart) {
      Click();
    } else if (FRepeating) {
      // A repeating button clicks on the press itself, waits FRepeatDelay, and then goes on at
      // FRepeatInterval.
      Click();
      if (!FRepeatTimer) {
        FRepeatTimer = std::make_unique<TTimer>(nullptr);
        FRepeatTimer->OnTimer = [this](TObject* s) { RepeatTimerTick(s); };
      }
      FRepeatTimer->SetInterval(unsigned(std::max(FRepeatDelay, 1)));
      FRepeatTimer->SetEnabled(true);
    }
  } catch (...) {
    FArrowPart = false;
    throw;
  }
  FArrowPart = false;
}

void TToolbarButtonEx::RepeatTimerTick(TObject*) {
  // The first tick ends the longer initial delay, so each tick sets the repeat interval.
  FRepeatTimer->SetInterval(unsigned(std::max(FRepeatInterval, 1)));
  POINT p;
  GetCursorPos(&p);
  // The button has no window of its own, so it is the parent's window that holds the capture
  // during a press.
  bool capturing = FParent && FParent->HandleAllocated() && GetCapture() == FParent->GetHandle();
  if (FRepeating && FHeld && capturing && UnderCursor(p)) {
    Click();
  } else {
    // Repeating pauses when the cursor leaves; MouseMove starts the timer again if it returns
    // while the button is still held.
    FRepeatTimer->SetEnabled(false);
  }
}

void TToolbarButtonEx::MouseMove(TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  POINT screen = ClientToScreen(POINT{X, Y});
  if (FHeld) {
    RECT r = GetClientRect();
    bool inside = PtInRect(&r, POINT{X, Y}) != FALSE;
    if (inside && FRepeatTimer) FRepeatTimer->SetEnabled(true);
    // While held, the button looks pressed only with the cursor inside; a latched one stays
    // latched either way.
    ButtonStateEx s = FDown ? bsExclusive : inside ? bsDown : bsUp;
    if (s != FState) {
      FState = s;
      Redraw(!FOpaque && FFlat);
    }
  }
  if (gHotButton != this && UnderCursor(screen)) {
    // The previous hot button is told to leave before the pointer moves on, since MouseLeft clears
    // the pointer only for the button it names.
    if (gHotButton) gHotButton->MouseLeft();
    if (FShowBorderWhenInactive || ApplicationIsActive()) {
      gHotButton = this;
      if (gHotTimer) gHotTimer->SetEnabled(true);
      MouseEntered();
    }
  }
}

void TToolbarButtonEx::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  FRepeatTimer.reset();
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (Button == mbRight && GetEnabled()) {
    FHeld = false;
    MouseLeft();
    return;
  }
  // FHeld is false after a press on the arrow or a cancelled one, so such a release does not
  // click.
  if (Button != mbLeft || !FHeld) return;
  FHeld = false;
  RECT r = GetClientRect();
  bool inside = PtInRect(&r, POINT{X, Y}) != FALSE;
  // A repeating button has already clicked while it was down, so its release only restores the
  // look.
  if (inside && !FRepeating) {
    Click();
  } else {
    if (FState == bsDown) FState = FDown ? bsExclusive : bsUp;
    Redraw(!FOpaque && FFlat);
    CheckMouseIn();
  }
}

void TToolbarButtonEx::DblClick() {
  if (FDown) TGraphicControl::DblClick();
}

void TToolbarButtonEx::WndProc(TMessage& Message) {
  if (Message.Msg == WM_CANCELMODE) {
    FRepeatTimer.reset();
    if (FHeld) {
      // Cleared before MouseLeft, which would otherwise ignore the call.
      FHeld = false;
      MouseLeft();
    }
    return;
  }
  if (Message.Msg == CM_DIALOGCHAR) {
    Message.Result = 0;
    // A button that shows only its glyph does not react to its caption's accelerator. Result 1
    // reports the key as handled.
    if (GetEnabled() && GetVisible() && FDisplayMode != dmGlyphOnly && IsAccel(char(Message.WParam), GetCaption())) {
      Click();
      Message.Result = 1;
    }
    return;
  }
  if (Message.Msg == WM_SYSCOLORCHANGE) {
    // The derived images have the old system colours in them, so they are built again at the next
    // paint.
    FGlyph->Invalidate();
    Invalidate();
    return;
  }
  TGraphicControl::WndProc(Message);
}

void TToolbarButtonEx::Click() {
  FInClick = true;
  // The destructor resets FInClick even when a handler throws; otherwise MouseLeft would go on
  // keeping the pressed state.
  struct TEndClick {
    TToolbarButtonEx* b;
    ~TEndClick() { b->FInClick = false; }
  } endClick{this};
  if (FGroupIndex != 0) SetDown(!FDown);
  // A click from the keyboard or from code has not pressed the button yet. The pressed look is
  // painted at once, because the handler may run for long before the next paint.
  if (FState == bsUp || FState == bsMouseIn) {
    FState = bsDown;
    Redraw(false);
    if (FParent && FParent->HandleAllocated()) UpdateWindow(FParent->GetHandle());
  }
  // FHeld is lowered so that MouseLeft takes effect, then restored so that a repeating press
  // continues.
  bool wasHeld = FHeld;
  FHeld = false;
  MouseLeft();
  FHeld = wasHeld;
  if (!FDropdownMenu || (FDropdownCombo && !FArrowPart)) {
    // Set before the click handler runs, so that the handler can still change it.
    if (FModalResult != mrNone)
      if (TCustomForm* form = GetParentForm()) form->SetModalResult(FModalResult);
    RunClick();
  } else {
    // A plain menu button runs its click handler and then opens the menu; the arrow of a combo
    // opens only the menu.
    if (!FDropdownCombo) RunClick();
    DropDown();
  }
  if (FState == bsDown) FState = FDown ? bsExclusive : bsUp;
  Redraw(!FOpaque && FFlat);
  CheckMouseIn();
}

void TToolbarButtonEx::RunClick() {
  // With an action but no OnClick handler the action runs directly through its link; otherwise the
  // inherited click decides.
  if (!OnClick && GetAction() && EventsAllowed()) FActionLink->Execute();
  else TGraphicControl::Click();
}

// ---- TToolbarButtonEx: action link -----------------------------------------------------------

TToolbarButtonExActionLink::TToolbarButtonExActionLink(TToolbarButtonEx* AClient)
    : TControlActionLink(AClient), FButton(AClient) {}

// The button follows its action only while their values agree, so one whose Down was set
// separately stops taking changes. The image index works the same way.
bool TToolbarButtonExActionLink::IsCheckedLinked() const {
  return TControlActionLink::IsCheckedLinked() && FButton->GetDown() == Custom()->GetChecked();
}

bool TToolbarButtonExActionLink::IsImageIndexLinked() const {
  return TControlActionLink::IsImageIndexLinked() && FButton->GetImageIndex() == Custom()->GetImageIndex();
}

void TToolbarButtonExActionLink::SetChecked(bool Value) {
  if (IsCheckedLinked()) FButton->SetDown(Value);
}

void TToolbarButtonExActionLink::SetImageIndex(int Value) {
  if (IsImageIndexLinked()) FButton->SetImageIndex(Value);
}

void TToolbarButtonEx::SetAction(TBasicAction* Value) {
  if (Value == GetAction()) return;
  if (!Value) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) {
    FActionLink = std::make_unique<TToolbarButtonExActionLink>(this);
    FActionLink->OnChange = [this](TObject* Sender) {
      // Changes from anything but the current action are ignored.
      if (Sender && Sender == GetAction()) ActionChange(Sender, false);
    };
  }
  FActionLink->SetAction(Value);
  Value->FreeNotification(this);
  // While the action is still loading, values already set on the button take precedence over the
  // action's.
  ActionChange(Value, Value->GetComponentState().Contains(csLoading));
}

void TToolbarButtonEx::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* action = dynamic_cast<TCustomAction*>(Sender);
  if (!action) return;
  TakeActionDefaults(this, action, CheckDefaults);
  // With CheckDefaults, only properties still at their defaults (not down, image index -1) are
  // taken from the action.
  if (!CheckDefaults || !FDown) SetDown(action->GetChecked());
  if (!CheckDefaults || GetImageIndex() == -1) SetImageIndex(action->GetImageIndex());
}

// The reverse direction: an action that is assigned from the button receives its latched state.
void TToolbarButtonEx::AssignTo(TPersistent* Dest) {
  if (auto* action = dynamic_cast<TCustomAction*>(Dest)) {
    action->SetChecked(FDown);
    return;
  }
  TGraphicControl::AssignTo(Dest);
}

void TToolbarButtonEx::DropDown() {
  if (!FDropdownMenu) return;
  // The menu does its own mouse tracking, so the button's capture has to end first.
  SetMouseCapture(false);
  TPopupMenu* menu = FDropdownMenu;
  TPopupAlignment oldAlign = menu->GetAlignment();
  TTrackButton oldTrack = menu->GetTrackButton();
  TDockPosition dock = dpTop;
  bool docked = false;
  if (auto* bar = dynamic_cast<TCustomToolWindowEx*>(FParent); bar && bar->GetDocked() && bar->GetDockedTo()) {
    dock = bar->GetDockedTo()->GetPosition();
    docked = true;
  }
  POINT p;
  // From a left dock the menu opens beside the button's right edge. From a right dock its right
  // edge meets the button's left edge, and elsewhere it drops below.
  if (docked && dock == dpLeft) {
    p = ClientToScreen(POINT{FWidth, 0});
    menu->SetAlignment(paLeft);
  } else if (docked && dock == dpRight) {
    p = ClientToScreen(POINT{0, 0});
    menu->SetAlignment(paRight);
  } else {
    p = ClientToScreen(POINT{0, FHeight});
    menu->SetAlignment(paLeft);
  }
  menu->SetPopupComponent(this);
  menu->SetTrackButton(NewStyleControls ? tbLeftButton : tbRightButton);
  // The menu may have other users, so its alignment and track button are restored even if showing
  // it throws.
  try {
    menu->Popup(p.x, p.y);
  } catch (...) {
    menu->SetAlignment(oldAlign);
    menu->SetTrackButton(oldTrack);
    throw;
  }
  menu->SetAlignment(oldAlign);
  menu->SetTrackButton(oldTrack);
  // The click that closed the menu must not open it again: presses aimed at this button are
  // dropped, every other mouse button message goes back to the queue in its order.
  std::vector<MSG> keep;
  MSG m;
  while (PeekMessageA(&m, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
    bool press = m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK || m.message == WM_RBUTTONDOWN ||
                 m.message == WM_RBUTTONDBLCLK || m.message == WM_MBUTTONDOWN || m.message == WM_MBUTTONDBLCLK;
    bool here = false;
    if (press && FParent && FParent->HandleAllocated() && m.hwnd == FParent->GetHandle()) {
      // The message holds coordinates in the parent's client area, the same system as the button's
      // bounds, so no conversion is needed.
      POINT q{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
      RECT r = GetBoundsRect();
      here = PtInRect(&r, q) != FALSE;
    }
    if (!here) keep.push_back(m);
  }
  // Posted only after the loop has drained the queue; posting inside it would make PeekMessageA
  // fetch the same messages again without end.
  for (const MSG& k : keep) PostMessageA(k.hwnd, k.message, k.wParam, k.lParam);
}

// ---- painting ---------------------------------------------------------------------------------------

void TToolbarButtonEx::Paint() {
  TCanvas* c = GetCanvas();
  RECT r = GetClientRect();
  // A button that fills its own background is composed in a bitmap and copied in one step, which
  // avoids flicker. A see-through one draws straight over the parent's background.
  if (FOpaque || !FFlat) {
    TBitmap off;
    off.SetPixelFormat(pf24bit);
    off.SetSize(std::max<int>(r.right, 1), std::max<int>(r.bottom, 1));
    off.GetCanvas()->GetBrush()->SetColor(FColor);
    off.GetCanvas()->FillRect(r);
    off.GetCanvas()->SetFont(GetFont());
    DrawFace(off.GetCanvas()->GetHandle());
    c->CopyRect(r, off.GetCanvas(), r);
  } else {
    c->SetFont(GetFont());
    DrawFace(c->GetHandle());
  }
}

void TToolbarButtonEx::DrawFace(HDC DC) {
  const int W = FWidth, H = FHeight;
  bool designing = GetComponentState().Contains(csDesigning);
  // From here on a combo is drawn in two parts: at width 34 the main part covers 0 to 23 and the
  // arrow part 23 to 34, and just the part that was pressed looks sunken.
  bool combo = FDropdownCombo && FDropdownMenu;
  bool pressed = FState == bsDown || FState == bsExclusive;
  bool arrowPressed = combo && pressed && FArrowPart;
  bool mainPressed = pressed && !arrowPressed;
  RECT main{0, 0, combo ? W - 11 : W, H};
  // A flat button shows its border only when pressed, latched or hot, and FNoBorder removes it
  // altogether, except at design time, when it is always drawn.
  bool border = designing || (!FNoBorder && (pressed || !FFlat || (FMouseIn && FState != bsDisabled)));
  auto edge = [&](RECT rc, bool down) {
    if (FFlat)
      DrawEdge(DC, &rc, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    else
      DrawEdge(DC, &rc, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
  };
  if (border) {
    edge(main, mainPressed);
    if (combo) edge(RECT{W - 11, 0, W, H}, arrowPressed);
  }
  RECT content = main;
  if (!FNoBorder) InflateRect(&content, FFlat ? -1 : -2, FFlat ? -1 : -2);
  if (mainPressed) OffsetRect(&content, 1, 1);
  // Latched buttons get the checker, except a flat one under the mouse. Only the brush is deleted;
  // the bitmap stays shared.
  if (FState == bsExclusive && !(FFlat && FMouseIn)) {
    HBRUSH b = CreatePatternBrush(Pattern()->GetHandle());
    RECT fill = content;
    FillRect(DC, &fill, b);
    DeleteObject(b);
  }
  bool showGlyph = FDisplayMode != dmTextOnly, showCaption = FDisplayMode != dmGlyphOnly;
  SIZE glyph = showGlyph ? FGlyph->GlyphSize() : SIZE{0, 0};
  bool arrow = FDropdownArrow && FDropdownMenu && !FDropdownCombo;
  SIZE arrowSize = arrow ? SIZE{9, 3} : SIZE{0, 0};
  std::string text = showCaption ? GetCaption() : std::string();
  SIZE caption{0, 0};
  HFONT oldFont = HFONT(SelectObject(DC, GetFont()->GetHandle()));
  int cw = content.right - content.left;
  bool horizontal = FLayout == blGlyphLeft || FLayout == blGlyphRight || glyph.cx == 0;
  if (!text.empty()) {
    int measure = cw - (horizontal ? arrowSize.cx : 0);
    if (FWordWrap) {
      // Wrapping needs the width left for text: with content 60 wide, a 16 pixel glyph and
      // automatic margin and spacing, 60 - 2 * 4 - 16 - 4 leaves 32.
      int m = FMargin != -1 ? FMargin : FSpacing != -1 ? FSpacing : 4;
      measure -= 2 * m;
      if (horizontal && glyph.cx > 0) measure -= glyph.cx + (FSpacing == -1 ? 4 : FSpacing);
    }
    // DT_CALCRECT draws nothing and returns the text's size in the rectangle; the width is kept at
    // 1 or more for very narrow buttons.
    RECT calc{0, 0, std::max(measure, 1), 0};
    DrawTextA(DC, text.c_str(), int(text.size()), &calc, DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE));
    caption = SIZE{calc.right, calc.bottom};
  }
  tbex::TButtonContent place =
      tbex::LayoutButtonContent(content, glyph, caption, arrowSize, FLayout, FMargin, FSpacing);
  ButtonStateEx drawState = FState;
  // Only a five-image glyph has a picture for the hot state; others show the normal one.
  if (drawState == bsMouseIn && GetNumGlyphs() < 5) drawState = bsUp;
  if (glyph.cx > 0) FGlyph->Draw(DC, place.Glyph.x, place.Glyph.y, drawState);
  if (!text.empty()) {
    SetBkMode(DC, TRANSPARENT);
    UINT align = FAlignment == taLeftJustify ? DT_LEFT : FAlignment == taRightJustify ? DT_RIGHT : DT_CENTER;
    UINT flags = align | DT_VCENTER | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE);
    RECT tr = place.Caption;
    // The disabled caption is engraved: a highlight copy one pixel down and right, with the shadow
    // copy over it at the real position.
    if (FState == bsDisabled) {
      OffsetRect(&tr, 1, 1);
      SetTextColor(DC, ColorToRGB(clBtnHighlight));
      DrawTextA(DC, text.c_str(), int(text.size()), &tr, flags);
      OffsetRect(&tr, -1, -1);
      SetTextColor(DC, ColorToRGB(clBtnShadow));
    } else {
      SetTextColor(DC, ColorToRGB(GetFont()->GetColor()));
    }
    DrawTextA(DC, text.c_str(), int(text.size()), &tr, flags);
  }
  SelectObject(DC, oldFont);
  auto triangle = [&](int x, int y) {
    auto fill = [&](int dx, int dy, TColor color) {
      // The triangle fills the right part of the 9 by 3 arrow box: for an origin of (20, 8) its
      // corners are (24, 8), (28, 8) and (26, 10).
      POINT pts[3] = {{x + 4 + dx, y + dy}, {x + 8 + dx, y + dy}, {x + 6 + dx, y + 2 + dy}};
      HBRUSH b = CreateSolidBrush(ColorToRGB(color));
      HPEN p = CreatePen(PS_SOLID, 1, ColorToRGB(color));
      HGDIOBJ ob = SelectObject(DC, b), op = SelectObject(DC, p);
      Polygon(DC, pts, 3);
      // The previous brush and pen go back in first, since a GDI object must not be deleted while
      // it is selected.
      SelectObject(DC, ob);
      SelectObject(DC, op);
      DeleteObject(b);
      DeleteObject(p);
    };
    if (FState == bsDisabled) {
      fill(1, 1, clBtnHighlight);
      fill(0, 0, clBtnShadow);
    } else {
      fill(0, 0, GetFont()->GetColor());
    }
  };
  if (arrow) triangle(place.Arrow.x, place.Arrow.y);
  // At width 34 the origin is 21, so the triangle spans 25 to 29 inside the arrow part; it moves
  // by one pixel while that part is pressed.
  if (combo) triangle(W - 13 + (arrowPressed ? 1 : 0), H / 2 - 1 + (arrowPressed ? 1 : 0));
}
