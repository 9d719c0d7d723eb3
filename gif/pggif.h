// The GIF adapter: adds a GIF reader and writer to the imaging library's format lists, translating
// between a GIF stream and a TPixelGraphic by way of TGIFImage (first frame only on reading, one
// frame on writing).
#pragma once
#include <string>

#include "imaging/PGFormats.h"
#include "imaging/PGMessages.h"

// What the adapter raises for a GIF stream it cannot read or a picture it cannot write: the
// imaging library's family, so every caller that handles a bad file of any format handles a bad
// GIF alike. The text is the codec's own.
class EPGGIFFileFormatReaderWriter : public EPixelGraphic {
public:
  explicit EPGGIFFileFormatReaderWriter(const std::string& Msg) : EPixelGraphic(Msg) {}
  const char* ClassName() const override { return "EPGGIFFileFormatReaderWriter"; }
};

class TGIFFileFormatReader : public TFileFormatReader {
public:
  TGIFFileFormatReader();
  // The first three bytes spell "GIF", in any case.
  bool IsSignature(const TPGSignature& Buffer) override;
  // Index 0 and 1 both give the first frame composed on the logical screen.
  void Read(TStream* Stream, TPixelGraphic* Graphic, int Index) override;
  void GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
               std::string& ColorsText, int& Height, int& Width, std::string& Remark,
               std::string& Details) override;
};

class TGIFFileFormatWriter : public TFileFormatWriter {
public:
  TGIFFileFormatWriter();
  // The library hands over 8-bit images only (256 colours).
  void Write(TStream* Stream, TPixelGraphic* Graphic) override;
};

// Appends the GIF reader and writer to FileFormatReaders and FileFormatWriters.
void RegisterGIFFileFormat();

// Unit start and end; call after PGraphicInitialization and before PGraphicFinalization.
void pggifInitialization();
void pggifFinalization();
