/*
 * Turns floats into text and back with a decimal separator that is fetched from Windows once and
 * then kept in an atomic shared by all threads, where 0 means not fetched yet.
 */
#include "framework/Locale.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "framework/SysUtils.h"

namespace {
std::atomic<char> gSeparator{0};

char LocaleDecimalSeparator() {
  char buf[8] = {};
  // The returned length counts the terminator, so 1 is an empty separator and 0 a failure.
  return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) > 1 ? buf[0] : '.';
}

}  // namespace

char GetDecimalSeparator() {
  char s = gSeparator.load();
  if (s) return s;
  s = LocaleDecimalSeparator();
  gSeparator.store(s);
  return s;
}

void ReloadLocaleSettings() { gSeparator.store(LocaleDecimalSeparator()); }

void SetDecimalSeparator(char Value) { gSeparator.store(Value ? Value : '.'); }

std::string FloatToStrFixed(double Value, int Decimals) {
  Decimals = std::clamp(Decimals, 0, 18);
  if (!std::isfinite(Value)) return FloatToStr(Value);
  // The largest double has 309 integer digits, so sign, point and 18 decimals still fit.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", Decimals, Value);
  std::string s = buf;
  // With one decimal, -0.04 prints as "-0.0" and becomes "0.0"; -0.06 gives "-0.1" and keeps its
  // sign.
  if (s == "-0" || (s.rfind("-0.", 0) == 0 && s.find_first_not_of("-0.") == std::string::npos))
    s.erase(0, 1);  // no "-0.0" for a value that rounds to zero
  std::replace(s.begin(), s.end(), '.', GetDecimalSeparator());
  return s;
}

bool TryLocaleStrToFloat(const std::string& Text, double& Value) {
  std::string s = Text;
  const char sep = GetDecimalSeparator();
  if (sep != '.') std::replace(s.begin(), s.end(), sep, '.');
  return TryStrToFloat(s, Value);
}
