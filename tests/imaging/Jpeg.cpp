// JPEG reader and writer: colour order against a bare libjpeg decode, gray, progressive and CMYK
// files, information texts, warnings, aborts, and truncated, corrupted and hostile files.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "imaging/PGJpeg.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"
#include "CodecTests.h"

#include <jpeglib.h>

namespace {

using namespace codectests;

// ---- fixtures written and read with libjpeg itself ----

struct Decoded {
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> pixels;  // top-down rows, RGB or gray
};

Decoded BareDecode(const std::string& bytes) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  Decoded d;
  d.width = int(info.output_width);
  d.height = int(info.output_height);
  d.components = info.output_components;
  d.pixels.resize(size_t(d.width) * d.height * d.components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = d.pixels.data() + size_t(info.output_scanline) * d.width * d.components;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return d;
}

// Encodes rows of `components` samples in `space` with plain libjpeg, stored in the colour space
// `stored` (JCS_UNKNOWN: libjpeg's choice).
std::string BareEncode(int width, int height, int components, J_COLOR_SPACE space,
                       const std::vector<uint8_t>& pixels, bool progressive = false,
                       J_COLOR_SPACE stored = JCS_UNKNOWN) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  if (stored != JCS_UNKNOWN) jpeg_set_colorspace(&info, stored);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + size_t(info.next_scanline) * width * components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  free(out);
  return bytes;
}

// ---- library round trips ----

std::unique_ptr<TPixelGraphic> Load(const std::string& bytes, TPGWarningAction action = pgwaRaise) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetReadWarningAction(action);
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  g->LoadFromStreamIndex(&s, "", 0);
  return g;
}

std::string Save(TPixelGraphic& g, const char* extension = "jpg") {
  TMemoryStream s;
  g.SaveToFileStream(&s, extension);
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.GetSize()));
}

// 32 x 32 in four flat quadrants: red, green / blue, white (whole blocks, so JPEG keeps them).
const TRGB Quadrants[4] = {PGRGB(255, 0, 0), PGRGB(0, 255, 0), PGRGB(0, 0, 255), PGRGB(255, 255, 255)};

std::unique_ptr<TPixelGraphic> QuadrantImage() {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(32, 32, bc24Bit);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) g->SetPixel(x, y, Quadrants[(y / 16) * 2 + x / 16]);
  return g;
}

void ExpectNear(TRGB got, TRGB want, int tolerance, const char* what) {
  EXPECT_NEAR(PGRed(got), PGRed(want), tolerance) << what;
  EXPECT_NEAR(PGGreen(got), PGGreen(want), tolerance) << what;
  EXPECT_NEAR(PGBlue(got), PGBlue(want), tolerance) << what;
}

// The image's rows hold exactly what libjpeg decodes, blue-green-red for colour files.
void ExpectSameAsBare(TPixelGraphic& g, const Decoded& d) {
  ASSERT_EQ(g.GetWidth(), d.width);
  ASSERT_EQ(g.GetHeight(), d.height);
  for (int y = 0; y < d.height; ++y) {
    const uint8_t* row = g.GetScanLine(y);
    const uint8_t* want = d.pixels.data() + size_t(y) * d.width * d.components;
    for (int x = 0; x < d.width; ++x) {
      if (d.components == 1) {
        ASSERT_EQ(row[x], want[x]) << x << "," << y;
      } else {
        ASSERT_EQ(row[3 * x], want[3 * x + 2]) << "blue " << x << "," << y;
        ASSERT_EQ(row[3 * x + 1], want[3 * x + 1]) << "green " << x << "," << y;
        ASSERT_EQ(row[3 * x + 2], want[3 * x]) << "red " << x << "," << y;
      }
    }
  }
}

struct SettingsGuard {
  uint8_t quality = JPEGQuality, readDct = JPEGReadDCTMethod, writeDct = JPEGWriteDCTMethod;
  bool progressive = JPEGProgressive;
  ~SettingsGuard() {
    JPEGQuality = quality;
    JPEGReadDCTMethod = readDct;
    JPEGWriteDCTMethod = writeDct;
    JPEGProgressive = progressive;
  }
};

std::vector<uint8_t> Noise(int width, int height, int components, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(size_t(width) * height * components);
  for (auto& v : p) v = uint8_t(rng());
  return p;
}

// ---- tests ----

