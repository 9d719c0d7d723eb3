// gui-test
// Split controls: bar clamping, pane layouts of both placements, hit testing, dragging with
// posted mouse input, and bar positions that survive a minimised window.
#include <windows.h>

#include <functional>
#include <vector>
#include <gtest/gtest.h>

#include "framework/FormsVisual.h"
#include "framework/StdCtrls.h"
#include "shell/Plcsplta.h"
#include "support/test_support.h"

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

struct ShownForm {
  TForm* Form;
  explicit ShownForm(int W = 400, int H = 300) : Form(CreateForm<TForm>(nullptr)) {
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(30, 30, W, H);
    Form->Show();
    PumpFor(30);
  }
  ~ShownForm() {
    if (GetMainForm() == Form) SetMainForm(nullptr);
    delete Form;
  }
};

std::string R(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}
std::string Bounds(TControl* c) { return R(c->GetBoundsRect()); }

// The browser's own settings on a 400x300 control.
TPLC3PaneSplitCtrl* BrowserSplit(TWinControl* parent) {
  auto* s = new TPLC3PaneSplitCtrl(parent);
  s->SetParent(parent);
  s->SetBorderStyle(lsRaisedspb);
  s->GetSplitterMain()->SetDirection(sdHorizontal);
  s->GetSplitterMain()->SetPosition(156);
  s->GetSplitter2()->SetPosition(160);
  s->SetSplitterPlace(ossOdd);
  s->SetBounds(0, 0, 400, 300);
  return s;
}

}  // namespace

TEST(Splitter, BarClampedToItsRange) {
  struct Case { int min, max, pos, size; const char* bar; int drawn; };
  const Case cases[] = {
      {0, 0, 50, 200, "50,0,53,40", 50},
      {0, 200, 50, 100, "0,0,3,40", 0},     // Max shrinks to fit, the bar goes to 0
      {20, 30, 290, 300, "267,0,270,40", 267},
      {20, 30, 5, 300, "20,0,23,40", 20},
      {250, 30, 100, 200, "167,0,170,40", 167},  // Min larger than the room left
  };
  for (const Case& c : cases) {
    TPLCCustomSplitter s;
    s.SetMin(c.min);
    s.SetMax(c.max);
    s.SetPosition(c.pos);
    s.Calc(c.size, 0, 40);
    EXPECT_EQ(R(s.GetBarRect()), c.bar) << c.min << "/" << c.max << "/" << c.pos;
    EXPECT_EQ(s.GetDrawnPosition(), c.drawn);
    // What the user set stays.
    EXPECT_EQ(s.GetPosition(), c.pos);
    EXPECT_EQ(s.GetMax(), c.max);
  }
}

TEST(Splitter, BrowserLayoutPanes) {
  ShownForm f;
  auto* s = BrowserSplit(f.Form);
  EXPECT_EQ(R(s->GetSplitterMain()->GetBarRect()), "0,156,400,159");
  EXPECT_EQ(R(s->GetSplitter2()->GetBarRect()), "160,0,163,156");
  EXPECT_EQ(R(s->GetPane(0)->GetRect()), "0,0,160,156");
  EXPECT_EQ(R(s->GetPane(1)->GetRect()), "163,0,400,156");
  EXPECT_EQ(R(s->GetPane(2)->GetRect()), "0,159,400,300");
  // Raised split-bar border: one in at left and top, two at right and bottom.
  EXPECT_EQ(Bounds(s->GetPaneWindow(0)), "1,1,158,154");
  EXPECT_EQ(Bounds(s->GetPaneWindow(1)), "164,1,398,154");
  EXPECT_EQ(Bounds(s->GetPaneWindow(2)), "1,160,398,298");
}

