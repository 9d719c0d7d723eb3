// Printing an image on the chosen printer (the system's default until the set-up dialog picks
// another).
#pragma once
#include <windows.h>

#include <string>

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
// Prints Image as a one-page job named Title. EPrinter with a clear text when no printer is
// installed or the job cannot start.
void PrintImage(TPixelGraphic* Image, const std::string& Title);
// The same on the named printer.
void PrintImage(TPixelGraphic* Image, const std::string& Title, const std::string& Printer);
// The system's printer set-up dialog; the printer chosen there is used from then on.
void PrinterSetupDialog();
// The printer jobs go to ("" when none is installed).
std::string CurrentPrinterName();
