// TIFF: every accepted photometric interpretation and compression in both byte orders from files
// written here byte by byte, the writer's exact bytes and several pages, the strip warning with its
// actions, and hostile directories that must give the format's exception.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "imaging/PGTiff.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"
#include "CodecTests.h"

namespace {

// ---- a small TIFF builder ----

struct Field {
  // The pair is written as given, so a test can use type codes the reader must refuse, such as 2
  // or 7.
  uint16_t tag, type;
  std::vector<uint32_t> values;  // RATIONAL: numerator, denominator pairs
  // A count given here is written in place of the real one, so a directory can claim 1000000
  // values while holding none.
  int64_t count = -1;            // -1: values.size() (pairs for RATIONAL)
  // When set, this offset is written as it stands and the contents of values are left out of the
  // file.
  int64_t offset = -1;           // -1: values inline or after the directory
};

// Build lays this out as an 8-byte header, data, a padding byte if data has odd length, the
// directory, then the values too long for their entries.
struct TiffFile {
  bool big = false;
  std::string data;  // at offset 8: strips and whatever the fields point at
  std::vector<Field> fields;
  // The default 0 ends the chain after this page.
  int64_t next = 0;  // next-directory offset; -1 points back at this directory
};

// The header takes 8 bytes: byte-order mark, the number 42 and the offset of the first directory.
// Strip offsets in the tests count from here, so the second data byte is kData + 1.
constexpr uint32_t kData = 8;  // where TiffFile::data starts

// Appends numbers in the chosen byte order. Each part of a file under construction gets its own
// Bytes with the same big flag, and Build joins them at the end.
struct Bytes {
  bool big;
  std::string s;
  void P16(uint32_t v) {
    // The cast to char keeps the low eight bits, so no masking is needed. For 0x0102 this gives 01
    // 02 in MM order and 02 01 in II order.
    s += char(big ? v >> 8 : v);
    s += char(big ? v : v >> 8);
  }
  void P32(uint32_t v) {
    if (big) {
      P16(v >> 16);
      P16(v & 0xFFFF);
    } else {
      P16(v & 0xFFFF);
      P16(v >> 16);
    }
  }
  // SHORT takes two bytes, LONG and the halves of a RATIONAL four, and any other type one byte per
  // value, including the types the reader rejects.
  void Value(uint16_t type, uint32_t v) {
    if (type == 3) P16(v);
    else if (type == 4 || type == 5) P32(v);
    else s += char(v);
  }
};

// Rounds the end of the data up to an even offset: one byte of data ends at 9, so the directory
// starts at 10. Build adds its padding byte under the same condition, and the two must stay in
// step or the header would point one byte off.
uint32_t DirectoryOffset(const TiffFile& t) { return uint32_t(kData + t.data.size() + (t.data.size() & 1)); }

// The directory's position follows from the data size alone, so the header can be written first.
// Entries and their overflow values then grow side by side in ifd and aux, because an entry needs
// the final offset of values that come after the whole directory.
std::string Build(const TiffFile& t) {
  Bytes head{t.big, t.big ? "MM" : "II"};
  head.P16(42);
  const uint32_t dir = DirectoryOffset(t);
  head.P32(dir);
  head.s += t.data;
  if (t.data.size() & 1) head.s += '\0';
  Bytes ifd{t.big, ""}, aux{t.big, ""};
  // The directory takes 2 bytes for the entry count, 12 for each entry and 4 for the next offset.
  // With nine fields and a directory at 10, the overflow values start at 10 + 2 + 108 + 4 = 124.
  const uint32_t auxStart = dir + 2 + 12 * uint32_t(t.fields.size()) + 4;
  ifd.P16(uint32_t(t.fields.size()));
  for (const Field& f : t.fields) {
    // A RATIONAL is two numbers but counts as one value, so {300, 1} gives a count of 1.
    const size_t units = f.type == 5 ? f.values.size() / 2 : f.values.size();
    ifd.P16(f.tag);
    ifd.P16(f.type);
    ifd.P32(uint32_t(f.count >= 0 ? f.count : int64_t(units)));
    Bytes values{t.big, ""};
    for (uint32_t v : f.values) values.Value(f.type == 5 ? 4 : f.type, v);
    // A forced offset is tested first, so it wins even over values short enough to sit in the
    // entry.
    if (f.offset >= 0) {
      ifd.P32(uint32_t(f.offset));
    } else if (values.s.size() <= 4) {
      // Short values stand at the start of the four-byte field in both byte orders, with zeros
      // after them. A SHORT 1 becomes 00 01 00 00 in MM order, not 00 00 00 01.
      ifd.s += values.s + std::string(4 - values.s.size(), '\0');
    } else {
      // The offset has to be taken before the values are appended, while the size of aux still
      // marks where they will begin.
      ifd.P32(auxStart + uint32_t(aux.s.size()));
      aux.s += values.s;
      // Keeps the next overflow value on an even offset, since auxStart is even as well.
      if (aux.s.size() & 1) aux.s += '\0';
    }
  }
  ifd.P32(t.next == -1 ? dir : uint32_t(t.next));
  return head.s + ifd.s + aux.s;
}

// The pointer leads into t.fields, so adding or removing a field can leave it dangling.
Field* Find(TiffFile& t, uint16_t tag) {
  for (Field& f : t.fields)
    if (f.tag == tag) return &f;
  return nullptr;
}
// Replacing a field also drops an earlier forced count or offset, because the new Field starts
// with both at -1. A new tag goes to the end; nothing sorts the directory, so callers must add
// tags in the order they want in the file.
void Set(TiffFile& t, uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
  if (Field* f = Find(t, tag)) *f = Field{tag, type, std::move(values)};
  else t.fields.push_back(Field{tag, type, std::move(values)});
}
void Remove(TiffFile& t, uint16_t tag) {
  std::erase_if(t.fields, [&](const Field& f) { return f.tag == tag; });
}

// One strip holding Data at offset 8.
TiffFile Image(uint32_t w, uint32_t h, uint32_t photometric, std::vector<uint32_t> bps, std::string data,
               bool big = false) {
  TiffFile t;
  t.big = big;
  t.data = std::move(data);
  // The sample count must be read before bps is moved into its field below, which leaves the
  // vector without a dependable size.
  const uint32_t spp = uint32_t(bps.size());
  // Tests also reach these fields by position: 0 is the width (256), 2 is BitsPerSample (258) and
  // 5 is the strip offset (273). Inserting a field in between would make those tests change the
  // wrong tag.
  t.fields = {{256, 4, {w}},           {257, 4, {h}}, {258, 3, std::move(bps)},
              {259, 3, {1}},           {262, 3, {photometric}},
              {273, 4, {kData}},       {277, 3, {spp}},
              {278, 4, {h}},           {279, 4, {uint32_t(t.data.size())}}};
  return t;
}

// ---- reading helpers ----

std::unique_ptr<TPixelGraphic> Read(const std::string& Bytes, int Index = 0,
                                    TPGWarningAction Action = pgwaIgnore) {
  // An exception from the reader passes through to the caller, and the half-filled graphic is
  // freed on the way.
  TTIFFileFormatReader reader;
  auto g = std::make_unique<TPixelGraphic>();
  g->SetReadWarningAction(Action);
  TReadOnlyMemoryStream s(Bytes.data(), int64_t(Bytes.size()));
  reader.Read(&s, g.get(), Index);
  return g;
}

// An empty result means the read succeeded. An exception of another class comes back as text with
// a prefix that matches none of the expected messages, so a test comparing strings checks the
// class as well.
std::string ReadError(const std::string& Bytes, int Index = 0, TPGWarningAction Action = pgwaIgnore) {
  try {
    Read(Bytes, Index, Action);
  } catch (const EPGTIFFileFormatReader& e) {
    return e.Message;
  } catch (const std::exception& e) {
    return std::string("wrong exception: ") + e.what();
  }
  return "";
}

using codectests::Pixels;

// Settings of the library that tests change, restored afterwards.
class TiffSettings {
public:
  // The values are taken at construction, so a test has to create this object before it changes a
  // setting. The destructor also runs when an ASSERT leaves the test early, which keeps one test's
  // settings out of the next.
  TiffSettings()
      : FCount(TIFFCountPages), FMax(TIFFMaxTagCount), FCompression(TIFFCompression), FCMYK(TIFFWriteCMYK),
        FWhite(TIFFWhiteIsZero), FOrder(TIFFByteOrder) {}
  ~TiffSettings() {
    TIFFCountPages = FCount;
    TIFFMaxTagCount = FMax;
    TIFFCompression = FCompression;
    TIFFWriteCMYK = FCMYK;
    TIFFWhiteIsZero = FWhite;
    TIFFByteOrder = FOrder;
  }

private:
  bool FCount;
  int32_t FMax, FCompression;
  bool FCMYK, FWhite;
  uint8_t FOrder;
};

// The map holds all reds, then all greens, then all blues, each part Slots long. With 16 slots the
// blue of entry 1 is at 1 + 2 * 16 = 33. Unused slots stay black, and Entries must not be longer
// than Slots.
std::vector<uint32_t> ColorMap(const std::vector<TRGB>& Entries, size_t Slots) {
  std::vector<uint32_t> map(3 * Slots, 0);
  for (size_t i = 0; i < Entries.size(); ++i) {
    // Multiplying by 257 repeats the byte in both halves of the 16-bit value: 255 becomes 65535
    // and 1 becomes 0x0101. The top byte is therefore the original colour.
    map[i] = uint32_t(PGRed(Entries[i])) * 257;
    map[i + Slots] = uint32_t(PGGreen(Entries[i])) * 257;
    map[i + 2 * Slots] = uint32_t(PGBlue(Entries[i])) * 257;
  }
  return map;
}

const TRGB kRed = PGRGB(255, 0, 0), kBlue = PGRGB(0, 0, 255);

// ---- reading ----

struct ReadCase {
  const char* name;
  TiffFile file;
  // Expected colours in the form Pixels gives: RRGGBB with a space between pixels and a bar
  // between rows.
  std::string pixels;
};

// The sample bytes are the same for both orders, since no sample here is wider than a byte; big
// affects just the header, the directory and the colour map.
std::vector<ReadCase> ReadCases(bool big) {
  // The nibbles are 0, 1, 2 and one of padding, so the three pixels use the first three map
  // entries.
  TiffFile pal4 = Image(3, 1, 3, {4}, std::string("\x01\x20", 2), big);
  Set(pal4, 320, 3, ColorMap({kRed, kBlue, PGRGB(1, 2, 3)}, 16));
  TiffFile pal8 = Image(2, 1, 3, {8}, std::string("\x01\x00", 2), big);
  Set(pal8, 320, 3, ColorMap({kRed, kBlue}, 256));
  // The row packs 12 bytes: F8 is -8 and repeats 10 nine times, FF is -1 and repeats 01 twice, and
  // 00 copies the one literal byte 02. The packets run across pixel borders, so the last pixel is
  // 01 01 02.
  TiffFile packed = Image(4, 1, 2, {8, 8, 8}, std::string("\xF8\x10\xFF\x01\x00\x02", 6), big);
  Set(packed, 259, 3, {32773});
  TiffFile twoShortStrips = Image(1, 2, 1, {8}, std::string("\x11\x22", 2), big);
  Set(twoShortStrips, 273, 3, {kData, kData + 1});  // SHORT offsets, both in the value field
  Set(twoShortStrips, 278, 4, {1});
  Set(twoShortStrips, 279, 3, {1, 1});
  TiffFile noRowsPerStrip = Image(1, 2, 1, {8}, std::string("\x11\x22", 2), big);
  Remove(noRowsPerStrip, 278);
  TiffFile bigRowsPerStrip = Image(1, 2, 1, {8}, std::string("\x11\x22", 2), big);
  Set(bigRowsPerStrip, 278, 4, {0xFFFFFFFF});  // the standard's default: one strip
  // A0 starts with the bits 1, 0, 1, which makes white, black, white once the removed tags take
  // their defaults.
  TiffFile defaults = Image(3, 1, 1, {1}, std::string("\xA0", 1), big);
  Remove(defaults, 258);  // BitsPerSample 1, Compression 1, SamplesPerPixel 1 by default
  Remove(defaults, 259);
  Remove(defaults, 277);
  TiffFile byteBits = Image(2, 1, 1, {8}, std::string("\x00\xFF", 2), big);
  Set(byteBits, 258, 1, {8});
  // The green part of this map starts at 256 and the blue at 512. A reader that split it by the 16
  // colours of a 4-bit image would find black for the blue of entry 1.
  TiffFile wideMap = Image(2, 1, 3, {4}, std::string("\x10", 1), big);
  Set(wideMap, 320, 3, ColorMap({kRed, kBlue}, 256));  // 256 entries for 16 slots
  // In the 1-bit cases each row starts a new byte: A0 is 1, 0, 1 and 40 is 0, 1, 0. A 4-bit gray
  // of 5 widens to 55, or to AA when inverted. For CMYK 10 20 30 40, red is 255 - 0x10 - 0x40 =
  // AF, and green and blue follow as 9F and 8F. The fourth RGB sample, 77, must be skipped without
  // shifting the next pixel.
  return {
      {"1 bit BlackIsZero", Image(3, 2, 1, {1}, std::string("\xA0\x40", 2), big), "FFFFFF 000000 FFFFFF|000000 FFFFFF 000000"},
      {"1 bit WhiteIsZero", Image(3, 2, 0, {1}, std::string("\xA0\x40", 2), big), "000000 FFFFFF 000000|FFFFFF 000000 FFFFFF"},
      {"4 bit gray", Image(3, 1, 1, {4}, std::string("\x0F\x50", 2), big), "000000 FFFFFF 555555"},
      {"4 bit WhiteIsZero", Image(3, 1, 0, {4}, std::string("\x0F\x50", 2), big), "FFFFFF 000000 AAAAAA"},
      {"4 bit palette", pal4, "FF0000 0000FF 010203"},
      {"8 bit gray", Image(2, 1, 1, {8}, std::string("\x00\x80", 2), big), "000000 808080"},
      {"8 bit WhiteIsZero", Image(2, 1, 0, {8}, std::string("\x00\x80", 2), big), "FFFFFF 7F7F7F"},
      {"8 bit palette", pal8, "0000FF FF0000"},
      {"RGB", Image(2, 1, 2, {8, 8, 8}, std::string("\xFF\x00\x00\x01\x02\x03", 6), big), "FF0000 010203"},
      {"RGB with a fourth sample", Image(2, 1, 2, {8, 8, 8, 8}, std::string("\xFF\x00\x00\x77\x01\x02\x03\x77", 8), big), "FF0000 010203"},
      {"CMYK", Image(2, 1, 5, {8, 8, 8, 8}, std::string("\x00\xFF\xFF\x00\x10\x20\x30\x40", 8), big), "FF0000 AF9F8F"},
      {"PackBits RGB", packed, "101010 101010 101010 010102"},
      {"SHORT strip offsets in the value field", twoShortStrips, "111111|222222"},
      {"RowsPerStrip absent", noRowsPerStrip, "111111|222222"},
      {"RowsPerStrip 2^32-1", bigRowsPerStrip, "111111|222222"},
      {"missing tags with defaults", defaults, "FFFFFF 000000 FFFFFF"},
      {"BYTE BitsPerSample", byteBits, "000000 FFFFFF"},
      {"colour map larger than the palette", wideMap, "0000FF FF0000"},
  };
}

TEST(Tiff, EachSubformatReadsInBothByteOrders) {
  for (bool big : {false, true}) {
    for (const ReadCase& c : ReadCases(big)) {
      SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
      std::unique_ptr<TPixelGraphic> g;
      ASSERT_NO_THROW(g = Read(Build(c.file)));
      EXPECT_EQ(Pixels(g.get()), c.pixels);
    }
  }
}

// RowsPerStrip is unsigned: 2^32 - 1 (the standard's default) is one strip for any image, not a
// count that disagrees with the single strip offset.
TEST(Tiff, RowsPerStripIsUnsigned) {
  TiffFile t = Image(1, 2, 1, {8}, std::string("\x11\x22", 2));
  Set(t, 278, 4, {0xFFFFFFFF});
  // With pgwaRaise a strip-count warning would become an exception, so the empty text proves that
  // none was given. In 32-bit arithmetic the sum 2 + 0xFFFFFFFF - 1 would wrap to 0 and yield no
  // strips instead of one.
  EXPECT_EQ(ReadError(Build(t), 0, pgwaRaise), "");
  // The smallest value that turns negative when held in a signed 32-bit number.
  Set(t, 278, 4, {0x80000000});
  EXPECT_EQ(ReadError(Build(t), 0, pgwaRaise), "");
}

TEST(Tiff, PalettesAndBitCounts) {
  EXPECT_EQ(Read(Build(Image(3, 2, 1, {1}, std::string("\xA0\x40", 2))))->GetPaletteIdent(), pBlackWhite);
  EXPECT_EQ(Read(Build(Image(2, 1, 1, {4}, std::string("\x0F", 1))))->GetPaletteIdent(), pGray16);
  // WhiteIsZero still ends in the ordinary gray palette, so the inversion has to be in the pixel
  // values and not in the palette's order.
  EXPECT_EQ(Read(Build(Image(2, 1, 0, {8}, std::string("\x0F\x00", 2))))->GetPaletteIdent(), pGray256);
  TiffFile wideMap = Image(2, 1, 3, {4}, std::string("\x10", 1));
  Set(wideMap, 320, 3, ColorMap({kRed, kBlue}, 256));
  auto g = Read(Build(wideMap));
  EXPECT_EQ(g->GetBitsPerPixel(), 4);
  EXPECT_EQ(g->GetPaletteCount(), 16);
}

TEST(Tiff, HostileDirectoriesRaise) {
  const std::string eof = "TIFF: Unexpected end of file";
  const std::string spp = "TIFF: Invalid SamplesPerPixel";
  // The starting point for the broken files: a valid 2 by 2 image whose four bytes lie at offsets
  // 8 to 11, followed by the directory at 12.
  auto gray = [] { return Image(2, 2, 1, {8}, "abcd"); };
  // Each case changes a fresh copy, so what one breaks does not reach the next.
  auto with = [&](auto Change) {
    TiffFile t = gray();
    Change(t);
    return Build(t);
  };
  // A strip that starts at the last byte of the file (the 0 of the next-directory offset).
  auto stripAtEnd = [&](uint32_t compression) {
    TiffFile t = gray();
    Set(t, 259, 3, {compression});
    // The file is built once just to learn its length. Putting that number in does not alter the
    // length, because a single LONG stays inside its entry.
    Set(t, 273, 4, {uint32_t(Build(t).size() - 1)});
    return Build(t);
  };
  // The large counts also probe the size arithmetic: 0x40000000 SHORTs need 2^31 bytes, too many
  // for a signed 32-bit number. Three offsets for two one-row strips are an error even though
  // ReadError ignores warnings here. In the PackBits cases a row is two bytes: 04 announces five
  // literals for row 0, while 01 ab fills row 0 and FD then repeats c four times into row 1.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"XX*\0\x08\0\0\0", "TIFF: Not a TIF file"},
      {std::string("II\x2B\0\x08\0\0\0", 8), "TIFF: Not a TIF file"},
      {std::string("MM\0\x2A\0\0", 6), eof},
      {std::string("II\x2A\0\xF0\0\0\0", 8), eof},  // directory beyond the file
      {with([](TiffFile& t) { t.fields[0] = Field{256, 2, {2}}; }), "TIFF: Unsupported field Type: 2"},
      {with([](TiffFile& t) { Set(t, 273, 7, {8}); }), "TIFF: Unsupported field Type: 7"},
      // array counts larger than the bytes left
      {with([](TiffFile& t) { t.fields[5] = Field{273, 4, {}, 1000000, 8}; }), eof},
      {with([](TiffFile& t) { t.fields[2] = Field{258, 3, {}, 0x7FFFFFFF, 8}; }), eof},
      {with([](TiffFile& t) { Set(t, 320, 3, {}); t.fields.back().count = 0x40000000; t.fields.back().offset = 8; }), eof},
      {with([](TiffFile& t) { Set(t, 277, 3, {2}); Set(t, 258, 3, {8, 8}); }), spp},
      {with([](TiffFile& t) { Set(t, 277, 3, {3}); }), "TIFF: Invalid count of SamplesPerPixel"},
      {with([](TiffFile& t) { Set(t, 277, 3, {3}); Set(t, 258, 3, {16, 16, 16}); Set(t, 262, 3, {2}); }), spp},
      {with([](TiffFile& t) { Set(t, 277, 3, {3}); Set(t, 258, 3, {8, 8, 16}); Set(t, 262, 3, {2}); }), spp},
      {with([](TiffFile& t) { Set(t, 262, 3, {6}); }), spp},
      {with([](TiffFile& t) { Set(t, 258, 3, {2}); }), spp},
      {with([](TiffFile& t) { Set(t, 284, 3, {2}); }), "TIFF: PlanarConfiguration invalid"},
      {with([](TiffFile& t) { Remove(t, 278); Set(t, 273, 4, {8, 10}); }), "TIFF: Invalid RowsPerStrip"},
      {with([](TiffFile& t) { Remove(t, 278); Remove(t, 273); }), "TIFF: Invalid RowsPerStrip"},
      {with([](TiffFile& t) { Set(t, 278, 4, {1}); Set(t, 273, 4, {8, 9, 10}); }),
       "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip"},
      {with([](TiffFile& t) { Remove(t, 273); }), "TIFF: StripOffsets invalid"},  // missing strip offsets
      {with([](TiffFile& t) { Set(t, 262, 3, {3}); }), "TIFF: ColorMap invalid"},
      {with([](TiffFile& t) { Set(t, 256, 4, {0}); }), "TIFF: Width = 0 or Height = 0"},
      {with([](TiffFile& t) { Remove(t, 257); }), "TIFF: Width = 0 or Height = 0"},
      {with([](TiffFile& t) { Set(t, 256, 4, {60000}); Set(t, 257, 4, {60000}); }), eof},  // no allocation for a lie
      {with([](TiffFile& t) { Set(t, 256, 4, {0xFFFFFFFF}); Set(t, 257, 4, {0xFFFFFFFF}); }), eof},
      {with([](TiffFile& t) { Set(t, 273, 4, {1000}); }), eof},  // strip beyond the file
      {with([](TiffFile& t) { Set(t, 273, 4, {0xFFFFFFF0}); }), eof},
      {with([](TiffFile& t) { Set(t, 259, 3, {32773}); t.data = std::string("\x04" "abcde", 6); }),
       "TIFF (PackBits): Invalid count of bytes in row 0"},
      {with([](TiffFile& t) { Set(t, 259, 3, {32773}); t.data = std::string("\x01" "ab\xFD" "c", 5); }),
       "TIFF (PackBits): Invalid count of bytes in row 1"},
      {stripAtEnd(1), eof},      // the last byte of the file starts a two-byte row
      {stripAtEnd(32773), eof},  // ... or a literal packet
      {with([](TiffFile& t) { Set(t, 259, 3, {2}); }), "TIFF: Unsupported compression CCITT 1D"},
      {with([](TiffFile& t) { Set(t, 259, 3, {3}); }), "TIFF: Unsupported compression Group 3 Fax"},
      {with([](TiffFile& t) { Set(t, 259, 3, {4}); }), "TIFF: Unsupported compression Group 4 Fax"},
      {with([](TiffFile& t) { Set(t, 259, 3, {5}); }), "TIFF: Unsupported compression LZW"},
      {with([](TiffFile& t) { Set(t, 259, 3, {6}); }), "TIFF: Unsupported compression JPEG"},
      {with([](TiffFile& t) { Set(t, 259, 3, {7}); }), "TIFF: Unsupported compression 7"},
  };
  int i = 0;
  for (const auto& c : cases) {
    // The trace shows the case's position in the list, counted from 0.
    SCOPED_TRACE(i++);
    EXPECT_EQ(ReadError(c.first), c.second);
  }
  // The unchanged file has one page, so index 1 is the first one out of range.
  EXPECT_EQ(ReadError(Build(gray()), 1), "TIFF: Index invalid");
}

