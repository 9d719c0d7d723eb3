// TGA: every image type, depth and origin read from files written here byte by byte, the writer's
// exact bytes, and hostile headers that must give the format's exception.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "imaging/PGTga.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"
#include "CodecTests.h"

namespace {

// Builds TGA files as byte strings, runs them through the reader and compares the picture, and
// checks the writer's bytes in the other direction. A test fills the header description, or starts
// from a helper that gives a valid one, changes what it is about, and lets TgaFile turn it into
// bytes. Read then yields an image whose pixels are compared as text, while ReadError yields the
// message of the exception. The description defaults to an uncompressed 24-bit picture of 2 x 2
// pixels. Its sizes are not tied to the data strings, so a header can promise more than the file
// holds.
struct Tga {
  uint8_t idLength = 0, mapType = 0, type = 2;
  uint16_t first = 0, mapLength = 0;
  uint8_t entrySize = 0;
  uint16_t width = 2, height = 2;
  uint8_t depth = 24, descriptor = 0;
  std::string id, map, pixels;
};

// Low byte first, as TGA stores numbers: 300 becomes 2C 01.
void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}

std::string TgaFile(const Tga& t) {
  std::string s;
  // The length byte comes from the text itself, so the identification field and its length agree
  // in each file built here.
  s += char(t.id.size());
  s += char(t.mapType);
  s += char(t.type);
  Put16(s, t.first);
  // Written as given and not taken from the size of map, which lets a test announce entries that
  // are not there.
  Put16(s, t.mapLength);
  s += char(t.entrySize);
  // These two zeros are the image origin. With them the header comes to the fixed 18 bytes,
  // followed by identification, colour map and pixels in that order.
  Put16(s, 0);
  Put16(s, 0);
  Put16(s, t.width);
  Put16(s, t.height);
  s += char(t.depth);
  s += char(t.descriptor);
  return s + t.id + t.map + t.pixels;
}

// Blue, green, red bytes of a colour, as the format stores it.
std::string Bgr(TRGB c) { return {char(PGBlue(c)), char(PGGreen(c)), char(PGRed(c))}; }
const TRGB kRed = PGRGB(255, 0, 0), kGreen = PGRGB(0, 255, 0), kBlue = PGRGB(0, 0, 255),
           kWhite = PGRGB(255, 255, 255);

// Calls the reader directly, so format recognition plays no part. An exception goes straight
// through to the test.
std::unique_ptr<TPixelGraphic> Read(const std::string& Bytes) {
  TTGAFileFormatReader reader;
  auto g = std::make_unique<TPixelGraphic>();
  TReadOnlyMemoryStream s(Bytes.data(), int64_t(Bytes.size()));
  reader.Read(&s, g.get(), 0);
  return g;
}

std::string ReadError(const std::string& Bytes, int Index = 0) {
  return codectests::ReaderError<TTGAFileFormatReader, EPGTGAFileFormatReader>(Bytes, Index);
}

using codectests::Pixels;

// File rows of the 2 x 2 cases: first row red, green; second row blue, white.
Tga TrueColor(uint8_t Descriptor) {
  Tga t;
  // Bit 0x20 says that rows run from the top down and bit 0x10 that pixels run from right to left.
  // The pixel bytes stay the same, so the four origins must show four different pictures.
  t.descriptor = Descriptor;
  t.pixels = Bgr(kRed) + Bgr(kGreen) + Bgr(kBlue) + Bgr(kWhite);
  return t;
}

Tga Sixteen(uint8_t Depth) {
  Tga t;
  t.depth = Depth;
  t.width = 3;
  t.height = 1;
  // Three little-endian values, 7FFF, 001F and 7C00: white, blue and red with five bits per
  // channel. The explicit length is needed because the data contains a zero byte. A full channel
  // reads as F8, since 31 * 8 = 248 and the low three bits stay clear.
  t.pixels = std::string("\xFF\x7F\x1F\x00\x00\x7C", 6);
  return t;
}

Tga Mapped(uint8_t EntrySize, const std::string& Map, uint16_t Entries) {
  Tga t;
  t.mapType = 1;
  t.type = 1;
  t.depth = 8;
  t.entrySize = EntrySize;
  t.mapLength = Entries;
  t.map = Map;
  // The rows are 0, 1 and then 1, 0. With the default bottom-left origin the second file row is
  // shown on top, so a map of red and blue reads as blue, red above red, blue.
  t.pixels = std::string("\x00\x01\x01\x00", 4);
  return t;
}

