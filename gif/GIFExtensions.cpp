// Extension blocks in front of GIF frames and the registries of their classes.
#include <cstring>
#include <mutex>

#include "gif/GIFImage.h"
#include "gif/GIFInternal.h"
#include "gif/GIFLZW.h"

using namespace gifdetail;

// ---- registries ----

namespace {

// Holds a pointer to a class record without owning it, so the record has to live as long as the
// registry entry does.
struct TExtensionRecord {
  const TGIFExtensionClass* Class;
  uint8_t Label;
};

// Identifier is eleven raw bytes with no terminating zero, so it is compared with memcmp and must
// not be treated as a C string.
struct TAppExtensionRecord {
  const TGIFExtensionClass* Class;
  char Identifier[11];
};

// Both lists are searched from the back, which makes insertion order significant: a later entry
// hides an earlier one with the same key.
struct TRegistries {
  std::vector<TExtensionRecord> Extensions;
  std::vector<TAppExtensionRecord> AppExtensions;
};

// Created on first use, freed at unit end; preview threads may load GIFs too, hence the lock.
std::mutex gRegistryLock;
std::unique_ptr<TRegistries> gRegistries;

// The caller must hold gRegistryLock, and may use the returned reference only while holding it,
// since GIFFreeExtensionRegistries destroys the object under the same lock. The built-in classes
// go in first, so anything registered afterwards takes precedence over them.
TRegistries& Registries() {
  if (!gRegistries) {
    auto r = std::make_unique<TRegistries>();
    r->Extensions = {{&TGIFTextExtension::ClassInfo, 0x01},
                     {&TGIFGraphicControlExtension::ClassInfo, 0xF9},
                     {&TGIFCommentExtension::ClassInfo, 0xFE},
                     {&TGIFApplicationExtension::ClassInfo, 0xFF}};
    // Two identifiers lead to the same loop class. The braces zero the identifier arrays before
    // the eleven characters are copied in.
    TAppExtensionRecord ns{&TGIFAppExtNSLoop::ClassInfo, {}}, anim{&TGIFAppExtNSLoop::ClassInfo, {}};
    std::memcpy(ns.Identifier, "NETSCAPE2.0", 11);
    std::memcpy(anim.Identifier, "ANIMEXTS1.0", 11);
    r->AppExtensions = {ns, anim};
    // Published after both lists are filled, so an exception while building leaves the pointer
    // null and the next call starts again.
    gRegistries = std::move(r);
  }
  return *gRegistries;
}

}  // namespace

// Duplicates are accepted. Registering label 0xFE again, for example, makes FindExtension return
// the new class while the built-in comment entry stays behind it in the list.
void RegisterExtension(uint8_t Label, const TGIFExtensionClass* Class) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  Registries().Extensions.push_back({Class, Label});
}

// Returns null for an unregistered label. The result points at the class record rather than into
// the vector, so it stays usable after the lock is released and after later registrations
// reallocate the list.
const TGIFExtensionClass* FindExtension(uint8_t Label) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto& list = Registries().Extensions;
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->Label == Label) return it->Class;
  return nullptr;
}

// The identifier is cut at eleven bytes or padded with zeros. "ABC" becomes three letters and
// eight zero bytes, and matches a file whose identifier has those same zeros.
void RegisterAppExtension(const std::string& Identifier, const TGIFExtensionClass* Class) {
  TAppExtensionRecord rec{Class, {}};
  std::memcpy(rec.Identifier, Identifier.data(), std::min<size_t>(Identifier.size(), 11));
  std::lock_guard<std::mutex> lock(gRegistryLock);
  Registries().AppExtensions.push_back(rec);
}

const TGIFExtensionClass* FindAppExtension(const char Identifier[11]) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto& list = Registries().AppExtensions;
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (std::memcmp(it->Identifier, Identifier, 11) == 0) return it->Class;
  return nullptr;
}

// Drops classes registered by callers along with the built-in ones. A later lookup or registration
// creates a new registry that holds just the built-in set.
void gifdetail::GIFFreeExtensionRegistries() {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  gRegistries.reset();
}

// ---- sub-block strings ----

