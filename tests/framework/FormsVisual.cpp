// gui-test
// Forms on the display: modal runs, the order of form events, default and cancel buttons, key
// preview, menu and pop-up shortcuts, MDI frames with their children, Screen.Cursor and hints.
#include <windows.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "framework/Controls.h"
#include "framework/ExtCtrls.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

// A modal run that a broken form could never end is ended after a while by this timer.
struct ModalGuard {
  TTimer Timer{nullptr};
  explicit ModalGuard(TCustomForm* Form) {
    Timer.SetInterval(4000);
    // mrAbort differs from the results the tests expect, so a run that hangs ends as a failed
    // comparison after four seconds.
    Timer.OnTimer = [Form](TObject*) { Form->SetModalResult(mrAbort); };
  }
};

// The form shared by most tests below: an edit that has the focus, a default OK button and a
// Cancel button. The controls belong to Form, so deleting it frees them too.
struct Dialog {
  TForm* Form;
  TEdit* Edit;
  TButton* Ok;
  TButton* Cancel;
  Dialog() : Form(new TForm(nullptr)) {
    Form->SetBounds(60, 60, 260, 140);
    Edit = new TEdit(Form);
    Edit->SetParent(Form);
    Edit->SetBounds(10, 10, 120, 22);
    Edit->SetTabStop(true);
    Ok = new TButton(Form);
    Ok->SetParent(Form);
    Ok->SetBounds(10, 60, 75, 25);
    Ok->SetCaption("OK");
    Ok->SetModalResult(mrOk);
    Ok->SetDefault(true);
    Cancel = new TButton(Form);
    Cancel->SetParent(Form);
    Cancel->SetBounds(100, 60, 75, 25);
    Cancel->SetCaption("Cancel");
    Cancel->SetModalResult(mrCancel);
    Cancel->SetCancel(true);
    Form->SetActiveControl(Edit);
    // Called by hand because the form is made with plain new; it comes last, when the controls are
    // in place.
    Form->AfterConstruction();
  }
  ~Dialog() { delete Form; }
};

}  // namespace

TEST(FormsVisual, ModalRunEndsByButtonAndEventsComeInOrder) {
  std::vector<std::string> log;
  auto* form = new TForm(nullptr);
  // The handlers are set before AfterConstruction, so that the creation event is not missed.
  form->OnCreate = [&](TObject*) { log.push_back("create"); };
  form->OnShow = [&](TObject*) { log.push_back("show"); };
  form->OnClose = [&](TObject*, TCloseAction&) { log.push_back("close"); };
  form->OnDestroy = [&](TObject*) { log.push_back("destroy"); };
  auto* ok = new TButton(form);
  ok->SetParent(form);
  ok->SetBounds(10, 10, 75, 25);
  ok->SetModalResult(mrOk);
  form->AfterConstruction();
  ModalGuard guard(form);
  // Posted, not sent: the click waits in the queue until ShowModal fetches it. A sent click would
  // be handled before the modal run had begun.
  PostMessageA(ok->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(mrOk, form->ShowModal());
  EXPECT_FALSE(form->GetShowing());
  // Closing a modal form hides it but leaves the object alive, so "destroy" is logged here and not
  // at the close.
  delete form;
  EXPECT_EQ((std::vector<std::string>{"create", "show", "close", "destroy"}), log);
}

TEST(FormsVisual, CloseQueryRefusalKeepsModalRunGoing) {
  Dialog d;
  int asked = 0;
  // The first question makes asked 1 and is refused; the second makes it 2 and is accepted. So
  // Cancel is turned down, the run goes on, and the OK click queued behind it gives the result.
  d.Form->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = ++asked > 1; };
  // Declared after the dialog and therefore destroyed before it, so the timer never outlives the
  // form it points to.
  ModalGuard guard(d.Form);
  PostMessageA(d.Cancel->GetHandle(), BM_CLICK, 0, 0);
  PostMessageA(d.Ok->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(mrOk, d.Form->ShowModal());
  EXPECT_EQ(2, asked);
}

TEST(FormsVisual, EnterAndEscapeReachDefaultAndCancelButtons) {
  struct Case { WORD Key; TModalResult Expected; };
  for (Case c : {Case{VK_RETURN, mrOk}, Case{VK_ESCAPE, mrCancel}}) {
    // A new dialog for each key, because the modal run before it ended with a result already set.
    Dialog d;
    ModalGuard guard(d.Form);
    // The key goes to the focused edit, which does not want it; the form's buttons do.
    PostMessageA(d.Edit->GetHandle(), WM_KEYDOWN, c.Key, 1);
    EXPECT_EQ(c.Expected, d.Form->ShowModal()) << "key " << c.Key;
  }
}

TEST(FormsVisual, KeyPreviewLetsTheFormTakeKeysFirst) {
  Dialog d;
  std::vector<std::string> log;
  d.Form->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) {
    log.push_back("form");
    // Key is a reference, and setting it to 0 marks the key as used up, so the edit does not get
    // it.
    if (Key == 'A') Key = 0;
  };
  d.Edit->OnKeyDown = [&](TObject*, WORD&, TShiftState) { log.push_back("edit"); };
  SendMessageA(d.Edit->GetHandle(), WM_KEYDOWN, 'A', 1);
  EXPECT_EQ((std::vector<std::string>{"edit"}), log);  // no preview: the edit alone
  log.clear();
  d.Form->SetKeyPreview(true);
  SendMessageA(d.Edit->GetHandle(), WM_KEYDOWN, 'A', 1);
  SendMessageA(d.Edit->GetHandle(), WM_KEYDOWN, 'B', 1);
  // 'A' stops at the form; 'B' passes the form and then reaches the edit.
  EXPECT_EQ((std::vector<std::string>{"form", "form", "edit"}), log);
}

