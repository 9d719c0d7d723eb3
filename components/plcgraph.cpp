/*
 * Stores caption styles, copies them between objects and publishes their properties by name. A
 * setter ignores the value already held and otherwise stores the new one and calls Change, so
 * repeated settings cause no extra notifications. Assign writes the fields directly and calls
 * Change once at the end, after choosing the copy by the source's dynamic type; a source of
 * another type goes on to the base class.
 */
#include "components/plcgraph.h"

#include "framework/TypInfo.h"

void TPLC3DCaption::SetDisabledStyle(TPLCDisabledStyle Value) {
  if (disabledStyle_ == Value) return;
  disabledStyle_ = Value;
  Change();
}

void TPLC3DCaption::SetDepth(int Index, uint8_t Value) {
  // The mask maps each int to one of the two slots, so 2 means light again and 3 shadow.
  if (depth_[Index & 1] == Value) return;
  depth_[Index & 1] = Value;
  Change();
}

void TPLC3DCaption::SetColor(int Index, TColor Value) {
  if (color_[Index & 1] == Value) return;
  color_[Index & 1] = Value;
  Change();
}

void TPLC3DCaption::SetStyle(TPLCThreeDStyle Value) {
  if (style_ == Value) return;
  style_ = Value;
  Change();
}

void TPLC3DCaption::SetTracing(int Value) {
  if (tracing_ == Value) return;
  tracing_ = Value;
  Change();
}

// Calls no Change itself: each Assign that uses it notifies once, when the fields of its own class
// are in place too.
void TPLC3DCaption::Copy3DFrom(const TPLC3DCaption& s) {
  disabledStyle_ = s.disabledStyle_;
  depth_[0] = s.depth_[0];
  depth_[1] = s.depth_[1];
  color_[0] = s.color_[0];
  color_[1] = s.color_[1];
  style_ = s.style_;
  tracing_ = s.tracing_;
}

void TPLC3DCaption::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TPLC3DCaption*>(Source)) {
    Copy3DFrom(*s);
    Change();
    return;
  }
  TPLCObject::Assign(Source);
}

void TPLCFxCaption::SetAngle(TPLCAngle Value) {
  // An angle outside 0 to 360 is ignored, not wrapped: -90 or 450 leaves the old one.
  if (Value < 0 || Value > 360 || Value == angle_) return;
  // 360 is a change of the setting that reads back as 0.
  angle_ = Value == 360 ? 0 : Value;
  Change();
}

void TPLCFxCaption::SetPos(int Index, uint16_t Value) {
  if (pos_[Index & 1] == Value) return;
  pos_[Index & 1] = Value;
  Change();
}

void TPLCFxCaption::SetPosition(uint16_t X, uint16_t Y) {
  BeginUpdate();
  SetPos(0, X);
  SetPos(1, Y);
  EndUpdate(false);
}

void TPLCFxCaption::Assign(TPersistent* Source) {
  // An Fx source must be caught here, since the base version would take it as a plain style and
  // lose its angle and origin. A plain source goes there and leaves both as they are.
  if (auto* fx = dynamic_cast<TPLCFxCaption*>(Source)) {
    Copy3DFrom(*fx);
    pos_[0] = fx->pos_[0];
    pos_[1] = fx->pos_[1];
    angle_ = fx->angle_;
    Change();
    return;
  }
  TPLC3DCaption::Assign(Source);
}

// ---- published properties ----------------------------------------------------------------------

const TTypeInfo TypeInfoPLCAlignment =
    EnumTypeInfo("TPLCAlignment", {"agTopLeft", "agTopCenter", "agTopRight", "agCenterLeft", "agCenter",
                                   "agCenterRight", "agBottomLeft", "agBottomCenter", "agBottomRight"});

namespace {
const TTypeInfo TypeInfoDisabledStyle = EnumTypeInfo("TPLCDisabledStyle", {"dsAuto", "dsStandard", "ds3d", "dsNone"});
const TTypeInfo TypeInfoThreeDStyle =
    EnumTypeInfo("TPLCThreeDStyle", {"tdNone", "tdSunken", "tdRaised", "tdSunkenShadow", "tdRaisedShadow",
                                     "tdPColorSunken", "tdPColorRaised", "tdShadow"});
const TPublish<TPLC3DCaption> Publish3DCaption =
    TPublish<TPLC3DCaption>("TPLC3DCaption", "")
        .Ord("DisabledStyle", &TypeInfoDisabledStyle, &TPLC3DCaption::GetDisabledStyle, &TPLC3DCaption::SetDisabledStyle)
        .Ord("LightDepth", &TypeInfoByte, &TPLC3DCaption::GetLightDepth, &TPLC3DCaption::SetLightDepth)
        .Ord("ShadowDepth", &TypeInfoByte, &TPLC3DCaption::GetShadowDepth, &TPLC3DCaption::SetShadowDepth)
        .Ord("LightColor", &TypeInfoColor, &TPLC3DCaption::GetLightColor, &TPLC3DCaption::SetLightColor)
        .Ord("ShadowColor", &TypeInfoColor, &TPLC3DCaption::GetShadowColor, &TPLC3DCaption::SetShadowColor)
        .Ord("Style", &TypeInfoThreeDStyle, &TPLC3DCaption::GetStyle, &TPLC3DCaption::SetStyle)
        .Ord("Tracing", &TypeInfoInteger, &TPLC3DCaption::GetTracing, &TPLC3DCaption::SetTracing);
}  // namespace
