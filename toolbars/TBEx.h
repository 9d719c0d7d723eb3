// Docks and tool windows: a TDockEx is a strip along one edge of a form holding tool windows in
// rows; a TCustomToolWindowEx sits in a dock or floats above its form as a small captioned
// popup window, and moves between the two when the user drags it. The layout rules are also
// given as plain functions (namespace tbex) so they can be checked by numbers.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Controls.h"
#include "framework/Forms.h"
#include "framework/FormsVisual.h"
#include "toolbars/TBExCmn.h"

enum BarOrientation { boFloating, boHorizontal, boVertical };
enum TDockPosition { dpTop, dpBottom, dpLeft, dpRight };
using TDockableTo = TSet<TDockPosition>;
enum TDockBoundLinesValues { blTop, blBottom, blLeft, blRight };
using TDockBoundLines = TSet<TDockBoundLinesValues>;

class TCustomToolWindowEx;
class TDockEx;
class TFloatingWindowParent;

using TInsertRemoveEvent = std::function<void(TObject* Sender, bool Inserting, TCustomToolWindowEx* Bar)>;
using TRequestDockEvent = std::function<void(TObject* Sender, TCustomToolWindowEx* Bar, bool& Accept)>;
// Position data of a caller that saves tool window positions: (toolbar name, value name,
// default or value, extra data).
using TPositionReadIntProc = std::function<int(const std::string& ToolbarName, const std::string& Value, int Default, void* ExtraData)>;
using TPositionWriteIntProc = std::function<void(const std::string& ToolbarName, const std::string& Value, int Data, void* ExtraData)>;

// ---- layout rules as plain functions ----------------------------------------------------------

namespace tbex {

// One docked window as the dock arrangement sees it. In: Row, Pos, Length (width in a
// horizontal dock, height in a vertical one), Thickness (MeasureBarSize), FullSize. Out: Row,
// Pos and Bounds in the dock's client area.
struct TDockBar {
  int Row = 0;
  int Pos = 0;
  int Length = 0;
  int Thickness = 0;
  bool FullSize = false;
  RECT Bounds{};
};

// Arranges Bars (sorted by Row, then Pos) in a dock whose client length along its edge is
// ClientLength: closes empty rows, gives FullSize windows rows of their own, lays windows end to
// end, pushes a row back that passes the end. RowSizes gets each row's thickness (at least 8);
// answers the dock's client thickness (the sum of row size + 4 over the rows).
int ArrangeDockRows(std::vector<TDockBar>& Bars, bool Vertical, int ClientLength,
                    bool LimitToOneRow, std::vector<int>& RowSizes);
// The row at position P across the dock while dropping: InsertBefore when P is within 5 pixels
// of the row's leading edge (a new row opens there).
int RowAtPosition(const std::vector<int>& RowSizes, int P, bool& InsertBefore);
// The first row whose end passes P, or the row after the last.
int RowAt(const std::vector<int>& RowSizes, int P);

// The hit-test code of point P (window coordinates) of a floating window W by H with frame FX,
// FY: HTCLIENT in the caption row, HTCLOSE on the close button, sizing codes on the borders.
// Framework is what the system answered first.
int FloatingHitTest(POINT P, int W, int H, int FX, int FY, int CaptionHeight, bool CloseButton,
                    bool Resizable, bool CornerSizing, int Framework);
// The close button's square in window coordinates of a floating window of width W.
RECT CloseButtonRect(int W, int FX, int FY, int CaptionHeight);
// Moves a floating outline back so that it stays reachable in WorkArea.
void KeepOutlineReachable(RECT& R, const RECT& WorkArea, SIZE Frame, int CaptionHeight);
// Moves R onto WorkArea (right and bottom first, so left and top win for a large R).
RECT MoveRectOnScreen(RECT R, const RECT& WorkArea);
// Whether a dock whose client area on screen is DockRect accepts a drag with the cursor at
// Cursor, grabbed at Grab of a window WindowSize large, whose outline there is Outline.
bool DockAcceptsDrop(RECT DockRect, bool Vertical, POINT Cursor, POINT Grab, SIZE WindowSize,
                     const RECT& Outline);
// The outline of size Size placed at the cursor so the grab point keeps its proportional place.
RECT PlaceOutline(POINT Cursor, POINT Grab, SIZE WindowSize, SIZE Size);

}  // namespace tbex

