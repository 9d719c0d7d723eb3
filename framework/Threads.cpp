// TThread and the Synchronize queue served on the user interface thread.
#include "framework/Classes.h"
#include <process.h>
#include <deque>

namespace {

// Taken when this unit starts, which happens on the thread that runs main.
const DWORD gMainThreadId = GetCurrentThreadId();

constexpr UINT WM_SYNC_WAKE = WM_APP + 0x3A1;  // "a Synchronize call is waiting"

// Lives on the stack of the thread that called Synchronize. The queue holds a bare pointer to it,
// which stays valid because that caller blocks until Done is set.
struct SyncRequest {
  const TThreadMethod* Method;
  std::exception_ptr Error;
  HANDLE Done;
};

struct SyncQueue {
  SyncQueue() {
    InitializeCriticalSection(&Lock);
    Pending = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  CRITICAL_SECTION Lock;
  HANDLE Pending;  // set while the queue holds requests
  std::deque<SyncRequest*> Requests;
  HWND Window = nullptr;
};

// Never destroyed: workers may still queue while the program ends.
SyncQueue& Queue() {
  static SyncQueue* q = new SyncQueue;
  return *q;
}

LRESULT CALLBACK SyncWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYNC_WAKE) {
    CheckSynchronize();
    return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

// The posted message reaches SyncWndProc through whichever message loop is running on the main
// thread. The WM_NULL fallback merely wakes that thread, so the request then waits for a
// CheckSynchronize call.
void WakeMainThread() {
  HWND w = Queue().Window;
  if (!w || !PostMessageA(w, WM_SYNC_WAKE, 0, 0)) PostThreadMessageA(gMainThreadId, WM_NULL, 0, 0);
}

}  // namespace

DWORD MainThreadID() { return gMainThreadId; }

void InitSynchronize() {
  SyncQueue& q = Queue();
  // A window belongs to the thread that creates it, so a call from a worker leaves the creation to
  // a later call on the main thread.
  if (q.Window || GetCurrentThreadId() != gMainThreadId) return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = SyncWndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "PelmorSyncWindow";
  RegisterClassA(&wc);
  q.Window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
}

bool CheckSynchronize() {
  if (GetCurrentThreadId() != gMainThreadId) return false;
  SyncQueue& q = Queue();
  bool any = false;
  for (;;) {
    SyncRequest* req = nullptr;
    // The lock covers just the pop, so other threads can queue while a method runs, and a method
    // may itself re-enter CheckSynchronize.
    EnterCriticalSection(&q.Lock);
    if (!q.Requests.empty()) {
      req = q.Requests.front();
      q.Requests.pop_front();
    }
    // Reset under the same lock that Synchronize sets it under, so a new request can't lose its
    // signal. With two requests queued, the first pass leaves Pending set and the second clears
    // it.
    if (q.Requests.empty()) ResetEvent(q.Pending);
    LeaveCriticalSection(&q.Lock);
    if (!req) return any;
    any = true;
    try {
      (*req->Method)();
    } catch (...) {
      req->Error = std::current_exception();
    }
    // Error must be stored before this. Once Done is set the caller may return, so req must not be
    // touched again.
    SetEvent(req->Done);
  }
}

// ---- TThread ----

TThread::TThread(bool CreateSuspended) : createSuspended_(CreateSuspended) {
  InitSynchronize();
  unsigned id = 0;
  // Always starts suspended, because the derived object is not built yet and ThreadProc calls the
  // virtual Execute. AfterConstruction resumes it unless createSuspended_ was asked for.
  uintptr_t h = _beginthreadex(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &id);
  if (!h) throw EThread("Thread creation error: " + SysErrorMessage(GetLastError()));
  handle_ = reinterpret_cast<HANDLE>(h);
  threadId_ = id;
}

TThread::~TThread() {
  StopAndWait();
  if (handle_) CloseHandle(handle_);
}

void TThread::BeforeDestruction() {
  // The derived part is whole here, so its TerminatedSet can wake the worker.
  StopAndWait();
}

void TThread::StopAndWait() {
  // A thread that deletes itself can't wait for its own end. stopped_ makes the destructor's call
  // do nothing after BeforeDestruction has already waited.
  if (GetCurrentThreadId() == threadId_ || !handle_ || stopped_) return;
  stopped_ = true;
  if (!started_) {
    // Let the never-started thread run out without touching Execute.
    abandoned_ = true;
    ResumeThread(handle_);
    WaitForSingleObject(handle_, INFINITE);
  } else {
    // Also when finished: OnTerminate may still be waiting for this thread to serve it.
    Terminate();
    freeOnTerminate_ = false;
    WaitFor();
  }
}

void TThread::Terminate() {
  terminated_ = true;
  TerminatedSet();
}

void TThread::AfterConstruction() {
  if (!createSuspended_) Resume();
}

void TThread::Resume() {
  if (started_) return;
  started_ = true;
  ResumeThread(handle_);
}

unsigned __stdcall TThread::ThreadProc(void* self) {
  TThread* t = static_cast<TThread*>(self);
  if (t->abandoned_) return 0;
  try {
    if (!t->terminated_) t->Execute();
  } catch (...) {
    t->fatalException_ = std::current_exception();
  }
  bool freeIt = t->freeOnTerminate_;
  // Copied now because returnValue_ is gone once the object deletes itself below.
  unsigned result = static_cast<unsigned>(t->returnValue_);
  t->finished_ = true;
  try {
    t->DoTerminate();
  } catch (...) {
  }
  if (freeIt) delete t;
  return result;
}

void TThread::DoTerminate() {
  // Blocks the worker until the handler has run on the main thread. An exception in the handler
  // comes back here and is swallowed by ThreadProc.
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

int TThread::WaitFor() {
  if (!started_) throw EThread("Cannot wait for a thread that was never started");
  if (freeOnTerminate_) throw EThread("Cannot wait for a thread that frees itself");
  if (GetCurrentThreadId() == gMainThreadId) {
    // Keep serving Synchronize calls and sent messages, or a worker waiting on us never ends.
    HANDLE handles[2] = {handle_, Queue().Pending};
    for (;;) {
      // Posted messages, WM_SYNC_WAKE included, don't end this wait, which is why Pending is one
      // of the handles. Index 0 means the thread ended, 1 means requests wait, and 2 means a sent
      // message arrived.
      DWORD r = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_SENDMESSAGE);
      if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
      if (r == WAIT_OBJECT_0 + 1) CheckSynchronize();
      else {
        MSG msg;
        // Peeking delivers the waiting sent messages, while PM_NOREMOVE leaves posted ones in the
        // queue.
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
      }
    }
  } else {
    WaitForSingleObject(handle_, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeThread(handle_, &code);
  return static_cast<int>(code);
}

// Indexed by TThreadPriority, so the order must match that enum.
static const int kPriorities[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                                  THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                  THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                                  THREAD_PRIORITY_TIME_CRITICAL};

TThreadPriority TThread::GetPriority() const {
  int p = GetThreadPriority(handle_);
  for (int i = 0; i <= tpTimeCritical; ++i)
    if (kPriorities[i] == p) return static_cast<TThreadPriority>(i);
  return tpNormal;
}

void TThread::SetPriority(TThreadPriority Value) {
  if (Value < tpIdle || Value > tpTimeCritical) throw EThread("Invalid thread priority");
  if (!SetThreadPriority(handle_, kPriorities[Value]))
    throw EThread("Cannot set thread priority: " + SysErrorMessage(GetLastError()));
}

void TThread::Synchronize(const TThreadMethod& Method) { Synchronize(this, Method); }

void TThread::Synchronize(TThread* Thread, const TThreadMethod& Method) {
  if (!Method) return;
  // Queueing here would make the main thread wait for itself.
  if (GetCurrentThreadId() == gMainThreadId) {
    Method();
    return;
  }
  SyncRequest req{&Method, nullptr, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  if (!req.Done) throw EThread("Cannot synchronize: " + SysErrorMessage(GetLastError()));
  SyncQueue& q = Queue();
  EnterCriticalSection(&q.Lock);
  q.Requests.push_back(&req);
  SetEvent(q.Pending);
  LeaveCriticalSection(&q.Lock);
  WakeMainThread();
  WaitForSingleObject(req.Done, INFINITE);
  // Closed before the rethrow, so a failing method doesn't leak the event.
  CloseHandle(req.Done);
  if (req.Error) std::rethrow_exception(req.Error);
}
