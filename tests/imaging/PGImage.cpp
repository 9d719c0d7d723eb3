// gui-test
// The view control on a form under the display: layout of every stretch rule, painted pixels,
// display copies built on the worker thread, zoom, scroll bars, tiling, loading and saving.
#include <windows.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "imaging/PGImage.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

// A borderless form with a borderless view filling W x H at a fixed place on the display.
struct ViewForm {
  TForm* Form;
  TPGImage* View;
  explicit ViewForm(int W = 300, int H = 200, TPGImage* Custom = nullptr) : Form(new TForm(nullptr)) {
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(30, 30, W + 40, H + 40);
    Form->AfterConstruction();
    View = Custom ? Custom : new TPGImage(Form);
    if (Custom) Form->InsertComponent(Custom);
    View->SetBorderStyle(bsNone);
    View->SetColor(clLime);
    View->SetBounds(10, 10, W, H);
    View->SetParent(Form);
    Form->Show();
    PumpFor(30);
  }
  ~ViewForm() { delete Form; }
  // Paints what is pending and answers the colour on the display at a client point of the view.
  COLORREF Pixel(int X, int Y) {
    UpdateWindow(View->GetHandle());
    PumpFor(20);
    POINT p{X, Y};
    ClientToScreen(View->GetHandle(), &p);
    HDC dc = GetDC(nullptr);
    const COLORREF c = GetPixel(dc, p.x, p.y);
    ReleaseDC(nullptr, dc);
    return c;
  }
  // Waits until the view shows a display copy (a build runs on the worker thread).
  bool WaitForCopy() {
    View->Invalidate();
    return PumpUntil([&] {
      UpdateWindow(View->GetHandle());
      return View->GetPaintPixelGraphic() != nullptr;
    });
  }
};

// A 24-bit image whose pixels come from F(x, y) as 0x00BBGGRR.
TPixelGraphic* MakeImage(int W, int H, const std::function<TRGB(int, int)>& F) {
  auto* g = new TPixelGraphic();
  g->SetSize(W, H, bc24Bit);
  for (int y = 0; y < H; ++y) {
    uint8_t* row = g->GetScanLine(y);
    for (int x = 0; x < W; ++x) {
      const TRGB c = F(x, y);
      row[3 * x] = uint8_t(PGBlue(c));
      row[3 * x + 1] = uint8_t(PGGreen(c));
      row[3 * x + 2] = uint8_t(PGRed(c));
    }
  }
  return g;
}

// Left half red, right half blue.
TPixelGraphic* Halves(int W, int H) {
  return MakeImage(W, H, [W](int x, int) { return x < W / 2 ? PGRGB(255, 0, 0) : PGRGB(0, 0, 255); });
}

bool Near(COLORREF C, int R, int G, int B, int Tol = 12) {
  return std::abs(GetRValue(C) - R) <= Tol && std::abs(GetGValue(C) - G) <= Tol && std::abs(GetBValue(C) - B) <= Tol;
}

