/*
 * Keeps lists of bitmaps, image strips, strings and waves, stores them as binary records and draws
 * the pictures. A list owns its items; an item writes a flags byte that tells the reader which
 * fields follow, then its own data. Bitmap items can stay empty until asked for, when they fetch
 * their picture from the source set on their list. An item's change goes to its list's OnChange, a
 * list's own change to its change links, and both are held back during an update. One process-wide
 * container holds the lists that streams name by a marker.
 */
#include "components/plccont.h"

#include <algorithm>

#include "components/plcnwgui.h"
#include "framework/Resources.h"

// ---- change links ----

TPLCChangeLink::~TPLCChangeLink() {
  // The container clears Sender when it is destroyed first, so link and container may go in either
  // order.
  if (Sender) Sender->RemoveChangeLink(this);
}

void TPLCChangeLink::Change() {
  if (OnChange) OnChange(Sender);
}

TPLCBaseContainer::~TPLCBaseContainer() {
  for (TPLCChangeLink* link : links_) link->Sender = nullptr;
}

void TPLCBaseContainer::AddChangeLink(TPLCChangeLink* Link) {
  if (!Link) return;
  // A link belongs to one container at a time. If it stayed registered with the old one, that
  // container would go on notifying it and would reset its Sender on destruction.
  if (Link->Sender && Link->Sender != this) Link->Sender->RemoveChangeLink(Link);
  Link->Sender = this;
  if (std::find(links_.begin(), links_.end(), Link) == links_.end()) links_.push_back(Link);
}

void TPLCBaseContainer::RemoveChangeLink(TPLCChangeLink* Link) {
  auto it = std::find(links_.begin(), links_.end(), Link);
  // A link not registered here keeps its Sender, which may name another container.
  if (it == links_.end()) return;
  links_.erase(it);
  Link->Sender = nullptr;
}

