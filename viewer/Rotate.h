// The rotate dialog: a quarter, half or three-quarter turn or a free angle, to the right or left.
// It has no code of its own beyond its layout; the document window reads its controls.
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
};

extern TRotateFrm* RotateFrm;
