// gui-test
// The application's events as the system drives them (activation switching to another
// thread's window and back, the main form minimised and restored) and the application control
// that hands its settings and events to the application.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "components/plcnonvS.h"
#include "framework/Forms.h"
#include "framework/FormsVisual.h"
#include "support/test_support.h"

using testsupport::PumpUntil;

namespace {

// Resets the events a test gives to the application.
struct EventsScope {
  ~EventsScope() {
    Application->OnActivate = nullptr;
    Application->OnDeactivate = nullptr;
    Application->OnMinimize = nullptr;
    Application->OnRestore = nullptr;
    Application->OnMessage = nullptr;
    Application->OnIdle = nullptr;
    ApplicationOnHint() = nullptr;
    Application->OnShowHint = nullptr;
    Application->OnHelp = nullptr;
    Application->UpdateFormatSettings = true;
  }
};

// A top-level window of another thread that takes the foreground while it lives.
class OtherThreadWindow {
public:
  OtherThreadWindow() {
    thread_ = std::thread([this] {
      HWND w = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 200, 100,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
      SetForegroundWindow(w);
      window_ = w;  // set only now: the switch to this window is over before the test goes on
      MSG m;
      while (!stop_) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      }
      DestroyWindow(w);
    });
  }
  ~OtherThreadWindow() {
    stop_ = true;
    thread_.join();
  }
  HWND Window() const { return window_; }

private:
  std::atomic<bool> stop_{false};
  std::atomic<HWND> window_{nullptr};
  std::thread thread_;
};

}  // namespace

TEST(ApplicationEvents, ActivationFollowsTheSwitchBetweenThreads) {
  EventsScope scope;
  Application->Initialize();
  std::string seen;
  Application->OnActivate = [&](TObject* s) {
    EXPECT_EQ(s, static_cast<TApplication*>(Application));
    EXPECT_TRUE(Application->GetActive());
    seen += "A";
  };
  Application->OnDeactivate = [&](TObject*) { seen += "D"; };

  auto* form = new TForm(nullptr);
  form->SetBounds(50, 50, 300, 200);
  form->Show();
  SetForegroundWindow(form->GetHandle());
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->GetHandle() && seen == "A"; }))
      << "seen " << seen;
  {
    OtherThreadWindow other;
    // Both the window's first show and its own SetForegroundWindow take the foreground; taking
    // it back before the second one ran would lose it again.
    ASSERT_TRUE(PumpUntil([&] { return other.Window() && GetForegroundWindow() == other.Window() && seen == "AD"; }))
        << "seen " << seen;
    EXPECT_FALSE(Application->GetActive());
    SetForegroundWindow(form->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return seen == "ADA"; })) << "seen " << seen;
    EXPECT_TRUE(Application->GetActive());
  }
  delete form;
  testsupport::PumpFor(50);
}

TEST(ApplicationEvents, MainFormMinimisedAndRestored) {
  EventsScope scope;
  std::string seen;
  Application->OnMinimize = [&](TObject*) { seen += "M"; };
  Application->OnRestore = [&](TObject*) { seen += "R"; };
  TCustomForm* oldMain = GetMainForm();
  auto* main = new TForm(nullptr);
  auto* other = new TForm(nullptr);
  SetMainForm(main);
  main->Show();
  other->Show();
  testsupport::PumpFor(50);
  EXPECT_EQ(seen, "");
  // Another form going to the task bar is not the program's.
  other->SetWindowState(wsMinimized);
  testsupport::PumpFor(50);
  EXPECT_EQ(seen, "");
  main->SetWindowState(wsMinimized);
  ASSERT_TRUE(PumpUntil([&] { return seen == "M"; })) << seen;
  main->SetWindowState(wsMaximized);
  ASSERT_TRUE(PumpUntil([&] { return seen == "MR"; })) << seen;
  // Maximised to normal is no restore of the program.
  main->SetWindowState(wsNormal);
  testsupport::PumpFor(50);
  main->SetWindowState(wsMinimized);
  main->SetWindowState(wsNormal);
  ASSERT_TRUE(PumpUntil([&] { return seen == "MRMR"; })) << seen;
  other->SetWindowState(wsNormal);
  testsupport::PumpFor(50);
  delete other;
  delete main;
  SetMainForm(oldMain);
}

