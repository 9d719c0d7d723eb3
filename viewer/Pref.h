// The preferences dialog: viewing options and how screen capture starts. The other windows read
// its controls directly; a binding component keeps the controls in the viewer's registry key.
#pragma once
#include "components/DkBtn.h"
#include "components/IniOut.h"
#include "framework/ComCtrls.h"
#include "framework/Forms.h"
#include "framework/RadioGroup.h"
#include "framework/StdCtrls.h"
#include "framework/FormsVisual.h"

class TPrefFrm : public TForm {
public:
  explicit TPrefFrm(TComponent* AOwner);
  ~TPrefFrm() override;

  TPageControl* PageControl1;
  TTabSheet *Viewing, *ScreenCapture;
  TCheckBox* CheckBox1;  // "Auto Fit To Window large images."
  TCheckBox* CheckBox2;  // gray scale in the background (stored only)
  TCheckBox* CheckBox4;  // "Add viewed images to Recently Used Documents in the Start Menu"
  TRadioGroup* RadioGroup1;  // "Activate capture using:" 0 "None (Immediately)", 1 "Hot Key"
  TRadioGroup* RadioGroup2;  // "Hot Key:" 0..3 for F9..F12
  TCheckBox* CheckBox3;  // "Minimize Pelmora main window during capture"
  TDkOkButton* DkOkButton1;
  TDkCancelButton* DkCancelButton1;
  TIniOut* IniOut1;

  int ActivateUsing() const { return RadioGroup1->GetItemIndex(); }
  void SetActivateUsing(int Index) { RadioGroup1->SetItemIndex(Index); }
  int HotKey() const { return RadioGroup2->GetItemIndex(); }
  void SetHotKey(int Index) { RadioGroup2->SetItemIndex(Index); }

  void FormCreate(TObject* Sender);
  void DkOkButton1Click(TObject* Sender);
  void DkCancelButton1Click(TObject* Sender);
  void FormDestroy(TObject* Sender);

  // The six values from and to the registry; missing values keep the controls' state or take
  // the binding's default (the recent-documents box: checked).
  void LoadSettings();
  void SaveSettings();
};

extern TPrefFrm* PrefFrm;
