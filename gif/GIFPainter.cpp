// TGIFPainter: shows the frames of an image one after another with their delays, disposal
// methods and loops, on a worker thread or in line.
#include <algorithm>
#include <chrono>

#include "gif/GIFImage.h"
#include "gif/GIFInternal.h"

namespace {

constexpr int DefaultDelay = 10;     // units, for a frame without a delay
constexpr int MinimumDelay = 4;      // shorter delays are raised to this
constexpr int MaximumInlineDelay = 1000;
constexpr int InlineSliceMs = 100;   // an in-line painter sleeps at most this long between pumps

// Milliseconds of a steady clock: the tick count may lag by tens of milliseconds.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsDeviceContext(HDC DC) {
  DWORD type = GetObjectType(DC);
  return type == OBJ_DC || type == OBJ_MEMDC || type == OBJ_METADC || type == OBJ_ENHMETADC;
}

// What the painter needs to know of a frame, taken in one synchronised call.
struct TFrameInfo {
  bool Valid = false;  // the frame exists and has pixels
  int Disposal = 1;
  int Delay = 0;       // 0: none given
  bool HasLoop = false;
  int Loops = 0;
};

}  // namespace

TGIFPainter::TGIFPainter(TGIFPainter** AOwnerReference, TGIFPaintFlags AFlags, const RECT& ARect,
                         TCanvas* ACanvas, TGIFImage* AImage)
    : TThread(true), Image(AImage), Canvas(ACanvas), Rect(ARect), Flags(AFlags), OwnerReference(nullptr) {
  SetFreeOnTerminate(IsAsync());
  // Workers always get their wake-up event, so a stop ends every wait at once.
  if (IsAsync()) Event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  try {
    Prepare();
  } catch (...) {
    // No destructor runs for a painter that was never made.
    if (Event) CloseHandle(Event);
    Event = nullptr;
    throw;
  }
  OwnerReference = AOwnerReference;
  if (OwnerReference) *OwnerReference = this;
}

TGIFPainter::~TGIFPainter() {
  try {
    Sync([this] { Detach(); });
  } catch (...) {
  }
  BackBitmap.reset();
  PreviousBitmap.reset();
  BackgroundBitmap.reset();
  if (Event) CloseHandle(Event);
}

void TGIFPainter::Detach() {
  if (OwnerReference && *OwnerReference == this) *OwnerReference = nullptr;
  OwnerReference = nullptr;
  if (Image) {
    Image->Painters.Remove(this);
    Image = nullptr;
  }
}

void TGIFPainter::Sync(const TThreadMethod& Method) {
  if (!IsAsync() || GetCurrentThreadId() == MainThreadID()) return Method();
  Synchronize([this, &Method] {
    // Lets the image see that a stop asked for from inside Method cannot wait for this painter.
    Serving = true;
    struct TServed {
      bool& Flag;
      ~TServed() { Flag = false; }
    } served{Serving};
    Method();
  });
}

void TGIFPainter::Stop() {
  Terminate();
  if (IsAsync()) Resume();
}

void TGIFPainter::TerminatedSet() {
  // A worker sleeping out a frame's delay wakes at once.
  if (Event) SetEvent(Event);
}

void TGIFPainter::Start() {
  if (IsAsync()) Resume();
}

// ---- preparation ----

std::unique_ptr<TBitmap> TGIFPainter::MakeBuffer(bool CopyCanvas) {
  const int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  GIFCheckedPixelCount(w, h, GIFMaxBufferPixels);
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetSize(w, h);
  bmp->SetTransparent(false);
  TCanvas* c = bmp->GetCanvas();
  c->SetCopyMode(cmSrcCopy);
  c->GetBrush()->SetColor(BackColor);
  c->GetBrush()->SetStyle(bsSolid);
  if (CopyCanvas) c->CopyRect(RECT{0, 0, w, h}, Canvas, Rect);
  return bmp;
}

