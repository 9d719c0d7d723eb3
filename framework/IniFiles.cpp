/*
 * Reads and writes go straight to the Windows profile functions under the file's name; no text of
 * the file is kept here. Integers and bools are stored as text and pass through ReadString and
 * WriteString, while the listing and existence calls share ReadList. Both basic readers repeat the
 * system call with a larger buffer until the answer fits.
 */
#include "framework/IniFiles.h"
#include <cstring>
#include <vector>

TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) {
  // The call cuts at the buffer end without telling, so grow until the text fits with room.
  for (DWORD size = 1024;; size *= 4) {
    std::vector<char> buf(size);
    DWORD n = GetPrivateProfileStringA(Section.c_str(), Ident.c_str(), Default.c_str(), buf.data(),
                                       size, fileName_.c_str());
    // A cut text returns size - 1, the same as one that just fits, so 1023 characters in the first
    // buffer cause a second call with 4096. At 16 MB the text is returned even if cut.
    if (n < size - 1 || size >= (1u << 24)) return std::string(buf.data(), n);
  }
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) {
  if (!WritePrivateProfileStringA(Section.c_str(), Ident.c_str(), Value.c_str(), fileName_.c_str()))
    throw EIniFileException("Unable to write to " + fileName_);
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) {
  std::string s = ReadString(Section, Ident, "");
  // A missing ident and one with an empty value both give Default.
  return s.empty() ? Default : StrToIntDef(s, Default);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniFile::ReadList(const char* Section, TStrings* Strings) {
  Strings->Clear();
  for (DWORD size = 4096;; size *= 4) {
    std::vector<char> buf(size);
    DWORD n = GetPrivateProfileStringA(Section, nullptr, "", buf.data(), size, fileName_.c_str());
    // A cut list returns size - 2, because it ends with two NULs. The continue still runs the
    // loop's size *= 4.
    if (n >= size - 2 && size < (1u << 24)) continue;  // cut: try a larger buffer
    // Steps from one NUL to the next: the names a and bc start at offsets 0 and 2, and an empty
    // name or the end of the n characters stops the walk.
    for (const char* p = buf.data(); p < buf.data() + n && *p; p += strlen(p) + 1) Strings->Add(p);
    return;
  }
}

void TIniFile::ReadSection(const std::string& Section, TStrings* Strings) {
  ReadList(Section.c_str(), Strings);
}

void TIniFile::ReadSections(TStrings* Strings) { ReadList(nullptr, Strings); }

bool TIniFile::SectionExists(const std::string& Section) {
  TStringList idents;
  ReadSection(Section, &idents);
  // A section that is there but has no idents counts as missing.
  return idents.GetCount() > 0;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) {
  TStringList idents;
  ReadSection(Section, &idents);
  return idents.IndexOf(Ident) >= 0;
}

void TIniFile::ReadSectionValues(const std::string& Section, TStrings* Strings) {
  TStringList idents;
  ReadSection(Section, &idents);
  Strings->BeginUpdate();
  Strings->Clear();
  for (int i = 0; i < idents.GetCount(); ++i)
    Strings->Add(idents.Get(i) + "=" + ReadString(Section, idents.Get(i), ""));
  Strings->EndUpdate();
}

void TIniFile::EraseSection(const std::string& Section) {
  // A null ident removes the whole section; the null value in DeleteKey removes just that ident.
  if (!WritePrivateProfileStringA(Section.c_str(), nullptr, nullptr, fileName_.c_str()))
    throw EIniFileException("Unable to write to " + fileName_);
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  WritePrivateProfileStringA(Section.c_str(), Ident.c_str(), nullptr, fileName_.c_str());
}

void TIniFile::UpdateFile() { WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName_.c_str()); }