TEST(FormsVisual, ShortcutsRunPopupThenFormMenuItems) {
  Dialog d;
  std::vector<std::string> log;
  auto* popup = new TPopupMenu(d.Form);
  auto* copy = new TMenuItem(popup);
  copy->SetCaption("&Copy");
  // The same shortcut as the main menu's Copy below, so the log shows which of the two menus was
  // asked first.
  copy->SetShortCut(ShortCut('C', TShiftState{ssCtrl}));
  copy->OnClick = [&](TObject*) { log.push_back("popup copy"); };
  popup->GetItems()->Add(copy);
  d.Edit->SetPopupMenu(popup);
  auto* menu = new TMainMenu(d.Form);
  auto* file = new TMenuItem(menu);
  file->SetCaption("&File");
  menu->GetItems()->Add(file);
  auto* open = new TMenuItem(menu);
  open->SetCaption("&Open");
  open->SetShortCut(TextToShortCut("Ctrl+O"));
  open->OnClick = [&](TObject*) { log.push_back("open"); };
  file->Add(open);
  auto* fileCopy = new TMenuItem(menu);
  fileCopy->SetCaption("Copy");
  fileCopy->SetShortCut(ShortCut('C', TShiftState{ssCtrl}));
  fileCopy->OnClick = [&](TObject*) { log.push_back("menu copy"); };
  file->Add(fileCopy);
  d.Form->SetMenu(menu);

  EXPECT_TRUE(IsShortCutKey(d.Edit, 'C', TShiftState{ssCtrl}));  // the pop-up comes first
  EXPECT_TRUE(IsShortCutKey(d.Edit, 'O', TShiftState{ssCtrl}));
  EXPECT_TRUE(IsShortCutKey(d.Ok, 'C', TShiftState{ssCtrl}));    // no pop-up on the button
  EXPECT_FALSE(IsShortCutKey(d.Edit, 'O', TShiftState{}));
  open->SetEnabled(false);
  EXPECT_FALSE(IsShortCutKey(d.Edit, 'O', TShiftState{ssCtrl}));
  // Three entries for five calls: the O without Ctrl and the disabled item return false and run no
  // handler.
  EXPECT_EQ((std::vector<std::string>{"popup copy", "open", "menu copy"}), log);
  EXPECT_EQ("Ctrl+O", ShortCutToText(open->GetShortCut()));
}

