// gui-test
// Status panes and their shared blinking, the frame controller, toolbar and status bar layouts,
// and the completing combo box typed into with posted keys.
#include <windows.h>
#include <gtest/gtest.h>

#include <functional>

#include "framework/FormsVisual.h"
#include "framework/StdCtrls.h"
#include "shell/FmCmboBx.h"
#include "shell/FmPanel.h"
#include "shell/FmStatus.h"
#include "support/test_support.h"

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

// A form that keeps the system commands it is sent instead of carrying them out.
class RecordingForm : public TForm {
public:
  using TForm::TForm;
  std::vector<WPARAM> SysCommands;
  void WndProc(TMessage& M) override {
    // Swallowing the command keeps TForm from acting on it. A real SC_SIZE would enter the
    // system's modal sizing loop and hang the test. The whole WParam is kept, including the low
    // bits that name the edge.
    if (M.Msg == WM_SYSCOMMAND) {
      SysCommands.push_back(M.WParam);
      M.Result = 0;
      return;
    }
    TForm::WndProc(M);
  }
};

struct ShownForm {
  RecordingForm* Form;
  explicit ShownForm(int W = 400, int H = 300) : Form(CreateForm<RecordingForm>(nullptr)) {
    Form->SetBounds(30, 30, W, H);
    Form->Show();
    PumpFor(30);
  }
  ~ShownForm() {
    // The form may have become the main form, and that pointer must not outlast it. Deleting the
    // form also frees the controls created with it as owner, so tests never delete those
    // themselves.
    if (GetMainForm() == Form) SetMainForm(nullptr);
    delete Form;
  }
};

std::string R(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// The font colour is set explicitly, which gives each pane a known colour of its own to return to
// after blinking.
TFmStatusPane* Pane(TWinControl* parent, TColor font) {
  auto* p = new TFmStatusPane(parent);
  p->SetParent(parent);
  p->GetFont()->SetColor(font);
  return p;
}

}  // namespace

TEST(StatusPane, BlinkingPanesChangeTogether) {
  ShownForm f;
  auto* a = Pane(f.Form, clRed);
  auto* b = Pane(f.Form, clGreen);
  auto* still = Pane(f.Form, clBlue);
  a->SetBlinking(true);
  b->SetBlinking(true);
  a->SetBlinkColor(clYellow);
  TFmBlinkingControlsList* list = FmBlinkList();
  ASSERT_NE(list, nullptr);
  // State 1 is the phase in which the blink colour shows, and Tick switches between the two
  // phases. The test calls Tick by hand and pumps no messages, so the real timer cannot add a step
  // in between.
  ASSERT_EQ(list->GetState(), 1);
  list->Tick();  // off phase: own colours
  EXPECT_EQ(a->GetFont()->GetColor(), clRed);
  list->Tick();  // blink phase
  EXPECT_EQ(a->GetFont()->GetColor(), clYellow);
  // Only the first pane was given a blink colour; the second shows the default, clHighlight.
  EXPECT_EQ(b->GetFont()->GetColor(), clHighlight);
  EXPECT_EQ(still->GetFont()->GetColor(), clBlue);
  list->Tick();
  EXPECT_EQ(a->GetFont()->GetColor(), clRed);
  EXPECT_EQ(b->GetFont()->GetColor(), clGreen);

  // One pane's intervals are every pane's.
  a->SetBlinkIntervalOn(300);
  EXPECT_EQ(b->GetBlinkIntervalOn(), 300u);
  list->Tick();
  // The third tick ended in the off phase, so the fourth enters the on phase and the timer must
  // take the new on interval.
  EXPECT_EQ(list->GetTimer()->GetInterval(), 300u);
}

