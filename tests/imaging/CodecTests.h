// Helpers shared by the tests of the JPEG, PNG and PCX codecs: the text of an expected exception,
// information queries, the process's private memory for leak checks, and streams that fail.
#pragma once
#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "framework/Classes.h"
#include "imaging/PGraphic.h"

namespace codectests {

// The message of the E that f raises, or "(nothing raised)"; other exceptions pass on.
template <class E>
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message;
  }
  return "(nothing raised)";
}

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}

struct Info {
  bool ok = false;
  int pages = 0, bits = 0, height = 0, width = 0;
  std::string colors, remark, details, format;
};

// GetFileFormatInfo of a file held in memory, found by its signature.
inline Info InfoOf(const std::string& bytes) {
  Info i;
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  i.ok = GetFileFormatInfo(&s, "", 0, i.pages, i.bits, i.colors, i.height, i.width, i.remark,
                           i.details, i.format);
  return i;
}

inline size_t PrivateBytes() {
  using Fn = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
  static auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "K32GetProcessMemoryInfo")));
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  fn(GetCurrentProcess(), reinterpret_cast<PPROCESS_MEMORY_COUNTERS>(&pmc), sizeof pmc);
  return pmc.PrivateUsage;
}

// A stream that refuses writes after a few kilobytes.
class FullStream : public TMemoryStream {
public:
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (GetSize() + Count > 4096) return 0;
    return TMemoryStream::Write(Buffer, Count);
  }
};

// A stream whose reads fail once the position passes a limit.
class FailingStream : public TReadOnlyMemoryStream {
public:
  FailingStream(const std::string& Bytes, int64_t Limit)
      : TReadOnlyMemoryStream(Bytes.data(), int64_t(Bytes.size())), limit_(Limit) {}
  int32_t Read(void* Buffer, int32_t Count) override {
    if (GetPosition() + Count > limit_) throw EReadError("Stream read error");
    return TReadOnlyMemoryStream::Read(Buffer, Count);
  }

private:
  int64_t limit_;
};

}  // namespace codectests
