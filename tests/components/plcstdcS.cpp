// gui-test
// The library's labels: link look and behaviour, targets opened through the shell, a failing
// link switched off, the accelerator that focuses another control, and auto-size.
#include "components/plcstdcS.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Forms.h"
#include "framework/FormsVisual.h"
#include "components/IniOut.h"
#include "framework/StdCtrls.h"
#include "framework/TypInfo.h"
#include "support/test_support.h"

namespace {

// A link label that records what it would open and answers as the shell would.
class TTestLink : public TPLCSimpleLabel {
public:
  using TPLCSimpleLabel::TPLCSimpleLabel;
  std::vector<std::string> Opened;
  INT_PTR Answer = 42;

protected:
  INT_PTR ShellOpen(const std::string& Target) override {
    Opened.push_back(Target);
    return Answer;
  }
};

struct LabelForm {
  TForm* Form = new TForm(nullptr);
  TTestLink* Link = new TTestLink(Form);
  TEdit* Edit = new TEdit(Form);
  TButton* Button = new TButton(Form);
  LabelForm() {
    Form->SetBounds(50, 50, 320, 200);
    Link->SetParent(Form);
    Link->SetBounds(10, 10, 100, 20);
    Edit->SetParent(Form);
    Edit->SetBounds(10, 60, 100, 22);
    Button->SetParent(Form);
    Button->SetBounds(10, 100, 75, 25);
    Form->AfterConstruction();
    Form->Show();
    Button->SetFocus();
    testsupport::PumpFor(50);
  }
  ~LabelForm() { delete Form; }
  void ClickLink() {
    HWND w = Form->GetHandle();
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 12));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(12, 12));
  }
};

}  // namespace

TEST(PLCSimpleLabel, TargetIsJumpOrTheCaptionWithMailto) {
  LabelForm f;
  f.Link->SetJumpMode(jmInternet);
  f.Link->SetCaption("someone@example.org");
  EXPECT_EQ("mailto:someone@example.org", f.Link->JumpTarget());
  f.Link->SetJump("  ");
  EXPECT_EQ("mailto:someone@example.org", f.Link->JumpTarget());
  f.Link->SetJump("http://example.org/");
  EXPECT_EQ("http://example.org/", f.Link->JumpTarget());
  f.Link->SetJump("");
  f.Link->SetJumpMode(jmApplication);
  f.Link->SetCaption("notepad.exe");
  EXPECT_EQ("notepad.exe", f.Link->JumpTarget());
}

TEST(PLCSimpleLabel, ClickOpensTheTargetAndAFailedLinkIsSwitchedOff) {
  LabelForm f;
  f.Link->SetCaption("Web page");
  f.Link->SetJump("http://example.org/");
  f.Link->SetJumpMode(jmInternet);
  f.ClickLink();
  EXPECT_EQ((std::vector<std::string>{"http://example.org/"}), f.Link->Opened);
  EXPECT_EQ(1, f.Link->GetClickCount());
  EXPECT_TRUE(f.Link->GetEnabled());
  f.Link->Answer = 2;  // file not found
  f.ClickLink();
  EXPECT_EQ(jmNone, f.Link->GetJumpMode());
  EXPECT_FALSE(f.Link->GetEnabled());
  f.ClickLink();
  EXPECT_EQ(2u, f.Link->Opened.size());  // disabled: no more attempts

  LabelForm g;
  g.Link->SetJumpMode(jmApplication);
  g.Link->SetCaption("tool.exe");
  g.Link->Answer = 2;
  g.ClickLink();
  EXPECT_EQ(jmApplication, g.Link->GetJumpMode());  // a program link ignores the result
  g.Link->SetJumpMode(jmNone);
  g.ClickLink();
  EXPECT_EQ(1u, g.Link->Opened.size());
}

TEST(PLCSimpleLabel, LinkLookFollowsTheModeAndThePress) {
  LabelForm f;
  f.Link->SetCaption("Link");
  f.Link->SetJumpMode(jmInternet);
  EXPECT_EQ(TColor(0xFF0000), f.Link->GetFont()->GetColor());
  EXPECT_TRUE(f.Link->GetFont()->GetStyle().Contains(fsUnderline));
  EXPECT_EQ(crPLCHand, f.Link->GetCursor());
  EXPECT_NE(Screen->GetCursors(crDefault), Screen->GetCursors(crPLCHand));  // a hand, not the arrow
  SendMessageA(f.Form->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 12));
  EXPECT_EQ(TColor(0x800080), f.Link->GetFont()->GetColor());
  SendMessageA(f.Form->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(12, 12));
  EXPECT_EQ(TColor(0x800080), f.Link->GetFont()->GetColor());  // a visited link keeps its colour
  f.Link->SetJumpMode(jmNone);
  EXPECT_EQ(clBlack, f.Link->GetFont()->GetColor());
  EXPECT_FALSE(f.Link->GetFont()->GetStyle().Contains(fsUnderline));
  EXPECT_EQ(crDefault, f.Link->GetCursor());

  // A label of an older form, stored with the link flag.
  f.Link->ReadUseAsJump(true);
  EXPECT_EQ(jmInternet, f.Link->GetJumpMode());
  SendMessageA(f.Form->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 12));
  SendMessageA(f.Form->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(12, 12));
  EXPECT_EQ(TColor(0xFF0000), f.Link->GetFont()->GetColor());
}

