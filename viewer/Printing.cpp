#include "viewer/Printing.h"

#include <commdlg.h>
#include <cderr.h>
#include <winspool.h>

#include <algorithm>

#include "framework/Forms.h"
#include "imaging/PGraphic.h"
#include "framework/FormsVisual.h"

namespace {

std::string gChosenPrinter;

}  // namespace

RECT PrintRect(int Width, int Height, int PageWidth, int PageHeight) {
  if (Width <= 0 || Height <= 0 || PageWidth <= 0 || PageHeight <= 0) return RECT{0, 0, 0, 0};
  int64_t w = int64_t(Width) * 3, h = int64_t(Height) * 3;
  if (w > PageWidth || h > PageHeight) {
    // Shrink to the page: the side that hits the edge first sets the scale.
    if (int64_t(Width) * PageHeight > int64_t(Height) * PageWidth) {
      w = PageWidth;
      h = std::max<int64_t>(1, int64_t(Height) * PageWidth / Width);
    } else {
      h = PageHeight;
      w = std::max<int64_t>(1, int64_t(Width) * PageHeight / Height);
    }
  }
  return RECT{0, 0, LONG(w), LONG(h)};
}

void PrintBitmap(HDC DC, TPixelGraphic* Image, int X, int Y) {
  RECT r = PrintRect(Image->GetWidth(), Image->GetHeight(), GetDeviceCaps(DC, HORZRES) - X,
                     GetDeviceCaps(DC, VERTRES) - Y);
  OffsetRect(&r, X, Y);
  Image->DrawToDC(DC, r, false, SRCCOPY);
}

std::string CurrentPrinterName() {
  if (!gChosenPrinter.empty()) return gChosenPrinter;
  char name[512] = {};
  DWORD size = sizeof name;
  if (!GetDefaultPrinterA(name, &size)) return std::string();
  return name;
}

void PrintImage(TPixelGraphic* Image, const std::string& Title) { PrintImage(Image, Title, CurrentPrinterName()); }

void PrintImage(TPixelGraphic* Image, const std::string& Title, const std::string& printer) {
  if (printer.empty()) throw EPrinter("No printer is installed. Add a printer, then print again.");
  HDC dc = CreateDCA("WINSPOOL", printer.c_str(), nullptr, nullptr);
  if (!dc) throw EPrinter("The printer \"" + printer + "\" cannot be opened.");
  struct TDCGuard {
    HDC DC;
    ~TDCGuard() { DeleteDC(DC); }
  } guard{dc};
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = Title.c_str();
  if (StartDocA(dc, &info) <= 0) throw EPrinter("The printer \"" + printer + "\" refused the job.");
  bool ok = StartPage(dc) > 0;
  if (ok) {
    try {
      PrintBitmap(dc, Image, 0, 0);
    } catch (...) {
      AbortDoc(dc);
      throw;
    }
    ok = EndPage(dc) > 0;
  }
  if (!ok) {
    AbortDoc(dc);
    throw EPrinter("Printing on \"" + printer + "\" failed.");
  }
  EndDoc(dc);
}

void PrinterSetupDialog() {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  TCustomForm* main = GetMainForm();
  pd.hwndOwner = main && main->HandleAllocated() ? main->GetHandle() : nullptr;
  pd.Flags = PD_PRINTSETUP;
  if (!PrintDlgA(&pd)) {
    if (CommDlgExtendedError() == PDERR_NODEFAULTPRN || CommDlgExtendedError() == PDERR_NODEVICES)
      throw EPrinter("No printer is installed. Add a printer, then print again.");
    return;
  }
  if (pd.hDevNames) {
    auto* names = static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames));
    if (names) gChosenPrinter = reinterpret_cast<const char*>(names) + names->wDeviceOffset;
    GlobalUnlock(pd.hDevNames);
    GlobalFree(pd.hDevNames);
  }
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
}
