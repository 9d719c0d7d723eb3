// Framed panels: a panel with separately styled outer and inner borders, a spacer between
// toolbar controls, a toolbar that lays its controls out in rows, and a status bar with a size
// grip and a simple-status mode.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "components/FmCommon.h"
#include "framework/DockTree.h"
#include "framework/ExtCtrlsVisual.h"
#include "framework/Graphics.h"

enum TOrientation { orHorizontal, orVertical };
enum TFmVerticalAlignment { vaTop, vaCenter, vaBottom };

class TFmCustomPanel : public TCustomPanel {
public:
  explicit TFmCustomPanel(TComponent* AOwner);

  TSides GetBorderSides() const { return borderSides_; }
  void SetBorderSides(TSides Value);
  TColor GetBorderColor() const { return borderColor_; }
  void SetBorderColor(TColor Value);
  TColor GetBorderHighlight() const { return borderHighlight_; }
  void SetBorderHighlight(TColor Value);
  TColor GetBorderShadow() const { return borderShadow_; }
  void SetBorderShadow(TColor Value);
  TFrameStyle GetBorderOuter() const { return borderOuter_; }
  void SetBorderOuter(TFrameStyle Value);
  TFrameStyle GetBorderInner() const { return borderInner_; }
  void SetBorderInner(TFrameStyle Value);
  TColor GetFlatColor() const { return flatColor_; }
  void SetFlatColor(TColor Value);
  TFmVerticalAlignment GetVerticalAlignment() const { return verticalAlignment_; }
  void SetVerticalAlignment(TFmVerticalAlignment Value);
  TSides GetFrameSides() const { return frameSides_; }
  void SetFrameSides(TSides Value);
  bool GetFullRepaint() const { return fullRepaint_; }
  void SetFullRepaint(bool Value) { fullRepaint_ = Value; }
  bool GetShowDockClientCaptions() const { return showDockClientCaptions_; }
  void SetShowDockClientCaptions(bool Value) { showDockClientCaptions_ = Value; }
  // How much one border of a style takes from the client area.
  int StyleWidth(TFrameStyle Style) const;
  // Aligned to the bottom (right), a new height (width) keeps the bottom (right) edge.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

protected:
  void AdjustClientRect(RECT& Rect) override;
  void Paint() override;
  // The client area inside the frame sides, borders and border band.
  RECT BorderedRect(RECT R) const;
  virtual void BordersChanged();
  // A docking site gets a panel dock manager and paints double-buffered.
  std::unique_ptr<TDockTree> CreateDockManager() override;

private:
  template <class T>
  void Store(T& Field, T Value, bool Realigns) {
    if (Field == Value) return;
    Field = Value;
    if (Realigns) BordersChanged();
    Invalidate();
  }
  TSides borderSides_ = AllSides;
  TColor borderColor_ = clBtnFace;
  TColor borderHighlight_ = clBtnHighlight;
  TColor borderShadow_ = clBtnShadow;
  TFrameStyle borderOuter_ = fsRaised;
  TFrameStyle borderInner_ = fsNone;
  TColor flatColor_ = clBlack;
  TFmVerticalAlignment verticalAlignment_ = vaCenter;
  TSides frameSides_;
  bool fullRepaint_ = true;
  bool showDockClientCaptions_ = true;
  SIZE paintedSize_{-1, -1};
};

// The dock tree of a framed panel: 13-pixel grabbers drawn as caption bars with the docked
// control's text and a close button, or the plain grabbers when the panel shows no captions.
class TFmPanelDockManager : public TDockTree {
public:
  explicit TFmPanelDockManager(TFmCustomPanel* Panel);
  TFmCustomPanel* GetPanel() const { return panel_; }
  TFont* GetFont() const { return font_.get(); }
  int GrabberSize() const override { return 13; }

protected:
  void PaintDockFrame(TCanvas* Canvas, TControl* Control, const RECT& Grabber) override;

private:
  TFmCustomPanel* panel_;
  std::unique_ptr<TFont> font_;
};

class TFmPanel : public TFmCustomPanel {
public:
  using TFmCustomPanel::TFmCustomPanel;
};

