#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "components/plcclass.h"
#include "framework/Controls.h"
#include "framework/IniFiles.h"
#include "framework/Registry.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

const char kScratch[] = "Software\\PelmorCompTest\\IniCtrl";

// Exceptions that reach the application are collected instead of shown in a box.
class CollectExceptions {
public:
  CollectExceptions() {
    Application->OnException = [this](TObject*, const Exception& e) { messages.push_back(e.Message); };
  }
  ~CollectExceptions() { Application->OnException = nullptr; }
  std::vector<std::string> messages;
};

class TitleScope {
public:
  explicit TitleScope(const std::string& title) : saved_(Application->GetTitle()) {
    Application->SetTitle(title);
  }
  ~TitleScope() { Application->SetTitle(saved_); }
private:
  std::string saved_;
};

}  // namespace

TEST(PLCApplication, RegistryPathFromTitleCompanyAndVersion) {
  TPLCApplication app;
  {
    TitleScope t("Pelmor Unit");
    EXPECT_EQ(app.GetRegistryPath(), "Software\\Pelmor Unit\\");
    app.Company = "Acme";
    app.Version = "2.1";
    EXPECT_EQ(app.GetRegistryPath(), "Software\\Acme\\Pelmor Unit\\2.1\\");
    app.Company = "   ";
    app.Version = " ";
    EXPECT_EQ(app.GetRegistryPath(), "Software\\Pelmor Unit\\");
  }
  TitleScope blank("  ");
  EXPECT_EQ(app.GetRegistryPath(), "Software\\" + ParamStr(0) + "\\");
}

TEST(PLCApplication, DefaultsAndSecondInstance) {
  TPLCApplication* global = GetPLCApplication();
  ASSERT_NE(global, nullptr);
  EXPECT_FALSE(global->GetPrevInstance());
  EXPECT_NE(global->GetInstanceMutex(), nullptr);
  EXPECT_EQ(global->GetTimerPool()->GetMinInterval(), 50);
  EXPECT_EQ(global->DlgEffectDelay, 3);
  EXPECT_EQ(global->GetLogName(), ChangeFileExt(ParamStr(0), ".LOG"));
  // A second object of the same program finds the first one's mutex.
  TPLCApplication second;
  EXPECT_TRUE(second.GetPrevInstance());
}

TEST(PLCApplication, RegistersTheLibrarysHandCursor) {
  // The program carries the library's cursor resource; the application object made at start
  // registered it.
  ASSERT_NE(FindResourceA(nullptr, MAKEINTRESOURCEA(PLCHandCursorResID), MAKEINTRESOURCEA(12)), nullptr)
      << "group cursor resource missing";
  HCURSOR hand = Screen->GetCursors(crPLCHand);
  ASSERT_NE(hand, Screen->GetCursors(crDefault));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(hand, &info));
  EXPECT_FALSE(info.fIcon);
  // The hot spot is the tip of the pointing finger.
  EXPECT_EQ(info.xHotspot, 5u);
  EXPECT_EQ(info.yHotspot, 0u);
  // A monochrome cursor: AND mask above XOR mask in one bitmap of twice the height. Outside
  // the hand the screen shows through (AND 1, XOR 0); the finger's outline is black (0, 0)
  // and its inside white (0, 1).
  ASSERT_NE(info.hbmMask, nullptr);
  EXPECT_EQ(info.hbmColor, nullptr);
  BITMAP bm{};
  GetObjectA(info.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 32);
  EXPECT_EQ(bm.bmHeight, 64);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, info.hbmMask);
  auto bit = [&](int x, int y) { return GetPixel(dc, x, y) == RGB(255, 255, 255) ? 1 : 0; };
  const struct { int x, y, andBit, xorBit; } points[] = {
      {0, 0, 1, 0}, {31, 31, 1, 0}, {5, 0, 0, 0}, {4, 3, 0, 0}, {5, 3, 0, 1}, {8, 12, 0, 1}};
  for (const auto& p : points) {
    EXPECT_EQ(bit(p.x, p.y), p.andBit) << p.x << "," << p.y;
    EXPECT_EQ(bit(p.x, p.y + 32), p.xorBit) << p.x << "," << p.y;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmMask);
}

