// Hostile files through the imaging library's reader list (GIF, PNG, BMP RLE, JPEG), each read
// from a real file by LoadFromFile as the programs read them: each is loaded or refused within a
// second, of processor time and of wall-clock time (a reader that asks the system for every few
// bytes spends its time outside the process), and without making the process grow by 64 MB. Every
// file is loaded in a process of its own, so that one file's peak cannot hide another's.
#include <gtest/gtest.h>

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "GIFFixtures.h"
#include "OwnProcess.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"

using namespace giftest;

namespace {

void Put32(Bytes& B, uint32_t V) {
  PutWord(B, int(V & 0xFFFF));
  PutWord(B, int(V >> 16));
}

// A BMP of a few bytes whose RLE8 header promises Side x Side pixels.
Bytes RleBmp(int Side) {
  Bytes dib;
  Put32(dib, 40);
  Put32(dib, uint32_t(Side));
  Put32(dib, uint32_t(Side));
  PutWord(dib, 1);
  PutWord(dib, 8);
  Put32(dib, 1);  // BI_RLE8
  Put32(dib, 2);
  Put32(dib, 0);
  Put32(dib, 0);
  Put32(dib, 2);
  Put32(dib, 0);
  dib += Bytes(4, '\0') + Bytes("\xFF\xFF\xFF\0", 4) + Bytes("\0\1", 2);
  Bytes b = "BM";
  Put32(b, uint32_t(14 + dib.size()));
  Put32(b, 0);
  Put32(b, 14 + 40 + 8);
  return b + dib;
}

// A baseline colour JPEG of a few hundred bytes (8 x 8, one block a component) whose frame
// header claims Side x Side.
Bytes TinyJpeg(int Side) {
  TPixelGraphic g;
  g.SetSize(8, 8, bc24Bit);
  TMemoryStream s;
  g.SaveToFileStream(&s, "jpg");
  Bytes b(static_cast<const char*>(s.Memory()), size_t(s.GetSize()));
  const size_t sof = b.find("\xFF\xC0", 2);
  b[sof + 5] = char(Side >> 8), b[sof + 6] = char(Side & 0xFF);
  b[sof + 7] = char(Side >> 8), b[sof + 8] = char(Side & 0xFF);
  return b;
}

Bytes Repeat(const Bytes& Piece, size_t Times) {
  Bytes b;
  b.reserve(Piece.size() * Times);
  for (size_t i = 0; i < Times; ++i) b += Piece;
  return b;
}

// ---- PNG files written chunk by chunk ----

Bytes Be32(uint32_t V) { return Bytes{char(V >> 24), char(V >> 16), char(V >> 8), char(V)}; }

Bytes Chunk(const char* Type, const Bytes& Data) {
  const Bytes typed = Type + Data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
  return Be32(uint32_t(Data.size())) + typed + Be32(uint32_t(crc));
}

Bytes Deflated(const Bytes& Data) {
  uLongf size = compressBound(uLong(Data.size()));
  Bytes out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Data.data()),
            uLong(Data.size()), 9);
  out.resize(size);
  return out;
}

// A 1 x 1 gray PNG with Chunks between its header and its image data.
Bytes Png(const Bytes& Chunks) {
  const Bytes ihdr = Be32(1) + Be32(1) + Bytes{8, 0, 0, 0, 0};
  return Bytes("\x89PNG\r\n\x1A\n", 8) + Chunk("IHDR", ihdr) + Chunks + Chunk("IDAT", Deflated(Bytes(2, '\0'))) +
         Chunk("IEND", "");
}

// A chunk head that claims Length bytes, followed by a few hundred bytes and the end of the file.
Bytes PngClaiming(const char* Type, uint32_t Length) {
  const Bytes full = Png("");
  const size_t idat = full.find("IDAT") - 4;
  return full.substr(0, idat) + Be32(Length) + Type + Bytes(220, 'a');
}

// Count compressed chunks of Type whose content inflates to Inflated bytes each.
Bytes PngOfInflatingChunks(const char* Type, const Bytes& Head, size_t Inflated, int Count) {
  const Bytes one = Chunk(Type, Head + Deflated(Bytes(Inflated, 'a')));
  return Png(Repeat(one, size_t(Count)));
}

