/*
 * Wraps GDI fonts, pens, brushes, drawing contexts and DIB-section bitmaps, and holds one
 * replaceable graphic that is loaded by file extension or clipboard format. A drawing call asks
 * RequiredState for what it needs; that creates the context and selects tool handles on demand,
 * and a changed tool deselects its stale handle before it is deleted. A bitmap lends its section
 * to its own canvas's memory DC, so code that deletes the section or selects it elsewhere must
 * first call FreeContext, and code that touches the pixel memory directly first calls GdiFlush.
 * New images are built completely before Adopt swaps them in, so a failed load or allocation
 * leaves the old one in place. The format registry is shared by all pictures and guarded by one
 * lock.
 */
#include "framework/Graphics.h"
#include "framework/AnsiText.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

// ---- colours ------------------------------------------------------------------------------------

COLORREF ColorToRGB(TColor Color) {
  // A negative value has its top bit set and carries a GetSysColor index in the low byte, so
  // 0x80000005 asks for index 5. The result depends on the current system colours and should not
  // be kept.
  if (Color < 0) return GetSysColor(Color & 0xFF);
  return COLORREF(Color);
}

namespace {

int ScreenPixelsPerInch() {
  // Measured once, on first use, and kept for the life of the process. Without a screen context or
  // a usable answer the value is 96.
  static const int ppi = [] {
    HDC dc = GetDC(nullptr);
    int v = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc) ReleaseDC(nullptr, dc);
    return v > 0 ? v : 96;
  }();
  return ppi;
}

// Being noreturn, it lets callers carry on after a failed create call without a null branch of
// their own.
[[noreturn]] void OutOfResources() { throw EOutOfResources("Out of system resources"); }

}  // namespace

// ---- fonts, pens, brushes -----------------------------------------------------------------------

TGraphicsObject::~TGraphicsObject() {
  if (handle_) DeleteObject(handle_);
}

// Drops the cached handle when a property that went into it has changed; with HandleStale false
// the handle survives and just the listener runs. The handle is emptied before the listener is
// called, so a GetGdiHandle made inside the listener builds a new one instead of returning the one
// about to be deleted.
void TGraphicsObject::Changed(bool HandleStale) {
  HGDIOBJ old = HandleStale ? std::exchange(handle_, nullptr) : nullptr;
  // The listener deselects the old handle before it is deleted.
  if (OnChange) {
    try {
      OnChange(this);
    } catch (...) {
      // The old handle is no longer reachable through handle_, so it has to be deleted here too or
      // it would leak when the listener throws.
      if (old) DeleteObject(old);
      throw;
    }
  }
  if (old) DeleteObject(old);
}

// Setters just discard the handle; the next call here rebuilds it from the current fields, so
// several property changes in a row cost one GDI object. It throws on failure, so a caller gets a
// non-null handle.
HGDIOBJ TGraphicsObject::GetGdiHandle() {
  if (!handle_) {
    handle_ = CreateGdiHandle();
    if (!handle_) OutOfResources();
  }
  return handle_;
}

// A negative height measures the characters without the internal leading. Eight points at 96
// pixels per inch are 8 * 96 / 72 = 10.67, rounded by MulDiv to 11 and stored as -11.
TFont::TFont() : pixelsPerInch_(ScreenPixelsPerInch()) { height_ = -MulDiv(8, pixelsPerInch_, 72); }

// Copies all fields first and reports one change. The height is in pixels and pixelsPerInch_ stays
// the target's own, so the point size is worked out with the target's resolution.
void TFont::Assign(TPersistent* Source) {
  auto* f = dynamic_cast<TFont*>(Source);
  if (!f) return TGraphicsObject::Assign(Source);
  if (f == this) return;
  name_ = f->name_;
  height_ = f->height_;
  color_ = f->color_;
  style_ = f->style_;
  pitch_ = f->pitch_;
  charset_ = f->charset_;
  Changed();
}

// Reads the description of the given font into the fields; the handle itself is not kept and stays
// with the caller. The next GetHandle creates a separate font from these fields. The colour is
// untouched, since a LOGFONT has none.
void TFont::SetHandle(HFONT Value) {
  LOGFONTA lf{};
  if (!Value || GetObjectA(Value, sizeof lf, &lf) == 0)
    throw EInvalidGraphicOperation("Invalid font handle");
  // strnlen bounds the read in case the name fills the whole array without a terminator.
  name_ = std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  height_ = lf.lfHeight;
  TFontStyles s;
  // Weight is reduced to bold or not: 600 reads as not bold and would be recreated as FW_NORMAL.
  if (lf.lfWeight >= FW_BOLD) s.Include(fsBold);
  if (lf.lfItalic) s.Include(fsItalic);
  if (lf.lfUnderline) s.Include(fsUnderline);
  if (lf.lfStrikeOut) s.Include(fsStrikeOut);
  style_ = s;
  // The low two bits hold the pitch; the higher bits describe the font family and are dropped.
  int pitch = lf.lfPitchAndFamily & 3;
  pitch_ = pitch == VARIABLE_PITCH ? fpVariable : pitch == FIXED_PITCH ? fpFixed : fpDefault;
  charset_ = lf.lfCharSet;
  Changed();
}

void TFont::SetName(const std::string& Value) {
  if (Value.empty() || Value == name_) return;
  name_ = Value;
  Changed();
}

// The inverse of SetSize: -11 at 96 pixels per inch gives 11 * 72 / 96 = 8.25, rounded to 8. A
// positive height, which counts the whole cell, comes out as a negative size.
int TFont::GetSize() const { return -MulDiv(height_, 72, pixelsPerInch_); }

void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, pixelsPerInch_, 72)); }

void TFont::SetHeight(int Value) {
  if (Value == height_) return;
  height_ = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (Value == color_) return;
  color_ = Value;
  Changed(false);  // the colour is set on the context, the font handle stays
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == style_) return;
  style_ = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  if (Value == pitch_) return;
  pitch_ = Value;
  Changed();
}

void TFont::SetCharset(uint8_t Value) {
  if (Value == charset_) return;
  charset_ = Value;
  Changed();
}

HGDIOBJ TFont::CreateGdiHandle() {
  LOGFONTA lf{};
  lf.lfHeight = height_;
  lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = style_.Contains(fsItalic);
  lf.lfUnderline = style_.Contains(fsUnderline);
  lf.lfStrikeOut = style_.Contains(fsStrikeOut);
  lf.lfCharSet = charset_;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = pitch_ == fpVariable ? VARIABLE_PITCH
                        : pitch_ == fpFixed  ? FIXED_PITCH
                                             : DEFAULT_PITCH;
  // At most LF_FACESIZE - 1 characters are copied, so the last byte of the zeroed structure
  // remains as terminator. Longer names are cut.
  size_t n = std::min<size_t>(name_.size(), LF_FACESIZE - 1);
  memcpy(lf.lfFaceName, name_.data(), n);
  return CreateFontIndirectA(&lf);
}

void TPen::Assign(TPersistent* Source) {
  auto* p = dynamic_cast<TPen*>(Source);
  if (!p) return TGraphicsObject::Assign(Source);
  if (p == this) return;
  color_ = p->color_;
  width_ = p->width_;
  style_ = p->style_;
  mode_ = p->mode_;
  Changed();
}

void TPen::SetColor(TColor Value) {
  if (Value == color_) return;
  color_ = Value;
  Changed();
}

void TPen::SetWidth(int Value) {
  // Negative widths are ignored without an error, and the old width stays.
  if (Value < 0 || Value == width_) return;
  width_ = Value;
  Changed();
}

void TPen::SetStyle(TPenStyle Value) {
  if (Value == style_) return;
  style_ = Value;
  Changed();
}

void TPen::SetMode(TPenMode Value) {
  if (Value == mode_) return;
  mode_ = Value;
  Changed(false);  // the mode is set on the context
}

