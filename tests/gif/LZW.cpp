// LZW coding of GIF image data: known encodings written by hand, the code that equals the next
// free code, full tables and clear codes, interlaced row order, round trips and hostile data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "GIFFixtures.h"
#include "gif/GIFLZW.h"

using namespace giftest;

namespace {

class BytesReader : public TGIFByteReader {
public:
  explicit BytesReader(const Bytes& Data) : Data(Data) {}
  int32_t Read(void* Buffer, int32_t Count) override {
    int32_t n = int32_t(std::min<size_t>(size_t(Count), Data.size() - std::min(Pos, Data.size())));
    if (n > 0) std::memcpy(Buffer, Data.data() + Pos, size_t(n));
    Pos += size_t(std::max(n, 0));
    return n;
  }
  void Skip(int32_t Count) override { Pos += size_t(Count); }
  void Warning(const char* Message) override { Warnings.push_back(Message); }
  bool Warned(const std::string& M) const { return std::find(Warnings.begin(), Warnings.end(), M) != Warnings.end(); }

  Bytes Data;
  size_t Pos = 0;
  std::vector<std::string> Warnings;
};

class BytesWriter : public TGIFByteWriter {
public:
  void Write(const void* Buffer, int32_t Count) override { Data.append(static_cast<const char*>(Buffer), size_t(Count)); }
  Bytes Data;
};

std::vector<uint8_t> Decode(const Bytes& Data, int W, int H, bool Interlaced = false, BytesReader* Out = nullptr) {
  BytesReader local(Data);
  BytesReader& r = Out ? *Out : local;
  std::vector<uint8_t> px(size_t(W) * H, 0xEE);
  GIFDecodeLZW(r, px.data(), W, H, Interlaced);
  return px;
}

Bytes Encode(const std::vector<uint8_t>& Px, int W, int H, bool Interlaced, int Bits) {
  BytesWriter w;
  GIFEncodeLZW(w, Px.data(), W, H, Interlaced, Bits);
  return w.Data;
}

// Walks encoded data code by code at the decoder's widths, collecting the codes.
std::vector<int> Codes(const Bytes& Data, std::vector<int>* NextAtClear = nullptr) {
  const int m = uint8_t(Data[0]), clear = 1 << m;
  Bytes bits;
  for (size_t i = 1; i < Data.size() && Data[i] != 0; i += 1 + uint8_t(Data[i])) bits += Data.substr(i + 1, uint8_t(Data[i]));
  std::vector<int> out;
  int width = m + 1, next = clear + 2;
  bool afterClear = true;
  for (size_t pos = 0; pos + size_t(width) <= bits.size() * 8;) {
    int code = 0;
    for (int b = 0; b < width; ++b, ++pos) code |= ((uint8_t(bits[pos / 8]) >> (pos % 8)) & 1) << b;
    out.push_back(code);
    if (code == clear + 1) break;
    if (code == clear) {
      if (NextAtClear && out.size() > 1) NextAtClear->push_back(next);
      width = m + 1, next = clear + 2, afterClear = true;
    } else if (afterClear) {
      afterClear = false;
    } else if (next < 4096 && ++next >= (1 << width) && width < 12) {
      ++width;
    }
  }
  return out;
}

const Bytes kFiveOnes("\x02\x02\x8C\x5D\x00", 5);  // clear, 1, 6, 6, end at 3, 3, 3, 3, 4 bits

}  // namespace

TEST(LZW, KnownEncodingDecodes) {
  EXPECT_EQ(PackCodes(2, {4, 1, 6, 6, 5}), kFiveOnes);  // the fixture packer agrees with the hand bytes
  EXPECT_EQ(Decode(kFiveOnes, 5, 1), std::vector<uint8_t>(5, 1));
}

TEST(LZW, EncoderWritesKnownBytes) {
  EXPECT_EQ(Encode(std::vector<uint8_t>(5, 1), 5, 1, false, 1), kFiveOnes);
}

