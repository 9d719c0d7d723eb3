// gui-test
// The filter dialogs: the values behind their controls, and each dialog shown under the display,
// driven with the messages a user's actions send, its preview read back from the image it holds
// and from the screen, ended by OK, Cancel, Escape or the close box.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "imaging/PGFilterDialogs.h"
#include "support/test_support.h"

using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

const std::string kPlusMinus = "\xB1";

// A 24-bit W x H image, the left half Left and the right half Right.
std::unique_ptr<TPixelGraphic> Halves(int W, int H, TRGB Left, TRGB Right) {
  auto img = std::make_unique<TPixelGraphic>();
  img->SetSize(W, H, bc24Bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) img->SetPixelColor(x, y, x < W / 2 ? Left : Right);
  return img;
}

// The same as an 8-bit image with a two-entry palette.
std::unique_ptr<TPixelGraphic> PaletteHalves(int W, int H, TRGB Left, TRGB Right) {
  auto img = std::make_unique<TPixelGraphic>();
  img->SetSize(W, H, bc8Bit);
  img->SetPaletteCount(2);
  img->SetPaletteEntry(0, Left);
  img->SetPaletteEntry(1, Right);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) img->SetPixel(x, y, x < W / 2 ? 0 : 1);
  return img;
}

std::string Hex(uint32_t C) {
  char s[16];
  std::snprintf(s, sizeof s, "%06X", unsigned(C & 0xFFFFFF));
  return s;
}

bool Near(COLORREF C, TRGB Want, int Tol = 2) {
  return std::abs(PGRed(C) - PGRed(Want)) <= Tol && std::abs(PGGreen(C) - PGGreen(Want)) <= Tol &&
         std::abs(PGBlue(C) - PGBlue(Want)) <= Tol;
}

// What the preview shows a quarter and three quarters across its middle row: the pixels of the
// image the view holds and the pixels the view drew on the screen. Empty when nothing is shown.
struct Shown {
  bool Valid = false;
  TRGB Image[2]{};
  COLORREF Screen[2]{};
  std::string Text() const {
    return Valid ? "image " + Hex(Image[0]) + "|" + Hex(Image[1]) + ", screen " + Hex(Screen[0]) + "|" + Hex(Screen[1])
                 : "no preview";
  }
};

Shown ReadPreview(TFilterDialogForm& Form) {
  Shown s;
  TPGImage* view = Form.GetPreview();
  TPixelGraphic* image = view->GetPixelGraphic();
  if (!image || image->GetEmpty()) return s;
  view->Invalidate();
  UpdateWindow(view->GetHandle());
  const RECT box = view->GetPicBox()->GetBoundsRect();
  const int y = image->GetHeight() / 2, xs[2] = {image->GetWidth() / 4, image->GetWidth() * 3 / 4};
  HDC dc = GetDC(view->GetHandle());
  for (int i = 0; i < 2; ++i) {
    s.Image[i] = image->GetPixelColor(xs[i], y);
    s.Screen[i] = GetPixel(dc, box.left + xs[i], box.top + y);
  }
  ReleaseDC(view->GetHandle(), dc);
  s.Valid = true;
  return s;
}

// Pumps until the preview shows Left | Right, in the image exactly and on the screen.
testing::AssertionResult PreviewShows(TFilterDialogForm& Form, TRGB Left, TRGB Right) {
  Shown last;
  const bool ok = PumpUntil([&] {
    last = ReadPreview(Form);
    return last.Valid && last.Image[0] == Left && last.Image[1] == Right && Near(last.Screen[0], Left) &&
           Near(last.Screen[1], Right);
  });
  if (ok) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "wanted " << Hex(Left) << "|" << Hex(Right) << ", shows " << last.Text();
}

// Moves a track bar as a drag that ends there would: the bar's position, then its scroll notice
// to the window.
void Slide(TFilterDialogForm& Form, int Row, int Position) {
  HWND bar = Form.GetTrackBar(Row)->GetHandle();
  SendMessageA(bar, TBM_SETPOS, TRUE, Position);
  SendMessageA(Form.GetHandle(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, Position), LPARAM(bar));
}

void Click(TWinControl* Control) { SendMessageA(Control->GetHandle(), BM_CLICK, 0, 0); }

std::string ReadOut(TFilterDialogForm& Form, int Row) { return Form.GetValueLabel(Row)->GetCaption(); }