TEST(PLCApplication, LogNameRules) {
  TPLCApplication app;
  const std::string dir = ExtractFilePath(ParamStr(0));
  app.SetLogName("X:\\elsewhere\\trace");
  EXPECT_EQ(app.GetLogName(), dir + "trace.LOG");
  app.LogPrefix = ppFixed;
  app.SetLogName("X:\\elsewhere\\trace.txt");
  EXPECT_EQ(app.GetLogName(), "X:\\elsewhere\\trace.txt");
}

TEST(PLCApplication, TimerSlotsStayWithinTheirRange) {
  TPLCApplication app;
  TNotifyEvent none = [](TObject*) {};
  EXPECT_EQ(app.AddTimer(100, none), 0xFD01);
  EXPECT_EQ(app.AddTimer(100, none), 0xFD02);
  EXPECT_EQ(app.AddTimer(75, none), 0);  // the pool refuses: no slot is taken
  EXPECT_EQ(app.AddTimer(100, none), 0xFD03);
  app.RemoveTimer(0xFD01);
  EXPECT_EQ(app.GetTimer(0xFD01), nullptr);
  EXPECT_EQ(app.AddTimer(50, none), 0xFD01);
  for (int i = 4; i <= 250; ++i) ASSERT_EQ(app.AddTimer(50, none), 0xFD00 + i);
  const int before = app.GetTimerPool()->Count();
  EXPECT_EQ(app.AddTimer(50, none), 0);  // the 251st
  EXPECT_EQ(app.GetTimerPool()->Count(), before);
  // Idents outside the slots are not the application's to remove.
  app.GetTimerPool()->Add(0xFD00 + 251, 50, none);
  app.RemoveTimer(0xFD00 + 251);
  EXPECT_NE(app.GetTimer(0xFD00 + 251), nullptr);
  app.RemoveTimer(0xFD00);
  app.RemoveTimer(0xFD00 + 250);
  EXPECT_EQ(app.AddTimer(50, none), 0xFD00 + 250);
}

TEST(PLCApplication, TimerThatCannotStartLeavesNothingBehind) {
  TPLCApplication app;
  TNotifyEvent none = [](TObject*) {};
  ASSERT_EQ(app.AddTimer(100, none), 0xFD01);
  TPLCTimerItem* first = app.GetTimer(0xFD01);
  first->SetEnabled(false);  // the window timer stops: the next timer has to start it
  // With the pool's window gone the system refuses the timer.
  ASSERT_TRUE(DestroyWindow(app.GetTimerPool()->GetHandle()));
  EXPECT_EQ(app.AddTimer(100, none), 0);
  EXPECT_EQ(app.GetTimerPool()->Count(), 1);
  EXPECT_EQ(app.GetTimer(0xFD02), nullptr);
  EXPECT_THROW(first->SetEnabled(true), EOutOfResources);
  EXPECT_FALSE(first->GetEnabled());
  EXPECT_EQ(app.GetTimerPool()->EnabledCount(), 0);
  EXPECT_FALSE(app.GetTimerPool()->GetRunning());
}

TEST(TimerPool, WindowTimerStopsWhenNoTimerIsEnabled) {
  TPLCTimerPool pool(nullptr, 50);
  TNotifyEvent none = [](TObject*) {};
  pool.Add(1, 50, none);
  pool.Add(2, 100, none);
  const HWND wnd = pool.GetHandle();
  struct { const char* what; std::function<void()> act; bool running; } steps[] = {
      {"one of two disabled", [&] { pool.Find(1)->SetEnabled(false); }, true},
      {"both disabled", [&] { pool.Find(2)->SetEnabled(false); }, false},
      {"enabled again", [&] { pool.Find(2)->SetEnabled(true); }, true},
      {"call count ran out", [&] { pool.Find(2)->SetCallCount(1); pool.Tick(); pool.Tick(); }, false},
      {"enabled again", [&] { pool.Find(1)->SetEnabled(true); }, true},
      {"enabled one removed", [&] { pool.Remove(1); }, false},
  };
  for (auto& s : steps) {
    s.act();
    EXPECT_EQ(pool.GetRunning(), s.running) << s.what;
    // KillTimer answers whether the window timer was still there.
    EXPECT_EQ(KillTimer(wnd, 1) != 0, s.running) << s.what;
    if (s.running) pool.Start(true);
  }
}