TEST(Tiff, SingleStripWarningFollowsTheAction) {
  // Height 3 with one row per strip calls for three strips. With a single offset the reader can
  // still take the rows one after another from that strip, which is why this mismatch is a
  // warning.
  TiffFile t = Image(1, 3, 1, {8}, "abc");
  Set(t, 278, 4, {1});  // says three strips, has one
  const std::string file = Build(t);
  EXPECT_EQ(Pixels(Read(file, 0, pgwaIgnore).get()), "616161|626262|636363");
  EXPECT_EQ(ReadError(file, 0, pgwaRaise), "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip");

  const TPGMessageBoxFunc saved = PGMessageBoxFunc;
  std::vector<std::string> boxes;
  int answer = IDOK;
  // The replacement shows no dialog. It records which buttons were asked for and returns answer,
  // which it holds by reference, so the test can switch from OK to Cancel without installing it
  // again.
  PGMessageBoxFunc = [&](const std::string& Text, const std::string& Caption, UINT Flags) {
    boxes.push_back(Caption + ": " + Text + ((Flags & MB_OKCANCEL) ? " [OK Cancel]" : " [OK]"));
    return answer;
  };
  EXPECT_EQ(Pixels(Read(file, 0, pgwaOKBox).get()), "616161|626262|636363");
  EXPECT_EQ(Pixels(Read(file, 0, pgwaOKCancelBox).get()), "616161|626262|636363");
  answer = IDCANCEL;
  // ReadError returns a bare message just for the TIFF reader's exception class, and the next
  // check asks for EPGCancelled, so the thrown object has to count as both.
  EXPECT_EQ(ReadError(file, 0, pgwaOKCancelBox), "TIFF: Operation aborted on user request");
  EXPECT_THROW(Read(file, 0, pgwaOKCancelBox), EPGCancelled);
  // The replacement refers to local variables, so it must not stay installed once they are gone.
  PGMessageBoxFunc = saved;
  const std::string text = "TIFF-Warning: TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip";
  // One box comes from pgwaOKBox and three from pgwaOKCancelBox: one confirmed and two cancelled,
  // the last of them by the EXPECT_THROW read.
  EXPECT_EQ(boxes, (std::vector<std::string>{text + " [OK]", text + " [OK Cancel]", text + " [OK Cancel]",
                                             text + " [OK Cancel]"}));
}

