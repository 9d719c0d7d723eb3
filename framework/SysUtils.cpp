/*
 * Turns text into numbers and back, takes file names apart, and wraps ANSI Windows calls so that
 * callers deal in std::string. The conversions come in layers: a strict parser decides, the Try
 * form reports false, and the raising and default-value forms build on that. The file-name
 * functions share one search for where the name part starts, and folder creation and the
 * temporary-folder lookup reuse them. System failures surface either as a plain return value or as
 * EOSError through RaiseLastOSError. The one thing kept between calls is the table of class names,
 * which a mutex guards.
 */
#include "framework/SysUtils.h"
#include <algorithm>
#include <cxxabi.h>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>

// Demangled class names, kept for the life of the program so ClassName can hand out pointers.
const char* TypeNameOf(const std::type_info& type) {
  static std::mutex lock;
  // The map is never deleted, and its nodes do not move when others are added, so a c_str() handed
  // out earlier stays valid.
  static std::map<std::string, std::string>* names = new std::map<std::string, std::string>;
  std::lock_guard<std::mutex> guard(lock);
  auto it = names->find(type.name());
  if (it == names->end()) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If
    // demangling fails, the raw type name is stored instead.
    std::unique_ptr<char, void (*)(void*)> plain(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    it = names->emplace(type.name(), status == 0 && plain ? plain.get() : type.name()).first;
  }
  return it->second.c_str();
}

// typeid on *this gives the dynamic type because Exception is polymorphic, so a derived class
// reports its own name without overriding anything.
const char* Exception::ClassName() const { return TypeNameOf(typeid(*this)); }

void Abort() { throw EAbort("Operation aborted"); }

std::string SysErrorMessage(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the pointer
  // argument, which explains the cast; LocalFree must release it. IGNORE_INSERTS leaves %1-style
  // placeholders alone, since no arguments are supplied for them.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = n && text ? std::string(text, n) : std::string();
  if (text) LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
    result.pop_back();
  return result;
}

// The error code is read before anything else runs, because later system calls, such as those
// fetching the message text, may overwrite it.
void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }

void RaiseLastOSError(DWORD code) {
  if (code == 0)
    throw EOSError("A call to an OS function failed", 0);
  std::string text = SysErrorMessage(code);
  if (text.empty()) text = "Unknown error";
  throw EOSError(FmtStr("System Error.  Code: %lu.\r\n", static_cast<unsigned long>(code)) + text,
                 code);
}

// Call this directly on the result of the Windows call: the error code is fetched only here, so
// another call in between could replace it.
void Win32Check(BOOL ok) {
  if (!ok) RaiseLastOSError();
}

std::string FmtStr(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // Formatting takes two passes, one to measure and one to write. A va_list is used up by the
  // first vsnprintf, so measuring works on a copy.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string result;
  if (n > 0) {
    result.resize(static_cast<size_t>(n));
    // The size passed includes the terminator, which lands on the string's own closing null.
    // Without the + 1 the last character would be cut off.
    std::vsnprintf(result.data(), result.size() + 1, fmt, args);
  }
  va_end(args);
  return result;
}

// ---- numbers ----

std::string IntToStr(int64_t value) { return FmtStr("%lld", static_cast<long long>(value)); }

// digits is a minimum width, not a limit: IntToHex(255, 4) gives "00FF", while 0x12345 with 4
// digits still gives "12345". The clamp matters for negative values, which printf would take as a
// request for left alignment.
std::string IntToHex(uint64_t value, int digits) {
  if (digits < 0) digits = 0;
  if (digits > 16) digits = 16;
  return FmtStr("%0*llX", digits, static_cast<unsigned long long>(value));
}

