// A combo box that completes typed text against its items, can refuse text that matches no item,
// draws its own flat frame and button, and scrolls with the mouse wheel.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "components/FmCommon.h"
#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"

// The look fields keep what the properties set; the fields from searchText_ on follow the current
// typing, focus and mouse.
class TFmCustomComboBox : public TComboBox {
public:
  explicit TFmCustomComboBox(TComponent* AOwner);
  ~TFmCustomComboBox() override;

  bool GetAllowEdit() const { return allowEdit_; }
  void SetAllowEdit(bool Value) { allowEdit_ = Value; }
  bool GetBeepOnInvalidKey() const { return beepOnInvalidKey_; }
  void SetBeepOnInvalidKey(bool Value) { beepOnInvalidKey_ = Value; }
  int GetDropDownWidth() const { return dropDownWidth_; }
  void SetDropDownWidth(int Value);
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
  bool GetUseFrameController() const { return useFrameController_; }
  void SetUseFrameController(bool Value) { useFrameController_ = Value; }
  // What the user has typed toward a match.
  const std::string& GetSearchText() const { return searchText_; }

  int GetSelStart();
  void SetSelStart(int Value);
  int GetSelLength();
  void SetSelLength(int Value);
  // Completion, list search and text matching all go through here, so an override changes the
  // three together. It must return an item index, or a negative number for no match.
  virtual int FindItem(const std::string& Text);
  // Completes Text to the first item beginning with it, selecting the completed tail.
  virtual bool AutoComplete(const std::string& Text);
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnMatch;
  TNotifyEvent OnCloseUp;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

protected:
  void CreateWnd() override;
  void EditWndProc(TMessage& Message, bool& Handled) override;
  void AfterEditMessage(const TMessage& Message) override;
  virtual void UpdateFrame(bool ForMouse, bool Value);
  virtual void InvalidKey();
  virtual bool SearchList(const std::string& Text);
  virtual void Match();
  virtual void CloseUp();
  void MatchText();
  void ResetBox();
  void PaintFrame();

private:
  bool ListKey(TMessage& Message);
  bool EditKeyDown(TMessage& Message);
  bool EditChar(TMessage& Message);
  void SetEditTextQuietly(const std::string& Text);
  bool MouseWheel(TMessage& Message);
  template <class T>
  void Store(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    Invalidate();
  }

  // When false, a typed key is refused unless the text it makes begins an item.
  bool allowEdit_ = true;
  bool beepOnInvalidKey_ = true;
  // 0 leaves the list at its default width.
  int dropDownWidth_ = 0;
  bool flatButtons_ = true;
  TColor frameColor_ = clBtnShadow;
  bool frameFlat_ = false;
  TFrameStyle frameFlatStyle_ = fsStatus;
  TFrameStyle frameFocusStyle_ = fsLowered;
  TSides frameSides_ = AllSides;
  // The style painted now. With frameFlat_ on, UpdateFrame overwrites it with one of the two
  // styles above as focus and hover change.
  TFrameStyle frameStyle_ = fsFlat;
  bool frameVisible_ = false;
  bool useFrameController_ = true;

  // After a completion this is only the front part of the text shown: "ap" while the box reads
  // "apple" with "ple" selected.
  std::string searchText_;
  // True while a printable key is handled in the list style; holds off the timer.
  bool typing_ = false;
  // True while the box changes its own text, so that the change is not matched again.
  bool updatingText_ = false;
  // Focus and hover are kept apart, so that losing one does not drop the highlight the other still
  // calls for.
  bool focused_ = false;
  bool hovered_ = false;
  // Set by a paste or cut key and cleared once the edit has handled it, when the new text is
  // matched.
  bool rematchPending_ = false;
  // Declared last, so it is destroyed before the fields its callback uses.
  std::unique_ptr<TTimer> searchTimer_;
};

class TFmComboBox : public TFmCustomComboBox {
public:
  using TFmCustomComboBox::TFmCustomComboBox;
};
