// The visual control classes: TControl (any visual element), TWinControl (a control with a
// window), TGraphicControl (painted by its parent), TCustomControl (a window that paints itself
// on a canvas) and the scrolling containers.
#pragma once
#include <windows.h>
#include <windowsx.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/Cursors.h"
#include "framework/Graphics.h"
#include "framework/Messages.h"

// ---- messages of our own --------------------------------------------------------------------
// CM_: notices between the controls of one program. CN_: a message a parent window received on
// behalf of a child control, reflected to that child (CN_BASE + the original message number).
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 1;      // Enabled of the control changed
constexpr UINT CM_COLORCHANGED = CM_BASE + 2;        // Color changed
constexpr UINT CM_FONTCHANGED = CM_BASE + 3;         // Font changed
constexpr UINT CM_TEXTCHANGED = CM_BASE + 4;         // Caption/Text changed
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 5;      // Visible changed
constexpr UINT CM_CTL3DCHANGED = CM_BASE + 6;        // Ctl3D changed
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 7;  // the parent's Color changed
constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;   // the parent's Font changed
constexpr UINT CM_PARENTCTL3DCHANGED = CM_BASE + 9;  // the parent's Ctl3D changed
constexpr UINT CM_DIALOGKEY = CM_BASE + 10;          // WParam: key; Result 1 when a control took it
constexpr UINT CM_RELEASE = CM_BASE + 11;            // posted by TCustomForm::Release: free the form
constexpr UINT CM_MOUSEENTER = CM_BASE + 12;         // the mouse came over the control
constexpr UINT CM_MOUSELEAVE = CM_BASE + 13;         // the mouse left the control
constexpr UINT CM_FOCUSCHANGED = CM_BASE + 14;       // LParam: the control that got the focus
constexpr UINT CM_CONTROLLISTCHANGE = CM_BASE + 15;  // WParam: a child control; LParam: 1 inserted, 0 removed

constexpr UINT CN_BASE = 0xBC00;
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr UINT CN_NOTIFY = CN_BASE + WM_NOTIFY;
constexpr UINT CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;
constexpr UINT CN_CTLCOLORMSGBOX = CN_BASE + WM_CTLCOLORMSGBOX;
constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
constexpr UINT CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;
constexpr UINT CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN;
constexpr UINT CN_CTLCOLORDLG = CN_BASE + WM_CTLCOLORDLG;
constexpr UINT CN_CTLCOLORSCROLLBAR = CN_BASE + WM_CTLCOLORSCROLLBAR;
constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;

// ---- shared types ---------------------------------------------------------------------------

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;
// One enumeration serves controls (bsNone, bsSingle) and forms (all values).
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TDragMode { dmManual, dmAutomatic };

enum TControlStyleItem {
  csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption,
  csOpaque, csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable,
  csNoStdEvents
};
using TControlStyle = TSet<TControlStyleItem>;
enum TControlStateItem {
  csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating,
  csCustomPaint, csDestroyingHandle
};
using TControlState = TSet<TControlStateItem>;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;
constexpr TModalResult mrAbort = IDABORT;
constexpr TModalResult mrRetry = IDRETRY;
constexpr TModalResult mrIgnore = IDIGNORE;
constexpr TModalResult mrYes = IDYES;
constexpr TModalResult mrNo = IDNO;
constexpr TModalResult mrAll = mrNo + 1;

class TControl;
class TWinControl;
class TPopupMenu;
class TCustomForm;
class TDockTree;

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, bool& Accept)>;
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int X, int Y)>;
using TStartDragEvent = std::function<void(TObject* Sender, TObject*& DragObject)>;

// The shift state of a mouse message's WParam, or of the keyboard now (KeyboardShiftState).
TShiftState MouseShiftState(WPARAM Keys);
TShiftState KeyboardShiftState();

// Parameters CreateWnd builds the window from; descendants adjust them in CreateParams.
struct TCreateParams {
  std::string Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  WNDCLASSA WindowClass{};
  std::string WinClassName;
};

