/*
 * Keeps one process-wide table of classes with their named properties and answers lookups on live
 * objects. The first lookup with a non-null object fills the table through TPublish chains, then
 * picks the deepest registered class whose dynamic_cast test accepts the object. Each class's own
 * properties are merged with its ancestors' when a lookup needs them. Registering a class or
 * property discards the cached matches and marks the merged lists stale, so the next lookup
 * rebuilds them. Lookups return references into this table, so a list should not be held across a
 * later registration.
 */
#include "framework/TypInfo.h"

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>

#include "framework/Controls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"

TTypeInfo EnumTypeInfo(const char* Name, std::vector<std::string> Names) {
  // Braced initialisers run left to right, so the size is read before the vector is moved away.
  // Two names give the range 0..1; an empty list gives 0..-1, a range that holds no value.
  TTypeInfo t{Name, tkEnumeration, 0, int64_t(Names.size()) - 1, std::move(Names)};
  return t;
}

TTypeInfo SetTypeInfo(const char* Name, const TTypeInfo& Elements) {
  // The range and names are copied from the elements, so TFontStyles gets 0..3. That limits an
  // element's number, not the set's value as bits.
  return TTypeInfo{Name, tkSet, Elements.MinValue, Elements.MaxValue, Elements.Names};
}

const TTypeInfo TypeInfoInteger{"Integer", tkInteger, INT32_MIN, INT32_MAX, {}};
const TTypeInfo TypeInfoByte{"Byte", tkInteger, 0, 255, {}};
const TTypeInfo TypeInfoWord{"Word", tkInteger, 0, 65535, {}};
const TTypeInfo TypeInfoChar{"Char", tkChar, 0, 255, {}};
const TTypeInfo TypeInfoBoolean = EnumTypeInfo("Boolean", {"False", "True"});
// Kinds without ordinal values leave the range at 0..0, which says nothing about the values they
// accept.
const TTypeInfo TypeInfoDouble{"Double", tkFloat, 0, 0, {}};
const TTypeInfo TypeInfoString{"string", tkLString, 0, 0, {}};
const TTypeInfo TypeInfoColor{"TColor", tkInteger, INT32_MIN, INT32_MAX, {}};
const TTypeInfo TypeInfoCursor{"TCursor", tkInteger, -32768, 32767, {}};
// Must stay above TypeInfoFontStyles: objects in one source file are initialised from top to
// bottom, and SetTypeInfo copies the names out of this one at that moment.
static const TTypeInfo FontStyleInfo =
    EnumTypeInfo("TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
const TTypeInfo TypeInfoFontStyles = SetTypeInfo("TFontStyles", FontStyleInfo);
const TTypeInfo TypeInfoFontPitch = EnumTypeInfo("TFontPitch", {"fpDefault", "fpVariable", "fpFixed"});
const TTypeInfo TypeInfoAlign =
    EnumTypeInfo("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"});
const TTypeInfo TypeInfoAlignment =
    EnumTypeInfo("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"});
const TTypeInfo TypeInfoTextLayout = EnumTypeInfo("TTextLayout", {"tlTop", "tlCenter", "tlBottom"});
const TTypeInfo TypeInfoCheckBoxState =
    EnumTypeInfo("TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"});
// Shares its first two names with TAlignment but has no third, so looking up "taCenter" here gives
// -1 where TypeInfoAlignment gives 2.
const TTypeInfo TypeInfoLeftRight = EnumTypeInfo("TLeftRight", {"taLeftJustify", "taRightJustify"});
const TTypeInfo TypeInfoObject{"TObject", tkClass, 0, 0, {}};
const TTypeInfo TypeInfoNotifyEvent{"TNotifyEvent", tkMethod, 0, 0, {}};

std::string GetEnumName(const TTypeInfo* Type, int64_t Value) {
  // The sign is tested before the value is used as an index. Types that carry no names, such as
  // Integer, give an empty string for any value.
  if (!Type || Value < 0 || Value >= int64_t(Type->Names.size())) return {};
  return Type->Names[size_t(Value)];
}

int64_t GetEnumValue(const TTypeInfo* Type, const std::string& Name) {
  if (!Type) return -1;
  // The position in Names is the value itself, so "fsitalic" gives 1 for the font styles. The
  // order of the names in the definitions above is therefore part of their meaning.
  for (size_t i = 0; i < Type->Names.size(); ++i)
    if (SameText(Type->Names[i], Name)) return int64_t(i);
  return -1;
}

// ---- the class registry ----

