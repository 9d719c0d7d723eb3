// gui-test
// The shared thread hooks: registration counting, fan-out by kind, callbacks that fail or
// unregister during the walk, and the list sort.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbars/TBExCmn.h"

namespace {

// Drives the shared hook registry through three callbacks that each append a letter and the kind's
// number to one log, so a test can compare who was called and in what order. Two flags make a
// callback throw or unregister during the walk; they and the log are reset before each fixture
// test. Messages come from a hidden probe window whose procedure counts the activations that reach
// it. The fixture needs an empty registry at the start and drains it at the end, since the hooks
// outlive a single test. The list sort and the active-application check run without the fixture.
std::vector<std::string> gLog;
bool gRemoveDuringWalk = false;
bool gThrowInA = false;

void CallbackA(ToolHookKind Kind, HWND, WPARAM, LPARAM) {
  gLog.push_back("A" + std::to_string(int(Kind)));
  // Thrown after the log entry, so "A0" proves the callback was reached even though it failed.
  if (gThrowInA) throw std::runtime_error("callback failed");
}
void CallbackB(ToolHookKind Kind, HWND, WPARAM, LPARAM) {
  gLog.push_back("B" + std::to_string(int(Kind)));
}
// Removes every registration (the last one frees the registry) from inside the walk.
void CallbackRemover(ToolHookKind Kind, HWND, WPARAM, LPARAM) {
  gLog.push_back("R" + std::to_string(int(Kind)));
  if (!gRemoveDuringWalk) return;
  // The count is of records, not installs, so a callback installed twice needs two passes.
  // Removing one that is already gone changes nothing, which lets the loop name all three blindly.
  while (toolhooks::RegistrationCount() > 0) {
    RemoveToolHooks(CallbackRemover);
    RemoveToolHooks(CallbackA);
    RemoveToolHooks(CallbackB);
  }
}

LRESULT CALLBACK CountingProc(HWND W, UINT M, WPARAM WP, LPARAM LP) {
  // A missing property reads as null, so the first activation stores 1.
  if (M == WM_ACTIVATEAPP) SetPropA(W, "seen", HANDLE(intptr_t(GetPropA(W, "seen")) + 1));
  return DefWindowProcA(W, M, WP, LP);
}

HWND MakeWindow() {
  // The class name can be registered just once per process, while several tests make windows.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ToolHookProbe";
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowExA(0, "ToolHookProbe", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// Posted rather than sent, because a sent message bypasses the queue and would never be retrieved
// by PeekMessage. The loop then dispatches whatever else the thread has pending too.
void PostAndPumpMouseMove(HWND W) {
  PostMessageA(W, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

struct HookTest : ::testing::Test {
  void SetUp() override {
    gLog.clear();
    gRemoveDuringWalk = gThrowInA = false;
    // A fatal failure here skips the test body, so leftovers of an earlier test cannot distort its
    // counts.
    ASSERT_EQ(toolhooks::RegistrationCount(), 0);
  }
  void TearDown() override {
    while (toolhooks::RegistrationCount() > 0) {
      RemoveToolHooks(CallbackA);
      RemoveToolHooks(CallbackB);
      RemoveToolHooks(CallbackRemover);
    }
    for (int e = 0; e < 3; ++e) EXPECT_EQ(toolhooks::UseCount(e), 0) << "entry " << e;
  }
};

}  // namespace

TEST_F(HookTest, SameCallbackTwiceSharesOneRecordAndKeepsHooksUntilTheLast) {
  ToolHookKinds kinds{hkActivateApp, hkWindowPosChanged, hkDestroyWindow};
  InstallToolHooks(CallbackA, kinds, false);
  InstallToolHooks(CallbackA, kinds, false);
  EXPECT_EQ(toolhooks::RegistrationCount(), 1);
  // The three kinds need two hook entries, 0 and 1, and each install adds one use to both: 2 and
  // 2. Entry 2 serves mouse moves and stays unused.
  EXPECT_EQ(toolhooks::UseCount(0), 2);
  EXPECT_EQ(toolhooks::UseCount(1), 2);
  EXPECT_EQ(toolhooks::UseCount(2), 0);
  EXPECT_EQ(toolhooks::Handle(2), nullptr);
  RemoveToolHooks(CallbackA);
  EXPECT_NE(toolhooks::Handle(0), nullptr);
  EXPECT_NE(toolhooks::Handle(1), nullptr);
  RemoveToolHooks(CallbackA);
  EXPECT_EQ(toolhooks::Handle(0), nullptr);
  EXPECT_EQ(toolhooks::Handle(1), nullptr);
  EXPECT_EQ(toolhooks::RegistrationCount(), 0);
}

TEST_F(HookTest, RegistrationWithoutHooksGivesBackNoHooks) {
  InstallToolHooks(CallbackA, ToolHookKinds{hkMouseMove}, false);
  InstallToolHooks(CallbackB, ToolHookKinds{hkMouseMove}, true);
  EXPECT_EQ(toolhooks::UseCount(2), 1);
  RemoveToolHooks(CallbackB);
  EXPECT_EQ(toolhooks::UseCount(2), 1);
  EXPECT_NE(toolhooks::Handle(2), nullptr);
  // The same callback registered once with and once without hooks: two removals, one release.
  InstallToolHooks(CallbackA, ToolHookKinds{hkMouseMove}, true);
  RemoveToolHooks(CallbackA);
  EXPECT_NE(toolhooks::Handle(2), nullptr);
  RemoveToolHooks(CallbackA);
  EXPECT_EQ(toolhooks::Handle(2), nullptr);
  // Removing a callback that was never registered changes nothing.
  RemoveToolHooks(CallbackB);
  EXPECT_EQ(toolhooks::UseCount(2), 0);
}

// Removal names no kinds, so the record itself must account for entry 0 taken by the first install
// and entry 2 by the second.
TEST_F(HookTest, SecondRegistrationWithOtherKindsStaysBalanced) {
  InstallToolHooks(CallbackA, ToolHookKinds{hkActivateApp}, false);
  InstallToolHooks(CallbackA, ToolHookKinds{hkMouseMove}, false);
  RemoveToolHooks(CallbackA);
  RemoveToolHooks(CallbackA);
  // TearDown checks that every use count is back at zero.
}

TEST_F(HookTest, EventsReachOnlyTheKindsAsked) {
  InstallToolHooks(CallbackA, ToolHookKinds{hkActivateApp, hkMouseMove}, false);
  InstallToolHooks(CallbackB, ToolHookKinds{hkDestroyWindow, hkWindowPosChanged}, false);
  HWND w = MakeWindow();
  // Drops anything that creating the window logged.
  gLog.clear();
  SendMessageA(w, WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"A0"}));
  gLog.clear();
  PostAndPumpMouseMove(w);
  EXPECT_EQ(gLog, (std::vector<std::string>{"A3"}));
  gLog.clear();
  SetWindowPos(w, nullptr, 5, 5, 20, 20, SWP_NOZORDER | SWP_NOACTIVATE);
  // The loop below would pass on an empty log. How many reports one move gives is left open.
  ASSERT_FALSE(gLog.empty());
  for (const std::string& s : gLog) EXPECT_EQ(s, "B1");
  gLog.clear();
  DestroyWindow(w);
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "B2"), gLog.end());
  EXPECT_EQ(std::count_if(gLog.begin(), gLog.end(), [](const std::string& s) { return s[0] == 'A'; }), 0);
}

