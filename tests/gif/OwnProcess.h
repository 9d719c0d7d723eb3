// Loads measured in a process of their own, so that one load's peak cannot hide another's: the
// test program starts itself again on one test, with the settings in environment variables, and
// reads back the line that test printed.
#pragma once
#include <windows.h>
#include <psapi.h>

#include <string>
#include <utility>
#include <vector>

namespace giftest {

// Processor milliseconds the whole process has used, its helper threads included.
inline double ProcessCpuMs() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME& T) { return double((uint64_t(T.dwHighDateTime) << 32) | T.dwLowDateTime) / 10000; };
  return ms(kernel) + ms(user);
}

// The highest the process's touched pages and its committed private memory have been.
struct TPeaks {
  size_t WorkingSet, Committed;
};

inline TPeaks Peaks() {
  using Fn = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
  static auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "K32GetProcessMemoryInfo")));
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  fn(GetCurrentProcess(), &pmc, sizeof pmc);
  return {pmc.PeakWorkingSetSize, pmc.PeakPagefileUsage};
}

// Wall-clock milliseconds since Start (a QueryPerformanceCounter reading).
inline double MsSince(const LARGE_INTEGER& Start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return double(now.QuadPart - Start.QuadPart) * 1000 / double(frequency.QuadPart);
}

// The value of an environment variable, empty when unset.
inline std::string Variable(const char* Name) {
  char value[MAX_PATH] = {};
  return GetEnvironmentVariableA(Name, value, sizeof value) ? std::string(value) : std::string();
}

// Runs this program again on the tests Filter selects, with Variables set for it, and answers
// the line it printed that starts with Tag (or what it printed, when there is none).
inline std::string RunSelf(const std::string& Filter, const std::vector<std::pair<std::string, std::string>>& Variables,
                           const std::string& Tag) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string line = std::string("\"") + self + "\" --gtest_filter=" + Filter;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return "no pipe";
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  for (const auto& [name, value] : Variables) SetEnvironmentVariableA(name.c_str(), value.c_str());
  const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  for (const auto& [name, value] : Variables) SetEnvironmentVariableA(name.c_str(), nullptr);
  CloseHandle(writeEnd);
  std::string out;
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(readEnd);
  const size_t at = out.find(Tag);
  if (at == std::string::npos) return "no result: " + out;
  return out.substr(at, out.find('\n', at) - at);
}

}  // namespace giftest