::testing::AssertionResult IsColor(COLORREF C, int R, int G, int B, int Tol = 12) {
  if (Near(C, R, G, B, Tol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour " << int(GetRValue(C)) << "," << int(GetGValue(C)) << ","
                                       << int(GetBValue(C)) << " wanted " << R << "," << G << "," << B;
}

RECT BoxOf(TPGImage* V) { return V->GetPicBox()->GetBoundsRect(); }

}  // namespace

// ---- layout -------------------------------------------------------------------------------------

struct LayoutCase {
  const char* Name;
  TStretch Stretch;
  int IW, IH;
  // expected box size; a negative value stands for an expression of the scroll bar sizes
  std::function<SIZE(int cxV, int cyH)> Box;
  bool Uniform;  // effective scale >= 0
};

TEST(PGImageLayout, EveryStretchRulePlacesAndPaintsThePicture) {
  const LayoutCase cases[] = {
      {"NeverKAR", sNeverKAR, 100, 50, [](int, int) { return SIZE{100, 50}; }, true},
      {"Always", sAlways, 100, 50, [](int, int) { return SIZE{300, 200}; }, false},
      {"AlwaysKAR", sAlwaysKAR, 100, 50, [](int, int) { return SIZE{300, 150}; }, true},
      {"Shrink fits", sShrink, 100, 50, [](int, int) { return SIZE{100, 50}; }, true},
      {"Shrink wide", sShrink, 600, 100, [](int, int) { return SIZE{300, 100}; }, false},
      {"ShrinkKAR wide", sShrinkKAR, 600, 100, [](int, int) { return SIZE{300, 50}; }, true},
      {"Enlarge", sEnlarge, 100, 50, [](int, int) { return SIZE{300, 200}; }, false},
      {"Enlarge wide", sEnlarge, 600, 100, [](int, int cyH) { return SIZE{600, 200 - cyH}; }, false},
      {"EnlargeKAR", sEnlargeKAR, 100, 50, [](int, int) { return SIZE{300, 150}; }, true},
      {"EnlargeKAR large", sEnlargeKAR, 600, 100, [](int, int) { return SIZE{600, 100}; }, true},
      {"AlwaysLongerEdgeKAR", sAlwaysLongerEdgeKAR, 100, 50,
       [](int, int cyH) { return SIZE{LONG(std::lround((200 - cyH) * 2.0)), 200 - cyH}; }, true},
      {"ShrinkLongerEdgeKAR", sShrinkLongerEdgeKAR, 600, 100, [](int, int) { return SIZE{600, 100}; }, true},
      {"ShrinkLongerEdgeKAR tall", sShrinkLongerEdgeKAR, 400, 400,
       [](int cxV, int) { return SIZE{300 - cxV, 300 - cxV}; }, true},
      {"EnlargeShrinkLongerEdgeKAR", sEnlargeShrinkLongerEdgeKAR, 100, 50, [](int, int) { return SIZE{300, 150}; }, true},
      {"EnlargeLongerEdgeKAR", sEnlargeLongerEdgeKAR, 100, 50,
       [](int, int cyH) { return SIZE{LONG(std::lround((200 - cyH) * 2.0)), 200 - cyH}; }, true},
      {"ZoomKAR", sZoomKAR, 100, 50, [](int, int) { return SIZE{150, 75}; }, true},
  };
  const int cxV = GetSystemMetrics(SM_CXVSCROLL), cyH = GetSystemMetrics(SM_CYHSCROLL);
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ViewForm f;
    f.View->SetZoomFactor(1.5);
    f.View->SetStretch(c.Stretch);
    f.View->SetPixelGraphic(Halves(c.IW, c.IH));
    const SIZE want = c.Box(cxV, cyH);
    const RECT box = BoxOf(f.View);
    EXPECT_EQ(want.cx, box.right - box.left);
    EXPECT_EQ(want.cy, box.bottom - box.top);
    EXPECT_EQ(0, box.left);
    EXPECT_EQ(0, box.top);
    EXPECT_EQ(c.Uniform, f.View->GetScale() >= 0);
    // Red at the picture's left, blue at its right, the view's colour beside it.
    const int cw = f.View->GetClientWidth(), ch = f.View->GetClientHeight();
    EXPECT_TRUE(IsColor(f.Pixel(2, 2), 255, 0, 0));
    if (box.right <= cw) { EXPECT_TRUE(IsColor(f.Pixel(box.right - 3, std::min<int>(box.bottom, ch) - 3), 0, 0, 255)); }
    if (box.right < cw) { EXPECT_TRUE(IsColor(f.Pixel(box.right + 1, 2), 0, 255, 0)); }
    if (box.bottom < ch) { EXPECT_TRUE(IsColor(f.Pixel(2, box.bottom + 1), 0, 255, 0)); }
  }
}

TEST(PGImageLayout, CenterZoomLimitsAndScaleEvents) {
  ViewForm f;
  int changes = 0;
  f.View->OnZoomFactorChange = [&](TObject*) { ++changes; };
  f.View->SetPixelGraphic(Halves(100, 50));
  f.View->SetCenter(true);
  RECT box = BoxOf(f.View);
  EXPECT_EQ(100, box.left);
  EXPECT_EQ(75, box.top);
  EXPECT_TRUE(IsColor(f.Pixel(99, 100), 0, 255, 0));
  EXPECT_TRUE(IsColor(f.Pixel(101, 100), 255, 0, 0));
  EXPECT_EQ(0, changes);

  f.View->SetStretch(sZoomKAR);
  for (double z : {0.0, -2.0}) {
    f.View->SetZoomFactor(z);
    box = BoxOf(f.View);
    EXPECT_EQ(100, box.right - box.left) << "zoom " << z;  // no factor: 1:1
  }
  f.View->SetZoomFactor(2);
  f.View->SetZoomFactor(2);
  EXPECT_EQ(1, changes);  // once per change of the effective scale
  f.View->SetStretch(sAlways);
  f.View->SetStretch(sAlwaysKAR);
  f.View->SetStretch(sAlways);
  EXPECT_EQ(4, changes);
  // However far one zooms in, the picture box stays inside 32-bit coordinates.
  f.View->SetStretch(sZoomKAR);
  f.View->SetZoomFactor(1e12);
  box = BoxOf(f.View);
  EXPECT_LE(box.right - box.left, PGMaxPictureExtent);
  EXPECT_GT(box.right - box.left, 1000000);
  EXPECT_TRUE(IsColor(f.Pixel(5, 5), 255, 0, 0));
}

TEST(PGImageLayout, EmptyViewShowsBackgroundAndCannotSave) {
  ViewForm f;
  EXPECT_TRUE(IsColor(f.Pixel(150, 100), 0, 255, 0));
  try {
    f.View->SaveToFile("x.bmp");
    FAIL() << "saved an empty view";
  } catch (const EPGEmpty& e) {
    EXPECT_STREQ("PixelGraphic is empty", e.what());
  }
}

