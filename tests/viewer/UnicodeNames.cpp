// gui-test
// The real viewer with files named in any script: on its command line, handed over by a second
// start, and kept among the recent files as named.
#include <algorithm>
#include <string>
#include <vector>

#include "ViewerProgram.h"
#include "ViewerTest.h"
#include "support/program_driver.h"

using testsupport::DialogsOf;
using testsupport::ScratchDir;
using testsupport::WaitFor;

using namespace viewerprogram;

namespace {

std::wstring Wide(const std::string& S) {
  std::wstring w(S.size(), L'\0');
  w.resize(size_t(MultiByteToWideChar(CP_ACP, 0, S.data(), int(S.size()), w.data(), int(w.size()))));
  return w;
}

// A start of the viewer with a command line the test's own code page may not hold.
class WideStart {
public:
  explicit WideStart(const std::wstring& File) {
    std::wstring line = L"\"" + Wide(PELMOR_EXE) + L"\" " + File;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ok_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
  }
  ~WideStart() {
    if (!ok_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 1);
    WaitForSingleObject(pi_.hProcess, 5000);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  WideStart(const WideStart&) = delete;
  WideStart& operator=(const WideStart&) = delete;
  bool Started() const { return ok_; }
  DWORD Id() const { return pi_.dwProcessId; }
  bool WaitEnd(DWORD Ms) { return WaitForSingleObject(pi_.hProcess, Ms) == WAIT_OBJECT_0; }

private:
  PROCESS_INFORMATION pi_{};
  bool ok_ = false;
};

std::vector<std::wstring> WideCaptions(HWND Frame) {
  std::vector<std::wstring> list;
  for (HWND w : DocumentWindows(Frame)) {
    wchar_t buf[1024] = {};
    GetWindowTextW(w, buf, 1024);
    list.push_back(buf);
  }
  return list;
}

bool Shows(HWND Frame, const std::wstring& Caption) {
  for (const std::wstring& c : WideCaptions(Frame))
    if (c == Caption) return true;
  return false;
}

std::wstring ReadWide(const wchar_t* Name) {
  wchar_t buf[1024] = {};
  DWORD size = sizeof buf - sizeof(wchar_t);
  RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Pelmora", Name, RRF_RT_REG_SZ, nullptr, buf, &size);
  return buf;
}

}  // namespace

TEST(UnicodeNames, CommandLineAndHandOverOpenNamesInAnyScript) {
  ClearKey();
  ScratchDir dir;
  const std::wstring folder = Wide(dir.Path());
  // Cyrillic, Greek, and a name that came through before (an accent and the euro sign).
  const std::wstring cat = folder + L"\\\u041A\u043E\u0448\u043A\u0430.bmp";
  const std::wstring omega = folder + L"\\\u03A9mega.bmp";
  const std::wstring euro = folder + L"\\caf\u00E9 \u20AC.bmp";
  auto image = viewertest::Pattern(8, 6);
  image->SaveToFile(dir.File("plain.bmp"));
  for (const std::wstring& name : {cat, omega, euro})
    ASSERT_TRUE(CopyFileW(Wide(dir.File("plain.bmp")).c_str(), name.c_str(), FALSE));

  WideStart first(cat);
  ASSERT_TRUE(first.Started());
  HWND frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = MainWindowOf(first.Id())) != nullptr; }, 20000));
  EXPECT_TRUE(WaitFor([&] { return Shows(frame, cat); }, 10000)) << "the command line's file is not open";
  for (const std::wstring& name : {omega, euro}) {
    WideStart second(name);
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(second.WaitEnd(15000)) << "the second start did not end by itself";
    EXPECT_TRUE(WaitFor([&] { return Shows(frame, name); }, 10000)) << "a handed-over file is not open";
  }
  EXPECT_EQ(WideCaptions(frame).size(), 3u);
  EXPECT_TRUE(DialogsOf(first.Id()).empty()) << testsupport::BoxText(DialogsOf(first.Id()).front());

  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(first.WaitEnd(10000));
  // Each window puts its file first as it closes, so the order is the closing order.
  std::vector<std::wstring> recent = {ReadWide(L"last1"), ReadWide(L"last2"), ReadWide(L"last3")};
  std::vector<std::wstring> opened = {cat, omega, euro};
  std::sort(recent.begin(), recent.end());
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(recent, opened);
  ClearKey();
}
