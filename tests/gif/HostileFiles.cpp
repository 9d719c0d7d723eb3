// Hostile files through the imaging library's reader list (GIF, BMP RLE, JPEG): each is loaded
// or refused within a second of processor time and without making the process grow by 64 MB. The process's peak
// working set is the measure, so this program holds nothing else that could raise it first.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <string>
#include <vector>

#include "GIFFixtures.h"
#include "imaging/PGraphic.h"

using namespace giftest;

namespace {

// Processor time this thread has used, in milliseconds: the tests share the processors with
// other programs, so wall-clock time would measure the machine's load as well.
double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME& T) { return double((uint64_t(T.dwHighDateTime) << 32) | T.dwLowDateTime) / 10000; };
  return ms(kernel) + ms(user);
}

size_t PeakWorkingSet() {
  using Fn = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
  static auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "K32GetProcessMemoryInfo")));
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  fn(GetCurrentProcess(), &pmc, sizeof pmc);
  return pmc.PeakWorkingSetSize;
}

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

const std::vector<uint32_t> kTwo{0x000000, 0xFFFFFF};

struct Case {
  const char* Name;
  Bytes File;
  const char* Error;  // nullptr: loads
};

std::vector<Case> Cases() {
  const Bytes pixel = Frame(0, 0, 1, 1, {1});
  std::vector<Case> v;
  // A logical screen of 16000 x 16000 behind one pixel: nothing backs the composed screen.
  v.push_back({"ScreenOf16000Squared", Header(16000, 16000, kTwo) + pixel + ";",
               "Image dimensions too large"});
  // A frame without a size takes the screen's; a frame of 16000 x 16000 with no data.
  v.push_back({"SizelessFrameOnHugeScreen", Header(16000, 16000, kTwo) + Descriptor(0, 0, 0, 0) + Bytes("\x02\x00;", 3),
               "Premature end of data"});
  v.push_back({"HugeFrameWithoutData", Header(16000, 16000, kTwo) + Descriptor(0, 0, 16000, 16000) + Bytes("\x02\x00;", 3),
               "Premature end of data"});
  // Two million empty comments, and a comment of a million one-byte pieces.
  v.push_back({"TwoMillionEmptyComments", Header(1, 1, kTwo) + Repeat("!\xFE", 1) + Repeat(Bytes("\0!\xFE", 3), 2000000) +
                                              Bytes(1, '\0') + pixel + ";",
               "Too many GIF blocks"});
  v.push_back({"MillionOneBytePieces", Header(1, 1, kTwo) + "!\xFE" + Repeat("\x01x", 1000000) + Bytes(1, '\0') + pixel + ";",
               "Too many GIF blocks"});
  v.push_back({"MillionTinyUnknownAppBlocks",
               Header(1, 1, kTwo) + "!\xFF\x0BUNKNOWNAPP1" + Repeat("\x01x", 1000000) + Bytes(1, '\0') + pixel + ";",
               "Too many GIF blocks"});
  // Many tiny frames load in linear time and are freed in one pass; far more are refused.
  v.push_back({"EightyThousandTinyFrames", Header(1, 1, kTwo) + Repeat(pixel, 80000) + ";", nullptr});
  v.push_back({"ThreeHundredThousandTinyFrames", Header(1, 1, kTwo) + Repeat(pixel, 300000) + ";",
               "Too many GIF blocks"});
  v.push_back({"RleBmpOf30000Squared", RleBmp(30000), "BMP: Unexpected end of file"});
  v.push_back({"JpegOf20000Squared", TinyJpeg(20000), "JPG: Invalid size of image"});
  v.push_back({"JpegOf12000Squared", TinyJpeg(12000), "JPG: Unexpected end of file"});
  return v;
}

TEST(HostileFiles, EachEndsWithinASecondAndUnder64MB) {
  const std::vector<Case> cases = Cases();
  const size_t base = PeakWorkingSet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string error = "(loaded)";
    const DWORD start = GetTickCount();
    const double cpuStart = ThreadCpuMs();
    {
      TPixelGraphic g;
      TReadOnlyMemoryStream s(c.File.data(), int64_t(c.File.size()));
      try {
        g.LoadFromStream(&s);
      } catch (const EPixelGraphic& e) {
        error = e.Message;
      } catch (const GIFException& e) {
        error = e.Message;
      } catch (const std::exception& e) {
        error = std::string("foreign exception: ") + e.what();
      }
    }
    const double cpuMs = ThreadCpuMs() - cpuStart;
    const DWORD ms = GetTickCount() - start;
    EXPECT_EQ(error, c.Error ? c.Error : "(loaded)");
    EXPECT_LT(cpuMs, 1000);
    EXPECT_LT(ms, 10000u);  // and no waiting either
    EXPECT_LT(PeakWorkingSet() - base, size_t(64) << 20) << "peak grew by " << (PeakWorkingSet() - base) / 1048576
                                                          << " MB";
  }
}

}  // namespace
