// Helpers shared by the codec tests: the text of an expected exception, pixels as text,
// information queries, the process's private memory for leak checks, and streams that fail.
#pragma once
#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <cstdio>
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

// What reader R raises for Bytes at page Index: the message of its E, "" for nothing, and anything
// else marked as such.
template <class R, class E>
std::string ReaderError(const std::string& Bytes, int Index = 0) {
  try {
    R reader;
    TPixelGraphic g;
    TReadOnlyMemoryStream s(Bytes.data(), int64_t(Bytes.size()));
    reader.Read(&s, &g, Index);
  } catch (const E& e) {
    return e.Message;
  } catch (const std::exception& e) {
    return std::string("wrong exception: ") + e.what();
  }
  return "";
}

// Colours row by row from the top, RRGGBB, pixels separated by blanks, rows by "|"; with Letters
// a 1-bit image reads "K" for black and "W" for white, unseparated.
inline std::string Pixels(TPixelGraphic* G, bool Letters = false) {
  std::string s;
  char buf[16];
  for (int y = 0; y < G->GetHeight(); ++y) {
    if (y) s += '|';
    for (int x = 0; x < G->GetWidth(); ++x) {
      TRGB c = G->GetPixelColor(x, y);
      if (Letters && G->GetBitsPerPixel() == 1) {
        s += c == 0 ? 'K' : 'W';
        continue;
      }
      snprintf(buf, sizeof buf, "%s%02X%02X%02X", x ? " " : "", PGRed(c), PGGreen(c), PGBlue(c));
      s += buf;
    }
  }
  return s;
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