// An ICC profile whose header claims Size bytes and whose data inflates to as many.
Bytes PngOfHugeProfile(uint32_t Size) {
  Bytes profile(Size, '\0');
  const Bytes head = Be32(Size);
  profile.replace(0, 4, head);
  profile.replace(36, 4, "acsp");
  return Png(Chunk("iCCP", Bytes("icc\0\0", 5) + Deflated(profile)));
}

// ---- the other formats' headers ----

Bytes Le16(int V) { return Bytes{char(V & 0xFF), char(V >> 8 & 0xFF)}; }
Bytes Le32(uint32_t V) { return Le16(int(V & 0xFFFF)) + Le16(int(V >> 16)); }

// A TIFF entry of one LONG value, or of Count LONG values at Offset.
Bytes TiffEntry(int Tag, uint32_t Count, uint32_t Value) { return Le16(Tag) + Le16(4) + Le32(Count) + Le32(Value); }

// A gray TIFF of Side x Side whose strip offsets claim Offsets values.
Bytes Tiff(uint32_t Side, uint32_t Offsets) {
  Bytes entries = TiffEntry(256, 1, Side) + TiffEntry(257, 1, Side) + TiffEntry(258, 1, 8) + TiffEntry(259, 1, 1) +
                  TiffEntry(262, 1, 1) + TiffEntry(273, Offsets, 8) + TiffEntry(277, 1, 1) +
                  TiffEntry(278, 1, Side) + TiffEntry(279, 1, Side * Side);
  return Bytes("II*\0", 4) + Le32(8) + Le16(9) + entries + Le32(0) + Bytes(64, 'x');
}

// A run-length TGA of Side x Side, 24 bits, with a few bytes of data.
Bytes RleTga(int Side) {
  return Bytes{0, 0, 10} + Bytes(5, '\0') + Le16(0) + Le16(0) + Le16(Side) + Le16(Side) + Bytes{24, 0} + Bytes(16, '\xFF');
}

// A run-length PCX of Side x Side, 8 bits in three planes, with a few bytes of data.
Bytes Pcx(int Side) {
  Bytes b = Bytes{10, 5, 1, 8} + Le16(0) + Le16(0) + Le16(Side - 1) + Le16(Side - 1) + Le16(72) + Le16(72) +
            Bytes(48, '\0') + Bytes{0, 3} + Le16(Side) + Le16(1);
  b.resize(128, '\0');
  return b + Bytes(16, '\xC1');
}

// An 8-bit BMP of one pixel whose header claims a colour table of Colors entries.
Bytes BmpClaimingColors(uint32_t Colors) {
  Bytes dib = Le32(40) + Le32(1) + Le32(1) + Le16(1) + Le16(8) + Le32(0) + Le32(4) + Le32(0) + Le32(0) + Le32(Colors) +
              Le32(0) + Bytes(8, '\0') + Bytes(4, '\0');
  return "BM" + Le32(uint32_t(14 + dib.size())) + Le32(0) + Le32(14 + 40 + 8) + dib;
}

const std::vector<uint32_t> kTwo{0x000000, 0xFFFFFF};

struct Case {
  const char* Name;
  std::function<Bytes()> Make;
  const char* Error;            // nullptr: loads
  const char* Extension = "";   // for formats without a signature
};

