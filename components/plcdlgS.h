// Dialog components: a base with hints, effects and a custom button, and the about box, built
// in code each time it is shown (name in large 3D text, icon, version, description, copyright,
// a web link, memory and platform information, OK and an optional custom button).
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "components/plcctrl.h"
#include "components/plcformA.h"  // TPLCDlgEffect
#include "framework/Controls.h"

enum TPLCAboutStyle { bsStandard, bsPLC };
enum TPLCAboutIconStyle { isNone, isStandard, isExtended };

class TPLCBaseDialog : public TPLCContainerComponent {
public:
  explicit TPLCBaseDialog(TComponent* AOwner);
  ~TPLCBaseDialog() override;
  TStrings* GetHints() const { return FHints.get(); }
  void SetHints(TStrings* Value) { FHints->Assign(Value); }
  TPLCDlgEffect GetEffect() const { return FEffect; }
  void SetEffect(TPLCDlgEffect Value) { FEffect = Value; }
  bool GetShowHints() const { return FShowHints; }
  void SetShowHints(bool Value) { FShowHints = Value; }
  bool GetCaptionFill() const { return FCaptionFill; }
  void SetCaptionFill(bool Value) { FCaptionFill = Value; }
  uint8_t GetColors() const { return FColors; }
  void SetColors(uint8_t Value) { FColors = Value; }
  const std::string& GetCaptionTitle() const { return FCaptionTitle; }
  void SetCaptionTitle(const std::string& Value) { FCaptionTitle = Value; }
  const std::string& GetCustomButton() const { return FCustomButton; }
  void SetCustomButton(const std::string& Value) { FCustomButton = Value; }
  virtual bool Execute() { return false; }

  std::function<void(TObject* Sender, TCustomForm* Form)> OnCustomize;
  TNotifyEvent OnCustomClick;

private:
  std::unique_ptr<TStringList> FHints;
  TPLCDlgEffect FEffect = deNone;
  bool FShowHints = true;
  bool FCaptionFill = false;
  uint8_t FColors = 32;
  std::string FCaptionTitle;
  std::string FCustomButton;
};

class TPLCAboutDlg : public TPLCBaseDialog {
public:
  explicit TPLCAboutDlg(TComponent* AOwner);
  ~TPLCAboutDlg() override;

  bool Execute() override { return ExecuteFor(nullptr); }
  // Shows the box centred over Parent (or the screen); True when a box was shown.
  bool ExecuteFor(TCustomForm* Parent);

  const std::string& GetAppname() const { return FAppname; }
  void SetAppname(const std::string& Value) { FAppname = Value; }
  int GetAppNameSize() const { return FAppNameSize; }
  void SetAppNameSize(int Value) { FAppNameSize = Value; }
  const std::string& GetCopyright() const { return FCopyright; }
  void SetCopyright(const std::string& Value) { FCopyright = Value; }
  const std::string& GetDescription() const { return FDescription; }
  void SetDescription(const std::string& Value) { FDescription = Value; }
  const std::string& GetJump() const { return FJump; }
  void SetJump(const std::string& Value) { FJump = Value; }
  const std::string& GetVersion() const { return FVersion; }
  void SetVersion(const std::string& Value) { FVersion = Value; }
  bool GetUseDefault() const { return FUseDefault; }
  void SetUseDefault(bool Value) { FUseDefault = Value; }
  TPLCAboutStyle GetStyle() const { return FStyle; }
  void SetStyle(TPLCAboutStyle Value) { FStyle = Value; }
  TPLCAboutIconStyle GetIconStyle() const { return FIconStyle; }
  void SetIconStyle(TPLCAboutIconStyle Value) { FIconStyle = Value; }
  // The box's own icon (not owned); none: the application's icon.
  HICON GetIcon() const { return FIcon; }
  void SetIcon(HICON Value) { FIcon = Value; }

  // The texts as the box shows them.
  std::string AppNameText() const;
  std::string CopyrightText() const;
  std::string VersionText() const;

private:
  bool ShowPLCBox(TCustomForm* Parent);
  HICON IconToShow() const;

  std::string FAppname;
  int FAppNameSize = 22;
  std::string FCopyright;
  std::string FDescription;
  std::string FJump;
  std::string FVersion;
  bool FUseDefault = false;
  TPLCAboutStyle FStyle = bsPLC;
  TPLCAboutIconStyle FIconStyle = isExtended;
  HICON FIcon = nullptr;
};