TEST(FormsVisual, MdiFrameListsActivatesAndFreesChildren) {
  auto* frame = new TForm(nullptr);
  TCustomForm* oldMain = GetMainForm();
  // The frame has to be the main form while its children are shown, since they look for their
  // frame there. The old main form is put back near the end.
  SetMainForm(frame);
  frame->SetFormStyle(fsMDIForm);
  auto* menu = new TMainMenu(frame);
  auto* file = new TMenuItem(menu);
  file->SetCaption("&File");
  file->SetGroupIndex(0);
  menu->GetItems()->Add(file);
  auto* window = new TMenuItem(menu);
  window->SetCaption("&Window");
  // The group indexes set the merge order: File 0, the child's Image 1, Window 9.
  window->SetGroupIndex(9);
  menu->GetItems()->Add(window);
  frame->SetMenu(menu);
  frame->SetWindowMenu(window);
  frame->SetBounds(20, 20, 600, 400);
  frame->AfterConstruction();
  frame->Show();

  std::vector<TForm*> children;
  for (int i = 0; i < 2; ++i) {
    auto* child = new TForm(frame);
    child->SetFormStyle(fsMDIChild);
    child->SetCaption("Doc" + std::to_string(i));
    child->SetBounds(10 + 30 * i, 10 + 30 * i, 200, 150);
    auto* childMenu = new TMainMenu(child);
    childMenu->SetAutoMerge(true);
    auto* image = new TMenuItem(childMenu);
    image->SetCaption("&Image");
    image->SetGroupIndex(1);
    childMenu->GetItems()->Add(image);
    child->SetMenu(childMenu);
    // Makes Close free the child, which the test needs for the child count to fall.
    child->OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
    child->AfterConstruction();
    child->Show();
    children.push_back(child);
  }
  PumpFor(50);
  EXPECT_EQ(2, frame->GetMDIChildCount());
  EXPECT_EQ(children[1], frame->GetActiveMDIChild());
  // The active child's menu joins the frame's between File and Window.
  auto shown = menu->ShownItems();
  // Three, not four: both children have an Image menu, but just the active one's is merged.
  ASSERT_EQ(3u, shown.size());
  EXPECT_EQ("&Image", shown[1]->GetCaption());
  EXPECT_EQ(3, GetMenuItemCount(GetMenu(frame->GetHandle())));

  children[0]->Show();
  PumpFor(30);
  EXPECT_EQ(children[0], frame->GetActiveMDIChild());
  children[0]->Close();
  // The child is freed from the message loop some time after Close, so the count is polled. From
  // here on children[0] must not be used.
  EXPECT_TRUE(PumpUntil([&] { return frame->GetMDIChildCount() == 1; }));
  EXPECT_EQ(children[1], frame->GetMDIChildren(0));
  EXPECT_THROW(frame->GetMDIChildren(1), EListError);

  // A child form needs a frame.
  SetMainForm(oldMain);
  // With the old main form back in place there is no frame for this child to go into, and showing
  // it must raise.
  auto* orphan = new TForm(nullptr);
  orphan->SetFormStyle(fsMDIChild);
  EXPECT_THROW(orphan->Show(), EInvalidOperation);
  delete orphan;
  // Also frees the child still open, which the frame owns.
  delete frame;
}

