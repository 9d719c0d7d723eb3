// TPGImage painting: whether a display copy is needed, its build on TCreatePaintPGThread, the
// hand-over by posted message, tiles and mirroring, and the progress clocks.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "imaging/PGImage.h"

namespace {

struct Rect64 {
  int64_t L, T, W, H;
};

bool SameSize(SIZE A, SIZE B) { return A.cx == B.cx && A.cy == B.cy; }

bool Contains(const RECT& Outer, const RECT& Inner) {
  return Inner.left >= Outer.left && Inner.top >= Outer.top && Inner.right <= Outer.right &&
         Inner.bottom <= Outer.bottom;
}

// Rounds up, as in CeilDiv(7, 3) = 3. It holds for A >= 0 and B > 0, which is what CoverAxis
// passes; a negative A could come out one too high.
int64_t CeilDiv(int64_t A, int64_t B) { return (A + B - 1) / B; }

// Source columns (or rows) sFirst .. sLast - 1 that cover destination cells lFirst .. lLast - 1 of
// a run of d cells showing s source cells, and the destination cells those columns occupy.
struct AxisPart {
  int64_t sFirst, sLast, dFirst, dLast;
};

// Both ends round outwards, so whole source cells are taken and the cells they fill can reach past
// the ones asked for. With s = 3, d = 10 and cell 4 alone (lFirst 4, lLast 5), the source range is
// 1 .. 2 and its place is 3 .. 7: column 1 is drawn over cells 3 to 6. Placing it at 4 .. 5
// instead would squeeze the column and shift the picture with each clip. s and d must be above
// zero.
AxisPart CoverAxis(int64_t lFirst, int64_t lLast, int64_t s, int64_t d) {
  AxisPart p;
  p.sFirst = std::clamp<int64_t>(lFirst * s / d, 0, s);
  p.sLast = std::clamp<int64_t>(CeilDiv(lLast * s, d), 0, s);
  p.dFirst = p.sFirst * d / s;
  p.dLast = CeilDiv(p.sLast * d, s);
  return p;
}

// Draws Image stretched into Dest (which may lie far outside 32-bit GDI comfort at high zoom),
// mirrored when asked. Only the source pixels that meet Clip are handed to GDI, with their place
// worked out in 64 bits.
void StretchClipped(HDC DC, TPixelGraphic* Image, const Rect64& Dest, const RECT& Clip, bool MirrorH,
                    bool MirrorV) {
  // These tests also keep zero out of the divisions in CoverAxis.
  if (!Image || Image->GetEmpty() || Dest.W <= 0 || Dest.H <= 0) return;
  const int64_t vx0 = std::max<int64_t>(Dest.L, Clip.left), vx1 = std::min<int64_t>(Dest.L + Dest.W, Clip.right);
  const int64_t vy0 = std::max<int64_t>(Dest.T, Clip.top), vy1 = std::min<int64_t>(Dest.T + Dest.H, Clip.bottom);
  if (vx0 >= vx1 || vy0 >= vy1) return;
  const int64_t iw = Image->GetWidth(), ih = Image->GetHeight();
  // Visible cells in the picture's own (unmirrored) orientation.
  const int64_t lx0 = MirrorH ? Dest.L + Dest.W - vx1 : vx0 - Dest.L;
  // Mirroring turns the visible range round inside Dest. With Dest.L = 0, Dest.W = 100 and the
  // cells 0 .. 30 visible, a mirrored picture shows its own cells 70 .. 100 there.
  const int64_t lx1 = MirrorH ? Dest.L + Dest.W - vx0 : vx1 - Dest.L;
  const int64_t ly0 = MirrorV ? Dest.T + Dest.H - vy1 : vy0 - Dest.T;
  const int64_t ly1 = MirrorV ? Dest.T + Dest.H - vy0 : vy1 - Dest.T;
  const AxisPart px = CoverAxis(lx0, lx1, iw, Dest.W), py = CoverAxis(ly0, ly1, ih, Dest.H);
  if (px.sFirst >= px.sLast || py.sFirst >= py.sLast) return;
  int64_t x, w, y, h;
  // GDI mirrors when the width is negative, and x then names the rightmost cell. For the picture's
  // cells 70 .. 100 in a Dest 100 wide at 0, x = 100 - 70 - 1 = 29 and w = -30, so the cells 29
  // down to 0 are filled.
  if (MirrorH) {  // reversed rectangle: from the right edge leftwards
    x = Dest.L + Dest.W - px.dFirst - 1;
    w = -(px.dLast - px.dFirst);
  } else {
    x = Dest.L + px.dFirst;
    w = px.dLast - px.dFirst;
  }
  if (MirrorV) {
    y = Dest.T + Dest.H - py.dFirst - 1;
    h = -(py.dLast - py.dFirst);
  } else {
    y = Dest.T + py.dFirst;
    h = py.dLast - py.dFirst;
  }
  HPALETTE palette = Image->GetPalette();
  HPALETTE oldPalette = nullptr;
  // The palette goes in as a background palette (TRUE), so painting does not claim the system
  // palette from the active window. It must be realized before the bits are drawn, and the old one
  // is selected again at the end.
  if (palette) {
    oldPalette = SelectPalette(DC, palette, TRUE);
    RealizePalette(DC);
  }
  // This mode drops surplus rows and columns without blending them. Smoothing is done earlier,
  // when the display copy is resampled.
  SetStretchBltMode(DC, COLORONCOLOR);
  // Rows of the bottom-up DIB are counted from its bottom.
  StretchDIBits(DC, int(x), int(y), int(w), int(h), int(px.sFirst), int(ih - py.sLast), int(px.sLast - px.sFirst),
                int(py.sLast - py.sFirst), Image->GetScanLines(), Image->GetBitmapInfo(), DIB_RGB_COLORS, SRCCOPY);
  if (palette) SelectPalette(DC, oldPalette, TRUE);
}

// A copy of Image with its columns (Horizontal) and/or rows (Vertical) in reverse order.
std::unique_ptr<TPixelGraphic> MirroredCopy(TPixelGraphic* Image, bool Horizontal, bool Vertical) {
  auto copy = std::make_unique<TPixelGraphic>();
  copy->Assign(Image);
  if (copy->GetEmpty()) return copy;
  if (Horizontal) copy->MirrorHorizontal();
  if (Vertical) copy->MirrorVertical();
  return copy;
}

}  // namespace

