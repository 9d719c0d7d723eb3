// gui-test
#include <windows.h>
#include <gtest/gtest.h>
#include "support/test_support.h"

// A real window under the test display: paint a colour, read the pixels back.
TEST(GuiSmoke, WindowPaintsAndReadsBack) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "PelmorSmoke";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "PelmorSmoke", "smoke", WS_POPUP | WS_VISIBLE, 10, 10, 64, 48,
                           nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(w, nullptr);
  testsupport::PumpFor(100);
  HDC dc = GetDC(w);
  HBRUSH b = CreateSolidBrush(RGB(200, 30, 60));
  RECT r{0, 0, 64, 48};
  FillRect(dc, &r, b);
  GdiFlush();
  COLORREF c = GetPixel(dc, 20, 20);
  DeleteObject(b);
  ReleaseDC(w, dc);
  DestroyWindow(w);
  EXPECT_EQ(c, RGB(200, 30, 60));
}
