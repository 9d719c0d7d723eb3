/*
 * Builds the resize dialog, with one pair of fields for pixels and one for percentages, and keeps
 * each pair in step while the aspect box is checked. A change in one field sets its partner, whose
 * own change event would set the first again; FChanging, tested in Guarded, breaks that circle.
 * The radio buttons decide which pair is enabled.
 */
#include "viewer/resize.h"

#include <algorithm>
#include <cmath>

#include "components/FormHelpers.h"
#include "framework/SysUtils.h"
#include "viewer/ViewerSettings.h"
#include "framework/FormsVisual.h"

TResizeForm* ResizeForm = nullptr;

int RoundHalfEven(double X) {
  // Infinity and NaN have no integer value and give 0.
  if (!std::isfinite(X)) return 0;
  // Converting a double outside the range of int is undefined, so the value is clamped first.
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  X = std::clamp(X, -2147483648.0, 2147483647.0);
  return int(std::nearbyint(X));  // the default rounding mode rounds halves to even
}

namespace {

// Runs Body unless a change of this dialog's own is being handled, so that the fields that
// follow each other do not go round.
template <class F>
void Guarded(bool& Flag, F Body) {
  // A nested call is dropped, not queued.
  if (Flag) return;
  Flag = true;
  try {
    Body();
  } catch (...) {
    // Body can throw, for instance when the ratio text is not a number. If the flag stayed set,
    // each later change would be ignored.
    Flag = false;
    throw;
  }
  Flag = false;
}

// A spin edit of the dialog: 1 .. Max in steps of one, ten a page, typing allowed.
TFmSpinEdit* PlaceSpinEdit(TComponent* Owner, TWinControl* Parent, int Left, int Top, int Max) {
  auto* e = new TFmSpinEdit(Owner);
  e->SetParent(Parent);
  e->SetBounds(Left, Top, 70, 22);
  e->SetMin(1);
  e->SetMax(Max);
  e->SetIncrement(1);
  e->SetPageSize(10);
  e->SetAllowKeyEdit(true);
  e->SetValue(1);
  return e;
}

}  // namespace

TResizeForm::TResizeForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Resize");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetDialogClientSize(this, 380, 210);
  GroupBox1 = PlaceControl<TGroupBox>(this, this, 8, 8, 364, 56, "");
  RadioButton1 = PlaceControl<TRadioButton>(this, GroupBox1, 8, 8, 120, 18, "Pixel Size");
  PlaceControl<TLabel>(this, GroupBox1, 8, 30, 40, 16, "Width:");
  SpinEdit1 = PlaceSpinEdit(this, GroupBox1, 50, 28, 10000);
  PlaceControl<TLabel>(this, GroupBox1, 126, 30, 10, 16, "x");
  PlaceControl<TLabel>(this, GroupBox1, 140, 30, 44, 16, "Height:");
  SpinEdit2 = PlaceSpinEdit(this, GroupBox1, 186, 28, 10000);
  GroupBox2 = PlaceControl<TGroupBox>(this, this, 8, 70, 364, 56, "");
  RadioButton2 = PlaceControl<TRadioButton>(this, GroupBox2, 8, 8, 150, 18, "Percent of Original");
  PlaceControl<TLabel>(this, GroupBox2, 8, 30, 40, 16, "Width:");
  // The percentage fields stop at 100, so this pair can keep or reduce the size but not enlarge
  // it.
  SpinEdit3 = PlaceSpinEdit(this, GroupBox2, 50, 28, 100);
  PlaceControl<TLabel>(this, GroupBox2, 126, 30, 10, 16, "x");
  PlaceControl<TLabel>(this, GroupBox2, 140, 30, 44, 16, "Height:");
  SpinEdit4 = PlaceSpinEdit(this, GroupBox2, 186, 28, 100);
  CheckBox1 = PlaceControl<TCheckBox>(this, this, 8, 136, 160, 18, "Maintain aspect ratio of");
  // Wide enough for the longest ratio text (twenty characters, as in 0.000142857142857143).
  Edit1 = PlaceControl<TEdit>(this, this, 170, 134, 160, 20, "");
  PlaceControl<TLabel>(this, this, 336, 136, 36, 16, "to 1");
  OKBtn = PlaceControl<TButton>(this, this, 210, 176, 75, 25, "&OK");
  OKBtn->SetDefault(true);
  OKBtn->SetModalResult(mrOk);
  CancelBtn = PlaceControl<TButton>(this, this, 294, 176, 75, 25, "&Cancel");
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);

  // This is the state RadioButton1Click would produce, set by hand because the handlers are
  // attached only below. That order also keeps them from running on a half-built form.
  RadioButton1->SetChecked(true);
  SpinEdit3->SetEnabled(false);
  SpinEdit4->SetEnabled(false);
  SpinEdit3->SetColor(clBtnFace);
  SpinEdit4->SetColor(clBtnFace);
  SpinEdit1->OnChange = [this](TObject* S) { SpinEdit1Change(S); };
  SpinEdit2->OnChange = [this](TObject* S) { SpinEdit2Change(S); };
  SpinEdit3->OnChange = [this](TObject* S) { SpinEdit3Change(S); };
  SpinEdit4->OnChange = [this](TObject* S) { SpinEdit4Change(S); };
  RadioButton1->OnClick = [this](TObject* S) { RadioButton1Click(S); };
  RadioButton2->OnClick = [this](TObject* S) { RadioButton2Click(S); };
  CheckBox1->OnClick = [this](TObject* S) { CheckBox1Click(S); };
  OnShow = [this](TObject* S) { FormShow(S); };
}

