// Driving a real program from a test on the same Wine server: start it, find its windows, read
// their texts, wait for conditions.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A started program, ended by its handle if it is still running at the end.
class Program {
public:
  Program(const std::string& Exe, const std::string& Args) {
    std::string line = "\"" + Exe + "\"" + (Args.empty() ? "" : " " + Args);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    ok_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
    if (!ok_) error_ = GetLastError();
  }
  ~Program() {
    if (!ok_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 1);
    WaitForSingleObject(pi_.hProcess, 5000);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  bool Started() const { return ok_; }
  // Why the start failed, for a message.
  std::string Why() const { return ok_ ? std::string() : "CreateProcess failed with error " + std::to_string(error_); }
  DWORD Id() const { return pi_.dwProcessId; }
  // Waits for the end; true when it ended within Ms.
  bool WaitEnd(DWORD Ms) { return WaitForSingleObject(pi_.hProcess, Ms) == WAIT_OBJECT_0; }
  DWORD ExitCode() {
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return code;
  }

private:
  PROCESS_INFORMATION pi_{};
  bool ok_ = false;
  DWORD error_ = 0;
};

inline std::string WindowText(HWND W) {
  char buf[1024] = {};
  GetWindowTextA(W, buf, sizeof buf);
  return buf;
}

inline std::string WindowClass(HWND W) {
  char buf[256] = {};
  GetClassNameA(W, buf, sizeof buf);
  return buf;
}

// The process's visible top-level window whose caption begins with Prefix, or nullptr.
struct FindMainState {
  DWORD pid;
  const std::string* prefix;
  HWND found;
};
inline BOOL CALLBACK FindMainWindow(HWND W, LPARAM P) {
  auto* f = reinterpret_cast<FindMainState*>(P);
  DWORD pid = 0;
  GetWindowThreadProcessId(W, &pid);
  if (pid == f->pid && IsWindowVisible(W) && WindowText(W).rfind(*f->prefix, 0) == 0) {
    f->found = W;
    return FALSE;
  }
  return TRUE;
}
inline HWND MainWindowOf(DWORD Pid, const std::string& Prefix) {
  FindMainState f{Pid, &Prefix, nullptr};
  EnumWindows(FindMainWindow, LPARAM(&f));
  return f.found;
}

// Every descendant window of Parent of the class (case-insensitive; empty: of any class).
struct FindClassState {
  const std::string* cls;
  std::vector<HWND> found;
};
inline BOOL CALLBACK FindClassWindow(HWND W, LPARAM P) {
  auto* f = reinterpret_cast<FindClassState*>(P);
  if (f->cls->empty() || lstrcmpiA(WindowClass(W).c_str(), f->cls->c_str()) == 0) f->found.push_back(W);
  return TRUE;
}
inline std::vector<HWND> ChildWindowsOfClass(HWND Parent, const std::string& Class) {
  FindClassState f{&Class, {}};
  EnumChildWindows(Parent, FindClassWindow, LPARAM(&f));
  return f.found;
}

// The process that owns W.
inline DWORD ProcessOf(HWND W) {
  DWORD pid = 0;
  GetWindowThreadProcessId(W, &pid);
  return pid;
}

// The visible top-level windows of every process, topmost first.
inline std::vector<HWND> ShownTopWindows() {
  std::vector<HWND> found;
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
    if (IsWindowVisible(w)) found.push_back(w);
  return found;
}

// The process's visible top-level windows of a class, topmost first.
inline std::vector<HWND> WindowsOf(DWORD Pid, const std::string& Class) {
  std::vector<HWND> found;
  for (HWND w : ShownTopWindows())
    if (ProcessOf(w) == Pid && WindowClass(w) == Class) found.push_back(w);
  return found;
}

// A rectangle as "left,top-right,bottom", for messages.
inline std::string RectText(const RECT& R) {
  return std::to_string(R.left) + "," + std::to_string(R.top) + "-" + std::to_string(R.right) + "," +
         std::to_string(R.bottom);
}

// The process's visible dialog boxes: message boxes and the system's dialogs, topmost first.
inline std::vector<HWND> DialogsOf(DWORD Pid) { return WindowsOf(Pid, "#32770"); }

// Whether the process shows a menu (a pop-up menu window). Asked of the process: another
// program's hidden menu window may come first in a search of the whole screen.
inline bool MenuShown(DWORD Pid) { return !WindowsOf(Pid, "#32768").empty(); }

// The texts a box shows, each followed by a blank.
inline std::string BoxText(HWND Box) {
  std::string text;
  for (HWND t : ChildWindowsOfClass(Box, "Static")) text += WindowText(t) + " ";
  return text;
}

// The process's visible top-level windows, as "class 'caption'" and a box's texts, for a message.
inline std::string ShownWindows(DWORD Pid) {
  std::string list;
  for (HWND w : ShownTopWindows()) {
    if (ProcessOf(w) != Pid) continue;
    list += WindowClass(w) + " '" + WindowText(w) + "' ";
    if (WindowClass(w) == "#32770") list += "(" + BoxText(w) + ") ";
  }
  return list.empty() ? "none" : list;
}

// Why a started program shows no main window, for a message: its end, or what it shows instead.
inline std::string WhyNoMainWindow(Program& P) {
  if (!P.Started()) return P.Why();
  if (P.WaitEnd(0)) return "it ended with code " + std::to_string(P.ExitCode());
  return "it runs; its shown windows: " + ShownWindows(P.Id()) + "; foreground " +
         WindowClass(GetForegroundWindow()) + " '" + WindowText(GetForegroundWindow()) + "'";
}

// What the thread of W is in the middle of, and where the pointer is, for a message.
inline std::string ThreadState(HWND W) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(W, nullptr), &info)) return "no thread";
  auto name = [](HWND H) { return H ? WindowClass(H) : std::string("none"); };
  std::string s;
  if (info.flags & GUI_INMENUMODE) s += "in a menu of " + name(info.hwndMenuOwner) + ", ";
  if (info.flags & GUI_INMOVESIZE) s += "moving or sizing, ";
  s += "capture " + name(info.hwndCapture) + ", focus " + name(info.hwndFocus);
  POINT p{};
  GetCursorPos(&p);
  return s + ", pointer at " + std::to_string(p.x) + "," + std::to_string(p.y) + " over " + name(WindowFromPoint(p));
}