// ---- unit functions ----------------------------------------------------------------------------

int SmallCaptionHeight();
SIZE FloatingFrameSize(bool Resizable);
void AddFloatingFrame(SIZE& Size, bool Resizable);
void AddDockedFrame(SIZE& Size, bool Vertical, bool DragHandle);
RECT WorkAreaRect();
TCustomForm* MDIFrameOf(TCustomForm* Form);
TCustomForm* OwnerFormOf(TControl* Window);
// EInvalidOperation "Control '%s' has no parent window" when there is none.
TCustomForm* ValidOwnerFormOf(TControl* Window);
void RefreshFrame(TWinControl* Control);
// Dispatches the queued WM_PAINT messages only (a WM_QUIT met is posted again).
void DispatchPendingPaints();
HWND FindWindowToActivate(HWND Except);

// ---- TDockEx ----------------------------------------------------------------------------------

class TDockEx : public TCustomControl {
public:
  explicit TDockEx(TComponent* AOwner);
  ~TDockEx() override;

  bool GetAllowDrag() const { return FAllowDrag; }
  void SetAllowDrag(bool Value);
  TBitmap* GetBackground() const { return FBackground.get(); }
  void SetBackground(TBitmap* Value) { FBackground->Assign(Value); }
  bool GetBackgroundOnToolbars() const { return FBackgroundOnToolbars; }
  void SetBackgroundOnToolbars(bool Value);
  bool GetBackgroundTransparent() const { return FBackgroundTransparent; }
  void SetBackgroundTransparent(bool Value);
  TDockBoundLines GetBoundLines() const { return FBoundLines; }
  void SetBoundLines(TDockBoundLines Value);
  bool GetFixAlign() const { return FFixAlign; }
  void SetFixAlign(bool Value);
  bool GetLimitToOneRow() const { return FLimitToOneRow; }
  void SetLimitToOneRow(bool Value);
  TDockPosition GetPosition() const { return FPosition; }
  // EInvalidOperation while the dock holds controls.
  void SetPosition(TDockPosition Value);
  void SetColor(TColor Value) override;
  void SetParent(TWinControl* AParent) override;
  BarOrientation GetOrientation() const;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void ArrangeToolbars();
  void ChangeDockList(bool Inserting, TCustomToolWindowEx* Bar, bool IsVisible);
  int HighestRow() const;
  int RowSize(int Row, TCustomToolWindowEx* Bar);
  int RowAt(int Position);
  int RowAtPosition(int Position, bool& InsertBefore);
  // Opens a new row before Row.
  void InsertRowBefore(int Row);
  // Tiles the background into DC (ClipRect in DC coordinates, TileOrigin the grid origin);
  // false when there is no background.
  bool DrawBackground(HDC DC, const RECT& ClipRect, POINT TileOrigin, const RECT* ExcludeRect);
  bool UsesBackground() const { return FBackground->GetWidth() > 0 && FBackground->GetHeight() > 0; }
  // The tile origin of the dock's client area (the client origin of its parent).
  POINT TileOrigin();
  HPALETTE GetPalette() override;
  int GetDockedCount() const { return int(FDockList.size()); }
  TCustomToolWindowEx* GetDocked(int Index) const { return FDockList.at(size_t(Index)); }
  void Loaded() override;
  void WndProc(TMessage& Message) override;

  TInsertRemoveEvent OnInsertRemoveBar;
  TRequestDockEvent OnRequestDock;

protected:
  void CreateParams(TCreateParams& Params) override;
  void AlignControls(TControl* AControl, RECT& Rect) override;
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void BackgroundChanged(TObject* Sender);
  void InvalidateBackgrounds();
  TBitmap* TransparentBackground();
  void NcCalcSize(TMessage& Message);
  void NcPaint();

  bool FAllowDrag = true;
  std::unique_ptr<TBitmap> FBackground;
  std::unique_ptr<TBitmap> FTransparentCache;
  bool FBackgroundOnToolbars = true;
  bool FBackgroundTransparent = false;
  TDockBoundLines FBoundLines;
  bool FFixAlign = false;
  bool FLimitToOneRow = false;
  TDockPosition FPosition = dpTop;
  std::vector<TCustomToolWindowEx*> FDockList;
  std::vector<int> FRowSizes;
  int FUpdateCount = 0;
  bool FArrangePending = false;
};

