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
// there, a key pressed and released while the modifier keys are held. Each answers whether the
// system took the input.
bool MoveMouseTo(int x, int y);
bool ClickMouseAt(int x, int y);
bool PressKey(unsigned short virtualKey, std::initializer_list<unsigned short> modifiers = {});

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