std::unique_ptr<TPixelGraphic> MirrorHorizontalCopy(TPixelGraphic* Image) { return MirroredCopy(Image, true, false); }
std::unique_ptr<TPixelGraphic> MirrorVerticalCopy(TPixelGraphic* Image) { return MirroredCopy(Image, false, true); }
std::unique_ptr<TPixelGraphic> MirrorBothCopy(TPixelGraphic* Image) { return MirroredCopy(Image, true, true); }

// ---- the builder --------------------------------------------------------------------------------

TCreatePaintPGThread::TCreatePaintPGThread(bool CreateSuspended, bool Skip)
    : TThread(CreateSuspended), FSkip(Skip) {}

// The wait has to happen here, while the fields Build uses still exist. A suspended thread is not
// waited for, because it would never run to its end.
TCreatePaintPGThread::~TCreatePaintPGThread() {
  if (!GetSuspended() && !GetFinished()) {
    Terminate();
    WaitFor();
  }
}

// With FSkip set, StartBuild calls Build itself on its own thread; building here as well would run
// the same job twice.
void TCreatePaintPGThread::Execute() {
  if (!FSkip) Build();
}

// Posts a step when the percentage has changed and the clock has entered another 50 ms slot since
// the last post: after a post at tick 149 (slot 2), tick 150 (slot 3) may post again. This keeps
// the message queue short, but it means that 100 may never be posted. Max is 0 for a picture of
// one row and counts as done. Abort is how a Terminate from StopPaintThread reaches a long step
// from inside.
void TCreatePaintPGThread::ProgressCallback(TObject*, int Step, int Max, bool& Abort) {
  const int percent = Max == 0 ? 100 : int(int64_t(Step) * 100 / Max);
  if (PostMessages) {
    const DWORD tick = GetTickCount();
    if (percent != FLastPercent && tick / 50 != FLastTick / 50) {
      PostMessageA(TargetWindow, PGM_PAINTPROGRESS, WPARAM(FStep), LPARAM(percent));
      FLastPercent = percent;
      FLastTick = tick;
    }
  }
  Abort = Terminated();
}

