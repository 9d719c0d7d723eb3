// Drawing and storing routines of the component library: arrows, bitmaps under mode flags,
// BMP file images, colour lists and gradients, 3D and rotated captions, the text form of a
// font, LZRW-compressed stream blocks, typed stream records of component data, centring of forms
// and the explode effects.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/plcgraph.h"
#include "framework/Classes.h"
#include "framework/Controls.h"
#include "framework/Graphics.h"

class TPLCWave;

// Bitmap mode flags.
constexpr uint16_t bmClip = 0x0001;
constexpr uint16_t bmCenter = 0x0008;
constexpr uint16_t bmStretch = 0x0010;
constexpr uint16_t bmAspectHeight = 0x0200;
constexpr uint16_t bmAspectWidth = 0x0400;
constexpr uint16_t bmFit = 0x0600;
constexpr uint16_t bmTile = 0x0020;
constexpr uint16_t bmTransparent = 0x0040;
constexpr uint16_t bmTransparentOwn = 0x0080;
constexpr uint16_t bmMask = 0x0100;
constexpr uint16_t bmPalette = 0x1000;
// Gradient flags beside bmClip and bmPalette.
constexpr uint16_t gfOffScreen = 0x0004;

// Flags of PLCDraw3DText.
constexpr uint16_t tfEnabled = 0x02;
constexpr uint16_t tfAuto3D = 0x04;
constexpr uint16_t tfClip = 0x08;

// Input bytes per compressed block, and the room a block's coder needs.
constexpr int32_t PLCStreamBlockSize = 32782;

using TPLCColorList = std::vector<COLORREF>;

// ---- drawing ----

void PLCDrawArrow(TCanvas* Canvas, int X, int Y, bool Enabled, bool Down, TColor Color, int Size);
void PLCFillBitmap(TBitmap* Bitmap, const RECT& Rect, TColor Color);
void PLCIconToBitmap(TBitmap* Bitmap, HICON Icon, int Width, int Height, TColor Color);
// Whether flag bmPalette realises a palette on this display (the application's rule).
bool PLCUsePalette(uint16_t Flags);
void PLCPaintBitmap(TCanvas* Canvas, const RECT& Dest, TBitmap* Bitmap, TColor Color, uint16_t Flags);
void PLCPaintBitmapClipped(TCanvas* Canvas, const RECT& Dest, TBitmap* Bitmap, TColor Color,
                           uint32_t Offset, uint16_t Flags);
void PLCDrawBitmapClipped(TCanvas* Canvas, const RECT& Dest, TCanvas* Source, TBitmap* Bitmap,
                          TColor Color, uint32_t Offset, uint16_t Flags, const RECT& SourceRect);
// The core: Source's SourceRect (with bmMask, Bitmap is the monochrome mask; with
// bmTransparentOwn, Bitmap is the source) placed into Dest as Flags say. An empty source or
// destination draws nothing.
void PLCDrawBitmap(TCanvas* Canvas, const RECT& Dest, TCanvas* Source, TBitmap* Bitmap,
                   TColor Color, uint16_t Flags, const RECT& SourceRect);

// Count colours from one to the other; a count of 1 gives From itself.
void PLCMakeColorList(TColor From, TColor To, int Count, TPLCColorList* List);
HPALETTE PLCCreateColorListPalette(const TPLCColorList* List);
// Styles 0..7: strips left to right, strips top to bottom, rectangles and ellipses from the
// centre, and from the four corners.
void PLCGradientFill(TCanvas* Canvas, const RECT& Rect, uint8_t Style, uint32_t Offset,
                     uint16_t Flags, HPALETTE Palette, const TPLCColorList* Colors);
void PLCGradientFillColors(TCanvas* Canvas, const RECT& Rect, TColor From, uint32_t Offset,
                           uint16_t Flags, uint8_t Style, int Steps, TColor To);

void PLCDraw3DText(TCanvas* Canvas, const std::string& Text, TPLC3DCaption* Caption,
                   const RECT* ClipRect, uint16_t Flags, UINT Format, RECT Rect);
void PLCCalc3DTextRect(TCanvas* Canvas, const std::string& Text, TPLC3DCaption* Caption,
                       UINT Format, int Border, bool WordWrap, bool ShowAccel, TFont* Font,
                       RECT& Rect);
RECT PLCAlignRect(TPLCAlignment Alignment, const RECT& Outer, int Width, int Height);

// ---- bitmap data ----

