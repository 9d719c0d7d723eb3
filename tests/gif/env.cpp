// Shared set-up of every GIF test program: the imaging library, the GIF unit and the GIF adapter
// start once in the order the programs use, and end in reverse.
#include <gtest/gtest.h>

#include "gif/GIFImage.h"
#include "gif/pggif.h"
#include "imaging/PGraphic.h"
#include "imaging/QuietLibrary.h"

namespace {

class GIFEnvironment : public testing::Environment {
public:
  void SetUp() override {
    StartQuietImagingLibrary();
    GIFImageInitialization();
    pggifInitialization();
  }
  void TearDown() override {
    pggifFinalization();
    GIFImageFinalization();
    PGraphicFinalization();
  }
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new GIFEnvironment);

}  // namespace