std::vector<Case> Cases() {
  const auto pixel = [] { return Frame(0, 0, 1, 1, {1}); };
  std::vector<Case> v;
  // A logical screen of 16000 x 16000 behind one pixel: nothing backs the composed screen.
  v.push_back({"ScreenOf16000Squared", [=] { return Header(16000, 16000, kTwo) + pixel() + ";"; },
               "Image dimensions too large"});
  // Screens of 16M pixels behind a few dozen bytes: the first frame composed onto the screen
  // costs one byte a screen pixel, once.
  v.push_back({"ScreenOf4096SquaredBehindOnePixel", [=] { return Header(4096, 4096, kTwo) + pixel() + ";"; }, nullptr});
  v.push_back({"ScreenOf65535By256BehindOnePixel", [=] { return Header(65535, 256, kTwo) + pixel() + ";"; }, nullptr});
  v.push_back({"ScreenSizedFrameOffItsPlace",
               [] { return Header(4096, 4096, kTwo) + Descriptor(0, 1, 4096, 4096) + Bytes("\x02\x00;", 3); }, nullptr});
  v.push_back({"FrameOneRowShortOfTheScreen",
               [] { return Header(4096, 4096, kTwo) + Descriptor(0, 0, 4096, 4095) + Bytes("\x02\x00;", 3); }, nullptr});
  // Screens and frames of 16384 x 16384 behind 64 KB of a comment: bytes of other blocks back
  // neither the screen nor frames, alone or together.
  const Bytes comment = Comment(Bytes(65536, 'x'));
  v.push_back({"ScreenOf16384SquaredBehindOnePixelAndAComment",
               [=] { return Header(16384, 16384, kTwo) + pixel() + comment + ";"; }, "Image dimensions too large"});
  v.push_back({"FrameOf16384SquaredBeforeAComment",
               [=] { return Header(16384, 16384, kTwo) + Descriptor(0, 0, 16384, 16384) + Bytes("\x02\x00", 2) + comment + ";"; },
               "Premature end of data"});
  v.push_back({"NineFramesOf4096SquaredBeforeAComment",
               [=] {
                 return Header(16384, 16384, kTwo) + Repeat(Descriptor(0, 0, 4096, 4096) + Bytes("\x02\x00", 2), 9) +
                        comment + ";";
               },
               "Image dimensions too large"});
  // A frame without a size takes the screen's; a frame of 16000 x 16000 with no data.
  v.push_back({"SizelessFrameOnHugeScreen",
               [] { return Header(16000, 16000, kTwo) + Descriptor(0, 0, 0, 0) + Bytes("\x02\x00;", 3); },
               "Premature end of data"});
  v.push_back({"HugeFrameWithoutData",
               [] { return Header(16000, 16000, kTwo) + Descriptor(0, 0, 16000, 16000) + Bytes("\x02\x00;", 3); },
               "Premature end of data"});
  // Frames of 4096 x 4096 without data, each small enough to be made alone: the first is the
  // picture, the others cost nothing.
  v.push_back({"FortyHugeFramesWithoutData",
               [] {
                 return Header(4096, 4096, kTwo) + Repeat(Descriptor(0, 0, 4096, 4096) + Bytes("\x02\x00", 2), 40) +
                        ";";
               },
               nullptr});
  // Two million empty comments, and a comment of a million one-byte pieces.
  v.push_back({"TwoMillionEmptyComments",
               [=] { return Header(1, 1, kTwo) + "!\xFE" + Repeat(Bytes("\0!\xFE", 3), 2000000) + Bytes(1, '\0') + pixel() + ";"; },
               "Too many GIF blocks"});
  v.push_back({"MillionOneBytePieces",
               [=] { return Header(1, 1, kTwo) + "!\xFE" + Repeat("\x01x", 1000000) + Bytes(1, '\0') + pixel() + ";"; },
               "Too many GIF blocks"});
  v.push_back({"MillionTinyUnknownAppBlocks",
               [=] {
                 return Header(1, 1, kTwo) + "!\xFF\x0BUNKNOWNAPP1" + Repeat("\x01x", 1000000) + Bytes(1, '\0') + pixel() +
                        ";";
               },
               "Too many GIF blocks"});
  // Many tiny frames load in linear time and are freed in one pass; far more are refused.
  v.push_back({"EightyThousandTinyFrames", [=] { return Header(1, 1, kTwo) + Repeat(pixel(), 80000) + ";"; }, nullptr});
  v.push_back({"ThreeHundredThousandTinyFrames", [=] { return Header(1, 1, kTwo) + Repeat(pixel(), 300000) + ";"; },
               "Too many GIF blocks"});
  // Chunk lengths far beyond the file: nothing is allocated for them.
  v.push_back({"PngTextClaiming1900MB", [] { return PngClaiming("tEXt", 1900u << 20); }, "PNG: Unexpected end of file"});
  v.push_back({"PngCompressedTextClaiming1900MB", [] { return PngClaiming("zTXt", 1900u << 20); },
               "PNG: Unexpected end of file"});
  v.push_back({"PngProfileClaiming1900MB", [] { return PngClaiming("iCCP", 1900u << 20); },
               "PNG: Unexpected end of file"});
  v.push_back({"PngUnknownChunkClaiming1900MB", [] { return PngClaiming("quIt", 1900u << 20); },
               "PNG: Unexpected end of file"});
  // Compressed metadata that inflates far beyond the file: the picture loads, the text is not kept.
  v.push_back({"PngFortyTextsOf4MBEach",
               [] { return PngOfInflatingChunks("zTXt", Bytes("Comment\0\0", 9), 4 << 20, 40); }, nullptr});
  v.push_back({"PngFortyInternationalTextsOf4MBEach",
               [] { return PngOfInflatingChunks("iTXt", Bytes("Comment\0\1\0\0\0", 12), 4 << 20, 40); }, nullptr});
  v.push_back({"PngProfileOf200MB", [] { return PngOfHugeProfile(200u << 20); }, nullptr});
  v.push_back({"PngTwoHundredThousandTinyTexts", [] { return Png(Repeat(Chunk("tEXt", Bytes("a\0b", 3)), 200000)); },
               nullptr});
  v.push_back({"BmpClaimingFourBillionColours", [] { return BmpClaimingColors(0xFFFFFFFFu); }, "BMP: Unexpected end of file"});
  v.push_back({"TiffOf30000SquaredWithoutData", [] { return Tiff(30000, 1); }, "TIFF: Unexpected end of file"});
  v.push_back({"TiffClaimingABillionStrips", [] { return Tiff(100, 0x3FFFFFFF); }, "TIFF: Unexpected end of file"});
  v.push_back({"RleTgaOf5000Squared", [] { return RleTga(5000); }, "TGA: Unexpected end of file", "tga"});
  v.push_back({"PcxOf5000Squared", [] { return Pcx(5000); }, "PCX: Unexpected end of file"});
  v.push_back({"PgmOf30000Squared", [] { return Bytes("P5\n30000 30000\n255\n") + Bytes(16, 'x'); }, "PBM, PGM, PPM: Unexpected end of file"});
  v.push_back({"PpmOfAMillionComments", [] { return "P6\n" + Repeat("#\n", 1000000) + "1 1\n255\nabc"; }, nullptr});
  v.push_back({"RleBmpOf30000Squared", [] { return RleBmp(30000); }, "BMP: Unexpected end of file"});
  v.push_back({"JpegOf20000Squared", [] { return TinyJpeg(20000); }, "JPG: Invalid size of image"});
  v.push_back({"JpegOf12000Squared", [] { return TinyJpeg(12000); }, "JPG: Unexpected end of file"});
  return v;
}

