#include "components/plcstdcA.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// ---- block coder ----

namespace {

constexpr int kHashSize = 4096;
constexpr uint32_t kMaxOffset = 4095;
constexpr uint32_t kMaxRun = 4095;
constexpr uint32_t kMinRun = 16;
constexpr uint32_t kMaxCopy = 18;

inline uint32_t HashAt(const uint8_t* s, uint32_t p, uint32_t n) {
  // The last two positions of a block take the bytes past its end as 0.
  uint32_t b0 = s[p];
  uint32_t b1 = p + 1 < n ? s[p + 1] : 0;
  uint32_t b2 = p + 2 < n ? s[p + 2] : 0;
  return ((((b0 << 4) ^ b1) << 4 ^ b2) * 40543u >> 4) & 0xFFF;
}

[[noreturn]] void CorruptBlock() { throw EReadError("Corrupt compressed block"); }

}  // namespace

uint32_t PLCCompress(const uint8_t* src, uint8_t* dst, uint32_t n) {
  // Signed 16-bit entries, as the block format defines: positions of 32768 and beyond turn
  // negative and never serve as candidates.
  int16_t table[kHashSize];
  std::fill(std::begin(table), std::end(table), int16_t(-1));
  dst[0] = PLCBlockCoded;
  uint32_t out = 3, ctrlPos = 1, bits = 0, p = 0;
  unsigned items = 0;
  while (p < n && out <= n) {
    if (items == 16) {
      dst[ctrlPos] = uint8_t(bits >> 8);
      dst[ctrlPos + 1] = uint8_t(bits);
      ctrlPos = out;
      out += 2;
      items = 0;
      bits = 0;
    }
    const uint8_t b = src[p];
    const uint32_t limit = std::min(n - p, kMaxRun);
    uint32_t run = 1;
    while (run < limit && src[p + run] == b) ++run;
    if (run >= kMinRun) {
      const uint32_t v = run - kMinRun;
      dst[out] = 0;
      dst[out + 1] = uint8_t(v >> 8);
      dst[out + 2] = uint8_t(v);
      dst[out + 3] = b;
      out += 4;
      bits = (bits << 1) | 1;
      p += run;
    } else {
      const uint32_t h = HashAt(src, p, n);
      const int32_t entry = table[h];
      table[h] = int16_t(p);
      uint32_t len = 0;
      if (entry >= 0 && p - uint32_t(entry) <= kMaxOffset) {
        const uint8_t* a = src + p;
        const uint8_t* c = src + entry;
        const uint32_t maxLen = std::min(kMaxCopy, n - p);
        while (len < maxLen && a[len] == c[len]) ++len;
      }
      if (len >= 3) {
        const uint32_t v = (p - uint32_t(entry)) * 16 + (len - 3);
        dst[out] = uint8_t(v >> 8);
        dst[out + 1] = uint8_t(v);
        out += 2;
        bits = (bits << 1) | 1;
        p += len;
      } else {
        dst[out++] = b;
        bits <<= 1;
        p += 1;
      }
    }
    ++items;
  }
  bits <<= (16 - items);
  dst[ctrlPos] = uint8_t(bits >> 8);
  dst[ctrlPos + 1] = uint8_t(bits);
  if (n < out) {
    dst[0] = PLCBlockStored;
    if (n) std::memcpy(dst + 1, src, n);
    return n + 1;
  }
  return out;
}

uint32_t PLCDecompress(const uint8_t* src, uint32_t blockLength, uint8_t* dst,
                       uint32_t destCapacity) {
  if (blockLength < 1) CorruptBlock();
  if (src[0] == PLCBlockStored) {
    const uint32_t len = blockLength - 1;
    if (len > destCapacity) CorruptBlock();
    if (len) std::memcpy(dst, src + 1, len);
    return len;
  }
  if (src[0] != PLCBlockCoded || blockLength < 3) CorruptBlock();
  uint32_t ctrl = uint32_t(src[1]) << 8 | src[2];
  int bitsLeft = 16;
  uint32_t pos = 3, out = 0;
  while (pos < blockLength) {
    if (bitsLeft == 0) {
      if (blockLength - pos < 2) CorruptBlock();
      ctrl = uint32_t(src[pos]) << 8 | src[pos + 1];
      pos += 2;
      bitsLeft = 16;
      if (pos >= blockLength) CorruptBlock();  // a control word announces at least one item
    }
    if (ctrl & 0x8000) {
      if (blockLength - pos < 2) CorruptBlock();
      const uint32_t v = uint32_t(src[pos]) << 4 | src[pos + 1] >> 4;
      if (v != 0) {
        const uint32_t len = (src[pos + 1] & 15u) + 3;
        if (v > out || len > destCapacity - out) CorruptBlock();
        uint8_t* d = dst + out;
        const uint8_t* s = d - v;
        if (v >= len) {
          std::memcpy(d, s, len);
        } else {
          for (uint32_t k = 0; k < len; ++k) d[k] = s[k];  // overlapping: repeats recent bytes
        }
        out += len;
        pos += 2;
      } else {
        if (blockLength - pos < 4) CorruptBlock();
        const uint32_t count = (uint32_t(src[pos + 1]) << 8 | src[pos + 2]) + kMinRun;
        if (count > destCapacity - out) CorruptBlock();
        std::memset(dst + out, src[pos + 3], count);
        out += count;
        pos += 4;
      }
    } else {
      if (out >= destCapacity) CorruptBlock();
      dst[out++] = src[pos++];
    }
    ctrl <<= 1;
    --bitsLeft;
  }
  return out;
}