TEST(PGImageLayout, NewImageOfSameSizeKeepsScrollPosition) {
  ViewForm f;
  f.View->SetPixelGraphic(Halves(1000, 800));
  f.View->GetHorzScrollBar()->SetPosition(300);
  EXPECT_EQ(300, f.View->GetHorzScrollBar()->GetPosition());
  f.View->SetPixelGraphic(Halves(1000, 800));
  EXPECT_EQ(300, f.View->GetHorzScrollBar()->GetPosition());
  f.View->SetRearrangeAlways(true);
  f.View->SetPixelGraphic(Halves(1000, 800));
  EXPECT_EQ(0, f.View->GetHorzScrollBar()->GetPosition());
}

// ---- scroll bars --------------------------------------------------------------------------------

TEST(PGImageScrolling, BarsFollowThePictureAndUseAll32Bits) {
  ViewForm f;
  f.View->SetPixelGraphic(Halves(100, 100));
  TPGImageScrollBar* h = f.View->GetHorzScrollBar();
  HWND wnd = f.View->GetHandle();
  EXPECT_FALSE(GetWindowLongA(wnd, GWL_STYLE) & WS_HSCROLL);  // fits: no bar
  f.View->SetStretch(sZoomKAR);
  f.View->SetZoomFactor(1000);  // 100000 pixels wide: beyond the 16 bits of a scroll message
  EXPECT_TRUE(GetWindowLongA(wnd, GWL_STYLE) & WS_HSCROLL);
  EXPECT_EQ(100000, h->GetRange());
  EXPECT_EQ(100000 - f.View->GetClientWidth(), h->GetMaxPosition());
  h->SetPosition(90000);
  EXPECT_EQ(90000, h->GetPosition());
  EXPECT_EQ(90000, GetScrollPos(wnd, SB_HORZ));
  EXPECT_EQ(-90000, BoxOf(f.View).left);
  SendMessageA(wnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 90000 & 0xFFFF), 0);
  EXPECT_EQ(90000, h->GetPosition());
  SendMessageA(wnd, WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  EXPECT_EQ(90008, h->GetPosition());
  SendMessageA(wnd, WM_HSCROLL, MAKEWPARAM(SB_PAGEUP, 0), 0);
  EXPECT_EQ(90008 - f.View->GetClientWidth(), h->GetPosition());
  SendMessageA(wnd, WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  EXPECT_EQ(h->GetMaxPosition(), h->GetPosition());
  h->SetPosition(1 << 30);  // clamped
  EXPECT_EQ(h->GetMaxPosition(), h->GetPosition());
  // The right end of the picture is blue, and it is what the view shows now.
  EXPECT_TRUE(IsColor(f.Pixel(f.View->GetClientWidth() - 3, 5), 0, 0, 255));
  // Setting a range by hand turns AutoScroll off.
  f.View->GetVertScrollBar()->SetRange(5000);
  EXPECT_FALSE(f.View->GetAutoScroll());
  EXPECT_EQ(5000, f.View->GetVertScrollBar()->GetRange());
}

// A bar with nothing left to scroll goes, and the picture gets its room back: the bars are laid
// out for the whole area, so a picture as large as the area needs neither.
TEST(PGImageScrolling, UnneededBarGoesAndGivesItsRoomBack) {
  ViewForm f;
  HWND wnd = f.View->GetHandle();
  const RECT whole = f.View->GetClientRect();
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{100, 100}, Case{int(whole.right), int(whole.bottom)}}) {
    f.View->SetPixelGraphic(Halves(1000, 800));
    ASSERT_TRUE(GetWindowLongA(wnd, GWL_STYLE) & WS_HSCROLL);
    ASSERT_TRUE(GetWindowLongA(wnd, GWL_STYLE) & WS_VSCROLL);
    f.View->SetPixelGraphic(Halves(c.w, c.h));
    EXPECT_FALSE(GetWindowLongA(wnd, GWL_STYLE) & WS_HSCROLL) << c.w << "x" << c.h;
    EXPECT_FALSE(GetWindowLongA(wnd, GWL_STYLE) & WS_VSCROLL) << c.w << "x" << c.h;
    const RECT after = f.View->GetClientRect();
    EXPECT_EQ(whole.right, after.right);
    EXPECT_EQ(whole.bottom, after.bottom);
    EXPECT_EQ(0, f.View->GetHorzScrollBar()->GetMaxPosition());
    EXPECT_EQ(0, f.View->GetVertScrollBar()->GetMaxPosition());
  }
  // One pixel more than the area: both bars are needed (the one takes room the other needed).
  f.View->SetPixelGraphic(Halves(int(whole.right) + 1, int(whole.bottom)));
  EXPECT_TRUE(GetWindowLongA(wnd, GWL_STYLE) & WS_HSCROLL);
  EXPECT_TRUE(GetWindowLongA(wnd, GWL_STYLE) & WS_VSCROLL);
  // Hidden on request, too.
  f.View->SetPixelGraphic(Halves(1000, 800));
  f.View->GetVertScrollBar()->SetVisible(false);
  EXPECT_FALSE(GetWindowLongA(wnd, GWL_STYLE) & WS_VSCROLL);
}

