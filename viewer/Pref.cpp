#include "viewer/Pref.h"

#include "framework/SysUtils.h"
#include "viewer/ViewerSettings.h"

TPrefFrm* PrefFrm = nullptr;

namespace {

template <size_t N>
int CheckedIndex(TRadioButton* const (&Items)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (Items[i]->GetChecked()) return int(i);
  return -1;
}

}  // namespace

TPrefFrm::TPrefFrm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Preferences");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(460, 330);
  Viewing = PlaceControl<TGroupBox>(this, this, 8, 8, 444, 100, "Viewing");
  CheckBox1 = PlaceControl<TCheckBox>(this, Viewing, 10, 20, 420, 20, "Auto Fit To Window large images.");
  CheckBox2 = PlaceControl<TCheckBox>(this, Viewing, 10, 44, 420, 20,
                               "Convert image to gray scale in the background (the process will be slower).");
  CheckBox4 = PlaceControl<TCheckBox>(this, Viewing, 10, 68, 420, 20,
                               "Add viewed images to Recently Used Documents in the Start Menu");
  ScreenCapture = PlaceControl<TGroupBox>(this, this, 8, 114, 444, 170, "Screen Capture");
  RadioGroup1 = PlaceControl<TGroupBox>(this, ScreenCapture, 10, 18, 200, 70, "Activate capture using:");
  ActivateItems[0] = PlaceControl<TRadioButton>(this, RadioGroup1, 10, 18, 180, 18, "None (Immediately)");
  ActivateItems[1] = PlaceControl<TRadioButton>(this, RadioGroup1, 10, 40, 180, 18, "Hot Key");
  RadioGroup2 = PlaceControl<TGroupBox>(this, ScreenCapture, 220, 18, 210, 70, "Hot Key:");
  const char* keys[4] = {"F9", "F10", "F11", "F12"};
  for (int i = 0; i < 4; ++i)
    HotKeyItems[i] = PlaceControl<TRadioButton>(this, RadioGroup2, 10 + (i / 2) * 100, 18 + (i % 2) * 22, 80, 18, keys[i]);
  CheckBox3 = PlaceControl<TCheckBox>(this, ScreenCapture, 10, 100, 420, 20, "Minimize Pelmora main window during capture");
  DkOkButton1 = PlaceControl<TDkOkButton>(this, this, 290, 294, 75, 25, "OK");
  DkCancelButton1 = PlaceControl<TDkCancelButton>(this, this, 374, 294, 75, 25, "Cancel");
  DkOkButton1->OnClick = [this](TObject* S) { DkOkButton1Click(S); };
  DkCancelButton1->OnClick = [this](TObject* S) { DkCancelButton1Click(S); };

  SetActivateUsing(0);
  SetHotKey(3);
  CheckBox3->SetChecked(true);
  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnDestroy = [this](TObject*) {
    try {
      SaveSettings();
    } catch (const Exception&) {
    }
  };
}

TPrefFrm::~TPrefFrm() { BeforeDestruction(); }

int TPrefFrm::ActivateUsing() const { return CheckedIndex(ActivateItems); }
void TPrefFrm::SetActivateUsing(int Index) {
  if (Index >= 0 && Index < 2) ActivateItems[Index]->SetChecked(true);
}
int TPrefFrm::HotKey() const { return CheckedIndex(HotKeyItems); }
void TPrefFrm::SetHotKey(int Index) {
  if (Index >= 0 && Index < 4) HotKeyItems[Index]->SetChecked(true);
}

void TPrefFrm::FormCreate(TObject*) { LoadSettings(); }

void TPrefFrm::DkOkButton1Click(TObject*) {
  SaveSettings();
  SetModalResult(mrOk);
}

void TPrefFrm::DkCancelButton1Click(TObject*) {
  LoadSettings();
  SetModalResult(mrCancel);
}

void TPrefFrm::LoadSettings() {
  auto boolValue = [](const std::string& Name, TCheckBox* Box, bool Default) {
    Box->SetChecked(ReadViewerInteger(Name, ViewerIntegerExists(Name) ? 0 : int(Default)) != 0);
  };
  boolValue("AutoSizeLI", CheckBox1, false);
  boolValue("Update", CheckBox2, false);
  if (ViewerIntegerExists("ActivateUsing")) SetActivateUsing(ReadViewerInteger("ActivateUsing", 0));
  if (ViewerIntegerExists("HotKey")) SetHotKey(ReadViewerInteger("HotKey", 3));
  if (ViewerIntegerExists("MinimizeOnCapture")) CheckBox3->SetChecked(ReadViewerInteger("MinimizeOnCapture", 1) != 0);
  boolValue("AddToMRUDocsSM", CheckBox4, true);
}

void TPrefFrm::SaveSettings() {
  WriteViewerInteger("AutoSizeLI", CheckBox1->GetChecked());
  WriteViewerInteger("Update", CheckBox2->GetChecked());
  WriteViewerInteger("ActivateUsing", ActivateUsing());
  WriteViewerInteger("HotKey", HotKey());
  WriteViewerInteger("MinimizeOnCapture", CheckBox3->GetChecked());
  WriteViewerInteger("AddToMRUDocsSM", CheckBox4->GetChecked());
}