void TPLCBaseContainer::Change() {
  if (GetUpdating()) return;
  // A link may remove itself while it is told: walk a copy and skip the ones gone.
  const std::vector<TPLCChangeLink*> links = links_;
  for (TPLCChangeLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->Change();
  TPLCComponent::Change();
}

int PLCSavePixelFormatColors(TPLCSavePixelFormat f) {
  switch (f) {
    case spfMono: return 2;
    case spf4bit: return 16;
    case spf8bit: return 256;
    default: return -1;
  }
}

namespace {

uint8_t PixelFormatFlags(TPLCSavePixelFormat f) {
  switch (f) {
    case spfMono: return lfMono;
    case spf4bit: return lf4bit;
    case spf8bit: return lf8bit;
    default: return 0;
  }
}

// Reverses PixelFormatFlags. With several format bits set the lowest colour count wins; with none
// the result is spfDefault.
TPLCSavePixelFormat PixelFormatOf(uint8_t flags) {
  if (flags & lfMono) return spfMono;
  if (flags & lf4bit) return spf4bit;
  if (flags & lf8bit) return spf8bit;
  return spfDefault;
}

}  // namespace

// ---- list items ----

TPLCListItem::TPLCListItem(TComponent* AOwner) : TPLCComponent(AOwner) {}

TPLCListItem::~TPLCListItem() {
  // The list resets container_ before it deletes its items or is destroyed itself, so this does
  // not touch items_ at those times.
  if (container_) {
    auto& v = container_->items_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

// A field with its default value is left out of the record, and ReadData puts the default back.
// Derived items add their own bits to these, so the bits must not overlap.
uint8_t TPLCListItem::GetFlags() const {
  uint8_t f = 0;
  if (Compressed) f |= lfCompressed;
  if (!Description.empty()) f |= lfDescription;
  if (Ident != 0) f |= lfIdent;
  return f;
}

// Nothing in the record marks where a field begins, so ReadData must read in exactly this order:
// flags, description, ident, then the data of the kind.
void TPLCListItem::WriteData(TStream* Stream) {
  const uint8_t flags = GetFlags();
  PLCWriteByte(Stream, flags);
  if (flags & lfDescription) PLCWriteShortString(Stream, Description);
  if (flags & lfIdent) PLCWriteInteger(Stream, Ident);
  WriteKind(Stream);
}

void TPLCListItem::ReadData(TStream* Stream) {
  // Loading the contents sets off changes of its own; the update holds them back until the record
  // is complete. The catch keeps the update count balanced when the stream ends early.
  BeginUpdate();
  try {
    const uint8_t flags = PLCReadByte(Stream);
    Compressed = (flags & lfCompressed) != 0;
    Description = (flags & lfDescription) ? PLCReadShortString(Stream) : std::string();
    Ident = (flags & lfIdent) ? uint16_t(PLCReadInteger(Stream)) : 0;
    ReadKind(Stream, flags);
  } catch (...) {
    EndUpdate(false);
    throw;
  }
  EndUpdate(true);
}

void TPLCListItem::Change() {
  TPLCComponent::Change();
  // The item passes itself as sender, so the listener learns which one changed. An open update on
  // the item or on its list suppresses the call.
  if (!GetUpdating() && container_ && container_->OnChange && !container_->GetUpdating())
    container_->OnChange(this);
}

void TPLCListItem::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TPLCListItem*>(Source)) {
    Description = s->Description;
    Ident = s->Ident;
    Compressed = s->Compressed;
    return;
  }
  TPLCComponent::Assign(Source);
}

TPLCBitmapListItem::TPLCBitmapListItem(TComponent* AOwner)
    : TPLCListItem(AOwner), bitmap_(std::make_unique<TBitmap>()) {
  bitmap_->OnChange = [this](TObject*) { Change(); };
}

void TPLCBitmapListItem::Clear() {
  // Lets the next GetBitmap ask the source again.
  fetchTried_ = false;
  bitmap_->Assign(nullptr);
  Change();
}

TBitmap* TPLCBitmapListItem::GetBitmap() {
  // Fetches on demand, unless an earlier attempt failed or found nothing. While the item or its
  // list is loading or being designed the source is left alone, and the attempt is not used up.
  if (bitmap_->GetEmpty() && !fetchTried_ && container_ && container_->GetSource() != csrStored) {
    const auto busy = [](TComponent* c) {
      return c->GetComponentState().Contains(csLoading) || c->GetComponentState().Contains(csDesigning);
    };
    if (!busy(this) && !busy(container_)) Fetch();
  }
  return bitmap_.get();
}

// Needs container_ to be set, which GetBitmap has checked. The picture is loaded into a local
// bitmap first, so a failing source leaves bitmap_ as it was. The update suppresses the Change
// that assigning bitmap_ sets off.
void TPLCBitmapListItem::Fetch() {
  const TPLCCustomContainer* c = container_;
  TBitmap fetched;
  BeginUpdate();
  try {
    switch (c->GetSource()) {
      case csrContainerFile: {
        // Ident is used as the record's index in the file, counted from 0. The temporary item
        // belongs to no container.
        TPLCBitmapListItem record(nullptr);
        c->ReadFileRecord(Ident, &record);
        fetched.Assign(record.bitmap_.get());
        break;
      }
      case csrResources:
        LoadBitmapResource(&fetched, nullptr, Ident);
        break;
      case csrResourceLibrary: {
        TResourceLibrary library(c->GetSourcePath());
        LoadBitmapResource(&fetched, library.GetHandle(), Ident);
        break;
      }
      case csrBitmapFiles:
        fetched.LoadFromFile(c->GetSourceBitmapFile(Ident));
        break;
      default:
        break;
    }
    bitmap_->Assign(&fetched);
    // A source without a picture for this item is not asked again either.
    fetchTried_ = bitmap_->GetEmpty();
  } catch (...) {
    // A failing source raises its error once; later calls of GetBitmap return the empty bitmap
    // until Clear, ReadKind or SourceChanged resets the flag.
    fetchTried_ = true;
    EndUpdate(false);
    throw;
  }
  EndUpdate(false);
}

uint8_t TPLCBitmapListItem::GetFlags() const {
  uint8_t f = TPLCListItem::GetFlags() | PixelFormatFlags(PixelFormat);
  if (!IsEmpty()) f |= lfData;
  return f;
}

void TPLCBitmapListItem::WriteKind(TStream* Stream) {
  // GetFlags sets lfData by the same test, which is how ReadKind knows whether picture data
  // follows.
  if (!IsEmpty()) PLCSaveBitmap(Stream, bitmap_.get(), Compressed, PLCSavePixelFormatColors(PixelFormat));
}

void TPLCBitmapListItem::ReadKind(TStream* Stream, uint8_t Flags) {
  fetchTried_ = false;
  PixelFormat = PixelFormatOf(Flags);
  if (Flags & lfData) PLCLoadBitmap(Stream, bitmap_.get(), (Flags & lfCompressed) != 0);
  else bitmap_->Assign(nullptr);
}

void TPLCBitmapListItem::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TPLCBitmapListItem*>(Source)) {
    // Listeners get one change for the whole copy instead of one for each step.
    BeginUpdate();
    TPLCListItem::Assign(s);
    PixelFormat = s->PixelFormat;
    bitmap_->Assign(s->bitmap_.get());
    EndUpdate(true);
    return;
  }
  TPLCListItem::Assign(Source);
}

// ---- image strips ----

TPLCImageListItem::TPLCImageListItem(TComponent* AOwner)
    : TPLCListItem(AOwner), image_(std::make_unique<TBitmap>()), mask_(std::make_unique<TBitmap>()) {}

void TPLCImageListItem::Clear() {
  image_->Assign(nullptr);
  mask_->Assign(nullptr);
  usedWidth_ = 0;
  entries_.clear();
  Change();
}

uint8_t TPLCImageListItem::GetFlags() const {
  // lfData is set even for an empty strip, because WriteKind stores the sizes and the count in any
  // case.
  return uint8_t(TPLCListItem::GetFlags() | PixelFormatFlags(PixelFormat) | lfData);
}

void TPLCImageListItem::SetWidth(int Value) {
  // Zero and negative values are ignored, since AddStrip divides by width_. The stored offsets are
  // multiples of the old width, so a new width empties the strip.
  if (Value <= 0 || Value == width_) return;
  width_ = Value;
  Clear();
}