TEST(Splitter, DefaultLayoutAndPlacements) {
  ShownForm f;
  auto* s = new TPLC3PaneSplitCtrl(f.Form);
  s->SetParent(f.Form);
  EXPECT_EQ(s->GetWidth(), 200);
  EXPECT_EQ(s->GetHeight(), 100);
  EXPECT_EQ(s->GetBorderStyle(), lsLoweredspb);
  EXPECT_EQ(s->GetSplitter2()->GetDirection(), sdHorizontal);
  s->SetBounds(0, 0, 400, 300);
  // Vertical main bar at 50, second bar on the right side (even).
  EXPECT_EQ(R(s->GetPane(0)->GetRect()), "0,0,50,300");
  EXPECT_EQ(R(s->GetPane(1)->GetRect()), "53,0,400,50");
  EXPECT_EQ(R(s->GetPane(2)->GetRect()), "53,53,400,300");
  EXPECT_EQ(Bounds(s->GetPaneWindow(0)), "2,2,49,299");

  // A child of the first pane stays there when the panes move.
  auto* child = new TButton(f.Form);
  child->SetParent(s->GetPaneWindow(0));
  s->SetSplitterPlace(ossOdd);
  EXPECT_EQ(R(s->GetPane(0)->GetRect()), "0,0,50,50");
  EXPECT_EQ(R(s->GetPane(1)->GetRect()), "53,0,400,300");
  EXPECT_EQ(R(s->GetPane(2)->GetRect()), "0,53,50,300");
  EXPECT_EQ(child->GetParent(), s->GetPaneWindow(0));

  // Turning the main bar turns the second one.
  s->GetSplitterMain()->SetDirection(sdHorizontal);
  EXPECT_EQ(s->GetSplitter2()->GetDirection(), sdVertical);
  s->SetSplitterPlace(ossEven);
  EXPECT_EQ(R(s->GetPane(0)->GetRect()), "0,0,400,50");
  EXPECT_EQ(R(s->GetPane(1)->GetRect()), "53,53,400,300");
  EXPECT_EQ(R(s->GetPane(2)->GetRect()), "0,53,50,300");
}

TEST(Splitter, HitTestAtAndBesideBars) {
  ShownForm f;
  auto* s = BrowserSplit(f.Form);  // border width 2
  struct Case { int x, y, bar; };
  const Case cases[] = {
      {10, 157, 0}, {10, 154, 0}, {10, 160, 0}, {10, 153, -1}, {10, 161, -1},
      {161, 50, 1}, {158, 50, 1}, {164, 50, 1}, {157, 50, -1}, {165, 50, -1},
      {161, 155, 0},  // where both are hit, the main bar wins
      {300, 100, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(s->SplitterAt(c.x, c.y), c.bar) << c.x << "," << c.y;
}

TEST(Splitter, DragWithPostedMouseInput) {
  ShownForm f;
  auto* s = BrowserSplit(f.Form);
  int changes = 0, changing = 0;
  TPLCCustomSplitter* changed = nullptr;
  s->OnSplitChange = [&](TObject*, TPLCCustomSplitter* b) { ++changes; changed = b; };
  s->OnSplitChanging = [&](TObject*) { ++changing; };
  HWND h = s->GetHandle();
  PostMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 157));
  PostMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 187));
  PostMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 207));
  PostMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(200, 207));
  ASSERT_TRUE(PumpUntil([&] { return changes == 1; }));
  EXPECT_EQ(changed, s->GetSplitterMain());
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(s->GetSplitterMain()->GetPosition(), 206);
  EXPECT_EQ(R(s->GetPane(2)->GetRect()), "0,209,400,300");
  EXPECT_EQ(s->GetDraggedSplitter(), -1);

  // Past the end of the range the bar stops at the range end.
  PostMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(161, 50));
  PostMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(1000, 50));
  PostMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(1000, 50));
  ASSERT_TRUE(PumpUntil([&] { return changes == 2; }));
  EXPECT_EQ(changed, s->GetSplitter2());
  EXPECT_EQ(s->GetSplitter2()->GetPosition(), 397);
}

