// PCX reader: every subformat from files written here byte by byte, run-length edge cases,
// header faults, truncated and hostile files, information texts and the sample files.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "imaging/PGPcx.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"
#include "CodecTests.h"

namespace {

using namespace codectests;

// Describes one file for Build. The defaults give a 4 x 2 image of 8 bits and one plane, but no
// rows and no palette: to load, a test adds data and either paletteInfo 2 for grays or the VGA
// palette.
struct Pcx {
  int manufacturer = 10, version = 5, encoding = 1, bits = 8, planes = 1;
  // Build derives xmax as xmin + width - 1, so a negative width is the way to get an xmax below
  // xmin. A negative bytesPerLine asks for the computed value, while 0 is written as given.
  int xmin = 0, width = 4, height = 2, bytesPerLine = -1;  // -1: what the width needs
  int paletteInfo = 1, reserved = 0;
  std::array<uint8_t, 48> palette16{};
  // One entry is a whole row with its planes one after the other. Entries are encoded separately,
  // so no run crosses a row end.
  std::vector<std::string> lines;  // decoded lines, planes * bytesPerLine bytes each
  // Written without encoding, so a test can place run bytes itself. Build appends lines as well,
  // so leave them empty then.
  std::string data;                // used instead of encoding the lines when not empty
  bool vga = false;
  int vgaMarker = 12;
  std::array<uint8_t, 768> vgaPalette{};

  // Counts one plane only. One-bit rows round up to whole bytes: a width of 9 needs 2.
  int BytesPerLine() const {
    if (bytesPerLine >= 0) return bytesPerLine;
    return bits == 1 ? (width + 7) / 8 : width;
  }
};

// Low byte first, as PCX stores its words: 29999, or 0x752F, becomes 2F 75.
void Put16(std::string& s, int v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}

// Runs of up to 63 equal bytes; single bytes of 192 and above need a run of one.
std::string Rle(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    while (i + n < line.size() && n < 63 && line[i + n] == line[i]) ++n;
    // The two top bits mark a run and the low six hold its length, hence the limit of 63. Five
    // bytes AA become C5 AA. A single C8 becomes C1 C8, since alone it would be read as a run of
    // eight.
    if (n > 1 || uint8_t(line[i]) >= 0xC0) out += char(0xC0 | n);
    out += line[i];
    // n is at least 1, so the loop moves on even for a byte without repeats.
    i += n;
  }
  return out;
}

// Writes the fields in file order without checking them, so that faulty headers can be built.
// Header, rows and the optional palette block follow each other without gaps.
std::string Build(const Pcx& p) {
  std::string s;
  s += char(p.manufacturer);
  s += char(p.version);
  s += char(p.encoding);
  s += char(p.bits);
  // The order is xmin, ymin, xmax, ymax. The maxima are inclusive: a width of 4 from xmin 0 gives
  // 3.
  Put16(s, p.xmin), Put16(s, 0), Put16(s, p.xmin + p.width - 1), Put16(s, p.height - 1);
  Put16(s, 72), Put16(s, 72);
  s.append(reinterpret_cast<const char*>(p.palette16.data()), 48);
  s += char(p.reserved);
  s += char(p.planes);
  Put16(s, p.BytesPerLine());
  Put16(s, p.paletteInfo);
  // The fields so far take 70 bytes; this filler brings the header to its fixed 128, where the row
  // data begins.
  s.append(58, '\0');
  if (!p.data.empty()) s += p.data;
  for (const std::string& line : p.lines) s += Rle(line);
  // The palette stands at the very end, behind the rows: one marker byte and 256 entries of three
  // bytes.
  if (p.vga) {
    s += char(p.vgaMarker);
    s.append(reinterpret_cast<const char*>(p.vgaPalette.data()), 768);
  }
  return s;
}

// The stream is local and ends with this call, so the returned image has to hold its pixels
// itself.
std::unique_ptr<TPixelGraphic> Load(const std::string& bytes) {
  auto g = std::make_unique<TPixelGraphic>();
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  g->LoadFromStreamIndex(&s, "", 0);
  return g;
}

// The loaded image is thrown away; tests compare the message of the reader's own exception class.
std::string LoadError(const std::string& bytes) {
  return ErrorOf<EPGPCXFileFormatReader>([&] { Load(bytes); });
}

// ---- tests ----