// ---- TControl -------------------------------------------------------------------------------

// Any visual element: position and size in its parent's client area, visibility, colour, font,
// cursor, hint and the mouse events. Messages reach it through Perform/WndProc.
class TControl : public TComponent {
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* GetParent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);

  int GetLeft() const { return FLeft; }
  int GetTop() const { return FTop; }
  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  RECT GetBoundsRect() const { return RECT{FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  void SetBoundsRect(const RECT& R) { SetBounds(R.left, R.top, R.right - R.left, R.bottom - R.top); }
  virtual RECT GetClientRect();
  int GetClientWidth() { RECT r = GetClientRect(); return r.right - r.left; }
  int GetClientHeight() { RECT r = GetClientRect(); return r.bottom - r.top; }
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);
  virtual void SetClientSize(int AWidth, int AHeight);
  // Client origin of the control in screen coordinates.
  virtual POINT GetClientOrigin();
  POINT ClientToScreen(POINT P);
  POINT ScreenToClient(POINT P);

  TAlign GetAlign() const { return FAlign; }
  void SetAlign(TAlign Value);
  bool GetVisible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and in every parent up to a top-level window that is shown.
  virtual bool GetShowing() const;
  bool GetEnabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);

  std::string GetText() const { return GetTextValue(); }
  void SetText(const std::string& Value);
  std::string GetCaption() const { return GetText(); }
  void SetCaption(const std::string& Value) { SetText(Value); }
  TColor GetColor() const { return FColor; }
  virtual void SetColor(TColor Value);
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool GetParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);
  TDragMode GetDragMode() const { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }
  TCursor GetDragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }

  TControlStyle GetControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }
  TControlState GetControlState() const { return FControlState; }
  void SetControlState(TControlState Value) { FControlState = Value; }

  // Asks for a repaint of the control's area.
  virtual void Invalidate();
  // Paints what is invalid now.
  virtual void Update();
  void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();
  // Sends a message straight to WndProc; answers its Result.
  LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);
  virtual void WndProc(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);
  bool GetMouseCapture() const;
  void SetMouseCapture(bool Value);
  // Scales position, size and font by M / D (for example to follow the screen's resolution).
  void ScaleBy(int M, int D);
  // The palette the control needs realised; the form asks its controls.
  virtual HPALETTE GetPalette() { return nullptr; }
  // Realises the control's palette on its window, as the foreground palette or in the
  // background, and repaints when the colours moved; true when it has a palette. A windowed
  // control goes on with its children, stopping at the first palette in the foreground.
  virtual bool PaletteChanged(bool Foreground);
  TCustomForm* GetParentForm() const;
  // Docks the control into a docking site; nullptr undocks it back to the parent, bounds and
  // alignment it had before.
  void ManualDock(TWinControl* NewDockSite);
  TWinControl* GetHostDockSite() const { return FHostDockSite; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnResize;
  TDragDropEvent OnDragDrop;
  TDragOverEvent OnDragOver;
  TEndDragEvent OnEndDrag;
  TStartDragEvent OnStartDrag;

protected:
  friend class TWinControl;
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void Resize();
  virtual void ChangeScale(int M, int D);
  virtual std::string GetTextValue() const { return FText; }
  virtual void SetTextValue(const std::string& Value);
  // Whether the control's events may run (not while it or its owner is being destroyed).
  bool EventsAllowed() const;
  void RequestAlign();
  void InvalidateControl(bool IsVisible, bool IsOpaque);
  void SetZOrder(bool TopMost);
  // Called when the bounds really changed (windowed controls: after the window moved).
  void BoundsChanged(bool SizeChanged);
  virtual void ParentColorChanged();
  virtual void ParentFontChanged();
  void FontChanged(TObject* Sender);
  void Notification(TComponent* AComponent, TOperation Operation) override;

  TWinControl* FParent = nullptr;
  TWinControl* FHostDockSite = nullptr;
  TWinControl* FUndockParent = nullptr;
  RECT FUndockBounds{};
  TAlign FUndockAlign = alNone;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TControlStyle FControlStyle;
  TControlState FControlState;
  std::string FText;
  TColor FColor = clWindow;
  std::unique_ptr<TFont> FFont;
  bool FVisible = true;
  bool FEnabled = true;

private:
  void HandleMouseDown(TMessage& Message, TMouseButton Button, bool Double);
  void HandleMouseUp(TMessage& Message, TMouseButton Button);
  void HandleMouseMove(TMessage& Message);
  void HandleContextMenu(TMessage& Message);

  TAlign FAlign = alNone;
  bool FParentColor = true;
  bool FParentFont = true;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCursor FCursor = crDefault;
  TCursor FDragCursor = crDrag;
  TDragMode FDragMode = dmManual;
  std::string FHint;
  TPopupMenu* FPopupMenu = nullptr;
  bool FFontChanging = false;
};