// Frames drawn in the children of a window, counted by a hook on the messages this thread's
// windows are sent.
HWND FramedParent = nullptr;
int FramesDrawn = 0;
LRESULT CALLBACK CountFrames(int Code, WPARAM WP, LPARAM LP) {
  auto* m = reinterpret_cast<CWPSTRUCT*>(LP);
  if (Code == HC_ACTION && m->message == WM_NCPAINT && GetParent(m->hwnd) == FramedParent) ++FramesDrawn;
  return CallNextHookEx(nullptr, Code, WP, LP);
}

// Each set of a bar redraws the window's frame, tens of ms with both bars under Wine: the layouts
// that follow a view's first showing leave its bars as they stand and must not draw them again.
TEST(PGImageScrolling, AViewShownWithItsPictureDrawsItsBarsOnce) {
  // As a document window does: the view hidden while its picture comes in and it takes its size.
  TForm* form = new TForm(nullptr);
  std::unique_ptr<TForm> owned(form);
  form->SetBorderStyle(bsNone);
  form->SetBounds(30, 30, 360, 260);
  form->AfterConstruction();
  TPGImage* view = new TPGImage(form);
  view->Hide();
  view->SetParent(form);
  form->Show();
  PumpFor(20);
  view->SetPixelGraphic(Halves(1000, 800));
  view->SetBounds(10, 10, 300, 200);
  FramedParent = form->GetHandle();
  FramesDrawn = 0;
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, CountFrames, nullptr, GetCurrentThreadId());
  view->Show();
  UpdateWindow(view->GetHandle());
  PumpFor(30);
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(1, FramesDrawn);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE;
  ASSERT_TRUE(GetScrollInfo(view->GetHandle(), SB_HORZ, &si));
  EXPECT_EQ(999, si.nMax);
}

// Drawing the frame costs a large view about as much as its picture: a layout that leaves the
// bars as they are draws it no more, one that changes them does.
TEST(PGImageScrolling, ALayoutThatChangesNoBarDrawsNoFrame) {
  struct CountingView : TPGImage {
    using TPGImage::TPGImage;
    int Frames = 0;
    void WndProc(TMessage& Message) override {
      if (Message.Msg == WM_NCPAINT) ++Frames;
      TPGImage::WndProc(Message);
    }
  };
  auto* view = new CountingView(nullptr);
  ViewForm f(300, 200, view);
  auto framesFor = [&](const std::function<void()>& Change) {
    UpdateWindow(view->GetHandle());
    view->Frames = 0;
    Change();
    UpdateWindow(view->GetHandle());
    PumpFor(20);
    return view->Frames;
  };
  f.View->SetPixelGraphic(Halves(1000, 800));
  for (int scroll : {0, 40}) {
    f.View->GetHorzScrollBar()->SetPosition(scroll);
    EXPECT_EQ(0, framesFor([&] { f.View->UpdateScrollBars(); })) << scroll;
    EXPECT_EQ(0, framesFor([&] { f.View->SetPixelGraphic(Halves(1000, 800)); })) << scroll;
  }
  EXPECT_GE(framesFor([&] { f.View->SetPixelGraphic(Halves(100, 100)); }), 1);
  EXPECT_EQ(0, framesFor([&] { f.View->UpdateScrollBars(); }));
}

TEST(PGImageScrolling, OnResizeSeesTheBarsOfTheNewSize) {
  ViewForm f;
  f.View->SetPixelGraphic(Halves(400, 300));
  ASSERT_GT(f.View->GetHorzScrollBar()->GetMaxPosition(), 0);
  int seen = -1;
  f.View->OnResize = [&](TObject*) { seen = f.View->GetHorzScrollBar()->GetMaxPosition(); };
  f.View->SetBounds(10, 10, 500, 400);  // the picture fits now
  EXPECT_EQ(0, seen);
}

// A new picture is on the screen when its paint ends, also when the thread goes on with other
// work before it next waits for messages.
TEST(PGImageLayout, APaintedPictureIsOnTheScreenBeforeTheThreadWaitsAgain) {
  ViewForm f;
  f.View->SetPixelGraphic(MakeImage(300, 200, [](int, int) { return PGRGB(255, 0, 0); }));
  ASSERT_TRUE(IsColor(f.Pixel(5, 5), 255, 0, 0));
  f.View->SetPixelGraphic(MakeImage(300, 200, [](int, int) { return PGRGB(0, 0, 255); }));
  UpdateWindow(f.View->GetHandle());
  POINT p{5, 5};
  ClientToScreen(f.View->GetHandle(), &p);
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetPixel(dc, p.x, p.y);
  ReleaseDC(nullptr, dc);
  EXPECT_TRUE(IsColor(c, 0, 0, 255));
}

