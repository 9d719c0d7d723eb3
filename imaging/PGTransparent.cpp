// Transparent label, bevel, check box, radio button, group box and panel.
#include "imaging/PGTransparent.h"

namespace {

// Repaints what lies under Control: the whole parent when the parent is transparent itself (it
// passes the request on), else the control's area of the parent. The flag breaks the circle of a
// transparent parent that invalidates its transparent children.
void InvalidateUnder(TControl* Control, bool& Invalidating) {
  TWinControl* parent = Control->GetParent();
  // The flag is still set when the parent's invalidation comes back through its child, so that
  // second call ends at once. Without a parent window there is nothing to repaint.
  if (Invalidating || !parent || !parent->HandleAllocated()) return;
  if (IsTransparentPGControl(parent)) {
    // For a label on a transparent panel: the label sets its flag and invalidates the panel, which
    // invalidates what lies under itself and then its transparent children. The label is called
    // again, stops at the flag test and goes on to its inherited Invalidate.
    Invalidating = true;
    try {
      parent->Invalidate();
    } catch (...) {
      // A flag left set after an exception would stop this control from repainting its parent from
      // then on.
      Invalidating = false;
      throw;
    }
    Invalidating = false;
  } else {
    const RECT r = Control->GetBoundsRect();
    // Only a parent without csOpaque has its background erased first; an opaque one is expected to
    // paint its whole area itself.
    InvalidateRect(parent->GetHandle(), &r, !parent->GetControlStyle().Contains(csOpaque));
  }
}

}  // namespace

// The casts also accept descendants of these classes, and a null Control fails them all and gives
// false. A new transparent control class needs a line here, or InvalidateUnder and
// TPGPanel::Invalidate pass it by.
bool IsTransparentPGControl(TControl* Control) {
  if (auto* label = dynamic_cast<TPGLabel*>(Control)) return label->GetTransparent();
  if (auto* check = dynamic_cast<TPGCheckBox*>(Control)) return check->GetTransparent();
  if (auto* radio = dynamic_cast<TPGRadioButton*>(Control)) return radio->GetTransparent();
  if (auto* group = dynamic_cast<TPGGroupBox*>(Control)) return group->GetTransparent();
  if (auto* panel = dynamic_cast<TPGPanel*>(Control)) return panel->GetTransparent();
  return dynamic_cast<TPGBevel*>(Control) != nullptr;
}

// ---- graphic ones -------------------------------------------------------------------------------

TPGLabel::TPGLabel(TComponent* AOwner) : TLabel(AOwner) { SetTransparent(true); }

void TPGLabel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Must come before the move, while GetBoundsRect still gives the old place, so that the parent
  // repaints the area being left.
  Invalidate();
  TLabel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TPGLabel::Invalidate() {
  InvalidateUnder(this, FInvalidating);
  TLabel::Invalidate();
}

void TPGBevel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  Invalidate();
  TBevel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TPGBevel::Invalidate() {
  InvalidateUnder(this, FInvalidating);
  TBevel::Invalidate();
}

// ---- windowed ones ------------------------------------------------------------------------------

template <class Base>
TPGTransparentWinControl<Base>::TPGTransparentWinControl(TComponent* AOwner) : Base(AOwner) {
  // Matches the initial FTransparent of true; SetTransparent(true) would return early and leave
  // the style as the base class set it.
  this->FControlStyle.Exclude(csOpaque);
}

template <class Base>
void TPGTransparentWinControl<Base>::CreateParams(TCreateParams& Params) {
  Base::CreateParams(Params);
  Params.ExStyle |= WS_EX_TRANSPARENT;
}

template <class Base>
void TPGTransparentWinControl<Base>::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  if (Value) this->FControlStyle.Exclude(csOpaque);
  else this->FControlStyle.Include(csOpaque);
  if (this->HandleAllocated()) {
    HWND wnd = this->GetHandle();
    LONG ex = GetWindowLongA(wnd, GWL_EXSTYLE) & ~WS_EX_CONTROLPARENT;
    ex = Value ? (ex | WS_EX_TRANSPARENT) : (ex & ~WS_EX_TRANSPARENT);
    SetWindowLongA(wnd, GWL_EXSTYLE, ex);
  }
  Invalidate();
}

template <class Base>
void TPGTransparentWinControl<Base>::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  Invalidate();
  Base::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The window's bits moved along with it; what lies under the new place is drawn afresh too.
  if (FTransparent) Invalidate();
}

template <class Base>
void TPGTransparentWinControl<Base>::Invalidate() {
  InvalidateUnder(this, FInvalidating);
  Base::Invalidate();
}

