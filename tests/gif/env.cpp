// Shared set-up of every GIF test program: the imaging library, the GIF unit and the GIF adapter
// start once.
#include "QuietGIFLibrary.h"

namespace {

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new QuietGIFEnvironment);

}  // namespace
