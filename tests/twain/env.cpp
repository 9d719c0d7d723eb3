// Set-up of every TWAIN test program: our data source goes into the Wine prefix, under the name
// Wine's manager loads, before any test opens the manager.
#include <windows.h>
#include <gtest/gtest.h>

#include "tests/twain/TwainTest.h"

namespace {

class InstallTestSource : public testing::Environment {
public:
  void SetUp() override {
    std::string target = twaintest::InstalledSourcePath();
    std::string folder = target.substr(0, target.rfind('\\'));
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string built = testsupport::ReadFileBytes(PELMOR_TWAIN_TEST_SOURCE);
    ASSERT_FALSE(built.empty()) << "test source not built: " << PELMOR_TWAIN_TEST_SOURCE;
    // The same bytes may be in place (and loaded by another run): copy only what changed.
    if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
        testsupport::ReadFileBytes(target) == built)
      return;
    ASSERT_TRUE(CopyFileA(PELMOR_TWAIN_TEST_SOURCE, target.c_str(), FALSE))
        << "cannot install " << target << ": " << GetLastError();
  }
};

[[maybe_unused]] testing::Environment* const installed =
    testing::AddGlobalTestEnvironment(new InstallTestSource);

}  // namespace
