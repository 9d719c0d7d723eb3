// gui-test
// Docks and tool windows on a form shaped like the viewer's: docked on each edge, floating,
// dragged between docks with posted mouse input, closed with the close button.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "ViewerBar.h"

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// A point on the toolbar's grip (docked) or caption (floating), on screen.
POINT GrabPoint(TToolbarEx* Bar) {
  // The point depends on how the bar sits right now, so take it again after each move between
  // docks. The docked offset of 6 runs along the grip's own axis: from the left edge in a
  // horizontal dock, from the top edge in a vertical one.
  RECT w = ScreenRect(Bar);
  if (Bar->GetDocked()) {
    bool vertical = Bar->GetDockedTo()->GetOrientation() == boVertical;
    return vertical ? POINT{w.left + 8, w.top + 6} : POINT{w.left + 6, w.top + 8};
  }
  // 20 pixels past the left frame and half a caption down lands on the caption, well away from the
  // close button at the right end.
  SIZE f = FloatingFrameSize(true);
  return POINT{w.left + f.cx + 20, w.top + f.cy + SmallCaptionHeight() / 2};
}

}  // namespace

TEST(Docks, ViewerToolbarDockedAtTheTop) {
  ViewerBarForm v;
  TToolbarEx* bar = v.Bar;
  EXPECT_TRUE(bar->GetDocked());
  EXPECT_EQ(bar->GetDockedTo(), v.Top());
  // 13 buttons of 23 and 7 separators of 6 in one line, plus the frame and the grip.
  EXPECT_EQ(bar->GetClientWidth(), ViewerBarForm::kDockedLength);
  EXPECT_EQ(bar->GetClientHeight(), 22);
  // With 13 * 23 + 7 * 6 = 341 of client width, the whole bar is 341 + 4 + 9 = 354 wide. The 9 is
  // added along the bar only, so the height grows by just 4, to 26.
  EXPECT_EQ(bar->GetWidth(), ViewerBarForm::kDockedLength + 4 + 9);
  EXPECT_EQ(bar->GetHeight(), 26);
  EXPECT_EQ(bar->GetLeft(), 0);
  EXPECT_EQ(bar->GetTop(), 0);
  // A dock is as thick as its rows, here one of 22 + 4, and a dock without tool windows shrinks to
  // nothing.
  EXPECT_EQ(v.Top()->GetHeight(), 26);
  EXPECT_EQ(v.Bottom()->GetHeight(), 0);
  EXPECT_EQ(v.Left()->GetWidth(), 0);
  EXPECT_EQ(v.Right()->GetWidth(), 0);
  // Buttons end to end, separators between the groups.
  EXPECT_EQ(v.Buttons[0]->GetBoundsRect().left, 0);
  EXPECT_EQ(v.Buttons[3]->GetLeft(), 3 * 23 + 6);
  EXPECT_EQ(v.Seps[0]->GetLeft(), 3 * 23);
  EXPECT_EQ(v.Seps[0]->GetWidth(), 6);
  EXPECT_EQ(v.Seps[0]->GetHeight(), 22);
  // The last button ends exactly at the client edge: 341 - 23 = 318.
  EXPECT_EQ(v.Buttons[12]->GetLeft(), ViewerBarForm::kDockedLength - 23);
}

