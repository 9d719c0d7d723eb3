// TPGImage: construction, properties, layout of the picture box, scroll bars, loading and saving.
#include "imaging/PGImage.h"

#include <algorithm>
#include <cmath>

#include "framework/SysUtils.h"
#include "framework/FormsVisual.h"

namespace {

int ScrollBarWidth() { return GetSystemMetrics(SM_CXVSCROLL); }
int ScrollBarHeight() { return GetSystemMetrics(SM_CYHSCROLL); }

// Halves round away from zero, so a scaled edge of 2.5 pixels becomes 3 instead of being cut to 2.
int64_t RoundToInt64(double V) { return static_cast<int64_t>(std::llround(V)); }

}  // namespace

// ---- picture box --------------------------------------------------------------------------------

TPicBox::TPicBox(TComponent* AOwner) : TPaintBox(AOwner) {}

// The view's own handler runs before the user's on a press and after it on a release (see
// MouseUp), so the user's handlers are bracketed by the view's. EventsAllowed holds back the
// user's handler alone; the view's runs regardless.
void TPicBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (InternalMouseDown) InternalMouseDown(this, Button, Shift, X, Y);
  if (UserMouseDown && EventsAllowed()) UserMouseDown(this, Button, Shift, X, Y);
}

void TPicBox::MouseMove(TShiftState Shift, int X, int Y) {
  if (InternalMouseMove) InternalMouseMove(this, Shift, X, Y);
  if (UserMouseMove && EventsAllowed()) UserMouseMove(this, Shift, X, Y);
}

// Reverse order of MouseDown: the user's handler still sees whatever state the view's own handler
// changes when the button goes up.
void TPicBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (UserMouseUp && EventsAllowed()) UserMouseUp(this, Button, Shift, X, Y);
  if (InternalMouseUp) InternalMouseUp(this, Button, Shift, X, Y);
}

// Font and brush colour are set before either handler, so painting starts from the box's own
// settings. The user's handler comes second and draws over the picture.
void TPicBox::Paint() {
  GetCanvas()->SetFont(GetFont());
  GetCanvas()->GetBrush()->SetColor(FColor);
  if (InternalPaint) InternalPaint(this);
  if (UserPaint && EventsAllowed()) UserPaint(this);
}

// ---- scroll bar objects -------------------------------------------------------------------------

TPGImage::TBarBatch::TBarBatch(TPGImage* AImage) : Image(AImage) { ++Image->FBarBatch; }