// ---- canvas of a control --------------------------------------------------------------------

// A canvas on a control's window (or, for a graphic control, on its parent's window limited to
// the control's area). Outside painting it takes a device context of its own, which FreeHandle
// gives back; painting code binds it to the paint DC with SetHandle.
class TControlCanvas : public TCanvas {
public:
  TControlCanvas() = default;
  ~TControlCanvas() override;
  TControl* GetControl() const { return FControl; }
  void SetControl(TControl* AControl);
  void FreeHandle();
  // Runs Paint with the canvas bound to DC (a paint DC the caller owns), locked meanwhile.
  void PaintOn(HDC DC, const std::function<void()>& Paint);
  // Gives back the device contexts that canvases took of Wnd (its window is going).
  static void FreeDeviceContexts(HWND Wnd);

protected:
  void CreateHandle() override;

private:
  TControl* FControl = nullptr;
  HDC FDeviceContext = nullptr;
  HWND FWindowHandle = nullptr;
};

// ---- TWinControl ----------------------------------------------------------------------------

// A control with a window: creation from CreateParams, child controls with alignment, focus,
// keyboard events, and reflection of notifications back to the child that caused them. Every
// framework window runs through one window procedure that hands the message to its object.
class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  HWND GetHandle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded() { GetHandle(); }
  // Destroys the window and makes it again (after a change of a creation parameter).
  void RecreateWnd();
  // The window goes here, while the most derived control still sees its messages.
  void BeforeDestruction() override;

  int GetControlCount() const { return int(FControls.size()); }
  TControl* GetControl(int Index) const { return FControls.at(size_t(Index)); }
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  // The child control at a point of the client area (visible ones; disabled when allowed).
  TControl* ControlAtPos(POINT Pos, bool AllowDisabled, bool AllowWinControls = false);
  bool ContainsControl(TControl* Control) const;

  bool GetTabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  int GetTabOrder() const;
  void SetTabOrder(int Value);
  virtual bool CanFocus();
  bool Focused() const;
  virtual void SetFocus();
  // The next control in tab order after CurControl (forward or backward), or nullptr.
  TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                               bool CheckParent);
  void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);

  TBrush* GetBrush() const { return FBrush.get(); }
  void SetColor(TColor Value) override;
  bool GetCtl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  bool GetParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool Value);

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  RECT GetClientRect() override;
  POINT GetClientOrigin() override;
  void SetVisible(bool Value) override;
  void SetEnabled(bool Value) override;
  bool GetShowing() const override;
  void Invalidate() override;
  void Update() override;
  void Realign();
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  // Moves the child windows and graphic controls by DeltaX, DeltaY (scrolls the content).
  void ScrollBy(int DeltaX, int DeltaY);
  void PaintControls(HDC DC, TControl* First);
  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;
  bool PaletteChanged(bool Foreground) override;
  // Docking: a site that uses a dock manager lays its docked controls out through it.
  bool GetDockSite() const { return FDockSite; }
  void SetDockSite(bool Value);
  bool GetUseDockManager() const { return FUseDockManager; }
  void SetUseDockManager(bool Value);
  TDockTree* GetDockManager() const { return FDockManager.get(); }
  int GetDockClientCount() const { return int(FDockClients.size()); }
  TControl* GetDockClients(int Index) const { return FDockClients.at(size_t(Index)); }
  // Paints through an off-screen bitmap.
  bool GetDoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;

  // The object of a framework window, nullptr for other windows.
  static TWinControl* FindControl(HWND Handle);

