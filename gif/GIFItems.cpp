// Items and lists of a GIF image: colour maps, header, trailer and the frame list.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "gif/GIFImage.h"
#include "gif/GIFInternal.h"
#include "gif/GIFLZW.h"

using namespace gifdetail;

// Turns the non-pixel parts of a GIF (header, colour tables, trailer and the list of frames) to
// and from stream bytes, and keeps pixel indices and colour tables in step. Bad data takes one of
// two ways out: GIFError throws and ends the load, while Warning hands the problem to the owning
// TGIFImage and work goes on. Colour maps hold packed RGB triples, and their Changed hook lets the
// image or frame react to new colours. When saving, the header derives its packed byte from the
// colour map and the frames, so those must be final before the header is written.
[[noreturn]] void GIFError(const char* Message) { throw GIFException(Message); }

int64_t GIFCheckedPixelCount(int64_t Width, int64_t Height, int64_t Limit) {
  // Dividing the limit instead of multiplying the sides keeps the test itself from overflowing:
  // with Width 1000 and Limit 1000000, Height 1000 passes and 1001 throws. A zero Width skips the
  // division and gives 0 pixels.
  if (Width < 0 || Height < 0 || (Width > 0 && Height > Limit / Width))
    throw GIFException("Image dimensions too large");
  return Width * Height;
}

namespace gifdetail {

void ReadExact(TStream* Stream, void* Buffer, int32_t Count) {
  if (Stream->Read(Buffer, Count) != Count) GIFError("Premature end of data");
}

bool ReadByte(TStream* Stream, uint8_t& Value) { return Stream->Read(&Value, 1) == 1; }

void WriteByte(TStream* Stream, uint8_t Value) { Stream->WriteBuffer(&Value, 1); }

// GIF words are little-endian whatever the host: bytes 0x40, 0x01 give 64 + 256 = 320.
uint16_t GetWord(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }

void PutWord(uint8_t* P, uint16_t Value) {
  P[0] = uint8_t(Value);
  P[1] = uint8_t(Value >> 8);
}

// Needs a stream that can seek, since the byte is read again by the next reader.
void StepBack(TStream* Stream) { Stream->Seek(-1, soCurrent); }

uint8_t Percent(int64_t Part, int64_t Whole) {
  // An empty or unknown total reports 0 instead of dividing by zero.
  if (Whole <= 0) return 0;
  return uint8_t(std::clamp<int64_t>(Part * 100 / Whole, 0, 100));
}

HPALETTE CreateCubePalette() {
  // LOGPALETTE already contains one entry, so the block has room for one more than the 216 used.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 216 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 216;
  for (int i = 0; i < 216; ++i) lp->palPalEntry[i] = CubeEntry(i);
  return ::CreatePalette(lp);
}

}  // namespace gifdetail

// ---- TGIFItem, TGIFList ----

void TGIFItem::Warning(TGIFSeverity Severity, const std::string& Message) {
  if (Image) Image->Warning(this, Severity, Message);
}

// Items still in the list are owned by it and are destroyed here.
TGIFList::~TGIFList() { Clear(); }

TGIFItem* TGIFList::GetItems(int Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(ListIndexErrorText(Index));
  return Items[size_t(Index)].get();
}

int TGIFList::Add(TGIFItem* Item) {
  // The list takes ownership at once: if growing the vector throws, the item is freed, so the
  // caller must not delete it in either case.
  std::unique_ptr<TGIFItem> owned(Item);
  Items.push_back(std::move(owned));
  return GetCount() - 1;
}

void TGIFList::Clear() {
  // Out of the list first, then freed front to back in one pass (erasing from the front one at
  // a time would move the rest of the list for every item).
  std::vector<std::unique_ptr<TGIFItem>> items;
  // An item's destructor that looks at the list finds it already empty.
  items.swap(Items);
  for (auto& item : items) item.reset();
}