// Passes nest: PixelGraphicChanged holds a batch while Arrange and UpdateScrollBars open their
// own. Each end lowers the count, and the one that brings it to 0 redraws the frame, provided
// BarRedraw noted a change. The flag is cleared even without a window, as there is then no frame
// to draw.
TPGImage::TBarBatch::~TBarBatch() {
  if (--Image->FBarBatch > 0 || !Image->FBarsDirty) return;
  Image->FBarsDirty = false;
  if (Image->HandleAllocated()) RedrawWindow(Image->GetHandle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// The answer is meant as the redraw argument of the Windows scroll calls. Inside a batch, asking
// has a side effect: it books a frame redraw for the end of the batch. Call it when a bar is
// really being changed, not as a plain query.
bool TPGImage::BarRedraw() {
  if (FBarBatch == 0) return true;
  FBarsDirty = true;
  return false;
}

void TPGImageScrollBar::SetIncrement(int Value) { FIncrement = std::clamp(Value, 1, 32767); }

void TPGImageScrollBar::SetPosition(int Value) {
  // During loading the range may not be known yet, so clamping would lose the stored position. It
  // is kept raw; UpdateBarOf passes it through here again later, and once loading is over it is
  // clamped.
  if (FOwner->GetComponentState().Contains(csLoading)) {
    FPosition = Value;
    return;
  }
  Value = std::clamp(Value, 0, FMaxPosition);
  if (Value != FPosition) {
    // The content moves against the position: going from 10 to 30 scrolls by 10 - 30 = -20, that
    // is 20 pixels left or up. FPosition is stored before the scroll, so code that reads the
    // position meanwhile, as AlignControls does, gets the new one.
    const int old = FPosition;
    FPosition = Value;
    ScrollContent(old - Value);
  }
  // Checked even when FPosition did not change, because the window's bar can stand elsewhere, for
  // instance after a new range or on a new window. The comparison spares a set, and with it a
  // redraw, when both agree.
  if (FOwner->HandleAllocated() && GetWindowPosition() != FPosition) SetWindowPosition(FPosition);
}

void TPGImageScrollBar::SetRange(int Value) {
  // The field is written directly: SetAutoScroll(false) would set both ranges to 0. With auto
  // scroll left on, the next UpdateScrollRanges would overwrite the caller's range. FRangeSet
  // tells ChangeScale that this range was given explicitly.
  FOwner->FAutoScroll = false;
  FRangeSet = true;
  SetCalcRange(Value);
}

// A negative range counts as 0. Both bars are updated, not just this one, since a bar that comes
// or goes changes the room the other has.
void TPGImageScrollBar::SetCalcRange(int Value) {
  FRange = std::max(0, Value);
  FOwner->UpdateScrollBars();
}

void TPGImageScrollBar::SetVisible(bool Value) {
  if (FVisible == Value) return;
  // A hidden bar gets a maximum position of 0 in UpdateBarOf, so hiding it also scrolls the
  // content back to the start.
  FVisible = Value;
  FOwner->UpdateScrollBars();
}

namespace {
// Whether Wnd's bar already stands as Want would set it (shown, the system's clamping of page and
// position applied): each set redraws the window's frame, tens of ms with both bars under Wine,
// and a layout sets them again and again to what they are.
bool BarStandsAs(HWND Wnd, int Bar, const SCROLLINFO& Want) {
  if (!(GetWindowLongPtrA(Wnd, GWL_STYLE) & (Bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL))) return false;
  SCROLLINFO now{sizeof now, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(Wnd, Bar, &now)) return false;
  // The sums are done in 64 bits because nMax - nMin + 1 can exceed an int at the ends of the
  // range.
  const int64_t span = int64_t(Want.nMax) - Want.nMin + 1;
  const UINT page = UINT(std::min<int64_t>(Want.nPage, std::max<int64_t>(span, 0)));
  // nMax is inclusive. With a range of 1000 and a page of 300, nMax is 999 and the last position
  // is 999 - 299 = 700, the same as FMaxPosition in UpdateBarOf. A page of 0 leaves nMax itself as
  // the last position.
  const int last = int(std::max<int64_t>(Want.nMin, int64_t(Want.nMax) - std::max<int64_t>(int64_t(page) - 1, 0)));
  const int pos = std::clamp(Want.nPos, Want.nMin, last);
  return now.nMin == Want.nMin && now.nMax == Want.nMax && now.nPage == page && now.nPos == pos;
}
}  // namespace

void TPGImageScrollBar::UpdateBarOf(int Bar, int OtherBarSize, int Extent, bool OtherBarShown) {
  const int border = FOwner->BorderWidth();
  // The page is worked out from the control's outer size, not its client area, which still
  // reflects the bars shown before this update. With an extent of 640, a border of 2 and another
  // bar of 17, the page is 640 - 4 - 17 = 619; a range of 1000 then gives a maximum position of
  // 381.
  const int page = std::max(0, Extent - 2 * border - (OtherBarShown ? OtherBarSize : 0));
  FMaxPosition = FVisible ? std::max(0, FRange - page) : 0;
  FShown = FMaxPosition > 0;
  if (FOwner->HandleAllocated()) {
    const HWND wnd = FOwner->GetHandle();
    if (FShown) {
      SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(FRange - 1, 0), UINT(page),
                    std::min(FPosition, FMaxPosition), 0};
      // The comparison comes first so that an unchanged bar neither calls SetScrollInfo nor marks
      // the batch dirty through BarRedraw.
      if (!BarStandsAs(wnd, Bar, si)) SetScrollInfo(wnd, Bar, &si, FOwner->BarRedraw());
    } else if (GetWindowLongPtrA(wnd, GWL_STYLE) & (Bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) {
      // Nothing left to scroll: the bar goes, and its room goes back to the picture (a bar kept
      // disabled would go on taking it, and a fit would get the smaller area).
      SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
      SetScrollInfo(wnd, Bar, &si, FOwner->BarRedraw());
      ShowScrollBar(wnd, Bar, FALSE);
    }
  }
  // Run for its clamping: if the position was 381 and the new maximum is 100, the content moves
  // back by 281 pixels and the window's bar follows.
  SetPosition(FPosition);
}

// Works out a target position and leaves the limits to SetPosition: from position 5, a line up
// with increment 8 gives -3, which becomes 0. Codes not listed, such as the end of scrolling,
// return without touching the message.
void TPGImageScrollBar::HandleScrollMessage(TMessage& Message) {
  int pos = FPosition;
  // The message carries 16 bits of the thumb position; the bar itself has all 32.
  auto thumb = [&] {
    const int low = HIWORD(Message.WParam);
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    // The 32-bit track position is used only if its low word agrees with the message. For a thumb
    // at 70000 the message carries 70000 - 65536 = 4464, which matches, so 70000 is returned. On a
    // mismatch or a failed query the 16-bit value has to do.
    if (FOwner->HandleAllocated() && GetScrollInfo(FOwner->GetHandle(), BarKind(), &si) &&
        (si.nTrackPos & 0xFFFF) == low)
      return si.nTrackPos;
    return low;
  };
  switch (LOWORD(Message.WParam)) {
    case SB_LINEUP: pos -= FIncrement; break;
    case SB_LINEDOWN: pos += FIncrement; break;
    case SB_PAGEUP: pos -= PageSize(); break;
    case SB_PAGEDOWN: pos += PageSize(); break;
    case SB_THUMBTRACK:
      // Without tracking, the content stays put during the drag and moves once, when
      // SB_THUMBPOSITION reports the release.
      if (!FTracking) return;
      pos = thumb();
      break;
    case SB_THUMBPOSITION: pos = thumb(); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = FMaxPosition; break;
    default: return;
  }
  SetPosition(pos);
  Message.Result = 0;
}

int THorzPGImageScrollBar::PageSize() { return FOwner->GetClientWidth(); }
int THorzPGImageScrollBar::GetWindowPosition() { return GetScrollPos(FOwner->GetHandle(), SB_HORZ); }
void THorzPGImageScrollBar::SetWindowPosition(int Pos) { SetScrollPos(FOwner->GetHandle(), SB_HORZ, Pos, FOwner->BarRedraw()); }
void THorzPGImageScrollBar::ScrollContent(int Delta) { FOwner->ScrollBy(Delta, 0); }
// The other bar is the vertical one, and what it takes from this bar's page is its width. The
// vertical bar passes the horizontal bar's height for the same reason.
void THorzPGImageScrollBar::UpdateBar(bool OtherBarShown) {
  UpdateBarOf(SB_HORZ, ScrollBarWidth(), FOwner->GetWidth(), OtherBarShown);
}

int TVertPGImageScrollBar::PageSize() { return FOwner->GetClientHeight(); }
int TVertPGImageScrollBar::GetWindowPosition() { return GetScrollPos(FOwner->GetHandle(), SB_VERT); }
void TVertPGImageScrollBar::SetWindowPosition(int Pos) { SetScrollPos(FOwner->GetHandle(), SB_VERT, Pos, FOwner->BarRedraw()); }
void TVertPGImageScrollBar::ScrollContent(int Delta) { FOwner->ScrollBy(0, Delta); }
void TVertPGImageScrollBar::UpdateBar(bool OtherBarShown) {
  UpdateBarOf(SB_VERT, ScrollBarHeight(), FOwner->GetHeight(), OtherBarShown);
}

// ---- construction -------------------------------------------------------------------------------

// ---- loads on a worker thread ----

TPGImageLoad::TPGImageLoad(const std::string& FileName, TRGB BackGroundColor, bool Start)
    : TThread(true), FFileName(FileName), FBackGroundColor(BackGroundColor), FImage(std::make_unique<TPixelGraphic>()) {
  FImage->SetReadWarningAction(pgwaRaise);
  FImage->SetBackGroundColor(BackGroundColor);
  // This is how Terminate reaches a read under way: the reader is told to abort at its next
  // progress call, so stopping takes as long as the gap between two calls.
  FImage->OnProgress = [this](TObject*, int, int, bool& Abort) { Abort = GetTerminated(); };
  // An unstarted load keeps FRunning and FRead false, so EndLoad reads the file itself. A name
  // without a file part, such as one ending in a path separator, is treated the same way.
  if (!Start || ExtractFileName(FileName).empty()) return;
  try {
    Resume();
    // Set only after Resume succeeded. If the thread cannot be started the exception is swallowed,
    // and the load behaves like one that was never started.
    FRunning = true;
  } catch (const Exception&) {
  }
}

// The wait must happen in this body: the members, among them the image the worker writes into, are
// destroyed right after it.
TPGImageLoad::~TPGImageLoad() {
  if (!FRunning) return;
  Terminate();
  WaitFor();
}

void TPGImageLoad::Execute() {
  try {
    FImage->LoadFromFileIndex(FFileName, 0);
    // FRead and FImage are written here without a lock; EndLoad looks at them only after WaitFor.
    // An aborted read may return normally, so the terminated flag is checked before the image
    // counts as read.
    FRead = !GetTerminated();
  } catch (...) {
    // No exception may leave the worker. The partial image is dropped and FRead stays false, which
    // sends EndLoad to read the file again, where the error can surface.
    FImage.reset();
  }
}

TPGImage::TPGImage(TComponent* AOwner)
    : TWinControl(AOwner),
      FHorzScrollBar(std::make_unique<THorzPGImageScrollBar>(this)),
      FVertScrollBar(std::make_unique<TVertPGImageScrollBar>(this)),
      FCanvas(std::make_unique<TControlCanvas>()) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  // The fields are set directly because SetBounds would use FPicBox, which does not exist yet.
  FWidth = FHeight = 100;
  FCanvas->SetControl(this);
  FPicBox = new TPicBox(this);
  FPicBox->SetBounds(0, 0, 0, 0);
  FPicBox->InternalMouseDown = [this](TObject*, TMouseButton B, TShiftState S, int X, int Y) {
    PicBoxMouseDown(B, S, X, Y);
  };
  FPicBox->InternalMouseMove = [this](TObject*, TShiftState S, int X, int Y) { PicBoxMouseMove(S, X, Y); };
  FPicBox->InternalMouseUp = [this](TObject*, TMouseButton B, TShiftState S, int X, int Y) {
    PicBoxMouseUp(B, S, X, Y);
  };
  FPicBox->InternalPaint = [this](TObject*) { PicBoxPaint(); };
  FPicBox->SetParent(this);
  // A finished thread to stop and wait for, so every later stop has one to act on.
  FPaintThread = std::make_unique<TCreatePaintPGThread>(false, true);
  FPaintThread->AfterConstruction();
}

TPGImage::~TPGImage() {
  Destroying();
  // Both workers are stopped before any image is freed, as a build reads the source image through
  // a pointer it does not own.
  FLoad.reset();
  StopPaintThread();
  FPaintThread.reset();
  FSelectionTimer.reset();
  FAutoScrollTimer.reset();
  FreeSelectionBrushes();
  FCanvas->FreeHandle();
  // The handlers capture this view. They are cleared so that the picture box, which is not deleted
  // here, can no longer call into a view being taken apart.
  FPicBox->InternalMouseDown = nullptr;
  FPicBox->InternalMouseMove = nullptr;
  FPicBox->InternalMouseUp = nullptr;
  FPicBox->InternalPaint = nullptr;
  FPixelGraphic.reset();
  FPaintPixelGraphic.reset();
}

// Must agree with CreateParams: the client edge of the 3-D look counts 2 pixels a side, the plain
// border 1. The layout subtracts twice this value per axis, so a mismatch would shift when the
// bars appear.
int TPGImage::BorderWidth() const {
  if (FBorderStyle == bsNone) return 0;
  return NewStyleControls && GetCtl3D() ? 2 : 1;
}

void TPGImage::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  if (FBorderStyle == bsSingle) {
    if (NewStyleControls && GetCtl3D()) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
  Params.WindowClass.style |= CS_HREDRAW | CS_VREDRAW;
}

void TPGImage::CreateWnd() {
  TWinControl::CreateWnd();
  // UpdateBarOf skips the Windows calls while there is no handle, so ranges and positions set
  // earlier reach the window's bars here.
  UpdateScrollBars();
}

void TPGImage::DestroyWnd() {
  // A build under way reports to this window, which is going: stop it, and build anew for
  // the next window (border style, 3-D look, new parent).
  if (FBuildPending) {
    StopPaintThread();
    FPaintStale = true;
  }
  TWinControl::DestroyWnd();
}

void TPGImage::PaintWindow(HDC DC) {
  FCanvas->PaintOn(DC, [this] { Paint(); });
}

void TPGImage::Invalidate() {
  TWinControl::Invalidate();
  // Walks a copy of the list, so a change to FControls during an Invalidate does not upset the
  // loop. Transparent controls show the view beneath them and must be redrawn along with it.
  for (TControl* c : std::vector<TControl*>(FControls))
    if (IsTransparentPGControl(c)) c->Invalidate();
}

HPALETTE TPGImage::GetPalette() {
  TPixelGraphic* shown = FPaintPixelGraphic ? FPaintPixelGraphic.get() : FPixelGraphic.get();
  if (!shown) return nullptr;
  const TPaletteIdent id = shown->GetPaletteIdent();
  if (id == pBlackWhite || id == pSysGray4 || id == pSys16) return nullptr;
  return shown->GetPalette();
}

// Both positions go to 0 first, so the base class scales the children at their unscrolled places.
// Ranges are scaled only without auto scroll, which derives them from the picture box; 800 at
// 120/96 becomes 1000. While loading, only a range set explicitly is scaled. A zero D is passed on
// without any of this.
void TPGImage::ChangeScale(int M, int D) {
  if (M != D && D != 0) {
    FHorzScrollBar->SetPosition(0);
    FVertScrollBar->SetPosition(0);
    if (!FAutoScroll) {
      const bool loading = GetComponentState().Contains(csLoading);
      for (TPGImageScrollBar* bar : {static_cast<TPGImageScrollBar*>(FHorzScrollBar.get()),
                                     static_cast<TPGImageScrollBar*>(FVertScrollBar.get())})
        if (bar->GetRangeSet() || !loading) bar->SetCalcRange(MulDiv(bar->GetRange(), M, D));
    }
  }
  TWinControl::ChangeScale(M, D);
}

// ---- properties ---------------------------------------------------------------------------------

void TPGImage::SetRefreshing(bool& Field, bool Value) {
  if (Field == Value) return;
  Field = Value;
  PixelGraphicChanged();
}

void TPGImage::SetAutoSizeLimit(int& Field, int Value) {
  if (Field == Value) return;
  Field = Value;
  if (FAutoSize) PixelGraphicChanged();
}

// There is no test for an unchanged value, so setting it again runs the whole sizing once more.
void TPGImage::SetAutoSize(bool Value) {
  FAutoSize = Value;
  PixelGraphicChanged();
}

void TPGImage::SetActionMode(TActionMode Value) {
  if (FActionMode == Value) return;
  FActionMode = Value;
  Invalidate();
}

void TPGImage::SetAutoScroll(bool Value) {
  if (FAutoScroll == Value) return;
  FAutoScroll = Value;
  // UpdateScrollRanges does nothing while auto scroll is off, so switching off must zero the
  // ranges here. That brings the maximum positions to 0, scrolls the picture back and removes the
  // bars.
  if (Value) {
    UpdateScrollRanges();
  } else {
    FHorzScrollBar->SetCalcRange(0);
    FVertScrollBar->SetCalcRange(0);
  }
}

void TPGImage::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border is chosen in CreateParams when the window is created, so a change needs a new
  // window.
  RecreateWnd();
}

