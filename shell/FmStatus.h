// Status panes: framed text panes for a status bar that can blink, all in step on one
// program-wide timer; and the frame controller that pushes one set of frame settings to the
// controls of its form that ask for it.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "components/FmCommon.h"
#include "framework/Controls.h"
#include "framework/ExtCtrls.h"
#include "framework/TypInfo.h"

// Private messages of the panes, in the component-message range.
constexpr UINT CM_FMBLINKQUERY = 0xB0D0;  // Result 1 when the pane takes part in blinking
constexpr UINT CM_FMBLINK = 0xB0D1;       // WParam: the new blink state (1 = blink colour)

class TFmCustomStatusPane;

// The one list of panes in the program and the timer that switches their colours.
class TFmBlinkingControlsList : public TObject {
public:
  TFmBlinkingControlsList();
  ~TFmBlinkingControlsList() override;
  void Add(TFmCustomStatusPane* Pane);
  void Remove(TFmCustomStatusPane* Pane);
  int Count() const { return int(panes_.size()); }
  unsigned GetIntervalOn() const { return intervalOn_; }
  unsigned GetIntervalOff() const { return intervalOff_; }
  void SetIntervalOn(unsigned Value) { intervalOn_ = Value; }
  void SetIntervalOff(unsigned Value) { intervalOff_ = Value; }
  int GetState() const { return state_; }
  TTimer* GetTimer() const { return timer_.get(); }
  // One tick: flip the state and tell every blinking pane.
  void Tick();

private:
  int state_ = 1;
  unsigned intervalOn_ = 500, intervalOff_ = 500;
  std::unique_ptr<TTimer> timer_;
  std::vector<TFmCustomStatusPane*> panes_;
};

// The program's list, nullptr when no pane exists.
TFmBlinkingControlsList* FmBlinkList();
// Frees the list when no pane is registered any more.
void ReleaseBlinkList();

class TFmCustomStatusPane : public TGraphicControl {
public:
  explicit TFmCustomStatusPane(TComponent* AOwner);
  ~TFmCustomStatusPane() override;

  TAlignment GetAlignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);
  bool GetBlinking() const { return blinking_; }
  void SetBlinking(bool Value);
  TColor GetBlinkColor() const { return blinkColor_; }
  void SetBlinkColor(TColor Value);
  unsigned GetBlinkIntervalOn() const;
  unsigned GetBlinkIntervalOff() const;
  void SetBlinkIntervalOn(unsigned Value);
  void SetBlinkIntervalOff(unsigned Value);
  int GetBorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int Value);
  int GetCaptionOffset() const { return captionOffset_; }
  void SetCaptionOffset(int Value);
  TColor GetFillColor() const { return fillColor_; }
  void SetFillColor(TColor Value);
  TColor GetFlatColor() const { return flatColor_; }
  void SetFlatColor(TColor Value);
  TFrameStyle GetFrameStyle() const { return frameStyle_; }
  void SetFrameStyle(TFrameStyle Value);
  // Whether the blink colour is showing now.
  bool GetBlinkShowing() const { return blinkShowing_; }

  virtual void GetInnerRect(RECT& Rect);
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

protected:
  void Paint() override;
  virtual void DrawCaption(const std::string& Text);
  virtual void DrawFrame();
  virtual void Blink(bool BlinkOn);

private:
  void SetFontColorQuietly(TColor C);
  void Store(auto& Field, auto Value) {
    if (Field == Value) return;
    Field = Value;
    Invalidate();
  }
  TAlignment alignment_ = taLeftJustify;
  bool blinking_ = false;
  TColor blinkColor_ = clHighlight;
  int borderWidth_ = NewStyleControls ? 1 : 2;
  int captionOffset_ = 2;
  TColor fillColor_ = clBtnFace;
  TColor flatColor_ = clBlack;
  TFrameStyle frameStyle_ = fsStatus;
  // The font colour the blink replaced, and whether the blink colour shows.
  TColor savedColor_ = clWindowText;
  bool blinkShowing_ = false;
  bool settingColor_ = false;
};

class TFmStatusPane : public TFmCustomStatusPane {
public:
  using TFmCustomStatusPane::TFmCustomStatusPane;
};

// Pushes its frame settings into the controls of its form whose published "UseFrameController"
// is true, property by property through the published-property registry.
class TFmFrameController : public TComponent {
public:
  explicit TFmFrameController(TComponent* AOwner) : TComponent(AOwner) {}
  void Loaded() override;

  TColor GetColor() const { return color_; }
  void SetColor(TColor Value);
  bool GetFlatButtons() const { return flatButtons_; }
  void SetFlatButtons(bool Value);
  TColor GetFrameColor() const { return frameColor_; }
  void SetFrameColor(TColor Value);
  bool GetFrameFlat() const { return frameFlat_; }
  void SetFrameFlat(bool Value);
  TFrameStyle GetFrameFlatStyle() const { return frameFlatStyle_; }
  void SetFrameFlatStyle(TFrameStyle Value);
  TFrameStyle GetFrameFocusStyle() const { return frameFocusStyle_; }
  void SetFrameFocusStyle(TFrameStyle Value);
  TSides GetFrameSides() const { return frameSides_; }
  void SetFrameSides(TSides Value);
  TFrameStyle GetFrameStyle() const { return frameStyle_; }
  void SetFrameStyle(TFrameStyle Value);
  bool GetFrameVisible() const { return frameVisible_; }
  void SetFrameVisible(bool Value);

  // Which: 0 all, 1 Color, 2 FlatButtons, 3 FrameColor, 4 FrameFlat, 5 FrameFlatStyle,
  // 6 FrameFocusStyle, 7 FrameSides, 8 FrameStyle, 9 FrameVisible.
  virtual void UpdateControl(TControl* Control, int Which);
  virtual void UpdateControls(int Which);

private:
  template <class T>
  void Store(T& Field, T Value, int Which) {
    if (Field == Value) return;
    Field = Value;
    UpdateControls(Which);
  }
  TColor color_ = clWindow;
  bool flatButtons_ = true;
  TColor frameColor_ = clBtnShadow;
  bool frameFlat_ = false;
  TFrameStyle frameFlatStyle_ = fsStatus;
  TFrameStyle frameFocusStyle_ = fsLowered;
  TSides frameSides_ = AllSides;
  TFrameStyle frameStyle_ = fsFlat;
  bool frameVisible_ = false;
};

// The frame painter on all four sides.
RECT DrawBorder(TCanvas* Canvas, const RECT& Rect, TFrameStyle Style);
// A new font handle for Font turned by Angle degrees; the caller owns it.
HFONT CreateRotatedFont(TFont* Font, int Angle);
// The published type descriptions of the frame enumerations.
extern const TTypeInfo TypeInfoFrameStyle, TypeInfoSides;
