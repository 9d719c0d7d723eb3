// Text of the program's code page handed to the wide drawing calls: the narrow ones read it in
// the code page of the font's character set, which is not the program's when that is UTF-8.
#pragma once
#include <windows.h>

#include <string>

inline std::wstring WideFromAnsi(const std::string& s) {
  std::wstring w(s.size(), L'\0');
  w.resize(size_t(MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), w.data(), int(w.size()))));
  return w;
}
