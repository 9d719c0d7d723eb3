/*
 * Checks the conversions between calendar values, day counts and text, where a whole number is a
 * date and its fraction the time of day, and the text must match what Windows formats for the
 * user's locale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/DateTime.h"
#include "framework/SysUtils.h"

TEST(DateTime, EncodeDecode) {
  // Day 0 is 30 December 1899, so 1 January 1900 is 2 and the day before the start is -1.
  struct { int y, m, d; double days; } cases[] = {
      {1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 2, 29, 36585}, {2026, 12, 12, 46368}, {1899, 12, 29, -1}};
  for (auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    DecodeDate(c.days, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
  EXPECT_THROW(EncodeDate(2025, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  int h, mi, s, ms;
  DecodeTime(EncodeDate(2026, 1, 2) + EncodeTime(13, 45, 30, 250), h, mi, s, ms);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(mi, 45);
  EXPECT_EQ(s, 30);
  EXPECT_EQ(ms, 250);
}

TEST(DateTime, TextsFollowTheLocale) {
  const TDateTime v = EncodeDate(2026, 3, 4) + EncodeTime(5, 6, 7, 0);
  SYSTEMTIME t{};
  t.wYear = 2026; t.wMonth = 3; t.wDay = 4; t.wHour = 5; t.wMinute = 6; t.wSecond = 7;
  char buf[64];
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, buf, sizeof buf);
  EXPECT_EQ(DateToStr(v), buf);
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, buf, sizeof buf);
  EXPECT_EQ(TimeToStr(v), buf);
  // The clock is read three times; 1.0 / 86400 of a day allows one second between them.
  EXPECT_LT(std::fabs(Now() - (Date() + Time())), 1.0 / 86400);
}
