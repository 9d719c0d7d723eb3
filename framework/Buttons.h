// The speed button: a graphic button with a glyph and/or caption, flat or raised, that may stay
// down alone or within a group (GroupIndex) of buttons of the same parent.
#pragma once
#include <memory>

#include "framework/Controls.h"

// Scoped: the toolbar buttons have states of the same names.
enum class TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

class TSpeedButton : public TGraphicControl {
public:
  explicit TSpeedButton(TComponent* AOwner);
  ~TSpeedButton() override;

  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value);
  int GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value) { FAllowAllUp = Value; }
  // Only a grouped button (GroupIndex <> 0) stays down; setting it raises the others of the group.
  bool GetDown() const { return FDown; }
  void SetDown(bool Value);
  // A strip of NumGlyphs images: up, disabled, down, (exclusive).
  TBitmap* GetGlyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  int GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int Value);  // 1 .. 4
  TButtonState GetState() const { return FState; }
  bool GetMouseInControl() const { return FMouseInControl; }
  void Click() override;
  void WndProc(TMessage& Message) override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool FDragging = false;

private:
  void UpdateExclusive();
  void PaintGlyph(const RECT& Area, int Offset);

  std::unique_ptr<TBitmap> FGlyph;
  bool FFlat = false;
  bool FDown = false;
  bool FAllowAllUp = false;
  bool FMouseInControl = false;
  int FGroupIndex = 0;
  int FNumGlyphs = 1;
  TButtonState FState = TButtonState::bsUp;
};
