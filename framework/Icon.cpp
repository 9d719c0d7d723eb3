/*
 * Keeps one HICON and caches its pixel size beside it. Loading from a stream and assigning an icon
 * both end in SetHandle, which frees the previous icon, measures the new one and reports the
 * change through Changed. The handle is owned here until ReleaseHandle gives it up or the
 * destructor destroys it. Saving and the two clipboard calls throw.
 */
#include "framework/Icon.h"

#include <cstring>
#include <vector>

TIcon::~TIcon() {
  if (handle_) DestroyIcon(handle_);
}

void TIcon::SetHandle(HICON Value) {
  // Handing in the handle already held must stop here, or the next line would destroy the icon
  // that is to be kept.
  if (Value == handle_) return;
  if (handle_) DestroyIcon(handle_);
  handle_ = Value;
  width_ = height_ = 0;
  ICONINFO info{};
  if (handle_ && GetIconInfo(handle_, &info)) {
    BITMAP bm{};
    // A black-and-white icon has no colour bitmap; its mask then holds two halves one above the
    // other, so a mask of 32 by 64 means an icon of 32 by 32.
    HBITMAP b = info.hbmColor ? info.hbmColor : info.hbmMask;
    GetObjectA(b, sizeof bm, &bm);
    width_ = bm.bmWidth;
    height_ = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  Changed(this);
}

HICON TIcon::ReleaseHandle() {
  HICON h = handle_;
  handle_ = nullptr;
  width_ = height_ = 0;
  return h;
}

void TIcon::Assign(TPersistent* Source) {
  if (!Source) {
    SetHandle(nullptr);
    return;
  }
  if (auto* icon = dynamic_cast<TIcon*>(Source)) {
    SetHandle(icon->handle_ ? CopyIcon(icon->handle_) : nullptr);
    return;
  }
  TGraphic::Assign(Source);
}

void TIcon::Draw(TCanvas* ACanvas, const RECT& Rect) {
  if (!handle_) return;
  DrawIconEx(ACanvas->GetHandle(), Rect.left, Rect.top, handle_, Rect.right - Rect.left,
             Rect.bottom - Rect.top, 0, nullptr, DI_NORMAL);
}

void TIcon::SetWidth(int) {}
void TIcon::SetHeight(int) {}

void TIcon::LoadFromStream(TStream* Stream) {
  const int64_t size = Stream->GetSize() - Stream->GetPosition();
  if (size < 6 || size > (64 << 20)) throw EInvalidGraphic("Invalid icon");
  std::vector<uint8_t> data(static_cast<size_t>(size));
  Stream->ReadBuffer(data.data(), int32_t(size));
  uint16_t reserved, type, count;
  std::memcpy(&reserved, &data[0], 2);
  std::memcpy(&type, &data[2], 2);
  std::memcpy(&count, &data[4], 2);
  if (reserved != 0 || type != 1 || count == 0 || 6 + size_t(count) * 16 > data.size())
    throw EInvalidGraphic("Invalid icon");
  // The image nearest the system's icon size.
  const int want = GetSystemMetrics(SM_CXICON);
  size_t best = 0;
  int bestDiff = 1 << 30;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = &data[6 + i * 16];
    // A width byte of 0 stands for 256 in the icon format. With 32 wanted, widths 16, 48 and 32
    // differ by 16, 16 and 0, so the third wins; on a tie the earlier entry stays.
    const int w = e[0] ? e[0] : 256;
    const int diff = w > want ? w - want : want - w;
    if (diff < bestDiff) {
      bestDiff = diff;
      best = i;
    }
  }
  const uint8_t* e = &data[6 + best * 16];
  uint32_t bytes, offset;
  std::memcpy(&bytes, e + 8, 4);
  std::memcpy(&offset, e + 12, 4);
  // Subtracting after the offset test avoids the wrap that offset + bytes could have in 32 bits.
  if (offset > data.size() || bytes > data.size() - offset || bytes < 40)
    throw EInvalidGraphic("Invalid icon");
  HICON h = CreateIconFromResourceEx(&data[offset], bytes, TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
  if (!h) throw EInvalidGraphic("Invalid icon");
  SetHandle(h);
}

void TIcon::SaveToStream(TStream*) { throw EInvalidGraphicOperation("Icons are not saved"); }

void TIcon::LoadFromClipboardFormat(uint16_t, HANDLE, HPALETTE) {
  throw EInvalidGraphic("Unsupported clipboard format");
}

void TIcon::SaveToClipboardFormat(uint16_t&, HANDLE&, HPALETTE&) {
  throw EInvalidGraphicOperation("Icons are not copied to the clipboard");
}