// What covers a client point of W on the screen: the window under it, its process, and where W
// stands, for a message about a colour that did not come.
inline std::string WindowAt(HWND W, int X, int Y) {
  POINT p{X, Y};
  ClientToScreen(W, &p);
  const HWND under = WindowFromPoint(p);
  DWORD pid = 0, ownPid = 0;
  GetWindowThreadProcessId(under, &pid);
  GetWindowThreadProcessId(W, &ownPid);
  RECT r{};
  GetWindowRect(W, &r);
  const HWND top = GetAncestor(under, GA_ROOT);
  RECT topRect{};
  GetWindowRect(top, &topRect);
  return "screen " + std::to_string(p.x) + "," + std::to_string(p.y) + " is over " +
         (under == W ? std::string("the window itself") : WindowClass(under) + " '" + WindowText(under) + "'") +
         " of " + (pid == ownPid ? std::string("its process") : "process " + std::to_string(pid)) + " in top window " +
         WindowClass(top) + " '" + WindowText(top) + "' at " + RectText(topRect) + "; the window is at " + RectText(r) +
         (IsWindowVisible(W) ? "" : ", hidden") + (IsIconic(GetAncestor(W, GA_ROOT)) ? ", minimized" : "") +
         ", foreground " + WindowClass(GetForegroundWindow()) + " '" + WindowText(GetForegroundWindow()) + "'";
}

// Whether W and its top-level window still have a part to paint, for a message about a picture
// that did not reach the screen: a pending paint is a window that was not drawn, none is a drawing
// that was lost or drew something else.
inline std::string PaintState(HWND W) {
  auto one = [](HWND H) {
    RECT r{};
    if (!GetUpdateRect(H, &r, FALSE)) return WindowClass(H) + " nothing to paint";
    return WindowClass(H) + " to paint " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" +
           std::to_string(r.right) + "," + std::to_string(r.bottom);
  };
  std::string s = one(W);
  for (HWND up = GetParent(W); up; up = GetParent(up)) s += ", " + one(up);
  return s;
}

// The shown top-level windows of this test's own process that overlap W, for a message: a window
// the test never paints, standing where a started program's window opens, can be what the display
// keeps on top however the system orders the two, and what the test then reads from the screen.
inline std::string OwnWindowsOver(HWND W) {
  RECT r{};
  GetWindowRect(W, &r);
  std::string list;
  for (HWND h : ShownTopWindows()) {
    RECT o{}, both{};
    if (ProcessOf(h) != GetCurrentProcessId() || !GetWindowRect(h, &o) || !IntersectRect(&both, &r, &o)) continue;
    list += (list.empty() ? "" : ", ") + WindowClass(h) + " '" + WindowText(h) + "'";
  }
  return list;
}

