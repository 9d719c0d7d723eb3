// gui-test
#include <gtest/gtest.h>
#include "framework/Forms.h"
#include "framework/Locale.h"

#include <vector>
#include "support/test_support.h"

TEST(UtilWindows, MessagesReachTheMethod) {
  UINT seen = 0;
  HWND w = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_APP + 5) {
      seen = m.Msg;
      m.Result = 77;
      return;
    }
    m.Result = DefWindowProcA(nullptr, m.Msg, m.WParam, m.LParam);
  });
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SendMessageA(w, WM_APP + 5, 0, 0), 77);
  EXPECT_EQ(seen, static_cast<UINT>(WM_APP + 5));
  DeallocateHWnd(w);
  EXPECT_FALSE(IsWindow(w));
}

// An exception in a window method must reach the application's handler, not the system.
TEST(UtilWindows, ExceptionInMethodGoesToHandleException) {
  std::string seen;
  Application->OnException = [&](TObject*, const Exception& e) { seen = e.ClassName(); };
  HWND w = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_APP + 1) throw EConvertError("x");
    if (m.Msg == WM_APP + 2) Abort();
    if (m.Msg == WM_APP + 3) throw std::runtime_error("std");
  });
  SendMessageA(w, WM_APP + 1, 0, 0);
  EXPECT_EQ(seen, "EConvertError");
  seen.clear();
  SendMessageA(w, WM_APP + 2, 0, 0);
  EXPECT_EQ(seen, "");  // EAbort is silent
  SendMessageA(w, WM_APP + 3, 0, 0);
  EXPECT_EQ(seen, "Exception");
  DeallocateHWnd(w);
  Application->OnException = nullptr;
}

TEST(ApplicationObject, ProcessMessagesDispatchesPostedMessages) {
  int got = 0;
  HWND w = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_APP + 9) got += static_cast<int>(m.WParam);
  });
  PostMessageA(w, WM_APP + 9, 2, 0);
  PostMessageA(w, WM_APP + 9, 3, 0);
  Application->ProcessMessages();
  EXPECT_EQ(got, 5);
  DeallocateHWnd(w);
}

TEST(ApplicationObject, TitleAndHooks) {
  EXPECT_FALSE(Application->GetTitle().empty());  // the program's name by default
  Application->SetTitle("Pelmor");
  HWND h = Application->GetHandle();
  char text[64] = {};
  GetWindowTextA(h, text, sizeof text);
  EXPECT_STREQ(text, "Pelmor");
  int hooked = 0;
  int id = Application->HookMainWindow([&](TMessage& m) {
    if (m.Msg != WM_APP + 4) return false;
    ++hooked;
    m.Result = 9;
    return true;
  });
  EXPECT_EQ(SendMessageA(h, WM_APP + 4, 0, 0), 9);
  Application->UnhookMainWindow(id);
  EXPECT_EQ(SendMessageA(h, WM_APP + 4, 0, 0), 0);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(Application->GetExeName(), ParamStr(0));
}

TEST(ApplicationObject, HandleExceptionOutsideCatchDoesNothing) {
  bool called = false;
  Application->OnException = [&](TObject*, const Exception&) { called = true; };
  Application->HandleException(nullptr);
  EXPECT_FALSE(called);
  Application->OnException = nullptr;
}

TEST(ScreenObject, SizeResolutionAndCursors) {
  EXPECT_GT(Screen->GetWidth(), 0);
  EXPECT_GT(Screen->GetHeight(), 0);
  EXPECT_GT(Screen->GetPixelsPerInch(), 0);
  EXPECT_NE(Screen->GetCursors(crHourGlass), nullptr);
  EXPECT_EQ(Screen->GetCursors(12345), Screen->GetCursors(crDefault));
  HCURSOR own = CopyCursor(LoadCursorA(nullptr, IDC_CROSS));
  Screen->SetCursors(-255, own);
  EXPECT_EQ(Screen->GetCursors(-255), own);
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  Screen->SetCursor(crDefault);
  FreeScreen();
  EXPECT_EQ(Screen->GetCursor(), crDefault);  // a fresh screen after FreeScreen
}

