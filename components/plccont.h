// Resource containers: lists of bitmaps, image strips, string lists and wave sounds that
// controls use by list and item index, the change links through which a container tells its
// users of changes, and their stream records.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "components/plcclass.h"
#include "components/plcwave.h"
#include "framework/Graphics.h"

class TPLCBaseContainer;

// A user's ear on a container: Change calls OnChange(Sender) when assigned.
class TPLCChangeLink : public TObject {
public:
  ~TPLCChangeLink() override;
  virtual void Change();
  TPLCBaseContainer* Sender = nullptr;
  TNotifyEvent OnChange;
};

class TPLCBaseContainer : public TPLCComponent {
public:
  explicit TPLCBaseContainer(TComponent* AOwner) : TPLCComponent(AOwner) {}
  ~TPLCBaseContainer() override;
  void AddChangeLink(TPLCChangeLink* Link);
  void RemoveChangeLink(TPLCChangeLink* Link);
  int LinkCount() const { return int(links_.size()); }
  // Tells every link in order, then fires OnChange.
  void Change() override;
private:
  std::vector<TPLCChangeLink*> links_;
};

enum TPLCSavePixelFormat { spfDefault, spfMono, spf4bit, spf8bit };
// Colour count of a pixel format in the stream records: -1, 2, 16, 256.
int PLCSavePixelFormatColors(TPLCSavePixelFormat Format);

class TPLCCustomContainer;

// Item record flags.
constexpr uint8_t lfCompressed = 0x01, lfDescription = 0x02, lfIdent = 0x04, lfData = 0x08,
                  lfMono = 0x10, lf4bit = 0x20, lf8bit = 0x40;

class TPLCListItem : public TPLCComponent {
public:
  explicit TPLCListItem(TComponent* AOwner);
  ~TPLCListItem() override;
  virtual void Clear() = 0;
  virtual bool IsEmpty() const = 0;
  // The item record: flags, description, ident, then the kind's data.
  virtual void ReadData(TStream* Stream);
  virtual void WriteData(TStream* Stream);
  virtual uint8_t GetFlags() const;
  // A change of an item also tells the container, with the item as Sender.
  void Change() override;
  void Assign(TPersistent* Source) override;

  std::string Description;
  uint16_t Ident = 0;
  bool Compressed = false;
  TPLCCustomContainer* GetContainer() const { return container_; }

protected:
  friend class TPLCCustomContainer;
  virtual void ReadKind(TStream* Stream, uint8_t Flags) = 0;
  virtual void WriteKind(TStream* Stream) = 0;
  TPLCCustomContainer* container_ = nullptr;
};

class TPLCBitmapListItem : public TPLCListItem {
public:
  explicit TPLCBitmapListItem(TComponent* AOwner);
  void Clear() override;
  bool IsEmpty() const override { return bitmap_->GetEmpty(); }
  uint8_t GetFlags() const override;
  void Assign(TPersistent* Source) override;
  // The bitmap; while it is empty, a container with an outside source fills it from there
  // (not while loading or designing). A failed fetch raises once; a fetch that failed or found
  // no picture is not repeated until the item is cleared or the container's source changes.
  TBitmap* GetBitmap();
  TPLCSavePixelFormat PixelFormat = spfDefault;
protected:
  void ReadKind(TStream* Stream, uint8_t Flags) override;
  void WriteKind(TStream* Stream) override;
private:
  friend class TPLCCustomContainer;
  void Fetch();
  std::unique_ptr<TBitmap> bitmap_;
  bool fetchTried_ = false;
};

// A strip of equal-sized images, with an optional monochrome mask (white = transparent).
class TPLCImageListItem : public TPLCListItem {
public:
  explicit TPLCImageListItem(TComponent* AOwner);
  void Clear() override;
  bool IsEmpty() const override { return entries_.empty(); }
  uint8_t GetFlags() const override;
  void Assign(TPersistent* Source) override;

  int GetWidth() const { return width_; }
  void SetWidth(int Value);
  int GetHeight() const { return height_; }
  void SetHeight(int Value);
  bool GetMasked() const { return masked_; }
  void SetMasked(bool Value);
  int AllocBy = 4;
  TColor BkColor = clNone;
  TColor MarkColor = clNone;
  int DrawingStyle = 2;
  bool MaskOnly = false;
  TPLCSavePixelFormat PixelFormat = spfDefault;

  int Count() const { return int(entries_.size()); }
  uint32_t Entry(int Index) const { return entries_.at(size_t(Index)); }
  // Appends the images of a strip of Height rows (and its mask when masked). "Invalid image
  // size" for another height or a width that is no multiple of Width; "Too many images" past
  // 32768 pixels.
  void AddStrip(TBitmap* Images, TBitmap* Mask);
  TBitmap* GetImages() const { return image_.get(); }
  TBitmap* GetMask() const { return mask_.get(); }
  RECT ImageRect(int Index) const;
  void Draw(TCanvas* Canvas, int X, int Y, int Index);

protected:
  void ReadKind(TStream* Stream, uint8_t Flags) override;
  void WriteKind(TStream* Stream) override;

private:
  void RebuildEntries(int Count);
  int width_ = 16, height_ = 16;
  bool masked_ = false;
  std::unique_ptr<TBitmap> image_, mask_;
  int usedWidth_ = 0;
  std::vector<uint32_t> entries_;
};