TEST(StatusPane, BlinkRestoresOnlyWhatItChanged) {
  ShownForm f;
  auto* p = Pane(f.Form, clRed);
  TFmBlinkingControlsList* list = FmBlinkList();
  while (list->GetState() != 0) list->Tick();
  // Turned on and off before the blink colour ever showed: the pane keeps its colour.
  p->SetBlinking(true);
  // The list was ticked to state 0 first, so the blink colour has not been applied to this pane
  // and there is nothing to restore.
  p->SetBlinking(false);
  EXPECT_EQ(p->GetFont()->GetColor(), clRed);
  // A colour set during the blink phase is the pane's own colour afterwards.
  p->SetBlinking(true);
  list->Tick();
  ASSERT_TRUE(p->GetBlinkShowing());
  p->GetFont()->SetColor(clGreen);
  // While the blink colour shows, a newly set colour is stored but not displayed. The next tick
  // brings it out.
  EXPECT_EQ(p->GetFont()->GetColor(), clHighlight);
  list->Tick();
  EXPECT_EQ(p->GetFont()->GetColor(), clGreen);
  list->Tick();
  // Blinking is switched off during the blink phase here, so the pane has to go back to its own
  // colour at once, without waiting for a tick.
  p->SetBlinking(false);
  EXPECT_EQ(p->GetFont()->GetColor(), clGreen);
}

TEST(StatusPane, ListLivesWithThePanes) {
  {
    ShownForm f;
    auto* p = Pane(f.Form, clRed);
    // This changes the shared interval away from its default, so that the second half can tell a
    // new list from a surviving one.
    p->SetBlinkIntervalOff(900);
    EXPECT_NE(FmBlinkList(), nullptr);
  }
  // Leaving the block destroyed the form and its last pane, and the shared list went with it. The
  // next pane gets a fresh list with both intervals at 500, not the 900 set before.
  EXPECT_EQ(FmBlinkList(), nullptr);
  ShownForm f;
  auto* p = Pane(f.Form, clRed);
  EXPECT_EQ(p->GetBlinkIntervalOn(), 500u);
  EXPECT_EQ(p->GetBlinkIntervalOff(), 500u);
}

TEST(StatusPane, InnerRectByFrameStyle) {
  ShownForm f;
  auto* p = Pane(f.Form, clRed);
  p->SetBounds(0, 0, 100, 20);
  struct Case { TFrameStyle style; const char* inner; };
  // The inset is 1 plus the thickness of the frame: 0 for none, 1 for the single-line styles and 2
  // for the double-line ones. For fsLowered in a 100 x 20 pane that gives 3, 3, 97, 17.
  const Case cases[] = {{fsStatus, "2,2,98,18"}, {fsFlat, "2,2,98,18"}, {fsNone, "1,1,99,19"},
                        {fsLowered, "3,3,97,17"}, {fsGroove, "3,3,97,17"}};
  for (const Case& c : cases) {
    p->SetFrameStyle(c.style);
    RECT r;
    p->GetInnerRect(r);
    EXPECT_EQ(R(r), c.inner) << c.style;
  }
}

TEST(FrameController, PushesOnlyToControlsThatAsk) {
  ShownForm f;
  auto* asks = new TFmComboBox(f.Form);
  asks->SetParent(f.Form);
  auto* refuses = new TFmComboBox(f.Form);
  refuses->SetParent(f.Form);
  // Following the controller is the default, so only this combo box has to be told otherwise. The
  // plain button checks that the controller copes with a control that has no such frame.
  refuses->SetUseFrameController(false);
  auto* other = new TButton(f.Form);
  other->SetParent(f.Form);
  auto* fc = new TFmFrameController(f.Form);
  fc->SetFrameStyle(fsGroove);
  fc->SetColor(clYellow);
  fc->SetFrameVisible(true);
  EXPECT_EQ(asks->GetFrameStyle(), fsGroove);
  EXPECT_EQ(asks->GetColor(), clYellow);
  EXPECT_TRUE(asks->GetFrameVisible());
  // A visible frame turns Ctl3D off, since the box would otherwise have two borders.
  EXPECT_FALSE(asks->GetCtl3D());
  EXPECT_EQ(refuses->GetFrameStyle(), fsFlat);
  EXPECT_FALSE(refuses->GetFrameVisible());
  // Turning flat on pushes the flat style and all sides with it.
  asks->SetFrameSides({sdTop});
  fc->SetFrameFlat(true);
  EXPECT_TRUE(asks->GetFrameFlat());
  fc->UpdateControls(0);
  // The flat setting wins over the fsGroove given earlier and arrives as fsStatus. The sides were
  // narrowed to the top one beforehand so that the return to all sides can be seen.
  EXPECT_EQ(asks->GetFrameStyle(), fsStatus);
  EXPECT_EQ(asks->GetFrameSides(), AllSides);
}

