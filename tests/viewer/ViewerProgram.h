// Starting the real viewer from a test on the same Wine server: its main window, its documents,
// its registry key, and its end.
#pragma once
#include <string>
#include <vector>

#include "framework/Registry.h"
#include "support/program_driver.h"

namespace viewerprogram {

using testsupport::DialogsOf;
using testsupport::WaitFor;

inline const char kKey[] = "SOFTWARE\\Pelmora\\";

// The viewer's visible main window "Pelmora", or nullptr (a message box may bear the same caption).
inline HWND MainWindowOf(DWORD Pid) {
  HWND w = testsupport::MainWindowOf(Pid, "Pelmora");
  return w && testsupport::WindowClass(w) == "TFrameForm" ? w : nullptr;
}

// A start of the viewer.
class Program : public testsupport::Program {
public:
  explicit Program(const std::string& Args) : testsupport::Program(PELMOR_EXE, Args) {}
};

inline std::vector<std::string> DocumentCaptions(HWND Frame) {
  std::vector<std::string> list;
  HWND client = FindWindowExA(Frame, nullptr, "MDIClient", nullptr);
  for (HWND w = client ? GetWindow(client, GW_CHILD) : nullptr; w; w = GetWindow(w, GW_HWNDNEXT)) list.push_back(testsupport::WindowText(w));
  return list;
}

// Starts the viewer with Args and waits for its main window.
struct Started {
  explicit Started(const std::string& Args) : program(Args) {
    if (program.Started()) WaitFor([&] { return (frame = MainWindowOf(program.Id())) != nullptr; }, 20000);
  }
  ~Started() {
    if (frame && IsWindow(frame)) PostMessageA(frame, WM_CLOSE, 0, 0);
    program.WaitEnd(10000);
  }
  Program program;
  HWND frame = nullptr;
};

// Closes the viewer, answering No when it asks to save an edited or untitled picture, and waits
// for its end (a program ended by force can leave the next one without the keyboard).
inline void CloseAnsweringNo(Started& Viewer) {
  PostMessageA(Viewer.frame, WM_CLOSE, 0, 0);
  WaitFor([&] {
    if (Viewer.program.WaitEnd(0)) return true;
    for (HWND box : DialogsOf(Viewer.program.Id())) PostMessageA(box, WM_COMMAND, IDNO, 0);
    return false;
  }, 10000);
}

inline TRegistry& Key() {
  static TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(std::string("\\") + kKey, true);
  return reg;
}

inline void ClearKey() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.DeleteKey(std::string("\\") + kKey);
  TRegistry user;
  user.SetRootKey(HKEY_CURRENT_USER);
  user.DeleteKey("\\Software\\Pelmora");
}

}  // namespace viewerprogram
