// File formats of the imaging library: reader and writer classes, the two lists they register in,
// detection by signature then extension, information queries and saving with colour fallback.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/Classes.h"

class TPixelGraphic;

// The first bytes of a stream that readers with a signature look at (zero-filled when shorter).
constexpr int PGSignatureSize = 17;
using TPGSignature = std::array<uint8_t, PGSignatureSize>;

// Colour resolutions a writer may declare; bit i of a TPGColorResolutions set is resolution i and
// message 8 + i names it.
enum TPGColorResolution : uint8_t {
  pgcr1BitBlackWhite,  // 1 bit, black and white palette
  pgcr1Bit2Colors,     // 1 bit, any two colours
  pgcr4BitGray16,      // 4 bits, 16 grays
  pgcr4BitSys16,       // 4 bits, the 16 system colours
  pgcr4Bit16Colors,    // 4 bits, any 16 colours
  pgcr8BitGray256,     // 8 bits, 256 grays
  pgcr8Bit256Colors,   // 8 bits, any 256 colours
  pgcr24Bit            // 24 bits
};
using TPGColorResolutions = uint8_t;
constexpr TPGColorResolutions PGResolutionBit(TPGColorResolution R) { return TPGColorResolutions(1u << R); }
// Display name of a resolution (message 8 + R in the current language).
std::string PGColorResolutionName(TPGColorResolution R);
// The resolution an image currently has (after ClassifyPalette).
TPGColorResolution PGCurrentResolution(TPixelGraphic* Image);
// First resolution in the preference row of Current that lies in Allowed; false for an empty set.
bool PGFallbackResolution(TPGColorResolution Current, TPGColorResolutions Allowed, TPGColorResolution& Target);

class TFileFormatReaderWriter : public TObject {
public:
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  const std::string& GetExtension() const { return FExtension; }
  const std::string& GetDescription() const { return FDescription; }

protected:
  TFileFormatReaderWriter() = default;
  bool FVisible = true;
  std::string FExtension;    // lower case, no dot: "bmp"
  std::string FDescription;  // display name, also %S1 of messages 17 and 18
};

class TFileFormatReader : public TFileFormatReaderWriter {
public:
  TFileFormatReader() = default;
  bool GetHasSignature() const { return FHasSignature; }

  virtual bool IsSignature(const TPGSignature& Buffer) { return false; }
  // Decodes page Index from the stream position into Graphic, which arrives empty.
  virtual void Read(TStream* Stream, TPixelGraphic* Graphic, int Index) {}
  // What page Index holds, without decoding pixels. Base: PageCount 1, the rest 0 or empty;
  // readers call the base first.
  virtual void GetInfo(TStream* Stream, int Index, int& PageCount, int& BitsPerPixel,
                       std::string& ColorsText, int& Height, int& Width, std::string& Remark,
                       std::string& Details);

protected:
  bool FHasSignature = false;
};

class TFileFormatWriter : public TFileFormatReaderWriter {
public:
  TFileFormatWriter() = default;
  bool GetMultiPage() const { return FMultiPage; }
  TPGColorResolutions GetCanWriteResolutions() const { return FCanWriteResolutions; }

  // Writes the whole image; through SaveWithWriter its resolution is always one the writer takes.
  virtual void Write(TStream* Stream, TPixelGraphic* Graphic) {}
  virtual void BeginWrite(TStream* Stream) {}
  virtual void WritePage(TStream* Stream, TPixelGraphic* Graphic) {}
  virtual void EndWrite(TStream* Stream) {}

protected:
  bool FMultiPage = false;
  TPGColorResolutions FCanWriteResolutions = 0;
};

// A list of readers or writers that owns them; sorted by extension lazily, before every search.
template <class T>
class TFileFormatList {
public:
  void Add(std::unique_ptr<T> Item) { FItems.push_back(std::move(Item)); }
  int GetCount() const { return int(FItems.size()); }
  T* GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
  void Clear() { FItems.clear(); }
  // Sorts by extension when any neighbouring pair is out of order; a sorted list stays as it is.
  void Sort();

private:
  std::vector<std::unique_ptr<T>> FItems;
};
using TFileFormatReaderList = TFileFormatList<TFileFormatReader>;
using TFileFormatWriterList = TFileFormatList<TFileFormatWriter>;

// Created by PGraphicInitialization, freed by PGraphicFinalization (nullptr outside).
extern TFileFormatReaderList* FileFormatReaders;
extern TFileFormatWriterList* FileFormatWriters;

// Registers the built-in readers and writers in their order; PGraphicInitialization calls it.
// Each codec adds its registration here (imaging/PGRegister.cpp).
void PGRegisterBuiltinFormats();

// The BMP reader and writer, made by the BMP codec. The library keeps one private pair for
// SaveToStream, WriteData and AssignToBitmap.
std::unique_ptr<TFileFormatReader> PGCreateBMPReader();
std::unique_ptr<TFileFormatWriter> PGCreateBMPWriter();
TFileFormatReader* PGBMPReader();  // the private instances (nullptr outside the library's life)
TFileFormatWriter* PGBMPWriter();

// Extension of FileName in lower case without the dot ("" when none).
std::string ExtractExtension(const std::string& FileName);
int CompareFileFormatExtensions(const std::string& A, const std::string& B);
void SortFileFormatReaders();
void SortFileFormatWriters();

// Reader for the stream: the first signature reader that accepts its first 17 bytes, else the
// first reader without signature whose extension is Hint. nullptr when none; never raises. The
// stream position is left where it was.
TFileFormatReader* FindFileFormatReader(TStream* Stream, const std::string& Hint);

bool GetFileFormatInfo(TStream* Stream, const std::string& Extension, int Index, int& PageCount,
                       int& BitsPerPixel, std::string& ColorsText, int& Height, int& Width,
                       std::string& Remark, std::string& Details, std::string& FormatName);
bool GetFileFormatInfoFromFile(const std::string& FileName, int Index, int& PageCount,
                               int& BitsPerPixel, std::string& ColorsText, int& Height, int& Width,
                               std::string& Remark, std::string& Details, std::string& FormatName);

// Saves Image with the writer of Extension, converting to a resolution the writer takes as the
// image's SaveColorResWarningAction allows. ToFile: FileName is written through a temporary file
// in the same folder that replaces it only when everything succeeded; else Stream is written.
void SaveWithWriter(TPixelGraphic* Image, bool ToFile, const std::string& FileName,
                    const std::string& Extension, TStream* Stream);

// ---- template body ----
template <class T>
void TFileFormatList<T>::Sort() {
  auto less = [](const std::unique_ptr<T>& A, const std::unique_ptr<T>& B) {
    return CompareFileFormatExtensions(A->GetExtension(), B->GetExtension()) < 0;
  };
  for (size_t i = 1; i < FItems.size(); ++i) {
    if (less(FItems[i], FItems[i - 1])) {
      std::stable_sort(FItems.begin(), FItems.end(), less);
      return;
    }
  }
}