TEST(Toolbar, WrapsAndGrows) {
  ShownForm f;
  // The toolbar takes the form's client width, and the wrapping figures below all depend on this
  // 200.
  f.Form->SetClientWidth(200);
  auto* tb = new TFmToolbar(f.Form);
  tb->SetParent(f.Form);
  EXPECT_EQ(tb->GetAlign(), alTop);
  EXPECT_EQ(tb->GetWidth(), 200);
  std::vector<TControl*> buttons;
  for (int i = 0; i < 4; ++i) {
    auto* b = new TButton(f.Form);
    b->SetParent(tb);
    b->SetBounds(0, 0, 60, 21);
    buttons.push_back(b);
  }
  tb->PositionControls();
  // 4 + 3 x 60 = 184 fits in 200 - 4; the fourth wraps.
  EXPECT_EQ(buttons[0]->GetLeft(), 4);
  EXPECT_EQ(buttons[2]->GetLeft(), 124);
  // Each button is centred in its row: the margin of 4, plus half the row height (25 / 2 = 12),
  // less half the button height (21 / 2 = 10), gives 6.
  EXPECT_EQ(buttons[0]->GetTop(), 4 + 12 - 10);
  EXPECT_EQ(buttons[3]->GetLeft(), 4);
  // The second row lies one row height of 25 lower, at 31.
  EXPECT_EQ(buttons[3]->GetTop(), 25 + 4 + 12 - 10);
  // Two rows of 25, the margin of 4 and 2 for the border make 56.
  EXPECT_EQ(tb->GetHeight(), 2 * 25 + 4 + 2);
  // A spacer keeps its place in the order; a first control wider than the bar never wraps.
  tb->SetControlOrder({buttons[3], buttons[0]});
  // At 500 this button can never fit in 200, but moving it down would only leave an empty row. It
  // stays in the first row at top 6, and the button after it wraps to 31.
  buttons[3]->SetWidth(500);
  tb->PositionControls();
  EXPECT_EQ(buttons[3]->GetLeft(), 4);
  EXPECT_EQ(buttons[3]->GetTop(), 6);
  EXPECT_EQ(buttons[0]->GetTop(), 31);
}

TEST(Toolbar, StyleFollowsAlignmentAndSpacersTurn) {
  ShownForm f;
  auto* tb = new TFmToolbar(f.Form);
  tb->SetParent(f.Form);
  EXPECT_EQ(tb->GetBorderOuter(), fsGroove);
  // The divider is a groove on one side only, and that side is named after the edge the bar is
  // aligned to.
  EXPECT_EQ(tb->GetBorderSides(), TSides{sdTop});
  tb->SetToolbarAlign(alLeft);
  EXPECT_EQ(tb->GetBorderSides(), TSides{sdLeft});
  EXPECT_EQ(tb->GetWidth(), 32);
  // A plain alignment change restyles it as well, whichever way the form sets it.
  tb->SetAlign(alRight);
  EXPECT_EQ(tb->GetBorderSides(), TSides{sdRight});
  EXPECT_EQ(tb->GetWidth(), 32);
  tb->SetAlign(alBottom);
  EXPECT_EQ(tb->GetBorderSides(), TSides{sdBottom});
  tb->SetToolbarAlign(alLeft);
  tb->SetShowDivider(false);
  // Hiding the divider works by setting the outer border to none.
  EXPECT_EQ(tb->GetBorderOuter(), fsNone);
  auto* sp = new TFmSpacer(f.Form);
  sp->SetParent(tb);
  EXPECT_EQ(sp->GetWidth(), 8);
  EXPECT_EQ(sp->GetHeight(), 25);
  // Orientation is separate from alignment: the bar is already aligned left, yet the spacer keeps
  // its 8 x 25 shape until the orientation changes, and then its two sizes swap.
  tb->SetOrientation(orVertical);
  EXPECT_EQ(sp->GetWidth(), 25);
  EXPECT_EQ(sp->GetHeight(), 8);
}