TEST(Docks, DockedToEachEdgeAndFloating) {
  ViewerBarForm v;
  TToolbarEx* bar = v.Bar;
  // Otherwise the floating part would depend on whether the test program happens to be the active
  // one, since an inactive program's tool window hides.
  bar->SetHideWhenInactive(false);
  // Left and right: one column, separators 6 high.
  for (TDockEx* d : {v.Left(), v.Right()}) {
    // The bar goes straight from one dock to the next without floating in between, so each pass
    // also checks that the dock it left gives its space back.
    bar->SetDockedTo(d);
    PumpFor(20);
    EXPECT_EQ(bar->GetDockedTo(), d);
    EXPECT_EQ(bar->GetClientWidth(), 23);
    // Upright, the button heights add up instead of the widths: 286 + 42 = 328, and the 4 + 9 now
    // go to the height, giving 341.
    EXPECT_EQ(bar->GetClientHeight(), 13 * 22 + 7 * 6);
    EXPECT_EQ(bar->GetWidth(), 27);
    EXPECT_EQ(bar->GetHeight(), 13 * 22 + 7 * 6 + 13);
    EXPECT_EQ(d->GetWidth(), 27);
    EXPECT_EQ(v.Top()->GetHeight(), 0);
    EXPECT_EQ(v.Seps[0]->GetWidth(), 23);
    EXPECT_EQ(v.Seps[0]->GetHeight(), 6);
    EXPECT_EQ(v.Buttons[3]->GetTop(), 3 * 22 + 6);
  }
  EXPECT_EQ(v.Left()->GetWidth(), 0);
  bar->SetDockedTo(v.Bottom());
  PumpFor(20);
  EXPECT_EQ(v.Bottom()->GetHeight(), 26);
  EXPECT_EQ(v.Right()->GetWidth(), 0);
  // The bottom dock sits on the form's bottom edge.
  EXPECT_EQ(v.Bottom()->GetTop() + 26, v.Form->GetClientHeight());

  bar->SetDockedTo(nullptr);
  PumpFor(20);
  EXPECT_FALSE(bar->GetDocked());
  EXPECT_EQ(bar->GetDockedTo(), nullptr);
  EXPECT_EQ(v.Bottom()->GetHeight(), 0);
  ASSERT_EQ(TCustomToolWindowEx::FloatingWindows().size(), 1u);
  // Floating: one line with margins 4 + 4 and 2 + 1, in a frame with a small caption.
  EXPECT_EQ(bar->GetClientWidth(), ViewerBarForm::kDockedLength + 8);
  EXPECT_EQ(bar->GetClientHeight(), 22 + 3);
  SIZE f = FloatingFrameSize(true);
  RECT w = ScreenRect(bar);
  EXPECT_EQ(Width(w), ViewerBarForm::kDockedLength + 8 + 2 * f.cx);
  EXPECT_EQ(Height(w), 25 + 2 * f.cy + SmallCaptionHeight());
  EXPECT_TRUE(IsWindowVisible(bar->GetHandle()));
  // For a top-level window this slot holds the owner, not a parent. Being owned by the form keeps
  // the floating bar above it.
  EXPECT_EQ(HWND(GetWindowLongPtrA(bar->GetHandle(), GWLP_HWNDPARENT)), v.Form->GetHandle());
  EXPECT_EQ(v.Buttons[0]->GetLeft(), 4);
  EXPECT_EQ(v.Buttons[0]->GetTop(), 2);

  bar->SetDockedTo(v.Top());
  PumpFor(20);
  EXPECT_TRUE(TCustomToolWindowEx::FloatingWindows().empty());
  EXPECT_EQ(v.Top()->GetHeight(), 26);
}