Tga RunLength(uint8_t Type, uint8_t Depth, const std::string& Pixels) {
  Tga t;
  t.type = Type;
  t.depth = Depth;
  // Three by two, so that a packet can cross a row end and six pixels fill the picture.
  t.width = 3;
  t.height = 2;
  t.pixels = Pixels;
  return t;
}

TEST(Tga, EachTypeDepthAndOriginReads) {
  Tga withId = TrueColor(0);
  withId.id = "made by hand";
  Tga firstEntry = Mapped(24, Bgr(kRed) + Bgr(kBlue), 2);
  firstEntry.first = 2;  // file entries are palette indices 2 and 3
  // The indices are shifted by the first entry's 2, so the picture must equal that of the plain
  // two-entry map.
  firstEntry.pixels = std::string("\x02\x03\x03\x02", 4);
  // The first entry index lies beyond the map's length: file entries 0 and 1 are indices 5 and 6.
  Tga firstBeyondLength = Mapped(24, Bgr(kRed) + Bgr(kBlue), 2);
  firstBeyondLength.first = 5;
  firstBeyondLength.pixels = std::string("\x05\x06\x06\x05", 4);
  Tga firstPastThePalette = Mapped(24, Bgr(kRed), 1);  // index 65535 cannot be a palette entry
  // Pixels still use indices 0 and 1, which the file's map never sets, so they are expected to be
  // black.
  firstPastThePalette.first = 65535;
  // A true-colour image may carry a map it does not use. Its 2 entries of 16 bits take 4 bytes,
  // which must be skipped, or they would be read as the first pixels.
  Tga unusedMap = TrueColor(0x20);
  unusedMap.mapType = 1;
  unusedMap.mapLength = 2;
  unusedMap.entrySize = 16;
  unusedMap.map = "abcd";
  Tga gray = Mapped(0, "", 0);
  gray.type = 3;
  gray.mapType = 0;
  gray.pixels = std::string("\x10\x20\x30\x40", 4);
  const std::string red = Bgr(kRed), blue = Bgr(kBlue);
  // The expected text lists pixels as RRGGBB, with a bar between rows and the top row first. In
  // run-length data a packet byte of 0x80 or more repeats the next pixel, and a lower one
  // announces literal pixels; in both cases the low seven bits plus one give the count. So 83
  // repeats one pixel 4 times, 01 precedes 2 literal pixels, and 85 fills all six pixels.
  const std::vector<std::pair<Tga, std::string>> cases = {
      {TrueColor(0x00), "0000FF FFFFFF|FF0000 00FF00"},  // bottom-left: the first file row is the bottom
      {TrueColor(0x20), "FF0000 00FF00|0000FF FFFFFF"},  // top-left reads upright
      {TrueColor(0x10), "FFFFFF 0000FF|00FF00 FF0000"},  // bottom-right
      {TrueColor(0x30), "00FF00 FF0000|FFFFFF 0000FF"},  // top-right
      {withId, "0000FF FFFFFF|FF0000 00FF00"},
      {unusedMap, "FF0000 00FF00|0000FF FFFFFF"},
      {Sixteen(16), "F8F8F8 0000F8 F80000"},
      {Sixteen(15), "F8F8F8 0000F8 F80000"},
      {Mapped(24, Bgr(kRed) + Bgr(kBlue), 2), "0000FF FF0000|FF0000 0000FF"},
      {Mapped(32, Bgr(kRed) + "\x7F" + Bgr(kBlue) + "\x7F", 2), "0000FF FF0000|FF0000 0000FF"},
      {Mapped(16, std::string("\x1F\x00\x00\x7C", 4), 2), "F80000 0000F8|0000F8 F80000"},
      {Mapped(15, std::string("\x1F\x00\x00\x7C", 4), 2), "F80000 0000F8|0000F8 F80000"},
      {firstEntry, "0000FF FF0000|FF0000 0000FF"},
      {firstBeyondLength, "0000FF FF0000|FF0000 0000FF"},
      {firstPastThePalette, "000000 000000|000000 000000"},
      {gray, "303030 404040|101010 202020"},
      // A repeat packet of four red pixels runs on into the second row.
      {RunLength(10, 24, "\x83" + red + "\x01" + blue + blue), "FF0000 0000FF 0000FF|FF0000 FF0000 FF0000"},
      {RunLength(10, 32, "\x85" + red + "\x7F"), "FF0000 FF0000 FF0000|FF0000 FF0000 FF0000"},
      {RunLength(11, 8, std::string("\x02\x01\x02\x03\x82\x09", 6)), "090909 090909 090909|010101 020202 030303"},
      // A packet that runs past the last row is cut there.
      {RunLength(10, 24, "\xFF" + blue), "0000FF 0000FF 0000FF|0000FF 0000FF 0000FF"},
      {RunLength(10, 16, std::string("\x85\xFF\x7F", 3)), "F8F8F8 F8F8F8 F8F8F8|F8F8F8 F8F8F8 F8F8F8"},
  };
  int i = 0;
  for (const auto& c : cases) {
    // The trace number is the case's position in the table, counted from 0.
    SCOPED_TRACE(i++);
    auto g = Read(TgaFile(c.first));
    EXPECT_EQ(Pixels(g.get()), c.second);
  }
}