// ---- TFloatingWindowParent --------------------------------------------------------------------

// The invisible host of one floating tool window; it stands for the form the window floats
// over and never activates.
class TFloatingWindowParent : public TForm {
public:
  explicit TFloatingWindowParent(TComponent* AOwner);
  TCustomForm* GetParentForm() const { return FParentForm; }
  void SetParentForm(TCustomForm* Value) { FParentForm = Value; }
  void SetVisible(bool Value) override;
  void WndProc(TMessage& Message) override;

protected:
  void CreateParams(TCreateParams& Params) override;

private:
  TCustomForm* FParentForm = nullptr;
};

// ---- TCustomToolWindowEx ----------------------------------------------------------------------

class TCustomToolWindowEx : public TCustomControl {
public:
  explicit TCustomToolWindowEx(TComponent* AOwner);
  ~TCustomToolWindowEx() override;

  bool GetActivateParent() const { return FActivateParent; }
  void SetActivateParent(bool Value) { FActivateParent = Value; }
  bool GetCloseButton() const { return FCloseButton; }
  void SetCloseButton(bool Value);
  TDockEx* GetDefaultDock() const { return FDefaultDock; }
  void SetDefaultDock(TDockEx* Value);
  TDockableTo GetDockableTo() const { return FDockableTo; }
  void SetDockableTo(TDockableTo Value) { FDockableTo = Value; }
  TDockEx* GetDockedTo() const { return FDockedTo; }
  // Docks into Value, or floats over the owner form for nullptr.
  void SetDockedTo(TDockEx* Value);
  int GetDockPos() const { return FDockPos; }
  void SetDockPos(int Value);
  int GetDockRow() const { return FDockRow; }
  void SetDockRow(int Value);
  bool GetDragHandle() const { return FDragHandle; }
  void SetDragHandle(bool Value);
  bool GetFullSize() const { return FFullSize; }
  void SetFullSize(bool Value);
  bool GetHideWhenInactive() const { return FHideWhenInactive; }
  void SetHideWhenInactive(bool Value);
  bool GetResizable() const { return FResizable; }
  void SetResizable(bool Value);
  bool GetDocked() const { return FDocked; }
  bool GetSavedAtRunTime() const { return FSavedAtRunTime; }
  void SetSavedAtRunTime(bool Value) { FSavedAtRunTime = Value; }
  // Left and top of the window while floating, in screen coordinates.
  POINT GetFloatingPosition() const { return FFloatingPosition; }
  void SetFloatingPosition(POINT Value);
  BarOrientation GetOrientation() const;

  void SetParent(TWinControl* AParent) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetVisible(bool Value) override;
  void Arrange();
  void BeginArrange() { ++FArrangeLock; }
  void EndArrange();
  void MoveOnScreen(bool OnlyIfFullyOffScreen);
  bool ShouldBeVisible();
  void UpdateVisibility();
  bool HasParent() const { return FDocked || !FFloatParent; }
  TComponent* GetParentComponent() const;
  void Loaded() override;
  void WndProc(TMessage& Message) override;

  // The mouse loops: moving between docks and floating, sizing, the close button.
  void DragLoop(int X, int Y);
  bool SizeLoop(int HitCode, RECT& NewBounds);
  void CloseButtonLoop();

  virtual void ReadPositionData(const TPositionReadIntProc& ReadInteger, void* ExtraData) {}
  virtual void WritePositionData(const TPositionWriteIntProc& WriteInteger, void* ExtraData) {}

  TNotifyEvent OnClose;
  TNotifyEvent OnDockChanging;
  TNotifyEvent OnDockChanged;
  TNotifyEvent OnRecreating;
  TNotifyEvent OnRecreated;
  TNotifyEvent OnMove;
  TNotifyEvent OnVisibleChanged;

  // The tool windows floating now, in the order they began to float.
  static const std::vector<TCustomToolWindowEx*>& FloatingWindows();

