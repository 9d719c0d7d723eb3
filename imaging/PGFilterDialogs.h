// The filter dialogs: non-visual components that show a small modal window built in code (track
// bars with read-outs, a check box or a radio pair, a live preview of the filtered image, OK and
// Cancel) and keep one filter configured by it, which the caller applies after OK.
#pragma once
#include <windows.h>

#include <array>
#include <memory>
#include <string>

#include "framework/ComCtrls.h"
#include "framework/ExtCtrls.h"
#include "framework/ExtCtrlsVisual.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "imaging/PGFilters.h"
#include "imaging/PGImage.h"
#include "imaging/PGraphic.h"
#include "framework/FormsVisual.h"

// The library's chief header includes this one at its end, so the filter and view classes may
// still be incomplete here; they are only named.
class TBCGFilter;
class TCreateDestPGThread;
class TCreateSrcPGThread;
class TFilterDialog;
class TGrayScaleFilter;
class TNegativeFilter;
class TPGImage;

// One track bar row of a filter dialog as the dialog describes it.
struct TFilterTrackBarInfo {
  bool Present = false;
  int Min = 0, Max = 0, Frequency = 1;
  int SelectionMark = 0;  // the neutral value, marked on the bar
  int CaptionWidth = 0;
  std::string Caption;
  std::array<std::string, 3> Scale;  // left, centre and right texts under the bar
  int ValueWidth = 0;
  int Position = 0;
};

// The window of one dialog run. It builds the preview from a reduced copy of the source: one
// thread converts the source, and 100 ms after the last change of the values another thread
// filters the copy; results arrive as PGM_FILTERPREVIEW.
class TFilterDialogForm : public TForm {
public:
  // Lays out the controls the dialog describes and binds them to the dialog's change handler.
  explicit TFilterDialogForm(TFilterDialog* Dialog);
  ~TFilterDialogForm() override;

  // Starts converting Source (not owned; may be empty or null) into the reduced preview source.
  void StartPreview(TPixelGraphic* Source);
  // The values changed: the filtered preview being built is superseded, a new one follows once
  // the values have been quiet for 100 ms.
  void ValuesChanged();
  void WndProc(TMessage& Message) override;

  // Row 1..3; nullptr for a row the dialog does not have.
  TTrackBar* GetTrackBar(int Row) const { return FTrackBars[size_t(Row - 1)]; }
  TLabel* GetValueLabel(int Row) const { return FValueLabels[size_t(Row - 1)]; }
  TCheckBox* GetCheckBox() const { return FCheckBox; }
  // 0: the first radio button (RGB), 1: the second (Y); nullptr without the pair.
  TRadioButton* GetRadioButton(int Index) const { return FRadios[size_t(Index)]; }
  TPGImage* GetPreview() const { return FPreview; }
  TButton* GetOKButton() const { return FOKButton; }
  TButton* GetCancelButton() const { return FCancelButton; }
  TBevel* GetBevel() const { return FBevel; }
  TPixelGraphic* GetReducedSource() const { return FReduced.get(); }
  bool GetSourceReady() const { return FSourceReady; }
  // Filtered previews started so far (each change burst should cost one).
  int GetFilterRuns() const { return FFilterRuns; }

private:
  int BuildTrackBarRow(int Row, int Margin);
  void BuildPreview(int Margin, int ClientWidth);
  int BuildCheckBox(int Margin);
  int BuildRadioPair(int Margin, int CaptionWidth);
  void FitCaptionWidths();
  int BuildButtons(int BevelTop, int ClientWidth);
  TLabel* AddLabel(int Left, int Top, int Width, TAlignment Alignment, const std::string& Text);
  void ScaleToScreen(int ClientWidth, int ClientHeight);
  void DelayTimerFired();
  void RestartDelay();
  void StopPreview();
  void HandlePreviewMessage(TMessage& Message);

