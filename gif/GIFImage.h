// GIF87a/89a images: TGIFImage holds one GIF file as a tree of items (header with the global
// colour map, frames with their extensions), reads and writes it byte for byte, renders and draws
// the frames and animates them on a painter thread.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "framework/SysUtils.h"

// The one exception class of the GIF codec.
class GIFException : public EInvalidGraphic {
public:
  explicit GIFException(const std::string& Msg) : EInvalidGraphic(Msg) {}
  const char* ClassName() const override { return "GIFException"; }
};

// GIF version an item needs.
enum TGIFVersion { gvUnknown, gv87a, gv89a };

// Severity of the warnings the codec gives (it only uses 1).
using TGIFSeverity = int;
using TGIFWarning =
    std::function<void(TObject* Sender, TGIFSeverity Severity, const std::string& Message)>;

// Painting flags of TGIFImage::PaintFlags.
using TGIFPaintFlags = uint16_t;
constexpr TGIFPaintFlags gpfAsync = 0x0001;        // animate on a worker thread
constexpr TGIFPaintFlags gpfTransparent = 0x0002;  // transparent pixels stay transparent
constexpr TGIFPaintFlags gpfAnimate = 0x0004;      // show more than the first frame
constexpr TGIFPaintFlags gpfLoop = 0x0008;         // repeat the animation
constexpr TGIFPaintFlags gpfLoopForever = 0x0010;  // repeat without end whatever the loop count
constexpr TGIFPaintFlags gpfCheckCanvas = 0x0020;  // stop when the canvas handle is no DC any more
constexpr TGIFPaintFlags gpfDirect = 0x0040;       // draw on the caller's canvas, not a cache
constexpr TGIFPaintFlags gpfDither = 0x0080;       // render into the 6x6x6 colour cube
constexpr TGIFPaintFlags gpfDitherOnPaletteDisplay = 0x0100;  // ...only on palette displays
constexpr TGIFPaintFlags GIFDefaultPaintFlags = 0x018F;

// Limits on what a file may ask for: bytes of one frame's pixels (and of the composed screen),
// and of all frames of one image together.
constexpr int64_t GIFMaxFramePixels = int64_t(1) << 28;
constexpr int64_t GIFMaxImagePixels = int64_t(1) << 29;
// Pixels of one of the painter's 32-bit buffers.
constexpr int64_t GIFMaxBufferPixels = int64_t(1) << 26;
// Frames up to this many pixels are made whatever the data behind them; larger ones only when
// their image data decodes to them, and the frames' buffers together only as far as the pixels
// their data gave and this many. Bytes after a frame's end code, or of other blocks, back
// nothing.
constexpr int64_t GIFSmallPixels = int64_t(16) << 20;
// A composed screen up to this many pixels is made whatever the data; a larger one counts as one
// more frame buffer.
constexpr int64_t GIFScreenPixels = int64_t(64) << 20;
// Bytes a load may spend on the records of frames, extensions, strings and data blocks beyond
// the bytes the file itself holds (pixels are counted apart): a file of millions of empty or
// one-byte blocks is refused, not held; a file of large blocks costs little more than itself.
constexpr int64_t GIFMaxRecordBytes = int64_t(24) << 20;

class TGIFImage;
class TGIFSubImage;
class TGIFExtension;
class TGIFGraphicControlExtension;
class TGIFPainter;

// ---- items and lists ----------------------------------------------------------------------------

// A part of a GIF stream that belongs to an image.
class TGIFItem : public TPersistent {
public:
  explicit TGIFItem(TGIFImage* Image) : Image(Image) {}
  virtual TGIFVersion GetVersion() const { return gv87a; }
  virtual void Warning(TGIFSeverity Severity, const std::string& Message);
  virtual void SaveToStream(TStream* Stream) = 0;
  virtual void LoadFromStream(TStream* Stream) = 0;
  TGIFImage* GetImage() const { return Image; }

protected:
  TGIFImage* Image;
};

