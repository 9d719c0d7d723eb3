// Drives the system's modal dialogs from a test: while the test thread sits in a dialog's own
// message loop, a second thread finds the dialog's windows and sends them messages. Whatever the
// script does, every dialog of the test thread is cancelled at its end, so no test can hang.
#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

inline std::string WindowClass(HWND Wnd) {
  char buf[256] = {};
  GetClassNameA(Wnd, buf, sizeof buf);
  return buf;
}

// The text of a window of another thread of this process (WM_GETTEXT, not the cached title).
inline std::string WindowText(HWND Wnd) {
  LRESULT n = SendMessageA(Wnd, WM_GETTEXTLENGTH, 0, 0);
  std::string s(size_t(n) + 1, '\0');
  n = SendMessageA(Wnd, WM_GETTEXT, WPARAM(s.size()), LPARAM(s.data()));
  s.resize(size_t(n));
  return s;
}

inline BOOL CALLBACK CollectWindow(HWND w, LPARAM p) {
  reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
  return TRUE;
}

// Every descendant of Parent, depth first.
inline std::vector<HWND> Descendants(HWND Parent) {
  std::vector<HWND> all;
  EnumChildWindows(Parent, CollectWindow, LPARAM(&all));
  return all;
}

inline HWND FindDescendant(HWND Parent, const std::function<bool(HWND)>& Match) {
  for (HWND w : Descendants(Parent))
    if (Match(w)) return w;
  return nullptr;
}

inline HWND FindDescendantByClass(HWND Parent, const std::string& Class) {
  return FindDescendant(Parent, [&](HWND w) { return WindowClass(w) == Class; });
}

// Visible top-level dialog windows of a thread.
inline std::vector<HWND> ThreadDialogs(DWORD ThreadId) {
  std::vector<HWND> all, found;
  EnumThreadWindows(ThreadId, CollectWindow, LPARAM(&all));
  for (HWND w : all)
    if (IsWindowVisible(w) && WindowClass(w) == "#32770") found.push_back(w);
  return found;
}

// ---- the system's file dialog ----

constexpr int kFileTypeCombo = 0x470;  // cmb1: "Files of type"

// The file name field: the old edit (edt1), or the edit inside the newer name combo (cmb13).
inline HWND FileNameEdit(HWND Dialog) {
  HWND w = GetDlgItem(Dialog, 0x480);
  if (!w) w = GetDlgItem(Dialog, 0x47C);
  if (w && WindowClass(w) != "Edit") w = FindDescendantByClass(w, "Edit");
  return w;
}

inline std::vector<std::string> ComboItems(HWND Combo) {
  std::vector<std::string> items;
  int n = int(SendMessageA(Combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    std::string s(size_t(SendMessageA(Combo, CB_GETLBTEXTLEN, i, 0)) + 1, '\0');
    s.resize(size_t(SendMessageA(Combo, CB_GETLBTEXT, i, LPARAM(s.data()))));
    items.push_back(s);
  }
  return items;
}

class DialogDriver {
public:
  // Script runs on a second thread with this driver; Modal runs on the calling thread and shows
  // the dialog. Returns when both are done.
  static void Run(const std::function<void()>& Modal, const std::function<void(DialogDriver&)>& Script) {
    DialogDriver d(GetCurrentThreadId());
    std::thread t([&] {
      Script(d);
      d.CancelAll();
    });
    Modal();
    d.modalDone_ = true;
    t.join();
  }

  DWORD TestThread() const { return thread_; }
  bool ModalDone() const { return modalDone_; }

  // Waits (without pumping: this is not the dialog's thread) until Cond holds.
  bool WaitUntil(const std::function<bool()>& Cond, unsigned TimeoutMs = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // The test thread's dialog, once it is visible; nullptr after the timeout or when the modal
  // part has already returned.
  HWND WaitForDialog(unsigned TimeoutMs = 10000) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
          if (modalDone_) return true;
          auto all = ThreadDialogs(thread_);
          found = all.empty() ? nullptr : all.front();
          return found != nullptr;
        },
        TimeoutMs);
    return found;
  }

  // Presses a dialog's button by id as a click would (BN_CLICKED to the dialog).
  static void Press(HWND Dialog, int Id) {
    PostMessageA(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), LPARAM(GetDlgItem(Dialog, Id)));
  }

  // Cancels every dialog of the test thread until the modal part returns (5 s at most).
  void CancelAll() {
    WaitUntil(
        [&] {
          if (modalDone_) return true;
          for (HWND w : ThreadDialogs(thread_)) PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
          return false;
        },
        5000);
  }

private:
  explicit DialogDriver(DWORD Thread) : thread_(Thread) {}
  DWORD thread_;
  std::atomic<bool> modalDone_{false};
};

}  // namespace testsupport
