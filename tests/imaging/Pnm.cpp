// PBM, PGM and PPM: every variant read from files written here, the writers' exact bytes, and
// hostile headers that must give the format's exception.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "imaging/PGPnm.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"
#include "CodecTests.h"

namespace {

// A literal with its embedded NULs.
template <size_t N>
std::string Raw(const char (&Bytes)[N]) {
  // N counts the literal's closing NUL, so N - 1 drops just that one. Passing the length keeps the
  // inner NULs, where a string built from the pointer alone would stop at the first: Raw("P5 3 1
  // 255\n\x00\x80\xFF") gives all 14 bytes.
  return std::string(Bytes, N - 1);
}

// Reads page 0 through the graphic's own loading. The stream is gone before Load returns, so a
// temporary string may be passed as Bytes.
std::unique_ptr<TPixelGraphic> Load(const std::string& Bytes) {
  auto g = std::make_unique<TPixelGraphic>();
  TReadOnlyMemoryStream s(Bytes.data(), int64_t(Bytes.size()));
  g->LoadFromStreamIndex(&s, "", 0);
  return g;
}

// The reader itself, without detection, so that bad magic reaches it.
std::string LoadError(const std::string& Bytes) {
  // The PPM reader serves for every magic number here: the hostile cases expect it to parse P1, P2
  // and P5 headers too and to report their errors.
  return codectests::ReaderError<TPPMFileFormatReader, EPGPxMFileFormatReader>(Bytes);
}

// Rows are joined by '|'. One-bit pixels appear as W or K without blanks, deeper ones as RRGGBB
// hex separated by blanks, so gray 128 reads 808080.
std::string Pixels(TPixelGraphic* G) { return codectests::Pixels(G, true); }

// Sets the global PxMWriteOption for one scope. The destructor restores it even when a failed
// assertion returns early or an exception passes, so one test's choice can't leak into the next.
class WriteOption {
public:
  // FOld is initialised before the body runs, so it holds the earlier value and not the new one.
  explicit WriteOption(uint8_t Value) : FOld(PxMWriteOption) { PxMWriteOption = Value; }
  ~WriteOption() { PxMWriteOption = FOld; }

private:
  uint8_t FOld;
};

struct ReadCase {
  const char* name;
  std::string bytes;
  int bits;
  std::string pixels;
};

TEST(Pnm, EachVariantReads) {
  // In the bitmaps 1 is black. The P4 rows are 10 pixels wide and fill two bytes each: 0x40 0x00
  // gives W K and eight W, the last six bits being padding. Samples are scaled to 255 with the
  // fraction dropped: 7 of 15 becomes 119 (0x77), and 32768 of 65535 becomes 127 (0x7F).
  const std::vector<ReadCase> cases = {
      {"P1", "P1\n3 2\n1 0 1\n0 1 0\n", 1, "KWK|WKW"},
      {"P1 digits without blanks", "P1 4 1\n0101", 1, "WKWK"},
      {"P2", "P2 2 2 255\n0 255\n128 7\n", 8, "000000 FFFFFF|808080 070707"},
      {"P3", "P3 2 1 255 255 0 0 1 2 3\n", 24, "FF0000 010203"},
      {"P4", Raw("P4\n10 2\n\x40\x00\xFF\xC0"), 1, "WKWWWWWWWW|KKKKKKKKKK"},
      {"P5", Raw("P5 3 1 255\n\x00\x80\xFF"), 8, "000000 808080 FFFFFF"},
      {"P6", Raw("P6 2 1 255\n\xFF\x00\x00\x01\x02\x03"), 24, "FF0000 010203"},
      {"P5 maxval 15 scales to full range", Raw("P5 3 1 15\n\x0F\x07\x00"), 8, "FFFFFF 777777 000000"},
      {"P3 maxval 65535", "P3 1 1 65535 65535 32768 0", 24, "FF7F00"},
      {"comment between height and maxval", "P2 1 1\n# made by hand\n255\n9", 8, "090909"},
      {"comment ends a number", "P2 2 1 255 1#x\n2", 8, "010101 020202"},
      {"comment inside the ASCII raster", "P3 1 1 255\n# red\n255 0 0", 24, "FF0000"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = Load(c.bytes);
    EXPECT_EQ(g->GetBitsPerPixel(), c.bits);
    EXPECT_EQ(Pixels(g.get()), c.pixels);
  }
}

TEST(Pnm, PalettesOfTheVariants) {
  // The temporary graphic lives to the end of the full expression, long enough for the call on it.
  EXPECT_EQ(Load("P1 1 1 0")->GetPaletteIdent(), pBlackWhite);
  EXPECT_EQ(Load("P2 1 1 255 0")->GetPaletteIdent(), pGray256);
  EXPECT_EQ(Load("P3 1 1 255 0 0 0")->GetPaletteIdent(), pTrueColor);
}

TEST(Pnm, HostileHeadersRaise) {
  const std::string eof = "PBM, PGM, PPM: Unexpected end of file";
  const std::string subformat = "PBM, PGM, PPM: Not supported subformat";
  const std::string sample = "PBM, PGM, PPM: Sample out of range";
  // Each pair is the input and the exact message expected. Two-byte samples are refused in P6
  // although P3 accepts maxval 65535. A sample must not exceed its own maxval, so 16 fails against
  // 15 and 0xFF against 254. The 30000 x 30000 header claims 900,000,000 bytes but brings two, and
  // has to fail as a short file.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"P7 1 1 255 0", "PBM, PGM, PPM: Unknown subformat"},
      {"P2 1 1 0 0", subformat},                              // maxval 0 would divide by zero
      {std::string("P5 1 1 0\n") + '\0', subformat},
      {"P2 1 1 70000 0", subformat},                          // beyond the format's samples
      {"P2 1 1 99999999999999999999999 0", subformat},        // overflowing number
      {Raw("P6 1 1 65535\n\0\0\0\0\0\0"), subformat},
      {"P2 0 1 255\n", subformat},
      {"P2 1 99999999999999999999 255 1", eof},               // saturated, then too big for the file
      {"P2 1 1 4294967551 9", subformat},                     // 2^32 + 255 must not wrap to 255
      {"P2 4294967297 1 255 7", eof},                         // 2^32 + 1 must not wrap to 1
      {"P2 1 1 15 16", sample},
      {"P3 1 1 255 0 256 0", sample},
      {"P2 1 1 4294967295 1", subformat},
      {std::string("P5 2 1 15\n") + "\x0F\x10", sample},
      {Raw("P6 1 1 254\n\x00\xFF\x00"), sample},
      {"P2 3 1 255 1 2", eof},                                // ASCII raster ends early
      {std::string("P6 2 2 255\n") + "\1\2\3\4\5\6\7", eof},   // binary raster ends early
      {Raw("P5 30000 30000 255\n\0\0"), eof},    // no allocation for a lie
      {"P1 100000 100000\n0 1", eof},
      {"P1 1 1", eof},
      {"", eof},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(LoadError(c.first), c.second);
  }
}

TEST(Pnm, NotPIsNotAPxMFile) {
  TPBMFileFormatReader reader;
  TPixelGraphic g;
  // The length must match the literal's 8 characters, without its closing NUL.
  TReadOnlyMemoryStream s("Q1 1 1 0", 8);
  try {
    reader.Read(&s, &g, 0);
    // FAIL returns from the test; without it a reader that threw nothing would pass unnoticed.
    FAIL() << "no exception";
  } catch (const EPGPxMFileFormatReader& e) {
    EXPECT_EQ(e.Message, "PBM, PGM, PPM: Not a PBM, PGM, PPM file");
  }
}

TEST(Pnm, PageOtherThanZeroIsInvalid) {
  TPGMFileFormatReader reader;
  TPixelGraphic g;
  // The file itself is valid, so the page index 1 passed below is the only thing to refuse.
  TReadOnlyMemoryStream s("P2 1 1 255 0", 12);
  try {
    reader.Read(&s, &g, 1);
    FAIL() << "no exception";
  } catch (const EPGPxMFileFormatReader& e) {
    EXPECT_EQ(e.Message, "PxM: Index invalid");
  }
}

TEST(Pnm, AbortKeepsRowsReadSoFar) {
  TPixelGraphic g;
  int ends = 0;
  // Abort is assigned on every call and is true just for step 0. The stop takes effect after the
  // first row is stored: 10 and 20 arrive, while (0, 1) stays 0 instead of becoming 30.
  g.OnProgress = [](TObject*, int Step, int, bool& Abort) { Abort = Step == 0; };
  g.OnProgressEnd = [&](TObject*) { ++ends; };
  const std::string bytes = "P2 2 2 255 10 20 30 40";
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  g.LoadFromStreamIndex(&s, "", 0);
  EXPECT_EQ(g.GetPixel(0, 0), 10u);
  EXPECT_EQ(g.GetPixel(1, 0), 20u);
  EXPECT_EQ(g.GetPixel(0, 1), 0u);
  // An aborted load returns without an exception and still signals its end, exactly once.
  EXPECT_EQ(ends, 1);
}

// A 3 x 2 image in each writer's resolution: white, black, white / black, white, black for the
// bitmap; grays 0, 128, 255 / 1, 2, 3; colours red, green, blue / (1,2,3), white, black.
std::unique_ptr<TPixelGraphic> TinyImage(int Bits) {
  auto g = std::make_unique<TPixelGraphic>();
  if (Bits == 1) {
    g->SetSize(3, 2, bc1Bit);
    g->ConvertToPalette(pBlackWhite);
    const int v[] = {1, 0, 1, 0, 1, 0};
    // i % 3 is the column and i / 3 the row, so i = 4 lands on (1, 1). Index 1 is white here, the
    // reverse of the digit in a PBM file.
    for (int i = 0; i < 6; ++i) g->SetPixel(i % 3, i / 3, uint32_t(v[i]));
  } else if (Bits == 8) {
    g->SetSize(3, 2, bc8Bit);
    g->ConvertToPalette(pGray256);
    const int v[] = {0, 128, 255, 1, 2, 3};
    for (int i = 0; i < 6; ++i) g->SetPixel(i % 3, i / 3, uint32_t(v[i]));
  } else {
    g->SetSize(3, 2, bc24Bit);
    const TRGB v[] = {PGRGB(255, 0, 0), PGRGB(0, 255, 0), PGRGB(0, 0, 255), PGRGB(1, 2, 3), PGRGB(255, 255, 255), 0};
    for (int i = 0; i < 6; ++i) g->SetPixelColor(i % 3, i / 3, v[i]);
  }
  return g;
}

std::string WriteWith(TFileFormatWriter& Writer, TPixelGraphic* G) {
  TMemoryStream m;
  Writer.Write(&m, G);
  // The bytes are copied out before m is destroyed, and the explicit size keeps NULs in binary
  // rasters.
  return std::string(static_cast<const char*>(m.Memory()), size_t(m.GetSize()));
}

TEST(Pnm, WritersExactBytes) {
  TPBMFileFormatWriter pbm;
  TPGMFileFormatWriter pgm;
  TPPMFileFormatWriter ppm;
  struct Case {
    TFileFormatWriter* writer;
    int bits;
    uint8_t option;
    std::string expected;
  };
  // Option 0 gives the ASCII variant and 1 the binary one. In P4 the five unused bits of each row
  // are written as ones: 0 1 0 becomes 01011111 (0x5F), and 1 0 1 becomes 10111111 (0xBF).
  const std::vector<Case> cases = {
      {&pbm, 1, 0, "P1\n3 2\n0 1 0\n1 0 1\n"},
      {&pbm, 1, 1, std::string("P4\n3 2\n") + "\x5F\xBF"},
      {&pgm, 8, 0, "P2\n3 2\n255\n0 128 255\n1 2 3\n"},
      {&pgm, 8, 1, std::string("P5\n3 2\n255\n") + Raw("\x00\x80\xFF\x01\x02\x03")},
      {&ppm, 24, 0, "P3\n3 2\n255\n255 0 0 0 255 0 0 0 255\n1 2 3 255 255 255 0 0 0\n"},
      {&ppm, 24, 1, std::string("P6\n3 2\n255\n") +
                        Raw("\xFF\0\0\0\xFF\0\0\0\xFF\x01\x02\x03\xFF\xFF\xFF\0\0\0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.substr(0, 2));
    // Must be set before the write below; it is undone at the end of each pass.
    WriteOption option(c.option);
    auto g = TinyImage(c.bits);
    EXPECT_EQ(WriteWith(*c.writer, g.get()), c.expected);
  }
}

TEST(Pnm, WrittenFilesReadBack) {
  for (uint8_t option : {0, 1}) {
    WriteOption guard(option);
    for (const char* ext : {"pbm", "pgm", "ppm"}) {
      SCOPED_TRACE(ext);
      // Only the middle letter differs between the three extensions, and it picks the resolution
      // that writer accepts.
      auto g = TinyImage(ext[1] == 'b' ? 1 : ext[1] == 'g' ? 8 : 24);
      TMemoryStream m;
      g->SaveToFileStream(&m, ext);
      // Saving leaves the position behind the written bytes, so loading has to start again from
      // the front.
      m.SetPosition(0);
      TPixelGraphic back;
      back.LoadFromStreamIndex(&m, ext, 0);
      EXPECT_EQ(Pixels(&back), Pixels(g.get()));
    }
  }
}

TEST(Pnm, WriterRefusesWrongImages) {
  TPBMFileFormatWriter pbm;
  TPPMFileFormatWriter ppm;
  TPixelGraphic empty;
  try {
    WriteWith(ppm, &empty);
    FAIL() << "no exception";
  } catch (const EPGPxMFileFormatWriter& e) {
    EXPECT_EQ(e.Message, "PBM, PGM, PPM: Width = 0 or Height = 0");
  }
  // An 8-bit image whose palette is black and white must not pass as a bitmap (its rows are wider).
  TPixelGraphic eight;
  // At width 20 a row takes 3 bytes in one bit per pixel but 20 in eight, so the check must look
  // at the resolution and not just the palette.
  eight.SetSize(20, 2, bc8Bit);
  eight.ConvertToPalette(pBlackWhite);
  try {
    WriteWith(pbm, &eight);
    FAIL() << "no exception";
  } catch (const EPGPxMFileFormatWriter& e) {
    EXPECT_EQ(e.Message, "PBM: Invalid color resolution");
  }
}

TEST(Pnm, InformationTexts) {
  struct Case {
    std::string bytes;
    const char* ext;
    int bits;
    const char* colors;
    const char* details;
    const char* format;
  };
  // The rasters are missing or cut short, so the details have to come from the header alone. Width
  // and height differ so that a swap would show.
  const std::vector<Case> cases = {
      {"P1 5 4 0", "pbm", 1, "2", "ASCII", "Portable Bitmap"},
      {"P5 5 4 255\n", "pgm", 8, "256", "Binary", "Portable Graymap"},
      {"P6 5 4 255\n", "ppm", 24, "16.7M", "Binary", "Portable Pixelmap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    TReadOnlyMemoryStream s(c.bytes.data(), int64_t(c.bytes.size()));
    int pages = 0, bits = 0, height = 0, width = 0;
    std::string colors, remark, details, format;
    // ASSERT ends the whole test, because the checks below would otherwise look at outputs that
    // were never filled.
    ASSERT_TRUE(GetFileFormatInfo(&s, c.ext, 0, pages, bits, colors, height, width, remark, details, format));
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(colors, c.colors);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(details, c.details);
    EXPECT_EQ(format, c.format);
  }
}

TEST(Pnm, SamplesFromAnotherEncoder) {
  using testsupport::ReadFileBytes;
  using testsupport::SamplePath;
  auto ascii = Load(ReadFileBytes(SamplePath("pnm-grad-ascii.pbm")));
  auto raw = Load(ReadFileBytes(SamplePath("pnm-grad-raw.pbm")));
  EXPECT_EQ(ascii->GetWidth(), 97);
  EXPECT_EQ(ascii->GetHeight(), 61);
  // Both files hold the same picture. At width 97 the last byte of each raw row carries one pixel
  // and seven padding bits, which must not show up as pixels.
  EXPECT_EQ(Pixels(ascii.get()), Pixels(raw.get()));
  auto gray = Load(ReadFileBytes(SamplePath("pnm-grad-ascii.pgm")));
  EXPECT_EQ(gray->GetBitsPerPixel(), 8);
  // The first sample is scaled by integer division: 13936 * 255 / 65535 gives 54.
  EXPECT_EQ(gray->GetPixel(0, 0), 13936u * 255 / 65535);
  auto color = Load(ReadFileBytes(SamplePath("pnm-grad-ascii.ppm")));
  EXPECT_EQ(color->GetPixelColor(0, 0), PGRGB(255, 0, 0));
  // The binary graymap and pixmap have two-byte samples (maxval 65535), which the format's
  // binary variants here do not take.
  EXPECT_EQ(LoadError(ReadFileBytes(SamplePath("pnm-grad-raw.pgm"))), "PBM, PGM, PPM: Not supported subformat");
  EXPECT_EQ(LoadError(ReadFileBytes(SamplePath("pnm-grad-raw.ppm"))), "PBM, PGM, PPM: Not supported subformat");
}

}  // namespace