// ---- display copies -----------------------------------------------------------------------------

TEST(PGImageDisplayCopy, PreciseHalfOfAlternatingColumnsIsGrey) {
  ViewForm f;
  f.View->SetStretch(sZoomKAR);
  f.View->SetZoomFactor(0.5);
  f.View->SetPixelGraphic(MakeImage(200, 100, [](int x, int) { return x & 1 ? PGRGB(255, 255, 255) : 0u; }));
  // Fast: every other column, so black or white.
  const COLORREF fast = f.Pixel(20, 20);
  EXPECT_TRUE(Near(fast, 0, 0, 0) || Near(fast, 255, 255, 255));
  EXPECT_EQ(nullptr, f.View->GetPaintPixelGraphic());  // a 24-bit display draws the image itself
  f.View->SetStretchMode(smPrecise);
  ASSERT_TRUE(f.WaitForCopy());
  EXPECT_EQ(100, f.View->GetPaintPixelGraphic()->GetWidth());
  EXPECT_EQ(50, f.View->GetPaintPixelGraphic()->GetHeight());
  for (int x : {3, 20, 51, 96}) EXPECT_TRUE(IsColor(f.Pixel(x, 25), 128, 128, 128, 3)) << "x " << x;
}

TEST(PGImageDisplayCopy, HighZoomBuildsOnlyWhatIsVisible) {
  ViewForm f;
  // Colour tells the source pixel: red = x, green = y.
  f.View->SetPixelGraphic(MakeImage(256, 256, [](int x, int y) { return PGRGB(x, y, 77); }));
  f.View->SetStretchMode(smPrecise);
  f.View->SetStretch(sZoomKAR);
  f.View->SetZoomFactor(400);  // a 102400 x 102400 picture: 30 GB as one copy
  ASSERT_TRUE(f.WaitForCopy());
  TPixelGraphic* copy = f.View->GetPaintPixelGraphic();
  EXPECT_LE(copy->GetWidth(), 300 * 3 / 2 + 1);
  EXPECT_LE(copy->GetHeight(), 200 * 3 / 2 + 1);
  EXPECT_TRUE(IsColor(f.Pixel(200, 150), 0, 0, 77, 2));  // inside source pixel (0, 0)
  // Scroll to the middle: the centre of source pixel (127, 100) lies at 51000, 40200.
  f.View->GetHorzScrollBar()->SetPosition(50950);
  f.View->GetVertScrollBar()->SetPosition(40050);
  EXPECT_TRUE(PumpUntil([&] {
    UpdateWindow(f.View->GetHandle());
    RECT r = f.View->GetPaintRegion();
    return f.View->GetPaintPixelGraphic() && r.left <= 50950 && r.right >= 50950 + 280;
  }));
  EXPECT_TRUE(IsColor(f.Pixel(50, 150), 127, 100, 77, 2));
  EXPECT_LE(f.View->GetPaintPixelGraphic()->GetWidth(), 300 * 3 / 2 + 1);
  // The fast path draws the same pixels straight from the image, also at this zoom; source
  // column 128 starts at 51200.
  f.View->SetStretchMode(smFast);
  EXPECT_TRUE(IsColor(f.Pixel(249, 150), 127, 100, 77, 0));
  EXPECT_TRUE(IsColor(f.Pixel(250, 150), 128, 100, 77, 0));
}

TEST(PGImageDisplayCopy, ReadingTheImageDuringABuildStartsAFreshOne) {
  ViewForm f;
  f.View->SetPixelGraphic(MakeImage(3000, 2000, [](int x, int y) { return PGRGB(x, y, x ^ y); }));
  f.View->SetStretchMode(smPrecise);
  f.View->SetStretch(sAlwaysKAR);
  f.View->Invalidate();
  UpdateWindow(f.View->GetHandle());  // the paint starts a build
  TPixelGraphic* image = f.View->GetPixelGraphic();  // stops it
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(nullptr, f.View->GetPaintPixelGraphic());
  // The stopped build's message, should one come, hands over nothing; a new build does.
  EXPECT_TRUE(f.WaitForCopy());
  EXPECT_EQ(BoxOf(f.View).right - BoxOf(f.View).left, f.View->GetPaintPixelGraphic()->GetWidth());
}

TEST(PGImageDisplayCopy, SupersededBuildIsNeverShown) {
  ViewForm f;
  f.View->SetPixelGraphic(MakeImage(2000, 2000, [](int x, int y) { return PGRGB(x, y, 0); }));
  f.View->SetStretchMode(smPrecise);
  f.View->SetStretch(sZoomKAR);
  for (double z : {0.05, 0.07, 0.09, 0.11}) {
    f.View->SetZoomFactor(z);
    UpdateWindow(f.View->GetHandle());
  }
  ASSERT_TRUE(f.WaitForCopy());
  PumpFor(200);  // every late message of the earlier builds has come by now
  EXPECT_EQ(220, f.View->GetPaintPixelGraphic()->GetWidth());
  EXPECT_EQ(220, BoxOf(f.View).right);
}