// Every control inside the client area, and the buttons below all the others.
void ExpectTidyLayout(TFilterDialogForm& Form) {
  const RECT client = Form.GetClientRect();
  const int buttonsTop = Form.GetOKButton()->GetTop();
  for (int i = 0; i < Form.GetControlCount(); ++i) {
    TControl* c = Form.GetControl(i);
    const RECT r = c->GetBoundsRect();
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << c->ClassName() << " at " << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
    if (c != Form.GetOKButton() && c != Form.GetCancelButton()) {
      EXPECT_LE(r.bottom, buttonsTop) << c->ClassName();
    }
    // A label's whole text fits it (a narrow one cut "Brightness" to "Brightnes").
    if (auto* label = dynamic_cast<TLabel*>(c); label && !label->GetCaption().empty()) {
      HDC dc = GetDC(Form.GetHandle());
      HGDIOBJ old = SelectObject(dc, Form.GetFont()->GetHandle());
      SIZE size{};
      GetTextExtentPoint32A(dc, label->GetCaption().c_str(), int(label->GetCaption().size()), &size);
      SelectObject(dc, old);
      ReleaseDC(Form.GetHandle(), dc);
      EXPECT_LE(size.cx, r.right - r.left) << "label \"" << label->GetCaption() << "\" is cut";
    }
  }
  EXPECT_LT(Form.GetOKButton()->GetBoundsRect().right, Form.GetCancelButton()->GetLeft());
}

// Runs Execute while Script drives the shown window from a timer tick on this thread. However the
// script ends, so does the run: a window it leaves open is closed with mrAbort, and a guard ends a
// run that hangs.
bool RunScripted(TPreviewFilterDialog& Dialog, TPixelGraphic* Source,
                 const std::function<void(TFilterDialogForm&)>& Script) {
  TTimer start(nullptr), guard(nullptr);
  bool ran = false;
  start.SetInterval(20);
  start.OnTimer = [&](TObject*) {
    start.SetEnabled(false);
    TFilterDialogForm* form = Dialog.GetForm();
    if (!form) return;
    ran = true;
    if (PumpUntil([&] { return IsWindowVisible(form->GetHandle()) != FALSE; })) Script(*form);
    else ADD_FAILURE() << "the dialog never showed";
    // A key or a close posted by the script is handled by the window's own procedure.
    if (Dialog.GetForm() == form) PumpUntil([&] { return form->GetModalResult() != mrNone; }, 2000);
    if (Dialog.GetForm() == form && form->GetModalResult() == mrNone && IsWindowVisible(form->GetHandle()) &&
        !testing::Test::HasFailure())
      ADD_FAILURE() << "the script left the dialog open";
    if (Dialog.GetForm() == form && form->GetModalResult() == mrNone) form->SetModalResult(mrAbort);
  };
  guard.SetInterval(60000);
  guard.OnTimer = [&](TObject*) {
    ADD_FAILURE() << "dialog run guard fired";
    if (TFilterDialogForm* form = Dialog.GetForm()) form->SetModalResult(mrAbort);
  };
  const bool result = Dialog.Execute(Source);
  EXPECT_TRUE(ran) << "the script never ran";
  EXPECT_EQ(Dialog.GetForm(), nullptr);
  return result;
}

// Posts a key to the window's first control, for the window's own loop to handle.
void PostKey(TFilterDialogForm& Form, WORD Key) {
  HWND target = Form.GetOKButton()->GetHandle();
  PostMessageA(target, WM_KEYDOWN, Key, 1);
}

// The colour a BCG filter set up as the dialog's positions say makes of Color.
TRGB Bcg(TRGB Color, int Brightness, int ContrastPos, int GammaPos, bool UseY) {
  TBCGFilter f;
  f.SetBrightness(Brightness);
  f.SetContrast(Power(5.0, ContrastPos / 100.0));
  f.SetGamma(Power(5.0, GammaPos / 100.0));
  f.SetUseY(UseY);
  f.BeginFilter(nullptr);
  const TRGB c = f.MapColor(Color);
  f.EndFilter();
  return c;
}

}  // namespace

// ---- values behind the controls -----------------------------------------------------------------