namespace typinfo_detail {

// One registered class. Own holds the property records; All points into the Own lists of this
// class and its ancestors. The records are allocated singly so that those pointers survive when
// Own grows.
struct TClassRecord {
  std::string Name, Parent;
  std::function<bool(const TObject*)> Is;
  std::vector<std::unique_ptr<TPropInfo>> Own;
  std::vector<const TPropInfo*> All;  // built on first use
  // Distance from the root record, set by Build: TComponent 0, TControl 1, TWinControl 2,
  // TCheckBox 3. ClassOf uses it to prefer the most derived match.
  int Depth = -1;
  bool Built = false;
};

namespace {
struct TRegistry {
  std::recursive_mutex Lock;
  std::vector<std::unique_ptr<TClassRecord>> Classes;
  std::map<std::type_index, TClassRecord*> ByType;
};
TRegistry& Registry() {
  // Created on first use, so a registration made during the start-up of another source file still
  // finds a constructed registry.
  static TRegistry r;
  return r;
}

// Takes no lock, and neither does Build; their callers hold the registry's. Unlike property names,
// class names are compared with case.
TClassRecord* Find(const std::string& Name) {
  for (auto& c : Registry().Classes)
    if (c->Name == Name) return c.get();
  return nullptr;
}

// Inherited properties first; a property declared again keeps its inherited place.
void Build(TClassRecord* C) {
  if (C->Built) return;
  // Marked before the parent is built, so parent names that form a loop end the recursion here.
  C->Built = true;
  C->Depth = 0;
  // The parent is looked up by name at this late point, so it may be registered after its child. A
  // name that is not found leaves the class a root of depth 0.
  if (TClassRecord* p = C->Parent.empty() ? nullptr : Find(C->Parent)) {
    Build(p);
    C->All = p->All;
    C->Depth = p->Depth + 1;
  }
  // With inherited [A, B] and own [b, C] the result is [A, b, C]. A rebuild of a root class starts
  // from its old list, and the same name match then puts the entries back in place instead of
  // doubling them.
  for (auto& own : C->Own) {
    bool replaced = false;
    for (auto& slot : C->All)
      if (SameText(slot->Name, own->Name)) {
        slot = own.get();
        replaced = true;
      }
    if (!replaced) C->All.push_back(own.get());
  }
}
}  // namespace

TClassRecord* RegisterClass(const char* Name, const char* Parent,
                            std::function<bool(const TObject*)> Is) {
  std::lock_guard<std::recursive_mutex> g(Registry().Lock);
  // A second registration under a known name gets the existing record; its Parent and Is arguments
  // are ignored, and properties added through it join the earlier ones.
  if (TClassRecord* c = Find(Name)) return c;
  auto c = std::make_unique<TClassRecord>();
  c->Name = Name;
  c->Parent = Parent ? Parent : "";
  c->Is = std::move(Is);
  Registry().Classes.push_back(std::move(c));
  // The new class may be a closer match for a type already cached, or the parent that another
  // record was waiting for, so both caches go.
  Registry().ByType.clear();
  for (auto& k : Registry().Classes) k->Built = false;
  return Registry().Classes.back().get();
}

void AddProperty(TClassRecord* Class, TPropInfo Info) {
  std::lock_guard<std::recursive_mutex> g(Registry().Lock);
  Class->Own.push_back(std::make_unique<TPropInfo>(std::move(Info)));
  Registry().ByType.clear();
  for (auto& k : Registry().Classes) k->Built = false;
}

}  // namespace typinfo_detail

namespace {
void RegisterFrameworkClasses();

typinfo_detail::TClassRecord* ClassOf(const TObject* Obj) {
  using namespace typinfo_detail;
  static std::once_flag once;
  // Runs before the lock is taken, as the registration calls take it themselves.
  // RegisterFrameworkClasses must not look up properties, since that would enter this same
  // call_once again.
  std::call_once(once, RegisterFrameworkClasses);
  TRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> g(r.Lock);
  // Uses the object's dynamic type, so Obj must not be null; GetPropList checks that first.
  std::type_index key(typeid(*Obj));
  if (auto it = r.ByType.find(key); it != r.ByType.end()) return it->second;
  TClassRecord* best = nullptr;
  for (auto& c : r.Classes) {
    Build(c.get());
    // A control class without a record of its own ends at its nearest registered ancestor. At
    // equal depth the class registered earlier stays.
    if (c->Is(Obj) && (!best || c->Depth > best->Depth)) best = c.get();
  }
  // A type that matched no class is cached as nullptr too, which saves repeating the search.
  r.ByType[key] = best;
  return best;
}
}  // namespace

const std::vector<const TPropInfo*>& GetPropList(const TObject* Obj) {
  static const std::vector<const TPropInfo*> none;
  auto* c = Obj ? ClassOf(Obj) : nullptr;
  return c ? c->All : none;
}

const TPropInfo* GetPropInfo(const TObject* Obj, const std::string& Name) {
  for (const TPropInfo* p : GetPropList(Obj))
    if (SameText(p->Name, Name)) return p;
  return nullptr;
}

// ---- the framework's own published properties ----

