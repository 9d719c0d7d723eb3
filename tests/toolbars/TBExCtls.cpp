// gui-test
// Toolbar buttons: groups, down state, repeating, drop-down menus at the side the dock calls for,
// the combo arrow, hot tracking and glyphs with their synthesised disabled look.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>

#include "ViewerBar.h"
#include "framework/DialogChar.h"

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

// Screen point of a button's centre.
POINT Centre(TToolbarButtonEx* B) { return B->ClientToScreen(POINT{B->GetWidth() / 2, B->GetHeight() / 2}); }

// Posts a mouse message to the window the button sits in, at the button's point P (button coordinates).
void PostToButton(TToolbarButtonEx* B, UINT Msg, POINT P, WPARAM Keys) {
  POINT s = B->ClientToScreen(P);
  HWND w = B->GetParent()->GetHandle();
  ScreenToClient(w, &s);
  PostMessageA(w, Msg, Keys, MAKELPARAM(s.x, s.y));
}

COLORREF ScreenPixel(POINT P) {
  HDC dc = GetDC(nullptr);
  COLORREF c = GetPixel(dc, P.x, P.y);
  ReleaseDC(nullptr, dc);
  return c;
}

// A 16 by 16 glyph: a black 8 by 8 square on olive (the transparent colour, bottom-left).
std::unique_ptr<TBitmap> SquareGlyph(int Images = 1) {
  auto g = std::make_unique<TBitmap>();
  g->SetPixelFormat(pf24bit);
  g->SetSize(16 * Images, 16);
  g->GetCanvas()->GetBrush()->SetColor(clOlive);
  g->GetCanvas()->FillRect(RECT{0, 0, 16 * Images, 16});
  g->GetCanvas()->GetBrush()->SetColor(clBlack);
  for (int i = 0; i < Images; ++i) g->GetCanvas()->FillRect(RECT{16 * i + 4, 4, 16 * i + 12, 12});
  return g;
}

}  // namespace

TEST(ToolbarButtons, GroupsAreExclusivePerParent) {
  ViewerBarForm v;
  auto* other = new TToolbarEx(v.Form);
  other->SetParent(v.Bottom());
  auto* stranger = new TToolbarButtonEx(v.Form);
  stranger->SetParent(other);
  TToolbarButtonEx *a = v.Buttons[0], *b = v.Buttons[1], *c = v.Buttons[2];
  for (TToolbarButtonEx* x : {a, b, stranger}) x->SetGroupIndex(1);
  // Down without a group does nothing.
  c->SetDown(true);
  EXPECT_FALSE(c->GetDown());
  stranger->SetDown(true);
  a->Click();
  EXPECT_TRUE(a->GetDown());
  EXPECT_EQ(a->GetState(), bsExclusive);
  b->Click();
  EXPECT_TRUE(b->GetDown());
  EXPECT_FALSE(a->GetDown());
  EXPECT_EQ(a->GetState(), bsUp);
  EXPECT_TRUE(stranger->GetDown());  // another parent is not touched
  // The down button of a group cannot be released without AllowAllUp...
  b->SetDown(false);
  b->Click();
  EXPECT_TRUE(b->GetDown());
  // ...which one button gives the whole group.
  a->SetAllowAllUp(true);
  EXPECT_TRUE(b->GetAllowAllUp());
  EXPECT_FALSE(stranger->GetAllowAllUp());
  b->Click();
  EXPECT_FALSE(b->GetDown());
}

TEST(ToolbarButtons, PressAndReleaseClickOnceInsideOnly) {
  ViewerBarForm v;
  TToolbarButtonEx* b = v.Buttons[4];
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  PostToButton(b, WM_LBUTTONDOWN, POINT{5, 5}, MK_LBUTTON);
  PostToButton(b, WM_LBUTTONUP, POINT{6, 6}, 0);
  PumpFor(60);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b->GetState() == bsDown, false);
  // Released outside: no click, and the button comes back up.
  PostToButton(b, WM_LBUTTONDOWN, POINT{5, 5}, MK_LBUTTON);
  PostToButton(b, WM_MOUSEMOVE, POINT{100, 5}, MK_LBUTTON);
  PostToButton(b, WM_LBUTTONUP, POINT{100, 5}, 0);
  PumpFor(60);
  EXPECT_EQ(clicks, 1);
  EXPECT_NE(b->GetState(), bsDown);
}

