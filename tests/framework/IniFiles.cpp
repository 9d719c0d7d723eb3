/*
 * Writes ini files in a scratch directory and reads them back through TIniFile, checking typed
 * values, defaults, listing and deletion.
 */
#include <gtest/gtest.h>
#include "framework/IniFiles.h"
#include "support/test_support.h"

TEST(IniFiles, RoundTripAndDefaults) {
  testsupport::ScratchDir dir;
  std::string name = dir.File("pelmor.ini");
  {
    // The writer lives only in this inner scope, so the reads below go through a second object and
    // depend on what reached the file.
    TIniFile ini(name);
    ini.WriteString("Common", "FrameForm", "1,2,3");
    ini.WriteInteger("Common", "Left", -40);
    ini.WriteBool("Other", "On", true);
    ini.UpdateFile();
  }
  TIniFile ini(name);
  EXPECT_EQ(ini.ReadString("Common", "FrameForm", "x"), "1,2,3");
  EXPECT_EQ(ini.ReadInteger("Common", "Left", 0), -40);
  EXPECT_EQ(ini.ReadInteger("Common", "Missing", 9), 9);
  EXPECT_TRUE(ini.ReadBool("Other", "On", false));
  // Written as "Left" and asked for as "left": key lookup ignores case.
  EXPECT_TRUE(ini.ValueExists("Common", "left"));
  TStringList sections;
  ini.ReadSections(&sections);
  EXPECT_EQ(sections.GetCommaText(), "Common,Other");
  ini.DeleteKey("Common", "Left");
  EXPECT_FALSE(ini.ValueExists("Common", "Left"));
  ini.EraseSection("Other");
  EXPECT_FALSE(ini.SectionExists("Other"));
  TStringList values;
  // Left was deleted above, so FrameForm is the value remaining here.
  ini.ReadSectionValues("Common", &values);
  EXPECT_EQ(values.GetValues("FrameForm"), "1,2,3");
}

// A value longer than the first read buffer must come back whole.
TEST(IniFiles, LongValueIsNotCut) {
  testsupport::ScratchDir dir;
  TIniFile ini(dir.File("long.ini"));
  std::string big(5000, 'q');
  ini.WriteString("S", "Big", big);
  EXPECT_EQ(ini.ReadString("S", "Big", ""), big);
}