int PLCBitsForColors(HBITMAP Handle, int Colors);
void PLCInitBitmapInfoHeader(HBITMAP Handle, BITMAPINFOHEADER& Header, int Colors);
void PLCGetDIBSizes(HBITMAP Handle, int& InfoSize, int& ImageSize, int Colors);
// A BMP file image of the bitmap at a colour count (0 device, 2, 16, 256); "Bitmap image is not
// valid" for a zero handle.
std::vector<uint8_t> PLCCreateBitmapFileImage(HBITMAP Handle, HPALETTE Palette, int Colors);
void PLCWriteBitmapFile(TStream* Stream, HBITMAP Handle, HPALETTE Palette, int Colors,
                        bool WithLength);
void PLCBitmapToMemoryStream(TMemoryStream* Stream, TBitmap* Bitmap, int Colors);

// ---- stream records ----

void PLCWriteInteger(TStream* Stream, int32_t Value);
int32_t PLCReadInteger(TStream* Stream);
void PLCWriteByte(TStream* Stream, uint8_t Value);
uint8_t PLCReadByte(TStream* Stream);
// A length byte and at most 255 characters.
void PLCWriteShortString(TStream* Stream, const std::string& Text);
std::string PLCReadShortString(TStream* Stream);
// Count bytes of Source as a compressed block stream at Dest's position.
void PLCWriteCompressed(TStream* Source, TStream* Dest, int64_t Count);
// A compressed block stream from Source, appended to Dest; corrupt data raises EReadError.
void PLCReadCompressed(TStream* Source, TMemoryStream* Dest);
void PLCSaveStrings(TStream* Stream, TStrings* List, bool Compressed);
void PLCLoadStrings(TStream* Stream, TStrings* List, bool Compressed);
// Colours -1 writes the bitmap's own stream, 0/2/16/256 a BMP image of that depth.
void PLCSaveBitmap(TStream* Stream, TBitmap* Bitmap, bool Compressed, int Colors);
void PLCLoadBitmap(TStream* Stream, TBitmap* Bitmap, bool Compressed);
void PLCSaveWave(TStream* Stream, TPLCWave* Wave, bool Compressed);
void PLCLoadWave(TStream* Stream, TPLCWave* Wave, bool Compressed);

// ---- fonts ----

void PLCSplitText(const std::string& Text, char Separator, std::vector<std::string>* List);
// Name, size, colour, bold, italic, underline, strikeout joined by ",".
std::string PLCFontToText(TFont* Font);
// Applies a text of PLCFontToText; any other text (field count, a flag that is not a number)
// leaves the font as it was and answers false.
bool PLCTextToFont(const std::string& Text, TFont* Font);

// ---- forms and effects ----

int PLCShowCenteredOn(TCustomForm* Parent, TCustomForm* Form, bool Modal);
void PLCCenterOnScreen(TControl* Control);
void PLCExplodeFromPoint(TWinControl* Control, int X, int Y, int Delay, int Steps);
void PLCExplodeExtFromPoint(TWinControl* Control, int X, int Y, bool Approach, int Delay,
                            int BoxHeight, int BoxWidth, int Steps);
void PLCExplode(TWinControl* Control);
void PLCExplodeExt(TWinControl* Control);

// ---- global hot key ----
// A system-wide hot key: registered with Windows for a hidden window of its own while Active,
// it fires OnKeyDown whenever the combination is pressed, even in another program.

#include "components/plcclass.h"
#include "framework/Menus.h"
#include "framework/FormsVisual.h"

class TPLCGlobalHotKey : public TPLCComponent {
public:
  explicit TPLCGlobalHotKey(TComponent* AOwner);
  ~TPLCGlobalHotKey() override;

  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  // Virtual-key code in the low byte with scShift, scCtrl and scAlt; 0 = none.
  TShortCut GetHotKey() const { return FHotKey; }
  void SetHotKey(TShortCut Value);
  // Whether Windows accepted the combination (another program may hold it).
  bool GetRegistered() const { return FRegistered; }
  ATOM GetHotKeyId() const { return FId; }
  HWND GetWindowHandle() const { return FWindow; }

  TKeyEvent OnKeyDown;

private:
  void WndProc(TMessage& Message);
  void RegisterKey();
  void UnregisterKey();

  ATOM FId = 0;
  HWND FWindow = nullptr;
  bool FActive = false;
  bool FRegistered = false;
  TShortCut FHotKey = 0;
};

// The MOD_ flags of RegisterHotKey for a short cut's shift bits.
UINT HotKeyModifiers(TShortCut ShortCut);
