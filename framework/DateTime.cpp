/*
 * Turns calendar dates and clock times into a count of days with a fraction, and back again. Dates
 * pass through a whole day number counted from 0001-01-01, which is shifted by a fixed epoch on
 * the way in and out. The text functions first split the value into a SYSTEMTIME and let Windows
 * format that in the user's locale.
 */
#include "framework/DateTime.h"

#include <cmath>

#include "framework/SysUtils.h"

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days from 0001-01-01 to the date (proleptic Gregorian), minus the offset of 1899-12-30.
long long DayNumber(int y, int m, int d) {
  long long n = 0;
  const long long yy = y - 1;
  n = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int i = 1; i < m; ++i) n += DaysInMonth(y, i);
  return n + d - 1;
}

// Comes to 693593. EncodeDate subtracts it and DecodeDate adds it back, so 1899-12-30 itself is
// day 0.
const long long kEpoch = DayNumber(1899, 12, 30);

}  // namespace

TDateTime EncodeDate(int Year, int Month, int Day) {
  // Month is tested before DaysInMonth uses it as a table index, so the order of these tests
  // matters.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
    throw EConvertError("Invalid argument to date encode");
  return double(DayNumber(Year, Month, Day) - kEpoch);
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
    throw EConvertError("Invalid argument to time encode");
  // The 60.0 keeps the sum in floating point: 18:00 gives 64800000 / 86400000 = 0.75.
  return (((Hour * 60.0 + Min) * 60.0 + Sec) * 1000.0 + MSec) / 86400000.0;
}

void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day) {
  long long n = (long long)std::floor(Value) + kEpoch;  // days since 0001-01-01
  if (n < 0) {
    Year = Month = Day = 0;
    return;
  }
  // Dividing by the longest year never guesses too high, so the loop only has to step up: day
  // 693593 starts at 1896 and ends at 1899.
  int y = int(n / 366) + 1;
  while (DayNumber(y + 1, 1, 1) <= n) ++y;
  n -= DayNumber(y, 1, 1);
  int m = 1;
  while (n >= DaysInMonth(y, m)) n -= DaysInMonth(y, m++);
  Year = y;
  Month = m;
  Day = int(n) + 1;
}

void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec) {
  long long ms = std::llround((Value - std::floor(Value)) * 86400000.0);
  // Rounding can reach a full day, as 0.999999999 does. The date is decoded separately and would
  // not move on, so the time stays at 23:59:59.999.
  if (ms >= 86400000) ms = 86399999;
  MSec = int(ms % 1000);
  Sec = int(ms / 1000 % 60);
  Min = int(ms / 60000 % 60);
  Hour = int(ms / 3600000);
}

TDateTime SystemTimeToDateTime(const SYSTEMTIME& t) {
  const TDateTime d = EncodeDate(t.wYear, t.wMonth, t.wDay);
  const TDateTime time = EncodeTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return d >= 0 ? d + time : d - time;
}

SYSTEMTIME DateTimeToSystemTime(TDateTime Value) {
  SYSTEMTIME t{};
  int y, m, d, h, mi, s, ms;
  DecodeDate(Value, y, m, d);
  DecodeTime(Value, h, mi, s, ms);
  t.wYear = WORD(y);
  t.wMonth = WORD(m);
  t.wDay = WORD(d);
  t.wHour = WORD(h);
  t.wMinute = WORD(mi);
  t.wSecond = WORD(s);
  t.wMilliseconds = WORD(ms);
  return t;
}

TDateTime Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return SystemTimeToDateTime(t);
}

TDateTime Date() { return std::floor(Now()); }
// Reads the clock once, so the value and the day taken from it belong together.
TDateTime Time() { const TDateTime n = Now(); return n - std::floor(n); }

std::string DateToStr(TDateTime Value) {
  const SYSTEMTIME t = DateTimeToSystemTime(Value);
  char buf[128];
  const int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, buf, sizeof buf);
  // The count includes the closing NUL, which is dropped; 0 means the call failed and gives an
  // empty text.
  return n > 0 ? std::string(buf, size_t(n - 1)) : std::string();
}

std::string TimeToStr(TDateTime Value) {
  const SYSTEMTIME t = DateTimeToSystemTime(Value);
  char buf[128];
  const int n = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, buf, sizeof buf);
  return n > 0 ? std::string(buf, size_t(n - 1)) : std::string();
}

std::string DateTimeToStr(TDateTime Value) { return DateToStr(Value) + " " + TimeToStr(Value); }
