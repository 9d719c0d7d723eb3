#include "viewer/Pref.h"

#include "framework/SysUtils.h"
#include "viewer/ViewerSettings.h"
#include "framework/FormsVisual.h"

TPrefFrm* PrefFrm = nullptr;

namespace {

const char* const kPreferenceValues[] = {"AutoSizeLI", "Update", "ActivateUsing", "HotKey", "MinimizeOnCapture",
                                         "AddToMRUDocsSM"};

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

}  // namespace

std::string ViewerBindingKeyPath() {
  std::string path = ViewerRegistryKey;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

std::vector<std::string> PreferenceBindings(const std::string& KeyPath) {
  const std::string k = ";" + KeyPath + ";";
  return {"CheckBox1;Checked;False" + k + "AutoSizeLI;1;0",
          "CheckBox2;Checked;False" + k + "Update;1;0",
          "RadioGroup1;ItemIndex;" + k + "ActivateUsing;1;0",
          "RadioGroup2;ItemIndex;" + k + "HotKey;1;0",
          "CheckBox3;Checked;" + k + "MinimizeOnCapture;1;0",
          "CheckBox4;Checked;True" + k + "AddToMRUDocsSM;1;0"};
}

void ConvertIntegerValuesToText(const std::vector<std::string>& Names) {
  for (const std::string& name : Names) {
    try {
      if (ViewerIntegerExists(name)) WriteViewerString(name, IntToStr(ReadViewerInteger(name, 0)));
    } catch (const Exception&) {
    }
  }
}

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

  IniOut1 = NewIniOut(this, TRegRoots::LOCAL_MACHINE, PreferenceBindings(ViewerBindingKeyPath()));

  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnDestroy = [this](TObject* S) { FormDestroy(S); };
}

TPrefFrm::~TPrefFrm() { BeforeDestruction(); }

void TPrefFrm::FormCreate(TObject*) { LoadSettings(); }

void TPrefFrm::DkOkButton1Click(TObject*) {
  SaveSettings();
  SetModalResult(mrOk);
}

void TPrefFrm::DkCancelButton1Click(TObject*) {
  LoadSettings();
  SetModalResult(mrCancel);
}

void TPrefFrm::FormDestroy(TObject*) {
  try {
    SaveSettings();
  } catch (const Exception&) {
  }
}

void TPrefFrm::LoadSettings() {
  ConvertIntegerValuesToText({std::begin(kPreferenceValues), std::end(kPreferenceValues)});
  IniOut1->Load();
}

void TPrefFrm::SaveSettings() { IniOut1->Save(); }
