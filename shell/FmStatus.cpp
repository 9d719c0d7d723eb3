/*
 * Draws framed status panes whose text can blink, and pushes a form's frame settings to its
 * controls. Each pane joins one shared list on construction and leaves it on destruction; the
 * list's single timer sends the on and off phases to the panes as messages, and a pane answers by
 * swapping its font colour. The frame controller reaches controls through their published property
 * names, so it needs no knowledge of their classes. Helpers for borders and rotated fonts and the
 * type information for frame styles and sides complete it.
 */
#include "shell/FmStatus.h"

#include <algorithm>

#include "framework/FormsVisual.h"

// ---- blink list -----------------------------------------------------------------------------

namespace {
// Created by the first caller that needs it and destroyed when the last pane leaves. Intervals
// live in the list, so they go back to its defaults once it has been destroyed and created again.
std::unique_ptr<TFmBlinkingControlsList> gBlinkList;

TFmBlinkingControlsList* BlinkListNeeded() {
  if (!gBlinkList) gBlinkList = std::make_unique<TFmBlinkingControlsList>();
  return gBlinkList.get();
}
}  // namespace

// Null while no list exists; unlike BlinkListNeeded, this does not create one.
TFmBlinkingControlsList* FmBlinkList() { return gBlinkList.get(); }

void ReleaseBlinkList() {
  if (gBlinkList && gBlinkList->Count() == 0) gBlinkList.reset();
}

TFmBlinkingControlsList::TFmBlinkingControlsList() : timer_(std::make_unique<TTimer>(nullptr)) {
  timer_->SetInterval(intervalOff_);
  timer_->OnTimer = [this](TObject*) { Tick(); };
  timer_->SetEnabled(true);
}

TFmBlinkingControlsList::~TFmBlinkingControlsList() { timer_->SetEnabled(false); }

void TFmBlinkingControlsList::Add(TFmCustomStatusPane* Pane) {
  if (std::find(panes_.begin(), panes_.end(), Pane) == panes_.end()) panes_.push_back(Pane);
}

void TFmBlinkingControlsList::Remove(TFmCustomStatusPane* Pane) {
  panes_.erase(std::remove(panes_.begin(), panes_.end(), Pane), panes_.end());
}

// The phase flips first, so the interval set next is the length of the phase now starting. From
// state 0 a tick gives state 1, the on interval and a blink message with 1; the following tick
// gives the off interval and 0.
void TFmBlinkingControlsList::Tick() {
  state_ = state_ ? 0 : 1;
  timer_->SetInterval(state_ ? intervalOn_ : intervalOff_);
  // A pane may go away while the others are told: walk a copy and check each is still here.
  const std::vector<TFmCustomStatusPane*> panes = panes_;
  for (TFmCustomStatusPane* p : panes) {
    if (std::find(panes_.begin(), panes_.end(), p) == panes_.end()) continue;
    // Only a pane that answers the query with 1 is told the phase. One that has stopped blinking
    // got its colour back in SetBlinking.
    if (p->Perform(CM_FMBLINKQUERY) == 1) p->Perform(CM_FMBLINK, WPARAM(state_));
  }
}

// ---- status pane ----------------------------------------------------------------------------

TFmCustomStatusPane::TFmCustomStatusPane(TComponent* AOwner) : TGraphicControl(AOwner) {
  TControlStyle st = GetControlStyle();
  // DrawFrame fills the whole client area, so nothing behind the pane has to be painted first.
  st.Include(csOpaque);
  st.Include(csNoDesignVisible);
  SetControlStyle(st);
  SetBounds(GetLeft(), GetTop(), 100, 20);
  SetParentColor(true);
  BlinkListNeeded()->Add(this);
}

TFmCustomStatusPane::~TFmCustomStatusPane() {
  // The list holds plain pointers, so the pane must leave before it is gone, or the next tick
  // would send to it. Removal also has to precede the release, which acts only on an empty list.
  if (gBlinkList) gBlinkList->Remove(this);
  ReleaseBlinkList();
}

