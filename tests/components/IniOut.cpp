// Registry-bound settings: the bindings the programs use, loaded and saved under a scratch
// registry key, with missing values, values of another type, unknown names and bad texts.
#include "components/IniOut.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "components/plcstdcA.h"
#include "framework/Controls.h"
#include "framework/RadioGroup.h"
#include "framework/Registry.h"
#include "framework/StdCtrls.h"
#include "framework/FormsVisual.h"

namespace {

// A scratch key under HKEY_CURRENT_USER, removed with its values at the end.
struct ScratchKey {
  // The process id keeps test runs that overlap from sharing a key.
  std::string Path = "Software\\PelmorTests\\IniOut" + std::to_string(GetCurrentProcessId());
  // Clears what an earlier, aborted run with the same process id may have left. If the key does
  // not exist, the call fails without effect.
  ScratchKey() { RegDeleteTreeA(HKEY_CURRENT_USER, Path.c_str()); }
  ~ScratchKey() { RegDeleteTreeA(HKEY_CURRENT_USER, Path.c_str()); }
  // The two marker texts let a test tell an absent value from one of another type. A read error
  // also counts as missing, including a value too large for the 512-byte buffer.
  std::string Read(const std::string& Name) const {
    char buf[512] = {};
    DWORD size = sizeof buf, type = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, Path.c_str(), Name.c_str(), RRF_RT_ANY, &type, buf, &size))
      return "<missing>";
    return type == REG_SZ ? std::string(buf) : "<not a string>";
  }
  void Write(const std::string& Name, const std::string& Value) const {
    // Creates the key if needed. The size passed must include the terminating zero.
    RegSetKeyValueA(HKEY_CURRENT_USER, Path.c_str(), Name.c_str(), REG_SZ, Value.c_str(),
                    DWORD(Value.size() + 1));
  }
  void WriteDword(const std::string& Name, DWORD Value) const {
    RegSetKeyValueA(HKEY_CURRENT_USER, Path.c_str(), Name.c_str(), REG_DWORD, &Value, 4);
  }
};

// The viewer's preference dialog: four check boxes, two radio groups and their bindings.
struct PrefForm {
  // Declared before the form, so it is destroyed last, and the registry key outlives the controls
  // bound to it.
  ScratchKey Key;
  TForm* Form = new TForm(nullptr);
  // Five slots, so that the index matches the number in the control's name; slot 0 stays null.
  TCheckBox* Check[5] = {};
  TRadioGroup* Group1 = new TRadioGroup(Form);
  TRadioGroup* Group2 = new TRadioGroup(Form);
  TIniOut* Ini = new TIniOut(Form);

  PrefForm() {
    // Bindings find their target by component name, so each bound control, and the form itself,
    // needs one.
    Form->SetName("PrefFrm");
    for (int i = 1; i <= 4; ++i) {
      Check[i] = new TCheckBox(Form);
      Check[i]->SetName("CheckBox" + std::to_string(i));
      Check[i]->SetParent(Form);
    }
    // With the index 3 set on the second group below, the starting state is "0010 03".
    Check[3]->SetChecked(true);
    Group1->SetName("RadioGroup1");
    Group1->SetParent(Form);
    Group1->GetItems()->SetText("None (Immediately)\r\nHot Key");
    Group1->SetItemIndex(0);
    Group2->SetName("RadioGroup2");
    Group2->SetParent(Form);
    Group2->GetItems()->SetText("F9\r\nF10\r\nF11\r\nF12");
    Group2->SetItemIndex(3);
    // The separators are part of k: it ends the default field, supplies the key path and opens the
    // value name.
    const std::string k = ";" + Key.Path + ";";
    // The fields are component, property, default, key path and value name, then two flags. The
    // last flag set to 1 excludes the binding from Save. An empty default means that there is
    // none.
    for (const std::string& b : {"CheckBox1;Checked;False" + k + "AutoSizeLI;1;0",
                                 "CheckBox2;Checked;False" + k + "Update;1;0",
                                 "RadioGroup1;ItemIndex;" + k + "ActivateUsing;1;0",
                                 "RadioGroup2;ItemIndex;" + k + "HotKey;1;0",
                                 "CheckBox3;Checked;" + k + "MinimizeOnCapture;1;0",
                                 "CheckBox4;Checked;True" + k + "AddToMRUDocsSM;1;0"})
      Ini->GetItems()->Add(b);
  }
  ~PrefForm() { delete Form; }
  // Four digits for the check boxes, a space, then the two radio indexes: "0011 03" means boxes 3
  // and 4 are checked, with indexes 0 and 3.
  std::string State() const {
    std::string s;
    for (int i = 1; i <= 4; ++i) s += Check[i]->GetChecked() ? '1' : '0';
    return s + " " + std::to_string(Group1->GetItemIndex()) + std::to_string(Group2->GetItemIndex());
  }
};

}  // namespace

