// The change-notification thread.
#include "shell/SCChangeThread.h"

#include <algorithm>

TChangeHandlerThread::TChangeHandlerThread(HWND Window, UINT Message)
    : TThread(true), FWindow(Window), FMessage(Message),
      FSlots(size_t(SlotCount), INVALID_HANDLE_VALUE) {
  FCommandEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  FAckEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!FCommandEvent || !FAckEvent) {
    if (FCommandEvent) CloseHandle(FCommandEvent);
    if (FAckEvent) CloseHandle(FAckEvent);
    RaiseLastOSError();
  }
  Resume();
}

void TChangeHandlerThread::Quit() {
  if (GetSuspended() || GetFinished()) return;
  Terminate();
  // A watch blocked inside the system must not hang the control's close for ever: past the
  // bound the thread is ended, so nothing it holds is touched after this object goes.
  if (WaitForSingleObject(GetHandle(), QuitTimeout) == WAIT_TIMEOUT) TerminateThread(GetHandle(), 1);
}

void TChangeHandlerThread::BeforeDestruction() {
  Quit();
  TThread::BeforeDestruction();
}

TChangeHandlerThread::~TChangeHandlerThread() {
  // delete has stopped the thread already; one on the stack is stopped here.
  Quit();
  Terminate();
  WaitFor();
  CloseHandle(FCommandEvent);
  CloseHandle(FAckEvent);
  for (HANDLE h : FSlots)
    if (h != INVALID_HANDLE_VALUE) FindCloseChangeNotification(h);
  if (FPendingHandle != INVALID_HANDLE_VALUE) FindCloseChangeNotification(FPendingHandle);
}

void TChangeHandlerThread::TerminatedSet() {
  // The thread sleeps on the command event: the quit command wakes it.
  FCommand = cmdQuit;
  SetEvent(FCommandEvent);
}

bool TChangeHandlerThread::SendCommand(BYTE Command) {
  FCommand = Command;
  ResetEvent(FAckEvent);
  SetEvent(FCommandEvent);
  return WaitForSingleObject(FAckEvent, AckTimeout) == WAIT_OBJECT_0;
}

bool TChangeHandlerThread::AddWatch(const std::string& Path, DWORD NotifyFilter, int& Slot,
                                    bool WatchSubtree) {
  Slot = -1;
  if (Path.empty()) return false;
  HANDLE h = FindFirstChangeNotificationA(Path.c_str(), WatchSubtree ? TRUE : FALSE, NotifyFilter);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
  // A handle a full list left pending would otherwise be lost when this one replaces it.
  if (FPendingHandle != INVALID_HANDLE_VALUE) FindCloseChangeNotification(FPendingHandle);
  FPendingHandle = h;
  if (!SendCommand(cmdAdd)) return false;
  Slot = FAddedSlot;
  return FAddedSlot != -1;
}

void TChangeHandlerThread::RemoveAll() { SendCommand(cmdCloseAll); }

int TChangeHandlerThread::LiveSlotCount() const {
  return int(std::count_if(FSlots.begin(), FSlots.end(),
                           [](HANDLE h) { return h != INVALID_HANDLE_VALUE; }));
}

void TChangeHandlerThread::CloseSlot(int Slot) {
  if (Slot < 0 || Slot >= SlotCount || FSlots[size_t(Slot)] == INVALID_HANDLE_VALUE) return;
  FindCloseChangeNotification(FSlots[size_t(Slot)]);
  FSlots[size_t(Slot)] = INVALID_HANDLE_VALUE;
}

void TChangeHandlerThread::RunCommand() {
  switch (FCommand) {
    case cmdAdd: {
      FAddedSlot = -1;
      // Past 63 live slots the next wait could not take them all with the command event.
      if (LiveSlotCount() >= MaxLiveSlots) break;
      auto free = std::find(FSlots.begin(), FSlots.end(), INVALID_HANDLE_VALUE);
      if (free == FSlots.end()) break;
      *free = FPendingHandle;
      FPendingHandle = INVALID_HANDLE_VALUE;
      FAddedSlot = int(free - FSlots.begin());
      break;
    }
    case cmdClose: CloseSlot(FSlotToClose); break;
    case cmdCloseAll:
      for (int i = 0; i < SlotCount; ++i) CloseSlot(i);
      break;
    default: break;
  }
}

void TChangeHandlerThread::Execute() {
  HANDLE waits[MAXIMUM_WAIT_OBJECTS];
  int from[MAXIMUM_WAIT_OBJECTS];
  for (;;) {
    DWORD count = 0;
    waits[count++] = FCommandEvent;
    for (int i = 0; i < SlotCount && count < MAXIMUM_WAIT_OBJECTS; ++i)
      if (FSlots[size_t(i)] != INVALID_HANDLE_VALUE) {
        from[count] = i;
        waits[count++] = FSlots[size_t(i)];
      }
    DWORD r = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
    if (Terminated()) return;
    if (r == WAIT_OBJECT_0) {
      if (FCommand == cmdQuit) return;
      RunCommand();
      SetEvent(FAckEvent);
    } else if (r > WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + count) {
      int slot = from[r - WAIT_OBJECT_0];
      if (FWindow) PostMessageA(FWindow, FMessage, WPARAM(slot), 0);
      if (!FindNextChangeNotification(FSlots[size_t(slot)])) CloseSlot(slot);
    } else {
      // A failed wait would fail again at once: do not spin on it.
      Sleep(50);
    }
  }
}