void TGIFPainter::Prepare() {
  if (Image->GetBackgroundColorSetting() != clNone)
    BackColor = TColor(ColorToRGB(Image->GetBackgroundColorSetting()));
  else if (Image->GetGlobalColorMap()->GetCount() == 0)
    BackColor = TColor(ColorToRGB(clWindow));
  else
    BackColor = Image->GetBackgroundColor();
  bool restoreBackground = false, restorePrevious = false;
  for (int i = 0; i < Image->GetImages()->GetCount(); ++i) {
    TGIFSubImage* f = Image->GetImages()->GetFrame(i);
    TGIFExtensionList* ext = f->GetExtensions();
    for (int j = 0; j < ext->GetCount(); ++j) {
      if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(ext->GetExtension(j))) {
        restoreBackground |= gce->GetDisposal() == 2;
        restorePrevious |= gce->GetDisposal() == 3;
      }
    }
  }
  if (restoreBackground && (Flags & gpfTransparent)) BackgroundBitmap = MakeBuffer(true);
  if (restoreBackground || restorePrevious) {
    BackBitmap = MakeBuffer(true);
    PreviousBitmap = MakeBuffer(false);
  }
}

// ---- the animation loop ----

void TGIFPainter::Fire(const TNotifyEvent& Handler) {
  if (Handler) Sync([&] {
      if (Image) Handler(this);
    });
}

bool TGIFPainter::WaitInline(int Remaining) {
  const int64_t until = NowMs() + std::max(Remaining, 1);
  for (int64_t left = until - NowMs(); left > 0 && !Terminated(); left = until - NowMs()) {
    Sleep(DWORD(std::min<int64_t>(left, InlineSliceMs)));
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam));
        Terminate();
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (!Image) Terminate();
  }
  return !Terminated();
}

bool TGIFPainter::Wait(int Delay, int64_t Start) {
  const int left = int(std::max<int64_t>(int64_t(Delay) * DelayUnitMs + Start - NowMs(), 0));
  if (!IsAsync()) return WaitInline(left);
  // A signalled event is a stop request.
  if (left > 0 && WaitForSingleObject(Event, DWORD(left)) == WAIT_OBJECT_0) return false;
  return !Terminated();
}

void TGIFPainter::Execute() {
  try {
    if (Flags & gpfCheckCanvas) Sync([this] { CanvasHandle = Canvas->GetHandle(); });
    Fire(OnAnimationStart);
    int loops = 1, first = 0, delay = IsAsync() ? 0 : 1;
    bool loopSeen = false;
    PreviousDisposal = 1;
    Drawn = false;
    int64_t start = NowMs();
    while ((loops != 0 || (Flags & gpfLoopForever)) && !Terminated()) {
      if (Drawn) Fire(OnCycle);
      // A pass that shows no frame (one without pixels where it starts) would repeat at once and
      // for ever: it ends the animation.
      bool shown = false;
      for (int i = first; !Terminated(); ++i) {
        TFrameInfo info;
        const bool render = delay >= 1;
        Sync([&] {
          if (!Image || i >= Image->GetImages()->GetCount()) return;
          TGIFSubImage* f = Image->GetImages()->GetFrame(i);
          if (f->GetEmpty()) return;
          info.Valid = true;
          TGIFExtensionList* ext = f->GetExtensions();
          for (int j = 0; j < ext->GetCount(); ++j) {
            TGIFExtension* e = ext->GetExtension(j);
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(e); loop && !info.HasLoop) {
              info.HasLoop = true;
              info.Loops = loop->GetLoops();
            } else if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(e)) {
              info.Disposal = gce->GetDisposal();
              info.Delay = gce->GetDelay();
            }
          }
          if (render) f->GetBitmap();
        });
        if (!info.Valid) break;
        if (!render) Sleep(0);
        else if (!Wait(delay, start)) return;
        if (Terminated()) return;
        start = NowMs();
        Disposal = uint8_t(info.Disposal);
        if (info.HasLoop && !loopSeen) {
          loopSeen = true;
          loops = info.Loops;
          if (IsAsync() && (loops == 0 || (Flags & gpfLoopForever))) loops = -1;
          first = i;
        }
        ActiveImage = i;
        Fire(OnFrame);
        if (Terminated()) return;
        Sync([this] { DrawFrame(); });
        if (Terminated()) return;
        shown = true;
        PreviousDisposal = Disposal;
        if (!(Flags & gpfAnimate)) break;
        delay = DefaultDelay;
        if (info.Delay != 0) {
          delay = std::max(info.Delay, MinimumDelay);
          if (!IsAsync()) delay = std::min(delay, MaximumInlineDelay);
        }
      }
      if (!shown) break;
      if (loops > 0) --loops;
      if (!((Flags & gpfAnimate) && (Flags & gpfLoop))) break;
    }
    ActiveImage = -1;
    Fire(OnAnimationEnd);
  } catch (...) {
    Terminate();
  }
}