TEST(ToolbarButtons, RepeatFiresAtItsDelays) {
  ViewerBarForm v;
  TToolbarButtonEx* b = v.Buttons[5];
  b->SetRepeating(true);
  std::vector<double> at;
  auto start = std::chrono::steady_clock::now();
  b->OnClick = [&](TObject*) {
    at.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  };
  POINT c = Centre(b);
  SetCursorPos(c.x, c.y);
  PumpFor(30);
  start = std::chrono::steady_clock::now();
  PostToButton(b, WM_LBUTTONDOWN, POINT{10, 10}, MK_LBUTTON);
  PumpFor(760);
  PostToButton(b, WM_LBUTTONUP, POINT{10, 10}, 0);
  PumpFor(150);
  size_t n = at.size();
  ASSERT_GE(n, 3u) << "clicks at press, after the delay and after intervals";
  EXPECT_LT(at[0], 100.0);
  EXPECT_GT(at[1] - at[0], 360.0);
  EXPECT_LT(at[1] - at[0], 600.0);
  for (size_t i = 2; i < n; ++i) {
    EXPECT_GT(at[i] - at[i - 1], 70.0);
    EXPECT_LT(at[i] - at[i - 1], 250.0);
  }
  EXPECT_LE(n, 6u);
  // Released: no more clicks.
  PumpFor(250);
  EXPECT_EQ(at.size(), n);
}

namespace {
RECT gMenuRect;
int gMenuTimerRuns = 0;
TToolbarButtonEx* gMenuButton = nullptr;
bool gClickButtonWhileOpen = false;

BOOL CALLBACK FindMenuWindow(HWND W, LPARAM L) {
  char name[16];
  GetClassNameA(W, name, sizeof name);
  if (std::string(name) == "#32768" && IsWindowVisible(W)) {
    *reinterpret_cast<HWND*>(L) = W;
    return FALSE;
  }
  return TRUE;
}

// Runs inside the menu's modal loop: notes where the menu stands and closes it.
void CALLBACK CloseMenuTimer(HWND, UINT, UINT_PTR Id, DWORD) {
  HWND menu = nullptr;
  EnumWindows(FindMenuWindow, LPARAM(&menu));
  if (!menu && ++gMenuTimerRuns < 40) return;
  KillTimer(nullptr, Id);
  if (menu) GetWindowRect(menu, &gMenuRect);
  if (gClickButtonWhileOpen) {
    PostToButton(gMenuButton, WM_LBUTTONDOWN, POINT{5, 5}, MK_LBUTTON);
    PostToButton(gMenuButton, WM_LBUTTONUP, POINT{5, 5}, 0);
  }
  EndMenu();
}

// Opens B's drop-down menu by a press, closes it from a timer; answers where it stood.
RECT OpenAndCloseMenu(TToolbarButtonEx* B, POINT At = POINT{5, 5}) {
  gMenuRect = RECT{};
  gMenuTimerRuns = 0;
  gMenuButton = B;
  SetTimer(nullptr, 0, 50, CloseMenuTimer);
  PostToButton(B, WM_LBUTTONDOWN, At, MK_LBUTTON);
  PostToButton(B, WM_LBUTTONUP, At, 0);
  PumpFor(400);
  return gMenuRect;
}
}  // namespace

