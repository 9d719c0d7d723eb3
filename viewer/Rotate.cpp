/*
 * Builds the rotate dialog and turns its radio buttons, free text and direction into one clockwise
 * angle. OKBtnClick calls Angle just to learn whether the free text converts.
 */
#include "viewer/Rotate.h"

#include "components/FormHelpers.h"
#include "framework/SysUtils.h"
#include "viewer/ViewerSettings.h"
#include "framework/FormsVisual.h"

TRotateFrm* RotateFrm = nullptr;

TRotateFrm::TRotateFrm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Rotate");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetDialogClientSize(this, 300, 150);
  GroupBox1 = PlaceControl<TGroupBox>(this, this, 8, 8, 180, 100, "Degrees:");
  RadioButton1 = PlaceControl<TRadioButton>(this, GroupBox1, 10, 18, 60, 18, "&90");
  RadioButton2 = PlaceControl<TRadioButton>(this, GroupBox1, 10, 38, 60, 18, "&180");
  RadioButton3 = PlaceControl<TRadioButton>(this, GroupBox1, 10, 58, 60, 18, "&270");
  RadioButton4 = PlaceControl<TRadioButton>(this, GroupBox1, 10, 78, 55, 18, "Free:");
  Edit1 = PlaceControl<TEdit>(this, GroupBox1, 68, 76, 50, 20, "");
  Label1 = PlaceControl<TLabel>(this, GroupBox1, 124, 79, 50, 16, "(1-359)");
  RadioButton1->SetChecked(true);
  RadioGroup1 = PlaceControl<TRadioGroup>(this, this, 196, 8, 96, 64, "Direction:");
  RadioGroup1->SetName("RadioGroup1");
  RadioGroup1->GetItems()->Add("Right");
  RadioGroup1->GetItems()->Add("Left");
  RadioGroup1->SetItemIndex(0);
  OKBtn = PlaceControl<TButton>(this, this, 130, 116, 75, 25, "&OK");
  OKBtn->SetDefault(true);
  OKBtn->SetModalResult(mrOk);
  CancelBtn = PlaceControl<TButton>(this, this, 214, 116, 75, 25, "&Cancel");
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);
  OKBtn->OnClick = [this](TObject* S) { OKBtnClick(S); };
  RadioButton4->OnClick = [this](TObject* S) { RadioButton4Click(S); };
  OnShow = [this](TObject* S) { FormShow(S); };
}

// Takes the first checked button, with 90 degrees as the fallback.
void TRotateFrm::FormShow(TObject*) {
  for (TRadioButton* b : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
    if (b->GetChecked()) return SetActiveControl(b);
  SetActiveControl(RadioButton1);
}

void TRotateFrm::OKBtnClick(TObject*) {
  try {
    // The result is dropped; what matters is whether the conversion throws. The three fixed angles
    // never read the text, so stray text in the field does not block them.
    Angle();
  } catch (const EConvertError& E) {
    // Takes back the mrOk that the button carries, which would close the dialog.
    SetModalResult(mrNone);
    ProgramMessageBox(E.Message, "Pelmora", MB_OK | MB_ICONSTOP);
    Edit1->SetFocus();
    Edit1->SelectAll();
  }
}

void TRotateFrm::RadioButton4Click(TObject*) {
  // Without this, a click event on an unchecked button would pull the focus into the text field.
  if (!RadioButton4->GetChecked()) return;
  Edit1->SetFocus();
  Edit1->SelectAll();
}

int TRotateFrm::Angle() const {
  const bool left = DirectionIndex() == 1;
  // A left turn is given as the clockwise turn with the same outcome: 90 to the left is 270 to the
  // right. 180 is the same both ways.
  if (RadioButton1->GetChecked()) return left ? 270 : 90;
  if (RadioButton2->GetChecked()) return 180;
  if (RadioButton3->GetChecked()) return left ? 90 : 270;
  const int n = StrToInt(Edit1->GetText());
  // A free 30 to the left gives 330, and to the right it stays 30.
  return left ? 360 - n : n;
}
