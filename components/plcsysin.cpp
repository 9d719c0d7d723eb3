/*
 * Answers questions about the running system through direct Win32 calls, with no state beyond a
 * version record that is read once and reused. The platform tests draw on that record, and the
 * registry lookups use them to pick their key. When a system call fails, the queries fall back to
 * a neutral answer such as 0, an empty string or "(Unknown)" instead of raising an error. The
 * caption routine works differently: it derives two rectangles from window styles and system
 * metrics, and uses its flags argument for both input and output.
 */
#include "components/plcsysin.h"

#include <climits>
#include <cstring>
#include <vector>

#include "framework/Controls.h"
#include "framework/Registry.h"

namespace {

const char kUnknown[] = "(Unknown)";

const OSVERSIONINFOA& Version() {
  // Filled on first use and kept for the life of the process. The size field has to be set before
  // the call, because GetVersionEx uses it to tell which structure it was given.
  static const OSVERSIONINFOA info = [] {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&v);
#pragma GCC diagnostic pop
    return v;
  }();
  return info;
}

std::string RegisteredValue(const char* name) {
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The NT family keeps the registration values under "Windows NT", the Windows 95 family under
  // "Windows".
  std::string key = std::string("\\SOFTWARE\\Microsoft\\") +
                    (PLCIsWinNT() ? "Windows NT" : "Windows") + "\\CurrentVersion";
  if (!reg.OpenKeyReadOnly(key)) return kUnknown;
  try {
    return reg.ReadString(name);
  } catch (const ERegistryException&) {
    return kUnknown;
  }
}

}  // namespace

bool PLCIsWin95() { return Version().dwPlatformId == VER_PLATFORM_WIN32_WINDOWS; }
// Windows 95 is version 4.0 and Windows 98 is 4.10, so the minor number 10 passes the test.
// PLCIsWin95 is true for both, because it tests the whole family.
bool PLCIsWin98() { return PLCIsWin95() && Version().dwMinorVersion > 9; }
bool PLCIsWinNT() { return Version().dwPlatformId == VER_PLATFORM_WIN32_NT; }

int PLCColorDepth() {
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (!dc) return 0;
  // A display with 1 plane and 32 bits per pixel gives 32. Planar modes spread the bits over
  // several planes, hence the product.
  int depth = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
  DeleteDC(dc);
  return depth;
}

int PLCGetScreenSaverDelay() {
  int seconds = 0;
  if (!SystemParametersInfoA(SPI_GETSCREENSAVETIMEOUT, 0, &seconds, 0)) return 0;
  // Whole minutes only: 90 seconds gives 1, and 59 seconds gives 0, the same answer as a failed
  // query.
  return seconds / 60;
}

std::string PLCGetPlatformName() {
  switch (Version().dwPlatformId) {
    case 0: return "Win32s";
    case 1: return "Windows 95";
    case 2: return "Windows NT";
    default: return kUnknown;
  }
}

std::string PLCGetWindowsVersion() {
  return FmtStr("%d.%d", int(Version().dwMajorVersion), int(Version().dwMinorVersion));
}

// On the Windows 95 family the high word repeats the version number, so only the low word is the
// build: 0x040A07CE gives 0x07CE, which is 1998.
int PLCGetBuildNumber() { return int(Version().dwBuildNumber & 0xFFFF); }

std::string PLCGetProcessorName() {
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  switch (si.dwProcessorType) {
    case 386: return "Intel 386";
    case 486: return "Intel 486";
    case 586: return "Intel Pentium";
    case 2000: case 3000: case 4000: return "Mips R" + std::to_string(si.dwProcessorType);
    case 21064: return "Alpha 21064";
    // Types without a name here are shown as their number, so 8664 gives "8664".
    default: return std::to_string(si.dwProcessorType);
  }
}

int PLCGetProcessorCount() {
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  return int(si.dwNumberOfProcessors);
}

std::string PLCGetRegisteredOrganization() { return RegisteredValue("RegisteredOrganization"); }
std::string PLCGetRegisteredOwner() { return RegisteredValue("RegisteredOwner"); }

std::string PLCGetComputerName() {
  char buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof buf;
  if (!GetComputerNameA(buf, &size)) return kUnknown;
  // On success GetComputerName sets size to the length without the terminator, unlike GetUserName
  // below.
  return std::string(buf, size);
}

std::string PLCGetUserName() {
  // The first call tells the size the name needs.
  std::vector<char> buf(64);
  DWORD size = DWORD(buf.size());
  if (!GetUserNameA(buf.data(), &size)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return kUnknown;
    buf.resize(size);
    if (!GetUserNameA(buf.data(), &size)) return kUnknown;
  }
  if (size == 0) return kUnknown;
  // For the name "Ann" size comes back as 4, and 3 characters are kept.
  return std::string(buf.data(), size - 1);  // the count includes the terminator
}

std::string PLCGetTempPath() {
  DWORD need = GetTempPathA(0, nullptr);
  if (need == 0) return "";
  std::vector<char> buf(need + 1);
  DWORD got = GetTempPathA(DWORD(buf.size()), buf.data());
  // The path can change between the two calls. A result as large as the buffer or larger means it
  // no longer fitted, so the buffer is not used.
  if (got == 0 || got >= buf.size()) return "";
  return std::string(buf.data(), got);
}

