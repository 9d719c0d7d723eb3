#include "viewer/HandOver.h"

#include <algorithm>

#include "framework/Registry.h"
#include "framework/SysUtils.h"

namespace {

const char kValue[] = "ToOpen";

// ToOpen of Key; a missing value, or one that cannot be read, is empty.
std::string ReadValue(const std::string& Key) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(Key, true) || reg.GetDataType(kValue) != rdString) return std::string();
  try {
    return reg.ReadString(kValue);
  } catch (const Exception&) {
    return std::string();
  }
}

void WriteValue(const std::string& Key, const std::string& Value) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(Key, true)) throw ERegistryException("Cannot open " + Key);
  reg.WriteString(kValue, Value);
}

// The mutex the starts of the viewer with Key take turns by (no backslash in a kernel name).
std::string TurnName(const std::string& Key) {
  std::string name = Key;
  std::replace(name.begin(), name.end(), '\\', '/');
  return name + kValue;
}

// A kernel object handle with one owner.
class TKernelHandle {
public:
  explicit TKernelHandle(HANDLE Handle) : FHandle(Handle) {}
  ~TKernelHandle() {
    if (FHandle) CloseHandle(FHandle);
  }
  TKernelHandle(const TKernelHandle&) = delete;
  TKernelHandle& operator=(const TKernelHandle&) = delete;
  HANDLE Get() const { return FHandle; }

private:
  HANDLE FHandle;
};

// The viewer's key, watched for changes of its values: Changed is set at the next change after
// each Arm.
class TValueWatch {
public:
  explicit TValueWatch(const std::string& Key) : FChanged(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
    FKey.SetRootKey(HKEY_LOCAL_MACHINE);
    FOpen = FKey.OpenKey(Key, true);
  }
  // False when no change will be told: the caller reads again after a while instead.
  bool Arm() {
    return FOpen && FChanged.Get() &&
           RegNotifyChangeKeyValue(FKey.GetCurrentKey(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, FChanged.Get(), TRUE) ==
               ERROR_SUCCESS;
  }
  HANDLE Changed() const { return FChanged.Get(); }

private:
  TRegistry FKey;
  TKernelHandle FChanged;
  bool FOpen = false;
};

// Milliseconds left until Deadline (a GetTickCount64 value).
DWORD TimeLeft(ULONGLONG Deadline) {
  const ULONGLONG now = GetTickCount64();
  return now >= Deadline ? 0 : DWORD(Deadline - now);
}

// Waits until the value satisfies Holds; false when it still does not at Deadline. A missed
// change costs at most a tenth of a second: the value is read again that often in any case.
template <class F>
bool WaitForValue(const std::string& Key, TValueWatch& Watch, ULONGLONG Deadline, F&& Holds) {
  for (;;) {
    // Armed before the read, so a change right after the read still wakes the wait.
    Watch.Arm();
    if (Holds(ReadValue(Key))) return true;
    const DWORD left = TimeLeft(Deadline);
    if (left == 0) return false;
    WaitForSingleObject(Watch.Changed(), std::min<DWORD>(left, 100));
  }
}

}  // namespace

bool HandOverToRunningCopy(const std::string& Key, const std::string& Text, DWORD TimeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + TimeoutMs;
  // Starts take turns: finding the value free and writing it is one step among them.
  TKernelHandle turn(CreateMutexA(nullptr, FALSE, TurnName(Key).c_str()));
  if (!turn.Get()) return false;
  const DWORD got = WaitForSingleObject(turn.Get(), TimeoutMs);
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) return false;
  struct TRelease {
    HANDLE Mutex;
    ~TRelease() { ReleaseMutex(Mutex); }
  } release{turn.Get()};
  TValueWatch watch(Key);
  if (!WaitForValue(Key, watch, deadline, [](const std::string& V) { return V.empty(); })) return false;
  WriteValue(Key, Text);
  // Done once the running copy has taken it. A copy that never does (it hangs or is closing)
  // gets the name taken back, so that the start can say which file did not open.
  if (WaitForValue(Key, watch, deadline, [&](const std::string& V) { return V != Text; })) return true;
  if (ReadValue(Key) == Text) WriteValue(Key, "");
  return false;
}

// ---- the running copy's side ----

THandOverReader::THandOverReader(const std::string& Key, HWND Window, UINT Message)
    : TThread(true), FKey(Key), FWindow(Window), FMessage(Message), FStop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  // Without its stop event the thread could not be ended: the caller's own reads do the work then.
  if (FStop) Resume();
}

THandOverReader::~THandOverReader() {
  BeforeDestruction();  // the thread ends before the members it uses go
  if (FStop) CloseHandle(FStop);
}

bool THandOverReader::Poll() {
  std::lock_guard<std::mutex> lock(FLock);
  const std::string text = ReadValue(FKey);
  if (text.empty()) return false;
  // Queued before the value empties: a start is through only when its name is in the queue.
  const size_t before = FNames.size();
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string name = Trim(text.substr(at, end - at));
    if (!name.empty()) FNames.push_back(name);
    at = end + 1;
  }
  try {
    WriteValue(FKey, "");
  } catch (const Exception&) {
    // Left for the next read: a value that cannot be emptied would otherwise open twice.
    FNames.resize(before);
    return false;
  }
  return FNames.size() > before;
}

bool THandOverReader::Next(std::string& Name) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FNames.empty()) return false;
  Name = FNames.front();
  FNames.pop_front();
  return true;
}

void THandOverReader::GiveBack() {
  BeforeDestruction();  // the thread takes nothing more
  std::lock_guard<std::mutex> lock(FLock);
  if (FNames.empty()) return;
  std::string text;
  for (const std::string& name : FNames) text += name + "\n";
  // A start waiting for its name to be taken finds the value changed and ends; its name stays.
  WriteValue(FKey, text + ReadValue(FKey));
  FNames.clear();
}

void THandOverReader::Execute() {
  TValueWatch watch(FKey);
  const HANDLE events[2] = {FStop, watch.Changed()};
  while (!Terminated()) {
    const bool armed = watch.Arm();
    if (Poll()) PostMessageA(FWindow, FMessage, 0, 0);
    // Without a change notice the value is read a few times a second instead.
    WaitForMultipleObjects(armed ? 2 : 1, events, FALSE, armed ? INFINITE : 250);
  }
}

void THandOverReader::TerminatedSet() {
  if (FStop) SetEvent(FStop);
}
