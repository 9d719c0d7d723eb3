/*
 * Holds the settings of a message box, tells the owner when they change and publishes them by
 * property name. The owned fonts, 3D styles, layout and string lists report through their OnChange
 * events, and the linked image and wave lists through change links; both routes end in
 * SettingsChanged. The plain values set in the header are stored without a notification. The
 * application object points to the most recently created component, and the destructor undoes that
 * link and silences the parts before they are freed.
 */
#include "shell/plcmsg.h"

#include "framework/TypInfo.h"

// ---- glyph and text layout ------------------------------------------------------------------------

template <class T>
void TPLCGlyphTextLayout::Store(T& Field, T Value) {
  // Setting the value already held is silent. Spacing starts at 2, so SetSpacing(2) does nothing,
  // while SetSpacing(4) stores 4 and notifies once.
  if (Field == Value) return;
  Field = Value;
  Change();
}

void TPLCGlyphTextLayout::SetAlignment(TPLCAlignment Value) { Store(alignment_, Value); }
void TPLCGlyphTextLayout::SetAlignText2Glyph(TPLCTextArrange Value) { Store(arrange_, Value); }
void TPLCGlyphTextLayout::SetOffsetX(int Value) { Store(offsetX_, Value); }
void TPLCGlyphTextLayout::SetOffsetY(int Value) { Store(offsetY_, Value); }
void TPLCGlyphTextLayout::SetSpacing(int Value) { Store(spacing_, Value); }

// Copies the fields directly instead of through the setters, so listeners get one notification
// after all five are in place and never see a half-copied layout. It notifies even if nothing
// differed.
void TPLCGlyphTextLayout::Assign(TPersistent* Source) {
  auto* from = dynamic_cast<TPLCGlyphTextLayout*>(Source);
  // A null source or one of another class fails the cast and is left to the base class.
  if (!from) return TPLCObject::Assign(Source);
  alignment_ = from->alignment_;
  arrange_ = from->arrange_;
  offsetX_ = from->offsetX_;
  offsetY_ = from->offsetY_;
  spacing_ = from->spacing_;
  Change();
}

// ---- message box settings --------------------------------------------------------------------------

TPLCMessageBoxDlg::TPLCMessageBoxDlg(TComponent* AOwner) : TPLCContainerComponent(AOwner) {
  // The newest component takes the slot, replacing any earlier one.
  PLCApplication->MessageBoxDlg = this;
  // One handler serves every part. It holds a bare pointer to this component, which is why the
  // destructor has to detach it from the owned parts.
  auto changed = [this](TObject*) { SettingsChanged(); };
  captionFont3D_ = std::make_unique<TPLC3DCaption>();
  messageFont3D_ = std::make_unique<TPLC3DCaption>();
  captionFont_ = std::make_unique<TFont>();
  messageFont_ = std::make_unique<TFont>();
  buttonFont_ = std::make_unique<TFont>();
  messageAlignment_ = std::make_unique<TPLCGlyphTextLayout>();
  captionFont3D_->OnChange = messageFont3D_->OnChange = changed;
  captionFont_->OnChange = messageFont_->OnChange = buttonFont_->OnChange = changed;
  messageAlignment_->OnChange = changed;
  buttonTitles_ = std::make_unique<TStringList>();
  hints_ = std::make_unique<TStringList>();
  buttonTitles_->OnChange = hints_->OnChange = changed;
  glyphLink_.OnChange = waveLink_.OnChange = changed;
}

TPLCMessageBoxDlg::~TPLCMessageBoxDlg() {
  // Cleared only if the slot is still this component's. With A created and then B, destroying A
  // leaves B in place; destroying B leaves the slot null and does not bring A back.
  if (PLCApplication->MessageBoxDlg == this) PLCApplication->MessageBoxDlg = nullptr;
  // The owned parts go quietly: nothing is told of a change while the component ends (the
  // links leave their lists by themselves).
  messageAlignment_->OnChange = nullptr;
  // The parts are members and are freed only after this body ends, so a late change event would
  // otherwise call into a component that is already partly destroyed.
  buttonTitles_->OnChange = hints_->OnChange = nullptr;
  captionFont_->OnChange = messageFont_->OnChange = buttonFont_->OnChange = nullptr;
  captionFont3D_->OnChange = messageFont3D_->OnChange = nullptr;
}