TEST(Tiff, DirectoryCycleEndsTheWalk) {
  TiffSettings settings;
  TIFFCountPages = true;
  TIFFMaxTagCount = INT32_MAX;  // the loop itself must stop the walk, not the limit
  TiffFile t = Image(1, 1, 1, {8}, "a");
  // The directory names itself as its successor, the shortest possible cycle.
  t.next = -1;
  const std::string file = Build(t);
  EXPECT_EQ(Pixels(Read(file).get()), "616161");
  // A walk that accepted the repeated directory would return the first page again for index 1.
  EXPECT_EQ(ReadError(file, 1), "TIFF: Index invalid");
  TReadOnlyMemoryStream s(file.data(), int64_t(file.size()));
  int pages = 0, bits, height, width;
  std::string colors, remark, details, format;
  ASSERT_TRUE(GetFileFormatInfo(&s, "tif", 0, pages, bits, colors, height, width, remark, details, format));
  EXPECT_EQ(pages, 1);
}

TEST(Tiff, NextDirectoryOutsideTheFileCountsOnePage) {
  TiffSettings settings;
  TIFFCountPages = true;
  TiffFile t = Image(1, 1, 1, {8}, "a");
  // A broken link costs the pages behind it but not the page before it, which must still read
  // without an error.
  t.next = 0x7FFFFFF0;
  EXPECT_EQ(ReadError(Build(t), 1), "TIFF: Index invalid");
  EXPECT_EQ(ReadError(Build(t), 0), "");
}

