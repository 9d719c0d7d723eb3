// TGIFImage: the graphic class over the item tree; loading, saving, palettes, the composed bitmap,
// drawing and animation, the clipboard, and the unit's start and end.
#include "gif/GIFImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/Clipbrd.h"
#include "gif/GIFInternal.h"
#include "gif/GIFLZW.h"

using namespace gifdetail;

bool PaletteDisplay = false;
UINT CF_GIF = 0;

namespace {

// Sets a flag for the life of a scope.
class TFlagScope {
public:
  // The destructor writes false, not the earlier value, so this suits only a flag that is false on
  // entry.
  explicit TFlagScope(bool& Flag) : Flag(Flag) { Flag = true; }
  ~TFlagScope() { Flag = false; }

private:
  bool& Flag;
};

// True when a WM_QUIT waits; it is posted again for the main loop.
bool QuitSeen() {
  // Taking the message out and posting it again with the same exit code keeps it visible, so each
  // nested wait that asks later also sees it and ends.
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
  PostQuitMessage(int(msg.wParam));
  return true;
}

// Serves the painters' Synchronize calls while the user interface thread waits for them; false
// when one of them freed the image (an event handler may).
bool ServeSynchronize(const std::weak_ptr<int>& Alive) {
  // The pause comes only when no call was waiting, which keeps the loop from spinning. After false
  // the caller must return without touching a member.
  if (!CheckSynchronize()) Sleep(1);
  return !Alive.expired();
}

}  // namespace

// ---- life ----

TGIFImage::TGIFImage() : Images(this), Header(this) {}

// StopAllPainters gives up early when a WM_QUIT waits, so workers may still be listed after it.
// DetachPainters cuts these off from the image before Clear frees the frames they draw.
TGIFImage::~TGIFImage() {
  StopAllPainters();
  DetachPainters();
  Clear();
  DeleteObjectSafe(Palette);
}

void TGIFImage::DetachPainters() {
  TList* list = Painters.LockList();
  // Walking down keeps the index right while DetachPainter removes entries: only entries already
  // visited move.
  for (int i = list->GetCount() - 1; i >= 0; --i) {
    auto* p = static_cast<TGIFPainter*>(list->Get(i));
    p->Terminate();
    DetachPainter(p);
  }
  Painters.UnlockList();
  Painter = nullptr;
}

void TGIFImage::DetachPainter(TGIFPainter* P) {
  // A painter that finishes later must touch neither the image nor its Painter field.
  Painters.Remove(P);
  // The field is emptied only while it still names this painter, so a newer one that has taken its
  // place stays.
  if (P->OwnerReference && *P->OwnerReference == P) *P->OwnerReference = nullptr;
  P->OwnerReference = nullptr;
  P->Image = nullptr;
}

// Painters stop first because they draw from the frames freed here. Prepare must follow the
// emptying of the colour map, as it recomputes the packed byte from it.
void TGIFImage::Clear() {
  StopAllPainters();
  FreeBitmap();
  Images.Clear();
  RecordBytes = 0;
  DecodedPixels = 0;
  Header.GetColorMap()->Clear();
  Header.SetWidth(0);
  Header.SetHeight(0);
  Header.Prepare();
  SetPalette(nullptr);
}

void TGIFImage::Warning(TObject* Sender, TGIFSeverity Severity, const std::string& Message) {
  if (OnWarning) OnWarning(Sender, Severity, Message);
}

void TGIFImage::CheckScreen() const {
  // A large composed screen is one more buffer, held to what the frames' data gave as they are.
  const int64_t pixels = GIFCheckedPixelCount(GetWidth(), GetHeight());
  // A screen of 8000 x 8000 has 64000000 pixels, under the 67108864 of GIFScreenPixels, and
  // passes. One of 10000 x 10000 with no frame pixels held passes only if DecodedPixels is at
  // least 100000000 - 16777216 = 83222784.
  if (pixels > GIFScreenPixels && PixelBytes + pixels - GIFSmallPixels > DecodedPixels)
    GIFError("Image dimensions too large");
}

// The sum runs on until Clear resets it. Exactly 25165824 bytes still pass; one more raises the
// error.
void TGIFImage::ChargeRecord(int64_t Bytes) {
  RecordBytes += Bytes;
  if (RecordBytes > GIFMaxRecordBytes) GIFError("Too many GIF blocks");
}