void TPLCImageListItem::SetHeight(int Value) {
  if (Value <= 0 || Value == height_) return;
  height_ = Value;
  Clear();
}

// An entry holds the left edge of its image in the low 16 bits and the mask flag in bit 16. With
// width_ 16 and a mask, image 2 becomes 32 | 0x10000, which is 0x10020.
void TPLCImageListItem::RebuildEntries(int n) {
  entries_.clear();
  for (int i = 0; i < n; ++i) entries_.push_back(uint32_t(i * width_) | (masked_ ? 0x10000u : 0));
}

void TPLCImageListItem::SetMasked(bool Value) {
  if (Value == masked_) return;
  masked_ = Value;
  // Images already present get an all-black mask, the same that AddStrip gives to images added
  // without one.
  if (masked_) {
    mask_->SetPixelFormat(pf1bit);
    mask_->SetSize(std::max(image_->GetWidth(), 0), height_);
    mask_->GetCanvas()->GetBrush()->SetColor(clBlack);
    mask_->GetCanvas()->FillRect(RECT{0, 0, mask_->GetWidth(), height_});
  } else {
    mask_->Assign(nullptr);
  }
  // The mask flag is part of the entries, so they are made anew; the count is taken before the old
  // ones are dropped.
  RebuildEntries(Count());
  Change();
}

void TPLCImageListItem::AddStrip(TBitmap* Images, TBitmap* Mask) {
  if (!Images || Images->GetEmpty()) return;
  if (Images->GetHeight() != height_ || Images->GetWidth() % width_ != 0)
    throw EInvalidGraphicOperation("Invalid image size");
  // With width_ 16, usedWidth_ 32 and Images 48 wide, n is 3 and newUsed 80, and the new entries
  // begin at 32, 48 and 64.
  const int n = Images->GetWidth() / width_;
  const int newUsed = usedWidth_ + n * width_;
  // Tested before the bitmaps are touched, so a strip that does not fit leaves the item unchanged.
  // The limit also keeps left edges within the 16 bits an entry has for them.
  if (newUsed > 32768) throw EInvalidGraphicOperation("Too many images");
  // The old pixels are copied aside and drawn back, so the result does not depend on SetSize
  // keeping them. The pixel format is set only on an empty bitmap; a loaded strip keeps its own.
  auto grow = [&](TBitmap* b, TPixelFormat pf) {
    TBitmap old;
    old.Assign(b);
    if (b->GetEmpty()) b->SetPixelFormat(pf);
    b->SetSize(newUsed, height_);
    if (!old.GetEmpty())
      b->GetCanvas()->CopyRect(RECT{0, 0, usedWidth_, height_}, old.GetCanvas(), RECT{0, 0, usedWidth_, height_});
  };
  grow(image_.get(), pf24bit);
  image_->GetCanvas()->CopyRect(RECT{usedWidth_, 0, newUsed, height_}, Images->GetCanvas(),
                                RECT{0, 0, n * width_, height_});
  if (masked_) {
    grow(mask_.get(), pf1bit);
    if (Mask && !Mask->GetEmpty()) {
      mask_->GetCanvas()->CopyRect(RECT{usedWidth_, 0, newUsed, height_}, Mask->GetCanvas(),
                                   RECT{0, 0, n * width_, height_});
    } else {
      mask_->GetCanvas()->GetBrush()->SetColor(clBlack);
      mask_->GetCanvas()->FillRect(RECT{usedWidth_, 0, newUsed, height_});
    }
  }
  for (int i = 0; i < n; ++i) entries_.push_back(uint32_t(usedWidth_ + i * width_) | (masked_ ? 0x10000u : 0));
  usedWidth_ = newUsed;
  Change();
}

RECT TPLCImageListItem::ImageRect(int Index) const {
  // Masking drops the flag bit: 0x10020 gives x 32. An index out of range makes at() throw, so
  // callers check it first.
  const int x = int(entries_.at(size_t(Index)) & 0xFFFF);
  return RECT{x, 0, x + width_, height_};
}

// An unknown index draws nothing. An unmasked strip is copied as it is, without regard to BkColor,
// MarkColor or DrawingStyle.
void TPLCImageListItem::Draw(TCanvas* Canvas, int X, int Y, int Index) {
  if (Index < 0 || Index >= Count()) return;
  const RECT s = ImageRect(Index);
  const RECT d{X, Y, X + width_, Y + height_};
  if (!masked_) {
    Canvas->CopyRect(d, image_->GetCanvas(), s);
    return;
  }
  if (MaskOnly) {
    Canvas->CopyRect(d, mask_->GetCanvas(), s);
    return;
  }
  auto mark = [&](TCanvas* c, int ox, int oy) {
    if (MarkColor == clNone || DrawingStyle > 1) return;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        // Style 1 marks a checkerboard, half of the pixels; style 0 marks three of four. In the
        // first 2 by 2 block style 1 takes (1,0) and (0,1), while style 0 leaves out (1,1).
        const bool on = DrawingStyle == 1 ? ((x ^ y) & 1) != 0 : (x % 2 == 0 || y % 2 == 0);
        if (on) c->SetPixels(ox + x, oy + y, MarkColor);
      }
  };
  // These cases need neither a background nor marks and go straight to the target. Style 3 does so
  // even when BkColor is set.
  if (DrawingStyle == 3 || (DrawingStyle == 2 && BkColor == clNone)) {
    PLCDrawBitmap(Canvas, d, image_->GetCanvas(), mask_.get(), clNone, bmMask, s);
    return;
  }
  // The other cases are composed off screen, from background to image to marks, so the target
  // receives the finished picture in one copy.
  TBitmap work;
  work.SetPixelFormat(pf24bit);
  work.SetSize(width_, height_);
  const RECT local{0, 0, width_, height_};
  if (BkColor != clNone) {
    work.GetCanvas()->GetBrush()->SetColor(BkColor);
    work.GetCanvas()->FillRect(local);
  } else {
    work.GetCanvas()->CopyRect(local, Canvas, d);
  }
  PLCDrawBitmap(work.GetCanvas(), local, image_->GetCanvas(), mask_.get(), clNone, bmMask, s);
  mark(work.GetCanvas(), 0, 0);
  Canvas->CopyRect(d, work.GetCanvas(), local);
}

