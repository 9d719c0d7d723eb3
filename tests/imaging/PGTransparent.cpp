// gui-test
// Transparent controls standing on a view control: the picture shows through them, moving one
// repaints what it left, and invalidation passes through transparent parents.
#include <windows.h>
#include <gtest/gtest.h>

#include "imaging/PGImage.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

using testsupport::PumpFor;

// Holds a borderless form whose view is filled with a picture of one colour, so a pixel of another
// colour on it must come from a control placed there. View and picture are both 300 x 200, and
// tests give positions in view coordinates.
struct PictureForm {
  TForm* Form;
  TPGImage* View;
  explicit PictureForm(TRGB Color) : Form(new TForm(nullptr)) {
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(30, 30, 320, 220);
    Form->AfterConstruction();
    View = new TPGImage(Form);
    View->SetBorderStyle(bsNone);
    View->SetBounds(10, 10, 300, 200);
    View->SetParent(Form);
    auto* g = new TPixelGraphic();
    g->SetBackGroundColor(Color);
    g->SetSize(300, 200, bc24Bit);
    View->SetPixelGraphic(g);
    Form->Show();
    // The messages that follow showing the form have to be dispatched before a test reads the
    // screen.
    PumpFor(30);
  }
  ~PictureForm() { delete Form; }
  // Reads the screen, not a window's own device context, so the result is what view and child
  // controls give together. The form therefore has to be visible and uncovered at this point.
  COLORREF Pixel(int X, int Y) {
    // Without RDW_INVALIDATE this paints only what is already invalid. A control that changes
    // without invalidating itself keeps its old pixels, and the test fails.
    RedrawWindow(View->GetHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(30);
    POINT p{X, Y};
    ClientToScreen(View->GetHandle(), &p);
    HDC dc = GetDC(nullptr);
    const COLORREF c = GetPixel(dc, p.x, p.y) & 0xFFFFFF;
    ReleaseDC(nullptr, dc);
    return c;
  }
};

// Parent is owner and parent window at once, so tests do not delete what they place. Positions
// count from Parent: a label at 10, 10 in a panel at 50, 50 lies at 60, 60 of the view.
template <class T>
T* Place(TWinControl* Parent, int L, int T_, int W, int H, const std::string& Caption) {
  auto* c = new T(Parent);
  c->SetParent(Parent);
  c->SetBounds(L, T_, W, H);
  c->SetCaption(Caption);
  return c;
}

}  // namespace

TEST(PGTransparent, CheckBoxAndRadioButtonShowThePictureBehindTheirText) {
  PictureForm f(PGRGB(255, 0, 0));
  auto* check = Place<TPGCheckBox>(f.View, 40, 40, 160, 24, "Check");
  auto* radio = Place<TPGRadioButton>(f.View, 40, 100, 160, 24, "Radio");
  PumpFor(50);
  // Right of the short caption each control is all background.
  EXPECT_EQ(RGB(255, 0, 0), f.Pixel(40 + 150, 40 + 12));
  // The probe is 150 pixels into a control 160 wide and halfway down its 24 rows.
  EXPECT_EQ(RGB(255, 0, 0), f.Pixel(40 + 150, 100 + 12));
  // Opaque colours at the same two points prove that the probes really lie inside the controls, so
  // the red before came through them.
  check->SetTransparent(false);
  check->SetColor(clLime);
  radio->SetTransparent(false);
  radio->SetColor(clBlue);
  EXPECT_EQ(RGB(0, 255, 0), f.Pixel(40 + 150, 40 + 12));
  EXPECT_EQ(RGB(0, 0, 255), f.Pixel(40 + 150, 100 + 12));
  EXPECT_FALSE(IsTransparentPGControl(check));
  check->SetTransparent(true);
  EXPECT_TRUE(IsTransparentPGControl(check));
  EXPECT_EQ(RGB(255, 0, 0), f.Pixel(40 + 150, 40 + 12));
}

