// Set-up of every TWAIN test program: our data source goes into the Wine prefix, under the name
// Wine's manager loads, before any test opens the manager.
#include <windows.h>
#include <gtest/gtest.h>

#include "tests/twain/TwainTest.h"

namespace {

class InstallTestSource : public testing::Environment {
public:
  void SetUp() override { twaintest::InstallTestSource(PELMOR_TWAIN_TEST_SOURCE); }
};

[[maybe_unused]] testing::Environment* const installed =
    testing::AddGlobalTestEnvironment(new InstallTestSource);

}  // namespace
