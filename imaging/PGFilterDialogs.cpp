/*
 * Builds modal dialogs for adjusting a picture filter and shows its effect on a reduced copy of
 * the source. A dialog object holds the values and its own filter; RunDialog builds a form from
 * them, and edits in the form flow back through Change into the values, the filter and a delayed
 * preview. One worker thread makes the reduced copy, then a new one runs a separate filter for
 * each preview, and both report to the form by posted message. The copy must outlive the threads,
 * so the form stops them before freeing it. When the dialog is not accepted, the saved values go
 * back into the filter.
 */
#include "imaging/PGFilterDialogs.h"
#include "imaging/PGDialogs.h"
#include "framework/FormsVisual.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Rows of the message table the dialogs show.
enum : int {
  msgOK = 42,
  msgCancel = 43,
  msgNegativeFilter = 62,
  msgGamma = 63,
  msgRGB = 64,
  msgY = 65,
  msgBrightness = 66,
  msgContrast = 67,
  msgApplyOn = 68,
  msgBCGFilter = 69,
  msgGrayScaleFilter = 70,
  msgRGBWeighting = 71,
  msgPlusMinus = 82,
};

// Edge of the square preview, in layout pixels. It also sets the client width of a dialog without
// a first row: 40 + 40 + 140 = 220.
constexpr int kPreviewSize = 140;
constexpr unsigned kPreviewDelayMs = 100;  // the values must be quiet this long before a preview run
constexpr int kRowTops[3] = {10, 60, 110};
constexpr int kTrackBarWidth = 240, kTrackBarHeight = 32;
// Three scale texts share the width of one track bar, 3 x 80 = 240, so a change to either width
// must keep that relation.
constexpr int kScaleWidth = 80;
constexpr int kButtonWidth = 85, kButtonHeight = 24;
constexpr int kRadioWidth = 100;  // the second radio stands 106 to the right of the first

// The reduced preview source: the source size when it fits the area, else fitted keeping the
// aspect ratio. A very long thin source still keeps one pixel across.
SIZE ReducedSize(TPixelGraphic* Source, int AreaWidth, int AreaHeight) {
  // A zero size is the signal StartPreview uses to skip the source thread. Otherwise a 1000 x 500
  // source in a 140 x 140 area becomes 140 x 70.
  if (!Source || Source->GetEmpty() || AreaWidth <= 0 || AreaHeight <= 0) return SIZE{0, 0};
  return PGFitPreviewSize(Source->GetWidth(), Source->GetHeight(), AreaWidth, AreaHeight);
}

// The position as a signed percentage; 0 carries the plus-minus sign.
std::string PercentText(int Position) {
  // A negative number brings its own minus from to_string, so only positive values and zero need a
  // prefix: 5 gives "+5%", -5 gives "-5%".
  const std::string sign = Position > 0 ? "+" : Position == 0 ? GetPGMessage(msgPlusMinus) : "";
  return sign + std::to_string(Position) + "%";
}

}  // namespace

// ---- TFilterDialogForm ------------------------------------------------------------------------

