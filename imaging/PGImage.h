// The view control TPGImage: shows one TPixelGraphic in a picture box laid out by a stretch rule or
// a zoom factor, scrolls, tiles and mirrors it, builds resampled or colour-reduced display copies on
// a worker thread, and lets the mouse move the image or draw, move and size a selection.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/Controls.h"
#include "framework/ExtCtrls.h"
#include "framework/ExtCtrlsVisual.h"
#include "imaging/PGraphic.h"
#include "imaging/PGTransparent.h"

enum TStretch : uint8_t {
  sNeverKAR, sAlways, sAlwaysKAR, sShrink, sShrinkKAR, sEnlarge, sEnlargeKAR, sAlwaysLongerEdgeKAR,
  sShrinkLongerEdgeKAR, sEnlargeShrinkLongerEdgeKAR, sEnlargeLongerEdgeKAR, sZoomKAR
};
enum TActionMode : uint8_t {
  amMoveImage, amMoveResizeCreateSelection, amMoveSelection, amMoveSelectionMoveImage, amCreateSelection,
  amNone
};
enum TTiling : uint8_t { tNone, tRepeat, tMirrorHorizontal, tMirrorVertical, tMirror };

using TPGINewAutoSizeEvent = std::function<void(TObject* Sender, int PGImageWidth, int PGImageHeight)>;

// Messages the display copy builder posts to the view's window.
constexpr UINT PGM_PAINTGRAPHIC = WM_USER;       // WParam: build number; LParam: the copy, or 0 when it failed
constexpr UINT PGM_PAINTPROGRESS = WM_USER + 1;  // WParam: build step 1..3; LParam: percent

// The picture box grows no larger than this in either direction, whatever the zoom: window
// coordinates, scroll ranges and their sums must stay inside 32 bits.
constexpr int PGMaxPictureExtent = 1 << 30;

class TPGImage;

// A file read into an image of its own on a worker thread, from the moment it is created (when
// Start): a view takes it over with TPGImage::BeginLoadFromFile, also one that did not exist yet
// when the read began. A warning fails the read here, so that the view reads the file again where
// a box may ask the user. Freeing a load stops its read.
class TPGImageLoad : public TThread {
public:
  TPGImageLoad(const std::string& FileName, TRGB BackGroundColor, bool Start = true);
  ~TPGImageLoad() override;
  const std::string& GetFileName() const { return FFileName; }

protected:
  void Execute() override;

private:
  friend class TPGImage;
  const std::string FFileName;
  const TRGB FBackGroundColor;
  std::unique_ptr<TPixelGraphic> FImage;
  bool FRunning = false;
  bool FRead = false;
};

// Builds one display copy: optionally resamples the source into a 24-bit intermediate first, then
// optionally quantises a palette, then converts into the copy. The copy is the source's picture
// placed at (DestX, DestY) with size DestWidth x DestHeight, clipped to the copy. The finished copy
// stays owned by the thread until the view takes it (TakeResult); a copy nobody took is freed with
// the thread, so a message that arrives late never hands over anything.
class TCreatePaintPGThread : public TThread {
public:
  TCreatePaintPGThread(bool CreateSuspended, bool Skip);
  ~TCreatePaintPGThread() override;

  // The build itself; Execute runs it on the worker, the view calls it directly without a thread.
  void Build();
  // Progress callback hooked to the images the build works on; answers Abort when terminated.
  void ProgressCallback(TObject* Sender, int Step, int Max, bool& Abort);
  // The finished copy when Expected is it (the pointer a message carried), else nullptr.
  std::unique_ptr<TPixelGraphic> TakeResult(TPixelGraphic* Expected);
  bool GetFailed() const { return FFailed; }