// ---- rectangles ----

void PLCAdjustRect(RECT& r, int dLeft, int dTop, int dRight, int dBottom) {
  r.left += dLeft;
  r.top += dTop;
  r.right += dRight;
  r.bottom += dBottom;
}

RECT PLCFitRect(const RECT& source, const RECT& dest) {
  const double sw = source.right - source.left, sh = source.bottom - source.top;
  const double dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  if (sw <= 0 || sh <= 0) return RECT{dest.left, dest.top, dest.left, dest.top};
  const double scale = std::min(dw / sw, dh / sh);
  const int w = int(sw * scale), h = int(sh * scale);
  return RECT{dest.left, dest.top, dest.left + w, dest.top + h};
}

void PLCRotateRect(RECT& rect, int angle) {
  if (angle == 0) return;
  const int hw = (rect.right - rect.left) / 2, hh = (rect.bottom - rect.top) / 2;
  const int cx = rect.left + hw, cy = rect.top + hh;
  const double a = angle * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const POINT corners[4] = {{rect.left, rect.top}, {rect.right, rect.top},
                            {rect.right, rect.bottom}, {rect.left, rect.bottom}};
  long minX = LONG_MAX, minY = LONG_MAX, maxX = LONG_MIN, maxY = LONG_MIN;
  for (const POINT& p : corners) {
    const double dx = p.x - cx, dy = p.y - cy;
    // Counter-clockwise on the screen, whose y axis points down.
    const long x = std::lround(cx + dx * c + dy * s);
    const long y = std::lround(cy - dx * s + dy * c);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  rect = RECT{0, 0, maxX - minX, maxY - minY};
}

SIZE PLCRectSize(const RECT& r) { return SIZE{r.right - r.left, r.bottom - r.top}; }

int PLCMaxInt(std::span<const int> v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
int PLCMinInt(std::span<const int> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double PLCMinReal(std::span<const double> v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// ---- strings ----

std::string PLCJoinStrings(const std::vector<std::string>& strings, char separator) {
  std::string out;
  for (size_t i = 0; i < strings.size(); ++i) {
    if (i) out += separator;
    out += strings[i];
  }
  return out;
}

std::string PLCJoinInts(std::span<const int> values, char separator) {
  std::vector<std::string> parts;
  for (int v : values) parts.push_back(std::to_string(v));
  return PLCJoinStrings(parts, separator);
}

bool PLCIsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return ch == ' '; });
}

std::string PLCTrim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && uint8_t(text[b]) < 33) ++b;
  while (e > b && uint8_t(text[e - 1]) < 33) --e;
  return text.substr(b, e - b);
}

std::string PLCAddBackslash(const std::string& text) {
  if (!text.empty() && text.back() == '\\') return text;
  return text + "\\";
}

std::string PLCRemoveBackslash(const std::string& text) {
  if (PLCIsBlank(text) || text.back() != '\\') return text;
  return text.substr(0, text.size() - 1);
}

std::string PLCCopyString(const std::string& text) { return text; }

std::string PLCPathPrefixDir(TPLCPathPrefix prefix, bool withBackslash) {
  std::string dir;
  char buf[MAX_PATH + 1];
  switch (prefix) {
    case ppWindows: {
      UINT n = GetWindowsDirectoryA(buf, sizeof buf);
      if (n > 0 && n < sizeof buf) dir.assign(buf, n);
      break;
    }
    case ppSystem: {
      UINT n = GetSystemDirectoryA(buf, sizeof buf);
      if (n > 0 && n < sizeof buf) dir.assign(buf, n);
      break;
    }
    case ppProgram:
      dir = ExtractFilePath(ParamStr(0));
      break;
    case ppFixed:
      return "";
  }
  return withBackslash ? PLCAddBackslash(dir) : PLCRemoveBackslash(dir);
}

std::string PLCPrefixedPath(TPLCPathPrefix prefix, const std::string& name) {
  if (prefix == ppFixed) return name;
  return PLCPathPrefixDir(prefix, true) + ExtractFileName(name);
}