TEST(ApplicationCtrl, HandsFrameworkSettingsAndEventsToTheApplication) {
  EventsScope scope;
  testsupport::ScratchDir dir;
  const std::string help = dir.File("pelmor.hlp");
  testsupport::WriteFileBytes(help, "help");
  Application->SetHelpFile("C:\\old\\place\\tandre.hlp");
  Application->HintPause = 500;

  TPLCApplicationCtrl ctrl(nullptr);
  // Made with the application's present settings.
  EXPECT_EQ(ctrl.HelpFile, "C:\\old\\place\\tandre.hlp");
  EXPECT_EQ(ctrl.HintPause, 500);
  EXPECT_EQ(ctrl.ShowHint, Application->ShowHint);
  EXPECT_TRUE(ctrl.UpdateFormatSettings);
  ASSERT_NE(ctrl.GetIcon(), nullptr);

  ctrl.HelpFile = help;
  ctrl.HintShortPause = 0;
  ctrl.HintPause = 250;
  ctrl.HintColor = 0x00C0FFFF;
  ctrl.ShowHint = false;
  ctrl.UpdateFormatSettings = false;
  ctrl.GetIcon()->SetHandle(CopyIcon(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION))));
  std::string seen;
  ctrl.OnActivate = [&](TObject*) { seen += "A"; };
  ctrl.OnMinimize = [&](TObject*) { seen += "M"; };
  ctrl.OnHint = [&](TObject*) { seen += "H"; };
  ctrl.OnIdle = [&](TObject*, bool&) { seen += "I"; };
  ctrl.OnHelp = [&](UINT, ULONG_PTR, bool& CallHelp) {
    seen += "?";
    CallHelp = false;
    return true;
  };
  Application->OnShowHint = [&](std::string&, bool&, THintInfo&) { seen += "s"; };
  // Events the control leaves unassigned keep what the application has.
  Application->OnDeactivate = [&](TObject*) { seen += "d"; };
  ctrl.Loaded();

  EXPECT_EQ(Application->GetHelpFile(), help);
  EXPECT_EQ(Application->HintShortPause, 0);
  EXPECT_EQ(Application->HintPause, 250);
  EXPECT_EQ(Application->HintColor, 0x00C0FFFF);
  EXPECT_FALSE(Application->ShowHint);
  EXPECT_FALSE(Application->UpdateFormatSettings);
  EXPECT_NE(Application->GetIcon(), nullptr);
  EXPECT_EQ(ctrl.GetIcon(), nullptr);  // handed over
  ASSERT_TRUE(Application->OnActivate && Application->OnMinimize && Application->OnIdle);
  ASSERT_TRUE(ApplicationOnHint());
  EXPECT_FALSE(Application->OnRestore);
  EXPECT_FALSE(Application->OnMessage);
  Application->OnActivate(nullptr);
  Application->OnMinimize(nullptr);
  Application->OnDeactivate(nullptr);
  ApplicationOnHint()(nullptr);
  bool done = true;
  Application->OnIdle(nullptr, done);
  EXPECT_TRUE(Application->HelpContext(3));
  std::string text;
  bool canShow = true;
  THintInfo info;
  Application->OnShowHint(text, canShow, info);
  EXPECT_EQ(seen, "AMdHI?s");

  // A help file that is not there keeps only its name, for the help system to search.
  TPLCApplicationCtrl second(nullptr);
  second.HelpFile = dir.File("missing.hlp");
  second.Loaded();
  EXPECT_EQ(Application->GetHelpFile(), "pelmor.hlp");
  Application->ShowHint = true;
  Application->HintShortPause = 50;
  Application->HintPause = 500;
  Application->HintColor = int32_t(0x80000000u | COLOR_INFOBK);
}