namespace {

// Writes each string as sub-blocks of a length byte and up to 255 bytes, then a zero byte to end
// the chain. A 600-byte string gives blocks of 255, 255 and 90, which LoadStrings reads back as
// three strings. An empty string writes nothing, because a zero length here would end the chain
// early.
void SaveStrings(TStream* Stream, TStringList& Text) {
  for (int i = 0; i < Text.GetCount(); ++i) {
    std::string s = Text.Get(i);
    for (size_t pos = 0; pos < s.size(); pos += 255) {
      size_t n = std::min<size_t>(255, s.size() - pos);
      WriteByte(Stream, uint8_t(n));
      Stream->WriteBuffer(s.data() + pos, int32_t(n));
    }
  }
  WriteByte(Stream, 0);
}

void LoadStrings(TStream* Stream, TStringList& Text, TGIFImage* Image) {
  Text.Clear();
  uint8_t n = 0;
  char piece[255];
  // The chain ends at a zero length byte, or without an error when no further length byte can be
  // read.
  while (ReadByte(Stream, n) && n != 0) {
    ReadExact(Stream, piece, n);
    // The text stops at the first zero byte in the piece, though all n bytes have been consumed,
    // so the stream stays aligned on the next length byte.
    const size_t length = strnlen(piece, n);
    // The characters themselves are the file's own bytes; what a string adds is its record.
    if (Image) Image->ChargeRecord(RecordCost(sizeof(std::string)) + RecordCost(0));
    Text.Add(std::string(piece, length));
  }
}

}  // namespace

// ---- TGIFExtension ----

TGIFExtension::TGIFExtension(TGIFSubImage* SubImage)
    : TGIFItem(SubImage ? SubImage->GetImage() : nullptr), SubImage(SubImage) {}

// Writes the introducer and label. Derived classes call this first and then append their own body.
void TGIFExtension::SaveToStream(TStream* Stream) {
  const uint8_t head[2] = {'!', GetExtensionType()};
  Stream->WriteBuffer(head, 2);
}

// Expects the stream on the '!' itself, not after it, and checks that the label belongs to the
// class that was created.
void TGIFExtension::LoadFromStream(TStream* Stream) {
  uint8_t head[2];
  ReadExact(Stream, head, 2);
  if (head[0] != '!') GIFError("Invalid extension introducer");
  if (head[1] != GetExtensionType()) GIFError("Internal error: Extension Instance does not match Extension Label");
}

// Peeks at the label to choose a class and puts the stream back where it was. The stream must
// stand just after the '!'. For label 0xFF the lookup gives TGIFApplicationExtension, whose
// resolver may then name TGIFAppExtNSLoop; asking that class again gives the same answer, which
// ends the loop.
const TGIFExtensionClass* TGIFExtension::FindExtensionClass(TStream* Stream) {
  const int64_t start = Stream->GetPosition();
  uint8_t label = 0;
  const TGIFExtensionClass* cls = nullptr;
  if (ReadByte(Stream, label)) cls = FindExtension(label);
  // Each class may name a more specific one; a bounded number of steps ends any ping-pong.
  for (int step = 0; cls && cls->ResolveClass && step < 8; ++step) {
    const int64_t at = Stream->GetPosition();
    const TGIFExtensionClass* next = cls->ResolveClass(Stream);
    // Resolvers read ahead, so the position is restored to just after the label before the next
    // one runs.
    Stream->SetPosition(at);
    if (next == cls) break;
    cls = next;
  }
  Stream->SetPosition(start);
  // A class without a Create function serves as a step towards a more specific one and can't be
  // the final answer.
  return cls && cls->Create ? cls : nullptr;
}

// ---- TGIFExtensionList ----

TGIFExtensionList::TGIFExtensionList(TGIFSubImage* SubImage)
    : TGIFList(SubImage->GetImage()), SubImage(SubImage) {}

TGIFExtension* TGIFExtensionList::GetExtension(int Index) const {
  return static_cast<TGIFExtension*>(GetItems(Index));
}

