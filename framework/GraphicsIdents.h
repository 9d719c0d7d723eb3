// Names of colours and cursors as stored descriptions and settings write them: "clBtnFace",
// "$00RRGGBB", "crHourGlass".
#pragma once
#include <string>

#include "framework/Forms.h"
#include "framework/Graphics.h"

// The colour's name when it has one, else "$" and eight hexadecimal digits.
std::string ColorToString(TColor Color);
// A colour name or a number ("$00FF0000", "255", "-16777201"); EConvertError otherwise.
TColor StringToColor(const std::string& S);
bool ColorToIdent(TColor Color, std::string& Ident);
bool IdentToColor(const std::string& Ident, TColor& Color);  // case-insensitive

std::string CursorToString(TCursor Cursor);
TCursor StringToCursor(const std::string& S);
bool CursorToIdent(TCursor Cursor, std::string& Ident);
bool IdentToCursor(const std::string& Ident, TCursor& Cursor);