// ---- frames and size ----

int TGIFImage::Add(TPersistent* Source) {
  TGIFSubImage* frame = dynamic_cast<TGIFSubImage*>(Source);
  // A frame made for this image but not yet listed is taken over as it is, and the list owns it
  // from then on. One already listed only has its index returned, so it is never owned twice.
  if (frame && frame->GetImage() == this) {
    int existing = Images.IndexOf(frame);
    if (existing >= 0) return existing;
  } else if (frame || dynamic_cast<TBitmap*>(Source)) {
    // A bitmap, or a frame of another image, becomes a frame of this one by copying.
    auto copy = std::make_unique<TGIFSubImage>(this);
    copy->Assign(Source);
    frame = copy.release();
  } else {
    GIFError("Object type not supported for operation");
  }
  int index = Images.Add(frame);
  GrowToFrame(frame);
  return index;
}

// Only the side that is too short grows. On a 100 x 80 screen a frame at left 90 with width 20
// ends at 110, so the width becomes 110 and the height stays. The header holds 16 bits a side,
// hence the cap at 65535; what reaches beyond lies off the screen.
void TGIFImage::GrowToFrame(TGIFSubImage* Frame) {
  bool grew = false;
  const int64_t right = int64_t(Frame->GetLeft()) + Frame->GetWidth();
  const int64_t bottom = int64_t(Frame->GetTop()) + Frame->GetHeight();
  if (right > Header.GetWidth()) {
    Warning(this, 1, "Image width too small for contained frames");
    Header.SetWidth(int(std::min<int64_t>(right, 0xFFFF)));
    grew = true;
  }
  if (bottom > Header.GetHeight()) {
    Warning(this, 1, "Image height too small for contained frames");
    Header.SetHeight(int(std::min<int64_t>(bottom, 0xFFFF)));
    grew = true;
  }
  if (!grew) return;
  Warning(Frame, 1, "Image exceeds Logical Screen size");
  FreeBitmap();
  Changed(this);
}

void TGIFImage::SetWidth(int Value) { SetScreenSide(Value, true); }

void TGIFImage::SetHeight(int Value) { SetScreenSide(Value, false); }

void TGIFImage::SetScreenSide(int Value, bool Width) {
  // All frames are checked before anything changes, so a refused size leaves the image as it was.
  for (int i = 0; i < Images.GetCount(); ++i) {
    TGIFSubImage* f = Images.GetFrame(i);
    const int64_t end = Width ? int64_t(f->GetLeft()) + f->GetWidth() : int64_t(f->GetTop()) + f->GetHeight();
    if (end > Value)
      GIFError(Width ? "Image width too small for contained frames" : "Image height too small for contained frames");
  }
  // Needed also without frames: the header would cut the value to 16 bits, turning 70000 into
  // 4464.
  if (Value < 0 || Value > 0xFFFF) throw GIFException("Image dimensions too large");
  if (Width) Header.SetWidth(Value);
  else Header.SetHeight(Value);
  FreeBitmap();
  Changed(this);
}

TGIFVersion TGIFImage::GetVersion() const {
  TGIFVersion v = gvUnknown;
  // The enum rises with the version, so std::max works on it and the walk can end at gv89a, the
  // highest. Without frames the answer is gvUnknown.
  for (int i = 0; i < Images.GetCount() && v != gv89a; ++i) v = std::max(v, Images.GetFrame(i)->GetVersion());
  return v;
}

int TGIFImage::GetBitsPerPixel() const {
  int bits = const_cast<TGIFHeader&>(Header).GetColorMap()->GetBitsPerPixel();
  for (int i = 0; i < Images.GetCount(); ++i) bits = std::max(bits, Images.GetFrame(i)->GetBitsPerPixel());
  return bits;
}

int TGIFImage::GetColorResolution() const { return std::max(GetBitsPerPixel(), 1) - 1; }

TColor TGIFImage::GetBackgroundColor() {
  return GetGlobalColorMap()->GetColor(Header.GetBackgroundColorIndex());
}

bool TGIFImage::DoDither() const {
  // The default flags 0x018F hold both dither bits, so by default only palette displays get
  // dithering.
  return (PaintFlags & gpfDither) && (!(PaintFlags & gpfDitherOnPaletteDisplay) || PaletteDisplay);
}

