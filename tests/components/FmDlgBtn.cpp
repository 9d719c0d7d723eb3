// gui-test
// The dialog button panel's layouts and its buttons closing a modal dialog; the preset OK and
// Cancel buttons.
#include "components/FmDlgBtn.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <vector>

#include "components/DkBtn.h"
#include "components/FmCommon.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

RECT BoundsOf(TControl* C) { return C->GetBoundsRect(); }
bool Same(RECT a, RECT b) { return EqualRect(&a, &b) != 0; }
// A hidden button is expected to have empty bounds, so the layout can be checked from rectangles
// alone.
constexpr RECT Hidden{0, 0, 0, 0};

struct Layout {
  bool Ok, Cancel, Help;
  RECT OkAt, CancelAt, HelpAt;
};

// One panel goes through all the cases in turn, so each case also tests the change from the layout
// before it, with buttons appearing, vanishing and moving.
void CheckLayouts(TAlign Align, int Width, const std::vector<Layout>& Cases) {
  TFmDialogButtons p(nullptr);
  p.SetAlign(Align);
  // Set after the alignment, because aligning the panel gives it a size of its own.
  p.SetWidth(Width);
  for (const Layout& c : Cases) {
    // Names the failing case by its three flags; "110" is OK and Cancel without Help.
    SCOPED_TRACE(testing::Message() << c.Ok << c.Cancel << c.Help);
    p.SetShowOKButton(c.Ok);
    p.SetShowCancelButton(c.Cancel);
    p.SetShowHelpButton(c.Help);
    EXPECT_TRUE(Same(c.OkAt, BoundsOf(p.GetOkButton())));
    EXPECT_TRUE(Same(c.CancelAt, BoundsOf(p.GetCancelButton())));
    EXPECT_TRUE(Same(c.HelpAt, BoundsOf(p.GetHelpButton())));
  }
}

}  // namespace

TEST(FmDlgBtn, StartsAsABottomRowOfOkAndCancel) {
  TFmDialogButtons p(nullptr);
  EXPECT_EQ(alBottom, p.GetAlign());
  EXPECT_EQ(36, p.GetHeight());
  EXPECT_EQ("OK", p.GetCaptionOk());
  EXPECT_EQ("Cancel", p.GetCaptionCancel());
  EXPECT_EQ("Help", p.GetCaptionHelp());
  EXPECT_TRUE(p.GetShowOKButton());
  EXPECT_TRUE(p.GetShowCancelButton());
  EXPECT_FALSE(p.GetShowHelpButton());
  EXPECT_EQ(mrOk, p.GetOkButton()->GetModalResult());
  EXPECT_TRUE(p.GetOkButton()->GetDefault());
  EXPECT_EQ(mrCancel, p.GetCancelButton()->GetModalResult());
  EXPECT_TRUE(p.GetCancelButton()->GetCancel());
  // Indexes that match no button are harmless: the caption reads as empty, the enabled state as
  // false, and a write is ignored.
  EXPECT_EQ("", p.GetCaption(4));
  EXPECT_FALSE(p.GetEnable(0));
  p.SetCaption(7, "x");  // writes nothing
  p.SetEnableOk(false);
  EXPECT_FALSE(p.GetOkButton()->GetEnabled());
}

TEST(FmDlgBtn, RowLayoutPutsVisibleButtonsAtTheRightEnd) {
  const int w = 400;
  // Each slot is 75 by 25 pixels, with 8 pixels between slots and at the right end, so slots
  // repeat every 83 pixels. With a width of 400 they start at 317, 234 and 151, filled so that the
  // last visible button ends at 392.
  CheckLayouts(alBottom, w,
               {
                   {true, true, false, {w - 166, 6, w - 91, 31}, {w - 83, 6, w - 8, 31}, Hidden},
                   {true, true, true, {w - 249, 6, w - 174, 31}, {w - 166, 6, w - 91, 31},
                    {w - 83, 6, w - 8, 31}},
                   // Cancel alone takes OK's place, the right-most slot before Help.
                   {false, true, true, Hidden, {w - 166, 6, w - 91, 31}, {w - 83, 6, w - 8, 31}},
                   {false, true, false, Hidden, {w - 83, 6, w - 8, 31}, Hidden},
                   {true, false, true, {w - 166, 6, w - 91, 31}, Hidden, {w - 83, 6, w - 8, 31}},
                   {false, false, true, Hidden, Hidden, {w - 83, 6, w - 8, 31}},
               });
}

TEST(FmDlgBtn, ColumnLayoutStacksButtonsFromTheTop) {
  // The same 75 by 25 buttons, starting at top 8 with 8 pixels between them, so the tops are 8, 41
  // and 74.
  CheckLayouts(alLeft, 83,
               {
                   {true, true, false, {6, 8, 81, 33}, {6, 41, 81, 66}, Hidden},
                   {true, true, true, {6, 8, 81, 33}, {6, 41, 81, 66}, {6, 74, 81, 99}},
                   // Hiding OK moves Cancel up to the top.
                   {false, true, true, Hidden, {6, 8, 81, 33}, {6, 41, 81, 66}},
                   {false, false, true, Hidden, Hidden, {6, 8, 81, 33}},
               });
}

