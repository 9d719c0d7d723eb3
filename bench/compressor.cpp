// The component library's block coder against zlib level 1 on the same 16 MB of mixed data
// (bitmap rows, text, random bytes), both ways.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "components/plcnwgui.h"
#include "components/plcstdcA.h"

namespace {

// Builds one 16 MB buffer, sends it through PLCCompress and PLCDecompress block by block and
// through zlib in one call, then prints sizes and speeds side by side. The random generators have
// fixed seeds, so the input repeats from run to run. Each decompressing step reads the packed
// bytes and length that the compressing step before it left, so their order in main matters. The
// exit code depends on both results matching the input, not on speed.
std::vector<uint8_t> MixedData(size_t total) {
  // Bitmap rows: a photograph with a flat third, and flat icon-like strips.
  auto photo = Photo(1024, 512, true);
  std::vector<uint8_t> bitmap;
  for (int y = 0; y < photo->GetHeight(); ++y) {
    const uint8_t* row = photo->GetScanLine(y);
    bitmap.insert(bitmap.end(), row, row + 1024 * 3);
    // Cells of 16 x 16 hold 192 or a repeating 0 to 4: at y = 0, x = 0 gives 192 and x = 16 gives
    // 16 % 5 = 1.
    for (int x = 0; x < 1024; ++x) bitmap.push_back(uint8_t((x / 16 + y / 16) % 3 == 0 ? 192 : x % 5));
  }
  static const char* words[] = {"Pelmor ", "opens ", "the ", "image ", "window ", "and ", "shows ",
                                "its ", "colour ", "palette.\r\n", "Tandre ", "folder ", "list "};
  std::mt19937 rng(7);
  std::string text;
  while (text.size() < bitmap.size()) text += words[rng() % 13];
  std::vector<uint8_t> noise(bitmap.size());
  for (auto& b : noise) b = uint8_t(rng());
  // Interleaved in 64 KB pieces, so every part of the stream is mixed.
  std::vector<uint8_t> out;
  const size_t piece = 65536;
  // The bitmap is 512 rows of 4096 bytes, 32 pieces, so off wraps at 31 pieces and off + piece
  // stays inside each source.
  for (size_t off = 0; out.size() < total; off = (off + piece) % (bitmap.size() - piece)) {
    out.insert(out.end(), bitmap.begin() + off, bitmap.begin() + off + piece);
    out.insert(out.end(), text.begin() + off, text.begin() + off + piece);
    if (out.size() % (3 * piece) == 0) out.insert(out.end(), noise.begin() + off, noise.begin() + off + piece / 2);
  }
  out.resize(total);
  return out;
}

}  // namespace

int main() {
  const size_t n = 16u << 20;
  const std::vector<uint8_t> data = MixedData(n);
  const double mb = double(n) / (1 << 20);

  // Ours: independent blocks of the stream size, each with its 4-byte size field.
  std::vector<uint8_t> packed(n + n / PLCStreamBlockSize * 16 + 64);
  size_t packedSize = 0;
  const double lzrwC = BestMs(5, [&] {
    size_t o = 0;
    for (size_t p = 0; p < n; p += PLCStreamBlockSize) {
      const uint32_t len = uint32_t(std::min<size_t>(PLCStreamBlockSize, n - p));
      const uint32_t size = PLCCompress(&data[p], &packed[o + 4], len);
      // The size is known only once the block is packed, so its field is filled afterwards;
      // memcpy, because o need not be a multiple of 4.
      std::memcpy(&packed[o], &size, 4);
      o += 4 + size;
    }
    packedSize = o;
  });
  std::vector<uint8_t> unpacked(n);
  const double lzrwD = BestMs(5, [&] {
    size_t o = 0, p = 0;
    while (p < packedSize) {
      uint32_t size;
      std::memcpy(&size, &packed[p], 4);
      o += PLCDecompress(&packed[p + 4], size, &unpacked[o], uint32_t(std::min<size_t>(PLCStreamBlockSize, n - o)));
      p += 4 + size;
    }
  });
  const bool lzrwOk = unpacked == data;

  std::vector<uint8_t> zbuf(compressBound(uLong(n)));
  uLongf zSize = 0;
  const double zlibC = BestMs(5, [&] {
    // compress2 takes the room in zSize and leaves the packed length there, so it is set again
    // before each run.
    zSize = uLongf(zbuf.size());
    compress2(zbuf.data(), &zSize, data.data(), uLong(n), 1);
  });
  std::vector<uint8_t> zout(n);
  const double zlibD = BestMs(5, [&] {
    uLongf outLen = uLongf(n);
    uncompress(zout.data(), &outLen, zbuf.data(), zSize);
  });
  const bool zOk = zout == data;

  std::printf("16 MB mixed data (bitmap rows, text, random bytes)\n");
  std::printf("%-14s %10s %12s %12s %8s\n", "", "size", "compress", "decompress", "ratio");
  std::printf("%-14s %10zu %9.1f MB/s %9.1f MB/s %7.1f%% %s\n", "LZRW blocks", packedSize,
              mb / lzrwC * 1000, mb / lzrwD * 1000, 100.0 * packedSize / n, lzrwOk ? "" : "MISMATCH");
  std::printf("%-14s %10lu %9.1f MB/s %9.1f MB/s %7.1f%% %s\n", "zlib level 1", (unsigned long)zSize,
              mb / zlibC * 1000, mb / zlibD * 1000, 100.0 * zSize / n, zOk ? "" : "MISMATCH");
  std::printf("times (ms): lzrw %.1f / %.1f, zlib %.1f / %.1f\n", lzrwC, lzrwD, zlibC, zlibD);
  return lzrwOk && zOk ? 0 : 1;
}
