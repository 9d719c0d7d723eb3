// The imaging library's texts in every language, and the exception classes it raises.
#pragma once
#include <cstdint>
#include <string>

#include "framework/SysUtils.h"

constexpr int PGLangStrCount = 85;
constexpr int PGLanguageCount = 8;  // English, German, French, Dutch, Spanish, Danish, Italian, spare

struct TPGLangStrEntry {
  int32_t Number;                     // equal to the row's position; checked at library start
  const char* Texts[PGLanguageCount];  // ANSI (Windows-1252) text per language
};

extern const TPGLangStrEntry PGLangStrEntries[PGLangStrCount];

// Column of the message table used for every text; 0 (English) at library start.
extern uint8_t PGLanguage;

// Row numbers of the library's messages (rows 42..83 are dialog captions, used by number).
enum : uint8_t {
  pgmXYIndexOutOfRange = 1,
  pgmNoPalette = 2,
  pgmInvalidPaletteIndex = 3,
  pgmUnknownClipboardFormat = 4,
  pgmInvalidTemporaryFile = 5,
  pgmUnknownFileFormat = 6,
  pgmInvalid = 7,                 // "%S1 invalid"
  pgmColorResolutionFirst = 8,    // rows 8..15 name the eight colour resolutions
  pgmIsEmpty = 16,                // "%S1 is empty"
  pgmSaveColorResWarning = 17,
  pgmCannotWriteColorRes = 18,
  pgmUnknownExtension = 19,
  pgmInvalidValue = 20,           // "Invalid value for %S1"
  pgmNegativeHeight = 21,
  pgmNegativeWidth = 22,
  pgmFilterOnItself = 23,
  pgmBit = 24,
  pgmImageFiles = 25,
  pgmAllFiles = 26,
  pgmInvalidSizeOf = 27,          // "Invalid size of %S1"
  pgmWarning = 28,
  pgmAborted = 29,
  pgmNotSupportedSubformat = 30,
  pgmFailed = 31,                 // "%S1 failed"
  pgmUnexpectedEOF = 32,
  pgmUnknownSubformat = 33,
  pgmNotAFile = 34,               // "Not a %S1 file"
  pgmZeroSize = 35,
  pgmInvalidColorResolution = 36,
  pgmUnsupportedFieldType = 37,
  pgmInvalidRowByteCount = 38,
  pgmUnsupportedCompression = 39,
  pgmSaturationZeroHue = 40,
  pgmOutOfRange = 41,             // "%S1 out of range"
};

// Text of row Index in the column PGLanguage ("" for an unknown column or row).
std::string GetPGMessage(int Index);
// The text with the first "%S1" (then "%S2", "%S3") replaced, in placeholder order.
std::string GetPGMessage1(int Index, const std::string& S1);
std::string GetPGMessage2(int Index, const std::string& S1, const std::string& S2);
std::string GetPGMessage3(int Index, const std::string& S1, const std::string& S2, const std::string& S3);

// Raises EPixelGraphic when a row's number differs from its position.
void CheckPGLangStrEntries();

// Base of every exception of the imaging library; each descendant carries one ready text.
class EPixelGraphic : public Exception {
public:
  explicit EPixelGraphic(const std::string& Msg) : Exception(Msg) {}
  const char* ClassName() const override { return "EPixelGraphic"; }
};

#define PG_DECLARE_EXCEPTION(Name)                                      \
  class Name : public EPixelGraphic {                                   \
  public:                                                               \
    explicit Name(const std::string& Msg) : EPixelGraphic(Msg) {}       \
    const char* ClassName() const override { return #Name; }           \
  };

PG_DECLARE_EXCEPTION(EPGXYIndexOutOfRange)
PG_DECLARE_EXCEPTION(EPGNoPalette)
PG_DECLARE_EXCEPTION(EPGInvalidPaletteIndex)
PG_DECLARE_EXCEPTION(EPGEmpty)
PG_DECLARE_EXCEPTION(EPGCanWriteResolutionsEmpty)
PG_DECLARE_EXCEPTION(EPGCannotWriteColorRes)
PG_DECLARE_EXCEPTION(EPGFileFormatWritersEmpty)
PG_DECLARE_EXCEPTION(EPGUnknownExtension)
PG_DECLARE_EXCEPTION(EPGUnknownFileFormat)
PG_DECLARE_EXCEPTION(EPGUnknownClipboardFormat)
PG_DECLARE_EXCEPTION(EPGBMPFileFormatReader)
PG_DECLARE_EXCEPTION(EPGJPGFileFormatReaderWriter)
PG_DECLARE_EXCEPTION(EPGPNGFileFormatReaderWriter)
PG_DECLARE_EXCEPTION(EPGPCXFileFormatReader)
PG_DECLARE_EXCEPTION(EPGPxMFileFormatReader)
PG_DECLARE_EXCEPTION(EPGPxMFileFormatWriter)
PG_DECLARE_EXCEPTION(EPGTGAFileFormatReader)
PG_DECLARE_EXCEPTION(EPGTIFFileFormatReader)
PG_DECLARE_EXCEPTION(EPGTIFFileFormatWriter)
PG_DECLARE_EXCEPTION(EPGInvalidBitCountNum)
PG_DECLARE_EXCEPTION(EPGInvalidSize)
PG_DECLARE_EXCEPTION(EPGFilter)

#undef PG_DECLARE_EXCEPTION

// Also carried by the exception that ends a read the user stopped with Cancel at a warning box:
// the user knows already, so a caller may end quietly.
class EPGCancelled {
public:
  virtual ~EPGCancelled() = default;
};

// That exception: still of its format's class E, for the callers that catch by format.
template <class E>
class EPGCancelledRead : public E, public EPGCancelled {
public:
  explicit EPGCancelledRead(const std::string& Msg) : E(Msg) {}
};
