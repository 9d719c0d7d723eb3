// gui-test
// The dialogs: their controls inside their client areas; the quality and association forms keep
// one value each in the registry, read when the form is made and written back when it goes; where
// the keyboard is when each opens; the rotate dialog's check of a free angle; the resize dialog's
// ratio field.
#include <functional>

#include "ViewerTest.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "viewer/Assoc.h"
#include "viewer/Pref.h"
#include "viewer/QualityU.h"
#include "viewer/Rotate.h"
#include "viewer/resize.h"

namespace {

struct StoredValue {
  HKEY Root;
  std::string Key, Name;
  std::string Read() const {
    TRegistry reg;
    reg.SetRootKey(Root);
    if (!reg.OpenKey(Key, false) || !reg.ValueExists(Name)) return "<missing>";
    return reg.GetDataType(Name) == rdString ? reg.ReadString(Name) : "<not a string>";
  }
  void Write(const std::string& Value) const {
    TRegistry reg;
    reg.SetRootKey(Root);
    ASSERT_TRUE(reg.OpenKey(Key, true));
    reg.WriteString(Name, Value);
  }
  void Remove() const {
    TRegistry reg;
    reg.SetRootKey(Root);
    if (reg.OpenKey(Key, false)) reg.DeleteValue(Name);
  }
};

}  // namespace

TEST(Dialogs, QualityIsReadAtCreationWrittenAtTheEndAndKeptInItsRange) {
  const StoredValue quality{HKEY_LOCAL_MACHINE, QualityKeyPath, "JPGQuality"};
  // The program's own form started on an empty key: the form's value.
  ASSERT_NE(QualityFrm, nullptr);
  EXPECT_EQ(QualityFrm->PLCSpinEdit1->GetValue(), 85);
  EXPECT_EQ(QualityFrm->GetCaption(), "Quality");
  struct Case {
    std::string stored;
    int loaded;
  };
  for (const Case& c : {Case{"<missing>", 85}, Case{"40", 40}, Case{"250", 100}, Case{"-3", 0}, Case{"abc", 85}}) {
    if (c.stored == "<missing>")
      quality.Remove();
    else
      quality.Write(c.stored);
    auto* form = CreateForm<TQualityFrm>(nullptr);
    EXPECT_EQ(form->PLCSpinEdit1->GetValue(), c.loaded) << c.stored;
    form->PLCSpinEdit1->SetValue(70);
    delete form;
    EXPECT_EQ(quality.Read(), "70") << c.stored;
  }
  quality.Remove();
}

TEST(Dialogs, TheAssociationAnswerIsKeptUnderTheUsersKey) {
  const StoredValue shown{HKEY_CURRENT_USER, AssocKeyPath, "ShowAssocDialog"};
  ASSERT_NE(AssocDialog, nullptr);
  EXPECT_FALSE(AssocDialog->CheckBox1->GetChecked());
  EXPECT_EQ(AssocDialog->YesBtn->GetModalResult(), mrYes);
  EXPECT_EQ(AssocDialog->NoBtn->GetModalResult(), mrNo);
  shown.Write("1");
  auto* form = CreateForm<TAssocDialog>(nullptr);
  EXPECT_TRUE(form->CheckBox1->GetChecked());
  form->CheckBox1->SetChecked(false);
  delete form;
  EXPECT_EQ(shown.Read(), "0");
  shown.Remove();
  form = CreateForm<TAssocDialog>(nullptr);
  EXPECT_FALSE(form->CheckBox1->GetChecked());
  form->CheckBox1->SetChecked(true);
  delete form;
  EXPECT_EQ(shown.Read(), "1");
  shown.Remove();
}