  // Inputs, all set before the thread starts.
  HWND TargetWindow = nullptr;
  unsigned BuildNumber = 0;
  bool ResampleFirst = false;
  TPixelGraphic* Source = nullptr;                   // not owned
  std::unique_ptr<TPixelGraphic> PaintPixelGraphic;  // the copy under construction
  std::unique_ptr<TPixelGraphic> OwnedIntermediate;  // the 24-bit intermediate when there is one
  bool PostMessages = true;
  bool Quantize = false;
  int DestX = 0, DestY = 0, DestWidth = 0, DestHeight = 0;
  std::function<void(std::unique_ptr<TPixelGraphic>)> OnHandOver;  // without posting

protected:
  void Execute() override;

private:
  TPixelGraphic* Intermediate() const { return OwnedIntermediate ? OwnedIntermediate.get() : Source; }
  void RemapByPalette(TPixelGraphic* From, TPixelGraphic* To);

  bool FSkip;
  int FStep = 1;
  int FLastPercent = 0;
  DWORD FLastTick = 0;
  bool FFailed = false;
  std::unique_ptr<TPixelGraphic> FResult;  // posted, not yet taken
};

// The paint box inside the view: the view's own handlers run beside the user's events.
class TPicBox : public TPaintBox {
public:
  explicit TPicBox(TComponent* AOwner);
  TMouseEvent InternalMouseDown, InternalMouseUp;
  TMouseMoveEvent InternalMouseMove;
  TNotifyEvent InternalPaint;
  TMouseEvent UserMouseDown, UserMouseUp;
  TMouseMoveEvent UserMouseMove;
  TNotifyEvent UserPaint;

protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Paint() override;
};

// One scroll bar of the view, kept on the view's own window (SB_HORZ or SB_VERT).
class TPGImageScrollBar : public TPersistent {
public:
  explicit TPGImageScrollBar(TPGImage* Owner) : FOwner(Owner) {}
  int GetIncrement() const { return FIncrement; }
  void SetIncrement(int Value);
  int GetPosition() const { return FPosition; }
  void SetPosition(int Value);
  int GetRange() const { return FRange; }
  void SetRange(int Value);
  bool GetTracking() const { return FTracking; }
  void SetTracking(bool Value) { FTracking = Value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  int GetMaxPosition() const { return FMaxPosition; }
  // Whether the bar's last update found the content larger than the page.
  bool GetShown() const { return FShown; }

  virtual int PageSize() = 0;
  virtual int GetWindowPosition() = 0;
  virtual void SetWindowPosition(int Pos) = 0;
  virtual void ScrollContent(int Delta) = 0;
  virtual void UpdateBar(bool OtherBarShown) = 0;
  void HandleScrollMessage(TMessage& Message);
  // The owner sets the range without the side effects of the published setter.
  void SetCalcRange(int Value);
  bool GetRangeSet() const { return FRangeSet; }

protected:
  void UpdateBarOf(int Bar, int OtherBarSize, int Extent, bool OtherBarShown);
  virtual int BarKind() const = 0;

  TPGImage* FOwner;
  int FIncrement = 8;
  int FMaxPosition = 0;
  int FPosition = 0;
  int FRange = 0;
  bool FRangeSet = false;
  bool FTracking = false;
  bool FVisible = true;
  bool FShown = false;
};

class THorzPGImageScrollBar : public TPGImageScrollBar {
public:
  using TPGImageScrollBar::TPGImageScrollBar;
  int PageSize() override;
  int GetWindowPosition() override;
  void SetWindowPosition(int Pos) override;
  void ScrollContent(int Delta) override;
  void UpdateBar(bool OtherBarShown) override;

protected:
  int BarKind() const override { return SB_HORZ; }
};

class TVertPGImageScrollBar : public TPGImageScrollBar {
public:
  using TPGImageScrollBar::TPGImageScrollBar;
  int PageSize() override;
  int GetWindowPosition() override;
  void SetWindowPosition(int Pos) override;
  void ScrollContent(int Delta) override;
  void UpdateBar(bool OtherBarShown) override;

protected:
  int BarKind() const override { return SB_VERT; }
};

class TPGImage : public TWinControl {
public:
  explicit TPGImage(TComponent* AOwner);
  ~TPGImage() override;