// Moves a change link from the old list to the new one; the glyph and wave lists share it. The
// lists are not owned, and either side may be null.
template <class L>
void TPLCMessageBoxDlg::Relink(L*& Field, L* Value, TPLCChangeLink& Link) {
  // Also keeps the same link from being added twice to one list.
  if (Field == Value) return;
  if (Field) Field->RemoveChangeLink(&Link);
  Field = Value;
  if (Field) {
    Field->AddChangeLink(&Link);
    // Asks the list to announce its own removal, even when it belongs to another owner;
    // Notification then clears the pointer, which would otherwise dangle.
    Field->FreeNotification(this);
  }
  // Runs for a null value too, since losing the list is also a change.
  SettingsChanged();
}

void TPLCMessageBoxDlg::SetCustomGlyphImageList(TPLCCustomImageList* Value) { Relink(glyphList_, Value, glyphLink_); }
void TPLCMessageBoxDlg::SetWaveList(TPLCWaveList* Value) { Relink(waveList_, Value, waveLink_); }

void TPLCMessageBoxDlg::SetCustomGlyphListIndex(int Value) {
  // There is no upper check against the list, because the index may be set before the list is.
  if (Value < 0 || Value == glyphListIndex_) return;
  glyphListIndex_ = Value;
  // Without a list the index has no visible effect, so it is stored quietly. Setting index 3 first
  // and the list afterwards gives one notification, from Relink.
  if (glyphList_) SettingsChanged();
}

void TPLCMessageBoxDlg::SetCustomGlyphImageIndex(int Value) {
  if (Value < 0 || Value == glyphImageIndex_) return;
  glyphImageIndex_ = Value;
  if (glyphList_) SettingsChanged();
}

void TPLCMessageBoxDlg::SetWaveIndex(int Value) {
  if (Value < 0 || Value == waveIndex_) return;
  waveIndex_ = Value;
  if (waveList_) SettingsChanged();
}

void TPLCMessageBoxDlg::Notification(TComponent* AComponent, TOperation Operation) {
  TPLCContainerComponent::Notification(AComponent, Operation);
  // Insertions need no action; only a component that is going away can leave a stale pointer.
  if (Operation != opRemove) return;
  // A list going away leaves no reference behind (its links are gone with it).
  if (AComponent == glyphList_) glyphList_ = nullptr;
  if (AComponent == waveList_) waveList_ = nullptr;
}

void TPLCMessageBoxDlg::WriteInternal(TStream* Stream) const { PLCWriteSharedListRef(Stream, glyphList_); }

// A null result leaves the current list as it is. A found list goes through the setter so that its
// change link and removal notice are set up as well.
void TPLCMessageBoxDlg::ReadInternal(TStream* Stream) {
  if (TPLCCustomImageList* list = PLCReadSharedListRef(Stream)) SetCustomGlyphImageList(list);
}

// ---- published properties ----------------------------------------------------------------------------