TEST(FilterDialogValues, FactorPositionsBothWays) {
  struct Case { int Position; double Factor; } toFactor[] = {{-100, 0.20}, {0, 1.00}, {100, 5.00}, {50, 2.24}, {-30, 0.62}};
  for (const Case& c : toFactor) EXPECT_DOUBLE_EQ(TBCGFilterDialog::FactorOf(c.Position), c.Factor) << c.Position;

  const double inf = std::numeric_limits<double>::infinity();
  struct Back { double Factor; int Position; } toPosition[] = {
      {10.0, 100}, {0.1, -100}, {5.0, 100}, {0.2, -100}, {1.0, 0}, {2.0, 43}, {-3.0, -100}, {0.0, -100}, {inf, 100}, {-inf, -100}};
  for (const Back& b : toPosition) {
    TBCGFilterDialog d(nullptr);
    d.SetContrast(b.Factor);
    d.SetGamma(b.Factor);
    EXPECT_EQ(TBCGFilterDialog::PositionOf(b.Factor), b.Position) << b.Factor;
    EXPECT_DOUBLE_EQ(d.GetContrast(), TBCGFilterDialog::FactorOf(b.Position)) << b.Factor;
    EXPECT_DOUBLE_EQ(d.GetGamma(), TBCGFilterDialog::FactorOf(b.Position)) << b.Factor;
  }
}

TEST(FilterDialogValues, NotANumberLeavesFactorAlone) {
  TBCGFilterDialog d(nullptr);
  d.SetContrast(2.0);
  d.SetGamma(0.5);
  d.SetContrast(std::nan(""));
  d.SetGamma(std::nan(""));
  EXPECT_DOUBLE_EQ(d.GetContrast(), 2.0);
  EXPECT_DOUBLE_EQ(d.GetGamma(), 0.5);
}

TEST(FilterDialogValues, ReadOutTexts) {
  TBCGFilterDialog bcg(nullptr);
  TNegativeFilterDialog neg(nullptr);
  struct Case { int Position; const char* Percent; const char* Factor; } cases[] = {
      {0, nullptr, "1.00"}, {1, "+1%", "1.02"}, {-1, "-1%", "0.98"}, {25, "+25%", "1.50"},
      {-40, "-40%", "0.53"}, {100, "+100%", "5.00"}, {-100, "-100%", "0.20"},
  };
  for (const Case& c : cases) {
    const std::string percent = c.Percent ? c.Percent : kPlusMinus + "0%";
    EXPECT_EQ(bcg.FormatValue1(c.Position), percent);
    EXPECT_EQ(neg.FormatValue2(c.Position), percent);  // the base form serves every row
    EXPECT_EQ(bcg.FormatValue2(c.Position), c.Factor);
    EXPECT_EQ(bcg.FormatValue3(c.Position), c.Factor);
  }
}

TEST(FilterDialogValues, DefaultsAndPropertiesReachTheOwnedFilterAtOnce) {
  TBCGFilterDialog bcg(nullptr);
  EXPECT_EQ(bcg.GetFilter()->GetBrightness(), 0);  // the filter's own default is 1
  EXPECT_DOUBLE_EQ(bcg.GetFilter()->GetContrast(), 1.0);
  EXPECT_DOUBLE_EQ(bcg.GetFilter()->GetGamma(), 1.0);
  EXPECT_FALSE(bcg.GetFilter()->GetUseY());
  EXPECT_EQ(bcg.GetBrightness(), 0);

  // Values set by a program are what OK applies, even when no control is touched.
  bcg.SetBrightness(500);
  EXPECT_EQ(bcg.GetBrightness(), 100);
  bcg.SetBrightness(-30);
  bcg.SetContrast(5.0);
  bcg.SetGamma(0.2);
  bcg.SetUseY(true);
  EXPECT_EQ(bcg.GetFilter()->GetBrightness(), -30);
  EXPECT_NEAR(bcg.GetFilter()->GetContrast(), 5.0, 1e-9);
  EXPECT_NEAR(bcg.GetFilter()->GetGamma(), 0.2, 1e-9);
  EXPECT_TRUE(bcg.GetFilter()->GetUseY());
  bcg.SetBrightness(-500);
  EXPECT_EQ(bcg.GetBrightness(), -100);

  TGrayScaleFilterDialog gray(nullptr);
  EXPECT_TRUE(gray.GetRGBWeighting());
  EXPECT_TRUE(gray.GetFilter()->GetRGBWeighting());
  gray.SetRGBWeighting(false);
  EXPECT_FALSE(gray.GetFilter()->GetRGBWeighting());

  TNegativeFilterDialog neg(nullptr);
  EXPECT_NE(dynamic_cast<TNegativeFilter*>(static_cast<TPGFilter*>(neg.GetFilter())), nullptr);
}