TFilterDialogForm::TFilterDialogForm(TFilterDialog* Dialog) : TForm(Dialog), FDialog(Dialog) {
  if (PGInfoFont.lfFaceName[0]) {
    GetFont()->SetName(PGInfoFont.lfFaceName);
    GetFont()->SetCharset(PGInfoFont.lfCharSet);
  }
  SetPosition(poScreenCenter);
  SetBorderStyle(bsDialog);
  SetCaption(Dialog->FTitle);
  HandleNeeded();  // the client size below is measured on the real window
  // Must come before the client width is worked out, because it may widen CaptionWidth, which the
  // width and the track bar positions are built from.
  FitCaptionWidths();

  const TFilterTrackBarInfo& row1 = Dialog->TrackBar(1);
  const int m = row1.Present ? 10 : 40;
  // The 390 is the bar (240), a gap (10) and the preview (140). With a caption of 55 and a value
  // of 32 the width is 10 + 55 + 32 + 10 + 390 = 497: the row ends at 337 and the preview starts
  // at 347.
  const int cw = row1.Present ? m + row1.CaptionWidth + row1.ValueWidth + m + (Dialog->FPreviewShown ? 390 : 240)
                              : m + m + kPreviewSize;
  // The height is provisional; the final one is known only once the buttons are placed.
  SetClientSize(cw, 200);

  int row2Bottom = 0;
  for (int row = 1; row <= 3; ++row) {
    const int bottom = BuildTrackBarRow(row, m);
    if (row == 2) row2Bottom = bottom;
  }
  if (Dialog->FPreviewShown) BuildPreview(m, cw);
  const int checkBottom = Dialog->FHasCheckBox ? BuildCheckBox(m) : 0;
  const int radioBottom = Dialog->FHasRadioPair ? BuildRadioPair(m, row1.CaptionWidth) : 0;

  // The line above the buttons goes below the lowest of what is there.
  int bevelTop = 10;
  // Later tests override earlier ones, so their order matters. With only a preview, which spans 12
  // to 152, the line stands at 160.
  if (row2Bottom) bevelTop = row2Bottom + 10;
  if (Dialog->FPreviewShown) bevelTop = 160;
  if (radioBottom) bevelTop = radioBottom + 10;
  if (checkBottom) bevelTop = checkBottom + 10;
  FBevel = new TBevel(this);
  FBevel->SetShape(bsTopLine);
  FBevel->SetBounds(5, bevelTop, cw - 10, 3);
  FBevel->SetParent(this);

  // For a line at 160 the buttons start at 172 and the client height is 172 + 24 + 10 = 206.
  const int ch = BuildButtons(bevelTop, cw);
  SetClientSize(cw, ch);
  ScaleToScreen(cw, ch);
  GetFont()->SetSize(8);

  // Used as a one-shot: RestartDelay arms it and DelayTimerFired switches it off again.
  FDelayTimer = new TTimer(this);
  FDelayTimer->SetEnabled(false);
  FDelayTimer->SetInterval(kPreviewDelayMs);
  FDelayTimer->OnTimer = [this](TObject*) { DelayTimerFired(); };
}

// The threads hold this window's handle and a pointer to FReduced, so they must have ended before
// the members and the window go.
TFilterDialogForm::~TFilterDialogForm() { StopPreview(); }

TLabel* TFilterDialogForm::AddLabel(int Left, int Top, int Width, TAlignment Alignment, const std::string& Text) {
  auto* label = new TLabel(this);
  // Automatic sizing goes off first, so the label keeps the given width and the alignment has room
  // to act in.
  label->SetAutoSize(false);
  label->SetAlignment(Alignment);
  label->SetBounds(Left, Top, Width, label->GetHeight());
  label->SetCaption(Text);
  label->SetParent(this);
  return label;
}

// The rows' captions share one width, wide enough for the longest in the dialog's font: a
// translated or substituted font must never clip one.
void TFilterDialogForm::FitCaptionWidths() {
  HDC dc = GetDC(GetHandle());
  HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
  int width = 0;
  for (int row = 1; row <= 3; ++row) {
    const TFilterTrackBarInfo& info = FDialog->TrackBar(row);
    SIZE size{};
    if (!info.Caption.empty()) GetTextExtentPoint32A(dc, info.Caption.c_str(), int(info.Caption.size()), &size);
    // The 8 pixels are slack beside the measured text. The running maximum also takes in the
    // widths the rows asked for, so a short caption never narrows them.
    width = std::max({width, info.CaptionWidth, int(size.cx) + 8});
  }
  SelectObject(dc, old);
  ReleaseDC(GetHandle(), dc);
  // Stored in the dialog, not the form, so a later run starts from this width and can only widen
  // it.
  for (int row = 1; row <= 3; ++row) FDialog->TrackBar(row).CaptionWidth = width;
}