void TGIFList::Delete(int Index) {
  if (Index < 0 || Index >= GetCount()) throw EListError(ListIndexErrorText(Index));
  // Out of the list first: an item's destructor may look at its neighbours.
  std::unique_ptr<TGIFItem> item = std::move(Items[size_t(Index)]);
  Items.erase(Items.begin() + Index);
}

int TGIFList::IndexOf(const TGIFItem* Item) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].get() == Item) return int(i);
  return -1;
}

void TGIFList::Warning(TGIFSeverity Severity, const std::string& Message) {
  if (Image) Image->Warning(this, Severity, Message);
}

void TGIFList::SaveToStream(TStream* Stream) {
  for (auto& item : Items) item->SaveToStream(Stream);
}

// ---- TGIFImageList ----

TGIFSubImage* TGIFImageList::GetFrame(int Index) const {
  // The cast is unchecked, so nothing but TGIFSubImage objects may ever be added to this list.
  return static_cast<TGIFSubImage*>(GetItems(Index));
}

void TGIFImageList::SaveToStream(TStream* Stream) {
  for (int i = 0; i < GetCount(); ++i) {
    GetFrame(i)->SaveToStream(Stream);
    // Counts the frame just written, so four frames report 25, 50, 75 and 100. Image is used
    // without a null test here, unlike in Warning.
    Image->Progress(Image, psRunning, Percent(int64_t(i) + 1, GetCount()), false, RECT{}, "Saving...");
  }
}

namespace {

// Skips bytes of value 0; false at the end of the stream.
bool ReadBlockType(TStream* Stream, uint8_t& Value) {
  // Stray zero bytes between blocks are tolerated; the first other byte is returned already
  // consumed.
  while (ReadByte(Stream, Value))
    if (Value != 0) return true;
  return false;
}

}  // namespace

void TGIFImageList::LoadFromStream(TStream* Stream, TObject* Parent) {
  uint8_t b = 0;
  const int64_t size = Stream->GetSize();
  while (ReadBlockType(Stream, b)) {
    // The type byte is put back because the frame reads its own introducer, and a ';' has to stay
    // in the stream for the trailer.
    StepBack(Stream);
    if (b == ';') break;
    if (b != '!' && b != ',') {
      // An unknown block ends the list but keeps the frames loaded so far.
      Warning(1, "Unknown GIF block type");
      break;
    }
    // Charged before the frame is allocated, so the image can refuse a file made of countless tiny
    // frames early.
    Image->ChargeRecord(gifdetail::RecordCost(sizeof(TGIFSubImage)));
    // Owned here until Add, so a throw while loading frees the half-read frame and the list never
    // holds it.
    auto frame = std::make_unique<TGIFSubImage>(Image);
    frame->LoadFromStream(Stream);
    Image->Progress(Image, psRunning, Percent(Stream->GetPosition(), size), false, RECT{}, "Loading...");
    Add(frame.release());
  }
}

// ---- TGIFColorMap ----

int TGIFColorMap::BitsPerPixelOf(int Count) {
  if (Count <= 0) return 0;
  int i = 1;
  while (i < 8 && (1 << i) < Count) ++i;
  return i;
}

void TGIFColorMap::Clear() {
  Colors.clear();
  Capacity = 0;
  Count = 0;
  Optimized = false;
}

void TGIFColorMap::Reserve(int N) {
  if (N < Capacity) return;
  // Grows in steps to avoid a resize per added colour: up to 16 entries give 16, 17 give 32, 33
  // give 64, never above 256.
  Capacity = std::min(N <= 16 ? 16 : (N + 31) / 32 * 32, 256);
  Colors.resize(size_t(Capacity) * 3);
}

void TGIFColorMap::SaveToStream(TStream* Stream) {
  if (Count == 0) return;
  // A stored table has a power-of-two number of entries, so the ones beyond Count are written as
  // black.
  std::vector<uint8_t> table(size_t(3) << GetBitsPerPixel(), 0);
  std::memcpy(table.data(), Colors.data(), size_t(Count) * 3);
  Stream->WriteBuffer(table.data(), int32_t(table.size()));
}

