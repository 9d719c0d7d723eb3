// A form shaped like the viewer's main window: four docks and one toolbar of thirteen 23x22
// buttons and seven separators, docked at the top.
#pragma once
#include <windows.h>

#include <vector>

#include "framework/Forms.h"
#include "support/test_support.h"
#include "toolbars/TBEx.h"
#include "framework/FormsVisual.h"

struct ViewerBarForm {
  TForm* Form;
  TDockEx* Docks[4];  // top, bottom, left, right
  TToolbarEx* Bar;
  std::vector<TToolbarButtonEx*> Buttons;
  std::vector<TToolbarSepEx*> Seps;

  // Buttons in groups of 3, 2, 2, 1, 2, 1, 1, 1 with a separator after each group but the last.
  static constexpr int kGroups[8] = {3, 2, 2, 1, 2, 1, 1, 1};
  static constexpr int kDockedLength = 13 * 23 + 7 * 6;

  explicit ViewerBarForm(int W = 640, int H = 480) : Form(CreateForm<TForm>(nullptr)) {
    Form->SetBounds(60, 40, W, H);
    Form->SetCaption("Toolbar test");
    const TDockPosition pos[4] = {dpTop, dpBottom, dpLeft, dpRight};
    for (int i = 0; i < 4; ++i) {
      Docks[i] = new TDockEx(Form);
      Docks[i]->SetPosition(pos[i]);
      Docks[i]->SetParent(Form);
    }
    Bar = new TToolbarEx(Form);
    Bar->SetCaption("Tools");
    Bar->SetParent(Docks[0]);
    int n = 0;
    for (int g = 0; g < 8; ++g) {
      for (int i = 0; i < kGroups[g]; ++i) {
        auto* b = new TToolbarButtonEx(Form);
        b->SetName("Button" + std::to_string(++n));
        b->SetParent(Bar);
        Buttons.push_back(b);
      }
      if (g < 7) {
        auto* s = new TToolbarSepEx(Form);
        s->SetParent(Bar);
        Seps.push_back(s);
      }
    }
    Form->Show();
    SetForegroundWindow(Form->GetHandle());
    testsupport::PumpFor(50);
  }
  ~ViewerBarForm() {
    if (GetMainForm() == Form) SetMainForm(nullptr);
    delete Form;
  }
  ViewerBarForm(const ViewerBarForm&) = delete;
  ViewerBarForm& operator=(const ViewerBarForm&) = delete;

  TDockEx* Top() const { return Docks[0]; }
  TDockEx* Bottom() const { return Docks[1]; }
  TDockEx* Left() const { return Docks[2]; }
  TDockEx* Right() const { return Docks[3]; }
};

// The window rectangle of a control on screen.
inline RECT ScreenRect(TWinControl* C) {
  RECT r;
  GetWindowRect(C->GetHandle(), &r);
  return r;
}

// The client rectangle of a control on screen.
inline RECT ClientScreenRect(TWinControl* C) {
  RECT r;
  ::GetClientRect(C->GetHandle(), &r);
  MapWindowPoints(C->GetHandle(), HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Posts a press at screen point From on window W, a move to To and the release there, as the
// system would during a drag with W holding the capture; then pumps until Done or a timeout.
inline bool PostedDrag(HWND W, POINT From, POINT To, const std::function<bool()>& Done) {
  auto client = [&](POINT p) {
    ScreenToClient(W, &p);
    return MAKELPARAM(p.x, p.y);
  };
  PostMessageA(W, WM_LBUTTONDOWN, MK_LBUTTON, client(From));
  PostMessageA(W, WM_MOUSEMOVE, MK_LBUTTON, client(POINT{(From.x + To.x) / 2, (From.y + To.y) / 2}));
  PostMessageA(W, WM_MOUSEMOVE, MK_LBUTTON, client(To));
  PostMessageA(W, WM_LBUTTONUP, 0, client(To));
  return testsupport::PumpUntil(Done, 3000);
}