  // ---- images
  // Reading stops a running display copy build (a fresh one follows at the next paint); the
  // image stays owned by the control. Setting takes ownership (nullptr clears the view).
  TPixelGraphic* GetPixelGraphic();
  void SetPixelGraphic(TPixelGraphic* Value);
  int GetImageWidth() const { return FImageWidth; }
  int GetImageHeight() const { return FImageHeight; }
  void LoadFromFile(const std::string& FileName) { LoadFromFileIndex(FileName, 0); }
  void LoadFromFileIndex(const std::string& FileName, int Index);
  // LoadFromFile in two halves, so that the caller's own work runs while the file decodes:
  // BeginLoadFromFile starts reading it on a worker thread (or takes over a read already begun),
  // EndLoad waits and takes the image as LoadFromFile would. A file the worker could not read
  // without a warning or an error is read again by EndLoad on the calling thread, where its boxes
  // and exceptions belong; so is every file of a view with progress handlers.
  void BeginLoadFromFile(const std::string& FileName);
  void BeginLoadFromFile(std::unique_ptr<TPGImageLoad> Load);
  void EndLoad();
  virtual void SaveToFile(const std::string& FileName);
  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(const std::string& Value);
  TCanvas* GetCanvas() const { return FCanvas.get(); }
  // The display copy shown now, or nullptr (tests and the viewer's status use it).
  TPixelGraphic* GetPaintPixelGraphic() const { return FPaintPixelGraphic.get(); }
  // The part of the picture box the display copy covers, in picture box pixels.
  RECT GetPaintRegion() const { return FPaintRegion; }
  TPicBox* GetPicBox() const { return FPicBox; }
  // The effective scale of the last layout (-1 for a fill that is not uniform).
  double GetScale() const { return FScale; }

  // ---- layout and display
  TStretch GetStretch() const { return FStretch; }
  void SetStretch(TStretch Value);
  TStretchMode GetStretchMode() const { return FStretchMode; }
  void SetStretchMode(TStretchMode Value);
  double GetZoomFactor() const { return FZoomFactor; }
  void SetZoomFactor(double Value);
  bool GetCenter() const { return FCenter; }
  void SetCenter(bool Value);
  TTiling GetTiling() const { return FTiling; }
  void SetTiling(TTiling Value);
  bool GetFlipHorizontal() const { return FFlipHorizontal; }
  void SetFlipHorizontal(bool Value);
  bool GetFlipVertical() const { return FFlipVertical; }
  void SetFlipVertical(bool Value);
  bool GetRearrangeAlways() const { return FRearrangeAlways; }
  void SetRearrangeAlways(bool Value) { FRearrangeAlways = Value; }
  bool GetAutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value);
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  int GetAutoSizeMaxWidth() const { return FAutoSizeMaxWidth; }
  void SetAutoSizeMaxWidth(int Value) { SetAutoSizeLimit(FAutoSizeMaxWidth, Value); }
  int GetAutoSizeMaxHeight() const { return FAutoSizeMaxHeight; }
  void SetAutoSizeMaxHeight(int Value) { SetAutoSizeLimit(FAutoSizeMaxHeight, Value); }
  int GetAutoSizeMinWidth() const { return FAutoSizeMinWidth; }
  void SetAutoSizeMinWidth(int Value) { SetAutoSizeLimit(FAutoSizeMinWidth, Value); }
  int GetAutoSizeMinHeight() const { return FAutoSizeMinHeight; }
  void SetAutoSizeMinHeight(int Value) { SetAutoSizeLimit(FAutoSizeMinHeight, Value); }
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  THorzPGImageScrollBar* GetHorzScrollBar() const { return FHorzScrollBar.get(); }
  TVertPGImageScrollBar* GetVertScrollBar() const { return FVertScrollBar.get(); }
  int BorderWidth() const;

