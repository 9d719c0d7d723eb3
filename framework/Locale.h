// Number texts in the user's locale: the decimal separator the user sees and types, and
// fixed-point floats written and read with it.
#pragma once
#include <string>

// The user's decimal separator (from the locale at first use; a test may set another).
char GetDecimalSeparator();
void SetDecimalSeparator(char Value);
// Reads the locale's texts again (the user changed them in the system's settings); a separator
// set by SetDecimalSeparator gives way to the locale's.
void ReloadLocaleSettings();
// Value rounded to Decimals places (0..18) with the locale's separator, no thousands grouping.
std::string FloatToStrFixed(double Value, int Decimals);
// Accepts the locale's separator (and '.'); blanks around the number are allowed.
bool TryLocaleStrToFloat(const std::string& Text, double& Value);