HGDIOBJ TPen::CreateGdiHandle() {
  // Indexed directly by style_, so the order must follow TPenStyle.
  static const int styles[] = {PS_SOLID, PS_DASH,  PS_DOT,        PS_DASHDOT,
                               PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
  // GDI draws the dashed and dotted styles solid once the width is above one pixel. A system
  // colour is resolved here, when the handle is made.
  return CreatePen(styles[style_], width_, ColorToRGB(color_));
}

void TBrush::Assign(TPersistent* Source) {
  auto* b = dynamic_cast<TBrush*>(Source);
  if (!b) return TGraphicsObject::Assign(Source);
  if (b == this) return;
  color_ = b->color_;
  style_ = b->style_;
  // The pointer is copied, not the bitmap, so both brushes refer to one object. It must outlive
  // them, as CreateGdiHandle reads it whenever a handle is rebuilt.
  bitmap_ = b->bitmap_;
  Changed();
}

// A plain colour replaces a pattern bitmap. A clear brush becomes solid, as otherwise the new
// colour would not show.
void TBrush::SetColor(TColor Value) {
  if (Value == color_ && !bitmap_) return;
  color_ = Value;
  bitmap_ = nullptr;
  if (style_ == bsClear) style_ = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (Value == style_ && !bitmap_) return;
  style_ = Value;
  // CreateGdiHandle prefers a bitmap to the style, so a clear brush has to let go of its bitmap or
  // it would go on painting the pattern.
  if (style_ == bsClear) bitmap_ = nullptr;
  Changed();
}

void TBrush::SetBitmap(TBitmap* Value) {
  if (Value == bitmap_) return;
  bitmap_ = Value;
  Changed();
}

HGDIOBJ TBrush::CreateGdiHandle() {
  // GetHandle takes the bitmap out of its own canvas's context before GDI reads it. An empty
  // bitmap falls through to the style.
  if (bitmap_ && !bitmap_->GetEmpty()) return CreatePatternBrush(bitmap_->GetHandle());
  // The first two slots are fillers for the solid and clear styles, which the switch handles, so
  // style_ can index the table directly.
  static const int hatches[] = {0, 0, HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL,
                                HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
  switch (style_) {
    case bsSolid: return CreateSolidBrush(ColorToRGB(color_));
    // A stock object: DeleteObject on it does no harm, so the base class can treat it like an
    // owned handle.
    case bsClear: return GetStockObject(NULL_BRUSH);
    default: return CreateHatchBrush(hatches[style_], ColorToRGB(color_));
  }
}

// ---- canvas -------------------------------------------------------------------------------------

TCanvas::TCanvas() {
  // These listeners run inside TGraphicsObject::Changed, between dropping a handle and deleting
  // it, which is when the context must let go of it. They capture this, so a canvas must stay at
  // one address.
  font_.OnChange = [this](TObject*) { FontChanged(); };
  pen_.OnChange = [this](TObject*) { PenChanged(); };
  brush_.OnChange = [this](TObject*) { BrushChanged(); };
}

// Runs while the font, pen and brush members still exist, so their handles leave the context
// before the members delete them. The context itself is not deleted here; a derived class that
// created one releases it.
TCanvas::~TCanvas() { SetHandle(nullptr); }

// Meant for callers that draw with GDI directly: OnChanging fires and all three tools are selected
// first. OnChange does not fire, since the canvas cannot tell when such drawing ends.
HDC TCanvas::GetHandle() {
  Changing();
  RequiredState({csHandleValid, csFontValid, csPenValid, csBrushValid});
  return handle_;
}

void TCanvas::SetHandle(HDC Value) {
  if (Value == handle_) return;
  if (handle_) {
    POINT p;
    // The pen position is saved from the old context and restored into the next one, so MoveTo
    // followed by LineTo works even if the context was released in between.
    if (GetCurrentPositionEx(handle_, &p)) penPos_ = p;
    // Must come before handle_ is cleared, as the original objects are selected back into that
    // context.
    DeselectHandles();
    handle_ = nullptr;
    state_ = {};
  }
  if (Value) {
    handle_ = Value;
    // A new context counts as having no tools of this canvas selected; the next drawing call
    // brings them in.
    state_ = {csHandleValid};
    MoveToEx(handle_, penPos_.x, penPos_.y, nullptr);
  }
}

// The count changes while the lock is held: it goes up after locking here and down before
// unlocking in Unlock.
void TCanvas::Lock() {
  lock_.lock();
  ++lockCount_;
}

void TCanvas::Unlock() {
  --lockCount_;
  lock_.unlock();
}

bool TCanvas::TryLock() {
  if (!lock_.try_lock()) return false;
  ++lockCount_;
  return true;
}

// Brings in just the parts that are requested and not yet valid, so repeated drawing with
// unchanged tools selects nothing. The flags are set after all steps succeed; an exception leaves
// them unset and the work is tried again.
void TCanvas::RequiredState(TCanvasState ReqState) {
  TCanvasState needed = ReqState - state_;
  if (needed.Empty()) return;
  if (needed.Contains(csHandleValid)) {
    // An override is expected to hand its context to SetHandle, as the bitmap canvas does. This
    // has to precede the tools, which are selected into handle_.
    CreateHandle();
    if (!handle_) throw EInvalidOperation("Canvas does not allow drawing");
  }
  if (needed.Contains(csFontValid)) ApplyFont();
  if (needed.Contains(csPenValid)) ApplyPen();
  if (needed.Contains(csBrushValid)) ApplyBrush();
  state_ = state_ + needed;
}

void TCanvas::ApplyFont() {
  HGDIOBJ prev = SelectObject(handle_, font_.GetHandle());
  // Only the first selection records the context's original font; later ones would record a font
  // of this canvas and lose the object to restore.
  if (!oldFont_) oldFont_ = prev;
  // The text colour lives in the context, not in the font handle, so a change of colour alone must
  // also clear csFontValid to get here again.
  SetTextColor(handle_, ColorToRGB(font_.GetColor()));
}

void TCanvas::ApplyPen() {
  // Indexed directly by the pen mode, so the order must follow TPenMode.
  static const int modes[] = {R2_BLACK,       R2_WHITE,      R2_NOP,      R2_NOT,
                              R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                              R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
                              R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,   R2_NOTXORPEN};
  HGDIOBJ prev = SelectObject(handle_, pen_.GetHandle());
  if (!oldPen_) oldPen_ = prev;
  SetROP2(handle_, modes[pen_.GetMode()]);
}

void TCanvas::ApplyBrush() {
  HBRUSH b = brush_.GetHandle();
  // Resets the brush origin before the brush is selected, so that a pattern takes the origin of
  // the context it enters.
  UnrealizeObject(b);
  HGDIOBJ prev = SelectObject(handle_, b);
  if (!oldBrush_) oldBrush_ = prev;
  COLORREF c = ColorToRGB(brush_.GetColor());
  // Text drawn with a solid brush gets an opaque background in the brush colour. Other styles draw
  // transparently, with the complement as background: 0x0000FF becomes 0xFFFF00.
  if (brush_.GetStyle() == bsSolid) {
    SetBkColor(handle_, c);
    SetBkMode(handle_, OPAQUE);
  } else {
    // Hatches vanish when the background equals the brush colour; the mode hides it anyway.
    SetBkColor(handle_, ~c & 0xFFFFFF);
    SetBkMode(handle_, TRANSPARENT);
  }
}

// Puts the context's own objects back. Emptying the saved handles lets the next Apply call record
// originals again, and clearing the flags makes the next drawing call reselect the tools.
void TCanvas::DeselectHandles() {
  if (!handle_) return;
  if (oldFont_) SelectObject(handle_, std::exchange(oldFont_, nullptr));
  if (oldPen_) SelectObject(handle_, std::exchange(oldPen_, nullptr));
  if (oldBrush_) SelectObject(handle_, std::exchange(oldBrush_, nullptr));
  state_ = state_ - TCanvasState{csFontValid, csPenValid, csBrushValid};
}

// Called before the old font handle is deleted, because GDI does not properly delete an object
// that is still selected. It runs for a colour change too; the same handle is then selected again
// together with the new text colour. Pen and brush work the same way.
void TCanvas::FontChanged() {
  if (!state_.Contains(csFontValid)) return;
  if (oldFont_) SelectObject(handle_, std::exchange(oldFont_, nullptr));
  state_.Exclude(csFontValid);
}

void TCanvas::PenChanged() {
  if (!state_.Contains(csPenValid)) return;
  if (oldPen_) SelectObject(handle_, std::exchange(oldPen_, nullptr));
  state_.Exclude(csPenValid);
}

void TCanvas::BrushChanged() {
  if (!state_.Contains(csBrushValid)) return;
  if (oldBrush_) SelectObject(handle_, std::exchange(oldBrush_, nullptr));
  state_.Exclude(csBrushValid);
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

// Drawing methods call Changing before they touch the context and this after they finish. On a
// bitmap's canvas the event leads to TBitmap::Changed, which marks the image modified.
void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

POINT TCanvas::GetPenPos() {
  RequiredState({csHandleValid});
  POINT p{0, 0};
  GetCurrentPositionEx(handle_, &p);
  return p;
}

RECT TCanvas::GetClipRect() {
  RequiredState({csHandleValid});
  RECT r{0, 0, 0, 0};
  GetClipBox(handle_, &r);
  return r;
}

TColor TCanvas::GetPixels(int X, int Y) {
  RequiredState({csHandleValid});
  // Outside the clipping region GDI answers CLR_INVALID, which is passed on as it is.
  return TColor(GetPixel(handle_, X, Y));
}

void TCanvas::SetPixels(int X, int Y, TColor Value) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  // System colours are accepted here, but GetPixels reads back a plain RGB value.
  SetPixel(handle_, X, Y, ColorToRGB(Value));
  Changed();
}

void TCanvas::MoveTo(int X, int Y) {
  // Moving draws nothing, so no change events fire.
  RequiredState({csHandleValid});
  MoveToEx(handle_, X, Y, nullptr);
}

void TCanvas::LineTo(int X, int Y) {
  Changing();
  // The brush is needed as well: the gaps of a dashed pen are painted with the background colour
  // and mode that ApplyBrush sets.
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::LineTo(handle_, X, Y);
  Changed();
}

void TCanvas::Polyline(std::span<const POINT> Points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polyline(handle_, Points.data(), int(Points.size()));
  Changed();
}

void TCanvas::Polygon(std::span<const POINT> Points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polygon(handle_, Points.data(), int(Points.size()));
  Changed();
}

// GDI leaves out the right and bottom edges: with a one-pixel pen, (0, 0, 10, 10) covers pixels 0
// to 9 each way. The outline uses the pen, the inside the brush.
void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Rectangle(handle_, X1, Y1, X2, Y2);
  Changed();
}

// X3 and Y3 are the width and height of the ellipse that rounds the corners, not a point.
void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::RoundRect(handle_, X1, Y1, X2, Y2, X3, Y3);
  Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Ellipse(handle_, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::FillRect(const RECT& R) {
  Changing();
  // GDI takes the brush as an argument, yet ApplyBrush still has to run: the background between
  // hatch lines comes from the context.
  RequiredState({csHandleValid, csBrushValid});
  ::FillRect(handle_, &R, brush_.GetHandle());
  Changed();
}

void TCanvas::FrameRect(const RECT& R) {
  Changing();
  // The frame is one unit wide and painted with the brush; the pen plays no part.
  RequiredState({csHandleValid, csBrushValid});
  ::FrameRect(handle_, &R, brush_.GetHandle());
  Changed();
}

// GDI draws this with XOR, so drawing the same rectangle a second time removes it.
void TCanvas::DrawFocusRect(const RECT& R) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::DrawFocusRect(handle_, &R);
  Changed();
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  const std::wstring w = WideFromAnsi(Text);
  ExtTextOutW(handle_, X, Y, 0, nullptr, w.data(), UINT(w.size()), nullptr);
  // Leaves the pen position at the end of the text, so output can continue there: text 50 pixels
  // wide at X = 10 leaves it at 60.
  MoveTo(X + TextWidth(Text), Y);
  Changed();
}

void TCanvas::TextRect(const RECT& R, int X, int Y, const std::string& Text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  // Unless the brush is clear, the whole rectangle is filled with the background colour, not just
  // the area behind the characters. Unlike TextOut, this leaves the pen position alone.
  UINT options = ETO_CLIPPED | (brush_.GetStyle() != bsClear ? ETO_OPAQUE : 0);
  const std::wstring w = WideFromAnsi(Text);
  ExtTextOutW(handle_, X, Y, options, &R, w.data(), UINT(w.size()), nullptr);
  Changed();
}

SIZE TCanvas::TextExtent(const std::string& Text) {
  // The font must be selected for the measurement, but nothing is drawn, so no change events fire.
  // If GDI fails, the zero size is returned.
  RequiredState({csHandleValid, csFontValid});
  SIZE s{0, 0};
  // Measured as drawn.
  const std::wstring w = WideFromAnsi(Text);
  GetTextExtentPoint32W(handle_, w.data(), int(w.size()), &s);
  return s;
}

// Draws at the graphic's own size; StretchDraw fires the events and does the work. A null or empty
// graphic draws nothing.
void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  if (!Graphic || Graphic->GetEmpty()) return;
  StretchDraw(RECT{X, Y, X + Graphic->GetWidth(), Y + Graphic->GetHeight()}, Graphic);
}