// Looks up the nearest target colour once for each palette entry and then translates pixels
// through the table, which is far cheaper than a colour search per pixel. Both images must hold
// one byte per pixel. Indexes past the source's palette go to entry 0. An abort leaves the rows
// half done, and Build then drops the copy because the thread is terminated.
void TCreatePaintPGThread::RemapByPalette(TPixelGraphic* From, TPixelGraphic* To) {
  const bool cache = To->GetUseColorCache();
  To->SetUseColorCache(false);
  uint8_t table[256] = {};
  for (int i = 0; i < std::min(From->GetPaletteCount(), 256); ++i)
    table[i] = uint8_t(To->NearestPaletteIndex(From->GetPaletteEntry(i)));
  To->SetUseColorCache(cache);
  const int w = std::min(From->GetWidth(), To->GetWidth()), h = std::min(From->GetHeight(), To->GetHeight());
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = From->GetScanLine(y);
    uint8_t* dst = To->GetScanLine(y);
    for (int x = 0; x < w; ++x) dst[x] = table[src[x]];
    bool abort = false;
    ProgressCallback(To, y, h - 1, abort);
    if (abort) break;
  }
}

// Runs up to three steps: resample into OwnedIntermediate, choose a palette, fill the copy. FStep
// counts them for the clocks, and Terminated is asked before each one. The copy is moved into a
// local first, so each way out that does not hand it over frees it.
void TCreatePaintPGThread::Build() {
  FLastPercent = 0;
  FLastTick = GetTickCount();
  FStep = 1;
  std::unique_ptr<TPixelGraphic> copy = std::move(PaintPixelGraphic);
  try {
    if (Source && copy) {
      if (!Terminated() && ResampleFirst && OwnedIntermediate) {
        OwnedIntermediate->StretchFrom(DestX, DestY, Source, 0, 0, Source->GetWidth(), Source->GetHeight(),
                                       DestWidth, DestHeight);
        ++FStep;
      }
      if (!Terminated() && Quantize) {
        QuantizeColors(copy.get(), Intermediate(), 252, true);
        ++FStep;
      }
      if (!Terminated()) {
        TPixelGraphic* from = Intermediate();
        // An 8-bit image of the copy's size needs just its indexes translated. A picture already
        // resampled is copied as it is, since stretching would apply the offset and the scaling a
        // second time. In the other cases StretchFrom does the scaling.
        if (Quantize && !ResampleFirst && from->GetBitsPerPixel() == 8 && from->GetWidth() == copy->GetWidth() &&
            from->GetHeight() == copy->GetHeight())
          RemapByPalette(from, copy.get());
        else if (ResampleFirst)
          copy->CopyFrom(from);
        else
          copy->StretchFrom(DestX, DestY, from, 0, 0, from->GetWidth(), from->GetHeight(), DestWidth, DestHeight);
        ++FStep;
      }
    } else {
      copy.reset();
    }
  } catch (...) {
    copy.reset();  // reported as a failed build below
  }
  OwnedIntermediate.reset();
  if (copy) {
    copy->OnProgress = nullptr;  // the thread goes before the copy does
  } else {
    FFailed = true;
  }
  // A stopped build reports nothing: StopPaintThread has already cleared FBuildPending, and the
  // copy is freed on return.
  if (Terminated()) return;
  if (PostMessages) {
    // FResult must own the copy before the message is posted, because the window may handle it at
    // once. After a failure the pointer is null, and that message is still sent so that the view
    // stops waiting.
    FResult = std::move(copy);
    PostMessageA(TargetWindow, PGM_PAINTGRAPHIC, WPARAM(BuildNumber), LPARAM(FResult.get()));
  } else if (OnHandOver) {
    OnHandOver(std::move(copy));
  }
}

// Expected is compared and never used as an owner, so a pointer that does not match leaves the
// result with the thread. A second call for the same copy finds FResult empty and gets null.
std::unique_ptr<TPixelGraphic> TCreatePaintPGThread::TakeResult(TPixelGraphic* Expected) {
  if (FResult.get() != Expected) return nullptr;
  return std::move(FResult);
}

// ---- the view's side ----------------------------------------------------------------------------

int TPGImage::DisplayBitsPerPixel() {
  HDC dc = GetDC(nullptr);
  // Planar modes spread a pixel over several planes, so both figures count: 1 bit on 4 planes is a
  // 4-bit display.
  const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  return bits;
}

// Must run before FPixelGraphic is replaced or freed, because the builder reads it through a plain
// pointer. Clearing FBuildPending makes the handlers ignore messages still in the queue. The
// thread object stays, with a result nobody fetched, until StartBuild or the view's end frees it.
void TPGImage::StopPaintThread() {
  FBuildPending = false;
  if (!FPaintThread) return;
  FPaintThread->Terminate();
  if (!FPaintThread->GetSuspended()) FPaintThread->WaitFor();
}