void TFmCustomStatusPane::SetAlignment(TAlignment Value) { Store(alignment_, Value); }
void TFmCustomStatusPane::SetBlinkColor(TColor Value) { Store(blinkColor_, Value); }
// A negative width would turn the insets outwards, past the client area, so it counts as 0.
void TFmCustomStatusPane::SetBorderWidth(int Value) { Store(borderWidth_, std::max(0, Value)); }
void TFmCustomStatusPane::SetCaptionOffset(int Value) { Store(captionOffset_, Value); }
void TFmCustomStatusPane::SetFillColor(TColor Value) { Store(fillColor_, Value); }
void TFmCustomStatusPane::SetFlatColor(TColor Value) { Store(flatColor_, Value); }
void TFmCustomStatusPane::SetFrameStyle(TFrameStyle Value) { Store(frameStyle_, Value); }

unsigned TFmCustomStatusPane::GetBlinkIntervalOn() const { return BlinkListNeeded()->GetIntervalOn(); }
unsigned TFmCustomStatusPane::GetBlinkIntervalOff() const { return BlinkListNeeded()->GetIntervalOff(); }
// The intervals belong to the shared list: setting one through a single pane changes the rhythm of
// all of them.
void TFmCustomStatusPane::SetBlinkIntervalOn(unsigned Value) { BlinkListNeeded()->SetIntervalOn(Value); }
void TFmCustomStatusPane::SetBlinkIntervalOff(unsigned Value) { BlinkListNeeded()->SetIntervalOff(Value); }

void TFmCustomStatusPane::SetBlinking(bool Value) {
  if (blinking_ == Value) return;
  blinking_ = Value;
  // Only what a blink changed goes back; a pane that never showed its blink colour keeps its own.
  if (!Value) Blink(false);
}

void TFmCustomStatusPane::SetFontColorQuietly(TColor C) {
  // The flag tells the CM_FONTCHANGED branch that this colour comes from blinking and must not be
  // saved as the pane's own.
  settingColor_ = true;
  GetFont()->SetColor(C);
  settingColor_ = false;
}

void TFmCustomStatusPane::Blink(bool BlinkOn) {
  // A repeated "on" must not save again: with a black font and red blinking, a second save would
  // record red and the off phase would never bring black back.
  if (BlinkOn == blinkShowing_) return;
  if (BlinkOn) {
    savedColor_ = GetFont()->GetColor();
    blinkShowing_ = true;
    SetFontColorQuietly(blinkColor_);
  } else {
    blinkShowing_ = false;
    SetFontColorQuietly(savedColor_);
  }
}

void TFmCustomStatusPane::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_FMBLINKQUERY:
      Message.Result = blinking_ ? 1 : 0;
      return;
    case CM_FMBLINK:
      Blink(Message.WParam != 0);
      Message.Result = 0;
      return;
    case CM_FONTCHANGED:
      // A colour the program sets during the blink phase is the pane's own colour from now on.
      if (blinkShowing_ && !settingColor_ && GetFont()->GetColor() != blinkColor_) {
        // If the program sets blue while red is showing, blue is saved and red returns at once;
        // blue appears with the off phase.
        savedColor_ = GetFont()->GetColor();
        SetFontColorQuietly(blinkColor_);
      }
      break;
    case CM_MOUSEENTER:
      if (OnMouseEnter) OnMouseEnter(this);
      break;
    case CM_MOUSELEAVE:
      if (OnMouseLeave) OnMouseLeave(this);
      break;
  }
  TGraphicControl::WndProc(Message);
}

// The inset is the border width plus the frame's thickness: two pixels by default, one for flat,
// status and popup, zero for none. A raised 100 by 20 pane with border width 1 is inset by 3,
// giving 3, 3, 97, 17.
void TFmCustomStatusPane::GetInnerRect(RECT& Rect) {
  Rect = GetClientRect();
  int in = borderWidth_ + 2;
  if (frameStyle_ == fsFlat || frameStyle_ == fsStatus || frameStyle_ == fsPopup) in = borderWidth_ + 1;
  else if (frameStyle_ == fsNone) in = borderWidth_;
  InflateRect(&Rect, -in, -in);
}