TEST(ToolbarButtons, DropdownMenuOpensAtTheSideTheDockCallsFor) {
  ViewerBarForm v;
  auto* menu = new TPopupMenu(v.Form);
  auto* item = new TMenuItem(menu);
  item->SetCaption("First");
  menu->GetItems()->Add(item);
  int popups = 0, clicks = 0;
  menu->OnPopup = [&](TObject*) { ++popups; };
  TToolbarButtonEx* b = v.Buttons[6];
  b->SetDropdownMenu(menu);
  b->OnClick = [&](TObject*) { ++clicks; };
  menu->SetAlignment(paCenter);

  RECT r = OpenAndCloseMenu(b);
  POINT bottomLeft = b->ClientToScreen(POINT{0, b->GetHeight()});
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(clicks, 1);  // a plain drop-down button clicks, then opens its menu
  EXPECT_EQ(r.left, bottomLeft.x);
  EXPECT_EQ(r.top, bottomLeft.y);
  EXPECT_EQ(menu->GetAlignment(), paCenter);  // restored afterwards
  EXPECT_EQ(menu->GetTrackButton(), tbRightButton);

  v.Bar->SetDockedTo(v.Left());
  PumpFor(30);
  r = OpenAndCloseMenu(b);
  POINT topRight = b->ClientToScreen(POINT{b->GetWidth(), 0});
  EXPECT_EQ(r.left, topRight.x);
  EXPECT_EQ(r.top, topRight.y);

  v.Bar->SetDockedTo(v.Right());
  PumpFor(30);
  r = OpenAndCloseMenu(b);
  POINT topLeft = b->ClientToScreen(POINT{0, 0});
  EXPECT_EQ(r.right, topLeft.x);
  EXPECT_EQ(r.top, topLeft.y);
  EXPECT_EQ(popups, 3);

  // The click that closes the menu on the same button does not open it again.
  gClickButtonWhileOpen = true;
  OpenAndCloseMenu(b);
  gClickButtonWhileOpen = false;
  PumpFor(200);
  EXPECT_EQ(popups, 4);
}

TEST(ToolbarButtons, DropdownComboHasItsArrowPart) {
  ViewerBarForm v;
  auto* menu = new TPopupMenu(v.Form);
  auto* item = new TMenuItem(menu);
  item->SetCaption("Only");
  menu->GetItems()->Add(item);
  int popups = 0, clicks = 0;
  menu->OnPopup = [&](TObject*) { ++popups; };
  TToolbarButtonEx* b = v.Buttons[7];
  b->OnClick = [&](TObject*) { ++clicks; };
  b->SetDropdownMenu(menu);
  b->SetDropdownCombo(true);
  EXPECT_EQ(b->GetWidth(), 34);
  PumpFor(30);
  // The main part clicks; the arrow part opens the menu without a click.
  PostToButton(b, WM_LBUTTONDOWN, POINT{5, 5}, MK_LBUTTON);
  PostToButton(b, WM_LBUTTONUP, POINT{5, 5}, 0);
  PumpFor(60);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(popups, 0);
  OpenAndCloseMenu(b, POINT{30, 5});
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(clicks, 1);
  b->SetDropdownCombo(false);
  EXPECT_EQ(b->GetWidth(), 23);
}

TEST(ToolbarButtons, OneHotButtonAtATime) {
  ViewerBarForm v;
  TToolbarButtonEx *a = v.Buttons[0], *b = v.Buttons[1];
  int entered = 0, left = 0;
  a->OnMouseEnter = [&](TObject*) { ++entered; };
  a->OnMouseExit = [&](TObject*) { ++left; };
  SetForegroundWindow(v.Form->GetHandle());
  for (TToolbarButtonEx* x : {a, b}) {
    POINT c = Centre(x);
    SetCursorPos(c.x, c.y);
    PostToButton(x, WM_MOUSEMOVE, POINT{x->GetWidth() / 2, x->GetHeight() / 2}, 0);
    PumpFor(40);
  }
  if (!ApplicationIsActive()) GTEST_SKIP() << "the display gives the test no active window";
  EXPECT_EQ(TToolbarButtonEx::HotButton(), b);
  EXPECT_TRUE(b->GetMouseIn());
  EXPECT_FALSE(a->GetMouseIn());
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);
  // Away from every button: the shared timer lets the hot button go.
  RECT f = ScreenRect(v.Form);
  SetCursorPos(f.left + 300, f.top + 300);
  EXPECT_TRUE(PumpUntil([&] { return TToolbarButtonEx::HotButton() == nullptr; }, 1000));
  EXPECT_FALSE(b->GetMouseIn());
  // Deactivating the application clears the hot button.
  POINT c = Centre(a);
  SetCursorPos(c.x, c.y);
  PostToButton(a, WM_MOUSEMOVE, POINT{5, 5}, 0);
  PumpFor(40);
  ASSERT_EQ(TToolbarButtonEx::HotButton(), a);
  SendMessageA(v.Form->GetHandle(), WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_EQ(TToolbarButtonEx::HotButton(), nullptr);
}

