/*
 * Tracks the left mouse button to press, latch and click a button, and draws its face, glyph and
 * caption to match. FDown is the lasting latch, while FState is the look of the moment. MouseDown
 * starts a drag, MouseMove lets FState follow the pointer, and MouseUp settles both before it
 * calls Click. A group has no object of its own: it is found by scanning the parent's controls for
 * an equal FGroupIndex.
 */
#include "framework/Buttons.h"
#include "framework/AnsiText.h"

#include <algorithm>
#include <memory>
#include <iterator>
#include <type_traits>
#include <utility>

namespace {

using TDC = std::unique_ptr<std::remove_pointer_t<HDC>, decltype(&DeleteDC)>;
using TGdiObject = std::unique_ptr<void, decltype(&DeleteObject)>;

// Puts the DC's selection back when it goes.
class TSelected {
public:
  TSelected(HDC Dc, HGDIOBJ Object) : FDc(Dc), FOld(SelectObject(Dc, Object)) {}
  ~TSelected() { SelectObject(FDc, FOld); }
  TSelected(const TSelected&) = delete;
  TSelected& operator=(const TSelected&) = delete;

private:
  HDC FDc;
  HGDIOBJ FOld;
};

// The disabled look of a glyph drawn without one of its own: its shape (every pixel but the
// transparent colour, white and light grey) in the highlight colour, under the same shape in the
// shadow colour one pixel up and left.
void PaintDisabledShape(HDC Dest, int X, int Y, HDC Src, int SrcX, int W, int H, COLORREF Key) {
  TDC maskDc(CreateCompatibleDC(Dest), &DeleteDC);
  TGdiObject mask(CreateBitmap(W, H, 1, 1, nullptr), &DeleteObject);
  if (!maskDc || !mask) return;
  // Declared after the mask and its DC, so it goes first: the bitmap is deselected before it is
  // deleted.
  TSelected maskIn(maskDc.get(), mask.get());
  // Colour to monochrome: the pixels of the source's background colour become white, the rest
  // black; each background colour is added to the white.
  const COLORREF oldSrcBk = GetBkColor(Src);
  // The key comes first because its SRCCOPY overwrites the uninitialised mask; the later SRCPAINT
  // passes can only add white.
  const COLORREF background[] = {Key, RGB(255, 255, 255), RGB(192, 192, 192)};
  for (size_t i = 0; i < std::size(background); ++i) {
    SetBkColor(Src, background[i]);
    BitBlt(maskDc.get(), 0, 0, W, H, Src, SrcX, 0, i == 0 ? SRCCOPY : SRCPAINT);
  }
  SetBkColor(Src, oldSrcBk);
  // The brush where the mask is black, the destination kept where it is white.
  constexpr DWORD kBrushWhereBlack = 0x00B8074A;
  // Blitting from monochrome turns black bits into the text colour and white bits into the
  // background colour, so the raster operation needs exactly black and white here.
  const COLORREF oldText = SetTextColor(Dest, RGB(0, 0, 0)), oldBk = SetBkColor(Dest, RGB(255, 255, 255));
  // Shadow goes last and wins where the two overlap: a shape pixel at (4,4) gives highlight at
  // (5,5), then shadow at (4,4).
  const std::pair<TColor, int> passes[] = {{clBtnHighlight, 1}, {clBtnShadow, 0}};
  for (const auto& [colour, offset] : passes) {
    TGdiObject brush(CreateSolidBrush(ColorToRGB(colour)), &DeleteObject);
    TSelected brushIn(Dest, brush.get());
    BitBlt(Dest, X + offset, Y + offset, W, H, maskDc.get(), 0, 0, kBrushWhereBlack);
  }
  SetTextColor(Dest, oldText);
  SetBkColor(Dest, oldBk);
}

}  // namespace

TSpeedButton::TSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
  // Capture keeps moves and the release coming after the pointer leaves the button, which the drag
  // relies on.
  FControlStyle = {csCaptureMouse, csDoubleClicks, csOpaque};
  FWidth = 23;
  FHeight = 22;
  FColor = clBtnFace;
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  Invalidate();
}

void TSpeedButton::SetGroupIndex(int Value) {
  if (FGroupIndex == Value) return;
  // A button that is already down when it joins a group raises the others there.
  FGroupIndex = Value;
  UpdateExclusive();
}

void TSpeedButton::SetDown(bool Value) {
  if (FGroupIndex == 0) Value = false;
  if (FDown == Value) return;
  if (FDown && !FAllowAllUp) {
    // The last button of a group stays down unless the group allows all up.
    bool another = false;
    if (FParent)
      for (int i = 0; i < FParent->GetControlCount(); ++i)
        if (auto* b = dynamic_cast<TSpeedButton*>(FParent->GetControl(i));
            b && b != this && b->FGroupIndex == FGroupIndex && b->FDown)
          another = true;
    if (!another) return;
  }
  FDown = Value;
  FState = Value ? TButtonState::bsExclusive : TButtonState::bsUp;
  Invalidate();
  // Runs after FDown is set, since UpdateExclusive does nothing for a button that is up.
  if (Value) UpdateExclusive();
}

void TSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !FParent || !FDown) return;
  for (int i = 0; i < FParent->GetControlCount(); ++i)
    if (auto* b = dynamic_cast<TSpeedButton*>(FParent->GetControl(i));
        b && b != this && b->FGroupIndex == FGroupIndex && b->FDown) {
      // Written directly, so SetDown's rule about the last button down is not applied to the
      // siblings.
      b->FDown = false;
      b->FState = TButtonState::bsUp;
      b->Invalidate();
    }
}

void TSpeedButton::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  Invalidate();
}

void TSpeedButton::SetNumGlyphs(int Value) {
  // At least 1 because PaintGlyph divides by it; at most 4 because its highest image index is 3.
  Value = std::clamp(Value, 1, 4);
  if (FNumGlyphs == Value) return;
  FNumGlyphs = Value;
  Invalidate();
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !FEnabled) return;
  if (!FDown) {
    FState = TButtonState::bsDown;
    Repaint();
  }
  // Set for a latched button too, or its release could not raise it.
  FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  const bool inside = X >= 0 && X < FWidth && Y >= 0 && Y < FHeight;
  TButtonState s = FDown ? TButtonState::bsExclusive : TButtonState::bsUp;
  if (inside) s = FDown ? TButtonState::bsExclusive : TButtonState::bsDown;
  if (s != FState) {
    FState = s;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FDragging) return;
  FDragging = false;
  const bool inside = X >= 0 && X < FWidth && Y >= 0 && Y < FHeight;
  if (FGroupIndex == 0) {
    FState = TButtonState::bsUp;
    Invalidate();
  } else if (inside) {
    SetDown(!FDown);
    // SetDown may refuse, so the look follows FDown as it now stands. A lone down button with
    // FAllowAllUp false stays bsExclusive, yet still clicks.
    FState = FDown ? TButtonState::bsExclusive : TButtonState::bsUp;
    Invalidate();
  }
  // Comes last so that a click handler reads the new latch.
  if (inside) Click();
}

void TSpeedButton::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER:
      FMouseInControl = true;
      if (FFlat) Invalidate();
      break;
    case CM_MOUSELEAVE:
      FMouseInControl = false;
      if (FFlat) Invalidate();
      break;
    case CM_ENABLEDCHANGED:
      Invalidate();
      break;
    default: break;
  }
  TGraphicControl::WndProc(Message);
}

void TSpeedButton::PaintGlyph(const RECT& Area, int Offset) {
  if (FGlyph->GetEmpty()) return;
  const int w = FGlyph->GetWidth() / FNumGlyphs, h = FGlyph->GetHeight();
  int index = 0;
  if (!FEnabled) index = 1;
  else if (FState == TButtonState::bsDown) index = 2;
  else if (FState == TButtonState::bsExclusive) index = 3;
  // Decided before the index falls back to 0. With two 16-pixel images, disabled uses the one at x
  // 16; with one image, index 1 is out of range and the shape is drawn instead.
  const bool disabledLook = !FEnabled && index >= FNumGlyphs;
  if (index >= FNumGlyphs) index = 0;
  // In an area from 2 to 21 a 16-pixel image starts at (2 + 21 - 16) / 2 = 3, or at 4 when
  // pressed.
  const int x = (Area.left + Area.right - w) / 2 + Offset, y = (Area.top + Area.bottom - h) / 2 + Offset;
  // The glyph's bottom-left pixel is its transparent colour.
  TCanvas* src = FGlyph->GetCanvas();
  const COLORREF key = ColorToRGB(src->GetPixels(index * w, h - 1));
  if (disabledLook) return PaintDisabledShape(GetCanvas()->GetHandle(), x, y, src->GetHandle(), 0, w, h, key);
  TransparentBlt(GetCanvas()->GetHandle(), x, y, w, h, src->GetHandle(), index * w, 0, w, h, key);
}

void TSpeedButton::Paint() {
  TCanvas* c = GetCanvas();
  RECT r{0, 0, FWidth, FHeight};
  c->GetBrush()->SetColor(FColor);
  // Drawing a caption leaves the brush clear, so the style is set again before each fill.
  c->GetBrush()->SetStyle(bsSolid);
  c->FillRect(r);
  const bool pressed = FState == TButtonState::bsDown || FState == TButtonState::bsExclusive;
  if (!FFlat || FMouseInControl || pressed) {
    if (FFlat)
      Frame3D(c, r, pressed ? clBtnShadow : clBtnHighlight, pressed ? clBtnHighlight : clBtnShadow, 1);
    else
      DrawEdge(c->GetHandle(), &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
  }
  PaintGlyph(r, pressed ? 1 : 0);
  const std::string caption = GetCaption();
  if (!caption.empty()) {
    c->SetFont(GetFont());
    c->GetBrush()->SetStyle(bsClear);
    RECT t = r;
    if (pressed) OffsetRect(&t, 1, 1);
    SetTextColor(c->GetHandle(), ColorToRGB(FEnabled ? GetFont()->GetColor() : clGrayText));
    // The temporary wide string lives until the call returns, and -1 makes DrawTextW stop at its
    // terminator. DT_VCENTER works only together with DT_SINGLELINE.
    DrawTextW(c->GetHandle(), WideFromAnsi(caption).c_str(), -1, &t,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}
