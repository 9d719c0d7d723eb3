/*
 * Small builders for forms: each makes a component with the given owner, fills it in and hands
 * back a borrowed pointer, since the owner frees it. Message boxes pass through one replaceable
 * function, and dialog sizes are worked out from the client size.
 */
#include "components/FormHelpers.h"

#include "components/IniOut.h"
#include "components/plcdlgS.h"
#include "framework/Forms.h"
#include "framework/FormsVisual.h"
#include "framework/Menus.h"
#include "framework/SysUtils.h"

// Empty by default, so a real message box appears. When set, its return value goes to the caller
// as the user's answer.
TProgramMessageBoxFunc ProgramMessageBoxFunc;

int ProgramMessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  if (ProgramMessageBoxFunc) return ProgramMessageBoxFunc(Text, Caption, Flags);
  // The main form may be absent or still without a window; the box then has no owner window.
  // Testing HandleAllocated first avoids asking for the handle too early.
  TCustomForm* main = GetMainForm();
  HWND owner = main && main->HandleAllocated() ? main->GetHandle() : nullptr;
  return ::MessageBoxA(owner, Text.c_str(), Caption.c_str(), Flags);
}

TMenuItem* NewMenuItem(TComponent* Owner, TMenuItem* Parent, const std::string& Name, const std::string& Caption,
                       uint16_t ShortCut, const std::string& Hint, std::function<void(TObject*)> OnClick) {
  auto* item = new TMenuItem(Owner);
  // An entry without a name, such as a separator, stays unnamed, so several can share one owner.
  if (!Name.empty()) item->SetName(Name);
  item->SetCaption(Caption);
  item->SetShortCut(ShortCut);
  item->SetHint(Hint);
  item->OnClick = std::move(OnClick);
  Parent->Add(item);
  return item;
}

TPLCAboutDlg* NewAboutBox(TComponent* Owner, const std::string& AppName) {
  auto* about = new TPLCAboutDlg(Owner);
  about->SetName("PLCAboutDlg1");
  about->SetAppname(AppName);
  about->SetCaptionTitle("Pelmora");
  about->SetDescription("Pelmora: the best way to view images using Windows.");
  about->SetVersion("Version 4.2");
  about->SetCopyright(AnsiFromWindows1252("Copyright \xA9 2026 Harwend. All rights reserved."));
  about->SetJump("http://www.pelmora.example/");
  about->SetEffect(deExplodeExt);
  return about;
}

TIniOut* NewIniOut(TComponent* Form, TRegRoots Root, const std::vector<std::string>& Bindings) {
  auto* ini = new TIniOut(Form);
  ini->SetName("IniOut1");
  ini->SetRegistryRoot(Root);
  // Each line holds fields separated by semicolons, which TIniOut splits when it loads or saves.
  for (const std::string& line : Bindings) ini->GetItems()->Add(line);
  return ini;
}

void SetDialogClientSize(TCustomForm* Form, int Width, int Height) {
  // The frame of a dialog border, known without making the window: a window made this early
  // would be found by its caption before the main window ("Pelmora").
  RECT r{0, 0, Width, Height};
  // The rectangle grows outwards, so left and top turn negative: with a frame of 3 pixels, 0 to
  // 300 becomes -3 to 303, a width of 306. FALSE means no menu bar.
  AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION | WS_DLGFRAME | WS_SYSMENU, FALSE,
                     WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE);
  Form->SetBounds(Form->GetLeft(), Form->GetTop(), r.right - r.left, r.bottom - r.top);
}
