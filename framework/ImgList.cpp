/*
 * Wraps a comctl32 image list that is made on first use and filled from bitmaps. Added and
 * replaced images take the same path: a private copy of the bitmap, a one-bit mask, blackening of
 * the masked pixels, then the system call, which copies the pixels so that the temporary bitmaps
 * can go. Changes to the images end in Change, which tells the registered links and then OnChange,
 * or just notes the change while a batch is open. Links and list hold plain pointers to each
 * other, so whichever dies first clears the other's.
 */
#include "framework/ImgList.h"

#include <algorithm>

#include "framework/SysUtils.h"

namespace {

// A memory DC with one bitmap selected, selected back out and deleted with the scope.
struct TBitmapDC {
  HDC dc;
  HGDIOBJ old;
  explicit TBitmapDC(HBITMAP Bitmap) : dc(CreateCompatibleDC(nullptr)), old(SelectObject(dc, Bitmap)) {}
  ~TBitmapDC() {
    // A bitmap cannot be deleted while it is selected into a DC, nor be selected into two at once,
    // so the old object goes back before the DC is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  TBitmapDC(const TBitmapDC&) = delete;
  TBitmapDC& operator=(const TBitmapDC&) = delete;
};

// Owns one GDI bitmap for the length of a call.
struct TOwnedBitmap {
  HBITMAP h = nullptr;
  explicit TOwnedBitmap(HBITMAP H) : h(H) {}
  ~TOwnedBitmap() {
    if (h) DeleteObject(h);
  }
  TOwnedBitmap(const TOwnedBitmap&) = delete;
  TOwnedBitmap& operator=(const TOwnedBitmap&) = delete;
};

// White where Image has Color, black elsewhere.
HBITMAP MaskOfColor(HBITMAP Image, int Width, int Height, COLORREF Color) {
  HBITMAP mask = CreateBitmap(Width, Height, 1, 1, nullptr);
  if (!mask) throw EOutOfResources("Out of system resources");
  TBitmapDC src(Image), dst(mask);
  // Copying colour to one bit turns pixels equal to the source DC's background colour white and
  // the others black, so setting the background colour chooses the transparent colour.
  SetBkColor(src.dc, Color);
  BitBlt(dst.dc, 0, 0, Width, Height, src.dc, 0, 0, SRCCOPY);
  return mask;
}

// Makes Image black where Mask is white, as the list's transparent drawing needs.
void BlackenMasked(HBITMAP Image, HBITMAP Mask, int Width, int Height) {
  TBitmapDC img(Image), msk(Mask);
  // A copy from one bit to colour paints 0 bits in the text colour and 1 bits in the background
  // colour. With black and white set, a white mask pixel clears the image pixel to 0 and a black
  // one leaves it alone.
  SetTextColor(img.dc, RGB(0, 0, 0));
  SetBkColor(img.dc, RGB(255, 255, 255));
  BitBlt(img.dc, 0, 0, Width, Height, msk.dc, 0, 0, 0x00220326);  // D and not S
}

}  // namespace

// ---- TChangeLink ---------------------------------------------------------------------------------

TChangeLink::~TChangeLink() {
  if (FSender) FSender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
  if (OnChange) OnChange(FSender);
}

// ---- TCustomImageList ----------------------------------------------------------------------------

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::TCustomImageList(int Width, int Height, TComponent* AOwner) : TComponent(AOwner) {
  SetSize(Width, Height);
}

TCustomImageList::~TCustomImageList() {
  Destroying();
  for (TChangeLink* link : FClients) link->SetSender(nullptr);
  FClients.clear();
  FreeHandle();
}

void TCustomImageList::FreeHandle() {
  // FShareImages is read when the handle is let go, not when it was taken; a shared list is merely
  // forgotten.
  if (FHandle && !FShareImages) ImageList_Destroy(FHandle);
  FHandle = nullptr;
}

void TCustomImageList::SetSize(int Width, int Height) {
  if (Width < 1 || Height < 1) throw EInvalidOperation("Invalid image size");
  if (Width == FWidth && Height == FHeight) return;
  FWidth = Width;
  FHeight = Height;
  // A system list has a fixed image size, so the old one is dropped and GetHandle later makes an
  // empty one of the new size.
  if (FHandle) {
    FreeHandle();
    Change();
  }
}

HIMAGELIST TCustomImageList::CreateList() {
  HIMAGELIST h = ImageList_Create(FWidth, FHeight, ILC_COLOR24 | ILC_MASK, 4, 4);
  if (!h) throw EOutOfResources("Out of system resources");
  if (FBkColor != clNone) ImageList_SetBkColor(h, ColorToRGB(FBkColor));
  return h;
}

HIMAGELIST TCustomImageList::GetHandle() {
  if (!FHandle) FHandle = CreateList();
  return FHandle;
}

void TCustomImageList::SetHandle(HIMAGELIST Value) {
  if (Value == FHandle) return;
  FreeHandle();
  FHandle = Value;
  int cx = 0, cy = 0;
  if (Value && ImageList_GetIconSize(Value, &cx, &cy) && cx > 0 && cy > 0) {
    FWidth = cx;
    FHeight = cy;
  }
  Change();
}

int TCustomImageList::GetCount() const { return FHandle ? ImageList_GetImageCount(FHandle) : 0; }

void TCustomImageList::SetBkColor(TColor Value) {
  if (FBkColor == Value) return;
  FBkColor = Value;
  if (FHandle) ImageList_SetBkColor(FHandle, Value == clNone ? CLR_NONE : ColorToRGB(Value));
  Change();
}

HBITMAP TCustomImageList::DeviceCopy(TBitmap* Image) {
  HBITMAP h = static_cast<HBITMAP>(CopyImage(Image->GetHandle(), IMAGE_BITMAP, 0, 0, 0));
  if (!h) throw EOutOfResources("Out of system resources");
  return h;
}

HBITMAP TCustomImageList::MaskCopy(TBitmap* Mask) {
  int w = Mask->GetWidth(), h = Mask->GetHeight();
  HBITMAP mono = CreateBitmap(w, h, 1, 1, nullptr);
  if (!mono) throw EOutOfResources("Out of system resources");
  // The source DC's background colour is white by default, so just the white pixels of a colour
  // mask become white in the one-bit copy; other colours count as opaque.
  TBitmapDC src(Mask->GetHandle()), dst(mono);
  BitBlt(dst.dc, 0, 0, w, h, src.dc, 0, 0, SRCCOPY);
  return mono;
}

// ImageList_Add divides the strip by the list's image width: a strip 64 pixels wide in a list of
// 16-pixel images adds 4, numbered upwards from the returned index. An empty Mask counts as none,
// and then no pixel is blackened.
int TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
  if (!Image || Image->GetWidth() < FWidth || Image->GetHeight() < FHeight)
    throw EInvalidOperation("Invalid image size");
  TOwnedBitmap image(DeviceCopy(Image));
  TOwnedBitmap mask(Mask && !Mask->GetEmpty() ? MaskCopy(Mask) : nullptr);
  if (mask.h) BlackenMasked(image.h, mask.h, Image->GetWidth(), Image->GetHeight());
  int first = ImageList_Add(GetHandle(), image.h, mask.h);
  if (first < 0) throw EOutOfResources("Out of system resources");
  Change();
  return first;
}

int TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
  if (!Image || Image->GetWidth() < FWidth || Image->GetHeight() < FHeight)
    throw EInvalidOperation("Invalid image size");
  TOwnedBitmap image(DeviceCopy(Image));
  // The mask must be made before the blackening, which wipes out the very colour it is found by.
  TOwnedBitmap mask(MaskOfColor(image.h, Image->GetWidth(), Image->GetHeight(), ColorToRGB(MaskColor)));
  BlackenMasked(image.h, mask.h, Image->GetWidth(), Image->GetHeight());
  int first = ImageList_Add(GetHandle(), image.h, mask.h);
  if (first < 0) throw EOutOfResources("Out of system resources");
  Change();
  return first;
}

void TCustomImageList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= GetCount()) throw EInvalidOperation("Image index out of range");
}

void TCustomImageList::Replace(int Index, TBitmap* Image, TBitmap* Mask) {
  CheckIndex(Index);
  if (!Image || Image->GetWidth() < FWidth || Image->GetHeight() < FHeight)
    throw EInvalidOperation("Invalid image size");
  TOwnedBitmap image(DeviceCopy(Image));
  TOwnedBitmap mask(Mask && !Mask->GetEmpty() ? MaskCopy(Mask) : nullptr);
  if (mask.h) BlackenMasked(image.h, mask.h, Image->GetWidth(), Image->GetHeight());
  // FHandle can be used directly because CheckIndex has thrown if there is no list: GetCount is 0
  // then, so no index passes.
  if (!ImageList_Replace(FHandle, Index, image.h, mask.h))
    throw EInvalidOperation("Unable to Replace Image");
  Change();
}