TEST(Jpeg, WriterKeepsRedAndBlueApart) {
  auto g = QuadrantImage();
  std::string bytes = Save(*g);
  Decoded d = BareDecode(bytes);
  ASSERT_EQ(d.components, 3);
  const int at[4][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
  for (int q = 0; q < 4; ++q) {
    const uint8_t* px = d.pixels.data() + (size_t(at[q][1]) * 32 + at[q][0]) * 3;
    ExpectNear(PGRGB(px[0], px[1], px[2]), Quadrants[q], 8, "bare decode of our file");
  }
}

TEST(Jpeg, ReaderKeepsRedAndBlueApart) {
  auto g = QuadrantImage();
  std::string bytes = Save(*g);
  auto back = Load(bytes);
  EXPECT_EQ(back->GetBitCount(), bc24Bit);
  ExpectNear(back->GetPixelColor(8, 8), Quadrants[0], 8, "red quadrant");
  ExpectNear(back->GetPixelColor(8, 24), Quadrants[2], 8, "blue quadrant");
  ExpectSameAsBare(*back, BareDecode(bytes));
}

TEST(Jpeg, RgbStoredFileKeepsRedAndBlueApart) {
  // Adobe files may hold RGB samples without the YCbCr transform.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      TRGB c = x < 8 ? PGRGB(255, 0, 0) : PGRGB(0, 0, 255);
      rgb.insert(rgb.end(), {uint8_t(PGRed(c)), uint8_t(PGGreen(c)), uint8_t(PGBlue(c))});
    }
  std::string bytes = BareEncode(16, 16, 3, JCS_RGB, rgb, false, JCS_RGB);
  auto g = Load(bytes);
  ExpectNear(g->GetPixelColor(3, 3), PGRGB(255, 0, 0), 8, "red half");
  ExpectNear(g->GetPixelColor(12, 3), PGRGB(0, 0, 255), 8, "blue half");
  EXPECT_EQ(InfoOf(bytes).details, "Adope, RGB");
}

TEST(Jpeg, SamplesDecodeLikeLibjpeg) {
  for (const char* name : {"jpeg-grad-q90.jpg", "jpeg-grad-progressive.jpg", "jpeg-grad-gray.jpg"}) {
    SCOPED_TRACE(name);
    std::string bytes = testsupport::ReadFileBytes(testsupport::SamplePath(name));
    auto g = Load(bytes);
    ExpectSameAsBare(*g, BareDecode(bytes));
  }
}

TEST(Jpeg, GrayFileLoadsAsGray256) {
  std::string bytes = testsupport::ReadFileBytes(testsupport::SamplePath("jpeg-grad-gray.jpg"));
  auto g = Load(bytes);
  EXPECT_EQ(g->GetBitCount(), bc8Bit);
  EXPECT_EQ(g->GetPaletteCount(), 256);
  EXPECT_EQ(g->GetPaletteIdent(), pGray256);
}

TEST(Jpeg, GrayImageWritesOneComponent) {
  TPixelGraphic g;
  g.SetSize(24, 16, bc8Bit);
  g.ConvertToPalette(pGray256);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) g.SetPixel(x, y, x < 16 ? 40 : 200);
  std::string bytes = Save(g);
  EXPECT_EQ(BareDecode(bytes).components, 1);
  auto back = Load(bytes);
  EXPECT_EQ(back->GetPaletteIdent(), pGray256);
  EXPECT_NEAR(int(back->GetPixel(4, 4)), 40, 3);
  EXPECT_NEAR(int(back->GetPixel(20, 12)), 200, 3);
}

TEST(Jpeg, SixteenGraysSaveAs256Grays) {
  TPixelGraphic g;
  g.SetSize(16, 16, bc4Bit);
  g.ConvertToPalette(pGray16);
  g.SetSaveColorResWarningAction(pgwaIgnore);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) g.SetPixel(x, y, 10);
  std::string bytes = Save(g);
  Decoded d = BareDecode(bytes);
  EXPECT_EQ(d.components, 1);
  EXPECT_NEAR(d.pixels[8 * 16 + 8], 170, 3);
}

TEST(Jpeg, WriterRefusesColourPalette) {
  TPixelGraphic g;
  g.SetSize(8, 8, bc8Bit);
  g.ConvertToPalette(pSpecial216);
  TJPGFileFormatWriter w;
  TMemoryStream s;
  EXPECT_EQ(ErrorOf<EPGJPGFileFormatReaderWriter>([&] { w.Write(&s, &g); }),
            "JPG: Invalid value for BitCount");
}