// An owning list of items.
class TGIFList : public TPersistent {
public:
  explicit TGIFList(TGIFImage* Image) : Image(Image) {}
  ~TGIFList() override;
  TGIFItem* GetItems(int Index) const;  // EListError when out of range
  int GetCount() const { return int(Items.size()); }
  int Add(TGIFItem* Item);  // takes ownership
  void Clear();
  void Delete(int Index);
  int IndexOf(const TGIFItem* Item) const;
  virtual void Warning(TGIFSeverity Severity, const std::string& Message);
  virtual void SaveToStream(TStream* Stream);
  virtual void LoadFromStream(TStream* Stream, TObject* Parent) = 0;
  TGIFImage* GetImage() const { return Image; }

protected:
  TGIFImage* Image;
  std::vector<std::unique_ptr<TGIFItem>> Items;
};

// The frames of an image.
class TGIFImageList : public TGIFList {
public:
  using TGIFList::TGIFList;
  TGIFSubImage* GetFrame(int Index) const;
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream, TObject* Parent) override;
};

// The extensions in front of one frame.
class TGIFExtensionList : public TGIFList {
public:
  TGIFExtensionList(TGIFSubImage* SubImage);
  TGIFExtension* GetExtension(int Index) const;
  void LoadFromStream(TStream* Stream, TObject* Parent) override;

private:
  TGIFSubImage* SubImage;
};

// ---- colour maps --------------------------------------------------------------------------------

// A GIF colour table of up to 256 entries of red, green, blue.
class TGIFColorMap : public TPersistent {
public:
  void Clear();
  void SaveToStream(TStream* Stream);
  void LoadFromStream(TStream* Stream, int Count);
  int IndexOfColor(TColor Color) const;
  int AddColor(TColor Color);
  // Index outside the map: the warning "Invalid color index" and black.
  TColor GetColor(int Index);
  void ImportPalette(const RGBQUAD* Quads, int Count);
  // None for an empty map; else the entries, padded with black up to Entries; the caller owns it.
  HPALETTE CreatePalette(int Entries = 0) const;
  int GetBitsPerPixel() const { return BitsPerPixelOf(Count); }
  static int BitsPerPixelOf(int Count);
  void Assign(TPersistent* Source) override;

  virtual void Warning(TGIFSeverity Severity, const std::string& Message) = 0;
  virtual bool Optimize() = 0;
  virtual void Changed() = 0;

  int GetCount() const { return Count; }
  int GetCapacity() const { return Capacity; }
  bool GetOptimized() const { return Optimized; }
  const uint8_t* GetColors() const { return Colors.data(); }  // Count x (red, green, blue)

protected:
  // Sorts the entries by use in SubImage's pixels, most used first, renumbering the pixels.
  bool Optimize(TGIFSubImage* SubImage, bool Truncate);
  void Reserve(int N);

  std::vector<uint8_t> Colors;
  int Capacity = 0;
  int Count = 0;
  bool Optimized = false;
};

class TGIFHeader;

class TGIFGlobalColorMap : public TGIFColorMap {
public:
  explicit TGIFGlobalColorMap(TGIFHeader* Header) : Header(Header) {}
  void Warning(TGIFSeverity Severity, const std::string& Message) override;
  bool Optimize() override;
  void Changed() override;

private:
  TGIFHeader* Header;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
  explicit TGIFLocalColorMap(TGIFSubImage* SubImage) : SubImage(SubImage) {}
  void Warning(TGIFSeverity Severity, const std::string& Message) override;
  bool Optimize() override;
  void Changed() override;

private:
  TGIFSubImage* SubImage;
};

// ---- header and trailer -------------------------------------------------------------------------

// Signature, logical screen descriptor and global colour table.
class TGIFHeader : public TGIFItem {
public:
  explicit TGIFHeader(TGIFImage* Image);
  void Assign(TPersistent* Source) override;
  TGIFVersion GetVersion() const override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;
  // Recomputes the packed byte from the colour maps of the image.
  void Prepare();