  // ---- display copy
  bool GetUseThread() const { return FUseThread; }
  void SetUseThread(bool Value);
  bool GetKeepOldPaintPixelGraphic() const { return FKeepOldPaintPixelGraphic; }
  void SetKeepOldPaintPixelGraphic(bool Value) { FKeepOldPaintPixelGraphic = Value; }
  bool GetAllow24BitStretch() const { return FAllow24BitStretch; }
  void SetAllow24BitStretch(bool Value) { SetRefreshing(FAllow24BitStretch, Value); }
  bool GetDither() const { return FDither; }
  void SetDither(bool Value) { SetRefreshing(FDither, Value); }
  uint8_t GetDitherErrorLimit() const { return FDitherErrorLimit; }
  void SetDitherErrorLimit(uint8_t Value);
  bool GetDitherErrorLimitAuto() const { return FDitherErrorLimitAuto; }
  void SetDitherErrorLimitAuto(bool Value);
  bool GetDitherErrorLimitSoft() const { return FDitherErrorLimitSoft; }
  void SetDitherErrorLimitSoft(bool Value);
  bool GetRGBWeighting() const { return FRGBWeighting; }
  void SetRGBWeighting(bool Value) { SetRefreshing(FRGBWeighting, Value); }
  TPalette8BitSys8BitGraphic GetPalette8BitSys8BitGraphic() const { return FPalette8BitSys8BitGraphic; }
  void SetPalette8BitSys8BitGraphic(TPalette8BitSys8BitGraphic Value);
  TPalette8BitSys24BitGraphic GetPalette8BitSys24BitGraphic() const { return FPalette8BitSys24BitGraphic; }
  void SetPalette8BitSys24BitGraphic(TPalette8BitSys24BitGraphic Value);
  bool GetReduceOnLoad() const { return FReduceOnLoad; }
  void SetReduceOnLoad(bool Value) { FReduceOnLoad = Value; }
  bool GetProgress5Clocks() const { return FProgress5Clocks; }
  void SetProgress5Clocks(bool Value) { FProgress5Clocks = Value; }
  TColor GetProgressClockBkColor() const { return FProgressClockBkColor; }
  void SetProgressClockBkColor(TColor Value) { FProgressClockBkColor = Value; }
  TColor GetProgressClockLineColor() const { return FProgressClockLineColor; }
  void SetProgressClockLineColor(TColor Value) { FProgressClockLineColor = Value; }
  bool GetProgressClockVisible() const { return FProgressClockVisible; }
  void SetProgressClockVisible(bool Value) { FProgressClockVisible = Value; }
  TColor GetPicBoxFrameColor() const { return FPicBoxFrameColor; }
  void SetPicBoxFrameColor(TColor Value) { FPicBoxFrameColor = Value; }
  bool GetShowHourGlass() const { return FShowHourGlass; }
  void SetShowHourGlass(bool Value) { FShowHourGlass = Value; }
  TRGB GetBackGroundColor() const { return FBackGroundColor; }
  void SetBackGroundColor(TRGB Value) { FBackGroundColor = Value; }
  TPGWarningAction GetReadWarningAction() const { return FReadWarningAction; }
  void SetReadWarningAction(TPGWarningAction Value) { FReadWarningAction = Value; }
  TPGWarningAction GetSaveColorResWarningAction() const { return FSaveColorResWarningAction; }
  void SetSaveColorResWarningAction(TPGWarningAction Value) { FSaveColorResWarningAction = Value; }

  // ---- selection and mouse
  TActionMode GetActionMode() const { return FActionMode; }
  void SetActionMode(TActionMode Value);
  bool GetSelection() const { return FSelection; }
  void SetSelection(bool Value);
  int GetSelectionLeft() const { return FSelLeft; }
  void SetSelectionLeft(int Value) { SetSelectionBounds(Value, FSelTop, FSelWidth, FSelHeight); }
  int GetSelectionTop() const { return FSelTop; }
  void SetSelectionTop(int Value) { SetSelectionBounds(FSelLeft, Value, FSelWidth, FSelHeight); }
  int GetSelectionWidth() const { return FSelWidth; }
  void SetSelectionWidth(int Value) { SetSelectionBounds(FSelLeft, FSelTop, Value, FSelHeight); }
  int GetSelectionHeight() const { return FSelHeight; }
  void SetSelectionHeight(int Value) { SetSelectionBounds(FSelLeft, FSelTop, FSelWidth, Value); }
  void SetSelectionBounds(int ALeft, int ATop, int AWidth, int AHeight);
  RECT GetSelectionRect() const { return RECT{FSelLeft, FSelTop, FSelLeft + FSelWidth, FSelTop + FSelHeight}; }
  TColor GetSelectionColor1() const { return FSelectionColor1; }
  void SetSelectionColor1(TColor Value);
  TColor GetSelectionColor2() const { return FSelectionColor2; }
  void SetSelectionColor2(TColor Value);