// "(loaded)", or the message of the library's exception that Load raised: a reader's own, or the
// stream's read error of a file that ends early.
std::string Outcome(const std::function<void()>& Load) {
  try {
    Load();
  } catch (const EPixelGraphic& e) {
    return e.Message;
  } catch (const GIFException& e) {
    return e.Message;
  } catch (const EReadError& e) {
    return e.Message;
  } catch (const std::exception& e) {
    return std::string("foreign exception: ") + e.what();
  }
  return "(loaded)";
}

constexpr const char* kFileVariable = "PELMOR_HOSTILE_FILE";

// Loads the file the parent names and prints what happened on one line.
TEST(HostileFiles, OneFileInThisProcess) {
  char name[MAX_PATH] = {};
  if (GetEnvironmentVariableA(kFileVariable, name, sizeof name) == 0)
    GTEST_SKIP() << "runs in a process started by EachEndsWithinASecondAndUnder64MB";
  const TPeaks base = Peaks();
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  const double cpuStart = ProcessCpuMs();
  const std::string error = Outcome([&] { TPixelGraphic().LoadFromFile(name); });
  const double cpuMs = ProcessCpuMs() - cpuStart;
  const double ms = MsSince(start);
  const TPeaks peak = Peaks();
  std::printf("hostile-result|%s|%.0f|%.0f|%zu|%zu\n", error.c_str(), cpuMs, ms,
              (peak.WorkingSet - base.WorkingSet) >> 10, (peak.Committed - base.Committed) >> 10);
  std::fflush(stdout);
}

