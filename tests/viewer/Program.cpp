// gui-test
// The real program, started from here on the same Wine server: a first start and its exit, and a
// second start that hands its file to the running copy and ends.
#include <chrono>
#include <thread>

#include "ViewerTest.h"
#include "support/program_driver.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"

using testsupport::ScratchDir;
using testsupport::WaitFor;
const auto Text = testsupport::WindowText;

namespace {

const char kKey[] = "SOFTWARE\\Pelmora\\";

// The viewer's visible main window "Pelmora", or nullptr.
HWND MainWindowOf(DWORD Pid) { return testsupport::MainWindowOf(Pid, "Pelmora"); }

// A start of the viewer.
class Program : public testsupport::Program {
public:
  explicit Program(const std::string& Args) : testsupport::Program(PELMOR_EXE, Args) {}
};

std::vector<std::string> DocumentCaptions(HWND Frame) {
  std::vector<std::string> list;
  HWND client = FindWindowExA(Frame, nullptr, "MDIClient", nullptr);
  for (HWND w = client ? GetWindow(client, GW_CHILD) : nullptr; w; w = GetWindow(w, GW_HWNDNEXT)) list.push_back(Text(w));
  return list;
}

TRegistry& Key() {
  static TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(std::string("\\") + kKey, true);
  return reg;
}

void ClearKey() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.DeleteKey(std::string("\\") + kKey);
  TRegistry user;
  user.SetRootKey(HKEY_CURRENT_USER);
  user.DeleteKey("\\Software\\Pelmora");
}

}  // namespace

TEST(Program, FirstStartThenExitLeavesItsValues) {
  ClearKey();
  Program first("");
  ASSERT_TRUE(first.Started());
  HWND frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = MainWindowOf(first.Id())) != nullptr; }, 20000));
  EXPECT_EQ(Text(frame), "Pelmora");
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(first.WaitEnd(10000));
  EXPECT_EQ(first.ExitCode(), 0u);
  EXPECT_EQ(Key().ReadInteger("Toolbar"), 1);
  EXPECT_FALSE(Key().ValueExists("ToOpen"));
  // The window placement, under the title the program started with.
  TRegistry user;
  user.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(user.OpenKeyReadOnly("\\Software\\Pelmora\\Common"));
  EXPECT_FALSE(user.ReadString("FrameForm").empty());
  ClearKey();
}

TEST(Program, ASecondStartHandsItsFileToTheRunningCopyAndEnds) {
  ClearKey();
  ScratchDir dir;
  auto image = viewertest::Pattern(8, 6);
  const std::string path = dir.File("my  holiday picture.bmp");
  image->SaveToFile(path);
  Program first("");
  ASSERT_TRUE(first.Started());
  HWND frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = MainWindowOf(first.Id())) != nullptr; }, 20000));

  // A second start writes nothing of its own: the value the first wrote at its start and that
  // is now gone stays gone.
  TRegistry writable;
  writable.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(writable.OpenKey(std::string("\\") + kKey, true));
  writable.DeleteValue("Toolbar");
  TRegistry placement;
  placement.SetRootKey(HKEY_CURRENT_USER);
  placement.DeleteKey("\\Software\\Pelmora");
  // No arguments: nothing is handed over, and the second start still ends.
  {
    Program empty("");
    ASSERT_TRUE(empty.WaitEnd(15000));
    EXPECT_FALSE(Key().ValueExists("ToOpen"));
  }
  // Unquoted, the name arrives split at its blanks; the arguments join with single blanks.
  const std::string joined = dir.File("my holiday picture.bmp");
  ASSERT_TRUE(CopyFileA(path.c_str(), joined.c_str(), FALSE));
  {
    Program second(path);
    ASSERT_TRUE(second.WaitEnd(15000)) << "the second start did not end by itself";
    EXPECT_EQ(MainWindowOf(second.Id()), nullptr);
  }
  ASSERT_TRUE(WaitFor([&] {
    auto docs = DocumentCaptions(frame);
    return std::find(docs.begin(), docs.end(), joined) != docs.end();
  }, 5000)) << "no document window for " << joined;
  EXPECT_EQ(Key().ReadString("ToOpen"), "");
  EXPECT_EQ(DocumentCaptions(frame).size(), 1u);
  EXPECT_FALSE(writable.ValueExists("Toolbar"));
  EXPECT_FALSE(placement.KeyExists("\\Software\\Pelmora\\Common"));

  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(first.WaitEnd(10000));
  EXPECT_EQ(Key().ReadString("last1"), joined);
  ClearKey();
}