TEST(LZW, CodeEqualToNextFreeCode) {
  // 6 = "00" and 7 = "000" are each read while they are the next free code.
  EXPECT_EQ(Decode(PackCodes(2, {4, 0, 6, 7, 5}), 6, 1), std::vector<uint8_t>(6, 0));
  // The same after the code width has grown: a long run of one value.
  std::vector<uint8_t> run(5000, 3);
  EXPECT_EQ(Decode(Encode(run, 100, 50, false, 2), 100, 50), run);
}

TEST(LZW, FullTableTakesNoEntriesUntilClear) {
  // Literals fill the table to 4096 entries; 4095 is its last entry, then a clear at 12 bits
  // brings the width back to 3.
  std::vector<int> codes{4};
  std::vector<uint8_t> expected;
  for (int i = 1; i <= 4091; ++i) {
    codes.push_back(i % 4);
    expected.push_back(uint8_t(i % 4));
  }
  CodePacker p(2);
  p.Put(codes);
  ASSERT_EQ(p.NextCode(), 4096);
  ASSERT_EQ(p.CodeWidth(), 12);
  p.Put({4095, 1000, 4, 3, 2, 1, 5});  // 1000: an old entry, still 12 bits wide
  for (int v : {4090 % 4, 4091 % 4}) expected.push_back(uint8_t(v));
  // Entry 1000 is literal 995 followed by literal 996.
  for (int v : {995 % 4, 996 % 4, 3, 2, 1}) expected.push_back(uint8_t(v));
  expected.resize(64 * 64, 0);
  EXPECT_EQ(Decode(p.Finish(), 64, 64), expected);
}

TEST(LZW, EncoderClearsWhenNextCodeReaches4095) {
  std::mt19937 rng(7);
  std::vector<uint8_t> px(40000);
  for (auto& v : px) v = uint8_t(rng());
  Bytes data = Encode(px, 200, 200, false, 8);
  std::vector<int> nextAtClear;
  Codes(data, &nextAtClear);
  ASSERT_FALSE(nextAtClear.empty());
  for (int n : nextAtClear) EXPECT_EQ(n, 4095);
  EXPECT_EQ(Decode(data, 200, 200), px);
}

TEST(LZW, MinimumCodeSizeFollowsBitsAndPixels) {
  struct Case {
    int Bits, Highest, MinCodeSize;
  } cases[] = {{1, 1, 2}, {2, 3, 2}, {4, 15, 4}, {8, 255, 8}, {8, 3, 8},
               // values past the table's bits would collide with the clear and end codes
               {1, 7, 3}, {2, 4, 3}, {4, 200, 8}};
  for (const Case& c : cases) {
    std::vector<uint8_t> px = Pattern(17, 9, c.Highest + 1);
    px[5] = uint8_t(c.Highest);
    Bytes data = Encode(px, 17, 9, false, c.Bits);
    EXPECT_EQ(uint8_t(data[0]), c.MinCodeSize) << c.Bits << "/" << c.Highest;
    std::vector<int> codes = Codes(data);
    EXPECT_EQ(codes.front(), 1 << c.MinCodeSize);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 1 << c.MinCodeSize), 1);
    EXPECT_EQ(Decode(data, 17, 9), px) << c.Bits << "/" << c.Highest;
  }
}

TEST(LZW, RoundTrips) {
  struct Case {
    int W, H, Colors;
    bool Interlaced;
  } cases[] = {{1, 1, 2, false},   {3, 5, 4, true},      {64, 64, 256, false}, {300, 200, 16, true},
               {1, 5000, 2, true}, {5000, 1, 256, false}, {33, 17, 256, true}};
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    std::vector<uint8_t> px(size_t(c.W) * c.H);
    for (auto& v : px) v = uint8_t(rng() % c.Colors);
    const int bits = TGIFColorMap::BitsPerPixelOf(c.Colors);
    EXPECT_EQ(Decode(Encode(px, c.W, c.H, c.Interlaced, bits), c.W, c.H, c.Interlaced), px) << c.W << "x" << c.H;
  }
}