TEST(IniOut, PreferenceBindingsTakeDefaultsThenRoundTrip) {
  PrefForm f;
  // Checked beforehand so that the default "False" has something to clear: loading takes "1010 03"
  // to "0011 03".
  f.Check[1]->SetChecked(true);
  f.Ini->Load();
  // Missing values: "False" clears, an empty default keeps the form's state, "True" sets.
  EXPECT_EQ("0011 03", f.State());
  f.Group1->SetItemIndex(1);
  f.Group2->SetItemIndex(0);
  f.Check[2]->SetChecked(true);
  f.Ini->Save();
  // Booleans are stored as "1" or "0" and radio indexes as decimal text. Settings that were not
  // touched since loading are written as well.
  EXPECT_EQ("1", f.Key.Read("Update"));
  EXPECT_EQ("0", f.Key.Read("AutoSizeLI"));
  EXPECT_EQ("1", f.Key.Read("ActivateUsing"));
  EXPECT_EQ("0", f.Key.Read("HotKey"));
  EXPECT_EQ("1", f.Key.Read("MinimizeOnCapture"));
  EXPECT_EQ("1", f.Key.Read("AddToMRUDocsSM"));

  // Has the same key path as f, as both run in one process, so its constructor erases everything f
  // has just saved.
  PrefForm g;
  g.Key.Write("Update", "1");
  // Word forms are understood too: "Yes" reads as true and "f" below as false. The six values
  // together give "1100 12".
  g.Key.Write("AutoSizeLI", "Yes");
  g.Key.Write("MinimizeOnCapture", "f");
  g.Key.Write("AddToMRUDocsSM", "0");
  g.Key.Write("ActivateUsing", "1");
  g.Key.Write("HotKey", "2");
  g.Ini->Load();
  EXPECT_EQ("1100 12", g.State());
}

TEST(IniOut, StoredIndexIsClampedIntoTheControlsRange) {
  PrefForm f;
  // The second group has four items, so 9 becomes the last index, 3. In the other direction -7
  // stops at -1, which means no selection.
  f.Key.Write("HotKey", "9");
  f.Key.Write("ActivateUsing", "-7");
  f.Ini->Load();
  EXPECT_EQ(3, f.Group2->GetItemIndex());
  EXPECT_EQ(-1, f.Group1->GetItemIndex());
}

TEST(IniOut, ValueOfAnotherTypeAbandonsOnlyThatBinding) {
  PrefForm f;
  // Box 4 starts unchecked and its default is "True", so a checked box would betray either the
  // number or the default being used.
  f.Key.WriteDword("AddToMRUDocsSM", 1);
  f.Key.Write("Update", "1");
  f.Ini->Load();
  EXPECT_FALSE(f.Check[4]->GetChecked());  // neither the DWORD nor the default "True"
  EXPECT_TRUE(f.Check[2]->GetChecked());
}

TEST(IniOut, InvalidLinesAndUnknownTargetsAreSkipped) {
  PrefForm f;
  f.Ini->GetItems()->SetText("");
  const std::string k = f.Key.Path;
  // The first seven lines each have one defect: no value name, no property, no component, no key,
  // a blank value name, an unknown component or an unknown property. The last two lines are valid.
  for (const std::string& b :
       {"CheckBox1;Checked;True;" + k, "CheckBox1;;True;" + k + ";V1", ";Checked;True;" + k + ";V2",
        std::string("CheckBox1;Checked;True;;V3"), "CheckBox1;Checked;True;" + k + ";  ",
        "NoSuchBox;Checked;True;" + k + ";V4", "CheckBox1;NoSuchProperty;True;" + k + ";V5",
        "CheckBox2;Checked;True;" + k + ";Saved;x;0", "CheckBox3;Checked;False;" + k + ";NotSaved;x;1"})
    f.Ini->GetItems()->Add(b);
  f.Ini->Load();
  // The broken lines that name this box all carry the default "True", so one of them taking effect
  // would have checked it.
  EXPECT_FALSE(f.Check[1]->GetChecked());
  EXPECT_TRUE(f.Check[2]->GetChecked());
  EXPECT_FALSE(f.Check[3]->GetChecked());  // field 7 "1" is still loaded
  f.Ini->Save();
  EXPECT_EQ("1", f.Key.Read("Saved"));
  EXPECT_EQ("<missing>", f.Key.Read("NotSaved"));
  // Skipped lines must not write either. The lines without a usable value name leave nothing to
  // look for.
  for (const char* v : {"V1", "V2", "V3", "V4", "V5"}) EXPECT_EQ("<missing>", f.Key.Read(v));
}

