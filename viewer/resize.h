// The resize dialog: a new size in pixels or in percent of the original, optionally keeping the
// aspect ratio shown in its ratio field. The document window prepares and reads it.
#pragma once
#include "components/FmSpnEdt.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/FormsVisual.h"

class TResizeForm : public TForm {
public:
  explicit TResizeForm(TComponent* AOwner);
  TGroupBox *GroupBox1, *GroupBox2;
  TRadioButton *RadioButton1, *RadioButton2;  // "Pixel Size", "Percent of Original"
  TFmSpinEdit *SpinEdit1, *SpinEdit2;         // pixel width, height (1..10000)
  TFmSpinEdit *SpinEdit3, *SpinEdit4;         // percent width, height (1..100)
  TCheckBox* CheckBox1;                        // "Maintain aspect ratio of"
  TEdit* Edit1;                                // height / width
  TButton *OKBtn, *CancelBtn;

  // The spin edits' values: a text that is no number counts as the minimum, others are kept in
  // the range.
  int PixelWidth() const { return SpinEdit1->AsInteger(); }
  int PixelHeight() const { return SpinEdit2->AsInteger(); }
  int PercentWidth() const { return SpinEdit3->AsInteger(); }
  int PercentHeight() const { return SpinEdit4->AsInteger(); }
  void SetValues(int PixelW, int PixelH, int PercentW, int PercentH);

  void SpinEdit1Change(TObject* Sender);
  void SpinEdit2Change(TObject* Sender);
  void SpinEdit3Change(TObject* Sender);
  void SpinEdit4Change(TObject* Sender);
  void RadioButton1Click(TObject* Sender);
  void RadioButton2Click(TObject* Sender);
  void CheckBox1Click(TObject* Sender);
  // Each showing starts on the chosen kind of size, whatever control the last one ended on.
  void FormShow(TObject* Sender);

private:
  double Ratio() const;  // EConvertError when the ratio text is no number
  bool FChanging = false;
};

// Rounds to the nearest integer, halves to even (2.5 gives 2).
int RoundHalfEven(double X);

extern TResizeForm* ResizeForm;