// When old copies are kept, the copy is just marked stale and goes on being shown until its
// successor arrives.
void TPGImage::FreePaintPixelGraphic() {
  if (FKeepOldPaintPixelGraphic && FUseThread) {
    FPaintStale = true;
    return;
  }
  FPaintPixelGraphic.reset();
}

RECT TPGImage::WantedRegion() const {
  const RECT box = PicBoxRect();
  const int64_t bw = box.right - box.left, bh = box.bottom - box.top;
  const int64_t cw = std::max(FWidth - 2 * BorderWidth(), 1), ch = std::max(FHeight - 2 * BorderWidth(), 1);
  // The visible part and a quarter of the view around it, so short scrolls need no new copy.
  const int64_t x0 = std::clamp<int64_t>(-int64_t(box.left) - cw / 4, 0, bw);
  // box.top is negative by the distance scrolled. With ch = 400, box.top = -300 and bh = 2000, the
  // rows 200 .. 800 are wanted: 300 .. 700 in view and 100 more on either side.
  const int64_t y0 = std::clamp<int64_t>(-int64_t(box.top) - ch / 4, 0, bh);
  const int64_t x1 = std::clamp<int64_t>(-int64_t(box.left) + cw + cw / 4, 0, bw);
  const int64_t y1 = std::clamp<int64_t>(-int64_t(box.top) + ch + ch / 4, 0, bh);
  // With the picture out of reach of the view, one pixel is asked for, as a bitmap cannot be built
  // with no size.
  if (x0 >= x1 || y0 >= y1) return RECT{0, 0, LONG(std::min<int64_t>(bw, 1)), LONG(std::min<int64_t>(bh, 1))};
  return RECT{LONG(x0), LONG(y0), LONG(x1), LONG(y1)};
}

// False tells Paint to draw the image itself. True tells it to use FPaintPixelGraphic, which may
// still be null while a build runs; Paint then shows the frame and the clocks.
bool TPGImage::RebuildPaintPixelGraphic() {
  TPixelGraphic* src = FPixelGraphic.get();
  if (!src || src->GetEmpty()) {
    if (FPaintPixelGraphic || FBuildPending) {
      StopPaintThread();
      FPaintPixelGraphic.reset();
    }
    return false;
  }
  const int D = DisplayBitsPerPixel(), B = src->GetBitsPerPixel();
  const SIZE box{FPicBox->GetWidth(), FPicBox->GetHeight()};
  const SIZE image{src->GetWidth(), src->GetHeight()};
  // A copy that replaces the image on arrival keeps the image's size: a resampled one would
  // shrink the image again at every layout below 100 %.
  const bool resample = FStretchMode != smFast && !FReduceOnLoad && box.cx > 0 && box.cy > 0 && !SameSize(box, image);
  const SIZE target = resample ? box : image;
  const RECT region = resample ? WantedRegion() : RECT{0, 0, image.cx, image.cy};
  // What is visible of the picture box now, in its own pixels.
  const RECT pic = PicBoxRect(), client = GetClientRect();
  RECT visible{std::max<LONG>(0, client.left - pic.left), std::max<LONG>(0, client.top - pic.top),
               std::min<LONG>(box.cx, client.right - pic.left), std::min<LONG>(box.cy, client.bottom - pic.top)};
  // A copy that is not resampled holds the whole image, so the part test below must succeed for it
  // however the view is scrolled.
  if (!resample || visible.left >= visible.right || visible.top >= visible.bottom) visible = region;

  bool regionOnly = false;
  // The FTarget fields describe the build started last, even if it is still running, so a build
  // already on its way to the right size and part is not started again by each paint.
  if (FPaintPixelGraphic || FBuildPending) {
    if (!SameSize(FTargetFor, target) || FTargetResampled != resample) {
      FPaintStale = true;
    } else if (!Contains(FTargetRegion, visible)) {
      FPaintStale = true;
      regionOnly = true;  // same picture, other part: the shown copy stays until the new one comes
    }
  }

  // A 24-bit image needs a copy on an 8-bit display but not on a 32-bit one, unless it is
  // resampled. The block below decides for palette images on palette displays, where it depends on
  // whose palette is wanted. Under FReduceOnLoad the palette alone asks for a copy just while
  // FPaintStale is set, as the reduced copy has by then become FPixelGraphic.
  bool needed = (B > D && D <= 8) || resample;
  if (B <= 8 && D <= 8) {
    const TPaletteIdent p8 = FPalette8BitSys8BitGraphic, ident = src->GetPaletteIdent();
    if (D == 4) {
      if (ident != pSys16 && (!FReduceOnLoad || FPaintStale)) needed = true;
    } else if (!needed) {
      needed = !(p8 == pSource || p8 == ident) && (!FReduceOnLoad || FPaintStale);
    }
  }
  if (!needed || (FPaintStale && !regionOnly && !(FKeepOldPaintPixelGraphic && FUseThread))) {
    if (FPaintPixelGraphic || FBuildPending) StopPaintThread();
    if (!needed || !(FKeepOldPaintPixelGraphic && FUseThread)) FPaintPixelGraphic.reset();
  }
  if (!needed) return false;
  if (!FPaintStale && (FPaintPixelGraphic || FBuildPending)) return true;
  // A failed build is not tried again until something marks the copy stale; otherwise each paint
  // would run into the same failure.
  if (!FPaintStale && FBuildFailed) return false;
  StartBuild(D, resample, region);
  // Without a thread the result is known here. With one, this covers failures while setting up,
  // and later ones arrive through HandlePaintGraphic.
  return !FBuildFailed;
}