// The worker reports to the window it was started for; a new window must not wait for it.
TEST(PGImageDisplayCopy, BuildIsNotLostWhenTheWindowIsRecreated) {
  for (bool reparent : {false, true}) {
    SCOPED_TRACE(reparent ? "new parent" : "new border");
    ViewForm f;
    f.View->SetPixelGraphic(MakeImage(2000, 1500, [](int x, int y) { return PGRGB(x, y, 9); }));
    f.View->SetStretchMode(smPrecise);
    f.View->SetStretch(sAlwaysKAR);
    f.View->Invalidate();
    UpdateWindow(f.View->GetHandle());  // a build starts for this window
    if (reparent) {
      f.View->SetParent(nullptr);
      f.View->SetParent(f.Form);
    } else {
      f.View->SetBorderStyle(bsSingle);
    }
    EXPECT_TRUE(f.WaitForCopy());
  }
}

TEST(PGImageDisplayCopy, WithoutThreadTheCopyIsMadeAtOnce) {
  ViewForm f;
  f.View->SetUseThread(false);
  f.View->SetStretchMode(smMedium);
  f.View->SetStretch(sAlwaysKAR);
  f.View->SetPixelGraphic(Halves(100, 50));
  f.View->Invalidate();
  UpdateWindow(f.View->GetHandle());
  ASSERT_NE(nullptr, f.View->GetPaintPixelGraphic());
  EXPECT_EQ(300, f.View->GetPaintPixelGraphic()->GetWidth());
}

namespace {
// A view that believes the display has Bits bits per pixel.
class DisplayView : public TPGImage {
public:
  DisplayView(int Bits) : TPGImage(nullptr), FBits(Bits) {}
  void SetBits(int Bits) { FBits = Bits; }
protected:
  int DisplayBitsPerPixel() override { return FBits; }
private:
  int FBits;
};
}  // namespace

TEST(PGImageDisplayCopy, PaletteDisplaysGetReducedCopies) {
  {
    ViewForm f(300, 200, new DisplayView(8));
    f.View->SetPixelGraphic(MakeImage(64, 64, [](int x, int y) { return PGRGB(x * 4, y * 4, 128); }));
    ASSERT_TRUE(f.WaitForCopy());
    TPixelGraphic* copy = f.View->GetPaintPixelGraphic();
    EXPECT_EQ(8, copy->GetBitsPerPixel());
    EXPECT_LE(copy->GetPaletteCount(), 252);
    EXPECT_GT(copy->GetPaletteCount(), 16);
    EXPECT_TRUE(IsColor(f.Pixel(40, 8), 160, 32, 128, 24));
  }
  {
    ViewForm f(300, 200, new DisplayView(4));
    f.View->SetPixelGraphic(Halves(64, 64));
    ASSERT_TRUE(f.WaitForCopy());
    EXPECT_EQ(4, f.View->GetPaintPixelGraphic()->GetBitsPerPixel());
    EXPECT_EQ(pSys16, f.View->GetPaintPixelGraphic()->GetPaletteIdent());
    EXPECT_TRUE(IsColor(f.Pixel(5, 5), 255, 0, 0));
  }
  {
    // 8-bit source whose palette is the one asked for: shown as it is.
    ViewForm f(300, 200, new DisplayView(8));
    f.View->SetPalette8BitSys8BitGraphic(pGray256);
    auto* g = new TPixelGraphic();
    g->SetSize(32, 32, bc8Bit);
    g->ConvertToPalette(pGray256);
    f.View->SetPixelGraphic(g);
    f.View->Invalidate();
    UpdateWindow(f.View->GetHandle());
    PumpFor(50);
    EXPECT_EQ(nullptr, f.View->GetPaintPixelGraphic());
  }
}

// Only top-level windows hear of a new display depth; the form passes it on to the view.
TEST(PGImageDisplayCopy, DisplayChangeThroughTheFormRebuildsTheCopy) {
  auto* view = new DisplayView(8);
  ViewForm f(300, 200, view);
  f.View->SetPixelGraphic(MakeImage(64, 64, [](int x, int y) { return PGRGB(x * 4, y * 4, 128); }));
  ASSERT_TRUE(f.WaitForCopy());
  ASSERT_EQ(8, f.View->GetPaintPixelGraphic()->GetBitsPerPixel());
  view->SetBits(4);
  SendMessageA(f.Form->GetHandle(), WM_DISPLAYCHANGE, 4, MAKELPARAM(1280, 1024));
  EXPECT_TRUE(PumpUntil([&] {
    UpdateWindow(f.View->GetHandle());
    return f.View->GetPaintPixelGraphic() && f.View->GetPaintPixelGraphic()->GetBitsPerPixel() == 4;
  }));
}

