// Windows and OS/2 bitmap files (.bmp, .dib, .rle): readers for 1 to 32 bits, bit fields and RLE,
// writers for the four bit counts of TPixelGraphic. The packed-DIB coding itself is
// TPixelGraphic::LoadDIB / WriteDIB.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/PGFormats.h"
#include "imaging/PGraphic.h"

class TBMPFileFormatReader : public TFileFormatReader {
public:
  TBMPFileFormatReader();
  bool IsSignature(const TPGSignature& Buffer) override;
  void Read(TStream* Stream, TPixelGraphic* Graphic, int Index) override;
  void GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel, std::string& ColorsText,
               int& Height, int& Width, std::string& Remark, std::string& Details) override;
};

class TDIBFileFormatReader : public TBMPFileFormatReader {
public:
  TDIBFileFormatReader();
};

class TRLEFileFormatReader : public TBMPFileFormatReader {
public:
  TRLEFileFormatReader();
};

class TBMPFileFormatWriter : public TFileFormatWriter {
public:
  TBMPFileFormatWriter();
  void Write(TStream* Stream, TPixelGraphic* Graphic) override;
};

class TDIBFileFormatWriter : public TBMPFileFormatWriter {
public:
  TDIBFileFormatWriter();
};

// Decodes a packed DIB like TPixelGraphic::LoadDIB, taking the pixels from PixelPos when that
// lies at or after the end of the colour table (the file header's bfOffBits); PixelPos < 0 means
// right after the table.
void PGLoadDIBAt(TPixelGraphic* Graphic, TStream* Stream, bool CoreHeader, int64_t PixelPos);

// Adds the BMP, DIB and RLE readers and the BMP and DIB writers to the lists.
void PGRegisterBMPFormats();