void TPGImage::StartBuild(int D, bool Resample, const RECT& Region) {
  StopPaintThread();
  FProgressStep = 1;
  FProgressPercent = 0;
  FPaintThread.reset();
  FBuildFailed = false;
  TPixelGraphic* src = FPixelGraphic.get();
  const SIZE part{Region.right - Region.left, Region.bottom - Region.top};
  // If the wanted size cannot be had, the bitmap becomes 1 x 1 and the build goes on. An exception
  // from that second attempt leaves the lambda and ends in the catch at the bottom.
  auto sized = [](TPixelGraphic* g, SIZE s, TPGBitCount bits) {
    try {
      g->SetSize(s.cx, s.cy, bits);
    } catch (const std::bad_alloc&) {
      g->SetSize(1, 1, bits);
    } catch (const EPixelGraphic&) {
      g->SetSize(1, 1, bits);
    }
  };
  try {
    // A real builder starts suspended, so that its fields are complete before Resume. Without
    // threads the object is made with Skip, so its own thread does nothing and Build is called
    // directly.
    auto t = std::make_unique<TCreatePaintPGThread>(FUseThread, !FUseThread);
    TCreatePaintPGThread* raw = t.get();
    if (!FUseThread) {
      t->AfterConstruction();
      t->OnHandOver = [this](std::unique_ptr<TPixelGraphic> Image) {
        const unsigned build = FBuildNumber;
        FBuildPending = false;
        if (!Image) {
          FBuildFailed = true;
          return;
        }
        TakePaintPixelGraphic(std::move(Image), build);
      };
    }
    auto progress = [raw](TObject* Sender, int Step, int Max, bool& Abort) {
      raw->ProgressCallback(Sender, Step, Max, Abort);
    };
    t->PostMessages = FUseThread;
    // The handle is fetched here so that the builder needs no access to the control.
    t->TargetWindow = GetHandle();
    t->Source = src;
    t->BuildNumber = ++FBuildNumber;
    if (Resample) {
      // The offset moves the wanted part to the copy's corner: for a Region.left of 300, column
      // 300 of the full-size picture lands in column 0. DestWidth and DestHeight remain those of
      // the whole picture box, which keeps the scale right.
      t->DestX = -Region.left;
      t->DestY = -Region.top;
      t->DestWidth = FPicBox->GetWidth();
      t->DestHeight = FPicBox->GetHeight();
    } else {
      t->DestWidth = src->GetWidth();
      t->DestHeight = src->GetHeight();
    }
    const TPaletteIdent p8 = FPalette8BitSys8BitGraphic, p24 = FPalette8BitSys24BitGraphic;
    // Resampling happens in 24 bits here, so blended colours exist before the palette is chosen
    // from them. The intermediate makes interBits 24, so the palette choice below reads p24 and
    // sets Quantize, even for an 8-bit source.
    if (FAllow24BitStretch && Resample && D == 8 && p24 == pOptimized252Sys16) {
      t->OwnedIntermediate = std::make_unique<TPixelGraphic>();
      sized(t->OwnedIntermediate.get(), part, bc24Bit);
      t->OwnedIntermediate->SetStretchMode(FStretchMode);
      t->OwnedIntermediate->OnProgress = progress;
      t->ResampleFirst = true;
    }
    const int interBits = t->OwnedIntermediate ? 24 : src->GetBitsPerPixel();
    auto copy = std::make_unique<TPixelGraphic>();
    copy->OnProgress = progress;
    const SIZE size = Resample ? part : SIZE{src->GetWidth(), src->GetHeight()};
    if (D <= 7) {
      sized(copy.get(), size, bc4Bit);
      copy->ConvertToPalette(pSys16);
    } else if (D > 8) {
      sized(copy.get(), size, bc24Bit);
    } else {
      sized(copy.get(), size, bc8Bit);
      const TPaletteIdent wanted = interBits == 24 ? p24 : p8;
      if (wanted == pOptimized252Sys16) t->Quantize = true;
      else if (wanted == pSource) copy->AssignPalette(src);
      else copy->ConvertToPalette(wanted);
    }
    copy->SetStretchMode(FStretchMode);
    copy->SetDither(FDither);
    copy->SetDitherErrorLimit(FDitherErrorLimit);
    copy->SetDitherErrorLimitAuto(FDitherErrorLimitAuto);
    copy->SetDitherErrorLimitSoft(FDitherErrorLimitSoft);
    copy->SetRGBWeighting(FRGBWeighting);
    t->PaintPixelGraphic = std::move(copy);
    FTargetFor = Resample ? SIZE{FPicBox->GetWidth(), FPicBox->GetHeight()} : SIZE{src->GetWidth(), src->GetHeight()};
    FTargetRegion = Region;
    FTargetResampled = Resample;
    FPaintStale = false;
    // This has to be set before the build starts. Without a thread OnHandOver clears it inside
    // Build, and setting it afterwards would leave the view waiting for a copy it already has.
    FBuildPending = true;
    FPaintThread = std::move(t);
    if (FUseThread) FPaintThread->Resume();
    else FPaintThread->Build();
  } catch (...) {
    // Nothing to report: the source is shown until the next attempt.
    FBuildPending = false;
    FBuildFailed = true;
    FPaintStale = false;
  }
}

