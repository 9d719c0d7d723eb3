// Starting the real viewer from a test on the same Wine server: its main window, its documents,
// its registry key, and its end.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "framework/Graphics.h"
#include "framework/Registry.h"
#include "gif/QuietGIFLibrary.h"
#include "support/program_driver.h"
#include "support/test_support.h"

namespace viewerprogram {

// The only set-up these programs have: the imaging library, to write the files the viewer is given.
// No window of the test's own stands on the screen where the viewer's opens.
inline const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new QuietGIFEnvironment);

using testsupport::DialogsOf;
using testsupport::MenuShown;
using testsupport::WaitFor;

inline const char kKey[] = "SOFTWARE\\Pelmora\\";

// The viewer's visible main window "Pelmora", or nullptr (a message box may bear the same caption).
inline HWND MainWindowOf(DWORD Pid) {
  HWND w = testsupport::MainWindowOf(Pid, "Pelmora");
  return w && testsupport::WindowClass(w) == "TFrameForm" ? w : nullptr;
}

// A start of the viewer.
class Program : public testsupport::Program {
public:
  explicit Program(const std::string& Args) : testsupport::Program(PELMOR_EXE, Args) {}
};

// The frame's document windows, in one snapshot: a walk from window to window can meet a window
// twice, or miss one, while the program brings a new document to the top.
inline std::vector<HWND> DocumentWindows(HWND Frame) {
  struct Walk {
    HWND client;
    std::vector<HWND> list;
  } walk{FindWindowExA(Frame, nullptr, "MDIClient", nullptr), {}};
  if (!walk.client) return walk.list;
  EnumChildWindows(walk.client, [](HWND W, LPARAM P) -> BOOL {
    auto* w = reinterpret_cast<Walk*>(P);
    if (GetAncestor(W, GA_PARENT) == w->client) w->list.push_back(W);
    return TRUE;
  }, LPARAM(&walk));
  return walk.list;
}

inline std::vector<std::string> DocumentCaptions(HWND Frame) {
  std::vector<std::string> list;
  for (HWND w : DocumentWindows(Frame)) list.push_back(testsupport::WindowText(w));
  return list;
}

// The documents on screen. A document's window is made hidden and shown once its file is in, so
// one that is listed above may still be loading.
inline std::vector<std::string> ShownDocuments(HWND Frame) {
  std::vector<std::string> list;
  for (HWND w : DocumentWindows(Frame))
    if (IsWindowVisible(w)) list.push_back(testsupport::WindowText(w));
  return list;
}

// Starts the viewer with Args and waits for its main window.
struct Started {
  explicit Started(const std::string& Args) : program(Args) {
    if (!program.Started()) ADD_FAILURE() << "the viewer did not start: " << program.Why();
    else if (!WaitFor([&] { return (frame = MainWindowOf(program.Id())) != nullptr; }, 20000))
      ADD_FAILURE() << "the viewer showed no main window in 20 s: " << testsupport::WhyNoMainWindow(program);
    else
      EXPECT_EQ(testsupport::OwnWindowsOver(frame), "") << "the test shows windows over the viewer's";
  }
  ~Started() {
    if (frame && IsWindow(frame)) PostMessageA(frame, WM_CLOSE, 0, 0);
    program.WaitEnd(10000);
  }
  Program program;
  HWND frame = nullptr;
};

// Closes the viewer, answering No when it asks to save an edited or untitled picture, and waits
// for its end (a program ended by force can leave the next one without the keyboard).
inline void CloseAnsweringNo(Started& Viewer) {
  PostMessageA(Viewer.frame, WM_CLOSE, 0, 0);
  WaitFor([&] {
    if (Viewer.program.WaitEnd(0)) return true;
    for (HWND box : DialogsOf(Viewer.program.Id())) PostMessageA(box, WM_COMMAND, IDNO, 0);
    return false;
  }, 10000);
}

inline TRegistry& Key() {
  static TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(std::string("\\") + kKey, true);
  return reg;
}

inline void ClearKey() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.DeleteKey(std::string("\\") + kKey);
  TRegistry user;
  user.SetRootKey(HKEY_CURRENT_USER);
  user.DeleteKey("\\Software\\Pelmora");
}

// The colour the screen shows at a client point of W (0x00RRGGBB), or ~0u when it cannot be read.
inline uint32_t ScreenPixel(HWND W, int X, int Y) {
  uint32_t color = ~0u;
  testsupport::WithScreenPixels(W, [&](const uint32_t* Bits, int Width, int) {
    if (X >= 0 && X < Width) color = Bits[X] & 0xFFFFFF;
  }, Y, 1);
  return color;
}