  TGIFGlobalColorMap* GetColorMap() { return &ColorMap; }
  int GetWidth() const { return Width; }
  int GetHeight() const { return Height; }
  void SetWidth(int Value) { Width = uint16_t(Value); }
  void SetHeight(int Value) { Height = uint16_t(Value); }
  uint8_t GetPacked() const { return Packed; }
  uint8_t GetBackgroundColorIndex() const { return BackgroundColorIndex; }
  void SetBackgroundColorIndex(uint8_t Value) { BackgroundColorIndex = Value; }
  uint8_t GetAspectRatio() const { return AspectRatio; }
  void SetAspectRatio(uint8_t Value) { AspectRatio = Value; }

private:
  TGIFGlobalColorMap ColorMap;
  uint16_t Width = 0, Height = 0;
  uint8_t Packed = 0, BackgroundColorIndex = 0, AspectRatio = 0;
};

// The ";" that ends a stream; lives for one load or save only.
class TGIFTrailer : public TGIFItem {
public:
  using TGIFItem::TGIFItem;
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;
};

// ---- frames -------------------------------------------------------------------------------------

// One frame: image descriptor, local colour table, the extensions in front of it and its pixels
// (one colour index per byte, rows top to bottom).
class TGIFSubImage : public TGIFItem {
public:
  explicit TGIFSubImage(TGIFImage* Image);
  ~TGIFSubImage() override;

  void Assign(TPersistent* Source) override;
  TGIFVersion GetVersion() const override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;
  virtual void LoadFromFile(const std::string& FileName);

  void Clear();
  bool GetEmpty() const;
  int GetLeft() const { return Left; }
  int GetTop() const { return Top; }
  int GetWidth() const { return Width; }
  int GetHeight() const { return Height; }
  void SetLeft(int Value);
  void SetTop(int Value);
  // Resizing drops the pixels (a frame keeps width x height bytes).
  void SetWidth(int Value);
  void SetHeight(int Value);
  bool GetInterlaced() const { return (Packed & 0x40) != 0; }
  void SetInterlaced(bool Value);
  uint8_t GetPacked() const { return Packed; }

  TGIFColorMap* GetActiveColorMap();
  TGIFLocalColorMap* GetColorMap() { return &LocalColorMap; }
  int GetBitsPerPixel() const { return LocalColorMap.GetBitsPerPixel(); }
  int GetColorResolution() const { return GetBitsPerPixel() - 1; }
  TGIFExtensionList* GetExtensions() { return &Extensions; }
  bool GetTransparent() const { return Transparent; }
  TGIFGraphicControlExtension* GetGraphicControlExtension() const { return GraphicControlExtension; }

  uint8_t* GetPixels() { return Pixels.get(); }
  const uint8_t* GetPixels() const { return Pixels.get(); }
  int64_t GetPixelCount() const { return PixelCount; }
  // Sets the frame's size and gives it fresh pixels, all 0.
  void SetSize(int AWidth, int AHeight);
  // Sets the frame's size with pixels that stand in rows elsewhere, to be saved from there:
  // RowAt(y) answers row y counted from the top and must hold until the save. The frame keeps
  // no pixels and shows as empty; a change of size or pixels drops the rows.
  void SetSourceRows(int AWidth, int AHeight, std::function<const uint8_t*(int32_t Row)> RowAt);

