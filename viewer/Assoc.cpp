/*
 * Asks a yes/no question in a dialog built in code, whose check box outlives the program in the
 * registry. The constructor ties creation and destruction to one loader object.
 */
#include "viewer/Assoc.h"

#include "components/FormHelpers.h"
#include "framework/SysUtils.h"
#include "viewer/ViewerSettings.h"

TAssocDialog* AssocDialog = nullptr;
std::string AssocKeyPath = "SOFTWARE\\Harwend\\Folvane";

TAssocDialog::TAssocDialog(TComponent* AOwner) : TForm(AOwner) {
  SetName("AssocDialog");
  SetCaption("Pelmora");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetDialogClientSize(this, 300, 90);
  CheckBox1 = PlaceControl<TCheckBox>(this, this, 8, 16, 280, 20, "Never display this message again");
  CheckBox1->SetName("CheckBox1");
  YesBtn = PlaceControl<TButton>(this, this, 130, 56, 75, 25, "&Yes");
  YesBtn->SetDefault(true);
  YesBtn->SetModalResult(mrYes);
  NoBtn = PlaceControl<TButton>(this, this, 214, 56, 75, 25, "&No");
  NoBtn->SetCancel(true);
  NoBtn->SetModalResult(mrNo);

  // The path is built into the entry here: changing AssocKeyPath later does not reach this form.
  IniOut1 = NewIniOut(this, TRegRoots::CURRENT_USER, {"CheckBox1;Checked;;" + AssocKeyPath + ";ShowAssocDialog;1;0"});

  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnDestroy = [this](TObject* S) { FormDestroy(S); };
}

// Runs while IniOut1, which FormDestroy uses, is still there.
TAssocDialog::~TAssocDialog() { BeforeDestruction(); }

void TAssocDialog::FormCreate(TObject*) { IniOut1->Load(); }

void TAssocDialog::FormDestroy(TObject*) {
  try {
    IniOut1->Save();
  } catch (const Exception&) {
  }
}