protected:
  friend class TControl;
  friend class TCustomForm;
  virtual void CreateParams(TCreateParams& Params);
  // Takes a system window class (BUTTON, EDIT...) as the base of this control's window class.
  void CreateSubClass(TCreateParams& Params, const char* ControlClassName);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& Params);
  virtual void CreateHandle();
  virtual void DestroyWnd();
  // Gives back what others hold of the window (canvas device contexts, the mouse capture);
  // DestroyWnd does it before the window goes.
  void LetGoOfWindow();
  void DestroyHandle();
  void UpdateBounds();
  void UpdateShowing();
  virtual void AlignControls(TControl* AControl, RECT& Rect);
  virtual void AdjustClientRect(RECT& Rect) {}
  virtual void PaintWindow(HDC DC);
  void PaintHandler(TMessage& Message);
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  virtual void KeyUp(WORD& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void DoEnter();
  virtual void DoExit();
  // The dialog codes the window answers (WM_GETDLGCODE): which special keys it wants itself.
  virtual bool WantsKey(WORD Key);
  void ChangeScale(int M, int D) override;
  void ParentColorChanged() override;
  void ParentFontChanged() override;
  void ParentCtl3DChanged();
  void SetTextValue(const std::string& Value) override;
  std::string GetTextValue() const override;
  bool IsSubclassed() const { return FSubclassed; }
  void NotifyControls(UINT Msg);
  // The dock manager a docking site gets when it uses one and has none.
  virtual std::unique_ptr<TDockTree> CreateDockManager();

  HWND FHandle = nullptr;
  WNDPROC FDefWndProc = nullptr;
  std::unique_ptr<TBrush> FBrush;
  std::vector<TControl*> FControls;  // children in z-order, first at the bottom
  std::vector<TWinControl*> FTabList;

private:
  static LRESULT CALLBACK InitWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  void DispatchSafely(TMessage& Message);
  bool ReflectMessage(TMessage& Message);
  void HandleEraseBkgnd(TMessage& Message);
  void HandleWindowPosChanged(TMessage& Message);
  void HandleMouseForChildren(TMessage& Message, bool& Handled);
  void HandleSetCursor(TMessage& Message);
  void HandleKeyDown(TMessage& Message);
  void HandleChar(TMessage& Message);
  void HandleFocus(TMessage& Message, bool Gained);
  void UpdateTabList();
  void AlignOne(TControl* C, TAlign A, RECT& Rect);
  void ApplyEnabledToWindow();

  bool FTabStop = false;
  bool FCtl3D = true;
  bool FParentCtl3D = true;
  bool FSubclassed = false;
  bool FEatNextChar = false;
  int FAlignLevel = 0;
  bool FAligning = false;
  bool FMouseInControl = false;
  TControl* FCaptureControl = nullptr;  // graphic child holding the mouse
  TControl* FMouseControl = nullptr;    // graphic child under the mouse
  void UpdateDockManager();
  void ForgetDockClient(TControl* Control);
  std::unique_ptr<TDockTree> FDockManager;
  std::vector<TControl*> FDockClients;
  bool FDockSite = false;
  bool FUseDockManager = false;
  bool FDoubleBuffered = false;
};

// ---- TGraphicControl and TCustomControl -----------------------------------------------------