// Answers the bottom of the row's right scale text, 0 for a row the dialog does not have.
int TFilterDialogForm::BuildTrackBarRow(int Row, int Margin) {
  const TFilterTrackBarInfo& info = FDialog->TrackBar(Row);
  const int top = kRowTops[Row - 1];
  // The third row's caption also labels a radio pair, so it is shown even when that row has no
  // track bar.
  if (info.Present || (Row == 3 && FDialog->FHasRadioPair))
    AddLabel(Margin, top + 6, info.CaptionWidth, taLeftJustify, info.Caption);
  if (!info.Present) return 0;

  const int left = Margin + info.CaptionWidth;
  auto* bar = new TTrackBar(this);
  bar->SetBounds(left, top, kTrackBarWidth, kTrackBarHeight);
  // The range is set before the position, so that the position is taken against this row's limits,
  // such as -100 to 100, and not the control's defaults.
  bar->SetMax(info.Max);
  bar->SetMin(info.Min);
  bar->SetFrequency(info.Frequency);
  bar->SetPosition(info.Position);
  bar->SetParent(this);
  // The neutral value is marked by an empty selection range on it.
  SendMessageA(bar->GetHandle(), TBM_SETSEL, TRUE, MAKELPARAM(info.SelectionMark, info.SelectionMark));
  // Attached after the position is set, so filling in the start value does not count as a change
  // by the user.
  bar->OnChange = [this](TObject* Sender) { FDialog->Change(Sender); };
  FTrackBars[size_t(Row - 1)] = bar;

  const TAlignment alignments[3] = {taLeftJustify, taCenter, taRightJustify};
  // Ends up as the last of the three scale labels, whose lower edge is the row's result.
  TLabel* right = nullptr;
  for (int i = 0; i < 3; ++i)
    right = AddLabel(left + i * kScaleWidth, top + kTrackBarHeight, kScaleWidth, alignments[i], info.Scale[size_t(i)]);
  FValueLabels[size_t(Row - 1)] = AddLabel(left + kTrackBarWidth, top + 6, info.ValueWidth, taRightJustify,
                                           FDialog->FormatValue(Row, info.Position));
  return right->GetTop() + right->GetHeight();
}

// The preview is placed from the right edge of the client area, so it relies on the same
// ClientWidth that reserved its space. Palette and clock settings come from the dialog.
void TFilterDialogForm::BuildPreview(int Margin, int ClientWidth) {
  FPreview = new TPGImage(this);
  FPreview->SetBounds(ClientWidth - Margin - kPreviewSize, 12, kPreviewSize, kPreviewSize);
  FPreview->SetPalette8BitSys24BitGraphic(FDialog->FPalette8BitSys24BitGraphic);
  FPreview->SetPalette8BitSys8BitGraphic(FDialog->FPalette8BitSys8BitGraphic);
  FPreview->SetProgressClockBkColor(FDialog->FProgressClockBkColor);
  FPreview->SetProgressClockLineColor(FDialog->FProgressClockLineColor);
  FPreview->SetProgressClockVisible(FDialog->FProgressClockVisible);
  FPreview->SetKeepOldPaintPixelGraphic(true);
  FPreview->SetCenter(true);
  FPreview->SetParent(this);
}

int TFilterDialogForm::BuildCheckBox(int Margin) {
  FCheckBox = new TCheckBox(this);
  FCheckBox->SetBounds(Margin, 160, kPreviewSize, FCheckBox->GetHeight());
  FCheckBox->SetCaption(FDialog->FCheckBoxText);
  FCheckBox->SetChecked(FDialog->FCheckBoxChecked);
  FCheckBox->SetParent(this);
  // Connected after SetChecked, so the initial state does not start a change.
  FCheckBox->OnClick = [this](TObject* Sender) { FDialog->Change(Sender); };
  return FCheckBox->GetTop() + FCheckBox->GetHeight();
}

int TFilterDialogForm::BuildRadioPair(int Margin, int CaptionWidth) {
  // Without a third track bar the pair takes that row's place, beside its caption; with one it
  // moves below, to 160. For a margin of 10 and a caption width of 55 the buttons start at 71 and
  // 177.
  const int top = FDialog->TrackBar(3).Present ? 160 : 115;
  const int lefts[2] = {Margin + CaptionWidth + 6, Margin + CaptionWidth + 112};
  for (size_t i = 0; i < 2; ++i) {
    auto* radio = new TRadioButton(this);
    radio->SetBounds(lefts[i], top, kRadioWidth, radio->GetHeight());
    radio->SetCaption(FDialog->FRadioTexts[i]);
    radio->SetParent(this);
    FRadios[i] = radio;
  }
  // Both states first, then the handlers: checking one unchecks its neighbour.
  for (size_t i = 0; i < 2; ++i)
    if (FDialog->FRadioChecked[i]) FRadios[i]->SetChecked(true);
  for (TRadioButton* radio : FRadios) radio->OnClick = [this](TObject* Sender) { FDialog->Change(Sender); };
  if (!FDialog->FOptionCaption.empty())
    AddLabel(Margin, 161, CaptionWidth, taLeftJustify, FDialog->FOptionCaption);
  return FRadios[0]->GetTop() + FRadios[0]->GetHeight();
}

