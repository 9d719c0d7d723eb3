// gui-test (hot keys are global to the session: one test program at a time)
// The global hot key: what it registers and when, and the event a hot-key message fires.
#include "components/plcnwgui.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Another window that tries to take a combination, as another program would.
struct Rival {
  HWND Window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  bool Held = false;
  bool TryTake(TShortCut Key) {
    Held = RegisterHotKey(Window, 77, HotKeyModifiers(Key), Key & 0xFF) != 0;
    return Held;
  }
  void Release() {
    if (Held) UnregisterHotKey(Window, 77);
    Held = false;
  }
  ~Rival() {
    Release();
    DestroyWindow(Window);
  }
};

constexpr TShortCut ShiftCtrlF9 = scShift | scCtrl | VK_F9;
constexpr TShortCut AltF11 = scAlt | VK_F11;

}  // namespace

TEST(PLCGlobalHotKey, ModifiersMapToTheSystemFlags) {
  EXPECT_EQ(UINT(MOD_SHIFT | MOD_CONTROL), HotKeyModifiers(ShiftCtrlF9));
  EXPECT_EQ(6u, HotKeyModifiers(ShiftCtrlF9));
  EXPECT_EQ(UINT(MOD_ALT), HotKeyModifiers(AltF11));
  EXPECT_EQ(0u, HotKeyModifiers(VK_F12));
}

TEST(PLCGlobalHotKey, HoldsTheCombinationOnlyWhileActiveAndAlive) {
  Rival other;
  auto hk = std::make_unique<TPLCGlobalHotKey>(nullptr);
  EXPECT_TRUE(hk->GetActive());
  EXPECT_FALSE(hk->GetRegistered());  // no key yet: nothing registered
  hk->SetHotKey(ShiftCtrlF9);
  EXPECT_TRUE(hk->GetRegistered());
  EXPECT_FALSE(other.TryTake(ShiftCtrlF9));
  hk->SetActive(false);
  EXPECT_FALSE(hk->GetRegistered());
  EXPECT_TRUE(other.TryTake(ShiftCtrlF9));
  other.Release();
  hk->SetActive(true);
  EXPECT_TRUE(hk->GetRegistered());
  hk.reset();
  EXPECT_TRUE(other.TryTake(ShiftCtrlF9));  // freed with the component
}

TEST(PLCGlobalHotKey, AKeyNeverArmedCostsNoWindow) {
  // The viewer keeps four keys off until a capture arms one: none of them may cost a window at
  // start, and the armed one still reaches its handler.
  TPLCGlobalHotKey hk(nullptr);
  hk.SetActive(false);
  hk.SetHotKey(AltF11);
  EXPECT_EQ(nullptr, hk.GetWindowHandle());
  int calls = 0;
  hk.OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++calls; };
  hk.SetActive(true);
  ASSERT_TRUE(hk.GetRegistered());
  ASSERT_NE(nullptr, hk.GetWindowHandle());
  SendMessageA(hk.GetWindowHandle(), WM_HOTKEY, hk.GetHotKeyId(), MAKELPARAM(MOD_ALT, VK_F11));
  EXPECT_EQ(1, calls);
}

TEST(PLCGlobalHotKey, ChangingTheKeyReleasesTheOldOne) {
  Rival other;
  TPLCGlobalHotKey hk(nullptr);
  hk.SetHotKey(ShiftCtrlF9);
  hk.SetHotKey(AltF11);
  EXPECT_TRUE(other.TryTake(ShiftCtrlF9));
  other.Release();
  EXPECT_FALSE(other.TryTake(AltF11));
  hk.SetHotKey(0);
  EXPECT_FALSE(hk.GetRegistered());
  EXPECT_TRUE(other.TryTake(AltF11));
}

TEST(PLCGlobalHotKey, TakenCombinationIsNotReleasedForItsHolder) {
  Rival other;
  ASSERT_TRUE(other.TryTake(AltF11));
  {
    TPLCGlobalHotKey hk(nullptr);
    hk.SetHotKey(AltF11);
    EXPECT_FALSE(hk.GetRegistered());
    hk.SetActive(false);
  }
  // The rival still holds it: registering it a second time fails.
  EXPECT_FALSE(RegisterHotKey(other.Window, 78, MOD_ALT, VK_F11));
}

TEST(PLCGlobalHotKey, TwoComponentsHaveTheirOwnIds) {
  TPLCGlobalHotKey a(nullptr), b(nullptr);
  EXPECT_NE(0, a.GetHotKeyId());
  EXPECT_NE(a.GetHotKeyId(), b.GetHotKeyId());
  a.SetHotKey(ShiftCtrlF9);
  b.SetHotKey(AltF11);
  EXPECT_TRUE(a.GetRegistered());
  EXPECT_TRUE(b.GetRegistered());
}

TEST(PLCGlobalHotKey, HotKeyMessageFiresTheEventWithKeyAndShift) {
  TPLCGlobalHotKey hk(nullptr);
  hk.SetHotKey(ShiftCtrlF9);
  int calls = 0;
  WORD key = 0;
  TShiftState shift;
  TObject* sender = nullptr;
  hk.OnKeyDown = [&](TObject* S, WORD& K, TShiftState Sh) {
    ++calls;
    sender = S;
    key = K;
    shift = Sh;
  };
  SendMessageA(hk.GetWindowHandle(), WM_HOTKEY, hk.GetHotKeyId(), MAKELPARAM(MOD_SHIFT | MOD_CONTROL, VK_F9));
  EXPECT_EQ(1, calls);
  EXPECT_EQ(&hk, sender);
  EXPECT_EQ(VK_F9, key);
  EXPECT_TRUE(shift == (TShiftState{ssShift, ssCtrl}));
  // A failing handler does not escape into the system's dispatch.
  hk.OnKeyDown = [&](TObject*, WORD&, TShiftState) { throw EAbort("quiet"); };
  SendMessageA(hk.GetWindowHandle(), WM_HOTKEY, hk.GetHotKeyId(), 0);
}