TEST(FormsVisual, ScreenCursorOverridesEveryControlCursor) {
  Dialog d;
  d.Form->Show();
  PumpFor(50);
  d.Edit->SetCursor(crCross);
  HWND edit = d.Edit->GetHandle();
  RECT r;
  GetWindowRect(edit, &r);
  // Puts the real pointer over the edit, so that the cursor Windows reports belongs to this
  // control.
  SetCursorPos(r.left + 5, r.top + 5);
  auto cursorFromMessage = [&] {
    // Sends by hand what Windows sends on a mouse move, with the hit-test code in the low word, so
    // the result does not depend on real mouse input.
    SendMessageA(edit, WM_SETCURSOR, WPARAM(edit), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return ::GetCursor();
  };
  EXPECT_EQ(Screen->GetCursors(crCross), cursorFromMessage());
  Screen->SetCursor(crHourGlass);
  // Checked before another WM_SETCURSOR is sent: setting the screen cursor must take effect at
  // once, without waiting for the mouse to move.
  EXPECT_EQ(Screen->GetCursors(crHourGlass), ::GetCursor());
  EXPECT_EQ(Screen->GetCursors(crHourGlass), cursorFromMessage());
  Screen->SetCursor(crDefault);
  EXPECT_EQ(Screen->GetCursors(crCross), cursorFromMessage());
}

TEST(FormsVisual, ApplicationHintFollowsTheMouse) {
  Dialog d;
  d.Form->Show();
  PumpFor(50);
  d.Form->SetHint("form hint");
  d.Ok->SetHint("press to accept");
  int fired = 0;
  ApplicationOnHint() = [&](TObject*) { ++fired; };
  SendMessageA(d.Ok->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_EQ("press to accept", GetApplicationHint());
  // The edit has no hint of its own: its form's counts.
  SendMessageA(d.Edit->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_EQ("form hint", GetApplicationHint());
  SendMessageA(d.Edit->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(4, 3));
  // Once for the button's hint and once for the form's; the second move over the edit leaves the
  // hint as it was.
  EXPECT_EQ(2, fired);  // only changes are told
  // The handler refers to the local fired, so it has to be removed before the test returns.
  ApplicationOnHint() = nullptr;
  SetApplicationHint("");
}

namespace {

// A control with a palette of its own that notes how the form asked it to realise it.
class TPaletteProbe : public TCustomControl {
public:
  TPaletteProbe(TComponent* AOwner, char AName, std::string* ALog) : TCustomControl(AOwner), Name(AName), Log(ALog) {
    // LOGPALETTE declares room for one entry, so this struct repeats its layout with two and is
    // passed in its place.
    struct {
      WORD Version, Count;
      PALETTEENTRY Entries[2];
    } lp{0x300, 2, {{10, 20, 30, 0}, {200, 100, 50, 0}}};
    Palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  }
  ~TPaletteProbe() override { DeleteObject(Palette); }
  HPALETTE GetPalette() override { return Palette; }
  // Adds one letter a call to the shared log: upper case for the foreground, lower case for the
  // background. "B" thus means that b was realised in the foreground.
  bool PaletteChanged(bool Foreground) override {
    *Log += Foreground ? char(std::toupper(Name)) : Name;
    return TCustomControl::PaletteChanged(Foreground);
  }
  HPALETTE Palette;
  char Name;
  std::string* Log;
};

}  // namespace

// The form realises the active control's palette in the foreground and every palette in the
// background when another window changed the system palette; its own changes it ignores.
TEST(FormsVisual, PaletteMessagesRealiseTheActiveControlsPalette) {
  std::string log;
  auto* form = new TForm(nullptr);
  form->SetBounds(40, 40, 200, 120);
  auto* a = new TPaletteProbe(form, 'a', &log);
  auto* b = new TPaletteProbe(form, 'b', &log);
  for (TPaletteProbe* p : {a, b}) {
    p->SetParent(form);
    p->SetBounds(p == a ? 0 : 60, 0, 50, 50);
  }
  form->AfterConstruction();
  form->Show();
  form->SetActiveControl(b);
  // A window that is not part of the form, to stand as the source of a change made elsewhere.
  HWND other = AllocateHWnd(nullptr);
  struct Case {
    UINT Msg;
    HWND From;
    const char* Log;
    LRESULT Result;
  } cases[] = {
      {WM_QUERYNEWPALETTE, nullptr, "B", TRUE},
      {WM_PALETTECHANGED, other, "ba", 0},
      {WM_PALETTECHANGED, b->GetHandle(), "", 0},  // our own doing
  };
  for (const Case& c : cases) {
    // Showing and activating the form may have realised palettes already, so each case starts from
    // an empty log.
    log.clear();
    // The window that caused the change travels in wParam. From other, both controls are realised
    // in the background, b first; from b's own window nothing may happen, or the form would keep
    // answering itself.
    EXPECT_EQ(SendMessageA(form->GetHandle(), c.Msg, WPARAM(c.From), 0), c.Result);
    EXPECT_EQ(log, c.Log) << c.Msg;
  }
  DeallocateHWnd(other);
  delete form;
}

// An item whose enabled state its menu's opening handler sets: a shortcut acts on the state the
// handler gives it now, not on the one the menu showed when it last opened.
TEST(FormsVisual, AShortcutSeesTheStatesItsMenuWouldShowOnOpening) {
  struct Case {
    bool enabledBefore;
    bool enabledOnOpening;
    bool runs;
  };
  // The state before is reversed by the opening handler in the first two cases, and what the
  // handler set must decide both times.
  for (const Case c : {Case{false, true, true}, Case{true, false, false}, Case{true, true, true}}) {
    Dialog d;
    auto* menu = new TMainMenu(d.Form);
    auto* edit = new TMenuItem(menu);
    edit->SetCaption("&Edit");
    menu->GetItems()->Add(edit);
    auto* sub = new TMenuItem(menu);
    sub->SetCaption("&Paste");
    edit->Add(sub);
    auto* undo = new TMenuItem(menu);
    undo->SetCaption("Undo");
    undo->SetShortCut(TextToShortCut("Ctrl+Z"));
    undo->SetEnabled(c.enabledBefore);
    // Undo sits two levels down, under Edit and then Paste, so the shortcut has to run the opening
    // handlers of both menus, the outer one first.
    sub->Add(undo);
    std::vector<std::string> log;
    edit->OnClick = [&](TObject*) { log.push_back("edit opens"); };
    sub->OnClick = [&](TObject*) {
      log.push_back("paste opens");
      undo->SetEnabled(c.enabledOnOpening);
    };
    undo->OnClick = [&](TObject*) { log.push_back("undo"); };
    d.Form->SetMenu(menu);
    EXPECT_EQ(IsShortCutKey(d.Edit, 'Z', TShiftState{ssCtrl}), c.runs) << c.enabledBefore << c.enabledOnOpening;
    // The menus are opened even when the item turns out disabled, because its state is not known
    // until their handlers have run.
    std::vector<std::string> expected{"edit opens", "paste opens"};
    if (c.runs) expected.push_back("undo");
    EXPECT_EQ(log, expected) << c.enabledBefore << c.enabledOnOpening;
  }
}

// A modal form without an active control opens with the keyboard on its first tab stop; one with
// an active control opens on that.
TEST(FormsVisual, AModalFormOpensWithTheFocusOnItsFirstInput) {
  for (bool active : {false, true}) {
    Dialog d;
    auto* group = new TGroupBox(d.Form);
    group->SetParent(d.Form);
    group->SetBounds(140, 0, 110, 50);
    // Puts the group ahead of the dialog's own edit in the tab order. The group takes no input
    // itself, so the first stop is the edit inside it.
    group->SetTabOrder(0);
    auto* inner = new TEdit(d.Form);
    inner->SetParent(group);
    inner->SetBounds(8, 16, 90, 22);
    // Passing null removes the active control that Dialog had set; without that, the first case
    // would open on its edit.
    d.Form->SetActiveControl(active ? d.Ok : nullptr);
    HWND focused = nullptr;
    ModalGuard guard(d.Form);
    // Idle time comes when the queue is empty, so the form is shown and the focus has settled by
    // then.
    Application->OnIdle = [&](TObject*, bool& Done) {
      Done = false;
      // Skips idle calls outside the modal run and those after the result is set, so focused is
      // taken just once.
      if (!d.Form->IsModal() || d.Form->GetModalResult() != mrNone) return;
      focused = GetFocus();
      d.Form->SetModalResult(mrCancel);
    };
    d.Form->ShowModal();
    // The handler refers to locals of this loop pass and must not stay behind in the global
    // application object.
    Application->OnIdle = nullptr;
    EXPECT_EQ(focused, active ? d.Ok->GetHandle() : inner->GetHandle()) << active;
  }
}