TEST(Tga, ColorMappedRunLengthUsesItsMap) {
  Tga t = Mapped(24, Bgr(kRed) + Bgr(kBlue), 2);
  t.type = 9;
  // 81 01 gives index 1 twice for the bottom row, and 01 00 01 gives the literal indices 0 and 1
  // for the top row. The result must stay an 8-bit palette image and not be expanded to colours.
  t.pixels = std::string("\x81\x01\x01\x00\x01", 5);
  auto g = Read(TgaFile(t));
  EXPECT_EQ(g->GetBitsPerPixel(), 8);
  EXPECT_EQ(Pixels(g.get()), "FF0000 0000FF|0000FF 0000FF");
}

TEST(Tga, GrayImagesGetTheGrayPalette) {
  for (uint8_t type : {3, 11}) {
    Tga t = Mapped(0, "", 0);
    t.mapType = 0;
    t.type = type;
    // The run-length form holds the same four pixels behind one literal packet byte: 03 means four
    // pixels follow.
    t.pixels = type == 3 ? std::string("\x00\x01\x02\x03", 4) : std::string("\x03\x00\x01\x02\x03", 5);
    auto g = Read(TgaFile(t));
    EXPECT_EQ(g->GetPaletteIdent(), pGray256);
  }
}

TEST(Tga, LargeColorMapKeepsTheFirst256) {
  std::string map;
  // Green is 0 for entries 0 to 255 and 1 from 256 on, so an entry that wrapped round and
  // overwrote an early one would show.
  for (int i = 0; i < 300; ++i) map += Bgr(PGRGB(i & 0xFF, i >> 8, 7));
  Tga t = Mapped(24, map, 300);
  // The 44 surplus entries take 132 bytes. They have to be skipped although they are not kept, or
  // they would be taken for pixels.
  auto g = Read(TgaFile(t));
  ASSERT_EQ(g->GetPaletteCount(), 256);
  EXPECT_EQ(g->GetPaletteEntry(255), PGRGB(255, 0, 7));
  EXPECT_EQ(g->GetPixelColor(0, 1), PGRGB(0, 0, 7));  // pixels come after all 300 entries
}

TEST(Tga, HostileHeadersRaise) {
  const std::string eof = "TGA: Unexpected end of file";
  const std::string subformat = "TGA: Not supported subformat";
  const std::string badType = "TGA: Invalid value for ImageType";
  // Each case starts from a valid file and changes only the fields it is about, so the message can
  // be traced to that change.
  auto with = [](auto Change) {
    Tga t = TrueColor(0);
    Change(t);
    return TgaFile(t);
  };
  // The end-of-file cases fall short by known amounts: 11 of 12 pixel bytes, a run of 2 where 4
  // pixels are due, a literal packet with 9 of its 12 bytes, a map of 60000 * 4 = 240000 bytes,
  // and 17 of 18 header bytes. A picture of 65535 x 65535 at 24 bits would need almost 13 GB, so
  // the missing data must be noticed before memory is taken for it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {with([](Tga& t) { t.type = 0; }), badType},  // no image data
      {with([](Tga& t) { t.type = 4; }), badType},
      {with([](Tga& t) { t.type = 32; }), badType},  // Huffman coded
      {with([](Tga& t) { t.depth = 7; }), subformat},
      {with([](Tga& t) { t.depth = 0; }), subformat},
      {with([](Tga& t) { t.type = 1; t.depth = 16; }), subformat},  // 16-bit indices
      {with([](Tga& t) { t.type = 11; t.depth = 16; }), subformat},
      {TgaFile(Mapped(8, "\1\2", 2)), subformat},                   // 8-bit map entries
      {with([](Tga& t) { t.pixels.resize(11); }), eof},
      {with([](Tga& t) { t.width = t.height = 65535; }), eof},      // no allocation for a lie
      {with([](Tga& t) { t.type = 10; t.width = t.height = 65535; t.pixels = "\xFF\1\2\3"; }), eof},
      {with([](Tga& t) { t.type = 10; t.pixels = "\x81\1\2\3"; }), eof},  // runs end early
      {with([](Tga& t) { t.type = 10; t.pixels = "\x03\1\2\3\4\5\6\7\x8\x9"; }), eof},
      {with([](Tga& t) { t.mapLength = 60000; t.entrySize = 32; }), eof},  // map skipped past the end
      {TgaFile(TrueColor(0)).substr(0, 17), eof},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    EXPECT_EQ(ReadError(c.first), c.second);
  }
  // The file itself is valid here. TGA holds one image, so index 1 must be refused.
  EXPECT_EQ(ReadError(TgaFile(TrueColor(0)), 1), "TGA: Index invalid");
}

