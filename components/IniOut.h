// Binds published properties of a form's controls (or of the form) to string values in the
// registry. Each line of Items is a binding of seven ';'-separated fields: component, property,
// default text, key path, value name, a flag kept as it is, and "1" for never saved.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "framework/Classes.h"
#include "framework/TypInfo.h"

// Scoped: PERFORMANCE_DATA is a type name in the Windows headers.
enum class TRegRoots {
  CLASSES_ROOT, CURRENT_USER, LOCAL_MACHINE, USERS, PERFORMANCE_DATA, CURRENT_CONFIG, DYN_DATA
};

class TIniOut : public TComponent {
public:
  explicit TIniOut(TComponent* AOwner);
  ~TIniOut() override;

  TStrings* GetItems() const { return FItems.get(); }
  void SetItems(TStrings* Value) { FItems->Assign(Value); }
  TRegRoots GetRegistryRoot() const { return FRegistryRoot; }
  void SetRegistryRoot(TRegRoots Value) { FRegistryRoot = Value; }
  const std::string& GetFileName() const { return FFileName; }
  // Kept upper-cased with the extension ".INI"; nothing else uses it.
  void SetFileName(const std::string& Value);

  // Assigns every valid binding's stored text (or its default text) to its property; raises
  // EInvalidCast when the owner is not a form. A failing binding is skipped silently.
  void Load();
  // Writes every valid binding's property text unless its seventh field is "1".
  void Save();

private:
  template <class F> void ForEachBinding(F Step);

  std::unique_ptr<TStringList> FItems;
  TRegRoots FRegistryRoot = TRegRoots::CURRENT_USER;
  std::string FFileName;
};

HKEY RegRootKey(TRegRoots Root);
// Text without leading and trailing characters whose code is below 33.
std::string TrimControlChars(const std::string& Text);
// The field of a 0-based index split at Separator, trimmed; empty when missing.
std::string IniOutField(const std::string& Text, int Index, char Separator);
// A property (or, without PropInfo, every published property joined with "|") as text; a
// string list gives its lines joined with "|".
std::string IniOutPropertyToText(TObject* Object, const TPropInfo* PropInfo);
// The reverse. Form is where component references are looked up (may be nullptr).
void IniOutTextToProperty(TObject* Object, const TPropInfo* PropInfo, const std::string& Text,
                          TComponent* Form = nullptr);
// "[fsBold,fsItalic]" and back; unknown element names in the text are ignored.
std::string IniOutSetToText(uint64_t Value, const TTypeInfo* SetType);
uint64_t IniOutTextToSet(const std::string& Text, const TTypeInfo* SetType);
