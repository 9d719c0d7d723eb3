/*
 * Checks the block compressor against hand-built bytes, round trips and damaged input, then the
 * rectangle, string and path helpers. Compress and Decompress wrap the raw pointer calls in
 * vectors that are cut to the returned length. The expected bytes show the block form: header 128
 * means stored bytes follow, and 64 means coded items. Those are led by 16-bit control words whose
 * bits, highest first, tell literals (0) from copies and runs (1) among the next 16 items. Random
 * data come from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "components/plcstdcA.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& in) {
  // The compressor gets PLCCompressSlack bytes beyond the input size, because a block can be
  // longer than its input.
  Bytes out(in.size() + PLCCompressSlack);
  out.resize(PLCCompress(in.data(), out.data(), uint32_t(in.size())));
  return out;
}

Bytes Decompress(const Bytes& block, uint32_t capacity) {
  Bytes out(capacity);
  out.resize(PLCDecompress(block.data(), uint32_t(block.size()), out.data(), capacity));
  return out;
}

Bytes Filled(size_t n, uint8_t b) { return Bytes(n, b); }

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// Text-like data: words from a small vocabulary, so copies of every length and offset occur.
Bytes Repetitive(size_t n, uint32_t seed) {
  static const char* words[] = {"pelmor ", "image ", "window ", "the ", "a ", "colour\r\n", "zz"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const char* w = words[rng() % 7];
    // The dashes come in stretches of 20 to 59, long enough to be coded as runs.
    if (rng() % 9 == 0) b.insert(b.end(), 20 + rng() % 40, uint8_t('-'));
    b.insert(b.end(), w, w + strlen(w));
  }
  b.resize(n);
  return b;
}

}  // namespace

// A copy item holds its offset in the upper 12 bits and its length minus 3 in the lower 4: 0x001B
// is offset 1, length 11 + 3 = 14. A run item stores its length minus 16: 0x54 is 84, and 84 + 16
// = 100.
TEST(Compressor, BlockBytesOfTheFormat) {
  // 100 equal bytes: one run item.
  EXPECT_EQ(Compress(Filled(100, 0xAB)), (Bytes{64, 0x80, 0x00, 0x00, 0x00, 0x54, 0xAB}));
  // 15 equal bytes are no run: a literal, then a copy of 14 at offset 1.
  EXPECT_EQ(Compress(Filled(15, 'x')), (Bytes{64, 0x40, 0x00, 'x', 0x00, 0x1B}));
  // Inputs that coding does not shorten are stored.
  EXPECT_EQ(Compress(Bytes{}), (Bytes{128}));
  EXPECT_EQ(Compress(Bytes{7}), (Bytes{128, 7}));
  EXPECT_EQ(Compress(Bytes{7, 8}), (Bytes{128, 7, 8}));
  Bytes noise = Random(1000, 1);
  Bytes stored = Compress(noise);
  ASSERT_EQ(stored.size(), 1001u);
  EXPECT_EQ(stored[0], 128);
  EXPECT_TRUE(std::equal(noise.begin(), noise.end(), stored.begin() + 1));
}

TEST(Compressor, ControlWordsEveryFifteenItems) {
  // 16 literals fill the first control word; the second holds a literal and a run.
  Bytes in;
  // The 17 values, i * 37 modulo 256, all differ, so none of them can be coded as a copy or a run.
  for (int i = 0; i < 17; ++i) in.push_back(uint8_t(i * 37));
  in.insert(in.end(), 20, 0);  // a run makes the block shorter than the input
  Bytes block = Compress(in);
  ASSERT_EQ(block[0], 64);
  EXPECT_EQ(block[1], 0x00);
  EXPECT_EQ(block[2], 0x00);
  // In 0x40 the first bit is clear for the 17th literal and the second is set for the run.
  EXPECT_EQ(block[3 + 16], 0x40);
  EXPECT_EQ(block[3 + 16 + 1], 0x00);
  EXPECT_EQ(block.size(), 3u + 16 + 2 + 1 + 4);
  EXPECT_EQ(Decompress(block, uint32_t(in.size())), in);
}

TEST(Compressor, OverlappingCopyRepeatsRecentBytes) {
  // literal 'a', literal 'b', copy offset 2 length 7: "ab" + "abababa".
  Bytes block{64, 0x20, 0x00, 'a', 'b', 0x00, 0x24};
  EXPECT_EQ(Decompress(block, 100), (Bytes{'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a'}));
}

TEST(Compressor, RoundTripsEverySize) {
  std::vector<uint32_t> sizes;
  for (uint32_t n = 0; n <= 600; ++n) sizes.push_back(n);
  for (uint32_t n : {4095u, 4096u, 4097u, 16384u, 32767u, 32768u, 32769u, 32782u, 65535u})
    sizes.push_back(n);
  for (uint32_t n : sizes) {
    for (int kind = 0; kind < 3; ++kind) {
      Bytes in = kind == 0 ? Random(n, n) : kind == 1 ? Repetitive(n, n) : Filled(n, uint8_t(n));
      Bytes block = Compress(in);
      // One header byte is the most a block may add, since data that coding does not shorten are
      // stored.
      ASSERT_LE(block.size(), n + 1) << "size " << n << " kind " << kind;
      ASSERT_EQ(Decompress(block, n), in) << "size " << n << " kind " << kind;
    }
  }
}

TEST(Compressor, RepetitiveDataShrinks) {
  Bytes text = Repetitive(32782, 5);
  EXPECT_LT(Compress(text).size(), text.size() / 2);
  // 32782 is 8 * 4095 + 22, so nine run items of 4 bytes fit under one control word: 3 + 36 = 39
  // bytes.
  EXPECT_EQ(Compress(Filled(32782, 9)).size(), 3u + 4 * 9 + 2 * 0);  // runs of 4095 bytes
}

TEST(Compressor, CorruptBlocksRaiseReadError) {
  struct Case {
    const char* what;
    Bytes block;
    uint32_t capacity;
  };
  const Case cases[] = {
      {"empty block", {}, 10},
      {"unknown header", {65, 0, 0, 'a'}, 10},
      {"coded block without control word", {64, 0}, 10},
      {"copy before the output start", {64, 0x80, 0x00, 0x00, 0x30}, 10},
      {"copy after one literal reaching back two", {64, 0x40, 0x00, 'a', 0x00, 0x20}, 10},
      {"truncated copy item", {64, 0x40, 0x00, 'a', 0x00}, 10},
      {"truncated run item", {64, 0x80, 0x00, 0x00, 0x00, 0x01}, 100},
      {"run beyond the output", {64, 0x80, 0x00, 0x00, 0x00, 0x00, 'r'}, 15},
      {"literals beyond the output", {64, 0x00, 0x00, 'a', 'b', 'c'}, 2},
      {"copy beyond the output", {64, 0x40, 0x00, 'a', 0x00, 0x1F}, 10},
      {"stored block beyond the output", {128, 1, 2, 3}, 2},
      {"control word without items",
       {64, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0}, 100},
  };
  for (const Case& c : cases) {
    // Sixteen guard bytes lie behind the allowed capacity. A decoder that writes first and checks
    // afterwards would change them and fail here even though it throws.
    Bytes out(c.capacity + 16, 0xEE);
    EXPECT_THROW(PLCDecompress(c.block.data(), uint32_t(c.block.size()), out.data(), c.capacity),
                 EReadError)
        << c.what;
    for (size_t i = c.capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.what;
  }
}

TEST(Compressor, MutatedBlocksNeverWriteOutsideTheOutput) {
  std::mt19937 rng(77);
  Bytes in = Repetitive(3000, 3);
  Bytes good = Compress(in);
  for (int round = 0; round < 3000; ++round) {
    Bytes block = good;
    // The limit is drawn again at each test of the condition, so a round overwrites between one
    // and four bytes, and positions may repeat.
    for (int k = 0; k < 1 + int(rng() % 4); ++k) block[rng() % block.size()] = uint8_t(rng());
    if (rng() % 4 == 0) block.resize(rng() % block.size());
    const uint32_t capacity = 3000;
    // The decoder gets exactly its block (a heap copy), so a read past it would be a fault too.
    auto src = std::make_unique<uint8_t[]>(block.size() + 1);
    std::copy(block.begin(), block.end(), src.get());
    Bytes out(capacity + 64, 0xEE);
    try {
      // A damaged block may still decode, so two outcomes pass: a length within the capacity, or
      // EReadError. Another kind of exception fails the test.
      uint32_t n = PLCDecompress(src.get(), uint32_t(block.size()), out.data(), capacity);
      ASSERT_LE(n, capacity);
    } catch (const EReadError&) {
    }
    for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "round " << round;
  }
}

TEST(StdUtils, RectangleArithmetic) {
  RECT r{10, 20, 30, 40};
  PLCAdjustRect(r, -1, -2, 3, 4);
  EXPECT_EQ(r.left, 9);
  EXPECT_EQ(r.top, 18);
  EXPECT_EQ(r.right, 33);
  EXPECT_EQ(r.bottom, 44);
  // Width is the tighter side: 200 into 100 gives scale 0.5, so the result is 100 by 50 at the
  // target's top left corner, with its bottom at 5 + 50 = 55.
  RECT fit = PLCFitRect(RECT{0, 0, 200, 100}, RECT{5, 5, 105, 205});
  EXPECT_EQ(fit.left, 5);
  EXPECT_EQ(fit.top, 5);
  EXPECT_EQ(fit.right, 105);
  EXPECT_EQ(fit.bottom, 55);
  RECT empty = PLCFitRect(RECT{0, 0, 0, 10}, RECT{5, 5, 105, 205});
  EXPECT_EQ(empty.right - empty.left, 0);
  RECT rot{0, 0, 40, 10};
  PLCRotateRect(rot, 90);
  EXPECT_EQ(rot.left, 0);
  EXPECT_EQ(rot.right, 10);
  EXPECT_EQ(rot.bottom, 40);
  RECT same{3, 4, 13, 14};
  PLCRotateRect(same, 0);
  EXPECT_EQ(same.left, 3);
  // The bounding box of a 10 by 10 square turned by 45 degrees is 10 * (cos 45 + sin 45) = 14.14
  // wide, which comes out as 14.
  RECT diag{0, 0, 10, 10};
  PLCRotateRect(diag, 45);
  EXPECT_EQ(diag.right, 14);
  EXPECT_EQ(diag.bottom, 14);
}

TEST(StdUtils, StringsAndPaths) {
  const int state[] = {200, 0, 1, 10, 20, 30, 40};
  EXPECT_EQ(PLCJoinInts(state, ','), "200,0,1,10,20,30,40");
  EXPECT_EQ(PLCJoinStrings({"a", "", "c"}, ';'), "a;;c");
  struct { const char* in; const char* added; const char* removed; } cases[] = {
      {"C:\\dir", "C:\\dir\\", "C:\\dir"},
      {"C:\\dir\\", "C:\\dir\\", "C:\\dir"},
      {"", "\\", ""},
      {"  ", "  \\", "  "},
  };
  for (auto& c : cases) {
    EXPECT_EQ(PLCAddBackslash(c.in), c.added) << c.in;
    EXPECT_EQ(PLCRemoveBackslash(c.in), c.removed) << c.in;
    // Adding and then removing must equal removing alone, also for text that already ends in a
    // backslash.
    EXPECT_EQ(PLCRemoveBackslash(PLCAddBackslash(c.in)), c.removed) << c.in;
  }
  EXPECT_TRUE(PLCIsBlank(""));
  EXPECT_TRUE(PLCIsBlank("   "));
  EXPECT_FALSE(PLCIsBlank(" x "));
  EXPECT_EQ(PLCTrim("\t x y \r\n"), "x y");
  EXPECT_EQ(PLCMaxInt(std::vector<int>{3, -1, 9, 2}), 9);
  EXPECT_EQ(PLCMinInt(std::vector<int>{3, -1, 9, 2}), -1);
  EXPECT_EQ(PLCPathPrefixDir(ppFixed, true), "");
  EXPECT_EQ(PLCPathPrefixDir(ppProgram, true).back(), '\\');
  EXPECT_NE(PLCPathPrefixDir(ppWindows, false).back(), '\\');
  EXPECT_EQ(PLCPrefixedPath(ppFixed, "X:\\a\\b.ini"), "X:\\a\\b.ini");
  // With ppWindows only the file name is kept and the prefix directory goes before it, while
  // ppFixed returns the path as given.
  EXPECT_EQ(PLCPrefixedPath(ppWindows, "X:\\a\\b.ini"), PLCPathPrefixDir(ppWindows, true) + "b.ini");
}
