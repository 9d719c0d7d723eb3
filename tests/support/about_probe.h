// Opens a program's about box, notes what it shows and closes it from a timer while it runs
// modally (the opening effect shortened).
#pragma once
#include <functional>
#include <string>

#include "components/plcdlgS.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"

namespace testsupport {

struct AboutSeen {
  bool Shown = false;
  std::string Caption, Name, Version, Description, Link;
  bool OwnerDisabled = false;  // the owner window was disabled: the box ran modally
  int CentreX = 0, CentreY = 0;
};

inline AboutSeen OpenAbout(TPLCAboutDlg* Dlg, TCustomForm* Owner, const std::function<void()>& Open) {
  AboutSeen seen;
  const uint8_t delay = PLCApplication->DlgEffectDelay;
  PLCApplication->DlgEffectDelay = 0;
  TTimer closer(nullptr);
  closer.SetEnabled(false);
  closer.SetInterval(100);
  Dlg->OnCustomize = [&](TObject*, TCustomForm* Box) {
    auto text = [Box](const char* Name) {
      auto* c = dynamic_cast<TControl*>(Box->FindComponent(Name));
      return c ? c->GetCaption() : std::string("<missing>");
    };
    seen.Name = text("AppNameLabel");
    seen.Version = text("VersionLabel");
    seen.Description = text("DescriptionLabel");
    seen.Link = text("LinkLabel");
    closer.OnTimer = [&, Box](TObject*) {
      closer.SetEnabled(false);
      seen.Shown = IsWindowVisible(Box->GetHandle()) != FALSE;
      seen.Caption = Box->GetCaption();
      seen.OwnerDisabled = !IsWindowEnabled(Owner->GetHandle());
      seen.CentreX = Box->GetLeft() + Box->GetWidth() / 2;
      seen.CentreY = Box->GetTop() + Box->GetHeight() / 2;
      Box->SetModalResult(mrOk);
    };
    closer.SetEnabled(true);
  };
  Open();
  Dlg->OnCustomize = nullptr;
  PLCApplication->DlgEffectDelay = delay;
  return seen;
}

}  // namespace testsupport