void TResizeForm::FormShow(TObject*) { SetActiveControl(RadioButton2->GetChecked() ? RadioButton2 : RadioButton1); }

void TResizeForm::SetValues(int PixelW, int PixelH, int PercentW, int PercentH) {
  // Under the guard the four values go in as given; without it, a checked aspect box would let
  // each one overwrite its partner.
  Guarded(FChanging, [&] {
    SpinEdit1->SetValue(PixelW);
    SpinEdit2->SetValue(PixelH);
    SpinEdit3->SetValue(PercentW);
    SpinEdit4->SetValue(PercentH);
  });
}

// Height divided by width, as the handlers below use it: 0.75 for an 800 x 600 image. Text that is
// no number makes StrToFloat throw.
double TResizeForm::Ratio() const { return StrToFloat(Trim(Edit1->GetText())); }

void TResizeForm::SpinEdit1Change(TObject*) {
  if (!CheckBox1->GetChecked()) return;
  // With a ratio of 0.75, a width of 800 sets the height to 600.
  Guarded(FChanging, [&] { SpinEdit2->SetValue(RoundHalfEven(PixelWidth() * Ratio())); });
}

void TResizeForm::SpinEdit2Change(TObject*) {
  if (!CheckBox1->GetChecked()) return;
  Guarded(FChanging, [&] {
    const double r = Ratio();
    // Leaves the width alone instead of dividing by zero or making it negative. The return ends
    // just the lambda, so Guarded still clears the flag.
    if (r <= 0) return;
    SpinEdit1->SetValue(RoundHalfEven(PixelHeight() * (1.0 / r)));
  });
}

void TResizeForm::SpinEdit3Change(TObject*) {
  if (!CheckBox1->GetChecked()) return;
  // Equal percentages keep the proportions by themselves, so the ratio text is not needed here.
  Guarded(FChanging, [&] { SpinEdit4->SetValue(PercentWidth()); });
}

void TResizeForm::SpinEdit4Change(TObject*) {
  if (!CheckBox1->GetChecked()) return;
  Guarded(FChanging, [&] { SpinEdit3->SetValue(PercentHeight()); });
}

void TResizeForm::RadioButton1Click(TObject*) {
  // Clearing the other button may raise its click event too; this test makes such a click do
  // nothing.
  if (!RadioButton1->GetChecked()) return;
  // The two buttons sit in different group boxes, so Windows does not treat them as one group and
  // the other has to be cleared by hand.
  RadioButton2->SetChecked(false);
  for (TFmSpinEdit* e : {SpinEdit1, SpinEdit2}) {
    e->SetEnabled(true);
    e->SetColor(clWindow);
  }
  for (TFmSpinEdit* e : {SpinEdit3, SpinEdit4}) {
    e->SetEnabled(false);
    e->SetColor(clBtnFace);
  }
}

void TResizeForm::RadioButton2Click(TObject*) {
  if (!RadioButton2->GetChecked()) return;
  RadioButton1->SetChecked(false);
  for (TFmSpinEdit* e : {SpinEdit3, SpinEdit4}) {
    e->SetEnabled(true);
    e->SetColor(clWindow);
  }
  for (TFmSpinEdit* e : {SpinEdit1, SpinEdit2}) {
    e->SetEnabled(false);
    e->SetColor(clBtnFace);
  }
}

void TResizeForm::CheckBox1Click(TObject* Sender) {
  // On checking the box, the widths win: both heights are recalculated from them. On unchecking,
  // both calls return at once and the fields keep their values.
  SpinEdit1Change(Sender);
  SpinEdit3Change(Sender);
}
