/*
 * Turns colours and cursors into text for stored descriptions and settings, and back again,
 * through two constant tables searched from the top. The Ident functions know only names and
 * report a miss by returning false. The String functions try a name first and fall back to a
 * number, so a value without a name can still be written and read. No call changes shared state,
 * so they need no order.
 */
#include "framework/GraphicsIdents.h"

#include <cstdint>
#include <iterator>

namespace {

struct ColorName {
  TColor Value;
  const char* Name;
};

// Each value occurs once, so a colour has a single name. The aliases clLtGray and clDkGray have no
// row; their values are written as clSilver and clGray.
const ColorName kColors[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"}, {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"}, {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"}, {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"}, {clNone, "clNone"}, {clDefault, "clDefault"},
};

struct CursorName {
  TCursor Value;
  const char* Name;
};

const CursorName kCursors[] = {
    {crDefault, "crDefault"}, {crNone, "crNone"}, {crArrow, "crArrow"}, {crCross, "crCross"},
    {crIBeam, "crIBeam"}, {crSizeNESW, "crSizeNESW"}, {crSizeNS, "crSizeNS"},
    {crSizeNWSE, "crSizeNWSE"}, {crSizeWE, "crSizeWE"}, {crUpArrow, "crUpArrow"},
    {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"}, {crNoDrop, "crNoDrop"},
    {crHSplit, "crHSplit"}, {crVSplit, "crVSplit"}, {crMultiDrag, "crMultiDrag"},
    {crSQLWait, "crSQLWait"}, {crNo, "crNo"}, {crAppStart, "crAppStart"}, {crHelp, "crHelp"},
    {crHandPoint, "crHandPoint"}, {crSizeAll, "crSizeAll"},
};

}  // namespace

// On a miss Ident keeps its old contents, so test the result before using it.
bool ColorToIdent(TColor Color, std::string& Ident) {
  for (const ColorName& c : kColors)
    if (c.Value == Color) {
      Ident = c.Name;
      return true;
    }
  return false;
}

bool IdentToColor(const std::string& Ident, TColor& Color) {
  for (const ColorName& c : kColors)
    if (SameText(Ident, c.Name)) {
      Color = c.Value;
      return true;
    }
  return false;
}

std::string ColorToString(TColor Color) {
  std::string name;
  if (ColorToIdent(Color, name)) return name;
  // The cast keeps the bit pattern of negative values: the unnamed system colour 0x8000001B
  // becomes "$8000001B".
  return "$" + IntToHex(uint32_t(Color), 8);
}

TColor StringToColor(const std::string& S) {
  TColor c;
  if (IdentToColor(Trim(S), c)) return c;
  const int64_t v = StrToInt64(S);
  // Both the signed and the unsigned spelling of 32 bits are accepted: 2147483663 and -2147483633
  // both end as 0x8000000F, which is clBtnFace. Anything wider is refused before the cast could
  // cut it.
  if (v < INT32_MIN || v > int64_t(UINT32_MAX)) throw EConvertError("'" + S + "' is not a valid colour");
  return TColor(uint32_t(v));
}

bool CursorToIdent(TCursor Cursor, std::string& Ident) {
  for (const CursorName& c : kCursors)
    if (c.Value == Cursor) {
      Ident = c.Name;
      return true;
    }
  return false;
}

bool IdentToCursor(const std::string& Ident, TCursor& Cursor) {
  for (const CursorName& c : kCursors)
    if (SameText(Ident, c.Name)) {
      Cursor = c.Value;
      return true;
    }
  return false;
}

std::string CursorToString(TCursor Cursor) {
  std::string name;
  if (CursorToIdent(Cursor, name)) return name;
  return IntToStr(Cursor);
}

TCursor StringToCursor(const std::string& S) {
  TCursor c;
  if (IdentToCursor(Trim(S), c)) return c;
  // The number is not checked against the table, so cursor numbers without a name pass through.
  return StrToInt(S);
}
