// gui-test
// A second start of a program with the single-instance guard restores the first copy from
// minimised and ends by itself, without showing a window.
#include <windows.h>
#include <gtest/gtest.h>

#include "components/plcclass.h"
#include "components/plcnonvS.h"
#include "support/test_support.h"

namespace {

using testsupport::PumpUntil;

struct Process {
  PROCESS_INFORMATION pi{};
  bool Start() {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string cmd = "\"" + std::string(PROBE_EXE) + "\"";
    return CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &pi) != 0;
  }
  bool Ended(DWORD ms) { return WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0; }
  ~Process() {
    if (!pi.hProcess) return;
    if (!Ended(0)) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
};

HWND ProbeWindow(DWORD pid) {
  std::string caption = "OneInstanceProbe " + std::to_string(pid);
  return FindWindowA(nullptr, caption.c_str());
}

}  // namespace

TEST(OneInstance, SecondStartRestoresFirstAndEnds) {
  Process first;
  ASSERT_TRUE(first.Start());
  HWND w = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (w = ProbeWindow(first.pi.dwProcessId)) != nullptr; }, 20000));
  ShowWindow(w, SW_MINIMIZE);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(w) != 0; }));

  Process second;
  ASSERT_TRUE(second.Start());
  EXPECT_TRUE(second.Ended(10000));
  EXPECT_EQ(ProbeWindow(second.pi.dwProcessId), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !IsIconic(w); }, 5000));
  EXPECT_FALSE(first.Ended(0));
  PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_TRUE(first.Ended(10000));
}

TEST(OneInstance, WithoutTheRunningCopysWindowTheSecondStartRuns) {
  // A copy holds the instance name but never shows a window (it hangs at its start): a new start
  // must not end with nothing to show for it.
  HANDLE held = CreateMutexA(nullptr, FALSE, "OneInstanceProbe.exe");
  ASSERT_TRUE(held);
  Process second;
  ASSERT_TRUE(second.Start());
  HWND w = nullptr;
  EXPECT_TRUE(PumpUntil([&] { return (w = ProbeWindow(second.pi.dwProcessId)) != nullptr; }, 15000));
  EXPECT_FALSE(second.Ended(0));
  if (w) PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_TRUE(second.Ended(10000));
  CloseHandle(held);
}

TEST(OneInstance, OnePerProgram) {
  TPLCOneInstance a(nullptr);
  EXPECT_THROW(TPLCOneInstance b(nullptr), PLCEOneInstError);
}
