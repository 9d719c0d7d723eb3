// A single-line edit that draws its own border in the non-client area with the frame styles,
// optionally flat with another frame while focused or under the mouse.
#pragma once
#include "components/FmCommon.h"
#include "framework/StdCtrls.h"

// The appearance setters are virtual so that a descendant can react to a change. TFmSpinEdit
// overrides SetFrameVisible, because the place of its buttons depends on whether the frame is
// shown.
class TFmCustomEdit : public TCustomEdit {
public:
  explicit TFmCustomEdit(TComponent* AOwner);
  ~TFmCustomEdit() override;

  TAlignment GetAlignment() const { return FAlignment; }
  virtual void SetAlignment(TAlignment Value);  // taLeftJustify or taRightJustify
  virtual TColor GetEditColor() const { return GetColor(); }
  void SetColor(TColor Value) override;
  TColor GetFrameColor() const { return FFrameColor; }
  virtual void SetFrameColor(TColor Value);
  bool GetFrameFlat() const { return FFrameFlat; }
  virtual void SetFrameFlat(bool Value);
  TFrameStyle GetFrameFlatStyle() const { return FFrameFlatStyle; }
  virtual void SetFrameFlatStyle(TFrameStyle Value);
  TFrameStyle GetFrameFocusStyle() const { return FFrameFocusStyle; }
  virtual void SetFrameFocusStyle(TFrameStyle Value);
  TSides GetFrameSides() const { return FFrameSides; }
  virtual void SetFrameSides(TSides Value);
  TFrameStyle GetFrameStyle() const { return FFrameStyle; }
  virtual void SetFrameStyle(TFrameStyle Value);
  bool GetFrameVisible() const { return FFrameVisible; }
  virtual void SetFrameVisible(bool Value);
  bool GetUseFrameController() const { return FUseFrameController; }
  // Just stores the flag; the call itself starts no repaint.
  void SetUseFrameController(bool Value) { FUseFrameController = Value; }
  bool GetMouseInside() const { return FMouseInside; }

  virtual void UpdateFrame(bool SetMouse, bool MouseInside);
  virtual void RepaintFrame();
  // TFmSpinEdit takes this rectangle, cuts the width of its buttons off the right edge and passes
  // the result to EM_SETRECTNP, so it has to be in client coordinates.
  virtual RECT GetEditRect();
  virtual std::string GetEditText() { return GetText(); }
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

protected:
  void DoEnter() override;
  void DoExit() override;

private:
  void PaintFrame();
  void PaintRightAligned(TMessage& Message);

  TAlignment FAlignment = taLeftJustify;
  TColor FFrameColor = clBtnShadow;
  bool FFrameFlat = false;
  TFrameStyle FFrameFlatStyle = fsStatus;
  TFrameStyle FFrameFocusStyle = fsLowered;
  TSides FFrameSides = AllSides;
  TFrameStyle FFrameStyle = fsFlat;
  // Off by default. TFmSpinEdit::Layout reads it together with Ctl3D to choose the offsets of its
  // buttons.
  bool FFrameVisible = false;
  bool FUseFrameController = true;
  // Outside code can read this through GetMouseInside, but there is no public setter for it.
  bool FMouseInside = false;
};
