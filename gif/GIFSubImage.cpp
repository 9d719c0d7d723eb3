// One frame of a GIF image: stream form, LZW data, rendering, import from bitmaps, drawing.
#include <algorithm>
#include <cstring>

#include "gif/GIFImage.h"
#include "gif/GIFInternal.h"
#include "gif/GIFLZW.h"

using namespace gifdetail;

namespace {

// Feeds the decoder from a stream in large reads; gives back what it read ahead when done.
// Without a frame it warns nobody.
class TStreamByteReader : public TGIFByteReader {
public:
  TStreamByteReader(TStream* Stream, TGIFSubImage* Frame) : Stream(Stream), Frame(Frame) {}
  // Runs when the reader goes out of scope: with 256 bytes fetched and 40 used, it seeks back 216.
  // Whoever parses the next block relies on this, so the reader must be gone before the stream is
  // used directly.
  ~TStreamByteReader() override {
    if (Len > Pos) Stream->Seek(-int64_t(Len - Pos), soCurrent);
  }

  int32_t Read(void* Buffer, int32_t Count) override {
    auto* out = static_cast<uint8_t*>(Buffer);
    int32_t done = 0;
    while (done < Count) {
      // One fill may bring less than Count, so the loop goes on until the request is met. A fill
      // that gives nothing ends it, and the caller sees the short count.
      if (Pos >= Len && !Fill()) break;
      int32_t n = std::min(Count - done, Len - Pos);
      std::memcpy(out + done, Buf + Pos, size_t(n));
      Pos += n;
      done += n;
    }
    return done;
  }

  void Skip(int32_t Count) override {
    // Buffered bytes are used up first and only the rest is sought over. After such a seek the
    // buffer is empty, so the next Read fills from the new position.
    int32_t n = std::min(Count, Len - Pos);
    Pos += n;
    if (Count > n) Stream->Seek(Count - n, soCurrent);
  }

  void Warning(const char* Message) override {
    if (Frame) Frame->Warning(1, Message);
  }

private:
  bool Fill() {
    // Small reads first: a tiny frame must not read (and give back) a whole block; larger
    // frames soon read in full blocks.
    Len = std::max(Stream->Read(Buf, Want), 0);
    // The request size grows 256, 1024, 4096, 16384 and then stays at the size of the buffer.
    Want = std::min<int32_t>(Want * 4, sizeof Buf);
    Pos = 0;
    return Len > 0;
  }

  TStream* Stream;
  TGIFSubImage* Frame;
  uint8_t Buf[16384];
  int32_t Pos = 0, Len = 0, Want = 256;
};

// Neither owns the stream nor buffers anything, so the stream stands right behind the data after
// each Write.
class TStreamByteWriter : public TGIFByteWriter {
public:
  explicit TStreamByteWriter(TStream* Stream) : Stream(Stream) {}
  void Write(const void* Buffer, int32_t Count) override { Stream->WriteBuffer(Buffer, Count); }

private:
  TStream* Stream;
};

// GDI objects of one drawing call, released on every path.
struct TScopedDC {
  HDC DC;
  explicit TScopedDC(HDC Compatible) : DC(CreateCompatibleDC(Compatible)) {}
  ~TScopedDC() {
    if (DC) DeleteDC(DC);
  }
};

// GDI does not delete a bitmap that is still selected into a DC. Declare this guard after the DC
// and the bitmap it uses, so that the old object is back before either is released.
struct TScopedSelect {
  HDC DC;
  HGDIOBJ Old;
  TScopedSelect(HDC DC, HGDIOBJ Obj) : DC(DC), Old(SelectObject(DC, Obj)) {}
  ~TScopedSelect() { SelectObject(DC, Old); }
};

struct TScopedBitmap {
  HBITMAP Handle;
  explicit TScopedBitmap(HBITMAP H) : Handle(H) {}
  ~TScopedBitmap() {
    if (Handle) DeleteObject(Handle);
  }
};

[[noreturn]] void GDIError() {
  // Fetched before any other call can overwrite it. GDI often fails without setting a code, and
  // then the fixed text is used.
  DWORD code = GetLastError();
  throw EOutOfResources(code ? SysErrorMessage(code) : std::string("Out of system resources"));
}

// Hands the handle through, so that a creation call can be wrapped where it stands.
template <class H>
H CheckGDI(H Handle) {
  if (!Handle) GDIError();
  return Handle;
}

// Nearest level of the 0, 51, ..., 255 cube for a channel value.
inline int CubeLevel(int V) { return V <= 0 ? 0 : std::min(5, (2 * V + 51) / 102); }

}  // namespace

// ---- life ----

