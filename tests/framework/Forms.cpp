// gui-test
#include <gtest/gtest.h>
#include "framework/Forms.h"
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