// ---- the dialogs on the display -----------------------------------------------------------------

TEST(FilterDialogs, BrightnessSliderDrivesReadOutAndPreviewAndOKKeepsIt) {
  const TRGB left = PGRGB(40, 90, 140), right = PGRGB(200, 10, 0);
  auto source = Halves(200, 100, left, right);
  TBCGFilterDialog dlg(nullptr);
  const bool ok = RunScripted(dlg, source.get(), [&](TFilterDialogForm& form) {
    EXPECT_EQ(form.GetCaption(), "Brightness, Contrast, Gamma Filter");
    ExpectTidyLayout(form);
    EXPECT_EQ(ReadOut(form, 1), kPlusMinus + "0%");
    EXPECT_EQ(ReadOut(form, 2), "1.00");
    EXPECT_EQ(ReadOut(form, 3), "1.00");
    EXPECT_TRUE(form.GetRadioButton(0)->GetChecked());
    EXPECT_FALSE(form.GetRadioButton(1)->GetChecked());
    // Neutral values: the preview is the source, reduced to the view's client area.
    ASSERT_TRUE(PreviewShows(form, left, right));
    const RECT area = form.GetPreview()->GetClientRect();
    EXPECT_EQ(form.GetReducedSource()->GetWidth(), area.right);
    EXPECT_EQ(form.GetReducedSource()->GetHeight(), int(std::lround(100.0 * area.right / 200.0)));

    Slide(form, 1, 40);  // +40% adds 102 to every channel
    EXPECT_EQ(ReadOut(form, 1), "+40%");
    EXPECT_TRUE(PreviewShows(form, PGRGB(142, 192, 242), PGRGB(255, 112, 102)));
    Click(form.GetOKButton());
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(dlg.GetBrightness(), 40);
  EXPECT_EQ(dlg.GetFilter()->GetBrightness(), 40);
  EXPECT_DOUBLE_EQ(dlg.GetContrast(), 1.0);
}

TEST(FilterDialogs, ContrastGammaAndLuminanceRadioReachThePreview) {
  const TRGB left = PGRGB(150, 100, 50), right = PGRGB(30, 60, 220);
  auto source = Halves(120, 90, left, right);
  TBCGFilterDialog dlg(nullptr);
  const bool ok = RunScripted(dlg, source.get(), [&](TFilterDialogForm& form) {
    ASSERT_TRUE(PreviewShows(form, left, right));
    Slide(form, 2, 100);
    Slide(form, 3, -30);
    EXPECT_EQ(ReadOut(form, 2), "5.00");
    EXPECT_EQ(ReadOut(form, 3), "0.62");
    EXPECT_TRUE(PreviewShows(form, Bcg(left, 0, 100, -30, false), Bcg(right, 0, 100, -30, false)));
    // Only the luminance through the table: a different picture.
    ASSERT_NE(Bcg(left, 0, 100, -30, true), Bcg(left, 0, 100, -30, false));
    Click(form.GetRadioButton(1));
    EXPECT_TRUE(form.GetRadioButton(1)->GetChecked());
    EXPECT_FALSE(form.GetRadioButton(0)->GetChecked());
    EXPECT_TRUE(PreviewShows(form, Bcg(left, 0, 100, -30, true), Bcg(right, 0, 100, -30, true)));
    Click(form.GetOKButton());
  });
  EXPECT_TRUE(ok);
  EXPECT_DOUBLE_EQ(dlg.GetContrast(), 5.0);
  EXPECT_DOUBLE_EQ(dlg.GetGamma(), 0.62);
  EXPECT_TRUE(dlg.GetUseY());
  EXPECT_NEAR(dlg.GetFilter()->GetGamma(), std::pow(5.0, -0.3), 1e-9);
  EXPECT_TRUE(dlg.GetFilter()->GetUseY());
}

TEST(FilterDialogs, EveryEndButOKRestoresValuesAndFilter) {
  struct Way {
    const char* Name;
    std::function<void(TFilterDialogForm&)> End;
  } ways[] = {
      {"Cancel button", [](TFilterDialogForm& f) { Click(f.GetCancelButton()); }},
      {"close box", [](TFilterDialogForm& f) { PostMessageA(f.GetHandle(), WM_CLOSE, 0, 0); }},
      {"Escape", [](TFilterDialogForm& f) { PostKey(f, VK_ESCAPE); }},
  };
  auto source = Halves(64, 64, PGRGB(90, 90, 90), PGRGB(10, 200, 30));
  for (const Way& way : ways) {
    TBCGFilterDialog dlg(nullptr);
    dlg.SetBrightness(10);
    dlg.SetGamma(2.0);
    const bool ok = RunScripted(dlg, source.get(), [&](TFilterDialogForm& form) {
      EXPECT_EQ(ReadOut(form, 1), "+10%");
      EXPECT_EQ(ReadOut(form, 3), "2.00");
      Slide(form, 1, -50);
      Slide(form, 2, 100);
      Slide(form, 3, -30);
      Click(form.GetRadioButton(1));
      EXPECT_EQ(dlg.GetBrightness(), -50);  // the values follow the controls while shown
      EXPECT_TRUE(dlg.GetFilter()->GetUseY());
      EXPECT_TRUE(PreviewShows(form, Bcg(PGRGB(90, 90, 90), -50, 100, -30, true),
                               Bcg(PGRGB(10, 200, 30), -50, 100, -30, true)));
      way.End(form);
    });
    EXPECT_FALSE(ok) << way.Name;
    EXPECT_EQ(dlg.GetBrightness(), 10) << way.Name;
    EXPECT_DOUBLE_EQ(dlg.GetContrast(), 1.0) << way.Name;
    EXPECT_DOUBLE_EQ(dlg.GetGamma(), 2.0) << way.Name;
    EXPECT_FALSE(dlg.GetUseY()) << way.Name;
    EXPECT_EQ(dlg.GetFilter()->GetBrightness(), 10) << way.Name;
    EXPECT_DOUBLE_EQ(dlg.GetFilter()->GetContrast(), 1.0) << way.Name;
    EXPECT_NEAR(dlg.GetFilter()->GetGamma(), std::pow(5.0, 0.43), 1e-9) << way.Name;
    EXPECT_FALSE(dlg.GetFilter()->GetUseY()) << way.Name;
  }
}

TEST(FilterDialogs, SliderBurstStartsOneFilterRun) {
  const TRGB left = PGRGB(100, 100, 100), right = PGRGB(20, 40, 60);
  auto source = Halves(100, 100, left, right);
  TBCGFilterDialog dlg(nullptr);
  RunScripted(dlg, source.get(), [&](TFilterDialogForm& form) {
    ASSERT_TRUE(PreviewShows(form, left, right));
    const int before = form.GetFilterRuns();
    // A drag: eight steps, each well inside the 100 ms quiet time.
    for (int pos = 5; pos <= 40; pos += 5) {
      Slide(form, 1, pos);
      PumpFor(10);
    }
    EXPECT_TRUE(PreviewShows(form, Bcg(left, 40, 0, 0, false), Bcg(right, 40, 0, 0, false)));
    PumpFor(250);
    EXPECT_LE(form.GetFilterRuns() - before, 2);
    EXPECT_GE(form.GetFilterRuns() - before, 1);
    Click(form.GetOKButton());
  });
  EXPECT_EQ(dlg.GetBrightness(), 40);
}

TEST(FilterDialogs, GrayscaleCheckBoxSwitchesWeightingOnAPaletteSource) {
  // Pure red: 897 x 255 div 1000 = 228, div 3 = 76; pure blue: 342 x 255 div 1000 = 87, div 3 = 29;
  // without weighting both are 255 div 3 = 85.
  auto source = PaletteHalves(90, 60, PGRGB(255, 0, 0), PGRGB(0, 0, 255));
  TGrayScaleFilterDialog dlg(nullptr);
  bool ok = RunScripted(dlg, source.get(), [&](TFilterDialogForm& form) {
    EXPECT_EQ(form.GetCaption(), "Grayscale Filter");
    EXPECT_EQ(form.GetCheckBox()->GetCaption(), "RGB weighting");
    EXPECT_EQ(form.GetTrackBar(1), nullptr);
    ExpectTidyLayout(form);
    EXPECT_TRUE(form.GetCheckBox()->GetChecked());
    EXPECT_TRUE(PreviewShows(form, PGRGB(76, 76, 76), PGRGB(29, 29, 29)));
    Click(form.GetCheckBox());
    EXPECT_FALSE(form.GetCheckBox()->GetChecked());
    EXPECT_TRUE(PreviewShows(form, PGRGB(85, 85, 85), PGRGB(85, 85, 85)));
    Click(form.GetOKButton());
  });
  EXPECT_TRUE(ok);
  EXPECT_FALSE(dlg.GetRGBWeighting());
  EXPECT_FALSE(dlg.GetFilter()->GetRGBWeighting());

  ok = RunScripted(dlg, source.get(), [&](TFilterDialogForm& form) {
    EXPECT_FALSE(form.GetCheckBox()->GetChecked());
    Click(form.GetCheckBox());
    EXPECT_TRUE(dlg.GetFilter()->GetRGBWeighting());
    Click(form.GetCancelButton());
  });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(dlg.GetRGBWeighting());
  EXPECT_FALSE(dlg.GetFilter()->GetRGBWeighting());
}

TEST(FilterDialogs, NegativePreviewAndItsEnds) {
  auto source = Halves(150, 40, PGRGB(10, 20, 30), PGRGB(250, 128, 0));
  TNegativeFilterDialog dlg(nullptr);
  bool ok = RunScripted(dlg, source.get(), [&](TFilterDialogForm& form) {
    EXPECT_EQ(form.GetCaption(), "Negative Filter");
    EXPECT_EQ(form.GetCheckBox(), nullptr);
    EXPECT_EQ(form.GetRadioButton(0), nullptr);
    ExpectTidyLayout(form);
    EXPECT_TRUE(PreviewShows(form, PGRGB(245, 235, 225), PGRGB(5, 127, 255)));
    Click(form.GetOKButton());
  });
  EXPECT_TRUE(ok);
  ok = RunScripted(dlg, source.get(), [&](TFilterDialogForm& form) { PostMessageA(form.GetHandle(), WM_CLOSE, 0, 0); });
  EXPECT_FALSE(ok);
}

TEST(FilterDialogs, EmptyOrMissingSourceGivesEmptyPreviewAndTheDialogStillWorks) {
  TPixelGraphic empty;
  for (TPixelGraphic* source : {&empty, static_cast<TPixelGraphic*>(nullptr)}) {
    TBCGFilterDialog dlg(nullptr);
    const bool ok = RunScripted(dlg, source, [&](TFilterDialogForm& form) {
      // A filtered (empty) preview arrives all the same.
      EXPECT_TRUE(PumpUntil([&] { return form.GetPreview()->GetPixelGraphic() != nullptr; }));
      EXPECT_TRUE(form.GetPreview()->GetPixelGraphic()->GetEmpty());
      Slide(form, 1, 20);
      EXPECT_EQ(ReadOut(form, 1), "+20%");
      const int runs = form.GetFilterRuns();
      EXPECT_TRUE(PumpUntil([&] { return form.GetFilterRuns() > runs; }));
      Click(form.GetOKButton());
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(dlg.GetBrightness(), 20);
  }
}

TEST(FilterDialogs, LongThinSourceKeepsOnePixelAcross) {
  // 2000 x 3 fitted to the view's width would round to no rows at all.
  auto source = Halves(2000, 3, PGRGB(0, 128, 255), PGRGB(255, 128, 0));
  TNegativeFilterDialog dlg(nullptr);
  RunScripted(dlg, source.get(), [&](TFilterDialogForm& form) {
    EXPECT_TRUE(PumpUntil([&] { return form.GetSourceReady(); }));
    const RECT area = form.GetPreview()->GetClientRect();
    EXPECT_EQ(form.GetReducedSource()->GetWidth(), area.right);
    EXPECT_EQ(form.GetReducedSource()->GetHeight(), 1);
    EXPECT_TRUE(PreviewShows(form, PGRGB(255, 127, 0), PGRGB(0, 127, 255)));
    Click(form.GetOKButton());
  });
}

TEST(FilterDialogs, ClosingWhilePreviewsAreBuiltEndsCleanly) {
  // The window goes while the source is still being reduced, then while a filter run may be on
  // its way; both threads are stopped first, and the next run starts clean.
  auto source = Halves(3000, 2000, PGRGB(1, 2, 3), PGRGB(4, 5, 6));
  TBCGFilterDialog dlg(nullptr);
  for (int i = 0; i < 3; ++i) {
    const bool ok = RunScripted(dlg, source.get(), [&](TFilterDialogForm& form) {
      if (i > 0) {
        EXPECT_TRUE(PumpUntil([&] { return form.GetFilterRuns() > 0; }));
        Slide(form, 1, 10 * i);
        PumpFor(100 + 20 * i);
      }
      Click(form.GetOKButton());
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(dlg.GetBrightness(), 10 * i);
  }
}