TEST(Tiff, InformationTexts) {
  struct Case {
    TiffFile file;
    int bits;
    const char* colors;
    const char* details;
    const char* remark;
  };
  // LZW cannot be read here, yet the file must still be described, with the remark telling that
  // its pixels are out of reach.
  TiffFile lzw = Image(2, 1, 2, {8, 8, 8}, "abcdef", true);
  Set(lzw, 259, 3, {5});
  // The data is the single byte 61, which as PackBits announces 98 literals that do not follow.
  // The texts must therefore come from the directory, without unpacking the strip.
  TiffFile packed = Image(2, 1, 3, {4}, "a");
  Set(packed, 259, 3, {32773});
  Set(packed, 320, 3, ColorMap({kRed}, 16));
  const std::vector<Case> cases = {
      {Image(2, 1, 0, {1}, "a"), 1, "2", "I, Uncompr., WhiteIsZero", ""},
      {Image(2, 1, 1, {8}, "ab", true), 8, "256", "M, Uncompr., BlackIsZero", ""},
      {lzw, 24, "16.7 M", "M, LZW, RGB", "(Unsupported compression)"},
      {packed, 4, "16", "I, PackBits, RGB Palette", ""},
      {Image(2, 1, 5, {8, 8, 8, 8}, "abcdefgh"), 32, "16.7 M", "I, Uncompr., CMYK", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.details);
    const std::string file = Build(c.file);
    TReadOnlyMemoryStream s(file.data(), int64_t(file.size()));
    int pages = 0, bits = 0, height = 0, width = 0;
    std::string colors, remark, details, format;
    ASSERT_TRUE(GetFileFormatInfo(&s, "", 0, pages, bits, colors, height, width, remark, details, format));
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(colors, c.colors);
    EXPECT_EQ(details, c.details);
    EXPECT_EQ(remark, c.remark);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(format, "Tagged Image File Format");
  }
}

