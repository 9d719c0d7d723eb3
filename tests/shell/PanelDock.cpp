// gui-test
// Controls docked into a framed panel: zone and client rectangles for both grabber placements,
// the caption bar's colour on screen, the close button clicked with posted mouse input, and
// undocking back to where a control was.
#include <windows.h>
#include <gtest/gtest.h>

#include "framework/FormsVisual.h"
#include "shell/FmPanel.h"
#include "support/test_support.h"

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

std::string R(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// A 400x300 form with a docking panel (top: 60 high, left: 100 wide) and two controls docked
// into it from the form.
struct DockFixture {
  TForm* Form;
  TFmPanel* Site;
  TFmPanel* A;
  TFmPanel* B;
  explicit DockFixture(TAlign SiteAlign, bool Captions = true) : Form(CreateForm<TForm>(nullptr)) {
    Form->SetBounds(40, 40, 300, 200);
    Site = new TFmPanel(Form);
    Site->SetParent(Form);
    Site->SetBounds(0, 0, 100, 60);
    Site->SetAlign(SiteAlign);
    Site->SetShowDockClientCaptions(Captions);
    Site->SetDockSite(true);
    Site->SetUseDockManager(true);
    A = Client("One", 10, 100);
    B = Client("Two", 200, 100);
    Form->Show();
    Form->SetClientSize(400, 300);
    PumpFor(30);
    A->ManualDock(Site);
    B->ManualDock(Site);
    PumpFor(30);
  }
  TFmPanel* Client(const char* Caption, int X, int Y) {
    auto* c = new TFmPanel(Form);
    c->SetParent(Form);
    c->SetBounds(X, Y, 50, 40);
    c->SetCaption(Caption);
    return c;
  }
  TDockTree* Tree() const { return Site->GetDockManager(); }
  ~DockFixture() { delete Form; }
};

void Click(HWND Wnd, POINT Down, POINT Up) {
  PostMessageA(Wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Down.x, Down.y));
  PostMessageA(Wnd, WM_LBUTTONUP, 0, MAKELPARAM(Up.x, Up.y));
  PumpFor(50);
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

COLORREF ScreenPixel(HWND Wnd, int X, int Y) {
  HDC dc = GetDC(Wnd);
  COLORREF c = GetPixel(dc, X, Y);
  ReleaseDC(Wnd, dc);
  return c;
}

}  // namespace

TEST(PanelDock, SiteGetsPanelManagerAndDoubleBuffering) {
  DockFixture f(alTop);
  ASSERT_NE(dynamic_cast<TFmPanelDockManager*>(f.Tree()), nullptr);
  EXPECT_TRUE(f.Site->GetDoubleBuffered());
  EXPECT_EQ(f.Tree()->GrabberSize(), 13);
  auto* m = static_cast<TFmPanelDockManager*>(f.Tree());
  EXPECT_EQ(m->GetFont()->GetName(), "Arial");
  EXPECT_EQ(m->GetFont()->GetSize(), 8);
  EXPECT_EQ(f.Site->GetDockClientCount(), 2);
  EXPECT_EQ(f.A->GetParent(), f.Site);
  EXPECT_EQ(f.A->GetHostDockSite(), f.Site);

  // A site that is not using a dock manager gets none.
  auto* plain = new TFmPanel(f.Form);
  plain->SetParent(f.Form);
  plain->SetDockSite(true);
  EXPECT_EQ(plain->GetDockManager(), nullptr);
  EXPECT_FALSE(plain->GetDoubleBuffered());
}

TEST(PanelDock, ZonesForBothGrabberPlacements) {
  struct Case {
    TAlign Align;
    const char *A, *B, *GrabA, *GrabB, *CloseA, *CloseB;
  };
  const Case cases[] = {
      // Wide site: side by side, grabbers on the left, close buttons at their tops.
      {alTop, "13,0,200,60", "213,0,400,60", "0,0,13,60", "200,0,213,60", "1,1,12,13", "201,1,212,13"},
      {alBottom, "13,0,200,60", "213,0,400,60", "0,0,13,60", "200,0,213,60", "1,1,12,13", "201,1,212,13"},
      // Otherwise one under the other, grabbers on top, close buttons at their right ends.
      {alLeft, "0,13,100,150", "0,163,100,300", "0,0,100,13", "0,150,100,163", "86,1,99,12", "86,151,99,162"},
      {alClient, "0,13,400,150", "0,163,400,300", "0,0,400,13", "0,150,400,163", "386,1,399,12",
       "386,151,399,162"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Align));
    DockFixture f(c.Align);
    EXPECT_EQ(R(f.A->GetBoundsRect()), c.A);
    EXPECT_EQ(R(f.B->GetBoundsRect()), c.B);
    EXPECT_EQ(R(f.Tree()->GrabberRect(f.A)), c.GrabA);
    EXPECT_EQ(R(f.Tree()->GrabberRect(f.B)), c.GrabB);
    EXPECT_EQ(R(f.Tree()->CloseButtonRect(f.A)), c.CloseA);
    EXPECT_EQ(R(f.Tree()->CloseButtonRect(f.B)), c.CloseB);
  }
}

