// Form enhancers: TPLCForm keeps a form's placement, colour and font in the application's
// settings, limits its tracking and maximised sizes, accepts dropped files and turns system
// messages into events; TPLCFormStyler paints the caption bar; TPLCBack fills the background.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <memory>

#include "components/plcclass.h"
#include "components/plcctrl.h"
#include "components/plcgraph.h"
#include "framework/Controls.h"

enum TPLCDlgEffect { deNone, deExplode, deExplodeExt };
enum TPLCIniUse { ioUseLink, ioUseGlobal, ioNone };
enum TPLCFormIniSaveOption { soColor, soFont, soPos, soSize, soState };
using TPLCFormIniSaveOptions = TSet<TPLCFormIniSaveOption>;
enum TPLCFormOption { foAutoCenter, foAutoShow, foTryAdaptRes, foRestoreOnce };
using TPLCFormOptions = TSet<TPLCFormOption>;

using TPLCStandardEvent = std::function<void(TObject* Sender, bool& Cancel)>;
using TPLCSendIntegerEvent = std::function<void(TObject* Sender, int Value)>;
using TPLCSendStringEvent = std::function<void(TObject* Sender, const std::string& Section)>;
using TPLCSizingChangeEvent =
    std::function<void(TObject* Sender, int XSize, int YSize, uint16_t Flag)>;
using TPLCFMDragDropEvent =
    std::function<void(TObject* Sender, int FCount, int X, int Y, TStrings* FileList)>;
using TPLCMaxInfoEvent =
    std::function<void(TObject* Sender, int& XPos, int& YPos, int& MaxWidth, int& MaxHeight)>;
using TPLCMovingEvent = std::function<void(TObject* Sender, int X, int Y, bool& Cancel)>;
using TPLCTrackInfoEvent = std::function<void(TObject* Sender, int& MinWidth, int& MinHeight,
                                              int& MaxWidth, int& MaxHeight)>;
using TPLCDisplayChangeEvent =
    std::function<void(TObject* Sender, int BitsPerPixel, int Width, int Height)>;

class TPLCForm : public TPLCWndProcComponent {
public:
  explicit TPLCForm(TComponent* AOwner);
  ~TPLCForm() override;

  // A form built in code calls this once its own events are bound: the enhancer chains the
  // form's OnShow and OnDestroy, then hooks the window.
  void Loaded() override;
  void Activate() override;
  void Deactivate() override;

  void LoadState();
  void SaveState();

  bool GetAcceptFiles() const { return acceptFiles_; }
  void SetAcceptFiles(bool Value);
  TPLCDlgEffect Effect = deNone;
  // Made on a form that holds exactly one ini control, the enhancer links to that one.
  TPLCIniCtrl* GetIniLink() const { return iniLink_; }
  void SetIniLink(TPLCIniCtrl* Value);
  TPLCIniUse IniUse = ioNone;
  TPLCFormIniSaveOptions IniSaveOptions{soPos, soSize, soState};
  std::string Section = "Common";
  std::string IniKey;
  int DesignPPI = 96;
  TPLCFormOptions Options{foAutoShow};

  // Size limits: 0 or more is pixels; -n is the screen size divided by n (width for widths and
  // x, height for heights and y). The setters ignore values below -100, a track maximum below
  // a positive minimum and a track minimum above a positive maximum.
  int GetMaximizedHeight() const { return limits_[flMaximizedHeight]; }
  void SetMaximizedHeight(int Value) { SetLimit(flMaximizedHeight, Value); }
  int GetMaximizedWidth() const { return limits_[flMaximizedWidth]; }
  void SetMaximizedWidth(int Value) { SetLimit(flMaximizedWidth, Value); }
  int GetMaximizedPosX() const { return limits_[flMaximizedPosX]; }
  void SetMaximizedPosX(int Value) { SetLimit(flMaximizedPosX, Value); }
  int GetMaximizedPosY() const { return limits_[flMaximizedPosY]; }
  void SetMaximizedPosY(int Value) { SetLimit(flMaximizedPosY, Value); }
  int GetTrackMaxHeight() const { return limits_[flTrackMaxHeight]; }
  void SetTrackMaxHeight(int Value) { SetLimit(flTrackMaxHeight, Value); }
  int GetTrackMaxWidth() const { return limits_[flTrackMaxWidth]; }
  void SetTrackMaxWidth(int Value) { SetLimit(flTrackMaxWidth, Value); }
  int GetTrackMinHeight() const { return limits_[flTrackMinHeight]; }
  void SetTrackMinHeight(int Value) { SetLimit(flTrackMinHeight, Value); }
  int GetTrackMinWidth() const { return limits_[flTrackMinWidth]; }
  void SetTrackMinWidth(int Value) { SetLimit(flTrackMinWidth, Value); }
  bool GetRestored() const { return restored_; }
  bool GetAdapted() const { return adapted_; }