  HPALETTE GetPalette();
  void SetPalette(HPALETTE Value);
  TBitmap* GetBitmap();
  bool HasMask();
  HBITMAP GetMask() const { return Mask; }
  // Draws the frame at its place inside Rect, which stands for the whole logical screen.
  void Draw(TCanvas* ACanvas, const RECT& Rect, bool DoTransparent);
  // Pixels the data gave.
  int64_t Decode(TStream* Stream);
  // Error-diffuses the frame's rows, SourceRow(y) as wide as the frame, into the 6x6x6 colour
  // cube at TargetRow(y); a row may be its own target. Transparent pixels take their colour's
  // nearest entry and pass no error on; with MaskBits they set their bits there.
  void DitherRows(const std::function<const uint8_t*(int32_t Row)>& SourceRow,
                  const std::function<uint8_t*(int32_t Row)>& TargetRow, std::vector<uint8_t>* MaskBits);
  void Encode(TStream* Stream);

protected:
  void AssignTo(TPersistent* Dest) override;

private:
  friend class TGIFGraphicControlExtension;
  friend class TGIFImage;
  void FreeBitmap();
  void ReleasePixels();
  void FreeMask();
  void AllocatePixels();
  void ReadDescriptor(TStream* Stream);
  void WriteDescriptor(TStream* Stream);
  void RenderPlain(TBitmap* Target, std::vector<uint8_t>* MaskBits);
  void RenderDithered(TBitmap* Target, std::vector<uint8_t>* MaskBits);
  std::unique_ptr<TBitmap> Render();
  void PadColorTable(TBitmap* Target);
  // GIFException "Premature end of data" unless the image data ahead decodes to Pixels before
  // its end code; the stream is left where it was.
  void RequireData(TStream* Stream, int64_t Pixels);
  // Decodes into rows that stand elsewhere; answers the pixels the data gave.
  int64_t Decode(TStream* Stream, const std::function<uint8_t*(int32_t Row)>& Rows);
  void MakeMask(const std::vector<uint8_t>& Bits);
  void ReportRows(int Row, const char* Message);
  void AssignSubImage(TGIFSubImage* Source);
  void AssignBitmap(TBitmap* Source);
  void ImportRows(TBitmap* Source);
  bool ImportExactColors(TBitmap* Source);
  void TransparentBlit(TCanvas* ACanvas, const RECT& Target);
  int TransparentIndex() const;

  std::unique_ptr<TBitmap> Bitmap;
  HBITMAP Mask = nullptr;
  bool MaskDue = true;
  HPALETTE Palette = nullptr;
  std::unique_ptr<uint8_t[]> Pixels;
  int64_t PixelCount = 0;
  std::function<const uint8_t*(int32_t Row)> SourceRows;
  TGIFLocalColorMap LocalColorMap;
  uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
  uint8_t Packed = 0;
  TGIFExtensionList Extensions;
  bool Transparent = false;
  TGIFGraphicControlExtension* GraphicControlExtension = nullptr;
};

// ---- extensions ---------------------------------------------------------------------------------

// What the registries hold about an extension class: its label, how to make one, and how to
// pick a more specific class from the bytes ahead (nullptr: none).
struct TGIFExtensionClass {
  const char* Name;
  uint8_t Label;
  TGIFExtension* (*Create)(TGIFSubImage* SubImage);
  const TGIFExtensionClass* (*ResolveClass)(TStream* Stream);
};

// A block "!" label ... in front of a frame.
class TGIFExtension : public TGIFItem {
public:
  explicit TGIFExtension(TGIFSubImage* SubImage);
  TGIFVersion GetVersion() const override { return gv89a; }
  virtual uint8_t GetExtensionType() const = 0;
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;
  TGIFSubImage* GetSubImage() const { return SubImage; }

  // The class of the extension at the stream position, or nullptr (position kept).
  static const TGIFExtensionClass* FindExtensionClass(TStream* Stream);

protected:
  TGIFSubImage* SubImage;
};

// Delay, disposal method and transparent colour of a frame (label 0xF9).
class TGIFGraphicControlExtension : public TGIFExtension {
public:
  explicit TGIFGraphicControlExtension(TGIFSubImage* SubImage);
  ~TGIFGraphicControlExtension() override;
  static const TGIFExtensionClass ClassInfo;
  uint8_t GetExtensionType() const override { return 0xF9; }
  void Assign(TPersistent* Source) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;

  bool GetTransparent() const { return (Packed & 1) != 0; }
  void SetTransparent(bool Value);
  int GetDisposal() const { return (Packed >> 2) & 7; }
  void SetDisposal(int Value);
  int GetDelay() const { return Delay; }  // hundredths of a second
  void SetDelay(int Value) { Delay = uint16_t(Value); }
  int GetTransparentColorIndex() const { return TransparentColorIndex; }
  void SetTransparentColorIndex(int Value);

private:
  uint8_t BlockSize = 4;
  uint8_t Packed = 0;
  uint16_t Delay = 0;
  uint8_t TransparentColorIndex = 0;
  uint8_t Terminator = 0;
};