// Reads extensions until a ',' or ';' appears, then steps back so the caller can read that byte
// itself. A byte that is none of the expected ones gives a warning and is also left unread. If the
// stream ends where a block would start, loading stops quietly with the extensions read so far.
void TGIFExtensionList::LoadFromStream(TStream* Stream, TObject* Parent) {
  uint8_t b = 0;
  if (!ReadByte(Stream, b)) return;
  while (b != ',' && b != ';') {
    if (b != '!') {
      Warning(1, "Invalid extension introducer");
      break;
    }
    const TGIFExtensionClass* cls = TGIFExtension::FindExtensionClass(Stream);
    if (!cls) GIFError("Unknown extension type");
    // Moves back onto the '!', because the extension's own LoadFromStream reads the introducer and
    // label again.
    StepBack(Stream);
    // Charged before the object is created, with the same amount whatever its class.
    if (Image) Image->ChargeRecord(RecordCost(sizeof(TGIFTextExtension)));
    // The unique_ptr frees the extension if loading throws; ownership passes to the list once the
    // block has been read completely.
    std::unique_ptr<TGIFExtension> ext(cls->Create(SubImage));
    ext->LoadFromStream(Stream);
    Add(ext.release());
    if (!ReadByte(Stream, b)) return;
  }
  StepBack(Stream);
}

// ---- TGIFGraphicControlExtension ----

const TGIFExtensionClass TGIFGraphicControlExtension::ClassInfo = {
    "TGIFGraphicControlExtension", 0xF9,
    [](TGIFSubImage* S) -> TGIFExtension* { return new TGIFGraphicControlExtension(S); }, nullptr};

// The first control extension becomes the sub-image's current one. Further ones are still
// constructed but don't replace it.
TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* SubImage)
    : TGIFExtension(SubImage) {
  if (SubImage && !SubImage->GraphicControlExtension) SubImage->GraphicControlExtension = this;
}

// Withdraws what this object set on the sub-image. The pointer is cleared only if it refers to
// this object, so destroying a second control extension leaves the first in place.
TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (!SubImage) return;
  if (GetTransparent()) SubImage->Transparent = false;
  if (SubImage->GraphicControlExtension == this) SubImage->GraphicControlExtension = nullptr;
}

// Copies the fields but not the link to a sub-image, then passes the transparency on to this
// object's own sub-image.
void TGIFGraphicControlExtension::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TGIFGraphicControlExtension*>(Source);
  if (!s) return TGIFExtension::Assign(Source);
  BlockSize = s->BlockSize;
  Packed = s->Packed;
  Delay = s->Delay;
  TransparentColorIndex = s->TransparentColorIndex;
  Terminator = s->Terminator;
  if (SubImage && GetTransparent()) SubImage->Transparent = true;
}

void TGIFGraphicControlExtension::SaveToStream(TStream* Stream) {
  TGIFExtension::SaveToStream(Stream);
  // Same byte order as LoadFromStream: size, flags, two bytes of delay, colour index, terminator.
  // Size and terminator are written back as they were stored.
  uint8_t d[6] = {BlockSize, Packed, 0, 0, TransparentColorIndex, Terminator};
  PutWord(d + 2, Delay);
  Stream->WriteBuffer(d, 6);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream* Stream) {
  TGIFExtension::LoadFromStream(Stream);
  uint8_t d[6];
  ReadExact(Stream, d, 6);
  BlockSize = d[0];
  Packed = d[1];
  Delay = GetWord(d + 2);
  TransparentColorIndex = d[4];
  Terminator = d[5];
  if (SubImage && GetTransparent()) SubImage->Transparent = true;
}

// Bit 0 of Packed and the sub-image's Transparent flag are changed together to keep them in step,
// and the sub-image's bitmap is then freed.
void TGIFGraphicControlExtension::SetTransparent(bool Value) {
  Packed = uint8_t(Value ? Packed | 1 : Packed & ~1);
  if (SubImage) {
    SubImage->Transparent = Value;
    SubImage->FreeBitmap();
  }
}

// The value occupies bits 2 to 4, and the other bits are preserved. A value of 2 sets 0x08; values
// above 7 are reduced to their low three bits, so 9 is stored as 1.
void TGIFGraphicControlExtension::SetDisposal(int Value) {
  Packed = uint8_t((Packed & ~0x1C) | ((Value & 7) << 2));
}

// An index outside the active colour map gives a warning and is replaced by 0: with 16 colours, 16
// becomes 0. With no sub-image or an empty map the size is unknown, so just the byte range 0 to
// 255 is enforced.
void TGIFGraphicControlExtension::SetTransparentColorIndex(int Value) {
  int count = SubImage ? SubImage->GetActiveColorMap()->GetCount() : 0;
  if ((Value >= count && count > 0) || Value < 0 || Value > 255) {
    Warning(1, "Invalid color index");
    Value = 0;
  }
  TransparentColorIndex = uint8_t(Value);
}