void TCanvas::StretchDraw(const RECT& R, TGraphic* Graphic) {
  if (!Graphic || Graphic->GetEmpty()) return;
  Changing();
  RequiredState({csHandleValid});
  // Monochrome sources take the canvas's colours.
  SetBkColor(handle_, ColorToRGB(brush_.GetColor()));
  SetTextColor(handle_, ColorToRGB(font_.GetColor()));
  Graphic->Draw(this, R);
  Changed();
}

// Canvas must not be null. The target's font and brush are made valid because a monochrome source
// takes its two colours from the target context, and some copy modes combine the source with the
// brush.
void TCanvas::CopyRect(const RECT& Dest, TCanvas* Canvas, const RECT& Source) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  Canvas->RequiredState({csHandleValid});
  StretchBlt(handle_, Dest.left, Dest.top, Dest.right - Dest.left, Dest.bottom - Dest.top,
             Canvas->handle_, Source.left, Source.top, Source.right - Source.left,
             Source.bottom - Source.top, copyMode_);
  Changed();
}

namespace {

// A memory DC with one object selected, both freed on scope exit.
class TMemoryDC {
public:
  explicit TMemoryDC(HGDIOBJ Object) : dc_(CreateCompatibleDC(nullptr)) {
    if (!dc_) OutOfResources();
    // The previous object is remembered, because a context should hold its own default object
    // again before it is deleted.
    old_ = SelectObject(dc_, Object);
  }
  // Object is deselected here, not deleted. Its owner has to outlive this one: in BrushCopy each
  // TGdiObject is declared before its TMemoryDC, so it is destroyed after it.
  ~TMemoryDC() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  TMemoryDC(const TMemoryDC&) = delete;
  TMemoryDC& operator=(const TMemoryDC&) = delete;
  HDC Get() const { return dc_; }

private:
  HDC dc_;
  HGDIOBJ old_;
};

// A GDI object deleted on scope exit.
struct TGdiObject {
  // Takes ownership and throws on null, so a create call can be passed in directly.
  explicit TGdiObject(HGDIOBJ h) : handle(h) {
    if (!handle) OutOfResources();
  }
  ~TGdiObject() { DeleteObject(handle); }
  TGdiObject(const TGdiObject&) = delete;
  TGdiObject& operator=(const TGdiObject&) = delete;
  HGDIOBJ handle;
};

}  // namespace

// Draws part of a bitmap with every pixel of the given colour replaced by the brush. The work is
// done at source size in memory and stretched at the end, so the mask is compared with unscaled
// pixels.
void TCanvas::BrushCopy(const RECT& Dest, TBitmap* Bitmap, const RECT& Source, TColor Color) {
  if (!Bitmap || Bitmap->GetEmpty()) return;
  int w = Source.right - Source.left, h = Source.bottom - Source.top;
  if (w <= 0 || h <= 0) return;
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  HDC src = Bitmap->GetCanvas()->GetHandle();
  // Mask: 1 where the source has Color.
  TGdiObject mask(CreateBitmap(w, h, 1, 1, nullptr));
  TMemoryDC maskDC(mask.handle);
  // When GDI copies colour to monochrome, pixels equal to the source's background colour become 1
  // and all others 0. The old background colour is put back straight after, as the context belongs
  // to the bitmap's canvas.
  COLORREF oldBk = SetBkColor(src, ColorToRGB(Color));
  BitBlt(maskDC.Get(), 0, 0, w, h, src, Source.left, Source.top, SRCCOPY);
  SetBkColor(src, oldBk);
  // Work copy: the source, then the brush wherever the mask says so.
  TGdiObject work(CreateCompatibleBitmap(handle_, w, h));
  TMemoryDC workDC(work.handle);
  BitBlt(workDC.Get(), 0, 0, w, h, src, Source.left, Source.top, SRCCOPY);
  HGDIOBJ oldBrush = SelectObject(workDC.Get(), brush_.GetHandle());
  // Going from monochrome to colour, 0 bits take the text colour and 1 bits the background colour,
  // so the mask arrives as pure black and white.
  SetTextColor(workDC.Get(), RGB(0, 0, 0));
  SetBkColor(workDC.Get(), RGB(255, 255, 255));
  // The code computes D xor (S and (P xor D)). Where the mask is black this is D, the source
  // pixel; where it is white it is D xor P xor D = P, the brush.
  BitBlt(workDC.Get(), 0, 0, w, h, maskDC.Get(), 0, 0, 0x00E20746);  // DSPDxax
  SelectObject(workDC.Get(), oldBrush);
  StretchBlt(handle_, Dest.left, Dest.top, Dest.right - Dest.left, Dest.bottom - Dest.top,
             workDC.Get(), 0, 0, w, h, SRCCOPY);
  Changed();
}

// ---- graphic ------------------------------------------------------------------------------------

void TGraphic::Changed(TObject* Sender) {
  // Whoever the sender was, listeners are given this graphic.
  modified_ = true;
  if (OnChange) OnChange(this);
}

// Compares what both graphics would save, so equality means the same class and the same stream
// bytes; both images are held in memory a second time. Two empty graphics of one class are equal,
// whatever their sizes.
bool TGraphic::Equals(TGraphic* Graphic) {
  if (!Graphic) return false;
  if (Graphic == this) return true;
  if (typeid(*Graphic) != typeid(*this)) return false;
  if (GetEmpty() || Graphic->GetEmpty()) return GetEmpty() == Graphic->GetEmpty();
  TMemoryStream a, b;
  SaveToStream(&a);
  Graphic->SaveToStream(&b);
  return a.GetSize() == b.GetSize() && memcmp(a.Memory(), b.Memory(), size_t(a.GetSize())) == 0;
}

void TGraphic::SetTransparent(bool Value) {
  if (Value == transparent_) return;
  transparent_ = Value;
  Changed(this);
}

void TGraphic::LoadFromFile(const std::string& FileName) {
  TBufferedFileStream stream(FileName);
  LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(&stream);
}

// Setting true counts as a change and fires OnChange; clearing the flag is silent.
void TGraphic::SetModified(bool Value) {
  if (Value)
    Changed(this);
  else
    modified_ = false;
}

void TGraphic::Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                        const RECT& R, const std::string& Msg) {
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

// ---- bitmap -------------------------------------------------------------------------------------

namespace {

constexpr int64_t MaxBitmapBytes = 0x7FFFFFFF;  // what the 32-bit size fields of a DIB can hold

[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic("Bitmap image is not valid"); }
[[noreturn]] void TruncatedBitmap() { throw EInvalidGraphic("Bitmap image is truncated"); }
[[noreturn]] void UnsupportedBitmap() { throw EInvalidGraphic("Unsupported bitmap format"); }

// Row stride and pixel bytes of a DIB, computed in 64 bits; false when a DIB cannot hold them.
bool DibSizes(int64_t Width, int64_t Height, int Bits, int64_t& Stride, int64_t& Total) {
  // Bounding both sides first keeps the products below within 64 bits: even the largest width
  // times 32 bits, and the largest stride times the largest height, fit.
  if (Width < 0 || Height < 0 || Width > MaxBitmapBytes || Height > MaxBitmapBytes) return false;
  // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8
  // words, so 32 bytes.
  Stride = (Width * Bits + 31) / 32 * 4;
  if (Stride > MaxBitmapBytes) return false;
  Total = Stride * Height;
  return Total <= MaxBitmapBytes;
}

// Number of colour table entries for a depth: 2, 16 or 256, and 0 for 24 and 32 bits, which have
// no table here.
int ColorSlots(int Bits) { return Bits <= 8 ? 1 << Bits : 0; }

int DeviceBitCount() {
  HDC dc = GetDC(nullptr);
  int bits = dc ? GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) : 0;
  if (dc) ReleaseDC(nullptr, dc);
  // The screen's depth is mapped to one the bitmap code handles; a 16-bit screen, or no answer at
  // all, gives 24.
  if (bits <= 0) return 24;
  if (bits <= 1) return 1;
  if (bits <= 4) return 4;
  if (bits <= 8) return 8;
  return bits >= 32 ? 32 : 24;
}

int BitsOf(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return DeviceBitCount();
  }
}

