/*
 * Builds a numeric edit with two spin buttons inside it. A press or a timer tick clicks a button,
 * TFmSpinButtons::ButtonClicked moves the focus and raises its event, and the edit's handler ends
 * in Step, where the arrow keys, the page keys and the wheel arrive too. The edit's text is the
 * only store of the value: GetValue parses and clamps it, SetValue clamps and formats it. Layout
 * alone places the buttons and the text area, so whatever changes size, font, focus, frame or
 * button width has to call it.
 */
#include "components/FmSpnEdt.h"

#include <algorithm>
#include <cmath>

#include "framework/Locale.h"
#include "framework/TypInfo.h"

namespace {

// The values index the four-entry glyph cache below, so they must stay 0 to 3.
enum TArrow { arUp, arDown, arLeft, arRight };

// The unit's arrow glyphs, two images each (normal, disabled) on a key colour, made once.
TBitmap* ArrowGlyph(TArrow Kind) {
  // The cache owns the bitmaps until the program ends; callers get a borrowed pointer and must not
  // delete it.
  static std::unique_ptr<TBitmap> glyphs[4];
  std::unique_ptr<TBitmap>& g = glyphs[Kind];
  if (g) return g.get();
  g = std::make_unique<TBitmap>();
  g->SetPixelFormat(pf24bit);
  // Two cells of 9 by 9 pixels: x 0 to 8 holds the normal image, x 9 to 17 the disabled one.
  g->SetSize(2 * 9, 9);
  TCanvas* c = g->GetCanvas();
  c->GetBrush()->SetColor(clFuchsia);
  c->FillRect(RECT{0, 0, 18, 9});
  auto draw = [&](int Ox, int Oy, TColor Col) {
    c->GetPen()->SetColor(Col);
    for (int r = 0; r < 4; ++r) {
      // LineTo leaves out its end point, so row r is 2r + 1 pixels long: r = 0 gives 4 to 5, one
      // pixel, and r = 3 gives 1 to 8, seven pixels.
      const int a = 4 - r, b = 4 + r + 1;  // a row of the triangle, tip first
      switch (Kind) {
        case arUp: c->MoveTo(Ox + a, Oy + 2 + r); c->LineTo(Ox + b, Oy + 2 + r); break;
        case arDown: c->MoveTo(Ox + a, Oy + 6 - r); c->LineTo(Ox + b, Oy + 6 - r); break;
        case arLeft: c->MoveTo(Ox + 2 + r, Oy + a); c->LineTo(Ox + 2 + r, Oy + b); break;
        case arRight: c->MoveTo(Ox + 6 - r, Oy + a); c->LineTo(Ox + 6 - r, Oy + b); break;
      }
    }
  };
  draw(0, 0, clBtnText);
  // The highlight goes first, one pixel right of and below the grey arrow, which then covers all
  // but its edge. In the other order the highlight would hide the grey.
  draw(10, 1, clBtnHighlight);
  draw(9, 0, clGrayText);
  return g.get();
}

}  // namespace

// ---- TFmRapidFireButton ----

TFmRapidFireButton::TFmRapidFireButton(TComponent* AOwner) : TSpeedButton(AOwner) {}

TFmRapidFireButton::~TFmRapidFireButton() = default;

void TFmRapidFireButton::SetShowFocus(bool Value) {
  if (FShowFocus == Value) return;
  FShowFocus = Value;
  Invalidate();
}

// The inherited call comes first, so the button has handled the press before the timer starts.
// Other mouse buttons, a disabled button or a switched-off repeat give no timer.
void TFmRapidFireButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TSpeedButton::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !FRepeat || !FEnabled) return;
  if (!FTimer) {
    // The timer has no component owner; the unique_ptr alone frees it, together with the button
    // that the handler captures.
    FTimer = std::make_unique<TTimer>(nullptr);
    FTimer->OnTimer = [this](TObject*) { TimerExpired(); };
  }
  // An earlier hold leaves the interval at FDelay. Stopping, setting and starting again makes each
  // press wait the full FInitialDelay.
  FTimer->SetEnabled(false);
  FTimer->SetInterval(FInitialDelay);
  FTimer->SetEnabled(true);
}

