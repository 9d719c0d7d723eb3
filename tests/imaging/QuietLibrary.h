// Starts the imaging library for a test program so that no test can open a message box: warnings
// default to silent actions, and a box that is still asked for fails the test instead of waiting.
#pragma once
#include <gtest/gtest.h>

#include "imaging/PGraphic.h"

inline void StartQuietImagingLibrary() {
  PGraphicInitialization();
  PGDefaultReadWarningAction = pgwaIgnore;
  PGDefaultSaveColorResWarningAction = pgwaIgnore;
  PGMessageBoxFunc = [](const std::string& Text, const std::string& Caption, UINT) {
    ADD_FAILURE() << "message box opened: " << Caption << ": " << Text;
    return IDCANCEL;
  };
}