TEST(Panel, AlignedToTheFarSideASizeChangeKeepsTheFarEdge) {
  struct Case { TAlign Align; int Left, Top; };
  // A bottom panel at top 100 with height 20 has its lower edge at 120, so growing to 30 moves the
  // top to 90. A right panel has its right edge at 10 + 50 = 60, so width 60 moves the left to 0.
  // A top panel grows without moving.
  const Case cases[] = {{alBottom, 10, 90}, {alRight, 0, 100}, {alTop, 10, 100}};
  for (const Case& c : cases) {
    // Without a parent no alignment pass can move the panel, so any change of position comes from
    // the size change alone.
    TFmPanel p(nullptr);
    p.SetAlign(c.Align);
    p.SetBounds(10, 100, 50, 20);
    if (c.Align == alRight) p.SetWidth(60);
    else p.SetHeight(30);
    EXPECT_EQ(p.GetLeft(), c.Left) << c.Align;
    EXPECT_EQ(p.GetTop(), c.Top) << c.Align;
  }
}

TEST(Panel, AResizeRepaintsAllOrOnlyTheBorderStrips) {
  for (bool full : {true, false}) {
    ShownForm f;
    auto* p = new TFmPanel(f.Form);
    p->SetParent(f.Form);
    p->SetBorderOuter(fsRaised);
    p->SetFullRepaint(full);
    p->SetBounds(10, 10, 100, 60);
    PumpFor(30);
    // Clears whatever is still waiting to be painted, so the update region read below comes only
    // from the resize.
    ValidateRect(p->GetHandle(), nullptr);
    p->SetBounds(10, 10, 140, 70);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // The region is read before any messages are pumped, as painting would empty it. GetUpdateRgn
    // fills an existing region, which is why an empty one is created first.
    GetUpdateRgn(p->GetHandle(), rgn, FALSE);
    // Where the right border stood, where it stands, and the middle.
    EXPECT_TRUE(PtInRegion(rgn, 99, 30)) << full;
    EXPECT_TRUE(PtInRegion(rgn, 139, 30)) << full;
    EXPECT_TRUE(PtInRegion(rgn, 50, 59)) << full;
    // The middle point lies inside both borders, so it is repainted only with full repaint on.
    EXPECT_EQ(PtInRegion(rgn, 50, 30) != 0, full);
    DeleteObject(rgn);
  }
}