// The help entry: OnHelp sees every request first and may take it; otherwise the help file is
// opened through the shell, which needs a file that is there.
TEST(ApplicationHelp, OnHelpFirstThenTheHelpFile) {
  testsupport::ScratchDir dir;
  const std::string help = dir.File("guide.pelmorhelp");  // no program opens this kind
  testsupport::WriteFileBytes(help, "help");
  const std::string savedFile = Application->GetHelpFile();
  struct Call {
    UINT command;
    ULONG_PTR data;
    std::string text;
  };
  std::vector<Call> calls;
  bool take = true;
  Application->OnHelp = [&](UINT Command, ULONG_PTR Data, bool& CallHelp) {
    calls.push_back({Command, Data, Command == HELP_COMMAND ? reinterpret_cast<const char*>(Data) : ""});
    if (take) CallHelp = false;
    return take;
  };
  Application->SetHelpFile(help);
  EXPECT_TRUE(Application->HelpContext(42));
  EXPECT_TRUE(Application->HelpJump("Crop_Topic"));
  EXPECT_TRUE(Application->HelpCommand(HELP_FINDER, 0));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].command, UINT(HELP_CONTEXT));
  EXPECT_EQ(calls[0].data, 42u);
  EXPECT_EQ(calls[1].command, UINT(HELP_COMMAND));
  EXPECT_EQ(calls[1].text, "JumpID(\"\",\"Crop_Topic\")");
  EXPECT_EQ(calls[2].command, UINT(HELP_FINDER));

  // Handed on: the shell finds no program for this file, a missing file is not tried.
  take = false;
  EXPECT_FALSE(Application->HelpContext(7));
  Application->SetHelpFile(dir.File("missing.hlp"));
  EXPECT_FALSE(Application->HelpContext(7));
  Application->SetHelpFile("");
  EXPECT_FALSE(Application->HelpCommand(HELP_CONTENTS, 0));
  EXPECT_TRUE(Application->HelpCommand(HELP_QUIT, 0));
  EXPECT_EQ(calls.size(), 7u);
  // Without a handler the file alone decides.
  Application->OnHelp = nullptr;
  EXPECT_FALSE(Application->HelpContext(1));
  Application->SetHelpFile(savedFile);
}

// The locale's decimal separator is read again when the system announces changed settings to
// the application window, unless UpdateFormatSettings is off. The user's setting is changed for
// real (the display lock keeps the programs under test from starting meanwhile) and put back.
TEST(ApplicationFormatSettings, SettingChangeRereadsTheLocale) {
  char saved[8] = {};
  ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, sizeof saved), 1);
  const char other = saved[0] == ',' ? '.' : ',';
  HWND app = Application->GetHandle();
  const bool savedUpdate = Application->UpdateFormatSettings;
  SetDecimalSeparator(saved[0]);
  const char changed[2] = {other, 0};
  ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, changed));
  char stored[8] = {};
  DWORD size = sizeof stored;
  EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\International", "sDecimal", RRF_RT_REG_SZ, nullptr,
                         stored, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(stored, changed);

  Application->UpdateFormatSettings = false;
  SendMessageA(app, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("intl"));
  EXPECT_EQ(GetDecimalSeparator(), saved[0]);  // kept
  Application->UpdateFormatSettings = true;
  SendMessageA(app, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("intl"));
  EXPECT_EQ(GetDecimalSeparator(), other);
  EXPECT_EQ(FloatToStrFixed(2.5, 1), std::string("2") + other + "5");

  ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved));
  SendMessageA(app, WM_SETTINGCHANGE, 0, 0);
  EXPECT_EQ(GetDecimalSeparator(), saved[0]);
  Application->UpdateFormatSettings = savedUpdate;
}
