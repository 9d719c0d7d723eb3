// gui-test (moves the real mouse pointer)
// Hints in two parts: the tooltip shows the short one after the pause while the mouse rests on
// the control, the application's hint the long one.
#include "framework/Hints.h"

#include <gtest/gtest.h>
#include <vector>

#include "framework/Forms.h"
#include "framework/FormsVisual.h"
#include "framework/Graphics.h"
#include "framework/StdCtrls.h"
#include "support/test_support.h"

using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

void MoveMouseTo(POINT P) { ASSERT_TRUE(testsupport::MoveMouseTo(P.x, P.y)); }

// The middle of a control, on the screen.
POINT Middle(TControl* C) { return C->ClientToScreen(POINT{C->GetWidth() / 2, C->GetHeight() / 2}); }

// The colour the tip is painted in, read inside its border once pending paints are done.
COLORREF TipColor(HWND Tip) {
  UpdateWindow(Tip);
  HDC dc = GetDC(Tip);
  const COLORREF c = GetPixel(dc, 1, 1);
  ReleaseDC(Tip, dc);
  return c;
}

struct HintForm {
  TForm* Form = new TForm(nullptr);
  TButton* Button = new TButton(Form);
  TLabel* Label = new TLabel(Form);
  TButton* Quiet = new TButton(Form);
  HintForm() {
    Form->SetBounds(100, 100, 400, 200);
    for (TControl* c : std::initializer_list<TControl*>{Button, Label, Quiet}) c->SetParent(Form);
    Button->SetBounds(10, 10, 100, 30);
    Button->SetHint("Save|Save the image to disk");
    Button->SetShowHint(true);
    Label->SetAutoSize(false);
    Label->SetBounds(10, 60, 100, 30);
    Label->SetCaption("label");
    Label->SetHint("Zoom");
    Label->SetShowHint(true);
    Quiet->SetBounds(10, 110, 100, 30);
    Quiet->SetHint("Quiet|Never shown as a tip");
    Quiet->SetShowHint(false);
    Form->Show();
    SetForegroundWindow(Form->GetHandle());
    PumpFor(100);
  }
  ~HintForm() { delete Form; }
  // A point of the form that lies on no control.
  POINT Empty() const { return Form->ClientToScreen(POINT{300, 150}); }
};

}  // namespace

TEST(Hints, ShortAndLongParts) {
  struct Case {
    const char* hint;
    const char* shortPart;
    const char* longPart;
  };
  for (const Case& c : {Case{"Open|Open an image file", "Open", "Open an image file"}, Case{"Plain", "Plain", "Plain"},
                        Case{"|Only long", "", "Only long"}, Case{"Only short|", "Only short", ""},
                        Case{"a|b|c", "a", "b|c"}, Case{"", "", ""}}) {
    EXPECT_EQ(GetShortHint(c.hint), c.shortPart) << c.hint;
    EXPECT_EQ(GetLongHint(c.hint), c.longPart) << c.hint;
  }
}

TEST(Hints, TheTipShowsTheShortPartWhileTheMouseRestsAndTheStatusTheLongOne) {
  HintForm f;
  MoveMouseTo(f.Empty());
  PumpFor(200);
  MoveMouseTo(Middle(f.Button));
  ASSERT_TRUE(PumpUntil([] { return GetApplicationHint() == "Save the image to disk"; }, 3000));
  EXPECT_EQ(ShownHint(), "");  // not before the pause
  ASSERT_TRUE(PumpUntil([] { return ShownHint() == "Save"; }, 3000));
  HWND tip = HintWindowHandle();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(GetForegroundWindow(), f.Form->GetHandle());  // the tip never takes the activation
  RECT r;
  GetWindowRect(tip, &r);
  POINT p;
  GetCursorPos(&p);
  EXPECT_GT(r.top, p.y);  // below the pointer
  // Painted in the hint colour.
  EXPECT_EQ(TipColor(tip), ColorToRGB(TColor(Application->HintColor)));

  // Onto a graphic control: its own hint, at once.
  MoveMouseTo(Middle(f.Label));
  ASSERT_TRUE(PumpUntil([] { return ShownHint() == "Zoom"; }, 3000));
  EXPECT_EQ(GetApplicationHint(), "Zoom");

  // Off every control: the tip goes.
  MoveMouseTo(f.Empty());
  ASSERT_TRUE(PumpUntil([] { return ShownHint().empty(); }, 3000));
  EXPECT_FALSE(IsWindowVisible(tip));

  // A control that does not show hints gives only the status text.
  MoveMouseTo(Middle(f.Quiet));
  ASSERT_TRUE(PumpUntil([] { return GetApplicationHint() == "Never shown as a tip"; }, 3000));
  PumpFor(Application->HintPause + 300);
  EXPECT_EQ(ShownHint(), "");
}