TEST(Docks, DraggedAroundTheFourEdgesWithPostedMouseInput) {
  ViewerBarForm v;
  TToolbarEx* bar = v.Bar;
  bar->SetHideWhenInactive(false);
  // Grip and window handle are read afresh for each drag, because the previous drop moved the bar
  // and may have given it another window. The condition also waits for the mouse capture to be
  // released, so one drag is over before the next one starts.
  auto dragTo = [&](POINT to, TDockEx* want) {
    POINT from = GrabPoint(bar);
    HWND h = bar->GetHandle();
    return PostedDrag(h, from, to, [&] { return bar->GetDockedTo() == want && GetCapture() == nullptr; });
  };
  RECT client = ClientScreenRect(v.Form);
  // Onto the left edge: the cursor just outside the form's left side, halfway down.
  ASSERT_TRUE(dragTo(POINT{client.left - 6, (client.top + client.bottom) / 2}, v.Left()));
  PumpFor(20);
  EXPECT_EQ(v.Left()->GetWidth(), 27);
  EXPECT_EQ(v.Top()->GetHeight(), 0);
  EXPECT_EQ(bar->GetLeft(), 0);
  EXPECT_EQ(bar->GetWidth(), 27);

  client = ClientScreenRect(v.Form);
  ASSERT_TRUE(dragTo(POINT{client.right - 4, (client.top + client.bottom) / 2}, v.Right()));
  PumpFor(20);
  EXPECT_EQ(v.Right()->GetWidth(), 27);
  EXPECT_EQ(v.Left()->GetWidth(), 0);
  RECT rd = ClientScreenRect(v.Right());
  RECT rb = ScreenRect(bar);
  // Compared on screen, both edges must match: the dock has grown to exactly the bar's 27 pixels.
  EXPECT_EQ(rb.left, rd.left);
  EXPECT_EQ(rb.right, rd.right);

  client = ClientScreenRect(v.Form);
  ASSERT_TRUE(dragTo(POINT{(client.left + client.right) / 2, client.bottom - 3}, v.Bottom()));
  PumpFor(20);
  EXPECT_EQ(v.Bottom()->GetHeight(), 26);
  EXPECT_EQ(bar->GetHeight(), 26);
  EXPECT_EQ(bar->GetWidth(), ViewerBarForm::kDockedLength + 13);
  EXPECT_EQ(ScreenRect(bar).bottom, ClientScreenRect(v.Form).bottom);

  // Into the middle of the form: floating there.
  client = ClientScreenRect(v.Form);
  POINT mid{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
  ASSERT_TRUE(dragTo(mid, nullptr));
  PumpFor(20);
  EXPECT_FALSE(bar->GetDocked());
  RECT fw = ScreenRect(bar);
  // The bar changes shape on its way from dock to floating window, yet it must still lie under the
  // cursor that dropped it.
  EXPECT_TRUE(PtInRect(&fw, mid));
  EXPECT_EQ(v.Bottom()->GetHeight(), 0);
  EXPECT_EQ(bar->GetFloatingPosition().x, fw.left);

  // And back to the top by its caption.
  client = ClientScreenRect(v.Form);
  ASSERT_TRUE(dragTo(POINT{client.left + 40, client.top + 2}, v.Top()));
  PumpFor(20);
  EXPECT_EQ(v.Top()->GetHeight(), 26);
  EXPECT_EQ(bar->GetTop(), 0);
}

// Two drags with the same start and end points. The first must change nothing, which is also why
// the handle and the points can be used again for the second.
TEST(Docks, CtrlKeepsFloatingAndEscapeCancels) {
  ViewerBarForm v;
  TToolbarEx* bar = v.Bar;
  bar->SetHideWhenInactive(false);
  HWND h = bar->GetHandle();
  RECT before = ScreenRect(bar);
  POINT from = GrabPoint(bar);
  RECT client = ClientScreenRect(v.Form);
  POINT to{client.left - 6, (client.top + client.bottom) / 2};
  // Mouse messages of the client area carry client coordinates in two signed 16-bit halves. The
  // target lies left of the bar, so its x is negative here.
  auto lp = [&](POINT p) {
    ScreenToClient(h, &p);
    return MAKELPARAM(p.x, p.y);
  };
  // Esc during the drag: nothing moves.
  PostMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, lp(from));
  PostMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, lp(to));
  PostMessageA(h, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, lp(to));  // ignored
  PostMessageA(h, WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageA(h, WM_LBUTTONUP, 0, lp(to));
  // The expected result is no change, which leaves no condition to wait for; a fixed time is
  // pumped instead.
  PumpFor(150);
  EXPECT_EQ(bar->GetDockedTo(), v.Top());
  RECT after = ScreenRect(bar);
  EXPECT_TRUE(EqualRect(&before, &after));
  EXPECT_EQ(GetCapture(), nullptr);
  // Ctrl held: the same drop floats instead of docking.
  PostMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, lp(from));
  // A posted key message does not change the keyboard state, and the mouse messages carry no
  // MK_CONTROL, so the drag can learn of Ctrl only from this message. It has to come before the
  // move and the release.
  PostMessageA(h, WM_KEYDOWN, VK_CONTROL, 0);
  PostMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, lp(to));
  PostMessageA(h, WM_LBUTTONUP, 0, lp(to));
  ASSERT_TRUE(PumpUntil([&] { return !bar->GetDocked(); }, 3000));
  // Without Ctrl this point docks the bar on the left, as the test above shows.
  EXPECT_EQ(v.Left()->GetWidth(), 0);
}