  TPLCStandardEvent OnAPMCriticalResume, OnAPMResume, OnAPMSuspendRequest;
  TPLCSendIntegerEvent OnCompacting, OnSpoolerStatus;
  TNotifyEvent OnNoRestoreData, OnFontChange, OnMove, OnPaintIcon, OnSysColorChange, OnTimeChange;
  TPLCSendStringEvent OnDevModeChange, OnIniChange;
  TPLCDisplayChangeEvent OnDisplayChange;
  TPLCSizingChangeEvent OnSize;
  TPLCFMDragDropEvent OnFMDragDrop;
  TPLCMaxInfoEvent OnMaximizeInfo;
  TPLCMovingEvent OnMoving;
  TPLCTrackInfoEvent OnTrackInfo;

protected:
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend bool PLCTextToFormPlacement(TPLCForm* Component, const std::string& Text);
  enum Limit {
    flMaximizedHeight, flMaximizedWidth, flMaximizedPosX, flMaximizedPosY, flTrackMaxHeight,
    flTrackMaxWidth, flTrackMinHeight, flTrackMinWidth, flLimitCount
  };
  static bool IsWidthLimit(Limit Which);
  // Pixels of a property's value: -n is the screen's width or height divided by n.
  static int EffectiveLimit(Limit Which, int Value);
  void SetLimit(Limit Which, int Value);
  // The limits in pixels as they apply on the screen now.
  void ComputeLimits();
  void LinkSoleIniCtrl();
  TPLCIniCtrl* Storage() const;
  void FormShow(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void AdaptResolution();
  void MinMaxInfo(MINMAXINFO* Info);
  void DropFiles(WPARAM Drop);
  void NoRestoreData();

  bool acceptFiles_ = false;
  TPLCIniCtrl* iniLink_ = nullptr;
  int limits_[flLimitCount] = {};
  int effective_[flLimitCount] = {};
  bool restored_ = false;
  bool adapted_ = false;
  bool eventsHooked_ = false;
  TNotifyEvent oldOnShow_, oldOnDestroy_;
};

// The window-state text: "200", flags, show command and the normal rectangle, joined by ",".
std::string PLCFormPlacementToText(HWND Window);
// Applies a window-state text to the component's form as its options say; a text that is not
// one (wrong field count, tag or a field that is no number) counts as no stored data: the form
// is centred when asked and OnNoRestoreData fires. Answers whether a placement was applied.
bool PLCTextToFormPlacement(TPLCForm* Component, const std::string& Text);

// ---- caption styler and background fill ----

enum TPLCPaintMode { pcNone, pcControl, pcOwnerDraw };
enum TPLCFormStyleOption {
  fsAdjustRect, fsUseDefaultFont, fsUseFontColor, fsInactiveGradient, fsDrawCaptionEvent,
  fsUseFormCaption, fsCheckSystemGradient
};
using TPLCFormStyleOptions = TSet<TPLCFormStyleOption>;
using TPLCPaintEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, const RECT& Dest)>;
// The steps of a caption gradient: 1 to 256, no more than a palette holds.
using TPLCColorCount = uint16_t;
constexpr TPLCColorCount PLCMinColorCount = 1, PLCMaxColorCount = 256;

// Paints the form's caption bar itself: a gradient of Colors steps and the caption text.
class TPLCFormStyler : public TPLCWndProcComponent {
public:
  explicit TPLCFormStyler(TComponent* AOwner);
  ~TPLCFormStyler() override;
  void Activate() override;
  void Deactivate() override;

  TAlignment Alignment = taLeftJustify;
  TPLCColorCount GetColors() const { return colors_; }
  // A count outside 1..256 is brought to the nearer end; a new count repaints the caption.
  void SetColors(int Value);
  TFont* GetFont() const { return font_.get(); }
  TPLC3DCaption* GetFont3D() const { return font3D_.get(); }
  TPLCPaintMode PaintMode = pcControl;
  TPLCFormStyleOptions Options{fsAdjustRect, fsUseDefaultFont, fsUseFormCaption, fsCheckSystemGradient};
  TPLCPaintEvent OnPaint, OnCaptionPaint;
  // The caption the styler shows (the form's own with fsUseFormCaption).
  std::string GetCaption() const;
  bool GetActive() const { return active_; }
  // Paints the caption now; false when the rules leave it to the system.
  bool PaintCaption();

protected:
  void WndProc(TMessage& Message) override;

private:
  bool WantsToPaint() const;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TPLC3DCaption> font3D_;
  std::string caption_;
  TPLCColorCount colors_ = 32;
  bool captionMoved_ = false;
  bool active_ = true;
  bool painting_ = false;
};

// Paints a form's background: owner-drawn here, from an image list in TPLCBack.
class TPLCCustomFormFill : public TPLCWndProcComponent {
public:
  explicit TPLCCustomFormFill(TComponent* AOwner);
  TPLCImageLink& Images() { return images_; }
  TPLCCustomImageList* GetImageList() const { return images_.GetList(); }
  void SetImageList(TPLCCustomImageList* Value) { images_.SetList(Value); }
  bool DefaultFill = true;
  TPLCPaintMode PaintMode = pcControl;
  TPLCPaintEvent OnPaint;
  virtual void ImageListChanged();
  // True when it painted the background.
  virtual bool FillBackground(HDC DC);

protected:
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TPLCImageLink images_;
};

// Tiles an image of its list over the form's client area.
class TPLCBack : public TPLCCustomFormFill {
public:
  using TPLCCustomFormFill::TPLCCustomFormFill;
  bool FillBackground(HDC DC) override;
};