// Answers the client height the buttons need.
int TFilterDialogForm::BuildButtons(int BevelTop, int ClientWidth) {
  // The two buttons lie evenly about the middle with 20 pixels between them: in a client width of
  // 220, OK covers 15 to 100 and Cancel 120 to 205.
  const int top = BevelTop + 12;
  FOKButton = new TButton(this);
  FOKButton->SetBounds(ClientWidth / 2 - 95, top, kButtonWidth, kButtonHeight);
  FOKButton->SetCaption(GetPGMessage(msgOK));
  FOKButton->SetDefault(true);
  // This result ends ShowModal, and RunDialog keeps the new values only for mrOk.
  FOKButton->SetModalResult(mrOk);
  FOKButton->SetParent(this);
  FCancelButton = new TButton(this);
  FCancelButton->SetBounds(ClientWidth / 2 + 10, top, kButtonWidth, kButtonHeight);
  FCancelButton->SetCaption(GetPGMessage(msgCancel));
  FCancelButton->SetCancel(true);
  FCancelButton->SetModalResult(mrCancel);
  FCancelButton->SetParent(this);
  return top + kButtonHeight + 10;
}

// The layout is made for 100 pixels per inch. Scaling the window keeps its border, so the client
// size is set again from the scaled layout.
void TFilterDialogForm::ScaleToScreen(int ClientWidth, int ClientHeight) {
  const int ppi = Screen->GetPixelsPerInch();
  if (ppi <= 0 || ppi == 100) return;
  ScaleBy(ppi, 100);
  // Computed from the unscaled layout and rounded to the nearest pixel: at 96 pixels per inch, 497
  // x 206 becomes 477 x 198.
  SetClientSize(MulDiv(ClientWidth, ppi, 100), MulDiv(ClientHeight, ppi, 100));
}

// Called once the form is built and before it is shown. It prepares the reduced copy that the
// later filter runs read, so the full source is converted only once per dialog.
void TFilterDialogForm::StartPreview(TPixelGraphic* Source) {
  if (!FPreview) return;
  FPreview->HandleNeeded();
  // Measured on the real control after scaling, so the copy matches the pixels on the screen and
  // not the 140 of the layout.
  const RECT area = FPreview->GetClientRect();
  const SIZE size = ReducedSize(Source, area.right - area.left, area.bottom - area.top);
  FReduced = std::make_unique<TPixelGraphic>();
  FReduced->SetSize(size.cx, size.cy, bc24Bit);
  if (size.cx == 0) {
    // Nothing to convert: the (empty) previews can be built at once.
    FSourceReady = true;
    RestartDelay();
    return;
  }
  // The thread gets plain pointers to the source and to FReduced. Both must stay alive until it
  // has ended, which StopPreview waits for.
  FSrcThread = std::make_unique<TCreateSrcPGThread>(true, false, GetHandle(), Source, FReduced.get());
  FSrcThread->Resume();
}

void TFilterDialogForm::ValuesChanged() {
  if (!FPreview) return;
  // Only the flag here: the wait for the thread happens at the next timer tick, not during a drag.
  if (FDestThread) FDestThread->Terminate();
  RestartDelay();
}

// Switching off and on starts the interval afresh, so during a drag the preview waits until 100 ms
// after the last change.
void TFilterDialogForm::RestartDelay() {
  FDelayTimer->SetEnabled(false);
  FDelayTimer->SetEnabled(true);
}

void TFilterDialogForm::DelayTimerFired() {
  FDelayTimer->SetEnabled(false);
  // A change can come before the reduced copy is finished. Nothing is lost by leaving here, since
  // the source-ready message starts the delay again.
  if (!FSourceReady) return;
  // The previous run must have ended before its object is replaced. It was usually told to stop in
  // ValuesChanged, so the wait is mostly for the rest of its current step.
  if (FDestThread) {
    FDestThread->Terminate();
    FDestThread->WaitFor();
    FDestThread.reset();
  }
  // The thread gets a filter of its own, set up from the values as they are now.
  std::unique_ptr<TPGFilter> filter = FDialog->CreateFilter();
  // FFilter is not shared with the thread, because Change goes on rewriting it on the form's
  // thread while the preview runs.
  FDialog->SetupFilter(filter.get());
  FDestThread = std::make_unique<TCreateDestPGThread>(true, false, GetHandle(), FReduced.get(), std::move(filter));
  FDestThread->Resume();
  ++FFilterRuns;
}

