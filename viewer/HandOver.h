// The hand-over of a file name from a later start of the viewer to the copy already running. The
// value ToOpen of the viewer's registry key carries one name at a time: later starts take turns
// through a named mutex and each waits until the value is free before it writes; the running copy
// takes the value as soon as it changes, on a thread of its own, so a busy window never holds the
// writers up. Key is the viewer's key below HKEY_LOCAL_MACHINE.
#pragma once
#include <windows.h>

#include <deque>
#include <mutex>
#include <string>

#include "framework/Classes.h"

// Writes Text to ToOpen once the value is free, and waits until the running copy has taken it.
// False when either did not happen within TimeoutMs: the value then holds nothing of Text.
bool HandOverToRunningCopy(const std::string& Key, const std::string& Text, DWORD TimeoutMs);

// Takes every name handed over in the order written, from the moment it is made: a thread
// watches the value and Window is posted Message whenever a name came in. The value may hold
// several names, one a line: the ones a copy took and never opened, given back at its end.
class THandOverReader : public TThread {
public:
  THandOverReader(const std::string& Key, HWND Window, UINT Message);
  ~THandOverReader() override;

  // Takes the value now; true when a name came in (the thread does this by itself).
  bool Poll();
  // The oldest name taken and not yet given out; false when there is none.
  bool Next(std::string& Name);
  // Stops taking names and puts the ones not given out back into the value, in their order and
  // ahead of a name written meanwhile, for the next copy to open.
  void GiveBack();

protected:
  void Execute() override;
  void TerminatedSet() override;

private:
  const std::string FKey;
  HWND FWindow;
  UINT FMessage;
  HANDLE FStop;
  std::mutex FLock;  // one taker at a time, or two could take the same value
  std::deque<std::string> FNames;
};