void TFmCustomStatusPane::DrawFrame() {
  TCanvas* c = GetCanvas();
  RECT r = GetClientRect();
  c->GetBrush()->SetColor(GetColor());
  c->GetBrush()->SetStyle(bsSolid);
  c->FillRect(r);
  InflateRect(&r, -borderWidth_, -borderWidth_);
  if (frameStyle_ == fsFlat) PaintSideLines(c, r, flatColor_, AllSides, flatColor_);
  else DrawBorder(c, r, frameStyle_);
}

void TFmCustomStatusPane::DrawCaption(const std::string& Text) {
  if (Text.empty()) return;
  TCanvas* c = GetCanvas();
  RECT inner;
  GetInnerRect(inner);
  c->SetFont(GetFont());
  c->GetBrush()->SetColor(fillColor_);
  c->GetBrush()->SetStyle(bsSolid);
  HDC dc = c->GetHandle();
  // x is the point the DC's text alignment refers to: right edge, centre or left edge of the text.
  // For an inner area from 3 to 97 and offset 0 these are 96, 50 and 4. Centred text ignores the
  // offset.
  int x;
  switch (alignment_) {
    case taRightJustify: SetTextAlign(dc, TA_RIGHT); x = inner.right - captionOffset_ - 1; break;
    case taCenter: SetTextAlign(dc, TA_CENTER); x = inner.left + (inner.right - inner.left) / 2; break;
    default: SetTextAlign(dc, TA_LEFT); x = inner.left + captionOffset_ + 1; break;
  }
  // Measuring a fixed sample with an ascender and a descender keeps the text line at the same
  // height whatever the caption says.
  const int y = inner.top + ((inner.bottom - inner.top) - c->TextHeight("Pp")) / 2;
  if (!GetEnabled()) {
    c->GetFont()->SetColor(clBtnHighlight);
    c->TextRect(inner, x + 1, y + 1, Text);
    c->GetFont()->SetColor(clGrayText);
    // The grey text goes over the highlight copy one pixel down and right; a solid brush would
    // wipe that copy out.
    c->GetBrush()->SetStyle(bsClear);
  }
  c->TextRect(inner, x, y, Text);
  // Alignment is a state of the DC and would shift whatever is drawn on it next.
  SetTextAlign(c->GetHandle(), TA_LEFT);
}

void TFmCustomStatusPane::Paint() {
  // The frame comes first because it fills the whole client area and would cover the caption.
  DrawFrame();
  DrawCaption(GetCaption());
}

// ---- frame controller -----------------------------------------------------------------------

void TFmFrameController::Loaded() {
  TComponent::Loaded();
  // Zero pushes every setting, once the stored values have been read in.
  UpdateControls(0);
}

// The last argument is the setting's number in UpdateControl; the two must stay in step, or a
// change would be pushed under another property's name.
void TFmFrameController::SetColor(TColor Value) { Store(color_, Value, 1); }
void TFmFrameController::SetFlatButtons(bool Value) { Store(flatButtons_, Value, 2); }
void TFmFrameController::SetFrameColor(TColor Value) { Store(frameColor_, Value, 3); }
void TFmFrameController::SetFrameFlatStyle(TFrameStyle Value) { Store(frameFlatStyle_, Value, 5); }
void TFmFrameController::SetFrameFocusStyle(TFrameStyle Value) { Store(frameFocusStyle_, Value, 6); }
void TFmFrameController::SetFrameSides(TSides Value) { Store(frameSides_, Value, 7); }
void TFmFrameController::SetFrameStyle(TFrameStyle Value) { Store(frameStyle_, Value, 8); }
void TFmFrameController::SetFrameVisible(bool Value) { Store(frameVisible_, Value, 9); }