// A control without a window of its own, painted by its parent inside its bounds; the parent
// routes mouse messages to it and holds the capture for it.
class TGraphicControl : public TControl {
public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* GetCanvas() const { return FCanvas.get(); }
  void WndProc(TMessage& Message) override;

protected:
  virtual void Paint() {}

private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// A windowed control that paints itself on its canvas in Paint.
class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas* GetCanvas() const { return FCanvas.get(); }

protected:
  virtual void Paint() {}
  void PaintWindow(HDC DC) override;

private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// ---- scrolling containers -------------------------------------------------------------------

enum TScrollBarKind { sbHorizontal, sbVertical };
class TScrollingWinControl;

// One scroll bar of a scrolling container: its range follows the children while AutoScroll.
class TControlScrollBar : public TPersistent {
public:
  TControlScrollBar(TScrollingWinControl* Control, TScrollBarKind Kind);
  TScrollBarKind GetKind() const { return FKind; }
  int GetIncrement() const { return FIncrement; }
  void SetIncrement(int Value) { FIncrement = Value < 1 ? 1 : Value; }
  int GetMargin() const { return FMargin; }
  void SetMargin(int Value);
  int GetPosition() const { return FPosition; }
  void SetPosition(int Value);
  int GetRange() const { return FRange; }
  void SetRange(int Value);
  bool GetTracking() const { return FTracking; }
  void SetTracking(bool Value) { FTracking = Value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  bool IsScrollBarVisible();
  int ScrollPos() { return IsScrollBarVisible() ? FPosition : 0; }
  int GetMaxPosition();

private:
  friend class TScrollingWinControl;
  void Update(bool ControlBar);
  void ScrollMessage(UINT Code, int TrackPos);
  void DoSetRange(int Value);
  int ControlSize();

  TScrollingWinControl* FControl;
  TScrollBarKind FKind;
  int FIncrement = 8;
  int FMargin = 0;
  int FPosition = 0;
  int FRange = 0;
  int FCalcRange = 0;
  bool FTracking = false;
  bool FVisible = true;
};

// A container whose content scrolls when it is larger than the client area.
class TScrollingWinControl : public TWinControl {
public:
  explicit TScrollingWinControl(TComponent* AOwner);
  ~TScrollingWinControl() override;
  TControlScrollBar* GetHorzScrollBar() const { return FHorzScrollBar.get(); }
  TControlScrollBar* GetVertScrollBar() const { return FVertScrollBar.get(); }
  bool GetAutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value);
  // Scrolls so that AControl is fully visible.
  void ScrollInView(TControl* AControl);
  void WndProc(TMessage& Message) override;

protected:
  friend class TControlScrollBar;
  void CreateWnd() override;
  void AlignControls(TControl* AControl, RECT& Rect) override;
  void UpdateScrollBars();
  void CalcAutoRange();

private:
  std::unique_ptr<TControlScrollBar> FHorzScrollBar;
  std::unique_ptr<TControlScrollBar> FVertScrollBar;
  bool FAutoScroll = true;
  bool FUpdatingScrollBars = false;
};

// A scrolling container with an optional sunken border.
class TScrollBox : public TScrollingWinControl {
public:
  explicit TScrollBox(TComponent* AOwner);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);

protected:
  void CreateParams(TCreateParams& Params) override;

private:
  TBorderStyle FBorderStyle = bsSingle;
};

// ---- helpers --------------------------------------------------------------------------------

// Whether the program runs with the 3D look of newer Windows versions (always here).
constexpr bool NewStyleControls = true;
// Draws a 3D frame of Width lines inside Rect and shrinks Rect by it.
void Frame3D(TCanvas* Canvas, RECT& Rect, TColor TopColor, TColor BottomColor, int Width);
// The form a control sits on (the top of its parent chain), or nullptr.
TCustomForm* GetParentForm(const TControl* Control);
// The control of this program under a screen point: a graphic control where there is one, else
// the windowed control; nullptr over other windows. Disabled graphic controls count when allowed.
TControl* FindDragTarget(POINT Pos, bool AllowDisabled);
