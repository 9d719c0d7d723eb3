// gui-test
// Window creation, the shared window procedure, reflection, alignment, painting and the mouse.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include "framework/ComCtrls.h"
#include "framework/Controls.h"
#include "framework/ExtCtrlsVisual.h"
#include "framework/StdCtrls.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

// A form shown at a fixed place on the test display.
struct ShownForm {
  // Borderless, so the client area equals the bounds and tests can calculate with W and H
  // directly. Controls created with the form as owner are freed with it.
  TForm* Form;
  explicit ShownForm(int W = 300, int H = 200) : Form(CreateForm<TForm>(nullptr)) {
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(40, 40, W, H);
    Form->Show();
    PumpFor(50);
  }
  ~ShownForm() {
    // The form may have become the main form when it was created; the global pointer must not
    // outlive it.
    if (GetMainForm() == Form) SetMainForm(nullptr);
    delete Form;
  }
};

// Reads the colour from the screen, not from the control's own drawing surface, so it sees what
// was really painted. The pumping first lets pending paint messages run.
COLORREF ScreenPixel(TControl* C, int X, int Y) {
  PumpFor(30);
  POINT p = C->ClientToScreen(POINT{X, Y});
  HDC dc = GetDC(nullptr);
  COLORREF c = GetPixel(dc, p.x, p.y);
  ReleaseDC(nullptr, dc);
  return c;
}

// A graphic control that records the mouse events its parent routes to it.
class Recorder : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
  std::vector<std::string> Log;
  TColor Fill = clRed;

protected:
  // Fill is read at paint time, so changing it has no visible effect until the control is
  // invalidated and painted again.
  void Paint() override {
    GetCanvas()->GetBrush()->SetColor(Fill);
    GetCanvas()->FillRect(GetClientRect());
  }
  void MouseDown(TMouseButton, TShiftState, int X, int Y) override {
    Log.push_back("down " + std::to_string(X) + "," + std::to_string(Y));
  }
  void MouseMove(TShiftState, int X, int Y) override {
    Log.push_back("move " + std::to_string(X) + "," + std::to_string(Y));
  }
  void MouseUp(TMouseButton, TShiftState, int X, int Y) override {
    Log.push_back("up " + std::to_string(X) + "," + std::to_string(Y));
  }
};

}  // namespace

TEST(Controls, WindowProcedureSeesMessagesBeforeNcCreate) {
  // The object is found for the very first message of its window.
  struct Probe : TWinControl {
    using TWinControl::TWinControl;
    std::vector<UINT> Seen;
    void WndProc(TMessage& M) override {
      Seen.push_back(M.Msg);
      TWinControl::WndProc(M);
    }
  };
  ShownForm f;
  auto* p = new Probe(f.Form);
  p->SetParent(f.Form);
  p->SetBounds(0, 0, 20, 20);
  // Forces the window into existence here, so that Seen holds the creation messages before it is
  // examined.
  p->HandleNeeded();
  ASSERT_FALSE(p->Seen.empty());
  // Searches the whole list, because Windows can send some windows another message ahead of
  // WM_NCCREATE.
  EXPECT_NE(std::find(p->Seen.begin(), p->Seen.end(), UINT(WM_NCCREATE)), p->Seen.end());
  EXPECT_EQ(TWinControl::FindControl(p->GetHandle()), p);
  // Kept in a local because p cannot be asked once it is deleted; the handle must then lead
  // neither to an object nor to a window.
  HWND h = p->GetHandle();
  delete p;
  EXPECT_EQ(TWinControl::FindControl(h), nullptr);
  EXPECT_FALSE(IsWindow(h));
}