// Each tick sets the repeat interval, so with the defaults the first click comes 400 ms after the
// press and the next ones 100 ms apart.
void TFmRapidFireButton::TimerExpired() {
  FTimer->SetInterval(FDelay);
  // Such a tick is skipped but the timer runs on, so the clicks resume once the button is down and
  // captured again.
  if (GetState() != TButtonState::bsDown || !GetMouseCapture()) return;
  try {
    Click();
  } catch (...) {
    // Without this a failing click handler would be called again, and fail again, at each tick
    // while the button is held.
    FTimer->SetEnabled(false);
    throw;
  }
}

// Any release ends the repeat, wherever the mouse is.
void TFmRapidFireButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Stopped before the inherited call, so that no tick can come in if code run from there pumps
  // messages.
  if (FTimer) FTimer->SetEnabled(false);
  TSpeedButton::MouseUp(Button, Shift, X, Y);
}

void TFmRapidFireButton::Paint() {
  TSpeedButton::Paint();
  if (!FShowFocus) return;
  RECT r{3, 3, FWidth - 3, FHeight - 3};
  // The focus rectangle moves by one pixel while the button is down.
  if (GetState() == TButtonState::bsDown) OffsetRect(&r, 1, 1);
  GetCanvas()->DrawFocusRect(r);
}

// ---- TFmSpinButtons ----

TFmSpinButtons::TFmSpinButtons(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle.Exclude(csAcceptsControls).Exclude(csSetCaption);
  SetTabStop(true);
  FUpRight = new TFmRapidFireButton(this);
  FUpRight->SetParent(this);
  FUpRight->OnClick = [this](TObject*) { ButtonClicked(FUpRight); };
  FDownLeft = new TFmRapidFireButton(this);
  FDownLeft->SetParent(this);
  FDownLeft->OnClick = [this](TObject*) { ButtonClicked(FDownLeft); };
  // Has to be set here: SetFocusedButton, KeyDown and WndProc use FFocused without a null test.
  FFocused = FUpRight;
  ApplyGlyphs();
  // Comes last because it runs ArrangeButtons, which places both buttons.
  SetBounds(0, 0, 17, 25);
}

// A non-empty image of the caller wins over the arrow. The glyph count is set just for the arrows,
// whose bitmaps hold two images.
void TFmSpinButtons::ApplyGlyphs() {
  const bool ud = FDirection == sdUpDown;
  if (FOwnUp && !FOwnUp->GetEmpty()) {
    FUpRight->SetGlyph(FOwnUp.get());
  } else {
    FUpRight->SetGlyph(ArrowGlyph(ud ? arUp : arRight));
    FUpRight->SetNumGlyphs(2);
  }
  if (FOwnDown && !FOwnDown->GetEmpty()) {
    FDownLeft->SetGlyph(FOwnDown.get());
  } else {
    FDownLeft->SetGlyph(ArrowGlyph(ud ? arDown : arLeft));
    FDownLeft->SetNumGlyphs(2);
  }
}

// Changes the arrow images only; the placing of the buttons and the keys they answer to stay the
// same.
void TFmSpinButtons::SetDirection(TSpinDirection Value) {
  if (FDirection == Value) return;
  FDirection = Value;
  ApplyGlyphs();
}

void TFmSpinButtons::SetOrientation(TOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  // Keeps the width of a single button: 17 for a stacked pair becomes 34 side by side, and 34
  // becomes 17 again. FOrientation is already the new one, since SetBounds takes its minimum width
  // from it.
  SetBounds(FLeft, FTop, Value == orVertical ? FWidth / 2 : FWidth * 2, FHeight);
  ArrangeButtons();
}

void TFmSpinButtons::SetFlat(bool Value) {
  FUpRight->SetFlat(Value);
  FDownLeft->SetFlat(Value);
}

