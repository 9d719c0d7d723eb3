// Runtime basics of the framework: the exception families, string and number conversions,
// file-name and file-system helpers, and the command line as the classic runtime splits it.
#pragma once
// The Win32 "A/W" macros (DeleteFile, GetTempPath, GetMessage, MessageBox...) must be in force
// wherever these declarations are seen, so every user gets the same spelling of them.
#include <windows.h>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// Base of every exception the framework and the libraries above it raise.
class Exception : public std::exception {
public:
  explicit Exception(std::string msg) : Message(std::move(msg)) {}
  ~Exception() override = default;
  const char* what() const noexcept override { return Message.c_str(); }
  // The dynamic class name ("EConvertError"), taken from the type unless a class overrides it.
  virtual const char* ClassName() const;
  const std::string& GetMessage() const { return Message; }
  void SetMessage(const std::string& msg) { Message = msg; }

  std::string Message;
};

#define PELMOR_EXCEPTION_CLASS(Name, Base)                     \
  class Name : public Base {                                   \
  public:                                                      \
    explicit Name(std::string msg) : Base(std::move(msg)) {}   \
  };

// Raised by Abort(): ends an operation quietly; the application shows nothing for it.
PELMOR_EXCEPTION_CLASS(EAbort, Exception)
PELMOR_EXCEPTION_CLASS(EConvertError, Exception)
PELMOR_EXCEPTION_CLASS(EInvalidOperation, Exception)
PELMOR_EXCEPTION_CLASS(EOutOfResources, Exception)
PELMOR_EXCEPTION_CLASS(EOutOfMemory, Exception)
PELMOR_EXCEPTION_CLASS(EInvalidGraphic, Exception)
PELMOR_EXCEPTION_CLASS(EInvalidGraphicOperation, Exception)
PELMOR_EXCEPTION_CLASS(ERangeError, Exception)
PELMOR_EXCEPTION_CLASS(EIntOverflow, Exception)
PELMOR_EXCEPTION_CLASS(EStreamError, Exception)
PELMOR_EXCEPTION_CLASS(EReadError, EStreamError)
PELMOR_EXCEPTION_CLASS(EWriteError, EStreamError)
PELMOR_EXCEPTION_CLASS(EFOpenError, EStreamError)
PELMOR_EXCEPTION_CLASS(EFCreateError, EStreamError)
PELMOR_EXCEPTION_CLASS(EListError, Exception)
PELMOR_EXCEPTION_CLASS(EStringListError, EListError)
PELMOR_EXCEPTION_CLASS(EComponentError, Exception)
PELMOR_EXCEPTION_CLASS(EThread, Exception)
PELMOR_EXCEPTION_CLASS(ERegistryException, Exception)
PELMOR_EXCEPTION_CLASS(EInOutError, Exception)
PELMOR_EXCEPTION_CLASS(EInvalidCast, Exception)

#undef PELMOR_EXCEPTION_CLASS

// A failing Windows call, with the system's error code.
class EOSError : public Exception {
public:
  EOSError(std::string msg, DWORD code) : Exception(std::move(msg)), ErrorCode(code) {}
  DWORD ErrorCode;
};

// Raises the silent EAbort.
[[noreturn]] void Abort();
// The system's text for an error code, without the trailing line break.
std::string SysErrorMessage(DWORD code);
// Raises EOSError for GetLastError() (or the given code) with the system's text.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(DWORD code);
// Raises EOSError unless ok (for BOOL results of Windows calls).
void Win32Check(BOOL ok);

// printf-style formatting into a std::string.
std::string FmtStr(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Numbers. Integers accept leading blanks, a sign, decimal digits or hex after "$" or "0x";
// floats use '.' as decimal separator; blanks around a float are allowed.
std::string IntToStr(int64_t value);
std::string IntToHex(uint64_t value, int digits);
int StrToInt(const std::string& s);            // EConvertError when not a valid 32-bit integer
int64_t StrToInt64(const std::string& s);      // EConvertError when not a valid 64-bit integer
int StrToIntDef(const std::string& s, int def);
bool TryStrToInt(const std::string& s, int& value);
double StrToFloat(const std::string& s);       // EConvertError when not a valid number
double StrToFloatDef(const std::string& s, double def);
bool TryStrToFloat(const std::string& s, double& value);
std::string FloatToStr(double value);          // up to 15 significant digits, no exponent for
                                               // ordinary magnitudes

// Text. UpperCase/LowerCase change ASCII letters only; the Ansi forms follow the user's locale.
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
std::string AnsiUpperCase(const std::string& s);
std::string AnsiLowerCase(const std::string& s);
int CompareStr(const std::string& a, const std::string& b);   // byte order
int CompareText(const std::string& a, const std::string& b);  // ASCII case ignored
int AnsiCompareStr(const std::string& a, const std::string& b);
int AnsiCompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
// Text written in Windows-1252 (message tables, the copyright sign) in the code page the program
// runs with, which may be UTF-8.
std::string AnsiFromWindows1252(const std::string& s);
// Trim removes blanks and control characters (everything up to ' ') from both ends.
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);
std::string StringReplaceAll(const std::string& s, const std::string& from, const std::string& to);

// File names. The extension is looked for in the name part only and includes the dot.
std::string ExtractFileExt(const std::string& name);
std::string ExtractFileName(const std::string& name);
std::string ExtractFilePath(const std::string& name);  // keeps the trailing '\' (or ':')
std::string ExtractFileDir(const std::string& name);   // without the trailing '\'
std::string ExtractFileDrive(const std::string& name);
std::string ChangeFileExt(const std::string& name, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);
std::string ExpandFileName(const std::string& name);

// File system.
bool FileExists(const std::string& name);       // an existing file, not a folder
bool DirectoryExists(const std::string& name);
bool DeleteFile(const std::string& name);
bool RenameFile(const std::string& oldName, const std::string& newName);
bool CreateDir(const std::string& dir);
bool ForceDirectories(const std::string& dir);
int64_t FileSizeOf(const std::string& name);    // -1 when the file cannot be queried
std::string GetCurrentDir();
// The temporary folder with a trailing '\'.
std::string GetTempPath();
// Creates a new empty file "<prefix>XXXX.tmp" in dir (the temporary folder when empty) and
// returns its name; raises EOSError when that fails.
std::string GetTempFileName(const std::string& dir, const std::string& prefix);

// Command line. ParamStr(0) is the program's full path; ParamStr(i) for i >= 1 splits the command
// line like the classic runtime: blanks separate, double quotes group and are removed, no escapes.
int ParamCount();
std::string ParamStr(int index);
// The splitting rule itself: every item of the command line, the program name first.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
