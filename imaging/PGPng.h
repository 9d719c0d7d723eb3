// PNG reader and writer of the imaging library, on libpng: every PNG colour type and depth loads
// into a 1, 4, 8 or 24-bit image; images of every bit count are written.
#pragma once
#include <string>

#include "imaging/PGFormats.h"

class TPNGFileFormatReader : public TFileFormatReader {
public:
  TPNGFileFormatReader();
  bool IsSignature(const TPGSignature& Buffer) override;
  void Read(TStream* Stream, TPixelGraphic* Graphic, int Index) override;
  void GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
               std::string& ColorsText, int& Height, int& Width, std::string& Remark,
               std::string& Details) override;
};

class TPNGFileFormatWriter : public TFileFormatWriter {
public:
  TPNGFileFormatWriter();
  void Write(TStream* Stream, TPixelGraphic* Graphic) override;
};

// Adds the reader and the writer to the library's lists.
void PGRegisterPNGFormats();

// Raises EPGPNGFileFormatReaderWriter "PNG: Invalid library version" when the linked libpng or
// zlib is not of the release these sources were compiled for.
void PGCheckPNGLibrary();