void TPGImage::SetCenter(bool Value) {
  if (FCenter == Value) return;
  FCenter = Value;
  // Forced, because centring can move a picture whose size stays the same; unforced, Arrange keeps
  // a picture of the right size where it is.
  Arrange(true);
}

void TPGImage::SetStretch(TStretch Value) {
  if (FStretch == Value) return;
  FStretch = Value;
  Arrange(true);
}

void TPGImage::SetZoomFactor(double Value) {
  if (FZoomFactor == Value) return;
  // Stored as given. Arrange uses it only under sZoomKAR, takes 0 or less as 1.0 and caps values
  // that would make the box too large.
  FZoomFactor = Value;
  Arrange(true);
}

void TPGImage::SetStretchMode(TStretchMode Value) {
  if (FStretchMode == Value) return;
  FStretchMode = Value;
  PixelGraphicChanged();
}

void TPGImage::SetDitherErrorLimit(uint8_t Value) { SetDitherSetting(FDitherErrorLimit, Value); }
void TPGImage::SetDitherErrorLimitAuto(bool Value) { SetDitherSetting(FDitherErrorLimitAuto, Value); }
void TPGImage::SetDitherErrorLimitSoft(bool Value) { SetDitherSetting(FDitherErrorLimitSoft, Value); }

void TPGImage::SetPalette8BitSys8BitGraphic(TPalette8BitSys8BitGraphic Value) {
  if (FPalette8BitSys8BitGraphic == Value) return;
  FPalette8BitSys8BitGraphic = Value;
  PixelGraphicChanged();
}