TEST(Controls, ButtonClickIsReflectedToTheButton) {
  ShownForm f;
  auto* b = new TButton(f.Form);
  b->SetParent(f.Form);
  int clicks = 0;
  b->OnClick = [&](TObject* s) {
    EXPECT_EQ(s, b);
    ++clicks;
  };
  // A native button reports BM_CLICK to its parent as WM_COMMAND. OnClick on the button can run
  // only if the parent passes that notification back.
  SendMessageA(b->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
}

TEST(Controls, CheckBoxAndRadioButtonsFollowClicks) {
  ShownForm f;
  auto* c = new TCheckBox(f.Form);
  c->SetParent(f.Form);
  SendMessageA(c->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(c->GetChecked());
  // The native state is checked too, since the property and the window could disagree.
  EXPECT_EQ(SendMessageA(c->GetHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  auto* r1 = new TRadioButton(f.Form);
  auto* r2 = new TRadioButton(f.Form);
  r1->SetParent(f.Form);
  r2->SetParent(f.Form);
  r1->SetChecked(true);
  // Both radio buttons share a parent and so form one group: choosing r2 has to clear r1, although
  // r1 was set from code.
  SendMessageA(r2->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(r2->GetChecked());
  EXPECT_FALSE(r1->GetChecked());
}

TEST(Controls, EditChangeAndComboSelectionAreReflected) {
  ShownForm f;
  auto* e = new TEdit(f.Form);
  e->SetParent(f.Form);
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  SetWindowTextA(e->GetHandle(), "abc");
  // At least one, since the number of notifications for a single text change is not what matters
  // here.
  EXPECT_GE(changes, 1);
  EXPECT_EQ(e->GetText(), "abc");
  auto* cb = new TComboBox(f.Form);
  cb->SetParent(f.Form);
  cb->SetStyle(csDropDownList);
  cb->GetItems()->Add("one");
  cb->GetItems()->Add("two");
  cb->SetItemIndex(1);
  EXPECT_EQ(cb->GetItemIndex(), 1);
  EXPECT_EQ(cb->GetText(), "two");
}

// Top and bottom take the full width first, then left and right share the height between them, and
// the client panel gets the rest. With 300 by 200: bottom starts at 200 - 30 = 170, the sides are
// 170 - 20 = 150 high, right starts at 300 - 50 = 250, and client spans 40 to 250 by 20 to 170.
TEST(Controls, AlignPlacesTopBottomLeftRightClient) {
  ShownForm f(300, 200);
  auto make = [&](TAlign a, int size) {
    auto* p = new TPanel(f.Form);
    p->SetParent(f.Form);
    // Size is given for both directions, but alignment keeps just the one across the docked edge.
    p->SetBounds(0, 0, size, size);
    p->SetAlign(a);
    return p;
  };
  TPanel* top = make(alTop, 20);
  TPanel* bottom = make(alBottom, 30);
  TPanel* left = make(alLeft, 40);
  TPanel* right = make(alRight, 50);
  TPanel* client = make(alClient, 10);
  EXPECT_EQ(top->GetBoundsRect().bottom, 20);
  EXPECT_EQ(top->GetWidth(), 300);
  EXPECT_EQ(bottom->GetTop(), 170);
  EXPECT_EQ(left->GetLeft(), 0);
  EXPECT_EQ(left->GetTop(), 20);
  EXPECT_EQ(left->GetHeight(), 150);
  EXPECT_EQ(right->GetLeft(), 250);
  RECT c = client->GetBoundsRect();
  EXPECT_EQ(c.left, 40);
  EXPECT_EQ(c.top, 20);
  EXPECT_EQ(c.right, 250);
  EXPECT_EQ(c.bottom, 170);
  // Resizing must align again without a further call: client now ends at 400 - 50 = 350 and bottom
  // starts at 300 - 30 = 270.
  f.Form->SetBounds(40, 40, 400, 300);
  PumpFor(20);
  EXPECT_EQ(client->GetBoundsRect().right, 350);
  EXPECT_EQ(bottom->GetTop(), 270);
}

TEST(Controls, GraphicControlIsPaintedByItsParent) {
  ShownForm f;
  f.Form->SetColor(clWhite);
  auto* r = new Recorder(f.Form);
  r->SetParent(f.Form);
  r->SetBounds(10, 10, 30, 30);
  f.Form->Repaint();
  // (20, 20) lies inside the child, which covers 10 to 40; (5, 5) lies outside it and shows the
  // form's own colour.
  EXPECT_EQ(ScreenPixel(f.Form, 20, 20), RGB(255, 0, 0));
  EXPECT_EQ(ScreenPixel(f.Form, 5, 5), RGB(255, 255, 255));
  r->Fill = clBlue;
  r->Invalidate();
  // Invalidate just marks the area; Update makes the form paint it now instead of when the queue
  // runs empty.
  f.Form->Update();
  EXPECT_EQ(ScreenPixel(f.Form, 20, 20), RGB(0, 0, 255));
}

TEST(Controls, MouseGoesToGraphicChildWithCapture) {
  ShownForm f;
  auto* r = new Recorder(f.Form);
  r->SetParent(f.Form);
  r->SetBounds(10, 10, 30, 30);
  HWND w = f.Form->GetHandle();
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 20));
  // A graphic control has no window, so the form's window holds the capture and the form remembers
  // which child the mouse belongs to.
  EXPECT_EQ(GetCapture(), w);
  // Outside the child's bounds while captured: still the child's, in its coordinates.
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 120));
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(100, 120));
  EXPECT_EQ(GetCapture(), nullptr);
  ASSERT_EQ(r->Log.size(), 3u);
  // The child's origin (10, 10) is subtracted: (15, 20) becomes 5,10 and (100, 120) becomes
  // 90,110.
  EXPECT_EQ(r->Log[0], "down 5,10");
  EXPECT_EQ(r->Log[1], "move 90,110");
  EXPECT_EQ(r->Log[2], "up 90,110");
  // Without capture a press outside goes to the form.
  r->Log.clear();
  SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(100, 120));
  EXPECT_TRUE(r->Log.empty());
}

