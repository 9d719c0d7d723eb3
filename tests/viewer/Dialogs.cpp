// gui-test
// The dialogs: their controls inside their client areas; the quality and association forms keep
// one value each in the registry, read when the form is made and written back when it goes.
#include <functional>

#include "ViewerTest.h"
#include "framework/Registry.h"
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