// ---- writing ----

std::string Write(TPixelGraphic* G) {
  TTIFFileFormatWriter writer;
  TMemoryStream m;
  writer.Write(&m, G);
  return std::string(static_cast<const char*>(m.Memory()), size_t(m.GetSize()));
}

// The step through uint8_t matters where char is signed: F0 would otherwise extend to FFFFFFF0 and
// overwrite the higher bytes. The caller must make sure that four bytes exist at this position.
uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}
uint32_t Le16(const std::string& s, size_t at) { return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8; }

// Value field of Tag in the little-endian directory at Dir.
uint32_t TagValue(const std::string& s, uint32_t Dir, uint16_t Tag) {
  for (uint32_t i = 0, n = Le16(s, Dir); i < n; ++i) {
    // Within an entry the type is at 2, the count at 4 and the value at 8.
    size_t e = Dir + 2 + 12 * i;
    // A single SHORT fills just the first two bytes of the field. Otherwise all four are returned,
    // which for an array too long for the field is its offset and not its first value.
    if (Le16(s, e) == Tag) return Le16(s, e + 2) == 3 && Le32(s, e + 4) == 1 ? Le16(s, e + 8) : Le32(s, e + 8);
  }
  // Marks a tag that is not in the directory; 0 would not do, as it is a real value for some tags.
  return 0xDEADBEEF;
}
// The bytes of the single strip of the first page.
std::string FirstStrip(const std::string& s) {
  // Works on little-endian files. With several strips, tags 273 and 279 would give the offsets of
  // arrays, and the result would be meaningless.
  uint32_t dir = Le32(s, 4);
  return s.substr(TagValue(s, dir, 273), TagValue(s, dir, 279));
}

