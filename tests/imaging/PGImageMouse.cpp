// gui-test
// The view control and the mouse: selections drawn, moved and sized by each handle, the
// marching-ants frame, moving the image, auto-scrolling and the cursors, all with mouse messages
// sent to the view's window.
#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "imaging/PGImage.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

TPixelGraphic* Plain(int W, int H, TRGB Color) {
  auto* g = new TPixelGraphic();
  g->SetBackGroundColor(Color);
  g->SetSize(W, H, bc24Bit);
  return g;
}

// A 300 x 200 borderless view on a form, showing a W x H dark picture at Zoom.
struct MouseView {
  TForm* Form;
  TPGImage* View;
  HWND Wnd;
  MouseView(int W, int H, double Zoom, TActionMode Mode) : Form(new TForm(nullptr)) {
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(30, 30, 340, 240);
    Form->AfterConstruction();
    View = new TPGImage(Form);
    View->SetBorderStyle(bsNone);
    View->SetBounds(10, 10, 300, 200);
    View->SetParent(Form);
    View->SetStretch(sZoomKAR);
    View->SetZoomFactor(Zoom);
    View->SetActionMode(Mode);
    View->SetPixelGraphic(Plain(W, H, PGRGB(40, 40, 40)));
    Form->Show();
    Wnd = View->GetHandle();
    PumpFor(30);
  }
  ~MouseView() {
    ReleaseCapture();
    delete Form;
  }
  void Down(int X, int Y) { SendMessageA(Wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y)); }
  void Move(int X, int Y, WPARAM Keys = MK_LBUTTON) { SendMessageA(Wnd, WM_MOUSEMOVE, Keys, MAKELPARAM(X, Y)); }
  void Up(int X, int Y) { SendMessageA(Wnd, WM_LBUTTONUP, 0, MAKELPARAM(X, Y)); }
  void Drag(int X0, int Y0, int X1, int Y1) {
    Down(X0, Y0);
    Move(X1, Y1);
    Up(X1, Y1);
  }
  RECT Sel() const { return View->GetSelectionRect(); }
  COLORREF Pixel(int X, int Y) {
    UpdateWindow(Wnd);
    PumpFor(20);
    POINT p{X, Y};
    ClientToScreen(Wnd, &p);
    HDC dc = GetDC(nullptr);
    const COLORREF c = GetPixel(dc, p.x, p.y);
    ReleaseDC(nullptr, dc);
    return c;
  }
  HCURSOR CursorAt(int X, int Y) {
    POINT p{X, Y};
    ClientToScreen(Wnd, &p);
    SetCursorPos(p.x, p.y);
    SendMessageA(Wnd, WM_SETCURSOR, WPARAM(Wnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return ::GetCursor();
  }
};

void ExpectRect(const RECT& R, int L, int T, int W, int H) {
  EXPECT_EQ(L, R.left);
  EXPECT_EQ(T, R.top);
  EXPECT_EQ(W, R.right - R.left);
  EXPECT_EQ(H, R.bottom - R.top);
}

}  // namespace

TEST(PGImageSelection, DraggingCreatesASelectionWithMarchingAnts) {
  MouseView m(100, 50, 2.0, amMoveResizeCreateSelection);
  int made = 0, changes = 0;
  m.View->OnSelectionMade = [&](TObject*) { ++made; };
  m.View->OnSelectionChange = [&](TObject*) { ++changes; };
  m.Down(20, 20);
  m.Move(61, 41);
  EXPECT_EQ(0, made);
  m.Up(61, 41);
  EXPECT_TRUE(m.View->GetSelection());
  ExpectRect(m.Sel(), 10, 10, 21, 11);
  EXPECT_EQ(1, made);
  EXPECT_GE(changes, 2);
  // The frame runs one pixel outside the selection (box pixels 20..61 x 20..41) and its stripes
  // move: over a few timer ticks the same frame pixel shows both colours.
  std::set<COLORREF> seen;
  PumpUntil([&] {
    seen.insert(m.Pixel(19, 30) & 0xFFFFFF);
    return seen.size() >= 2;
  }, 3000);
  EXPECT_TRUE(seen.count(RGB(255, 255, 255)));
  EXPECT_TRUE(seen.count(RGB(255, 0, 0)));
  EXPECT_EQ(RGB(40, 40, 40), m.Pixel(30, 30) & 0xFFFFFF);  // inside: the picture
  m.View->SetSelection(false);
  EXPECT_EQ(RGB(40, 40, 40), m.Pixel(19, 30) & 0xFFFFFF);
}