TEST(PanelDock, ZonesFollowTheSiteSize) {
  DockFixture f(alTop);
  f.Form->SetClientSize(300, 300);
  PumpFor(30);
  EXPECT_EQ(R(f.A->GetBoundsRect()), "13,0,150,60");
  EXPECT_EQ(R(f.B->GetBoundsRect()), "163,0,300,60");
}

TEST(PanelDock, CaptionBarsInActiveCaptionColour) {
  const COLORREF caption = ColorToRGB(clActiveCaption);
  ASSERT_NE(caption, ColorToRGB(clBtnFace));
  struct Case {
    TAlign Align;
    bool Captions;
    POINT InBar;  // clear of the text and the close button
  };
  const Case cases[] = {
      {alTop, true, {6, 20}},    // left bar: text reads upwards from the bottom
      {alTop, true, {206, 22}},
      {alLeft, true, {75, 3}},   // top bar: text starts at the left
      {alLeft, true, {70, 155}},
      {alTop, false, {6, 20}},   // without captions the plain grabber is drawn
      {alLeft, false, {75, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.Align)) + (c.Captions ? " captions" : " plain"));
    DockFixture f(c.Align, c.Captions);
    HWND wnd = f.Site->GetHandle();
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (c.Captions) {
      EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(wnd, c.InBar.x, c.InBar.y) == caption; }, 2000))
          << std::hex << ScreenPixel(wnd, c.InBar.x, c.InBar.y);
      // The close button is drawn over the bar.
      POINT x = Centre(f.Tree()->CloseButtonRect(f.A));
      EXPECT_NE(ScreenPixel(wnd, x.x, x.y), caption);
    } else {
      PumpFor(50);
      EXPECT_NE(ScreenPixel(wnd, c.InBar.x, c.InBar.y), caption);
    }
  }
}

TEST(PanelDock, CloseButtonHidesItsControl) {
  struct Case {
    TAlign Align;
    bool ReleaseOnButton;
    const char* AAfter;
  };
  const Case cases[] = {
      {alTop, true, "13,0,400,60"},       // the other control takes the whole site
      {alLeft, true, "0,13,100,300"},
      {alTop, false, "13,0,200,60"},      // released elsewhere: nothing happens
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.Align)) + (c.ReleaseOnButton ? " click" : " slide off"));
    DockFixture f(c.Align);
    RECT close = f.Tree()->CloseButtonRect(f.B);
    POINT down = Centre(close);
    POINT up = c.ReleaseOnButton ? down : POINT{close.left - 30, close.top + 30};
    Click(f.Site->GetHandle(), down, up);
    if (c.ReleaseOnButton) {
      EXPECT_TRUE(PumpUntil([&] { return !f.B->GetVisible(); }, 2000));
      EXPECT_TRUE(IsRectEmpty(&(close = f.Tree()->GrabberRect(f.B))));
    } else {
      EXPECT_TRUE(f.B->GetVisible());
    }
    EXPECT_EQ(R(f.A->GetBoundsRect()), c.AAfter);
    EXPECT_EQ(f.B->GetHostDockSite(), f.Site);
    // Shown again, it gets its zone back.
    f.B->SetVisible(true);
    EXPECT_EQ(R(f.B->GetBoundsRect()), c.Align == alTop ? "213,0,400,60" : "0,163,100,300");
  }
}

TEST(PanelDock, UndockingRestoresParentBoundsAndAlignment) {
  DockFixture f(alTop);
  auto* bottom = f.Client("Three", 0, 0);
  bottom->SetHeight(30);
  bottom->SetAlign(alBottom);
  EXPECT_EQ(R(bottom->GetBoundsRect()), "0,270,400,300");
  bottom->ManualDock(f.Site);
  EXPECT_EQ(bottom->GetAlign(), alNone);
  EXPECT_EQ(f.Site->GetDockClientCount(), 3);
  EXPECT_EQ(R(bottom->GetBoundsRect()), "279,0,400,60");

  f.A->ManualDock(nullptr);
  EXPECT_EQ(f.A->GetParent(), f.Form);
  EXPECT_EQ(f.A->GetHostDockSite(), nullptr);
  EXPECT_EQ(R(f.A->GetBoundsRect()), "10,100,60,140");
  EXPECT_EQ(R(f.B->GetBoundsRect()), "13,0,200,60");

  bottom->ManualDock(nullptr);
  EXPECT_EQ(bottom->GetAlign(), alBottom);
  EXPECT_EQ(R(bottom->GetBoundsRect()), "0,270,400,300");
  EXPECT_EQ(f.Site->GetDockClientCount(), 1);
  EXPECT_EQ(R(f.B->GetBoundsRect()), "13,0,400,60");
}

TEST(PanelDock, DestroyedClientLeavesTheSite) {
  DockFixture f(alTop);
  delete f.B;
  EXPECT_EQ(f.Site->GetDockClientCount(), 1);
  EXPECT_EQ(R(f.A->GetBoundsRect()), "13,0,400,60");
  RedrawWindow(f.Site->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  PumpFor(30);
}
