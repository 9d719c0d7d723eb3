// Helpers shared by the tests: message pumping for GUI tests, scratch files, sample paths.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>

namespace testsupport {

// Pumps the thread's messages until cond() holds or timeoutMs passes; returns cond().
bool PumpUntil(const std::function<bool()>& cond, unsigned timeoutMs = 5000);
// Pumps messages for about ms milliseconds.
void PumpFor(unsigned ms);

// Real input through the system's queue: the mouse pointer moved to a screen point, a left click
// there, a button pressed or let go there, a key pressed and released while the modifier keys are
// held. Each answers whether the system took the input. A button carries its point: under Wine a
// program may still be taking a crossing event from before the last move, which puts the pointer
// back where it was, and a press without a point of its own would land there.
INPUT MouseInputAt(int x, int y, unsigned long buttonFlags = 0);
bool MoveMouseTo(int x, int y);
bool MouseButtonAt(int x, int y, unsigned long buttonFlags);
bool ClickMouseAt(int x, int y);
bool PressKey(unsigned short virtualKey, std::initializer_list<unsigned short> modifiers = {});
// Text typed as characters, the way a layout that has them (or an on-screen keyboard) types
// them: each a key of its own that needs no modifier, so Wine letting go of a Shift that X does
// not hold cannot turn a ":" into a ";". The narrow form is in the ANSI code page.
bool TypeText(const std::wstring& text);
bool TypeText(const std::string& text);

// A fresh empty folder under the temporary folder, removed with its files by the destructor.
class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "\\" + name; }
private:
  std::string path_;
};

std::string SamplePath(const std::string& name);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace testsupport