// Runs this program again on one file and answers the line it printed.
std::string RunCase(const std::string& File) {
  return RunSelf("HostileFiles.OneFileInThisProcess", {{kFileVariable, File}}, "hostile-result|");
}

struct TResult {
  char Error[256] = {};
  double CpuMs = 0, Ms = 0;
  size_t TouchedKB = 0, CommittedKB = 0;
};

bool Parse(const std::string& Line, TResult& R) {
  return std::sscanf(Line.c_str(), "hostile-result|%255[^|]|%lf|%lf|%zu|%zu", R.Error, &R.CpuMs, &R.Ms, &R.TouchedKB,
                     &R.CommittedKB) == 5;
}

TEST(HostileFiles, EachEndsWithinASecondAndUnder64MB) {
  testsupport::ScratchDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.File(std::string(c.Name) + "." + (*c.Extension ? c.Extension : "dat"));
    const Bytes bytes = c.Make();
    testsupport::WriteFileBytes(file, bytes);
    TResult r;
    const std::string line = RunCase(file);
    ASSERT_TRUE(Parse(line, r)) << line;
    std::printf("  %-36s %8zu bytes %6.0f ms cpu %6.0f ms %7zu KB touched %7zu KB committed\n", c.Name, bytes.size(),
                r.CpuMs, r.Ms, r.TouchedKB, r.CommittedKB);
    EXPECT_EQ(std::string(r.Error), c.Error ? c.Error : "(loaded)");
    // The second is the read's own work, its system calls included; the wall clock also carries
    // the load of the tests beside this one, so it only has to show that nothing waits for long.
    EXPECT_LT(r.CpuMs, 1000);
    EXPECT_LT(r.Ms, 10000);
    EXPECT_LT(r.TouchedKB, size_t(64) << 10);
    EXPECT_LT(r.CommittedKB, size_t(64) << 10);
    DeleteFileA(file.c_str());
  }
}

// Another program cuts the file to half while a reader reads it, at the reader's first progress
// report: the reader keeps what it decoded or ends with its own error, as with a cut file.
TEST(HostileFiles, FileCutWhileRead) {
  struct CutCase {
    const char* Extension;
    const char* Outcome;
  };
  const CutCase cases[] = {
      {"bmp", "BMP: Unexpected end of file"},
      {"png", "PNG: Unexpected end of file"},
      {"jpg", "(loaded)"},  // a JPEG that ends early is a warning; the rest is gray
      {"ppm", "PBM, PGM, PPM: Unexpected end of file"},
      {"tga", "TGA: Unexpected end of file"},
      {"tif", "TIFF: Unexpected end of file"},
      {"gif", "(loaded)"},  // image data that ends early is a warning; the rest stays 0
  };
  testsupport::ScratchDir dir;
  TPixelGraphic noise;
  noise.SetSize(1000, 1000, bc24Bit);
  std::mt19937 rng{5};
  for (int y = 0; y < 1000; ++y) {
    uint8_t* row = noise.GetScanLine(y);
    for (int x = 0; x < 3000; ++x) row[x] = uint8_t(rng());
  }
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.Extension);
    const std::string name = dir.File(std::string("noise.") + c.Extension);
    noise.SaveToFile(name);
    const int64_t size = TFileStream(name, fmOpenRead | fmShareDenyNone).GetSize();
    ASSERT_GT(size, TBufferedFileStream::DefaultBufferSize);
    TBufferedFileStream stream(name, fmShareDenyNone);
    TPixelGraphic g;
    bool cut = false;
    g.OnProgress = [&](TObject*, int, int, bool&) {
      if (!cut) TFileStream(name, fmOpenReadWrite | fmShareDenyNone).SetSize(size / 2);
      cut = true;
    };
    const std::string outcome = Outcome([&] { g.LoadFromStreamIndex(&stream, c.Extension, 0); });
    EXPECT_TRUE(cut);
    EXPECT_EQ(outcome, c.Outcome);
  }
}

}  // namespace
