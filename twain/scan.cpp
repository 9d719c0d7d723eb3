// The acquire dialog.
#include "twain/scan.h"
#include "framework/FormsVisual.h"

// The constructor does not set this, so it stays null until the code that makes the dialog assigns
// it.
TAcquire* Acquire = nullptr;

// Entry i belongs to entry i of the resolution list filled in the constructor; change both
// together, along with the count passed to pick.
const int TAcquire::Resolutions[11] = {0, 25, 50, 75, 100, 150, 200, 250, 300, 400, 600};

TAcquire::TAcquire(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Acquire Image");
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 600, 420);

  // The button row first, so it spans the whole width under the other parts.
  FmDialogButtons1 = new TFmDialogButtons(this);
  FmDialogButtons1->SetParent(this);
  FmDialogButtons1->SetShowDivider(true);
  FmDialogButtons1->OnClickOk = [this](TObject* S) { FmDialogButtons1ClickOk(S); };
  FmDialogButtons1->OnClickCancel = [this](TObject* S) { FmDialogButtons1ClickCancel(S); };

  Panel1 = new TPanel(this);
  Panel1->SetAlign(alRight);
  Panel1->SetWidth(180);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetParent(this);

  // AddButton parents its buttons to Panel3, so this panel must exist before the first AddButton
  // call.
  Panel3 = new TPanel(Panel1);
  Panel3->SetAlign(alTop);
  Panel3->SetHeight(100);
  Panel3->SetBevelOuter(bvNone);
  Panel3->SetParent(Panel1);
  BitBtn1 = AddButton(8, "Select source", [this](TObject* S) { BitBtn1Click(S); });
  BitBtn2 = AddButton(40, "Acquire", [this](TObject* S) { BitBtn2Click(S); });
  Interactive = new TCheckBox(this);
  Interactive->SetBounds(10, 72, 160, 20);
  Interactive->SetCaption("Interactive");
  Interactive->OnClick = [this](TObject* S) { InteractiveClick(S); };
  Interactive->SetParent(Panel3);

  // The four lists sit on a panel of their own so that InteractiveClick can hide them together
  // while the buttons and the check box stay.
  setup = new TPanel(Panel1);
  setup->SetAlign(alClient);
  setup->SetBevelOuter(bvNone);
  setup->SetParent(Panel1);
  // The order of the entries is a contract: BitBtn2Click uses the chosen index directly in its
  // tables, so "Gray" at 2 must match ptGray at 2.
  PixelType = AddList(setup, 4, "Pixel type", {"Default", "Black&white", "Gray", "RGB", "Palette"});
  BDReduction = AddList(setup, 54, "Bit depth reduction", {"Default", "Threshold", "Halftone", "Diffusion"});
  BitDepth = AddList(setup, 104, "Bit depth",
                     {"Default", "1 bit", "2 bits", "4 bits", "8 bits", "10 bits", "12 bits"});
  resolution = AddList(setup, 154, "Resolution",
                       {"Default", "25 DPI", "50 DPI", "75 DPI", "100 DPI", "150 DPI", "200 DPI",
                        "250 DPI", "300 DPI", "400 DPI", "600 DPI"});

  ScrollBox1 = new TScrollBox(this);
  ScrollBox1->SetAlign(alClient);
  ScrollBox1->SetParent(this);
  image = new TImage(this);
  // The image takes the size of its picture, and the scroll box around it scrolls whatever does
  // not fit.
  image->SetAutoSize(true);
  image->SetParent(ScrollBox1);

  scanner = new TEnhTwain(this);
  scanner->SetProductFamily("Pelmora");
  scanner->SetProductName("Pelmora");
  scanner->SetManufacturer("Pelmora");
  // Starting values only; BitBtn2Click overwrites the pixel type and both resolutions before each
  // Acquire.
  scanner->SetPixelType(ptRGB);
  scanner->SetXRes(25);
  scanner->SetYRes(25);
  scanner->OnCapture = [this](TObject* S) { scannerCapture(S); };
  // A cancelled or failed scan is told, as in the main window.
  scanner->OnCaptureCancel = [this](TObject* S) { scannerCaptureCancel(S); };
  scanner->OnCaptureFailure = [this](TObject* S) { scannerCaptureFailure(S); };
  // No layout handler: the scan covers the frame the source (or its user) chose.

  ScanTimer = new TTimer(this);
  ScanTimer->SetEnabled(false);
  ScanTimer->SetInterval(200);
  ScanTimer->OnTimer = [this](TObject*) { UpdateButtons(); };

  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnShow = [this](TObject* S) { FormShow(S); };
}

TButton* TAcquire::AddButton(int Top, const char* Caption, TNotifyEvent OnClick) {
  auto* button = new TButton(this);
  button->SetBounds(10, Top, 160, 25);
  button->SetCaption(Caption);
  button->OnClick = std::move(OnClick);
  button->SetParent(Panel3);
  return button;
}

