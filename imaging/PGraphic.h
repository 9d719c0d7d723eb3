// The imaging library: the pixel image TPixelGraphic (a DIB section of 1, 4, 8 or 24 bits with its
// palette), its canvas, the filter interface, the library settings and the library start and end.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "framework/SysUtils.h"
#include "imaging/PGMessages.h"
#include "imaging/PGFormats.h"

// ---- Shared types -------------------------------------------------------------------------------

enum TPGBitCount : uint8_t { bc1Bit, bc4Bit, bc8Bit, bc24Bit };

enum TPaletteIdent : uint8_t {
  pNone, pTrueColor, pUnknown, pBlackWhite, pSysGray4, pSys16, pGray4, pGray16, pGray236, pGray256,
  pSpecial125, pSpecial216, pSpecial252, pOptimized252Sys16, pSource
};
// Subranges the view control offers for its display copy.
using TPalette8BitSys8BitGraphic = TPaletteIdent;   // pBlackWhite..pSource
using TPalette8BitSys24BitGraphic = TPaletteIdent;  // pBlackWhite..pOptimized252Sys16

enum TPGWarningAction : uint8_t { pgwaIgnore, pgwaOKBox, pgwaOKCancelBox, pgwaRaise };

enum TStretchMode : uint8_t { smFast, smMedium, smPrecise };

// 32-bit colour 0x00BBGGRR, red in the low byte (the layout of COLORREF).
using TRGB = uint32_t;

using TPGProgressEvent = std::function<void(TObject* Sender, int Step, int Max, bool& Abort)>;
using TPGSetCursorEvent = std::function<void(TObject* Sender, HICON& CursorHandle)>;

constexpr TRGB PGRGB(int R, int G, int B) {
  return TRGB(uint8_t(R)) | (TRGB(uint8_t(G)) << 8) | (TRGB(uint8_t(B)) << 16);
}
constexpr int PGRed(TRGB C) { return int(C & 0xFF); }
constexpr int PGGreen(TRGB C) { return int((C >> 8) & 0xFF); }
constexpr int PGBlue(TRGB C) { return int((C >> 16) & 0xFF); }

// The 16 system colours in the order of the pSys16 palette.
extern const TRGB PGSys16Colors[16];

// ---- Library settings (set by PGraphicInitialization; programs may change them) -----------------

extern double PGDefaultGamma;         // 1.8: gamma of new images; loading re-encodes to it
extern bool PGApplyDefaultGamma;      // on
extern bool PGBMPReadOption;          // on: 16-bit BMP channels expand to full range
extern uint8_t JPEGReadDCTMethod;     // 0
extern uint8_t JPEGWriteDCTMethod;    // 2
extern uint8_t JPEGQuality;           // 80
extern bool JPEGProgressive;          // off
extern bool PNGReadOption;            // on
extern bool PNGWriteOption;           // on
extern uint8_t PxMWriteOption;        // 0
extern bool TIFFCountPages;           // off
extern int32_t TIFFMaxTagCount;       // 1000
extern int32_t TIFFCompression;       // 1
extern bool TIFFWriteCMYK;            // off
extern bool TIFFWhiteIsZero;          // off
extern uint8_t TIFFByteOrder;         // 0
extern uint8_t TIFFResolutionUnit;    // 1
struct TPGRational { uint32_t Numerator; uint32_t Denominator; };
extern TPGRational TIFFXResolution;   // 300/1
extern TPGRational TIFFYResolution;   // 300/1
extern bool PGNoStretchDIBits;        // off
extern LOGFONTA PGInfoFont;           // "MS Sans Serif", height 8, weight 400

// Warning actions every new image starts with (message boxes by default; tests pick others).
extern TPGWarningAction PGDefaultReadWarningAction;
extern TPGWarningAction PGDefaultSaveColorResWarningAction;

// Every message box of the library goes through this hook, so a test can answer it.
using TPGMessageBoxFunc = std::function<int(const std::string& Text, const std::string& Caption, UINT Flags)>;
extern TPGMessageBoxFunc PGMessageBoxFunc;
int PGMessageBox(const std::string& Text, const std::string& Caption, UINT Flags);
// A reader's warning box: PGMessageBox, with the name of the file being read in front of the
// text when a TPGWarningSource on this thread names one.
int PGWarningBox(const std::string& Text, const std::string& Caption, UINT Flags);
// Names FileName in the warning boxes of this thread while it lives (a load from a file).
class TPGWarningSource {
public:
  explicit TPGWarningSource(const std::string& FileName);
  ~TPGWarningSource();
  TPGWarningSource(const TPGWarningSource&) = delete;
  TPGWarningSource& operator=(const TPGWarningSource&) = delete;

private:
  const std::string* FOuter;
};