// The number of values must be a multiple of Width, or the last ones would fall below the bottom
// row.
std::unique_ptr<TPixelGraphic> Gray(int Width, const std::vector<uint8_t>& Values) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(Width, int(Values.size()) / Width, bc8Bit);
  g->ConvertToPalette(pGray256);
  // The pixels are set after the palette conversion, so it cannot remap them and the stored bytes
  // are exactly Values.
  for (size_t i = 0; i < Values.size(); ++i) g->SetPixel(int(i) % Width, int(i) / Width, Values[i]);
  return g;
}

TEST(Tiff, WriterExactBytes) {
  TiffSettings settings;
  auto g = Gray(2, {0x10, 0x20});
  Bytes e{false, "II"};
  e.P16(42);
  e.P32(8);
  e.P16(13);
  // Each row is tag, type, count and value or offset. The directory starts at 8 and takes 2 + 13 *
  // 12 + 4 = 162 bytes, so the first resolution is at 170, the second at 178 and the strip at 186.
  // Adding a tag moves all three by 12.
  const uint32_t entries[13][4] = {
      {254, 4, 1, 0},   {256, 4, 1, 2},   {257, 4, 1, 1},   {258, 3, 1, 8},   {259, 3, 1, 1},
      {262, 3, 1, 1},   {273, 4, 1, 186}, {277, 3, 1, 1},   {278, 4, 1, 1},   {279, 4, 1, 2},
      {282, 5, 1, 170}, {283, 5, 1, 178}, {296, 3, 1, 2},
  };
  for (const auto& en : entries) {
    e.P16(en[0]);
    e.P16(en[1]);
    e.P32(en[2]);
    // A SHORT is followed by two zero bytes to fill its four-byte field.
    if (en[1] == 3) {
      e.P16(en[3]);
      e.P16(0);
    } else {
      e.P32(en[3]);
    }
  }
  e.P32(0);  // no next directory
  // The two resolutions, each 300/1, are stored apart although they are equal.
  for (int i = 0; i < 2; ++i) {
    e.P32(300);
    e.P32(1);
  }
  e.s += std::string("\x10\x20", 2);
  EXPECT_EQ(Write(g.get()), e.s);
}

