// The imaging library started quietly (QuietLibrary.h) with the GIF unit and the GIF adapter, in
// the order the programs start them, and ended in reverse: the set-up of every test program that
// reads or writes GIF files.
#pragma once
#include <gtest/gtest.h>

#include "gif/GIFImage.h"
#include "gif/pggif.h"
#include "imaging/PGraphic.h"
#include "imaging/QuietLibrary.h"

inline void StartQuietGIFLibrary() {
  StartQuietImagingLibrary();
  GIFImageInitialization();
  pggifInitialization();
}

inline void EndGIFLibrary() {
  pggifFinalization();
  GIFImageFinalization();
  PGraphicFinalization();
}

class QuietGIFEnvironment : public testing::Environment {
public:
  void SetUp() override { StartQuietGIFLibrary(); }
  void TearDown() override { EndGIFLibrary(); }
};
