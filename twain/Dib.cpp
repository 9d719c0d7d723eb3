// From a transferred DIB to a device bitmap and palette.
#include <cstring>
#include <vector>

#include "twain/EnhTwain.h"

namespace {

// Turns a packed DIB in global memory into a device bitmap with a palette. DIBToBitmap takes
// ownership of the block and locks it, and Layout checks the header against the block's size and
// finds the pixels before anything else is read. Shape then reduces core and info headers, told
// apart by their leading size field, to one set of fields. A palette is built from the colour
// table and realised before the pixels are converted. CreateDIBPalette does no bounds check of its
// own, so a direct caller must pass a header whose colour table is really there.
DWORD HeaderSize(const void* Header) {
  DWORD size;
  std::memcpy(&size, Header, sizeof size);
  return size;
}

bool IsCore(const void* Header) { return HeaderSize(Header) == sizeof(BITMAPCOREHEADER); }

// The fields every header kind shares, taken from a core or an info header.
struct TDibShape {
  int width = 0;
  int height = 0;  // negative: rows run top-down
  int bitCount = 0;
  DWORD compression = BI_RGB;
  // Entries in the colour table, not colours in the image: 0 for a 24-bit DIB without a table, -1
  // when the header claims more than 65536.
  int colors = 0;
  int entrySize = 4;  // RGBQUAD, or RGBTRIPLE after a core header
};

TDibShape Shape(const void* Header) {
  TDibShape s;
  if (IsCore(Header)) {
    const auto* h = static_cast<const BITMAPCOREHEADER*>(Header);
    s.width = h->bcWidth;
    s.height = h->bcHeight;
    s.bitCount = h->bcBitCount;
    s.entrySize = sizeof(RGBTRIPLE);
  } else {
    const auto* h = static_cast<const BITMAPINFOHEADER*>(Header);
    s.width = h->biWidth;
    s.height = h->biHeight;
    s.bitCount = h->biBitCount;
    s.compression = h->biCompression;
  }
  s.colors = DIBNumColors(Header);
  return s;
}

// The colour table entry I as red, green, blue.
void TableEntry(const void* Header, int I, BYTE& R, BYTE& G, BYTE& B) {
  const auto* table = static_cast<const BYTE*>(Header) + HeaderSize(Header);
  if (IsCore(Header)) {
    // The entry type must match the header kind, because the sizes differ: entry 5 starts at byte
    // 15 of the table here, at byte 20 for RGBQUAD.
    const auto* t = reinterpret_cast<const RGBTRIPLE*>(table) + I;
    R = t->rgbtRed, G = t->rgbtGreen, B = t->rgbtBlue;
  } else {
    const auto* q = reinterpret_cast<const RGBQUAD*>(table) + I;
    R = q->rgbRed, G = q->rgbGreen, B = q->rgbBlue;
  }
}

HPALETTE MakePalette(int Count, const std::function<void(int, PALETTEENTRY&)>& Entry) {
  std::vector<BYTE> buf(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(Count));
  auto* pal = reinterpret_cast<LOGPALETTE*>(buf.data());
  pal->palVersion = 0x300;
  pal->palNumEntries = WORD(Count);
  for (int i = 0; i < Count; ++i) {
    PALETTEENTRY e{};
    Entry(i, e);
    pal->palPalEntry[i] = e;
  }
  return CreatePalette(pal);
}

// Bytes from the start of the header to the pixels, and the bytes of the pixels; false when
// the DIB cannot be one we draw.
bool Layout(const void* Header, size_t Available, size_t& BitsOffset, size_t& BitsSize) {
  DWORD size = HeaderSize(Header);
  if (size != sizeof(BITMAPCOREHEADER) && (size < sizeof(BITMAPINFOHEADER) || size > 4096))
    return false;
  // This must come before Shape, which reads header fields well past the size field.
  if (size > Available) return false;
  TDibShape s = Shape(Header);
  if (!IsCore(Header) && static_cast<const BITMAPINFOHEADER*>(Header)->biPlanes != 1) return false;
  switch (s.bitCount) {
    case 1: case 4: case 8: case 24:
      if (s.compression != BI_RGB) return false;
      break;
    case 16: case 32:
      if (s.compression != BI_RGB && s.compression != BI_BITFIELDS) return false;
      break;
    default:
      return false;
  }
  // Widened before negating: the lowest 32-bit height has no positive counterpart in an int.
  int64_t height = s.height < 0 ? -int64_t(s.height) : s.height;
  // With at most 2^28 pixels of at most 32 bits, the pixel data stays within 2^30 bytes and the
  // sums below cannot overflow.
  if (s.width <= 0 || height <= 0 || int64_t(s.width) * height > (int64_t(1) << 28)) return false;
  int64_t offset = size;
  // An info header of 40 bytes is followed by its three colour masks; later headers hold them.
  if (s.compression == BI_BITFIELDS && size == sizeof(BITMAPINFOHEADER)) offset += 12;
  if (s.colors < 0 || s.colors > 65536) return false;
  offset += int64_t(s.colors) * s.entrySize;
  // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32
  // gives 8 words, so 32 bytes.
  int64_t stride = ((int64_t(s.width) * s.bitCount + 31) / 32) * 4;
  int64_t bits = stride * height;
  if (offset + bits > int64_t(Available)) return false;
  BitsOffset = size_t(offset);
  BitsSize = size_t(bits);
  return true;
}

// Frees the block on destruction even when the lock failed, which is how the early returns of
// DIBToBitmap keep the promise to consume the DIB. A copy would free it twice.
struct TLockedDib {
  HANDLE handle;
  void* data;
  explicit TLockedDib(HANDLE H) : handle(H), data(GlobalLock(H)) {}
  ~TLockedDib() {
    if (data) GlobalUnlock(handle);
    GlobalFree(handle);
  }
  TLockedDib(const TLockedDib&) = delete;
  TLockedDib& operator=(const TLockedDib&) = delete;
};

}  // namespace