TEST(ToolbarButtons, GlyphsAndTheSynthesisedDisabledLook) {
  ViewerBarForm v;
  TToolbarButtonEx* b = v.Buttons[8];
  b->SetGlyph(SquareGlyph().get());
  EXPECT_EQ(b->GetNumGlyphs(), 1);
  b->SetGlyph(SquareGlyph(5).get());
  EXPECT_EQ(b->GetNumGlyphs(), 5);
  auto wide = std::make_unique<TBitmap>();
  wide->SetPixelFormat(pf24bit);
  wide->SetSize(96, 16);
  b->SetGlyph(wide.get());
  EXPECT_EQ(b->GetNumGlyphs(), 1);
  b->SetGlyph(SquareGlyph().get());
  v.Buttons[9]->SetGlyph(SquareGlyph().get());
  PumpFor(60);
  // Glyph centred in the 21 by 20 content: at (3, 3) in the button, square at (7..15, 7..15).
  POINT inSquare = b->ClientToScreen(POINT{3 + 6, 3 + 6});
  POINT olive = b->ClientToScreen(POINT{3 + 1, 3 + 1});
  EXPECT_EQ(ScreenPixel(inSquare), RGB(0, 0, 0));
  EXPECT_EQ(ScreenPixel(olive), ColorToRGB(clBtnFace));  // the transparent colour shows the face
  EXPECT_EQ(glyphcache::ListCount(), 1);  // both buttons share one list for 16 by 16
  b->SetEnabled(false);
  PumpFor(60);
  // Disabled: the square in the shadow colour, its highlight one pixel lower right.
  EXPECT_EQ(ScreenPixel(inSquare), ColorToRGB(clBtnShadow));
  POINT highlight = b->ClientToScreen(POINT{3 + 12, 3 + 12});
  EXPECT_EQ(ScreenPixel(highlight), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(ScreenPixel(olive), ColorToRGB(clBtnFace));
  EXPECT_EQ(glyphcache::ListCount(), 2);
  delete b;
  delete v.Buttons[9];
  v.Buttons.resize(8);
  PumpFor(20);
  EXPECT_EQ(glyphcache::ListCount(), 0);
}

namespace {

// A 16 by 16 image list of squares in the given colours, each on olive (the transparent part).
std::unique_ptr<TImageList> SquareList(TComponent* Owner, std::initializer_list<TColor> Colors) {
  auto list = std::make_unique<TImageList>(16, 16, Owner);
  for (TColor c : Colors) {
    auto g = SquareGlyph();
    g->GetCanvas()->GetBrush()->SetColor(c);
    g->GetCanvas()->FillRect(RECT{4, 4, 12, 12});
    list->AddMasked(g.get(), clOlive);
  }
  return list;
}

}  // namespace

TEST(ToolbarButtons, ImageListGlyphsShowTheirPixels) {
  ViewerBarForm v;
  auto list = SquareList(nullptr, {clRed, clBlue});
  TToolbarButtonEx* b = v.Buttons[8];
  b->SetImages(list.get());
  b->SetImageIndex(1);
  // The image at (3, 3) in the button: its square at (7..15, 7..15).
  const POINT inSquare = b->ClientToScreen(POINT{3 + 6, 3 + 6});
  const POINT around = b->ClientToScreen(POINT{3 + 1, 3 + 1});
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(inSquare) == RGB(0, 0, 255); }, 2000))
      << std::hex << ScreenPixel(inSquare);
  EXPECT_EQ(ScreenPixel(around), ColorToRGB(clBtnFace));  // the list's mask shows the face
  b->SetImageIndex(0);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(inSquare) == RGB(255, 0, 0); }, 2000))
      << std::hex << ScreenPixel(inSquare);
  b->SetEnabled(false);
  // Disabled: the square's shape in the shadow colour, its highlight one pixel lower right.
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(inSquare) == ColorToRGB(clBtnShadow); }, 2000))
      << std::hex << ScreenPixel(inSquare);
  EXPECT_EQ(ScreenPixel(b->ClientToScreen(POINT{3 + 12, 3 + 12})), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(ScreenPixel(around), ColorToRGB(clBtnFace));
  b->SetImages(nullptr);
}