TEST(Jpeg, ProgressiveSettingWritesProgressiveFile) {
  SettingsGuard keep;
  JPEGProgressive = true;
  auto g = QuadrantImage();
  std::string bytes = Save(*g);
  Info i = InfoOf(bytes);
  ASSERT_TRUE(i.ok);
  EXPECT_EQ(i.details, "JFIF, YCbCr, Progressive");
  ExpectSameAsBare(*Load(bytes), BareDecode(bytes));
}

TEST(Jpeg, QualitySettingIsUsed) {
  SettingsGuard keep;
  std::vector<uint8_t> noise = Noise(64, 64, 3, 1);
  TPixelGraphic g;
  g.SetSize(64, 64, bc24Bit);
  for (int y = 0; y < 64; ++y) std::memcpy(g.GetScanLine(y), noise.data() + y * 64 * 3, 64 * 3);
  JPEGQuality = 20;
  size_t small = Save(g).size();
  JPEGQuality = 95;
  size_t large = Save(g).size();
  EXPECT_LT(small * 2, large);
}

TEST(Jpeg, CmykFileIsNotSupportedButDescribed) {
  std::vector<uint8_t> cmyk(16 * 16 * 4, 128);
  std::string bytes = BareEncode(16, 16, 4, JCS_CMYK, cmyk);
  EXPECT_EQ(ErrorOf<EPGJPGFileFormatReaderWriter>([&] { Load(bytes); }),
            "JPG: Not supported subformat");
  Info i = InfoOf(bytes);
  ASSERT_TRUE(i.ok);
  EXPECT_EQ(i.bits, 32);
  EXPECT_EQ(i.colors, "4294.9M");
  EXPECT_EQ(i.details, "Adope, CMYK");
  EXPECT_EQ(i.format, "JPEG (JFIF compliant)");
}

TEST(Jpeg, InformationTexts) {
  std::vector<uint8_t> gray(40 * 30, 90), two(40 * 30 * 2, 90), cmyk(40 * 30 * 4, 90);
  struct Case {
    std::string bytes;
    int bits, width, height;
    const char *colors, *details;
  } cases[] = {
      {Save(*QuadrantImage()), 24, 32, 32, "16.7M", "JFIF, YCbCr"},
      {BareEncode(40, 30, 1, JCS_GRAYSCALE, gray), 8, 40, 30, "256", "JFIF, GrayScale"},
      {BareEncode(40, 30, 1, JCS_GRAYSCALE, gray, true), 8, 40, 30, "256", "JFIF, GrayScale, Progressive"},
      {BareEncode(40, 30, 2, JCS_UNKNOWN, two), 16, 40, 30, "64K", "unknown"},
      {BareEncode(40, 30, 4, JCS_CMYK, cmyk, false, JCS_YCCK), 32, 40, 30, "4294.9M", "Adope, YCbCrK"},
  };
  for (const Case& c : cases) {
    Info i = InfoOf(c.bytes);
    ASSERT_TRUE(i.ok);
    EXPECT_EQ(i.pages, 1);
    EXPECT_EQ(i.bits, c.bits);
    EXPECT_EQ(i.width, c.width);
    EXPECT_EQ(i.height, c.height);
    EXPECT_EQ(i.colors, c.colors);
    EXPECT_EQ(i.details, c.details);
    EXPECT_EQ(i.remark, "");
  }
}

TEST(Jpeg, OtherPagesAreRefused) {
  std::string bytes = Save(*QuadrantImage());
  TJPGFileFormatReader r;
  TPixelGraphic g;
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  EXPECT_EQ(ErrorOf<EPGJPGFileFormatReaderWriter>([&] { r.Read(&s, &g, 1); }), "JPG: Index invalid");
  int pages, bits, h, w;
  std::string colors, remark, details;
  EXPECT_EQ(ErrorOf<EPGJPGFileFormatReaderWriter>(
                [&] { r.GetInfo(&s, 1, pages, bits, colors, h, w, remark, details); }),
            "JPG: Invalid value for Index");
}

