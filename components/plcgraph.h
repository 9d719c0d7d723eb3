// Caption styles: how a caption text is drawn (3D passes, spacing, disabled look) and, for
// rotated captions, the angle and text origin. Drawn by PLCDraw3DText.
#pragma once
#include "components/plcclass.h"
#include "framework/Graphics.h"

// For disabled text PLCDraw3DText reads this so: ds3d draws sunken, dsAuto does so when tfAuto3D
// is passed, dsStandard keeps the set style in grey, and dsNone draws as if enabled.
enum TPLCDisabledStyle { dsAuto, dsStandard, ds3d, dsNone };
enum TPLCThreeDStyle {
  tdNone, tdSunken, tdRaised, tdSunkenShadow, tdRaisedShadow, tdPColorSunken, tdPColorRaised, tdShadow
};
// The order carries meaning: PLCAlignRect takes value / 3 as the row and value % 3 as the column,
// so agBottomLeft, 6, is row 2, column 0.
enum TPLCAlignment {
  agTopLeft, agTopCenter, agTopRight, agCenterLeft, agCenter, agCenterRight, agBottomLeft,
  agBottomCenter, agBottomRight
};
struct TTypeInfo;
extern const TTypeInfo TypeInfoPLCAlignment;  // for published alignment properties

class TPLC3DCaption : public TPLCObject {
public:
  void Assign(TPersistent* Source) override;

  TPLCDisabledStyle GetDisabledStyle() const { return disabledStyle_; }
  void SetDisabledStyle(TPLCDisabledStyle Value);
  // Index 0 light, 1 shadow.
  uint8_t GetDepth(int Index) const { return depth_[Index & 1]; }
  void SetDepth(int Index, uint8_t Value);
  uint8_t GetLightDepth() const { return depth_[0]; }
  void SetLightDepth(uint8_t Value) { SetDepth(0, Value); }
  uint8_t GetShadowDepth() const { return depth_[1]; }
  void SetShadowDepth(uint8_t Value) { SetDepth(1, Value); }
  TColor GetColor(int Index) const { return color_[Index & 1]; }
  void SetColor(int Index, TColor Value);
  TColor GetLightColor() const { return color_[0]; }
  void SetLightColor(TColor Value) { SetColor(0, Value); }
  TColor GetShadowColor() const { return color_[1]; }
  void SetShadowColor(TColor Value) { SetColor(1, Value); }
  TPLCThreeDStyle GetStyle() const { return style_; }
  void SetStyle(TPLCThreeDStyle Value);
  int GetTracing() const { return tracing_; }
  void SetTracing(int Value);

protected:
  void Copy3DFrom(const TPLC3DCaption& Source);

private:
  TPLCDisabledStyle disabledStyle_ = dsAuto;
  // Pixel offsets between the drawing passes. With 1 and 1, tdSunkenShadow draws the shadow at 0,
  // the text at 1 and the light copy at 2.
  uint8_t depth_[2] = {1, 1};
  TColor color_[2] = {clBtnHighlight, clBtnShadow};
  TPLCThreeDStyle style_ = tdNone;
  int tracing_ = 0;
};

using TPLCAngle = int;  // 0..360; 360 is kept as 0

// A nonzero angle makes PLCDraw3DText switch from DrawText to ExtTextOut with a rotated font; at 0
// the text is drawn as for the base class.
class TPLCFxCaption : public TPLC3DCaption {
public:
  void Assign(TPersistent* Source) override;
  TPLCAngle GetAngle() const { return angle_; }
  void SetAngle(TPLCAngle Value);
  // Index 0 x, 1 y.
  uint16_t GetPos(int Index) const { return pos_[Index & 1]; }
  void SetPos(int Index, uint16_t Value);
  uint16_t GetPosX() const { return pos_[0]; }
  void SetPosX(uint16_t Value) { SetPos(0, Value); }
  uint16_t GetPosY() const { return pos_[1]; }
  void SetPosY(uint16_t Value) { SetPos(1, Value); }
  // Both coordinates in one update, without a notification.
  void SetPosition(uint16_t X, uint16_t Y);

private:
  TPLCAngle angle_ = 0;
  // Offset of the text origin from the left top corner of the drawing rectangle; PLCCalc3DTextRect
  // overwrites it on each measurement.
  uint16_t pos_[2] = {0, 0};
};