TEST(ToolbarButtons, ImageOfTheStartingStateIsBuiltAtLoad) {
  const int before = glyphcache::ListCount();
  auto* b = new TToolbarButtonEx(nullptr);
  b->SetGlyph(SquareGlyph().get());
  EXPECT_EQ(glyphcache::ListCount(), before);  // nothing is built before it is needed
  b->Loaded();
  EXPECT_EQ(glyphcache::ListCount(), before + 1);
  delete b;
  EXPECT_EQ(glyphcache::ListCount(), before);
}

TEST(ToolbarButtons, ActionLinkCarriesCheckedImageAndTheClick) {
  ViewerBarForm v;
  auto list = SquareList(nullptr, {clRed, clBlue});
  TToolbarButtonEx* b = v.Buttons[8];
  b->SetDisplayMode(dmGlyphOnly);  // the caption the action gives does not move the image
  b->SetImages(list.get());
  b->SetGroupIndex(1);
  b->SetAllowAllUp(true);
  auto* action = new TAction(v.Form);
  action->SetCaption("Go");
  action->SetHint("Go on");
  action->SetImageIndex(1);
  int runs = 0;
  action->OnExecute = [&](TObject*) { ++runs; };
  b->SetAction(action);
  EXPECT_EQ(b->GetCaption(), "Go");
  EXPECT_EQ(b->GetHint(), "Go on");
  EXPECT_EQ(b->GetImageIndex(), 1);
  const POINT inSquare = b->ClientToScreen(POINT{3 + 6, 3 + 6});
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(inSquare) == RGB(0, 0, 255); }, 2000))
      << std::hex << ScreenPixel(inSquare);
  // The action's image index moves the linked button's image.
  action->SetImageIndex(0);
  EXPECT_EQ(b->GetImageIndex(), 0);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(inSquare) == RGB(255, 0, 0); }, 2000))
      << std::hex << ScreenPixel(inSquare);
  action->SetChecked(true);
  EXPECT_TRUE(b->GetDown());
  action->SetEnabled(false);
  EXPECT_FALSE(b->GetEnabled());
  action->SetEnabled(true);
  // A click runs the action; the button's own OnClick wins over it.
  b->Click();
  EXPECT_EQ(runs, 1);
  int own = 0;
  b->OnClick = [&](TObject*) { ++own; };
  b->Click();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(own, 1);
  b->OnClick = nullptr;
  // The button's Down goes into an action assigned from it.
  b->SetDown(true);
  TAction copy(nullptr);
  copy.Assign(b);
  EXPECT_TRUE(copy.GetChecked());
  // A freed action leaves the button unlinked; its clicks run nothing.
  delete action;
  EXPECT_EQ(b->GetAction(), nullptr);
  b->Click();
  EXPECT_EQ(runs, 1);
  b->SetImages(nullptr);
}

TEST(ToolbarButtons, AltAcceleratorClicksACaptionedButton) {
  ViewerBarForm v;
  TToolbarButtonEx* b = v.Buttons[10];
  b->SetCaption("&Open");
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  auto alt = [&](char c) {
    SendMessageA(v.Form->GetHandle(), WM_SYSCHAR, WPARAM(c), 0x20000000);
    PumpFor(20);
  };
  alt('o');
  EXPECT_EQ(clicks, 1);
  alt('x');
  EXPECT_EQ(clicks, 1);
  b->SetDisplayMode(dmGlyphOnly);
  alt('O');
  EXPECT_EQ(clicks, 1);
  b->SetDisplayMode(dmBoth);
  b->SetEnabled(false);
  alt('O');
  EXPECT_EQ(clicks, 1);
  b->SetEnabled(true);
  alt('O');
  EXPECT_EQ(clicks, 2);
}

TEST(Accelerators, MarkedCharacterOnly) {
  struct Case {
    char key;
    const char* caption;
    bool want;
  };
  const Case cases[] = {{'o', "&Open", true}, {'O', "&open", true}, {'p', "&Open", false},
                        {'s', "Save &&Send", false}, {'e', "Save && S&end", true}, {'x', "", false},
                        {'x', "x&", false}};
  for (const Case& c : cases) EXPECT_EQ(IsAccel(c.key, c.caption), c.want) << c.caption;
}
