// Printing an image on the chosen printer with the chosen paper and orientation (the system's
// default printer with its own settings until the set-up dialog picks others).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/SysUtils.h"

class TPixelGraphic;

// No printer, or the printer refused the job.
class EPrinter : public Exception {
public:
  using Exception::Exception;
};

// Where an image of Width x Height pixels goes on a page of PageWidth x PageHeight dots: three
// dots per pixel from the page corner when that fits, else the largest size that fits with the
// image's aspect ratio.
RECT PrintRect(int Width, int Height, int PageWidth, int PageHeight);
// Draws Image onto the printer's device context at (X, Y) by the rule of PrintRect.
void PrintBitmap(HDC DC, TPixelGraphic* Image, int X, int Y);
// The printer jobs go to and its settings (paper, orientation, ...) as a DEVMODE with the driver's
// own part after it. An empty name is the system's default printer; empty settings are the
// printer's own. Kept for the rest of the session.
struct TPrinterSettings {
  std::string Printer;
  std::vector<uint8_t> DevMode;
};
TPrinterSettings GetPrinterSettings();
// EPrinter when DevMode is not a whole DEVMODE.
void SetPrinterSettings(TPrinterSettings Settings);

// Prints Image as a one-page job named Title on the chosen printer with its chosen settings.
// EPrinter with a clear text when no printer is installed or the job cannot start.
void PrintImage(TPixelGraphic* Image, const std::string& Title);
// The same on the named printer (with the chosen settings when it is the chosen printer).
void PrintImage(TPixelGraphic* Image, const std::string& Title, const std::string& Printer);
// The system's printer set-up dialog, opened on the current choice; the printer and settings
// chosen there are used from then on.
void PrinterSetupDialog();
// The printer jobs go to ("" when none is installed).
std::string CurrentPrinterName();