void TPLCImageListItem::WriteKind(TStream* Stream) {
  PLCWriteInteger(Stream, height_);
  PLCWriteInteger(Stream, width_);
  PLCWriteInteger(Stream, AllocBy);
  PLCWriteByte(Stream, masked_ ? 1 : 0);
  const int n = Count();
  PLCWriteInteger(Stream, n);
  if (n == 0) return;
  // The used part of the strip only.
  auto save = [&](TBitmap* b, int colors) {
    // Columns beyond n * width_ are not stored. ReadKind rejects a bitmap narrower than that.
    TBitmap part;
    part.SetPixelFormat(b->GetPixelFormat());
    part.SetSize(n * width_, height_);
    part.GetCanvas()->CopyRect(RECT{0, 0, n * width_, height_}, b->GetCanvas(), RECT{0, 0, n * width_, height_});
    PLCSaveBitmap(Stream, &part, Compressed, colors);
  };
  save(image_.get(), PLCSavePixelFormatColors(PixelFormat));
  // A mask is stored with two colours whatever PixelFormat says.
  if (masked_) save(mask_.get(), 2);
}

void TPLCImageListItem::ReadKind(TStream* Stream, uint8_t Flags) {
  PixelFormat = PixelFormatOf(Flags);
  const int h = PLCReadInteger(Stream), w = PLCReadInteger(Stream);
  AllocBy = PLCReadInteger(Stream);
  const bool masked = PLCReadByte(Stream) != 0;
  const int n = PLCReadInteger(Stream);
  // The product is taken in 64 bits: n and w of 65536 each would wrap to 0 in 32 bits and pass.
  // The test comes before width_ and height_ are set, so they do not take on bad values.
  if (h <= 0 || w <= 0 || n < 0 || int64_t(n) * w > 32768) throw EReadError("Corrupt image strip");
  width_ = w;
  height_ = h;
  masked_ = masked;
  // Emptied before loading, so that if a load below throws, no old entry points into a strip that
  // was only partly read.
  image_->Assign(nullptr);
  mask_->Assign(nullptr);
  usedWidth_ = 0;
  entries_.clear();
  if (n == 0) return;
  const bool compressed = (Flags & lfCompressed) != 0;
  PLCLoadBitmap(Stream, image_.get(), compressed);
  if (masked_) PLCLoadBitmap(Stream, mask_.get(), compressed);
  // The entries are computed from n, so the bitmaps must be wide enough to contain them. Extra
  // width is accepted, but the height must match.
  if (image_->GetWidth() < n * w || image_->GetHeight() != h ||
      (masked_ && (mask_->GetWidth() < n * w || mask_->GetHeight() != h)))
    throw EReadError("Corrupt image strip");
  usedWidth_ = n * w;
  RebuildEntries(n);
}

void TPLCImageListItem::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TPLCImageListItem*>(Source)) {
    BeginUpdate();
    TPLCListItem::Assign(s);
    // Set directly, because SetWidth and SetHeight would clear the strip. entries_ and usedWidth_
    // describe positions in the bitmaps and must be copied along with them.
    width_ = s->width_;
    height_ = s->height_;
    masked_ = s->masked_;
    AllocBy = s->AllocBy;
    BkColor = s->BkColor;
    MarkColor = s->MarkColor;
    DrawingStyle = s->DrawingStyle;
    MaskOnly = s->MaskOnly;
    PixelFormat = s->PixelFormat;
    image_->Assign(s->image_.get());
    mask_->Assign(s->mask_.get());
    usedWidth_ = s->usedWidth_;
    entries_ = s->entries_;
    EndUpdate(true);
    return;
  }
  TPLCListItem::Assign(Source);
}

// ---- string and wave items ----

TPLCStringListItem::TPLCStringListItem(TComponent* AOwner)
    : TPLCListItem(AOwner), items_(std::make_unique<TStringList>()) {
  items_->OnChange = [this](TObject*) { Change(); };
}

uint8_t TPLCStringListItem::GetFlags() const {
  return uint8_t(TPLCListItem::GetFlags() | (IsEmpty() ? 0 : lfData));
}