template <class Base>
void TPGTransparentWinControl<Base>::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      if (!FTransparent) break;
      // A nonzero result tells Windows that the background is dealt with, so what the parent
      // painted there stays.
      Message.Result = 1;
      return;
    // Windows fills the static part with the brush returned here and draws its text with the
    // colours and mode set in the DC. A clear brush and TRANSPARENT mode leave the picture visible
    // around the text.
    case CN_CTLCOLORSTATIC: {
      if (!this->HandleAllocated()) break;
      TBrush* brush = this->GetBrush();
      brush->SetColor(this->GetColor());
      brush->SetStyle(FTransparent ? bsClear : bsSolid);
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      SetTextColor(dc, ColorToRGB(this->GetFont()->GetColor()));
      SetBkColor(dc, ColorToRGB(brush->GetColor()));
      SetBkMode(dc, FTransparent ? TRANSPARENT : OPAQUE);
      Message.Result = reinterpret_cast<LRESULT>(brush->GetHandle());
      return;
    }
    default: break;
  }
  Base::WndProc(Message);
}

// The member definitions stand in this source file, so each base class in use has to be
// instantiated here for other units to link.
template class TPGTransparentWinControl<TCheckBox>;
template class TPGTransparentWinControl<TRadioButton>;
template class TPGTransparentWinControl<TGroupBox>;
template class TPGTransparentWinControl<TPanel>;

void TPGGroupBox::Paint() {
  TCanvas* c = GetCanvas();
  c->SetFont(GetFont());
  const int h = c->TextHeight("0");
  const std::string text = GetText();
  if (!text.empty()) {
    // DT_CALCRECT draws nothing; it only sets the right and bottom edges of t to the size of the
    // caption.
    RECT t{8, 0, 8, h};
    DrawTextA(c->GetHandle(), text.c_str(), int(text.size()), &t, DT_CALCRECT | DT_SINGLELINE);
    c->GetBrush()->SetStyle(bsSolid);
    if (!FTransparent) c->GetBrush()->SetColor(GetColor());
    HDC dc = c->GetHandle();
    SetBkColor(dc, ColorToRGB(GetColor()));
    SetBkMode(dc, FTransparent ? TRANSPARENT : OPAQUE);
    DrawTextA(dc, text.c_str(), int(text.size()), &t, DT_SINGLELINE);
    // The caption is drawn first and then cut out of the clip region with a pixel to spare on each
    // side, so neither the background fill nor the frame below can cover it.
    ExcludeClipRect(dc, t.left - 1, t.top, t.right + 1, t.bottom);
  }
  c->GetBrush()->SetStyle(bsSolid);
  if (!FTransparent) {
    c->GetBrush()->SetColor(GetColor());
    c->FillRect(RECT{0, 0, GetWidth(), GetHeight()});
  }
  // The top line runs through the middle of the caption: a text height of 13 puts it at 13 / 2 - 1
  // = 5.
  RECT r{0, h / 2 - 1, GetWidth(), GetHeight()};
  // The etched look is two frames a pixel apart, the highlight first and the shadow over it, up
  // and to the left.
  if (GetCtl3D()) {
    ++r.left;
    ++r.top;
    c->GetBrush()->SetColor(clBtnHighlight);
    c->FrameRect(r);
    OffsetRect(&r, -1, -1);
    c->GetBrush()->SetColor(clBtnShadow);
  } else {
    c->GetBrush()->SetColor(clWindowFrame);
  }
  c->FrameRect(r);
}

void TPGPanel::Invalidate() {
  TPGTransparentWinControl<TPanel>::Invalidate();
  // Walks a copy of the list, so a child list that changes during the calls does not upset the
  // loop.
  for (TControl* child : std::vector<TControl*>(FControls))
    if (IsTransparentPGControl(child)) child->Invalidate();
}

void TPGPanel::Paint() {
  if (FTransparent) {
    TCanvas* c = GetCanvas();
    c->GetBrush()->SetStyle(bsClear);
    c->SetFont(GetFont());
    RECT r = GetClientRect();
    const int h = c->TextHeight("W");
    // Centres one line of text by hand: a client height of 41 and a text height of 13 give top 14
    // and bottom 27.
    r.top = (r.top + r.bottom - h) / 2;
    r.bottom = r.top + h;
    const UINT align = GetAlignment() == taLeftJustify ? DT_LEFT : GetAlignment() == taRightJustify ? DT_RIGHT : DT_CENTER;
    const std::string text = GetText();
    HDC dc = c->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text.c_str(), int(text.size()), &r, align | DT_VCENTER | DT_EXPANDTABS);
    // The panel's own painting then reaches its bevels only, not the picture inside them.
    RECT inner = GetClientRect();
    // Each bevel present takes its width off every side, then the border: two bevels of 1 and a
    // border of 2 inset the area by 4.
    if (GetBevelInner() != bvNone) InflateRect(&inner, -GetBevelWidth(), -GetBevelWidth());
    if (GetBevelOuter() != bvNone) InflateRect(&inner, -GetBevelWidth(), -GetBevelWidth());
    InflateRect(&inner, -GetBorderWidth(), -GetBorderWidth());
    // Has to follow the DrawTextA above, since the caption lies inside the area excluded here.
    ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
  }
  TPanel::Paint();
}