TEST(StatusBar, SimpleStatusAndGrip) {
  ShownForm f;
  auto* sb = new TFmStatusBar(f.Form);
  sb->SetParent(f.Form);
  EXPECT_EQ(sb->GetAlign(), alBottom);
  EXPECT_EQ(sb->GetHeight(), 19);
  auto* pane = new TFmStatusPane(f.Form);
  pane->SetParent(sb);
  auto* hidden = new TFmStatusPane(f.Form);
  hidden->SetParent(sb);
  hidden->SetVisible(false);
  sb->SetSimpleStatus(true);
  EXPECT_FALSE(pane->GetVisible());
  sb->SetSimpleStatus(false);
  EXPECT_TRUE(pane->GetVisible());
  // Leaving simple status shows every pane, including one that was hidden before it was turned on;
  // the earlier visibility is not remembered.
  EXPECT_TRUE(hidden->GetVisible());
  // Changing a border switches the automatic style off.
  EXPECT_TRUE(sb->GetAutoStyle());
  sb->SetBorderOuter(fsLowered);
  EXPECT_FALSE(sb->GetAutoStyle());

  // A press on the grip, even under a pane that reaches it, sizes the form from its corner.
  PumpFor(30);
  RECT g = sb->GetGripRect();
  ASSERT_FALSE(IsRectEmpty(&g));
  // The pane is stretched over the whole bar so that it covers the grip as well.
  pane->SetBounds(0, 0, sb->GetWidth(), sb->GetHeight());
  SendMessageA(sb->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(g.left + 6, g.top + 6));
  ASSERT_EQ(f.Form->SysCommands.size(), 1u);
  // The low bits added to SC_SIZE name the part being dragged, and 8 is the bottom right corner.
  EXPECT_EQ(f.Form->SysCommands[0], WPARAM(SC_SIZE + 8));
  // ShowWindow maximizes without a WM_SYSCOMMAND, which the recording form would have swallowed. A
  // maximized form cannot be sized, so the grip rectangle becomes empty.
  ShowWindow(f.Form->GetHandle(), SW_MAXIMIZE);
  PumpUntil([&] { return IsZoomed(f.Form->GetHandle()) != 0; });
  g = sb->GetGripRect();
  EXPECT_TRUE(IsRectEmpty(&g));
}

namespace {

struct ComboFixture {
  ShownForm F;
  TFmComboBox* Box;
  explicit ComboFixture(TComboBoxStyle style, std::vector<std::string> items) {
    Box = new TFmComboBox(F.Form);
    Box->SetParent(F.Form);
    Box->SetStyle(style);
    for (auto& s : items) Box->GetItems()->Add(s);
    Box->SetBeepOnInvalidKey(false);
    Box->SetFocus();
    PumpFor(20);
  }
  // Characters must go to the inner edit window where the style has one; a csDropDownList box has
  // none and takes them itself. The handle is looked up on every call because a style change makes
  // new windows.
  HWND Target() { return Box->GetEditHandle() ? Box->GetEditHandle() : Box->GetHandle(); }
  void Type(const std::string& keys) {
    // The cast keeps characters above 127 from being sign-extended into a huge WPARAM.
    for (char c : keys) SendMessageA(Target(), WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
    PumpFor(10);
  }
  // Start and length as text, so "2+3" means three characters selected from position 2.
  std::string Sel() { return std::to_string(Box->GetSelStart()) + "+" + std::to_string(Box->GetSelLength()); }
  // Moves the focus to another control of the form (made on first use).
  void FocusAway() {
    if (!Other) {
      Other = new TEdit(F.Form);
      Other->SetParent(F.Form);
      Other->SetTop(60);
    }
    Other->SetFocus();
    PumpFor(20);
  }
  TEdit* Other = nullptr;
};

}  // namespace

TEST(ComboBox, CompletesTypedText) {
  ComboFixture c(csDropDown, {"apple", "apricot", "banana"});
  ASSERT_NE(c.Box->GetEditHandle(), nullptr);
  int matches = 0;
  c.Box->OnMatch = [&](TObject*) { ++matches; };
  c.Type("ap");
  EXPECT_EQ(c.Box->GetText(), "apple");
  // The completed rest "ple" is selected, so the next key replaces it and the search goes on from
  // what was really typed.
  EXPECT_EQ(c.Sel(), "2+3");
  c.Type("r");
  EXPECT_EQ(c.Box->GetText(), "apricot");
  EXPECT_EQ(c.Sel(), "3+4");
  // One match for each of the letters a, p and r.
  EXPECT_EQ(matches, 3);
  // Backspace at the end of what was typed takes one typed letter back.
  c.Type("\b");
  // Removing the r leaves "ap", which is completed to the first matching item again.
  EXPECT_EQ(c.Box->GetText(), "apple");
  EXPECT_EQ(c.Box->GetSearchText(), "ap");
  // Text that matches nothing is typed as it is with AllowEdit.
  c.Type("x");
  EXPECT_EQ(c.Box->GetText(), "apx");
}

TEST(ComboBox, ATypedKeyReplacesTheSelectedPartOfTheTypedText) {
  using testsupport::PressKey;
  struct {
    const char* what;
    std::function<void()> select;
    const char* selection;
    const char* result;
  } cases[] = {
      {"all of it", [] { PressKey(VK_HOME, {VK_SHIFT}); }, "0+4", "a"},
      {"a middle part", [] { PressKey(VK_LEFT); PressKey(VK_LEFT, {VK_SHIFT}); PressKey(VK_LEFT, {VK_SHIFT}); },
       "1+2", "*ap"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    ComboFixture c(csDropDown, {"*.bmp;*.gif", "*.png"});
    SetForegroundWindow(c.F.Form->GetHandle());
    c.Box->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == c.Box->GetEditHandle(); }, 2000));
    // These keys spell "*.jp". The first two still complete to an item, but nothing starts with
    // "*.j", so the text ends up exactly as typed, with no completed part selected.
    for (WORD vk : {WORD(VK_MULTIPLY), WORD(VK_OEM_PERIOD), WORD('J'), WORD('P')}) PressKey(vk);
    ASSERT_TRUE(PumpUntil([&] { return c.Box->GetText() == "*.jp"; }, 2000)) << c.Box->GetText();
    k.select();
    ASSERT_TRUE(PumpUntil([&] { return c.Sel() == k.selection; }, 2000)) << c.Sel();
    // The key must replace the selection inside the typed text, not be appended to it. With all
    // four characters selected only "a" remains; with ".j" selected, "*.jp" becomes "*ap".
    PressKey('A');
    // The result of this wait is not checked, because the comparison below reports a failure with
    // the actual text.
    PumpUntil([&] { return c.Box->GetText() != "*.jp"; }, 2000);
    PumpFor(30);
    EXPECT_EQ(c.Box->GetText(), k.result);
    EXPECT_EQ(c.Box->GetSearchText(), k.result);
  }
}

