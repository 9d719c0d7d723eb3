/*
 * Builds the preferences dialog in code and keeps its six settings in the registry through one
 * list of binding lines, which tie a control's property to a registry value. Opening, OK, Cancel
 * and destruction go through LoadSettings and SaveSettings, so the controls themselves hold the
 * settings between showings. The constructor makes the controls first, then IniOut1 from the
 * bindings, then hooks up the form's events, whose handlers need IniOut1.
 */
#include "viewer/Pref.h"

#include "components/FormHelpers.h"
#include "framework/SysUtils.h"
#include "viewer/ViewerSettings.h"
#include "framework/FormsVisual.h"

TPrefFrm* PrefFrm = nullptr;

namespace {

// Hands the control back so that creating and naming fit in one expression. The name has to equal
// the first field of the control's binding line.
template <class T>
T* Named(T* Control, const char* Name) {
  Control->SetName(Name);
  return Control;
}

TTabSheet* NewPage(TComponent* Owner, TPageControl* Pages, const char* Caption) {
  auto* page = new TTabSheet(Owner);
  page->SetCaption(Caption);
  page->SetPageControl(Pages);
  return page;
}

// The dialog's binding lines, in the viewer's key (a binding's key path has no trailing backslash).
std::vector<std::string> PreferenceBindings() {
  // The semicolons at both ends keep the value name at field 4, counted from 0. A check box line
  // reads CheckBox1;Checked;False;key;AutoSizeLI;1;0, while a radio group line has an empty field
  // 2: RadioGroup1;ItemIndex;;key;ActivateUsing;1;0.
  const std::string k = ";" + ExcludeTrailingPathDelimiter(ViewerRegistryKey) + ";";
  return {"CheckBox1;Checked;False" + k + "AutoSizeLI;1;0",
          "CheckBox2;Checked;False" + k + "Update;1;0",
          "RadioGroup1;ItemIndex;" + k + "ActivateUsing;1;0",
          "RadioGroup2;ItemIndex;" + k + "HotKey;1;0",
          "CheckBox3;Checked;" + k + "MinimizeOnCapture;1;0",
          "CheckBox4;Checked;True" + k + "AddToMRUDocsSM;1;0"};
}

// A value that an earlier viewer stored as an integer is rewritten as the text the binding reads
// ("1", "0", an index), so stored settings load.
void ConvertIntegerValueToText(const std::string& Name) {
  // A failed conversion is dropped, so the remaining values are still converted and loaded.
  try {
    if (ViewerIntegerExists(Name)) WriteViewerString(Name, IntToStr(ReadViewerInteger(Name, 0)));
  } catch (const Exception&) {
  }
}

}  // namespace

TPrefFrm::TPrefFrm(TComponent* AOwner) : TForm(AOwner) {
  SetName("PrefFrm");
  SetCaption("Preferences");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetDialogClientSize(this, 520, 262);
  PageControl1 = Named(PlaceControl<TPageControl>(this, this, 8, 8, 504, 212, ""), "PageControl1");
  Viewing = NewPage(this, PageControl1, "Viewing");
  ScreenCapture = NewPage(this, PageControl1, "Screen Capture");
  CheckBox1 = Named(PlaceControl<TCheckBox>(this, Viewing, 12, 14, 472, 20, "Auto Fit To Window large images."),
                    "CheckBox1");
  CheckBox2 = Named(PlaceControl<TCheckBox>(this, Viewing, 12, 40, 472, 20,
                                            "Convert image to gray scale in the background (the process will be slower)."),
                    "CheckBox2");
  CheckBox4 = Named(PlaceControl<TCheckBox>(this, Viewing, 12, 66, 472, 20,
                                            "Add viewed images to Recently Used Documents in the Start Menu"),
                    "CheckBox4");
  RadioGroup1 = Named(PlaceControl<TRadioGroup>(this, ScreenCapture, 12, 10, 200, 70, "Activate capture using:"),
                      "RadioGroup1");
  RadioGroup1->GetItems()->Add("None (Immediately)");
  RadioGroup1->GetItems()->Add("Hot Key");
  RadioGroup1->SetItemIndex(0);
  RadioGroup2 = Named(PlaceControl<TRadioGroup>(this, ScreenCapture, 224, 10, 210, 70, "Hot Key:"), "RadioGroup2");
  RadioGroup2->SetColumns(2);
  // The stored HotKey value is an index into this order, 0 for F9 up to 3 for F12; reordering the
  // keys would change what saved settings mean.
  for (const char* key : {"F9", "F10", "F11", "F12"}) RadioGroup2->GetItems()->Add(key);
  RadioGroup2->SetItemIndex(3);
  CheckBox3 = Named(PlaceControl<TCheckBox>(this, ScreenCapture, 12, 92, 420, 20,
                                            "Minimize Pelmora main window during capture"),
                    "CheckBox3");
  CheckBox3->SetChecked(true);
  DkOkButton1 = PlaceControl<TDkOkButton>(this, this, 350, 228, 75, 25, "OK");
  DkCancelButton1 = PlaceControl<TDkCancelButton>(this, this, 434, 228, 75, 25, "Cancel");
  DkOkButton1->OnClick = [this](TObject* S) { DkOkButton1Click(S); };
  DkCancelButton1->OnClick = [this](TObject* S) { DkCancelButton1Click(S); };

  IniOut1 = NewIniOut(this, TRegRoots::LOCAL_MACHINE, PreferenceBindings());

  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnDestroy = [this](TObject* S) { FormDestroy(S); };
}

TPrefFrm::~TPrefFrm() { BeforeDestruction(); }

void TPrefFrm::FormCreate(TObject*) { LoadSettings(); }

// If saving throws, the modal result is not set.
void TPrefFrm::DkOkButton1Click(TObject*) {
  SaveSettings();
  SetModalResult(mrOk);
}

// Reloading discards the edits; otherwise they would stay in the controls and FormDestroy would
// save them later.
void TPrefFrm::DkCancelButton1Click(TObject*) {
  LoadSettings();
  SetModalResult(mrCancel);
}

// Errors stop here because this runs during destruction, where an escaping exception could end the
// program.
void TPrefFrm::FormDestroy(TObject*) {
  try {
    SaveSettings();
  } catch (const Exception&) {
  }
}

// Conversion comes before Load because the bindings read text: an integer 1 must already be "1".
void TPrefFrm::LoadSettings() {
  const TStrings* bindings = IniOut1->GetItems();
  for (int i = 0; i < bindings->GetCount(); ++i)
    ConvertIntegerValueToText(IniOutField(bindings->GetStrings(i), 4, ';'));  // the value name
  IniOut1->Load();
}

void TPrefFrm::SaveSettings() { IniOut1->Save(); }
