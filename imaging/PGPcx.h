// PCX (Paintbrush) reader of the imaging library: run-length files of 1, 4, 8 and 24 bits.
#pragma once
#include <string>

#include "imaging/PGFormats.h"

class TPCXFileFormatReader : public TFileFormatReader {
public:
  TPCXFileFormatReader();
  bool IsSignature(const TPGSignature& Buffer) override;
  void Read(TStream* Stream, TPixelGraphic* Graphic, int Index) override;
  void GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
               std::string& ColorsText, int& Height, int& Width, std::string& Remark,
               std::string& Details) override;
};

// Adds the reader to the library's list (there is no PCX writer).
void PGRegisterPCXFormat();
