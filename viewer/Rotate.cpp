#include "viewer/Rotate.h"

#include "framework/SysUtils.h"

TRotateFrm* RotateFrm = nullptr;

namespace {

template <class T>
T* Place(TWinControl* Parent, int L, int T_, int W, int H, const std::string& Caption) {
  auto* c = new T(Parent->GetOwner() ? Parent->GetOwner() : Parent);
  c->SetParent(Parent);
  c->SetBounds(L, T_, W, H);
  c->SetCaption(Caption);
  return c;
}

}  // namespace

TRotateFrm::TRotateFrm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Rotate");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(300, 150);
  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetParent(this);
  GroupBox1->SetBounds(8, 8, 180, 100);
  GroupBox1->SetCaption("Degrees:");
  RadioButton1 = Place<TRadioButton>(GroupBox1, 10, 18, 60, 18, "&90");
  RadioButton2 = Place<TRadioButton>(GroupBox1, 10, 38, 60, 18, "&180");
  RadioButton3 = Place<TRadioButton>(GroupBox1, 10, 58, 60, 18, "&270");
  RadioButton4 = Place<TRadioButton>(GroupBox1, 10, 78, 55, 18, "Free:");
  Edit1 = Place<TEdit>(GroupBox1, 68, 76, 50, 20, "");
  Label1 = Place<TLabel>(GroupBox1, 124, 79, 50, 16, "(1-359)");
  RadioButton1->SetChecked(true);
  RadioGroup1 = new TGroupBox(this);
  RadioGroup1->SetParent(this);
  RadioGroup1->SetBounds(196, 8, 96, 64);
  RadioGroup1->SetCaption("Direction:");
  DirectionRight = Place<TRadioButton>(RadioGroup1, 10, 18, 80, 18, "Right");
  DirectionLeft = Place<TRadioButton>(RadioGroup1, 10, 38, 80, 18, "Left");
  DirectionRight->SetChecked(true);
  OKBtn = Place<TButton>(this, 130, 116, 75, 25, "&OK");
  OKBtn->SetDefault(true);
  OKBtn->SetModalResult(mrOk);
  CancelBtn = Place<TButton>(this, 214, 116, 75, 25, "&Cancel");
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);
}

int TRotateFrm::Angle() const {
  const bool left = DirectionIndex() == 1;
  if (RadioButton1->GetChecked()) return left ? 270 : 90;
  if (RadioButton2->GetChecked()) return 180;
  if (RadioButton3->GetChecked()) return left ? 90 : 270;
  const int n = StrToInt(Edit1->GetText());
  return left ? 360 - n : n;
}