void TGIFColorMap::LoadFromStream(TStream* Stream, int ACount) {
  Clear();
  ACount = std::clamp(ACount, 0, 256);
  Reserve(ACount);
  ReadExact(Stream, Colors.data(), ACount * 3);
  // Set only after the read succeeded; a short stream throws and leaves the map empty.
  Count = ACount;
}

int TGIFColorMap::IndexOfColor(TColor Color) const {
  // TColor holds red in its lowest byte, the table holds red first.
  const uint8_t r = uint8_t(Color), g = uint8_t(Color >> 8), b = uint8_t(Color >> 16);
  auto same = [&](int i) {
    const uint8_t* e = &Colors[size_t(i) * 3];
    return e[0] == r && e[1] == g && e[2] == b;
  };
  // With duplicate colours the direction decides the answer: the lowest index in an optimized map,
  // where frequent colours come first, otherwise the highest.
  if (Optimized) {
    for (int i = 0; i < Count; ++i)
      if (same(i)) return i;
  } else {
    for (int i = Count - 1; i >= 0; --i)
      if (same(i)) return i;
  }
  return -1;
}

int TGIFColorMap::AddColor(TColor Color) {
  int i = IndexOfColor(Color);
  // A colour already present is reused even in a full map, and Changed is not called.
  if (i >= 0) return i;
  if (Count >= 256) GIFError("Color table overflow");
  Reserve(Count + 1);
  uint8_t* e = &Colors[size_t(Count) * 3];
  e[0] = uint8_t(Color);
  e[1] = uint8_t(Color >> 8);
  e[2] = uint8_t(Color >> 16);
  ++Count;
  // The new colour sits at the end whatever its use, so the order by frequency no longer holds.
  Optimized = false;
  Changed();
  return Count - 1;
}

TColor TGIFColorMap::GetColor(int Index) {
  if (Index < 0 || Index >= Count) {
    // Pixels can carry indices past the table, so this warns and answers black rather than
    // throwing.
    Warning(1, "Invalid color index");
    return clBlack;
  }
  const uint8_t* e = &Colors[size_t(Index) * 3];
  return TColor(e[0] | (e[1] << 8) | (e[2] << 16));
}

void TGIFColorMap::ImportPalette(const RGBQUAD* Quads, int ACount) {
  Clear();
  ACount = std::clamp(ACount, 0, 256);
  Reserve(ACount);
  for (int i = 0; i < ACount; ++i) {
    uint8_t* e = &Colors[size_t(i) * 3];
    e[0] = Quads[i].rgbRed;
    e[1] = Quads[i].rgbGreen;
    e[2] = Quads[i].rgbBlue;
  }
  Count = ACount;
  Changed();
}

HPALETTE TGIFColorMap::CreatePalette(int Entries) const {
  if (Count == 0) return nullptr;
  // Entries can only enlarge the palette: 5 colours with Entries 16 give 16 entries, the last 11
  // black from the zeroed block, while Entries 2 still gives 5.
  const int n = std::clamp(Entries, Count, 256);
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + size_t(n) * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(n);
  for (int i = 0; i < Count; ++i) {
    const uint8_t* e = &Colors[size_t(i) * 3];
    lp->palPalEntry[i] = PALETTEENTRY{e[0], e[1], e[2], 0};
  }
  return ::CreatePalette(lp);
}

void TGIFColorMap::Assign(TPersistent* Source) {
  auto* map = dynamic_cast<TGIFColorMap*>(Source);
  if (!map) return TPersistent::Assign(Source);
  if (map == this) return;
  Capacity = map->Capacity;
  Count = map->Count;
  Optimized = map->Optimized;
  Colors = map->Colors;
  Changed();
}