// Parses [blanks][sign](digits | $hex | 0xhex) with nothing after; false on overflow.
static bool ParseInt64(const std::string& s, int64_t& out) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool neg = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  unsigned base = 10;
  if (i < n && s[i] == '$') { base = 16; ++i; }
  else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) { base = 16; i += 2; }
  if (i == n) return false;
  uint64_t v = 0;
  // The magnitude is collected unsigned, and a negative number may be one larger than a positive
  // one, so that INT64_MIN can be parsed.
  const uint64_t limit = neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; i < n; ++i) {
    char c = s[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Tests before multiplying, so v never wraps. With limit 9223372036854775807 and d = 8, the
    // quotient is 922337203685477579; a v of 922337203685477580 is therefore refused, though it
    // would still pass with d = 7.
    if (v > (limit - d) / base) return false;
    v = v * base + d;
  }
  // Negating in unsigned arithmetic avoids signed overflow when the magnitude is 2^63.
  out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

static std::string NotInteger(const std::string& s) {
  return "'" + s + "' is not a valid integer value";
}

// value is written only on success. The text is parsed as 64 bits first, so a number such as
// 3000000000 is recognised and then refused by the range test.
bool TryStrToInt(const std::string& s, int& value) {
  int64_t v;
  if (!ParseInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToInt(const std::string& s) {
  int v;
  if (!TryStrToInt(s, v)) throw EConvertError(NotInteger(s));
  return v;
}

int64_t StrToInt64(const std::string& s) {
  int64_t v;
  if (!ParseInt64(s, v)) throw EConvertError(NotInteger(s));
  return v;
}

int StrToIntDef(const std::string& s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}

// Accepts only [blanks][sign]digits[.digits][(e|E)[sign]digits][blanks] with some digit in the
// mantissa, so strtod's extras (hex, "inf", "nan") are refused.
static bool FloatSyntaxOk(const std::string& s, size_t& b, size_t& e) {
  b = 0;
  e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  size_t i = b;
  // Skips a run of digits, moving the shared index i, and returns the run's length, so callers can
  // tell an absent run from a present one.
  auto digits = [&] { size_t k = i; while (i < e && s[i] >= '0' && s[i] <= '9') ++i; return i - k; };
  if (i < e && (s[i] == '+' || s[i] == '-')) ++i;
  // Digits on both sides of the point are added up, so "5." and ".5" pass while "." alone fails.
  size_t mant = digits();
  if (i < e && s[i] == '.') { ++i; mant += digits(); }
  if (mant == 0) return false;
  if (i < e && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < e && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == e;
}

bool TryStrToFloat(const std::string& s, double& value) {
  size_t b, e;
  if (!FloatSyntaxOk(s, b, e)) return false;
  std::string t = s.substr(b, e - b);
  errno = 0;
  double v = std::strtod(t.c_str(), nullptr);
  // An overflowing number such as "1e999" has valid syntax, but strtod turns it into infinity,
  // which is refused here. value then stays untouched.
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

double StrToFloat(const std::string& s) {
  double v;
  if (!TryStrToFloat(s, v)) throw EConvertError("'" + s + "' is not a valid floating point value");
  return v;
}

double StrToFloatDef(const std::string& s, double def) {
  double v;
  return TryStrToFloat(s, v) ? v : def;
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  std::string s = FmtStr("%.15G", value);
  size_t e = s.find('E');
  if (e == std::string::npos) return s;
  // "1.5E+020" style exponents become "1.5E20".
  std::string mant = s.substr(0, e), exp = s.substr(e + 1);
  // Only a minus sign is kept, and leading zeros go except for a last digit: "1E-05" splits into
  // "1" and "-05" and becomes "1E-5", while "1E+20" becomes "1E20".
  bool neg = !exp.empty() && exp[0] == '-';
  size_t k = (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) ? 1 : 0;
  while (k + 1 < exp.size() && exp[k] == '0') ++k;
  return mant + "E" + (neg ? "-" : "") + exp.substr(k);
}

// ---- text ----

std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string AnsiUpperCase(const std::string& s) {
  std::string r = s;
  if (!r.empty()) CharUpperBuffA(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

std::string AnsiFromWindows1252(const std::string& s) {
  const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // ASCII bytes mean the same in both code pages, and a program already running in 1252 needs no
  // conversion, so the text is returned as it is.
  if (ascii || GetACP() == 1252) return s;
  std::wstring w(s.size(), L'\0');
  w.resize(size_t(MultiByteToWideChar(1252, 0, s.data(), int(s.size()), w.data(), int(w.size()))));
  const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string r(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), r.data(), n, nullptr, nullptr);
  return r;
}

std::string AnsiLowerCase(const std::string& s) {
  std::string r = s;
  if (!r.empty()) CharLowerBuffA(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

int CompareStr(const std::string& a, const std::string& b) { return a.compare(b); }

// Folding to lower case also fixes the order of the characters between 'Z' and 'a': '_' sorts
// before the letters here, whereas folding to upper case would put it after them.
int CompareText(const std::string& a, const std::string& b) {
  return LowerCase(a).compare(LowerCase(b));
}

static int LocaleCompare(const std::string& a, const std::string& b, DWORD flags) {
  int r = CompareStringA(LOCALE_USER_DEFAULT, flags, a.data(), static_cast<int>(a.size()), b.data(),
                         static_cast<int>(b.size()));
  // CompareStringA answers 1, 2 or 3, so subtracting CSTR_EQUAL (2) gives the usual -1, 0 or 1.
  // Zero means the call failed, and byte order decides instead.
  return r == 0 ? a.compare(b) : r - CSTR_EQUAL;
}

int AnsiCompareStr(const std::string& a, const std::string& b) { return LocaleCompare(a, b, 0); }

int AnsiCompareText(const std::string& a, const std::string& b) {
  return LocaleCompare(a, b, NORM_IGNORECASE);
}

bool SameText(const std::string& a, const std::string& b) { return CompareText(a, b) == 0; }

static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimLeft(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return s.substr(b);
}

std::string TrimRight(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return s.substr(0, e);
}

std::string Trim(const std::string& s) { return TrimLeft(TrimRight(s)); }

std::string StringReplaceAll(const std::string& s, const std::string& from, const std::string& to) {
  // An empty search text would match at every position without moving pos forward, and the loop
  // would not end.
  if (from.empty()) return s;
  std::string r;
  size_t pos = 0;
  // The search resumes after the match in the source, so inserted text is not scanned again:
  // replacing "aa" by "b" in "aaa" gives "ba".
  for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size())
    r.append(s, pos, hit - pos).append(to);
  return r.append(s, pos, std::string::npos);
}

// ---- file names ----

static bool IsPathDelim(char c) { return c == '\\' || c == '/'; }

// Index of the first character of the name part.
static size_t NameStart(const std::string& name) {
  // Scans back to the last delimiter or drive colon: "C:\dir\a.txt" gives 7 and "C:a.txt" gives 2.
  // A name ending in a delimiter gives its full length, which means an empty name part.
  size_t i = name.size();
  while (i > 0 && !IsPathDelim(name[i - 1]) && name[i - 1] != ':') --i;
  return i;
}

static size_t ExtStart(const std::string& name) {
  size_t start = NameStart(name), dot = name.rfind('.');
  // A dot before the name part belongs to a folder, so "dir.d\file" has no extension.
  return dot != std::string::npos && dot >= start ? dot : std::string::npos;
}

std::string ExtractFileExt(const std::string& name) {
  size_t dot = ExtStart(name);
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ExtractFileName(const std::string& name) { return name.substr(NameStart(name)); }

std::string ExtractFilePath(const std::string& name) { return name.substr(0, NameStart(name)); }

std::string ExtractFileDir(const std::string& name) {
  size_t i = NameStart(name);
  // Keep the delimiter of a root ("C:\", "\") but drop any other trailing one.
  if (i > 1 && IsPathDelim(name[i - 1]) && !IsPathDelim(name[i - 2]) && name[i - 2] != ':') --i;
  return name.substr(0, i);
}

std::string ExtractFileDrive(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':') return name.substr(0, 2);
  if (name.size() >= 2 && IsPathDelim(name[0]) && IsPathDelim(name[1])) {
    // \\server\share
    size_t p = name.find_first_of("\\/", 2);
    if (p == std::string::npos) return name;
    size_t q = name.find_first_of("\\/", p + 1);
    return name.substr(0, q);
  }
  return std::string();
}

// ext must bring its own dot. An empty ext strips the extension, and a name without one simply
// gets ext appended.
std::string ChangeFileExt(const std::string& name, const std::string& ext) {
  size_t dot = ExtStart(name);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  return !path.empty() && IsPathDelim(path.back()) ? path : path + "\\";
}

// Removes a single delimiter even from a root, so "C:\" becomes "C:"; ForceDirectories relies on
// recognising that form.
std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  return !path.empty() && IsPathDelim(path.back()) ? path.substr(0, path.size() - 1) : path;
}

std::string ExpandFileName(const std::string& name) {
  char buf[MAX_PATH * 2];
  char* filePart = nullptr;
  DWORD n = GetFullPathNameA(name.c_str(), sizeof buf, buf, &filePart);
  // A result at or above the buffer size is the length needed, not a length written, so buf holds
  // no usable path then.
  if (n == 0 || n >= sizeof buf) return name;
  return std::string(buf, n);
}

// ---- file system ----

bool FileExists(const std::string& name) {
  DWORD a = GetFileAttributesA(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& name) {
  DWORD a = GetFileAttributesA(name.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included; without the first test a
  // missing path would count as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Where the Windows macro spells DeleteFile as DeleteFileA, this function overloads the system's.
// The const char* argument selects the system call; passing name itself would recurse.
bool DeleteFile(const std::string& name) { return ::DeleteFileA(name.c_str()) != 0; }

bool RenameFile(const std::string& oldName, const std::string& newName) {
  return MoveFileA(oldName.c_str(), newName.c_str()) != 0;
}

bool CreateDir(const std::string& dir) { return CreateDirectoryA(dir.c_str(), nullptr) != 0; }

bool ForceDirectories(const std::string& dir) {
  std::string d = ExcludeTrailingPathDelimiter(dir);
  if (d.empty()) return false;
  if (DirectoryExists(d) || (d.size() == 2 && d[1] == ':')) return true;
  std::string parent = ExtractFileDir(d);
  // Parents are made first: "C:\a\b" recurses to "C:\a" and then "C:\", which counts as present.
  // An empty parent ends the recursion for relative paths, and parent != d ends it where nothing
  // more can be split off.
  if (parent != d && !parent.empty() && !ForceDirectories(parent)) return false;
  // The second test accepts a folder that someone else created in the meantime.
  return CreateDir(d) || DirectoryExists(d);
}

int64_t FileSizeOf(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string GetCurrentDir() {
  char buf[MAX_PATH * 2];
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string GetTempPath() {
  char buf[MAX_PATH + 1];
  DWORD n = ::GetTempPathA(sizeof buf, buf);
  if (n == 0 || n > MAX_PATH) return IncludeTrailingPathDelimiter(GetCurrentDir());
  return IncludeTrailingPathDelimiter(std::string(buf, n));
}

std::string GetTempFileName(const std::string& dir, const std::string& prefix) {
  std::string folder = dir.empty() ? GetTempPath() : dir;
  char buf[MAX_PATH + 1];
  // Passing 0 as the number makes the system pick an unused name and create the file, which the
  // caller then has to delete.
  if (!::GetTempFileNameA(folder.c_str(), prefix.c_str(), 0, buf)) RaiseLastOSError();
  return buf;
}

// ---- command line ----

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> items;
  const char* p = commandLine.c_str();
  for (;;) {
    // Blanks and empty quote pairs between items are skipped.
    for (;;) {
      while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
      if (p[0] == '"' && p[1] == '"') p += 2;
      else break;
    }
    if (!*p) break;
    std::string item;
    // Quotes may open and close in the middle of an item, and only blanks outside them end it: a
    // "b c"d yields the items a and b cd. An unclosed quote runs to the end of the line.
    while (static_cast<unsigned char>(*p) > ' ') {
      if (*p == '"') {
        ++p;
        while (*p && *p != '"') item += *p++;
        if (*p) ++p;
      } else {
        item += *p++;
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

int ParamCount() {
  size_t n = SplitCommandLine(GetCommandLineA()).size();
  return n > 1 ? static_cast<int>(n - 1) : 0;
}

std::string ParamStr(int index) {
  // The program's path comes from the module rather than from the command line, whose first item
  // is whatever the launcher wrote there.
  if (index == 0) {
    char buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    return n && n < sizeof buf ? std::string(buf, n) : std::string();
  }
  std::vector<std::string> items = SplitCommandLine(GetCommandLineA());
  return index > 0 && static_cast<size_t>(index) < items.size() ? items[index] : std::string();
}
