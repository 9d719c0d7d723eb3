// Published properties: per class, in declared order after the inherited ones, each property's
// name, kind, type (enumeration and set element names, ordinal range) and typed access. Settings
// binders and frame controllers find properties by name here (case-insensitive). Only the
// properties that are bound by name somewhere are registered, not every property of a class.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "framework/GraphicsIdents.h"

enum TTypeKind {
  tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod,
  tkWChar, tkLString
};

struct TTypeInfo {
  std::string Name;  // "Integer", "Boolean", "TColor", "TFontStyles"...
  TTypeKind Kind = tkUnknown;
  int64_t MinValue = 0, MaxValue = 0;  // ordinal range (of the elements for a set)
  std::vector<std::string> Names;      // enumeration names; a set's element names
};

// Shared type descriptions.
extern const TTypeInfo TypeInfoInteger, TypeInfoByte, TypeInfoWord, TypeInfoChar, TypeInfoBoolean,
    TypeInfoDouble, TypeInfoString, TypeInfoColor, TypeInfoCursor, TypeInfoFontStyles,
    TypeInfoFontPitch, TypeInfoAlign, TypeInfoAlignment, TypeInfoTextLayout, TypeInfoCheckBoxState,
    TypeInfoLeftRight, TypeInfoObject, TypeInfoNotifyEvent;

// Element name of an enumeration value ("" outside the range); -1 for an unknown name.
std::string GetEnumName(const TTypeInfo* Type, int64_t Value);
int64_t GetEnumValue(const TTypeInfo* Type, const std::string& Name);  // case-insensitive

struct TPropInfo {
  std::string Name;
  const TTypeInfo* Type = nullptr;
  TTypeKind Kind() const { return Type ? Type->Kind : tkUnknown; }
  // Ordinals (integers, characters, enumerations, sets as bits), floats, strings, objects.
  // Method properties have no accessors: handlers are bound in code and carry no name.
  std::function<int64_t(TObject*)> GetOrd;
  std::function<void(TObject*, int64_t)> SetOrd;
  std::function<double(TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<std::string(TObject*)> GetStr;
  std::function<void(TObject*, const std::string&)> SetStr;
  std::function<TObject*(TObject*)> GetObject;
  std::function<void(TObject*, TObject*)> SetObject;
};

// The published properties of Obj's most derived registered class, inherited ones first.
const std::vector<const TPropInfo*>& GetPropList(const TObject* Obj);
// nullptr when the class has no such published property.
const TPropInfo* GetPropInfo(const TObject* Obj, const std::string& Name);

namespace typinfo_detail {
struct TClassRecord;
TClassRecord* RegisterClass(const char* Name, const char* Parent,
                            std::function<bool(const TObject*)> Is);
void AddProperty(TClassRecord* Class, TPropInfo Info);
template <class M> struct Arg;
template <class C, class A> struct Arg<void (C::*)(A)> { using Type = std::decay_t<A>; };
}  // namespace typinfo_detail

// Registers the published properties of class T (Parent: the registered class it inherits from,
// or "" for none), in declared order:
//   TPublish<TCheckBox>("TCheckBox", "TWinControl")
//       .Ord("Checked", &TypeInfoBoolean, &TCheckBox::GetChecked, &TCheckBox::SetChecked);
template <class T>
class TPublish {
public:
  TPublish(const char* Name, const char* Parent)
      : class_(typinfo_detail::RegisterClass(
            Name, Parent, [](const TObject* O) { return dynamic_cast<const T*>(O) != nullptr; })) {}

  template <class G, class S>
  TPublish& Ord(const char* Name, const TTypeInfo* Type, G Get, S Set) {
    using A = typename typinfo_detail::Arg<S>::Type;
    TPropInfo p{Name, Type};
    p.GetOrd = [Get](TObject* O) { return int64_t((Self(O)->*Get)()); };
    p.SetOrd = [Set](TObject* O, int64_t V) {
      if constexpr (std::is_same_v<A, bool>) (Self(O)->*Set)(V != 0);
      else (Self(O)->*Set)(static_cast<A>(V));
    };
    typinfo_detail::AddProperty(class_, std::move(p));
    return *this;
  }
  template <class G, class S>
  TPublish& Set(const char* Name, const TTypeInfo* Type, G Get, S Set) {
    using A = typename typinfo_detail::Arg<S>::Type;
    TPropInfo p{Name, Type};
    p.GetOrd = [Get](TObject* O) { return int64_t((Self(O)->*Get)().Bits()); };
    p.SetOrd = [Set](TObject* O, int64_t V) { (Self(O)->*Set)(A::FromBits(uint64_t(V))); };
    typinfo_detail::AddProperty(class_, std::move(p));
    return *this;
  }
  template <class G, class S>
  TPublish& Float(const char* Name, G Get, S Set) {
    TPropInfo p{Name, &TypeInfoDouble};
    p.GetFloat = [Get](TObject* O) { return double((Self(O)->*Get)()); };
    p.SetFloat = [Set](TObject* O, double V) { (Self(O)->*Set)(V); };
    typinfo_detail::AddProperty(class_, std::move(p));
    return *this;
  }
  template <class G, class S>
  TPublish& Str(const char* Name, G Get, S Set) {
    TPropInfo p{Name, &TypeInfoString};
    p.GetStr = [Get](TObject* O) { return std::string((Self(O)->*Get)()); };
    p.SetStr = [Set](TObject* O, const std::string& V) { (Self(O)->*Set)(V); };
    typinfo_detail::AddProperty(class_, std::move(p));
    return *this;
  }
  // An object property: Set may be nullptr for owned sub-objects that only take their text.
  template <class G, class S>
  TPublish& Obj(const char* Name, G Get, S Set) {
    TPropInfo p{Name, &TypeInfoObject};
    p.GetObject = [Get](TObject* O) -> TObject* { return (Self(O)->*Get)(); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      using A = typename typinfo_detail::Arg<S>::Type;
      p.SetObject = [Set](TObject* O, TObject* V) { (Self(O)->*Set)(dynamic_cast<A>(V)); };
    }
    typinfo_detail::AddProperty(class_, std::move(p));
    return *this;
  }
  TPublish& Method(const char* Name) {
    typinfo_detail::AddProperty(class_, TPropInfo{Name, &TypeInfoNotifyEvent});
    return *this;
  }

private:
  static T* Self(TObject* O) { return static_cast<T*>(O); }
  typinfo_detail::TClassRecord* class_;
};

// A type description of an enumeration with names in order (values 0..n-1).
TTypeInfo EnumTypeInfo(const char* Name, std::vector<std::string> Names);
// A set type over an enumeration type.
TTypeInfo SetTypeInfo(const char* Name, const TTypeInfo& Elements);