TEST(PGImageSelection, MovingStopsWithOneColumnOverTheImage) {
  MouseView m(100, 50, 2.0, amMoveResizeCreateSelection);
  m.View->SetSelection(true);
  m.View->SetSelectionBounds(20, 10, 20, 10);
  int made = 0;
  m.View->OnSelectionMade = [&](TObject*) { ++made; };
  m.Down(50, 30);  // image (25, 15), inside
  m.Move(30, 40);
  ExpectRect(m.Sel(), 10, 15, 20, 10);
  m.Move(-200, 40);
  ExpectRect(m.Sel(), 1 - 20, 15, 20, 10);
  m.Move(600, 400);
  ExpectRect(m.Sel(), 99, 49, 20, 10);
  m.Up(600, 400);
  EXPECT_EQ(1, made);
}

TEST(PGImageSelection, EveryHandleSizesItsEdges) {
  struct Case {
    const char* Name;
    int X, Y;          // press point in the view (the handle's square)
    int L, T, W, H;    // selection after moving the mouse by 10, 6 view pixels (5, 3 image pixels)
  };
  // Selection 20, 10, 20 x 10 image pixels = view pixels 40..80 x 20..40.
  const Case cases[] = {
      {"top-left", 34, 14, 25, 13, 15, 7},     {"top-middle", 60, 14, 20, 13, 20, 7},
      {"top-right", 85, 14, 20, 13, 25, 7},    {"middle-left", 34, 30, 25, 10, 15, 10},
      {"middle-right", 85, 30, 20, 10, 25, 10}, {"bottom-left", 34, 45, 25, 10, 15, 13},
      {"bottom-middle", 60, 45, 20, 10, 20, 13}, {"bottom-right", 85, 45, 20, 10, 25, 13},
  };
  MouseView m(100, 50, 2.0, amMoveResizeCreateSelection);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    m.View->SetSelection(true);
    m.View->SetSelectionBounds(20, 10, 20, 10);
    m.Down(c.X, c.Y);
    m.Move(c.X + 10, c.Y + 6);
    m.Up(c.X + 10, c.Y + 6);
    ExpectRect(m.Sel(), c.L, c.T, c.W, c.H);
  }
  // Past the opposite corner the selection keeps one pixel.
  m.View->SetSelectionBounds(20, 10, 20, 10);
  m.Drag(34, 14, 234, 214);
  ExpectRect(m.Sel(), 39, 19, 1, 1);
  m.View->SetSelectionBounds(20, 10, 20, 10);
  m.Drag(85, 45, -100, -100);
  ExpectRect(m.Sel(), 20, 10, 1, 1);
}

