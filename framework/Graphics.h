// The framework's graphics base: colours, fonts, pens and brushes, the canvas over a device
// context, the abstract graphic, the DIB-section bitmap and the picture with its registry of
// graphic classes by file extension and clipboard format.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/Classes.h"
#include "framework/SysUtils.h"

// ---- colours ------------------------------------------------------------------------------------

// 0x00BBGGRR, or a system colour 0x80000000 | COLOR_x, or one of the special values below.
using TColor = int32_t;

constexpr TColor SysColor(int Index) { return TColor(0x80000000u | unsigned(Index)); }

constexpr TColor clScrollBar = SysColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = SysColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SysColor(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SysColor(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SysColor(COLOR_MENU);
constexpr TColor clWindow = SysColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = SysColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SysColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SysColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SysColor(COLOR_CAPTIONTEXT);
constexpr TColor clActiveBorder = SysColor(COLOR_ACTIVEBORDER);
constexpr TColor clInactiveBorder = SysColor(COLOR_INACTIVEBORDER);
constexpr TColor clAppWorkSpace = SysColor(COLOR_APPWORKSPACE);
constexpr TColor clHighlight = SysColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SysColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SysColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SysColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SysColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SysColor(COLOR_BTNTEXT);
constexpr TColor clInactiveCaptionText = SysColor(COLOR_INACTIVECAPTIONTEXT);
constexpr TColor clBtnHighlight = SysColor(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SysColor(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SysColor(COLOR_3DLIGHT);
constexpr TColor clInfoText = SysColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SysColor(COLOR_INFOBK);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The RGB value of a colour; system colours are looked up now.
COLORREF ColorToRGB(TColor Color);

// ---- fonts, pens, brushes -----------------------------------------------------------------------

class TBitmap;
class TCanvas;

// Base of TFont, TPen and TBrush: a description whose GDI handle is made when first asked for
// and dropped whenever the description changes.
class TGraphicsObject : public TPersistent {
public:
  ~TGraphicsObject() override;
  bool HandleAllocated() const { return handle_ != nullptr; }
  // Fired after every change; the canvas that owns the object deselects the old handle here,
  // before the object deletes it.
  TNotifyEvent OnChange;

protected:
  // Tells OnChange; with HandleStale the old handle is dropped (and deleted after the event).
  void Changed(bool HandleStale = true);
  HGDIOBJ GetGdiHandle();
  virtual HGDIOBJ CreateGdiHandle() = 0;

private:
  HGDIOBJ handle_ = nullptr;
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };

class TFont : public TGraphicsObject {
public:
  TFont();
  void Assign(TPersistent* Source) override;
  HFONT GetHandle() { return static_cast<HFONT>(GetGdiHandle()); }
  // Takes over the attributes of a logical font; the handle itself stays the caller's.
  void SetHandle(HFONT Value);

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& Value);
  // Size in points; Height in pixels (negative: character height without internal leading).
  int GetSize() const;
  void SetSize(int Value);
  int GetHeight() const { return height_; }
  void SetHeight(int Value);
  TColor GetColor() const { return color_; }
  void SetColor(TColor Value);
  TFontStyles GetStyle() const { return style_; }
  void SetStyle(TFontStyles Value);
  TFontPitch GetPitch() const { return pitch_; }
  void SetPitch(TFontPitch Value);
  uint8_t GetCharset() const { return charset_; }
  void SetCharset(uint8_t Value);
  int GetPixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int Value) { pixelsPerInch_ = Value > 0 ? Value : 96; }

protected:
  HGDIOBJ CreateGdiHandle() override;

private:
  std::string name_ = "MS Sans Serif";
  int height_ = 0;
  TColor color_ = clWindowText;
  TFontStyles style_;
  TFontPitch pitch_ = fpDefault;
  uint8_t charset_ = DEFAULT_CHARSET;
  int pixelsPerInch_ = 96;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// Raster operation of the pen (mapped to the R2_ codes when the pen is selected).
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
  pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

class TPen : public TGraphicsObject {
public:
  void Assign(TPersistent* Source) override;
  HPEN GetHandle() { return static_cast<HPEN>(GetGdiHandle()); }
  TColor GetColor() const { return color_; }
  void SetColor(TColor Value);
  int GetWidth() const { return width_; }
  void SetWidth(int Value);
  TPenStyle GetStyle() const { return style_; }
  void SetStyle(TPenStyle Value);
  TPenMode GetMode() const { return mode_; }
  void SetMode(TPenMode Value);

protected:
  HGDIOBJ CreateGdiHandle() override;

private:
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
};

enum TBrushStyle {
  bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};

class TBrush : public TGraphicsObject {
public:
  void Assign(TPersistent* Source) override;
  HBRUSH GetHandle() { return static_cast<HBRUSH>(GetGdiHandle()); }
  TColor GetColor() const { return color_; }
  void SetColor(TColor Value);
  TBrushStyle GetStyle() const { return style_; }
  void SetStyle(TBrushStyle Value);
  // A pattern bitmap (not owned; the caller keeps it alive while the brush uses it).
  TBitmap* GetBitmap() const { return bitmap_; }
  void SetBitmap(TBitmap* Value);

protected:
  HGDIOBJ CreateGdiHandle() override;

private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  TBitmap* bitmap_ = nullptr;
};

// ---- canvas -------------------------------------------------------------------------------------

class TGraphic;

// Raster operations for CopyMode (the Windows ROP codes).
constexpr DWORD cmBlackness = BLACKNESS;
constexpr DWORD cmDstInvert = DSTINVERT;
constexpr DWORD cmMergeCopy = MERGECOPY;
constexpr DWORD cmMergePaint = MERGEPAINT;
constexpr DWORD cmNotSrcCopy = NOTSRCCOPY;
constexpr DWORD cmNotSrcErase = NOTSRCERASE;
constexpr DWORD cmPatCopy = PATCOPY;
constexpr DWORD cmPatInvert = PATINVERT;
constexpr DWORD cmPatPaint = PATPAINT;
constexpr DWORD cmSrcAnd = SRCAND;
constexpr DWORD cmSrcCopy = SRCCOPY;
constexpr DWORD cmSrcErase = SRCERASE;
constexpr DWORD cmSrcInvert = SRCINVERT;
constexpr DWORD cmSrcPaint = SRCPAINT;
constexpr DWORD cmWhiteness = WHITENESS;

// Drawing surface over a device context. A descendant that makes its own context overrides
// CreateHandle and adopts it with SetHandle; SetHandle(nullptr) gives the context back with the
// canvas's pen, brush and font deselected. Lock/Unlock serialise threads that share a canvas.
class TCanvas : public TPersistent {
public:
  TCanvas();
  ~TCanvas() override;

  // The context with pen, brush and font selected (created through CreateHandle when missing);
  // EInvalidOperation "Canvas does not allow drawing" when there is none.
  HDC GetHandle();
  void SetHandle(HDC Value);
  bool HandleAllocated() const { return handle_ != nullptr; }

  void Lock();
  void Unlock();
  bool TryLock();
  int GetLockCount() const { return lockCount_; }

  TFont* GetFont() { return &font_; }
  void SetFont(TFont* Value) { font_.Assign(Value); }
  TPen* GetPen() { return &pen_; }
  void SetPen(TPen* Value) { pen_.Assign(Value); }
  TBrush* GetBrush() { return &brush_; }
  void SetBrush(TBrush* Value) { brush_.Assign(Value); }
  DWORD GetCopyMode() const { return copyMode_; }
  void SetCopyMode(DWORD Value) { copyMode_ = Value; }
  POINT GetPenPos();
  void SetPenPos(POINT Value) { MoveTo(Value.x, Value.y); }
  RECT GetClipRect();

  TColor GetPixels(int X, int Y);
  void SetPixels(int X, int Y, TColor Value);

  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void Polyline(std::span<const POINT> Points);
  void Polyline(std::initializer_list<POINT> Points) { Polyline(std::span(Points.begin(), Points.size())); }
  void Polygon(std::span<const POINT> Points);
  void Polygon(std::initializer_list<POINT> Points) { Polygon(std::span(Points.begin(), Points.size())); }
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const RECT& R) { Rectangle(R.left, R.top, R.right, R.bottom); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const RECT& R) { Ellipse(R.left, R.top, R.right, R.bottom); }
  void FillRect(const RECT& R);
  void FrameRect(const RECT& R);
  void DrawFocusRect(const RECT& R);

  void TextOut(int X, int Y, const std::string& Text);
  void TextRect(const RECT& R, int X, int Y, const std::string& Text);
  SIZE TextExtent(const std::string& Text);
  int TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
  int TextHeight(const std::string& Text) { return TextExtent(Text).cy; }

  void Draw(int X, int Y, TGraphic* Graphic);
  void StretchDraw(const RECT& R, TGraphic* Graphic);
  // Copies Source's area onto this canvas with CopyMode, stretching when the sizes differ.
  void CopyRect(const RECT& Dest, TCanvas* Canvas, const RECT& Source);
  // Copies part of Bitmap, with its pixels of colour Color replaced by this canvas's brush.
  void BrushCopy(const RECT& Dest, TBitmap* Bitmap, const RECT& Source, TColor Color);

  // Before and after every drawing operation.
  virtual void Changing();
  virtual void Changed();
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  virtual void CreateHandle() {}
  enum TCanvasStateItem { csHandleValid, csFontValid, csPenValid, csBrushValid };
  using TCanvasState = TSet<TCanvasStateItem>;
  void RequiredState(TCanvasState ReqState);

private:
  void ApplyFont();
  void ApplyPen();
  void ApplyBrush();
  void DeselectHandles();
  void FontChanged();
  void PenChanged();
  void BrushChanged();

  HDC handle_ = nullptr;
  TCanvasState state_;
  TFont font_;
  TPen pen_;
  TBrush brush_;
  DWORD copyMode_ = cmSrcCopy;
  POINT penPos_{0, 0};  // kept while the canvas has no context
  HGDIOBJ oldFont_ = nullptr;
  HGDIOBJ oldPen_ = nullptr;
  HGDIOBJ oldBrush_ = nullptr;
  std::recursive_mutex lock_;
  std::atomic<int> lockCount_{0};
};

// ---- graphics -----------------------------------------------------------------------------------

enum TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent =
    std::function<void(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                       const RECT& R, const std::string& Msg)>;

// Any picture that can draw itself and travel through streams, files and the clipboard.
class TGraphic : public TPersistent {
public:
  TGraphic() = default;

  // Marks the graphic modified and fires OnChange with the graphic as sender.
  virtual void Changed(TObject* Sender);
  virtual void Draw(TCanvas* ACanvas, const RECT& Rect) = 0;
  // Same class and the same stream contents (two empty graphics of one class are equal).
  virtual bool Equals(TGraphic* Graphic);
  virtual bool GetEmpty() const = 0;
  virtual int GetHeight() const = 0;
  virtual int GetWidth() const = 0;
  virtual HPALETTE GetPalette() { return nullptr; }
  virtual void SetPalette(HPALETTE Value) {}
  virtual bool GetTransparent() const { return transparent_; }
  virtual void SetTransparent(bool Value);
  virtual void SetHeight(int Value) = 0;
  virtual void SetWidth(int Value) = 0;
  // The graphic inside a stored description; the base uses the stream format.
  virtual void ReadData(TStream* Stream) { LoadFromStream(Stream); }
  virtual void WriteData(TStream* Stream) { SaveToStream(Stream); }
  virtual void LoadFromFile(const std::string& FileName);
  virtual void SaveToFile(const std::string& FileName);
  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;
  virtual void LoadFromClipboardFormat(uint16_t Format, HANDLE Data, HPALETTE Palette) = 0;
  virtual void SaveToClipboardFormat(uint16_t& Format, HANDLE& Data, HPALETTE& Palette) = 0;

  bool GetModified() const { return modified_; }
  void SetModified(bool Value);
  // Set by a graphic whose palette handle changed, so a control realises the new one.
  bool GetPaletteModified() const { return paletteModified_; }
  void SetPaletteModified(bool Value) { paletteModified_ = Value; }

  // Reports a long operation through OnProgress.
  void Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                const RECT& R, const std::string& Msg);

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

private:
  bool transparent_ = false;
  bool modified_ = false;
  bool paletteModified_ = false;
};

// ---- bitmap -------------------------------------------------------------------------------------

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmapCanvas;
struct TDibSection;

// A DIB section of 1, 4, 8, 24 or 32 bits per pixel with its colour table, drawn through its
// canvas or ScanLine, stored as a plain BMP file (40-byte header) and as CF_DIB on the clipboard.
class TBitmap : public TGraphic {
public:
  TBitmap();
  ~TBitmap() override;

  // From another TBitmap: a copy of size, format, palette and pixels; nullptr: empty.
  void Assign(TPersistent* Source) override;
  void Draw(TCanvas* ACanvas, const RECT& Rect) override;
  bool GetEmpty() const override { return handle_ == nullptr; }
  int GetHeight() const override { return height_; }
  int GetWidth() const override { return width_; }
  // The bitmap's own palette handle (do not delete it); none for a bitmap without colours.
  HPALETTE GetPalette() override;
  // Takes the entries of Value as the colour table; the handle stays the caller's.
  void SetPalette(HPALETTE Value) override;
  // Resizing keeps the pixel format, the palette and the pixels of the common area.
  void SetHeight(int Value) override { SetSize(width_, Value); }
  void SetWidth(int Value) override { SetSize(Value, height_); }
  void SetSize(int Width, int Height);
  // Stored description: a 32-bit byte count, then the BMP file.
  void ReadData(TStream* Stream) override;
  void WriteData(TStream* Stream) override;
  // BMP file: BI_RGB with 1, 4, 8, 24 or 32 bits. Bad input raises EInvalidGraphic.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  // CF_DIB (a packed DIB) or CF_BITMAP with its palette.
  void LoadFromClipboardFormat(uint16_t Format, HANDLE Data, HPALETTE Palette) override;
  // Always CF_DIB in a new global block; Palette none (the DIB carries its colour table).
  void SaveToClipboardFormat(uint16_t& Format, HANDLE& Data, HPALETTE& Palette) override;

  TCanvas* GetCanvas();
  // The DIB section; the canvas lets go of it first so the caller may select it elsewhere.
  HBITMAP GetHandle();
  // Hands the DIB section to the caller, who deletes it; the bitmap becomes empty.
  HBITMAP ReleaseHandle();
  bool HandleAllocated() const { return handle_ != nullptr; }

  // pfDevice asks for the screen's depth (24 or 32 bits beyond 8); an existing bitmap answers
  // its real format. Changing it converts the pixels (to the nearest palette entry when shrinking).
  TPixelFormat GetPixelFormat() const;
  void SetPixelFormat(TPixelFormat Value);
  // Row Row counted from the top; EInvalidGraphicOperation "Scan line index out of range".
  void* ScanLine(int Row);
  // Bytes from one row to the next in memory (rows are stored bottom-up).
  int GetBytesPerLine() const { return stride_; }
  bool GetMonochrome() const;
  void SetMonochrome(bool Value);
  // tmAuto: the colour of the bottom-left pixel; tmFixed: the colour set.
  TColor GetTransparentColor();
  void SetTransparentColor(TColor Value);
  TTransparentMode GetTransparentMode() const { return transparentMode_; }
  void SetTransparentMode(TTransparentMode Value);

  // Colour table in use (BMP palette order, rgbReserved 0); empty beyond 8 bits unless a
  // palette was set.
  const std::vector<RGBQUAD>& GetColors() const { return colors_; }

private:
  friend class TBitmapCanvas;
  void Adopt(TDibSection&& Dib);
  void FreeImage();
  void FreeContext();
  void ReadDib(TStream* Stream, int64_t Available, int64_t BitsOffset);
  void LoadFromPackedDib(HANDLE Data);
  void LoadFromDdb(HBITMAP Bitmap, HPALETTE Palette);
  std::vector<uint8_t> DibInfo() const;
  int64_t ImageBytes() const { return int64_t(stride_) * height_; }
  void DrawTransparent(HDC DC, const RECT& Rect);
  void ConvertTo(int Bits, std::vector<RGBQUAD> Colors);
  void WriteColorTable();
  void DropPalette();
  COLORREF PixelColor(int X, int Y) const;

  HBITMAP handle_ = nullptr;
  uint8_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int bitCount_ = 0;  // 0: not decided yet (pfDevice)
  int stride_ = 0;
  std::vector<RGBQUAD> colors_;
  HPALETTE palette_ = nullptr;
  std::unique_ptr<TBitmapCanvas> canvas_;
  TColor transparentColor_ = clDefault;
  TTransparentMode transparentMode_ = tmAuto;
};

// ---- picture ------------------------------------------------------------------------------------

// Makes a new graphic of one class; the caller owns it.
using TGraphicFactory = std::function<TGraphic*()>;

// Holds one graphic of any registered class. The registry maps file extensions and clipboard
// formats to graphic classes; TBitmap is registered for "bmp", CF_BITMAP and CF_DIB.
class TPicture : public TPersistent {
public:
  TPicture() = default;
  ~TPicture() override;

  // From a TPicture or a TGraphic: a copy of its graphic; nullptr: empty. The copy is made by
  // the registered class of the same type (a TBitmap when the class is not registered).
  void Assign(TPersistent* Source) override;
  TGraphic* GetGraphic() const { return graphic_.get(); }
  void SetGraphic(TGraphic* Value);
  // The graphic as a bitmap; a graphic of another class is replaced by an empty bitmap.
  TBitmap* GetBitmap();
  int GetWidth() const { return graphic_ ? graphic_->GetWidth() : 0; }
  int GetHeight() const { return graphic_ ? graphic_->GetHeight() : 0; }

  // The class comes from the file's extension: EInvalidGraphic "Unknown picture file
  // extension (.ext)" when none is registered.
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  // EInvalidGraphic "Unsupported clipboard format" when no class takes Format.
  void LoadFromClipboardFormat(uint16_t Format, HANDLE Data, HPALETTE Palette);
  void SaveToClipboardFormat(uint16_t& Format, HANDLE& Data, HPALETTE& Palette);

  static bool SupportsClipboardFormat(uint16_t Format);
  // Extension without the dot, any case. A later registration of an extension wins.
  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 TGraphicFactory Factory);
  template <class G>
  static void RegisterFileFormat(const std::string& Extension, const std::string& Description) {
    RegisterFileFormat(Extension, Description, [] { return static_cast<TGraphic*>(new G); });
  }
  static void RegisterClipboardFormat(uint16_t Format, TGraphicFactory Factory);
  template <class G>
  static void RegisterClipboardFormat(uint16_t Format) {
    RegisterClipboardFormat(Format, [] { return static_cast<TGraphic*>(new G); });
  }
  // Removes every extension and clipboard format whose factory makes this class.
  static void UnregisterGraphicClass(const std::type_info& GraphicClass);
  template <class G>
  static void UnregisterGraphicClass() {
    UnregisterGraphicClass(typeid(G));
  }
  // The factory registered for an extension (without the dot) or a clipboard format; empty
  // when none.
  static TGraphicFactory FindFileFormat(const std::string& Extension);
  static TGraphicFactory FindClipboardFormat(uint16_t Format);
  // The class registered for a clipboard format, nullptr when none.
  static const std::type_info* ClipboardFormatClass(uint16_t Format);
  // The description registered for an extension, empty when none.
  static std::string FileFormatDescription(const std::string& Extension);

  virtual void Changed(TObject* Sender);
  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

protected:
  void AssignTo(TPersistent* Dest) override;

private:
  void Adopt(std::unique_ptr<TGraphic> NewGraphic);
  std::unique_ptr<TGraphic> graphic_;
};