  // ---- picture box forwarding
  TColor GetPicBoxColor() const { return FPicBox->GetColor(); }
  void SetPicBoxColor(TColor Value) { FPicBox->SetColor(Value); }
  TCursor GetPicBoxCursor() const { return FPicBox->GetCursor(); }
  void SetPicBoxCursor(TCursor Value) { FPicBox->SetCursor(Value); }
  TCursor GetPicBoxDragCursor() const { return FPicBox->GetDragCursor(); }
  void SetPicBoxDragCursor(TCursor Value) { FPicBox->SetDragCursor(Value); }
  TDragMode GetPicBoxDragMode() const { return FPicBox->GetDragMode(); }
  void SetPicBoxDragMode(TDragMode Value) { FPicBox->SetDragMode(Value); }
  const std::string& GetPicBoxHint() const { return FPicBox->GetHint(); }
  void SetPicBoxHint(const std::string& Value) { FPicBox->SetHint(Value); }
  bool GetPicBoxParentColor() const { return FPicBox->GetParentColor(); }
  void SetPicBoxParentColor(bool Value) { FPicBox->SetParentColor(Value); }
  bool GetPicBoxParentShowHint() const { return FPicBox->GetParentShowHint(); }
  void SetPicBoxParentShowHint(bool Value) { FPicBox->SetParentShowHint(Value); }
  TPopupMenu* GetPicBoxPopupMenu() const { return FPicBox->GetPopupMenu(); }
  void SetPicBoxPopupMenu(TPopupMenu* Value) { FPicBox->SetPopupMenu(Value); }
  bool GetPicBoxShowHint() const { return FPicBox->GetShowHint(); }
  void SetPicBoxShowHint(bool Value) { FPicBox->SetShowHint(Value); }
  intptr_t GetPicBoxTag() const { return FPicBox->GetTag(); }
  void SetPicBoxTag(intptr_t Value) { FPicBox->SetTag(Value); }
  TNotifyEvent& PicBoxOnClick() { return FPicBox->OnClick; }
  TNotifyEvent& PicBoxOnDblClick() { return FPicBox->OnDblClick; }
  TDragDropEvent& PicBoxOnDragDrop() { return FPicBox->OnDragDrop; }
  TDragOverEvent& PicBoxOnDragOver() { return FPicBox->OnDragOver; }
  TEndDragEvent& PicBoxOnEndDrag() { return FPicBox->OnEndDrag; }
  TStartDragEvent& PicBoxOnStartDrag() { return FPicBox->OnStartDrag; }
  TMouseEvent& PicBoxOnMouseDown() { return FPicBox->UserMouseDown; }
  TMouseMoveEvent& PicBoxOnMouseMove() { return FPicBox->UserMouseMove; }
  TMouseEvent& PicBoxOnMouseUp() { return FPicBox->UserMouseUp; }
  TNotifyEvent& PicBoxOnPaint() { return FPicBox->UserPaint; }

  // ---- events
  TPGINewAutoSizeEvent OnNewAutoSize;
  TNotifyEvent OnPaint;
  TNotifyEvent OnPainting;
  TNotifyEvent OnPixelGraphicChange;
  TNotifyEvent OnPixelGraphicProgressStart;
  TPGProgressEvent OnPixelGraphicProgress;
  TNotifyEvent OnPixelGraphicProgressEnd;
  TNotifyEvent OnSelectionChange;
  TNotifyEvent OnSelectionMade;
  TNotifyEvent OnZoomFactorChange;
  TPGSetCursorEvent OnSetCursor;
  TPGSetCursorEvent PicBoxOnSetCursor;