// ---- palette and the composed bitmap ----

HPALETTE TGIFImage::GetPalette() {
  // The last resort below asks the first frame, and a call that comes back here meanwhile would go
  // round without end; the flag turns it into an error. Handles created here are cached in Palette
  // and stay the image's, so callers must not delete what they get.
  if (PaletteBusy) GIFError("No global or local color table defined");
  TFlagScope busy(PaletteBusy);
  if (Bitmap && Bitmap->GetPalette()) return Bitmap->GetPalette();
  if (Palette) return Palette;
  if (DoDither()) return Palette = CreateCubePalette();
  if (GetGlobalColorMap()->GetCount() > 0) return Palette = GetGlobalColorMap()->CreatePalette();
  if (Images.GetCount() > 0) return Images.GetFrame(0)->GetPalette();
  return nullptr;
}

void TGIFImage::SetPalette(HPALETTE Value) {
  // The image owns the handle it is given. Without this test, setting the same handle again would
  // delete it and then keep it.
  if (Value == Palette) return;
  DeleteObjectSafe(Palette);
  const bool stale = Bitmap && Bitmap->GetPalette() != Value;
  Palette = Value;
  if (!stale) return;
  FreeBitmap();
  SetPaletteModified(true);
  Changed(this);
}

void TGIFImage::PaletteChanged() { SetPalette(nullptr); }

void TGIFImage::FreeBitmap() {
  if (!Bitmap) return;
  // A painter may be drawing into the cached bitmap: it ends before the bitmap goes.
  TCanvas* canvas = Bitmap->GetCanvas();
  bool targeted = false;
  TList* list = Painters.LockList();
  for (int i = 0; i < list->GetCount(); ++i)
    targeted |= static_cast<TGIFPainter*>(list->Get(i))->Canvas == canvas;
  Painters.UnlockList();
  // This waits for workers, so it must come after the list is unlocked: they need the list to
  // leave it.
  if (targeted) StopAllPainters();
  Bitmap.reset();
}

TBitmap* TGIFImage::GetBitmap() {
  if (GetEmpty()) return nullptr;
  if (!Bitmap) {
    Bitmap = ComposeBitmap();
    // Set only after composing, so that filling the bitmap does not itself report a change.
    Bitmap->OnChange = [this](TObject*) { Changed(this); };
  }
  return Bitmap.get();
}

std::unique_ptr<TBitmap> TGIFImage::ComposeBitmap() {
  auto bmp = std::make_unique<TBitmap>();
  TGIFSubImage* first = Images.GetFrame(0);
  const int w = GetWidth(), h = GetHeight();
  // A first frame that covers the screen exactly needs no composing, and its bitmap is taken over
  // in whatever format it has.
  if (first->GetLeft() == 0 && first->GetTop() == 0 && first->GetWidth() == w && first->GetHeight() == h) {
    bmp->Assign(first->GetBitmap());
    return bmp;
  }
  CheckScreen();
  // One byte a pixel in the colours the frame shows, its indices copied: a screen costs no more
  // than a frame of its size.
  TBitmap* shown = first->GetBitmap();
  bmp->SetPixelFormat(pf8bit);
  if (HPALETTE pal = shown ? shown->GetPalette() : GetPalette()) bmp->SetPalette(pal);
  bmp->SetSize(w, h);
  bmp->SetTransparent(false);
  if (shown && w > 0 && h > 0)
    ComposeRows([shown](int32_t Row) { return static_cast<const uint8_t*>(shown->ScanLine(Row)); },
                [&bmp](int32_t Row) { return static_cast<uint8_t*>(bmp->ScanLine(Row)); });
  return bmp;
}

void TGIFImage::ComposeRows(const std::function<const uint8_t*(int32_t Row)>& FrameRow,
                            const std::function<uint8_t*(int32_t Row)>& ScreenRow) {
  TGIFSubImage* first = Images.GetFrame(0);
  const int w = GetWidth(), h = GetHeight();
  // On a screen 10 wide, a frame at left 3 with width 9 gives left 3 and right 10: three zero
  // bytes, then the frame's first seven indices. A frame at left 12 gives 10 and 10, and the whole
  // row is zero.
  const int left = std::min(first->GetLeft(), w);
  const int right = int(std::min<int64_t>(int64_t(first->GetLeft()) + first->GetWidth(), w));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = ScreenRow(y);
    const int fy = y - first->GetTop();
    if (fy < 0 || fy >= first->GetHeight() || left >= right) {
      std::memset(row, 0, size_t(w));
      continue;
    }
    std::memset(row, 0, size_t(left));
    std::memcpy(row + left, FrameRow(fy), size_t(right - left));
    std::memset(row + right, 0, size_t(w - right));
  }
}

