// gui-test
// The real programs show their own icons: each carries one as its first icon resource (the
// shell shows that one for the file) and its main window's caption draws it, where a program
// without one showed the system's generic window picture.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/program_driver.h"
#include "support/screen.h"

using testsupport::CaptionPartRect;
using testsupport::MainWindowOf;
using testsupport::ScreenPixels;
using testsupport::WaitFor;

namespace {

// Both icons hold a landscape with a green hill; the generic picture has no green at all.
bool HasGreen(const std::vector<unsigned>& Pixels) {
  for (unsigned p : Pixels) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (g > r + 50 && g > b + 50) return true;
  }
  return false;
}

BOOL CALLBACK FirstIconGroup(HMODULE, LPCSTR, LPSTR Name, LONG_PTR Found) {
  *reinterpret_cast<std::string*>(Found) = IS_INTRESOURCE(Name) ? "#" + std::to_string(ULONG_PTR(Name)) : Name;
  return FALSE;
}

struct ProgramCase {
  const char* Exe;
  const char* Caption;
};

TEST(ProgramIcons, EachProgramShowsItsOwnIconInItsCaption) {
  const ProgramCase cases[] = {{PELMOR_EXE, "Pelmora"}, {TANDRE_EXE, "Tandrel"}};
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.Exe);
    HMODULE file = LoadLibraryExA(c.Exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(file, nullptr);
    std::string first;
    EnumResourceNamesA(file, MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */, FirstIconGroup, LONG_PTR(&first));
    FreeLibrary(file);
    EXPECT_EQ(first, "MAINICON");

    testsupport::Program program(c.Exe, "");
    ASSERT_TRUE(program.Started()) << program.Why();
    HWND main = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (main = MainWindowOf(program.Id(), c.Caption)) != nullptr; }, 20000));
    RECT icon{};
    ASSERT_TRUE(WaitFor(
        [&] {
          icon = CaptionPartRect(main, HTSYSMENU);
          return icon.right > icon.left;
        },
        5000));
    EXPECT_TRUE(WaitFor([&] { return HasGreen(ScreenPixels(icon)); }, 5000));
  }
}

}  // namespace