// Turning flat on also overwrites sides and style, and turning it off does not bring the former
// values back. Both are assigned directly, so the push with 4 carries FrameFlat alone.
void TFmFrameController::SetFrameFlat(bool Value) {
  if (frameFlat_ == Value) return;
  if (Value) {
    SetFrameVisible(true);
    frameSides_ = AllSides;
    frameStyle_ = frameFlatStyle_;
  }
  frameFlat_ = Value;
  UpdateControls(4);
}

void TFmFrameController::UpdateControls(int Which) {
  auto* form = dynamic_cast<TCustomForm*>(GetOwner());
  // With an owner that is not a form there is nothing to update. Only controls the form itself
  // owns are visited.
  if (!form) return;
  for (int i = 0; i < form->GetComponentCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(form->GetComponent(i))) UpdateControl(c, Which);
}

void TFmFrameController::UpdateControl(TControl* Control, int Which) {
  const TPropInfo* use = GetPropInfo(Control, "UseFrameController");
  // A control opts in through a readable UseFrameController property that is not zero; others are
  // left alone.
  if (!use || use->Kind() != tkEnumeration || !use->GetOrd || !use->GetOrd(Control)) return;
  auto push = [&](int which, const char* name, TTypeKind kind, int64_t value) {
    if (Which != 0 && Which != which) return;
    const TPropInfo* p = GetPropInfo(Control, name);
    // A property that is absent, of another kind or read-only is skipped silently, so a control
    // takes just the settings it has.
    if (p && p->Kind() == kind && p->SetOrd) p->SetOrd(Control, value);
  };
  push(1, "Color", tkInteger, color_);
  push(2, "FlatButtons", tkEnumeration, flatButtons_);
  push(3, "FrameColor", tkInteger, frameColor_);
  push(4, "FrameFlat", tkEnumeration, frameFlat_);
  push(5, "FrameFlatStyle", tkEnumeration, frameFlatStyle_);
  push(6, "FrameFocusStyle", tkEnumeration, frameFocusStyle_);
  push(7, "FrameSides", tkSet, int64_t(frameSides_.Bits()));
  push(8, "FrameStyle", tkEnumeration, frameStyle_);
  push(9, "FrameVisible", tkEnumeration, frameVisible_);
}

// ---- drawing helpers ------------------------------------------------------------------------

RECT DrawBorder(TCanvas* Canvas, const RECT& Rect, TFrameStyle Style) {
  return PaintFrameByStyle(Canvas, Rect, Style, AllSides);
}

// Angle is in whole degrees and the escapement in tenths, so 90 becomes 900, which reads upwards.
// The caller owns the returned handle and must free it with DeleteObject.
HFONT CreateRotatedFont(TFont* Font, int Angle) {
  LOGFONTA lf{};
  lf.lfHeight = Font->GetHeight();
  lf.lfWidth = 0;
  lf.lfEscapement = Angle * 10;
  lf.lfOrientation = 0;
  const TFontStyles st = Font->GetStyle();
  lf.lfWeight = st.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = st.Contains(fsItalic);
  lf.lfUnderline = st.Contains(fsUnderline);
  lf.lfStrikeOut = st.Contains(fsStrikeOut);
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = Font->GetPitch() == fpVariable ? VARIABLE_PITCH
                        : Font->GetPitch() == fpFixed  ? FIXED_PITCH
                                                       : DEFAULT_PITCH;
  // Cuts a long face name to 31 characters plus the terminating null, the size of the field.
  lstrcpynA(lf.lfFaceName, Font->GetName().c_str(), LF_FACESIZE);
  return CreateFontIndirectA(&lf);
}

// A name's position is its ordinal, so the list must follow the order of the enumeration.
const TTypeInfo TypeInfoFrameStyle =
    EnumTypeInfo("TFrameStyle", {"fsNone", "fsFlat", "fsGroove", "fsBump", "fsLowered",
                                 "fsButtonDown", "fsRaised", "fsButtonUp", "fsStatus", "fsPopup"});
const TTypeInfo TypeInfoSides =
    SetTypeInfo("TSides", EnumTypeInfo("TSide", {"sdLeft", "sdTop", "sdRight", "sdBottom"}));