// ---- TGIFTextExtension ----

const TGIFExtensionClass TGIFTextExtension::ClassInfo = {
    "TGIFTextExtension", 0x01, [](TGIFSubImage* S) -> TGIFExtension* { return new TGIFTextExtension(S); },
    nullptr};

TGIFTextExtension::TGIFTextExtension(TGIFSubImage* SubImage) : TGIFExtension(SubImage) {}

// A source of another class goes to the inherited Assign; the other Assign methods here follow the
// same pattern.
void TGIFTextExtension::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TGIFTextExtension*>(Source);
  if (!s) return TGIFExtension::Assign(Source);
  std::memcpy(Body, s->Body, sizeof Body);
  Text.Assign(&s->Text);
}

void TGIFTextExtension::SaveToStream(TStream* Stream) {
  TGIFExtension::SaveToStream(Stream);
  Stream->WriteBuffer(Body, sizeof Body);
  SaveStrings(Stream, Text);
}

// The fixed-size Body comes before the strings, matching SaveToStream. Image is passed along so
// each string is charged to it, and may be null.
void TGIFTextExtension::LoadFromStream(TStream* Stream) {
  TGIFExtension::LoadFromStream(Stream);
  ReadExact(Stream, Body, sizeof Body);
  LoadStrings(Stream, Text, Image);
}

// ---- TGIFCommentExtension ----

const TGIFExtensionClass TGIFCommentExtension::ClassInfo = {
    "TGIFCommentExtension", 0xFE,
    [](TGIFSubImage* S) -> TGIFExtension* { return new TGIFCommentExtension(S); }, nullptr};

void TGIFCommentExtension::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TGIFCommentExtension*>(Source);
  if (!s) return TGIFExtension::Assign(Source);
  Text.Assign(&s->Text);
}

void TGIFCommentExtension::SaveToStream(TStream* Stream) {
  TGIFExtension::SaveToStream(Stream);
  SaveStrings(Stream, Text);
}

void TGIFCommentExtension::LoadFromStream(TStream* Stream) {
  TGIFExtension::LoadFromStream(Stream);
  LoadStrings(Stream, Text, Image);
}

// ---- TGIFApplicationExtension ----

namespace {

// Picks the application class from the block size and identifier ahead of the stream position.
const TGIFExtensionClass* ResolveApplication(TStream* Stream) {
  // Starts at the block size, just after the label. Null means the data ended too early, and
  // FindExtensionClass then reports no class.
  uint8_t size = 0;
  if (!ReadByte(Stream, size)) return nullptr;
  // Ten bytes are too few for a registry key, so the list isn't searched.
  if (size == 10) {
    char id[10];
    return Stream->Read(id, 10) == 10 ? &TGIFUnknownAppExtension::ClassInfo : nullptr;
  }
  if (size == 11) {
    char id[11];
    if (Stream->Read(id, 11) != 11) return nullptr;
    const TGIFExtensionClass* cls = FindAppExtension(id);
    return cls ? cls : &TGIFUnknownAppExtension::ClassInfo;
  }
  // Other sizes have no class of their own; the unknown class keeps (or refuses) them.
  return &TGIFUnknownAppExtension::ClassInfo;
}

}  // namespace

// Has no Create function, so it is never instantiated itself; label 0xFF enters here and the
// resolver picks the concrete class.
const TGIFExtensionClass TGIFApplicationExtension::ClassInfo = {"TGIFApplicationExtension", 0xFF,
                                                                  nullptr, ResolveApplication};

// Clearing first leaves zeros after a short name instead of the tail of the previous one.
void TGIFApplicationExtension::SetIdentifier(const std::string& Value) {
  std::memset(Identifier, 0, sizeof Identifier);
  std::memcpy(Identifier, Value.data(), std::min<size_t>(Value.size(), 11));
}

void TGIFApplicationExtension::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TGIFApplicationExtension*>(Source);
  if (!s) return TGIFExtension::Assign(Source);
  std::memcpy(Identifier, s->Identifier, sizeof Identifier);
}