void TPGImage::SetPalette8BitSys24BitGraphic(TPalette8BitSys24BitGraphic Value) {
  if (FPalette8BitSys24BitGraphic == Value) return;
  FPalette8BitSys24BitGraphic = Value;
  PixelGraphicChanged();
}

// Tiling, like the mirroring below, leaves the box's layout and the display copy as they are, so a
// repaint is enough.
void TPGImage::SetTiling(TTiling Value) {
  if (FTiling == Value) return;
  FTiling = Value;
  Invalidate();
}

void TPGImage::SetFlipHorizontal(bool Value) {
  if (FFlipHorizontal == Value) return;
  FFlipHorizontal = Value;
  Invalidate();
}

void TPGImage::SetFlipVertical(bool Value) {
  if (FFlipVertical == Value) return;
  FFlipVertical = Value;
  Invalidate();
}

void TPGImage::SetUseThread(bool Value) {
  if (FUseThread == Value) return;
  // The running build is stopped before the mode changes, and the copy is marked stale so that the
  // next one is made in the new mode.
  StopPaintThread();
  FPaintStale = true;
  FUseThread = Value;
  Invalidate();
}

// The load clears FFileName first and sets it only on success, so after a failure the same name
// can be assigned again and is not taken for unchanged.
void TPGImage::SetFileName(const std::string& Value) {
  if (FFileName == Value) return;
  FFileName = Value;
  LoadFromFile(Value);
}