// RGBQUAD stores blue first, so the arguments are turned round here. The reserved byte is 0, which
// SameColors relies on.
RGBQUAD Quad(int R, int G, int B) { return RGBQUAD{BYTE(B), BYTE(G), BYTE(R), 0}; }

const RGBQUAD Vga16[16] = {
    Quad(0, 0, 0),       Quad(128, 0, 0),   Quad(0, 128, 0),   Quad(128, 128, 0),
    Quad(0, 0, 128),     Quad(128, 0, 128), Quad(0, 128, 128), Quad(192, 192, 192),
    Quad(128, 128, 128), Quad(255, 0, 0),   Quad(0, 255, 0),   Quad(255, 255, 0),
    Quad(0, 0, 255),     Quad(255, 0, 255), Quad(0, 255, 255), Quad(255, 255, 255)};

// Black and white; the 16 system colours; those, a 6x6x6 cube and 24 grays.
std::vector<RGBQUAD> DefaultColors(int Bits) {
  if (Bits == 1) return {Quad(0, 0, 0), Quad(255, 255, 255)};
  std::vector<RGBQUAD> c(Vga16, Vga16 + 16);
  if (Bits == 4) return c;
  // The cube's steps are 255 / 5 = 51 and the grays run from 8 to 238. With the first 16 colours
  // this makes 16 + 216 + 24 = 256 entries, exactly an 8-bit table. Some colours occur twice.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) c.push_back(Quad(r * 51, g * 51, b * 51));
  for (int i = 0; i < 24; ++i) c.push_back(Quad(8 + i * 10, 8 + i * 10, 8 + i * 10));
  return c;
}

bool SameColors(const std::vector<RGBQUAD>& A, const std::vector<RGBQUAD>& B) {
  // The reserved byte is compared too, so each source of colours has to zero it.
  return A.size() == B.size() && memcmp(A.data(), B.data(), A.size() * sizeof(RGBQUAD)) == 0;
}

// Header and a full colour table, as CreateDIBSection and StretchDIBits take them.
struct TFullBitmapInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];

  TFullBitmapInfo(int Width, int Height, int Bits, const std::vector<RGBQUAD>& Colors) {
    // Slots beyond the given colours stay black, so any index the depth can express finds an
    // entry.
    memset(this, 0, sizeof *this);
    header.biSize = sizeof header;
    header.biWidth = Width;
    // A positive height means rows are stored bottom-up, the order used for every section here.
    header.biHeight = Height;
    header.biPlanes = 1;
    header.biBitCount = WORD(Bits);
    header.biCompression = BI_RGB;
    header.biClrUsed = DWORD(ColorSlots(Bits));
    size_t n = std::min<size_t>(Colors.size(), header.biClrUsed);
    if (n) memcpy(colors, Colors.data(), n * sizeof(RGBQUAD));
  }
  // The cast works because the header is directly followed by the colours, as in BITMAPINFO. The
  // pointer is good as long as this object lives.
  BITMAPINFO* Get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// Colour of pixel X of a row; Table holds all colour slots of the depth.
inline RGBQUAD PixelAt(const uint8_t* Row, int X, int Bits, const RGBQUAD* Table) {
  switch (Bits) {
    // The leftmost pixel sits in the highest bit: X = 10 is byte 1, shifted right by 7 - 2 = 5.
    case 1: return Table[(Row[X >> 3] >> (7 - (X & 7))) & 1];
    // Even pixels use the high half of the byte, odd ones the low half: X = 5 is the low half of
    // byte 2.
    case 4: return Table[(Row[X >> 1] >> ((X & 1) ? 0 : 4)) & 15];
    case 8: return Table[Row[X]];
    // The bytes are stored blue, green, red, the same order as in RGBQUAD.
    case 24: return RGBQUAD{Row[3 * X], Row[3 * X + 1], Row[3 * X + 2], 0};
    default: return RGBQUAD{Row[4 * X], Row[4 * X + 1], Row[4 * X + 2], 0};
  }
}

// Nearest palette entry by squared RGB distance; exact colours first, the rest cached per
// 5-5-5 cell so a photo costs one search per cell.
class TNearestColor {
public:
  // One cell for each of the 32 * 32 * 32 combinations; -1 marks a cell not yet searched, which is
  // why cells are wider than the 8-bit index. The palette may have at most 256 entries.
  explicit TNearestColor(const std::vector<RGBQUAD>& Colors) : colors_(Colors), cells_(32768, -1) {
    // Runs backwards, so that of two equal colours the lower index is written last and wins.
    for (size_t i = colors_.size(); i-- > 0;) exact_[Key(colors_[i])] = uint8_t(i);
  }
  uint8_t Index(const RGBQUAD& C) {
    auto it = exact_.find(Key(C));
    if (it != exact_.end()) return it->second;
    // Five high bits of each channel form the cell: (200, 100, 50) gives 25, 12 and 6, so 25 *
    // 1024 + 12 * 32 + 6 = 25990. The first colour to reach a cell decides the answer for the
    // others in it.
    int cell = ((C.rgbRed >> 3) << 10) | ((C.rgbGreen >> 3) << 5) | (C.rgbBlue >> 3);
    if (cells_[cell] < 0) cells_[cell] = int16_t(Search(C));
    return uint8_t(cells_[cell]);
  }

private:
  static uint32_t Key(const RGBQUAD& C) { return C.rgbRed | C.rgbGreen << 8 | C.rgbBlue << 16; }
  int Search(const RGBQUAD& C) const {
    int best = 0, bestDist = INT32_MAX;
    for (size_t i = 0; i < colors_.size(); ++i) {
      int dr = C.rgbRed - colors_[i].rgbRed, dg = C.rgbGreen - colors_[i].rgbGreen,
          db = C.rgbBlue - colors_[i].rgbBlue;
      int d = dr * dr + dg * dg + db * db;
      // The strict comparison keeps the lower index on a tie.
      if (d < bestDist) bestDist = d, best = int(i);
    }
    return best;
  }
  std::vector<RGBQUAD> colors_;
  std::unordered_map<uint32_t, uint8_t> exact_;
  std::vector<int16_t> cells_;
};

// Encodes one row of colours at the given depth. Map is needed at 1, 4 and 8 bits and may be null
// above that. The padding at the end of the row is not written.
void WriteRow(uint8_t* Row, int Width, int Bits, const RGBQUAD* In, TNearestColor* Map) {
  if (Width <= 0) return;
  switch (Bits) {
    case 1:
    case 4:
      // Pixels are added with OR, so their bytes must start at zero. Ten pixels at 1 bit need (10
      // + 7) / 8 = 2 bytes.
      memset(Row, 0, size_t((int64_t(Width) * Bits + 7) / 8));
      for (int x = 0; x < Width; ++x) {
        unsigned i = Map->Index(In[x]);
        if (Bits == 1) Row[x >> 3] |= uint8_t((i & 1) << (7 - (x & 7)));
        else Row[x >> 1] |= uint8_t((i & 15) << ((x & 1) ? 0 : 4));
      }
      break;
    case 8:
      for (int x = 0; x < Width; ++x) Row[x] = Map->Index(In[x]);
      break;
    default: {
      int step = Bits / 8;
      for (int x = 0; x < Width; ++x, Row += step) {
        Row[0] = In[x].rgbBlue, Row[1] = In[x].rgbGreen, Row[2] = In[x].rgbRed;
        if (step == 4) Row[3] = 0;
      }
    }
  }
}

struct TGlobalLock {
  // Locks but does not own the block. data is null when locking failed, and the destructor then
  // skips the unlock.
  explicit TGlobalLock(HANDLE H) : handle(H), data(GlobalLock(H)) {}
  ~TGlobalLock() {
    if (data) GlobalUnlock(handle);
  }
  TGlobalLock(const TGlobalLock&) = delete;
  TGlobalLock& operator=(const TGlobalLock&) = delete;
  HANDLE handle;
  void* data;
};

}  // namespace

// A DIB section and its layout; deletes the section unless handed on.
struct TDibSection {
  HBITMAP handle = nullptr;
  uint8_t* bits = nullptr;
  int width = 0, height = 0, bitCount = 0, stride = 0;

  TDibSection() = default;
  TDibSection(int Width, int Height, int Bits, const std::vector<RGBQUAD>& Colors) {
    int64_t strideBytes, total;
    // Checked before anything is allocated, so the stride also fits the int it is stored in.
    if (!DibSizes(Width, Height, Bits, strideBytes, total))
      throw EInvalidGraphicOperation("Bitmap image is too large");
    TFullBitmapInfo info(Width, Height, Bits, Colors);
    void* p = nullptr;
    handle = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &p, nullptr, 0);
    if (!handle || !p) {
      if (handle) DeleteObject(handle);
      OutOfResources();
    }
    bits = static_cast<uint8_t*>(p);
    width = Width, height = Height, bitCount = Bits, stride = int(strideBytes);
  }
  // The moved-from object keeps its layout values but no handle, and the handle alone decides
  // whether its destructor deletes the section.
  TDibSection(TDibSection&& O) noexcept
      : handle(std::exchange(O.handle, nullptr)), bits(O.bits), width(O.width),
        height(O.height), bitCount(O.bitCount), stride(O.stride) {}
  TDibSection& operator=(TDibSection&&) = delete;
  ~TDibSection() {
    if (handle) DeleteObject(handle);
  }
  // Row Y counted from the top (rows are stored bottom-up).
  uint8_t* Row(int Y) const { return bits + int64_t(stride) * (height - 1 - Y); }
};

