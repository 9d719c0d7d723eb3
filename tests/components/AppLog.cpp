// gui-test
// The application log: header, numbering, commands, size limit with clearing and backups, and
// an exception handler whose log cannot be written.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "components/plcclass.h"
#include "framework/SysUtils.h"
#include "components/plcnonvS.h"
#include "support/test_support.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::ScratchDir;
using testsupport::WriteFileBytes;

// Splits at CRLF only. A closing CRLF adds no empty last element, while blank lines inside are
// kept, so "a\r\n\r\nb\r\n" gives "a", "", "b". Text after the last CRLF becomes the final
// element.
std::vector<std::string> Lines(const std::string& path) {
  std::string all = ReadFileBytes(path);
  std::vector<std::string> out;
  size_t p = 0;
  while (p < all.size()) {
    size_t e = all.find("\r\n", p);
    if (e == std::string::npos) { out.push_back(all.substr(p)); break; }
    out.push_back(all.substr(p, e - p));
    p = e + 2;
  }
  return out;
}

// The same rule line is expected from the header and from the #Line command.
const std::string kStars(80, '*');

// An application object apart from the global one, logging into the scratch folder. Name keeps the
// full path so that a test can seed the file before logging and read it afterwards.
struct LogApp {
  TPLCApplication App{nullptr};
  std::string Name;
  explicit LogApp(const ScratchDir& dir, TPLCApplicationOptions opts) {
    App.Options = opts;
    App.SetLogPrefix(ppFixed);
    Name = dir.File("app.log");
    App.SetLogName(Name);
  }
};

}  // namespace

TEST(AppLog, HeaderNumberingAndCommands) {
  ScratchDir dir;
  // The title is set on the global Application, and the header of a.App's log is expected to show
  // it.
  Application->SetTitle("LogTest");
  LogApp a(dir, {aoLogAlwaysClear, aoLogHeader, aoLogNr, aoLogTime});
  a.App.Version = "2.5";
  // Seeded after the log name is set, so only the first Log call can be what removes this text.
  WriteFileBytes(a.Name, "old run\r\n");
  a.App.Log("first");
  // Commands write their own line but take no number: #Line gives the stars, #CR the blank line,
  // and "second" is still 00002.
  a.App.Log("#Line");
  a.App.Log("#CR");
  a.App.Log("second");
  auto l = Lines(a.Name);
  // One blank line, seven header lines, two entries and two command lines make 12. The assertion
  // must stop the test on a mismatch, because the indexes below rely on it.
  ASSERT_EQ(l.size(), 12u);
  EXPECT_EQ(l[0], "");  // the old run's text is gone
  // rfind with position 0 is a starts-with test; the time that follows differs from run to run.
  EXPECT_EQ(l[1].rfind("LogFile started: ", 0), 0u);
  EXPECT_EQ(l[2], "Application    : LogTest");
  EXPECT_EQ(l[3], "Path/ExeName   : " + ParamStr(0));
  EXPECT_EQ(l[4], "Version        : 2.5");
  EXPECT_EQ(l[5], kStars);
  EXPECT_EQ(l[6], "");
  EXPECT_EQ(l[7], "Entries:");
  EXPECT_EQ(l[8].rfind("00001: first [", 0), 0u) << l[8];
  EXPECT_EQ(l[8].back(), ']');
  EXPECT_EQ(l[9], kStars);
  EXPECT_EQ(l[10], "");
  EXPECT_EQ(l[11].rfind("00002: second [", 0), 0u);
}

TEST(AppLog, AppendsWithoutAlwaysClearAndHeader) {
  ScratchDir dir;
  LogApp a(dir, {});
  WriteFileBytes(a.Name, "kept\r\n");
  a.App.Log("entry");
  // The command writes the header on request, although aoLogHeader is not among the options.
  a.App.Log("#Header");
  auto l = Lines(a.Name);
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[0], "kept");
  EXPECT_EQ(l[1], "entry");
  EXPECT_EQ(l[2], "");
  EXPECT_EQ(l.back(), "Entries:");
}

TEST(AppLog, SizeLimitActions) {
  // calls is the expected number of OnMaxLogSize calls. firstLine tells an appended log ("x") from
  // a restarted one (""). backups is 0 where only the two seeded backup files should exist.
  struct Case { int max; TPLCLogAction action; bool cancel; int calls; const char* firstLine; int backups; };
  const Case cases[] = {
      {100, laClearLog, false, 0, "x", 0},  // 100 or less never checks
      {-1, laClearLog, false, 0, "x", 0},
      {101, laNone, false, 1, "x", 0},      // too big, but appended as usual
      {101, laClearLog, false, 1, "", 0},   // restarted with a header
      {101, laBackupLog, false, 1, "", 3},  // moved to .l2 beside .l0 and .l1
      {101, laClearLog, true, 1, "x", 0},   // cancelled: nothing written
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    LogApp a(dir, {aoLogHeader});
    a.App.LogMaxSize = c.max;
    a.App.LogMaxAction = c.action;
    int calls = 0;
    a.App.OnMaxLogSize = [&](TObject*, const std::string& name, bool& cancel) {
      ++calls;
      EXPECT_EQ(name, a.Name);
      cancel = c.cancel;
    };
    // 3 + 200 + 2 = 205 bytes, so the file exceeds both 100 and 101, and the case with limit 100
    // shows that no check is made rather than that the log fits.
    const std::string big = "x\r\n" + std::string(200, 'y') + "\r\n";
    WriteFileBytes(a.Name, big);
    // With .l0 and .l1 taken, the next free backup name is .l2.
    WriteFileBytes(dir.File("app.l0"), "0");
    WriteFileBytes(dir.File("app.l1"), "1");
    a.App.Log("entry");
    EXPECT_EQ(calls, c.calls) << c.max << "/" << c.action;
    auto l = Lines(a.Name);
    EXPECT_EQ(l.at(0), c.firstLine) << c.max << "/" << c.action;
    // In the cancelled case the last line is still the run of y, so the two sides agree in every
    // case.
    EXPECT_EQ(l.back() == "entry", !c.cancel);
    int backups = 0;
    // Looks one number past .l2, so that a second, unwanted backup would raise the count.
    for (int n = 0; n < 4; ++n) backups += FileExists(dir.File("app.l" + std::to_string(n)));
    EXPECT_EQ(backups, c.backups ? c.backups : 2);
    if (c.backups) { EXPECT_EQ(ReadFileBytes(dir.File("app.l2")), big); }
    // A cancelling handler keeps cancelling while the log stays too big.
    if (c.cancel) {
      a.App.Log("later");
      EXPECT_EQ(calls, 2);
      EXPECT_EQ(ReadFileBytes(a.Name), big);
    }
  }
}