TEST(Docks, CloseButtonHidesAndFiresOnClose) {
  ViewerBarForm v;
  TToolbarEx* bar = v.Bar;
  bar->SetHideWhenInactive(false);
  int closed = 0;
  bar->OnClose = [&](TObject* s) {
    EXPECT_EQ(s, bar);
    ++closed;
  };
  bar->SetDockedTo(nullptr);
  PumpFor(30);
  // Read only after the bar floats, since the change from docked to floating may replace the
  // window.
  HWND h = bar->GetHandle();
  RECT w = ScreenRect(bar);
  SIZE f = FloatingFrameSize(true);
  // The rectangle is relative to the window's corner, frame and caption included, so adding the
  // window's screen position gives a screen point.
  RECT close = tbex::CloseButtonRect(Width(w), f.cx, f.cy, SmallCaptionHeight());
  POINT c{w.left + (close.left + close.right) / 2, w.top + (close.top + close.bottom) / 2};
  EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), HTCLOSE);
  POINT caption{w.left + f.cx + 10, c.y};
  // The caption answers as client area, so a press on it reaches the bar as an ordinary mouse
  // message and the system does not start its own move loop.
  EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HTCLIENT);
  // Released away from the button: not closed.
  POINT away = caption;
  ScreenToClient(h, &away);
  // The non-client press takes screen coordinates, while the move and the release that follow take
  // client ones; hence both forms of each point. The caption lies above the client area, so its
  // client y is negative.
  PostMessageA(h, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(c.x, c.y));
  PostMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(away.x, away.y));
  PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(away.x, away.y));
  PumpFor(150);
  EXPECT_TRUE(bar->GetVisible());
  EXPECT_EQ(closed, 0);
  POINT in = c;
  ScreenToClient(h, &in);
  PostMessageA(h, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(c.x, c.y));
  PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(in.x, in.y));
  // The count must be exactly one: the abandoned press before must not have left a close pending.
  ASSERT_TRUE(PumpUntil([&] { return closed == 1; }));
  EXPECT_FALSE(bar->GetVisible());
  EXPECT_FALSE(IsWindowVisible(h));
}

TEST(Docks, FloatingWindowFollowsItsOwnerForm) {
  ViewerBarForm v;
  TToolbarEx* bar = v.Bar;
  bar->SetHideWhenInactive(false);
  bar->SetDockedTo(nullptr);
  PumpFor(20);
  HWND h = bar->GetHandle();
  EXPECT_TRUE(IsWindowVisible(h));
  v.Form->Hide();
  // Windows does not hide an owned window just because its owner is hidden, so this has to come
  // from the tool window following its form.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(h); }));
  v.Form->Show();
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(h) != FALSE; }));
  // Hide when inactive: hidden while no window of the program is active.
  bar->SetHideWhenInactive(true);
  SetForegroundWindow(v.Form->GetHandle());
  SetActiveWindow(v.Form->GetHandle());
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(h) != FALSE; }));
  // Another thread's window in front: this program is inactive, the window hides; back again.
  std::atomic<bool> done{false};
  std::atomic<HWND> other{nullptr};
  // A window belongs to the thread that made it, so this thread must create it, pump its messages
  // and destroy it. The handle is published only after the window has asked for the foreground.
  std::thread t([&] {
    HWND w = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 700, 600, 50, 50, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(w);
    other = w;
    while (!done) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      Sleep(5);
    }
    DestroyWindow(w);
  });
  // These two checks must stay EXPECT: an ASSERT would return with the thread still joinable, and
  // destroying such a std::thread ends the whole program.
  EXPECT_TRUE(PumpUntil([&] { return other != nullptr && !ApplicationIsActive(); }));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(h); }));
  done = true;
  // The thread works on local variables by reference, so it has to finish before they go.
  t.join();
  SetForegroundWindow(v.Form->GetHandle());
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(h) != FALSE; }));
}