TGIFSubImage::TGIFSubImage(TGIFImage* Image) : TGIFItem(Image), LocalColorMap(this), Extensions(this) {
  Packed = 0;
}

// Clearing takes the frame's pixels off the image's total, so an Image that is set must still be
// alive here.
TGIFSubImage::~TGIFSubImage() {
  Clear();
  DeleteObjectSafe(Palette);
}

// Left, Top and Packed keep their values. With GraphicControlExtension null, TransparentIndex
// answers -1 until a new one is set.
void TGIFSubImage::Clear() {
  Extensions.Clear();
  LocalColorMap.Clear();
  ReleasePixels();
  Width = Height = 0;
  Transparent = false;
  GraphicControlExtension = nullptr;
  FreeBitmap();
  // A palette made from the old local table would outlive it otherwise.
  DeleteObjectSafe(Palette);
}

void TGIFSubImage::FreeBitmap() {
  Bitmap.reset();
  FreeMask();
}

// MaskDue means that the next rendering has to work out the mask. A null Mask with MaskDue false
// means something else: the frame was examined and no pixel was transparent.
void TGIFSubImage::FreeMask() {
  DeleteObjectSafe(Mask);
  MaskDue = true;
}

// A frame set up through SetSourceRows also counts as empty, since it holds no Pixels;
// SaveToStream therefore tests SourceRows as well.
bool TGIFSubImage::GetEmpty() const { return !Pixels || PixelCount == 0 || Width == 0 || Height == 0; }

TGIFVersion TGIFSubImage::GetVersion() const {
  return LocalColorMap.GetOptimized() || Extensions.GetCount() > 0 ? gv89a : gv87a;
}

// Local table first, then the image's global one. With neither, the empty local map is returned,
// so the result is never null but its count may be 0.
TGIFColorMap* TGIFSubImage::GetActiveColorMap() {
  if (LocalColorMap.GetCount() > 0) return &LocalColorMap;
  if (Image && Image->GetGlobalColorMap()->GetCount() > 0) return Image->GetGlobalColorMap();
  return &LocalColorMap;
}

// Pixels are 0 to 255, so the -1 for "none" matches none of them.
int TGIFSubImage::TransparentIndex() const {
  return GraphicControlExtension ? GraphicControlExtension->GetTransparentColorIndex() : -1;
}

// ---- geometry and pixels ----

void TGIFSubImage::SetLeft(int Value) { Left = uint16_t(std::clamp(Value, 0, 0xFFFF)); }
void TGIFSubImage::SetTop(int Value) { Top = uint16_t(std::clamp(Value, 0, 0xFFFF)); }
// Goes through SetSize, so the pixels are thrown away and zeroed even when the value is the same
// as before.
void TGIFSubImage::SetWidth(int Value) { SetSize(Value, Height); }
void TGIFSubImage::SetHeight(int Value) { SetSize(Width, Value); }

void TGIFSubImage::SetInterlaced(bool Value) {
  // Changes only the interlace bit. Pixels always stand top row first in memory; the bit decides
  // in what order rows are read from and written to a stream.
  Packed = uint8_t(Value ? Packed | 0x40 : Packed & ~0x40);
}

// The old picture and pixels are lost, and the new pixels are all index 0. If allocation throws,
// the new sides stay recorded without pixels, and GetEmpty answers true.
void TGIFSubImage::SetSize(int AWidth, int AHeight) {
  FreeBitmap();
  ReleasePixels();
  Width = uint16_t(std::clamp(AWidth, 0, 0xFFFF));
  Height = uint16_t(std::clamp(AHeight, 0, 0xFFFF));
  AllocatePixels();
}

void TGIFSubImage::SetSourceRows(int AWidth, int AHeight, std::function<const uint8_t*(int32_t Row)> RowAt) {
  // A side a frame cannot record is refused, not cut short beside rows that are longer.
  if (AWidth > 0xFFFF || AHeight > 0xFFFF) throw GIFException("Image dimensions too large");
  // Called for its check alone, ahead of any release, so that a refused size leaves the frame as
  // it was.
  GIFCheckedPixelCount(AWidth, AHeight);
  FreeBitmap();
  ReleasePixels();
  Width = uint16_t(AWidth);
  Height = uint16_t(AHeight);
  // RowAt is kept and called when the frame is saved, so whatever it reads from must live until
  // then or until the pixels are released.
  if (Width > 0 && Height > 0) SourceRows = std::move(RowAt);
}

