/*
 * Shows one tip window for the control under the mouse. HintMouseMoved notes the control and
 * starts a pause timer; when it fires, Show measures, places and displays the text, then starts a
 * timer that ends the tip and another that watches for the pointer leaving. Hide stops all three.
 * The state lives in unguarded globals, so calls belong on the thread that handles the window's
 * messages.
 */
#include "framework/Hints.h"
#include "framework/AnsiText.h"

#include <algorithm>

#include "framework/Controls.h"
#include "framework/FormsVisual.h"
#include "framework/Graphics.h"

namespace {

constexpr UINT_PTR kShowTimer = 1, kHideTimer = 2, kWatchTimer = 3;
constexpr unsigned kWatchMs = 100;
// A tip that went up this recently makes the next one come at the short pause.
constexpr DWORD kRecentMs = 500;

HWND gWindow = nullptr;
// Borrowed: HintControlGone must clear it before the control is destroyed, because the timer
// handlers dereference it.
TControl* gControl = nullptr;  // the control the mouse rests on (the one whose hint counts)
std::string gText;             // shown while the window is visible
bool gShown = false;
int32_t gColor = 0;            // the shown tip's colour (a TColor value)
DWORD gHiddenAt = 0;

// Made on first use and kept for the life of the process, so callers must not delete it.
HFONT HintFont() {
  static HFONT font = [] {
    NONCLIENTMETRICSA m{};
    m.cbSize = sizeof m;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return CreateFontIndirectA(&m.lfStatusFont);
    return HFONT(GetStockObject(DEFAULT_GUI_FONT));
  }();
  return font;
}

bool PointerOn(TControl* Control) {
  if (!Control || !Control->GetShowing()) return false;
  POINT p;
  if (!GetCursorPos(&p)) return false;
  const POINT origin = Control->ClientToScreen(POINT{0, 0});
  // Right and bottom edges are exclusive: with the origin at 100 and a width of 50, x counts from
  // 100 to 149.
  return p.x >= origin.x && p.y >= origin.y && p.x < origin.x + Control->GetWidth() &&
         p.y < origin.y + Control->GetHeight();
}

// Needs an existing window, hence the callers' checks. It leaves gControl alone, so further moves
// over the same control do not bring the tip back.
void Hide() {
  KillTimer(gWindow, kShowTimer);
  KillTimer(gWindow, kHideTimer);
  KillTimer(gWindow, kWatchTimer);
  if (gShown) {
    ShowWindow(gWindow, SW_HIDE);
    gHiddenAt = GetTickCount();
  }
  gShown = false;
  gText.clear();
}

void Show() {
  KillTimer(gWindow, kShowTimer);
  // Looked up again because the hint, the control or the pointer may have changed during the
  // pause.
  TControl* owner = HintControlOf(gControl);
  if (!owner || !PointerOn(gControl)) {
    gControl = nullptr;
    return;
  }
  THintInfo info;
  info.HintControl = owner;
  GetCursorPos(&info.CursorPos);
  info.HintColor = Application->HintColor;
  info.HideTimeout = Application->HintHidePause;
  std::string text = GetShortHint(owner->GetHint());
  HDC dc = GetDC(gWindow);
  // Must be the font WM_PAINT uses, or the measured size would not fit the text.
  HGDIOBJ old = SelectObject(dc, HintFont());
  int w = 0, h = 0;  // the window around the text
  auto measure = [&] {
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, WideFromAnsi(text).c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // The extra pixels cover the border and the inset used in painting: text of 60 by 13 gives a
    // window of 68 by 17, and one pixel of border plus insets of 3 and 1 on each side leave 60 by
    // 13.
    w = int(r.right - r.left) + 8;
    h = int(r.bottom - r.top) + 4;
  };
  measure();
  const POINT p = info.CursorPos;
  // Below the pointer, kept on the screen.
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // The inner max keeps the upper bound from going below zero, which std::clamp does not allow,
  // when the tip is wider than the screen.
  info.HintPos.x = std::clamp(int(p.x), 0, std::max(0, sw - w));
  info.HintPos.y = int(p.y) + 20;
  // Flips above the pointer at the bottom: with a screen height of 1080, h 17 and the pointer at
  // 1070, 1090 + 17 does not fit, so y becomes 1049.
  if (info.HintPos.y + h > sh) info.HintPos.y = std::max(0, int(p.y) - h - 4);
  bool canShow = true;
  if (Application->OnShowHint) {
    const std::string before = text;
    Application->OnShowHint(text, canShow, info);
    // Only the size is redone; the position stays as the handler left it. The font is still
    // selected for this.
    if (text != before) measure();
  }
  SelectObject(dc, old);
  ReleaseDC(gWindow, dc);
  // A cancelled or emptied tip does not come again until the mouse moves on.
  if (!canShow || text.empty()) return;
  gText = text;
  gColor = info.HintColor;
  SetWindowPos(gWindow, HWND_TOPMOST, info.HintPos.x, info.HintPos.y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(gWindow, nullptr, TRUE);
  gShown = true;
  // A timeout of zero or less leaves the tip up until the mouse leaves or a call hides it.
  if (info.HideTimeout > 0) SetTimer(gWindow, kHideTimer, UINT(info.HideTimeout), nullptr);
  SetTimer(gWindow, kWatchTimer, kWatchMs, nullptr);
}

LRESULT CALLBACK HintProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_TIMER:
      if (WParam == kShowTimer) Show();
      else if (WParam == kHideTimer) Hide();  // the control stays: no tip again until the mouse moves on
      else if (WParam == kWatchTimer && !PointerOn(gControl)) {
        Hide();
        // Forgetting the control lets the tip return when the mouse comes back to it, unlike after
        // a timeout.
        gControl = nullptr;
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Wnd, &ps);
      RECT r;
      GetClientRect(Wnd, &r);
      // gColor may be a system colour, which GDI does not understand, so it is resolved at each
      // paint.
      HBRUSH back = CreateSolidBrush(ColorToRGB(TColor(gColor)));
      FillRect(dc, &r, back);
      DeleteObject(back);
      HGDIOBJ old = SelectObject(dc, HintFont());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
      InflateRect(&r, -3, -1);
      DrawTextW(dc, WideFromAnsi(gText).c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
      SelectObject(dc, old);
      EndPaint(Wnd, &ps);
      return 0;
    }
  }
  return DefWindowProcA(Wnd, Msg, WParam, LParam);
}