TEST(ComboBox, EditingGoesOnAfterTheFocusCameBack) {
  ComboFixture c(csDropDown, {"*.bmp;*.gif", "*.png"});
  c.Type("*.jp");
  ASSERT_EQ(c.Box->GetText(), "*.jp");
  auto awayAndBack = [&] {
    c.FocusAway();
    c.Box->SetFocus();
    PumpFor(10);
    // The caret is put at the end explicitly, so the next key edits there whatever selection the
    // returning focus made.
    c.Box->SetSelStart(int(c.Box->GetText().size()));
  };
  // Backspace takes the last letter back, as before the focus left.
  awayAndBack();
  c.Type("\b");
  EXPECT_EQ(c.Box->GetText(), "*.j");
  // A letter that matches no item is added to what was typed.
  awayAndBack();
  // By now the text is "*.j", so the added letter gives "*.jx". If the typed text had been
  // forgotten with the focus, the x would stand alone or go missing.
  c.Type("x");
  EXPECT_EQ(c.Box->GetText(), "*.jx");
}

TEST(ComboBox, LosingTheFocusLeavesNoTextShownSelected) {
  ComboFixture c(csDropDown, {"*.bmp;*.gif", "*.png"});
  c.Box->SetText("*.png");
  c.Box->SetSelStart(0);
  c.Box->SetSelLength(5);
  ASSERT_EQ(c.Sel(), "0+5");
  c.FocusAway();
  DWORD from = 0, to = 0;
  // The edit window itself is asked, since the point is what is shown on screen rather than what
  // the control reports. Equal ends mean a bare caret.
  SendMessageA(c.Box->GetEditHandle(), EM_GETSEL, WPARAM(&from), LPARAM(&to));
  EXPECT_EQ(from, to) << "the filter text stays selected in a box without the focus";
}

