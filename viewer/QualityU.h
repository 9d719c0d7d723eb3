// The JPEG quality form: a spin edit for the quality, kept in the registry from start to end of
// the program. No command shows it and nothing reads the stored value: saving uses the imaging
// library's own quality.
#pragma once
#include <string>

#include "components/IniOut.h"
#include "components/Pluslabl.h"
#include "components/plcstdcA.h"
#include "framework/Forms.h"
#include "framework/FormsVisual.h"
#include "framework/StdCtrls.h"

// Key path of the stored quality, below HKEY_LOCAL_MACHINE, taken as it stands (its leading root
// name is an ordinary subkey name). Tests point it elsewhere before the form is made.
extern std::string QualityKeyPath;

class TQualityFrm : public TForm {
public:
  explicit TQualityFrm(TComponent* AOwner);
  ~TQualityFrm() override;

  TPlusLabel* PlusLabel1;
  TLabel* Label1;  // "Quality:"
  TPLCSpinEdit* PLCSpinEdit1;
  TButton* OKBtn;
  TIniOut* IniOut1;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
};

extern TQualityFrm* QualityFrm;