// ---- source image -------------------------------------------------------------------------------

TPixelGraphic* TPGImage::GetPixelGraphic() {
  // The caller may change the image in place: no build may read it meanwhile. A build that was
  // running is begun again at the next paint, so the view never waits for a build that ended.
  const bool wasBuilding = FBuildPending;
  StopPaintThread();
  if (wasBuilding) {
    FPaintStale = true;
    Invalidate();
  }
  return FPixelGraphic.get();
}

void TPGImage::SetPixelGraphic(TPixelGraphic* Value) {
  StopPaintThread();
  // Assigning the image already held must not free it; only the refresh below runs. For a
  // different one, the build has been stopped before the old image goes.
  if (Value != FPixelGraphic.get()) {
    FPixelGraphic.reset();
    FreePaintPixelGraphic();
    FPixelGraphic.reset(Value);
    if (Value) HookPixelGraphicEvents(Value, true);
  }
  PixelGraphicChanged();
}

// The events are looked up when they fire, so handlers the user assigns later work too. Change is
// false while a file is being read: the image is not yet FPixelGraphic, and a change event would
// lay out the view around nothing.
void TPGImage::HookPixelGraphicEvents(TPixelGraphic* Image, bool Change) {
  Image->OnProgressStart = [this](TObject* Sender) {
    if (OnPixelGraphicProgressStart) OnPixelGraphicProgressStart(Sender);
  };
  Image->OnProgress = [this](TObject* Sender, int Step, int Max, bool& Abort) {
    if (OnPixelGraphicProgress) OnPixelGraphicProgress(Sender, Step, Max, Abort);
  };
  Image->OnProgressEnd = [this](TObject* Sender) {
    if (OnPixelGraphicProgressEnd) OnPixelGraphicProgressEnd(Sender);
  };
  if (Change) Image->OnChange = [this](TObject*) { PixelGraphicChanged(); };
}

// The one route for a new or altered source: it stops the build, takes over the image size, works
// out the auto size, lays out the view and re-applies the selection. The user's change event comes
// last and sees the finished state.
void TPGImage::PixelGraphicChanged() {
  TBarBatch bars(this);
  StopPaintThread();
  FImageWidth = FPixelGraphic ? FPixelGraphic->GetWidth() : 0;
  FImageHeight = FPixelGraphic ? FPixelGraphic->GetHeight() : 0;
  const int border = BorderWidth();
  int64_t w = int64_t(FImageWidth) + 2 * border, h = int64_t(FImageHeight) + 2 * border;
  bool hbar = false, vbar = false;
  // A second pass is needed because a bar on one axis can force one on the other. Take an image of
  // 240x300, limits of 250x210, bars of 17 and no border: the height overflows, the vertical bar
  // makes the width 257, and only the second pass finds that this exceeds 250. The flags keep a
  // bar from being added twice.
  for (int pass = 0; pass < 2; ++pass) {
    if (FAutoSizeMaxWidth < w && !hbar) {
      h += ScrollBarHeight();
      hbar = true;
    }
    if (FAutoSizeMaxHeight < h && !vbar) {
      w += ScrollBarWidth();
      vbar = true;
    }
  }
  // The minimum is applied last and wins over a smaller maximum: with a maximum of 200 and a
  // minimum of 300 the result is 300.
  w = std::max<int64_t>(std::min<int64_t>(w, FAutoSizeMaxWidth), FAutoSizeMinWidth);
  h = std::max<int64_t>(std::min<int64_t>(h, FAutoSizeMaxHeight), FAutoSizeMinHeight);
  // Reported even when FAutoSize is off, so a handler can learn the size the view would take.
  if (OnNewAutoSize && EventsAllowed()) OnNewAutoSize(this, int(w), int(h));
  FPaintStale = true;
  FBuildFailed = false;
  // SetBounds returns at once for unchanged bounds and would skip the layout, so that case calls
  // Arrange directly. Otherwise SetBounds arranges by itself.
  if (!FAutoSize || (FWidth == w && FHeight == h)) Arrange(false);
  else SetBounds(FLeft, FTop, int(w), int(h));
  SetSelectionBounds(FSelLeft, FSelTop, FSelWidth, FSelHeight);
  if (OnPixelGraphicChange && EventsAllowed()) OnPixelGraphicChange(this);
}

// ---- loading and saving -------------------------------------------------------------------------