TEST(Pcx, OneBitLoadsBlackAndWhiteWithoutPaddingBits) {
  Pcx p;
  // Eleven pixels need two bytes, but the rows have four, so the EE bytes are padding that must
  // not reach the image.
  p.bits = 1, p.width = 11, p.height = 2, p.bytesPerLine = 4;
  // In the second row, 0x20 in byte 1 is the third bit from the left, which is pixel 10, the last
  // one of the width.
  p.lines = {Bytes({0xA5, 0xFF, 0xEE, 0xEE}), Bytes({0x00, 0x20, 0, 0})};
  auto g = Load(Build(p));
  EXPECT_EQ(g->GetBitCount(), bc1Bit);
  EXPECT_EQ(g->GetPaletteIdent(), pBlackWhite);
  EXPECT_EQ(g->GetScanLine(0)[0], 0xA5);
  EXPECT_EQ(g->GetScanLine(0)[1], 0xE0);  // only the three pixels of the width remain
  EXPECT_EQ(g->GetPixel(10, 0), 1u);
  EXPECT_EQ(g->GetPixel(10, 1), 1u);
  EXPECT_EQ(g->GetPixel(9, 1), 0u);
}

Pcx FourPlanes() {
  Pcx p;
  p.bits = 1, p.planes = 4, p.width = 9, p.height = 1;  // 2 bytes per plane
  // Pixel 0: planes 0, 2, 3 -> 13; pixel 1: plane 1 -> 2; pixel 8: every plane -> 15.
  p.lines = {Bytes({0x80, 0x80, 0x40, 0x80, 0x80, 0x80, 0x80, 0x80})};
  // A ramp makes the entries easy to compute: entry 13 takes bytes 39, 40 and 41, which are 195,
  // 200 and 205.
  for (int i = 0; i < 48; ++i) p.palette16[size_t(i)] = uint8_t(i * 5);
  return p;
}

TEST(Pcx, FourPlanesUseHeaderPalette) {
  auto g = Load(Build(FourPlanes()));
  EXPECT_EQ(g->GetBitCount(), bc4Bit);
  EXPECT_EQ(g->GetPixel(0, 0), 13u);
  EXPECT_EQ(g->GetPixel(1, 0), 2u);
  EXPECT_EQ(g->GetPixel(2, 0), 0u);
  EXPECT_EQ(g->GetPixel(8, 0), 15u);
  ASSERT_EQ(g->GetPaletteCount(), 16);
  EXPECT_EQ(g->GetPaletteEntry(13), PGRGB(195, 200, 205));
}

TEST(Pcx, VersionThreeUsesSystemColours) {
  Pcx p = FourPlanes();
  // The header still carries the ramp palette, so getting the system colours shows that version 3
  // ignores it.
  p.version = 3;
  auto g = Load(Build(p));
  EXPECT_EQ(g->GetPaletteIdent(), pSys16);
  EXPECT_EQ(g->GetPaletteEntry(13), PGSys16Colors[13]);
}

TEST(Pcx, GrayPaletteInfoGivesGrays) {
  // Palette information 2 asks for grays: the header ramp is ignored with four planes, and with 8
  // bits no palette block is needed.
  Pcx four = FourPlanes();
  four.paletteInfo = 2;
  EXPECT_EQ(Load(Build(four))->GetPaletteIdent(), pGray16);
  Pcx eight;
  eight.paletteInfo = 2;
  eight.lines = {Bytes({0, 100, 200, 255}), Bytes({1, 2, 3, 4})};
  auto g = Load(Build(eight));
  EXPECT_EQ(g->GetPaletteIdent(), pGray256);
  EXPECT_EQ(g->GetPixel(2, 0), 200u);
  EXPECT_EQ(g->GetPixel(3, 1), 4u);
}

TEST(Pcx, EightBitsTakeVgaPalette) {
  Pcx p;
  p.lines = {Bytes({0, 7, 255, 200}), Bytes({3, 3, 3, 3})};
  p.vga = true;
  // The products wrap at 256, which is harmless because the expected entry wraps the same way:
  // entry 7 is 147, 154, 161.
  for (int i = 0; i < 768; ++i) p.vgaPalette[size_t(i)] = uint8_t(i * 7);
  auto g = Load(Build(p));
  EXPECT_EQ(g->GetBitCount(), bc8Bit);
  ASSERT_EQ(g->GetPaletteCount(), 256);
  EXPECT_EQ(g->GetPixel(2, 0), 255u);
  EXPECT_EQ(g->GetPaletteEntry(7), PGRGB(uint8_t(21 * 7), uint8_t(22 * 7), uint8_t(23 * 7)));
}