// What stands between a client point of W and the screen, for a message about a colour a paint
// did not bring: whether the system lets W draw there, the windows above it at that point (other
// processes' top-level windows and hidden ones included), and every other shown top-level window
// there, above or below.
inline std::string CoverState(HWND W, int X, int Y) {
  POINT p{X, Y};
  ClientToScreen(W, &p);
  std::string s;
  HDC dc = GetDC(W);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  if (dc && GetRandomRgn(dc, rgn, SYSRGN) == 1) {
    RECT box{};
    const int kind = GetRgnBox(rgn, &box);
    s += "its drawable region " + (kind == NULLREGION ? std::string("is empty") : RectText(box)) +
         (PtInRegion(rgn, p.x, p.y) ? ", the point in it" : ", the point outside it");
  } else {
    s += "its drawable region unknown";
  }
  DeleteObject(rgn);
  // Each level's windows above it that hold the point, up to the top-level windows.
  std::string above;
  for (HWND level = W; level; level = GetParent(level)) {
    for (HWND h = GetWindow(level, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV)) {
      RECT r{};
      if (!GetWindowRect(h, &r) || !PtInRect(&r, p)) continue;
      above += (above.empty() ? "" : ", ") + WindowClass(h) + " '" + WindowText(h) + "' of process " +
               std::to_string(ProcessOf(h)) + " at " + RectText(r) + (IsWindowVisible(h) ? "" : " hidden");
    }
    if (!(GetWindowLongPtrA(level, GWL_STYLE) & WS_CHILD)) break;
  }
  s += "; above it there " + (above.empty() ? std::string("no window") : above);
  std::string there;
  const HWND root = GetAncestor(W, GA_ROOT);
  for (HWND h : ShownTopWindows()) {
    RECT r{};
    if (h == root || !GetWindowRect(h, &r) || !PtInRect(&r, p)) continue;
    there += (there.empty() ? "" : ", ") + WindowClass(h) + " '" + WindowText(h) + "' of " +
             (ProcessOf(h) == GetCurrentProcessId() ? std::string("this test") : "process " + std::to_string(ProcessOf(h)));
  }
  s += "; other shown windows there: " + (there.empty() ? std::string("none") : there);
  if (dc) ReleaseDC(W, dc);
  return s;
}

// Writes what the whole screen shows to a 24-bit BMP file; false when it cannot.
inline bool SaveScreen(const std::string& Path) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (dib) {
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const DWORD stride = (DWORD(w) * 3 + 3) & ~3u, size = stride * DWORD(h);
    BITMAPFILEHEADER fh{0x4D42, DWORD(sizeof fh + sizeof bi.bmiHeader + size), 0, 0,
                        DWORD(sizeof fh + sizeof bi.bmiHeader)};
    HANDLE f = CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD done = 0;
      ok = WriteFile(f, &fh, sizeof fh, &done, nullptr) && WriteFile(f, &bi.bmiHeader, sizeof bi.bmiHeader, &done, nullptr) &&
           WriteFile(f, bits, size, &done, nullptr);
      CloseHandle(f);
    }
    SelectObject(mem, old);
    DeleteObject(dib);
  }
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

// Calls Use with the 32-bit pixels the screen shows in the client area of W (top row first) and
// its size; false when the window has no area. Another process's window is read from the screen.
// With Rows, only that many rows from row Top are read (reading a whole window costs tens of ms).
template <class F>
bool WithScreenPixels(HWND W, F&& Use, int Top = 0, int Rows = 0) {
  RECT r{};
  if (!W || !GetClientRect(W, &r) || r.right <= 0 || r.bottom <= 0) return false;
  if (Rows > 0) {
    if (Top < 0 || Top + Rows > r.bottom) return false;
    r.bottom = Rows;
  } else {
    Top = 0;
  }
  POINT origin{0, Top};
  ClientToScreen(W, &origin);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), r.right, -r.bottom, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, r.right, r.bottom, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  Use(static_cast<const uint32_t*>(bits), int(r.right), int(r.bottom));
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return true;
}

// Polls Cond every 50 ms (no message pumping) until it holds or Ms passes.
inline bool WaitFor(const std::function<bool()>& Cond, unsigned Ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (!Cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace testsupport