TEST(PGImageDisplayCopy, KeptCopyStaysOnScreenUntilItsSuccessorComes) {
  ViewForm f;
  f.View->SetKeepOldPaintPixelGraphic(true);
  f.View->SetStretchMode(smPrecise);
  f.View->SetStretch(sZoomKAR);
  f.View->SetZoomFactor(0.5);
  f.View->SetPixelGraphic(Halves(400, 200));
  ASSERT_TRUE(f.WaitForCopy());
  TPixelGraphic* first = f.View->GetPaintPixelGraphic();
  f.View->SetZoomFactor(0.25);
  f.View->Invalidate();
  UpdateWindow(f.View->GetHandle());
  EXPECT_NE(nullptr, f.View->GetPaintPixelGraphic());  // the old one, scaled, until the new one
  EXPECT_TRUE(PumpUntil([&] {
    UpdateWindow(f.View->GetHandle());
    return f.View->GetPaintPixelGraphic() && f.View->GetPaintPixelGraphic()->GetWidth() == 100;
  }));
  (void)first;
}

// ---- tiling -------------------------------------------------------------------------------------

TEST(PGImageTiling, MirroredTilesAlternateAndFlipSwapsThem) {
  ViewForm f;
  f.View->SetPixelGraphic(Halves(40, 30));
  f.View->SetTiling(tMirror);
  // Tile columns start at 0, 40, 80 ...; rows at 0, 30, 60 ...
  EXPECT_TRUE(IsColor(f.Pixel(2, 2), 255, 0, 0));    // column 0 as it is
  EXPECT_TRUE(IsColor(f.Pixel(42, 2), 0, 0, 255));   // column 1 mirrored
  EXPECT_TRUE(IsColor(f.Pixel(82, 2), 255, 0, 0));   // column 2 as it is
  EXPECT_TRUE(IsColor(f.Pixel(122, 32), 0, 0, 255));
  EXPECT_TRUE(IsColor(f.Pixel(298, 198), 0, 0, 255));
  f.View->SetFlipHorizontal(true);
  EXPECT_TRUE(IsColor(f.Pixel(2, 2), 0, 0, 255));
  EXPECT_TRUE(IsColor(f.Pixel(42, 2), 255, 0, 0));
  // A centred picture: tiles reach out to the left and top of it as well.
  f.View->SetFlipHorizontal(false);
  f.View->SetTiling(tRepeat);
  f.View->SetCenter(true);
  const RECT box = BoxOf(f.View);
  EXPECT_EQ(130, box.left);
  EXPECT_TRUE(IsColor(f.Pixel(130 - 40 + 2, 2), 255, 0, 0));
  EXPECT_TRUE(IsColor(f.Pixel(130 - 3, 2), 0, 0, 255));
}

// ---- loading and saving -------------------------------------------------------------------------

TEST(PGImageFiles, LoadSaveAndFailedLoadLeavesViewEmpty) {
  ViewForm f;
  int changes = 0;
  f.View->OnPixelGraphicChange = [&](TObject*) { ++changes; };
  f.View->LoadFromFile(testsupport::SamplePath("bmp-grad-24.bmp"));
  ASSERT_NE(nullptr, f.View->GetPixelGraphic());
  EXPECT_GT(f.View->GetImageWidth(), 0);
  EXPECT_EQ(testsupport::SamplePath("bmp-grad-24.bmp"), f.View->GetFileName());
  testsupport::ScratchDir dir;
  f.View->SaveToFile(dir.File("copy.png"));
  EXPECT_EQ(dir.File("copy.png"), f.View->GetFileName());
  testsupport::WriteFileBytes(dir.File("bad.bmp"), "BM not really");
  EXPECT_THROW(f.View->LoadFromFile(dir.File("bad.bmp")), EPixelGraphic);
  EXPECT_EQ(nullptr, f.View->GetPixelGraphic());
  EXPECT_EQ("", f.View->GetFileName());
  EXPECT_EQ(0, f.View->GetImageWidth());
  EXPECT_EQ(crDefault, Screen->GetCursor());
  f.View->SetFileName(dir.File("copy.png"));
  ASSERT_NE(nullptr, f.View->GetPixelGraphic());
  EXPECT_EQ(3, changes);
}

// A picture of the size of the one before takes over that one's memory; what a stopped load
// never reads shows the background there, not the picture before.
TEST(PGImageFiles, StoppedLoadOverAPictureOfItsSizeShowsNothingOfThatPicture) {
  testsupport::ScratchDir dir;
  std::unique_ptr<TPixelGraphic>(MakeImage(64, 64, [](int, int) { return PGRGB(255, 0, 0); }))->SaveToFile(dir.File("red.jpg"));
  std::unique_ptr<TPixelGraphic>(MakeImage(64, 64, [](int, int) { return PGRGB(0, 0, 255); }))->SaveToFile(dir.File("blue.jpg"));
  for (const TRGB background : {PGRGB(0, 0, 0), PGRGB(0, 255, 0)}) {
    SCOPED_TRACE(background);
    ViewForm f;
    f.View->SetBackGroundColor(background);
    f.View->LoadFromFile(dir.File("red.jpg"));
    f.View->OnPixelGraphicProgress = [](TObject*, int Step, int, bool& Abort) { Abort = Step >= 10; };
    f.View->LoadFromFile(dir.File("blue.jpg"));
    TPixelGraphic* shown = f.View->GetPixelGraphic();
    ASSERT_NE(nullptr, shown);
    ASSERT_EQ(64, shown->GetHeight());
    EXPECT_TRUE(Near(shown->GetPixelColor(5, 5), 0, 0, 255, 8));
    EXPECT_EQ(background, shown->GetPixelColor(5, 40));
  }
}