TEST(FmDlgBtn, AlignSizesThePanelToItsButtons) {
  TFmDialogButtons p(nullptr);
  p.SetBounds(0, 0, 300, 50);
  // A side alignment fixes the width, a top or bottom one the height, and alNone leaves the size
  // as it was.
  p.SetAlign(alRight);
  EXPECT_EQ(83, p.GetWidth());
  p.SetAlign(alTop);
  EXPECT_EQ(36, p.GetHeight());
  p.SetAlign(alNone);
  EXPECT_EQ(36, p.GetHeight());
}

TEST(FmDlgBtn, ButtonsCloseAModalDialogAndFireTheirEvents) {
  // The first number picks the button, 1 for OK and 2 for Cancel. Each round builds a new form,
  // since the round ends by deleting it.
  for (auto [click, expected] : std::vector<std::pair<int, TModalResult>>{{1, mrOk}, {2, mrCancel}}) {
    auto* form = new TForm(nullptr);
    form->SetBounds(50, 50, 320, 160);
    auto* panel = new TFmDialogButtons(form);
    panel->SetParent(form);
    int ok = 0, cancel = 0;
    // Adds one only if the sender is the panel, so an event passed on with the inner button as
    // sender would not count.
    panel->OnClickOk = [&](TObject* S) { ok += S == panel; };
    panel->OnClickCancel = [&](TObject* S) { cancel += S == panel; };
    form->AfterConstruction();
    TButton* b = click == 1 ? panel->GetOkButton() : panel->GetCancelButton();
    // Posted, not sent: the click waits in the queue until ShowModal's message loop runs. A sent
    // click would be over before the dialog became modal.
    PostMessageA(b->GetHandle(), BM_CLICK, 0, 0);
    {
      // If the click does not close the dialog, the timer ends it with mrAbort after four seconds,
      // so the test fails instead of hanging. The inner block destroys the timer before the form
      // its handler points to.
      TTimer guard(nullptr);
      guard.SetInterval(4000);
      guard.OnTimer = [form](TObject*) { form->SetModalResult(mrAbort); };
      EXPECT_EQ(expected, form->ShowModal());
    }
    EXPECT_EQ(click == 1 ? 1 : 0, ok);
    EXPECT_EQ(click == 2 ? 1 : 0, cancel);
    // The row sits at the bottom of the client area.
    EXPECT_EQ(form->GetClientHeight() - 36, panel->GetTop());
    // The form owns the panel and deletes it too.
    delete form;
  }
}

TEST(FmDlgBtn, DividerIsAGrooveOnTheInnerEdge) {
  auto* form = new TForm(nullptr);
  form->SetBounds(50, 50, 320, 160);
  // Fixes the background, so that the row below the groove has a known colour.
  form->SetColor(clBtnFace);
  auto* panel = new TFmDialogButtons(form);
  panel->SetParent(form);
  panel->SetShowDivider(true);
  form->AfterConstruction();
  form->Show();
  // Gives the window time to appear and paint. GetPixel reads what is on the screen, so a window
  // not yet shown would give no usable colour.
  testsupport::PumpFor(200);
  panel->Repaint();
  HDC dc = GetDC(panel->GetHandle());
  // A bottom panel's inner edge is its top. The groove is one shadow row above one highlight row,
  // and row 2 is already background. Column 20 lies far left of the buttons.
  EXPECT_EQ(ColorToRGB(clBtnShadow), GetPixel(dc, 20, 0));
  EXPECT_EQ(ColorToRGB(clBtnHighlight), GetPixel(dc, 20, 1));
  EXPECT_EQ(ColorToRGB(clBtnFace), GetPixel(dc, 20, 2));
  ReleaseDC(panel->GetHandle(), dc);
  delete form;
}

TEST(DkBtn, PresetsAnswerEnterAndEscape) {
  TDkOkButton ok(nullptr);
  TDkCancelButton cancel(nullptr);
  EXPECT_EQ("OK", ok.GetCaption());
  EXPECT_TRUE(ok.GetDefault());
  EXPECT_EQ(mrOk, ok.GetModalResult());
  EXPECT_EQ("Cancel", cancel.GetCaption());
  EXPECT_TRUE(cancel.GetCancel());
  EXPECT_EQ(mrCancel, cancel.GetModalResult());

  auto* form = new TForm(nullptr);
  form->SetBounds(50, 50, 260, 120);
  auto* c = new TDkCancelButton(form);
  c->SetParent(form);
  c->SetBounds(10, 10, 75, 25);
  auto* o = new TDkOkButton(form);
  o->SetParent(form);
  o->SetBounds(100, 10, 75, 25);
  form->AfterConstruction();
  TTimer guard(nullptr);
  guard.SetInterval(4000);
  // Keeps a lost key press from hanging the test: after four seconds the result is mrAbort, not
  // mrCancel.
  guard.OnTimer = [form](TObject*) { form->SetModalResult(mrAbort); };
  // Fires inside ShowModal's loop, 300 ms in, when the dialog is up and can receive the key.
  TTimer key(nullptr);
  key.SetInterval(300);
  key.OnTimer = [&](TObject*) {
    // Turned off first, so that Escape is pressed only once.
    key.SetEnabled(false);
    // Real keyboard input rather than a message to the button, so the key takes the normal route
    // through the dialog to its Cancel button. It goes to whichever window is in the foreground.
    keybd_event(VK_ESCAPE, 0, 0, 0);
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
  };
  EXPECT_EQ(mrCancel, form->ShowModal());
  delete form;
}