// Keeps a copy of the image. Assigning an empty bitmap brings the arrow back.
void TFmSpinButtons::SetGlyphUpRight(TBitmap* Value) {
  if (!FOwnUp) FOwnUp = std::make_unique<TBitmap>();
  FOwnUp->Assign(Value);
  ApplyGlyphs();
}

void TFmSpinButtons::SetGlyphDownLeft(TBitmap* Value) {
  if (!FOwnDown) FOwnDown = std::make_unique<TBitmap>();
  FOwnDown->Assign(Value);
  ApplyGlyphs();
}

void TFmSpinButtons::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // At least 6 pixels for each button, hence 12 when they stand side by side.
  AWidth = std::max(AWidth, FOrientation == orVertical ? 6 : 12);
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  ArrangeButtons();
}

void TFmSpinButtons::ArrangeButtons() {
  if (!FUpRight || !FDownLeft) return;
  const int w = FWidth, h = FHeight;
  if (FOrientation == orVertical) {
    FUpRight->SetBounds(0, 0, w, h / 2);
    // The lowest row stays free. At height 25 the upper button gets 12 rows and this one 25 - 12 -
    // 1 = 12; at height 24 they get 12 and 11.
    FDownLeft->SetBounds(0, h / 2, w, h - h / 2 - 1);
  } else {
    // With an odd width the right button takes the extra column: 35 is split into 17 and 18.
    FUpRight->SetBounds(w / 2, 0, w - w / 2, h - 1);
    FDownLeft->SetBounds(0, 0, w / 2, h - 1);
  }
}

void TFmSpinButtons::SetFocusedButton(TFmRapidFireButton* Button) {
  if (FFocused == Button) return;
  FFocused->SetShowFocus(false);
  FFocused = Button;
  // GetFocus can return null, which would equal the handle of a control that has no window yet, so
  // HandleAllocated is tested first.
  FFocused->SetShowFocus(HandleAllocated() && GetFocus() == FHandle);
}

// Marks the button, then moves the focus, then raises the event, so a handler runs with the focus
// already in place. The pair takes the focus itself only when FFocusControl is absent or cannot
// take it.
void TFmSpinButtons::ButtonClicked(TFmRapidFireButton* Button) {
  SetFocusedButton(Button);
  if (FFocusControl && FFocusControl->CanFocus()) {
    if (!FFocusControl->Focused()) FFocusControl->SetFocus();
  } else if (CanFocus() && !Focused()) {
    SetFocus();
  }
  if (Button == FUpRight) {
    if (OnUpRightClick) OnUpRightClick(this);
  } else if (OnDownLeftClick) {
    OnDownLeftClick(this);
  }
}

// Space clicks the button used last; Up and Down click their buttons whatever the direction. Key
// is left as it is, so the inherited handling still sees it.
void TFmSpinButtons::KeyDown(WORD& Key, TShiftState Shift) {
  switch (Key) {
    case VK_SPACE: FFocused->Click(); break;
    case VK_UP: FUpRight->Click(); break;
    case VK_DOWN: FDownLeft->Click(); break;
    default: break;
  }
  TWinControl::KeyDown(Key, Shift);
}

void TFmSpinButtons::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // Keeps dialog navigation from using the arrow keys to move the focus, so that they reach
      // KeyDown.
      Message.Result = DLGC_WANTARROWS;
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      FFocused->SetShowFocus(Message.Msg == WM_SETFOCUS);
      break;
    case WM_SIZE:
      // The inherited handler runs first, so that the width tested next is the new one. A resize
      // that did not come through SetBounds gets its minimum width here.
      TWinControl::WndProc(Message);
      if (FWidth < (FOrientation == orVertical ? 6 : 12)) SetBounds(FLeft, FTop, FWidth, FHeight);
      ArrangeButtons();
      return;
    default: break;
  }
  TWinControl::WndProc(Message);
}

// ---- TFmSpinEdit ----

