// Baseline TIFF: uncompressed or PackBits strips; bilevel, 16 and 256 grays, 16- and 256-colour
// palettes, RGB and CMYK at 8 bits per sample; either byte order. The reader reads the first page,
// or any page while TIFFCountPages is on; the writer puts one page per WritePage into a file.
#pragma once
#include "imaging/PGFormats.h"

class TTIFFileFormatReader : public TFileFormatReader {
public:
  TTIFFileFormatReader();
  bool IsSignature(const TPGSignature& Buffer) override;
  void Read(TStream* Stream, TPixelGraphic* Graphic, int Index) override;
  void GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
               std::string& ColorsText, int& Height, int& Width, std::string& Remark,
               std::string& Details) override;
};

class TTIFFFileFormatReader : public TTIFFileFormatReader {
public:
  TTIFFFileFormatReader();
};

class TTIFFileFormatWriter : public TFileFormatWriter {
public:
  TTIFFileFormatWriter();
  // BeginWrite, WritePage and EndWrite for one page.
  void Write(TStream* Stream, TPixelGraphic* Graphic) override;
  // The file header with no directory yet; remembers where the file starts and its byte order.
  void BeginWrite(TStream* Stream) override;
  // Appends a directory and its image, linked from the previous directory (or the header).
  void WritePage(TStream* Stream, TPixelGraphic* Graphic) override;
  void EndWrite(TStream* Stream) override {}

protected:
  int64_t FFileStart = 0;      // stream position of the file's first byte; offsets count from it
  int64_t FNextIFDField = 0;   // stream position of the next-directory offset written last
  bool FBigEndian = false;     // byte order chosen at BeginWrite
};

class TTIFFFileFormatWriter : public TTIFFileFormatWriter {
public:
  TTIFFFileFormatWriter();
};

// Adds the tif and tiff readers and writers to the library lists.
void PGRegisterTIFFFormats();
