// The system's open and save dialogs behind TOpenDialog and TSaveDialog, and ShowMessage.
#include "framework/Dialogs.h"

#include <vector>

#include "framework/Forms.h"

// Without an application title the caption falls back to the program's file name, stripped of
// folder and extension.
void ShowMessage(const std::string& Msg) {
  std::string caption = Application->GetTitle();
  if (caption.empty()) caption = ChangeFileExt(ExtractFileName(Application->GetExeName()), "");
  Application->MessageBox(Msg, caption, MB_OK);
}

HWND TCommonDialog::OwnerWindow() { return GetActiveWindow(); }

namespace {

// A selection of many files fills this many characters: a folder and a list of names.
constexpr size_t kFileBufferChars = 65536;

// OptionFlags indexes this table with the option's ordinal, so the entries must stay in the order
// of TOpenOption.
constexpr DWORD kOptionFlags[] = {
    OFN_READONLY, OFN_OVERWRITEPROMPT, OFN_HIDEREADONLY, OFN_NOCHANGEDIR, OFN_SHOWHELP,
    OFN_NOVALIDATE, OFN_ALLOWMULTISELECT, OFN_EXTENSIONDIFFERENT, OFN_PATHMUSTEXIST,
    OFN_FILEMUSTEXIST, OFN_CREATEPROMPT, OFN_SHAREAWARE, OFN_NOREADONLYRETURN,
    OFN_NOTESTFILECREATE, OFN_NONETWORKBUTTON, OFN_NOLONGNAMES, 0 /* ofOldStyleDialog */,
    OFN_NODEREFERENCELINKS, OFN_ENABLEINCLUDENOTIFY, OFN_ENABLESIZING};

// "Text|Pattern|..." as the system wants it: every '|' a NUL, and a second NUL at the end.
std::string SystemFilter(const std::string& Filter) {
  // "Text|*.txt" and "Text|*.txt|" both end up as Text, NUL, *.txt, NUL, NUL, because a closing
  // NUL is added only where the last '|' has not left one.
  std::string s = Filter;
  for (char& c : s)
    if (c == '|') c = '\0';
  if (!s.empty() && s.back() != '\0') s += '\0';
  return s + '\0';
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* AOwner)
    : TCommonDialog(AOwner), files_(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

DWORD TOpenDialog::OptionFlags(TOpenOptions Options) {
  // The old style is chosen by leaving OFN_EXPLORER out, which is why its own table entry is 0.
  // TakeFiles has to split the result by the same option.
  DWORD flags = Options.Contains(ofOldStyleDialog) ? 0 : OFN_EXPLORER;
  for (int i = 0; i <= ofEnableSizing; ++i)
    if (Options.Contains(TOpenOption(i))) flags |= kOptionFlags[i];
  return flags;
}

bool TOpenDialog::Execute() { return DoExecute(GetOpenFileNameA); }

bool TSaveDialog::Execute() { return DoExecute(GetSaveFileNameA); }

bool TOpenDialog::TaskModalDialog(TOpenFileNameFunc DialogFunc, OPENFILENAMEA& DialogData) {
  return DialogFunc(&DialogData) != FALSE;
}

bool TOpenDialog::DoExecute(TOpenFileNameFunc DialogFunc) {
  // The buffer carries the proposed name in and the selection out. It starts zeroed and the copy
  // stops one short of the end, since copy() writes no NUL of its own.
  std::vector<char> file(kFileBufferChars, '\0');
  fileName_.copy(file.data(), file.size() - 1);
  // The structure holds bare pointers into this string, the buffer and the members, so they must
  // stay alive and unchanged until the dialog returns.
  std::string filter = SystemFilter(filter_);

  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = OwnerWindow();
  ofn.lpstrFilter = filter_.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = DWORD(filterIndex_ < 0 ? 0 : filterIndex_);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = DWORD(file.size());
  ofn.lpstrInitialDir = initialDir_.empty() ? nullptr : initialDir_.c_str();
  ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
  ofn.lpstrDefExt = defaultExt_.empty() ? nullptr : defaultExt_.c_str();
  ofn.Flags = OptionFlags(options_);

  bool ok = TaskModalDialog(DialogFunc, ofn);
  if (!ok) {
    // Cancelling also returns FALSE, but with error code 0: the caller then gets false and the
    // earlier file name, filter index and options stay. Another code, such as for a selection too
    // long for the buffer, is thrown.
    DWORD error = CommDlgExtendedError();
    if (error != 0)
      throw ECommonDialogError(FmtStr("The file dialog could not be shown (error 0x%04lX)",
                                      static_cast<unsigned long>(error)),
                               error);
    return false;
  }
  filterIndex_ = int(ofn.nFilterIndex);
  // The dialog reports these two flags back, so each option is set or removed to match, whatever
  // it was before the call.
  options_ = ofn.Flags & OFN_READONLY ? options_ + TOpenOptions{ofReadOnly}
                                      : options_ - TOpenOptions{ofReadOnly};
  options_ = ofn.Flags & OFN_EXTENSIONDIFFERENT ? options_ + TOpenOptions{ofExtensionDifferent}
                                                : options_ - TOpenOptions{ofExtensionDifferent};
  file.back() = '\0';
  TakeFiles(file.data(), ofn.nFileOffset);
  return true;
}

// A single choice is one full path. Several are a folder and names: NUL-separated with the
// explorer dialog (the first name then starts past the folder's NUL), blank-separated with the
// old one.
void TOpenDialog::TakeFiles(const char* Buffer, size_t FileOffset) {
  files_->Clear();
  std::string first = Buffer;
  std::vector<std::string> names;
  if (options_.Contains(ofAllowMultiSelect)) {
    if (options_.Contains(ofOldStyleDialog)) {
      // "C:\DOCS A.TXT B.TXT" splits into the folder C:\DOCS and two names; repeated blanks yield
      // no empty names. Without a blank the text stays one full path.
      size_t blank = first.find(' ');
      if (blank != std::string::npos) {
        std::string rest = first.substr(blank + 1);
        first.resize(blank);
        for (size_t start = 0; start < rest.size();) {
          size_t end = rest.find(' ', start);
          if (end == std::string::npos) end = rest.size();
          if (end > start) names.push_back(rest.substr(start, end - start));
          start = end + 1;
        }
      }
    } else if (FileOffset > first.size()) {
      // For C:\Docs, NUL, a.txt the offset 8 lies past the folder's length 7, so names follow up
      // to an empty one. For the single path C:\Docs\a.txt the offset 8 is below the length 13,
      // and this loop is not reached.
      for (const char* p = Buffer + first.size() + 1; *p; p += std::string(p).size() + 1)
        names.push_back(p);
    }
  }
  if (names.empty()) {
    files_->Add(first);
  } else {
    std::string folder = IncludeTrailingPathDelimiter(first);
    for (const std::string& name : names) files_->Add(folder + name);
  }
  // The list has at least one entry by now. Its first becomes the file name, which the next
  // Execute proposes again.
  fileName_ = files_->Get(0);
}
