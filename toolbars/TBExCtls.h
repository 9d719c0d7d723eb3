// Toolbar buttons: a graphic button, flat by default with a border only while the mouse is over
// it, that can latch down in a group, repeat its click while held, open a drop-down menu, and
// show a glyph, a caption or both. Glyph images are built per state (the disabled look made from
// the glyph when it holds one image) and kept in image lists shared by all buttons.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "framework/ActnList.h"
#include "framework/ExtCtrls.h"
#include "framework/ImgList.h"
#include "framework/Menus.h"
#include "toolbars/TBExTlbr.h"

enum TButtonDisplayMode { dmBoth, dmGlyphOnly, dmTextOnly };
using TNumGlyphsEx = int;  // 1..5
enum ButtonStateEx { bsUp, bsDisabled, bsDown, bsExclusive, bsMouseIn };
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

namespace tbex {

// The number of images side by side in a glyph W by H: W / H when that divides and gives
// fewer than 6, else 1 (also for an empty glyph).
int GlyphCount(int Width, int Height);

struct TButtonContent {
  POINT Glyph{};
  RECT Caption{};
  POINT Arrow{};
};
// Places glyph, caption and drop-down arrow in Client. GlyphSize or CaptionSize may be 0 by 0;
// ArrowSize is 9 by 3 when the arrow is drawn, else 0 by 0. Margin and Spacing -1 spread.
TButtonContent LayoutButtonContent(const RECT& Client, SIZE GlyphSize, SIZE CaptionSize, SIZE ArrowSize,
                                   TButtonLayout Layout, int Margin, int Spacing);

}  // namespace tbex

// An image list of one size whose slots are taken and given back one at a time.
class TGlyphList : public TCustomImageList {
public:
  TGlyphList(int Width, int Height);
  int AddMaskedSlot(TBitmap* Image, TColor MaskColor);
  int AddSlot(TBitmap* Image, TBitmap* Mask);
  void DeleteSlot(int Index);
  int GetUsedCount() const { return FUsed; }

private:
  int FreeSlot();
  std::vector<bool> FSlots;
  int FUsed = 0;
};

// The process-wide glyph lists, one per image size; a list whose last slot goes is freed.
namespace glyphcache {
TGlyphList* GetList(int Width, int Height);
void ReturnList(TGlyphList* List);
int ListCount();
}  // namespace glyphcache

// The glyph of one button: the bitmap (up to five images), an optional mask, or an image of an
// image list, with one built image per button state.
class TButtonGlyph {
public:
  TButtonGlyph();
  ~TButtonGlyph();
  TBitmap* GetGlyph() const { return FOriginal.get(); }
  TBitmap* GetGlyphMask() const { return FMask.get(); }
  int GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int Value);
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool GetOldDisabledStyle() const { return FOldDisabledStyle; }
  void SetOldDisabledStyle(bool Value);
  TColor GetTransparentColor() const { return FTransparentColor; }
  // The size of one image (0 by 0 when there is none).
  SIZE GlyphSize() const;
  // Builds the image of State unless it is built; false without a glyph.
  bool Prepare(ButtonStateEx State);
  // Draws the image of State at X, Y; nothing without a glyph.
  void Draw(HDC DC, int X, int Y, ButtonStateEx State);
  // Drops the built images (their slots go back to the shared lists).
  void Invalidate();
  TNotifyEvent OnChange;

private:
  void GlyphChanged(TObject* Sender);
  bool BuildImage(ButtonStateEx State, TGlyphList*& List, int& Index);
  std::unique_ptr<TBitmap> SourceImage(int Number, std::unique_ptr<TBitmap>& Mask);

  std::unique_ptr<TBitmap> FOriginal;
  std::unique_ptr<TBitmap> FMask;
  TColor FTransparentColor = clOlive;
  int FNumGlyphs = 1;
  TCustomImageList* FImages = nullptr;
  int FImageIndex = -1;
  std::unique_ptr<TChangeLink> FImageChangeLink;
  bool FOldDisabledStyle = false;
  TGlyphList* FLists[2] = {nullptr, nullptr};
  int FIndexes[5];
  TGlyphList* FIndexList[5] = {};  // the list each built image sits in
  bool FUpdating = false;
};

class TToolbarButtonEx;

// The button's tie to an action: besides caption, enabled state, hint and visibility, Down
// follows the action's Checked and the glyph its ImageIndex, each while it shows the action's.
class TToolbarButtonExActionLink : public TControlActionLink {
public:
  explicit TToolbarButtonExActionLink(TToolbarButtonEx* AClient);
  bool IsCheckedLinked() const override;
  bool IsImageIndexLinked() const override;
  void SetChecked(bool Value) override;
  void SetImageIndex(int Value) override;

private:
  TToolbarButtonEx* FButton;
};

class TToolbarButtonEx : public TGraphicControl {
public:
  explicit TToolbarButtonEx(TComponent* AOwner);
  ~TToolbarButtonEx() override;