// A label and its list fill 42 units from Top: 16 for the label, a gap of 2, then 24 for the list.
// Callers step Top by 50, which leaves 8 between pairs.
TComboBox* TAcquire::AddList(TWinControl* Parent, int Top, const char* Label,
                             std::initializer_list<const char*> Items) {
  auto* label = new TLabel(this);
  label->SetBounds(10, Top, 160, 16);
  label->SetCaption(Label);
  label->SetParent(Parent);
  auto* list = new TComboBox(this);
  list->SetStyle(csDropDownList);
  list->SetBounds(10, Top + 18, 160, 24);
  // Enough for the longest list, the 11 resolutions, to open without scrolling.
  list->SetDropDownCount(12);
  for (const char* item : Items) list->GetItems()->Add(item);
  list->SetParent(Parent);
  return list;
}

void TAcquire::FormCreate(TObject*) {
  shownOnce_ = false;
  PixelType->SetItemIndex(0);
  BDReduction->SetItemIndex(0);
  BitDepth->SetItemIndex(0);
  // Entry 2 is 50 DPI, unlike the other lists, which start at "Default".
  resolution->SetItemIndex(2);
}

void TAcquire::FormShow(TObject*) {
  // Only what is scanned in this showing may be accepted.
  accepted_ = false;
  captured_ = false;
  UpdateButtons();
  // Later showings skip the queries and keep the enabled states found by the first. A list
  // disabled below stays at entry 0, so "Default" is what a scan then asks for.
  if (shownOnce_) return;
  // Each query opens and closes the source around it.
  if (scanner->GetBitDepth() == bdNotSupported) BitDepth->SetEnabled(false);
  if (scanner->GetBDReduction() == bdrNotSupported) BDReduction->SetEnabled(false);
  if (scanner->GetPixelType() == ptNotSupported) PixelType->SetEnabled(false);
  shownOnce_ = true;
}

// Hiding the panel does not clear the lists; BitBtn2Click still passes their choices to the
// scanner.
void TAcquire::InteractiveClick(TObject*) { setup->SetVisible(!Interactive->GetChecked()); }

// Also the timer's handler. While a scan runs the timer keeps calling back here, and the first
// tick after the end enables the buttons and stops the timer. ScanRunning is static, so the answer
// is not tied to this dialog's scanner.
void TAcquire::UpdateButtons() {
  const bool running = TEnhTwain::ScanRunning();
  BitBtn1->SetEnabled(!running);
  BitBtn2->SetEnabled(!running);
  ScanTimer->SetEnabled(running);
}

void TAcquire::BitBtn1Click(TObject*) {
  // Asked again here because the buttons show only the state at the last UpdateButtons.
  if (!TEnhTwain::ScanRunning()) scanner->SelectSource();
}

void TAcquire::BitBtn2Click(TObject*) {
  if (TEnhTwain::ScanRunning()) return;
  static const TEtwPixelType kPixelTypes[] = {ptDefault, ptBW, ptGray, ptRGB, ptPalette};
  static const TBDReduction kReductions[] = {bdrDefault, bdrThreshold, bdrHalftone, bdrDiffusion};
  static const TBitDepth kDepths[] = {bdDefault, bd1, bd2, bd4, bd8, bd10, bd12};
  // No selection gives index -1, which falls back to entry 0, the default in every table.
  auto pick = [](TComboBox* List, int Count) {
    int i = List->GetItemIndex();
    return i >= 0 && i < Count ? i : 0;
  };
  scanner->SetPixelType(kPixelTypes[pick(PixelType, 5)]);
  scanner->SetBDReduction(kReductions[pick(BDReduction, 4)]);
  scanner->SetBitDepth(kDepths[pick(BitDepth, 7)]);
  int dpi = Resolutions[pick(resolution, 11)];
  scanner->SetXRes(dpi);
  scanner->SetYRes(dpi);
  scanner->Acquire(Interactive->GetChecked());
  // If the scan is still running when Acquire returns, this disables the buttons and starts the
  // timer; if it has already ended, they stay usable.
  UpdateButtons();
}

void TAcquire::scannerCapture(TObject*) {
  // The picture must be in place before OnScanAfterClose runs, since its handler reads it through
  // GetScanned.
  image->GetPicture()->Assign(scanner->GetPicture());
  captured_ = true;
  if (!IsModal() && OnScanAfterClose) OnScanAfterClose(this);
}

void TAcquire::Notice(const char* Text) {
  // Asking for the handle only when one exists avoids creating a window just to own the message.
  MessageBoxA(HandleAllocated() ? GetHandle() : nullptr, Text, "Error", MB_OK | MB_ICONWARNING);
}

void TAcquire::scannerCaptureCancel(TObject*) { Notice("Scanning canceled"); }

void TAcquire::scannerCaptureFailure(TObject*) { Notice("TWAIN error"); }

// OK without a capture in this showing leaves accepted_ false, even if the preview still holds an
// earlier image.
void TAcquire::FmDialogButtons1ClickOk(TObject*) { accepted_ = captured_; }

void TAcquire::FmDialogButtons1ClickCancel(TObject*) { accepted_ = false; }
