/*
 * Pins down command line, conversion, path, file and error helpers by inputs and expected answers,
 * partly in tables. Bad input is met in different ways: the plain conversions raise EConvertError,
 * StrToIntDef returns its default, and ParamStr gives an empty string for an index out of range.
 * The file tests work on the real disk and remove what they create or use the scratch folder,
 * whose own cleanup the last test checks.
 */
#include <gtest/gtest.h>
#include "framework/SysUtils.h"
#include "support/test_support.h"

struct SplitCase {
  const char* line;
  std::vector<std::string> items;
};

// The classic runtime rule: blanks split, quotes group and vanish, backslashes stay literal.
TEST(ParamStr, SplitsLikeTheClassicRuntime) {
  // In the third row the quotes vanish but keep the blank, giving ab cd. In the fifth the
  // backslash does not escape the quote, which opens a group that the end of the line closes.
  // Empty quotes yield no item.
  const SplitCase cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\p.exe\" \"x y\" z", {"C:\\Program Files\\p.exe", "x y", "z"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog \"\" a", {"prog", "a"}},
      {"prog a\\\"b", {"prog", "a\\b"}},
      {"prog \"open ended", {"prog", "open ended"}},
      {"  prog\t a  ", {"prog", "a"}},
      {"prog C:\\dir\\ x", {"prog", "C:\\dir\\", "x"}},
      {"", {}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.items) << c.line;
}

TEST(ParamStr, ZeroIsTheProgramAndPastTheEndIsEmpty) {
  char buf[MAX_PATH];
  GetModuleFileNameA(nullptr, buf, sizeof buf);
  EXPECT_EQ(ParamStr(0), buf);
  EXPECT_EQ(ParamStr(ParamCount() + 1), "");
  EXPECT_EQ(ParamStr(-1), "");
}

TEST(Conversions, InvalidIntegersRaiseConvertError) {
  // A leading blank is accepted, as with 42 below, but a trailing one is not. 2147483648 is one
  // above INT32_MAX, while its negative still fits.
  for (const char* s : {"12a", "", "99999999999", "0x", "$", " 12 ", "1 2", "--1", "2147483648"})
    EXPECT_THROW(StrToInt(s), EConvertError) << s;
  EXPECT_EQ(StrToInt("$1F"), 31);
  EXPECT_EQ(StrToInt("0x10"), 16);
  EXPECT_EQ(StrToInt(" 42"), 42);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  EXPECT_EQ(StrToIntDef("x", 7), 7);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}

TEST(Conversions, InvalidFloatsRaiseConvertError) {
  // The C library's strtod takes inf, nan and 0x1p3, so its verdict alone would not be enough.
  // Unlike the integers, a float may have a trailing blank.
  for (const char* s : {"1,5", "abc", "inf", "nan", "1e", ".", "", "0x1p3", "1e999"})
    EXPECT_THROW(StrToFloat(s), EConvertError) << s;
  EXPECT_DOUBLE_EQ(StrToFloat("1.5e3"), 1500.0);
  EXPECT_DOUBLE_EQ(StrToFloat(" 2.5 "), 2.5);
  EXPECT_DOUBLE_EQ(StrToFloat("-.5"), -0.5);
}

TEST(Conversions, ConvertErrorCarriesTextAndClassName) {
  try {
    StrToInt("zz");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "'zz' is not a valid integer value");
    EXPECT_STREQ(e.what(), e.Message.c_str());
    // Caught through the base class, yet ClassName still names the class thrown.
    EXPECT_STREQ(e.ClassName(), "EConvertError");
  }
}

TEST(Conversions, FloatToStrIsShortest) {
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(FloatToStr(100), "100");
  EXPECT_EQ(FloatToStr(0.1), "0.1");
  // Exponents have a capital E, no plus sign and no padding.
  EXPECT_EQ(FloatToStr(1e20), "1E20");
  EXPECT_EQ(FloatToStr(-2.25e-7), "-2.25E-7");
  EXPECT_EQ(IntToStr(-12), "-12");
}

// Expected parts of one name: ext includes its dot, and path followed by file gives the name
// again.
struct PathCase {
  const char* name;
  const char* ext;
  const char* path;
  const char* file;
};

TEST(FileNames, ExtensionLooksAtTheNamePartOnly) {
  // A backslash, slash or colon ends the path part, so the dot in dir.x starts no extension and
  // C:f.gif splits after the colon.
  const PathCase cases[] = {
      {"C:\\dir.x\\file", "", "C:\\dir.x\\", "file"},
      {"C:\\d\\f.BMP", ".BMP", "C:\\d\\", "f.BMP"},
      {"a.tar.gz", ".gz", "", "a.tar.gz"},
      {"C:f.gif", ".gif", "C:", "f.gif"},
      {"Z:/work/samples/x.png", ".png", "Z:/work/samples/", "x.png"},
      {"noext.", ".", "", "noext."},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
  }
  EXPECT_EQ(ChangeFileExt("C:\\dir.x\\file", ".bmp"), "C:\\dir.x\\file.bmp");
  EXPECT_EQ(ChangeFileExt("a.tar.gz", ".bz"), "a.tar.bz");
  EXPECT_EQ(ExtractFileDir("C:\\d\\f.bmp"), "C:\\d");
  // The root keeps its backslash, since C: alone means the drive's current folder.
  EXPECT_EQ(ExtractFileDir("C:\\f.bmp"), "C:\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\d"), "C:\\d\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\d\\"), "C:\\d\\");
}

TEST(Text, TrimRemovesBlanksAndControlCharacters) {
  EXPECT_EQ(Trim(" \t\r\na b\x01 "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(UpperCase("abcXYZ1"), "ABCXYZ1");
  EXPECT_EQ(LowerCase("ABCxyz1"), "abcxyz1");
  EXPECT_TRUE(SameText("Hello", "hELLO"));
}

TEST(Files, TempFileIsCreatedInTheTempFolder) {
  std::string dir = GetTempPath();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_TRUE(DirectoryExists(dir));
  std::string name = GetTempFileName("", "pel");
  EXPECT_TRUE(FileExists(name));
  EXPECT_FALSE(FileExists(dir));  // a folder is not a file
  EXPECT_TRUE(RenameFile(name, name + ".x"));
  EXPECT_TRUE(DeleteFile(name + ".x"));
  EXPECT_FALSE(FileExists(name + ".x"));
}

TEST(Files, ForceDirectoriesBuildsTheChain) {
  testsupport::ScratchDir dir;
  std::string deep = dir.File("a\\b\\c");
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
}

TEST(OSErrors, RaiseLastOSErrorKeepsTheCode) {
  try {
    RaiseLastOSError(ERROR_FILE_NOT_FOUND);
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // ERROR_FILE_NOT_FOUND is 2, and the message must show that number.
    EXPECT_NE(e.Message.find("2"), std::string::npos);
  }
  EXPECT_THROW(Abort(), EAbort);
}

// The tests' scratch folder goes with whatever a test left in it, a name outside the ANSI code
// page too: one left behind would stop a later test process that gets the same id.
TEST(ScratchDir, GoesWithANameOutsideTheAnsiCodePage) {
  std::string path;
  {
    testsupport::ScratchDir dir;
    path = dir.Path();
    std::wstring wide(path.begin(), path.end());
    HANDLE h = CreateFileW((wide + L"\\\u03A9mega \u041A\u043E\u0448\u043A\u0430.bmp").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The handle shares nothing, so it must be closed before the block ends and the scratch folder
    // is removed.
    CloseHandle(h);
  }
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
}