TFmSpinEdit::TFmSpinEdit(TComponent* AOwner) : TFmCustomEdit(AOwner) {
  FButtons = new TFmSpinButtons(this);
  FButtons->SetParent(this);
  // Tab stops at the edit alone, and a click on a button sends the focus to the edit, not to the
  // pair.
  FButtons->SetTabStop(false);
  FButtons->SetFocusControl(this);
  FButtons->OnUpRightClick = [this](TObject*) { IncValue(FIncrement); };
  FButtons->OnDownLeftClick = [this](TObject*) { DecValue(FIncrement); };
  SetAlignment(taRightJustify);
  SetWidth(47);
  SetText("0");
}

TFmSpinEdit::~TFmSpinEdit() = default;

void TFmSpinEdit::CreateParams(TCreateParams& Params) {
  TFmCustomEdit::CreateParams(Params);
  // EM_SETRECTNP, used by Layout, works only on multiline edits. WS_CLIPCHILDREN keeps the edit
  // from painting over the buttons.
  Params.Style |= ES_MULTILINE | WS_CLIPCHILDREN;
}

void TFmSpinEdit::CreateWnd() {
  TFmCustomEdit::CreateWnd();
  // Margins and text rectangle belong to the window, so a newly made window needs them set again.
  Layout();
}

double TFmSpinEdit::Clamp(double Value) const {
  // Equal bounds mean no limit: with Min and Max both 0, 250 stays 250, but CheckRange makes it 0.
  if (FMin == FMax && !FCheckRange) return Value;
  return std::clamp(Value, FMin, std::max(FMin, FMax));
}

// Reads without writing back: with Max 100, a typed 250 gives 100 here while the text still shows
// 250 until DoExit.
double TFmSpinEdit::GetValue() {
  std::string text = GetText();
  if (Trim(text).empty()) text = FloatToStrFixed(FMin, FDecimals);
  double v = FMin;
  if (!TryLocaleStrToFloat(text, v) || !std::isfinite(v)) v = FMin;
  return Clamp(v);
}

void TFmSpinEdit::SetValue(double Value) {
  // No comparison with NaN is true, so Clamp could not bring it into range.
  if (!std::isfinite(Value)) Value = FMin;
  SetText(FloatToStrFixed(Clamp(Value), FDecimals));
}

void TFmSpinEdit::SetMin(double Value) {
  if (FMin == Value) return;
  FMin = Value;
  // Keeps Min at or below Max. Setting Min to 150 while Max is 100 makes both 150, which Clamp
  // takes as no limit unless CheckRange is on.
  if (FMin > FMax) FMax = FMin;
  SetValue(GetValue());
}

void TFmSpinEdit::SetMax(double Value) {
  if (FMax == Value) return;
  FMax = Value;
  if (FMax < FMin) FMin = FMax;
  SetValue(GetValue());
}

void TFmSpinEdit::SetDecimals(uint8_t Value) {
  Value = std::min<uint8_t>(Value, 18);
  if (FDecimals == Value) return;
  // The value is read in the old format before it is written in the new one. Digits dropped by a
  // smaller count are gone, since only the text keeps the value.
  const double v = GetValue();
  FDecimals = Value;
  SetValue(v);
}

// Switching it on also sets Decimals to 0 and rounds the value, 2.5 to 2 and 3.5 to 4. Switching
// it off does not bring the old Decimals back.
void TFmSpinEdit::SetIntegersOnly(bool Value) {
  FIntegersOnly = Value;
  if (!Value) return;
  const double v = GetValue();
  FDecimals = 0;
  SetValue(std::nearbyint(v));  // the default rounding mode: halves to even
}

void TFmSpinEdit::SetCheckRange(bool Value) {
  if (FCheckRange == Value) return;
  FCheckRange = Value;
  SetValue(GetValue());
}

void TFmSpinEdit::SetButtonWidth(int Value) {
  if (FButtonWidth == Value || Value < 1) return;
  FButtonWidth = Value;
  Layout();
}

void TFmSpinEdit::SetOrientation(TOrientation Value) {
  FButtons->SetOrientation(Value);
  Layout();
}

void TFmSpinEdit::SetFrameVisible(bool Value) {
  TFmCustomEdit::SetFrameVisible(Value);
  Layout();
}

