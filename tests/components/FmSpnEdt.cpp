// gui-test
// The framed spin edit: value text in the locale's decimals, bounds, keys, wheel, typing rules,
// the veto of OnChanging, the rapid-fire buttons' timing, the layout and the drawn frame.
#include "components/FmSpnEdt.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <vector>

#include "framework/Forms.h"
#include "framework/Locale.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

// EXPECT_EQ on RECT needs this operator. It stands in the global namespace, where RECT lives,
// because the lookup from inside the test library would not find it in the unnamed namespace
// below.
inline bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

namespace {

using testsupport::PumpFor;

// Shows a real form with the spin edit focused. Form must stay the first member, as the
// initialisers of the other two use it. It owns both controls, so deleting it frees them.
struct SpinForm {
  TForm* Form = new TForm(nullptr);
  TFmSpinEdit* Spin = new TFmSpinEdit(Form);
  // A second control that can take the focus, for the test that leaves the edit.
  TButton* Other = new TButton(Form);
  SpinForm() {
    Form->SetBounds(60, 60, 300, 160);
    Spin->SetParent(Form);
    Spin->SetBounds(10, 10, 90, 24);
    Other->SetParent(Form);
    Other->SetBounds(10, 60, 75, 25);
    Form->AfterConstruction();
    Form->Show();
    Spin->SetFocus();
    PumpFor(50);
  }
  ~SpinForm() { delete Form; }
  // SendMessage returns after the key has been handled, so a test can read the new value at once.
  void Key(WORD K) { SendMessageA(Spin->GetHandle(), WM_KEYDOWN, K, 1); }
  // Going through uint8_t keeps characters from 0x80 up from being sign-extended into a huge
  // WPARAM.
  void Char(char C) { SendMessageA(Spin->GetHandle(), WM_CHAR, WPARAM(uint8_t(C)), 1); }
};

// Saved is initialised before the constructor body runs, so it holds the old separator. The
// destructor puts it back even when an assertion ends the test early.
struct SeparatorScope {
  char Saved = GetDecimalSeparator();
  explicit SeparatorScope(char C) { SetDecimalSeparator(C); }
  ~SeparatorScope() { SetDecimalSeparator(Saved); }
};

}  // namespace

TEST(FmSpinEdit, DecimalsUseTheLocaleSeparatorAndIntegersRoundHalfToEven) {
  SeparatorScope comma(',');
  SpinForm f;
  f.Spin->SetIntegersOnly(false);
  f.Spin->SetDecimals(1);
  f.Spin->SetValue(2.5);
  EXPECT_EQ("2,5", f.Spin->GetText());
  EXPECT_EQ(2.5, f.Spin->GetValue());
  // 2.5 lies halfway and goes to the even neighbour 2; rounding half up would give 3.
  EXPECT_EQ(2, f.Spin->AsInteger());
  // The switch rewrites the text at once and also resets the number of decimals from 1 to 0.
  f.Spin->SetIntegersOnly(true);
  EXPECT_EQ("2", f.Spin->GetText());
  EXPECT_EQ(0, f.Spin->GetDecimals());
  // Empty or unreadable text counts as 0 and raises no error.
  f.Spin->SetText("");
  EXPECT_EQ(0, f.Spin->GetValue());
  f.Spin->SetText("nonsense");
  EXPECT_EQ(0, f.Spin->GetValue());
}

TEST(FmSpinEdit, RangeRules) {
  SpinForm f;
  // The starting range is 0 to 100, so 250 is cut to 100.
  f.Spin->SetValue(250);
  EXPECT_EQ(100, f.Spin->GetValue());
  f.Spin->SetMax(0);  // below Min 0: Min follows, so 0..0 and no limit
  f.Spin->SetValue(-42);
  EXPECT_EQ(-42, f.Spin->GetValue());
  // Makes the range 0..0 count as a real limit, and applies it at once to the value already there:
  // -42 becomes 0.
  f.Spin->SetCheckRange(true);
  EXPECT_EQ(0, f.Spin->GetValue());
  f.Spin->SetMin(10);  // above Max: Max follows
  EXPECT_EQ(10, f.Spin->GetMax());
  EXPECT_EQ(10, f.Spin->GetValue());
}

