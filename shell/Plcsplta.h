// Split controls: two or three scrolling panes divided by bars the user drags.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "components/plcclass.h"
#include "framework/Controls.h"

enum TPLCSplitDirection { sdVertical, sdHorizontal };
enum TPLCSplitterPlace { ossEven, ossOdd };
enum TPLCBorderStyle {
  lsNone, lsSingle, lsLowered, lsRaised, lsRaisedspb, lsLoweredspb, lsRaisedExt, lsLoweredExt,
  lsFrameInset, lsFrameOffset, lsWindowBorder, lsSingleRaised, lsSingleLowered, lsDoubleRaised,
  lsDoubleLowered
};
using TPLCSplitWidth = uint8_t;

int PLCBorderWidth(TPLCBorderStyle Style);
// Draws the border style's frame with DrawEdge, moving Rect inward; ExtraFlags join the first call.
void PLCDrawBorder(HDC DC, RECT& Rect, TPLCBorderStyle Style, UINT ExtraFlags = 0);

class TPLCCustomSplitControl;
class TPLC3PaneSplitCtrl;

// One bar. Position, Min and Max are what the user (or the program) set; the control clamps
// only the bar it draws, so a control made tiny for a while (minimised) loses nothing.
class TPLCCustomSplitter : public TPLCObject {
public:
  TColor GetColor() const { return color_; }
  void SetColor(TColor Value);
  TPLCSplitDirection GetDirection() const { return direction_; }
  void SetDirection(TPLCSplitDirection Value);
  int GetMin() const { return values_[0]; }
  int GetMax() const { return values_[1]; }
  int GetPosition() const { return values_[2]; }
  void SetMin(int Value) { SetValue(0, Value); }
  void SetMax(int Value) { SetValue(1, Value); }
  void SetPosition(int Value) { SetValue(2, Value); }
  TPLCSplitWidth GetWidth() const { return width_; }
  void SetWidth(TPLCSplitWidth Value);
  void Assign(TPersistent* Source) override;

  // Where the bar is drawn and hit, and where it may be dragged (control coordinates).
  const RECT& GetBarRect() const { return barRect_; }
  const RECT& GetDragRange() const { return dragRange_; }
  // The clamped position the bar is drawn at.
  int GetDrawnPosition() const { return drawn_; }

  // Lays the bar out along an axis of Size, spanning AcrossFrom..AcrossTo across it: the range
  // and clamping rules of the bar, applied to the drawn bar only.
  void Calc(int Size, int AcrossFrom, int AcrossTo);

private:
  friend class TPLCCustomSplitControl;
  friend class TPLC3PaneSplitCtrl;
  void SetValue(int Index, int Value);
  TColor color_ = clBtnFace;
  TPLCSplitDirection direction_ = sdVertical;
  int values_[3] = {0, 0, 50};  // Min, Max, Position
  TPLCSplitWidth width_ = 3;
  RECT barRect_{};
  RECT dragRange_{};
  int drawn_ = 50;
};

class TPLCMainSplitter : public TPLCCustomSplitter {};

class TPLCPaneInfo : public TPLCObject {
public:
  explicit TPLCPaneInfo(int Index) : index_(Index) {}
  bool GetAutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool Value);
  TColor GetColor() const { return color_; }
  void SetColor(TColor Value);
  int GetIndex() const { return index_; }
  const RECT& GetRect() const { return rect_; }
  void Assign(TPersistent* Source) override;

private:
  friend class TPLCCustomSplitControl;
  friend class TPLC3PaneSplitCtrl;
  bool autoScroll_ = true;
  TColor color_ = clBtnFace;
  int index_;
  RECT rect_{};
};

// A pane: a scroll box without border that takes the controls put into it.
class TPLCSplitPane : public TScrollBox {
public:
  explicit TPLCSplitPane(TComponent* AOwner);
};

using TPLCSplitChangeEvent = std::function<void(TObject* Sender, TPLCCustomSplitter* Splitter)>;

class TPLCCustomSplitControl : public TCustomControl {
public:
  explicit TPLCCustomSplitControl(TComponent* AOwner);
  ~TPLCCustomSplitControl() override;

  TPLCBorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TPLCBorderStyle Value);
  int GetBorderWidth() const { return PLCBorderWidth(borderStyle_); }
  TPLCSplitterPlace GetSplitterPlace() const { return splitterPlace_; }
  void SetSplitterPlace(TPLCSplitterPlace Value);
  TPLCMainSplitter* GetSplitterMain() const {
    return static_cast<TPLCMainSplitter*>(splitters_[0].get());
  }
  void SetSplitterMain(TPLCCustomSplitter* Value) { splitters_[0]->Assign(Value); }
  TPLCCustomSplitter* GetSplitter(int Index) const { return splitters_.at(size_t(Index)).get(); }
  int GetSplitterCount() const { return int(splitters_.size()); }
  int GetPaneCount() const { return int(panes_.size()); }
  TPLCSplitPane* GetPaneWindow(int Index) const { return panes_.at(size_t(Index)); }
  TPLCPaneInfo* GetPane(int Index) const { return paneInfos_.at(size_t(Index)).get(); }
  void SetPane(int Index, TPLCPaneInfo* Value) { paneInfos_.at(size_t(Index))->Assign(Value); }

  // Bar under a client point: 0 main, 1 second, -1 none (main wins where both are hit).
  int SplitterAt(int X, int Y) const;
  int GetDraggedSplitter() const { return dragged_; }

  virtual void SettingsChanged(TObject* Sender);
  virtual void CalcSplitters();
  virtual void CalcPanes();
  void Loaded() override;

  TPLCSplitChangeEvent OnSplitChange;
  TNotifyEvent OnSplitChanging;

protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void Resize() override;
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void AddPane();
  void AddSplitter(std::unique_ptr<TPLCCustomSplitter> Splitter);
  void PlacePanes();
  bool LayoutSuspended();
  void DrawDragBar();
  // Ends a drag without moving the bar.
  void CancelDrag();

  std::vector<std::unique_ptr<TPLCCustomSplitter>> splitters_;
  std::vector<TPLCSplitPane*> panes_;  // owned as components
  std::vector<std::unique_ptr<TPLCPaneInfo>> paneInfos_;

private:
  TPLCBorderStyle borderStyle_ = lsLoweredspb;
  TPLCSplitterPlace splitterPlace_ = ossEven;
  int dragged_ = -1;
  bool releasing_ = false;
  POINT lastPoint_{};
  RECT dragBar_{};
  TCursor savedCursor_ = crDefault;
};

// Two panes and one bar.
class TPLCSplitControl : public TPLCCustomSplitControl {
public:
  using TPLCCustomSplitControl::TPLCCustomSplitControl;
};

// Three panes: a second bar at right angles divides one side of the main bar.
class TPLC3PaneSplitCtrl : public TPLCCustomSplitControl {
public:
  explicit TPLC3PaneSplitCtrl(TComponent* AOwner);
  TPLCCustomSplitter* GetSplitter2() const { return splitters_[1].get(); }
  void SetSplitter2(TPLCCustomSplitter* Value) { splitters_[1]->Assign(Value); }
  void SettingsChanged(TObject* Sender) override;
  void CalcSplitters() override;
  void CalcPanes() override;
};