namespace {

// Frames whose pixels index the map: the frame itself for a local map, every frame without
// local entries for the global one.
std::vector<TGIFSubImage*> FramesUsing(TGIFColorMap* Map, TGIFSubImage* SubImage) {
  std::vector<TGIFSubImage*> frames;
  TGIFImage* image = SubImage->GetImage();
  // Without an image there are no other frames to look for, so the frame stands alone.
  if (Map == SubImage->GetColorMap() || !image) {
    frames.push_back(SubImage);
    return frames;
  }
  for (int i = 0; i < image->GetImages()->GetCount(); ++i) {
    TGIFSubImage* f = image->GetImages()->GetFrame(i);
    if (f->GetColorMap()->GetCount() == 0) frames.push_back(f);
  }
  return frames;
}

}  // namespace

// Sorts the map by how often SubImage uses each colour and renumbers pixels to match, so the
// picture looks the same. Fewer than two colours cannot be sorted and answer false.
bool TGIFColorMap::Optimize(TGIFSubImage* SubImage, bool Truncate) {
  if (Count < 2) return false;
  Optimized = true;
  std::vector<int64_t> uses(size_t(Count), 0);
  const uint8_t* px = SubImage->GetPixels();
  for (int64_t i = 0; px && i < SubImage->GetPixelCount(); ++i)
    if (px[i] < Count) ++uses[px[i]];
  std::vector<int> order(static_cast<size_t>(Count));
  std::iota(order.begin(), order.end(), 0);
  // Stable, so equally used colours keep their order and a map already in order yields the
  // identity, which the next test catches.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return uses[size_t(a)] > uses[size_t(b)]; });
  if (std::is_sorted(order.begin(), order.end())) return true;
  // Pixels of every frame that indexes this map follow the new order, not only the counted one.
  uint8_t newIndex[256];
  std::iota(newIndex, newIndex + 256, 0);
  // Inverts the order: uses {1, 5, 0} give order {1, 0, 2}, so old index 1 becomes 0 and old 0
  // becomes 1. Indices from Count up keep their identity value.
  for (int i = 0; i < Count; ++i) newIndex[order[size_t(i)]] = uint8_t(i);
  for (TGIFSubImage* f : FramesUsing(this, SubImage)) {
    uint8_t* p = f->GetPixels();
    for (int64_t i = 0; p && i < f->GetPixelCount(); ++i) p[i] = newIndex[p[i]];
    if (auto* gce = f->GetGraphicControlExtension())
      gce->SetTransparentColorIndex(newIndex[gce->GetTransparentColorIndex()]);
  }
  std::vector<uint8_t> sorted(Colors.size(), 0);
  for (int i = 0; i < Count; ++i)
    std::memcpy(&sorted[size_t(i) * 3], &Colors[size_t(order[size_t(i)]) * 3], 3);
  Colors.swap(sorted);
  if (Truncate) {
    // Unused colours have been sorted to the end, so lowering Count drops exactly those; one entry
    // is kept even if no pixel was counted.
    int used = int(std::count_if(uses.begin(), uses.end(), [](int64_t n) { return n > 0; }));
    Count = std::max(used, 1);
  }
  Changed();
  return true;
}

void TGIFGlobalColorMap::Warning(TGIFSeverity Severity, const std::string& Message) {
  if (TGIFImage* image = Header->GetImage()) image->Warning(this, Severity, Message);
}

bool TGIFGlobalColorMap::Optimize() {
  TGIFImage* image = Header->GetImage();
  if (!image || image->GetImages()->GetCount() == 0) return false;
  // Use is counted in the first frame alone, so the map is cut only when there is no second frame
  // that might need the colours it leaves out.
  return TGIFColorMap::Optimize(image->GetImages()->GetFrame(0), image->GetImages()->GetCount() == 1);
}

void TGIFGlobalColorMap::Changed() {
  if (TGIFImage* image = Header->GetImage()) image->PaletteChanged();
}

void TGIFLocalColorMap::Warning(TGIFSeverity Severity, const std::string& Message) {
  if (TGIFImage* image = SubImage->GetImage()) image->Warning(this, Severity, Message);
}

bool TGIFLocalColorMap::Optimize() { return TGIFColorMap::Optimize(SubImage, true); }

// Drops the frame's palette, which was built from the old colours.
void TGIFLocalColorMap::Changed() { SubImage->SetPalette(nullptr); }