namespace {

// The names carry no numbers, so their order must follow the enum's declaration: taRight stands
// second and is value 1. Adding or moving an enum value means changing its list here too.
const TTypeInfo TypeInfoTextArrange = EnumTypeInfo("TPLCTextArrange", {"taLeft", "taRight", "taTop", "taBottom"});
const TTypeInfo TypeInfoMsgDlgType =
    EnumTypeInfo("TMsgDlgType", {"mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom"});
// A set property is described by its element enum, so each name stands for one possible member.
const TTypeInfo TypeInfoMsgDlgButtons = SetTypeInfo(
    "TMsgDlgButtons", EnumTypeInfo("TMsgDlgBtn", {"mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry", "mbIgnore",
                                                  "mbAll", "mbNoToAll", "mbYesToAll", "mbHelp"}));
const TTypeInfo TypeInfoNormalButtonStyle =
    EnumTypeInfo("TPLCNormalButtonStyle", {"nbsAutoDetect", "nbsWin31", "nbsWin40"});
const TTypeInfo TypeInfoBoxPosition =
    EnumTypeInfo("TPLCBoxPosition", {"bpCustom", "bpTopLeft", "bpTopCenter", "bpTopRight", "bpCenterLeft", "bpCenter",
                                     "bpCenterRight", "bpBottomLeft", "bpBottomCenter", "bpBottomRight"});
const TTypeInfo TypeInfoBoxPosRel = EnumTypeInfo("TPLCBoxPosRel", {"brScreen", "brMainForm", "brActiveWindow"});

using TLayout = TPLCGlyphTextLayout;
// Nothing else in this file uses the two publishing objects; their work is done as they are
// constructed at program start.
const TPublish<TLayout> PublishGlyphTextLayout =
    TPublish<TLayout>("TPLCGlyphTextLayout", "")
        .Ord("Alignment", &TypeInfoPLCAlignment, &TLayout::GetAlignment, &TLayout::SetAlignment)
        .Ord("AlignText2Glyph", &TypeInfoTextArrange, &TLayout::GetAlignText2Glyph, &TLayout::SetAlignText2Glyph)
        .Ord("OffsetX", &TypeInfoInteger, &TLayout::GetOffsetX, &TLayout::SetOffsetX)
        .Ord("OffsetY", &TypeInfoInteger, &TLayout::GetOffsetY, &TLayout::SetOffsetY)
        .Ord("Spacing", &TypeInfoInteger, &TLayout::GetSpacing, &TLayout::SetSpacing);

using TBox = TPLCMessageBoxDlg;
// Values set by name go through the same setters as in code: fonts, layouts and string lists are
// copied into the owned parts, the two list properties are linked, and negative glyph or wave
// indexes are ignored. Renaming an entry would cut it off from values stored under the old name.
// The shared-list marker is not among these entries; WriteInternal and ReadInternal handle it.
const TPublish<TBox> PublishMessageBoxDlg =
    TPublish<TBox>("TPLCMessageBoxDlg", "TComponent")
        .Str("CaptionTitle", &TBox::GetCaptionTitle, &TBox::SetCaptionTitle)
        .Ord("CaptionAlignment", &TypeInfoAlignment, &TBox::GetCaptionAlignment, &TBox::SetCaptionAlignment)
        .Ord("CaptionFill", &TypeInfoBoolean, &TBox::GetCaptionFill, &TBox::SetCaptionFill)
        .Obj("CaptionFont", &TBox::GetCaptionFont, &TBox::SetCaptionFont)
        .Obj("CaptionFont3D", &TBox::GetCaptionFont3D, &TBox::SetCaptionFont3D)
        .Obj("MessageFont", &TBox::GetMessageFont, &TBox::SetMessageFont)
        .Obj("MessageFont3D", &TBox::GetMessageFont3D, &TBox::SetMessageFont3D)
        .Obj("MessageAlignment", &TBox::GetMessageAlignment, &TBox::SetMessageAlignment)
        .Obj("ButtonFont", &TBox::GetButtonFont, &TBox::SetButtonFont)
        .Ord("DlgType", &TypeInfoMsgDlgType, &TBox::GetDlgType, &TBox::SetDlgType)
        .Set("Buttons", &TypeInfoMsgDlgButtons, &TBox::GetButtons, &TBox::SetButtons)
        .Obj("ButtonTitles", &TBox::GetButtonTitles, &TBox::SetButtonTitles)
        .Ord("ButtonStyle", &TypeInfoNormalButtonStyle, &TBox::GetButtonStyle, &TBox::SetButtonStyle)
        .Obj("Hints", &TBox::GetHints, &TBox::SetHints)
        .Ord("ShowHints", &TypeInfoBoolean, &TBox::GetShowHints, &TBox::SetShowHints)
        .Ord("CustomGlyph", &TypeInfoBoolean, &TBox::GetCustomGlyph, &TBox::SetCustomGlyph)
        .Obj("CustomGlyphImageList", &TBox::GetCustomGlyphImageList, &TBox::SetCustomGlyphImageList)
        .Ord("CustomGlyphListIndex", &TypeInfoInteger, &TBox::GetCustomGlyphListIndex, &TBox::SetCustomGlyphListIndex)
        .Ord("CustomGlyphImageIndex", &TypeInfoInteger, &TBox::GetCustomGlyphImageIndex, &TBox::SetCustomGlyphImageIndex)
        .Obj("WaveList", &TBox::GetWaveList, &TBox::SetWaveList)
        .Ord("WaveIndex", &TypeInfoInteger, &TBox::GetWaveIndex, &TBox::SetWaveIndex)
        .Ord("PlayWave", &TypeInfoBoolean, &TBox::GetPlayWave, &TBox::SetPlayWave)
        .Ord("Position", &TypeInfoBoxPosition, &TBox::GetPosition, &TBox::SetPosition)
        .Ord("RelatePos", &TypeInfoBoxPosRel, &TBox::GetRelatePos, &TBox::SetRelatePos)
        .Ord("BoxLeft", &TypeInfoInteger, &TBox::GetBoxLeft, &TBox::SetBoxLeft)
        .Ord("BoxTop", &TypeInfoInteger, &TBox::GetBoxTop, &TBox::SetBoxTop)
        .Ord("BoxWidth", &TypeInfoInteger, &TBox::GetBoxWidth, &TBox::SetBoxWidth)
        .Ord("BoxHeight", &TypeInfoInteger, &TBox::GetBoxHeight, &TBox::SetBoxHeight)
        .Ord("Colors", &TypeInfoInteger, &TBox::GetColors, &TBox::SetColors)
        .Ord("Color", &TypeInfoColor, &TBox::GetColor, &TBox::SetColor)
        .Method("OnHelpClick");

}  // namespace