TEST(Controls, ClickNeedsReleaseInsideGraphicControl) {
  ShownForm f;
  auto* r = new Recorder(f.Form);
  r->SetParent(f.Form);
  r->SetBounds(10, 10, 30, 30);
  int clicks = 0;
  r->OnClick = [&](TObject*) { ++clicks; };
  HWND w = f.Form->GetHandle();
  // The first pair ends at x = 20, inside the child, and counts. The second ends at x = 200,
  // beyond its right edge at 40, and must not, although the press was inside.
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 20));
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 20));
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(200, 20));
  EXPECT_EQ(clicks, 1);
}

TEST(Controls, HiddenChildGetsItsWindowWhenShown) {
  ShownForm f;
  auto* e = new TEdit(f.Form);
  // Hidden before it gets a parent; in the other order the shown form could create the window at
  // once.
  e->SetVisible(false);
  e->SetParent(f.Form);
  EXPECT_FALSE(e->HandleAllocated());
  e->Show();
  ASSERT_TRUE(e->HandleAllocated());
  EXPECT_TRUE(IsWindowVisible(e->GetHandle()));
  EXPECT_EQ(::GetParent(e->GetHandle()), f.Form->GetHandle());
}

TEST(Controls, TrackBarAndStatusBar) {
  ShownForm f(400, 200);
  auto* t = new TTrackBar(f.Form);
  t->SetParent(f.Form);
  t->SetMin(-100);
  t->SetMax(100);
  int changes = 0;
  // Set after the range, so changes counts the move to 25 alone.
  t->OnChange = [&](TObject*) { ++changes; };
  t->SetPosition(25);
  EXPECT_EQ(SendMessageA(t->GetHandle(), TBM_GETPOS, 0, 0), 25);
  EXPECT_EQ(changes, 1);
  auto* s = new TStatusBar(f.Form);
  s->SetParent(f.Form);
  s->GetPanels()->Add()->SetWidth(100);
  s->GetPanels()->Add()->SetWidth(100);
  s->GetPanels()->GetItem(1)->SetText("640 x 480");
  char buf[64] = {};
  // SB_GETTEXTA takes no buffer length, so buf has to be larger than the panel's text.
  SendMessageA(s->GetHandle(), SB_GETTEXTA, 1, LPARAM(buf));
  EXPECT_STREQ(buf, "640 x 480");
  EXPECT_EQ(s->GetTop() + s->GetHeight(), f.Form->GetClientHeight());
}