void TPGImage::LoadFromFileIndex(const std::string& FileName, int Index) {
  // Cleared up front, so a load that fails leaves no name behind.
  FFileName.clear();
  const TCursor oldCursor = Screen->GetCursor();
  if (FShowHourGlass) Screen->SetCursor(crHourGlass);
  std::unique_ptr<TPixelGraphic> image;
  try {
    // The old image is moved aside, not freed: a build may still be reading it until
    // DropPixelGraphic has stopped that build, and its pixel memory is offered to the new image
    // below.
    std::unique_ptr<TPixelGraphic> old = std::move(FPixelGraphic);
    DropPixelGraphic();  // no build reads the picture that goes
    if (!ExtractFileName(FileName).empty()) {
      image = std::make_unique<TPixelGraphic>();
      // Stepping through photographs of one size refills one picture's memory; the rest goes first.
      if (old) image->ReusePixelsOf(*old);
      old.reset();
      image->SetReadWarningAction(FReadWarningAction);
      image->SetBackGroundColor(FBackGroundColor);
      HookPixelGraphicEvents(image.get(), false);
      image->LoadFromFileIndex(FileName, Index);
      HookPixelGraphicEvents(image.get(), true);
      FPixelGraphic = std::move(image);
    }
    FFileName = FileName;
  } catch (...) {
    Screen->SetCursor(oldCursor);
    image.reset();
    // The old picture is gone by now, so the view is laid out empty before the exception goes on
    // to the caller.
    PixelGraphicChanged();
    throw;
  }
  Screen->SetCursor(oldCursor);
  PixelGraphicChanged();
}

void TPGImage::BeginLoadFromFile(const std::string& FileName) {
  // Stops an earlier load and waits for it before the new one starts, so the two reads never
  // overlap.
  FLoad.reset();
  BeginLoadFromFile(std::make_unique<TPGImageLoad>(FileName, FBackGroundColor, !HasProgressHandlers()));
}

void TPGImage::BeginLoadFromFile(std::unique_ptr<TPGImageLoad> Load) {
  FLoad = std::move(Load);
}

void TPGImage::EndLoad() {
  // Taken out of FLoad first, so an event handler or an exception further down finds no half-used
  // load in the view.
  std::unique_ptr<TPGImageLoad> load = std::move(FLoad);
  if (!load) return;
  if (load->FRunning) {
    load->WaitFor();
    // Keeps the load's destructor from terminating and waiting a second time.
    load->FRunning = false;
  }
  // Progress handlers run on the thread that reads; the background fills what a file leaves.
  const bool own = load->FRead && load->FBackGroundColor == FBackGroundColor && !HasProgressHandlers();
  if (!own) return LoadFromFile(load->GetFileName());
  FFileName.clear();
  DropPixelGraphic();
  std::unique_ptr<TPixelGraphic> image = std::move(load->FImage);
  image->SetReadWarningAction(FReadWarningAction);
  // More than a convenience: the image's OnProgress still captures the load, which is freed when
  // this method returns. Hooking replaces it before the image is handed over.
  HookPixelGraphicEvents(image.get(), true);
  FPixelGraphic = std::move(image);
  FFileName = load->GetFileName();
  PixelGraphicChanged();
}

bool TPGImage::HasProgressHandlers() const {
  return OnPixelGraphicProgressStart || OnPixelGraphicProgress || OnPixelGraphicProgressEnd;
}

void TPGImage::DropPixelGraphic() {
  // The build must stop first, since it reads the image freed on the next line.
  StopPaintThread();
  FPixelGraphic.reset();
  FreePaintPixelGraphic();
}

void TPGImage::SaveToFile(const std::string& FileName) {
  if (!FPixelGraphic) throw EPGEmpty(GetPGMessage1(pgmIsEmpty, "PixelGraphic"));
  TPixelGraphic* image = GetPixelGraphic();  // no build reads it while the writer does
  image->SetSaveColorResWarningAction(FSaveColorResWarningAction);
  image->SaveToFile(FileName);
  FFileName = FileName;
}

// ---- layout -------------------------------------------------------------------------------------

RECT TPGImage::PicBoxRect() const { return FPicBox->GetBoundsRect(); }

// Scales by the ratio of box to image, truncating: with an image 400 wide in a box of 1000, column
// 100 lands at 250. Without an image the answer is 0.
int64_t TPGImage::ImageToBoxX(int64_t X) const {
  return FImageWidth <= 0 ? 0 : X * FPicBox->GetWidth() / FImageWidth;
}

int64_t TPGImage::ImageToBoxY(int64_t Y) const {
  return FImageHeight <= 0 ? 0 : Y * FPicBox->GetHeight() / FImageHeight;
}

// The inverse of ImageToBoxX, also truncating: in that example box pixels 250 and 251 both give
// column 100. The product needs 64 bits, as the box may be up to PGMaxPictureExtent wide. Points
// outside the box are not clamped.
int TPGImage::BoxToImageX(int X) const {
  const int bw = FPicBox->GetWidth();
  return bw <= 0 ? 0 : int(int64_t(X) * FImageWidth / bw);
}

int TPGImage::BoxToImageY(int Y) const {
  const int bh = FPicBox->GetHeight();
  return bh <= 0 ? 0 : int(int64_t(Y) * FImageHeight / bh);
}

void TPGImage::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // Emptied first, so the steps the resize sets off do not measure a box of the old size and bring
  // up bars for it. Arrange then gives the box its real bounds.
  FPicBox->SetBounds(0, 0, 0, 0);
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  Arrange(true);
}