TEST(Jpeg, ReadersAndWritersAreRegistered) {
  for (const char* ext : {"jpg", "jpeg", "jif"}) {
    auto g = QuadrantImage();
    std::string bytes = Save(*g, ext);
    ASSERT_GT(bytes.size(), 100u) << ext;
    TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
    TFileFormatReader* r = FindFileFormatReader(&s, "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetDescription(), "JPEG (JFIF compliant)");
  }
}

TEST(Jpeg, StreamIsLeftAfterTheImage) {
  std::string bytes = Save(*QuadrantImage());
  std::string withTail = bytes + std::string(100000, 'x');
  TReadOnlyMemoryStream s(withTail.data(), int64_t(withTail.size()));
  TPixelGraphic g;
  g.SetReadWarningAction(pgwaRaise);
  TJPGFileFormatReader().Read(&s, &g, 0);
  EXPECT_EQ(s.GetPosition(), int64_t(bytes.size()));
}

TEST(Jpeg, AbortStopsWithoutException) {
  std::vector<uint8_t> gray(64 * 64, 200);
  std::string bytes = BareEncode(64, 64, 1, JCS_GRAYSCALE, gray);
  TPixelGraphic g;
  int starts = 0, ends = 0;
  g.OnProgressStart = [&](TObject*) { ++starts; };
  g.OnProgressEnd = [&](TObject*) { ++ends; };
  g.OnProgress = [](TObject*, int step, int, bool& abort) { abort = step >= 10; };
  g.SetReadWarningAction(pgwaRaise);
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  EXPECT_NO_THROW(g.LoadFromStreamIndex(&s, "", 0));
  EXPECT_EQ(g.GetWidth(), 64);
  EXPECT_NEAR(int(g.GetPixel(5, 5)), 200, 2);
  EXPECT_EQ(g.GetPixel(5, 40), 0u);  // never decoded
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
}

TEST(Jpeg, TruncatedFileRaisesOrWarns) {
  std::string bytes = Save(*QuadrantImage());
  for (size_t cut : {size_t(2), size_t(20), size_t(150), size_t(400), bytes.size() / 2, bytes.size() - 2}) {
    SCOPED_TRACE(cut);
    std::string part = bytes.substr(0, cut);
    std::string text = ErrorOf<EPGJPGFileFormatReaderWriter>([&] { Load(part, pgwaRaise); });
    EXPECT_EQ(text.rfind("JPG: ", 0), 0u) << text;
  }
  // Ignored, the warning lets a file cut inside the image data load what it holds.
  auto g = Load(bytes.substr(0, bytes.size() - 2), pgwaIgnore);
  EXPECT_EQ(g->GetWidth(), 32);
}

TEST(Jpeg, WarningBoxCancelAborts) {
  std::string bytes = Save(*QuadrantImage());
  std::string part = bytes.substr(0, bytes.size() - 2);
  auto saved = PGMessageBoxFunc;
  std::string caption;
  int answer = IDCANCEL;
  PGMessageBoxFunc = [&](const std::string&, const std::string& c, UINT) {
    caption = c;
    return answer;
  };
  EXPECT_EQ(ErrorOf<EPGJPGFileFormatReaderWriter>([&] { Load(part, pgwaOKCancelBox); }),
            "JPG: Operation aborted on user request");
  EXPECT_EQ(caption, "JPG Warning");
  answer = IDOK;
  EXPECT_NO_THROW(Load(part, pgwaOKCancelBox));
  EXPECT_NO_THROW(Load(part, pgwaOKBox));
  PGMessageBoxFunc = saved;
}

TEST(Jpeg, AWarningWhileLoadingAFileNamesTheFileAndItsCancelIsMarked) {
  std::string bytes = Save(*QuadrantImage());
  std::string part = bytes.substr(0, bytes.size() - 2);
  testsupport::ScratchDir dir;
  const std::string file = dir.File("cut photo.jpg");
  testsupport::WriteFileBytes(file, part);
  auto saved = PGMessageBoxFunc;
  std::vector<std::string> texts;
  PGMessageBoxFunc = [&](const std::string& Text, const std::string&, UINT) {
    texts.push_back(Text);
    return IDCANCEL;
  };
  TPixelGraphic g;
  g.SetReadWarningAction(pgwaOKCancelBox);
  try {
    g.LoadFromFile(file);
    ADD_FAILURE() << "Cancel loaded the file";
  } catch (const EPGCancelled& e) {
    // Still the format's own exception for callers that catch by format.
    const auto* jpg = dynamic_cast<const EPGJPGFileFormatReaderWriter*>(&e);
    ASSERT_NE(jpg, nullptr);
    EXPECT_EQ(jpg->Message, "JPG: Operation aborted on user request");
  }
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("cut photo.jpg: ", 0), 0u) << texts[0];
  EXPECT_GT(texts[0].size(), std::string("cut photo.jpg: ").size()) << "no warning text";
  // Past the load the name is gone again: a stream has none to give.
  texts.clear();
  EXPECT_THROW(Load(part, pgwaOKCancelBox), EPGCancelled);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].find("cut photo"), std::string::npos) << texts[0];
  // A warning the action turns into a failure is no cancel of the user's.
  bool marked = false;
  try {
    Load(part, pgwaRaise);
  } catch (const EPGCancelled&) {
    marked = true;
  } catch (const EPGJPGFileFormatReaderWriter&) {
  }
  EXPECT_FALSE(marked);
  PGMessageBoxFunc = saved;
}

