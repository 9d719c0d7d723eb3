// The change-notification thread on real folders: notices, slots and its end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ShellFixtures.h"
#include "framework/Forms.h"

using testsupport::PumpUntil;
using testsupport::ScratchDir;

namespace {

constexpr UINT kMsg = SC_CHANGE_NOTICE;

// A hidden window that records the change notices it gets.
struct NoticeWindow {
  std::vector<WPARAM> Slots;
  HWND Handle = AllocateHWnd([this](TMessage& m) {
    if (m.Msg == kMsg) Slots.push_back(m.WParam);
    else m.Result = DefWindowProcA(Handle, m.Msg, m.WParam, m.LParam);
  });
  ~NoticeWindow() { DeallocateHWnd(Handle); }
};

TEST(ChangeThread, EmptyOrMissingPathIsRefused) {
  NoticeWindow w;
  TChangeHandlerThread t(w.Handle, kMsg);
  int slot = 7;
  EXPECT_FALSE(t.AddWatch("", 3, slot, false));
  EXPECT_EQ(-1, slot);
  EXPECT_FALSE(t.AddWatch("C:\\no\\such\\folder\\here", 3, slot, false));
  EXPECT_EQ(0, t.LiveSlotCount());
}

TEST(ChangeThread, NewFilePostsTheNoticeWithItsSlot) {
  ScratchDir a, b;
  NoticeWindow w;
  TChangeHandlerThread t(w.Handle, kMsg);
  int slotA = -1, slotB = -1;
  ASSERT_TRUE(t.AddWatch(a.Path(), FILE_NOTIFY_CHANGE_FILE_NAME, slotA, false));
  ASSERT_TRUE(t.AddWatch(b.Path(), FILE_NOTIFY_CHANGE_FILE_NAME, slotB, false));
  EXPECT_EQ(0, slotA);
  EXPECT_EQ(1, slotB);
  TouchFile(b.File("new.txt"));
  ASSERT_TRUE(PumpUntil([&] { return !w.Slots.empty(); }, 5000));
  EXPECT_EQ(WPARAM(1), w.Slots.front());
  // Re-armed: a second change is seen as well.
  w.Slots.clear();
  TouchFile(a.File("other.txt"));
  ASSERT_TRUE(PumpUntil([&] { return !w.Slots.empty(); }, 5000));
  EXPECT_EQ(WPARAM(0), w.Slots.front());
}

TEST(ChangeThread, RemoveAllFreesTheSlots) {
  ScratchDir a;
  NoticeWindow w;
  TChangeHandlerThread t(w.Handle, kMsg);
  int slot = -1;
  ASSERT_TRUE(t.AddWatch(a.Path(), 3, slot, false));
  ASSERT_TRUE(t.AddWatch(a.Path(), 3, slot, true));
  EXPECT_EQ(1, slot);
  t.RemoveAll();
  EXPECT_EQ(0, t.LiveSlotCount());
  ASSERT_TRUE(t.AddWatch(a.Path(), 3, slot, false));
  EXPECT_EQ(0, slot);
  // Removed watches post nothing.
  w.Slots.clear();
  TouchFile(a.File("x"));
  ASSERT_TRUE(PumpUntil([&] { return !w.Slots.empty(); }, 5000));
  testsupport::PumpFor(200);
  for (WPARAM s : w.Slots) EXPECT_EQ(WPARAM(0), s);
}

TEST(ChangeThread, SlotLimitKeepsTheWaitWorkingAndLeaksNothing) {
  ScratchDir a;
  NoticeWindow w;
  DWORD start = GetTickCount();
  {
    TChangeHandlerThread t(w.Handle, kMsg);
    int slot = -1;
    for (int i = 0; i < TChangeHandlerThread::MaxLiveSlots; ++i)
      ASSERT_TRUE(t.AddWatch(a.Path(), 3, slot, false)) << i;
    EXPECT_EQ(62, slot);
    // Refused adds: the handle left pending by one is closed when the next replaces it.
    EXPECT_FALSE(t.AddWatch(a.Path(), 3, slot, false));
    EXPECT_EQ(-1, slot);
    HANDLE first = t.GetPendingHandle();
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    EXPECT_FALSE(t.AddWatch(a.Path(), 3, slot, false));
    EXPECT_NE(first, t.GetPendingHandle());
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(first, &flags));
    // With 63 live slots the thread still waits properly: a change is posted.
    TouchFile(a.File("x"));
    ASSERT_TRUE(PumpUntil([&] { return !w.Slots.empty(); }, 5000));
    start = GetTickCount();
  }
  // Destruction with live slots and a pending handle does not hang.
  EXPECT_LT(GetTickCount() - start, 5000u);
}

// delete stops the thread before its own destructor runs: the stop itself must wake it.
TEST(ChangeThread, DeleteEndsTheWatchingThreadAtOnce) {
  ScratchDir a;
  NoticeWindow w;
  auto* t = new TChangeHandlerThread(w.Handle, kMsg);
  int slot = -1;
  ASSERT_TRUE(t->AddWatch(a.Path(), 3, slot, false));
  const DWORD start = GetTickCount();
  delete t;
  EXPECT_LT(GetTickCount() - start, 2000u);
}

// A watch stuck inside the system (a slow network drive) never gives its thread back; closing the
// control must go on after the bound all the same. Suspending the thread stands for the stuck call.
TEST(ChangeThread, DestructionOfAThreadThatNeverAnswersEndsAfterTheBound) {
  ScratchDir a;
  NoticeWindow w;
  const DWORD bound = TChangeHandlerThread::QuitTimeout;
  TChangeHandlerThread::QuitTimeout = 300;
  std::atomic<DWORD> took{0};
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread closer([&] {
    auto* t = new TChangeHandlerThread(w.Handle, kMsg);
    int slot = -1;
    t->AddWatch(a.Path(), 3, slot, false);
    SuspendThread(t->GetHandle());
    const DWORD start = GetTickCount();
    delete t;
    took = GetTickCount() - start;
    SetEvent(done);
  });
  // Without the bound the close never ends: the test gives up after 10 seconds.
  const bool ended = WaitForSingleObject(done, 10000) == WAIT_OBJECT_0;
  if (!ended) closer.detach();
  ASSERT_TRUE(ended) << "destruction hangs";
  closer.join();
  CloseHandle(done);
  EXPECT_GE(took.load(), 250u);
  EXPECT_LT(took.load(), 5000u);
  TChangeHandlerThread::QuitTimeout = bound;
}

TEST(ChangeThread, DestructionClosesLiveAndPendingHandles) {
  ScratchDir a;
  NoticeWindow w;
  std::vector<HANDLE> handles;
  {
    TChangeHandlerThread t(w.Handle, kMsg);
    int slot = -1;
    for (int i = 0; i < 70; ++i) t.AddWatch(a.Path(), 3, slot, false);
    EXPECT_EQ(TChangeHandlerThread::MaxLiveSlots, t.LiveSlotCount());
    handles.push_back(t.GetPendingHandle());
    handles.push_back(t.GetSlotHandle(0));
    handles.push_back(t.GetSlotHandle(62));
  }
  for (HANDLE h : handles) {
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(h, &flags)) << h;
  }
}

}  // namespace