TEST(IniOut, EnumerationsColoursTextAndTheFormItself) {
  PrefForm f;
  auto* label = new TLabel(f.Form);
  label->SetName("Label1");
  auto* edit = new TEdit(f.Form);
  edit->SetName("Edit2");
  f.Ini->GetItems()->SetText("");
  const std::string k = ";" + f.Key.Path + ";";
  // Property names match regardless of case, as "alignment" shows. The form's own name is accepted
  // as a component too.
  for (const std::string& b :
       {"Label1;alignment;taCenter" + k + "Align;1;0", "Label1;Color;" + k + "Color;1;0",
        "Edit2;Text;" + k + "FilterText;1;0", "PrefFrm;Caption;" + k + "Title;1;0"})
    f.Ini->GetItems()->Add(b);
  f.Ini->Load();
  EXPECT_EQ(taCenter, label->GetAlignment());
  EXPECT_EQ("", f.Form->GetCaption());  // a missing string takes its (empty) default text
  f.Form->SetCaption("Preferences");
  label->SetColor(clBtnFace);
  edit->SetText("*.jpg;*.png");  // a text with the separator is stored whole
  f.Ini->Save();
  // Enumerations are stored by name, and a colour by its constant's name where it has one.
  EXPECT_EQ("taCenter", f.Key.Read("Align"));
  EXPECT_EQ("clBtnFace", f.Key.Read("Color"));
  EXPECT_EQ("*.jpg;*.png", f.Key.Read("FilterText"));
  EXPECT_EQ("Preferences", f.Key.Read("Title"));

  // An unknown enumeration name leaves the property as it was; a nameless colour is decimal.
  f.Key.Write("Align", "taSideways");
  // 1193046 is 0x123456, a colour without a named constant, so saving it later gives the decimal
  // text back.
  f.Key.Write("Color", "1193046");
  f.Key.Write("Title", "Other");
  f.Ini->Load();
  EXPECT_EQ(taCenter, label->GetAlignment());
  EXPECT_EQ(0x123456, label->GetColor());
  EXPECT_EQ("Other", f.Form->GetCaption());
  f.Ini->Save();
  EXPECT_EQ("1193046", f.Key.Read("Color"));
}

TEST(IniOut, StoredTextNeverRebindsEventHandlers) {
  PrefForm f;
  int clicks = 0;
  f.Check[1]->OnClick = [&](TObject*) { ++clicks; };
  f.Key.Write("Handler", "FormDestroy");
  // Names an event property with a stored method name waiting in the registry; Load must leave the
  // handler in place.
  f.Ini->GetItems()->SetText("CheckBox1;OnClick;;" + f.Key.Path + ";Handler;1;0");
  f.Ini->Load();
  // Calling an empty std::function would throw, so the test stops here if the handler has been
  // lost.
  ASSERT_TRUE(f.Check[1]->OnClick);
  f.Check[1]->OnClick(nullptr);
  EXPECT_EQ(1, clicks);
  // An event renders as empty text.
  EXPECT_EQ("", IniOutPropertyToText(f.Check[1], GetPropInfo(f.Check[1], "OnClick")));
}

TEST(IniOut, SetsMatchWholeElementNames) {
  struct Case {
    std::string Text;
    uint64_t Bits;
  };
  // Each element is one bit in declaration order: bold 1, italic 2, underline 4, strike-out 8.
  // Underline with strike-out is therefore 12. Spaces around names are ignored, and the brackets
  // may be missing.
  for (const Case& c : std::vector<Case>{
           {"[fsBold,fsItalic]", 3},
           {"[ fsUnderline , fsStrikeOut ]", 12},
           {"[]", 0},
           {"[fsBoldest,xfsItalic]", 0},  // names inside other names select nothing
           {"fsItalic", 2},
           {"garbage", 0},
           {"[fsbold]", 0},  // element names are case-sensitive
       }) {
    EXPECT_EQ(c.Bits, IniOutTextToSet(c.Text, &TypeInfoFontStyles)) << c.Text;
  }
  EXPECT_EQ("[]", IniOutSetToText(0, &TypeInfoFontStyles));
  // 9 is 8 + 1, the first and the last element, written in bit order.
  EXPECT_EQ("[fsBold,fsStrikeOut]", IniOutSetToText(9, &TypeInfoFontStyles));
}

