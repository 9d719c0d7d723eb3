// Truevision Targa files: colour-mapped, true-colour and gray images, raw or run-length encoded,
// any origin, read; 8-bit colour-mapped and 24-bit true-colour images written raw. The format has
// no magic number, so the reader is chosen by the extension alone.
#pragma once
#include "imaging/PGFormats.h"

class TTGAFileFormatReader : public TFileFormatReader {
public:
  TTGAFileFormatReader();
  void Read(TStream* Stream, TPixelGraphic* Graphic, int Index) override;
  void GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
               std::string& ColorsText, int& Height, int& Width, std::string& Remark,
               std::string& Details) override;
};

class TTGAFileFormatWriter : public TFileFormatWriter {
public:
  TTGAFileFormatWriter();
  void Write(TStream* Stream, TPixelGraphic* Graphic) override;
};

// Adds the tga reader and writer to the library lists.
void PGRegisterTGAFormats();