TEST(FmSpinEdit, KeysWheelAndTheChangingVeto) {
  SpinForm f;
  f.Spin->SetValue(50);
  std::vector<TSpinButtonKind> clicks;
  f.Spin->OnButtonClick = [&](TObject*, TSpinButtonKind B) { clicks.push_back(B); };
  // An arrow key steps by 1 and a page key by 10: 50, 51, 61, then 51 and 50 on the way back.
  f.Key(VK_UP);
  f.Key(VK_PRIOR);
  EXPECT_EQ(61, f.Spin->GetValue());
  f.Key(VK_NEXT);
  f.Key(VK_DOWN);
  EXPECT_EQ(50, f.Spin->GetValue());
  // Keys report the same button events as the mouse would, one for each key press.
  EXPECT_EQ((std::vector<TSpinButtonKind>{sbUpRight, sbUpRight, sbDownLeft, sbDownLeft}), clicks);
  SendMessageA(f.Spin->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(51, f.Spin->GetValue());
  // Ctrl makes a wheel notch a page step, so one notch down takes 51 to 41.
  SendMessageA(f.Spin->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WORD(-WHEEL_DELTA)), 0);
  EXPECT_EQ(41, f.Spin->GetValue());
  // The veto must hold for keys sent to the edit and for keys sent to the button window, so both
  // are tried and the value stays 41.
  f.Spin->OnChanging = [](TObject*, bool& Allow) { Allow = false; };
  f.Key(VK_UP);
  SendMessageA(f.Spin->GetButtons()->GetHandle(), WM_KEYDOWN, VK_UP, 1);
  EXPECT_EQ(41, f.Spin->GetValue());
}

TEST(FmSpinEdit, TypingNeedsAllowKeyEditAndEnterIsAlwaysRefused) {
  // The cases depend on the separator: with '.', a comma is refused even when decimals are
  // allowed.
  SeparatorScope dot('.');
  SpinForm f;
  struct Case {
    char Key;
    bool AllowKeyEdit, IntegersOnly, Valid;
  };
  for (const Case& c : std::vector<Case>{{'5', false, true, false}, {'5', true, true, true},
                                         {'.', true, true, false}, {'.', true, false, true},
                                         {',', true, false, false}, {'\r', true, true, false},
                                         {'\r', false, true, false}, {VK_BACK, false, true, false},
                                         {VK_BACK, true, true, true}, {'x', true, false, false}}) {
    f.Spin->SetAllowKeyEdit(c.AllowKeyEdit);
    f.Spin->SetIntegersOnly(c.IntegersOnly);
    EXPECT_EQ(c.Valid, f.Spin->IsValidChar(c.Key)) << int(c.Key) << c.AllowKeyEdit;
  }
  f.Spin->SetIntegersOnly(true);
  f.Spin->SetAllowKeyEdit(false);
  f.Spin->SetValue(7);
  // AllowKeyEdit governs typing only: the '3' is dropped, yet the arrow key still takes 7 to 8.
  f.Char('3');
  EXPECT_EQ("7", f.Spin->GetText());
  f.Key(VK_UP);
  EXPECT_EQ("8", f.Spin->GetText());
}

TEST(FmSpinEdit, LeavingRepairsTheText) {
  SpinForm f;
  f.Spin->SetText("abc");
  // Losing the focus is what triggers the repair: unreadable text becomes 0, and 900 is cut to the
  // upper bound of 100.
  f.Other->SetFocus();
  PumpFor(50);
  EXPECT_EQ("0", f.Spin->GetText());
  f.Spin->SetFocus();
  f.Spin->SetText("900");
  f.Other->SetFocus();
  PumpFor(50);
  EXPECT_EQ("100", f.Spin->GetText());
}