TEST(LZW, InterlacedFramesDecodeEveryRowOnce) {
  for (int h : {1, 2, 3, 4, 5, 9, 16, 17}) {
    const int w = 3;
    std::vector<uint8_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = uint8_t(y * 3 + x);
    Bytes data = LiteralData(px, w, h, true, 8);
    // A guard after the rows shows any write past the frame.
    std::vector<uint8_t> buf(px.size() + 64, 0xA5);
    BytesReader r(data);
    GIFDecodeLZW(r, buf.data(), w, h, true);
    EXPECT_TRUE(std::equal(px.begin(), px.end(), buf.begin())) << "height " << h;
    EXPECT_TRUE(std::all_of(buf.begin() + px.size(), buf.end(), [](uint8_t v) { return v == 0xA5; }));
    EXPECT_TRUE(r.Warnings.empty());
  }
  EXPECT_EQ(GIFRowOrder(5, true), (std::vector<int32_t>{0, 4, 2, 1, 3}));
  EXPECT_EQ(GIFRowOrder(9, true), (std::vector<int32_t>{0, 8, 4, 2, 6, 1, 3, 5, 7}));
}

TEST(LZW, ReaderStandsBehindTheTerminator) {
  // Data sub-blocks after the end code are skipped up to the terminator.
  Bytes data = PackCodes(2, {4, 1, 6, 6, 5});
  data.pop_back();
  data += "\x03xyz\x02pq";
  data += '\0';
  data += ";";
  BytesReader r(data);
  std::vector<uint8_t> px(5);
  GIFDecodeLZW(r, px.data(), 5, 1, false);
  EXPECT_EQ(px, std::vector<uint8_t>(5, 1));
  EXPECT_EQ(r.Pos, data.size() - 1);
  // Also when the pixels are all there before the end code is read.
  BytesReader r2(PackCodes(2, {4, 1, 6, 6, 5}) + ";");
  GIFDecodeLZW(r2, px.data(), 3, 1, false);
  EXPECT_EQ(r2.Pos, r2.Data.size() - 1);
  EXPECT_TRUE(r2.Warnings.empty());
}

TEST(LZW, CodePastNextFreeCodeRaises) {
  const std::vector<std::vector<int>> streams = {
      {4, 1, 7, 5},             // 7 while 6 is the next free code
      {4, 6, 5},                // a table code right after the clear
      {4, 0, 1, 2, 3, 0, 15, 5}  // far past the table
  };
  for (const auto& codes : streams) {
    try {
      Decode(PackCodes(2, codes), 8, 8);
      ADD_FAILURE() << "no exception for code " << codes[codes.size() - 2];
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), "Circular decoder table entry");
    }
  }
}

TEST(LZW, BadMinimumCodeSizeRaises) {
  for (char m : {'\0', '\x0C', '\xFF'}) {
    Bytes data(1, m);
    data += "\x01\x00\x00";
    EXPECT_THROW(Decode(data, 4, 4), GIFException) << int(uint8_t(m));
  }
}

