// Standard controls that can stand on a picture (a TPGImage, say) and let it show through: they
// repaint their parent's area under them when they move or are invalidated, and the windowed
// ones draw without filling their background.
#pragma once
#include "framework/Controls.h"
#include "framework/ExtCtrlsVisual.h"
#include "framework/StdCtrls.h"

// Whether Control lets the picture behind it show: a transparent TPGLabel, TPGCheckBox,
// TPGRadioButton, TPGGroupBox or TPGPanel, or any TPGBevel.
bool IsTransparentPGControl(TControl* Control);

class TPGLabel : public TLabel {
public:
  explicit TPGLabel(TComponent* AOwner);
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Invalidate() override;

private:
  bool FInvalidating = false;
};

class TPGBevel : public TBevel {
public:
  explicit TPGBevel(TComponent* AOwner) : TBevel(AOwner) {}
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Invalidate() override;

private:
  bool FInvalidating = false;
};

// The windowed kinds share this: Transparent (default True) drops the background, the window is
// created WS_EX_TRANSPARENT so its parent paints beneath it, and static parts are coloured by the
// reflected WM_CTLCOLORSTATIC.
template <class Base>
class TPGTransparentWinControl : public Base {
public:
  explicit TPGTransparentWinControl(TComponent* AOwner);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Invalidate() override;
  void WndProc(TMessage& Message) override;

protected:
  void CreateParams(TCreateParams& Params) override;
  bool FTransparent = true;

private:
  bool FInvalidating = false;
};

class TPGCheckBox : public TPGTransparentWinControl<TCheckBox> {
public:
  using TPGTransparentWinControl<TCheckBox>::TPGTransparentWinControl;
};

class TPGRadioButton : public TPGTransparentWinControl<TRadioButton> {
public:
  using TPGTransparentWinControl<TRadioButton>::TPGTransparentWinControl;
};

class TPGGroupBox : public TPGTransparentWinControl<TGroupBox> {
public:
  using TPGTransparentWinControl<TGroupBox>::TPGTransparentWinControl;

protected:
  void Paint() override;
};

class TPGPanel : public TPGTransparentWinControl<TPanel> {
public:
  using TPGTransparentWinControl<TPanel>::TPGTransparentWinControl;
  void Invalidate() override;

protected:
  void Paint() override;
};