  TBasicAction* GetAction() const { return FActionLink ? FActionLink->GetAction() : nullptr; }
  // Links the button to Value (nullptr unlinks); a click then runs the action unless the
  // button has an OnClick of its own.
  void SetAction(TBasicAction* Value);
  // Into a TCustomAction: Down becomes its Checked.
  void AssignTo(TPersistent* Dest) override;

  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  TButtonDisplayMode GetDisplayMode() const { return FDisplayMode; }
  void SetDisplayMode(TButtonDisplayMode Value);
  bool GetDown() const { return FDown; }
  void SetDown(bool Value);
  bool GetDropdownArrow() const { return FDropdownArrow; }
  void SetDropdownArrow(bool Value);
  bool GetDropdownCombo() const { return FDropdownCombo; }
  void SetDropdownCombo(bool Value);
  TPopupMenu* GetDropdownMenu() const { return FDropdownMenu; }
  void SetDropdownMenu(TPopupMenu* Value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value);
  TBitmap* GetGlyph() const { return FGlyph->GetGlyph(); }
  void SetGlyph(TBitmap* Value);
  TBitmap* GetGlyphMask() const { return FGlyph->GetGlyphMask(); }
  void SetGlyphMask(TBitmap* Value);
  int GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  int GetImageIndex() const { return FGlyph->GetImageIndex(); }
  void SetImageIndex(int Value);
  TCustomImageList* GetImages() const { return FGlyph->GetImages(); }
  void SetImages(TCustomImageList* Value);
  TButtonLayout GetLayout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  int GetMargin() const { return FMargin; }
  void SetMargin(int Value);
  TModalResult GetModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  bool GetNoBorder() const { return FNoBorder; }
  void SetNoBorder(bool Value);
  int GetNumGlyphs() const { return FGlyph->GetNumGlyphs(); }
  void SetNumGlyphs(int Value);
  bool GetOldDisabledStyle() const { return FGlyph->GetOldDisabledStyle(); }
  void SetOldDisabledStyle(bool Value);
  bool GetOpaque() const { return FOpaque; }
  void SetOpaque(bool Value);
  bool GetRepeating() const { return FRepeating; }
  void SetRepeating(bool Value) { FRepeating = Value; }
  int GetRepeatDelay() const { return FRepeatDelay; }
  void SetRepeatDelay(int Value) { FRepeatDelay = Value; }
  int GetRepeatInterval() const { return FRepeatInterval; }
  void SetRepeatInterval(int Value) { FRepeatInterval = Value; }
  bool GetShowBorderWhenInactive() const { return FShowBorderWhenInactive; }
  void SetShowBorderWhenInactive(bool Value) { FShowBorderWhenInactive = Value; }
  int GetSpacing() const { return FSpacing; }
  void SetSpacing(int Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  ButtonStateEx GetState() const { return FState; }
  bool GetMouseIn() const { return FMouseIn; }
  void SetEnabled(bool Value) override;
  void Click() override;
  void WndProc(TMessage& Message) override;
  void Loaded() override;

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseExit;

  // The button the mouse is over now (at most one in the program).
  static TToolbarButtonEx* HotButton();

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DblClick() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Takes the action's values: all of them, or with CheckDefaults only where the button still
  // has its defaults (Down off, no image index).
  virtual void ActionChange(TObject* Sender, bool CheckDefaults);

private:
  void RunClick();
  static void HookCallback(ToolHookKind Kind, HWND Wnd, WPARAM WParam, LPARAM LParam);
  static void HotTimerTick(TObject* Sender);
  void MouseEntered();
  void MouseLeft();
  bool UnderCursor(POINT ScreenPoint);
  void CheckMouseIn();
  void UpdateExclusive();
  void Redraw(bool Erase);
  void RepeatTimerTick(TObject* Sender);
  void DropDown();
  void DrawFace(HDC DC);
  void GlyphChanged(TObject* Sender);

  std::unique_ptr<TButtonGlyph> FGlyph;
  TAlignment FAlignment = taCenter;
  bool FAllowAllUp = false;
  TButtonDisplayMode FDisplayMode = dmBoth;
  bool FDown = false;
  bool FDropdownArrow = true;
  bool FDropdownCombo = false;
  TPopupMenu* FDropdownMenu = nullptr;
  bool FFlat = true;
  int FGroupIndex = 0;
  TButtonLayout FLayout = blGlyphLeft;
  int FMargin = -1;
  TModalResult FModalResult = mrNone;
  bool FNoBorder = false;
  bool FOpaque = true;
  bool FRepeating = false;
  int FRepeatDelay = 400;
  int FRepeatInterval = 100;
  bool FShowBorderWhenInactive = false;
  int FSpacing = 4;
  bool FWordWrap = false;
  ButtonStateEx FState = bsUp;
  bool FMouseIn = false;
  bool FHeld = false;
  bool FArrowPart = false;
  bool FInClick = false;
  std::unique_ptr<TTimer> FRepeatTimer;
  bool FHooked = false;
  std::unique_ptr<TToolbarButtonExActionLink> FActionLink;
};