TEST(Pcx, ThreePlanesAreRedGreenBlue) {
  Pcx p;
  // Two pixels with three bytes per plane leave one padding byte in each. Planes must be found by
  // bytesPerLine: green starts at byte 3 and blue at byte 6, not at 2 and 4.
  p.planes = 3, p.width = 2, p.height = 1, p.bytesPerLine = 3;
  p.lines = {Bytes({255, 10, 0, 0, 20, 0, 0, 30, 0})};
  auto g = Load(Build(p));
  EXPECT_EQ(g->GetBitCount(), bc24Bit);
  EXPECT_EQ(g->GetPixelColor(0, 0), PGRGB(255, 0, 0));
  EXPECT_EQ(g->GetPixelColor(1, 0), PGRGB(10, 20, 30));
}

TEST(Pcx, RunCrossingLineEndIsCut) {
  Pcx p;
  p.paletteInfo = 2;
  // CA is a run of ten. Four bytes fill the first row and the other six are dropped, not carried
  // over, so the second row starts with 1.
  p.data = Bytes({0xCA, 7, 1, 2, 3, 4});  // a run of ten for a line of four, then a literal line
  auto g = Load(Build(p));
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(g->GetPixel(x, 0), 7u);
    EXPECT_EQ(g->GetPixel(x, 1), uint32_t(x + 1));
  }
}

TEST(Pcx, BytesPerLineBelowWidthIsRefused) {
  struct Case {
    int bits, planes, width, bytesPerLine;
  } cases[] = {{1, 1, 20, 2}, {1, 4, 9, 1}, {8, 1, 10, 8}, {8, 3, 10, 9}, {8, 1, 10, 0}};
  // The widths need 3, 2, 10, 10 and 10 bytes per plane, so the cases ask for too few, down to
  // none.
  for (const Case& c : cases) {
    Pcx p;
    p.bits = c.bits, p.planes = c.planes, p.width = c.width, p.bytesPerLine = c.bytesPerLine;
    p.paletteInfo = 2;
    // Plenty of data follows, so the refusal cannot come from reaching the end of the file.
    p.data = std::string(4000, '\x01');
    EXPECT_EQ(LoadError(Build(p)), "PCX: Unknown subformat") << c.bits << "x" << c.planes;
  }
}

TEST(Pcx, HeaderFaultsAreUnknownSubformats) {
  // Each entry changes a header that would load otherwise. It runs after the defaults are set, so
  // it may also replace the gray palette information.
  std::vector<std::function<void(Pcx&)>> faults = {
      [](Pcx& p) { p.paletteInfo = 3; },
      [](Pcx& p) { p.reserved = 1; },
      [](Pcx& p) { p.bits = 2; },
      [](Pcx& p) { p.bits = 1, p.planes = 3; },
      [](Pcx& p) { p.bits = 8, p.planes = 4; },
      [](Pcx& p) { p.xmin = 5, p.width = -2, p.bytesPerLine = 4; },  // xmax below xmin
  };
  for (size_t i = 0; i < faults.size(); ++i) {
    Pcx p;
    p.paletteInfo = 2;
    p.lines = {Bytes({1, 2, 3, 4}), Bytes({1, 2, 3, 4})};
    faults[i](p);
    EXPECT_EQ(LoadError(Build(p)), "PCX: Unknown subformat") << i;
  }
}

TEST(Pcx, MissingVgaMarkerLeavesStreamAtData) {
  Pcx p;
  p.lines = {Bytes({0, 1, 2, 3}), Bytes({3, 2, 1, 0})};
  p.vga = true;
  // The file keeps its full length, so the wrong marker value alone has to cause the refusal.
  p.vgaMarker = 11;
  std::string bytes = Build(p);
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  TPixelGraphic g;
  // The reader is called directly here because the test needs the stream afterwards.
  EXPECT_EQ(ErrorOf<EPGPCXFileFormatReader>([&] { TPCXFileFormatReader().Read(&s, &g, 0); }),
            "PCX: Unknown subformat");
  // The stream stands right behind the 128-byte header, although the reader had to look for the
  // marker near the end.
  EXPECT_EQ(s.GetPosition(), 128);
  // Only eight bytes now follow the header, fewer than the 769 of a palette block.
  p.vga = false;  // too short to hold a palette at all
  EXPECT_EQ(LoadError(Build(p)), "PCX: Unknown subformat");
}