TEST(Controls, ScrollBoxRangeFollowsChildren) {
  ShownForm f(300, 200);
  auto* box = new TScrollBox(f.Form);
  box->SetParent(f.Form);
  box->SetBounds(0, 0, 100, 100);
  auto* p = new TPanel(f.Form);
  p->SetParent(box);
  p->SetBounds(0, 0, 400, 300);
  // The range reaches to the far edge of the child, 400 across and 300 down, not just the part
  // beyond the 100 by 100 box.
  EXPECT_EQ(box->GetHorzScrollBar()->GetRange(), 400);
  EXPECT_EQ(box->GetVertScrollBar()->GetRange(), 300);
  box->GetHorzScrollBar()->SetPosition(50);
  // Scrolling moves the child itself: 0 - 50 = -50.
  EXPECT_EQ(p->GetLeft(), -50);
}

namespace {

// A control that writes its last messages into a member of its own, and says when its derived
// part goes: an override that still sees WM_DESTROY does so while the object is whole.
class TLastWords : public TCustomControl {
public:
  TLastWords(TComponent* AOwner, std::vector<std::string>* AOut) : TCustomControl(AOwner), Out(AOut) {}
  ~TLastWords() override { Out->push_back(Name + " gone"); }
  // Logs before the base class handles the message. Once the derived destructor has finished,
  // calls no longer reach this override, so a window destroyed too late would leave its lines out
  // of the log.
  void WndProc(TMessage& M) override {
    if (M.Msg == WM_CAPTURECHANGED) Out->push_back(Name + " capture lost");
    if (M.Msg == WM_DESTROY) Out->push_back(Name + " destroyed");
    TCustomControl::WndProc(M);
  }
  std::vector<std::string>* Out;
  std::string Name = "child";
};

// A form whose OnDestroy handler reads one of the derived form's members.
class TFormWithState : public TForm {
public:
  TFormWithState(std::vector<std::string>* AOut) : TForm(nullptr), Out(AOut) {
    OnDestroy = [this](TObject*) { Out->push_back("OnDestroy " + State); };
  }
  ~TFormWithState() override { Out->push_back("form gone"); }
  std::vector<std::string>* Out;
  std::string State = "whole";
};

}  // namespace

// Windows go while the most derived object still exists, however the object is freed.
TEST(Controls, DeleteDestroysTheWindowWhileTheDerivedControlExists) {
  enum How { DeleteControl, DeleteOwner, ReleaseOwner };
  for (How how : {DeleteControl, DeleteOwner, ReleaseOwner}) {
    SCOPED_TRACE(int(how));
    // Declared before the form because the destructors of both classes still write to it.
    std::vector<std::string> out;
    auto* form = new TFormWithState(&out);
    form->AfterConstruction();
    form->SetBorderStyle(bsNone);
    form->SetBounds(40, 40, 200, 100);
    form->Show();
    auto* c = new TLastWords(form, &out);
    c->SetParent(form);
    c->SetBounds(0, 0, 50, 50);
    // Holding the capture makes Windows send WM_CAPTURECHANGED when the window goes, a second
    // message that must find the whole object.
    SetCapture(c->GetHandle());
    std::vector<std::string> want;
    if (how == DeleteControl) {
      delete c;
      want = {"child capture lost", "child destroyed", "child gone"};
      delete form;
      want.insert(want.end(), {"OnDestroy whole", "form gone"});
    } else if (how == DeleteOwner) {
      delete form;
      // Both windows are gone before the form's derived destructor runs; the child object, owned
      // by the form, is freed after that.
      want = {"OnDestroy whole", "child capture lost", "child destroyed", "form gone", "child gone"};
    } else {
      form->Release();
      // Release frees the form later, from the message loop, so the test pumps until all five
      // lines are there and no longer touches form.
      ASSERT_TRUE(testsupport::PumpUntil([&] { return out.size() >= 5; }));
      want = {"OnDestroy whole", "child capture lost", "child destroyed", "form gone", "child gone"};
    }
    EXPECT_EQ(out, want);
  }
}
