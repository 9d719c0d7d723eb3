// The real browser driven from a test on the same Wine server, in a Wine prefix of its own made
// with a scratch home: its registry values, its windows and what they show on the screen.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "gif/QuietGIFLibrary.h"
#include "imaging/PGraphic.h"
#include "support/program_driver.h"
#include "support/test_support.h"

namespace browsertest {

using testsupport::WaitFor;
using testsupport::WindowText;

inline const char kKey[] = "\\SOFTWARE\\Pelmora\\Tandrel";

// The scratch home the test's Wine prefix was made with, as a Windows path.
inline std::string ScratchHome() {
  std::string home = SCRATCH_HOME;
  for (char& c : home)
    if (c == '/') c = '\\';
  return home;
}

inline std::string DesktopFolder() {
  char path[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// True when the desktop is the scratch home: the test then runs in a prefix of its own and
// the registry keys it clears are nobody else's.
inline bool InScratchHome() {
  const std::string marker = ScratchHome() + "\\scratch-marker.txt";
  testsupport::WriteFileBytes(marker, "scratch");
  const bool same = testsupport::ReadFileBytes(DesktopFolder() + "\\scratch-marker.txt") == "scratch";
  DeleteFileA(marker.c_str());
  return same;
}

inline void ClearKeys() {
  static const bool scratch = InScratchHome();
  if (!scratch) return;
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.DeleteKey("\\SOFTWARE\\Pelmora");
  TRegistry user;
  user.SetRootKey(HKEY_CURRENT_USER);
  user.DeleteKey("\\Software\\Tandrel");
  user.DeleteKey("\\Software\\Pelmora");
}

// The imaging library with GIF, as the program has it, in a test that refuses to run outside its
// scratch prefix (it would clear a user's keys and browse a user's home).
class ScratchEnvironment : public QuietGIFEnvironment {
public:
  void SetUp() override {
    ASSERT_TRUE(InScratchHome()) << "the desktop " << DesktopFolder() << " is not the scratch home "
                                 << ScratchHome() << " (run through ctest)";
    QuietGIFEnvironment::SetUp();
  }
};

inline TRegistry& Key() {
  static TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(kKey, true);
  return reg;
}

// The fixtures' two colours, red on the left half and blue on the right.
inline void WriteImage(const std::string& Path, int W, int H) {
  TPixelGraphic g;
  g.SetSize(W, H, bc24Bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) g.SetPixelColor(x, y, x < W / 2 ? PGRGB(250, 10, 10) : PGRGB(10, 10, 250));
  g.SaveToFile(Path);
}

// Screen pixels of a window's client area (another process's window is read from the screen),
// as 0xRRGGBB.
class Shot {
public:
  explicit Shot(HWND W) {
    testsupport::WithScreenPixels(W, [&](const uint32_t* Px, int Width, int Height) {
      w_ = Width;
      h_ = Height;
      pixels_.assign(Px, Px + size_t(w_) * size_t(h_));
    });
  }
  int Width() const { return w_; }
  int Height() const { return h_; }
  uint32_t At(int X, int Y) const { return pixels_[size_t(Y) * size_t(w_) + size_t(X)] & 0xFFFFFF; }
  // How many pixels of the rectangle have the colour.
  int Count(const RECT& R, uint32_t Rgb) const {
    int n = 0;
    for (int y = std::max(0L, R.top); y < std::min<LONG>(h_, R.bottom); ++y)
      for (int x = std::max(0L, R.left); x < std::min<LONG>(w_, R.right); ++x) n += At(x, y) == Rgb;
    return n;
  }
  const std::vector<uint32_t>& Pixels() const { return pixels_; }

private:
  int w_ = 0, h_ = 0;
  std::vector<uint32_t> pixels_;
};

// A system colour as 0xRRGGBB, as the screen shows it.
inline uint32_t SysRgb(int Index) {
  const COLORREF c = GetSysColor(Index);
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// Memory in the browser's process, for the list and tree messages that carry pointers.
class Remote {
public:
  explicit Remote(DWORD Pid) : proc_(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, Pid)) {
    if (proc_) mem_ = static_cast<char*>(VirtualAllocEx(proc_, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  }
  ~Remote() {
    if (mem_) VirtualFreeEx(proc_, mem_, 0, MEM_RELEASE);
    if (proc_) CloseHandle(proc_);
  }
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;
  char* At(size_t Offset = 0) const { return mem_ + Offset; }
  template <class T>
  void Put(const T& Value, size_t Offset = 0) {
    WriteProcessMemory(proc_, mem_ + Offset, &Value, sizeof Value, nullptr);
  }
  template <class T>
  T Get(size_t Offset = 0) {
    T v{};
    ReadProcessMemory(proc_, mem_ + Offset, &v, sizeof v, nullptr);
    return v;
  }
  std::string Text(size_t Offset) {
    char buf[MAX_PATH + 1] = {};
    ReadProcessMemory(proc_, mem_ + Offset, buf, MAX_PATH, nullptr);
    return buf;
  }
  std::wstring WideText(size_t Offset) {
    wchar_t buf[MAX_PATH + 1] = {};
    ReadProcessMemory(proc_, mem_ + Offset, buf, MAX_PATH * sizeof(wchar_t), nullptr);
    return buf;
  }

private:
  HANDLE proc_;
  char* mem_ = nullptr;
};

// Where in Remote's memory a text read from a control goes.
constexpr size_t kTextAt = 1024;

// The name in the list's row Index.
inline std::string RowText(HWND List, Remote& Mem, int Index) {
  LVITEMA lv{};
  lv.pszText = Mem.At(kTextAt);
  lv.cchTextMax = MAX_PATH;
  Mem.Put(lv);
  SendMessageA(List, LVM_GETITEMTEXTA, WPARAM(Index), LPARAM(Mem.At()));
  return Mem.Text(kTextAt);
}

// The screen point Dx pixels into the name of the list's row Index.
inline POINT RowPoint(HWND List, Remote& Mem, int Index, int Dx) {
  RECT r{};
  r.left = LVIR_LABEL;
  Mem.Put(r);
  SendMessageA(List, LVM_GETITEMRECT, WPARAM(Index), LPARAM(Mem.At()));
  r = Mem.Get<RECT>();
  POINT p{r.left + Dx, (r.top + r.bottom) / 2};
  ClientToScreen(List, &p);
  return p;
}

// A left click with real input at a screen point.
inline void RealClick(POINT At) { testsupport::ClickMouseAt(At.x, At.y); }

// The browser started from Exe (the build's own unless given), with its main window found.
class Browser {
public:
  explicit Browser(const std::string& Exe = TANDRE_EXE) : program_(Exe, "") {
    EXPECT_TRUE(program_.Started()) << program_.Why();
    if (program_.Started() &&
        !WaitFor([&] { return (frame_ = testsupport::MainWindowOf(program_.Id(), "Tandrel")) != nullptr; }, 20000)) {
      ADD_FAILURE() << "the browser showed no main window in 20 s: " << testsupport::WhyNoMainWindow(program_);
    } else if (frame_) {
      EXPECT_EQ(testsupport::OwnWindowsOver(frame_), "") << "the test shows windows over the browser's";
    }
  }
  HWND Frame() const { return frame_; }
  testsupport::Program& Process() { return program_; }
  HWND Child(const char* Class) {
    auto list = testsupport::ChildWindowsOfClass(frame_, Class);
    return list.empty() ? nullptr : list.front();
  }
  HWND List() { return Child("TSCShellList"); }
  HWND Tree() { return Child("TSCShellTree"); }
  HWND Preview() { return Child("TPGImage"); }
  HWND StatusBar() { return Child("TFmStatusBar"); }
  // The picture as the preview shows it: the widest run of the fixtures' red and blue in one
  // row of the preview's screen pixels, and the number of rows holding them.
  SIZE Picture() {
    Shot s(Preview());
    SIZE best{};
    for (int y = 0; y < s.Height(); ++y) {
      int run = 0;
      for (int x = 0; x < s.Width(); ++x) run += s.At(x, y) == 0xFA0A0A || s.At(x, y) == 0x0A0AFA;
      if (run > best.cx) best.cx = run;
      if (run) ++best.cy;
    }
    return best;
  }
  // The classes of the window's descendants, for a failure's message.
  std::string Classes() {
    std::string all;
    for (HWND w : testsupport::ChildWindowsOfClass(frame_, "")) all += testsupport::WindowClass(w) + " ";
    return all;
  }
  int ListCount() { return int(SendMessageA(List(), LVM_GETITEMCOUNT, 0, 0)); }
  // Waits until the file list is there and holds Count items.
  bool ListShows(int Count, unsigned Ms = 10000) {
    return WaitFor([&] { return List() && ListCount() == Count; }, Ms);
  }
  void Key(HWND W, WORD Vk) {
    PostMessageA(W, WM_KEYDOWN, Vk, 1);
    PostMessageA(W, WM_KEYUP, Vk, 0xC0000001);
  }
  int Selected() { return int(SendMessageA(List(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }
  // Clicks the toolbar at X (its buttons are 25 pixels wide from X = 4; "Previous" and "Next" only
  // in the list styles).
  void Toolbar(int X) {
    HWND bar = Child("TFmToolbar");
    PostMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, 16));
    PostMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(X, 16));
  }
  static constexpr int kPrevious = 124, kNext = 149;
  // Waits until the program has handled everything posted to it so far.
  bool Settled() {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(frame_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer) != 0;
  }
  // The program's visible dialog boxes.
  std::vector<HWND> Boxes() { return testsupport::DialogsOf(program_.Id()); }
  bool MenuOpen() { return testsupport::MenuShown(program_.Id()); }
  // The processes the browser started.
  std::vector<DWORD> Started() {
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
      if (e.th32ParentProcessID == program_.Id()) ids.push_back(e.th32ProcessID);
    CloseHandle(snap);
    return ids;
  }
  // A rectangle a list or tree message writes over what it reads (In), through memory in the
  // browser's process.
  RECT AskRect(HWND W, UINT Msg, WPARAM Param, const void* In, size_t InSize) {
    RECT r{};
    HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, program_.Id());
    if (!proc) return r;
    if (void* mem = VirtualAllocEx(proc, nullptr, sizeof r, MEM_COMMIT, PAGE_READWRITE)) {
      WriteProcessMemory(proc, mem, In, InSize, nullptr);
      if (SendMessageA(W, Msg, Param, LPARAM(mem))) ReadProcessMemory(proc, mem, &r, sizeof r, nullptr);
      VirtualFreeEx(proc, mem, 0, MEM_RELEASE);
    }
    CloseHandle(proc);
    return r;
  }
  bool Close() {
    PostMessageA(frame_, WM_CLOSE, 0, 0);
    return program_.WaitEnd(15000);
  }

private:
  testsupport::Program program_;
  HWND frame_ = nullptr;
};

// Starts the browser a second time from Exe while a first copy runs: the second start must end
// without a window of its own, having handed over to the first.
inline void SecondStartEnds(const std::string& Exe) {
  testsupport::Program second(Exe, "");
  ASSERT_TRUE(second.Started()) << second.Why();
  ASSERT_TRUE(second.WaitEnd(15000)) << "the second start did not end";
  EXPECT_EQ(testsupport::MainWindowOf(second.Id(), "Tandrel"), nullptr);
}

inline RECT RectIn(HWND W, HWND Frame) {
  RECT r{};
  GetWindowRect(W, &r);
  MapWindowPoints(nullptr, Frame, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace browsertest
