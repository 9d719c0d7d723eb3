/*
 * Builds the quality dialog and ties its spin edit to a registry value through IniOut1. The value
 * is loaded in FormCreate and saved in FormDestroy.
 */
#include "viewer/QualityU.h"

#include "components/FormHelpers.h"
#include "framework/SysUtils.h"
#include "viewer/ViewerSettings.h"

TQualityFrm* QualityFrm = nullptr;
std::string QualityKeyPath = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Harwend\\Pelmora";

TQualityFrm::TQualityFrm(TComponent* AOwner) : TForm(AOwner) {
  SetName("QualityFrm");
  SetCaption("Quality");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetDialogClientSize(this, 320, 150);
  PlusLabel1 = new TPlusLabel(this);
  PlusLabel1->SetParent(this);
  PlusLabel1->SetAutoSize(false);
  PlusLabel1->SetWordWrap(true);
  PlusLabel1->SetBounds(8, 8, 304, 72);
  PlusLabel1->SetCaption(
      "This value defines the quality to be used when saving to a JPG/JPEG file. Consider that useful values range "
      "approximatively from 10 to 90. A quality value of 85 means almost perfection...");
  Label1 = PlaceControl<TLabel>(this, this, 8, 94, 50, 16, "Quality:");
  PLCSpinEdit1 = new TPLCSpinEdit(this);
  PLCSpinEdit1->SetName("PLCSpinEdit1");
  PLCSpinEdit1->SetParent(this);
  PLCSpinEdit1->SetBounds(64, 90, 60, 22);
  // Stands until IniOut1 loads a stored value.
  PLCSpinEdit1->SetValue(85);
  OKBtn = PlaceControl<TButton>(this, this, 236, 116, 75, 25, "OK");
  OKBtn->SetDefault(true);
  OKBtn->SetModalResult(mrOk);

  // The entry refers to the spin edit by the name set above, so the two must change together.
  // QualityKeyPath is copied in here; changing it later does not affect this form.
  IniOut1 = NewIniOut(this, TRegRoots::LOCAL_MACHINE, {"PLCSpinEdit1;Value;;" + QualityKeyPath + ";JPGQuality;1;0"});

  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnDestroy = [this](TObject* S) { FormDestroy(S); };
}

// Done here because this class's own members no longer exist once the base destructor runs.
TQualityFrm::~TQualityFrm() { BeforeDestruction(); }

void TQualityFrm::FormCreate(TObject*) { IniOut1->Load(); }

void TQualityFrm::FormDestroy(TObject*) {
  // A failed save must not throw out of a form being destroyed.
  try {
    IniOut1->Save();
  } catch (const Exception&) {
  }
}