TEST(PGImageSelection, SelectionsReachBeyondTheImageAndOnlyTheLeftButtonActs) {
  MouseView m(100, 50, 2.0, amCreateSelection);
  SendMessageA(m.Wnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
  SendMessageA(m.Wnd, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(60, 60));
  SendMessageA(m.Wnd, WM_RBUTTONUP, 0, MAKELPARAM(60, 60));
  EXPECT_FALSE(m.View->GetSelection());
  // From inside the picture (200 x 100 view pixels) out into the view's free area.
  m.Drag(190, 90, 299, 190);
  EXPECT_TRUE(m.View->GetSelection());
  ExpectRect(m.Sel(), 95, 45, 55, 51);
  // In amCreateSelection a press inside the selection starts a new one.
  m.Drag(196, 96, 196, 96);
  ExpectRect(m.Sel(), 98, 48, 1, 1);
  // amNone does nothing at all.
  m.View->SetActionMode(amNone);
  m.Drag(10, 10, 50, 50);
  ExpectRect(m.Sel(), 98, 48, 1, 1);
}

TEST(PGImageSelection, ZoomKeepsTheSelectionInImagePixels) {
  MouseView m(100, 50, 2.0, amCreateSelection);
  m.Drag(20, 20, 61, 41);
  m.View->SetZoomFactor(1.0);
  ExpectRect(m.Sel(), 10, 10, 21, 11);
  m.View->SetZoomFactor(3.0);
  ExpectRect(m.Sel(), 10, 10, 21, 11);
}

TEST(PGImageMoving, TheImageFollowsTheMouseAndStopsWithIt) {
  MouseView m(1000, 800, 1.0, amMoveImage);
  TPGImageScrollBar* h = m.View->GetHorzScrollBar();
  TPGImageScrollBar* v = m.View->GetVertScrollBar();
  m.Down(100, 100);
  m.Move(90, 100);
  EXPECT_EQ(10, h->GetPosition());
  // The same mouse position again (the system repeats it after scrolling): no further move.
  m.Move(90, 100);
  m.Move(90, 100);
  EXPECT_EQ(10, h->GetPosition());
  m.Move(80, 95);
  EXPECT_EQ(20, h->GetPosition());
  EXPECT_EQ(5, v->GetPosition());
  m.Move(300, 300);  // back past the start: stops at the edge
  EXPECT_EQ(0, h->GetPosition());
  EXPECT_EQ(0, v->GetPosition());
  m.Up(300, 300);
  m.Move(10, 10, 0);
  EXPECT_EQ(0, h->GetPosition());
  // Another window taking the mouse ends the drag: its button-up will not come here.
  m.Down(100, 100);
  SetCapture(m.Form->GetHandle());
  m.Move(40, 100);
  EXPECT_EQ(0, h->GetPosition());
  ReleaseCapture();
  EXPECT_FALSE(m.View->GetSelection());  // moving the image never selects
}

TEST(PGImageMoving, AutoScrollWhileDraggingASelection) {
  MouseView m(1000, 800, 1.0, amCreateSelection);
  TPGImageScrollBar* h = m.View->GetHorzScrollBar();
  h->SetPosition(200);
  m.Down(100, 100);
  POINT p{-30, 100};
  ClientToScreen(m.Wnd, &p);
  SetCursorPos(p.x, p.y);
  EXPECT_TRUE(PumpUntil([&] { return h->GetPosition() <= 180; }, 3000));
  m.Up(-30, 100);
  const int stopped = h->GetPosition();
  PumpFor(200);
  EXPECT_EQ(stopped, h->GetPosition());  // the timer went with the drag
}

TEST(PGImageCursor, CursorTellsWhatAPressWouldDo) {
  MouseView big(1000, 800, 1.0, amMoveImage);
  EXPECT_EQ(PGCursors[pgcHandOpen], big.CursorAt(100, 100));
  big.Down(100, 100);
  EXPECT_EQ(PGCursors[pgcHandClosed], ::GetCursor());
  big.Up(100, 100);
  int asked = 0;
  big.View->PicBoxOnSetCursor = [&](TObject*, HICON& Cursor) {
    ++asked;
    Cursor = Screen->GetCursors(crHelp);
  };
  EXPECT_EQ(Screen->GetCursors(crHelp), big.CursorAt(100, 100));
  EXPECT_EQ(1, asked);
  big.View->PicBoxOnSetCursor = nullptr;
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(Screen->GetCursors(crHourGlass), big.CursorAt(100, 100));
  Screen->SetCursor(crDefault);

  // A picture that fits cannot be moved: the picture box's own cursor shows.
  MouseView small(100, 50, 1.0, amMoveImage);
  small.View->SetPicBoxCursor(crUpArrow);
  EXPECT_EQ(Screen->GetCursors(crUpArrow), small.CursorAt(20, 20));
  small.View->SetActionMode(amMoveResizeCreateSelection);
  EXPECT_EQ(PGCursors[pgcCrossHair], small.CursorAt(20, 20));
  small.View->SetSelection(true);
  small.View->SetSelectionBounds(20, 10, 20, 10);  // zoom 1: view pixels 20..40 x 10..20
  struct Case { int X, Y; HCURSOR Want; };
  const Case cases[] = {
      {30, 15, PGCursors[pgcMove]},
      {14, 4, Screen->GetCursors(crSizeNWSE)},   // top-left
      {30, 4, Screen->GetCursors(crSizeNS)},     // top-middle
      {45, 4, Screen->GetCursors(crSizeNESW)},   // top-right
      {14, 15, Screen->GetCursors(crSizeWE)},    // middle-left
      {45, 15, Screen->GetCursors(crSizeWE)},    // middle-right
      {14, 25, Screen->GetCursors(crSizeNESW)},  // bottom-left
      {30, 25, Screen->GetCursors(crSizeNS)},    // bottom-middle
      {45, 25, Screen->GetCursors(crSizeNWSE)},  // bottom-right
      {80, 40, PGCursors[pgcCrossHair]},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Want, small.CursorAt(c.X, c.Y)) << c.X << "," << c.Y;
  // Outside the picture box the view's own cursor and OnSetCursor decide.
  small.View->SetCursor(crIBeam);
  EXPECT_EQ(Screen->GetCursors(crIBeam), small.CursorAt(200, 150));
  small.View->OnSetCursor = [](TObject*, HICON& Cursor) { Cursor = Screen->GetCursors(crNo); };
  EXPECT_EQ(Screen->GetCursors(crNo), small.CursorAt(200, 150));
}