TEST(Docks, DoubleClickFloatsAndSendsBackToTheDefaultDock) {
  ViewerBarForm v;
  TToolbarEx* bar = v.Bar;
  bar->SetHideWhenInactive(false);
  HWND h = bar->GetHandle();
  POINT g = GrabPoint(bar);
  ScreenToClient(h, &g);
  PostMessageA(h, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(g.x, g.y));
  ASSERT_TRUE(PumpUntil([&] { return !bar->GetDocked(); }));
  // Without a default dock a double-click on the floating window does nothing.
  h = bar->GetHandle();
  // The place to click has moved from the grip to the caption.
  g = GrabPoint(bar);
  ScreenToClient(h, &g);
  PostMessageA(h, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(g.x, g.y));
  PumpFor(100);
  EXPECT_FALSE(bar->GetDocked());
  bar->SetDefaultDock(v.Right());
  // The ignored double-click left the window where it was, so the same point still hits the
  // caption.
  PostMessageA(h, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(g.x, g.y));
  ASSERT_TRUE(PumpUntil([&] { return bar->GetDockedTo() == v.Right(); }));
  EXPECT_EQ(bar->GetDockRow(), 0);
  EXPECT_EQ(bar->GetDockPos(), 0);
}

TEST(Docks, WrongParentsAreRefusedWithTheirTexts) {
  ViewerBarForm v;
  auto* other = new TDockEx(v.Form);
  // Caught by hand instead of with EXPECT_THROW because the message text is checked too. FAIL
  // covers the case where nothing is thrown.
  try {
    other->SetParent(v.Bar);
    FAIL();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message, "A TDockEx control cannot be placed inside a tool window or another TDockEx");
  }
  EXPECT_THROW(other->SetParent(v.Top()), EInvalidOperation);
  try {
    // Refused because the viewer's toolbar is docked there.
    v.Top()->SetPosition(dpLeft);
    FAIL();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message, "Cannot change Position of a TDockEx if it already contains controls");
  }
  auto* panel = new TScrollBox(v.Form);
  panel->SetParent(v.Form);
  try {
    // The box itself sits on the form, but only the form as direct parent counts.
    v.Bar->SetParent(panel);
    FAIL();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message, "A tool window can only be placed on a TDockEx or directly on the form");
  }
  // The refused move must leave the bar in its dock.
  EXPECT_EQ(v.Bar->GetDockedTo(), v.Top());
  try {
    v.Seps[0]->SetParent(v.Top());
    FAIL();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message, "TToolbarSepEx can only be placed on a TToolbarEx");
  }
}

namespace {
// A toolbar whose floating window cannot be made.
class FailingFloatBar : public TToolbarEx {
public:
  using TToolbarEx::TToolbarEx;
  // Off at first, so the bar can be set up in its dock normally before the test turns the failure
  // on.
  bool FailFloating = false;

protected:
  void CreateParams(TCreateParams& Params) override {
    TToolbarEx::CreateParams(Params);
    // Fails only while the bar counts as floating, so a window made again for the dock after the
    // failure still succeeds.
    if (FailFloating && !GetDocked()) throw EOutOfResources("Error creating window: refused");
  }
};

// Called once per window, with L pointing to the caller's counter; returning TRUE keeps the
// enumeration going.
BOOL CALLBACK CountHosts(HWND W, LPARAM L) {
  char name[64];
  GetClassNameA(W, name, sizeof name);
  if (std::string(name) == "TFloatingWindowParent") ++*reinterpret_cast<int*>(L);
  return TRUE;
}
int HostWindows() {
  int n = 0;
  // Lists the top-level windows of this thread only, so those of other programs cannot disturb the
  // count.
  EnumThreadWindows(GetCurrentThreadId(), CountHosts, LPARAM(&n));
  return n;
}
}  // namespace

