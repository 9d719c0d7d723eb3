// gui-test
// The real program, started from here on the same Wine server: a first start and its exit, and a
// second start that hands its file to the running copy and ends.
#include <chrono>
#include <thread>

#include "ViewerTest.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"

using testsupport::ScratchDir;

namespace {

const char kKey[] = "SOFTWARE\\Pelmora\\";

// A started program, ended by its handle if it is still running at the end.
class Program {
public:
  explicit Program(const std::string& Args) {
    std::string line = "\"" + std::string(PELMOR_EXE) + "\"" + (Args.empty() ? "" : " " + Args);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    ok_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
  }
  ~Program() {
    if (!ok_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 1);
    WaitForSingleObject(pi_.hProcess, 5000);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  bool Started() const { return ok_; }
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
};

std::string Text(HWND W) {
  char buf[1024] = {};
  GetWindowTextA(W, buf, sizeof buf);
  return buf;
}

struct FindMain {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindMainWindow(HWND W, LPARAM P) {
  auto* f = reinterpret_cast<FindMain*>(P);
  DWORD pid = 0;
  GetWindowThreadProcessId(W, &pid);
  if (pid == f->pid && IsWindowVisible(W) && Text(W).rfind("Pelmora", 0) == 0) {
    f->found = W;
    return FALSE;
  }
  return TRUE;
}

// The program's visible main window "Pelmora", or nullptr.
HWND MainWindowOf(DWORD Pid) {
  FindMain f{Pid, nullptr};
  EnumWindows(FindMainWindow, LPARAM(&f));
  return f.found;
}

std::vector<std::string> DocumentCaptions(HWND Frame) {
  std::vector<std::string> list;
  HWND client = FindWindowExA(Frame, nullptr, "MDIClient", nullptr);
  for (HWND w = client ? GetWindow(client, GW_CHILD) : nullptr; w; w = GetWindow(w, GW_HWNDNEXT)) list.push_back(Text(w));
  return list;
}

bool WaitFor(const std::function<bool()>& Cond, unsigned Ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (!Cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TRegistry& Key() {
  static TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(std::string("\\") + kKey, true);
  return reg;
}

void ClearKey() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.DeleteKey(std::string("\\") + kKey);
  TRegistry user;
  user.SetRootKey(HKEY_CURRENT_USER);
  user.DeleteKey("\\Software\\Pelmora");
}

}  // namespace

TEST(Program, FirstStartThenExitLeavesItsValues) {
  ClearKey();
  Program first("");
  ASSERT_TRUE(first.Started());
  HWND frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = MainWindowOf(first.Id())) != nullptr; }, 20000));
  EXPECT_EQ(Text(frame), "Pelmora");
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(first.WaitEnd(10000));
  EXPECT_EQ(first.ExitCode(), 0u);
  EXPECT_EQ(Key().ReadInteger("Toolbar"), 1);
  EXPECT_FALSE(Key().ValueExists("ToOpen"));
  // The window placement, under the title the program started with.
  TRegistry user;
  user.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(user.OpenKeyReadOnly("\\Software\\Pelmora\\Common"));
  EXPECT_FALSE(user.ReadString("FrameForm").empty());
  ClearKey();
}

TEST(Program, ASecondStartHandsItsFileToTheRunningCopyAndEnds) {
  ClearKey();
  ScratchDir dir;
  auto image = viewertest::Pattern(8, 6);
  const std::string path = dir.File("my  holiday picture.bmp");
  image->SaveToFile(path);
  Program first("");
  ASSERT_TRUE(first.Started());
  HWND frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = MainWindowOf(first.Id())) != nullptr; }, 20000));

  // A second start writes nothing of its own: the value the first wrote at its start and that
  // is now gone stays gone.
  TRegistry writable;
  writable.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(writable.OpenKey(std::string("\\") + kKey, true));
  writable.DeleteValue("Toolbar");
  TRegistry placement;
  placement.SetRootKey(HKEY_CURRENT_USER);
  placement.DeleteKey("\\Software\\Pelmora");
  // No arguments: nothing is handed over, and the second start still ends.
  {
    Program empty("");
    ASSERT_TRUE(empty.WaitEnd(15000));
    EXPECT_FALSE(Key().ValueExists("ToOpen"));
  }
  // Unquoted, the name arrives split at its blanks; the arguments join with single blanks.
  const std::string joined = dir.File("my holiday picture.bmp");
  ASSERT_TRUE(CopyFileA(path.c_str(), joined.c_str(), FALSE));
  {
    Program second(path);
    ASSERT_TRUE(second.WaitEnd(15000)) << "the second start did not end by itself";
    EXPECT_EQ(MainWindowOf(second.Id()), nullptr);
  }
  ASSERT_TRUE(WaitFor([&] {
    auto docs = DocumentCaptions(frame);
    return std::find(docs.begin(), docs.end(), joined) != docs.end();
  }, 5000)) << "no document window for " << joined;
  EXPECT_EQ(Key().ReadString("ToOpen"), "");
  EXPECT_EQ(DocumentCaptions(frame).size(), 1u);
  EXPECT_FALSE(writable.ValueExists("Toolbar"));
  EXPECT_FALSE(placement.KeyExists("\\Software\\Pelmora\\Common"));

  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(first.WaitEnd(10000));
  EXPECT_EQ(Key().ReadString("last1"), joined);
  ClearKey();
}