// Text drawn over the logical screen (label 1), kept as data.
class TGIFTextExtension : public TGIFExtension {
public:
  explicit TGIFTextExtension(TGIFSubImage* SubImage);
  static const TGIFExtensionClass ClassInfo;
  uint8_t GetExtensionType() const override { return 0x01; }
  void Assign(TPersistent* Source) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;
  TStringList* GetText() { return &Text; }

private:
  TStringList Text;
  uint8_t Body[13] = {12};  // block size, grid, cell size, colour indices as in the file
};

// A comment (label 0xFE).
class TGIFCommentExtension : public TGIFExtension {
public:
  using TGIFExtension::TGIFExtension;
  static const TGIFExtensionClass ClassInfo;
  uint8_t GetExtensionType() const override { return 0xFE; }
  void Assign(TPersistent* Source) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;
  TStringList* GetText() { return &Text; }

private:
  TStringList Text;
};

// An application extension (label 0xFF): 11-byte identifier, then data sub-blocks.
class TGIFApplicationExtension : public TGIFExtension {
public:
  using TGIFExtension::TGIFExtension;
  static const TGIFExtensionClass ClassInfo;
  uint8_t GetExtensionType() const override { return 0xFF; }
  void Assign(TPersistent* Source) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;
  std::string GetIdentifier() const { return std::string(Identifier, 11); }
  void SetIdentifier(const std::string& Value);

protected:
  virtual void SaveData(TStream* Stream) = 0;
  virtual void LoadData(TStream* Stream) = 0;
  char Identifier[11] = {};
};

// One data sub-block.
class TGIFBlock : public TObject {
public:
  explicit TGIFBlock(int Size) : Size(uint8_t(Size)), Data(new uint8_t[size_t(Size)]) {}
  int GetSize() const { return Size; }
  uint8_t* GetData() { return Data.get(); }

private:
  uint8_t Size;
  std::unique_ptr<uint8_t[]> Data;
};

// An application extension of an unknown application: its sub-blocks kept as they are.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
  using TGIFApplicationExtension::TGIFApplicationExtension;
  static const TGIFExtensionClass ClassInfo;
  void Assign(TPersistent* Source) override;
  int GetBlockCount() const { return int(Blocks.size()); }
  TGIFBlock* GetBlocks(int Index) const { return Blocks.at(size_t(Index)).get(); }

protected:
  void SaveData(TStream* Stream) override;
  void LoadData(TStream* Stream) override;

private:
  std::vector<std::unique_ptr<TGIFBlock>> Blocks;
};

// The loop count of an animation ("NETSCAPE2.0", "ANIMEXTS1.0").
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
  explicit TGIFAppExtNSLoop(TGIFSubImage* SubImage);
  static const TGIFExtensionClass ClassInfo;
  void Assign(TPersistent* Source) override;
  int GetLoops() const { return Loops; }
  void SetLoops(int Value) { Loops = uint16_t(Value); }

protected:
  void SaveData(TStream* Stream) override;
  void LoadData(TStream* Stream) override;

private:
  uint16_t Loops = 0;
};

// Registries of extension classes by label and of application extension classes by identifier;
// a later registration wins.
void RegisterExtension(uint8_t Label, const TGIFExtensionClass* Class);
const TGIFExtensionClass* FindExtension(uint8_t Label);
void RegisterAppExtension(const std::string& Identifier, const TGIFExtensionClass* Class);
const TGIFExtensionClass* FindAppExtension(const char Identifier[11]);

// ---- painter ------------------------------------------------------------------------------------

// Shows the frames of an image on a canvas one after another, with their delays, disposal
// methods and loops; on a worker thread (gpfAsync) drawing through Synchronize, or in line.
class TGIFPainter : public TThread {
public:
  TGIFPainter(TGIFPainter** OwnerReference, TGIFPaintFlags Flags, const RECT& Rect,
              TCanvas* ACanvas, TGIFImage* Image);
  ~TGIFPainter() override;

