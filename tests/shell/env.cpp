// Shared set-up of every shell test program: the shell library starts and ends once, and no
// message box may wait for a click.
#include <gtest/gtest.h>

#include "shell/USCShellControls.h"

namespace {

class ShellEnvironment : public testing::Environment {
public:
  void SetUp() override {
    ShellControlsInitialization();
    SCShowMessageFunc = [](const std::string& Text) { ADD_FAILURE() << "message box: " << Text; };
  }
  void TearDown() override { ShellControlsFinalization(); }
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ShellEnvironment);

}  // namespace