int TFmSpinEdit::AsInteger() { return int(std::nearbyint(GetValue())); }

bool TFmSpinEdit::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TFmSpinEdit::ButtonClick(TSpinButtonKind Button) {
  if (OnButtonClick) OnButtonClick(this, Button);
}

// The one path for user steps. Read-only beeps, a veto by OnChanging is silent, and OnButtonClick
// comes last, so its handler sees the new value. It also comes when the limit held the value: 98
// plus 10 with Max 100 gives 100, and a further step still reports.
void TFmSpinEdit::Step(double Delta, TSpinButtonKind Button) {
  if (GetReadOnly()) {
    MessageBeep(0);
    return;
  }
  if (!CanChange()) return;
  SetValue(GetValue() + Delta);
  ButtonClick(Button);
}

void TFmSpinEdit::IncValue(double Delta) { Step(Delta, sbUpRight); }
void TFmSpinEdit::DecValue(double Delta) { Step(-Delta, sbDownLeft); }

bool TFmSpinEdit::IsValidChar(char Key) {
  const uint8_t k = uint8_t(Key);
  // Enter is refused because a multiline edit would insert a line break. Position is not checked:
  // "1-2" can be typed and then reads as no number.
  bool ok = Key == '+' || Key == '-' || (Key >= '0' && Key <= '9') ||
            (!FIntegersOnly && Key == GetDecimalSeparator()) || (k < 32 && Key != '\r');
  // Backspace is a control character, so it is named separately; others such as Ctrl+C still pass
  // when key editing is off.
  if (!FAllowKeyEdit && (Key == VK_BACK || k >= 32)) ok = false;
  return ok;
}

void TFmSpinEdit::KeyDown(WORD& Key, TShiftState Shift) {
  switch (Key) {
    case VK_PRIOR: IncValue(FPageSize); Key = 0; break;
    case VK_NEXT: DecValue(FPageSize); Key = 0; break;
    case VK_UP: IncValue(FIncrement); Key = 0; break;
    case VK_DOWN: DecValue(FIncrement); Key = 0; break;
    // Delete produces no character message, so IsValidChar never sees it and it is blocked here.
    case VK_DELETE:
      if (!FAllowKeyEdit) {
        MessageBeep(0);
        Key = 0;
      }
      break;
    default: break;
  }
  if (Key) TFmCustomEdit::KeyDown(Key, Shift);
}

void TFmSpinEdit::KeyPress(char& Key) {
  if (!IsValidChar(Key)) {
    Key = 0;
    MessageBeep(0);
    return;
  }
  TFmCustomEdit::KeyPress(Key);
}

void TFmSpinEdit::DoEnter() {
  TFmCustomEdit::DoEnter();
  Layout();
}

void TFmSpinEdit::DoExit() {
  double v = 0;
  const bool parsed = TryLocaleStrToFloat(GetText(), v) && std::isfinite(v);
  if (!parsed) v = FMin;
  // Text that is a number in range stays as typed. With Max 100, "250" becomes 100, and "abc"
  // becomes Min.
  if (!parsed || Clamp(v) != v) SetValue(v);
  TFmCustomEdit::DoExit();
  Layout();
}

RECT TFmSpinEdit::GetEditRect() {
  RECT r = TFmCustomEdit::GetEditRect();
  // Leaves a gap of 2 pixels before the buttons; the max keeps the rectangle from turning inside
  // out in a very narrow edit.
  r.right = std::max(r.left, r.right - FButtons->GetWidth() - 2);
  return r;
}