  TFilterDialog* FDialog;
  std::array<TTrackBar*, 3> FTrackBars{};
  std::array<TLabel*, 3> FValueLabels{};
  TCheckBox* FCheckBox = nullptr;
  std::array<TRadioButton*, 2> FRadios{};
  TPGImage* FPreview = nullptr;
  TBevel* FBevel = nullptr;
  TButton* FOKButton = nullptr;
  TButton* FCancelButton = nullptr;
  TTimer* FDelayTimer = nullptr;

  std::unique_ptr<TPixelGraphic> FReduced;  // what the filtered previews start from
  bool FSourceReady = false;
  int FFilterRuns = 0;
  std::unique_ptr<TCreateSrcPGThread> FSrcThread;
  std::unique_ptr<TCreateDestPGThread> FDestThread;
};

// Base of the filter dialogs: the owned filter, the description of the window's controls, the
// values behind them and the run of the window.
class TFilterDialog : public TComponent {
public:
  explicit TFilterDialog(TComponent* AOwner);
  ~TFilterDialog() override;

  // The owned filter, set up from the current values (it stays the dialog's).
  TPGFilter* GetFilter() const { return FFilter.get(); }
  // The window while a run shows it, else nullptr.
  TFilterDialogForm* GetForm() const { return FForm; }

  // Read-out texts of the three track bars. Base: the position with "+" above 0 and "±" at 0,
  // followed by "%".
  virtual std::string FormatValue1(int Position) const;
  virtual std::string FormatValue2(int Position) const;
  virtual std::string FormatValue3(int Position) const;

  // Runs on every track bar change and check box or radio click of the shown window: takes the
  // controls' values, refreshes the read-outs, sets the filter up and tells the window.
  void Change(TObject* Sender);

protected:
  friend class TFilterDialogForm;

  virtual void LoadTexts() {}
  virtual std::unique_ptr<TPGFilter> CreateFilter() = 0;
  virtual void SetupFilter(TPGFilter* Filter) = 0;
  virtual void SaveValues() = 0;
  virtual void RestoreValues() = 0;

  // Makes the owned filter from the current values; the leaf constructors call it once their
  // own defaults are in place.
  void InitFilter();
  // Keeps the owned filter in step with a value set from outside a run.
  void ValuesSet();
  // SaveValues, LoadTexts, the window shown modally; anything but OK restores the values.
  bool RunDialog(TPixelGraphic* Source);
  std::string FormatValue(int Row, int Position) const;
  TFilterTrackBarInfo& TrackBar(int Row) { return FTrackBars[size_t(Row - 1)]; }
  const TFilterTrackBarInfo& TrackBar(int Row) const { return FTrackBars[size_t(Row - 1)]; }

  std::unique_ptr<TPGFilter> FFilter;
  TFilterDialogForm* FForm = nullptr;
  std::array<TFilterTrackBarInfo, 3> FTrackBars;
  std::string FOptionCaption;  // caption of the radio row
  std::string FTitle;
  bool FPreviewShown = false;
  bool FHasCheckBox = false;
  std::string FCheckBoxText;
  bool FCheckBoxChecked = false;
  bool FHasRadioPair = false;
  std::array<std::string, 2> FRadioTexts;
  std::array<bool, 2> FRadioChecked{};
  TPixelGraphic* FSource = nullptr;  // not owned; set during a run

  TColor FProgressClockBkColor = clBtnFace;
  TColor FProgressClockLineColor = clBtnShadow;
  bool FProgressClockVisible = false;
  TPalette8BitSys24BitGraphic FPalette8BitSys24BitGraphic = pOptimized252Sys16;
  TPalette8BitSys8BitGraphic FPalette8BitSys8BitGraphic = pOptimized252Sys16;
};

// A filter dialog with a live preview; Execute shows it.
class TPreviewFilterDialog : public TFilterDialog {
public:
  explicit TPreviewFilterDialog(TComponent* AOwner);

  // Shows the dialog for Source (not owned); true when the user pressed OK. Any other end
  // leaves the values and the filter as they were before.
  bool Execute(TPixelGraphic* Source) { return RunDialog(Source); }

