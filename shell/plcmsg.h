// Message box settings: the full description of a styled message box (fonts with their 3D
// styles, glyph and text layout, buttons, titles and hints, colours, position and a sound), kept
// and stored with its form. While one exists the application object knows it as the program's
// message box settings. Nothing here shows a box.
#pragma once
#include <memory>
#include <string>

#include "components/plccont.h"
#include "components/plcctrl.h"
#include "components/plcgraph.h"
#include "framework/Dialogs.h"
#include "framework/Graphics.h"

class TStream;

enum TPLCTextArrange { taLeft, taRight, taTop, taBottom };
enum TPLCNormalButtonStyle { nbsAutoDetect, nbsWin31, nbsWin40 };
enum TPLCBoxPosition {
  bpCustom, bpTopLeft, bpTopCenter, bpTopRight, bpCenterLeft, bpCenter, bpCenterRight, bpBottomLeft,
  bpBottomCenter, bpBottomRight
};
enum TPLCBoxPosRel { brScreen, brMainForm, brActiveWindow };

// How a glyph and a text are arranged: where the pair sits, on which side of the glyph the text
// goes, offsets and the gap between them.
class TPLCGlyphTextLayout : public TPLCObject {
public:
  void Assign(TPersistent* Source) override;

  TPLCAlignment GetAlignment() const { return alignment_; }
  void SetAlignment(TPLCAlignment Value);
  TPLCTextArrange GetAlignText2Glyph() const { return arrange_; }
  void SetAlignText2Glyph(TPLCTextArrange Value);
  int GetOffsetX() const { return offsetX_; }
  void SetOffsetX(int Value);
  int GetOffsetY() const { return offsetY_; }
  void SetOffsetY(int Value);
  int GetSpacing() const { return spacing_; }
  void SetSpacing(int Value);

private:
  template <class T> void Store(T& Field, T Value);
  TPLCAlignment alignment_ = agTopLeft;
  TPLCTextArrange arrange_ = taRight;
  int offsetX_ = 0, offsetY_ = 0, spacing_ = 2;
};

class TPLCMessageBoxDlg : public TPLCContainerComponent {
public:
  explicit TPLCMessageBoxDlg(TComponent* AOwner);
  ~TPLCMessageBoxDlg() override;

