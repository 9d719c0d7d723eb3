/*
 * Converts colours and cursors to text and back, checking that known names and numeric forms
 * survive both directions and that unknown names raise an error.
 */
#include <gtest/gtest.h>

#include "framework/GraphicsIdents.h"

TEST(GraphicsIdents, ColoursBothWays) {
  struct { TColor color; const char* text; } cases[] = {
      {clBtnFace, "clBtnFace"}, {clRed, "clRed"}, {clWindowText, "clWindowText"},
      {clNone, "clNone"}, {0x00123456, "$00123456"}, {TColor(0x02FF8000), "$02FF8000"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ColorToString(c.color), c.text);
    EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
  }
  EXPECT_EQ(StringToColor("CLBTNFACE"), clBtnFace);
  EXPECT_EQ(StringToColor("255"), clRed);
  // As an unsigned 32-bit value this is 0x8000000F.
  EXPECT_EQ(StringToColor("-2147483633"), clBtnFace);
  TColor c = 1;
  EXPECT_FALSE(IdentToColor("clNoSuch", c));
  // A failed lookup leaves the output untouched.
  EXPECT_EQ(c, 1);
  EXPECT_THROW(StringToColor("clNoSuch"), EConvertError);
  // Nine hex digits exceed 32 bits.
  EXPECT_THROW(StringToColor("$1FFFFFFFF"), EConvertError);
}

TEST(GraphicsIdents, CursorsBothWays) {
  EXPECT_EQ(CursorToString(crHourGlass), "crHourGlass");
  EXPECT_EQ(StringToCursor("crHandPoint"), crHandPoint);
  // Values without a name are written as decimal numbers.
  EXPECT_EQ(CursorToString(-255), "-255");
  EXPECT_EQ(StringToCursor("-255"), -255);
  EXPECT_THROW(StringToCursor("crBogus"), EConvertError);
}