TEST(Tga, EmptyDimensionsGiveAnEmptyImage) {
  Tga t = TrueColor(0);
  // A zero width is not an error: the result is an empty image, even though pixel bytes follow the
  // header.
  t.width = 0;
  auto g = Read(TgaFile(t));
  EXPECT_TRUE(g->GetEmpty());
}

TEST(Tga, RecognisedByExtensionOnly) {
  const std::string bytes = TgaFile(TrueColor(0));
  TPixelGraphic g;
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  // TGA has no signature at its start, so without an extension the bytes cannot be matched to the
  // format.
  EXPECT_THROW(g.LoadFromStreamIndex(&s, "", 0), EPGUnknownFileFormat);
  // The failed attempt may have moved the stream, so the second load starts from the beginning
  // again.
  s.SetPosition(0);
  g.LoadFromStreamIndex(&s, "tga", 0);
  EXPECT_EQ(g.GetWidth(), 2);
}

std::string Write(TPixelGraphic* G) {
  TTGAFileFormatWriter writer;
  TMemoryStream m;
  writer.Write(&m, G);
  // The size is passed explicitly because the output contains zero bytes.
  return std::string(static_cast<const char*>(m.Memory()), size_t(m.GetSize()));
}

TEST(Tga, WriterExactBytes) {
  TPixelGraphic rgb;
  rgb.SetSize(2, 2, bc24Bit);
  rgb.SetPixelColor(0, 0, kRed);
  rgb.SetPixelColor(1, 0, kGreen);
  rgb.SetPixelColor(0, 1, kBlue);
  rgb.SetPixelColor(1, 1, kWhite);
  const std::string header24("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x18\0", 18);
  // The descriptor is 0, so rows go out bottom first: blue and white before red and green.
  EXPECT_EQ(Write(&rgb), header24 + Bgr(kBlue) + Bgr(kWhite) + Bgr(kRed) + Bgr(kGreen));

  TPixelGraphic mapped;
  mapped.SetSize(3, 1, bc8Bit);
  mapped.SetPaletteCount(3);
  mapped.SetPaletteEntry(0, kRed);
  mapped.SetPaletteEntry(1, kGreen);
  mapped.SetPaletteEntry(2, kBlue);
  // Pixel 1 is not set and is expected as index 0. The row is written as three bytes with no
  // padding.
  mapped.SetPixel(0, 0, 2);
  mapped.SetPixel(2, 0, 1);
  const std::string header8("\0\1\1\0\0\3\0\x18\0\0\0\0\3\0\1\0\x08\0", 18);
  EXPECT_EQ(Write(&mapped), header8 + Bgr(kRed) + Bgr(kGreen) + Bgr(kBlue) + std::string("\2\0\1", 3));
}

TEST(Tga, WriterGivesAPaletteImageWithoutEntriesAFullMap) {
  TPixelGraphic g;
  g.SetSize(1, 1, bc8Bit);
  g.SetPaletteCount(0);
  const std::string bytes = Write(&g);
  // The expected size is 18 header bytes, 256 entries of 3 bytes and one pixel: 787 bytes.
  ASSERT_EQ(bytes.size(), 18u + 256 * 3 + 1);
  // The casts keep a byte of 0x80 or more from turning negative where char is signed. The map
  // length is stored low byte first, so 256 is 00 01.
  EXPECT_EQ(uint8_t(bytes[5]) | uint8_t(bytes[6]) << 8, 256);
}

