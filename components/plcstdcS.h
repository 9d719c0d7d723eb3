// The library's labels: a graphic label with alignment, auto-size, multi-line text, accelerator
// and focus control, and a label with a 3D text style that can act as a link opened through
// the shell (a web or mail address, or a program).
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "components/plcctrl.h"
#include "components/plcgraph.h"
#include "framework/Controls.h"
#include "framework/DialogChar.h"

class TPLCBaseLabel : public TPLCBaseGraphicControl {
public:
  explicit TPLCBaseLabel(TComponent* AOwner);
  ~TPLCBaseLabel() override;

  TPLCAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TPLCAlignment Value);
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool GetShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  bool GetMultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value);
  TWinControl* GetFocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);
  void Loaded() override;
  void WndProc(TMessage& Message) override;

  virtual void FontChanged(TFont* Font);
  virtual void AdjustSize() {}

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TPLCAlignment FAlignment = agTopLeft;
  bool FAutoSize = true;
  bool FShowAccelChar = true;
  bool FMultiLine = false;
  TWinControl* FFocusControl = nullptr;
};

enum TPLCJumpModes { jmInternet, jmApplication, jmNone, jmCustom };

class TPLCCustomSimpleLabel : public TPLCBaseLabel {
public:
  explicit TPLCCustomSimpleLabel(TComponent* AOwner);
  ~TPLCCustomSimpleLabel() override;

  TPLC3DCaption* GetFont3D() const { return FFont3D.get(); }
  void SetFont3D(TPLC3DCaption* Value) { FFont3D->Assign(Value); }
  const std::string& GetJump() const { return FJump; }
  void SetJump(const std::string& Value) { FJump = Value; }
  TColor GetActiveColor() const { return FActiveColor; }
  void SetActiveColor(TColor Value) { FActiveColor = Value; }
  TColor GetInActiveColor() const { return FInActiveColor; }
  void SetInActiveColor(TColor Value);
  bool GetJumpUnderline() const { return FJumpUnderline; }
  void SetJumpUnderline(bool Value);
  TPLCJumpModes GetJumpMode() const { return FJumpMode; }
  void SetJumpMode(TPLCJumpModes Value);
  // The stored flag of older forms: read only, never written; True gives jmInternet.
  bool GetUseAsJump() const { return FUseAsJump; }
  void ReadUseAsJump(bool Value);
  int GetClickCount() const { return FClicks; }
  // What a click opens for the current caption and Jump.
  std::string JumpTarget() const;
  void Click() override;
  void AdjustSize() override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // Opens Target through the shell; answers ShellExecute's result.
  virtual INT_PTR ShellOpen(const std::string& Target);
  UINT DrawFormat() const;

private:
  void LinkLook();
  // The bounds the caption takes when drawn from Rect's top left, wrapped within its width
  // when multi-line.
  void MeasureText(RECT& Rect) const;

  std::unique_ptr<TPLC3DCaption> FFont3D;
  std::string FJump;
  TColor FActiveColor = 0x800080;
  TColor FInActiveColor = 0xFF0000;
  bool FJumpUnderline = true;
  TPLCJumpModes FJumpMode = jmNone;
  bool FUseAsJump = false;
  int FClicks = 0;
  bool FPainting = false;
};

class TPLCSimpleLabel : public TPLCCustomSimpleLabel {
public:
  explicit TPLCSimpleLabel(TComponent* AOwner) : TPLCCustomSimpleLabel(AOwner) {}
};