// ---- drawing and animation ----

void TGIFImage::Draw(TCanvas* ACanvas, const RECT& Rect) {
  if (Drawing || GetEmpty()) return;
  // An in-line painter pumps messages, and a handler may free the image meanwhile.
  const std::weak_ptr<int> alive = LifeToken;
  // Stops a handler that runs during the drawing from entering again. TFlagScope would not do,
  // since its destructor would write into an image that a handler had freed.
  Drawing = true;
  try {
    // The last branch serves repaints during a buffered animation: the painter draws into Bitmap,
    // so copying it shows the current state without starting over.
    if (Images.GetCount() == 1 || !(PaintFlags & gpfAnimate)) {
      Images.GetFrame(0)->Draw(ACanvas, Rect, (PaintFlags & gpfTransparent) != 0);
    } else if (!Bitmap || (PaintFlags & gpfDirect)) {
      DrawAnimated(ACanvas, Rect, alive);
    } else {
      ACanvas->StretchDraw(Rect, Bitmap.get());
    }
  } catch (...) {
    if (!alive.expired()) Drawing = false;
    throw;
  }
  if (!alive.expired()) Drawing = false;
}

void TGIFImage::DrawAnimated(TCanvas* ACanvas, const RECT& Rect, const std::weak_ptr<int>& Alive) {
  // The same canvas and rectangle are already being animated, so a repaint must not restart the
  // sequence.
  if (Painter && Painter->Canvas == ACanvas && EqualRect(&Painter->Rect, &Rect)) return;
  StopDraw();
  if (Alive.expired()) return;
  const bool direct = (PaintFlags & gpfDirect) != 0;
  TCanvas* target = ACanvas;
  RECT targetRect = Rect;
  // The buffer has the image's own size. For a 100 x 50 image drawn into a 200 x 100 rectangle,
  // the painter works in 0, 0, 100, 50 and the final StretchDraw doubles it.
  if (!direct) {
    const int w = GetWidth(), h = GetHeight();
    CheckScreen();
    auto bmp = std::make_unique<TBitmap>();
    if (HPALETTE pal = GetPalette()) bmp->SetPalette(pal);
    bmp->SetSize(w, h);
    targetRect = RECT{0, 0, w, h};
    bmp->GetCanvas()->CopyRect(targetRect, ACanvas, Rect);  // the caller's picture as background
    bmp->OnChange = [this](TObject*) { Changed(this); };
    Bitmap = std::move(bmp);
    target = Bitmap->GetCanvas();
  }
  TGIFPainter* painter = Paint(target, targetRect, PaintFlags);
  if (Alive.expired()) return;
  if (painter) {
    painter->Start();
    if (direct || !WaitForFirstFrame(Alive)) return;
  }
  // Also after an in-line painter has run: what it drew reaches the caller's canvas.
  if (!direct && Bitmap) ACanvas->StretchDraw(Rect, Bitmap.get());
}

bool TGIFImage::WaitForFirstFrame(const std::weak_ptr<int>& Alive) {
  // The worker draws through Synchronize, so this thread must serve those calls or both would wait
  // for ever. Painter turns null if the worker ends early, and that also counts as done.
  while (Painter && !Painter->GetDrawn()) {
    if (QuitSeen() || !ServeSynchronize(Alive)) return false;
  }
  return true;
}

