// Registry access over advapi32: TRegistry for one open key at a time, TRegIniFile for
// ini-style sections (subkeys) and idents (values).
#pragma once
#include "framework/Classes.h"
#include <string>

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  int DataSize = 0;
};

// One registry root and the key currently open under it. Reading a missing value: ReadString
// gives "" and ReadBinaryData 0, the other reads raise ERegistryException; every read of a
// value of the wrong type raises ERegistryException; a failing write raises it too.
class TRegistry : public TObject {
public:
  TRegistry();
  explicit TRegistry(REGSAM AAccess);
  ~TRegistry() override;

  HKEY GetRootKey() const { return rootKey_; }
  void SetRootKey(HKEY Value);  // closes the open key
  HKEY GetCurrentKey() const { return currentKey_; }
  const std::string& GetCurrentPath() const { return currentPath_; }
  REGSAM GetAccess() const { return access_; }
  void SetAccess(REGSAM Value) { access_ = Value; }
  bool GetLazyWrite() const { return lazyWrite_; }
  void SetLazyWrite(bool Value) { lazyWrite_ = Value; }

  // A key starting with '\' is taken from the root, any other from the open key (or the root).
  bool OpenKey(const std::string& Key, bool CanCreate);
  bool OpenKeyReadOnly(const std::string& Key);
  void CloseKey();
  bool CreateKey(const std::string& Key);   // ERegistryException when it cannot be created
  bool DeleteKey(const std::string& Key);   // deletes the subkeys too
  bool KeyExists(const std::string& Key);
  bool HasSubKeys();
  void GetKeyNames(TStrings* Strings);
  void GetValueNames(TStrings* Strings);

  bool ValueExists(const std::string& Name);
  bool DeleteValue(const std::string& Name);
  bool GetDataInfo(const std::string& ValueName, TRegDataInfo& Value);
  TRegDataType GetDataType(const std::string& ValueName);  // rdUnknown when missing
  int GetDataSize(const std::string& ValueName);           // -1 when missing

  std::string ReadString(const std::string& Name);
  int ReadInteger(const std::string& Name);
  bool ReadBool(const std::string& Name);
  double ReadFloat(const std::string& Name);
  // Copies the binary value into Buffer; raises when it is larger than BufSize.
  int ReadBinaryData(const std::string& Name, void* Buffer, int BufSize);

  void WriteString(const std::string& Name, const std::string& Value);
  void WriteExpandString(const std::string& Name, const std::string& Value);
  void WriteInteger(const std::string& Name, int Value);
  void WriteBool(const std::string& Name, bool Value);
  void WriteFloat(const std::string& Name, double Value);
  void WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize);

protected:
  HKEY GetBaseKey(bool Relative) const;
  void ChangeKey(HKEY Value, const std::string& Path);
  // Opens or creates Key (see OpenKey for the path rule) without making it current.
  HKEY OpenSubKey(const std::string& Key, bool CanCreate, std::string& FullPath) const;
  void PutData(const std::string& Name, const void* Buffer, DWORD BufSize, DWORD RegType);
  int GetData(const std::string& Name, void* Buffer, DWORD BufSize, TRegDataType& RegData);

  HKEY rootKey_ = HKEY_CURRENT_USER;
  HKEY currentKey_ = nullptr;
  std::string currentPath_;
  REGSAM access_ = KEY_ALL_ACCESS;
  bool lazyWrite_ = true;
};

// Ini-file operations on the registry: a section is a subkey of the key opened at creation
// (empty section = that key itself), an ident a value in it. Integers and Booleans are stored
// as text, as ini files hold them; reads fall back to Default for missing values.
class TRegIniFile : public TRegistry {
public:
  // Opens (creating) FileName as key under HKEY_CURRENT_USER with lazy writing.
  explicit TRegIniFile(const std::string& FileName);
  TRegIniFile(const std::string& FileName, REGSAM AAccess);
  // Opens FileName under Root: read-only (never creating it) when ReadOnly, so settings under
  // HKEY_LOCAL_MACHINE read without write rights; otherwise creating it.
  TRegIniFile(HKEY Root, const std::string& FileName, bool ReadOnly);

  // Whether the ini file's key opened. When it did not, reads give their defaults and writes
  // raise ERegistryException; nothing acts on the root key instead.
  bool GetOpened() const { return opened_; }

  const std::string& GetFileName() const { return fileName_; }

  using TRegistry::ReadString;
  using TRegistry::WriteString;
  using TRegistry::ReadInteger;
  using TRegistry::WriteInteger;
  using TRegistry::ReadBool;
  using TRegistry::WriteBool;
  using TRegistry::DeleteKey;

  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default);
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  void ReadSection(const std::string& Section, TStrings* Strings);        // value names
  void ReadSections(TStrings* Strings);                                   // subkey names
  void ReadSectionValues(const std::string& Section, TStrings* Strings);  // "name=value"
  void EraseSection(const std::string& Section);
  void DeleteKey(const std::string& Section, const std::string& Ident);   // deletes the value

private:
  // Runs op with the section's key as current key, then restores the ini file's own key.
  bool WithSection(const std::string& Section, bool Create, const std::function<void()>& op);
  std::string fileName_;
  bool opened_ = false;
};
