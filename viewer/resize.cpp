#include "viewer/resize.h"

#include <algorithm>
#include <cmath>

#include "framework/SysUtils.h"
#include "viewer/ViewerSettings.h"

TResizeForm* ResizeForm = nullptr;

int RoundHalfEven(double X) {
  if (!std::isfinite(X)) return 0;
  X = std::clamp(X, -2147483648.0, 2147483647.0);
  return int(std::nearbyint(X));  // the default rounding mode rounds halves to even
}

namespace {

// Runs Body unless a change of this dialog's own is being handled, so that the fields that
// follow each other do not go round.
template <class F>
void Guarded(bool& Flag, F Body) {
  if (Flag) return;
  Flag = true;
  try {
    Body();
  } catch (...) {
    Flag = false;
    throw;
  }
  Flag = false;
}

}  // namespace

TResizeForm::TResizeForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Resize");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(330, 210);
  GroupBox1 = PlaceControl<TGroupBox>(this, this, 8, 8, 314, 56, "");
  RadioButton1 = PlaceControl<TRadioButton>(this, GroupBox1, 8, 8, 120, 18, "Pixel Size");
  PlaceControl<TLabel>(this, GroupBox1, 8, 30, 40, 16, "Width:");
  SpinEdit1 = PlaceControl<TEdit>(this, GroupBox1, 50, 28, 70, 20, "");
  PlaceControl<TLabel>(this, GroupBox1, 126, 30, 10, 16, "x");
  PlaceControl<TLabel>(this, GroupBox1, 140, 30, 44, 16, "Height:");
  SpinEdit2 = PlaceControl<TEdit>(this, GroupBox1, 186, 28, 70, 20, "");
  GroupBox2 = PlaceControl<TGroupBox>(this, this, 8, 70, 314, 56, "");
  RadioButton2 = PlaceControl<TRadioButton>(this, GroupBox2, 8, 8, 150, 18, "Percent of Original");
  PlaceControl<TLabel>(this, GroupBox2, 8, 30, 40, 16, "Width:");
  SpinEdit3 = PlaceControl<TEdit>(this, GroupBox2, 50, 28, 70, 20, "");
  PlaceControl<TLabel>(this, GroupBox2, 126, 30, 10, 16, "x");
  PlaceControl<TLabel>(this, GroupBox2, 140, 30, 44, 16, "Height:");
  SpinEdit4 = PlaceControl<TEdit>(this, GroupBox2, 186, 28, 70, 20, "");
  CheckBox1 = PlaceControl<TCheckBox>(this, this, 8, 136, 160, 18, "Maintain aspect ratio of");
  Edit1 = PlaceControl<TEdit>(this, this, 170, 134, 80, 20, "");
  PlaceControl<TLabel>(this, this, 256, 136, 40, 16, "to 1");
  OKBtn = PlaceControl<TButton>(this, this, 160, 176, 75, 25, "&OK");
  OKBtn->SetDefault(true);
  OKBtn->SetModalResult(mrOk);
  CancelBtn = PlaceControl<TButton>(this, this, 244, 176, 75, 25, "&Cancel");
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);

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
}

int TResizeForm::Value(TEdit* Edit, int Min, int Max) {
  return std::clamp(StrToIntDef(Trim(Edit->GetText()), Min), Min, Max);
}

void TResizeForm::SetValue(TEdit* Edit, int V) { Edit->SetText(IntToStr(V)); }

void TResizeForm::SetValues(int PixelW, int PixelH, int PercentW, int PercentH) {
  Guarded(FChanging, [&] {
    SetValue(SpinEdit1, std::clamp(PixelW, 1, 10000));
    SetValue(SpinEdit2, std::clamp(PixelH, 1, 10000));
    SetValue(SpinEdit3, std::clamp(PercentW, 1, 100));
    SetValue(SpinEdit4, std::clamp(PercentH, 1, 100));
  });
}

double TResizeForm::Ratio() const { return StrToFloat(Trim(Edit1->GetText())); }

void TResizeForm::SpinEdit1Change(TObject*) {
  if (!CheckBox1->GetChecked()) return;
  Guarded(FChanging, [&] { SetValue(SpinEdit2, std::clamp(RoundHalfEven(PixelWidth() * Ratio()), 1, 10000)); });
}

void TResizeForm::SpinEdit2Change(TObject*) {
  if (!CheckBox1->GetChecked()) return;
  Guarded(FChanging, [&] {
    const double r = Ratio();
    if (r <= 0) return;
    SetValue(SpinEdit1, std::clamp(RoundHalfEven(PixelHeight() * (1.0 / r)), 1, 10000));
  });
}

void TResizeForm::SpinEdit3Change(TObject*) {
  if (!CheckBox1->GetChecked()) return;
  Guarded(FChanging, [&] { SetValue(SpinEdit4, PercentWidth()); });
}

void TResizeForm::SpinEdit4Change(TObject*) {
  if (!CheckBox1->GetChecked()) return;
  Guarded(FChanging, [&] { SetValue(SpinEdit3, PercentHeight()); });
}

void TResizeForm::RadioButton1Click(TObject*) {
  if (!RadioButton1->GetChecked()) return;
  RadioButton2->SetChecked(false);
  for (TEdit* e : {SpinEdit1, SpinEdit2}) {
    e->SetEnabled(true);
    e->SetColor(clWindow);
  }
  for (TEdit* e : {SpinEdit3, SpinEdit4}) {
    e->SetEnabled(false);
    e->SetColor(clBtnFace);
  }
}

void TResizeForm::RadioButton2Click(TObject*) {
  if (!RadioButton2->GetChecked()) return;
  RadioButton1->SetChecked(false);
  for (TEdit* e : {SpinEdit3, SpinEdit4}) {
    e->SetEnabled(true);
    e->SetColor(clWindow);
  }
  for (TEdit* e : {SpinEdit1, SpinEdit2}) {
    e->SetEnabled(false);
    e->SetColor(clBtnFace);
  }
}

void TResizeForm::CheckBox1Click(TObject* Sender) {
  SpinEdit1Change(Sender);
  SpinEdit3Change(Sender);
}
