/*
 * Reads and writes the viewer's registry values, keeps the recent-file list, reserves temporary
 * bitmap names and finds the data folder. Registry access goes through OpenViewerKey. The reading
 * functions turn its exceptions into an empty string, a default or false, while the writing
 * functions let them through to the caller.
 */
#include "viewer/ViewerSettings.h"

#include <shlobj.h>

#include <algorithm>
#include <memory>

#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "imaging/PGFormats.h"

std::string ViewerRegistryKey = "SOFTWARE\\Pelmora\\";
std::string ViewerSemaphoreName = "Pelmora";

namespace {

std::unique_ptr<TRegistry> OpenViewerKey() {
  auto reg = std::make_unique<TRegistry>();
  reg->SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg->OpenKey(ViewerRegistryKey, true)) throw ERegistryException("Cannot open " + ViewerRegistryKey);
  return reg;
}

}  // namespace

std::string ReadViewerString(const std::string& Name) {
  try {
    auto reg = OpenViewerKey();
    // The type is checked first, so a value of another kind reads as empty.
    if (reg->GetDataType(Name) != rdString && reg->GetDataType(Name) != rdExpandString) return std::string();
    return reg->ReadString(Name);
  } catch (const Exception&) {
    return std::string();
  }
}

void WriteViewerString(const std::string& Name, const std::string& Value) {
  OpenViewerKey()->WriteString(Name, Value);
}

int ReadViewerInteger(const std::string& Name, int Default) {
  try {
    return OpenViewerKey()->ReadInteger(Name);
  } catch (const Exception&) {
    return Default;
  }
}

void WriteViewerInteger(const std::string& Name, int Value) { OpenViewerKey()->WriteInteger(Name, Value); }

bool ViewerIntegerExists(const std::string& Name) {
  try {
    return OpenViewerKey()->GetDataType(Name) == rdInteger;
  } catch (const Exception&) {
    return false;
  }
}

std::vector<std::string> ReadMRU() {
  std::vector<std::string> list;
  for (int i = 1; i <= MRUCount; ++i) list.push_back(ReadViewerString("last" + IntToStr(i)));
  return list;
}

void WriteMRU(const std::vector<std::string>& List) {
  // One open key serves all the writes. Slots beyond the end of List are written as empty, so old
  // names do not linger there.
  auto reg = OpenViewerKey();
  for (int i = 0; i < MRUCount; ++i)
    reg->WriteString("last" + IntToStr(i + 1), size_t(i) < List.size() ? List[size_t(i)] : std::string());
}

std::vector<std::string> MergeMRU(std::vector<std::string> List, const std::string& Name) {
  // Brings the list to five entries. Removing either the match or the last one leaves four, and
  // the insert makes five again. From a, b, c, d, e, opening c gives c, a, b, d, e, and opening f
  // gives f, a, b, c, d.
  List.resize(MRUCount);
  auto at = std::find(List.begin(), List.end(), Name);
  if (at != List.end()) List.erase(at);
  else List.pop_back();
  List.insert(List.begin(), Name);
  return List;
}

std::string ReserveTempBitmapFile(const std::string& Folder) {
  const std::string dir = IncludeTrailingPathDelimiter(Folder);
  for (int n = 1; n <= 256; ++n) {
    const std::string name = dir + "pelmortmp" + IntToStr(n) + ".bmp";
    // CREATE_NEW fails when the file exists, so the test and the reservation are a single step.
    // Any other failure also moves on to the next number, so a folder that cannot be written to
    // ends in an empty result too.
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return name;
    }
  }
  return std::string();
}

namespace {

// A template because it serves both the reader and the writer list. A name without an extension,
// or a list that is null, gives false.
template <class L>
bool ListHasExtension(const L* List, const std::string& FileName) {
  const std::string ext = ExtractExtension(FileName);
  if (ext.empty() || !List) return false;
  for (int i = 0; i < List->GetCount(); ++i)
    if (List->GetItem(i)->GetExtension() == ext) return true;
  return false;
}

}  // namespace

bool HasReaderForFile(const std::string& FileName) { return ListHasExtension(FileFormatReaders, FileName); }
bool HasWriterForFile(const std::string& FileName) { return ListHasExtension(FileFormatWriters, FileName); }

std::string ViewerDataFolder() {
  char buf[MAX_PATH] = {};
  std::string dir;
  // When the application data folder cannot be had, the temporary folder takes its place.
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buf)))
    dir = IncludeTrailingPathDelimiter(buf) + "Pelmora\\";
  else
    dir = GetTempPath() + "Pelmora\\";
  ForceDirectories(ExcludeTrailingPathDelimiter(dir));
  return dir;
}