void TCustomImageList::ReplaceMasked(int Index, TBitmap* Image, TColor MaskColor) {
  CheckIndex(Index);
  if (!Image || Image->GetWidth() < FWidth || Image->GetHeight() < FHeight)
    throw EInvalidOperation("Invalid image size");
  TOwnedBitmap image(DeviceCopy(Image));
  TOwnedBitmap mask(MaskOfColor(image.h, Image->GetWidth(), Image->GetHeight(), ColorToRGB(MaskColor)));
  BlackenMasked(image.h, mask.h, Image->GetWidth(), Image->GetHeight());
  if (!ImageList_Replace(FHandle, Index, image.h, mask.h))
    throw EInvalidOperation("Unable to Replace Image");
  Change();
}

void TCustomImageList::Delete(int Index) {
  CheckIndex(Index);
  ImageList_Remove(FHandle, Index);
  Change();
}

void TCustomImageList::Clear() {
  if (FHandle && GetCount() > 0) {
    ImageList_Remove(FHandle, -1);
    Change();
  }
}

void TCustomImageList::Draw(HDC DC, int X, int Y, int Index, UINT Style) {
  if (!FHandle || Index < 0 || Index >= GetCount()) return;
  ImageList_DrawEx(FHandle, Index, DC, X, Y, 0, 0, CLR_NONE, CLR_NONE, Style);
}

void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index) {
  Draw(Canvas->GetHandle(), X, Y, Index);
  Canvas->Changed();
}

void TCustomImageList::GetBitmap(int Index, TBitmap* Image) {
  CheckIndex(Index);
  Image->SetSize(FWidth, FHeight);
  Draw(Image->GetCanvas(), 0, 0, Index);
}

void TCustomImageList::RegisterChanges(TChangeLink* Value) {
  if (!Value || std::find(FClients.begin(), FClients.end(), Value) != FClients.end()) return;
  Value->SetSender(this);
  FClients.push_back(Value);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value) {
  auto it = std::find(FClients.begin(), FClients.end(), Value);
  if (it == FClients.end()) return;
  FClients.erase(it);
  Value->SetSender(nullptr);
}

void TCustomImageList::EndUpdate() {
  // Batches nest: after two BeginUpdate calls and an Add, the first EndUpdate takes the count to 1
  // and stays quiet, the second reaches 0 and fires once. A batch without changes fires nothing,
  // and an extra EndUpdate is ignored.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) Change();
}

void TCustomImageList::Change() {
  if (FUpdateCount > 0) {
    FChanged = true;
    return;
  }
  // Cleared before anyone is told, so that a batch opened by a listener can set it afresh. The
  // links are then told from a copy of FClients, and each is looked up in the live vector first,
  // so one that has left meanwhile is not called.
  FChanged = false;
  if (GetComponentState().Contains(csDestroying)) return;
  // A link may unregister itself while it is told.
  for (TChangeLink* link : std::vector<TChangeLink*>(FClients))
    if (std::find(FClients.begin(), FClients.end(), link) != FClients.end()) link->Change();
  if (OnChange) OnChange(this);
}