// The header holds 16-bit sizes and the rows are 8 or 24 bits: anything else is refused rather
// than written as a file that says something else.
TEST(Tga, WriterRefusesWhatTheHeaderCannotHold) {
  TPixelGraphic wide;
  // One more than a 16-bit field can hold; cut to 16 bits, the width would become 0.
  wide.SetSize(65536, 1, bc24Bit);
  TPixelGraphic four;
  four.SetSize(2, 2, bc4Bit);
  four.ConvertToPalette(pSys16);
  const std::vector<std::pair<TPixelGraphic*, std::string>> cases = {
      {&wide, "TGA: Width out of range"}, {&four, "TGA: Invalid color resolution"}};
  for (const auto& c : cases) {
    // The message matters as well as the throw, so the exception is caught and compared. Reaching
    // the line after Write means that nothing was refused.
    try {
      Write(c.first);
      ADD_FAILURE() << c.second;
    } catch (const EPixelGraphic& e) {
      EXPECT_EQ(e.Message, c.second);
    }
  }
}

TEST(Tga, WrittenFilesReadBack) {
  TPixelGraphic g;
  g.SetSize(5, 3, bc24Bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) g.SetPixelColor(x, y, PGRGB(x * 50, y * 100, 7));
  TMemoryStream m;
  g.SaveToFileStream(&m, "tga");
  // Saving leaves the stream behind the last byte, so loading needs it rewound.
  m.SetPosition(0);
  TPixelGraphic back;
  back.LoadFromStreamIndex(&m, "tga", 0);
  EXPECT_EQ(Pixels(&back), Pixels(&g));
}

TEST(Tga, InformationTexts) {
  struct Case {
    uint8_t type, depth;
    const char* details;
    const char* remark;
    const char* colors;
  };
  const std::vector<Case> cases = {
      {1, 8, "Uncompressed", "Color-mapped", "256"},
      {2, 16, "Uncompressed", "True-color", "65536"},
      {3, 8, "Uncompressed", "\"Black-and-white\"", "256"},
      {9, 8, "Run-length encoded", "Color-mapped", "256"},
      {10, 24, "Run-length encoded", "True-color", "16.7M"},
      {11, 8, "Run-length encoded", "\"Black-and-white\"", "256"},
      {2, 32, "Uncompressed", "True-color", "16.7M ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    Tga t;
    t.type = c.type;
    t.depth = c.depth;
    // Width and height differ so that swapping them would be noticed; the call takes height before
    // width. No pixels are added, so the information must come from the header alone.
    t.width = 7;
    t.height = 5;
    const std::string bytes = TgaFile(t);
    TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
    int pages = 0, bits = 0, height = 0, width = 0;
    std::string colors, remark, details, format;
    ASSERT_TRUE(GetFileFormatInfo(&s, "tga", 0, pages, bits, colors, height, width, remark, details, format));
    EXPECT_EQ(details, c.details);
    EXPECT_EQ(remark, c.remark);
    EXPECT_EQ(colors, c.colors);
    EXPECT_EQ(bits, c.depth);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 5);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(format, "Truevision Targa");
  }
  Tga bad;
  bad.type = 5;
  const std::string bytes = TgaFile(bad);
  TTGAFileFormatReader reader;
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  int pages, bits, height, width;
  std::string colors, remark, details;
  // Called on the reader itself, so an invalid image type surfaces as the format's own exception.
  EXPECT_THROW(reader.GetInfo(&s, 0, pages, bits, colors, height, width, remark, details), EPGTGAFileFormatReader);
}

TEST(Tga, SamplesFromAnotherEncoder) {
  using testsupport::ReadFileBytes;
  using testsupport::SamplePath;
  auto raw = Read(ReadFileBytes(SamplePath("tga-grad-24.tga")));
  auto rle = Read(ReadFileBytes(SamplePath("tga-grad-24rle.tga")));
  EXPECT_EQ(raw->GetWidth(), 97);
  EXPECT_EQ(raw->GetHeight(), 61);
  // Both files hold the same picture, so decoding the runs must give exactly the pixels of the
  // uncompressed file.
  EXPECT_EQ(Pixels(raw.get()), Pixels(rle.get()));
  auto mapped = Read(ReadFileBytes(SamplePath("tga-grad-8.tga")));
  EXPECT_EQ(mapped->GetBitsPerPixel(), 8);
  EXPECT_EQ(mapped->GetPaletteCount(), 69);
  auto gray = Read(ReadFileBytes(SamplePath("tga-grad-gray.tga")));
  EXPECT_EQ(gray->GetPaletteIdent(), pGray256);
  // GetPixel returns the palette index, not a colour. Row 60 is far from the top, so a picture
  // read upside down would be likely to differ here.
  EXPECT_EQ(gray->GetPixel(0, 60), 0x36u);
}

}  // namespace