TEST(PGTransparent, MovingALabelRepaintsWhatItLeft) {
  PictureForm f(PGRGB(255, 255, 255));
  auto* label = Place<TPGLabel>(f.View, 20, 20, 80, 20, "WWWWWWWW");
  // Place sets the caption after the bounds, which may resize a label that sizes itself. The size
  // is fixed here and set again.
  label->SetAutoSize(false);
  label->SetBounds(20, 20, 80, 20);
  // Counts dark samples in an 80 x 20 area, taking every second pixel both ways, so 400 at most.
  // On a white picture a low red value alone tells text from background.
  auto darkIn = [&](int L, int T) {
    int dark = 0;
    RedrawWindow(f.View->GetHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(30);
    HDC dc = GetDC(nullptr);
    POINT o{0, 0};
    ClientToScreen(f.View->GetHandle(), &o);
    for (int y = T; y < T + 20; y += 2)
      for (int x = L; x < L + 80; x += 2)
        if (GetRValue(GetPixel(dc, o.x + x, o.y + y)) < 128) ++dark;
    ReleaseDC(nullptr, dc);
    return dark;
  };
  EXPECT_GT(darkIn(20, 20), 0);                        // the text, on the picture
  EXPECT_EQ(RGB(255, 255, 255), f.Pixel(20 + 78, 20 + 18));  // no background of its own
  // The new place does not overlap the old one, so the old text can only vanish if the move
  // invalidates the area it left.
  label->SetBounds(150, 120, 80, 20);
  EXPECT_EQ(0, darkIn(20, 20));
  EXPECT_GT(darkIn(150, 120), 0);
}

TEST(PGTransparent, InvalidationPassesThroughTransparentParents) {
  PictureForm f(PGRGB(0, 0, 255));
  auto* panel = Place<TPGPanel>(f.View, 50, 50, 150, 100, "");
  auto* label = Place<TPGLabel>(panel, 10, 10, 60, 16, "x");
  auto* plain = Place<TLabel>(f.View, 220, 20, 40, 16, "y");
  auto* bevel = Place<TPGBevel>(f.View, 220, 60, 40, 40, "");
  EXPECT_TRUE(IsTransparentPGControl(panel));
  EXPECT_TRUE(IsTransparentPGControl(label));
  EXPECT_TRUE(IsTransparentPGControl(bevel));
  EXPECT_FALSE(IsTransparentPGControl(plain));
  // Row 120 of the view lies below the label, which ends at row 76, so only panel and picture
  // matter here.
  EXPECT_EQ(RGB(0, 0, 255), f.Pixel(50 + 75, 50 + 70));  // inside the panel: the picture
  EXPECT_NE(RGB(0, 0, 255), f.Pixel(50, 50 + 70));       // its bevel
  int viewPaints = 0, panelPaints = 0;
  f.View->OnPaint = [&](TObject*) { ++viewPaints; };
  // Paints everything still pending, so that the count restarted below holds only what the label
  // causes.
  RedrawWindow(f.View->GetHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  viewPaints = 0;
  label->Invalidate();
  // Clears the panel's own update region; what the view still has to paint must have been passed
  // on by the label through the panel.
  ValidateRect(panel->GetHandle(), nullptr);
  EXPECT_TRUE(GetUpdateRect(f.View->GetHandle(), nullptr, FALSE));  // the view under the panel
  RedrawWindow(f.View->GetHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_EQ(1, viewPaints);
  (void)panelPaints;
}

TEST(PGTransparent, GroupBoxWithoutCaptionDrawsOnlyItsFrame) {
  PictureForm f(PGRGB(255, 0, 0));
  auto* group = Place<TPGGroupBox>(f.View, 40, 40, 120, 80, "");
  PumpFor(30);
  HDC dc = GetDC(group->GetHandle());
  // The frame position depends on the text height, so it is measured with the group's own font.
  SelectObject(dc, group->GetFont()->GetHandle());
  SIZE s;
  GetTextExtentPoint32A(dc, "0", 1, &s);
  ReleaseDC(group->GetHandle(), dc);
  // The frame runs at half the text height: a height of 16 gives row 7 of the control.
  const int top = s.cy / 2 - 1;  // the frame starts here
  EXPECT_EQ(RGB(255, 0, 0), f.Pixel(40 + 30, 40 + top - 1));
  EXPECT_NE(RGB(255, 0, 0), f.Pixel(40 + 30, 40 + top));
  EXPECT_EQ(RGB(255, 0, 0), f.Pixel(40 + 60, 40 + 40));  // inside: the picture
  group->SetTransparent(false);
  group->SetColor(clLime);
  EXPECT_EQ(RGB(0, 255, 0), f.Pixel(40 + 60, 40 + 40));
  // The row above the frame belongs to the control too, so an opaque group fills it.
  EXPECT_EQ(RGB(0, 255, 0), f.Pixel(40 + 30, 40 + top - 1));
}
