// Ini files on disk through the system's profile functions.
#pragma once
#include "framework/Classes.h"
#include <string>

class EIniFileException : public Exception {
public:
  explicit EIniFileException(std::string msg) : Exception(std::move(msg)) {}
};

// Sections and idents of one ini file. A name without a folder means the Windows folder, as
// the profile functions have it. Reads fall back to Default; a failing write raises
// EIniFileException.
class TIniFile : public TObject {
public:
  explicit TIniFile(const std::string& FileName) : fileName_(FileName) {}
  ~TIniFile() override;
  const std::string& GetFileName() const { return fileName_; }

  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default);
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  bool SectionExists(const std::string& Section);
  bool ValueExists(const std::string& Section, const std::string& Ident);
  void ReadSection(const std::string& Section, TStrings* Strings);        // idents
  void ReadSections(TStrings* Strings);                                   // section names
  void ReadSectionValues(const std::string& Section, TStrings* Strings);  // "ident=value"
  void EraseSection(const std::string& Section);
  void DeleteKey(const std::string& Section, const std::string& Ident);
  // Writes what the system still caches for the file.
  void UpdateFile();

private:
  // A double-NUL-terminated list from the profile functions (section nullptr: section names).
  void ReadList(const char* Section, TStrings* Strings);
  std::string fileName_;
};
