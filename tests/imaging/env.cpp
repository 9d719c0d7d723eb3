// Shared set-up of every imaging test program: the library starts and ends once, and no test can
// open a message box: warnings default to silent actions, and a box that is still asked for fails
// the test instead of waiting for a click.
#include <gtest/gtest.h>

#include "imaging/PGraphic.h"

namespace {

class ImagingEnvironment : public testing::Environment {
public:
  void SetUp() override {
    PGraphicInitialization();
    PGDefaultReadWarningAction = pgwaIgnore;
    PGDefaultSaveColorResWarningAction = pgwaIgnore;
    PGMessageBoxFunc = [](const std::string& Text, const std::string& Caption, UINT) {
      ADD_FAILURE() << "message box opened: " << Caption << ": " << Text;
      return IDCANCEL;
    };
  }
  void TearDown() override { PGraphicFinalization(); }
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ImagingEnvironment);

}  // namespace
