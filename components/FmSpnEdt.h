// The framed numeric spin edit: a framed edit with a pair of auto-repeating spin buttons and a
// floating-point value with range, increment, page size and decimals.
#pragma once
#include <functional>
#include <memory>

#include "components/FmEdit.h"
#include "framework/Buttons.h"
#include "framework/ExtCtrls.h"

// Selects the pair of arrow images and nothing else; TOrientation decides how the buttons are
// placed.
enum TSpinDirection { sdUpDown, sdLeftRight };
enum TOrientation { orHorizontal, orVertical };
// Passed to OnButtonClick. IncValue reports sbUpRight and DecValue sbDownLeft, also when a key or
// the wheel made the step.
enum TSpinButtonKind { sbUpRight, sbDownLeft };

// A speed button that clicks again and again while held: first after InitialDelay, then every
// Delay milliseconds.
class TFmRapidFireButton : public TSpeedButton {
public:
  explicit TFmRapidFireButton(TComponent* AOwner);
  ~TFmRapidFireButton() override;
  unsigned GetInitialDelay() const { return FInitialDelay; }
  // Read at the press, so a new value counts from the next press on.
  void SetInitialDelay(unsigned Value) { FInitialDelay = Value; }
  unsigned GetDelay() const { return FDelay; }
  // Read again at each tick, so a change also affects a repeat that is already running.
  void SetDelay(unsigned Value) { FDelay = Value; }
  bool GetRepeatEnabled() const { return FRepeat; }
  // Read at the press only: clearing it during a hold does not stop the running repeat.
  void SetRepeatEnabled(bool Value) { FRepeat = Value; }
  bool GetShowFocus() const { return FShowFocus; }
  void SetShowFocus(bool Value);
  // True from the press on, so also during the initial delay, before the first repeated click.
  bool GetRepeating() const { return FTimer && FTimer->GetEnabled(); }

protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Paint() override;

private:
  void TimerExpired();
  std::unique_ptr<TTimer> FTimer;  // made on first use
  unsigned FInitialDelay = 400;
  unsigned FDelay = 100;
  bool FRepeat = true;
  bool FShowFocus = false;
};

// Two rapid-fire buttons, up/right and down/left, taking the keyboard focus as a whole.
class TFmSpinButtons : public TWinControl {
public:
  explicit TFmSpinButtons(TComponent* AOwner);
  TSpinDirection GetDirection() const { return FDirection; }
  void SetDirection(TSpinDirection Value);
  TOrientation GetOrientation() const { return FOrientation; }
  void SetOrientation(TOrientation Value);
  // Asking one button is enough, because SetFlat sets both.
  bool GetFlat() const { return FUpRight->GetFlat(); }
  void SetFlat(bool Value);
  TWinControl* GetFocusControl() const { return FFocusControl; }
  // The control is not owned and has to outlive its use here. Null lets the pair take the focus
  // itself when clicked.
  void SetFocusControl(TWinControl* Value) { FFocusControl = Value; }
  // Null until an image has been set; the built-in arrows are not returned.
  TBitmap* GetGlyphUpRight() const { return FOwnUp.get(); }
  void SetGlyphUpRight(TBitmap* Value);
  TBitmap* GetGlyphDownLeft() const { return FOwnDown.get(); }
  void SetGlyphDownLeft(TBitmap* Value);
  int GetNumGlyphsUpRight() const { return FUpRight->GetNumGlyphs(); }
  // Set this after the image: while the built-in arrow is in use, a change of direction or of
  // either image puts the count back to 2.
  void SetNumGlyphsUpRight(int Value) { FUpRight->SetNumGlyphs(Value); }
  int GetNumGlyphsDownLeft() const { return FDownLeft->GetNumGlyphs(); }
  void SetNumGlyphsDownLeft(int Value) { FDownLeft->SetNumGlyphs(Value); }
  TFmRapidFireButton* GetUpRightButton() const { return FUpRight; }
  TFmRapidFireButton* GetDownLeftButton() const { return FDownLeft; }
  TFmRapidFireButton* GetFocusedButton() const { return FFocused; }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnUpRightClick;
  TNotifyEvent OnDownLeftClick;

protected:
  void KeyDown(WORD& Key, TShiftState Shift) override;

private:
  void ButtonClicked(TFmRapidFireButton* Button);
  void SetFocusedButton(TFmRapidFireButton* Button);
  void ApplyGlyphs();
  void ArrangeButtons();