TEST(Tiff, WriterBigEndianAndPaletteReadBack) {
  TiffSettings settings;
  TIFFByteOrder = 1;
  TPixelGraphic g;
  // Five 4-bit pixels need two and a half bytes, so each row ends in a half-used byte.
  g.SetSize(5, 3, bc4Bit);
  g.SetPaletteCount(3);
  g.SetPaletteEntry(0, kRed);
  g.SetPaletteEntry(1, kBlue);
  g.SetPaletteEntry(2, PGRGB(10, 20, 30));
  for (int i = 0; i < 15; ++i) g.SetPixel(i % 5, i / 5, uint32_t(i % 3));
  const std::string file = Write(&g);
  EXPECT_EQ(file.substr(0, 4), std::string("MM\0\x2A", 4));
  auto back = Read(file);
  EXPECT_EQ(back->GetBitsPerPixel(), 4);
  // The file carries a full 16-entry map for 4 bits, so the three-colour palette comes back
  // padded; the pixels still match.
  EXPECT_EQ(back->GetPaletteCount(), 16);
  EXPECT_EQ(Pixels(back.get()), Pixels(&g));
}

TEST(Tiff, WrittenFilesReadBackInEverySetting) {
  TiffSettings settings;
  TPixelGraphic rgb;
  rgb.SetSize(7, 40, bc24Bit);
  // White, black and pure colours take the CMYK conversion to its limits, and the mixed ones show
  // whether it loses anything.
  const TRGB colors[] = {kRed, kBlue, PGRGB(255, 255, 255), PGRGB(100, 50, 20), 0, PGRGB(1, 2, 3)};
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 7; ++x) rgb.SetPixelColor(x, y, colors[(x + y / 3) % 6]);
  TPixelGraphic bw;
  // A width of 13 leaves three unused bits at the end of each row, which must not leak into the
  // picture.
  bw.SetSize(13, 5, bc1Bit);
  bw.ConvertToPalette(pBlackWhite);
  for (int i = 0; i < 65; ++i) bw.SetPixel(i % 13, i / 13, uint32_t(i % 3 == 0));
  auto gray = Gray(3, {0, 1, 2, 200, 250, 255});
  for (int32_t compression : {1, 32773})
    for (bool cmyk : {false, true})
      for (bool white : {false, true})
        for (uint8_t order : {0, 1}) {
          SCOPED_TRACE(testing::Message() << compression << " cmyk " << cmyk << " white " << white << " order " << int(order));
          TIFFCompression = compression;
          TIFFWriteCMYK = cmyk;
          TIFFWhiteIsZero = white;
          TIFFByteOrder = order;
          // The comparison is by displayed colour, so a file may store inverted or CMYK samples
          // and still has to give the same picture.
          for (TPixelGraphic* g : {&rgb, &bw, gray.get()}) EXPECT_EQ(Pixels(Read(Write(g)).get()), Pixels(g));
        }
}

TEST(Tiff, ManyStripsGetOffsetArrays) {
  TiffSettings settings;
  TIFFCompression = 32773;
  TPixelGraphic g;
  g.SetSize(6000, 9, bc24Bit);  // 18000 bytes a row: one row per strip
  // The marked pixel moves 100 columns with each row and changes colour, so a strip read from the
  // wrong offset would show.
  for (int y = 0; y < 9; ++y) g.SetPixelColor(y * 100, y, PGRGB(y, 2 * y, 3 * y));
  const std::string file = Write(&g);
  const uint32_t dir = Le32(file, 4);
  // One row per strip makes nine strips, so the offsets and byte counts no longer fit in their
  // entries and must be stored as arrays.
  EXPECT_EQ(TagValue(file, dir, 278), 1u);
  auto back = Read(file);
  for (int y = 0; y < 9; ++y) EXPECT_EQ(back->GetPixelColor(y * 100, y), PGRGB(y, 2 * y, 3 * y));
}

TEST(Tiff, PackBitsPackets) {
  TiffSettings settings;
  TIFFCompression = 32773;
  // A packet repeats at most 128 bytes, so 300 splits into 128 + 128 + 44: 81 is -127, meaning 128
  // copies, and D5 is -43, meaning 44.
  EXPECT_EQ(FirstStrip(Write(Gray(300, std::vector<uint8_t>(300, 7)).get())),
            std::string("\x81\x07\x81\x07\xD5\x07", 6));
  // A literal packet starts with its length less one, so 03 covers all four bytes, including the
  // pair in the middle.
  EXPECT_EQ(FirstStrip(Write(Gray(4, {'A', 'B', 'B', 'A'}).get())), "\x03" "ABBA");
  // A pair between runs is a repeat; a pair after a single byte joins the literal.
  EXPECT_EQ(FirstStrip(Write(Gray(7, {'A', 'A', 'A', 'B', 'B', 'C', 'C'}).get())),
            std::string("\xFE" "A" "\xFF" "B" "\xFF" "C", 6));
  EXPECT_EQ(FirstStrip(Write(Gray(6, {'X', 'B', 'B', 'C', 'C', 'C'}).get())), std::string("\x02" "XBB" "\xFE" "C", 6));
}

TEST(Tiff, PackBitsRoundTripOfRandomRows) {
  TiffSettings settings;
  TIFFCompression = 32773;
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    // Widths reach 400, well past the 128 bytes that one packet can cover.
    const int width = 1 + int(rng() % 400);
    std::vector<uint8_t> values(size_t(width) * 3);
    for (size_t i = 0; i < values.size();) {
      const uint8_t v = uint8_t(rng() % 4);
      // Half of the draws favour runs of up to 3, where literals and repeats meet, and the others
      // runs of up to 200, which overflow a packet. Runs may continue into the next row, where the
      // packing has to start afresh.
      for (size_t run = 1 + rng() % (rng() % 2 ? 3 : 200); run-- && i < values.size();) values[i++] = v;
    }
    auto g = Gray(width, values);
    EXPECT_EQ(Pixels(Read(Write(g.get())).get()), Pixels(g.get()));
  }
}