TGIFPainter* TGIFImage::Paint(TCanvas* ACanvas, const RECT& Rect, TGIFPaintFlags Flags) {
  if (GetEmpty() || Rect.left >= Rect.right || Rect.top >= Rect.bottom) return nullptr;
  // One frame needs no worker. A caller that gets a painter back must still call Start; nullptr
  // means nothing to draw or an in-line run already over.
  if (Images.GetCount() == 1) Flags &= ~gpfAsync;
  auto* painter = new TGIFPainter(&Painter, Flags, Rect, ACanvas, this);
  Painters.Add(painter);
  painter->OnAnimationStart = OnAnimationStart;
  painter->OnFrame = OnFrame;
  painter->OnCycle = OnCycle;
  painter->OnAnimationEnd = OnAnimationEnd;
  if (Flags & gpfAsync) {
    painter->SetPriority(ThreadPriority);
    return painter;
  }
  // The in-line painter runs here and is freed here, once.
  std::unique_ptr<TGIFPainter> inlinePainter(painter);
  inlinePainter->RunInline();
  return nullptr;
}

void TGIFImage::StopDraw() {
  if (!Painter) return;
  // An in-line painter runs further up this thread's own call stack, so waiting for it here would
  // never end. It is only asked to stop, and Bitmap stays because it may still draw there.
  if (!Painter->IsAsync()) {
    Painter->Stop();
    return;
  }
  const std::weak_ptr<int> alive = LifeToken;
  while (TGIFPainter* p = Painter) {
    p->Stop();
    // Asked from the painter's own event handler: it cannot end before the handler returns.
    if (p->Serving) {
      DetachPainter(p);
      break;
    }
    if (QuitSeen()) break;
    if (!ServeSynchronize(alive)) return;
  }
  FreeBitmap();
}

void TGIFImage::StopAllPainters() {
  const std::weak_ptr<int> alive = LifeToken;
  for (;;) {
    TList* list = Painters.LockList();
    int waiting = 0;
    for (int i = list->GetCount() - 1; i >= 0; --i) {
      auto* p = static_cast<TGIFPainter*>(list->Get(i));
      p->Stop();
      if (p->Serving) DetachPainter(p);  // see StopDraw
      else if (p->IsAsync()) ++waiting;
    }
    // The lock must go before the wait, since a worker leaves the list when it ends. The next pass
    // counts again those that remain.
    Painters.UnlockList();
    if (waiting == 0 || QuitSeen()) break;
    if (!ServeSynchronize(alive)) return;
  }
  // Not through FreeBitmap: it may ask for this very wait.
  Bitmap.reset();
}

// ---- loading and saving ----

void TGIFImage::LoadFromStream(TStream* Stream) {
  Progress(this, psStarting, 0, false, RECT{}, "Loading...");
  try {
    // The old content goes before the first byte is read, so a failed load does not bring it back.
    Clear();
    Header.LoadFromStream(Stream);
    Images.LoadFromStream(Stream, this);
    TGIFTrailer trailer(this);
    trailer.LoadFromStream(Stream);
  } catch (const std::bad_alloc&) {
    // Memory running out is the codec's own failure, not a foreign one.
    Progress(this, psEnding, 0, true, RECT{}, "Loading...");
    throw EOutOfMemory("Out of memory");
  } catch (...) {
    Progress(this, psEnding, 0, true, RECT{}, "Loading...");
    throw;
  }
  Progress(this, psEnding, 100, true, RECT{}, "Loading...");
}

void TGIFImage::SaveToStream(TStream* Stream) {
  Progress(this, psStarting, 0, false, RECT{}, "Saving...");
  try {
    Header.SaveToStream(Stream);
    Images.SaveToStream(Stream);
    TGIFTrailer trailer(this);
    trailer.SaveToStream(Stream);
  } catch (...) {
    Progress(this, psEnding, 0, true, RECT{}, "Saving...");
    throw;
  }
  Progress(this, psEnding, 100, true, RECT{}, "Saving...");
}

// ---- assignment ----

void TGIFImage::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (auto* gif = dynamic_cast<TGIFImage*>(Source)) return AssignImage(gif);
  if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
    Clear();
    // Clear left a 0 x 0 screen, so GrowToFrame inside Add gives it the bitmap's size, warnings
    // included.
    Add(bitmap);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    TBitmap bitmap;
    // Converted before Clear, so a graphic that cannot be converted leaves the image untouched.
    bitmap.Assign(graphic);
    Clear();
    Add(&bitmap);
    return;
  }
  TGraphic::Assign(Source);
}