  // Asks the painter to end; a worker wakes from its wait at once.
  void Stop();
  // Starts a worker painter (an in-line one does nothing).
  void Start();
  // Runs the animation in the calling thread (the in-line painter).
  void RunInline() { Execute(); }

  int GetActiveImage() const { return ActiveImage; }
  TGIFPaintFlags GetFlags() const { return Flags; }
  bool GetDrawn() const { return Drawn; }
  bool IsAsync() const { return (Flags & gpfAsync) != 0; }
  TCanvas* GetCanvas() const { return Canvas; }
  const RECT& GetRect() const { return Rect; }
  TGIFImage* GetImage() const { return Image; }

  TNotifyEvent OnAnimationStart, OnFrame, OnCycle, OnAnimationEnd;

  // One delay unit (a hundredth of a second) in milliseconds.
  static constexpr int DelayUnitMs = 10;

protected:
  void Execute() override;
  void TerminatedSet() override;

private:
  friend class TGIFImage;
  void Sync(const TThreadMethod& Method);
  void Prepare();
  bool Wait(int Delay, int64_t Start);
  bool WaitInline(int Remaining);
  void Fire(const TNotifyEvent& Event);
  void DrawFrame();
  void DrawBuffered();
  bool CanvasGone();
  void Detach();
  std::unique_ptr<TBitmap> MakeBuffer(bool CopyCanvas);

  TGIFImage* Image;
  TCanvas* Canvas;
  RECT Rect;
  TGIFPaintFlags Flags;
  std::atomic<int> ActiveImage{-1};
  uint8_t Disposal = 0, PreviousDisposal = 0;
  std::unique_ptr<TBitmap> BackBitmap, PreviousBitmap, BackgroundBitmap;
  HDC CanvasHandle = nullptr;
  std::atomic<bool> Drawn{false};
  TGIFPainter** OwnerReference;
  HANDLE Event = nullptr;
  TColor BackColor = clNone;
  bool Serving = false;  // one of this worker's synchronised calls runs on the UI thread
};

// ---- the image ----------------------------------------------------------------------------------

class TGIFImage : public TGraphic {
public:
  TGIFImage();
  ~TGIFImage() override;

