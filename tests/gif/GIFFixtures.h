// GIF streams written byte by byte for the GIF tests: blocks assembled by hand, and an LZW code
// packer of its own that follows the code widths a decoder reads (independent of the codec).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "gif/GIFImage.h"

namespace giftest {

using Bytes = std::string;

inline void PutWord(Bytes& B, int V) {
  B += char(V & 0xFF);
  B += char((V >> 8) & 0xFF);
}

// Table size field for Count entries: the table holds 2 << field entries.
inline int TableField(size_t Count) {
  int f = 0;
  while (f < 7 && (size_t(2) << f) < Count) ++f;
  return f;
}

// Colours as 0xRRGGBB, padded with black to the size the packed byte names.
inline Bytes ColorTable(const std::vector<uint32_t>& Colors) {
  Bytes t;
  for (uint32_t c : Colors) {
    t += char(c >> 16);
    t += char(c >> 8);
    t += char(c);
  }
  t.resize(size_t(3) * (size_t(2) << TableField(Colors.size())), '\0');
  return t;
}

// Signature and logical screen descriptor, with the global table when Colors has entries (its
// colour resolution as the codec writes it); Packed stands without a global table.
inline Bytes Header(int W, int H, const std::vector<uint32_t>& Colors = {}, const char* Version = "GIF89a",
                    uint8_t Packed = 0, uint8_t Background = 0, uint8_t Aspect = 0) {
  Bytes b = Version;
  PutWord(b, W);
  PutWord(b, H);
  const int f = TableField(Colors.size());
  b += char(Colors.empty() ? Packed : 0x80 | f << 4 | f);
  b += char(Background);
  b += char(Aspect);
  if (!Colors.empty()) b += ColorTable(Colors);
  return b;
}

inline Bytes Descriptor(int L, int T, int W, int H, uint8_t Packed = 0) {
  Bytes b = ",";
  PutWord(b, L);
  PutWord(b, T);
  PutWord(b, W);
  PutWord(b, H);
  b += char(Packed);
  return b;
}

// Graphic control extension: disposal, transparency flag and index, delay in hundredths.
inline Bytes GraphicControl(int Delay, int Disposal = 0, int TransparentIndex = -1) {
  Bytes b = "!\xF9\x04";
  b += char((Disposal << 2) | (TransparentIndex >= 0 ? 1 : 0));
  PutWord(b, Delay);
  b += char(TransparentIndex >= 0 ? TransparentIndex : 0);
  b += '\0';
  return b;
}

inline Bytes LoopExtension(int Loops, const char* Identifier = "NETSCAPE2.0") {
  Bytes b = "!\xFF\x0B";
  b += Bytes(Identifier, 11);
  b += "\x03\x01";
  PutWord(b, Loops);
  b += '\0';
  return b;
}

// Data as sub-blocks of at most 255 bytes, then the terminator.
inline Bytes SubBlocks(const Bytes& Data, size_t Piece = 255) {
  Bytes b;
  for (size_t i = 0; i < Data.size(); i += Piece) {
    size_t n = std::min(Piece, Data.size() - i);
    b += char(n);
    b += Data.substr(i, n);
  }
  b += '\0';
  return b;
}

inline Bytes Comment(const Bytes& Text) { return "!\xFE" + SubBlocks(Text); }

// LZW codes at the widths a decoder reads them: width m + 1 after a clear, one more each time
// the next free code reaches a power of two, at most 12; the table takes no entry after the
// first code that follows a clear, nor once it holds 4096.
class CodePacker {
public:
  explicit CodePacker(int MinCodeSize) : M(MinCodeSize), Clear(1 << MinCodeSize) { Reset(); }

  void Put(int Code) {
    Bits |= uint64_t(Code) << Count;
    Count += Width;
    while (Count >= 8) {
      Data += char(Bits & 0xFF);
      Bits >>= 8;
      Count -= 8;
    }
    if (Code == Clear) {
      Reset();
    } else if (Code != Clear + 1) {
      if (AfterClear) {
        AfterClear = false;
      } else if (Next < 4096) {
        ++Next;
        if (Next >= (1 << Width) && Width < 12) ++Width;
      }
    }
  }
  void Put(const std::vector<int>& Codes) {
    for (int c : Codes) Put(c);
  }
  int NextCode() const { return Next; }
  int CodeWidth() const { return Width; }
  // The codes packed so far, without sub-blocks.
  Bytes Packed() const { return Count > 0 ? Data + char(Bits & 0xFF) : Data; }
  size_t PackedSize() const { return Data.size() + (Count > 0 ? 1 : 0); }

