// TRegistry and TRegIniFile over the advapi32 registry calls.
#include "framework/Registry.h"
#include <vector>

namespace {

bool IsRelative(const std::string& key) { return key.empty() || key[0] != '\\'; }

std::string StripSlashes(const std::string& key) {
  size_t b = 0, e = key.size();
  while (b < e && key[b] == '\\') ++b;
  while (e > b && key[e - 1] == '\\') --e;
  return key.substr(b, e - b);
}

[[noreturn]] void RegError(const char* what, const std::string& name) {
  throw ERegistryException(std::string(what) + " '" + name + "'");
}

TRegDataType DataTypeOf(DWORD type) {
  switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

// Deletes the subkeys of parent\name, then the key itself.
bool DeleteTree(HKEY parent, const std::string& name) {
  HKEY key;
  if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | DELETE, &key) == ERROR_SUCCESS) {
    std::vector<std::string> children;
    char buf[512];
    for (DWORD i = 0;; ++i) {
      DWORD len = sizeof buf;
      if (RegEnumKeyExA(key, i, buf, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      children.emplace_back(buf, len);
    }
    for (const std::string& child : children) DeleteTree(key, child);
    RegCloseKey(key);
  }
  return RegDeleteKeyA(parent, name.c_str()) == ERROR_SUCCESS;
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(REGSAM AAccess) : access_(AAccess) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY Value) {
  if (Value == rootKey_) return;
  CloseKey();
  rootKey_ = Value;
}

HKEY TRegistry::GetBaseKey(bool Relative) const {
  return Relative && currentKey_ ? currentKey_ : rootKey_;
}

void TRegistry::ChangeKey(HKEY Value, const std::string& Path) {
  CloseKey();
  currentKey_ = Value;
  currentPath_ = Path;
}

HKEY TRegistry::OpenSubKey(const std::string& Key, bool CanCreate, std::string& FullPath) const {
  bool relative = IsRelative(Key);
  std::string sub = StripSlashes(Key);
  HKEY result = nullptr;
  LONG r;
  if (!CanCreate || sub.empty()) {
    r = RegOpenKeyExA(GetBaseKey(relative), sub.c_str(), 0, access_, &result);
  } else {
    DWORD disposition;
    r = RegCreateKeyExA(GetBaseKey(relative), sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        access_, nullptr, &result, &disposition);
  }
  if (r != ERROR_SUCCESS) return nullptr;
  FullPath = relative && currentKey_ && !currentPath_.empty()
                 ? (sub.empty() ? currentPath_ : currentPath_ + "\\" + sub)
                 : sub;
  return result;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
  std::string path;
  HKEY key = OpenSubKey(Key, CanCreate, path);
  if (!key) return false;
  ChangeKey(key, path);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
  REGSAM saved = access_;
  access_ = KEY_READ;
  bool ok = OpenKey(Key, false);
  access_ = saved;
  return ok;
}

void TRegistry::CloseKey() {
  if (!currentKey_) return;
  if (!lazyWrite_) RegFlushKey(currentKey_);
  RegCloseKey(currentKey_);
  currentKey_ = nullptr;
  currentPath_.clear();
}

bool TRegistry::CreateKey(const std::string& Key) {
  std::string sub = StripSlashes(Key);
  HKEY key;
  DWORD disposition;
  if (sub.empty() ||
      RegCreateKeyExA(GetBaseKey(IsRelative(Key)), sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      access_, nullptr, &key, &disposition) != ERROR_SUCCESS)
    throw ERegistryException("Failed to create key " + Key);
  RegCloseKey(key);
  return true;
}

bool TRegistry::DeleteKey(const std::string& Key) {
  // An empty name would be the base key itself; never delete that by accident.
  std::string sub = StripSlashes(Key);
  return !sub.empty() && DeleteTree(GetBaseKey(IsRelative(Key)), sub);
}

bool TRegistry::KeyExists(const std::string& Key) {
  std::string sub = StripSlashes(Key);
  HKEY key;
  if (RegOpenKeyExA(GetBaseKey(IsRelative(Key)), sub.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

bool TRegistry::HasSubKeys() {
  DWORD count = 0;
  return RegQueryInfoKeyA(GetBaseKey(true), nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         count > 0;
}

void TRegistry::GetKeyNames(TStrings* Strings) {
  Strings->Clear();
  HKEY key = GetBaseKey(true);
  DWORD maxLen = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &maxLen, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  std::vector<char> buf(maxLen + 2);
  for (DWORD i = 0;; ++i) {
    DWORD len = static_cast<DWORD>(buf.size());
    if (RegEnumKeyExA(key, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    Strings->Add(std::string(buf.data(), len));
  }
}

void TRegistry::GetValueNames(TStrings* Strings) {
  Strings->Clear();
  HKEY key = GetBaseKey(true);
  DWORD maxLen = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxLen,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  std::vector<char> buf(maxLen + 2);
  for (DWORD i = 0;; ++i) {
    DWORD len = static_cast<DWORD>(buf.size());
    if (RegEnumValueA(key, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    Strings->Add(std::string(buf.data(), len));
  }
}

bool TRegistry::GetDataInfo(const std::string& ValueName, TRegDataInfo& Value) {
  DWORD type = 0, size = 0;
  Value = TRegDataInfo{};
  if (RegQueryValueExA(GetBaseKey(true), ValueName.c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return false;
  Value.RegData = DataTypeOf(type);
  Value.DataSize = static_cast<int>(size);
  return true;
}

bool TRegistry::ValueExists(const std::string& Name) {
  TRegDataInfo info;
  return GetDataInfo(Name, info);
}

bool TRegistry::DeleteValue(const std::string& Name) {
  return RegDeleteValueA(GetBaseKey(true), Name.c_str()) == ERROR_SUCCESS;
}

TRegDataType TRegistry::GetDataType(const std::string& ValueName) {
  TRegDataInfo info;
  return GetDataInfo(ValueName, info) ? info.RegData : rdUnknown;
}

int TRegistry::GetDataSize(const std::string& ValueName) {
  TRegDataInfo info;
  return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

int TRegistry::GetData(const std::string& Name, void* Buffer, DWORD BufSize, TRegDataType& RegData) {
  DWORD type = 0, size = BufSize;
  if (RegQueryValueExA(GetBaseKey(true), Name.c_str(), nullptr, &type, static_cast<BYTE*>(Buffer),
                       &size) != ERROR_SUCCESS)
    RegError("Failed to get data for", Name);
  RegData = DataTypeOf(type);
  return static_cast<int>(size);
}

void TRegistry::PutData(const std::string& Name, const void* Buffer, DWORD BufSize, DWORD RegType) {
  if (RegSetValueExA(GetBaseKey(true), Name.c_str(), 0, RegType, static_cast<const BYTE*>(Buffer),
                     BufSize) != ERROR_SUCCESS)
    RegError("Failed to set data for", Name);
}

std::string TRegistry::ReadString(const std::string& Name) {
  TRegDataInfo info;
  if (!GetDataInfo(Name, info)) return std::string();
  if (info.RegData != rdString && info.RegData != rdExpandString) RegError("Invalid data type for", Name);
  if (info.DataSize <= 0) return std::string();
  std::string s(static_cast<size_t>(info.DataSize), '\0');
  TRegDataType type;
  int len = GetData(Name, s.data(), static_cast<DWORD>(s.size()), type);
  s.resize(static_cast<size_t>(len));
  size_t nul = s.find('\0');  // the terminator, when the value has one
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

int TRegistry::ReadInteger(const std::string& Name) {
  TRegDataInfo info;
  if (!GetDataInfo(Name, info)) RegError("Failed to get data for", Name);
  if (info.RegData != rdInteger || info.DataSize != sizeof(DWORD)) RegError("Invalid data type for", Name);
  DWORD v = 0;
  TRegDataType type;
  GetData(Name, &v, sizeof v, type);
  return static_cast<int>(v);
}

bool TRegistry::ReadBool(const std::string& Name) { return ReadInteger(Name) != 0; }

double TRegistry::ReadFloat(const std::string& Name) {
  TRegDataInfo info;
  if (!GetDataInfo(Name, info)) RegError("Failed to get data for", Name);
  if (info.RegData != rdBinary || info.DataSize != sizeof(double)) RegError("Invalid data type for", Name);
  double v = 0;
  TRegDataType type;
  GetData(Name, &v, sizeof v, type);
  return v;
}

int TRegistry::ReadBinaryData(const std::string& Name, void* Buffer, int BufSize) {
  TRegDataInfo info;
  if (!GetDataInfo(Name, info)) return 0;
  if ((info.RegData != rdBinary && info.RegData != rdUnknown) || info.DataSize > BufSize || BufSize < 0)
    RegError("Invalid data type for", Name);
  TRegDataType type;
  return GetData(Name, Buffer, static_cast<DWORD>(BufSize), type);
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
  PutData(Name, Value.c_str(), static_cast<DWORD>(Value.size() + 1), REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value) {
  PutData(Name, Value.c_str(), static_cast<DWORD>(Value.size() + 1), REG_EXPAND_SZ);
}

void TRegistry::WriteInteger(const std::string& Name, int Value) {
  DWORD v = static_cast<DWORD>(Value);
  PutData(Name, &v, sizeof v, REG_DWORD);
}

void TRegistry::WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

void TRegistry::WriteFloat(const std::string& Name, double Value) {
  PutData(Name, &Value, sizeof Value, REG_BINARY);
}

void TRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize) {
  if (BufSize < 0) RegError("Failed to set data for", Name);
  PutData(Name, Buffer, static_cast<DWORD>(BufSize), REG_BINARY);
}

// ---- TRegIniFile ----

TRegIniFile::TRegIniFile(const std::string& FileName) : TRegIniFile(FileName, KEY_ALL_ACCESS) {}

TRegIniFile::TRegIniFile(const std::string& FileName, REGSAM AAccess)
    : TRegistry(AAccess), fileName_(FileName) {
  SetLazyWrite(true);
  opened_ = OpenKey(FileName, true);
}

TRegIniFile::TRegIniFile(HKEY Root, const std::string& FileName, bool ReadOnly)
    : TRegistry(ReadOnly ? KEY_READ : KEY_ALL_ACCESS), fileName_(FileName) {
  SetLazyWrite(true);
  SetRootKey(Root);
  opened_ = OpenKey(FileName, !ReadOnly);
}

bool TRegIniFile::WithSection(const std::string& Section, bool Create,
                              const std::function<void()>& op) {
  if (!opened_) {
    if (Create) throw ERegistryException("Failed to open key " + fileName_);
    return false;
  }
  if (Section.empty()) {
    op();
    return true;
  }
  std::string path;
  HKEY key = OpenSubKey(Section, Create, path);
  if (!key) {
    if (Create) throw ERegistryException("Failed to create key " + Section);
    return false;
  }
  HKEY savedKey = currentKey_;
  std::string savedPath = currentPath_;
  currentKey_ = key;
  currentPath_ = path;
  auto restore = [&] {
    RegCloseKey(key);
    currentKey_ = savedKey;
    currentPath_ = savedPath;
  };
  try {
    op();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return true;
}

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) {
  std::string result = Default;
  WithSection(Section, false, [&] {
    if (ValueExists(Ident)) result = TRegistry::ReadString(Ident);
  });
  return result;
}

void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident,
                              const std::string& Value) {
  WithSection(Section, true, [&] { TRegistry::WriteString(Ident, Value); });
}

int TRegIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) {
  int result = Default;
  WithSection(Section, false, [&] {
    TRegDataInfo info;
    if (!GetDataInfo(Ident, info)) return;
    if (info.RegData == rdString || info.RegData == rdExpandString)
      result = StrToIntDef(TRegistry::ReadString(Ident), Default);
    else
      result = TRegistry::ReadInteger(Ident);
  });
  return result;
}

void TRegIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TRegIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteInteger(Section, Ident, Value ? 1 : 0);
}

void TRegIniFile::ReadSection(const std::string& Section, TStrings* Strings) {
  Strings->Clear();
  WithSection(Section, false, [&] { GetValueNames(Strings); });
}

void TRegIniFile::ReadSections(TStrings* Strings) {
  if (opened_)
    GetKeyNames(Strings);
  else
    Strings->Clear();
}

void TRegIniFile::ReadSectionValues(const std::string& Section, TStrings* Strings) {
  Strings->Clear();
  WithSection(Section, false, [&] {
    TStringList names;
    GetValueNames(&names);
    for (int i = 0; i < names.GetCount(); ++i) {
      std::string name = names.Get(i);
      std::string value = GetDataType(name) == rdInteger ? IntToStr(TRegistry::ReadInteger(name))
                                                         : TRegistry::ReadString(name);
      Strings->Add(name + "=" + value);
    }
  });
}

void TRegIniFile::EraseSection(const std::string& Section) {
  if (opened_) TRegistry::DeleteKey(Section);
}

void TRegIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  WithSection(Section, false, [&] { DeleteValue(Ident); });
}