TEST(TimerPool, EachTimerCountsItsIntervalFromWhenItWasEnabled) {
  TPLCTimerPool pool(nullptr, 50);
  std::vector<int> fired;
  pool.Add(1, 50, [&](TObject*) { fired.push_back(1); });
  pool.Add(2, 300, [&](TObject*) { fired.push_back(2); });
  pool.Find(2)->SetEnabled(false);
  // Whatever number of ticks went before, timer 2 first fires six ticks after it is enabled.
  for (int before = 0; before < 6; ++before) {
    for (int i = 0; i < before; ++i) pool.Tick();
    pool.Find(2)->SetEnabled(true);
    fired.clear();
    for (int i = 0; i < 5; ++i) pool.Tick();
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 2), 0) << before;
    pool.Tick();
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 2), 1) << before;
    pool.Find(2)->SetEnabled(false);
  }
}

TEST(TimerPool, OtherTimersComingAndGoingDoNotPutOffATimer) {
  // A spin button adds a timer per press and a caller may enable one on every key: done more
  // often than the pool's 50 ms step, that must not hold back a timer that is running.
  TPLCTimerPool pool(nullptr, 50);
  TNotifyEvent none = [](TObject*) {};
  int calls = 0;
  pool.Add(1, 100, [&](TObject*) { ++calls; });
  pool.Add(2, 50, none);
  pool.Find(2)->SetEnabled(false);
  struct { const char* what; std::function<void()> act; } cases[] = {
      {"another timer enabled and disabled", [&] {
         pool.Find(2)->SetEnabled(true);
         pool.Find(2)->SetEnabled(false);
       }},
      {"another timer added and removed", [&] {
         pool.Add(3, 50, none);
         pool.Remove(3);
       }},
  };
  for (auto& c : cases) {
    calls = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 500) {
      c.act();
      testsupport::PumpFor(20);
    }
    // Five calls at its own period; a busy machine may lose some, never most.
    EXPECT_GE(calls, 3) << c.what;
    EXPECT_LE(calls, 6) << c.what;
  }
}

TEST(TimerPool, IntervalRules) {
  TPLCTimerPool pool(nullptr, 50);
  TNotifyEvent none = [](TObject*) {};
  struct { uint16_t interval; bool ok; } cases[] = {{75, false}, {0, false}, {25, false},
                                                    {50, true}, {100, true}, {1000, true}};
  uint16_t ident = 1;
  for (auto& c : cases) {
    if (c.ok) {
      EXPECT_NO_THROW(pool.Add(ident, c.interval, none)) << c.interval;
      EXPECT_EQ(pool.Find(ident)->GetTicks(), c.interval / 50);
    } else {
      try {
        pool.Add(ident, c.interval, none);
        ADD_FAILURE() << c.interval;
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Interval does'nt fit to given MinInterval!");
      }
    }
    ++ident;
  }
  EXPECT_THROW(pool.Add(4, 50, none), EListError);  // ident in use
  TPLCTimerItem* item = pool.Find(4);
  item->SetInterval(120);  // not a multiple: ignored
  EXPECT_EQ(item->GetInterval(), 50);
  item->SetInterval(0);
  EXPECT_EQ(item->GetInterval(), 50);
  item->SetInterval(250);
  EXPECT_EQ(item->GetTicks(), 5);
  EXPECT_TRUE(pool.GetRunning());
  pool.SetMinInterval(10);  // only while loading
  EXPECT_EQ(pool.GetMinInterval(), 50);
}

TEST(TimerPool, TicksFireByIntervalAndCallCount) {
  TPLCTimerPool pool(nullptr, 50);
  std::vector<std::pair<int, int>> calls;  // ident, counter
  pool.OnTimer = [&](TObject*, uint16_t ident, int counter) { calls.push_back({ident, counter}); };
  pool.Add(1, 50, nullptr);
  pool.Add(2, 100, nullptr);
  pool.Find(1)->SetCallCount(3);
  for (int i = 0; i < 6; ++i) pool.Tick();
  // Timer 1 fires on ticks 1-3 and reports 1, 2, 3 (not 0 for the last); timer 2 every 2nd tick.
  std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 2}, {2, 1}, {1, 3}, {2, 2}, {2, 3}};
  EXPECT_EQ(calls, expected);
  EXPECT_FALSE(pool.Find(1)->GetEnabled());
  pool.Find(1)->SetCallCount(0);
  pool.Find(1)->SetEnabled(true);  // a call count of 0 cannot run
  EXPECT_FALSE(pool.Find(1)->GetEnabled());
}

