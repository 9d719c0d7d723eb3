// Dates and times as days since 30 December 1899 (the fraction is the time of day), with the
// user's short date and time texts.
#pragma once
#include <windows.h>

#include <string>

using TDateTime = double;

TDateTime Now();
TDateTime Date();
TDateTime Time();
// EConvertError for a date or time that does not exist.
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec);
TDateTime SystemTimeToDateTime(const SYSTEMTIME& Time);
SYSTEMTIME DateTimeToSystemTime(TDateTime Value);
// The date and the time in the user's short formats.
std::string DateToStr(TDateTime Value);
std::string TimeToStr(TDateTime Value);
std::string DateTimeToStr(TDateTime Value);