inline HWND ActiveDocument(HWND Frame) {
  HWND client = FindWindowExA(Frame, nullptr, "MDIClient", nullptr);
  return client ? HWND(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
}

// The picture view of the active document once that document is shown, or nullptr.
inline HWND ActiveView(HWND Frame) {
  HWND document = ActiveDocument(Frame);
  return document && IsWindowVisible(document) ? FindWindowExA(document, nullptr, "TPGImage", nullptr) : nullptr;
}

// The file name field of the system's file dialog: its edit, or the edit inside its combo box.
inline HWND FileNameField(HWND Dialog) {
  if (HWND edit = GetDlgItem(Dialog, 0x480)) return edit;
  const HWND combo = GetDlgItem(Dialog, 0x47C);
  const auto edits = combo ? testsupport::ChildWindowsOfClass(combo, "Edit") : std::vector<HWND>{};
  return edits.empty() ? nullptr : edits.front();
}

// The owner of what a test puts on the clipboard for a program: a thread of its own that answers
// its messages the whole time, as a program holding the clipboard does. Wine's programs ask the
// clipboard's owner before they look at the clipboard and wait up to 5 s for its answer, so an
// owner busy in a test's wait would hold up the program's every look.
class ClipboardOwner {
public:
  static ClipboardOwner& Get() {
    static ClipboardOwner owner;
    return owner;
  }
  // Puts the graphic on the clipboard; true when the clipboard took it.
  bool Put(TGraphic* Graphic) {
    Job job{};
    Graphic->SaveToClipboardFormat(job.format, job.data, job.palette);
    return window_ && SendMessageA(window_, kPut, 0, LPARAM(&job)) != 0;
  }
  ~ClipboardOwner() {
    if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
    if (thread_.joinable()) thread_.join();
  }

private:
  static constexpr UINT kPut = WM_APP + 7;
  struct Job {
    uint16_t format;
    HANDLE data;
    HPALETTE palette;
  };
  ClipboardOwner() {
    std::promise<HWND> made;
    std::future<HWND> window = made.get_future();
    thread_ = std::thread([&made] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "PelmorTestClipboardOwner";
      RegisterClassA(&wc);
      HWND w = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
      made.set_value(w);
      MSG msg;
      while (w && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    });
    window_ = window.get();
  }
  static LRESULT CALLBACK Proc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == kPut) {
      auto* job = reinterpret_cast<Job*>(LParam);
      if (!OpenClipboard(W)) return 0;
      EmptyClipboard();
      const bool ok = job->data && SetClipboardData(job->format, job->data);
      if (job->palette) SetClipboardData(CF_PALETTE, job->palette);
      CloseClipboard();
      return ok;
    }
    if (Msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(W, Msg, WParam, LParam);
  }
  std::thread thread_;
  HWND window_ = nullptr;
};

// Without a window manager a closed menu or another program's end can leave the program without
// the keyboard and the mouse, even where the frame counts as the foreground window: a click on the
// empty part of the documents' area brings the frame back, as a user would.
inline bool TakeForeground(HWND Frame) {
  RECT area{};
  GetWindowRect(FindWindowExA(Frame, nullptr, "MDIClient", nullptr), &area);
  return testsupport::ClickMouseAt(area.right - 20, area.bottom - 20) &&
         WaitFor([&] { return GetForegroundWindow() == Frame; }, 5000);
}

#ifdef PELMOR_WINDOW_MENU_PROBE
// The documents the running viewer's Window menu lists, in its order, without the "N " in front.
// Menus belong to their process: the probe library reads them inside the viewer.
inline std::vector<std::string> WindowMenuDocuments(HWND Frame) {
  DWORD pid = 0;
  const DWORD thread = GetWindowThreadProcessId(Frame, &pid);
  constexpr DWORD kSize = 65536;
  const std::string name = "PelmorTest.WindowMenu." + std::to_string(pid);
  HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name.c_str());
  static HMODULE probe = LoadLibraryA(PELMOR_WINDOW_MENU_PROBE);
  const auto proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(probe, "WindowMenuProbe")));
  HHOOK hook = map && proc ? SetWindowsHookExA(WH_CALLWNDPROC, proc, probe, thread) : nullptr;
  std::string text;
  if (hook) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(Frame, RegisterWindowMessageA("PelmorTest.WindowMenu"), 0, 0, SMTO_NORMAL, 5000, &result);
    UnhookWindowsHookEx(hook);
    if (const auto* view = static_cast<const char*>(MapViewOfFile(map, FILE_MAP_READ, 0, 0, kSize))) {
      text.assign(view, strnlen(view, kSize));
      UnmapViewOfFile(view);
    }
  }
  if (map) CloseHandle(map);
  std::vector<std::string> documents;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string entry = text.substr(at, end - at);
    if (!entry.empty() && entry[0] == '&') entry.erase(0, 1);
    const size_t blank = entry.find(' ');
    if (blank != std::string::npos && blank > 0 &&
        entry.find_first_not_of("0123456789") == blank)
      documents.push_back(entry.substr(blank + 1));
  }
  return documents;
}
#endif

}  // namespace viewerprogram
