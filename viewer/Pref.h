// The preferences dialog: viewing options and how screen capture starts. The other windows read
// its controls directly; the values live in the viewer's registry key.
#pragma once
#include "framework/Forms.h"
#include "components/DkBtn.h"
#include "framework/StdCtrls.h"

class TPrefFrm : public TForm {
public:
  explicit TPrefFrm(TComponent* AOwner);
  ~TPrefFrm() override;

  TGroupBox *Viewing, *ScreenCapture;
  TCheckBox* CheckBox1;  // "Auto Fit To Window large images."
  TCheckBox* CheckBox2;  // gray scale in the background (stored only)
  TCheckBox* CheckBox4;  // "Add viewed images to Recently Used Documents in the Start Menu"
  TGroupBox* RadioGroup1;  // "Activate capture using:"
  TRadioButton* ActivateItems[2];
  TGroupBox* RadioGroup2;  // "Hot Key:"
  TRadioButton* HotKeyItems[4];
  TCheckBox* CheckBox3;  // "Minimize Pelmora main window during capture"
  TDkOkButton* DkOkButton1;
  TDkCancelButton* DkCancelButton1;

  // 0 "None (Immediately)", 1 "Hot Key".
  int ActivateUsing() const;
  void SetActivateUsing(int Index);
  // 0..3 for F9..F12.
  int HotKey() const;
  void SetHotKey(int Index);

  void FormCreate(TObject* Sender);
  void DkOkButton1Click(TObject* Sender);
  void DkCancelButton1Click(TObject* Sender);

  // The six values from and to the registry; missing values keep the controls' state, the
  // recent-documents box defaults to checked.
  void LoadSettings();
  void SaveSettings();
};

extern TPrefFrm* PrefFrm;