// The order matters: the timer stops first so that no new run begins, then the threads end, then
// their posted images are discarded, and the copy they read is freed last. Discarding before the
// wait could miss an image posted in between.
void TFilterDialogForm::StopPreview() {
  if (FDelayTimer) FDelayTimer->SetEnabled(false);
  for (TThread* thread : {static_cast<TThread*>(FDestThread.get()), static_cast<TThread*>(FSrcThread.get())}) {
    if (!thread) continue;
    thread->Terminate();
    thread->WaitFor();
  }
  FDestThread.reset();
  FSrcThread.reset();
  // A preview posted just before its thread stopped would be lost with the window.
  if (HandleAllocated()) PGDiscardPostedPreviews(GetHandle());
  FReduced.reset();
}

void TFilterDialogForm::HandlePreviewMessage(TMessage& Message) {
  Message.Result = 0;
  if (Message.WParam == PGPreviewSourceReady) {
    // The thread has posted; once it has ended nothing but the filter runs touches the copy.
    if (FSrcThread) FSrcThread->WaitFor();
    FSourceReady = true;
    RestartDelay();
    return;
  }
  // Ownership of the posted image is taken at once, so it is freed here if there is no preview
  // control to hand it to.
  std::unique_ptr<TPixelGraphic> image(reinterpret_cast<TPixelGraphic*>(Message.LParam));
  if (image && FPreview) FPreview->SetPixelGraphic(image.release());
}

void TFilterDialogForm::WndProc(TMessage& Message) {
  // WM_USER with WParam 0 is the buttons' default-button query: not ours.
  if (Message.Msg == PGM_FILTERPREVIEW &&
      (Message.WParam == PGPreviewSourceReady || Message.WParam == PGPreviewFiltered)) {
    HandlePreviewMessage(Message);
    return;
  }
  TForm::WndProc(Message);
}

// ---- TFilterDialog ----------------------------------------------------------------------------

TFilterDialog::TFilterDialog(TComponent* AOwner) : TComponent(AOwner) {}

TFilterDialog::~TFilterDialog() = default;

// Called from the constructors of the concrete dialogs, after their defaults are set. A call from
// the base constructor would not yet reach their CreateFilter and SetupFilter.
void TFilterDialog::InitFilter() {
  FFilter = CreateFilter();
  SetupFilter(FFilter.get());
}

void TFilterDialog::ValuesSet() {
  if (FFilter) SetupFilter(FFilter.get());
}

std::string TFilterDialog::FormatValue1(int Position) const { return PercentText(Position); }
std::string TFilterDialog::FormatValue2(int Position) const { return PercentText(Position); }
std::string TFilterDialog::FormatValue3(int Position) const { return PercentText(Position); }

std::string TFilterDialog::FormatValue(int Row, int Position) const {
  switch (Row) {
    case 1: return FormatValue1(Position);
    case 2: return FormatValue2(Position);
    default: return FormatValue3(Position);
  }
}

// Copies the state of all controls into the dialog, whichever one changed, then updates the filter
// before the preview is asked for. FForm is null while the form is being built and after it
// closes, so calls at those times do nothing.
void TFilterDialog::Change(TObject*) {
  TFilterDialogForm* form = FForm;
  if (!form) return;
  for (int row = 1; row <= 3; ++row) {
    TTrackBar* bar = form->GetTrackBar(row);
    if (!bar) continue;
    TrackBar(row).Position = bar->GetPosition();
    form->GetValueLabel(row)->SetCaption(FormatValue(row, TrackBar(row).Position));
  }
  if (TCheckBox* box = form->GetCheckBox()) FCheckBoxChecked = box->GetChecked();
  for (int i = 0; i < 2; ++i)
    if (TRadioButton* radio = form->GetRadioButton(i)) FRadioChecked[size_t(i)] = radio->GetChecked();
  // The dialog's own filter follows the controls at once, even before OK; RunDialog sets it back
  // when the dialog is cancelled.
  SetupFilter(FFilter.get());
  form->ValuesChanged();
}