TEST(Jpeg, BrokenMarkersRaise) {
  std::string good = Save(*QuadrantImage());
  size_t sof = good.find("\xFF\xC0", 2);
  size_t dht = good.find("\xFF\xC4", 2);
  ASSERT_NE(sof, std::string::npos);
  ASSERT_NE(dht, std::string::npos);
  std::string zeroLength = good, badSampling = good, badTable = good, noSof = good;
  zeroLength[sof + 2] = 0, zeroLength[sof + 3] = 0;
  badSampling[sof + 11] = 0x00;  // sampling factors of the first component
  badTable[dht + 4] = 0x7F;      // table class and number out of range
  noSof[sof + 1] = char(0xC3);   // lossless: not supported
  for (const std::string* bytes : {&zeroLength, &badSampling, &badTable, &noSof}) {
    std::string text = ErrorOf<EPGJPGFileFormatReaderWriter>([&] { Load(*bytes, pgwaIgnore); });
    EXPECT_EQ(text.rfind("JPG: ", 0), 0u) << text;
  }
}

TEST(Jpeg, AbsurdDimensionsRaiseBeforeAllocating) {
  std::string bytes = Save(*QuadrantImage());
  size_t sof = bytes.find("\xFF\xC0", 2);
  bytes[sof + 5] = char(0xFD), bytes[sof + 6] = char(0xE8);  // height 65000
  bytes[sof + 7] = char(0xFD), bytes[sof + 8] = char(0xE8);  // width 65000
  EXPECT_EQ(ErrorOf<EPGJPGFileFormatReaderWriter>([&] { Load(bytes, pgwaIgnore); }),
            "JPG: Invalid size of image");
}

// A file of a few hundred bytes whose frame header claims a huge picture holds far less than one
// bit for each of its blocks: it is refused at once with the library's exception, before libjpeg
// or the library allocate for the picture.
TEST(Jpeg, FewHundredBytesClaimingAHugeFrameAllocateNothing) {
  std::vector<uint8_t> gray(16 * 16, 77);
  struct Case { std::string file; int side; const char* text; } cases[] = {
      {Save(*QuadrantImage()), 20000, "JPG: Invalid size of image"},
      {Save(*QuadrantImage()), 10000, "JPG: Unexpected end of file"},
      {BareEncode(16, 16, 1, JCS_GRAYSCALE, gray), 20000, "JPG: Unexpected end of file"},
      {BareEncode(16, 16, 1, JCS_GRAYSCALE, gray, true), 20000, "JPG: Unexpected end of file"}};
  for (auto& c : cases) {
    ASSERT_LT(c.file.size(), 1000u);
    size_t sof = c.file.find("\xFF\xC0", 2);
    if (sof == std::string::npos) sof = c.file.find("\xFF\xC2", 2);
    ASSERT_NE(sof, std::string::npos);
    c.file[sof + 5] = char(c.side >> 8), c.file[sof + 6] = char(c.side & 0xFF);
    c.file[sof + 7] = char(c.side >> 8), c.file[sof + 8] = char(c.side & 0xFF);
    for (TPGWarningAction action : {pgwaIgnore, pgwaRaise}) {
      const DWORD start = GetTickCount();
      EXPECT_EQ(ErrorOf<EPGJPGFileFormatReaderWriter>([&] { Load(c.file, action); }), c.text) << c.side;
      EXPECT_LT(GetTickCount() - start, 1000u);
    }
  }
}