TEST(Pcx, ShortDataIsUnexpectedEnd) {
  Pcx huge;
  // The header promises 900 million pixels, while the two data bytes yield 63 at most.
  huge.paletteInfo = 2, huge.width = 30000, huge.height = 30000;
  huge.data = Bytes({0xFF, 1});
  EXPECT_EQ(LoadError(Build(huge)), "PCX: Unexpected end of file");

  // Long enough to look plausible, cut in the middle of the rows.
  Pcx cut;
  cut.paletteInfo = 2, cut.width = 8, cut.height = 4;
  std::string literal = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
  // This gives 21 of the 32 bytes needed, so the third row ends after five. All values are below
  // C0 and thus stand for themselves.
  cut.data = literal + literal + literal.substr(0, 5);
  // Load would drop the image when the exception passes through, so this test keeps its own to
  // look at the finished rows.
  auto g = std::make_unique<TPixelGraphic>();
  std::string bytes = Build(cut);
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  EXPECT_EQ(ErrorOf<EPGPCXFileFormatReader>([&] { g->LoadFromStreamIndex(&s, "", 0); }),
            "PCX: Unexpected end of file");
  EXPECT_EQ(g->GetPixel(7, 1), 8u);  // rows before the end stay
}

TEST(Pcx, ShortHeaderIsUnexpectedEnd) {
  // Cuts the file inside the 128-byte header.
  std::string bytes = Build(Pcx{}).substr(0, 60);
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  TPixelGraphic g;
  EXPECT_EQ(ErrorOf<EPGPCXFileFormatReader>([&] { TPCXFileFormatReader().Read(&s, &g, 0); }),
            "PCX: Unexpected end of file");
}

TEST(Pcx, InformationTexts) {
  struct Case {
    int version, bits, planes;
    int bitsPerPixel;
    const char *colors, *details;
  } cases[] = {
      {0, 1, 1, 1, "2", "Version 2.5 (0)"},
      {2, 1, 4, 4, "16", "Version 2.8 (2) with Palette"},
      {3, 1, 4, 4, "16", "Version 2.8 (3) without Palette"},
      {5, 8, 1, 8, "256", "Version 3.0 (5)"},
      {5, 8, 3, 24, "16.7M", "Version 3.0 (5)"},
  };
  for (const Case& c : cases) {
    Pcx p;
    p.version = c.version, p.bits = c.bits, p.planes = c.planes, p.width = 33, p.height = 21;
    // No rows are given, so the file is a bare header and all texts and sizes have to come from
    // it. The bit count is bits times planes: 1 x 4 gives 4 and 8 x 3 gives 24.
    std::string bytes = Build(p);
    TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
    int pages, bits, h, w;
    std::string colors, remark, details, format;
    ASSERT_TRUE(GetFileFormatInfo(&s, "", 0, pages, bits, colors, h, w, remark, details, format));
    EXPECT_EQ(format, "Paintbrush");
    EXPECT_EQ(bits, c.bitsPerPixel);
    EXPECT_EQ(w, 33);
    EXPECT_EQ(h, 21);
    EXPECT_EQ(colors, c.colors);
    EXPECT_EQ(details, c.details);
  }
}

TEST(Pcx, OtherPagesAreRefused) {
  std::string bytes = Build(Pcx{});
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  TPCXFileFormatReader r;
  TPixelGraphic g;
  // Indexes count from 0 and a PCX file holds one image, so 1 is the first invalid one. Read and
  // GetInfo word the error differently.
  EXPECT_EQ(ErrorOf<EPGPCXFileFormatReader>([&] { r.Read(&s, &g, 1); }), "PCX: Index invalid");
  int pages, bits, h, w;
  std::string colors, remark, details;
  EXPECT_EQ(ErrorOf<EPGPCXFileFormatReader>(
                [&] { r.GetInfo(&s, 1, pages, bits, colors, h, w, remark, details); }),
            "PCX: Invalid value for Index");
}