TEST(TimerPool, RemovalAndExceptionsInsideATick) {
  CollectExceptions errors;
  TPLCTimerPool pool(nullptr, 50);
  std::vector<int> fired;
  pool.Add(1, 50, [&](TObject*) { fired.push_back(1); pool.Remove(1); pool.Remove(3); });
  pool.Add(2, 50, [&](TObject*) { fired.push_back(2); throw Exception("boom"); });
  pool.Add(3, 50, [&](TObject*) { fired.push_back(3); });
  pool.Add(4, 50, [&](TObject*) { fired.push_back(4); pool.Add(5, 50, [&](TObject*) { fired.push_back(5); }); });
  pool.Tick();
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(errors.messages, (std::vector<std::string>{"boom"}));
  EXPECT_EQ(pool.Find(1), nullptr);
  EXPECT_EQ(pool.Find(3), nullptr);
  fired.clear();
  pool.Remove(4);
  pool.Tick();  // the counter stepped past the exception: every 1-tick timer fires again
  EXPECT_EQ(fired, (std::vector<int>{2, 5}));
}

TEST(TimerPool, RunsOnTheWindowTimer) {
  CollectExceptions errors;
  TPLCTimerPool pool(nullptr, 50);
  int a = 0, b = 0;
  pool.Add(1, 50, [&](TObject*) { if (++a == 2) throw Exception("once"); });
  pool.Add(2, 100, [&](TObject*) { ++b; });
  EXPECT_TRUE(testsupport::PumpUntil([&] { return b >= 3; }, 5000));
  EXPECT_GE(a, 4);  // kept firing after its exception
  pool.Remove(1);
  pool.Remove(2);
  EXPECT_FALSE(pool.GetRunning());
}

// ---- ini control ----

namespace {

class IniCtrlTest : public testing::Test {
protected:
  void SetUp() override {
    TRegistry reg;
    reg.DeleteKey(kScratch);
  }
  void TearDown() override {
    TRegistry reg;
    reg.DeleteKey("Software\\PelmorCompTest");
  }
  std::string Raw(const std::string& subkey, const std::string& name) {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly("\\" + std::string(kScratch) + subkey)) return "<no key>";
    if (!reg.ValueExists(name)) return "<no value>";
    return reg.ReadString(name);
  }
};

}  // namespace

TEST_F(IniCtrlTest, RegistrySectionRules) {
  TPLCIniCtrl ini(nullptr);
  ini.SetRegPath(kScratch);
  EXPECT_EQ(ini.GetRegistryPath(), std::string(kScratch) + "\\");
  ini.WriteString("", "A", "1");  // blank before any: "Common"
  EXPECT_EQ(Raw("\\Common", "A"), "1");
  ini.WriteString("#ROOT", "B", "2");  // directly under the path
  EXPECT_EQ(Raw("", "B"), "2");
  ini.WriteString("", "C", "3");  // blank: the last section used
  EXPECT_EQ(Raw("", "C"), "3");
  ini.WriteString("Other", "D", "4");
  EXPECT_EQ(ini.ReadString("", "D", "x"), "4");
  EXPECT_EQ(ini.ReadString("Common", "A", "x"), "1");
  EXPECT_EQ(ini.ReadString("#ROOT", "B", "x"), "2");
  EXPECT_EQ(ini.ReadString("Common", "Missing", "dflt"), "dflt");
  ini.DeleteKey("Common", "A");
  EXPECT_EQ(Raw("\\Common", "A"), "<no value>");
}

TEST_F(IniCtrlTest, ReadingCreatesNothing) {
  TPLCIniCtrl ini(nullptr);
  ini.SetRegPath(std::string(kScratch) + "\\Absent");
  EXPECT_EQ(ini.ReadString("Common", "X", "dflt"), "dflt");
  TRegistry reg;
  EXPECT_FALSE(reg.KeyExists("\\" + std::string(kScratch) + "\\Absent"));
  ini.DeleteKey("Common", "X");  // nothing to delete, nothing created
  EXPECT_FALSE(reg.KeyExists("\\" + std::string(kScratch) + "\\Absent"));
}

TEST_F(IniCtrlTest, ReadsLocalMachineWithoutWriteRights) {
  // A key of the machine that every system has, read through the read-only path.
  TPLCIniCtrl ini(nullptr);
  ini.SetRegRoot(rpLocalMachine);
  ini.SetRegPath("Software\\Microsoft\\Windows NT");
  EXPECT_NE(ini.ReadString("CurrentVersion", "CurrentVersion", "none"), "none");
}