// Creates the window hidden and empty on first need; Show gives it its size later.
HWND Window() {
  if (gWindow) return gWindow;
  static const char kClass[] = "PelmorHintWindow";
  WNDCLASSA wc{};
  wc.lpfnWndProc = HintProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kClass;
  RegisterClassA(&wc);
  gWindow = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClass, "", WS_POPUP | WS_BORDER, 0,
                            0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  return gWindow;
}

}  // namespace

// A control without a hint of its own borrows that of its nearest ancestor with one.
TControl* HintControlOf(TControl* Control) {
  for (TControl* c = Control; c; c = c->GetParent())
    if (!c->GetHint().empty()) return c;
  return nullptr;
}

std::string GetShortHint(const std::string& Hint) { return Hint.substr(0, Hint.find('|')); }

// "Save|Saves the file" gives "Saves the file" here and "Save" as the short hint; without a bar
// both return the whole text.
std::string GetLongHint(const std::string& Hint) {
  const size_t bar = Hint.find('|');
  return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

void HintMouseMoved(TControl* Control) {
  if (Control == gControl) return;
  TControl* owner = HintControlOf(Control);
  // Must be read before Hide, which clears gShown. The unsigned subtraction stays right when the
  // tick count wraps.
  const bool recent = gShown || GetTickCount() - gHiddenAt < kRecentMs;
  if (gWindow) Hide();
  gControl = Control;
  if (!owner || !Application->ShowHint || !owner->GetShowHint() || GetShortHint(owner->GetHint()).empty()) return;
  const int pause = recent ? Application->HintShortPause : Application->HintPause;
  // Restarting the timer under the same id replaces a pending one.
  SetTimer(Window(), kShowTimer, UINT(std::max(pause, 1)), nullptr);
}

void CancelHint() {
  if (gWindow) Hide();
}

void HintControlGone(TControl* Control) {
  if (Control != gControl) return;
  if (gWindow) Hide();
  gControl = nullptr;
}

HWND HintWindowHandle() { return gWindow; }

std::string ShownHint() { return gShown ? gText : std::string(); }
