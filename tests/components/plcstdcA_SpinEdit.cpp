// gui-test
// The library's spin edit: value text with and without suffix, bounds, keys, wheel, typing
// rules, and the diagonal spin button with its repeat timing.
#include "components/plcstdcA.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "components/plcclass.h"
#include "framework/Forms.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

using testsupport::PumpFor;

struct SpinForm {
  TForm* Form = new TForm(nullptr);
  TPLCSpinEdit* Spin = new TPLCSpinEdit(Form);
  TButton* Ok = new TButton(Form);
  SpinForm() {
    Form->SetBounds(60, 60, 300, 160);
    Spin->SetParent(Form);
    Spin->SetBounds(10, 10, 80, 24);
    Ok->SetParent(Form);
    Ok->SetBounds(10, 60, 75, 25);
    Ok->SetDefault(true);
    Ok->SetModalResult(mrOk);
    Form->AfterConstruction();
    Form->Show();
    Spin->SetFocus();
    PumpFor(50);
  }
  ~SpinForm() { delete Form; }
  void Key(WORD K) { SendMessageA(Spin->GetHandle(), WM_KEYDOWN, K, 1); }
  void Char(char C) { SendMessageA(Spin->GetHandle(), WM_CHAR, WPARAM(uint8_t(C)), 1); }
  HWND ButtonWindow() const { return Spin->GetButton()->GetParent()->GetHandle(); }
};

}  // namespace

TEST(PLCSpinEdit, ValueTextWithAndWithoutSuffix) {
  SpinForm f;
  EXPECT_EQ(0, f.Spin->GetValue());
  f.Spin->SetSuffix("%");
  f.Spin->SetText("12%");
  EXPECT_EQ(12, f.Spin->GetValue());
  f.Spin->SetText("abc");
  EXPECT_EQ(0, f.Spin->GetValue());
  EXPECT_EQ("0%", f.Spin->GetText());
  f.Spin->SetSuffix("");
  f.Spin->SetText("");
  EXPECT_EQ(0, f.Spin->GetValue());
  EXPECT_EQ("0", f.Spin->GetText());
  f.Spin->SetText("250");
  EXPECT_EQ(250, f.Spin->GetValue());  // reading does not clamp
  f.Spin->SetValue(250);
  EXPECT_EQ("100", f.Spin->GetText());
}

TEST(PLCSpinEdit, BoundsOnlyMoveOneWayAndEqualBoundsMeanNoLimit) {
  SpinForm f;
  f.Spin->SetValue(80);
  f.Spin->SetMaxValue(-5);  // below the minimum: ignored
  EXPECT_EQ(100, f.Spin->GetMaxValue());
  f.Spin->SetMaxValue(50);
  EXPECT_EQ(50, f.Spin->GetValue());
  f.Spin->SetMinValue(60);  // above the maximum: ignored
  EXPECT_EQ(0, f.Spin->GetMinValue());
  f.Spin->SetMinValue(10);
  f.Spin->SetValue(3);
  EXPECT_EQ(10, f.Spin->GetValue());
  f.Spin->SetMinValue(-1);
  f.Spin->SetMaxValue(0);
  f.Spin->SetMinValue(0);  // not below the maximum 0: ignored, so -1..0
  EXPECT_EQ(-1, f.Spin->GetMinValue());
}