TEST(ComboBox, RefusesUnknownTextWithoutAllowEdit) {
  ComboFixture c(csDropDown, {"apple", "apricot"});
  c.Box->SetAllowEdit(false);
  c.Type("a");
  EXPECT_EQ(c.Box->GetText(), "apple");
  c.Type("z");
  // "az" would match no item, so the key is dropped and both the shown text and the search text
  // stay as they were.
  EXPECT_EQ(c.Box->GetText(), "apple");
  EXPECT_EQ(c.Box->GetSearchText(), "a");
  // Pasting could bring in unlisted text past the key check, so both the control character and the
  // message itself have to leave the box unchanged.
  SendMessageA(c.Target(), WM_CHAR, 22, 1);  // Ctrl+V
  SendMessageA(c.Target(), WM_PASTE, 0, 0);
  EXPECT_EQ(c.Box->GetText(), "apple");
}

TEST(ComboBox, ListStyleSearchesLettersTypedTogether) {
  ComboFixture c(csDropDownList, {"bad", "bee", "egg"});
  c.Type("b");
  EXPECT_EQ(c.Box->GetItemIndex(), 0);
  c.Type("e");
  // The second letter extends the search to "be", which skips "bad" and lands on "bee".
  EXPECT_EQ(c.Box->GetItemIndex(), 1);
  EXPECT_EQ(c.Box->GetSearchText(), "be");
  // After a pause of a second and a half the next letter starts a search of its own.
  ASSERT_TRUE(PumpUntil([&] { return c.Box->GetSearchText().empty(); }, 4000));
  c.Type("e");
  // Had the pause not emptied the search text, this letter would have made "bee" and stayed on
  // index 1. As a new search it finds "egg".
  EXPECT_EQ(c.Box->GetItemIndex(), 2);
}

TEST(ComboBox, KeysReachTheControlAndSelectionSeesNewText) {
  ComboFixture c(csDropDown, {"*.bmp; *.gif", "*.jpg"});
  WORD lastKey = 0;
  c.Box->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { lastKey = key; };
  SendMessageA(c.Target(), WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(lastKey, VK_RETURN);
  std::string seen;
  c.Box->OnChange = [&](TObject*) { seen = c.Box->GetText(); };
  // CB_SETCURSEL sends no notification of its own, so the one a user's choice would cause is sent
  // to the parent by hand, with the control id in the low word and the code in the high word.
  SendMessageA(c.Box->GetHandle(), CB_SETCURSEL, 1, 0);
  SendMessageA(c.F.Form->GetHandle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c.Box->GetHandle()), CBN_SELCHANGE),
               LPARAM(c.Box->GetHandle()));
  // At CBN_SELCHANGE the system's edit part may still hold the old text, yet OnChange has to see
  // the newly chosen item.
  EXPECT_EQ(seen, "*.jpg");
}

TEST(ComboBox, DropDownWidthAndFrameSurviveRecreation) {
  ComboFixture c(csDropDown, {"one"});
  c.Box->SetDropDownWidth(333);
  c.Box->SetStyle(csDropDownList);  // makes the window again
  // The new window starts with the system's default width, so the control must apply its stored
  // value again.
  EXPECT_EQ(SendMessageA(c.Box->GetHandle(), CB_GETDROPPEDWIDTH, 0, 0), 333);
  c.Box->SetFrameVisible(true);
  EXPECT_FALSE(c.Box->GetCtl3D());
  c.Box->SetFrameVisible(false);
  EXPECT_TRUE(c.Box->GetCtl3D());
}

TEST(ComboBox, WheelMovesTheClosedList) {
  ComboFixture c(csDropDownList, {"a", "b", "c"});
  c.Box->SetItemIndex(1);
  // The wheel distance sits in the high word. A positive value moves towards the first item, from
  // 1 to 0, and a second notch stays at 0 instead of wrapping to the end.
  SendMessageA(c.Box->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(c.Box->GetItemIndex(), 0);
  SendMessageA(c.Box->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(c.Box->GetItemIndex(), 0);
  SendMessageA(c.Box->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_EQ(c.Box->GetItemIndex(), 1);
}
