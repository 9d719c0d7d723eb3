// JPEG (JFIF) reader and writer of the imaging library, on libjpeg: 8-bit gray and 24-bit images,
// the readers "jpg", "jpeg" and "jif" and their writers.
#pragma once
#include <string>

#include "imaging/PGFormats.h"

class TJPGFileFormatReader : public TFileFormatReader {
public:
  TJPGFileFormatReader();
  bool IsSignature(const TPGSignature& Buffer) override;
  void Read(TStream* Stream, TPixelGraphic* Graphic, int Index) override;
  void GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
               std::string& ColorsText, int& Height, int& Width, std::string& Remark,
               std::string& Details) override;
};

class TJPEGFileFormatReader : public TJPGFileFormatReader {
public:
  TJPEGFileFormatReader();
};

class TJIFFileFormatReader : public TJPGFileFormatReader {
public:
  TJIFFileFormatReader();
};

class TJPGFileFormatWriter : public TFileFormatWriter {
public:
  TJPGFileFormatWriter();
  void Write(TStream* Stream, TPixelGraphic* Graphic) override;
};

class TJPEGFileFormatWriter : public TJPGFileFormatWriter {
public:
  TJPEGFileFormatWriter();
};

class TJIFFileFormatWriter : public TJPGFileFormatWriter {
public:
  TJIFFileFormatWriter();
};

// Adds the three readers and the three writers to the library's lists.
void PGRegisterJPEGFormats();

// Raises EPGJPGFileFormatReaderWriter "JPG: Invalid library version" when the linked libjpeg is
// not the version these sources were compiled for.
void PGCheckJPEGLibrary();