// The bitmap's canvas: a memory DC holding the DIB section while anything draws.
class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap* Bitmap) : bitmap_(Bitmap) {}
  // Releases the context while this part of the object is still whole; the base destructor then
  // finds no handle left.
  ~TBitmapCanvas() override { FreeContext(); }

  // Gives the section back (waiting for a thread that holds the canvas).
  void FreeContext() {
    if (!dc_) return;
    Lock();
    // Takes the canvas's tools out first and saves the pen position, both of which need the
    // context alive.
    SetHandle(nullptr);
    // A bitmap can be selected into one context at a time and cannot be deleted while selected, so
    // this step frees it for any other use.
    if (oldBitmap_) SelectObject(dc_, oldBitmap_);
    if (oldPalette_) SelectPalette(dc_, oldPalette_, TRUE);
    DeleteDC(dc_);
    dc_ = nullptr, oldBitmap_ = nullptr, oldPalette_ = nullptr;
    Unlock();
  }

protected:
  // Runs from RequiredState at the first drawing after the context was released. With no section
  // in the bitmap, the context keeps its default bitmap and drawing leaves no trace in the image.
  void CreateHandle() override {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) OutOfResources();
    if (bitmap_->handle_) oldBitmap_ = SelectObject(dc, bitmap_->handle_);
    if (HPALETTE p = bitmap_->GetPalette()) {
      oldPalette_ = SelectPalette(dc, p, TRUE);
      RealizePalette(dc);
    }
    dc_ = dc;
    SetHandle(dc);
  }

private:
  TBitmap* bitmap_;
  HDC dc_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  HPALETTE oldPalette_ = nullptr;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  // The canvas goes first: its context still holds the section and palette that the next two calls
  // delete.
  canvas_.reset();
  FreeImage();
  DropPalette();
}

// Replaces the image and takes over the section's handle. Colours and the palette handle are left
// alone, so a caller whose new section uses another colour table must update them after this call.
void TBitmap::Adopt(TDibSection&& Dib) {
  FreeImage();
  handle_ = std::exchange(Dib.handle, nullptr);
  bits_ = Dib.bits;
  width_ = Dib.width, height_ = Dib.height, bitCount_ = Dib.bitCount, stride_ = Dib.stride;
}

void TBitmap::FreeImage() {
  FreeContext();
  if (handle_) DeleteObject(handle_);
  // Width, height and depth are kept on purpose: the bitmap may have a size or a chosen format
  // without an image, and callers set what should change.
  handle_ = nullptr, bits_ = nullptr, stride_ = 0;
}

void TBitmap::FreeContext() {
  if (canvas_) canvas_->FreeContext();
}

void TBitmap::DropPalette() {
  if (!palette_) return;
  // The canvas's context may still have the palette selected. colors_ is kept, and GetPalette
  // rebuilds the handle from it.
  FreeContext();
  DeleteObject(palette_);
  palette_ = nullptr;
}

// Created on first use and owned by the bitmap. Drawing through it reports back as a change of the
// bitmap.
TCanvas* TBitmap::GetCanvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TBitmapCanvas>(this);
    canvas_->OnChange = [this](TObject*) { Changed(this); };
  }
  return canvas_.get();
}

// Releases the canvas's context first, so the caller can select the section into its own. The
// bitmap still owns the handle. Further drawing on the canvas selects it again, so the caller must
// have deselected it by then.
HBITMAP TBitmap::GetHandle() {
  FreeContext();
  return handle_;
}

// Ownership passes to the caller, who must delete the section. The bitmap is left without size,
// but its depth and colours stay.
HBITMAP TBitmap::ReleaseHandle() {
  FreeContext();
  HBITMAP h = std::exchange(handle_, nullptr);
  bits_ = nullptr, stride_ = 0, width_ = 0, height_ = 0;
  Changed(this);
  return h;
}

// A null source empties the bitmap, and sources of other classes are left to the base class. The
// copy has its own section, so later drawing on either bitmap does not reach the other.
void TBitmap::Assign(TPersistent* Source) {
  auto* b = dynamic_cast<TBitmap*>(Source);
  if (Source && !b) return TGraphic::Assign(Source);
  if (b == this) return;
  GdiFlush();
  if (b && b->handle_) {
    TDibSection dib(b->width_, b->height_, b->bitCount_, b->colors_);
    // Equal width and depth give equal strides, so the pixels can be copied as one block.
    memcpy(dib.bits, b->bits_, size_t(b->ImageBytes()));
    Adopt(std::move(dib));
  } else {
    // A source without an image still passes on its size and depth.
    FreeImage();
    width_ = b ? b->width_ : 0, height_ = b ? b->height_ : 0;
    bitCount_ = b ? b->bitCount_ : 0;
  }
  DropPalette();
  colors_ = b ? b->colors_ : std::vector<RGBQUAD>{};
  transparentColor_ = b ? b->transparentColor_ : clDefault;
  transparentMode_ = b ? b->transparentMode_ : tmAuto;
  if (b && b->GetTransparent() != GetTransparent()) SetTransparent(b->GetTransparent());
  if (!colors_.empty()) SetPaletteModified(true);
  Changed(this);
}

void TBitmap::SetSize(int Width, int Height) {
  if (Width < 0 || Height < 0) throw EInvalidGraphicOperation("Invalid bitmap size");
  if (Width == width_ && Height == height_) return;
  // One side may be non-zero: the dimensions are remembered although there is no section.
  if (Width == 0 || Height == 0) {
    FreeImage();
    width_ = Width, height_ = Height;
    Changed(this);
    return;
  }
  // Depth 0 means that no format has been chosen yet; the screen's depth is taken and becomes
  // fixed once the section is adopted.
  int bits = bitCount_ ? bitCount_ : DeviceBitCount();
  if (bits <= 8 && colors_.empty()) colors_ = DefaultColors(bits);
  TDibSection dib(Width, Height, bits, colors_);
  if (handle_) {
    // Keep the pixels of the common area, top rows aligned.
    GdiFlush();
    int rows = std::min(height_, Height);
    // Rounded up to whole bytes: 5 common pixels at 4 bits are 20 bits, so 3 bytes. Any bits
    // copied beyond the common width lie inside the padded row.
    size_t bytes = size_t((int64_t(std::min(width_, Width)) * bits + 7) / 8);
    for (int y = 0; y < rows; ++y)
      memcpy(dib.Row(y), bits_ + int64_t(stride_) * (height_ - 1 - y), bytes);
  }
  Adopt(std::move(dib));
  Changed(this);
}

TPixelFormat TBitmap::GetPixelFormat() const {
  switch (bitCount_) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfDevice;
  }
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  int bits = BitsOf(Value);
  // A palette that fits the new depth stays; otherwise the depth's default colours.
  std::vector<RGBQUAD> colors;
  // Going from 16 colours to 8 bits keeps the 16, while 256 colours do not fit 4 bits and give way
  // to the defaults.
  if (bits <= 8)
    colors = !colors_.empty() && int(colors_.size()) <= ColorSlots(bits) ? colors_
                                                                          : DefaultColors(bits);
  if (!handle_) {
    // Without an image this just records the format for SetSize; pfDevice is stored as 0, so the
    // screen's depth is looked up then.
    bitCount_ = Value == pfDevice ? 0 : bits;
    if (bits <= 8 && !SameColors(colors, colors_)) {
      DropPalette();
      colors_ = std::move(colors);
    }
    Changed(this);
    return;
  }
  if (bits == bitCount_) return;
  ConvertTo(bits, std::move(colors));
  Changed(this);
}

// Each row is decoded to full colours and encoded again at the new depth, so any pair of depths
// works. Until Adopt runs, the old section and colours are intact.
void TBitmap::ConvertTo(int Bits, std::vector<RGBQUAD> Colors) {
  GdiFlush();
  TFullBitmapInfo oldInfo(width_, height_, bitCount_, colors_);
  TDibSection dib(width_, height_, Bits, Colors);
  std::unique_ptr<TNearestColor> map;
  if (Bits <= 8) map = std::make_unique<TNearestColor>(Colors);
  std::vector<RGBQUAD> row(static_cast<size_t>(width_));
  for (int y = 0; y < height_; ++y) {
    const uint8_t* src = bits_ + int64_t(stride_) * (height_ - 1 - y);
    for (int x = 0; x < width_; ++x) row[size_t(x)] = PixelAt(src, x, bitCount_, oldInfo.colors);
    WriteRow(dib.Row(y), width_, Bits, row.data(), map.get());
  }
  Adopt(std::move(dib));
  // Colors is empty for 24 and 32 bits, so a true-colour result drops whatever palette the old
  // image had.
  if (Bits <= 8 || !SameColors(Colors, colors_)) {
    DropPalette();
    if (Bits <= 8) colors_ = std::move(Colors);
    else colors_.clear();
    SetPaletteModified(true);
  }
}

// Builds the palette handle from colors_ on demand and keeps ownership of it. The result is null
// when there are no colours, so callers check before selecting it.
HPALETTE TBitmap::GetPalette() {
  if (!palette_ && !colors_.empty()) {
    // LOGPALETTE already includes one entry, so the block has room for one more than needed.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + colors_.size() * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(colors_.size());
    for (size_t i = 0; i < colors_.size(); ++i)
      lp->palPalEntry[i] = PALETTEENTRY{colors_[i].rgbRed, colors_[i].rgbGreen, colors_[i].rgbBlue, 0};
    palette_ = CreatePalette(lp);
  }
  return palette_;
}