namespace {
void RegisterFrameworkClasses() {
  TPublish<TComponent>("TComponent", "")
      .Str("Name", &TComponent::GetName, &TComponent::SetName)
      .Ord("Tag", &TypeInfoInteger, &TComponent::GetTag, &TComponent::SetTag);
  // Has no parent record, so its list starts empty and its Name is unrelated to the one of
  // TComponent.
  TPublish<TFont>("TFont", "")
      .Ord("Charset", &TypeInfoByte, &TFont::GetCharset, &TFont::SetCharset)
      .Ord("Color", &TypeInfoColor, &TFont::GetColor, &TFont::SetColor)
      .Ord("Height", &TypeInfoInteger, &TFont::GetHeight, &TFont::SetHeight)
      .Str("Name", &TFont::GetName, &TFont::SetName)
      .Ord("Pitch", &TypeInfoFontPitch, &TFont::GetPitch, &TFont::SetPitch)
      .Ord("Size", &TypeInfoInteger, &TFont::GetSize, &TFont::SetSize)
      .Set("Style", &TypeInfoFontStyles, &TFont::GetStyle, &TFont::SetStyle);
  TPublish<TControl>("TControl", "TComponent")
      .Ord("Left", &TypeInfoInteger, &TControl::GetLeft, &TControl::SetLeft)
      .Ord("Top", &TypeInfoInteger, &TControl::GetTop, &TControl::SetTop)
      .Ord("Width", &TypeInfoInteger, &TControl::GetWidth, &TControl::SetWidth)
      .Ord("Height", &TypeInfoInteger, &TControl::GetHeight, &TControl::SetHeight)
      .Ord("Align", &TypeInfoAlign, &TControl::GetAlign, &TControl::SetAlign)
      .Str("Caption", &TControl::GetCaption, &TControl::SetCaption)
      .Ord("Color", &TypeInfoColor, &TControl::GetColor, &TControl::SetColor)
      .Ord("Cursor", &TypeInfoCursor, &TControl::GetCursor, &TControl::SetCursor)
      .Ord("Enabled", &TypeInfoBoolean, &TControl::GetEnabled, &TControl::SetEnabled)
      .Obj("Font", &TControl::GetFont, &TControl::SetFont)
      .Str("Hint", &TControl::GetHint, &TControl::SetHint)
      .Ord("ShowHint", &TypeInfoBoolean, &TControl::GetShowHint, &TControl::SetShowHint)
      .Ord("Visible", &TypeInfoBoolean, &TControl::GetVisible, &TControl::SetVisible)
      .Method("OnClick");
  TPublish<TWinControl>("TWinControl", "TControl")
      .Ord("Ctl3D", &TypeInfoBoolean, &TWinControl::GetCtl3D, &TWinControl::SetCtl3D)
      .Ord("TabStop", &TypeInfoBoolean, &TWinControl::GetTabStop, &TWinControl::SetTabStop);
  TPublish<TCheckBox>("TCheckBox", "TWinControl")
      .Ord("Alignment", &TypeInfoLeftRight, &TCheckBox::GetAlignment, &TCheckBox::SetAlignment)
      .Ord("AllowGrayed", &TypeInfoBoolean, &TCheckBox::GetAllowGrayed, &TCheckBox::SetAllowGrayed)
      .Ord("Checked", &TypeInfoBoolean, &TCheckBox::GetChecked, &TCheckBox::SetChecked)
      .Ord("State", &TypeInfoCheckBoxState, &TCheckBox::GetState, &TCheckBox::SetState);
  TPublish<TRadioButton>("TRadioButton", "TWinControl")
      .Ord("Checked", &TypeInfoBoolean, &TRadioButton::GetChecked, &TRadioButton::SetChecked);
  // Text uses accessors of TControl but is published from here down, so a plain TControl shows
  // Caption and no Text.
  TPublish<TCustomEdit>("TCustomEdit", "TWinControl")
      .Ord("MaxLength", &TypeInfoInteger, &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength)
      .Ord("ReadOnly", &TypeInfoBoolean, &TCustomEdit::GetReadOnly, &TCustomEdit::SetReadOnly)
      .Str("Text", &TControl::GetText, &TControl::SetText)
      .Method("OnChange");
  TPublish<TComboBox>("TComboBox", "TWinControl")
      .Obj("Items", &TComboBox::GetItems, &TComboBox::SetItems)
      .Ord("ItemIndex", &TypeInfoInteger, &TComboBox::GetItemIndex, &TComboBox::SetItemIndex)
      .Str("Text", &TControl::GetText, &TControl::SetText);
  TPublish<TCustomLabel>("TCustomLabel", "TControl")
      .Ord("Alignment", &TypeInfoAlignment, &TCustomLabel::GetAlignment, &TCustomLabel::SetAlignment)
      .Ord("AutoSize", &TypeInfoBoolean, &TCustomLabel::GetAutoSize, &TCustomLabel::SetAutoSize)
      .Ord("Layout", &TypeInfoTextLayout, &TCustomLabel::GetLayout, &TCustomLabel::SetLayout)
      .Ord("Transparent", &TypeInfoBoolean, &TCustomLabel::GetTransparent,
           &TCustomLabel::SetTransparent)
      .Ord("WordWrap", &TypeInfoBoolean, &TCustomLabel::GetWordWrap, &TCustomLabel::SetWordWrap);
}
}  // namespace