int DIBNumColors(const void* Header) {
  int bits;
  if (IsCore(Header)) {
    bits = static_cast<const BITMAPCOREHEADER*>(Header)->bcBitCount;
  } else {
    const auto* h = static_cast<const BITMAPINFOHEADER*>(Header);
    // A nonzero count overrides the bit depth: an 8-bit DIB that states 16 colours has a table of
    // 16 entries, not 256.
    if (h->biClrUsed != 0) return h->biClrUsed > 65536 ? -1 : int(h->biClrUsed);
    bits = h->biBitCount;
  }
  switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

HPALETTE CreateDIBPalette(const void* Header) {
  TDibShape s = Shape(Header);
  if (s.colors > 0) {
    int count = s.colors > 256 ? 256 : s.colors;
    return MakePalette(count, [&](int i, PALETTEENTRY& e) {
      TableEntry(Header, i, e.peRed, e.peGreen, e.peBlue);
    });
  }
  if (s.bitCount == 24)
    return MakePalette(256, [](int i, PALETTEENTRY& e) {
      // The index splits into three bits of red, three of green and two of blue: 109 gives 5, 5
      // and 1, so the entry is 160, 160, 64.
      e.peRed = BYTE(32 * (i % 8));
      e.peGreen = BYTE(32 * ((i / 8) % 8));
      e.peBlue = BYTE(64 * (i / 64));
    });
  return nullptr;
}

HBITMAP DIBToBitmap(HANDLE DIB, HPALETTE& Palette, HWND Window) {
  Palette = nullptr;
  if (!DIB) return nullptr;
  TLockedDib dib(DIB);
  if (!dib.data) return nullptr;
  size_t available = GlobalSize(DIB);
  size_t offset = 0, bitsSize = 0;
  if (available < sizeof(DWORD) || !Layout(dib.data, available, offset, bitsSize)) return nullptr;
  const auto* info = static_cast<const BITMAPINFO*>(dib.data);
  const BYTE* bits = static_cast<const BYTE*>(dib.data) + offset;
  TDibShape s = Shape(dib.data);

  HDC dc = GetDC(Window);
  Palette = CreateDIBPalette(dib.data);
  HPALETTE oldPal = nullptr;
  if (Palette) {
    // The conversion matches colours against the palette realised in the device context, so this
    // has to precede the creation of the bitmap.
    oldPal = SelectPalette(dc, Palette, FALSE);
    RealizePalette(dc);
  }
  HBITMAP bitmap;
  // A two-entry table gets a one-bit bitmap instead of one in the device's format. Negating the
  // height is fine here, as Layout has bounded it.
  if (s.colors == 2) {
    bitmap = CreateBitmap(s.width, s.height < 0 ? -s.height : s.height, 1, 1, nullptr);
    if (bitmap && !SetDIBits(dc, bitmap, 0, UINT(s.height < 0 ? -s.height : s.height), bits, info,
                             DIB_RGB_COLORS)) {
      DeleteObject(bitmap);
      bitmap = nullptr;
    }
  } else {
    bitmap = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS);
  }
  // A palette cannot be deleted properly while it is selected, so the old one goes back first.
  if (oldPal) SelectPalette(dc, oldPal, FALSE);
  ReleaseDC(Window, dc);
  if (!bitmap && Palette) {
    DeleteObject(Palette);
    Palette = nullptr;
  }
  return bitmap;
}