// The library's cursors, created at library start: open hand, closed hand, cross hair, move.
enum : int { pgcHandOpen, pgcHandClosed, pgcCrossHair, pgcMove, pgcCursorCount };
extern HCURSOR PGCursors[pgcCursorCount];

// Clamp table: PGClampTable[i] = min(max(i - 510, 0), 255); index it with a value in -510..510
// offset by 510 (PGClamp does that).
constexpr int PGClampOffset = 510;
extern int PGClampTable[2 * PGClampOffset + 1];
inline int PGClamp(int V) { return PGClampTable[V + PGClampOffset]; }

// Library start and end; every program and test calls them once, in this order. Nested calls count.
void PGraphicInitialization();
void PGraphicFinalization();

// ---- Library routines ---------------------------------------------------------------------------

int Min(int A, int B);
int Max(int A, int B);
// Point inside the rectangle, right and bottom edges excluded.
bool PtInRect(const RECT& Rect, const POINT& P);
// 0..765: weighted (R*897 + G*1761 + B*342) div 1000, else R + G + B.
int GrayValue(TRGB Color, bool Weighted);
// Base ^ Exponent; raises EPixelGraphic "Invalid Argument" for a negative base.
double Power(double Base, double Exponent);
int Ceil(double X);
int Floor(double X);
// A 15 x 15 progress clock at (X, Y) in the canvas's pen and brush: the minute hand shows the
// percent of the current step, the hour hand counts the steps.
void PGDrawProgressClock(TCanvas* Canvas, int X, int Y, int Step, int Percent);

// The most bytes one block of the library may take: what a 32-bit process can still hold next to
// the display copy and the program (also below the 32-bit size fields of a DIB).
constexpr int64_t PGMaxImageBytes = int64_t(1) << 30;
// Below this many bytes an image is cheap enough that readers need not ask whether the file's
// data could fill it (a header may promise more than the data holds).
constexpr int64_t PGSmallImageBytes = int64_t(16) << 20;
// Row stride of Width pixels at BitsPerPixel, padded to 4 bytes, computed in 64 bits.
int64_t PGBytesPerLine(int64_t Width, int BitsPerPixel);
// Whether Width x BytesPerItem x Height bytes, in 64 bits, fit PGMaxImageBytes (negative never do).
bool PGSizeFits(int64_t Width, int64_t BytesPerItem, int64_t Height = 1);
// The same size as a byte count; EPixelGraphic "<What> out of range" when it does not fit.
size_t PGCheckedSize(int64_t Width, int64_t BytesPerItem, int64_t Height = 1, const char* What = "Image size");
// Whether a Width x Height image at BitsPerPixel fits: its rows, and the row of 24-bit working
// state that conversions keep per column (negative sizes never fit).
bool PGImageFits(int64_t Width, int64_t Height, int BitsPerPixel);
// Whether DataBytes of coded data that expand at most Ratio times can back an image of
// ImageBytes; small images always pass.
bool PGDataCanBack(int64_t ImageBytes, int64_t DataBytes, int64_t Ratio);

class TPixelGraphic;

// ---- Filters: a point filter maps the colour of a source pixel (or any colour) to a new colour ---

class TPGFilterClass : public TObject {};

class TPGFilter : public TPGFilterClass {
public:
  TPGFilter() = default;
  virtual void BeginFilter(TPixelGraphic* Source) { FSource = Source; }
  virtual TRGB FilterPixel(int X, int Y) { return 0; }
  virtual void EndFilter() { FSource = nullptr; }
  // True: the filter ignores position, so a palette image may be filtered by its entries.
  virtual bool CanFilterPalette() { return false; }
  virtual TRGB FilterColor(TRGB Color) { return Color; }
  // Row Y of a 24-bit source filtered at once into a 24-bit row (blue, green, red; Dest may be
  // Src): Count pixels, the same colours FilterPixel gives. False when the filter has no row form,
  // and ApplyFilter goes pixel by pixel.
  virtual bool FilterRow(int Y, const uint8_t* Src, uint8_t* Dest, int Count) { return false; }
  TPixelGraphic* GetSource() const { return FSource; }

protected:
  TPixelGraphic* FSource = nullptr;  // not owned; set between BeginFilter and EndFilter
};

// ---- The canvas of a TPixelGraphic: a memory DC with the image's DIB section selected -----------

