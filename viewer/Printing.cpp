/*
 * Keeps one printer choice for the session and prints images as one-page jobs with it. The choice,
 * gChosen, is filled by PrinterSetupDialog or SetPrinterSettings and read by CurrentPrinterName
 * and PrintImage. On its way to the dialog it is packed into global memory blocks, and SettingsOf
 * unpacks what comes back. A print job opens a device context, starts document and page, draws
 * through PrintBitmap at the place PrintRect works out, and ends or aborts the job.
 */
#include "viewer/Printing.h"

#include <commdlg.h>
#include <cderr.h>
#include <winspool.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "framework/Forms.h"
#include "imaging/PGraphic.h"
#include "framework/FormsVisual.h"

namespace {

// Nothing locks this. Settings reach it only after DevModeSize has measured them, and PrintImage
// relies on that when it treats the bytes as a DEVMODE.
TPrinterSettings gChosen;

// Movable global memory as the print dialogs take and give it; freed unless handed on.
struct TGlobalMemory {
  // Owned by this object. Copying is disabled because two owners would free the same block twice.
  HGLOBAL Handle = nullptr;
  TGlobalMemory() = default;
  TGlobalMemory(const TGlobalMemory&) = delete;
  TGlobalMemory& operator=(const TGlobalMemory&) = delete;
  ~TGlobalMemory() {
    if (Handle) GlobalFree(Handle);
  }
  // For an empty object only: an older Handle would be overwritten and lost. When the allocation
  // fails Handle stays null, which the print dialog takes as no block given.
  void Fill(const void* Data, size_t Size) {
    Handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, Size);
    if (!Handle) return;
    if (void* p = GlobalLock(Handle)) {
      std::memcpy(p, Data, Size);
      GlobalUnlock(Handle);
    }
  }
};

// The whole DEVMODE in Bytes (public and driver part), or 0 when Bytes hold no whole one.
size_t DevModeSize(const void* Bytes, size_t Available) {
  // dmSize and dmDriverExtra lie before the end of dmFields, so this much must be there before
  // either can be read.
  if (!Bytes || Available < offsetof(DEVMODEA, dmFields) + sizeof(DWORD)) return 0;
  const auto* dm = static_cast<const DEVMODEA*>(Bytes);
  const size_t size = size_t(dm->dmSize) + dm->dmDriverExtra;
  // With dmSize 156 and dmDriverExtra 100 the result is 256, provided at least 256 bytes are
  // available; with only 200 it is 0. The sum is made in size_t, so two large 16-bit sizes cannot
  // wrap.
  return dm->dmSize >= offsetof(DEVMODEA, dmFields) + sizeof(DWORD) && size <= Available ? size : 0;
}

bool PrinterInstalled(const std::string& Printer) {
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<char*>(Printer.c_str()), &h, nullptr)) return false;
  ClosePrinter(h);
  return true;
}

// The printer's port, for the dialog's DEVNAMES ("" when the spooler does not say).
std::string PortOf(const std::string& Printer) {
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<char*>(Printer.c_str()), &h, nullptr)) return std::string();
  std::string port;
  DWORD needed = 0;
  // Asked with no buffer, the call fails but reports the size needed. The second call then fills a
  // buffer of that size.
  GetPrinterA(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (needed && GetPrinterA(h, 2, info.data(), needed, &needed)) {
    // The port name points into info, so it is copied into a string before the buffer goes away.
    const char* p = reinterpret_cast<PRINTER_INFO_2A*>(info.data())->pPortName;
    if (p) port = p;
  }
  ClosePrinter(h);
  return port;
}

// A DEVNAMES naming Printer, so that the dialog opens on it.
void FillDevNames(TGlobalMemory& Memory, const std::string& Printer) {
  const std::string driver = "winspool", port = PortOf(Printer);
  // The header's place is reserved first, and the strings follow it. It is filled in last, when
  // the offsets are known.
  std::vector<char> bytes(sizeof(DEVNAMES));
  auto add = [&](const std::string& S) {
    const size_t at = bytes.size();
    // One byte more than the length takes the closing zero along. With an 8-byte header,
    // "winspool" sits at 8 and takes 9 bytes, the printer name starts at 17, and the port follows
    // the printer's own closing zero.
    bytes.insert(bytes.end(), S.c_str(), S.c_str() + S.size() + 1);
    return WORD(at);
  };
  DEVNAMES names{};
  names.wDriverOffset = add(driver);
  names.wDeviceOffset = add(Printer);
  names.wOutputOffset = add(port);
  std::memcpy(bytes.data(), &names, sizeof names);
  Memory.Fill(bytes.data(), bytes.size());
}

// What the dialog handed back: the printer in its DEVNAMES, the settings in its DEVMODE.
TPrinterSettings SettingsOf(HGLOBAL DevNames, HGLOBAL DevMode) {
  TPrinterSettings chosen;
  if (auto* names = DevNames ? static_cast<const char*>(GlobalLock(DevNames)) : nullptr) {
    const size_t size = GlobalSize(DevNames);
    const WORD at = reinterpret_cast<const DEVNAMES*>(names)->wDeviceOffset;
    // The offset comes from the block itself, so it is checked against the block's size, and
    // strnlen stops at the block's end if no closing zero comes first.
    if (size >= sizeof(DEVNAMES) && at < size) chosen.Printer.assign(names + at, strnlen(names + at, size - at));
    GlobalUnlock(DevNames);
  }
  if (auto* mode = DevMode ? static_cast<const uint8_t*>(GlobalLock(DevMode)) : nullptr) {
    // GlobalSize may report more than was asked for, so just the measured length is copied. A
    // length of 0 leaves the settings empty.
    chosen.DevMode.assign(mode, mode + DevModeSize(mode, GlobalSize(DevMode)));
    GlobalUnlock(DevMode);
  }
  return chosen;
}

}  // namespace