TEST(Splitter, ADragEndsWhenTheMouseIsTakenAway) {
  // Each way the mouse goes elsewhere mid-drag: the drag ends, the inverted bar is wiped and
  // the bar stays where it was.
  const std::function<void(HWND)> takeAway[] = {
      [](HWND h) { SendMessage(h, WM_CANCELMODE, 0, 0); },
      [](HWND) {
        // Another window takes the mouse, as a pop-up does.
        TForm* other = CreateForm<TForm>(nullptr);
        other->SetBounds(600, 400, 50, 50);
        other->Show();
        SetCapture(other->GetHandle());
        ReleaseCapture();
        delete other;
      },
  };
  for (const auto& away : takeAway) {
    ShownForm f;
    auto* s = BrowserSplit(f.Form);
    HWND h = s->GetHandle();
    PumpFor(30);
    // A column of screen pixels across the place the bar is dragged to.
    auto column = [&] {
      POINT p = s->ClientToScreen(POINT{200, 0});
      HDC dc = GetDC(nullptr);
      std::vector<COLORREF> c;
      for (int y = 190; y < 215; ++y) c.push_back(GetPixel(dc, p.x, p.y + y));
      ReleaseDC(nullptr, dc);
      return c;
    };
    const std::vector<COLORREF> before = column();
    PostMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 157));
    PostMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 200));
    ASSERT_TRUE(PumpUntil([&] { return s->GetDraggedSplitter() == 0 && column() != before; }));
    away(h);
    PumpFor(30);
    EXPECT_EQ(s->GetDraggedSplitter(), -1);
    EXPECT_TRUE(column() == before) << "the inverted bar stayed on the screen";
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 240));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(200, 240));
    EXPECT_TRUE(column() == before);
    EXPECT_EQ(s->GetSplitterMain()->GetPosition(), 156);
  }
}

TEST(Splitter, CursorOverBars) {
  ShownForm f;
  auto* s = BrowserSplit(f.Form);
  HWND h = s->GetHandle();
  SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(10, 157));
  EXPECT_EQ(s->GetCursor(), crVSplit);
  SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(161, 50));
  EXPECT_EQ(s->GetCursor(), crHSplit);
  SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(300, 100));
  EXPECT_EQ(s->GetCursor(), crDefault);
}

TEST(Splitter, PositionsSurviveMinimisedWindow) {
  TForm* form = CreateForm<TForm>(nullptr);
  form->SetBounds(30, 30, 500, 400);
  auto* s = BrowserSplit(form);
  s->SetAlign(alClient);
  form->Show();
  PumpFor(30);
  RECT before = s->GetPane(2)->GetRect();
  ShowWindow(form->GetHandle(), SW_MINIMIZE);
  PumpFor(100);
  EXPECT_EQ(s->GetSplitterMain()->GetPosition(), 156);
  EXPECT_EQ(s->GetSplitter2()->GetPosition(), 160);
  ShowWindow(form->GetHandle(), SW_RESTORE);
  PumpUntil([&] { return !IsIconic(form->GetHandle()); });
  PumpFor(50);
  EXPECT_EQ(s->GetSplitterMain()->GetPosition(), 156);
  EXPECT_EQ(s->GetSplitter2()->GetPosition(), 160);
  EXPECT_EQ(R(s->GetPane(2)->GetRect()).substr(0, 6), R(before).substr(0, 6));

  // A control squeezed to nothing keeps the positions too.
  s->SetAlign(alNone);
  s->SetBounds(0, 0, 0, 0);
  s->SetBounds(0, 0, 100, 100);
  EXPECT_EQ(s->GetSplitterMain()->GetPosition(), 156);
  EXPECT_EQ(s->GetSplitterMain()->GetDrawnPosition(), 97);
  s->SetBounds(0, 0, 400, 300);
  EXPECT_EQ(s->GetSplitterMain()->GetDrawnPosition(), 156);
  delete form;
}
