// gui-test
#include <gtest/gtest.h>
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "support/test_support.h"

TEST(Timers, FiresUnderTheMessageLoop) {
  TComponent owner(nullptr);
  auto* timer = new TTimer(&owner);
  int ticks = 0;
  timer->SetInterval(20);
  timer->OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, timer);
    ++ticks;
  };
  EXPECT_TRUE(testsupport::PumpUntil([&] { return ticks >= 3; }, 3000));
  timer->SetEnabled(false);
  int stopped = ticks;
  testsupport::PumpFor(100);
  EXPECT_EQ(ticks, stopped);
}

TEST(Timers, ZeroIntervalNeverFires) {
  TTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(0);
  timer.OnTimer = [&](TObject*) { ++ticks; };
  testsupport::PumpFor(150);
  EXPECT_EQ(ticks, 0);
}

// An exception in OnTimer goes to the application's handler and the timer keeps going.
TEST(Timers, ExceptionGoesToApplicationAndTimerGoesOn) {
  std::string seen;
  Application->OnException = [&](TObject*, const Exception& e) { seen = e.Message; };
  TTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(20);
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 1) throw EInvalidOperation("first tick fails");
  };
  EXPECT_TRUE(testsupport::PumpUntil([&] { return ticks >= 3; }, 3000));
  EXPECT_EQ(seen, "first tick fails");
  Application->OnException = nullptr;
}

TEST(Timers, RunsInsideApplicationRun) {
  TTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(15);
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 2) Application->Terminate();
  };
  Application->Run();
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(Application->GetTerminated());
}

TEST(Timers, MakeNoTopLevelWindows) {
  // Programs make a dozen timers before their window shows; hidden top-level windows cost each
  // several times what a message-only one does, and a modal loop would disable them all.
  auto topLevel = [] {
    int n = 0;
    EnumThreadWindows(GetCurrentThreadId(), [](HWND, LPARAM P) { ++*reinterpret_cast<int*>(P); return TRUE; },
                      LPARAM(&n));
    return n;
  };
  const int before = topLevel();
  TComponent owner(nullptr);
  for (int i = 0; i < 5; ++i) new TTimer(&owner);
  EXPECT_EQ(before, topLevel());
}
