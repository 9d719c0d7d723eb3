// The point filters of the imaging library (negative, grayscale, brightness/contrast/gamma) and
// the two worker threads that build the filter dialogs' previews.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>

#include "framework/Classes.h"
#include "imaging/PGraphic.h"

// ---- Messages the preview threads post to their window --------------------------------------

// WM_USER with one of the two WParam values below.
constexpr UINT PGM_FILTERPREVIEW = WM_USER;
// The source preview image is converted; LParam 0.
constexpr WPARAM PGPreviewSourceReady = 1;
// LParam is a new TPixelGraphic* holding the filtered preview; the receiver owns it from then on.
constexpr WPARAM PGPreviewFiltered = 2;

// ---- Colour space conversion (channels 0..1; Cb and Cr signed, without offset) ----------------

void RGBToYCbCr(double R, double G, double B, double& Y, double& Cb, double& Cr);
void YCbCrToRGB(double Y, double Cb, double Cr, double& R, double& G, double& B);

// ---- Filters ----------------------------------------------------------------------------------

// (R, G, B) becomes (255 - R, 255 - G, 255 - B).
class TNegativeFilter : public TPGFilter {
public:
  TRGB FilterPixel(int X, int Y) override;
  bool CanFilterPalette() override { return true; }
  TRGB FilterColor(TRGB Color) override;
  bool FilterRow(int Y, const uint8_t* Src, uint8_t* Dest, int Count) override;
};

// Every colour becomes the gray GrayValue(Color, RGBWeighting) div 3.
class TGrayScaleFilter : public TPGFilter {
public:
  TRGB FilterPixel(int X, int Y) override;
  bool CanFilterPalette() override { return true; }
  TRGB FilterColor(TRGB Color) override;
  bool FilterRow(int Y, const uint8_t* Src, uint8_t* Dest, int Count) override;

  bool GetRGBWeighting() const { return FRGBWeighting; }
  void SetRGBWeighting(bool Value) { FRGBWeighting = Value; }

private:
  bool FRGBWeighting = true;
};

// Brightness (percent of the full scale), contrast about the middle value and gamma, through one
// 256-entry table built by BeginFilter; with UseY only the luminance goes through the table.
class TBCGFilter : public TPGFilter {
public:
  TBCGFilter();
  ~TBCGFilter() override;
  void BeginFilter(TPixelGraphic* Source) override;
  TRGB FilterPixel(int X, int Y) override;
  bool CanFilterPalette() override { return true; }
  TRGB FilterColor(TRGB Color) override { return MapColor(Color); }
  bool FilterRow(int Y, const uint8_t* Src, uint8_t* Dest, int Count) override;

  // The colour through the table built by the last BeginFilter.
  TRGB MapColor(TRGB Color) const;
  uint8_t GetTableEntry(int Index) const { return FTable[size_t(Index)]; }

  bool GetUseY() const { return FUseY; }
  void SetUseY(bool Value) { FUseY = Value; }
  int32_t GetBrightness() const { return FBrightness; }
  void SetBrightness(int32_t Value) { FBrightness = Value; }
  double GetContrast() const { return FContrast; }
  void SetContrast(double Value) { FContrast = Value; }
  double GetGamma() const { return FGamma; }
  void SetGamma(double Value) { FGamma = Value; }

  // Fixed-point tables of the row form of UseY, built with the table.
  struct TLumaTables;

private:
  void BuildTable();
  TRGB MapLuma(int R, int G, int B) const;
  void LumaRow(const uint8_t* Src, uint8_t* Dest, int Count) const;

  std::array<uint8_t, 256> FTable{};
  bool FUseY = false;
  int32_t FBrightness = 1;
  double FContrast = 1.0;
  double FGamma = 1.0;
  std::unique_ptr<TLumaTables> FLuma;  // built with the table, for the row form of UseY
};

// ---- Preview threads ------------------------------------------------------------------------

// Converts Source into Preview (whose size, bit count, palette and stretch mode the dialog has
// set), then posts PGM_FILTERPREVIEW / PGPreviewSourceReady to Window. Terminate stops the conversion
// early and nothing is posted. With Skip the thread does nothing.
class TCreateSrcPGThread final : public TThread {
public:
  TCreateSrcPGThread(bool CreateSuspended, bool Skip, HWND Window, TPixelGraphic* Source,
                     TPixelGraphic* Preview);

protected:
  void Execute() override;

private:
  bool FSkip;
  HWND FWindow;
  TPixelGraphic* FSource;   // not owned
  TPixelGraphic* FPreview;  // not owned: the dialog's
};

// Applies Filter (owned by the thread, freed when the run ends) to Source into a new image and
// posts it to Window as PGM_FILTERPREVIEW / PGPreviewFiltered. Terminate stops the run early; the
// image is then freed and nothing is posted. With Skip the thread does nothing.
class TCreateDestPGThread final : public TThread {
public:
  TCreateDestPGThread(bool CreateSuspended, bool Skip, HWND Window, TPixelGraphic* Source,
                      std::unique_ptr<TPGFilter> Filter);

protected:
  void Execute() override;

private:
  bool FSkip;
  HWND FWindow;
  TPixelGraphic* FSource;  // not owned: the dialog's reduced source
  std::unique_ptr<TPGFilter> FFilter;
};

// Frees the filtered previews still waiting in this thread's queue for Window: a window that goes
// away calls it after stopping its preview thread, so no image is lost with the message.
void PGDiscardPostedPreviews(HWND Window);