TEST(Docks, FailedFloatLeavesTheWindowDockedAndNoHost) {
  ViewerBarForm v;
  auto* bar = new FailingFloatBar(v.Form);
  bar->SetParent(v.Bottom());
  auto* b = new TToolbarButtonEx(v.Form);
  b->SetParent(bar);
  PumpFor(20);
  ASSERT_EQ(v.Bottom()->GetHeight(), 26);
  // Taken before the attempt and compared afterwards, so only a host left behind by the failed
  // call makes a difference.
  int hosts = HostWindows();
  bar->FailFloating = true;
  EXPECT_THROW(bar->SetDockedTo(nullptr), EOutOfResources);
  EXPECT_EQ(HostWindows(), hosts);
  // Parent, dock and docked state are checked separately, since a half-undone change could leave
  // them disagreeing.
  EXPECT_EQ(bar->GetParent(), v.Bottom());
  EXPECT_EQ(bar->GetDockedTo(), v.Bottom());
  EXPECT_TRUE(bar->GetDocked());
  EXPECT_TRUE(TCustomToolWindowEx::FloatingWindows().empty());
  PumpFor(20);
  EXPECT_EQ(v.Bottom()->GetHeight(), 26);
  EXPECT_TRUE(IsWindowVisible(bar->GetHandle()));
}

namespace {

// A toolbar that notes, as it goes, whether the dock it sits in is still a whole dock.
class DockProbeBar : public TToolbarEx {
public:
  // The vector is kept by reference and written from the destructor, so it has to outlive the bar.
  DockProbeBar(TComponent* Owner, std::vector<bool>& Whole) : TToolbarEx(Owner), whole_(Whole) {}
  ~DockProbeBar() override {
    // Held as TComponent* on purpose: casting a TDockEx* to its own type would check nothing at
    // run time. From the base pointer the cast looks at the object's real type, which stops being
    // TDockEx once the dock's own destructor has finished and its base classes are being
    // destroyed.
    TComponent* dock = GetDockedTo();
    whole_.push_back(dock && dynamic_cast<TDockEx*>(dock) != nullptr);
  }

private:
  std::vector<bool>& whole_;
};

}  // namespace

TEST(Docks, DeletingADockThatHoldsToolWindowsTakesThemOutWhileItIsWhole) {
  ViewerBarForm v;
  std::vector<bool> whole;
  TDockEx* dock = v.Bottom();
  for (int row = 0; row < 2; ++row) {
    auto* bar = new DockProbeBar(v.Form, whole);
    bar->SetParent(dock);
    bar->SetDockRow(row);
    (new TToolbarButtonEx(v.Form))->SetParent(bar);
  }
  // A second kind of reference to the dock: this bar is not in it, but must forget it when it is
  // deleted.
  v.Bar->SetDefaultDock(dock);
  PumpFor(20);
  ASSERT_EQ(dock->GetDockedCount(), 2);
  const int components = v.Form->GetComponentCount();
  delete dock;
  // The form helper still holds the address of the deleted dock, so it is cleared here.
  v.Docks[1] = nullptr;
  // One entry per bar: both were destroyed by the delete, and each still saw a complete dock.
  EXPECT_EQ(whole, (std::vector<bool>{true, true}));
  EXPECT_EQ(v.Form->GetComponentCount(), components - 5);  // the dock, two bars, their buttons
  EXPECT_EQ(v.Bar->GetDefaultDock(), nullptr);
  PumpFor(20);
  EXPECT_TRUE(v.Bar->GetDocked());
}

