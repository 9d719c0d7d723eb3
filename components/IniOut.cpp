/*
 * Stores published properties of a form's components in the registry as text and reads them back,
 * guided by binding lines. Load and Save share ForEachBinding, which splits a line, finds
 * component and property, and calls the step for that direction. Saving goes through
 * IniOutPropertyToText and OneToText, loading through IniOutTextToProperty and TextToOne, and each
 * pair must agree on the text format. The form for looking up component names travels in
 * gCurrentForm, shared by the whole unit and put back by guard objects even after an exception.
 */
#include "components/IniOut.h"

#include <algorithm>

#include "framework/Controls.h"
#include "framework/Registry.h"
#include "framework/FormsVisual.h"

namespace {

// The form that component references are looked up in while a binding converts.
TComponent* gCurrentForm = nullptr;

bool IsColorType(const TPropInfo* P) { return P->Type->Name == "TColor"; }
bool IsCursorType(const TPropInfo* P) { return P->Type->Name == "TCursor"; }

// Colours and cursors become names where one exists, otherwise plain numbers; TextToOne accepts
// both.
std::string OrdinalToText(TObject* O, const TPropInfo* P) {
  const int64_t v = P->GetOrd(O);
  std::string ident;
  switch (P->Kind()) {
    case tkInteger:
      if (IsColorType(P) && ColorToIdent(TColor(v), ident)) return ident;
      if (IsCursorType(P) && CursorToIdent(int(v), ident)) return ident;
      return IntToStr(v);
    case tkChar: return std::string(1, char(v));
    case tkEnumeration:
      if (P->Type->Name == "Boolean") return v ? "1" : "0";
      ident = GetEnumName(P->Type, v);
      // A value without a name is written as the first name of the type, so that the stored text
      // can be read back.
      return ident.empty() ? GetEnumName(P->Type, 0) : ident;
    case tkSet: return IniOutSetToText(uint64_t(v), P->Type);
    default: return {};
  }
}

std::string OneToText(TObject* O, const TPropInfo* P) {
  switch (P->Kind()) {
    case tkInteger: case tkChar: case tkEnumeration: case tkSet: return OrdinalToText(O, P);
    case tkFloat: return FloatToStr(P->GetFloat(O));
    case tkString: case tkLString: return P->GetStr(O);
    case tkClass: {
      TObject* sub = P->GetObject(O);
      if (!sub) return {};
      // A component is stored as a reference by its name, while other objects are written out as
      // their content.
      if (auto* c = dynamic_cast<TComponent*>(sub)) return c->GetName();
      return IniOutPropertyToText(sub, nullptr);
    }
    default: return {};  // methods carry no name here; wide characters and others are empty
  }
}

// Integers stay inside the type's range: a stored text out of range is refused, not wrapped.
void SetOrdinalChecked(TObject* O, const TPropInfo* P, int64_t V) {
  if (V < P->Type->MinValue || V > P->Type->MaxValue)
    throw ERangeError("Range check error");
  P->SetOrd(O, V);
}

// Text that cannot be converted throws, and the callers catch it, which leaves the property as it
// was. Empty text leaves integers, characters and Booleans alone but clears a string.
void TextToOne(TObject* O, const TPropInfo* P, const std::string& Text) {
  switch (P->Kind()) {
    case tkInteger: {
      if (Text.empty()) return;
      TColor c;
      int cursor;
      if (IsColorType(P) && IdentToColor(Text, c)) return P->SetOrd(O, c);
      if (IsCursorType(P) && IdentToCursor(Text, cursor)) return P->SetOrd(O, cursor);
      return SetOrdinalChecked(O, P, StrToInt64(Text));
    }
    case tkChar:
      // The cast keeps characters above 127 from becoming negative numbers.
      if (!Text.empty()) P->SetOrd(O, uint8_t(Text[0]));
      return;
    case tkEnumeration: {
      if (P->Type->Name == "Boolean") {
        if (Text.empty()) return;
        // Only the first character counts: "1", "True" and "yes" give true, "0" and "on" give
        // false.
        return P->SetOrd(O, std::string("1TtYy").find(Text[0]) != std::string::npos);
      }
      // An unknown name leaves the property as it was.
      const int64_t v = GetEnumValue(P->Type, Text);
      if (v >= 0) P->SetOrd(O, v);
      return;
    }
    case tkFloat: return P->SetFloat(O, StrToFloat(Text));
    case tkString: case tkLString: return P->SetStr(O, Text);
    case tkSet: return P->SetOrd(O, int64_t(IniOutTextToSet(Text, P->Type)));
    case tkClass: {
      // A name found on the form sets the reference. Otherwise the text is read into the object
      // that the property already holds.
      TComponent* named = gCurrentForm && !Text.empty() ? gCurrentForm->FindComponent(Text) : nullptr;
      if (named && P->SetObject) return P->SetObject(O, named);
      if (TObject* sub = P->GetObject(O)) IniOutTextToProperty(sub, nullptr, Text, gCurrentForm);
      return;
    }
    default: return;  // stored text never rebinds event handlers
  }
}

std::string JoinLines(TStrings* S) {
  std::string t = StringReplaceAll(S->GetText(), "\r\n", "|");
  // The list's text ends with a line break, so its last separator is dropped: lines a and b become
  // "a|b".
  if (!t.empty() && t.back() == '|') t.pop_back();
  return t;
}

}  // namespace