TEST(Jpeg, EndlessScansStop) {
  std::vector<uint8_t> gray(16 * 16, 77);
  std::string bytes = BareEncode(16, 16, 1, JCS_GRAYSCALE, gray, true);
  // Repeat the first scan (its SOS marker and data up to the next marker) thousands of times.
  size_t sos = bytes.find("\xFF\xDA");
  size_t next = sos + 2;
  while (!(uint8_t(bytes[next]) == 0xFF && bytes[next + 1] != 0)) ++next;
  std::string scan = bytes.substr(sos, next - sos);
  std::string many = bytes.substr(0, next);
  for (int i = 0; i < 3000; ++i) many += scan;
  many += bytes.substr(next);
  DWORD start = GetTickCount();
  EXPECT_EQ(ErrorOf<EPGJPGFileFormatReaderWriter>([&] { Load(many, pgwaIgnore); }),
            "JPG: Scan count out of range");
  EXPECT_LT(GetTickCount() - start, 5000u);
}

TEST(Jpeg, CorruptedBytesLoadOrRaise) {
  std::string good = BareEncode(48, 40, 3, JCS_RGB, Noise(48, 40, 3, 7), true);
  std::mt19937 rng(42);
  for (int round = 0; round < 400; ++round) {
    std::string bytes = good;
    int flips = 1 + int(rng() % 4);
    for (int i = 0; i < flips; ++i) bytes[2 + rng() % (bytes.size() - 2)] = char(rng());
    try {
      Load(bytes, round % 2 ? pgwaIgnore : pgwaRaise);
    } catch (const EPGJPGFileFormatReaderWriter&) {
    }
  }
}

TEST(Jpeg, FailuresLeakNothing) {
  std::string progressive = BareEncode(600, 600, 3, JCS_RGB, Noise(600, 600, 3, 3), true);
  std::string baseline = BareEncode(600, 600, 3, JCS_RGB, Noise(600, 600, 3, 4));
  // Cut inside the scans: fails in jpeg_start_decompress (coefficients allocated) and in the rows.
  std::string cuts[] = {progressive.substr(0, progressive.size() / 2), baseline.substr(0, baseline.size() / 2)};
  auto round = [&] {
    for (const std::string& bytes : cuts)
      EXPECT_THROW(Load(bytes, pgwaRaise), EPGJPGFileFormatReaderWriter);
  };
  for (int i = 0; i < 5; ++i) round();
  size_t before = PrivateBytes();
  for (int i = 0; i < 60; ++i) round();
  EXPECT_LT(PrivateBytes(), before + 16 * 1024 * 1024);
}

TEST(Jpeg, WriteFailureReachesCallerWithoutLeak) {
  std::vector<uint8_t> noise = Noise(300, 300, 3, 9);
  TPixelGraphic g;
  g.SetSize(300, 300, bc24Bit);
  for (int y = 0; y < 300; ++y) std::memcpy(g.GetScanLine(y), noise.data() + y * 900, 900);
  TJPGFileFormatWriter w;
  auto round = [&] {
    FullStream s;
    EXPECT_EQ(ErrorOf<EPGJPGFileFormatReaderWriter>([&] { w.Write(&s, &g); }), "JPG: Stream write error");
  };
  for (int i = 0; i < 5; ++i) round();
  size_t before = PrivateBytes();
  for (int i = 0; i < 200; ++i) round();
  EXPECT_LT(PrivateBytes(), before + 8 * 1024 * 1024);
}

TEST(Jpeg, ReadFailureReachesCallerAsJpegError) {
  std::string good = BareEncode(500, 500, 3, JCS_RGB, Noise(500, 500, 3, 5));
  for (int64_t limit : {int64_t(0), int64_t(good.size() / 2)}) {
    FailingStream s(good, limit);
    TPixelGraphic g;
    EXPECT_EQ(ErrorOf<EPGJPGFileFormatReaderWriter>([&] { TJPGFileFormatReader().Read(&s, &g, 0); }),
              "JPG: Stream read error")
        << limit;
  }
}

TEST(Jpeg, FastDecodeStillDecodes) {
  std::string bytes = Save(*QuadrantImage());
  TPixelGraphic g;
  g.SetFastDecode(true);
  g.SetReadWarningAction(pgwaRaise);
  TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
  g.LoadFromStreamIndex(&s, "", 0);
  ExpectNear(g.GetPixelColor(8, 24), Quadrants[2], 10, "blue quadrant");
}

}  // namespace
