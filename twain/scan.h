// The acquire dialog: pick the source and its settings, scan, look at the preview, and hand the
// image to the caller on OK.
#pragma once
#include <windows.h>

#include "components/FmDlgBtn.h"
#include "framework/Controls.h"
#include "framework/ExtCtrls.h"
#include "framework/ExtCtrlsVisual.h"
#include "framework/FormsVisual.h"
#include "framework/StdCtrls.h"
#include "twain/EnhTwain.h"

class TAcquire : public TForm {
public:
  explicit TAcquire(TComponent* AOwner);

  // True after OK when this showing of the dialog captured an image; the image is GetScanned().
  bool GetAccepted() const { return accepted_; }
  TBitmap* GetScanned() const { return image->GetPicture()->GetBitmap(); }

  TPanel* Panel1;
  TPanel* Panel3;
  TButton* BitBtn1;
  TButton* BitBtn2;
  TCheckBox* Interactive;
  TPanel* setup;
  TComboBox* PixelType;
  TComboBox* BDReduction;
  TComboBox* BitDepth;
  TComboBox* resolution;
  TScrollBox* ScrollBox1;
  TImage* image;
  TFmDialogButtons* FmDialogButtons1;
  TEnhTwain* scanner;
  // Re-enables Select source and Acquire once the scan they started has ended.
  TTimer* ScanTimer;

  // A scan that arrives after the dialog closed (its source was still working): the image is
  // GetScanned(), for the caller to keep.
  TNotifyEvent OnScanAfterClose;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void InteractiveClick(TObject* Sender);
  void BitBtn1Click(TObject* Sender);
  void BitBtn2Click(TObject* Sender);
  void scannerCapture(TObject* Sender);
  void scannerCaptureCancel(TObject* Sender);
  void scannerCaptureFailure(TObject* Sender);
  void FmDialogButtons1ClickOk(TObject* Sender);
  void FmDialogButtons1ClickCancel(TObject* Sender);

  // The resolution each entry of the resolution list asks for (0: the source's own).
  static const int Resolutions[11];

private:
  TButton* AddButton(int Top, const char* Caption, TNotifyEvent OnClick);
  TComboBox* AddList(TWinControl* Parent, int Top, const char* Label,
                     std::initializer_list<const char*> Items);
  void Notice(const char* Text);
  // Select source and Acquire are enabled exactly while no scan runs.
  void UpdateButtons();

  bool accepted_ = false;
  bool shownOnce_ = false;
  bool captured_ = false;  // in this showing
};

// The program's acquire dialog, made at start-up.
extern TAcquire* Acquire;