TEST_F(IniCtrlTest, BlankRegPathUsesTheApplicationPath) {
  TitleScope t("PelmorCompTest\\IniCtrl\\App");
  TPLCIniCtrl ini(nullptr);
  EXPECT_EQ(ini.GetRegistryPath(), "Software\\PelmorCompTest\\IniCtrl\\App\\");
  ini.WriteString("Common", "V", "x");
  EXPECT_EQ(Raw("\\App\\Common", "V"), "x");
}

TEST_F(IniCtrlTest, RegIniFileThatFailsToOpenTouchesNothing) {
  // A read-only ini file over a missing path: defaults for reads, an error for writes, and
  // nothing done under the root key instead.
  TPLCRegIniFile reg(HKEY_CURRENT_USER, std::string(kScratch) + "\\Missing", true);
  EXPECT_FALSE(reg.GetOpened());
  EXPECT_EQ(reg.ReadString("", "Anything", "dflt"), "dflt");
  EXPECT_THROW(reg.WriteString("", "Value", "x"), ERegistryException);
  TStringList sections;
  reg.ReadSections(&sections);
  EXPECT_EQ(sections.GetCount(), 0);
  TRegistry root;
  EXPECT_FALSE(root.OpenKeyReadOnly("\\Value"));
  EXPECT_FALSE(root.KeyExists("\\" + std::string(kScratch) + "\\Missing"));
  TPLCRegIniFile writable(HKEY_CURRENT_USER, std::string(kScratch) + "\\Made", false);
  EXPECT_TRUE(writable.GetOpened());
  writable.WriteString("S", "V", "1");
  EXPECT_EQ(Raw("\\Made\\S", "V"), "1");
}

TEST(IniCtrl, IniFileTargetSectionsAndProperties) {
  testsupport::ScratchDir dir;
  TPLCIniCtrl ini(nullptr);
  ini.SetTarget(itIniFile);
  EXPECT_EQ(ini.GetEffectiveTarget(), 0);
  ini.SetIniPrefix(ppFixed);
  ini.SetIniFile(dir.File("prefs"));
  EXPECT_EQ(ini.GetIniFile(), dir.File("prefs.INI"));
  ini.WriteString("Main", "Shared", "s");
  ini.SetCommon(false);
  ini.SetUser("anna");
  ini.WriteString("Main", "Own", "o");
  TIniFile file(dir.File("prefs.INI"));
  EXPECT_EQ(file.ReadString("Main", "Shared", ""), "s");
  EXPECT_EQ(file.ReadString("Main.anna", "Own", ""), "o");
  EXPECT_EQ(ini.ReadString("", "Own", ""), "o");  // blank: the last section, decorated again
  ini.SetNetUser(true);
  EXPECT_EQ(ini.GetUser(), ini.GetDefaultUser());
  EXPECT_FALSE(ini.GetDefaultUser().empty());

  ini.SetMaxEntries(40);
  EXPECT_EQ(ini.GetMaxEntries(), 40);
  ini.SetAlphaCounter(true);
  EXPECT_EQ(ini.GetMaxEntries(), 26);
  ini.SetMaxEntries(30);
  EXPECT_EQ(ini.GetMaxEntries(), 26);
  ini.SetTarget(itAuto);
  EXPECT_EQ(ini.GetEffectiveTarget(), 1);
}

// ---- window-procedure component ----

namespace {

class CountingHook : public TPLCWndProcComponent {
public:
  using TPLCWndProcComponent::TPLCWndProcComponent;
  // Outlives the component, so a test can look after the owner freed it.
  std::shared_ptr<std::map<UINT, int>> log = std::make_shared<std::map<UINT, int>>();
  std::map<UINT, int>& seen = *log;
protected:
  void WndProc(TMessage& Message) override {
    ++seen[Message.Msg];
    TPLCWndProcComponent::WndProc(Message);
  }
};

}  // namespace