  // Minimum code size byte, the codes as sub-blocks, and the terminator unless Unterminated.
  Bytes Finish(bool Terminated = true) {
    Bytes d = Data;
    if (Count > 0) d += char(Bits & 0xFF);
    Bytes b(1, char(M));
    b += SubBlocks(d);
    if (!Terminated) b.pop_back();
    return b;
  }

private:
  void Reset() {
    Width = M + 1;
    Next = Clear + 2;
    AfterClear = true;
  }
  int M, Clear, Width = 0, Next = 0;
  bool AfterClear = true;
  uint64_t Bits = 0;
  int Count = 0;
  Bytes Data;
};

inline Bytes PackCodes(int MinCodeSize, const std::vector<int>& Codes, bool Terminated = true) {
  CodePacker p(MinCodeSize);
  p.Put(Codes);
  return p.Finish(Terminated);
}

// Image data of Count pixels of one colour Index, as short as LZW allows: each code after the
// first is the newest string one pixel longer, and once the table is full the longest string
// repeats (no clear code). Cut, when Cut is set, to its first Cut bytes of codes (without an end).
inline Bytes ShortestRun(int MinCodeSize, int Index, int64_t Count, size_t Cut = 0) {
  const int clear = 1 << MinCodeSize;
  CodePacker p(MinCodeSize);
  p.Put(clear);
  // The k-th string added has k + 2 pixels: its code stands for a length.
  const auto codeOf = [&](int64_t Length) { return Length == 1 ? Index : clear + 2 + int(Length - 2); };
  int64_t longest = 0, left = Count;
  while (left > 0) {
    int64_t length = std::min(left, longest + (p.NextCode() < 4096 ? 1 : 0));
    if (longest == 0) length = 1;
    p.Put(length == longest + 1 && longest > 0 ? p.NextCode() : codeOf(length));
    longest = std::max(longest, length);
    left -= length;
    if (Cut && p.PackedSize() >= Cut) return Bytes(1, char(MinCodeSize)) + SubBlocks(p.Packed().substr(0, Cut));
  }
  p.Put(clear + 1);
  return p.Finish();
}

// Rows of an interlaced frame in stream order, by the four passes.
inline std::vector<int> InterlacedRows(int Height) {
  std::vector<int> rows;
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int p = 0; p < 4; ++p)
    for (int y = start[p]; y < Height; y += step[p]) rows.push_back(y);
  return rows;
}

// Image data that holds every pixel as a literal code (clear first, end last).
inline Bytes LiteralData(const std::vector<uint8_t>& Pixels, int W, int H, bool Interlaced, int MinCodeSize) {
  CodePacker p(MinCodeSize);
  p.Put(1 << MinCodeSize);
  std::vector<int> rows;
  for (int y = 0; y < H; ++y) rows.push_back(y);
  if (Interlaced) rows = InterlacedRows(H);
  for (int y : rows)
    for (int x = 0; x < W; ++x) p.Put(Pixels[size_t(y) * W + x]);
  p.Put((1 << MinCodeSize) + 1);
  return p.Finish();
}

// A whole frame: descriptor, local table when LocalColors has entries, literal data.
inline Bytes Frame(int L, int T, int W, int H, const std::vector<uint8_t>& Pixels,
                   const std::vector<uint32_t>& LocalColors = {}, bool Interlaced = false, int MinCodeSize = 2) {
  uint8_t packed = Interlaced ? 0x40 : 0;
  if (!LocalColors.empty()) packed |= 0x80 | TableField(LocalColors.size());
  Bytes b = Descriptor(L, T, W, H, packed);
  if (!LocalColors.empty()) b += ColorTable(LocalColors);
  b += LiteralData(Pixels, W, H, Interlaced, MinCodeSize);
  return b;
}

// A gradient of Colors values, W x H.
inline std::vector<uint8_t> Pattern(int W, int H, int Colors) {
  std::vector<uint8_t> p(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p[size_t(y) * W + x] = uint8_t((x * 3 + y * 7 + x * y) % Colors);
  return p;
}

// A first frame of Pattern pixels placed on a 6 x 4 screen whose global table is Colors, and the
// colour (0xRRGGBB) the screen composed from it shows: the frame's pixel where the frame lies,
// clipped to the screen, and Around (by default colour 0) around it.
struct PlacedFrame {
  int Left, Top, Width, Height;
  static constexpr int ScreenWidth = 6, ScreenHeight = 4;

  Bytes Stream(const std::vector<uint32_t>& Colors) const {
    return Header(ScreenWidth, ScreenHeight, Colors) +
           Frame(Left, Top, Width, Height, Pattern(Width, Height, int(Colors.size()))) + ";";
  }
  uint32_t ColorAt(const std::vector<uint32_t>& Colors, int X, int Y, int64_t Around = -1) const {
    const int fx = X - Left, fy = Y - Top;
    if (fx < 0 || fy < 0 || fx >= Width || fy >= Height) return Around < 0 ? Colors[0] : uint32_t(Around);
    return Colors[Pattern(Width, Height, int(Colors.size()))[size_t(fy) * Width + fx]];
  }
};

// As large as the screen at its place and off it, smaller, and partly beyond the screen.
inline const std::vector<PlacedFrame> kPlacedFrames{
    {0, 0, 6, 4}, {2, 1, 6, 4}, {0, 2, 6, 4}, {3, 1, 2, 2}, {4, 3, 5, 5}, {1, 0, 4, 4}};

// Warnings an image gave while it was in use.
struct WarningLog {
  std::vector<std::string> Messages;
  void Attach(TGIFImage& Image) {
    Image.OnWarning = [this](TObject*, TGIFSeverity, const std::string& M) { Messages.push_back(M); };
  }
  bool Has(const std::string& M) const {
    for (auto& m : Messages)
      if (m == M) return true;
    return false;
  }
};

inline void LoadBytes(TGIFImage& Image, const Bytes& B) {
  TReadOnlyMemoryStream s(B.data(), int64_t(B.size()));
  Image.LoadFromStream(&s);
}

inline Bytes SaveBytes(TGIFImage& Image) {
  TMemoryStream s;
  Image.SaveToStream(&s);
  return Bytes(static_cast<const char*>(s.Memory()), size_t(s.GetSize()));
}

inline std::vector<uint8_t> FramePixels(TGIFSubImage* F) {
  return std::vector<uint8_t>(F->GetPixels(), F->GetPixels() + F->GetPixelCount());
}

}  // namespace giftest