TEST(FmSpinEdit, HeldButtonRepeatsAndAnyReleaseStopsIt) {
  SpinForm f;
  TFmSpinButtons* b = f.Spin->GetButtons();
  const HWND w = b->GetHandle();
  // The point (3,3) is in the upper half, so it presses the up button.
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  EXPECT_EQ(TButtonState::bsDown, b->GetUpRightButton()->GetState());
  PumpFor(250);
  EXPECT_EQ(0, f.Spin->GetValue());  // nothing before the initial delay
  // In theory the repeats fall at 400, 500 and so on up to 1000 ms, seven in all; the bounds of 3
  // and 8 leave room for late timers.
  PumpFor(750);
  // About a second held: the first repeat near 400 ms, then every 100 ms (timers are coarse).
  EXPECT_GE(f.Spin->GetValue(), 3);
  EXPECT_LE(f.Spin->GetValue(), 8);
  // Released far outside: the button comes up, the repeat ends and no click is added.
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
  EXPECT_EQ(TButtonState::bsUp, b->GetUpRightButton()->GetState());
  EXPECT_FALSE(b->GetUpRightButton()->GetRepeating());
  const double v = f.Spin->GetValue();
  // Three repeat intervals, enough for a timer still running to change the value.
  PumpFor(300);
  EXPECT_EQ(v, f.Spin->GetValue());
  // A short click on the lower button steps down once, on release.
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, b->GetHeight() - 3));
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(3, b->GetHeight() - 3));
  // The value is at least 3 here, so the step down cannot be hidden by the lower bound 0.
  EXPECT_EQ(v - 1, f.Spin->GetValue());
}

TEST(FmSpinEdit, ButtonsSitAtTheRightEdgeSplitInTwo) {
  SpinForm f;
  TFmSpinButtons* b = f.Spin->GetButtons();
  EXPECT_EQ(17, b->GetWidth());
  EXPECT_EQ(f.Spin->GetHeight() - 3, b->GetHeight());
  EXPECT_EQ(f.Spin->GetWidth() - 4 - 17, b->GetLeft());
  // For an edit 90 wide and 24 high, the button strip is 21 high and starts at 69. The split is at
  // 21 / 2 = 10, giving rows 0 to 10 and 10 to 20; the last pixel row belongs to neither button.
  const int h = b->GetHeight();
  EXPECT_EQ((RECT{0, 0, 17, h / 2}), b->GetUpRightButton()->GetBoundsRect());
  EXPECT_EQ((RECT{0, h / 2, 17, h - 1}), b->GetDownLeftButton()->GetBoundsRect());
  // Side by side the strip doubles to 34 pixels, and the up button is the right one.
  f.Spin->SetOrientation(orHorizontal);
  EXPECT_EQ(34, b->GetWidth());
  EXPECT_EQ((RECT{17, 0, 34, h - 1}), b->GetUpRightButton()->GetBoundsRect());
  EXPECT_EQ((RECT{0, 0, 17, h - 1}), b->GetDownLeftButton()->GetBoundsRect());
}

TEST(FmSpinEdit, VisibleFrameIsDrawnInTheBorder) {
  SpinForm f;
  f.Spin->SetFrameColor(clRed);
  f.Spin->SetFrameVisible(true);
  f.Spin->SetColor(clWhite);
  PumpFor(100);
  f.Spin->RepaintFrame();
  // The window DC starts at the corner of the whole window, border included. A client DC could not
  // reach the frame at column 0 and row 0.
  HDC dc = GetWindowDC(f.Spin->GetHandle());
  EXPECT_EQ(ColorToRGB(clRed), GetPixel(dc, 0, 8));
  EXPECT_EQ(ColorToRGB(clRed), GetPixel(dc, 20, 0));
  EXPECT_EQ(ColorToRGB(clWhite), GetPixel(dc, 1, 8));  // the old 3D border wiped
  ReleaseDC(f.Spin->GetHandle(), dc);
}