TEST(Pcx, StreamIsLeftAfterTheRows) {
  Pcx p;
  p.paletteInfo = 2;
  p.lines = {Bytes({1, 2, 3, 4}), Bytes({5, 5, 5, 5})};
  std::string bytes = Build(p);
  // The long tail shows any data read ahead that is not given back: the position has to be the end
  // of the rows, so another reader could go on from there.
  std::string withTail = bytes + std::string(100000, 'x');
  TReadOnlyMemoryStream s(withTail.data(), int64_t(withTail.size()));
  TPixelGraphic g;
  TPCXFileFormatReader().Read(&s, &g, 0);
  EXPECT_EQ(s.GetPosition(), int64_t(bytes.size()));
}

TEST(Pcx, AbortStopsWithoutException) {
  Pcx p;
  p.paletteInfo = 2, p.height = 50;
  p.lines.assign(50, Bytes({9, 9, 9, 9}));
  std::string bytes = Build(p);
  TPixelGraphic g;
  // Aborting from step 4 on leaves the early rows loaded and the later ones at 0, which the two
  // pixel checks confirm.
  g.OnProgress = [](TObject*, int step, int, bool& abort) { abort = step >= 4; };
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  EXPECT_NO_THROW(g.LoadFromStreamIndex(&s, "", 0));
  EXPECT_EQ(g.GetPixel(0, 3), 9u);
  EXPECT_EQ(g.GetPixel(0, 40), 0u);
}

TEST(Pcx, SamplesLoad) {
  struct Case {
    const char* name;
    // The bit count expected after loading, which need not match the number in the file name: the
    // sample ending in 1 loads as 24-bit.
    TPGBitCount bits;
    TRGB at0, at50x30, at13x47;
  } cases[] = {
      {"pcx-grad-8.pcx", bc8Bit, PGRGB(255, 0, 0), PGRGB(128, 0, 128), PGRGB(55, 0, 200)},
      {"pcx-grad-24.pcx", bc24Bit, PGRGB(255, 0, 0), PGRGB(128, 0, 128), PGRGB(55, 0, 200)},
      {"pcx-grad-1.pcx", bc24Bit, PGRGB(255, 255, 255), PGRGB(0, 0, 0), PGRGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = std::make_unique<TPixelGraphic>();
    g->LoadFromFile(testsupport::SamplePath(c.name));
    EXPECT_EQ(g->GetWidth(), 97);
    EXPECT_EQ(g->GetHeight(), 61);
    EXPECT_EQ(g->GetBitCount(), c.bits);
    EXPECT_EQ(g->GetPixelColor(0, 0), c.at0);
    EXPECT_EQ(g->GetPixelColor(50, 30), c.at50x30);
    EXPECT_EQ(g->GetPixelColor(13, 47), c.at13x47);
  }
  auto pcx = std::make_unique<TPixelGraphic>();
  pcx->LoadFromFile(testsupport::SamplePath("pcx-grad-24.pcx"));
  auto bmp = std::make_unique<TPixelGraphic>();
  bmp->LoadFromFile(testsupport::SamplePath("bmp-grad-24.bmp"));
  // The BMP holds the same picture and serves as reference. Only 291 bytes of each row are
  // compared, leaving out the padding byte up to the stride of 292.
  for (int y = 0; y < 61; ++y)
    ASSERT_EQ(std::memcmp(pcx->GetScanLine(y), bmp->GetScanLine(y), 97 * 3), 0) << y;
}

TEST(Pcx, CorruptedBytesLoadOrRaise) {
  // The fixed seed makes every round repeatable, so a failure can be reproduced.
  std::mt19937 rng(3);
  Pcx p;
  p.width = 37, p.height = 23, p.vga = true;
  for (int y = 0; y < 23; ++y) {
    std::string line(37, '\0');
    // One byte in five is random and the rest are 9, so the rows encode to a mix of runs and
    // single bytes.
    for (auto& c : line) c = char(rng() % 5 == 0 ? rng() : 9);
    p.lines.push_back(line);
  }
  std::string good = Build(p);
  for (int round = 0; round < 1000; ++round) {
    std::string bytes = good;
    // The positions cover the whole file, so header, rows and palette can all be hit. Every tenth
    // round also cuts the file, possibly down to nothing.
    for (int i = 0; i < 3; ++i) bytes[rng() % bytes.size()] = char(rng());
    if (round % 10 == 0) bytes.resize(rng() % bytes.size());
    // Loading may succeed or raise the library's exception; one of another class leaves the loop
    // and fails the test.
    try {
      Load(bytes);
    } catch (const EPixelGraphic&) {
    }
  }
}

}  // namespace