  // Both buttons are made with this control as their component owner, which frees them, so nothing
  // here deletes them.
  TFmRapidFireButton* FUpRight;
  TFmRapidFireButton* FDownLeft;
  // Points to one of the two buttons, never null once the constructor has run. Space clicks it,
  // and it shows the focus rectangle.
  TFmRapidFireButton* FFocused;
  TWinControl* FFocusControl = nullptr;
  TSpinDirection FDirection = sdUpDown;
  TOrientation FOrientation = orVertical;
  std::unique_ptr<TBitmap> FOwnUp, FOwnDown;  // empty: the unit's arrow glyphs
};

using TSpinChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;
using TSpinButtonEvent = std::function<void(TObject* Sender, TSpinButtonKind Button)>;

// Setters that affect the value or its format rewrite the text at once, so the control shows the
// clamped result immediately. Increment and PageSize are only stored and take effect at the next
// step.
class TFmSpinEdit : public TFmCustomEdit {
public:
  explicit TFmSpinEdit(TComponent* AOwner);
  ~TFmSpinEdit() override;

  // An empty text reads as Min; a text that is no number reads as Min.
  double GetValue();
  void SetValue(double Value);
  double GetMin() const { return FMin; }
  void SetMin(double Value);  // above Max raises Max
  double GetMax() const { return FMax; }
  void SetMax(double Value);  // below Min lowers Min
  double GetIncrement() const { return FIncrement; }
  // The sign is not checked: with -1 the up button counts down.
  void SetIncrement(double Value) { FIncrement = Value; }
  double GetPageSize() const { return FPageSize; }
  void SetPageSize(double Value) { FPageSize = Value; }
  uint8_t GetDecimals() const { return FDecimals; }
  void SetDecimals(uint8_t Value);
  bool GetIntegersOnly() const { return FIntegersOnly; }
  void SetIntegersOnly(bool Value);
  bool GetAllowKeyEdit() const { return FAllowKeyEdit; }
  // False blocks typing, deleting, cutting and pasting, but steps by button, key or wheel still
  // work. ReadOnly is what stops the steps.
  void SetAllowKeyEdit(bool Value) { FAllowKeyEdit = Value; }
  bool GetCheckRange() const { return FCheckRange; }
  // Matters only while Min equals Max: when true the value is held at that number, when false it
  // has no limit.
  void SetCheckRange(bool Value);
  int GetButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int Value);
  TSpinDirection GetDirection() const { return FButtons->GetDirection(); }
  void SetDirection(TSpinDirection Value) { FButtons->SetDirection(Value); }
  TOrientation GetOrientation() const { return FButtons->GetOrientation(); }
  void SetOrientation(TOrientation Value);
  bool GetFlatButtons() const { return FButtons->GetFlat(); }
  void SetFlatButtons(bool Value) { FButtons->SetFlat(Value); }
  TFmSpinButtons* GetButtons() const { return FButtons; }
  // Value rounded to the nearest integer, halves to even.
  int AsInteger();

  // A user step: it respects read-only, asks OnChanging and raises OnButtonClick. SetValue does
  // none of this and is the call for setting the value from code.
  void IncValue(double Delta);
  void DecValue(double Delta);
  // KeyPress asks this for each typed character. An override does not affect pasted text, which
  // never comes this way.
  virtual bool IsValidChar(char Key);
  // Allows the step when no OnChanging handler is set. An override that does not call this version
  // leaves the event unraised.
  virtual bool CanChange();
  virtual void ButtonClick(TSpinButtonKind Button);
  RECT GetEditRect() override;
  std::string GetEditText() override { return GetText(); }
  void SetFrameVisible(bool Value) override;
  void WndProc(TMessage& Message) override;

  // Raised before the step, so GetValue still gives the old value in its handler. SetValue and
  // typed text do not raise it.
  TSpinChangingEvent OnChanging;
  TSpinButtonEvent OnButtonClick;

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void DoEnter() override;
  void DoExit() override;
  double Clamp(double Value) const;

private:
  void Layout();
  void Step(double Delta, TSpinButtonKind Button);

  // Made in the constructor with the edit as owner and parent, so it is freed with the edit.
  TFmSpinButtons* FButtons;
  // Min never exceeds Max, because each setter moves the other bound along when needed.
  double FMin = 0, FMax = 100, FIncrement = 1, FPageSize = 10;
  uint8_t FDecimals = 0;
  bool FIntegersOnly = true;
  bool FAllowKeyEdit = false;
  bool FCheckRange = false;
  // The width of one button; Layout doubles it when the two stand side by side.
  int FButtonWidth = 17;
  bool FLayingOut = false;
};
