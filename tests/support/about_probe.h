// Opens a program's about box, notes what it shows and closes it from a timer while it runs
// modally (the opening effect shortened).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "components/plcdlgS.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/FormsVisual.h"
#include "framework/Menus.h"

namespace testsupport {

struct AboutSeen {
  bool Shown = false;
  std::string Caption, Name, Version, Description, Link;
  bool OwnerDisabled = false;  // the owner window was disabled: the box ran modally
  RECT Bounds{};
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
      GetWindowRect(Box->GetHandle(), &seen.Bounds);
      Box->SetModalResult(mrOk);
    };
    closer.SetEnabled(true);
  };
  Open();
  Dlg->OnCustomize = nullptr;
  PLCApplication->DlgEffectDelay = delay;
  return seen;
}

// What both programs' Help > About must show: their own name over the product's texts, modal,
// centred over the main window, and no message box in its place (MessageBoxes: those shown).
inline void ExpectProgramAbout(TPLCAboutDlg* Dlg, TCustomForm* Owner, TMenuItem* Command, const std::string& Name,
                               const std::vector<std::string>& MessageBoxes) {
  const AboutSeen seen = OpenAbout(Dlg, Owner, [Command] { Command->Click(); });
  EXPECT_TRUE(seen.Shown);
  EXPECT_TRUE(seen.OwnerDisabled);
  EXPECT_EQ(seen.Caption, "Pelmora");
  EXPECT_EQ(seen.Name, Name);
  EXPECT_EQ(seen.Version, "Version 4.2");
  EXPECT_EQ(seen.Description, "Pelmora: the best way to view images using Windows.");
  EXPECT_EQ(seen.Link.rfind("http://", 0), 0u) << seen.Link;
  // Centred over the owner, as far as the screen allows.
  RECT owner;
  GetWindowRect(Owner->GetHandle(), &owner);
  const int w = seen.Bounds.right - seen.Bounds.left, h = seen.Bounds.bottom - seen.Bounds.top;
  const int left = (owner.left + owner.right - w) / 2, top = (owner.top + owner.bottom - h) / 2;
  EXPECT_NEAR(seen.Bounds.left, std::max(0, std::min(left, GetSystemMetrics(SM_CXSCREEN) - w)), 1);
  EXPECT_NEAR(seen.Bounds.top, std::max(0, std::min(top, GetSystemMetrics(SM_CYSCREEN) - h)), 1);
  EXPECT_TRUE(MessageBoxes.empty());
}

}  // namespace testsupport