TPrinterSettings GetPrinterSettings() { return gChosen; }

void SetPrinterSettings(TPrinterSettings Settings) {
  if (!Settings.DevMode.empty()) {
    const size_t size = DevModeSize(Settings.DevMode.data(), Settings.DevMode.size());
    // Thrown before gChosen is touched, so a bad DEVMODE leaves the earlier choice in force.
    if (!size) throw EPrinter("The printer settings are damaged.");
    Settings.DevMode.resize(size);
  }
  gChosen = std::move(Settings);
}

// A 1000 x 500 image on a 2400 x 3000 page would need 3000 dots across. Its width sets the scale,
// and it becomes 2400 x 1200. Any size that is zero or negative gives an empty rectangle.
RECT PrintRect(int Width, int Height, int PageWidth, int PageHeight) {
  if (Width <= 0 || Height <= 0 || PageWidth <= 0 || PageHeight <= 0) return RECT{0, 0, 0, 0};
  // 64-bit arithmetic, because three times a size or the products below can pass the range of int.
  int64_t w = int64_t(Width) * 3, h = int64_t(Height) * 3;
  if (w > PageWidth || h > PageHeight) {
    // Shrink to the page: the side that hits the edge first sets the scale.
    if (int64_t(Width) * PageHeight > int64_t(Height) * PageWidth) {
      w = PageWidth;
      // At least one dot is kept: a 10000 x 1 image on a 2400-dot page would otherwise come out
      // with height 0.
      h = std::max<int64_t>(1, int64_t(Height) * PageWidth / Width);
    } else {
      h = PageHeight;
      w = std::max<int64_t>(1, int64_t(Width) * PageHeight / Height);
    }
  }
  return RECT{0, 0, LONG(w), LONG(h)};
}

void PrintBitmap(HDC DC, TPixelGraphic* Image, int X, int Y) {
  // The page is reduced by the offset before fitting, so the image still ends on the page once it
  // is moved to (X, Y).
  RECT r = PrintRect(Image->GetWidth(), Image->GetHeight(), GetDeviceCaps(DC, HORZRES) - X,
                     GetDeviceCaps(DC, VERTRES) - Y);
  OffsetRect(&r, X, Y);
  Image->DrawToDC(DC, r, false, SRCCOPY);
}

std::string CurrentPrinterName() {
  if (!gChosen.Printer.empty()) return gChosen.Printer;
  char name[512] = {};
  DWORD size = sizeof name;
  if (!GetDefaultPrinterA(name, &size)) return std::string();
  return name;
}

void PrintImage(TPixelGraphic* Image, const std::string& Title) { PrintImage(Image, Title, CurrentPrinterName()); }

void PrintImage(TPixelGraphic* Image, const std::string& Title, const std::string& printer) {
  if (printer.empty()) throw EPrinter("No printer is installed. Add a printer, then print again.");
  // The chosen paper and orientation go with the chosen printer only.
  const DEVMODEA* settings = nullptr;
  // The driver's part of a DEVMODE belongs to one printer's driver, so another printer gets null
  // and uses its own settings. With no printer chosen by name, the comparison is with the system's
  // default.
  if (!gChosen.DevMode.empty() && printer == CurrentPrinterName())
    settings = reinterpret_cast<const DEVMODEA*>(gChosen.DevMode.data());
  HDC dc = CreateDCA("WINSPOOL", printer.c_str(), nullptr, settings);
  if (!dc) throw EPrinter("The printer \"" + printer + "\" cannot be opened.");
  // Deletes the device context on every way out, including the exceptions below.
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
      // Once StartDocA has succeeded the job is open, so a drawing error must abort it before
      // passing on; otherwise a half-made page could remain in the queue.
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
  // A chosen printer removed since: the dialog starts again from the default one.
  if (!gChosen.Printer.empty() && !PrinterInstalled(gChosen.Printer)) gChosen = TPrinterSettings();
  // These two free their blocks when the function ends, whether by cancel, error or success.
  TGlobalMemory devNames, devMode;
  if (!gChosen.Printer.empty()) FillDevNames(devNames, gChosen.Printer);
  if (!gChosen.DevMode.empty()) devMode.Fill(gChosen.DevMode.data(), gChosen.DevMode.size());
  pd.hDevNames = devNames.Handle;
  pd.hDevMode = devMode.Handle;
  const bool ok = PrintDlgA(&pd);
  // The dialog may have replaced the memory handed in: free what it hands back.
  devNames.Handle = pd.hDevNames;
  devMode.Handle = pd.hDevMode;
  // A cancel also returns false, and CommDlgExtendedError tells it from a missing printer. On this
  // path gChosen is not replaced by the dialog's values.
  if (!ok) {
    const DWORD error = CommDlgExtendedError();
    if (error == PDERR_NODEFAULTPRN || error == PDERR_NODEVICES)
      throw EPrinter("No printer is installed. Add a printer, then print again.");
    return;
  }
  gChosen = SettingsOf(pd.hDevNames, pd.hDevMode);
}