class TPGCanvas : public TCanvas {
public:
  explicit TPGCanvas(TPixelGraphic* Image);
  ~TPGCanvas() override;
  TPGCanvas(const TPGCanvas&) = delete;
  TPGCanvas& operator=(const TPGCanvas&) = delete;
  void ReleaseHandle();
  TPixelGraphic* GetImage() const { return FImage; }

  void Changing() override;

protected:
  void CreateHandle() override;

private:
  TPixelGraphic* FImage;
  HDC FDC = nullptr;
  HBITMAP FOldBitmap = nullptr;
  HPALETTE FOldPalette = nullptr;
};

// Releases the DC of every live TPGCanvas.
void ReleaseAllCanvasHandles();

// ---- The pixel image ----------------------------------------------------------------------------

class TPixelGraphic : public TGraphic {
public:
  TPixelGraphic();
  ~TPixelGraphic() override;
  TPixelGraphic(const TPixelGraphic&) = delete;
  TPixelGraphic& operator=(const TPixelGraphic&) = delete;

  // TGraphic slots
  void Assign(TPersistent* Source) override;
  void Changed(TObject* Sender) override;
  void Draw(TCanvas* ACanvas, const RECT& Rect) override;
  bool GetEmpty() const override;
  int GetHeight() const override { return FHeight; }
  int GetWidth() const override { return FWidth; }
  HPALETTE GetPalette() override;
  bool GetTransparent() const override { return FTransparent; }
  void SetTransparent(bool Value) override { FTransparent = Value; }
  void SetHeight(int Value) override;
  void SetWidth(int Value) override;
  void ReadData(TStream* Stream) override;
  void WriteData(TStream* Stream) override;
  void LoadFromFile(const std::string& FileName) override;
  void SaveToFile(const std::string& FileName) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromClipboardFormat(uint16_t Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(uint16_t& Format, HANDLE& Data, HPALETTE& Palette) override;

  // New virtual slots
  virtual void ClearColorCache();
  virtual void SetUseColorCache(bool Value);
  virtual void SetPaletteCount(int Count);
  virtual void ConvertToPalette(TPaletteIdent Ident);
  virtual void SetPaletteEntry(int Index, TRGB Color);
  virtual void SetRGBWeighting(bool Value);
  virtual uint32_t NearestPaletteIndex(TRGB Color);
  virtual void SaveToFileStream(TStream* Stream, const std::string& Extension);

  // Size and pixels. SetSize rebuilds the DIB section and clears it to the background.
  void SetSize(int Width, int Height, TPGBitCount Code);
  // Takes the pixel memory of Old, a 24-bit image, which is left empty: the next SetSize to Old's
  // size and bit count uses it (cleared) instead of a new section, since the system's fresh memory
  // costs a fault per page at its first touch. Memory no SetSize took goes when another size is
  // set or when the next load ends.
  void ReusePixelsOf(TPixelGraphic& Old);
  void SetBitCount(TPGBitCount Code);
  TPGBitCount GetBitCount() const { return FBitCountNum; }
  int GetBitsPerPixel() const;
  int GetMaxPaletteCount() const;
  int GetBytesPerLine() const { return FBytesPerLine; }
  int GetImageSize() const { return FImageSize; }
  uint8_t* GetScanLines();    // first byte of the pixel data (bottom row), nullptr when empty
  uint8_t* GetScanLine(int Y);  // row Y counted from the top; nullptr without pixels or outside
  const BITMAPINFO* GetBitmapInfo() const;  // header and colour table, nullptr when empty
  HBITMAP GetBitmapHandle() const { return FBitmap; }
  uint32_t GetPixel(int X, int Y);
  void SetPixel(int X, int Y, uint32_t Value);
  TRGB GetPixelColor(int X, int Y);
  void SetPixelColor(int X, int Y, TRGB Color);
  void Clear();

  // Palette
  int GetPaletteCount() const { return int(FPaletteEntries.size()); }
  TPaletteIdent GetPaletteIdent() const { return FPaletteIdent; }
  TRGB GetPaletteEntry(int Index) const;
  const TRGB* GetPaletteEntries() const { return FPaletteEntries.data(); }
  void AssignPalette(TPixelGraphic* Source);
  void ClassifyPalette();
  bool GetIsGray() const { return FIsGray; }
  // Entries a DIB of this image carries: the palette, or every colour slot when a palette image
  // has none (a table-less palette DIB would be unreadable).
  int GetDIBColorTableCount() const;
  int64_t DIBStreamSize() const;

  TRGB GetBackGroundColor() const;
  void SetBackGroundColor(TRGB Color);

  // Updates and canvas
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  TPGCanvas* GetCanvas();
  void ReleaseCanvasHandle();
  // Waits for GDI drawing into the section before the CPU touches the pixels.
  void FlushGdi();

  // Loading and saving
  void LoadFromFileIndex(const std::string& FileName, int Index);
  void LoadFromStreamIndex(TStream* Stream, const std::string& Hint, int Index);
  void AssignFromBitmap(TBitmap* Bitmap);
  void AssignToBitmap(TBitmap* Bitmap);
  // Packed DIB (BITMAPINFOHEADER or OS/2 core header, colour table, rows); defined with the BMP codec.
  void LoadDIB(TStream* Stream, bool CoreHeader);
  void WriteDIB(TStream* Stream);

  // Drawing
  void DrawToDC(HDC DC, const RECT& Rect, bool BackgroundPalette, DWORD RasterOp);

  // Conversions (StretchFrom and CopyRectFrom are defined with the quantiser)
  void CopyFrom(TPixelGraphic* Source);
  void StretchFrom(int DestX, int DestY, TPixelGraphic* Source, int SrcX, int SrcY, int SrcWidth,
                   int SrcHeight, int DestWidth, int DestHeight);
  void CopyRectFrom(int DestX, int DestY, TPixelGraphic* Source, int SrcX, int SrcY, int Width,
                    int Height);
  void Rotate(bool ResizeToFit, TPixelGraphic* Source, double Angle);
  void MirrorHorizontal();
  void MirrorVertical();
  void ApplyFilter(TPGFilter* Filter, TPixelGraphic* Source);

  // Error diffusion toward this image's palette, shared by the resampling, rotation and filter
  // loops. DitherBegin does nothing and answers false unless Dither is on and the image has a
  // palette. Call DitherRow before each row and visit the pixels of even rows left to right, odd
  // rows right to left. TPGDitherScope pairs Begin and End.
  bool DitherBegin();
  void DitherRow(int Y);
  void DitherPixel(int X, int Y, TRGB Color);
  void DitherEnd();
  // Writes a colour: dithered when Dithering, by nearest index for palette images, else as bytes.
  void WriteColor(int X, int Y, TRGB Color, bool Dithering);

  // Progress events; Progress answers true when the handler asked to abort.
  void ProgressStart(TObject* Sender = nullptr);
  bool Progress(int Step, int Max, TObject* Sender = nullptr);
  void ProgressEnd(TObject* Sender = nullptr);

  // Plain properties
  bool GetDither() const { return FDither; }
  void SetDither(bool Value) { FDither = Value; }
  uint8_t GetDitherErrorLimit() const { return FDitherErrorLimit; }
  void SetDitherErrorLimit(uint8_t Value) { FDitherErrorLimit = Value; }
  bool GetDitherErrorLimitAuto() const { return FDitherErrorLimitAuto; }
  void SetDitherErrorLimitAuto(bool Value) { FDitherErrorLimitAuto = Value; }
  bool GetDitherErrorLimitSoft() const { return FDitherErrorLimitSoft; }
  void SetDitherErrorLimitSoft(bool Value) { FDitherErrorLimitSoft = Value; }
  bool GetUseColorCache() const { return FUseColorCache; }
  bool GetFastDecode() const { return FFastDecode; }
  void SetFastDecode(bool Value) { FFastDecode = Value; }
  double GetGamma() const { return FGamma; }
  void SetGamma(double Value) { FGamma = Value; }
  bool GetRGBWeighting() const { return FRGBWeighting; }
  bool GetInterpolate() const { return FInterpolate; }
  void SetInterpolate(bool Value) { FInterpolate = Value; }
  TStretchMode GetStretchMode() const { return FStretchMode; }
  void SetStretchMode(TStretchMode Value) { FStretchMode = Value; }
  TPGWarningAction GetReadWarningAction() const { return FReadWarningAction; }
  void SetReadWarningAction(TPGWarningAction Value) { FReadWarningAction = Value; }
  TPGWarningAction GetSaveColorResWarningAction() const { return FSaveColorResWarningAction; }
  void SetSaveColorResWarningAction(TPGWarningAction Value) { FSaveColorResWarningAction = Value; }
  bool GetRangeCheck() const { return FRangeCheck; }
  void SetRangeCheck(bool Value) { FRangeCheck = Value; }

  TPGProgressEvent OnProgress;
  TNotifyEvent OnProgressStart;
  TNotifyEvent OnProgressEnd;
  void SetOnProgress(TPGProgressEvent Value) { OnProgress = std::move(Value); }
  void SetOnProgressStart(TNotifyEvent Value) { OnProgressStart = std::move(Value); }
  void SetOnProgressEnd(TNotifyEvent Value) { OnProgressEnd = std::move(Value); }
  const TPGProgressEvent& GetOnProgress() const { return OnProgress; }
  const TNotifyEvent& GetOnProgressStart() const { return OnProgressStart; }
  const TNotifyEvent& GetOnProgressEnd() const { return OnProgressEnd; }

private:
  friend class TPGCanvas;
  void FreeSection();
  void FreeSpare();
  bool BuildSection();
  void WriteColorTable();
  void FillColorTableSlot(int Slot);
  bool InRange(int X, int Y);
  void SetPaletteKind(TPaletteIdent Ident);
  uint32_t NearestIndexOf(TRGB Color);
  uint32_t NearestByIdent(TRGB Color);
  uint32_t NearestLinear(TRGB Color) const;
  uint32_t NearestCached(TRGB Color);
  void SeedColorCache();
  void BuildDitherLimits();
  void ApplyGammaCorrection();
  void CopyWhole(TPixelGraphic* Source);
  void MirrorRows(bool Horizontal);
  void RotateExact(TPixelGraphic* Source, int Quarter);
  void TransformFrom(TPixelGraphic* Source, double Angle);
  void FilterPixels(TPGFilter* Filter, TPixelGraphic* Source);

  uint32_t FBackGroundColor = 0;
  TPGBitCount FBitCountNum = bc24Bit;
  uint8_t* FBits = nullptr;
  std::vector<uint8_t> FBitmapInfo;
  std::unique_ptr<TPGCanvas> FCanvas;
  bool FDither = true;
  uint8_t FDitherErrorLimit = 32;
  bool FDitherErrorLimitAuto = true;
  std::vector<int> FDitherLimits;  // 511 entries, error -255..255
  bool FDitherErrorLimitSoft = true;
  std::vector<int> FErrorRowCur, FErrorRowNext;
  bool FDitherLeftToRight = true;
  bool FUseColorCache = true;
  bool FFastDecode = false;
  int FHeight = 0;
  bool FIsGray = false;
  double FGamma;
  int FImageSize = 0;
  int FBytesPerLine = 0;
  HPALETTE FPaletteHandle = nullptr;
  std::unique_ptr<uint8_t[]> FColorCache;     // 65,536 cells of r5 g6 b5
  bool FColorCacheStale = true;
  TRGB FLastColor = 0;
  bool FLastStale = true;
  std::unique_ptr<uint8_t[]> FCacheFillMap;   // one bit per cell
  uint32_t FLastIndex = 0;
  bool FPaletteHandleStale = false;
  std::vector<TRGB> FPaletteEntries;
  TPaletteIdent FPaletteIdent = pTrueColor;
  bool FRGBWeighting = true;
  bool FInterpolate = true;
  TStretchMode FStretchMode = smPrecise;
  bool FTransparent = false;
  int FUpdateCount = 0;
  TPGWarningAction FReadWarningAction;
  bool FRangeCheck = false;
  TPGWarningAction FSaveColorResWarningAction;
  bool FGdiPending = false;
  int FWidth = 0;
  HBITMAP FBitmap = nullptr;
  struct TSpare {
    HBITMAP Bitmap = nullptr;
    uint8_t* Bits = nullptr;
    int Width = 0, Height = 0;
  } FSpare;  // what ReusePixelsOf took, until used or freed
};

// Pairs DitherBegin and DitherEnd, also when a loop raises.
class TPGDitherScope {
public:
  explicit TPGDitherScope(TPixelGraphic* Image) : FImage(Image), FActive(Image->DitherBegin()) {}
  ~TPGDitherScope() {
    if (FActive) FImage->DitherEnd();
  }
  TPGDitherScope(const TPGDitherScope&) = delete;
  TPGDitherScope& operator=(const TPGDitherScope&) = delete;
  bool Active() const { return FActive; }

private:
  TPixelGraphic* FImage;
  bool FActive;
};

// Gives Target a palette of at most Count entries chosen for Source's pixels (median cut for 24-bit
// sources, octree for palette sources); with ReserveSystemColors the last 16 are the system colours.
// Defined with the quantiser.
void QuantizeColors(TPixelGraphic* Target, TPixelGraphic* Source, int Count, bool ReserveSystemColors);

// The view control and the controls that stand on it are part of the library as well.
#include "imaging/PGImage.h"
// So are the point filters and their preview threads.
#include "imaging/PGFilters.h"
// So are the dialogs that set the filters up with a live preview.
#include "imaging/PGFilterDialogs.h"