  const std::string& GetCaptionTitle() const { return captionTitle_; }
  void SetCaptionTitle(const std::string& Value) { captionTitle_ = Value; }
  TAlignment GetCaptionAlignment() const { return captionAlignment_; }
  void SetCaptionAlignment(TAlignment Value) { captionAlignment_ = Value; }
  bool GetCaptionFill() const { return captionFill_; }
  void SetCaptionFill(bool Value) { captionFill_ = Value; }
  // Owned sub-objects: the setters copy.
  TFont* GetCaptionFont() const { return captionFont_.get(); }
  void SetCaptionFont(TFont* Value) { captionFont_->Assign(Value); }
  TFont* GetMessageFont() const { return messageFont_.get(); }
  void SetMessageFont(TFont* Value) { messageFont_->Assign(Value); }
  TFont* GetButtonFont() const { return buttonFont_.get(); }
  void SetButtonFont(TFont* Value) { buttonFont_->Assign(Value); }
  TPLC3DCaption* GetCaptionFont3D() const { return captionFont3D_.get(); }
  void SetCaptionFont3D(TPLC3DCaption* Value) { captionFont3D_->Assign(Value); }
  TPLC3DCaption* GetMessageFont3D() const { return messageFont3D_.get(); }
  void SetMessageFont3D(TPLC3DCaption* Value) { messageFont3D_->Assign(Value); }
  TPLCGlyphTextLayout* GetMessageAlignment() const { return messageAlignment_.get(); }
  void SetMessageAlignment(TPLCGlyphTextLayout* Value) { messageAlignment_->Assign(Value); }
  TMsgDlgType GetDlgType() const { return dlgType_; }
  void SetDlgType(TMsgDlgType Value) { dlgType_ = Value; }
  TMsgDlgButtons GetButtons() const { return buttons_; }
  void SetButtons(TMsgDlgButtons Value) { buttons_ = Value; }
  TStringList* GetButtonTitles() const { return buttonTitles_.get(); }
  void SetButtonTitles(TStrings* Value) { buttonTitles_->Assign(Value); }
  TPLCNormalButtonStyle GetButtonStyle() const { return buttonStyle_; }
  void SetButtonStyle(TPLCNormalButtonStyle Value) { buttonStyle_ = Value; }
  TStringList* GetHints() const { return hints_.get(); }
  void SetHints(TStrings* Value) { hints_->Assign(Value); }
  bool GetShowHints() const { return showHints_; }
  void SetShowHints(bool Value) { showHints_ = Value; }
  bool GetCustomGlyph() const { return customGlyph_; }
  void SetCustomGlyph(bool Value) { customGlyph_ = Value; }
  TPLCCustomImageList* GetCustomGlyphImageList() const { return glyphList_; }
  void SetCustomGlyphImageList(TPLCCustomImageList* Value);
  // Negative values are ignored; a change tells the owner when a list is set.
  int GetCustomGlyphListIndex() const { return glyphListIndex_; }
  void SetCustomGlyphListIndex(int Value);
  int GetCustomGlyphImageIndex() const { return glyphImageIndex_; }
  void SetCustomGlyphImageIndex(int Value);
  TPLCWaveList* GetWaveList() const { return waveList_; }
  void SetWaveList(TPLCWaveList* Value);
  int GetWaveIndex() const { return waveIndex_; }
  void SetWaveIndex(int Value);
  bool GetPlayWave() const { return playWave_; }
  void SetPlayWave(bool Value) { playWave_ = Value; }
  TPLCBoxPosition GetPosition() const { return position_; }
  void SetPosition(TPLCBoxPosition Value) { position_ = Value; }
  TPLCBoxPosRel GetRelatePos() const { return relatePos_; }
  void SetRelatePos(TPLCBoxPosRel Value) { relatePos_ = Value; }
  int GetBoxLeft() const { return boxLeft_; }
  void SetBoxLeft(int Value) { boxLeft_ = Value; }
  int GetBoxTop() const { return boxTop_; }
  void SetBoxTop(int Value) { boxTop_ = Value; }
  int GetBoxWidth() const { return boxWidth_; }
  void SetBoxWidth(int Value) { boxWidth_ = Value; }
  int GetBoxHeight() const { return boxHeight_; }
  void SetBoxHeight(int Value) { boxHeight_ = Value; }
  int GetColors() const { return colors_; }
  void SetColors(int Value) { colors_ = Value; }
  TColor GetColor() const { return color_; }
  void SetColor(TColor Value) { color_ = Value; }
  TNotifyEvent OnHelpClick;

  // The stored "Internal" value: written only while the glyph list is one of the library's two
  // shared lists (which are stored by marker, not by name); reading it sets that list again.
  bool StoresInternal() const { return PLCIsSharedList(glyphList_); }
  void WriteInternal(TStream* Stream) const;
  void ReadInternal(TStream* Stream);

  // What a change of any part runs: the component's change notification.
  void SettingsChanged() { Change(); }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  template <class L> void Relink(L*& Field, L* Value, TPLCChangeLink& Link);

  std::string captionTitle_;
  TAlignment captionAlignment_ = taLeftJustify;
  bool captionFill_ = false;
  std::unique_ptr<TFont> captionFont_, messageFont_, buttonFont_;
  std::unique_ptr<TPLC3DCaption> captionFont3D_, messageFont3D_;
  std::unique_ptr<TPLCGlyphTextLayout> messageAlignment_;
  TMsgDlgType dlgType_ = mtCustom;
  TMsgDlgButtons buttons_{mbOK};
  std::unique_ptr<TStringList> buttonTitles_, hints_;
  TPLCNormalButtonStyle buttonStyle_ = nbsAutoDetect;
  bool showHints_ = false, customGlyph_ = false, playWave_ = false;
  TPLCCustomImageList* glyphList_ = nullptr;
  TPLCWaveList* waveList_ = nullptr;
  TPLCChangeLink glyphLink_, waveLink_;
  int glyphListIndex_ = 0, glyphImageIndex_ = 0, waveIndex_ = 0;
  TPLCBoxPosition position_ = bpCenter;
  TPLCBoxPosRel relatePos_ = brScreen;
  int boxLeft_ = 0, boxTop_ = 0, boxWidth_ = 0, boxHeight_ = 0;
  int colors_ = 32;
  TColor color_ = clBtnFace;
};