// A file read on the worker thread arrives as LoadFromFile gives it; a damaged one asks its
// warning on the calling thread, and a broken one raises as LoadFromFile does.
TEST(PGImageFiles, ABackgroundLoadGivesWhatLoadFromFileGivesAndAsksOnTheCallingThread) {
  ViewForm f;
  testsupport::ScratchDir dir;
  const std::string good = testsupport::SamplePath("jpeg-grad-q90.jpg");
  const std::string bytes = testsupport::ReadFileBytes(good);
  testsupport::WriteFileBytes(dir.File("cut.jpg"), bytes.substr(0, bytes.size() - 2));
  testsupport::WriteFileBytes(dir.File("bad.bmp"), "BM not really");
  auto saved = PGMessageBoxFunc;
  int boxes = 0, answer = IDCANCEL;
  DWORD asker = 0;
  PGMessageBoxFunc = [&](const std::string&, const std::string&, UINT) {
    ++boxes;
    asker = GetCurrentThreadId();
    return answer;
  };
  f.View->SetReadWarningAction(pgwaOKCancelBox);

  f.View->BeginLoadFromFile(good);
  f.View->EndLoad();
  TPixelGraphic direct;
  direct.LoadFromFile(good);
  TPixelGraphic* shown = f.View->GetPixelGraphic();
  ASSERT_NE(nullptr, shown);
  ASSERT_EQ(direct.GetImageSize(), shown->GetImageSize());
  EXPECT_EQ(0, std::memcmp(direct.GetScanLines(), shown->GetScanLines(), size_t(direct.GetImageSize())));
  EXPECT_EQ(direct.GetWidth(), f.View->GetImageWidth());
  EXPECT_EQ(good, f.View->GetFileName());
  EXPECT_EQ(0, boxes);

  f.View->BeginLoadFromFile(dir.File("cut.jpg"));
  EXPECT_THROW(f.View->EndLoad(), EPGJPGFileFormatReaderWriter);
  EXPECT_EQ(1, boxes);
  EXPECT_EQ(GetCurrentThreadId(), asker);
  EXPECT_EQ(nullptr, f.View->GetPixelGraphic());
  EXPECT_EQ("", f.View->GetFileName());
  answer = IDOK;
  f.View->BeginLoadFromFile(dir.File("cut.jpg"));
  EXPECT_NO_THROW(f.View->EndLoad());
  EXPECT_EQ(2, boxes);
  EXPECT_EQ(direct.GetWidth(), f.View->GetImageWidth());

  f.View->BeginLoadFromFile(dir.File("bad.bmp"));
  EXPECT_THROW(f.View->EndLoad(), EPixelGraphic);
  EXPECT_EQ(nullptr, f.View->GetPixelGraphic());
  EXPECT_EQ(0, f.View->GetImageWidth());
  PGMessageBoxFunc = saved;
}

TEST(PGImageLayout, AutoSizeFitsTheControlToTheImageWithinItsLimits) {
  ViewForm f;
  f.View->SetBorderStyle(bsSingle);  // two pixels of client edge on each side
  const int border = f.View->BorderWidth();
  const int cyH = GetSystemMetrics(SM_CYHSCROLL);
  int told = 0;
  SIZE last{0, 0};
  f.View->OnNewAutoSize = [&](TObject*, int W, int H) {
    ++told;
    last = SIZE{W, H};
  };
  f.View->SetPixelGraphic(Halves(500, 100));
  EXPECT_EQ(1, told);  // told also while AutoSize is off
  EXPECT_EQ(300, f.View->GetWidth());
  f.View->SetAutoSizeMaxWidth(320);
  f.View->SetAutoSize(true);
  // Wider than allowed: a horizontal bar's height is added below.
  EXPECT_EQ(320, last.cx);
  EXPECT_EQ(100 + 2 * border + cyH, last.cy);
  EXPECT_EQ(320, f.View->GetWidth());
  EXPECT_EQ(100 + 2 * border + cyH, f.View->GetHeight());
  f.View->SetAutoSizeMinHeight(200);
  EXPECT_EQ(200, f.View->GetHeight());
  f.View->SetPixelGraphic(nullptr);
  EXPECT_EQ(2 * border, last.cx);
}
