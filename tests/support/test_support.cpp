#include "support/test_support.h"
#include <windows.h>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testsupport {

bool PumpUntil(const std::function<bool()>& cond, unsigned timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (cond()) return true;
    if (GetTickCount() - start >= timeoutMs) return cond();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void PumpFor(unsigned ms) {
  PumpUntil([] { return false; }, ms);
}

INPUT MouseInputAt(int x, int y, unsigned long buttonFlags) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = LONG((x * 65535 + w / 2) / (w - 1));
  in.mi.dy = LONG((y * 65535 + h / 2) / (h - 1));
  in.mi.dwFlags = DWORD(buttonFlags) | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return in;
}

bool MoveMouseTo(int x, int y) { return MouseButtonAt(x, y, 0); }

bool MouseButtonAt(int x, int y, unsigned long buttonFlags) {
  INPUT in = MouseInputAt(x, y, buttonFlags);
  return SendInput(1, &in, sizeof in) == 1;
}

bool ClickMouseAt(int x, int y) {
  if (!MoveMouseTo(x, y)) return false;
  INPUT in[2] = {MouseInputAt(x, y, MOUSEEVENTF_LEFTDOWN), MouseInputAt(x, y, MOUSEEVENTF_LEFTUP)};
  return SendInput(2, in, sizeof(INPUT)) == 2;
}

bool TypeText(const std::wstring& text) {
  for (wchar_t c : text) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wScan = in[1].ki.wScan = WORD(c);
    in[0].ki.dwFlags = KEYEVENTF_UNICODE;
    in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    if (SendInput(2, in, sizeof(INPUT)) != 2) return false;
  }
  return true;
}

bool TypeText(const std::string& text) {
  if (text.empty()) return true;
  std::wstring wide(text.size(), L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), int(wide.size()));
  if (n <= 0) return false;
  wide.resize(size_t(n));
  return TypeText(wide);
}

// Wine keeps the keys sent to it apart from what the X server knows is held. Each time the pointer
// enters one of a program's windows (a window opening or closing under it will do) or a window of
// it takes the focus, X tells the program which keys are down, and the program lets go of every
// one X does not hold: a combination sent while that notice is on its way reaches the program
// without its modifier (Alt+V as a plain "v"). So the modifiers go down first, then the foreground
// window's thread takes every notice X has for it by then, and one found let go is pressed again;
// only then the key.
namespace {

// Waits until the thread of the foreground window has taken the X events that what it did so far
// brought. Asked from a thread of its own: a thread that waits for an answer also answers, and this
// one would then count as answering, and programs that send to its windows would wait for it. A
// window of this thread takes its events when the test lets it.
void SettleForeground() {
  const HWND front = GetForegroundWindow();
  if (!front || GetWindowThreadProcessId(front, nullptr) == GetCurrentThreadId()) return;
  auto roundTrip = [front] {
    std::thread([front] { SendMessageTimeoutA(front, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr); }).join();
  };
  // The program has written out its requests to X (it does before it answers)...
  roundTrip();
  // ...X has carried them out and sent their events, as it has answered a read of the screen made
  // after them...
  HDC screen = GetDC(nullptr);
  GetPixel(screen, 0, 0);
  ReleaseDC(nullptr, screen);
  // ...and the program has taken them: an idle thread takes its X events before a message, a busy
  // one right after answering the first.
  roundTrip();
  roundTrip();
}

}  // namespace

bool PressKey(unsigned short virtualKey, std::initializer_list<unsigned short> modifiers) {
  auto press = [](unsigned short vk) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    return SendInput(1, &i, sizeof i) == 1;
  };
  for (unsigned short m : modifiers)
    if (!press(m)) return false;
  bool held = modifiers.size() == 0;
  for (int round = 0; !held && round < 5; ++round) {
    SettleForeground();
    held = true;
    for (unsigned short m : modifiers)
      if (!(GetAsyncKeyState(m) & 0x8000)) {
        held = false;
        press(m);
      }
  }
  // The key goes with its modifiers pressed once more, in one batch: one let go of since the look
  // above is held again.
  std::vector<INPUT> in;
  auto add = [&](unsigned short vk, DWORD flags) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.dwFlags = flags;
    in.push_back(i);
  };
  for (unsigned short m : modifiers) add(m, 0);
  add(virtualKey, 0);
  add(virtualKey, KEYEVENTF_KEYUP);
  for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) add(*m, KEYEVENTF_KEYUP);
  return SendInput(UINT(in.size()), in.data(), sizeof(INPUT)) == in.size() && held;
}

// Wide throughout: a test may leave a name outside the ANSI code page, which the narrow calls
// cannot name, and a folder left behind would stop a later process with the same id.
static void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring n = fd.cFileName;
      if (n == L"." || n == L"..") continue;
      const std::wstring p = dir + L"\\" + n;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(p);
      else {
        SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(p.c_str());
      }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryW(dir.c_str());
}

static void RemoveTree(const std::string& dir) {
  std::wstring wide(dir.size(), L'\0');
  wide.resize(size_t(MultiByteToWideChar(CP_ACP, 0, dir.data(), int(dir.size()), wide.data(), int(wide.size()))));
  RemoveTree(wide);
}

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  char tmp[MAX_PATH + 1];
  GetTempPathA(sizeof tmp, tmp);
  std::ostringstream os;
  os << tmp << "pelmor-test-" << GetCurrentProcessId() << "-" << counter++;
  path_ = os.str();
  RemoveTree(path_);
  if (!CreateDirectoryA(path_.c_str(), nullptr))
    throw std::runtime_error("cannot create scratch folder " + path_ + " (error " + std::to_string(GetLastError()) + ")");
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

std::string SamplePath(const std::string& name) {
  return std::string(PELMOR_SAMPLES_DIR) + "/" + name;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream os;
  os << f.rdbuf();
  return os.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot write " + path);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testsupport