void PLCGetEnvironment(TStrings* list) {
  if (!list) return;
  list->Clear();
  char* block = GetEnvironmentStringsA();
  if (!block) return;
  // The block is a run of null-terminated strings closed by an empty one. From "A=1" the pointer
  // moves 4 bytes, 3 characters and the terminator, to the next entry.
  for (const char* p = block; *p; p += std::strlen(p) + 1) list->Add(p);
  FreeEnvironmentStringsA(block);
}

int PLCGetFreeResources(int kind) { return 0; }

int PLCBytesToKB(uint64_t bytes) {
  // Rounds down, so 1535 bytes give 1. From 2 TB upwards the count exceeds INT_MAX and is capped.
  uint64_t kb = bytes / 1024;
  return kb > uint64_t(INT_MAX) ? INT_MAX : int(kb);
}

int PLCMemoryKB(TPLCMemoryFigure figure) {
  MEMORYSTATUSEX ms{};
  ms.dwLength = sizeof ms;
  if (!GlobalMemoryStatusEx(&ms)) return 0;
  // The order must match TPLCMemoryFigure, whose value is used directly as the index.
  const DWORDLONG values[] = {ms.ullTotalPhys,     ms.ullAvailPhys,    ms.ullTotalPageFile,
                              ms.ullAvailPageFile, ms.ullTotalVirtual, ms.ullAvailVirtual};
  return PLCBytesToKB(values[figure]);
}

int PLCMemoryLoad() {
  MEMORYSTATUSEX ms{};
  ms.dwLength = sizeof ms;
  return GlobalMemoryStatusEx(&ms) ? int(ms.dwMemoryLoad) : 0;
}

bool PLCSystemGradientCaptions() {
  BOOL on = FALSE;
  return SystemParametersInfoA(SPI_GETGRADIENTCAPTIONS, 0, &on, 0) && on;
}

// On entry flags may hold PLCCaptionFitText, PLCCaptionIconLeft and PLCCaptionOldFrame, which
// steer the layout. The small, icon and iconic flags are added here and never cleared, so a value
// reused for another window carries over what was found for the previous one.
void PLCGetCaptionRects(HWND window, RECT& cap, RECT& text, int& flags) {
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
  RECT wr{};
  GetWindowRect(window, &wr);
  const bool iconic = IsIconic(window);
  const bool tool = (exStyle & WS_EX_TOOLWINDOW) != 0;
  const int b = GetSystemMetrics(SM_CXBORDER);
  const int cxB = b, cyB = GetSystemMetrics(SM_CYBORDER);
  int c = GetSystemMetrics(SM_CXSIZE);
  cap = RECT{0, 0, wr.right - wr.left, GetSystemMetrics(SM_CYCAPTION)};
  if (tool) {  // new-style controls are always on here
    cap.bottom = GetSystemMetrics(SM_CYSMCAPTION);
    flags |= PLCCaptionSmall;
    c = GetSystemMetrics(SM_CXSMSIZE);
  }
  if (style & WS_THICKFRAME) {
    const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
    // The top moves down by the whole frame but the bottom by one border less, which leaves
    // SM_CYCAPTION minus one border as the height. With a caption of 23, a frame of 4 and a border
    // of 1, the bar runs from 4 to 26. The other two branches keep the same height.
    cap.left += fx; cap.top += fy; cap.right -= fx; cap.bottom += fy - cyB;
  } else if (exStyle & WS_EX_DLGMODALFRAME) {
    const int fx = GetSystemMetrics(SM_CXDLGFRAME), fy = GetSystemMetrics(SM_CYDLGFRAME);
    cap.left += fx; cap.top += fy; cap.right -= fx; cap.bottom += fy - cyB;
  } else {
    cap.left += 3 * cxB; cap.top += 3 * cyB; cap.right -= 3 * cxB; cap.bottom += 2 * cyB;
  }
  text = cap;
  if (style & WS_SYSMENU) {
    if (!iconic) text.right -= c + 3 * b;
    const bool icon = ((style & WS_THICKFRAME) && !(flags & PLCCaptionSmall)) ||
                      (flags & PLCCaptionOldFrame);
    if (icon) {
      flags |= PLCCaptionHasIcon;
      text.left += GetSystemMetrics(SM_CXSMICON) + GetSystemMetrics(SM_CXFRAME);
      if (!iconic) text.left += b;
    }
    // Either box reserves room for two buttons. The help button is considered only when neither
    // box is present.
    if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
      text.right -= 2 * c;
    else if (exStyle & WS_EX_CONTEXTHELP)
      text.right -= c + b;
    if (tool) {
      text.left += 4 * b; text.top += 3 * b; text.right -= 2 * b;
    }
  } else {
    text.left += 2 * b;
  }
  // Text that still starts at the caption's edge, with no icon before it, gets a small indent.
  if (text.left == cap.left) text.left += 2 * b;
  if (iconic) {
    flags |= PLCCaptionIconic;
    cap.bottom -= cyB;
  }
  // Repeated here because the iconic case has just shortened the caption.
  text.bottom = cap.bottom;
  if (flags & PLCCaptionFitText) cap.right = text.right;
  // Leaves the icon outside the caption bar. With a caption left of 4, an icon of 16, a frame of 4
  // and a border of 1, the text starts at 25; the bar then starts at 25 and the text at 27.
  if ((flags & PLCCaptionHasIcon) && (flags & PLCCaptionIconLeft)) {
    cap.left = text.left;
    text.left += 2 * b;
  }
}