  TColor GetProgressClockBkColor() const { return FProgressClockBkColor; }
  void SetProgressClockBkColor(TColor Value) { FProgressClockBkColor = Value; }
  TColor GetProgressClockLineColor() const { return FProgressClockLineColor; }
  void SetProgressClockLineColor(TColor Value) { FProgressClockLineColor = Value; }
  bool GetProgressClockVisible() const { return FProgressClockVisible; }
  void SetProgressClockVisible(bool Value) { FProgressClockVisible = Value; }
  TPalette8BitSys24BitGraphic GetPalette8BitSys24BitGraphic() const { return FPalette8BitSys24BitGraphic; }
  void SetPalette8BitSys24BitGraphic(TPalette8BitSys24BitGraphic Value) { FPalette8BitSys24BitGraphic = Value; }
  TPalette8BitSys8BitGraphic GetPalette8BitSys8BitGraphic() const { return FPalette8BitSys8BitGraphic; }
  void SetPalette8BitSys8BitGraphic(TPalette8BitSys8BitGraphic Value) { FPalette8BitSys8BitGraphic = Value; }
};

// The negative filter: nothing to set, only the preview.
class TNegativeFilterDialog : public TPreviewFilterDialog {
public:
  explicit TNegativeFilterDialog(TComponent* AOwner);
  TNegativeFilter* GetFilter() const;

protected:
  void LoadTexts() override;
  std::unique_ptr<TPGFilter> CreateFilter() override;
  void SetupFilter(TPGFilter*) override {}
  void SaveValues() override {}
  void RestoreValues() override {}
};

// The grayscale filter with its "RGB weighting" check box.
class TGrayScaleFilterDialog : public TPreviewFilterDialog {
public:
  explicit TGrayScaleFilterDialog(TComponent* AOwner);
  TGrayScaleFilter* GetFilter() const;
  bool GetRGBWeighting() const { return FCheckBoxChecked; }
  void SetRGBWeighting(bool Value);

protected:
  void LoadTexts() override;
  std::unique_ptr<TPGFilter> CreateFilter() override;
  void SetupFilter(TPGFilter* Filter) override;
  void SaveValues() override { FSaved = FCheckBoxChecked; }
  void RestoreValues() override { FCheckBoxChecked = FSaved; }

private:
  bool FSaved = true;
};

// Brightness, contrast and gamma on three track bars of -100..100, applied on RGB or on the
// luminance Y. Contrast and gamma are 5 to the power position / 100 (0.20 .. 5.00).
class TBCGFilterDialog : public TPreviewFilterDialog {
public:
  explicit TBCGFilterDialog(TComponent* AOwner);
  TBCGFilter* GetFilter() const;

  int GetBrightness() const { return TrackBar(1).Position; }
  void SetBrightness(int Value);  // clamped to -100..100
  double GetContrast() const { return FactorOf(TrackBar(2).Position); }
  void SetContrast(double Value) { SetFactor(2, Value); }
  double GetGamma() const { return FactorOf(TrackBar(3).Position); }
  void SetGamma(double Value) { SetFactor(3, Value); }
  bool GetUseY() const { return FRadioChecked[1]; }
  void SetUseY(bool Value);

  std::string FormatValue2(int Position) const override { return FactorText(Position); }
  std::string FormatValue3(int Position) const override { return FactorText(Position); }

  // 5 to the power Position / 100, rounded to hundredths.
  static double FactorOf(int Position);
  // The position of a factor: the factor limited to 0.2 .. 5, then round(log5(factor) x 100).
  static int PositionOf(double Factor);

protected:
  void LoadTexts() override;
  std::unique_ptr<TPGFilter> CreateFilter() override;
  void SetupFilter(TPGFilter* Filter) override;
  void SaveValues() override;
  void RestoreValues() override;

private:
  static std::string FactorText(int Position);
  void SetFactor(int Row, double Value);

  std::array<int, 3> FSavedPositions{};
  bool FSavedUseY = false;
};