class TPLCStringListItem : public TPLCListItem {
public:
  explicit TPLCStringListItem(TComponent* AOwner);
  void Clear() override { items_->Clear(); Change(); }
  bool IsEmpty() const override { return items_->GetCount() == 0; }
  uint8_t GetFlags() const override;
  void Assign(TPersistent* Source) override;
  TStringList* GetItems() const { return items_.get(); }
protected:
  void ReadKind(TStream* Stream, uint8_t Flags) override;
  void WriteKind(TStream* Stream) override;
private:
  std::unique_ptr<TStringList> items_;
};

class TPLCWaveListItem : public TPLCListItem {
public:
  explicit TPLCWaveListItem(TComponent* AOwner);
  void Clear() override { wave_->Clear(); }
  bool IsEmpty() const override { return wave_->Empty(); }
  uint8_t GetFlags() const override;
  void Assign(TPersistent* Source) override;
  TPLCWave* GetWave() const { return wave_.get(); }
protected:
  void ReadKind(TStream* Stream, uint8_t Flags) override;
  void WriteKind(TStream* Stream) override;
private:
  std::unique_ptr<TPLCWave> wave_;
};

enum TPLCContainerKind { ckImageList, ckBitmapList, ckWaveList, ckStringList, ckRichText };
std::string PLCContainerFileExt(TPLCContainerKind Kind, bool WithDot);

// Where the bitmaps of a container's items come from when they are not stored with it:
// record Ident (counted from 0) of a container file; bitmap resource Ident of the program or
// of a resource library; or one bitmap file per item.
enum TPLCContainerSource { csrStored, csrContainerFile, csrResources, csrResourceLibrary, csrBitmapFiles };

// Items of one kind, owned and freed with the container.
class TPLCCustomContainer : public TPLCBaseContainer {
public:
  TPLCCustomContainer(TComponent* AOwner, TPLCContainerKind Kind);
  ~TPLCCustomContainer() override;
  // Adds Item (nullptr: a new item of the container's kind) and answers it.
  TPLCListItem* Add(TPLCListItem* Item = nullptr);
  void Clear();
  void Assign(TPersistent* Source) override;
  int Count() const { return int(items_.size()); }
  TPLCListItem* Items(int Index) const;  // nullptr out of range
  bool DefaultCompressed = false;
  TPLCContainerKind GetKind() const { return kind_; }
  // Count, optional offset table, item records. Reading replaces the items.
  void SaveToStream(TStream* Stream, bool WithOffsets);
  void LoadFromStream(TStream* Stream, bool WithOffsets);
  // A container file: a 9-byte signature naming the kind, then the stream with offsets.
  void SaveToFile(const std::string& FileName);
  void LoadFromFile(const std::string& FileName);
  TPLCListItem* NewItem();

  // The outside source of the items' bitmaps, its folder prefix (ppProgram by default) and the
  // source file name (container file, resource library, or the bitmap files' name pattern).
  // A change lets items whose fetch failed try again.
  TPLCContainerSource GetSource() const { return source_; }
  void SetSource(TPLCContainerSource Value);
  TPLCPathPrefix GetSourcePrefix() const { return sourcePrefix_; }
  void SetSourcePrefix(TPLCPathPrefix Value);
  const std::string& GetSourceFile() const { return sourceFile_; }
  void SetSourceFile(const std::string& Value);
  // The container file or resource library: the prefix folder + the source file's name, or
  // the source file unchanged with ppFixed.
  std::string GetSourcePath() const;
  // The bitmap file of an item: in the prefix folder (with ppFixed the source file's own
  // folder), the source file's name without extension followed by Ident in decimal, with the
  // source file's extension (".bmp" when it has none): "tool.bmp", Ident 12 -> "tool12.bmp".
  std::string GetSourceBitmapFile(uint16_t Ident) const;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TPLCListItem;
  friend class TPLCBitmapListItem;
  void SourceChanged();
  void CheckSignature(TFileStream& File) const;
  // Reads record Index of the source's container file into Item.
  void ReadFileRecord(int Index, TPLCListItem* Item) const;
  TPLCContainerKind kind_;
  std::vector<TPLCListItem*> items_;
  TPLCContainerSource source_ = csrStored;
  TPLCPathPrefix sourcePrefix_ = ppProgram;
  std::string sourceFile_;
};

