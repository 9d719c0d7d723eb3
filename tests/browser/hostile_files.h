// Damaged image files for the browser's tests: cut, garbled and empty copies of real files of
// every format.
#pragma once
#include <string>

#include "support/test_support.h"

// Writes the copies into Dir, their names starting with Prefix; answers how many.
inline int WriteHostileFiles(const testsupport::ScratchDir& Dir, const std::string& Prefix) {
  const char* samples[] = {"bmp-grad-8.bmp", "gif-grad-plain.gif", "jpeg-grad-q90.jpg", "png-grad-gen24.png",
                           "tiff-grad-lzw.tif", "tga-grad-24rle.tga", "pcx-grad-8.pcx", "pnm-grad-raw.ppm"};
  int n = 0;
  for (const char* s : samples) {
    const std::string bytes = testsupport::ReadFileBytes(testsupport::SamplePath(s));
    if (bytes.empty()) continue;
    const std::string ext = s + std::string(s).rfind('.');
    const std::string number = std::to_string(n / 3);
    std::string garbled = bytes;
    for (size_t i = 20; i < garbled.size(); i += 7) garbled[i] = char(garbled[i] * 31 + 7);
    testsupport::WriteFileBytes(Dir.File(Prefix + "cut" + number + ext), bytes.substr(0, bytes.size() / 3));
    testsupport::WriteFileBytes(Dir.File(Prefix + "garbled" + number + ext), garbled);
    testsupport::WriteFileBytes(Dir.File(Prefix + "empty" + number + ext), "");
    n += 3;
  }
  return n;
}