TEST(Dialogs, EveryDialogHoldsItsControlsWithoutScrolling) {
  // Never shown, the association form has no window: a window captioned "Pelmora" must be the
  // main window for whoever looks for it.
  EXPECT_FALSE(AssocDialog->HandleAllocated());
  for (TForm* form : std::initializer_list<TForm*>{PrefFrm, RotateFrm, ResizeForm, QualityFrm, AssocDialog}) {
    form->Show();
    testsupport::PumpFor(50);
    // Every control inside its parent's client area, in pages and group boxes too (a composite
    // control's own parts are its business).
    std::function<void(TWinControl*)> check = [&](TWinControl* parent) {
      const RECT client = parent->GetClientRect();
      for (int i = 0; i < parent->GetControlCount(); ++i) {
        TControl* c = parent->GetControl(i);
        EXPECT_LE(c->GetLeft() + c->GetWidth(), client.right) << form->GetCaption() << " " << c->GetCaption();
        EXPECT_LE(c->GetTop() + c->GetHeight(), client.bottom) << form->GetCaption() << " " << c->GetCaption();
        auto* w = dynamic_cast<TWinControl*>(c);
        if (w && w->GetControlStyle().Contains(csAcceptsControls)) check(w);
      }
    };
    check(form);
    EXPECT_EQ(GetWindowLongA(form->GetHandle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0) << form->GetCaption();
    form->Hide();
  }
}

namespace {

// Runs Run, which shows the dialog Dialog gives modally; Script runs once the dialog waits for
// input, and the dialog is cancelled after it unless Script ended it.
void WhileModal(const std::function<TForm*()>& Dialog, const std::function<void()>& Script,
                const std::function<void()>& Run) {
  bool ran = false;
  Application->OnIdle = [&](TObject*, bool& Done) {
    Done = false;
    TForm* form = Dialog();
    if (ran || !form || !form->IsModal()) return;
    ran = true;
    Script();
    if (form->GetModalResult() == mrNone) form->SetModalResult(mrCancel);
  };
  try {
    Run();
  } catch (...) {
    Application->OnIdle = nullptr;
    throw;
  }
  Application->OnIdle = nullptr;
  EXPECT_TRUE(ran) << "the dialog never waited for input";
}

}  // namespace

TEST(Dialogs, EachDialogOpensWithTheKeyboardOnItsFirstInput) {
  viewertest::Reset reset;
  auto image = viewertest::Pattern(8, 6);
  TEditForm* d = viewertest::DocumentWith(image.get());
  struct Case {
    const char* name;
    std::function<TForm*()> dialog;
    std::function<TWinControl*()> first;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"Rotate", [] { return RotateFrm; }, [] { return RotateFrm->RadioButton1; }, [&] { d->Rotate1Click(nullptr); }},
      {"Resize", [] { return ResizeForm; }, [] { return ResizeForm->RadioButton1; }, [&] { d->Resize1Click(nullptr); }},
      {"Preferences", [] { return PrefFrm; }, [] { return PrefFrm->PageControl1; },
       [] { FrameForm->Preferences1Click(nullptr); }},
      {"Brightness/Contrast", [&]() -> TForm* { return d->BCGFilterDialog1->GetForm(); },
       [&]() -> TWinControl* { return d->BCGFilterDialog1->GetForm()->GetTrackBar(1); },
       [&] { d->AdjustBrightnessContratsSaturation1Click(nullptr); }},
  };
  for (const Case& c : cases) {
    // Opened for the first time: no control of the dialog has had the keyboard yet.
    if (TForm* form = c.dialog()) form->SetActiveControl(nullptr);
    HWND focused = nullptr, expected = nullptr;
    WhileModal(c.dialog, [&] {
      focused = GetFocus();
      expected = c.first()->GetHandle();
    }, c.run);
    EXPECT_EQ(focused, expected) << c.name;
  }
}

TEST(Dialogs, RotateWithAFreeAngleThatIsNoNumberStaysOpenWithTheTextSelected) {
  viewertest::Reset reset;
  auto image = viewertest::Pattern(8, 6);
  TEditForm* d = viewertest::DocumentWith(image.get());
  RotateFrm->RadioButton1->SetChecked(true);
  RotateFrm->RadioGroup1->SetItemIndex(0);
  viewertest::Answers = {IDOK};
  HWND field = RotateFrm->Edit1->GetHandle();
  WhileModal([] { return RotateFrm; }, [&] {
    // Choosing "Free:" puts the keyboard in its field.
    SendMessageA(RotateFrm->RadioButton4->GetHandle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(RotateFrm->RadioButton4->GetChecked());
    EXPECT_EQ(GetFocus(), field);
    RotateFrm->Edit1->SetText("abc");
    SendMessageA(RotateFrm->OKBtn->GetHandle(), BM_CLICK, 0, 0);
    EXPECT_EQ(RotateFrm->GetModalResult(), mrNone) << "the dialog closed";
    EXPECT_TRUE(IsWindowVisible(RotateFrm->GetHandle()));
    EXPECT_EQ(GetFocus(), field);
    DWORD start = 0, end = 0;
    SendMessageA(field, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 3u);
    // Typed over, the angle goes through.
    RotateFrm->Edit1->SetText("90");
    SendMessageA(RotateFrm->OKBtn->GetHandle(), BM_CLICK, 0, 0);
    EXPECT_EQ(RotateFrm->GetModalResult(), mrOk);
  }, [&] { d->Rotate1Click(nullptr); });
  ASSERT_EQ(viewertest::Boxes.size(), 1u);
  EXPECT_NE(viewertest::Boxes[0].find("'abc'"), std::string::npos) << viewertest::Boxes[0];
  EXPECT_EQ(d->Picture()->GetWidth(), 6);
  EXPECT_EQ(d->Picture()->GetHeight(), 8);
  RotateFrm->RadioButton1->SetChecked(true);
  RotateFrm->Edit1->SetText("");
}

TEST(Dialogs, TheResizeRatioFieldShowsTheWholeRatio) {
  // Heights over widths as the document window writes them: the longest texts it makes.
  const std::pair<int, int> sizes[] = {{7000, 1}, {70000, 1}, {7, 9999}, {3, 1}, {9999, 7}};
  HWND field = ResizeForm->Edit1->GetHandle();
  RECT client{};
  GetClientRect(field, &client);
  const DWORD margins = DWORD(SendMessageA(field, EM_GETMARGINS, 0, 0));
  const int room = client.right - LOWORD(margins) - HIWORD(margins);
  HDC dc = GetDC(field);
  HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(field, WM_GETFONT, 0, 0)));
  for (auto [w, h] : sizes) {
    const std::string text = FloatToStr(double(h) / double(w));
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    EXPECT_LE(size.cx, room) << text;
  }
  SelectObject(dc, old);
  ReleaseDC(field, dc);
}