// Works in three stages: picture size w x h and scale s from the stretch rule, then offset and
// expected bars when centred, then the move of the box if anything differs. A scale of -1 marks a
// fill with unequal factors. With no image or no room the size stays the image's own and the scale
// 1.
void TPGImage::Arrange(bool Force) {
  TBarBatch bars(this);
  const int border = BorderWidth();
  const int64_t W = FWidth - 2 * border, H = FHeight - 2 * border;
  const int64_t iw = FImageWidth, ih = FImageHeight;
  const int64_t cxV = ScrollBarWidth(), cyH = ScrollBarHeight();
  int64_t w = iw, h = ih;
  double s = 1.0;
  if (iw > 0 && ih > 0 && W > 0 && H > 0) {
    const double A = double(W) / double(H), I = double(iw) / double(ih);
    // Whole picture inside the view, proportions kept. A picture relatively narrower than the view
    // is bound by height: 300x300 in 800x400 becomes 400x400 with a scale of 1.33.
    auto fit = [&] {
      if (I <= A) {
        h = H;
        w = RoundToInt64(double(H) * I);
        s = double(h) / double(ih);
      } else {
        w = W;
        h = RoundToInt64(double(W) / I);
        s = double(w) / double(iw);
      }
    };
    // Fills the view along the other edge and lets the picture overflow, with room kept for the
    // one bar this needs. 300x300 in 800x400 with bars of 17 becomes 783x783 and scrolls
    // vertically. If the plain fit already leaves no more than a bar's width free on both axes, it
    // is kept.
    auto longerEdgeFit = [&] {
      fit();
      if (w >= W - cxV && h >= H - cyH) return;
      if (A <= I) {
        h = H - cyH;
        w = RoundToInt64(double(h) * I);
        s = double(h) / double(ih);
      } else {
        w = W - cxV;
        h = RoundToInt64(double(w) / I);
        s = double(w) / double(iw);
      }
    };
    // True when at most one bar is needed at natural size. In a view of 800x400 with bars of 17,
    // an image of 780x2000 passes, since 783 columns remain beside the vertical bar; one 790 wide
    // does not, as that bar would bring on the horizontal one.
    const bool fitsWithBar = (W >= iw || H - cyH >= ih) && (W - cxV >= iw || H >= ih);
    switch (FStretch) {
      case sNeverKAR: break;
      case sAlways: w = W; h = H; s = -1.0; break;
      case sAlwaysKAR: fit(); break;
      case sShrink:
        if (W < iw) { w = W; s = -1.0; }
        if (H < ih) { h = H; s = -1.0; }
        break;
      case sShrinkKAR:
        if (!(W >= iw && H >= ih)) fit();
        break;
      case sEnlarge: {
        // The room on each axis less the bar the other axis needs. An image of 300x900 in 800x400
        // keeps its height and is widened to 783, not 800, so no horizontal bar appears.
        const int64_t c = H - (W < iw ? cyH : 0), d = W - (H < ih ? cxV : 0);
        if (iw < d) { w = d; s = -1.0; }
        if (ih < c) { h = c; s = -1.0; }
        break;
      }
      case sEnlargeKAR:
        if (iw < W && ih < H) fit();
        break;
      case sAlwaysLongerEdgeKAR: longerEdgeFit(); break;
      case sShrinkLongerEdgeKAR:
        if (!fitsWithBar) longerEdgeFit();
        break;
      case sEnlargeShrinkLongerEdgeKAR:
        if (iw < W && ih < H) fit();
        else if (!fitsWithBar) longerEdgeFit();
        break;
      case sEnlargeLongerEdgeKAR:
        if (iw < W || ih < H) longerEdgeFit();
        break;
      case sZoomKAR: {
        s = FZoomFactor > 0 ? FZoomFactor : 1.0;
        // However far one zooms in, the picture box stays within 32-bit coordinates.
        s = std::min(s, double(PGMaxPictureExtent) / double(std::max(iw, ih)));
        w = RoundToInt64(double(iw) * s);
        h = RoundToInt64(double(ih) * s);
        break;
      }
    }
  }
  // Covers what the rules leave open: a view smaller than a bar gives a negative edge, and an
  // extreme aspect ratio can give one far beyond the limit.
  w = std::clamp<int64_t>(w, 0, PGMaxPictureExtent);
  h = std::clamp<int64_t>(h, 0, PGMaxPictureExtent);
  if (s != FScale) {
    FScale = s;
    // The handler already reads the new scale, but the picture box has not been moved yet.
    if (OnZoomFactorChange && EventsAllowed()) OnZoomFactorChange(this);
  }

  int64_t left = 0, top = 0;
  bool hbar = false, vbar = false;
  if (FCenter) {
    int64_t c = H, d = W;
    // Foresees which bars will appear, in two passes as in PixelGraphicChanged, since the free
    // area depends on them. A picture larger than the free area gets offset 0 and is centred by
    // scrolling instead.
    for (int pass = 0; pass < 2; ++pass) {
      if (d < w && !hbar) { c -= cyH; hbar = true; }
      if (c < h && !vbar) { d -= cxV; vbar = true; }
    }
    if (h < c) top = (c - h) / 2;
    if (w < d) left = (d - w) / 2;
  }
  const int wantH = FCenter && hbar ? int((w - GetClientWidth()) / 2) : 0;
  const int wantV = FCenter && vbar ? int((h - GetClientHeight()) / 2) : 0;
  const int hp = FHorzScrollBar->GetPosition(), vp = FVertScrollBar->GetPosition();
  const bool sameSize = FPicBox->GetWidth() == w && FPicBox->GetHeight() == h;
  // The box's coordinates include the scroll offset; adding the position undoes it, so a box at
  // -120 scrolled by 120 counts as being at 0.
  const bool samePlace = FPicBox->GetLeft() + hp == left && FPicBox->GetTop() + vp == top && hp == wantH &&
                         vp == wantV;
  // Nothing to move, only to repaint. In an unforced pass this keeps the user's scroll position
  // when a picture of the same size replaces another.
  if (sameSize && ((!FRearrangeAlways && !Force) || samePlace)) {
    RequestPaletteRealize();
    Invalidate();
    return;
  }
  FArranging = true;
  try {
    // The bounds below are in unscrolled coordinates, so the scroll offset must be 0 when they are
    // set.
    FHorzScrollBar->SetPosition(0);
    FVertScrollBar->SetPosition(0);
    FPicBox->SetBounds(int(left), int(top), int(w), int(h));
    if (FCenter) {
      // Must follow the box's new bounds: SetPosition clamps to the maximum that results from
      // them, and the client size is read anew because bars may have come or gone.
      if (hbar) FHorzScrollBar->SetPosition(int((w - GetClientWidth()) / 2));
      if (vbar) FVertScrollBar->SetPosition(int((h - GetClientHeight()) / 2));
    }
  } catch (...) {
    FArranging = false;
    throw;
  }
  FArranging = false;
  RequestPaletteRealize();
  Invalidate();
}