  // ---- framework
  void Invalidate() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  HPALETTE GetPalette() override;
  void WndProc(TMessage& Message) override;
  void UpdateScrollBars();
  void UpdateScrollRanges();
  // Runs the source-change handling (the source image's change event calls it).
  void PixelGraphicChanged();

protected:
  virtual void Paint();
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void PaintWindow(HDC DC) override;
  void AlignControls(TControl* AControl, RECT& Rect) override;
  void ChangeScale(int M, int D) override;
  // Bits per pixel of the screen; a test may stand in another display.
  virtual int DisplayBitsPerPixel();

private:
  friend class TPGImageScrollBar;
  friend class THorzPGImageScrollBar;
  friend class TVertPGImageScrollBar;
  enum TDragState {
    dsNone, dsMoveImage, dsMoveSelection, dsCreateSelection, dsTopLeft, dsTopMiddle, dsTopRight,
    dsMiddleLeft, dsMiddleRight, dsBottomLeft, dsBottomMiddle, dsBottomRight
  };

  // layout (PGImage.cpp)
  void Arrange(bool Force);
  void SetRefreshing(bool& Field, bool Value);
  void SetAutoSizeLimit(int& Field, int Value);
  // The dither settings matter to a display copy only while dithering is on.
  template <class T>
  void SetDitherSetting(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    if (FDither) PixelGraphicChanged();
  }
  void HookPixelGraphicEvents(TPixelGraphic* Image, bool Change);
  void RequestPaletteRealize();
  RECT PicBoxRect() const;
  int64_t ImageToBoxX(int64_t X) const;
  int64_t ImageToBoxY(int64_t Y) const;
  int BoxToImageX(int X) const;
  int BoxToImageY(int Y) const;
  void HandleSize(TMessage& Message);
  void HandleScroll(TMessage& Message);

  // display copy and painting (PGImagePaint.cpp)
  bool RebuildPaintPixelGraphic();
  void StartBuild(int D, bool Resample, const RECT& Region);
  void StopPaintThread();
  void FreePaintPixelGraphic();
  void TakePaintPixelGraphic(std::unique_ptr<TPixelGraphic> Image, unsigned Build);
  void HandlePaintGraphic(TMessage& Message);
  void HandleProgress(TMessage& Message);
  RECT WantedRegion() const;
  void PaintPicture(HDC DC, TPixelGraphic* Shown);
  void DrawTile(HDC DC, const RECT& Clip, int64_t L, int64_t T, bool MirrorH, bool MirrorV, TPixelGraphic* Shown,
                const RECT& Part, SIZE Full);
  void DrawProgressClocks(TCanvas* Canvas);

  // selection, mouse and cursor (PGImageMouse.cpp)
  void PicBoxMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void PicBoxMouseMove(TShiftState Shift, int X, int Y);
  void PicBoxMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void PicBoxPaint();
  void EndDrag(bool Notify);
  void DragSelectionTo(int X, int Y);
  RECT SelectionBoxRect() const;
  RECT HandleSquare(int Index, const RECT& S) const;
  int HandleAt(POINT P) const;
  bool CanMoveImage();
  void InvalidateFrameStrips(const RECT& S);
  void BuildSelectionBrushes();
  void FreeSelectionBrushes();
  void DrawSelectionFrame(TCanvas* Canvas);
  void SelectionTimerTick();
  void AutoScrollTimerTick();
  void HandleSetCursor(TMessage& Message);

  // images and threads
  std::unique_ptr<TPGImageLoad> FLoad;  // a load BeginLoadFromFile started
  void DropPixelGraphic();
  bool HasProgressHandlers() const;  // such a view reads on its own thread
  std::unique_ptr<TPixelGraphic> FPixelGraphic;
  std::unique_ptr<TPixelGraphic> FPaintPixelGraphic;
  SIZE FPaintBuiltFor{0, 0};   // picture box (or image) size the copy was built for
  RECT FPaintRegion{0, 0, 0, 0};  // part of that size the copy covers
  bool FPaintResampled = false;
  SIZE FTargetFor{0, 0};        // the same for the copy being built (or shown when none is)
  RECT FTargetRegion{0, 0, 0, 0};
  bool FTargetResampled = false;
  bool FPaintStale = true;
  bool FBuildPending = false;   // a build runs or its result is on the way
  bool FBuildFailed = false;    // the last build could not be made: show the source
  unsigned FBuildNumber = 0;
  std::unique_ptr<TCreatePaintPGThread> FPaintThread;
  int FProgressStep = 1;
  int FProgressPercent = 0;