// ---- drawing (on the user interface thread) ----

bool TGIFPainter::CanvasGone() {
  return (Flags & gpfCheckCanvas) && !IsDeviceContext(CanvasHandle);
}

void TGIFPainter::DrawFrame() {
  if (!Image || Terminated() || ActiveImage < 0 || ActiveImage >= Image->GetImages()->GetCount()) return;
  if (CanvasGone()) {
    Terminate();
    return;
  }
  if (BackBitmap) {
    DrawBuffered();
  } else {
    Image->GetImages()->GetFrame(ActiveImage)->Draw(Canvas, Rect, (Flags & gpfTransparent) != 0);
  }
  Drawn = true;
}

void TGIFPainter::DrawBuffered() {
  TGIFSubImage* frame = Image->GetImages()->GetFrame(ActiveImage);
  const bool transparent = (Flags & gpfTransparent) != 0;
  const int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  const RECT area{0, 0, w, h};
  // The frame's area in the buffer, taken now: copying to the canvas fires the image's OnChange,
  // whose handler may free, clear or reload the image and its frames.
  const int lw = std::max(Image->GetWidth(), 1), lh = std::max(Image->GetHeight(), 1);
  const RECT frameArea{MulDiv(frame->GetLeft(), w, lw), MulDiv(frame->GetTop(), h, lh),
                       MulDiv(frame->GetLeft() + frame->GetWidth(), w, lw),
                       MulDiv(frame->GetTop() + frame->GetHeight(), h, lh)};
  auto toCanvas = [&](TBitmap* From) {
    // On a palette display the picture's colours need its palette in the target DC.
    HDC dc = Canvas->GetHandle();
    HPALETTE palette = nullptr, old = nullptr;
    try {
      palette = Image->GetPalette();
    } catch (const Exception&) {
    }
    if (palette) {
      old = SelectPalette(dc, palette, TRUE);
      RealizePalette(dc);
    }
    BitBlt(dc, Rect.left, Rect.top, w, h, From->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    if (palette) SelectPalette(dc, old, TRUE);
    Canvas->Changed();
  };
  if (Disposal == 3) {
    if (PreviousDisposal < 2) {
      // The buffer keeps the picture from before this frame.
      frame->Draw(Canvas, Rect, transparent);
    } else {
      PreviousBitmap->GetCanvas()->CopyRect(area, BackBitmap->GetCanvas(), area);
      frame->Draw(PreviousBitmap->GetCanvas(), area, transparent);
      toCanvas(PreviousBitmap.get());
    }
    return;
  }
  // Disposal 0, 1 and the undefined 4..7 keep the frame; 2 restores its area afterwards.
  frame->Draw(BackBitmap->GetCanvas(), area, transparent);
  toCanvas(BackBitmap.get());
  if (Disposal != 2) return;
  // Only the painter's own buffers from here on.
  TCanvas* back = BackBitmap->GetCanvas();
  if (transparent && BackgroundBitmap) back->CopyRect(frameArea, BackgroundBitmap->GetCanvas(), frameArea);
  else back->FillRect(frameArea);
}