TEST(PLCSimpleLabel, AcceleratorFocusesTheFocusControl) {
  LabelForm f;
  f.Link->SetCaption("&Name:");
  f.Link->SetFocusControl(f.Edit);
  EXPECT_EQ(0, f.Link->Perform(CM_DIALOGCHAR, 'x'));
  EXPECT_FALSE(f.Edit->Focused());
  EXPECT_EQ(1, f.Link->Perform(CM_DIALOGCHAR, 'n'));
  EXPECT_TRUE(f.Edit->Focused());
  // From the keyboard: Alt+N anywhere on the form.
  f.Button->SetFocus();
  testsupport::PumpFor(20);
  SendMessageA(f.Button->GetHandle(), WM_SYSCHAR, 'n', 1 << 29);
  EXPECT_TRUE(f.Edit->Focused());
  // Without accelerators the same key does nothing.
  f.Button->SetFocus();
  f.Link->SetShowAccelChar(false);
  EXPECT_EQ(0, f.Link->Perform(CM_DIALOGCHAR, 'n'));
  delete f.Edit;
  f.Edit = nullptr;
  EXPECT_EQ(nullptr, f.Link->GetFocusControl());  // freed controls are forgotten
}

TEST(PLCSimpleLabel, AutoSizeFitsTheText) {
  LabelForm f;
  f.Link->SetCaption("A");
  const int narrow = f.Link->GetWidth();
  f.Link->SetCaption("A much longer caption");
  EXPECT_GT(f.Link->GetWidth(), narrow * 5);
  const int oneLine = f.Link->GetHeight();
  f.Link->SetMultiLine(true);
  f.Link->SetCaption("one\r\ntwo\r\nthree");
  const int lineHeight = oneLine - 2;  // the measured text has a pixel of margin on each side
  EXPECT_GE(f.Link->GetHeight(), lineHeight * 3);
}

// The ink of a painted label lies where its alignment puts it, multi-line ones included (their
// text block is placed before drawing), on the label's own background.
TEST(PLCSimpleLabel, PaintsOnItsColourWhereTheAlignmentSays) {
  struct Case {
    TPLCAlignment Align;
    bool MultiLine;
    int Column, Row;  // third of the label that holds all the ink (0..2)
  };
  const Case cases[] = {
      {agTopLeft, false, 0, 0},    {agCenter, false, 1, 1},      {agBottomRight, false, 2, 2},
      {agTopRight, true, 2, 0},    {agCenterLeft, true, 0, 1},   {agBottomCenter, true, 1, 2},
  };
  LabelForm f;
  f.Link->SetAutoSize(false);
  f.Link->SetTransparent(false);
  f.Link->SetColor(clWhite);
  f.Link->GetFont()->SetColor(clBlack);
  const int L = 120, T = 10, W = 180, H = 90;  // clear of the edit and the button
  f.Link->SetBounds(L, T, W, H);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Align));
    f.Link->SetMultiLine(c.MultiLine);
    f.Link->SetAlignment(c.Align);
    f.Link->SetCaption(c.MultiLine ? "ab\r\ncd" : "abcd");
    f.Link->Repaint();
    testsupport::PumpFor(30);
    HDC dc = GetDC(f.Form->GetHandle());
    int ink = 0, outside = 0, background = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; x += 2) {
        const COLORREF p = GetPixel(dc, L + x, T + y);
        if (p == RGB(255, 255, 255)) {
          ++background;
          continue;
        }
        if (x / (W / 3) == c.Column && y / (H / 3) == c.Row) ++ink;
        else ++outside;
      }
    ReleaseDC(f.Form->GetHandle(), dc);
    EXPECT_GT(ink, 10);
    EXPECT_EQ(0, outside);
    EXPECT_GT(background, W * H / 2 * 8 / 10);  // filled with Color, not the form's face
  }
}

// The published properties a stored binding or the registry can reach, by name and as text.
TEST(PLCSimpleLabel, PublishedPropertiesTakeTheirTexts) {
  LabelForm f;
  f.Edit->SetName("Edit1");
  auto prop = [&](const char* Name) {
    const TPropInfo* p = GetPropInfo(f.Link, Name);
    EXPECT_NE(nullptr, p) << Name;
    return p;
  };
  EXPECT_EQ("jmNone", IniOutPropertyToText(f.Link, prop("jumpmode")));
  IniOutTextToProperty(f.Link, prop("JumpMode"), "jmInternet");
  EXPECT_EQ(jmInternet, f.Link->GetJumpMode());
  EXPECT_EQ(TColor(0xFF0000), f.Link->GetFont()->GetColor());  // the link look came with it
  IniOutTextToProperty(f.Link, prop("Alignment"), "agBottomRight");
  EXPECT_EQ(agBottomRight, f.Link->GetAlignment());
  IniOutTextToProperty(f.Link, prop("Jump"), "http://example.org/");
  EXPECT_EQ("http://example.org/", f.Link->GetJump());
  IniOutTextToProperty(f.Link, prop("FocusControl"), "Edit1", f.Form);
  EXPECT_EQ(f.Edit, f.Link->GetFocusControl());
  IniOutTextToProperty(f.Link, prop("ShowAccelChar"), "0");
  EXPECT_FALSE(f.Link->GetShowAccelChar());
  EXPECT_NE(nullptr, prop("Caption"));  // inherited
  EXPECT_NE(nullptr, prop("OnMouseEnter"));
}