// ---- TGIFHeader, TGIFTrailer ----

TGIFHeader::TGIFHeader(TGIFImage* Image) : TGIFItem(Image), ColorMap(this) {}

void TGIFHeader::Assign(TPersistent* Source) {
  auto* header = dynamic_cast<TGIFHeader*>(Source);
  if (!header) return TGIFItem::Assign(Source);
  if (header == this) return;
  ColorMap.Assign(&header->ColorMap);
  Width = header->Width;
  Height = header->Height;
  Packed = header->Packed;
  BackgroundColorIndex = header->BackgroundColorIndex;
  AspectRatio = header->AspectRatio;
}

TGIFVersion TGIFHeader::GetVersion() const {
  // The sorted-table flag and the aspect ratio have a meaning only from 89a on.
  return ColorMap.GetOptimized() || AspectRatio != 0 ? gv89a : gv87a;
}

void TGIFHeader::Prepare() {
  int bits = ColorMap.GetBitsPerPixel(), localBits = 0;
  for (int i = 0; Image && i < Image->GetImages()->GetCount(); ++i)
    localBits = std::max(localBits, Image->GetImages()->GetFrame(i)->GetBitsPerPixel());
  int resolution = std::max({bits, localBits, 1}) - 1;
  // Bits 4 to 6 hold the colour resolution less one, taken from the deepest map. A sorted
  // 256-colour map gives 0x70 | 0x80 | 0x08 | 7 = 0xFF.
  Packed = uint8_t((resolution & 7) << 4);
  if (ColorMap.GetCount() > 0) {
    Packed |= 0x80 | (ColorMap.GetOptimized() ? 0x08 : 0) | ((bits - 1) & 7);
  } else {
    Packed |= (std::max(localBits, 1) - 1) & 7;
  }
}

void TGIFHeader::SaveToStream(TStream* Stream) {
  TGIFVersion version = Image ? Image->GetVersion() : gvUnknown;
  if (version == gvUnknown) GIFError("Unsupported GIF version");
  // The header's own needs can raise the version the image asks for, never lower it.
  if (GetVersion() > version) version = GetVersion();
  Stream->WriteBuffer(version == gv89a ? "GIF89a" : "GIF87a", 6);
  // Must run before Packed is stored below, as it also decides whether a colour table follows.
  Prepare();
  uint8_t d[7];
  PutWord(d, Width);
  PutWord(d + 2, Height);
  d[4] = Packed;
  d[5] = BackgroundColorIndex;
  d[6] = AspectRatio;
  Stream->WriteBuffer(d, 7);
  if (Packed & 0x80) ColorMap.SaveToStream(Stream);
}

void TGIFHeader::LoadFromStream(TStream* Stream) {
  uint8_t sig[6];
  ReadExact(Stream, sig, 6);
  static const char expected[3] = {'G', 'I', 'F'};
  // Letter case is ignored, and the three version bytes after "GIF" are not compared.
  for (int i = 0; i < 3; ++i)
    if (std::toupper(sig[i]) != expected[i]) GIFError("Invalid GIF signature");
  uint8_t d[7];
  ReadExact(Stream, d, 7);
  Width = GetWord(d);
  Height = GetWord(d + 2);
  Packed = d[4];
  BackgroundColorIndex = d[5];
  AspectRatio = d[6];
  // The low three bits give the table size: 0 means 2 entries, 7 means 256. Without the flag,
  // colours from an earlier load are cleared.
  if (Packed & 0x80) ColorMap.LoadFromStream(Stream, 2 << (Packed & 7));
  else ColorMap.Clear();
}

void TGIFTrailer::SaveToStream(TStream* Stream) { WriteByte(Stream, ';'); }

void TGIFTrailer::LoadFromStream(TStream* Stream) {
  uint8_t b = 0;
  // A missing trailer is accepted silently and a wrong byte only warns, since the frames are
  // already read by then.
  if (ReadByte(Stream, b) && b != ';') Warning(1, "Invalid Image trailer");
}