bool TFilterDialog::RunDialog(TPixelGraphic* Source) {
  // Values are saved before a control can change them, and texts are loaded before the form
  // exists, since its constructor reads the title and captions.
  SaveValues();
  LoadTexts();
  bool ok = false;
  try {
    FSource = Source;
    std::unique_ptr<TFilterDialogForm> form(new TFilterDialogForm(this));
    form->AfterConstruction();
    // Cleared before the window goes, so no change reaches a window being destroyed.
    FForm = form.get();
    // Declared after the form and therefore destroyed before it, on a normal exit as well as on an
    // exception.
    struct TFormSlot {
      TFilterDialogForm*& Slot;
      ~TFormSlot() { Slot = nullptr; }
    } slot{FForm};
    if (FPreviewShown) form->StartPreview(Source);
    ok = form->ShowModal() == mrOk;
  } catch (...) {
    // By now the form is already destroyed and its threads have ended, so the values can be put
    // back before the exception goes on to the caller.
    FSource = nullptr;
    RestoreValues();
    SetupFilter(FFilter.get());
    throw;
  }
  FSource = nullptr;
  if (!ok) {
    RestoreValues();
    // RestoreValues changes only the stored values; this carries them over into the filter.
    SetupFilter(FFilter.get());
  }
  return ok;
}

// ---- TPreviewFilterDialog and the three dialogs -------------------------------------------------

TPreviewFilterDialog::TPreviewFilterDialog(TComponent* AOwner) : TFilterDialog(AOwner) { FPreviewShown = true; }

TNegativeFilterDialog::TNegativeFilterDialog(TComponent* AOwner) : TPreviewFilterDialog(AOwner) { InitFilter(); }

TNegativeFilter* TNegativeFilterDialog::GetFilter() const { return static_cast<TNegativeFilter*>(FFilter.get()); }

void TNegativeFilterDialog::LoadTexts() { FTitle = GetPGMessage(msgNegativeFilter); }

std::unique_ptr<TPGFilter> TNegativeFilterDialog::CreateFilter() { return std::make_unique<TNegativeFilter>(); }

TGrayScaleFilterDialog::TGrayScaleFilterDialog(TComponent* AOwner) : TPreviewFilterDialog(AOwner) {
  FHasCheckBox = true;
  // Set before InitFilter, so the filter starts with the same state the check box will show.
  FCheckBoxChecked = true;
  InitFilter();
}

TGrayScaleFilter* TGrayScaleFilterDialog::GetFilter() const { return static_cast<TGrayScaleFilter*>(FFilter.get()); }

void TGrayScaleFilterDialog::SetRGBWeighting(bool Value) {
  FCheckBoxChecked = Value;
  ValuesSet();
}

void TGrayScaleFilterDialog::LoadTexts() {
  FTitle = GetPGMessage(msgGrayScaleFilter);
  FCheckBoxText = GetPGMessage(msgRGBWeighting);
}

std::unique_ptr<TPGFilter> TGrayScaleFilterDialog::CreateFilter() { return std::make_unique<TGrayScaleFilter>(); }

void TGrayScaleFilterDialog::SetupFilter(TPGFilter* Filter) {
  // A filter of another type, or a null pointer, is left alone.
  if (auto* gray = dynamic_cast<TGrayScaleFilter*>(Filter)) gray->SetRGBWeighting(FCheckBoxChecked);
}

TBCGFilterDialog::TBCGFilterDialog(TComponent* AOwner) : TPreviewFilterDialog(AOwner) {
  for (int row = 1; row <= 3; ++row) {
    TFilterTrackBarInfo& info = TrackBar(row);
    info.Present = true;
    info.Min = -100;
    info.Max = 100;
    // Brightness has a tick every 10 steps. The two factor rows have ticks only 100 apart, at the
    // ends and the middle, where their three scale texts stand.
    info.Frequency = row == 1 ? 10 : 100;
    info.SelectionMark = 0;
    info.CaptionWidth = 55;
    info.ValueWidth = 32;
    info.Position = 0;
  }
  FHasRadioPair = true;
  // The first button stands for RGB and the second for Y. Exactly one is set, and the second alone
  // decides the filter's UseY.
  FRadioChecked = {true, false};
  InitFilter();
}

