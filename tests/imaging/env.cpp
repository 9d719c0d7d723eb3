// Shared set-up of every imaging test program: the library starts and ends once, quietly.
#include <gtest/gtest.h>

#include "QuietLibrary.h"

namespace {

class ImagingEnvironment : public testing::Environment {
public:
  void SetUp() override { StartQuietImagingLibrary(); }
  void TearDown() override { PGraphicFinalization(); }
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ImagingEnvironment);

}  // namespace