// Copies the entries; the given palette stays with the caller. A true-colour image may have one as
// well: it is then used just for realising colours, not for reading pixels.
void TBitmap::SetPalette(HPALETTE Value) {
  std::vector<RGBQUAD> colors;
  if (Value) {
    // A call without a buffer answers the number of entries; more than 256 would not fit a colour
    // table.
    UINT n = std::min<UINT>(GetPaletteEntries(Value, 0, 0, nullptr), 256);
    std::vector<PALETTEENTRY> e(n);
    n = GetPaletteEntries(Value, 0, n, e.data());
    for (UINT i = 0; i < n; ++i) colors.push_back(Quad(e[i].peRed, e[i].peGreen, e[i].peBlue));
  }
  int bits = bitCount_ ? bitCount_ : (handle_ ? 24 : 0);
  if (bits && bits <= 8) {
    if (colors.empty()) return;  // a palette image keeps a colour table
    if (int(colors.size()) > ColorSlots(bits)) colors.resize(size_t(ColorSlots(bits)));
  }
  if (SameColors(colors, colors_)) return;
  DropPalette();
  colors_ = std::move(colors);
  // The section holds its own copy of the table, so changing colors_ alone would not alter what
  // GDI draws on the canvas.
  if (handle_ && bitCount_ <= 8) WriteColorTable();
  SetPaletteModified(true);
  Changed(this);
}

void TBitmap::WriteColorTable() {
  // The section must leave the canvas's context before the temporary one below can select it.
  FreeContext();
  TFullBitmapInfo info(width_, height_, bitCount_, colors_);
  TMemoryDC dc(handle_);
  // All slots of the depth are written; those without a colour become black.
  SetDIBColorTable(dc.Get(), 0, UINT(ColorSlots(bitCount_)), info.colors);
}

void* TBitmap::ScanLine(int Row) {
  // Rows count from the top although memory starts with the bottom row: with height 10, row 0 lies
  // at stride * 9. The pointer is good until the section is replaced, and writing through it fires
  // no change event.
  if (!handle_ || Row < 0 || Row >= height_)
    throw EInvalidGraphicOperation("Scan line index out of range");
  GdiFlush();
  return bits_ + int64_t(stride_) * (height_ - 1 - Row);
}

bool TBitmap::GetMonochrome() const { return bitCount_ == 1; }

void TBitmap::SetMonochrome(bool Value) {
  if (Value == GetMonochrome()) return;
  if (Value) {
    DropPalette();
    colors_ = DefaultColors(1);
    SetPixelFormat(pf1bit);
  } else {
    SetPixelFormat(pfDevice);
  }
}

COLORREF TBitmap::PixelColor(int X, int Y) const {
  // A missing image and a point outside it both answer CLR_INVALID, which GetTransparentColor
  // turns into clDefault.
  if (!handle_ || X < 0 || Y < 0 || X >= width_ || Y >= height_) return CLR_INVALID;
  GdiFlush();
  TFullBitmapInfo info(width_, height_, bitCount_, colors_);
  RGBQUAD q = PixelAt(bits_ + int64_t(stride_) * (height_ - 1 - Y), X, bitCount_, info.colors);
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// A fixed colour wins; otherwise a monochrome bitmap uses white and others the bottom-left pixel.
// The added high bit is not part of the colour, so code that compares pixels has to mask it off,
// as DrawTransparent does.
TColor TBitmap::GetTransparentColor() {
  if (transparentColor_ != clDefault) return TColor(ColorToRGB(transparentColor_) | 0x02000000);
  if (GetMonochrome()) return clWhite | 0x02000000;
  COLORREF c = PixelColor(0, height_ - 1);
  return c == CLR_INVALID ? clDefault : TColor(c | 0x02000000);
}

void TBitmap::SetTransparentColor(TColor Value) {
  if (Value == transparentColor_) return;
  transparentColor_ = Value;
  // The mode follows from the colour: clDefault means automatic and anything else fixed.
  transparentMode_ = Value == clDefault ? tmAuto : tmFixed;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == transparentMode_) return;
  if (Value == tmAuto)
    SetTransparentColor(clDefault);
  else
    SetTransparentColor(GetTransparentColor());
}

void TBitmap::Draw(TCanvas* ACanvas, const RECT& Rect) {
  if (!handle_) return;
  HDC dc = ACanvas->GetHandle();
  // The palette is selected as a background one and replaced by the previous one at the end, so
  // the target context comes back unchanged.
  HPALETTE pal = GetPalette();
  HPALETTE oldPal = pal ? SelectPalette(dc, pal, TRUE) : nullptr;
  if (pal) RealizePalette(dc);
  if (GetTransparent()) {
    DrawTransparent(dc, Rect);
  } else {
    GdiFlush();
    TFullBitmapInfo info(width_, height_, bitCount_, colors_);
    // When shrinking, surplus rows and columns are dropped instead of being combined, which would
    // falsify colours.
    int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    // Reads the pixels from memory, so the section may stay selected in the bitmap's own canvas.
    StretchDIBits(dc, Rect.left, Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top, 0, 0,
                  width_, height_, bits_, info.Get(), DIB_RGB_COLORS, ACanvas->GetCopyMode());
    SetStretchBltMode(dc, oldMode);
  }
  if (pal) SelectPalette(dc, oldPal, TRUE);
}

void TBitmap::DrawTransparent(HDC DC, const RECT& Rect) {
  COLORREF key = ColorToRGB(GetTransparentColor()) & 0xFFFFFF;
  // Needed here, unlike in the opaque path, because the section is about to be selected into
  // another context.
  FreeContext();
  TMemoryDC src(handle_);
  TGdiObject mask(CreateBitmap(width_, height_, 1, 1, nullptr));
  TMemoryDC maskDC(mask.handle);
  // With the key as background colour, the copy to monochrome sets 1 where the pixel is
  // transparent.
  SetBkColor(src.Get(), key);
  BitBlt(maskDC.Get(), 0, 0, width_, height_, src.Get(), 0, 0, SRCCOPY);
  // D xor S, then clear where opaque, then xor S again: the key colour leaves D untouched.
  COLORREF oldText = SetTextColor(DC, RGB(0, 0, 0));
  COLORREF oldBk = SetBkColor(DC, RGB(255, 255, 255));
  int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  // With D = 0x0F and S = 0x33 the first step gives 0x3C. A transparent pixel is then ANDed with
  // 0xFF and XORed with S again: 0x0F, the old D. An opaque one is ANDed with 0 and ends as 0x33,
  // which is S.
  StretchBlt(DC, Rect.left, Rect.top, w, h, src.Get(), 0, 0, width_, height_, SRCINVERT);
  StretchBlt(DC, Rect.left, Rect.top, w, h, maskDC.Get(), 0, 0, width_, height_, SRCAND);
  StretchBlt(DC, Rect.left, Rect.top, w, h, src.Get(), 0, 0, width_, height_, SRCINVERT);
  SetTextColor(DC, oldText);
  SetBkColor(DC, oldBk);
}

namespace {

// Skips Count bytes that the caller has checked are there.
void Skip(TStream* Stream, int64_t Count) {
  if (Count > 0 && Stream->Seek(Count, soCurrent) < 0) TruncatedBitmap();
}

void ReadExactly(TStream* Stream, void* Buffer, int64_t Count) {
  // The narrowing is sound for counts up to MaxBitmapBytes, which DibSizes enforces for pixels;
  // headers and colour tables are far smaller. A short read counts as truncation.
  if (Count > 0 && Stream->Read(Buffer, int32_t(Count)) != int32_t(Count)) TruncatedBitmap();
}

// What the reader needs of a DIB header, checked.
struct TDibHeader {
  int width = 0, height = 0, bits = 0;
  bool topDown = false;
  uint32_t colorsUsed = 0;
  int64_t bytes = 0;  // header and bit-field masks
};

// Bit fields are accepted only in the one layout that equals BI_RGB at 32 bits.
void CheckMasks(const uint32_t* Masks) {
  // These masks put blue in the lowest byte, then green and red, which is the order PixelAt reads.
  if (Masks[0] != 0xFF0000 || Masks[1] != 0x00FF00 || Masks[2] != 0x0000FF) UnsupportedBitmap();
}

// Reads and checks the header, leaving the stream at the colour table. Available bounds what may
// be consumed and includes the size field.
TDibHeader ReadDibHeader(TStream* Stream, int64_t Available) {
  uint8_t buf[124];
  uint32_t size = 0;
  if (Available < 4) TruncatedBitmap();
  ReadExactly(Stream, &size, 4);
  // Rejects the short core header as well as anything larger than the buffer, which keeps the read
  // below in bounds.
  if (size < sizeof(BITMAPINFOHEADER) || size > sizeof buf) InvalidBitmap();
  if (size > Available) TruncatedBitmap();
  memcpy(buf, &size, 4);
  ReadExactly(Stream, buf + 4, size - 4);
  BITMAPINFOHEADER bi;
  memcpy(&bi, buf, sizeof bi);
  // INT32_MIN is refused because its negation two lines further down would overflow.
  if (bi.biWidth <= 0 || bi.biHeight == 0 || bi.biHeight == INT32_MIN || bi.biPlanes != 1)
    InvalidBitmap();
  TDibHeader h;
  h.width = bi.biWidth, h.height = bi.biHeight < 0 ? -bi.biHeight : bi.biHeight;
  h.topDown = bi.biHeight < 0, h.bits = bi.biBitCount, h.colorsUsed = bi.biClrUsed;
  h.bytes = size;
  if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24 && h.bits != 32)
    UnsupportedBitmap();
  if (bi.biCompression == BI_BITFIELDS && h.bits == 32) {
    uint32_t masks[3];
    // Headers of 52 bytes or more contain the masks at offset 40. With a 40-byte header they
    // follow it as 12 extra bytes, so 52 bytes are consumed before the colour table.
    if (size >= 52) {
      memcpy(masks, buf + 40, sizeof masks);
    } else {
      if (Available < h.bytes + 12) TruncatedBitmap();
      ReadExactly(Stream, masks, sizeof masks);
      h.bytes += 12;
    }
    CheckMasks(masks);
  } else if (bi.biCompression != BI_RGB) {
    UnsupportedBitmap();
  }
  return h;
}

}  // namespace