TBCGFilter* TBCGFilterDialog::GetFilter() const { return static_cast<TBCGFilter*>(FFilter.get()); }

void TBCGFilterDialog::LoadTexts() {
  FTitle = GetPGMessage(msgBCGFilter);
  TrackBar(1).Caption = GetPGMessage(msgBrightness);
  TrackBar(1).Scale = {"-100%", GetPGMessage(msgPlusMinus) + "0%", "+100%"};
  TrackBar(2).Caption = GetPGMessage(msgContrast);
  TrackBar(3).Caption = GetPGMessage(msgGamma);
  // The ends and middle of the exponential scale: 5 to the power -1, 0 and 1.
  TrackBar(2).Scale = TrackBar(3).Scale = {"0.20", "1.00", "5.00"};
  FRadioTexts = {GetPGMessage(msgRGB), GetPGMessage(msgY)};
  FOptionCaption = GetPGMessage(msgApplyOn);
}

std::unique_ptr<TPGFilter> TBCGFilterDialog::CreateFilter() { return std::make_unique<TBCGFilter>(); }

void TBCGFilterDialog::SetupFilter(TPGFilter* Filter) {
  auto* bcg = dynamic_cast<TBCGFilter*>(Filter);
  if (!bcg) return;
  bcg->SetBrightness(TrackBar(1).Position);
  // Positions are exponents, so equal distances from the middle give reciprocal factors: 50 gives
  // about 2.236 and -50 about 0.447. The filter gets the unrounded factor, while FactorOf rounds
  // to two decimals.
  bcg->SetContrast(Power(5.0, TrackBar(2).Position / 100.0));
  bcg->SetGamma(Power(5.0, TrackBar(3).Position / 100.0));
  bcg->SetUseY(FRadioChecked[1]);
}

void TBCGFilterDialog::SaveValues() {
  for (int row = 1; row <= 3; ++row) FSavedPositions[size_t(row - 1)] = TrackBar(row).Position;
  // One flag is enough for the pair, as RestoreValues derives the first button as its opposite.
  FSavedUseY = FRadioChecked[1];
}

void TBCGFilterDialog::RestoreValues() {
  for (int row = 1; row <= 3; ++row) TrackBar(row).Position = FSavedPositions[size_t(row - 1)];
  FRadioChecked = {!FSavedUseY, FSavedUseY};
}

void TBCGFilterDialog::SetBrightness(int Value) {
  TrackBar(1).Position = std::clamp(Value, -100, 100);
  ValuesSet();
}

void TBCGFilterDialog::SetUseY(bool Value) {
  FRadioChecked = {!Value, Value};
  ValuesSet();
}

void TBCGFilterDialog::SetFactor(int Row, double Value) {
  // NaN would pass through the clamp in PositionOf and has no meaningful rounding to an integer.
  // Infinite values need no such test, because the clamp brings them to 0.2 or 5.
  if (std::isnan(Value)) return;  // no factor at all: the value stays
  TrackBar(Row).Position = PositionOf(Value);
  ValuesSet();
}

// Inverse of PositionOf up to rounding: -100 gives 0.20, 0 gives 1.00 and 50 gives 2.24.
double TBCGFilterDialog::FactorOf(int Position) { return std::round(Power(5.0, Position / 100.0) * 100.0) / 100.0; }

int TBCGFilterDialog::PositionOf(double Factor) {
  // The lower limit also keeps zero and negative factors away from the logarithm. Factor 2 gives
  // 100 x ln 2 / ln 5 = 43.07, so position 43, which reads back as 2.00. Whole positions are
  // coarser near the top: 4.95 lands on 99 and reads back as 4.92.
  const double f = std::clamp(Factor, 0.2, 5.0);
  return std::clamp(int(std::lround(std::log(f) * 100.0 / std::log(5.0))), -100, 100);
}

std::string TBCGFilterDialog::FactorText(int Position) {
  char text[32];
  // Uses the same rounding as FactorOf, so the text agrees with the value that function returns.
  std::snprintf(text, sizeof text, "%.2f", FactorOf(Position));
  return text;
}
