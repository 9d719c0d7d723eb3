// The rotate dialog: a quarter, half or three-quarter turn or a free angle, to the right or left.
// The document window reads its controls; the dialog itself only checks a free angle.
#pragma once
#include "framework/Forms.h"
#include "framework/RadioGroup.h"
#include "framework/StdCtrls.h"
#include "framework/FormsVisual.h"

class TRotateFrm : public TForm {
public:
  explicit TRotateFrm(TComponent* AOwner);
  TGroupBox* GroupBox1;
  TRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;  // 90, 180, 270, Free
  TEdit* Edit1;
  TLabel* Label1;
  TRadioGroup* RadioGroup1;  // "Direction:" 0 "Right", 1 "Left"
  TButton *OKBtn, *CancelBtn;

  // 0 Right, 1 Left.
  int DirectionIndex() const { return RadioGroup1->GetItemIndex() == 1 ? 1 : 0; }
  // The clockwise angle the choice means; EConvertError for a free text that is no integer.
  int Angle() const;

  // OK with a free angle that is no integer names the fault and keeps the dialog open, the text
  // selected for typing over.
  void OKBtnClick(TObject* Sender);
  // Choosing "Free:" puts the keyboard in its field.
  void RadioButton4Click(TObject* Sender);
  // Each showing starts on the chosen angle, whatever control the last one ended on.
  void FormShow(TObject* Sender);
};

extern TRotateFrm* RotateFrm;