TEST(LZW, ShortDataKeepsWhatWasDecoded) {
  std::vector<uint8_t> px = Pattern(40, 40, 4);
  Bytes data = LiteralData(px, 40, 40, false, 2);
  for (size_t cut : {size_t(100), size_t(257), data.size() - 40}) {  // inside or after a sub-block
    Bytes part = data.substr(0, cut);
    BytesReader r(part);
    std::vector<uint8_t> got = Decode(part, 40, 40, false, &r);
    EXPECT_TRUE(r.Warned("Premature end of data")) << cut;
    EXPECT_EQ(r.Pos, part.size());
    // What the data held is there, the rest is 0.
    size_t n = 0;
    while (n < got.size() && got[n] == px[n]) ++n;
    EXPECT_GE(n, (cut - 4) * 8 / 12) << cut;  // literal codes of at most 12 bits
    EXPECT_TRUE(std::all_of(got.begin() + std::ptrdiff_t(n), got.end(), [](uint8_t v) { return v == 0; }));
  }
  // The terminator came before the end code.
  BytesReader r(PackCodes(2, {4, 1, 6}));
  std::vector<uint8_t> got = Decode(r.Data, 2, 3, false, &r);
  EXPECT_TRUE(r.Warned("Decoder bit buffer under-run"));
  EXPECT_EQ(got, (std::vector<uint8_t>{1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(Decode(Bytes(), 4, 4), std::vector<uint8_t>(16, 0));  // no data at all
}

// Replayable fuzz entry: any bytes either decode or raise GIFException.
TEST(LZW, RandomDataNeverCrashes) {
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    Bytes data(1, char(1 + rng() % 11));
    int blocks = 1 + int(rng() % 4);
    for (int b = 0; b < blocks; ++b) {
      int n = int(rng() % 256);
      data += char(n);
      for (int k = 0; k < n; ++k) data += char(rng());
    }
    if (rng() % 2) data += '\0';
    try {
      BytesReader r(data);
      std::vector<uint8_t> px(size_t(37) * 23);
      GIFDecodeLZW(r, px.data(), 37, 23, rng() % 2 != 0);
      EXPECT_LE(r.Pos, data.size() + 255);
    } catch (const GIFException&) {
    }
  }
}

TEST(LZW, HashTableFindsWhatItHolds) {
  THashTable t;
  std::mt19937 rng(5);
  std::vector<std::pair<uint32_t, int32_t>> keys;
  for (int32_t code = 258; code < 4095; ++code) {
    uint32_t key = (rng() % 4096) << 8 | (rng() & 0xFF);
    if (t.Lookup(key) >= 0) continue;
    ASSERT_TRUE(t.Insert(key, code));
    keys.emplace_back(key, code);
  }
  for (auto& [key, code] : keys) EXPECT_EQ(t.Lookup(key), code);
  t.Clear();
  EXPECT_EQ(t.Lookup(keys.front().first), -1);
}

// What the data of a frame can fill is counted without decoding it: the count is the decoder's
// output, up to the end code, whether the data is short, long, cleared or ends in a bad code.
TEST(LZW, CountOfPixelsIsWhatTheDecoderGives) {
  std::mt19937 rng{9};
  std::vector<uint8_t> noise(300 * 300);
  for (uint8_t& p : noise) p = uint8_t(rng() % 16);
  CodePacker afterEnd(2);
  afterEnd.Put({4, 1, 5, 6, 7, 8, 9});
  struct Case {
    const char* Name;
    Bytes Data;
    int64_t Pixels;
    bool Raises;
  } cases[] = {
      {"known encoding", kFiveOnes, 5, false},
      {"code equal to the next free code", PackCodes(2, {4, 0, 6, 7, 5}), 6, false},
      {"cleared tables of noise", Encode(noise, 300, 300, false, 4), 300 * 300, false},
      {"shortest run before the table fills", ShortestRun(2, 1, 100000), 100000, false},
      {"shortest run past a full table", ShortestRun(3, 5, 20000000), 20000000, false},
      {"codes after the end code", afterEnd.Finish(), 1, false},
      {"no end code", ShortestRun(2, 1, 20000000, 3000), -1, false},
      {"code past the next free code", PackCodes(2, {4, 1, 7, 5}), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    BytesReader counted(c.Data);
    const int64_t count = GIFCountLZWPixels(counted, int64_t(1) << 40);
    EXPECT_TRUE(counted.Warnings.empty());
    if (c.Pixels >= 0) {
      EXPECT_EQ(count, c.Pixels);
    }
    // Rows of 4096 with one more row than the count needs.
    const int w = 4096, h = int(count / w + 2);
    std::vector<uint8_t> px(size_t(w) * h);
    BytesReader decoded(c.Data);
    if (c.Raises) {
      EXPECT_THROW(GIFDecodeLZW(decoded, px.data(), w, h, false), GIFException);
      continue;
    }
    EXPECT_EQ(GIFDecodeLZW(decoded, px.data(), w, h, false).Pixels, count);
    // Enough stops the count as soon as it is reached.
    BytesReader enough(c.Data);
    EXPECT_EQ(GIFCountLZWPixels(enough, 1), std::min<int64_t>(count, 1));
  }
}
