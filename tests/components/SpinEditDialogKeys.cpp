// gui-test
// Both spin edits in a dialog, inside a group: Enter is the form's OK and Escape its Cancel, and no
// key closes the group they sit in or breaks their one line of text.
#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "components/FmSpnEdt.h"
#include "components/plcstdcA.h"
#include "framework/Forms.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

using testsupport::PumpFor;

struct Dialog {
  TForm* Form = new TForm(nullptr);
  TGroupBox* Group = new TGroupBox(Form);
  TButton* Ok = new TButton(Form);
  TButton* Cancel = new TButton(Form);
  TCustomEdit* Spin;
  Dialog(const std::function<TCustomEdit*(TComponent*)>& Make, bool Buttons) : Spin(Make(Form)) {
    Form->SetBounds(60, 60, 300, 200);
    Group->SetParent(Form);
    Group->SetBounds(8, 8, 280, 60);
    Spin->SetParent(Group);
    Spin->SetBounds(10, 20, 90, 24);
    for (TButton* b : {Ok, Cancel}) {
      b->SetParent(Form);
      b->SetVisible(Buttons);
    }
    Ok->SetBounds(10, 120, 75, 25);
    Ok->SetDefault(true);
    Ok->SetModalResult(mrOk);
    Cancel->SetBounds(100, 120, 75, 25);
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);
    Form->AfterConstruction();
    Form->Show();
    Spin->SetText("12");
    Spin->SetFocus();
    PumpFor(50);
  }
  ~Dialog() { delete Form; }
  // A key as the keyboard gives it: the key, then the character it makes.
  void Type(WORD Key, char C) {
    SendMessageA(Spin->GetHandle(), WM_KEYDOWN, Key, 1);
    SendMessageA(Spin->GetHandle(), WM_CHAR, WPARAM(uint8_t(C)), 1);
    PumpFor(50);
  }
};

struct Kind {
  const char* name;
  std::function<TCustomEdit*(TComponent*)> make;
};

const Kind kKinds[] = {
    {"framed spin edit",
     [](TComponent* O) -> TCustomEdit* {
       auto* e = new TFmSpinEdit(O);
       e->SetMax(1000);
       e->SetAllowKeyEdit(true);
       return e;
     }},
    {"spin edit", [](TComponent* O) -> TCustomEdit* { return new TPLCSpinEdit(O); }},
};

}  // namespace

TEST(SpinEditDialogKeys, EnterIsOKAndEscapeIsCancel) {
  struct {
    WORD key;
    char c;
    int result;
  } cases[] = {{VK_RETURN, '\r', mrOk}, {VK_ESCAPE, '\x1b', mrCancel}};
  for (const Kind& k : kKinds) {
    for (auto& c : cases) {
      Dialog d(k.make, true);
      const HWND group = d.Group->GetHandle();
      d.Type(c.key, c.c);
      EXPECT_EQ(d.Form->GetModalResult(), c.result) << k.name << " " << c.key;
      EXPECT_TRUE(IsWindow(group)) << k.name << " " << c.key;
      EXPECT_EQ(d.Spin->GetText(), "12") << k.name << " " << c.key;
    }
  }
}

// Without buttons to take them the keys reach the edit itself: its group stays, its line stays one.
TEST(SpinEditDialogKeys, NoKeyClosesTheGroupOrBreaksTheLine) {
  struct {
    WORD key;
    char c;  // Ctrl+Enter makes a line feed
  } cases[] = {{VK_ESCAPE, '\x1b'}, {VK_RETURN, '\r'}, {VK_RETURN, '\n'}};
  for (const Kind& k : kKinds) {
    for (auto& c : cases) {
      Dialog d(k.make, false);
      const HWND group = d.Group->GetHandle();
      d.Type(c.key, c.c);
      EXPECT_TRUE(IsWindow(group)) << k.name << " " << int(c.c);
      EXPECT_EQ(d.Spin->GetText(), "12") << k.name << " " << int(c.c);
      EXPECT_EQ(d.Form->GetModalResult(), mrNone) << k.name << " " << int(c.c);
    }
  }
}