TEST(WndProcComponent, ForwardsEverythingAndUnhooksWhenTheWindowGoes) {
  auto form = std::make_unique<TForm>(nullptr);
  auto* hook = new CountingHook(form.get());
  hook->Loaded();
  ASSERT_TRUE(hook->GetHooked());
  HWND wnd = form->GetHandle();
  EXPECT_EQ(hook->GetHookedWindow(), wnd);
  SendMessageA(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Hooked"));
  EXPECT_EQ(form->GetCaption(), "Hooked");  // reached the form
  EXPECT_EQ(hook->seen[WM_SETTEXT], 1);
  DestroyWindow(wnd);
  // WM_NCDESTROY reached the framework: no stale entry, no handle.
  EXPECT_EQ(TWinControl::FindControl(wnd), nullptr);
  EXPECT_FALSE(form->HandleAllocated());
  EXPECT_FALSE(hook->GetHooked());
  // A new window is hooked again.
  hook->Activate();
  EXPECT_TRUE(hook->GetHooked());
  EXPECT_NE(hook->GetHookedWindow(), wnd);
  hook->SetEnabled(false);  // the base Deactivate leaves it hooked until freed
  delete hook;
  SendMessageA(form->GetHandle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("After"));
  EXPECT_EQ(form->GetCaption(), "After");
}

TEST(WndProcComponent, HooksInAnyOrderUnhookCleanly) {
  auto form = std::make_unique<TForm>(nullptr);
  auto* first = new CountingHook(form.get());
  auto* second = new CountingHook(form.get());
  first->Loaded();
  second->Loaded();
  delete first;  // not the latest hook: the chain must stay whole
  SendMessageA(form->GetHandle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Chain"));
  EXPECT_EQ(form->GetCaption(), "Chain");
  EXPECT_EQ(second->seen[WM_SETTEXT], 1);
}

TEST(WndProcComponent, MdiChildKeepsItsDestroyMessages) {
  auto frame = std::make_unique<TForm>(nullptr);
  frame->SetFormStyle(fsMDIForm);
  frame->HandleNeeded();
  SetMainForm(frame.get());
  struct ResetMain { ~ResetMain() { SetMainForm(nullptr); } } resetMain;
  auto* child = new TForm(frame.get());
  child->SetFormStyle(fsMDIChild);
  auto* inner = new CountingHook(child);
  auto* outer = new CountingHook(child);
  EXPECT_EQ(outer->GetOwnerKind(), 1);
  child->Show();
  inner->Loaded();
  outer->Loaded();  // the later hook sees messages first and passes them on
  ASSERT_TRUE(outer->GetHooked());
  auto innerLog = inner->log, outerLog = outer->log;
  HWND wnd = child->GetHandle();
  SendMessageA(frame->GetClientHandle(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(wnd), 0);
  EXPECT_FALSE(IsWindow(wnd));
  EXPECT_FALSE(child->HandleAllocated());
  EXPECT_FALSE(outer->GetHooked());
  delete child;
  EXPECT_EQ(TWinControl::FindControl(wnd), nullptr);
  EXPECT_EQ((*outerLog)[WM_DESTROY], 1);
  EXPECT_EQ((*innerLog)[WM_DESTROY], 1);

  // On the frame the component hooks the MDI client window.
  auto* frameHook = new CountingHook(frame.get());
  EXPECT_EQ(frameHook->GetOwnerKind(), 2);
  frameHook->Loaded();
  EXPECT_EQ(frameHook->GetHookedWindow(), frame->GetClientHandle());
}

TEST(PLCBases, ChangeRespectsTheUpdateLock) {
  TPLCObject obj;
  int changes = 0;
  obj.OnChange = [&](TObject* s) { EXPECT_EQ(s, &obj); ++changes; };
  obj.Changed();
  obj.BeginUpdate();
  obj.Change();
  obj.EndUpdate(false);
  EXPECT_EQ(changes, 1);
  obj.BeginUpdate();
  obj.EndUpdate(true);
  EXPECT_EQ(changes, 2);
  PLCEOneInstError e0("TPLCForm", 0), e1("TPLCApplication", 1);
  EXPECT_EQ(e0.Message, "TPLCForm:\rInvalid owner (<>TForm) or second instance on a form");
  EXPECT_EQ(e1.Message, "TPLCApplication:\rAlready one TPLCApplication control in this project!");
  TForm form(nullptr);
  auto isHook = [](TComponent* c) { return dynamic_cast<CountingHook*>(c) != nullptr; };
  new CountingHook(&form);
  EXPECT_FALSE(PLCCheckInstanceOwner(&form, isHook));
  new CountingHook(&form);
  EXPECT_TRUE(PLCCheckInstanceOwner(&form, isHook));
  EXPECT_TRUE(PLCCheckInstanceOwner(nullptr, isHook));
}
