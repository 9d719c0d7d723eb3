// The change-notification thread: watches folders with change-notification handles and posts a
// message to a control's window when one fires. The control commands it through an event pair.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "framework/Classes.h"

// The message the shell controls receive from their change thread (WM_USER + 101).
constexpr UINT SC_CHANGE_NOTICE = WM_USER + 101;

class TChangeHandlerThread : public TThread {
public:
  static constexpr int SlotCount = 64;
  // One wait takes at most 64 objects, the command event among them.
  static constexpr int MaxLiveSlots = MAXIMUM_WAIT_OBJECTS - 1;
  static constexpr DWORD AckTimeout = 2000;
  // How long destruction waits for the thread to end after the quit command (tests shorten it).
  static inline DWORD QuitTimeout = 30000;

  TChangeHandlerThread(HWND Window, UINT Message);
  ~TChangeHandlerThread() override;

  // Watches Path; Slot gets the slot used. False for an empty or unwatchable path, a full
  // slot list or no acknowledgement within two seconds.
  bool AddWatch(const std::string& Path, DWORD NotifyFilter, int& Slot, bool WatchSubtree);
  void RemoveAll();
  // Number of live slots as the thread last acknowledged them (for tests and diagnostics).
  int LiveSlotCount() const;
  HANDLE GetSlotHandle(int Slot) const { return FSlots.at(size_t(Slot)); }
  HANDLE GetPendingHandle() const { return FPendingHandle; }

protected:
  void Execute() override;
  void TerminatedSet() override;
  void BeforeDestruction() override;

private:
  enum : BYTE { cmdAdd = 0, cmdClose = 1, cmdCloseAll = 2, cmdQuit = 3 };
  bool SendCommand(BYTE Command);
  void RunCommand();
  void CloseSlot(int Slot);
  // Quits the thread, waiting at most QuitTimeout; a thread still blocked then is ended.
  void Quit();

  volatile BYTE FCommand = cmdAdd;
  HANDLE FCommandEvent;
  HANDLE FAckEvent;
  HANDLE FPendingHandle = INVALID_HANDLE_VALUE;
  int FSlotToClose = -1;
  HWND FWindow;
  UINT FMessage;
  std::vector<HANDLE> FSlots;
  int FAddedSlot = -1;
};