TEST(Docks, RowsFromTwoToolbarsAndFixAlign) {
  ViewerBarForm v;
  auto* second = new TToolbarEx(v.Form);
  second->SetParent(v.Top());
  for (int i = 0; i < 3; ++i) (new TToolbarButtonEx(v.Form))->SetParent(second);
  second->SetDockRow(1);
  PumpFor(20);
  // Two rows of 22 + 4 each.
  EXPECT_EQ(v.Top()->GetHeight(), 52);
  EXPECT_EQ(second->GetTop(), 26);
  second->SetDockRow(0);
  second->SetDockPos(1000);
  PumpFor(20);
  // Same row, laid after the first; the row passes the dock's end and moves back.
  EXPECT_EQ(v.Top()->GetHeight(), 26);
  // The second bar is 3 * 23 + 13 = 82 wide, so position 1000 ends up as the dock's client width
  // less 82.
  EXPECT_EQ(second->GetLeft() + second->GetWidth(), v.Top()->GetClientWidth());
  v.Left()->SetFixAlign(true);
  PumpFor(20);
  // With FixAlign an empty dock keeps one pixel instead of vanishing.
  EXPECT_EQ(v.Left()->GetWidth(), 1);
}

TEST(Docks, SizingAFloatingToolbarSnapsToWrapWidths) {
  ViewerBarForm v;
  TToolbarEx* bar = v.Bar;
  bar->SetHideWhenInactive(false);
  bar->SetDockedTo(nullptr);
  PumpFor(30);
  HWND h = bar->GetHandle();
  RECT start = ScreenRect(bar);
  SIZE f = FloatingFrameSize(true);
  POINT edge{start.right - 2, (start.top + start.bottom) / 2};
  EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y)), HTRIGHT);
  // Each call starts from the original right edge. That works for the second call only because the
  // first leaves the size unchanged.
  auto size = [&](int dx) {
    POINT from = edge;
    POINT to{from.x + dx, from.y};
    POINT c = to;
    ScreenToClient(h, &c);
    PostMessageA(h, WM_NCLBUTTONDOWN, HTRIGHT, MAKELPARAM(from.x, from.y));
    PostMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    PumpFor(150);
    EXPECT_EQ(GetCapture(), nullptr);
  };
  // A few pixels: unchanged.
  size(-8);
  RECT r = ScreenRect(bar);
  EXPECT_EQ(Width(r), Width(start));
  // Zero means no wrap width is set: the bar is still on one line.
  EXPECT_EQ(bar->GetFloatRightX(), 0);
  // Past the first candidate: the next narrower wrap, taller, its left edge kept.
  size(-40);
  r = ScreenRect(bar);
  EXPECT_LT(Width(r), Width(start));
  EXPECT_GT(Height(r), Height(start));
  EXPECT_EQ(r.left, start.left);
  // The wrap width is a client width, so both side frames come off the window's width.
  EXPECT_EQ(bar->GetFloatRightX(), Width(r) - 2 * f.cx);
  EXPECT_EQ(bar->GetClientWidth(), bar->GetFloatRightX());
  EXPECT_FALSE(bar->GetLineBreaks().empty());
  // Docked, the same toolbar is one line whatever FloatRightX holds.
  bar->SetDockedTo(v.Top());
  PumpFor(20);
  EXPECT_EQ(bar->GetClientWidth(), ViewerBarForm::kDockedLength);
  // Docking ignores the wrap width but keeps it for the next time the bar floats.
  EXPECT_NE(bar->GetFloatRightX(), 0);
}

TEST(Docks, PositionDataCarriesTheWrapWidth) {
  ViewerBarForm v;
  // The name is what the saved values are filed under, so it must be set before writing.
  v.Bar->SetName("MainBar");
  std::map<std::string, int> saved;
  v.Bar->SetFloatRightX(120);
  v.Bar->WritePositionData(
      [&](const std::string& bar, const std::string& value, int data, void*) { saved[bar + "." + value] = data; },
      nullptr);
  EXPECT_EQ(saved["MainBar.FloatRightX"], 120);
  v.Bar->ReadPositionData(
      [&](const std::string& bar, const std::string& value, int def, void*) {
        auto it = saved.find(bar + "." + value);
        // Each stored value comes back 20 lower, so the 100 below (120 - 20) can only come from
        // this callback and not from the 120 still set on the bar. A value that was never saved
        // gets the default passed in.
        return it == saved.end() ? def : it->second - 20;
      },
      nullptr);
  EXPECT_EQ(v.Bar->GetFloatRightX(), 100);
}
