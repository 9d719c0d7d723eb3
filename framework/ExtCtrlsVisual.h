// Visual controls of the extended set: bevel, panel, paint box and image.
#pragma once
#include <memory>

#include "framework/Controls.h"
#include "framework/Graphics.h"

// The line shapes draw a two-pixel line along one side of the control, and bsSpacer draws nothing.
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// A sunken or raised frame or line.
class TBevel : public TGraphicControl {
public:
  explicit TBevel(TComponent* AOwner);
  TBevelShape GetShape() const { return FShape; }
  void SetShape(TBevelShape Value);
  TBevelStyle GetStyle() const { return FStyle; }
  void SetStyle(TBevelStyle Value);

protected:
  void Paint() override;

private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

// bvNone takes no room and draws nothing. Each other value takes FBevelWidth pixels on every side,
// and bvSpace is painted in the colours of bvRaised.
enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

// A container with bevels and a centred caption.
class TCustomPanel : public TCustomControl {
public:
  explicit TCustomPanel(TComponent* AOwner);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TPanelBevel GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TPanelBevel Value);
  TPanelBevel GetBevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel Value);
  int GetBevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int Value);
  int GetBorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  void WndProc(TMessage& Message) override;

protected:
  void CreateParams(TCreateParams& Params) override;
  void AdjustClientRect(RECT& Rect) override;
  void Paint() override;

private:
  TAlignment FAlignment = taCenter;
  TPanelBevel FBevelInner = bvNone;
  TPanelBevel FBevelOuter = bvRaised;
  // Shared by both bevels, so a panel with an inner and an outer one loses twice this width on
  // each side.
  int FBevelWidth = 1;
  // Width of the plain ring between the bevels, in pixels; it is unrelated to FBorderStyle, which
  // selects the window's own border.
  int FBorderWidth = 0;
  TBorderStyle FBorderStyle = bsNone;
};

class TPanel : public TCustomPanel {
public:
  explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
};

// An area its owner paints in OnPaint on the box's canvas.
class TPaintBox : public TGraphicControl {
public:
  explicit TPaintBox(TComponent* AOwner);
  // Fired during painting, after the canvas has received the control's font and brush colour;
  // without a handler the box draws nothing.
  TNotifyEvent OnPaint;

protected:
  void Paint() override;
};

// Shows a picture, as it is, centred or stretched to the control.
class TImage : public TGraphicControl {
public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  // The picture stays owned by the image. Changes made through this pointer are noticed through
  // its OnChange, which refits and repaints the control.
  TPicture* GetPicture() const { return FPicture.get(); }
  // Assigns into the existing picture object and does not adopt Value, so the OnChange hook set by
  // the constructor stays in place.
  void SetPicture(TPicture* Value) { FPicture->Assign(Value); }
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool GetCenter() const { return FCenter; }
  void SetCenter(bool Value);
  bool GetStretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  HPALETTE GetPalette() override;

protected:
  void Paint() override;

private:
  void PictureChanged();
  RECT DestRect();

  // Created in the constructor and kept until destruction, so the methods use it without a null
  // check; the graphic inside it may be null.
  std::unique_ptr<TPicture> FPicture;
  bool FAutoSize = false;
  bool FCenter = false;
  bool FStretch = false;
  bool FTransparent = false;
};
