// Shared main of every test program: no error box may ever wait for a click on a headless run.
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdlib>

int main(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