// Keeps the image's PixelBytes equal to the sum of its frames' PixelCount. The subtraction must
// come before PixelCount is zeroed; a second call then subtracts 0.
void TGIFSubImage::ReleasePixels() {
  if (Image) Image->PixelBytes -= PixelCount;
  Pixels.reset();
  PixelCount = 0;
  SourceRows = nullptr;
}

void TGIFSubImage::AllocatePixels() {
  const int64_t count = GIFCheckedPixelCount(Width, Height);
  ReleasePixels();
  // Many frames of a hostile file must not add up to more than one image may hold.
  if (Image && Image->GetPixelBytes() + count > GIFMaxImagePixels)
    throw GIFException("Image dimensions too large");
  try {
    // At least one byte is allocated, so Pixels is not null even for a frame without area. The
    // trailing parentheses zero the buffer.
    Pixels.reset(new uint8_t[size_t(std::max<int64_t>(count, 1))]());
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
  // Counted only once the allocation has succeeded, so ReleasePixels never takes off what was not
  // added.
  PixelCount = count;
  if (Image) Image->PixelBytes += count;
}

// ---- stream form ----

void TGIFSubImage::ReadDescriptor(TStream* Stream) {
  // The first of the ten bytes is the ',' that LoadFromStream looked at and stepped back over; the
  // fields follow from offset 1.
  uint8_t d[10];
  ReadExact(Stream, d, 10);
  Left = GetWord(d + 1);
  Top = GetWord(d + 3);
  Width = GetWord(d + 5);
  Height = GetWord(d + 7);
  Packed = d[9];
  // Both sides are replaced even when only one is 0: a 0 x 50 frame on a 200 x 100 screen becomes
  // 200 x 100.
  if ((Width == 0 || Height == 0) && Image) {
    Width = uint16_t(Image->GetWidth());
    Height = uint16_t(Image->GetHeight());
    Warning(1, "Image exceeds Logical Screen size");
  }
}

void TGIFSubImage::WriteDescriptor(TStream* Stream) {
  uint8_t d[10];
  d[0] = ',';
  PutWord(d + 1, Left);
  PutWord(d + 3, Top);
  PutWord(d + 5, Width);
  PutWord(d + 7, Height);
  d[9] = Packed;
  Stream->WriteBuffer(d, 10);
}

void TGIFSubImage::LoadFromStream(TStream* Stream) {
  Clear();
  Extensions.LoadFromStream(Stream, this);
  uint8_t b = 0;
  // Data that ends right after the extensions is no error here; the frame keeps them and has no
  // pixels.
  if (!ReadByte(Stream, b)) return;
  StepBack(Stream);
  // Anything but an image descriptor ends the frame without pixels; the list judges the byte.
  if (b != ',') return;
  ReadDescriptor(Stream);
  // Bit 0x80 announces a local table and the low three bits give its size: 0 means 2 entries, 7
  // means 256.
  if (Packed & 0x80) LocalColorMap.LoadFromStream(Stream, 2 << (Packed & 7));
  // A large frame is made only when its data decodes to it, before its end code: bytes after
  // that, or of other blocks, back nothing. Rows a frame is decoded into elsewhere are their
  // owner's; the frames' own buffers together are made only as far as their data fills them.
  const int64_t count = GIFCheckedPixelCount(Width, Height);
  if (count > GIFSmallPixels) RequireData(Stream, count);
  // Asked only now because the size is known from here on. A null answer means that the frame
  // decodes into its own buffer.
  const auto rows = Image && Image->OnFrameRows ? Image->OnFrameRows(this) : nullptr;
  if (!rows && Image) {
    const int64_t made = Image->GetPixelBytes() + count;
    // Pixels decoded so far count in the image's favour. If all buffers together would pass
    // GIFSmallPixels by 1000 and 400 pixels have been decoded, this frame's data must yield at
    // least 600.
    if (made > GIFSmallPixels) RequireData(Stream, made - GIFSmallPixels - Image->DecodedPixels);
  }
  if (!rows) AllocatePixels();
  const int64_t decoded = rows ? Decode(Stream, rows) : Decode(Stream);
  // Adds what the data really gave, not the frame's area, so a truncated frame earns little credit
  // for those after it.
  if (Image) Image->DecodedPixels += decoded;
}

void TGIFSubImage::RequireData(TStream* Stream, int64_t Pixels) {
  if (Pixels <= 0) return;
  // The data is read twice, here to count and later to decode, so the stream has to be able to
  // seek.
  const int64_t start = Stream->GetPosition();
  int64_t decodable = 0;
  {
    TStreamByteReader reader(Stream, nullptr);
    // Counting stops once Pixels is reached, so a long stream costs no more than the answer needs.
    decodable = GIFCountLZWPixels(reader, Pixels);
  }
  // Must follow the block above: the reader's destructor seeks relative to the current position,
  // and this absolute seek then settles it.
  Stream->Seek(start, soBeginning);
  if (decodable < Pixels) GIFError("Premature end of data");
}

int64_t TGIFSubImage::Decode(TStream* Stream, const std::function<uint8_t*(int32_t Row)>& Rows) {
  TStreamByteReader reader(Stream, this);
  return GIFDecodeLZWRows(reader, Width, Height, GetInterlaced(), Rows).Pixels;
}

void TGIFSubImage::LoadFromFile(const std::string& FileName) {
  TBufferedFileStream stream(FileName);
  LoadFromStream(&stream);
}

void TGIFSubImage::SaveToStream(TStream* Stream) {
  Extensions.SaveToStream(Stream);
  // A frame of extensions alone writes just those, which AssignSubImage uses to copy such frames.
  if (GetEmpty() && !SourceRows) return;
  if (LocalColorMap.GetCount() == 0)
    Packed &= 0x58;
  else
    Packed = uint8_t(((GetBitsPerPixel() - 1) & 7) | 0x80 | (LocalColorMap.GetOptimized() ? 0x20 : 0));
  WriteDescriptor(Stream);
  LocalColorMap.SaveToStream(Stream);
  Encode(Stream);
}

int64_t TGIFSubImage::Decode(TStream* Stream) {
  if (!Pixels) AllocatePixels();
  TStreamByteReader reader(Stream, this);
  return GIFDecodeLZW(reader, Pixels.get(), Width, Height, GetInterlaced()).Pixels;
}

void TGIFSubImage::Encode(TStream* Stream) {
  // The code size follows the table the pixels refer to: the local one, else the image's, else 8
  // bits when there is no image.
  int bits = LocalColorMap.GetCount() > 0 ? GetBitsPerPixel() : (Image ? Image->GetBitsPerPixel() : 8);
  TStreamByteWriter writer(Stream);
  if (SourceRows) GIFEncodeLZWRows(writer, Width, Height, GetInterlaced(), bits, SourceRows);
  else GIFEncodeLZW(writer, Pixels.get(), GetEmpty() ? 0 : Width, GetEmpty() ? 0 : Height, GetInterlaced(), bits);
}

// ---- palette ----

HPALETTE TGIFSubImage::GetPalette() {
  // The picture's own palette wins, since it is the one its pixels were made for. The caller must
  // not delete the handle, which stays with the bitmap, the frame or the image.
  if (Bitmap && Bitmap->GetPalette()) return Bitmap->GetPalette();
  if (Palette) return Palette;
  if (Image && Image->DoDither()) return Palette = CreateCubePalette();
  // The image's palette is returned without being stored in Palette, because the frame deletes
  // whatever stands there.
  if (LocalColorMap.GetCount() == 0) return Image ? Image->GetPalette() : nullptr;
  return Palette = LocalColorMap.CreatePalette();
}

// The frame takes over Value and deletes it later. A picture made with another palette is dropped
// and rendered again on demand.
void TGIFSubImage::SetPalette(HPALETTE Value) {
  if (Value == Palette) return;
  DeleteObjectSafe(Palette);
  bool stale = Bitmap && Bitmap->GetPalette() != Value;
  Palette = Value;
  if (!stale) return;
  FreeBitmap();
  if (Image) {
    Image->SetPaletteModified(true);
    Image->Changed(this);
  }
}

// ---- rendering ----

void TGIFSubImage::ReportRows(int Row, const char* Message) {
  if (Image) Image->Progress(Image, psRunning, Percent(Row, Height), false, RECT{}, Message);
}

void TGIFSubImage::RenderPlain(TBitmap* Target, std::vector<uint8_t>* MaskBits) {
  const int ti = Transparent ? TransparentIndex() : -1;
  // Mask rows are padded to 16 bits, as CreateBitmap expects: 16 pixels take 2 bytes, 17 take 4.
  const size_t maskStride = size_t(Width + 15) / 16 * 2;
  for (int y = 0; y < Height; ++y) {
    const uint8_t* src = Pixels.get() + size_t(y) * Width;
    std::memcpy(Target->ScanLine(y), src, Width);
    if (ti >= 0) {
      // A set bit marks a transparent pixel, with the leftmost pixel in the highest bit: x = 10 is
      // bit 0x20 of byte 1.
      uint8_t* m = MaskBits->data() + size_t(y) * maskStride;
      for (int x = 0; x < Width; ++x)
        if (src[x] == ti) m[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    // Reports after every 32nd row; a handler that raises EAbort here ends the rendering.
    if ((y & 31) == 31) ReportRows(y, "Rendering...");
  }
}

void TGIFSubImage::RenderDithered(TBitmap* Target, std::vector<uint8_t>* MaskBits) {
  DitherRows([this](int32_t Row) -> const uint8_t* { return Pixels.get() + size_t(Row) * Width; },
             [Target](int32_t Row) { return static_cast<uint8_t*>(Target->ScanLine(Row)); }, MaskBits);
}

// Floyd-Steinberg error diffusion onto a 6 x 6 x 6 colour cube. Rows come and go through
// callbacks, each asked for once and from the top down, so neither side needs a continuous buffer.
void TGIFSubImage::DitherRows(const std::function<const uint8_t*(int32_t Row)>& SourceRow,
                              const std::function<uint8_t*(int32_t Row)>& TargetRow, std::vector<uint8_t>* MaskBits) {
  // Colours of the active map; indices past its end show black after one warning.
  TGIFColorMap* map = GetActiveColorMap();
  uint8_t rgb[256][3] = {};
  std::memcpy(rgb, map->GetColors(), size_t(map->GetCount()) * 3);
  bool outside = false;
  // Transparent pixels take their colour's cube entry and pass no error on, mask or not, so a
  // frame dithers alike wherever it is dithered.
  const int ti = Transparent ? TransparentIndex() : -1;
  const size_t maskStride = size_t(Width + 15) / 16 * 2;
  // One spare cell at each end, so that x + 1 + dir stays inside the row at both edges without a
  // test.
  const size_t n = size_t(Width) + 2;
  std::vector<int32_t> err(n * 6, 0);
  int32_t* cur[3] = {&err[0], &err[n], &err[2 * n]};
  int32_t* next[3] = {&err[3 * n], &err[4 * n], &err[5 * n]};
  for (int y = 0; y < Height; ++y) {
    const uint8_t* src = SourceRow(y);
    uint8_t* dst = TargetRow(y);
    for (int c = 0; c < 3; ++c) std::fill(next[c], next[c] + n, 0);
    // Odd rows run right to left, which keeps the errors from drifting to one side in visible
    // streaks.
    const int dir = (y & 1) ? -1 : 1;
    for (int i = 0; i < Width; ++i) {
      const int x = dir > 0 ? i : Width - 1 - i;
      const uint8_t idx = src[x];
      outside |= idx >= map->GetCount();
      const uint8_t* col = rgb[idx];
      // Error that earlier pixels passed to this one is dropped as well.
      if (int(idx) == ti) {
        if (MaskBits) MaskBits->data()[size_t(y) * maskStride + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
        dst[x] = uint8_t(CubeLevel(col[0]) * 36 + CubeLevel(col[1]) * 6 + CubeLevel(col[2]));
        continue;
      }
      int level[3];
      for (int c = 0; c < 3; ++c) {
        // Errors are held in 1/1024 units to keep fractions. For v = 120 the level is 2 (102) and
        // the error 18 * 1024 = 18432: 8064 goes to the pixel ahead, and 3456, 5760 and 1152 go to
        // the row below, nothing being lost.
        const int v = col[c] + cur[c][x + 1] / 1024;
        level[c] = CubeLevel(v);
        const int32_t e = (v - level[c] * 51) * 1024;
        cur[c][x + 1 + dir] += e * 7 / 16;
        next[c][x + 1 - dir] += e * 3 / 16;
        next[c][x + 1] += e * 5 / 16;
        next[c][x + 1 + dir] += e / 16;
      }
      // Levels 2, 5, 0 give entry 72 + 30 + 0 = 102. Red counts most, and the cube palette must
      // list its colours in the same order.
      dst[x] = uint8_t(level[0] * 36 + level[1] * 6 + level[2]);
    }
    // The errors gathered for the row below become current; the used-up buffers are zeroed at the
    // top of the loop.
    for (int c = 0; c < 3; ++c) std::swap(cur[c], next[c]);
    if ((y & 31) == 31) ReportRows(y, "Rendering...");
  }
  if (outside) Warning(1, "Invalid color index");
}

std::unique_ptr<TBitmap> TGIFSubImage::Render() {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf8bit);
  if (HPALETTE pal = GetPalette()) bmp->SetPalette(pal);
  bmp->SetSize(Width, Height);
  if (GetEmpty()) return bmp;
  const bool dither = Image && Image->DoDither();
  // Only plain rendering copies raw indices that may lie past the table; dithered pixels are cube
  // entries from 0 to 215.
  if (!dither) PadColorTable(bmp.get());
  const bool buildMask = MaskDue && Transparent && TransparentIndex() >= 0;
  std::vector<uint8_t> maskBits;
  if (buildMask) maskBits.assign(size_t(Width + 15) / 16 * 2 * Height, 0);
  if (dither) RenderDithered(bmp.get(), buildMask ? &maskBits : nullptr);
  else RenderPlain(bmp.get(), buildMask ? &maskBits : nullptr);
  if (buildMask) {
    MaskDue = false;
    if (std::any_of(maskBits.begin(), maskBits.end(), [](uint8_t b) { return b != 0; })) MakeMask(maskBits);
  }
  return bmp;
}

void TGIFSubImage::PadColorTable(TBitmap* Target) {
  // Pixels past the colour map show black, never what lies beyond the map's entries.
  TGIFColorMap* map = GetActiveColorMap();
  // Needs at least one pixel, which Render has made sure of by returning early for an empty frame.
  const uint8_t highest = *std::max_element(Pixels.get(), Pixels.get() + PixelCount);
  if (highest < map->GetCount()) return;
  Warning(1, "Invalid color index");
  HPALETTE padded = map->CreatePalette(256);
  if (!padded) return;
  Target->SetPalette(padded);
  DeleteObject(padded);
}

void TGIFSubImage::MakeMask(const std::vector<uint8_t>& Bits) {
  DeleteObjectSafe(Mask);
  Mask = CheckGDI(CreateBitmap(Width, Height, 1, 1, Bits.data()));
}

TBitmap* TGIFSubImage::GetBitmap() {
  // Rendered once and then kept until FreeBitmap. Callers must expect null, for an empty frame
  // without a picture or after a cancelled rendering; a cancelled one is tried again on the next
  // call.
  if (Bitmap || GetEmpty()) return Bitmap.get();
  if (Image) Image->Progress(Image, psStarting, 0, false, RECT{}, "Rendering...");
  bool done = false;
  try {
    Bitmap = Render();
    done = true;
  } catch (const EAbort&) {
    // A progress handler cancelled: no bitmap.
  } catch (...) {
    if (Image) Image->Progress(Image, psEnding, 0, Image->GetPaletteModified(), RECT{}, "Rendering...");
    throw;
  }
  // The start report is matched by an end report on every path, with 0 percent when a handler
  // cancelled.
  if (Image) Image->Progress(Image, psEnding, done ? 100 : 0, Image->GetPaletteModified(), RECT{}, "Rendering...");
  return Bitmap.get();
}

bool TGIFSubImage::HasMask() {
  // A picture that was assigned rather than rendered has no mask yet. It is dropped and rendered
  // from the pixels, which builds the mask along the way.
  if (MaskDue && Transparent) {
    FreeBitmap();
    GetBitmap();
  }
  return Mask != nullptr;
}

// ---- drawing ----

void TGIFSubImage::Draw(TCanvas* ACanvas, const RECT& Rect, bool DoTransparent) {
  const int rw = Rect.right - Rect.left, rh = Rect.bottom - Rect.top;
  // An image without a logical screen size stands for the frame's own extent.
  int lw = Image ? Image->GetWidth() : 0, lh = Image ? Image->GetHeight() : 0;
  if (lw <= 0) lw = Left + Width;
  if (lh <= 0) lh = Top + Height;
  if (lw <= 0 || lh <= 0) return;
  // Both edges are scaled from the screen's origin, so frames that touch still touch when scaled.
  // Left 10 and Width 30 on a screen of 100 drawn 150 wide give edges 15 and 60.
  RECT t{Rect.left + MulDiv(Left, rw, lw), Rect.top + MulDiv(Top, rh, lh),
         Rect.left + MulDiv(Left + Width, rw, lw), Rect.top + MulDiv(Top + Height, rh, lh)};
  // HasMask comes last because it may render. A frame in which no pixel uses the transparent index
  // has no mask and is drawn as a plain picture.
  if (DoTransparent && Transparent && HasMask()) {
    TransparentBlit(ACanvas, t);
    // The blit works on the device context directly, so the canvas is told of the change here.
    ACanvas->Changed();
  } else {
    ACanvas->StretchDraw(t, GetBitmap());
  }
}

void TGIFSubImage::TransparentBlit(TCanvas* ACanvas, const RECT& Target) {
  TBitmap* frame = GetBitmap();
  if (!frame || !Mask) return;
  HDC dst = ACanvas->GetHandle();
  HDC src = frame->GetCanvas()->GetHandle();
  const int w = Target.right - Target.left, h = Target.bottom - Target.top;
  HPALETTE pal = GetPalette();
  HPALETTE oldPal = pal ? SelectPalette(dst, pal, TRUE) : nullptr;
  if (pal) RealizePalette(dst);
  // Puts the old palette back on each way out, the GDIError exceptions included.
  struct TRestorePalette {
    HDC DC;
    HPALETTE Old;
    ~TRestorePalette() {
      if (Old) SelectPalette(DC, Old, TRUE);
    }
  } restorePalette{dst, oldPal};
  // MaskBlt cannot stretch, so it serves only when the target has the frame's exact size.
  if (w == Width && h == Height) {
    // Keep the destination where the mask bit is 1, copy the frame elsewhere.
    if (!MaskBlt(dst, Target.left, Target.top, w, h, src, 0, 0, Mask, 0, 0, MAKEROP4(0x00AA0029, SRCCOPY)))
      GDIError();
    return;
  }
  // Scaled drawing takes two steps. ANDing the mask blackens the target where the frame is opaque
  // and leaves it elsewhere; ORing a copy with black transparent pixels then fills in the frame.
  // Opaque: (D and 0) or S = S; transparent: (D and 1) or 0 = D.
  TScopedDC maskDC(dst), copyDC(dst);
  if (!maskDC.DC || !copyDC.DC) GDIError();
  TScopedBitmap copy(CheckGDI(CreateCompatibleBitmap(dst, Width, Height)));
  // Locals are destroyed in reverse, so both selections are undone before the bitmap and then the
  // DCs go.
  TScopedSelect selMask(maskDC.DC, Mask), selCopy(copyDC.DC, copy.Handle);
  // The frame with its transparent pixels black.
  BitBlt(copyDC.DC, 0, 0, Width, Height, src, 0, 0, SRCCOPY);
  // When a monochrome bitmap is copied to a colour DC, 0 bits take the text colour and 1 bits the
  // background colour. Black and white make the mask act as all zeros or all ones.
  SetTextColor(copyDC.DC, RGB(0, 0, 0));
  SetBkColor(copyDC.DC, RGB(255, 255, 255));
  BitBlt(copyDC.DC, 0, 0, Width, Height, maskDC.DC, 0, 0, 0x00220326);  // D and not S
  COLORREF oldText = SetTextColor(dst, RGB(0, 0, 0));
  COLORREF oldBk = SetBkColor(dst, RGB(255, 255, 255));
  // This mode drops pixels instead of blending them, so the stretched mask stays pure black and
  // white and matches the stretched frame.
  int oldMode = SetStretchBltMode(dst, COLORONCOLOR);
  StretchBlt(dst, Target.left, Target.top, w, h, maskDC.DC, 0, 0, Width, Height, SRCAND);
  StretchBlt(dst, Target.left, Target.top, w, h, copyDC.DC, 0, 0, Width, Height, SRCPAINT);
  SetStretchBltMode(dst, oldMode);
  SetTextColor(dst, oldText);
  SetBkColor(dst, oldBk);
}

// ---- assignment ----

void TGIFSubImage::Assign(TPersistent* Source) {
  // Without this test the frame would clear itself before copying.
  if (Source == this) return;
  if (auto* frame = dynamic_cast<TGIFSubImage*>(Source)) return AssignSubImage(frame);
  if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) return AssignBitmap(bitmap);
  TGIFItem::Assign(Source);
}

void TGIFSubImage::AssignSubImage(TGIFSubImage* Source) {
  Clear();
  // A frame without pixels may still carry extensions (those after the last image).
  if (Source->GetEmpty() && Source->Extensions.GetCount() == 0) return;
  // Saving and loading again gives this frame its own extensions, colour table and pixels, with
  // nothing shared between the two.
  TMemoryStream stream;
  Source->SaveToStream(&stream);
  stream.SetPosition(0);
  LoadFromStream(&stream);
  if (Source->GetEmpty()) return;
  // Same geometry even when the source had no data to carry it.
  Left = Source->Left;
  Top = Source->Top;
  // Spares a second rendering. The mask is not copied, so HasMask builds it when it is first
  // needed.
  if (Source->Bitmap) {
    Bitmap = std::make_unique<TBitmap>();
    Bitmap->Assign(Source->Bitmap.get());
  }
}

void TGIFSubImage::AssignBitmap(TBitmap* Source) {
  Clear();
  if (Source->GetEmpty()) return;
  // A copy is used because its pixel format may be changed below and it ends up as this frame's
  // picture; Source stays untouched.
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(Source);
  SetSize(copy->GetWidth(), copy->GetHeight());
  if (Image) Image->Progress(Image, psStarting, 0, false, RECT{}, "Converting...");
  try {
    const TPixelFormat pf = copy->GetPixelFormat();
    if (pf == pf1bit || pf == pf4bit || pf == pf8bit) {
      ImportRows(copy.get());
    } else if (!ImportExactColors(copy.get())) {
      // More colours than a table holds: the framework reduces them first.
      copy->SetPixelFormat(pf8bit);
      // Starts afresh: the failed attempt has emptied the colour map, and each row it had written
      // is overwritten.
      ImportRows(copy.get());
    }
  } catch (...) {
    if (Image) Image->Progress(Image, psEnding, 0, false, RECT{}, "Converting...");
    throw;
  }
  // The imported bitmap is the frame's picture; it shows what the pixels and the table hold.
  FreeBitmap();
  Bitmap = std::move(copy);
  if (Image) Image->Progress(Image, psEnding, 100, false, RECT{}, "Converting...");
}

// A bitmap of more than 8 bits whose colours fit one table keeps them exactly: each pixel's
// colour is added to the local map, through a ring of the last 8 colours seen. False (and an
// empty map) when a 257th colour comes up.
bool TGIFSubImage::ImportExactColors(TBitmap* Source) {
  const int bytes = Source->GetPixelFormat() == pf32bit ? 4 : 3;
  struct TSlot {
    TColor Color;
    int Index;
  } ring[8];
  int used = 0, last = 0;
  LocalColorMap.Clear();
  try {
    for (int y = 0; y < Height; ++y) {
      const auto* src = static_cast<const uint8_t*>(Source->ScanLine(y));
      uint8_t* dst = Pixels.get() + size_t(y) * Width;
      for (int x = 0; x < Width; ++x, src += bytes) {
        // Rows store blue, green, red, while a TColor has red in its lowest byte: bytes 10, 20, 30
        // (hex) become 302010 read as red, green, blue, or the value 0x102030.
        const TColor c = TColor(src[2] | (src[1] << 8) | (src[0] << 16));
        int found = -1;
        // Starts at the slot used last and walks backwards, as neighbouring pixels tend to repeat.
        // While the ring is empty the body never runs, so there is no division by zero.
        for (int k = 0, i = last; k < used; ++k, i = (i + used - 1) % used) {
          if (ring[i].Color == c) {
            found = ring[i].Index;
            last = i;
            break;
          }
        }
        if (found < 0) {
          found = LocalColorMap.AddColor(c);
          // Slots 0 to 7 fill first; after that the one following the last used is overwritten, 7
          // being followed by 0. A hit moves last too, so the slot replaced need not hold the
          // oldest colour.
          last = used < 8 ? used++ : (last + 1) % 8;
          ring[last] = {c, found};
        }
        dst[x] = uint8_t(found);
      }
      if ((y & 31) == 31) ReportRows(y, "Converting...");
    }
  } catch (const GIFException&) {
    // With 256 colours the table is taken to be full and the caller reduces the bitmap. With fewer
    // the exception had another cause and is passed on.
    if (LocalColorMap.GetCount() < 256) throw;
    LocalColorMap.Clear();
    return false;
  }
  return true;
}

void TGIFSubImage::ImportRows(TBitmap* Source) {
  const int bits = Source->GetPixelFormat() == pf1bit ? 1 : Source->GetPixelFormat() == pf4bit ? 4 : 8;
  const std::vector<RGBQUAD>& colors = Source->GetColors();
  std::vector<RGBQUAD> table(colors);
  // A bitmap without a colour table gets black entries for each value its pixels can take, 2, 16
  // or 256.
  if (table.empty()) table.assign(size_t(1) << bits, RGBQUAD{});
  LocalColorMap.ImportPalette(table.data(), int(table.size()));
  for (int y = 0; y < Height; ++y) {
    const auto* src = static_cast<const uint8_t*>(Source->ScanLine(y));
    uint8_t* dst = Pixels.get() + size_t(y) * Width;
    // Narrower pixels are unpacked to one byte each, leftmost in the highest bits: a 4-bit byte
    // 0xA3 gives 10 and 3, a 1-bit byte 0x80 gives 1 and seven zeros.
    if (bits == 8) std::memcpy(dst, src, Width);
    else if (bits == 4)
      for (int x = 0; x < Width; ++x) dst[x] = uint8_t((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    else
      for (int x = 0; x < Width; ++x) dst[x] = uint8_t((src[x >> 3] >> (7 - (x & 7))) & 1);
    if ((y & 31) == 31) ReportRows(y, "Converting...");
  }
}

void TGIFSubImage::AssignTo(TPersistent* Dest) {
  // Asking for the picture may render it first, with all the progress reports that brings.
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) return bitmap->Assign(GetBitmap());
  TGIFItem::AssignTo(Dest);
}