// Shared by BMP files and clipboard blocks. BitsOffset counts from the start of the DIB header; a
// negative value means the pixels directly follow the table. The bitmap is not touched until
// Adopt, so bad input leaves it as it was.
void TBitmap::ReadDib(TStream* Stream, int64_t Available, int64_t BitsOffset) {
  TDibHeader h = ReadDibHeader(Stream, Available);
  int64_t consumed = h.bytes;
  // The colour table: biClrUsed entries (all slots when 0); surplus entries are skipped.
  int slots = ColorSlots(h.bits);
  // biClrUsed can be as large as 32 bits allow, so it is widened before being multiplied by four
  // and compared with the bytes present.
  int64_t count = h.colorsUsed ? int64_t(h.colorsUsed) : slots;
  if (count * 4 > Available - consumed) TruncatedBitmap();
  // No more than the depth's slots are kept. A true-colour image has none, so its optional table
  // is skipped entirely.
  std::vector<RGBQUAD> colors(size_t(std::min<int64_t>(count, slots)));
  ReadExactly(Stream, colors.data(), int64_t(colors.size()) * 4);
  // Files may carry anything in this byte, and SameColors compares it.
  for (RGBQUAD& c : colors) c.rgbReserved = 0;
  Skip(Stream, (count - int64_t(colors.size())) * 4);
  consumed += count * 4;
  if (h.bits <= 8 && colors.empty()) InvalidBitmap();
  // Pixels start at the file header's offset when it points past the table, else right after it.
  if (BitsOffset > consumed && BitsOffset <= Available) {
    Skip(Stream, BitsOffset - consumed);
    consumed = BitsOffset;
  }
  int64_t stride, total;
  if (!DibSizes(h.width, h.height, h.bits, stride, total))
    throw EInvalidGraphic("Bitmap image is too large");
  // Checked before the section is created, so a short stream claiming a huge image costs no
  // allocation.
  if (total > Available - consumed) TruncatedBitmap();
  TDibSection dib(h.width, h.height, h.bits, colors);
  if (h.topDown) {
    // Row maps the first row in the stream to the end of memory, which turns a top-down image into
    // the bottom-up layout used everywhere else.
    for (int y = 0; y < h.height; ++y) ReadExactly(Stream, dib.Row(y), stride);
  } else {
    // Bottom-up data has the section's row order and stride, so one read fills it.
    ReadExactly(Stream, dib.bits, total);
  }
  Adopt(std::move(dib));
  DropPalette();
  colors_ = std::move(colors);
  if (!colors_.empty()) SetPaletteModified(true);
  Changed(this);
}

void TBitmap::LoadFromStream(TStream* Stream) {
  // Loading starts at the current position and treats the rest of the stream as available.
  // ReadData passes a separate block for that reason.
  int64_t available = Stream->GetSize() - Stream->GetPosition();
  if (available <= 0) {  // an empty stream is an empty bitmap
    Assign(nullptr);
    return;
  }
  BITMAPFILEHEADER fh;
  if (available < int64_t(sizeof fh)) TruncatedBitmap();
  ReadExactly(Stream, &fh, sizeof fh);
  // The letters BM, read as a little-endian word.
  if (fh.bfType != 0x4D42) InvalidBitmap();
  // The stored offset counts from the start of the file, so the 14-byte file header comes off: 62
  // in a monochrome file becomes 48, a 40-byte header and two colours of 4 bytes.
  ReadDib(Stream, available - int64_t(sizeof fh), int64_t(fh.bfOffBits) - int64_t(sizeof fh));
}

// Header and colour table as files and clipboard blocks need them. The table is not padded to all
// slots; biClrUsed states how many entries follow, and ReadDib honours that.
std::vector<uint8_t> TBitmap::DibInfo() const {
  size_t entries = bitCount_ <= 8 ? colors_.size() : 0;
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD));
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof bi;
  bi.biWidth = width_;
  bi.biHeight = height_;
  bi.biPlanes = 1;
  bi.biBitCount = WORD(bitCount_);
  bi.biCompression = BI_RGB;
  bi.biSizeImage = DWORD(ImageBytes());
  bi.biClrUsed = DWORD(entries);
  memcpy(info.data(), &bi, sizeof bi);
  if (entries) memcpy(info.data() + sizeof bi, colors_.data(), entries * sizeof(RGBQUAD));
  return info;
}

void TBitmap::SaveToStream(TStream* Stream) {
  // An empty bitmap writes nothing, which LoadFromStream reads back as empty.
  if (!handle_) return;
  std::vector<uint8_t> info = DibInfo();
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = DWORD(sizeof fh + info.size());
  fh.bfSize = DWORD(fh.bfOffBits + ImageBytes());
  Stream->WriteBuffer(&fh, sizeof fh);
  Stream->WriteBuffer(info.data(), int32_t(info.size()));
  GdiFlush();
  Stream->WriteBuffer(bits_, int32_t(ImageBytes()));
}

// Reads a length followed by a BMP of that length, the form WriteData produces. A length of 0
// leaves the block empty and so loads an empty bitmap.
void TBitmap::ReadData(TStream* Stream) {
  int32_t size = 0;
  Stream->ReadBuffer(&size, sizeof size);
  if (size < 0 || size > Stream->GetSize() - Stream->GetPosition()) TruncatedBitmap();
  // The BMP must not reach past its own length into the rest of the description.
  TMemoryStream block;
  if (size) block.CopyFrom(Stream, size);
  block.SetPosition(0);
  LoadFromStream(&block);
}

void TBitmap::WriteData(TStream* Stream) {
  // Must equal what SaveToStream writes: file header, DIB header with colours, then pixels.
  // Without an image both sides agree on 0.
  int32_t size = handle_ ? int32_t(sizeof(BITMAPFILEHEADER) + DibInfo().size() + ImageBytes()) : 0;
  Stream->WriteBuffer(&size, sizeof size);
  SaveToStream(Stream);
}

void TBitmap::SaveToClipboardFormat(uint16_t& Format, HANDLE& Data, HPALETTE& Palette) {
  Format = CF_DIB;
  Data = nullptr;
  Palette = nullptr;
  // An empty bitmap leaves Data null, so callers have to check it.
  if (!handle_) return;
  std::vector<uint8_t> info = DibInfo();
  // A packed DIB has no file header. The clipboard needs a moveable block, and the caller becomes
  // its owner.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, SIZE_T(info.size() + ImageBytes()));
  if (!block) throw EOutOfMemory("Out of memory");
  {
    TGlobalLock lock(block);
    if (!lock.data) {
      // data is null here, so the lock's destructor will not try to unlock the freed block.
      GlobalFree(block);
      throw EOutOfMemory("Out of memory");
    }
    GdiFlush();
    memcpy(lock.data, info.data(), info.size());
    memcpy(static_cast<uint8_t*>(lock.data) + info.size(), bits_, size_t(ImageBytes()));
  }
  Data = block;
}

// Data and Palette stay with the caller. The palette matters for CF_BITMAP alone, since a DIB
// brings its own colours.
void TBitmap::LoadFromClipboardFormat(uint16_t Format, HANDLE Data, HPALETTE Palette) {
  if (Format != CF_DIB && Format != CF_BITMAP)
    throw EInvalidGraphic("Unsupported clipboard format");
  if (!Data) InvalidBitmap();
  if (Format == CF_DIB)
    LoadFromPackedDib(Data);
  else
    LoadFromDdb(static_cast<HBITMAP>(Data), Palette);
}

void TBitmap::LoadFromPackedDib(HANDLE Data) {
  TGlobalLock lock(Data);
  if (!lock.data) InvalidBitmap();
  // GlobalSize may exceed what the writer asked for, so it serves as an upper limit, not as the
  // exact image size. The lock is held until ReadDib has copied the pixels.
  int64_t size = int64_t(GlobalSize(Data));
  TReadOnlyMemoryStream stream(lock.data, size);
  ReadDib(&stream, size, -1);
}