void TFmSpinEdit::Layout() {
  // Setting the height below sends WM_SIZE, which calls Layout again; the flag ends that inner
  // call.
  if (FLayingOut || !FButtons) return;
  FLayingOut = true;
  const int minH = FontTextHeight(GetFont());
  if (FHeight < minH) SetHeight(minH);
  const int bw = FButtonWidth * (FButtons->GetOrientation() == orHorizontal ? 2 : 1);
  const int bh = std::max(FHeight - 3, 1);
  // Child positions count from inside the border, while FWidth includes it. At width 47 with one
  // 17-pixel column the pair starts at 26 with a border and at 29 without.
  if (GetFrameVisible() || (GetCtl3D() && NewStyleControls))
    FButtons->SetBounds(FWidth - 4 - bw, 0, bw, bh);
  else
    FButtons->SetBounds(FWidth - 1 - bw, 1, bw, bh);
  if (HandleAllocated()) {
    // The margin depends on the focus, which is why DoEnter and DoExit call Layout: right-aligned
    // text gets 17 + 2 = 19 by default while unfocused and 0 while focused.
    const bool margin = !Focused() && GetAlignment() != taLeftJustify;
    SendMessageA(FHandle, EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(margin ? bw + 2 : 0, 0));
    RECT r = GetEditRect();
    SendMessageA(FHandle, EM_SETRECTNP, 0, LPARAM(&r));
  }
  FLayingOut = false;
}

void TFmSpinEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      TFmCustomEdit::WndProc(Message);
      Layout();
      return;
    case WM_MOUSEWHEEL: {
      const double step = (GET_KEYSTATE_WPARAM(Message.WParam) & MK_CONTROL) ? FPageSize : FIncrement;
      // The wheel movement is a signed 16-bit number; without the cast, -120 would read as 65416
      // and count up. A message makes one step, however large the movement.
      if (short(HIWORD(Message.WParam)) > 0) IncValue(step);
      else DecValue(step);
      Message.Result = 0;
      return;
    }
    // Cut and paste do not pass through KeyPress, so the edit permission is tested here. Pasted
    // text is not filtered; GetValue and DoExit deal with text that is no number.
    case WM_CUT:
    case WM_PASTE:
      if (FAllowKeyEdit && !GetReadOnly()) TFmCustomEdit::WndProc(Message);
      return;
    case CM_ENABLEDCHANGED:
      // Each button has its own enabled flag, which its MouseDown tests, so disabling the pair
      // alone is not enough.
      FButtons->SetEnabled(GetEnabled());
      FButtons->GetUpRightButton()->SetEnabled(GetEnabled());
      FButtons->GetDownLeftButton()->SetEnabled(GetEnabled());
      break;
    case CM_FONTCHANGED:
      TFmCustomEdit::WndProc(Message);
      Layout();
      return;
    default: break;
  }
  TFmCustomEdit::WndProc(Message);
}

namespace {
// These strings are the names by which the properties are found at run time, for example by the
// bindings of TIniOut, so a renamed entry no longer matches stored binding lines.
const TPublish<TFmSpinEdit> PublishFmSpinEdit =
    TPublish<TFmSpinEdit>("TFmSpinEdit", "TFmCustomEdit")
        .Ord("AllowKeyEdit", &TypeInfoBoolean, &TFmSpinEdit::GetAllowKeyEdit, &TFmSpinEdit::SetAllowKeyEdit)
        .Ord("ButtonWidth", &TypeInfoInteger, &TFmSpinEdit::GetButtonWidth, &TFmSpinEdit::SetButtonWidth)
        .Ord("CheckRange", &TypeInfoBoolean, &TFmSpinEdit::GetCheckRange, &TFmSpinEdit::SetCheckRange)
        .Ord("Decimals", &TypeInfoByte, &TFmSpinEdit::GetDecimals, &TFmSpinEdit::SetDecimals)
        .Float("Increment", &TFmSpinEdit::GetIncrement, &TFmSpinEdit::SetIncrement)
        .Ord("IntegersOnly", &TypeInfoBoolean, &TFmSpinEdit::GetIntegersOnly, &TFmSpinEdit::SetIntegersOnly)
        .Float("Max", &TFmSpinEdit::GetMax, &TFmSpinEdit::SetMax)
        .Float("Min", &TFmSpinEdit::GetMin, &TFmSpinEdit::SetMin)
        .Float("PageSize", &TFmSpinEdit::GetPageSize, &TFmSpinEdit::SetPageSize)
        .Float("Value", &TFmSpinEdit::GetValue, &TFmSpinEdit::SetValue);
}  // namespace
