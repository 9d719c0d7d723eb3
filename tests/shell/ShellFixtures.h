// Small fixtures of the shell tests: PIDLs written byte by byte and PIDLs of real paths.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "shell/USCShellControls.h"
#include "support/test_support.h"

// A PIDL of the shell allocator with one item per byte string (each item's count added).
inline PItemIDList MakePidl(std::initializer_list<std::string> Items) {
  std::string bytes;
  for (const std::string& item : Items) {
    uint16_t cb = uint16_t(item.size() + 2);
    bytes.append(reinterpret_cast<const char*>(&cb), 2);
    bytes += item;
  }
  bytes.append(2, '\0');
  auto* p = static_cast<PItemIDList>(ShellAlloc(bytes.size()));
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

inline std::string PidlBytes(LPCITEMIDLIST P) {
  return std::string(reinterpret_cast<const char*>(P), PidlSize(P));
}

// The absolute PIDL of an existing path; fails the test when the shell does not know it.
inline TSCPidl PidlOfPath(const std::string& Path) {
  TSCPidl p;
  HRESULT hr = PathToPidl(Path, *p.Put());
  EXPECT_EQ(S_OK, hr) << Path;
  return p;
}

inline void TouchFile(const std::string& Path, size_t Size = 0) {
  testsupport::WriteFileBytes(Path, std::string(Size, 'x'));
}