TEST(Hints, ATipGoesAfterItsTimeOnAPressAndWithItsControl) {
  HintForm f;
  const int hidePause = Application->HintHidePause;
  Application->HintHidePause = 600;
  MoveMouseTo(Middle(f.Button));
  ASSERT_TRUE(PumpUntil([] { return ShownHint() == "Save"; }, 3000));
  ASSERT_TRUE(PumpUntil([] { return ShownHint().empty(); }, 3000));
  PumpFor(Application->HintPause + 200);
  EXPECT_EQ(ShownHint(), "");  // not again while the mouse stays
  Application->HintHidePause = hidePause;

  MoveMouseTo(Middle(f.Label));
  ASSERT_TRUE(PumpUntil([] { return ShownHint() == "Zoom"; }, 3000));
  CancelHint();
  EXPECT_EQ(ShownHint(), "");
  MoveMouseTo(Middle(f.Button));
  ASSERT_TRUE(PumpUntil([] { return ShownHint() == "Save"; }, 3000));
  delete f.Button;
  f.Button = nullptr;
  EXPECT_EQ(ShownHint(), "");
  PumpFor(300);  // its timers find nothing to do

  const bool show = Application->ShowHint;
  Application->ShowHint = false;
  MoveMouseTo(Middle(f.Label));
  PumpFor(Application->HintPause + 300);
  EXPECT_EQ(ShownHint(), "");
  Application->ShowHint = show;
}

TEST(Hints, OnShowHintChangesOrCancelsTheTipBeforeItShows) {
  HintForm f;
  MoveMouseTo(f.Empty());
  PumpFor(200);
  std::vector<THintInfo> seen;
  std::vector<std::string> texts;
  Application->OnShowHint = [&](std::string& HintStr, bool& CanShow, THintInfo& Info) {
    seen.push_back(Info);
    texts.push_back(HintStr);
    if (Info.HintControl == f.Label) {
      CanShow = false;
      return;
    }
    HintStr = "Save it now";
    Info.HintColor = clLime;
    Info.HintPos = POINT{5, 7};
    Info.HideTimeout = 400;
  };
  MoveMouseTo(Middle(f.Button));
  ASSERT_TRUE(PumpUntil([] { return ShownHint() == "Save it now"; }, 3000));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(texts[0], "Save");  // the short part
  EXPECT_EQ(seen[0].HintControl, f.Button);
  EXPECT_EQ(seen[0].HintColor, Application->HintColor);
  EXPECT_EQ(seen[0].HideTimeout, Application->HintHidePause);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(seen[0].CursorPos.x, p.x);
  EXPECT_EQ(seen[0].CursorPos.y, p.y);
  EXPECT_GT(seen[0].HintPos.y, p.y);  // proposed below the pointer
  HWND tip = HintWindowHandle();
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 7);
  EXPECT_EQ(TipColor(tip), ColorToRGB(clLime));
  // The changed hide timeout holds.
  ASSERT_TRUE(PumpUntil([] { return ShownHint().empty(); }, 2000));

  // Cancelled: the label's tip never appears, not even after the pause.
  MoveMouseTo(Middle(f.Label));
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }, 3000));
  EXPECT_EQ(texts[1], "Zoom");
  PumpFor(Application->HintPause + 300);
  EXPECT_EQ(ShownHint(), "");
  EXPECT_FALSE(IsWindowVisible(tip));
  EXPECT_EQ(seen.size(), 2u);

  // The next tip has the application's colour again.
  Application->OnShowHint = nullptr;
  MoveMouseTo(Middle(f.Button));
  ASSERT_TRUE(PumpUntil([] { return ShownHint() == "Save"; }, 3000));
  EXPECT_EQ(TipColor(tip), ColorToRGB(TColor(Application->HintColor)));
}