// Writes the common header with an eleven-byte identifier, then lets the derived class write its
// data and the closing zero through SaveData.
void TGIFApplicationExtension::SaveToStream(TStream* Stream) {
  TGIFExtension::SaveToStream(Stream);
  WriteByte(Stream, 11);
  Stream->WriteBuffer(Identifier, 11);
  SaveData(Stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream* Stream) {
  TGIFExtension::LoadFromStream(Stream);
  uint8_t size = 0;
  ReadExact(Stream, &size, 1);
  if (size < 10) GIFError("Unsupported Application Extension block size");
  // Replaces whatever the constructor put in Identifier, so a loop block read as ANIMEXTS1.0 is
  // saved under that name again.
  ReadExact(Stream, Identifier, 11);
  // Brings the stream to the end of the declared block. Size 11 moves nothing, size 13 skips two
  // extra bytes, and size 10 goes back one byte, so that LoadData starts at the first data length
  // byte.
  Stream->Seek(int64_t(size) - 11, soCurrent);
  LoadData(Stream);
}

// ---- TGIFUnknownAppExtension ----

const TGIFExtensionClass TGIFUnknownAppExtension::ClassInfo = {
    "TGIFUnknownAppExtension", 0xFF,
    [](TGIFSubImage* S) -> TGIFExtension* { return new TGIFUnknownAppExtension(S); }, ResolveApplication};

// Makes deep copies, since each object owns its blocks through unique_ptr.
void TGIFUnknownAppExtension::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TGIFUnknownAppExtension*>(Source);
  if (!s) return TGIFApplicationExtension::Assign(Source);
  TGIFApplicationExtension::Assign(Source);
  Blocks.clear();
  for (auto& b : s->Blocks) {
    auto copy = std::make_unique<TGIFBlock>(b->GetSize());
    std::memcpy(copy->GetData(), b->GetData(), size_t(b->GetSize()));
    Blocks.push_back(std::move(copy));
  }
}

// Each size must be 1 to 255 to fit the length byte and not be taken for the end of the chain.
// LoadData stores blocks of just those sizes.
void TGIFUnknownAppExtension::SaveData(TStream* Stream) {
  for (auto& b : Blocks) {
    WriteByte(Stream, uint8_t(b->GetSize()));
    Stream->WriteBuffer(b->GetData(), b->GetSize());
  }
  WriteByte(Stream, 0);
}

// Keeps the sub-blocks undecoded and with their original boundaries, so SaveData can write the
// same chain again.
void TGIFUnknownAppExtension::LoadData(TStream* Stream) {
  Blocks.clear();
  uint8_t n = 0;
  while (ReadByte(Stream, n) && n != 0) {
    if (Image) Image->ChargeRecord(RecordCost(sizeof(TGIFBlock)) + RecordCost(0));
    auto block = std::make_unique<TGIFBlock>(n);
    ReadExact(Stream, block->GetData(), n);
    Blocks.push_back(std::move(block));
  }
}

// ---- TGIFAppExtNSLoop ----

const TGIFExtensionClass TGIFAppExtNSLoop::ClassInfo = {
    "TGIFAppExtNSLoop", 0xFF, [](TGIFSubImage* S) -> TGIFExtension* { return new TGIFAppExtNSLoop(S); },
    ResolveApplication};

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* SubImage) : TGIFApplicationExtension(SubImage) {
  std::memcpy(Identifier, "NETSCAPE2.0", 11);
}

void TGIFAppExtNSLoop::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TGIFAppExtNSLoop*>(Source);
  if (!s) return TGIFApplicationExtension::Assign(Source);
  TGIFApplicationExtension::Assign(Source);
  Loops = s->Loops;
}

// The five bytes are a block length of 3, an identifying 1, two bytes of loop count and the
// closing zero.
void TGIFAppExtNSLoop::SaveData(TStream* Stream) {
  uint8_t d[5] = {3, 1, 0, 0, 0};
  PutWord(d + 2, Loops);
  Stream->WriteBuffer(d, 5);
}

// Accepts exactly the layout that SaveData writes. Another length, another leading byte or a
// further sub-block after the loop count raises an error.
void TGIFAppExtNSLoop::LoadData(TStream* Stream) {
  uint8_t d[2];
  ReadExact(Stream, d, 2);
  if (d[0] != 3 || d[1] != 1) GIFError("Invalid GIF data");
  ReadExact(Stream, d, 2);
  Loops = GetWord(d);
  ReadExact(Stream, d, 1);
  if (d[0] != 0) GIFError("Invalid GIF data");
}