// Image containers: list index i, image index j.
class TPLCCustomImageList : public TPLCCustomContainer {
public:
  using TPLCCustomContainer::TPLCCustomContainer;
  virtual TCanvas* GetCanvas(int I) = 0;
  virtual bool GetBounds(int I, int J, RECT& Rect) = 0;
  virtual int GetSize(int I, bool Width) = 0;
  virtual int GetCount(int I) = 0;
  virtual bool IsValidImage(int I, int J) = 0;
  virtual bool AssignTo(int I, int J, TBitmap* Bitmap) = 0;
  virtual bool IsMasked(int I) = 0;
  virtual HPALETTE GetPalette(int I) = 0;
  virtual TColor GetTransparentColor(int I, int J) = 0;
  virtual TColor GetPixel(int I, int J, POINT P) = 0;
  virtual void Draw(TCanvas* Canvas, int X, int Y, int I, int J) = 0;
  virtual void DrawFitted(TCanvas* Canvas, const RECT& Rect, int I, int J, uint16_t Mode) = 0;
  virtual void DrawClipped(TCanvas* Canvas, const RECT& Rect, int I, int J, bool Clip,
                           uint32_t Offset, uint16_t Mode) = 0;
};

class TPLCBitmapList : public TPLCCustomImageList {
public:
  explicit TPLCBitmapList(TComponent* AOwner) : TPLCCustomImageList(AOwner, ckBitmapList) {}
  TPLCBitmapListItem* Bitmaps(int I) const { return dynamic_cast<TPLCBitmapListItem*>(Items(I)); }
  TCanvas* GetCanvas(int I) override;
  bool GetBounds(int I, int J, RECT& Rect) override;
  int GetSize(int I, bool Width) override;
  int GetCount(int I) override;
  bool IsValidImage(int I, int J) override;
  bool AssignTo(int I, int J, TBitmap* Bitmap) override;
  bool IsMasked(int I) override { return false; }
  HPALETTE GetPalette(int I) override;
  TColor GetTransparentColor(int I, int J) override;
  TColor GetPixel(int I, int J, POINT P) override;
  void Draw(TCanvas* Canvas, int X, int Y, int I, int J) override;
  void DrawFitted(TCanvas* Canvas, const RECT& Rect, int I, int J, uint16_t Mode) override;
  void DrawClipped(TCanvas* Canvas, const RECT& Rect, int I, int J, bool Clip, uint32_t Offset,
                   uint16_t Mode) override;
private:
  TBitmap* Valid(int I) const;
};

class TPLCImageList : public TPLCCustomImageList {
public:
  explicit TPLCImageList(TComponent* AOwner) : TPLCCustomImageList(AOwner, ckImageList) {}
  TPLCImageListItem* Strips(int I) const { return dynamic_cast<TPLCImageListItem*>(Items(I)); }
  TCanvas* GetCanvas(int I) override;
  bool GetBounds(int I, int J, RECT& Rect) override;
  int GetSize(int I, bool Width) override;
  int GetCount(int I) override;
  bool IsValidImage(int I, int J) override;
  bool AssignTo(int I, int J, TBitmap* Bitmap) override;
  bool IsMasked(int I) override;
  HPALETTE GetPalette(int I) override;
  TColor GetTransparentColor(int I, int J) override;
  TColor GetPixel(int I, int J, POINT P) override;
  void Draw(TCanvas* Canvas, int X, int Y, int I, int J) override;
  void DrawFitted(TCanvas* Canvas, const RECT& Rect, int I, int J, uint16_t Mode) override;
  void DrawClipped(TCanvas* Canvas, const RECT& Rect, int I, int J, bool Clip, uint32_t Offset,
                   uint16_t Mode) override;
};

class TPLCStringList : public TPLCCustomContainer {
public:
  explicit TPLCStringList(TComponent* AOwner) : TPLCCustomContainer(AOwner, ckStringList) {}
};

class TPLCWaveList : public TPLCCustomContainer {
public:
  explicit TPLCWaveList(TComponent* AOwner) : TPLCCustomContainer(AOwner, ckWaveList) {}
};

// One list of each kind.
class TPLCContainer : public TPLCBaseContainer {
public:
  explicit TPLCContainer(TComponent* AOwner);
  TPLCBitmapList* GetBitmapList() const { return bitmaps_; }
  TPLCImageList* GetImageList() const { return images_; }
  TPLCStringList* GetStringList() const { return strings_; }
  TPLCWaveList* GetWaveList() const { return waves_; }
private:
  TPLCBitmapList* bitmaps_;
  TPLCImageList* images_;
  TPLCStringList* strings_;
  TPLCWaveList* waves_;
};

// The library's shared container, made at first use.
TPLCContainer* PLCGlobalContainer();
// A reference to one of the shared lists is stored as a marker text, not as a name.
bool PLCIsSharedList(TPLCCustomImageList* List);
void PLCWriteSharedListRef(TStream* Stream, TPLCCustomImageList* List);
TPLCCustomImageList* PLCReadSharedListRef(TStream* Stream);