void TPLCStringListItem::WriteKind(TStream* Stream) {
  if (!IsEmpty()) PLCSaveStrings(Stream, items_.get(), Compressed);
}

void TPLCStringListItem::ReadKind(TStream* Stream, uint8_t Flags) {
  // Without lfData no string data follows in the stream, so nothing is read and the old strings
  // are dropped.
  if (Flags & lfData) PLCLoadStrings(Stream, items_.get(), (Flags & lfCompressed) != 0);
  else items_->Clear();
}

void TPLCStringListItem::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TPLCStringListItem*>(Source)) {
    BeginUpdate();
    TPLCListItem::Assign(s);
    items_->Assign(s->items_.get());
    EndUpdate(true);
    return;
  }
  TPLCListItem::Assign(Source);
}

TPLCWaveListItem::TPLCWaveListItem(TComponent* AOwner)
    : TPLCListItem(AOwner), wave_(std::make_unique<TPLCWave>()) {
  // Passes changes made directly on the wave object on as changes of this item.
  wave_->OnChange = [this](TObject*) { Change(); };
}

uint8_t TPLCWaveListItem::GetFlags() const {
  return uint8_t(TPLCListItem::GetFlags() | (IsEmpty() ? 0 : lfData));
}

void TPLCWaveListItem::WriteKind(TStream* Stream) {
  if (!IsEmpty()) PLCSaveWave(Stream, wave_.get(), Compressed);
}

void TPLCWaveListItem::ReadKind(TStream* Stream, uint8_t Flags) {
  if (Flags & lfData) PLCLoadWave(Stream, wave_.get(), (Flags & lfCompressed) != 0);
  else wave_->Clear();
}

void TPLCWaveListItem::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TPLCWaveListItem*>(Source)) {
    BeginUpdate();
    TPLCListItem::Assign(s);
    wave_->Assign(s->wave_.get());
    EndUpdate(true);
    return;
  }
  TPLCListItem::Assign(Source);
}

// ---- containers ----

namespace {

// Both tables are indexed by the container kind, so their order must match TPLCContainerKind. The
// signature is written to files and checked on loading; changing one makes existing files
// unreadable.
const char* const kSignatures[] = {"PLCIMGL1", "PLCBMPL1", "PLCWAVL1", "PLCSTRL1", "PLCRTFL1"};
const char* const kExtensions[] = {"iml", "bmp", "wav", "txt", "rtf"};

}  // namespace

std::string PLCContainerFileExt(TPLCContainerKind Kind, bool WithDot) {
  return (WithDot ? "." : "") + std::string(kExtensions[Kind]);
}

TPLCCustomContainer::TPLCCustomContainer(TComponent* AOwner, TPLCContainerKind Kind)
    : TPLCBaseContainer(AOwner), kind_(Kind) {}

TPLCCustomContainer::~TPLCCustomContainer() {
  // The items are freed later, as owned components. Without this reset their destructors would
  // reach into an items_ that no longer exists.
  for (TPLCListItem* item : items_) item->container_ = nullptr;
  items_.clear();
}

TPLCListItem* TPLCCustomContainer::NewItem() {
  switch (kind_) {
    case ckImageList: return new TPLCImageListItem(this);
    case ckBitmapList: return new TPLCBitmapListItem(this);
    case ckWaveList: return new TPLCWaveListItem(this);
    default: return new TPLCStringListItem(this);
  }
}

// Null creates an item of the list's own kind. An item from elsewhere is moved, leaving its old
// list and owner first, so that a single owner frees it. Adding an item that is already here keeps
// its place and makes no duplicate.
TPLCListItem* TPLCCustomContainer::Add(TPLCListItem* Item) {
  if (!Item) Item = NewItem();
  if (Item->container_ && Item->container_ != this) {
    auto& v = Item->container_->items_;
    v.erase(std::remove(v.begin(), v.end(), Item), v.end());
  }
  if (Item->GetOwner() != this) {
    if (Item->GetOwner()) Item->GetOwner()->RemoveComponent(Item);
    InsertComponent(Item);
  }
  Item->container_ = this;
  if (std::find(items_.begin(), items_.end(), Item) == items_.end()) items_.push_back(Item);
  Change();
  return Item;
}

void TPLCCustomContainer::Clear() {
  // Deleting an item can erase from items_, through its destructor or Notification, so the loop
  // runs over a copy and items_ is emptied beforehand.
  const std::vector<TPLCListItem*> items = items_;
  items_.clear();
  for (TPLCListItem* item : items) {
    item->container_ = nullptr;
    delete item;
  }
  Change();
}

TPLCListItem* TPLCCustomContainer::Items(int Index) const {
  return Index >= 0 && Index < Count() ? items_[size_t(Index)] : nullptr;
}

void TPLCCustomContainer::Notification(TComponent* AComponent, TOperation Operation) {
  TPLCBaseContainer::Notification(AComponent, Operation);
  // Drops an item that is being destroyed or handed to another owner. AComponent is merely
  // compared as a pointer, so its derived part need not exist any more.
  if (Operation == opRemove)
    items_.erase(std::remove(items_.begin(), items_.end(), AComponent), items_.end());
}

