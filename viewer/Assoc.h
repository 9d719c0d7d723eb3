// The file-association question: "Yes" and "No" and a box to never ask again, kept in the
// registry from start to end of the program. No command shows it and nothing reads the stored
// value.
#pragma once
#include <string>

#include "components/IniOut.h"
#include "framework/Forms.h"
#include "framework/FormsVisual.h"
#include "framework/StdCtrls.h"

// Key path of the stored answer, below HKEY_CURRENT_USER. Tests point it elsewhere before the
// form is made.
extern std::string AssocKeyPath;

class TAssocDialog : public TForm {
public:
  explicit TAssocDialog(TComponent* AOwner);
  ~TAssocDialog() override;

  TButton *YesBtn, *NoBtn;
  TCheckBox* CheckBox1;  // "Never display this message again"
  TIniOut* IniOut1;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
};

extern TAssocDialog* AssocDialog;