  TPicBox* FPicBox = nullptr;
  std::unique_ptr<THorzPGImageScrollBar> FHorzScrollBar;
  std::unique_ptr<TVertPGImageScrollBar> FVertScrollBar;
  std::unique_ptr<TControlCanvas> FCanvas;
  int FImageWidth = 0, FImageHeight = 0;
  double FScale = 1.0;
  bool FArranging = false;
  bool FUpdatingScrollBars = false;
  // Scroll bar changes made inside a layout pass draw nothing at once: the frame is invalidated
  // once when the outermost pass ends, so a load or a resize paints the bars a single time.
  int FBarBatch = 0;
  bool FBarsDirty = false;
  struct TBarBatch {
    explicit TBarBatch(TPGImage* Image);
    ~TBarBatch();
    TPGImage* Image;
  };
  bool BarRedraw();  // whether a bar change may draw now
  std::string FFileName;

  // properties
  TActionMode FActionMode = amMoveImage;
  bool FAllow24BitStretch = false;
  bool FAutoScroll = true;
  bool FAutoSize = false;
  int FAutoSizeMaxWidth = 2147483647, FAutoSizeMaxHeight = 2147483647;
  int FAutoSizeMinWidth = 0, FAutoSizeMinHeight = 0;
  TRGB FBackGroundColor = 0;
  TBorderStyle FBorderStyle = bsSingle;
  bool FCenter = false;
  bool FDither = true;
  uint8_t FDitherErrorLimit = 32;
  bool FDitherErrorLimitAuto = true;
  bool FDitherErrorLimitSoft = true;
  bool FFlipHorizontal = false, FFlipVertical = false;
  bool FKeepOldPaintPixelGraphic = false;
  TPalette8BitSys24BitGraphic FPalette8BitSys24BitGraphic = pOptimized252Sys16;
  TPalette8BitSys8BitGraphic FPalette8BitSys8BitGraphic = pOptimized252Sys16;
  TColor FPicBoxFrameColor = clBtnShadow;
  bool FProgress5Clocks = true;
  TColor FProgressClockBkColor = clBtnFace;
  TColor FProgressClockLineColor = clBtnShadow;
  bool FProgressClockVisible = true;
  bool FRGBWeighting = true;
  TPGWarningAction FReadWarningAction = pgwaOKCancelBox;
  bool FRearrangeAlways = false;
  bool FReduceOnLoad = false;
  TPGWarningAction FSaveColorResWarningAction = pgwaOKCancelBox;
  bool FShowHourGlass = true;
  TStretch FStretch = sNeverKAR;
  TStretchMode FStretchMode = smFast;
  TTiling FTiling = tNone;
  bool FUseThread = true;
  double FZoomFactor = 1.0;

  // selection
  bool FSelection = false;
  int FSelLeft = 0, FSelTop = 0, FSelWidth = 1, FSelHeight = 1;
  TColor FSelectionColor1 = clWhite, FSelectionColor2 = clRed;
  std::unique_ptr<TTimer> FSelectionTimer;
  std::unique_ptr<TTimer> FAutoScrollTimer;
  int FAntsPhase = 0;
  HBRUSH FSelectionBrushes[8] = {};
  HBITMAP FSelectionBitmaps[8] = {};
  TDragState FDragState = dsNone;
  POINT FDragStart{0, 0};
  struct { int x, y; } FGrabOffset{0, 0}, FAnchor{0, 0};
};

// Copies of an image with its columns, its rows, or both in reverse order (same size, bit count
// and palette; an empty image gives an empty copy).
std::unique_ptr<TPixelGraphic> MirrorHorizontalCopy(TPixelGraphic* Image);
std::unique_ptr<TPixelGraphic> MirrorVerticalCopy(TPixelGraphic* Image);
std::unique_ptr<TPixelGraphic> MirrorBothCopy(TPixelGraphic* Image);