// Under FReduceOnLoad the copy takes the place of the image, which is freed; the builder has
// finished reading it by the time it hands over. Otherwise the FTarget values become those of the
// shown copy, which PaintPicture needs to place it.
void TPGImage::TakePaintPixelGraphic(std::unique_ptr<TPixelGraphic> Image, unsigned Build) {
  if (Build != FBuildNumber) return;
  if (FReduceOnLoad) {
    FPaintPixelGraphic.reset();
    FPixelGraphic = std::move(Image);
    HookPixelGraphicEvents(FPixelGraphic.get(), true);
  } else {
    FPaintPixelGraphic = std::move(Image);
    FPaintBuiltFor = FTargetFor;
    FPaintRegion = FTargetRegion;
    FPaintResampled = FTargetResampled;
  }
  RequestPaletteRealize();
  Invalidate();
}

void TPGImage::HandlePaintGraphic(TMessage& Message) {
  Message.Result = 0;
  const unsigned build = unsigned(Message.WParam);
  // A copy of a build that was stopped or replaced stays with its thread and goes with it.
  if (!FBuildPending || !FPaintThread || FPaintThread->BuildNumber != build) return;
  std::unique_ptr<TPixelGraphic> image = FPaintThread->TakeResult(reinterpret_cast<TPixelGraphic*>(Message.LParam));
  FBuildPending = false;
  // The repaint replaces the clocks with the image itself.
  if (!image) {
    FBuildFailed = true;
    Invalidate();
    return;
  }
  TakePaintPixelGraphic(std::move(image), build);
}

void TPGImage::HandleProgress(TMessage& Message) {
  Message.Result = 0;
  if (!FBuildPending) return;
  FProgressStep = int(Message.WParam);
  FProgressPercent = int(Message.LParam);
  if (!HandleAllocated()) return;
  // Draws straight onto the window, so a progress step does not repaint the picture area. The
  // canvas handle is let go afterwards because this runs outside a paint.
  DrawProgressClocks(FCanvas.get());
  FCanvas->FreeHandle();
}

// ---- painting -----------------------------------------------------------------------------------

void TPGImage::DrawProgressClocks(TCanvas* Canvas) {
  if (!FProgressClockVisible) return;
  const RECT r = PicBoxRect();
  Canvas->GetPen()->SetColor(FProgressClockLineColor);
  Canvas->GetPen()->SetStyle(psSolid);
  Canvas->GetBrush()->SetColor(FProgressClockBkColor);
  Canvas->GetBrush()->SetStyle(bsSolid);
  auto clock = [&](int64_t x, int64_t y) {
    PGDrawProgressClock(Canvas, int(x), int(y), FProgressStep, FProgressPercent);
  };
  const int64_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  if (R - L > 20 && B - T > 20) clock(L + (R - L) / 2 - 7, T + (B - T) / 2 - 7);
  // In a box 101 wide at 0, the clocks start at 5, 43 and 81. Smaller boxes get the middle one
  // alone, or none at 20 or less.
  if (FProgress5Clocks && R - L >= 101 && B - T >= 101) {
    clock(L + 5, T + 5);
    clock(R - 20, T + 5);
    clock(L + 5, B - 20);
    clock(R - 20, B - 20);
  }
}

