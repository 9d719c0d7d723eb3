// Portable bitmap, graymap and pixmap files: one reader body for the ASCII (P1-P3) and binary
// (P4-P6) variants, one writer body that picks the variant by its extension and PxMWriteOption.
#pragma once
#include "imaging/PGFormats.h"

class TPxMFileFormatReader : public TFileFormatReader {
public:
  void Read(TStream* Stream, TPixelGraphic* Graphic, int Index) override;
  void GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
               std::string& ColorsText, int& Height, int& Width, std::string& Remark,
               std::string& Details) override;

protected:
  // "P" followed by one of the two type digits.
  static bool IsPxMSignature(const TPGSignature& Buffer, char Ascii, char Binary) {
    return Buffer[0] == 'P' && (Buffer[1] == uint8_t(Ascii) || Buffer[1] == uint8_t(Binary));
  }
};

class TPBMFileFormatReader : public TPxMFileFormatReader {
public:
  TPBMFileFormatReader();
  bool IsSignature(const TPGSignature& Buffer) override { return IsPxMSignature(Buffer, '1', '4'); }
};

class TPGMFileFormatReader : public TPxMFileFormatReader {
public:
  TPGMFileFormatReader();
  bool IsSignature(const TPGSignature& Buffer) override { return IsPxMSignature(Buffer, '2', '5'); }
};

class TPPMFileFormatReader : public TPxMFileFormatReader {
public:
  TPPMFileFormatReader();
  bool IsSignature(const TPGSignature& Buffer) override { return IsPxMSignature(Buffer, '3', '6'); }
};

// Writes "pbm", "pgm" or "ppm" as its extension says; ASCII while PxMWriteOption is 0.
class TPXMFileFormatWriter : public TFileFormatWriter {
public:
  void Write(TStream* Stream, TPixelGraphic* Graphic) override;
};

class TPBMFileFormatWriter : public TPXMFileFormatWriter {
public:
  TPBMFileFormatWriter();
};

class TPGMFileFormatWriter : public TPXMFileFormatWriter {
public:
  TPGMFileFormatWriter();
};

class TPPMFileFormatWriter : public TPXMFileFormatWriter {
public:
  TPPMFileFormatWriter();
};

// Adds the pbm, pgm and ppm readers and writers to the library lists.
void PGRegisterPxMFormats();