void TBitmap::LoadFromDdb(HBITMAP Bitmap, HPALETTE Palette) {
  BITMAP bm{};
  if (!GetObjectA(Bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) InvalidBitmap();
  // Monochrome stays at 1 bit and everything deeper becomes 24, so an 8-bit device bitmap needs no
  // colour table afterwards.
  int bits = bm.bmBitsPixel * bm.bmPlanes <= 1 ? 1 : 24;
  TDibSection dib(bm.bmWidth, bm.bmHeight, bits, DefaultColors(1));
  TFullBitmapInfo info(bm.bmWidth, bm.bmHeight, bits, DefaultColors(1));
  HDC dc = GetDC(nullptr);
  // The pixels of a palette device bitmap are indexes; realising its palette lets GDI translate
  // them into the right colours.
  HPALETTE oldPal = Palette ? SelectPalette(dc, Palette, FALSE) : nullptr;
  if (Palette) RealizePalette(dc);
  int lines = GetDIBits(dc, Bitmap, 0, UINT(bm.bmHeight), dib.bits, info.Get(), DIB_RGB_COLORS);
  if (Palette) SelectPalette(dc, oldPal, FALSE);
  ReleaseDC(nullptr, dc);
  // Tested after the screen context is released, so throwing leaks nothing; dib deletes its own
  // section.
  if (lines <= 0) InvalidBitmap();
  Adopt(std::move(dib));
  DropPalette();
  colors_.clear();
  if (bits == 1) {
    // GetDIBits wrote the two colours it used into info, so both the colour list and the section's
    // table take them over.
    colors_.assign(info.colors, info.colors + 2);
    WriteColorTable();
  }
  Changed(this);
}

// ---- picture ------------------------------------------------------------------------------------

namespace {

struct TGraphicClassEntry {
  std::string extension;  // lower case, no dot; empty for a clipboard entry
  std::string description;
  uint16_t format = 0;
  TGraphicFactory factory;
  const std::type_info* type = nullptr;  // learnt from one made object when first needed
};

struct TGraphicRegistry {
  // Recursive because ClassOf runs a registered factory while the lock is held, and that factory
  // may itself use the registry.
  std::recursive_mutex lock;
  std::vector<TGraphicClassEntry> files;
  std::vector<TGraphicClassEntry> clipboard;

  // The built-in entries name their type at once, so no sample object is needed for them.
  TGraphicRegistry() {
    TGraphicFactory bitmap = [] { return static_cast<TGraphic*>(new TBitmap); };
    files.push_back({"bmp", "Bitmaps", 0, bitmap, &typeid(TBitmap)});
    clipboard.push_back({"", "", CF_DIB, bitmap, &typeid(TBitmap)});
    clipboard.push_back({"", "", CF_BITMAP, bitmap, &typeid(TBitmap)});
  }
};

TGraphicRegistry& Registry() {
  // Built on first use, so formats can be registered from static initialisers regardless of their
  // order.
  static TGraphicRegistry registry;
  return registry;
}

std::string NormalExtension(std::string Ext) {
  // One leading dot is removed: ".BMP" and "bmp" both become "bmp".
  if (!Ext.empty() && Ext[0] == '.') Ext.erase(0, 1);
  return LowerCase(Ext);
}

// Creates one object to learn its dynamic class and remembers the answer. A factory that gives
// null leaves the type unknown and is asked again next time.
const std::type_info* ClassOf(TGraphicClassEntry& Entry) {
  if (!Entry.type) {
    std::unique_ptr<TGraphic> sample(Entry.factory());
    if (sample) Entry.type = &typeid(*sample);
  }
  return Entry.type;
}

// A new graphic of the same class as Graphic: the registered class, else a bitmap.
std::unique_ptr<TGraphic> NewGraphicLike(TGraphic* Graphic) {
  TGraphicFactory factory;
  {
    // The lock ends with this block; the factory is copied out and called without holding it. The
    // first match wins, with file entries before clipboard ones.
    TGraphicRegistry& r = Registry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    for (auto* list : {&r.files, &r.clipboard})
      for (TGraphicClassEntry& e : *list)
        if (!factory && ClassOf(e) && *e.type == typeid(*Graphic)) factory = e.factory;
  }
  // The Assign that follows in SetGraphic then has to be able to turn the source into a bitmap.
  if (!factory) return std::make_unique<TBitmap>();
  return std::unique_ptr<TGraphic>(factory());
}

}  // namespace

TPicture::~TPicture() = default;

void TPicture::Assign(TPersistent* Source) {
  if (!Source) return SetGraphic(nullptr);
  if (auto* p = dynamic_cast<TPicture*>(Source)) return SetGraphic(p->graphic_.get());
  if (auto* g = dynamic_cast<TGraphic*>(Source)) return SetGraphic(g);
  TPersistent::Assign(Source);
}

// Lets a graphic be assigned from a picture. An empty picture is left to the base class.
void TPicture::AssignTo(TPersistent* Dest) {
  auto* g = dynamic_cast<TGraphic*>(Dest);
  if (g && graphic_) return g->Assign(graphic_.get());
  TPersistent::AssignTo(Dest);
}

void TPicture::SetGraphic(TGraphic* Value) {
  if (!Value) return Adopt(nullptr);
  if (Value == graphic_.get()) return;
  std::unique_ptr<TGraphic> copy = NewGraphicLike(Value);
  // The content is copied before Adopt, so a failure leaves the old graphic in place, and
  // listeners see one change with the finished image.
  copy->Assign(Value);
  Adopt(std::move(copy));
}

// Asking for the bitmap has an effect: if the picture holds another kind of graphic, or none, that
// is discarded for an empty bitmap and OnChange fires.
TBitmap* TPicture::GetBitmap() {
  auto* b = dynamic_cast<TBitmap*>(graphic_.get());
  if (!b) {
    auto fresh = std::make_unique<TBitmap>();
    b = fresh.get();
    Adopt(std::move(fresh));
  }
  return b;
}

// Every replacement of the graphic passes through here. The old one is deleted, and the handlers
// of the new one are pointed at this picture, overwriting any used while loading. Null empties the
// picture and also counts as a change.
void TPicture::Adopt(std::unique_ptr<TGraphic> NewGraphic) {
  graphic_ = std::move(NewGraphic);
  if (graphic_) {
    graphic_->OnChange = [this](TObject*) { Changed(this); };
    graphic_->OnProgress = [this](TObject* Sender, TProgressStage Stage, uint8_t Percent,
                                  bool Redraw, const RECT& R, const std::string& Msg) {
      if (OnProgress) OnProgress(Sender, Stage, Percent, Redraw, R, Msg);
    };
  }
  Changed(this);
}

void TPicture::Changed(TObject* Sender) {
  if (OnChange) OnChange(this);
}

// The class is chosen by the extension, not by the file's content.
void TPicture::LoadFromFile(const std::string& FileName) {
  std::string ext = NormalExtension(ExtractFileExt(FileName));
  TGraphicFactory factory = FindFileFormat(ext);
  if (!factory) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> g(factory());
  // The graphic is not adopted yet, so progress has to be wired by hand. Loading first means that
  // an error keeps the current picture.
  g->OnProgress = OnProgress;
  g->LoadFromFile(FileName);
  Adopt(std::move(g));
}

void TPicture::SaveToFile(const std::string& FileName) {
  if (graphic_) graphic_->SaveToFile(FileName);
}

void TPicture::LoadFromClipboardFormat(uint16_t Format, HANDLE Data, HPALETTE Palette) {
  TGraphicFactory factory = FindClipboardFormat(Format);
  if (!factory) throw EInvalidGraphic("Unsupported clipboard format");
  std::unique_ptr<TGraphic> g(factory());
  g->OnProgress = OnProgress;
  g->LoadFromClipboardFormat(Format, Data, Palette);
  Adopt(std::move(g));
}

void TPicture::SaveToClipboardFormat(uint16_t& Format, HANDLE& Data, HPALETTE& Palette) {
  // Cleared first, so that an empty picture answers no format and no data.
  Format = 0, Data = nullptr, Palette = nullptr;
  if (graphic_) graphic_->SaveToClipboardFormat(Format, Data, Palette);
}

bool TPicture::SupportsClipboardFormat(uint16_t Format) {
  return bool(FindClipboardFormat(Format));
}

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  TGraphicFactory Factory) {
  std::string ext = NormalExtension(Extension);
  TGraphicRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  // Registering an extension again replaces the earlier entry, including the built-in one, so an
  // extension has at most one factory.
  std::erase_if(r.files, [&](const TGraphicClassEntry& e) { return e.extension == ext; });
  r.files.push_back({ext, Description, 0, std::move(Factory), nullptr});
}

void TPicture::RegisterClipboardFormat(uint16_t Format, TGraphicFactory Factory) {
  TGraphicRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  std::erase_if(r.clipboard, [&](const TGraphicClassEntry& e) { return e.format == Format; });
  r.clipboard.push_back({"", "", Format, std::move(Factory), nullptr});
}

void TPicture::UnregisterGraphicClass(const std::type_info& GraphicClass) {
  TGraphicRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  // Takes the entry by non-const reference because ClassOf stores the learnt type in it. Sample
  // objects may therefore be created during the removal.
  auto same = [&](TGraphicClassEntry& e) { return ClassOf(e) && *e.type == GraphicClass; };
  std::erase_if(r.files, same);
  std::erase_if(r.clipboard, same);
}

// Answers a copy of the factory, usable after the lock is released even if the entry is removed.
// An empty function means the extension is unknown.
TGraphicFactory TPicture::FindFileFormat(const std::string& Extension) {
  std::string ext = NormalExtension(Extension);
  TGraphicRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  for (const TGraphicClassEntry& e : r.files)
    if (e.extension == ext) return e.factory;
  return {};
}

TGraphicFactory TPicture::FindClipboardFormat(uint16_t Format) {
  TGraphicRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  for (const TGraphicClassEntry& e : r.clipboard)
    if (e.format == Format) return e.factory;
  return {};
}

std::string TPicture::FileFormatDescription(const std::string& Extension) {
  std::string ext = NormalExtension(Extension);
  TGraphicRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  for (const TGraphicClassEntry& e : r.files)
    if (e.extension == ext) return e.description;
  return {};
}

const std::type_info* TPicture::ClipboardFormatClass(uint16_t Format) {
  TGraphicRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  for (TGraphicClassEntry& e : r.clipboard)
    if (e.format == Format) return ClassOf(e);
  return nullptr;
}