TEST(AppLog, BackupThatCannotMoveKeepsTheLog) {
  ScratchDir dir;
  LogApp a(dir, {aoLogHeader});
  a.App.LogMaxSize = 101;
  a.App.LogMaxAction = laBackupLog;
  // 7 + 200 + 2 = 209 bytes, over the limit of 101, so the backup is attempted.
  const std::string big = "first\r\n" + std::string(200, 'y') + "\r\n";
  WriteFileBytes(a.Name, big);
  // Open without delete sharing: the file cannot be moved, but can still be appended to.
  HANDLE h = CreateFileA(a.Name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  a.App.Log("entry");
  // While this handle is open, Windows refuses to rename or delete the file.
  CloseHandle(h);
  EXPECT_FALSE(FileExists(dir.File("app.l0")));
  auto l = Lines(a.Name);
  EXPECT_EQ(l.front(), "first");
  EXPECT_EQ(l.back(), "entry");
}

TEST(AppLog, ExceptionShownEvenWhenTheLogFails) {
  ScratchDir dir;
  LogApp a(dir, {aoLogException});
  // The folder does not exist, so the log file cannot be created.
  a.App.SetLogName(dir.File("no such folder\\app.log"));
  std::atomic<bool> seen{false};
  std::string text;
  // HandleException blocks in a modal box, so another thread has to find and close it. The search
  // gives up after 1000 rounds of 10 ms, about ten seconds.
  std::thread closer([&] {
    for (int i = 0; i < 1000 && !seen; ++i) {
      Sleep(10);
      // #32770 is the window class of every standard dialog on the desktop, hence the process id
      // check that follows.
      HWND box = FindWindowA("#32770", nullptr);
      DWORD pid = 0;
      if (box) GetWindowThreadProcessId(box, &pid);
      if (!box || pid != GetCurrentProcessId()) continue;
      char buf[256] = {};
      // 0xFFFF is the control id of a message box's text.
      GetDlgItemTextA(box, 0xFFFF, buf, sizeof buf);
      if (!buf[0]) continue;  // the box is still being filled
      // A plain string is enough here: the main thread reads it only after join.
      text = buf;
      seen = true;
      PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
  });
  a.App.HandleException(nullptr, Exception("original trouble"));
  closer.join();
  EXPECT_TRUE(seen);
  EXPECT_NE(text.find("original trouble"), std::string::npos) << text;
}

TEST(AppLog, ExceptionEntryAndCancel) {
  ScratchDir dir;
  LogApp a(dir, {aoLogException});
  bool cancelNext = true;
  a.App.OnException = [&](TObject*, const Exception&, bool& cancel) { cancel = cancelNext; };
  a.App.HandleException(nullptr, Exception("quiet"));
  EXPECT_FALSE(FileExists(a.Name));
  TComponent sender(nullptr);
  // cancelNext is still true, so this entry also shows that a direct LogException call is not held
  // back by the handler.
  a.App.LogException(&sender, Exception("boom"));
  auto l = Lines(a.Name);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].rfind("TComponent: boom, Address: ", 0), 0u) << l[0];
}

TEST(AppLog, ControlCopiesSettingsAndNamesTheLog) {
  ScratchDir dir;
  TPLCApplicationCtrl ctrl(nullptr);
  ctrl.SetLogName("browser");
  EXPECT_EQ(ctrl.GetLogName(), "browser.LOG");
  ctrl.SetLogName("trace.txt");
  EXPECT_EQ(ctrl.GetLogName(), "trace.txt");
  ctrl.Company = "Acme";
  ctrl.LogMaxsize = 4096;
  ctrl.LogMaxAction = laBackupLog;
  ctrl.Options = {aoLogNr};
  ctrl.Title = "CtrlTitle";
  // Called by hand, as no form is streamed in here. This is the step that copies the control's
  // settings to PLCApplication and the title to Application.
  ctrl.Loaded();
  EXPECT_EQ(PLCApplication->Company, "Acme");
  EXPECT_EQ(PLCApplication->LogMaxSize, 4096);
  EXPECT_EQ(PLCApplication->LogMaxAction, laBackupLog);
  EXPECT_TRUE(PLCApplication->Options.Contains(aoLogNr));
  // Only the file name is compared, since the application may hold the name with a folder in
  // front.
  EXPECT_EQ(ExtractFileName(PLCApplication->GetLogName()), "trace.txt");
  EXPECT_EQ(Application->GetTitle(), "CtrlTitle");
  EXPECT_EQ(PLCFillString(3, '*'), "***");
  EXPECT_EQ(PLCFillString(-1, '*'), "");
}