HKEY RegRootKey(TRegRoots Root) {
  switch (Root) {
    case TRegRoots::CLASSES_ROOT: return HKEY_CLASSES_ROOT;
    case TRegRoots::LOCAL_MACHINE: return HKEY_LOCAL_MACHINE;
    case TRegRoots::USERS: return HKEY_USERS;
    case TRegRoots::PERFORMANCE_DATA: return HKEY_PERFORMANCE_DATA;
    case TRegRoots::CURRENT_CONFIG: return HKEY_CURRENT_CONFIG;
    case TRegRoots::DYN_DATA: return HKEY_DYN_DATA;
    // A root not listed above falls back to HKEY_CURRENT_USER.
    default: return HKEY_CURRENT_USER;
  }
}

// Cuts spaces and control characters off both ends only. The unsigned comparison keeps letters
// above 127, which would be negative as signed char.
std::string TrimControlChars(const std::string& Text) {
  size_t b = 0, e = Text.size();
  while (b < e && uint8_t(Text[b]) < 33) ++b;
  while (e > b && uint8_t(Text[e - 1]) < 33) --e;
  return Text.substr(b, e - b);
}

// Index counts from 0. In "a;;c" field 1 is empty, field 2 is "c" and field 3 is empty again, so a
// missing field looks like an empty one.
std::string IniOutField(const std::string& Text, int Index, char Separator) {
  if (Index < 0) return {};
  size_t start = 0;
  for (int i = 0; i < Index; ++i) {
    size_t p = Text.find(Separator, start);
    if (p == std::string::npos) return {};
    start = p + 1;
  }
  size_t end = Text.find(Separator, start);
  return TrimControlChars(Text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// Bit i stands for name i: 5 with the names A, B, C gives "[A,C]", and 0 gives "[]". The limit of
// 64 keeps the shift within the width of the value.
std::string IniOutSetToText(uint64_t Value, const TTypeInfo* SetType) {
  std::string t = "[";
  for (size_t i = 0; i < SetType->Names.size() && i < 64; ++i)
    if (Value & (uint64_t(1) << i)) {
      if (t.size() > 1) t += ',';
      t += SetType->Names[i];
    }
  return t + "]";
}

// Whole element names between the brackets and commas, so that one name inside another
// ("fsBold" in "fsBoldest") selects nothing by mistake.
uint64_t IniOutTextToSet(const std::string& Text, const TTypeInfo* SetType) {
  // The brackets are optional, and names the type does not know are ignored: "[A,X]" sets just A.
  std::string body = TrimControlChars(Text);
  if (!body.empty() && body.front() == '[') body.erase(0, 1);
  if (!body.empty() && body.back() == ']') body.pop_back();
  uint64_t bits = 0;
  for (size_t start = 0;;) {
    const size_t comma = body.find(',', start);
    const std::string name =
        TrimControlChars(body.substr(start, comma == std::string::npos ? comma : comma - start));
    for (size_t k = 0; k < SetType->Names.size() && k < 64; ++k)
      if (SetType->Names[k] == name) bits |= uint64_t(1) << k;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return bits;
}

std::string IniOutPropertyToText(TObject* Object, const TPropInfo* PropInfo) {
  if (auto* s = dynamic_cast<TStrings*>(Object)) return JoinLines(s);
  std::string out;
  for (const TPropInfo* p : GetPropList(Object)) {
    if (PropInfo && !SameText(p->Name, PropInfo->Name)) continue;
    // A value that is empty still gets its separator, because reading back relies on the position
    // of each field.
    out += OneToText(Object, p) + "|";
  }
  if (!out.empty()) out.pop_back();
  return out;
}

void IniOutTextToProperty(TObject* Object, const TPropInfo* PropInfo, const std::string& Text,
                          TComponent* Form) {
  // Calls can nest through TextToOne, so the previous form is kept and put back.
  TComponent* saved = gCurrentForm;
  gCurrentForm = Form;
  struct Restore {
    TComponent* s;
    ~Restore() { gCurrentForm = s; }
  } restore{saved};
  if (auto* s = dynamic_cast<TStrings*>(Object)) {
    s->SetText(StringReplaceAll(Text, "|", "\r\n"));
    return;
  }
  int index = 0;
  for (const TPropInfo* p : GetPropList(Object)) {
    // For a single property the whole text is its value and is not split, so a "|" in a string
    // survives.
    if (PropInfo) {
      if (!SameText(p->Name, PropInfo->Name)) continue;
      try { TextToOne(Object, p, Text); } catch (const std::exception&) {}
      continue;
    }
    // A nested object: field i of the text goes to published property i; class and method
    // properties end the walk.
    if (p->Kind() == tkClass || p->Kind() == tkMethod) break;
    try { TextToOne(Object, p, IniOutField(Text, index, '|')); } catch (const std::exception&) {}
    // Counts properties whose text failed as well, so that the later fields still line up.
    ++index;
  }
}

// ---- TIniOut ----

TIniOut::TIniOut(TComponent* AOwner) : TComponent(AOwner), FItems(std::make_unique<TStringList>()) {}

TIniOut::~TIniOut() = default;

void TIniOut::SetFileName(const std::string& Value) {
  // The extension is replaced and the name put in capitals: "settings.cfg" becomes "SETTINGS.INI".
  FFileName = Value.empty() ? std::string() : UpperCase(ChangeFileExt(Value, ".INI"));
}

template <class F>
void TIniOut::ForEachBinding(F Step) {
  auto* form = dynamic_cast<TCustomForm*>(GetOwner());
  // Bindings name components of a form, so an owner that is no form is an error for the whole
  // call, not for one line.
  if (!form) throw EInvalidCast("Invalid class typecast");
  TComponent* saved = gCurrentForm;
  gCurrentForm = form;
  struct Restore {
    TComponent* s;
    ~Restore() { gCurrentForm = s; }
  } restore{saved};
  TRegistry reg;
  reg.SetRootKey(RegRootKey(FRegistryRoot));
  for (int i = 0; i < FItems->GetCount(); ++i) {
    const std::string line = FItems->Get(i);
    std::string f[7];
    for (int k = 0; k < 7; ++k) f[k] = IniOutField(line, k, ';');
    // A line needs component, property, registry key and value name; without one of them it is
    // skipped silently.
    if (f[0].empty() || f[1].empty() || f[3].empty() || f[4].empty()) continue;
    // The form is compared by name first, because FindComponent looks among the components it
    // owns, not at the form itself.
    TComponent* c = f[0] == form->GetName() ? form : form->FindComponent(f[0]);
    if (!c) continue;
    const TPropInfo* p = GetPropInfo(c, f[1]);
    if (!p) continue;
    try {
      Step(reg, c, p, f);
    } catch (const std::exception&) {
      // one binding's failure never stops the others
    }
  }
}

void TIniOut::Load() {
  ForEachBinding([](TRegistry& Reg, TComponent* C, const TPropInfo* P, const std::string* F) {
    // One registry object serves all bindings, so the key of the previous one is closed first.
    Reg.CloseKey();
    // Field 2 is the default, used when the key cannot be opened or has no such value.
    std::string text = F[2];
    // Read access only: a key the user may read but not write still gives its values.
    if (Reg.OpenKeyReadOnly(F[3]) && Reg.ValueExists(F[4])) text = Reg.ReadString(F[4]);
    IniOutTextToProperty(C, P, text, gCurrentForm);
  });
}

void TIniOut::Save() {
  ForEachBinding([](TRegistry& Reg, TComponent* C, const TPropInfo* P, const std::string* F) {
    // A "1" in field 6 makes the binding load-only.
    if (F[6] == "1") return;
    Reg.CloseKey();
    // True creates a missing key. If the key cannot be opened, this binding is left unsaved
    // without a message.
    if (Reg.OpenKey(F[3], true)) Reg.WriteString(F[4], IniOutPropertyToText(C, P));
  });
}
