// The application object's log file and its exception handler.
#include <cstdio>
#include <memory>

#include "components/plcclass.h"
#include "framework/DateTime.h"
#include "framework/SysUtils.h"

namespace {

constexpr const char* kLine =
    "********************************************************************************";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Writes CR LF itself, which is why Log opens the file in binary mode: text mode on Windows would
// expand the LF once more. The name serves the error message alone.
void WriteLine(std::FILE* f, const std::string& text, const std::string& name) {
  if (std::fputs(text.c_str(), f) < 0 || std::fputs("\r\n", f) < 0)
    throw EInOutError("Cannot write to the log file " + name);
}

// The first of name.l0, name.l1, ... that does not exist yet.
std::string FreeBackupName(const std::string& logName) {
  // For app.log the candidates are app.l0, app.l1 and so on; if those two exist, app.l2 is
  // returned.
  for (int n = 0;; ++n) {
    std::string candidate = ChangeFileExt(logName, ".l" + std::to_string(n));
    if (!FileExists(candidate)) return candidate;
  }
}

}  // namespace

void TPLCApplication::SetLogPrefix(TPLCPathPrefix Prefix) {
  if (LogPrefix == Prefix) return;
  LogPrefix = Prefix;
  SetLogName(logNameSet_);
}

void TPLCApplication::WriteLogHeader(std::FILE* F) {
  WriteLine(F, "", logName_);
  WriteLine(F, "LogFile started: " + DateToStr(Now()) + " " + TimeToStr(Now()), logName_);
  WriteLine(F, "Application    : " + Application->GetTitle(), logName_);
  WriteLine(F, "Path/ExeName   : " + Application->GetExeName(), logName_);
  if (!Version.empty()) WriteLine(F, "Version        : " + Version, logName_);
  WriteLine(F, kLine, logName_);
  WriteLine(F, "", logName_);
  WriteLine(F, "Entries:", logName_);
}

void TPLCApplication::Log(const std::string& Text) {
  bool restart = false;
  // A LogMaxSize of 100 or less switches the limit off. The size is tested before writing, so with
  // a limit of 1000 a file of 1000 bytes still takes the entry and one of 1001 triggers the
  // handling.
  if (LogMaxSize >= 101) {
    const int64_t size = FileSizeOf(logName_);
    if (LogMaxSize < size) {
      bool cancel = false;
      if (OnMaxLogSize) OnMaxLogSize(this, logName_, cancel);
      if (cancel) return;
      if (LogMaxAction == laClearLog) {
        restart = true;
      } else if (LogMaxAction == laBackupLog) {
        // A backup that cannot be made must not cost the log: go on appending to it.
        restart = MoveFileA(logName_.c_str(), FreeBackupName(logName_).c_str()) != 0;
        Application->ProcessMessages();
      }
    }
  }
  const bool rewrite =
      restart || !FileExists(logName_) || (Options.Contains(aoLogAlwaysClear) && !logWritten_);
  // A restarted file gets the header even without aoLogHeader.
  const bool header = restart || (!logWritten_ && Options.Contains(aoLogHeader));
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(logName_.c_str(), rewrite ? "wb" : "ab"));
  if (!f) throw EInOutError("Cannot open the log file " + logName_);
  if (header) WriteLogHeader(f.get());
  if (Text == "#CR") {
    WriteLine(f.get(), "", logName_);
  } else if (Text == "#Header") {
    WriteLogHeader(f.get());
  } else if (Text == "#Line") {
    WriteLine(f.get(), kLine, logName_);
  } else {
    // Marker texts such as #Line are not counted, and the number runs on when the file is
    // restarted. With aoLogNr, entry 7 begins with 00007.
    ++logEntry_;
    std::string line = Options.Contains(aoLogNr) ? FmtStr("%.5d", logEntry_) + ": " + Text : Text;
    if (Options.Contains(aoLogTime)) line += " [" + TimeToStr(Now()) + "]";
    WriteLine(f.get(), line, logName_);
  }
  // Buffered data may fail only at closing, so the result is checked here; release() keeps the
  // deleter from closing the file twice. logWritten_ is set afterwards, so a failed first entry
  // leaves the clearing and the header pending.
  if (std::fclose(f.release()) != 0) throw EInOutError("Cannot write to the log file " + logName_);
  logWritten_ = true;
}

void TPLCApplication::LogException(TObject* Sender, const Exception& E) {
  // The address is the exception object's: C++ keeps no faulting address.
  std::string text = FmtStr("%s, Address: %p", E.Message.c_str(), static_cast<const void*>(&E));
  if (Sender) text = std::string(Sender->ClassName()) + ": " + text;
  Log(text);
}

// A handler that sets cancel suppresses both the log entry and the message.
void TPLCApplication::HandleException(TObject* Sender, const Exception& E) {
  bool cancel = false;
  if (OnException) OnException(Sender, E, cancel);
  if (cancel) return;
  if (Options.Contains(aoLogException)) {
    // A log that cannot be written must not hide the exception it was to record.
    try {
      LogException(Sender, E);
    } catch (const Exception&) {
    }
  }
  Application->ShowException(E);
}
