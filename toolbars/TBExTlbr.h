// Toolbars: the tool window that holds buttons and separators in one line along a dock and
// wraps them into lines while it floats, to a width the user picks by dragging the floating
// window's border; and the separator, a gap with an etched line that marks where lines break.
#pragma once
#include <windows.h>

#include <vector>

#include "toolbars/TBEx.h"

class TToolbarSepEx;

namespace tbex {

// One child of a toolbar as the layout sees it.
struct TToolbarItem {
  bool Separator = false;
  int Width = 0, Height = 0;      // any other control's size
  int SizeHorz = 6, SizeVert = 6;  // a separator's length across and along
  bool Blank = false;
};

struct TToolbarLineBreak {
  int Top;  // top of the line the break starts
  bool Blank;
};

struct TToolbarLayout {
  std::vector<RECT> Bounds;  // one per item, in the toolbar's client area
  std::vector<TToolbarLineBreak> LineBreaks;
  SIZE ClientSize{};
};

// The thickness the items need across a row (separators do not count), at least 8.
int ToolbarThickness(const std::vector<TToolbarItem>& Items, bool Vertical);
// Lays Items out for Orientation: one line when docked, lines of at most FloatRightX (0: one
// line; never less than the widest item + 8) when floating. CrossSize is the thickness the
// items are centred in.
TToolbarLayout LayoutToolbar(const std::vector<TToolbarItem>& Items, BarOrientation Orientation,
                             int FloatRightX, int CrossSize);

// The outline sizes a floating toolbar snaps to while its border is dragged: the one-line size
// and, for each height, the narrowest wrap width that gives it; WrapWidth 0 for the one line.
struct TSnapCandidate {
  SIZE Size;  // with the floating frame
  int WrapWidth;
};
std::vector<TSnapCandidate> ToolbarSnapCandidates(const std::vector<TToolbarItem>& Items, SIZE Frame);

// The state of one sizing operation of a floating toolbar.
class TToolbarSnapper {
public:
  // Candidates sorted by width (side border) or height (top or bottom border), largest first.
  TToolbarSnapper(std::vector<TSnapCandidate> Candidates, bool Vertical, SIZE Current);
  // The candidate for a cursor Distance from the fixed edge.
  const TSnapCandidate& Choose(int Distance);
  int SnapDistance() const { return FSnap; }
  const std::vector<TSnapCandidate>& Candidates() const { return FCandidates; }

private:
  int Along(const TSnapCandidate& C) const { return FVertical ? C.Size.cy : C.Size.cx; }
  std::vector<TSnapCandidate> FCandidates;
  bool FVertical;
  int FCurrent;  // index of the current candidate
  int FSnap = 12;
  bool FChanged = false;  // the outline changed since the last change of direction
  int FDirection = 0;
};

}  // namespace tbex

class TCustomToolbarEx : public TCustomToolWindowEx {
public:
  explicit TCustomToolbarEx(TComponent* AOwner);
  ~TCustomToolbarEx() override;

  int GetFloatRightX() const { return FFloatRightX; }
  void SetFloatRightX(int Value);
  // The children in their logical order.
  int GetOrderCount() const { return int(FOrderList.size()); }
  TControl* GetOrder(int Index) const { return FOrderList.at(size_t(Index)); }
  const std::vector<tbex::TToolbarLineBreak>& GetLineBreaks() const { return FLineBreaks; }

  void ReadPositionData(const TPositionReadIntProc& ReadInteger, void* ExtraData) override;
  void WritePositionData(const TPositionWriteIntProc& WriteInteger, void* ExtraData) override;
  void WndProc(TMessage& Message) override;
  using TCustomToolWindowEx::MeasureBarSize;
  void MeasureBarSize(int& Size, BarOrientation Orientation) override;

protected:
  void GetMinClientSize(int& Width, int& Height) override;
  void ArrangeControls(bool CanMoveControls, BarOrientation PreviousOrientation, SIZE& NewClientSize,
                       TDockEx* Dock) override;
  void GetWindowOptions(bool& InheritedAlign, bool& CornerSizing, bool& ClipCursorWhileSizing) override;
  bool ChildControlTransparent(TControl* Control) override;
  void InitializeOrdering() override;
  void SizingStarting(int HitCode) override;
  void SizingChanging(RECT& NewRect, const RECT& OldRect) override;
  void SizingEnded(bool Accepted) override;
  void Paint() override;

private:
  friend class TToolbarSepEx;
  std::vector<TControl*> CountingChildren();
  void SyncOrderList();
  void SortOrderByPosition();
  std::vector<tbex::TToolbarItem> Items(const std::vector<TControl*>& Controls, bool Vertical);

  int FFloatRightX = 0;
  std::vector<TControl*> FOrderList;
  std::vector<tbex::TToolbarLineBreak> FLineBreaks;
  std::unique_ptr<tbex::TToolbarSnapper> FSnapper;
  int FSizingHitCode = 0;
  int FNotedWrapWidth = 0;
};

class TToolbarEx : public TCustomToolbarEx {
public:
  using TCustomToolbarEx::TCustomToolbarEx;
};

class TToolbarSepEx : public TGraphicControl {
public:
  explicit TToolbarSepEx(TComponent* AOwner);
  bool GetBlank() const { return FBlank; }
  void SetBlank(bool Value);
  int GetSizeHorz() const { return FSizeHorz; }
  void SetSizeHorz(int Value);
  int GetSizeVert() const { return FSizeVert; }
  void SetSizeVert(int Value);
  // EInvalidOperation "TToolbarSepEx can only be placed on a TToolbarEx" for another parent.
  void SetParent(TWinControl* AParent) override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  bool FBlank = false;
  int FSizeHorz = 6;
  int FSizeVert = 6;
};