TEST(Tiff, CMYKArithmetic) {
  TiffSettings settings;
  TIFFWriteCMYK = true;
  TPixelGraphic g;
  g.SetSize(1, 1, bc24Bit);
  // Reading undoes this without loss: 255 - 0 - 155 = 100, 255 - 50 - 155 = 50 and 255 - 80 - 155
  // = 20.
  g.SetPixelColor(0, 0, PGRGB(100, 50, 20));
  // c, m, y = 155, 205, 235; k = 155: written 0, 50, 80, 155
  EXPECT_EQ(FirstStrip(Write(&g)), std::string("\x00\x32\x50\x9B", 4));
}

TEST(Tiff, WhiteIsZeroInvertsGrayAndBitmaps) {
  TiffSettings settings;
  TIFFWhiteIsZero = true;
  auto gray = Gray(2, {0, 0x30});
  const std::string file = Write(gray.get());
  // The writer puts the first directory straight after the header, so its offset is 8.
  EXPECT_EQ(TagValue(file, 8, 262), 0u);
  EXPECT_EQ(FirstStrip(file), "\xFF\xCF");
}

TEST(Tiff, WriterRefusesEmptyImagesAndUnknownCompression) {
  TiffSettings settings;
  TPixelGraphic empty;
  EXPECT_THROW(Write(&empty), EPGTIFFileFormatWriter);
  TIFFCompression = 5;
  auto g = Gray(1, {0});
  try {
    Write(g.get());
    // Without this line a write that raised nothing would pass unnoticed.
    FAIL() << "no exception";
  } catch (const EPGTIFFileFormatWriter& e) {
    EXPECT_EQ(e.Message, "TIFF: Internal Error");
  }
}

// ---- several pages ----

std::string TwoPages(TPixelGraphic* First, TPixelGraphic* Second) {
  TTIFFileFormatWriter writer;
  TMemoryStream m;
  m.WriteBuffer("junk", 4);  // offsets count from where the file starts
  writer.BeginWrite(&m);
  writer.WritePage(&m, First);
  writer.WritePage(&m, Second);
  writer.EndWrite(&m);
  return std::string(static_cast<const char*>(m.Memory()) + 4, size_t(m.GetSize()) - 4);
}

TEST(Tiff, TwoPagesLinkedAndWordAligned) {
  TiffSettings settings;
  auto first = Gray(1, {0x42});  // one byte of data: the next directory would start on an odd offset
  TPixelGraphic second;
  second.SetSize(2, 2, bc24Bit);
  second.SetPixelColor(1, 1, kBlue);
  const std::string file = TwoPages(first.get(), &second);
  const uint32_t dir1 = Le32(file, 4);
  // The link to the next page follows the last entry: past the 2-byte count and 12 bytes for each
  // entry.
  const uint32_t dir2 = Le32(file, dir1 + 2 + 12 * Le16(file, dir1));
  EXPECT_NE(dir2, 0u);
  EXPECT_EQ(dir2 % 2, 0u);
  // The last page must end the chain with 0.
  EXPECT_EQ(Le32(file, dir2 + 2 + 12 * Le16(file, dir2)), 0u);

  EXPECT_EQ(ReadError(file, 1), "TIFF: Index invalid");  // pages are not counted by default
  TIFFCountPages = true;
  EXPECT_EQ(Pixels(Read(file, 0).get()), "424242");
  EXPECT_EQ(Pixels(Read(file, 1).get()), "000000 000000|000000 0000FF");
  EXPECT_EQ(ReadError(file, 2), "TIFF: Index invalid");
  TReadOnlyMemoryStream s(file.data(), int64_t(file.size()));
  int pages = 0, bits = 0, height, width;
  std::string colors, remark, details, format;
  // Index 1 asks for the second page, so the 24 bits below are its own and not the 8 of the first.
  ASSERT_TRUE(GetFileFormatInfo(&s, "tif", 1, pages, bits, colors, height, width, remark, details, format));
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(bits, 24);
}

TEST(Tiff, PageLimitBreaksTheWalk) {
  TiffSettings settings;
  TIFFCountPages = true;
  // One directory uses up the limit, so the second page cannot be reached although its link is
  // sound.
  TIFFMaxTagCount = 1;
  auto a = Gray(1, {1});
  auto b = Gray(1, {2});
  const std::string file = TwoPages(a.get(), b.get());
  EXPECT_EQ(ReadError(file, 1), "TIFF: Index invalid");
}

// ---- files from another encoder ----

TEST(Tiff, SamplesFromAnotherEncoder) {
  TiffSettings settings;
  using testsupport::ReadFileBytes;
  using testsupport::SamplePath;
  auto pal = Read(ReadFileBytes(SamplePath("tiff-grad-pal4.tif")));
  EXPECT_EQ(pal->GetBitsPerPixel(), 4);
  EXPECT_EQ(pal->GetWidth(), 97);
  EXPECT_EQ(pal->GetHeight(), 61);
  EXPECT_EQ(pal->GetPaletteCount(), 16);
  // These carry 16 bits per sample, which the format's accepted combinations do not include.
  for (const char* name : {"tiff-grad-none.tif", "tiff-grad-packbits.tif", "tiff-grad-lzw.tif"})
    EXPECT_EQ(ReadError(ReadFileBytes(SamplePath(name))), "TIFF: Invalid SamplesPerPixel") << name;
  const std::string multi = ReadFileBytes(SamplePath("tiff-multipage.tif"));
  // Pages are not counted yet at this point, but the first one can be read all the same.
  EXPECT_EQ(Read(multi)->GetBitsPerPixel(), 24);
  TIFFCountPages = true;
  TReadOnlyMemoryStream s(multi.data(), int64_t(multi.size()));
  int pages = 0, bits = 0, height, width;
  std::string colors, remark, details, format;
  ASSERT_TRUE(GetFileFormatInfo(&s, "tif", 0, pages, bits, colors, height, width, remark, details, format));
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(details, "I, Uncompr., RGB");
}

}  // namespace