void TPGImage::AlignControls(TControl* AControl, RECT& Rect) {
  const int hp = FHorzScrollBar->GetPosition(), vp = FVertScrollBar->GetPosition();
  // Children are aligned in the whole scrollable area, not in the rectangle passed in. At position
  // 100 with a range of 1000 and a client width of 600, it runs from -100 to 900.
  RECT r{-hp, -vp, -hp + std::max(FHorzScrollBar->GetRange(), GetClientWidth()),
         -vp + std::max(FVertScrollBar->GetRange(), GetClientHeight())};
  TWinControl::AlignControls(AControl, r);
  UpdateScrollRanges();
}

void TPGImage::UpdateScrollRanges() {
  if (!FAutoScroll || !FHorzScrollBar) return;
  FHorzScrollBar->SetCalcRange(FPicBox->GetWidth());
  FVertScrollBar->SetCalcRange(FPicBox->GetHeight());
}

void TPGImage::UpdateScrollBars() {
  // Setting a bar can resize the client area, and the resulting WM_SIZE leads back here through
  // HandleSize. The flag ends that recursion and is cleared on an exception too, or the bars would
  // never be updated again.
  if (FUpdatingScrollBars || !FHorzScrollBar) return;
  TBarBatch bars(this);
  FUpdatingScrollBars = true;
  try {
    bool hbar = false, vbar = false;
    if (FAutoScroll) {
      const int border = BorderWidth();
      int64_t W = FWidth - 2 * border, H = FHeight - 2 * border;
      for (int pass = 0; pass < 2; ++pass) {
        if (W < FPicBox->GetWidth() && !hbar) { hbar = true; H -= ScrollBarHeight(); }
        if (H < FPicBox->GetHeight() && !vbar) { W -= ScrollBarWidth(); vbar = true; }
      }
    }
    // Each bar is told about the other one, which takes room from its page.
    FHorzScrollBar->UpdateBar(vbar);
    FVertScrollBar->UpdateBar(hbar);
  } catch (...) {
    FUpdatingScrollBars = false;
    throw;
  }
  FUpdatingScrollBars = false;
}

void TPGImage::RequestPaletteRealize() {
  TCustomForm* form = GetParentForm();
  if (!form || !form->HandleAllocated() || !IsWindowVisible(form->GetHandle())) return;
  if (!HandleAllocated() || !IsWindowVisible(FHandle)) return;
  HWND wnd = form->GetHandle();
  // A form in the foreground is asked to realize its palette as the active window, otherwise it is
  // treated as a background one. Hidden windows were sorted out above.
  SendMessageA(wnd, GetForegroundWindow() == wnd ? WM_QUERYNEWPALETTE : WM_PALETTECHANGED, 0, 0);
}

// ---- messages -----------------------------------------------------------------------------------

void TPGImage::HandleSize(TMessage& Message) {
  TBarBatch bars(this);
  DefaultHandler(Message);
  // Comes first because the bars are computed from FWidth and FHeight, which must hold the new
  // size by then.
  UpdateBounds();
  Realign();
  UpdateScrollBars();
  UpdateScrollRanges();
  // OnResize sees the bars of the new size.
  if (!GetComponentState().Contains(csLoading)) Resize();
}

void TPGImage::HandleScroll(TMessage& Message) {
  // A non-zero LParam names a scroll bar control; the view's own window bars send 0. Such messages
  // belong to the base class.
  if (Message.LParam != 0) return TWinControl::WndProc(Message);
  if (Message.Msg == WM_HSCROLL) FHorzScrollBar->HandleScrollMessage(Message);
  else FVertScrollBar->HandleScrollMessage(Message);
}

// Cases that return are dealt with completely here; those that break do their part and then go on
// to the base class as well.
void TPGImage::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case PGM_PAINTGRAPHIC: return HandlePaintGraphic(Message);
    case PGM_PAINTPROGRESS: return HandleProgress(Message);
    case WM_SETCURSOR: return HandleSetCursor(Message);
    // Claims the background as erased, so nothing is filled before painting and the picture does
    // not flicker. Painting therefore has to cover the whole client area.
    case WM_ERASEBKGND: Message.Result = 1; return;
    case WM_SIZE: return HandleSize(Message);
    case WM_HSCROLL:
    case WM_VSCROLL: return HandleScroll(Message);
    case WM_DISPLAYCHANGE:
      // The colour depth may have changed, and the display copy was made for the old one.
      FPaintStale = true;
      Invalidate();
      break;
    case WM_NCHITTEST: return DefaultHandler(Message);
    case WM_CAPTURECHANGED:
      // Another window took the mouse: the button-up of a drag will never come here.
      if (Message.LParam && HWND(Message.LParam) != FHandle) EndDrag(true);
      break;
    case CM_CTL3DCHANGED:
      if (NewStyleControls && FBorderStyle == bsSingle) RecreateWnd();
      break;
    default: break;
  }
  TWinControl::WndProc(Message);
}