TEST(PLCSpinEdit, KeysAndWheelStepTheValue) {
  SpinForm f;
  f.Spin->SetValue(50);
  f.Key(VK_UP);
  EXPECT_EQ(51, f.Spin->GetValue());
  f.Key(VK_PRIOR);
  EXPECT_EQ(61, f.Spin->GetValue());
  f.Key(VK_NEXT);
  f.Key(VK_DOWN);
  EXPECT_EQ(50, f.Spin->GetValue());
  SendMessageA(f.Spin->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(51, f.Spin->GetValue());
  SendMessageA(f.Spin->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
  EXPECT_EQ(50, f.Spin->GetValue());
  f.Spin->SetValue(99);
  f.Key(VK_PRIOR);
  EXPECT_EQ(100, f.Spin->GetValue());
  f.Spin->SetReadOnly(true);
  f.Key(VK_NEXT);  // read-only: Page Down changes nothing
  f.Key(VK_DOWN);
  EXPECT_EQ(100, f.Spin->GetValue());
}

TEST(PLCSpinEdit, TypingRulesAndEnterReachesTheDefaultButton) {
  SpinForm f;
  struct Case {
    char Key;
    bool Editor, Valid;
  };
  for (const Case& c : std::vector<Case>{{'7', true, true}, {'-', true, true}, {'a', true, false},
                                         {'.', true, false}, {VK_BACK, true, true},
                                         {'7', false, false}, {VK_BACK, false, false},
                                         {VK_RETURN, false, true}}) {
    f.Spin->SetEditorEnabled(c.Editor);
    EXPECT_EQ(c.Valid, f.Spin->IsValidChar(c.Key)) << int(c.Key) << c.Editor;
  }
  f.Spin->SetEditorEnabled(false);
  f.Spin->SetText("5");
  f.Char('7');
  EXPECT_EQ("5", f.Spin->GetText());
  f.Spin->SetEditorEnabled(true);
  f.Form->SetModalResult(mrNone);
  f.Char(VK_RETURN);
  EXPECT_EQ(mrOk, f.Form->GetModalResult());
  EXPECT_EQ("5", f.Spin->GetText());  // Enter never lands in the text
}

TEST(PLCSpinEdit, LeavingWritesAnOutOfRangeValueBackClamped) {
  SpinForm f;
  f.Spin->SetText("250");
  f.Ok->SetFocus();
  PumpFor(50);
  EXPECT_EQ("100", f.Spin->GetText());
}

TEST(PLCSpinEdit, ButtonSplitsAlongItsDiagonal) {
  SpinForm f;
  TPLCSpinButton* b = f.Spin->GetButton();
  const int w = b->GetWidth(), h = b->GetHeight();
  ASSERT_GT(w, 8);
  EXPECT_FALSE(b->InBottom(1, 1));
  EXPECT_TRUE(b->InBottom(w - 2, h - 2));
  EXPECT_FALSE(b->InBottom(w - 3, 1));
  EXPECT_TRUE(b->InBottom(2, h - 1));
  EXPECT_EQ(f.Spin->GetWidth() - f.Spin->GetHeight(), b->GetParent()->GetLeft());
}

TEST(PLCSpinEdit, HeldButtonRepeatsAfterADelayAndAnyReleaseStopsIt) {
  SpinForm f;
  f.Spin->SetMaxValue(1000);
  f.Spin->SetValue(0);
  const HWND host = f.ButtonWindow();
  SendMessageA(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_EQ(1, f.Spin->GetValue());  // once at once
  EXPECT_EQ(1, f.Spin->GetButton()->GetState());
  PumpFor(200);
  EXPECT_EQ(1, f.Spin->GetValue());  // nothing before interval + 200 ms
  PumpFor(800);
  // By about a second: the first repeat near 300 ms, then every 100 ms (timers are coarse).
  EXPECT_GE(f.Spin->GetValue(), 4);
  EXPECT_LE(f.Spin->GetValue(), 10);
  // Released far outside the button: the press and the repeat end all the same.
  SendMessageA(host, WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
  EXPECT_EQ(0, f.Spin->GetButton()->GetState());
  const int v = f.Spin->GetValue();
  PumpFor(400);
  EXPECT_EQ(v, f.Spin->GetValue());

  SendMessageA(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(f.Spin->GetButton()->GetWidth() - 2,
                                                              f.Spin->GetButton()->GetHeight() - 2));
  EXPECT_EQ(v - 1, f.Spin->GetValue());
  SendMessageA(host, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

// The pool's ticks are driven by hand here: a press at any point of the pool's own period
// repeats only after the whole first delay (300 ms = 6 ticks), then every 100 ms (2 ticks).
TEST(PLCSpinEdit, FirstRepeatWaitsTheWholeDelayWhateverThePoolsPhase) {
  for (int phase = 0; phase < 6; ++phase) {
    SpinForm f;
    f.Spin->SetValue(0);
    TPLCTimerPool* pool = PLCApplication->GetTimerPool();
    for (int i = 0; i < phase; ++i) pool->Tick();
    const HWND host = f.ButtonWindow();
    SendMessageA(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_EQ(1, f.Spin->GetValue()) << phase;
    for (int i = 0; i < 5; ++i) pool->Tick();
    EXPECT_EQ(1, f.Spin->GetValue()) << phase;
    pool->Tick();
    EXPECT_EQ(2, f.Spin->GetValue()) << phase;
    pool->Tick();
    EXPECT_EQ(2, f.Spin->GetValue()) << phase;
    pool->Tick();
    EXPECT_EQ(3, f.Spin->GetValue()) << phase;
    SendMessageA(host, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_FALSE(pool->GetRunning()) << phase;  // nothing left to time
  }
}

// The same on the real window timer: the first repeat never comes early.
TEST(PLCSpinEdit, FirstRepeatComesAtTheDelayAfterThePress) {
  SpinForm f;
  f.Spin->SetValue(0);
  PumpFor(120);  // let the pool's period run on for a while before the press
  const HWND host = f.ButtonWindow();
  SendMessageA(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  const DWORD pressed = GetTickCount();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return f.Spin->GetValue() >= 2; }, 3000));
  const DWORD waited = GetTickCount() - pressed;
  SendMessageA(host, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_GE(waited, 290u);
  EXPECT_LT(waited, 700u);
}

TEST(PLCSpinEdit, DisablingTheEditDisablesItsButton) {
  SpinForm f;
  f.Spin->SetEnabled(false);
  EXPECT_FALSE(f.Spin->GetButton()->GetEnabled());
  f.Spin->SetEnabled(true);
  EXPECT_TRUE(f.Spin->GetButton()->GetEnabled());
}