TEST(IniOut, FontRendersItsPublishedValuesAndLoadsBack) {
  TFont a;
  a.SetName("Arial");
  a.SetHeight(-13);
  a.SetColor(clRed);
  a.SetStyle({fsBold, fsItalic});
  // A null property means the object itself is rendered. Its values are joined with bars in the
  // order charset, colour, height, name, pitch, size, style.
  const std::string text = IniOutPropertyToText(&a, nullptr);
  // The size follows from the height: 13 pixels at 96 dots per inch are 9.75 points, rounded to
  // 10.
  EXPECT_EQ("1|clRed|-13|Arial|fpDefault|10|[fsBold,fsItalic]", text);
  TFont b;
  IniOutTextToProperty(&b, nullptr, text);
  EXPECT_EQ("Arial", b.GetName());
  EXPECT_EQ(clRed, b.GetColor());
  EXPECT_TRUE(b.GetStyle() == (TFontStyles{fsBold, fsItalic}));
  // A bad field keeps that value; the walk goes on to the next ones; an out-of-range byte is
  // refused rather than wrapped.
  TFont c;
  // A known start value, so that a refused 300 leaves 0, whereas wrapping to a byte would give 300
  // - 256 = 44.
  c.SetCharset(0);
  IniOutTextToProperty(&c, nullptr, "300|notacolour|-20|Courier|fpFixed");
  EXPECT_EQ(0, c.GetCharset());
  EXPECT_EQ(-20, c.GetHeight());
  EXPECT_EQ("Courier", c.GetName());
  EXPECT_EQ(fpFixed, c.GetPitch());
}

TEST(IniOut, StringListsJoinLinesWithBars) {
  TStringList s;
  // The blank line must survive as an empty part between two bars, while the closing line break
  // adds no part.
  s.SetText("one\r\n\r\nthree\r\n");
  EXPECT_EQ("one||three", IniOutPropertyToText(&s, nullptr));
  TStringList t;
  IniOutTextToProperty(&t, nullptr, "one||three");
  ASSERT_EQ(3, t.GetCount());
  EXPECT_EQ("", t.Get(1));
  EXPECT_EQ("three", t.Get(2));

  PrefForm f;
  // The group starts with two items, so three buttons afterwards show that loading the list also
  // rebuilt the control.
  f.Key.Write("Items", "A|B|C");
  f.Ini->GetItems()->SetText("RadioGroup1;Items;;" + f.Key.Path + ";Items;1;0");
  f.Ini->Load();
  EXPECT_EQ(3, f.Group1->GetButtonCount());
}

TEST(IniOut, FieldsAreTrimmedAndMissingOnesEmpty) {
  // Fields count from 0. Tabs and line breaks around the text are trimmed along with spaces.
  EXPECT_EQ("b", IniOutField(" a ;\t b \r\n;c", 1, ';'));
  EXPECT_EQ("", IniOutField("a;b", 5, ';'));
  EXPECT_EQ("", TrimControlChars("\x01 \x1f"));
  TIniOut lone(nullptr);
  // The name is put in upper case and its extension replaced by .INI.
  lone.SetFileName("settings.cfg");
  EXPECT_EQ("SETTINGS.INI", lone.GetFileName());
  // Without a form as owner there is nothing to look components up in, so both calls throw instead
  // of doing nothing.
  EXPECT_THROW(lone.Load(), EInvalidCast);
  EXPECT_THROW(lone.Save(), EInvalidCast);
}

TEST(IniOut, QualityBindingKeepsTheRootNameAsAnOrdinarySubkey) {
  PrefForm f;
  auto* spin = new TPLCSpinEdit(f.Form);
  spin->SetName("PLCSpinEdit1");
  spin->SetValue(85);
  // The root name in the middle is plain text here: the value lands below the scratch key in
  // HKEY_CURRENT_USER, and is removed together with it.
  const std::string path = f.Key.Path + "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Harwend\\Pelmora";
  f.Ini->GetItems()->SetText("PLCSpinEdit1;Value;;" + path + ";JPGQuality;1;0");
  f.Ini->Load();
  EXPECT_EQ(85, spin->GetValue());  // nothing stored, no default: unchanged
  spin->SetValue(40);
  f.Ini->Save();
  char buf[32] = {};
  DWORD size = sizeof buf;
  // Accepts only a string value, so this also checks that the number was stored as text.
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_CURRENT_USER, path.c_str(), "JPGQuality", RRF_RT_REG_SZ,
                                        nullptr, buf, &size));
  EXPECT_STREQ("40", buf);
  // The last argument counts bytes including the terminating zero: 4 for "250", and 5 for "high"
  // below.
  RegSetKeyValueA(HKEY_CURRENT_USER, path.c_str(), "JPGQuality", REG_SZ, "250", 4);
  f.Ini->Load();
  EXPECT_EQ(100, spin->GetValue());  // the control keeps the value in its range
  // The value is 100 from the load before, so text read as 0 would show.
  RegSetKeyValueA(HKEY_CURRENT_USER, path.c_str(), "JPGQuality", REG_SZ, "high", 5);
  f.Ini->Load();
  EXPECT_EQ(100, spin->GetValue());  // not a number: the binding is abandoned
}
