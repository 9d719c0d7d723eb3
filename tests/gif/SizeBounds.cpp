// GIF files of large sizes read by name through the imaging library, as the programs read them,
// each in a process of its own, on a true-colour and on a palette display: files real encoders
// make load with their pixels however large their screens; hostile files whose data cannot fill
// what they claim end within a second and without the process growing by 64 MB; asking a file's
// format and size decodes nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GIFFixtures.h"
#include "OwnProcess.h"
#include "imaging/PGraphic.h"
#include "support/test_support.h"

using namespace giftest;

namespace {

// Every colour lies on the colour cube, so a palette display shows them exactly too.
const std::vector<uint32_t> kColors{0x000000, 0x3366CC, 0xFF9933, 0x99CC00};

// A picture of a screen with its first frame of one colour at its place, colour 0 around it.
struct TShape {
  int Width, Height, Left, Top, FrameWidth, FrameHeight, Index;
};

struct TCase {
  const char* Name;
  std::function<Bytes()> Make;
  const char* Outcome;           // "(loaded)" or the reader's error
  std::optional<TShape> Shows;   // the picture of a file that loads
};

// The codes of image data without its minimum code size and sub-blocks.
Bytes CodesOf(const Bytes& Data) {
  Bytes codes;
  for (size_t at = 1; at < Data.size() && Data[at] != 0; at += 1 + uint8_t(Data[at]))
    codes += Data.substr(at + 1, uint8_t(Data[at]));
  return codes;
}

// A screen with one frame of one colour, its data as short as LZW allows.
Bytes OneColor(const TShape& S) {
  return Header(S.Width, S.Height, kColors) + Descriptor(S.Left, S.Top, S.FrameWidth, S.FrameHeight) +
         ShortestRun(2, S.Index, int64_t(S.FrameWidth) * S.FrameHeight) + ";";
}

TCase Legitimate(const char* Name, const TShape& S) { return {Name, [S] { return OneColor(S); }, "(loaded)", S}; }

// Full-screen frames of one colour each, as an animation.
Bytes Animation(int Width, int Height, int Frames) {
  Bytes b = Header(Width, Height, kColors) + LoopExtension(0);
  for (int i = 0; i < Frames; ++i)
    b += GraphicControl(4) + Descriptor(0, 0, Width, Height) + ShortestRun(2, 1 + i % 3, int64_t(Width) * Height);
  return b + ";";
}

// A frame whose data is the most pixels Bytes of codes can give, or Bytes of zero codes.
Bytes Claiming(int ScreenWidth, int ScreenHeight, int Left, int Top, int Width, int Height, size_t CodeBytes,
               bool Zeros = false, size_t Piece = 255) {
  const Bytes codes = Zeros ? Bytes(CodeBytes, '\0') : CodesOf(ShortestRun(2, 1, int64_t(Width) * Height, CodeBytes));
  return Header(ScreenWidth, ScreenHeight, kColors) + Descriptor(Left, Top, Width, Height) + "\x02" +
         SubBlocks(codes, Piece) + ";";
}

// A one-pixel first frame whose sub-blocks go on after its end code with codes that alone would
// give a whole screen.
Bytes DataAfterTheEndCode(int ScreenWidth, int ScreenHeight) {
  CodePacker p(2);
  p.Put({4, 1, 5});
  const Bytes tail = CodesOf(ShortestRun(2, 1, int64_t(ScreenWidth) * ScreenHeight, 63 * 1024));
  return Header(ScreenWidth, ScreenHeight, kColors) + Descriptor(0, 0, 1, 1) + "\x02" + SubBlocks(p.Packed() + tail) +
         ";";
}

// Fifteen frames of 4096 x 4096 (or of no size, taking the screen's) with 4 KB of codes each.
Bytes FifteenFrames(int Screen, int Side) {
  Bytes b = Header(Screen, Screen, kColors);
  const Bytes data = "\x02" + SubBlocks(CodesOf(ShortestRun(2, 1, int64_t(4096) * 4096, 4096)));
  for (int i = 0; i < 15; ++i) b += Descriptor(0, 0, Side, Side) + data;
  return b + ";";
}

std::vector<TCase> LegitimateCases() {
  return {
      Legitimate("Screen6000x4000Frame200x150", {6000, 4000, 100, 50, 200, 150, 1}),
      Legitimate("Screen6000x4000Frame1000x1000", {6000, 4000, 2500, 1500, 1000, 1000, 2}),
      {"Animation300FramesOf1920x1080", [] { return Animation(1920, 1080, 300); }, "(loaded)",
       TShape{1920, 1080, 0, 0, 1920, 1080, 1}},
      Legitimate("Screen8000x8000FrameAtAnOffset", {8000, 8000, 2000, 3000, 5000, 4000, 3}),
      Legitimate("Screen8192x8192TinyFirstFrame", {8192, 8192, 10, 20, 3, 2, 2}),
      Legitimate("OneColor8192x8192", {8192, 8192, 0, 0, 8192, 8192, 1}),
      Legitimate("OneColor16384x16384", {16384, 16384, 0, 0, 16384, 16384, 2}),
      Legitimate("OneColor65535x4096", {65535, 4096, 0, 0, 65535, 4096, 3}),
  };
}

std::vector<TCase> HostileCases() {
  const char* const tooLarge = "Image dimensions too large";
  const char* const short_ = "Premature end of data";
  return {
      {"Frame16384SquaredBehind64KBOfZeros", [] { return Claiming(16384, 16384, 0, 0, 16384, 16384, 65600, true); },
       short_},
      {"Frame16384SquaredBehind64KBOfTheLongestCodes",
       [] { return Claiming(16384, 16384, 0, 0, 16384, 16384, 65600); }, short_},
      {"OnePixelThen63KBAfterItsEndOn16384Squared", [] { return DataAfterTheEndCode(16384, 16384); }, tooLarge},
      {"OnePixelThen63KBAfterItsEndOn65535x4096", [] { return DataAfterTheEndCode(65535, 4096); }, tooLarge},
      {"FifteenFramesOf4096SquaredWith4KBEach", [] { return FifteenFrames(4096, 4096); }, "(loaded)"},
      {"FifteenSizelessFramesWith4KBEach", [] { return FifteenFrames(4096, 0); }, "(loaded)"},
      {"FifteenFramesOf4096SquaredOn16384Squared", [] { return FifteenFrames(16384, 4096); }, tooLarge},
      {"Frame16383x16384AtOffset1", [] { return Claiming(16384, 16384, 1, 0, 16383, 16384, 65600); }, short_},
      {"Frame16383x16384InOneByteSubBlocks", [] { return Claiming(16384, 16384, 1, 0, 16383, 16384, 65600, false, 1); },
       short_},
      {"Frame16384x15000With60KB", [] { return Claiming(16384, 15000, 0, 0, 16384, 15000, 60 * 1024); }, short_},
  };
}

// The first pixel that differs from the shape, or "" when every pixel shows what it should.
std::string Mismatch(TPixelGraphic& G, const TShape& S) {
  if (G.GetWidth() != S.Width || G.GetHeight() != S.Height)
    return "size " + std::to_string(G.GetWidth()) + "x" + std::to_string(G.GetHeight());
  const auto rgb = [](uint32_t C) { return PGRGB(C >> 16, C >> 8 & 0xFF, C & 0xFF); };
  std::vector<TRGB> colors(256, 0xFFFFFFFF);
  for (int i = 0; i < G.GetPaletteCount(); ++i) colors[size_t(i)] = G.GetPaletteEntry(i);
  const int right = std::min(S.Left + S.FrameWidth, S.Width), bottom = std::min(S.Top + S.FrameHeight, S.Height);
  for (int y = 0; y < S.Height; ++y) {
    const uint8_t* row = G.GetScanLine(y);
    const bool inside = y >= S.Top && y < bottom;
    for (int x = 0; x < S.Width; ++x) {
      const uint32_t want = inside && x >= S.Left && x < right ? kColors[size_t(S.Index)] : kColors[0];
      if (colors[row[x]] != rgb(want))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " shows index " + std::to_string(row[x]);
    }
  }
  return "";
}

constexpr const char* kFile = "PELMOR_SIZES_FILE";
constexpr const char* kCase = "PELMOR_SIZES_CASE";
constexpr const char* kPalette = "PELMOR_SIZES_PALETTE";
constexpr const char* kQuery = "PELMOR_SIZES_QUERY";

std::optional<TShape> ShapeOf(const std::string& Name) {
  for (const TCase& c : LegitimateCases())
    if (Name == c.Name) return c.Shows;
  return std::nullopt;
}

std::string Outcome(const std::function<void()>& Load) {
  try {
    Load();
  } catch (const Exception& e) {
    return e.Message;
  } catch (const std::exception& e) {
    return std::string("foreign exception: ") + e.what();
  }
  return "(loaded)";
}

// Reads the file the parent names, as the display it names would, or asks its format and size,
// and prints what happened on one line: outcome, milliseconds, KB the process grew by (touched
// and committed), and what the picture shows.
TEST(SizeBounds, OneFileInThisProcess) {
  const std::string file = Variable(kFile);
  if (file.empty()) GTEST_SKIP() << "runs in a process started by the other tests";
  PaletteDisplay = Variable(kPalette) == "1";
  const bool query = Variable(kQuery) == "1";
  TPixelGraphic g;
  int pages = 0, bits = 0, height = 0, width = 0;
  std::string colors, remark, details, format;
  const TPeaks base = Peaks();
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  const double cpuStart = ProcessCpuMs();
  const std::string outcome = Outcome([&] {
    if (!query) return g.LoadFromFile(file);
    if (!GetFileFormatInfoFromFile(file, 0, pages, bits, colors, height, width, remark, details, format))
      throw Exception("no answer");
  });
  const double cpuMs = ProcessCpuMs() - cpuStart;
  const double ms = MsSince(start);
  const TPeaks peak = Peaks();
  std::string shows = query ? std::to_string(width) + "x" + std::to_string(height) : "";
  if (const auto shape = ShapeOf(Variable(kCase)); shape && !query && outcome == "(loaded)") {
    const std::string wrong = Mismatch(g, *shape);
    shows = wrong.empty() ? "as drawn" : wrong;
  }
  std::printf("sizes-result|%s|%.0f|%.0f|%zu|%zu|%s\n", outcome.c_str(), cpuMs, ms, (peak.WorkingSet - base.WorkingSet) >> 10,
              (peak.Committed - base.Committed) >> 10, shows.c_str());
  std::fflush(stdout);
}

struct TResult {
  char Outcome[256] = {}, Shows[256] = {};
  double CpuMs = 0, Ms = 0;
  size_t TouchedKB = 0, CommittedKB = 0;
};

// Writes the case's file and reads it in a process of its own.
TResult ReadInItsOwnProcess(const testsupport::ScratchDir& Dir, const TCase& C, bool Palette, bool Query = false) {
  const std::string file = Dir.File(std::string(C.Name) + ".gif");
  testsupport::WriteFileBytes(file, C.Make());
  const std::string line = RunSelf("SizeBounds.OneFileInThisProcess",
                                   {{kFile, file}, {kCase, C.Name}, {kPalette, Palette ? "1" : "0"}, {kQuery, Query ? "1" : "0"}},
                                   "sizes-result|");
  DeleteFileA(file.c_str());
  TResult r;
  const int n = std::sscanf(line.c_str(), "sizes-result|%255[^|]|%lf|%lf|%zu|%zu|%255[^\r\n]", r.Outcome, &r.CpuMs, &r.Ms, &r.TouchedKB,
                            &r.CommittedKB, r.Shows);
  EXPECT_GE(n, 5) << line;
  std::printf("  %-46s %s %6.0f ms cpu %6.0f ms %7zu KB touched %7zu KB committed  %s\n", C.Name, Palette ? "palette" : "true   ",
              r.CpuMs, r.Ms, r.TouchedKB, r.CommittedKB, r.Outcome);
  return r;
}

TEST(SizeBounds, FilesEncodersMakeLoadWithTheirPixelsOnBothDisplays) {
  testsupport::ScratchDir dir;
  for (const TCase& c : LegitimateCases())
    for (bool palette : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.Name << (palette ? " on a palette display" : " on a true-colour display"));
      const TResult r = ReadInItsOwnProcess(dir, c, palette);
      EXPECT_STREQ(r.Outcome, "(loaded)");
      EXPECT_STREQ(r.Shows, "as drawn");
    }
}

TEST(SizeBounds, HostileFilesEndWithinASecondAndUnder64MB) {
  testsupport::ScratchDir dir;
  for (const TCase& c : HostileCases())
    for (bool palette : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.Name << (palette ? " on a palette display" : " on a true-colour display"));
      const TResult r = ReadInItsOwnProcess(dir, c, palette);
      EXPECT_STREQ(r.Outcome, c.Outcome);
      // The work the read does, not the machine's load: other tests run beside this one.
      EXPECT_LT(r.CpuMs, 1000);
      EXPECT_LT(r.TouchedKB, size_t(64) << 10);
      EXPECT_LT(r.CommittedKB, size_t(64) << 10);
    }
}

TEST(SizeBounds, FormatQueryDecodesNothing) {
  testsupport::ScratchDir dir;
  const TCase c = Legitimate("OneColor16384x16384", {16384, 16384, 0, 0, 16384, 16384, 2});
  const TResult r = ReadInItsOwnProcess(dir, c, false, true);
  EXPECT_STREQ(r.Outcome, "(loaded)");
  EXPECT_STREQ(r.Shows, "16384x16384");
  EXPECT_LT(r.CpuMs, 100);
  EXPECT_LT(r.TouchedKB, size_t(8) << 10);
}

}  // namespace