  // What the dock that holds the window asks of it while arranging its rows.
  // The thickness the window needs across a dock row of that orientation.
  int BarThickness(BarOrientation Orientation);
  // Takes Row, Pos and Bounds from the dock's arrangement without arranging the dock again.
  void PlaceInDock(int Row, int Pos, const RECT& Bounds);
  // A row was opened before the window's own: it moves one row further out.
  void MoveToNextRow() { ++FDockRow; }
  // Draws the docked frame once after a burst of changes (its background moved).
  void PostFrameRedraw();

protected:
  // The thickness the window needs across a dock row of that orientation.
  virtual void MeasureBarSize(int& Size, BarOrientation Orientation) = 0;
  virtual void GetMinClientSize(int& Width, int& Height) = 0;
  // Lays the children out for Dock (nullptr: floating) and answers the client size needed;
  // moves them only when CanMoveControls.
  virtual void ArrangeControls(bool CanMoveControls, BarOrientation PreviousOrientation,
                               SIZE& NewClientSize, TDockEx* Dock) = 0;
  virtual void SizeChanging(int NewWidth, int NewHeight) {}
  virtual bool ChildControlTransparent(TControl* Control) { return false; }
  virtual void GetWindowOptions(bool& InheritedAlign, bool& CornerSizing, bool& ClipCursorWhileSizing);
  virtual void InitializeOrdering() {}
  virtual void SizingStarting(int HitCode) {}
  virtual void SizingEnded(bool Accepted) {}
  virtual void SizingChanging(RECT& NewRect, const RECT& OldRect) {}

  void CreateParams(TCreateParams& Params) override;
  void AlignControls(TControl* AControl, RECT& Rect) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The client size this window needs in Dock (nullptr: floating), without moving anything.
  SIZE NeededClientSize(TDockEx* Dock);
  // The frame around the client area in Dock (nullptr: floating).
  SIZE NonClientSize(TDockEx* Dock) const;
  bool IsDesigning() const { return GetComponentState().Contains(csDesigning); }

  BarOrientation FLastOrientation = boFloating;
  bool FArranged = false;
  // The window options, asked once at construction (a descendant asks again in its own).
  bool FInheritedAlign = true, FCornerSizing = true, FClipCursor = true;

private:
  static void HookCallback(ToolHookKind Kind, HWND Wnd, WPARAM WParam, LPARAM LParam);
  void ChangeParent(TWinControl* NewParent);
  void AddToFloatingList();
  void RemoveFromFloatingList();
  void ShowingChanged(bool Show);
  void SetInactiveCaption(bool Value);
  void DrawDockedFrame();
  void DrawFloatingFrame(HDC DC, bool CaptionOnly, bool CloseOnly);
  void NcCalcSize(TMessage& Message);
  void NcHitTest(TMessage& Message);
  void NcLButtonDown(TMessage& Message);
  void MouseActivate(TMessage& Message);
  void Activate(TMessage& Message);
  void DoubleClick();
  bool IsChildAtPoint(int X, int Y);
  void FinishDrag(TDockEx* Target, const RECT& Outline);

  bool FActivateParent = true;
  bool FCloseButton = true;
  TDockEx* FDefaultDock = nullptr;
  TDockableTo FDockableTo{dpTop, dpBottom, dpLeft, dpRight};
  TDockEx* FDockedTo = nullptr;
  int FDockPos = -1;
  int FDockRow = 0;
  bool FDragHandle = true;
  bool FFullSize = false;
  bool FHideWhenInactive = true;
  bool FDocked = false;
  bool FResizable = true;
  POINT FFloatingPosition{0, 0};
  bool FFloatingPositionKnown = false;
  POINT FPressPoint{0, 0};  // where a sizing press began, on screen
  bool FInactiveCaption = false;
  bool FCloseButtonDown = false;
  bool FSavedAtRunTime = false;
  TFloatingWindowParent* FFloatParent = nullptr;
  int FArrangeLock = 0;
  bool FArrangePending = false;
  int FInternalBounds = 0;
  int FReparentHide = 0;
  int FMoveLock = 0;
  bool FHooked = false;
};

// The private message that draws a docked window's frame once after a burst of changes.
constexpr UINT WM_TBEXPAINTDOCKFRAME = WM_USER + 0x4E21;

// The chief header brings the whole library: toolbars, separators and buttons.
#include "toolbars/TBExTlbr.h"
#include "toolbars/TBExCtls.h"