TEST_F(HookTest, ThrowingCallbackStopsNeitherTheOthersNorTheWindow) {
  InstallToolHooks(CallbackA, ToolHookKinds{hkActivateApp}, false);
  InstallToolHooks(CallbackB, ToolHookKinds{hkActivateApp}, false);
  gThrowInA = true;
  HWND w = MakeWindow();
  SendMessageA(w, WM_ACTIVATEAPP, TRUE, 0);
  // B was registered after A, so "B0" shows the walk went on past the exception.
  EXPECT_EQ(gLog, (std::vector<std::string>{"A0", "B0"}));
  EXPECT_EQ(intptr_t(GetPropA(w, "seen")), 1);
  RemovePropA(w, "seen");
  DestroyWindow(w);
}

TEST_F(HookTest, CallbackRemovingEveryRegistrationEndsTheWalkSafely) {
  // Registered first so that it runs before A and B; otherwise their entries would already be in
  // the log.
  InstallToolHooks(CallbackRemover, ToolHookKinds{hkActivateApp}, false);
  InstallToolHooks(CallbackA, ToolHookKinds{hkActivateApp}, false);
  InstallToolHooks(CallbackB, ToolHookKinds{hkActivateApp}, false);
  gRemoveDuringWalk = true;
  HWND w = MakeWindow();
  SendMessageA(w, WM_ACTIVATEAPP, TRUE, 0);
  // The removed callbacks are not called after their removal, and the registry is gone.
  EXPECT_EQ(gLog, (std::vector<std::string>{"R0"}));
  EXPECT_EQ(toolhooks::RegistrationCount(), 0);
  EXPECT_EQ(toolhooks::Handle(0), nullptr);
  DestroyWindow(w);
}

TEST(SortListWith, SortsByCompareWithData) {
  struct Case {
    std::vector<int> in;
  };
  const Case cases[] = {{{}}, {{7}}, {{3, 1, 2}}, {{5, 5, 1, 9, 0, 5, 3, 3}}, {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}}};
  for (const Case& c : cases) {
    std::vector<int> values = c.in;
    TList list;
    // The list holds addresses into values, so the vector must not grow afterwards. Sorting {3, 1,
    // 2} reorders the pointers to read 1, 2, 3 and leaves the vector as it was.
    for (int& v : values) list.Add(&v);
    int calls = 0;
    SortListWith(
        &list,
        [](void* a, void* b, void* data) {
          ++*static_cast<int*>(data);
          // The difference gives the sign the sort needs; the small case values cannot overflow
          // it.
          return *static_cast<int*>(a) - *static_cast<int*>(b);
        },
        &calls);
    std::vector<int> got;
    for (int i = 0; i < list.GetCount(); ++i) got.push_back(*static_cast<int*>(list.Get(i)));
    std::vector<int> want = c.in;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // With fewer than two items there is nothing to compare, so the callback must not run.
    if (c.in.size() < 2) {
      EXPECT_EQ(calls, 0);
    }
  }
}

TEST(ApplicationIsActive, FollowsTheActiveWindowOfTheThread) {
  HWND w = MakeWindow();
  ShowWindow(w, SW_SHOW);
  // Sets the active window of the calling thread, which does not require the foreground.
  SetActiveWindow(w);
  EXPECT_TRUE(ApplicationIsActive());
  DestroyWindow(w);
}
