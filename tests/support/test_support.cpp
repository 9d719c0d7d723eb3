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

bool MoveMouseTo(int x, int y) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = LONG((x * 65535 + w / 2) / (w - 1));
  in.mi.dy = LONG((y * 65535 + h / 2) / (h - 1));
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return SendInput(1, &in, sizeof in) == 1;
}

bool ClickMouseAt(int x, int y) {
  if (!MoveMouseTo(x, y)) return false;
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  return SendInput(2, in, sizeof(INPUT)) == 2;
}

// Wine keeps the keys sent to it apart from what the X server knows is held, and when a window of
// a program is entered or takes the focus it lets go of every modifier X does not hold: a
// combination sent while such a notice is on its way reaches the program without its modifier
// (Alt+V as a plain "v"). So the modifiers go down first; once the foreground window's thread has
// taken its pending events, one found let go is pressed again, and only then the key.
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
    // Asked from a thread of its own: a thread that waits for an answer also answers, and this one
    // would then count as answering, and programs that send to its windows would wait for it. A
    // window of this thread takes its events when the test lets it.
    HWND front = GetForegroundWindow();
    if (front && GetWindowThreadProcessId(front, nullptr) != GetCurrentThreadId())
      std::thread([front] { SendMessageTimeoutA(front, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr); }).join();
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

static void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string n = fd.cFileName;
      if (n == "." || n == "..") continue;
      std::string p = dir + "\\" + n;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(p);
      else {
        SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(p.c_str());
      }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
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
    throw std::runtime_error("cannot create scratch folder " + path_);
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