void TPLCCustomContainer::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TPLCCustomContainer*>(Source);
  if (!s || s->kind_ != kind_) {
    TPLCBaseContainer::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    Clear();
    DefaultCompressed = s->DefaultCompressed;
    // Items are copied and not shared: this list creates one of its own for each source item, in
    // the same order.
    for (TPLCListItem* item : s->items_) Add()->Assign(item);
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

void TPLCCustomContainer::SaveToStream(TStream* Stream, bool WithOffsets) {
  PLCWriteInteger(Stream, Count());
  const int64_t table = Stream->GetPosition();
  std::vector<int32_t> offsets;
  // Zeros reserve the table until the record positions are known. Three items take 12 bytes right
  // behind the count. The offsets are absolute stream positions, and the stream is finally put
  // back at the end so that a caller can go on writing.
  if (WithOffsets)
    for (int i = 0; i < Count(); ++i) PLCWriteInteger(Stream, 0);
  for (TPLCListItem* item : items_) {
    offsets.push_back(int32_t(Stream->GetPosition()));
    item->WriteData(Stream);
  }
  if (!WithOffsets) return;
  const int64_t end = Stream->GetPosition();
  Stream->SetPosition(table);
  for (int32_t o : offsets) PLCWriteInteger(Stream, o);
  Stream->SetPosition(end);
}

void TPLCCustomContainer::LoadFromStream(TStream* Stream, bool WithOffsets) {
  const int32_t n = PLCReadInteger(Stream);
  // Each record needs at least its flags byte.
  if (n < 0 || n > Stream->GetSize() - Stream->GetPosition()) throw EReadError("Corrupt container");
  BeginUpdate();
  try {
    // A corrupt count has been rejected by now, with the old items still in place. If a later
    // record fails, the items read so far stay in the list.
    Clear();
    // The records follow one another without gaps, so a full load can skip the offset table.
    if (WithOffsets) Stream->SetPosition(Stream->GetPosition() + int64_t(n) * 4);
    for (int i = 0; i < n; ++i) Add()->ReadData(Stream);
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

void TPLCCustomContainer::SaveToFile(const std::string& FileName) {
  TFileStream f(FileName, fmCreate);
  PLCWriteShortString(&f, kSignatures[kind_]);
  SaveToStream(&f, true);
}

// Leaves the file positioned at the count, which both callers read next. A file too short for a
// signature ends in the same error as one of another kind.
void TPLCCustomContainer::CheckSignature(TFileStream& File) const {
  std::string sig;
  try {
    sig = PLCReadShortString(&File);
  } catch (const EReadError&) {
  }
  if (sig != kSignatures[kind_]) throw Exception("Cannot open file " + File.GetFileName());
}

void TPLCCustomContainer::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  // Must come before LoadFromStream, which clears the list: a file of the wrong kind then costs no
  // items.
  CheckSignature(f);
  LoadFromStream(&f, true);
}

// Uses the offset table to read one record without loading the others. With 3 records and Index 1
// the offset stands at table + 4, and no record may begin before table + 12.
void TPLCCustomContainer::ReadFileRecord(int Index, TPLCListItem* Item) const {
  const std::string path = GetSourcePath();
  TFileStream f(path, fmOpenRead | fmShareDenyWrite);
  CheckSignature(f);
  const int32_t n = PLCReadInteger(&f);
  const int64_t table = f.GetPosition();
  if (n < 0 || int64_t(n) * 4 > f.GetSize() - table) throw EReadError("Corrupt container file " + path);
  if (Index >= n) throw EReadError("Container file " + path + " has no record " + IntToStr(Index));
  f.SetPosition(table + int64_t(Index) * 4);
  const int32_t at = PLCReadInteger(&f);
  // A record lies behind the offset table.
  if (at < table + int64_t(n) * 4 || at >= f.GetSize()) throw EReadError("Corrupt container file " + path);
  f.SetPosition(at);
  Item->ReadData(&f);
}

void TPLCCustomContainer::SetSource(TPLCContainerSource Value) {
  if (Value == source_) return;
  source_ = Value;
  SourceChanged();
}

void TPLCCustomContainer::SetSourcePrefix(TPLCPathPrefix Value) {
  if (Value == sourcePrefix_) return;
  sourcePrefix_ = Value;
  SourceChanged();
}

void TPLCCustomContainer::SetSourceFile(const std::string& Value) {
  if (Value == sourceFile_) return;
  sourceFile_ = Value;
  SourceChanged();
}

void TPLCCustomContainer::SourceChanged() {
  // The new source may have a picture the old one lacked, so items that came up empty get another
  // attempt.
  for (TPLCListItem* item : items_)
    if (auto* b = dynamic_cast<TPLCBitmapListItem*>(item)) b->fetchTried_ = false;
  Change();
}

std::string TPLCCustomContainer::GetSourcePath() const { return PLCPrefixedPath(sourcePrefix_, sourceFile_); }

std::string TPLCCustomContainer::GetSourceBitmapFile(uint16_t Ident) const {
  // With ppFixed the folder is taken from sourceFile_; with another prefix it comes from the
  // prefix, and a folder in sourceFile_ is ignored. For pic.bmp and Ident 12 the file name is
  // pic12.bmp; a name without an extension gets .bmp.
  const std::string folder = sourcePrefix_ == ppFixed ? ExtractFilePath(sourceFile_)
                                                      : PLCPathPrefixDir(sourcePrefix_, true);
  const std::string name = ExtractFileName(sourceFile_);
  std::string ext = ExtractFileExt(name);
  const std::string stem = name.substr(0, name.size() - ext.size());
  if (ext.empty()) ext = ".bmp";
  return folder + stem + IntToStr(Ident) + ext;
}

// ---- bitmap list ----

TBitmap* TPLCBitmapList::Valid(int I) const {
  TPLCBitmapListItem* item = Bitmaps(I);
  // GetBitmap may fetch from the source here, so even asking for a size or a count can open a file
  // and raise its errors. A missing item and an empty picture both give null.
  TBitmap* b = item ? item->GetBitmap() : nullptr;
  return b && !b->GetEmpty() ? b : nullptr;
}

TCanvas* TPLCBitmapList::GetCanvas(int I) { TBitmap* b = Valid(I); return b ? b->GetCanvas() : nullptr; }
bool TPLCBitmapList::GetBounds(int I, int J, RECT& R) {
  TBitmap* b = Valid(I);
  if (!b) return false;
  R = RECT{0, 0, b->GetWidth(), b->GetHeight()};
  return true;
}
int TPLCBitmapList::GetSize(int I, bool Width) {
  TBitmap* b = Valid(I);
  return b ? (Width ? b->GetWidth() : b->GetHeight()) : 0;
}
// An item holds a single picture, so J is ignored throughout this list.
int TPLCBitmapList::GetCount(int I) { return Valid(I) ? 1 : 0; }
bool TPLCBitmapList::IsValidImage(int I, int J) { return Valid(I) != nullptr; }
bool TPLCBitmapList::AssignTo(int I, int J, TBitmap* Bitmap) {
  TBitmap* b = Valid(I);
  if (!b || !Bitmap) return false;
  Bitmap->Assign(b);
  return true;
}
HPALETTE TPLCBitmapList::GetPalette(int I) { TBitmap* b = Valid(I); return b ? b->GetPalette() : nullptr; }
TColor TPLCBitmapList::GetTransparentColor(int I, int J) {
  TBitmap* b = Valid(I);
  // The bottom left pixel supplies the transparent colour.
  return b ? b->GetCanvas()->GetPixels(0, b->GetHeight() - 1) : clWhite;
}
TColor TPLCBitmapList::GetPixel(int I, int J, POINT P) {
  TBitmap* b = Valid(I);
  return b ? b->GetCanvas()->GetPixels(P.x, P.y) : clWhite;
}
void TPLCBitmapList::Draw(TCanvas* Canvas, int X, int Y, int I, int J) {
  TBitmap* b = Valid(I);
  if (b) Canvas->CopyRect(RECT{X, Y, X + b->GetWidth(), Y + b->GetHeight()}, b->GetCanvas(),
                          RECT{0, 0, b->GetWidth(), b->GetHeight()});
}
void TPLCBitmapList::DrawFitted(TCanvas* Canvas, const RECT& Rect, int I, int J, uint16_t Mode) {
  DrawClipped(Canvas, Rect, I, J, false, 0, Mode);
}
void TPLCBitmapList::DrawClipped(TCanvas* Canvas, const RECT& Rect, int I, int J, bool Clip,
                                 uint32_t Offset, uint16_t Mode) {
  TBitmap* b = Valid(I);
  if (!b) return;
  // Clip alone decides about bmClip and overrides that bit in Mode.
  const uint16_t flags = uint16_t(Clip ? (Mode | bmClip) : (Mode & ~bmClip));
  PLCDrawBitmapClipped(Canvas, Rect, b->GetCanvas(), b, GetTransparentColor(I, J), Offset, flags,
                       RECT{0, 0, b->GetWidth(), b->GetHeight()});
}

// ---- image list ----

TCanvas* TPLCImageList::GetCanvas(int I) {
  TPLCImageListItem* s = Strips(I);
  return s && !s->IsEmpty() ? s->GetImages()->GetCanvas() : nullptr;
}
bool TPLCImageList::GetBounds(int I, int J, RECT& R) {
  if (!IsValidImage(I, J)) return false;
  R = Strips(I)->ImageRect(J);
  return true;
}
int TPLCImageList::GetSize(int I, bool Width) {
  TPLCImageListItem* s = Strips(I);
  return s ? (Width ? s->GetWidth() : s->GetHeight()) : 0;
}
// A missing strip gives -1, which sets it apart from an empty one with 0.
int TPLCImageList::GetCount(int I) { TPLCImageListItem* s = Strips(I); return s ? s->Count() : -1; }
bool TPLCImageList::IsValidImage(int I, int J) {
  TPLCImageListItem* s = Strips(I);
  return s && J >= 0 && J < s->Count();
}
// Copies the colours at 24 bits; the mask is not carried over.
bool TPLCImageList::AssignTo(int I, int J, TBitmap* Bitmap) {
  if (!IsValidImage(I, J) || !Bitmap) return false;
  TPLCImageListItem* s = Strips(I);
  Bitmap->SetPixelFormat(pf24bit);
  Bitmap->SetSize(s->GetWidth(), s->GetHeight());
  Bitmap->GetCanvas()->CopyRect(RECT{0, 0, s->GetWidth(), s->GetHeight()}, s->GetImages()->GetCanvas(), s->ImageRect(J));
  return true;
}
bool TPLCImageList::IsMasked(int I) { TPLCImageListItem* s = Strips(I); return s && s->GetMasked(); }
HPALETTE TPLCImageList::GetPalette(int I) {
  TPLCImageListItem* s = Strips(I);
  return s && !s->IsEmpty() ? s->GetImages()->GetPalette() : nullptr;
}
TColor TPLCImageList::GetTransparentColor(int I, int J) {
  if (!IsValidImage(I, J)) return clWhite;
  TPLCImageListItem* s = Strips(I);
  // Takes the bottom left pixel of image J, not that of the whole strip.
  return s->GetImages()->GetCanvas()->GetPixels(s->ImageRect(J).left, s->GetHeight() - 1);
}
TColor TPLCImageList::GetPixel(int I, int J, POINT P) {
  if (!IsValidImage(I, J)) return clWhite;
  TPLCImageListItem* s = Strips(I);
  // P is relative to the image: with images 16 wide, J 2 and P.x 3 read column 35 of the strip.
  return s->GetImages()->GetCanvas()->GetPixels(s->ImageRect(J).left + P.x, P.y);
}
void TPLCImageList::Draw(TCanvas* Canvas, int X, int Y, int I, int J) {
  if (IsValidImage(I, J)) Strips(I)->Draw(Canvas, X, Y, J);
}
void TPLCImageList::DrawFitted(TCanvas* Canvas, const RECT& Rect, int I, int J, uint16_t Mode) {
  DrawClipped(Canvas, Rect, I, J, false, 0, Mode);
}
void TPLCImageList::DrawClipped(TCanvas* Canvas, const RECT& Rect, int I, int J, bool Clip,
                                uint32_t Offset, uint16_t Mode) {
  if (!IsValidImage(I, J)) return;
  TPLCImageListItem* s = Strips(I);
  uint16_t flags = uint16_t(Clip ? (Mode | bmClip) : (Mode & ~bmClip));
  TBitmap* second = nullptr;
  // The strip decides on the mask, not the caller: bmMask is forced on when there is one, and
  // otherwise removed together with bmTransparentOwn.
  if (s->GetMasked()) {
    flags |= bmMask;
    second = s->GetMask();
  } else {
    flags &= uint16_t(~(bmMask | bmTransparentOwn));
  }
  PLCDrawBitmapClipped(Canvas, Rect, s->GetImages()->GetCanvas(), second, GetTransparentColor(I, J),
                       Offset, flags, s->ImageRect(J));
}

// ---- the shared container ----

TPLCContainer::TPLCContainer(TComponent* AOwner) : TPLCBaseContainer(AOwner) {
  bitmaps_ = new TPLCBitmapList(this);
  images_ = new TPLCImageList(this);
  strings_ = new TPLCStringList(this);
  waves_ = new TPLCWaveList(this);
  // Forwards what the four lists report to this container's Change, so a change link registered
  // here hears of changes inside them.
  for (TPLCCustomContainer* c : std::initializer_list<TPLCCustomContainer*>{bitmaps_, images_, strings_, waves_})
    c->OnChange = [this](TObject*) { Change(); };
}

namespace {
// These markers are stored in streams. If one is changed, existing streams no longer find their
// shared list.
const char kSharedBitmaps[] = "@PLCSBMP";
const char kSharedImages[] = "@PLCSIML";
}  // namespace

TPLCContainer* PLCGlobalContainer() {
  // Created on first use and never deleted, so objects destroyed late at exit can still refer to
  // its lists.
  static TPLCContainer* global = new TPLCContainer(nullptr);
  return global;
}

bool PLCIsSharedList(TPLCCustomImageList* List) {
  return List && (List == PLCGlobalContainer()->GetBitmapList() || List == PLCGlobalContainer()->GetImageList());
}

void PLCWriteSharedListRef(TStream* Stream, TPLCCustomImageList* List) {
  // A list that is not shared, or null, still writes a string, so the reader consumes one in every
  // case and stays in step.
  if (List == PLCGlobalContainer()->GetBitmapList()) PLCWriteShortString(Stream, kSharedBitmaps);
  else if (List == PLCGlobalContainer()->GetImageList()) PLCWriteShortString(Stream, kSharedImages);
  else PLCWriteShortString(Stream, "");
}

TPLCCustomImageList* PLCReadSharedListRef(TStream* Stream) {
  const std::string marker = PLCReadShortString(Stream);
  if (marker == kSharedBitmaps) return PLCGlobalContainer()->GetBitmapList();
  if (marker == kSharedImages) return PLCGlobalContainer()->GetImageList();
  // An unknown marker gives the same null as a list that was not shared.
  return nullptr;
}