void TGIFImage::AssignImage(TGIFImage* Source) {
  Clear();
  // Copied before the first Progress call, so that the source's handler hears of the whole copy.
  OnProgress = Source->OnProgress;
  Progress(this, psStarting, 0, false, RECT{}, "Copying...");
  try {
    OnChange = Source->OnChange;
    OnWarning = Source->OnWarning;
    // The header comes before the frames, so Add finds the screen size already set and normally
    // has nothing to grow.
    Header.Assign(&Source->Header);
    ThreadPriority = Source->ThreadPriority;
    BackgroundColor = Source->BackgroundColor;
    PaintFlags = Source->PaintFlags;
    const int count = Source->Images.GetCount();
    for (int i = 0; i < count; ++i) {
      auto frame = std::make_unique<TGIFSubImage>(this);
      frame->Assign(Source->Images.GetFrame(i));
      Add(frame.release());
      Progress(this, psRunning, Percent(int64_t(i) + 1, count), false, RECT{}, "Copying...");
    }
  } catch (...) {
    Progress(this, psEnding, 0, true, RECT{}, "Copying...");
    throw;
  }
  Progress(this, psEnding, 100, true, RECT{}, "Copying...");
}

void TGIFImage::AssignTo(TPersistent* Dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) return bitmap->Assign(GetBitmap());
  TGraphic::AssignTo(Dest);
}

// ---- clipboard ----

void TGIFImage::LoadFromClipboardFormat(uint16_t Format, HANDLE Data, HPALETTE APalette) {
  HANDLE gif = Format == CF_GIF ? Data : nullptr;
  // GIF data on the clipboard is preferred even when another format was asked for, as a bitmap
  // would lose the animation. The clipboard owns this handle, so it is locked and unlocked but
  // never freed here.
  if (!gif && CF_GIF && IsClipboardFormatAvailable(CF_GIF)) gif = GetClipboardData(CF_GIF);
  if (!gif) {
    TBitmap bitmap;
    bitmap.LoadFromClipboardFormat(Format, Data, APalette);
    Assign(&bitmap);
    return;
  }
  const size_t size = GlobalSize(gif);
  const void* p = GlobalLock(gif);
  if (!p) throw GIFException("Premature end of data");
  TMemoryStream stream;
  try {
    stream.WriteBuffer(p, int32_t(std::min<size_t>(size, 0x7FFFFFFF)));
  } catch (...) {
    GlobalUnlock(gif);
    throw;
  }
  // The bytes are copied by now, so the handlers a load may call run without the block locked.
  GlobalUnlock(gif);
  stream.SetPosition(0);
  LoadFromStream(&stream);
}

void TGIFImage::SaveToClipboardFormat(uint16_t& Format, HANDLE& Data, HPALETTE& APalette) {
  if (GetEmpty()) return;
  GetBitmap()->SaveToClipboardFormat(Format, Data, APalette);
  HGLOBAL block = nullptr;
  try {
    TMemoryStream stream;
    SaveToStream(&stream);
    // The Windows clipboard takes only movable memory.
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size_t(stream.GetSize()));
    void* p = block ? GlobalLock(block) : nullptr;
    if (!p) throw EOutOfMemory("Out of memory");
    std::memcpy(p, stream.Memory(), size_t(stream.GetSize()));
    GlobalUnlock(block);
    // Once this succeeds the clipboard owns the block, which must not be freed here any more.
    Clipboard()->SetAsHandle(CF_GIF, block);
  } catch (...) {
    // Neither block reaches the clipboard now.
    if (block) GlobalFree(block);
    if (Data) GlobalFree(Data);
    Data = nullptr;
    throw;
  }
}

// ---- unit start and end ----

void GIFImageInitialization() {
  TPicture::RegisterFileFormat<TGIFImage>("GIF", "GIF Image");
  CF_GIF = RegisterClipboardFormat(std::string("GIF Image"));
  // CF_GIF must be registered first. Windows gives registered formats numbers from 0xC000 to
  // 0xFFFF, so the cast loses nothing.
  TPicture::RegisterClipboardFormat<TGIFImage>(uint16_t(CF_GIF));
  HDC dc = GetDC(nullptr);
  // Colour depth is bits times planes: 8 x 1 gives 8 and sets the flag, 32 x 1 does not.
  PaletteDisplay = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) < 9;
  ReleaseDC(nullptr, dc);
}

void GIFImageFinalization() {
  GIFFreeExtensionRegistries();
  TPicture::UnregisterGraphicClass<TGIFImage>();
}