void TPGImage::DrawTile(HDC DC, const RECT& Clip, int64_t L, int64_t T, bool MirrorH, bool MirrorV,
                        TPixelGraphic* Shown, const RECT& Part, SIZE Full) {
  const int64_t bw = FPicBox->GetWidth(), bh = FPicBox->GetHeight();
  if (bw <= 0 || bh <= 0 || Full.cx <= 0 || Full.cy <= 0) return;
  // The part of the picture Shown holds, placed in this tile.
  int64_t x0 = Part.left * bw / Full.cx, x1 = Part.right * bw / Full.cx;
  int64_t y0 = Part.top * bh / Full.cy, y1 = Part.bottom * bh / Full.cy;
  // The part is reflected within the tile: 300 .. 1200 of a box 3000 wide becomes 1800 .. 2700.
  // The pair is computed in full before either variable is assigned.
  if (MirrorH) std::tie(x0, x1) = std::pair(bw - x1, bw - x0);
  if (MirrorV) std::tie(y0, y1) = std::pair(bh - y1, bh - y0);
  const Rect64 dest{L + x0, T + y0, x1 - x0, y1 - y0};
  const bool covers = Part.left == 0 && Part.top == 0 && Part.right == Full.cx && Part.bottom == Full.cy;
  if (!covers && FPixelGraphic && Shown != FPixelGraphic.get()) {
    // Beyond the copy's part the image itself stands in until the copy of that part comes.
    const int saved = SaveDC(DC);
    // ExcludeClipRect takes 32-bit values, hence the clamping; a part wholly outside shrinks to
    // nothing and excludes nothing. RestoreDC must come before the copy is drawn, since the
    // excluded area is exactly where it goes.
    const RECT ex{LONG(std::clamp<int64_t>(dest.L, Clip.left, Clip.right)),
                  LONG(std::clamp<int64_t>(dest.T, Clip.top, Clip.bottom)),
                  LONG(std::clamp<int64_t>(dest.L + dest.W, Clip.left, Clip.right)),
                  LONG(std::clamp<int64_t>(dest.T + dest.H, Clip.top, Clip.bottom))};
    ExcludeClipRect(DC, ex.left, ex.top, ex.right, ex.bottom);
    StretchClipped(DC, FPixelGraphic.get(), Rect64{L, T, bw, bh}, Clip, MirrorH, MirrorV);
    RestoreDC(DC, saved);
  }
  StretchClipped(DC, Shown, dest, Clip, MirrorH, MirrorV);
}

