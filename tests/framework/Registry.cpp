/*
 * Runs TRegistry and TRegIniFile against the real registry: typed values, errors for missing or
 * mistyped ones, moving between keys, deletion, and ini sections kept as subkeys. The fixture
 * creates the working key before each test, so the tests can open it without asking for creation.
 * The key's name is fixed, so two runs at the same time could disturb each other.
 */
#include <gtest/gtest.h>
#include "framework/Registry.h"

namespace {

const char kScratch[] = "Software\\PelmorTest";

// Every test works below a scratch key that is gone again afterwards.
class RegistryTest : public testing::Test {
protected:
  void SetUp() override {
    TRegistry reg;
    // Clears what a broken-off run may have left. The result is not checked, since the key is
    // normally absent.
    reg.DeleteKey(kScratch);
    ASSERT_TRUE(reg.OpenKey(std::string(kScratch) + "\\Case", true));
  }
  void TearDown() override {
    TRegistry reg;
    reg.DeleteKey(kScratch);
    EXPECT_FALSE(reg.KeyExists(kScratch));
  }
  std::string Path() const { return std::string(kScratch) + "\\Case"; }
};

}  // namespace

TEST_F(RegistryTest, ValuesRoundTrip) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Path(), false));
    reg.WriteString("Name", "C:\\pictures\\a b.jpg");
    reg.WriteInteger("Count", -7);
    reg.WriteBool("Flag", true);
    reg.WriteFloat("Gamma", 1.8);
    const unsigned char bytes[] = {1, 0, 255, 7};
    reg.WriteBinaryData("Blob", bytes, 4);
    reg.WriteString("Empty", "");
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + Path()));
  EXPECT_EQ(reg.ReadString("Name"), "C:\\pictures\\a b.jpg");
  EXPECT_EQ(reg.ReadInteger("Count"), -7);
  EXPECT_TRUE(reg.ReadBool("Flag"));
  EXPECT_DOUBLE_EQ(reg.ReadFloat("Gamma"), 1.8);
  unsigned char back[8] = {};
  // The result is the stored size, 4, not the size of the 8-byte buffer.
  EXPECT_EQ(reg.ReadBinaryData("Blob", back, sizeof back), 4);
  EXPECT_EQ(back[2], 255);
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_EQ(reg.GetDataType("Count"), rdInteger);
  // A missing value gives -1, which keeps it apart from a value of size 0.
  EXPECT_EQ(reg.GetDataSize("Missing"), -1);
}

TEST_F(RegistryTest, MissingValuesRaiseForNumbers) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(Path(), false));
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
  EXPECT_THROW(reg.ReadBool("Missing"), ERegistryException);
  EXPECT_THROW(reg.ReadFloat("Missing"), ERegistryException);
  EXPECT_EQ(reg.ReadString("Missing"), "");  // a missing text reads as empty
  char buf[4];
  EXPECT_EQ(reg.ReadBinaryData("Missing", buf, 4), 0);
  try {
    reg.ReadInteger("SplitterMain");
    FAIL();
  } catch (const ERegistryException& e) {
    // The message must name the value that could not be read.
    EXPECT_NE(e.Message.find("SplitterMain"), std::string::npos);
  }
}

TEST_F(RegistryTest, WrongTypesRaise) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(Path(), false));
  reg.WriteString("Text", "12");
  reg.WriteInteger("Number", 12);
  const char big[16] = {};
  reg.WriteBinaryData("Big", big, 16);
  // Nothing is converted: the text "12" is not accepted as a number, nor the number 12 as text.
  EXPECT_THROW(reg.ReadInteger("Text"), ERegistryException);
  EXPECT_THROW(reg.ReadString("Number"), ERegistryException);
  EXPECT_THROW(reg.ReadFloat("Big"), ERegistryException);
  char small[4];
  EXPECT_THROW(reg.ReadBinaryData("Big", small, 4), ERegistryException);  // would not fit
}

TEST_F(RegistryTest, KeysNamesAndRecursiveDelete) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(Path(), false));
  // A failed open leaves the current key as it was, so the same relative path on the next line
  // still starts from Path().
  EXPECT_FALSE(reg.OpenKey("Sub\\Deeper", false));
  ASSERT_TRUE(reg.OpenKey("Sub\\Deeper", true));  // relative to the open key
  EXPECT_EQ(reg.GetCurrentPath(), Path() + "\\Sub\\Deeper");
  reg.WriteInteger("X", 1);
  // The leading backslash starts from the root. Without it the path would be looked up below
  // Sub\Deeper, the key now open.
  ASSERT_TRUE(reg.OpenKey("\\" + Path(), false));
  reg.WriteString("B", "b");
  reg.WriteString("A", "a");
  TStringList names;
  reg.GetValueNames(&names);
  // The registry promises no order for value names, so they are sorted before comparing.
  names.SetSorted(true);
  EXPECT_EQ(names.GetCommaText(), "A,B");
  // The list still holds A and B, so this also shows that the call replaces its contents.
  reg.GetKeyNames(&names);
  EXPECT_EQ(names.GetCommaText(), "Sub");
  EXPECT_TRUE(reg.HasSubKeys());
  EXPECT_TRUE(reg.DeleteValue("A"));
  EXPECT_FALSE(reg.ValueExists("A"));
  EXPECT_TRUE(reg.DeleteKey("Sub"));  // has a subkey of its own
  EXPECT_FALSE(reg.KeyExists("Sub"));
  EXPECT_FALSE(reg.DeleteKey(""));    // never the open key itself
  EXPECT_TRUE(reg.KeyExists("\\" + Path()));
}

TEST_F(RegistryTest, IniFileSectionsAndDefaults) {
  {
    TRegIniFile ini(Path());
    ini.WriteString("Common", "FrameForm", "1,2,3");
    ini.WriteInteger("Common", "Left", 40);
    // An empty section name stands for the ini file's own key, so the value lands directly in
    // Path().
    ini.WriteBool("", "AtRoot", true);
  }
  TRegIniFile ini(Path());
  EXPECT_EQ(ini.ReadString("Common", "FrameForm", "x"), "1,2,3");
  EXPECT_EQ(ini.ReadInteger("Common", "Left", 0), 40);
  EXPECT_EQ(ini.ReadInteger("Common", "Top", -1), -1);
  EXPECT_EQ(ini.ReadString("Nowhere", "X", "dflt"), "dflt");
  EXPECT_TRUE(ini.ReadBool("", "AtRoot", false));
  // The base class must be named because the ReadString of TRegIniFile, which takes a section,
  // hides it.
  EXPECT_EQ(ini.TRegistry::ReadString("AtRoot"), "1");  // integers are kept as text
  // Reading a missing section does not create it.
  EXPECT_FALSE(ini.KeyExists("Nowhere"));
  TStringList values;
  ini.ReadSectionValues("Common", &values);
  values.SetSorted(true);
  // The first entry is quoted because its value contains commas.
  EXPECT_EQ(values.GetCommaText(), "\"FrameForm=1,2,3\",Left=40");
  ini.DeleteKey("Common", "Left");
  EXPECT_EQ(ini.ReadInteger("Common", "Left", 5), 5);
  ini.EraseSection("Common");
  TStringList sections;
  ini.ReadSections(&sections);
  // AtRoot still exists, but it is a value and not a subkey, so it does not count as a section.
  EXPECT_EQ(sections.GetCount(), 0);
  // The ini file's own key is still current after section work.
  EXPECT_EQ(ini.GetCurrentPath(), Path());
}