  void Assign(TPersistent* Source) override;
  void Draw(TCanvas* ACanvas, const RECT& Rect) override;
  bool Equals(TGraphic* Graphic) override { return Graphic == this; }
  bool GetEmpty() const override { return Images.GetCount() == 0; }
  int GetHeight() const override { return Header.GetHeight(); }
  int GetWidth() const override { return Header.GetWidth(); }
  HPALETTE GetPalette() override;
  void SetPalette(HPALETTE Value) override;
  void SetHeight(int Value) override;
  void SetWidth(int Value) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromClipboardFormat(uint16_t Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(uint16_t& Format, HANDLE& Data, HPALETTE& Palette) override;
  // Calls OnWarning when assigned; warnings never raise.
  virtual void Warning(TObject* Sender, TGIFSeverity Severity, const std::string& Message);

  void Clear();
  int Add(TPersistent* Source);
  TBitmap* GetBitmap();
  TGIFPainter* Paint(TCanvas* ACanvas, const RECT& Rect, TGIFPaintFlags Flags);
  void StopDraw();
  void StopAllPainters();
  TGIFVersion GetVersion() const;
  int GetColorResolution() const;
  int GetBitsPerPixel() const;
  TColor GetBackgroundColor();
  bool DoDither() const;

  TGIFImageList* GetImages() { return &Images; }
  TGIFHeader* GetHeader() { return &Header; }
  TGIFGlobalColorMap* GetGlobalColorMap() { return Header.GetColorMap(); }
  TGIFPaintFlags GetPaintFlags() const { return PaintFlags; }
  void SetPaintFlags(TGIFPaintFlags Value) { PaintFlags = Value; }
  TThreadPriority GetThreadPriority() const { return ThreadPriority; }
  void SetThreadPriority(TThreadPriority Value) { ThreadPriority = Value; }
  TColor GetBackgroundColorSetting() const { return BackgroundColor; }
  void SetBackgroundColor(TColor Value) { BackgroundColor = Value; }
  TGIFPainter* GetPainter() const { return Painter; }
  // Running painters (locked while walked).
  TThreadList* GetPainters() { return &Painters; }
  // Pixel bytes held by all frames (kept as a running total).
  int64_t GetPixelBytes() const { return PixelBytes; }
  // Counts Bytes of records made while loading; GIFException when a load holds too many.
  void ChargeRecord(int64_t Bytes);
  // GIFException when the logical screen is too large to compose (see GIFScreenPixels).
  void CheckScreen() const;
  // Writes the logical screen row by row into ScreenRow(Y), top first, one index a pixel: the
  // first frame's rows (FrameRow(Y), as wide as the frame) at its place, clipped to the screen,
  // and index 0 around them.
  void ComposeRows(const std::function<const uint8_t*(int32_t Row)>& FrameRow,
                   const std::function<uint8_t*(int32_t Row)>& ScreenRow);

  TGIFWarning OnWarning;
  TNotifyEvent OnAnimationStart, OnFrame, OnCycle, OnAnimationEnd;
  // Asked for each frame a load reads, once its descriptor and colour table stand: an answer
  // gives the rows (counted from the top) the frame's pixels are decoded into in place of a
  // buffer of the frame's own, and the frame keeps no pixels; no answer, the frame's own buffer.
  // The rows are the answerer's and count against none of the image's limits but a frame's own
  // size. Rows past the end of the data are never asked for. The adapter decodes a first frame
  // that fills the screen straight into its picture this way, and later frames into one row.
  std::function<std::function<uint8_t*(int32_t Row)>(TGIFSubImage* Frame)> OnFrameRows;

  // Frees the cached composed bitmap (any change of frames, size or palette does).
  void FreeBitmap();
  void PaletteChanged();

protected:
  void AssignTo(TPersistent* Dest) override;

private:
  friend class TGIFPainter;
  friend class TGIFSubImage;
  void AssignImage(TGIFImage* Source);
  void GrowToFrame(TGIFSubImage* Frame);
  void SetScreenSide(int Value, bool Width);
  std::unique_ptr<TBitmap> ComposeBitmap();
  void DrawAnimated(TCanvas* ACanvas, const RECT& Rect, const std::weak_ptr<int>& Alive);
  bool WaitForFirstFrame(const std::weak_ptr<int>& Alive);
  void DetachPainters();
  void DetachPainter(TGIFPainter* P);
  HPALETTE CubePalette();

  bool Drawing = false;
  bool PaletteBusy = false;
  TGIFImageList Images;
  TGIFHeader Header;
  HPALETTE Palette = nullptr;
  TThreadList Painters;
  TGIFPaintFlags PaintFlags = GIFDefaultPaintFlags;
  std::unique_ptr<TBitmap> Bitmap;
  TGIFPainter* Painter = nullptr;
  TThreadPriority ThreadPriority = tpNormal;
  TColor BackgroundColor = clNone;  // clNone: the GIF background colour
  // Expires with the image: waits that run event handlers see whether one freed it.
  std::shared_ptr<int> LifeToken = std::make_shared<int>(0);
  int64_t PixelBytes = 0;     // pixels of every frame made for this image and not yet freed
  int64_t RecordBytes = 0;    // records charged since the image was last cleared
  int64_t DecodedPixels = 0;  // pixels the frames' image data gave
};

// Set at unit start when the screen shows 8 bits per pixel or fewer.
extern bool PaletteDisplay;
// The clipboard format "GIF Image", registered at unit start.
extern UINT CF_GIF;

// Unit start and end: register and unregister the picture format and the clipboard format.
void GIFImageInitialization();
void GIFImageFinalization();

// Number of bytes a frame or screen of Width x Height needs; GIFException when the size is not
// within the limit (the one place where such sizes are computed).
int64_t GIFCheckedPixelCount(int64_t Width, int64_t Height, int64_t Limit = GIFMaxFramePixels);