void TPGImage::PaintPicture(HDC DC, TPixelGraphic* Shown) {
  const RECT box = PicBoxRect();
  const int64_t bw = box.right - box.left, bh = box.bottom - box.top;
  const int64_t cw = GetClientWidth(), ch = GetClientHeight();
  RECT clip;
  if (GetClipBox(DC, &clip) == ERROR) clip = GetClientRect();
  RECT part{0, 0, Shown->GetWidth(), Shown->GetHeight()};
  SIZE full{Shown->GetWidth(), Shown->GetHeight()};
  if (Shown == FPaintPixelGraphic.get() && FPaintResampled) {
    part = FPaintRegion;
    full = FPaintBuiltFor;
  }
  int64_t firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
  if (FTiling != tNone && bw > 0 && bh > 0) {
    // Division truncates towards zero, which these formulas rely on. With bh = 100, box.top = 50
    // and ch = 300, the first row is (1 - 150) / 100 = -1, at -50 .. 50, and the last is 249 / 100
    // = 2, at 250 .. 350.
    if (box.top > 0) firstRow = (1 - int64_t(box.bottom)) / bh;
    if (box.bottom < ch) lastRow = (ch - box.top - 1) / bh;
    if (box.left > 0) firstCol = (1 - int64_t(box.right)) / bw;
    if (box.right < cw) lastCol = (cw - box.left - 1) / bw;
  }
  const bool tileH = FTiling == tMirrorHorizontal || FTiling == tMirror;
  const bool tileV = FTiling == tMirrorVertical || FTiling == tMirror;
  // Two mirrorings cancel out, so an odd tile of a flipped picture is drawn unflipped. The & 1
  // test also works for tiles left of or above the first, as -1 & 1 is 1.
  auto mirrorH = [&](int64_t i) { return FFlipHorizontal != (tileH && (i & 1)); };
  auto mirrorV = [&](int64_t j) { return FFlipVertical != (tileV && (j & 1)); };
  auto visible = [&](int64_t i, int64_t j) {
    const int64_t l = box.left + i * bw, t = box.top + j * bh;
    return l < clip.right && l + bw > clip.left && t < clip.bottom && t + bh > clip.top;
  };
  // Forms used by more than two tiles are made once as mirrored copies.
  int uses[4] = {};
  for (int64_t j = firstRow; j <= lastRow; ++j)
    for (int64_t i = firstCol; i <= lastCol; ++i)
      if (visible(i, j)) ++uses[(mirrorH(i) ? 1 : 0) + (mirrorV(j) ? 2 : 0)];
  const bool whole = part.left == 0 && part.top == 0 && part.right == full.cx && part.bottom == full.cy;
  std::unique_ptr<TPixelGraphic> forms[4];
  // The ready forms are drawn without mirroring, so DrawTile would put a partial copy at its
  // unmirrored place. Such copies are therefore mirrored tile by tile. Bit 0 of the index means
  // horizontal and bit 1 vertical.
  if (whole) {
    if (uses[1] > 2) forms[1] = MirrorHorizontalCopy(Shown);
    if (uses[2] > 2) forms[2] = MirrorVerticalCopy(Shown);
    if (uses[3] > 2) forms[3] = MirrorBothCopy(Shown);
  }
  for (int64_t j = firstRow; j <= lastRow; ++j)
    for (int64_t i = firstCol; i <= lastCol; ++i) {
      if (!visible(i, j)) continue;
      const int form = (mirrorH(i) ? 1 : 0) + (mirrorV(j) ? 2 : 0);
      const int64_t l = box.left + i * bw, t = box.top + j * bh;
      if (forms[form]) DrawTile(DC, clip, l, t, false, false, forms[form].get(), part, full);
      else DrawTile(DC, clip, l, t, form & 1, form & 2, Shown, part, full);
    }
}

void TPGImage::Paint() {
  if (FArranging) return;
  try {
    TPixelGraphic* shown = RebuildPaintPixelGraphic() ? FPaintPixelGraphic.get() : FPixelGraphic.get();
    if (OnPainting && EventsAllowed()) OnPainting(this);
    TCanvas* c = FCanvas.get();
    const RECT box = PicBoxRect();
    const RECT client = GetClientRect();
    if (FTiling == tNone || !shown) {
      c->GetBrush()->SetColor(GetColor());
      c->GetBrush()->SetStyle(bsSolid);
      // Just the strips around the picture are filled, so the picture is not wiped before it is
      // drawn. Clamping empties the strips on sides where the picture reaches past the window.
      const LONG bl = std::clamp(box.left, client.left, client.right);
      const LONG br = std::clamp(box.right, client.left, client.right);
      const LONG bt = std::clamp(box.top, client.top, client.bottom);
      const LONG bb = std::clamp(box.bottom, client.top, client.bottom);
      for (const RECT& r : {RECT{client.left, client.top, client.right, bt}, RECT{client.left, bb, client.right, client.bottom},
                            RECT{client.left, bt, bl, bb}, RECT{br, bt, client.right, bb}})
        if (r.left < r.right && r.top < r.bottom) c->FillRect(r);
    }
    if (shown) {
      PaintPicture(c->GetHandle(), shown);
      // Wine puts what a window painted on the screen when its thread next waits, or at a later
      // message 50 ms after such a wait: a picture painted soon after one (the end of a
      // background load) stayed off the screen while work that followed it ran. A wait of no
      // time is that wait, and nothing more.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0);
    } else {
      c->GetPen()->SetColor(FPicBoxFrameColor);
      c->GetPen()->SetStyle(psSolid);
      c->GetBrush()->SetColor(FPicBox->GetColor());
      c->GetBrush()->SetStyle(bsSolid);
      c->Rectangle(box);
      DrawProgressClocks(c);
    }
  } catch (...) {
    // OnPaint is raised after a failed paint too. The call for a good paint stands outside the
    // try, so an exception from the handler does not raise the event twice.
    if (OnPaint && EventsAllowed()) OnPaint(this);
    throw;
  }
  if (OnPaint && EventsAllowed()) OnPaint(this);
}