// A gap, or a groove, between toolbar controls.
class TFmSpacer : public TGraphicControl {
public:
  explicit TFmSpacer(TComponent* AOwner);
  bool GetGrooved() const { return grooved_; }
  void SetGrooved(bool Value);
  TOrientation GetOrientation() const { return orientation_; }
  // Swaps width and height.
  void SetOrientation(TOrientation Value);

protected:
  void Paint() override;

private:
  bool grooved_ = false;
  TOrientation orientation_ = orHorizontal;
};

// A panel that lays its controls out in rows in the order of its control list, wrapping them
// when they do not fit, and grows to hold its rows.
class TFmToolbar : public TFmCustomPanel {
public:
  explicit TFmToolbar(TComponent* AOwner);
  ~TFmToolbar() override;

  bool GetShowDivider() const { return showDivider_; }
  void SetShowDivider(bool Value);
  bool GetAutoResize() const { return autoResize_; }
  void SetAutoResize(bool Value);
  bool GetAutoStyle() const { return autoStyle_; }
  void SetAutoStyle(bool Value);
  bool GetWrapControls() const { return wrapControls_; }
  void SetWrapControls(bool Value);
  TOrientation GetOrientation() const { return orientation_; }
  void SetOrientation(TOrientation Value);
  int GetRowHeight() const { return rowHeight_; }
  void SetRowHeight(int Value);
  int GetMargin() const { return margin_; }
  void SetMargin(int Value);
  int GetTopMargin() const { return topMargin_; }
  void SetTopMargin(int Value);
  TBitmap* GetBackground() const { return background_.get(); }
  void SetBackground(TBitmap* Value) { background_->Assign(Value); }
  // Sets the style, the alignment and the toolbar's thickness (32). A plain alignment change
  // does the same once the parent places the toolbar on its new side.
  void SetToolbarAlign(TAlign Value);
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  // The controls in layout order; children not listed yet are appended.
  const std::vector<TControl*>& GetControlList();
  // Puts the controls in this order (the rest follow in child order).
  void SetControlOrder(const std::vector<TControl*>& Order);
  // Lays the controls out in rows.
  void PositionControls();
  void ApplyAutoStyle();
  void Loaded() override;
  void WndProc(TMessage& Message) override;

protected:
  void Paint() override;
  void AlignControls(TControl* AControl, RECT& Rect) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void ApplyAutoStyleFor(TAlign Align);
  void SyncList();
  bool showDivider_ = true;
  bool autoResize_ = true;
  bool autoStyle_ = true;
  bool wrapControls_ = true;
  TOrientation orientation_ = orHorizontal;
  int rowHeight_ = 25;
  int margin_ = 4;
  int topMargin_ = 4;
  std::unique_ptr<TBitmap> background_;
  std::vector<TControl*> list_;
  bool positioning_ = false;
  TAlign styledAlign_ = alNone;
};

// A bottom panel with a size grip, and a simple-status mode that shows one text instead of
// its controls.
class TFmStatusBar : public TFmCustomPanel {
public:
  explicit TFmStatusBar(TComponent* AOwner);
  bool GetShowSizeGrip() const { return showSizeGrip_; }
  void SetShowSizeGrip(bool Value);
  bool GetSimpleStatus() const { return simpleStatus_; }
  void SetSimpleStatus(bool Value);
  const std::string& GetSimpleCaption() const { return simpleCaption_; }
  void SetSimpleCaption(const std::string& Value);
  bool GetAutoStyle() const { return autoStyle_; }
  void SetAutoStyle(bool Value);
  void ApplyAutoStyle();
  // The grip's square in client coordinates, empty when there is none (maximised form).
  RECT GetGripRect();
  void WndProc(TMessage& Message) override;

protected:
  void AdjustClientRect(RECT& Rect) override;
  void Paint() override;
  void BordersChanged() override;
  // Drawn after the controls in the bar, which would cover it.
  void PaintGrip(HDC DC);

private:
  bool showSizeGrip_ = true;
  bool simpleStatus_ = false;
  std::string simpleCaption_;
  bool autoStyle_ = true;
  bool applyingStyle_ = false;
};
