// gui-test
#include <gtest/gtest.h>
#include "framework/Classes.h"
#include "framework/Forms.h"
#include "support/test_support.h"
#include <atomic>
#include <functional>

namespace {

// A thread running a callable; stops itself when the callable returns.
class TFnThread : public TThread {
public:
  TFnThread(bool suspended, std::function<void(TFnThread&)> body)
      : TThread(suspended), body_(std::move(body)) {}
  ~TFnThread() override {
    if (destroyed) *destroyed = true;
  }
  using TThread::SetReturnValue;
  using TThread::Terminated;
  std::atomic<bool>* destroyed = nullptr;

protected:
  void Execute() override { body_(*this); }

private:
  std::function<void(TFnThread&)> body_;
};

}  // namespace

TEST(Threads, WorkerSynchronizesUntilTerminated) {
  std::atomic<int> calls{0};
  bool allOnMain = true;
  TFnThread t(true, [&](TFnThread& self) {
    while (!self.Terminated()) {
      self.Synchronize([&] {
        if (GetCurrentThreadId() != MainThreadID()) allOnMain = false;
        ++calls;
      });
      Sleep(1);
    }
    self.SetReturnValue(42);
  });
  EXPECT_TRUE(t.GetSuspended());
  t.Resume();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return calls >= 3; }));
  t.Terminate();
  EXPECT_EQ(t.WaitFor(), 42);
  EXPECT_TRUE(t.GetFinished());
  EXPECT_TRUE(allOnMain);
}

// The user interface thread waiting for a worker that waits for Synchronize: WaitFor must serve
// the call, or both wait forever.
TEST(Threads, WaitForServesSynchronize) {
  bool ran = false;
  TFnThread t(true, [&](TFnThread& self) { self.Synchronize([&] { ran = true; }); });
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(ran);
}

TEST(Threads, SynchronizeExceptionComesBackToWorker) {
  std::string caught;
  TFnThread t(true, [&](TFnThread& self) {
    try {
      self.Synchronize([] { throw EConvertError("bad"); });
    } catch (const EConvertError& e) {
      caught = e.Message;
    }
  });
  t.Start();
  t.WaitFor();
  EXPECT_EQ(caught, "bad");
}

TEST(Threads, OnTerminateRunsOnMainThreadAndFatalIsKept) {
  DWORD where = 0;
  TFnThread t(true, [](TFnThread&) { throw EInvalidOperation("boom"); });
  t.OnTerminate = [&](TObject* sender) {
    EXPECT_EQ(sender, &t);
    where = GetCurrentThreadId();
  };
  t.Resume();
  t.WaitFor();
  EXPECT_EQ(where, MainThreadID());
  ASSERT_TRUE(t.GetFatalException());
  EXPECT_THROW(std::rethrow_exception(t.GetFatalException()), EInvalidOperation);
}

TEST(Threads, FreeOnTerminateDeletesItself) {
  std::atomic<bool> destroyed{false};
  auto* t = new TFnThread(true, [](TFnThread&) {});
  t->destroyed = &destroyed;
  t->SetFreeOnTerminate(true);
  EXPECT_THROW(t->WaitFor(), EThread);  // never started
  t->Resume();
  EXPECT_TRUE(testsupport::PumpUntil([&] { return destroyed.load(); }));
}

TEST(Threads, CreatedRunningStartsAtAfterConstruction) {
  std::atomic<bool> ran{false};
  TFnThread t(false, [&](TFnThread&) { ran = true; });
  EXPECT_TRUE(t.GetSuspended());
  t.AfterConstruction();
  t.WaitFor();
  EXPECT_TRUE(ran);
}

TEST(Threads, NeverStartedThreadIsDeletedWithoutRunning) {
  std::atomic<bool> ran{false};
  {
    TFnThread t(true, [&](TFnThread&) { ran = true; });
    t.SetPriority(tpLower);
    EXPECT_EQ(t.GetPriority(), tpLower);
  }
  EXPECT_FALSE(ran);
}

TEST(Threads, DeletingARunningThreadStopsItFirst) {
  std::atomic<bool> started{false};
  auto* t = new TFnThread(true, [&](TFnThread& self) {
    started = true;
    while (!self.Terminated()) Sleep(1);
  });
  t->Resume();
  while (!started) Sleep(1);
  delete t;  // terminates and waits; returning at all is the test
  SUCCEED();
}

// The worker uses the derived object until it sees Terminated; it must see it while the derived
// destructor has not run yet. (Only plain members here: a worker that outlives them reads memory
// that delete has not given back yet, so a failure shows as a wrong answer, not a crash.)
class TDerivedProbe : public TThread {
public:
  explicit TDerivedProbe(std::atomic<bool>* GoneWhileRunning) : TThread(true), gone_(GoneWhileRunning) {}
  ~TDerivedProbe() override { derivedAlive_ = false; }
  std::atomic<bool> started{false};

protected:
  void Execute() override {
    started = true;
    while (!Terminated()) Sleep(1);
    Sleep(20);  // a worker finishing its last step
    *gone_ = !derivedAlive_;
  }

private:
  std::atomic<bool>* gone_;
  std::atomic<bool> derivedAlive_{true};
};

TEST(Threads, DeleteStopsTheWorkerBeforeTheDerivedPartGoes) {
  std::atomic<bool> goneWhileRunning{true};
  auto* t = new TDerivedProbe(&goneWhileRunning);
  t->Resume();
  while (!t->started) Sleep(1);
  delete t;
  EXPECT_FALSE(goneWhileRunning);
}

// A worker asleep on an event of its own is woken by Terminate through TerminatedSet, so delete
// does not wait for ever.
TEST(Threads, TerminateWakesAWorkerWaitingOnItsOwnEvent) {
  class TSleeper : public TThread {
  public:
    TSleeper() : TThread(true), wake_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~TSleeper() override { CloseHandle(wake_); }
    std::atomic<bool> waiting{false};

  protected:
    void Execute() override {
      waiting = true;
      WaitForSingleObject(wake_, INFINITE);
    }
    void TerminatedSet() override { SetEvent(wake_); }

  private:
    HANDLE wake_;
  };
  auto* t = new TSleeper;
  t->Resume();
  while (!t->waiting) Sleep(1);
  delete t;  // returning at all is the test
  SUCCEED();
}

TEST(Threads, SynchronizeWakesTheApplicationLoop) {
  int value = 0;
  TFnThread t(true, [&](TFnThread& self) {
    self.Synchronize([&] { value = 1; });
    self.Synchronize([&] { Application->Terminate(); });
  });
  t.Resume();
  Application->Run();
  t.WaitFor();
  EXPECT_EQ(value, 1);
}

