// LZW decoder and encoder of GIF image data.
#include "gif/GIFLZW.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr int32_t MaxCodes = 4096;  // 12-bit codes at most
constexpr int32_t MaxCodeBits = 12;
constexpr const char* BadCode = "Circular decoder table entry";

// Reads codes least significant bit first from the data sub-blocks.
class TCodeReader {
public:
  explicit TCodeReader(TGIFByteReader& In) : In(In) {}

  int32_t CodeSize = 0;

  // The next code, or -1 when the data ends first.
  int32_t Get() {
    while (BitCount < CodeSize) {
      if (Pos >= Len && !NextBlock()) return Underrun();
      Bits |= uint32_t(Block[Pos++]) << BitCount;
      BitCount += 8;
    }
    int32_t code = int32_t(Bits & ((1u << CodeSize) - 1));
    Bits >>= CodeSize;
    BitCount -= CodeSize;
    return code;
  }

  // Moves the source behind the terminating empty sub-block, whatever data is left before it.
  void SkipRest() {
    while (!Terminated && !Exhausted) {
      uint8_t n = 0;
      if (In.Read(&n, 1) != 1) Exhausted = true;
      else if (n == 0) Terminated = true;
      else In.Skip(n);
    }
  }

private:
  bool NextBlock() {
    if (Terminated || Exhausted) return false;
    uint8_t n = 0;
    if (In.Read(&n, 1) != 1) {
      Exhausted = true;
      return false;
    }
    if (n == 0) {
      Terminated = true;
      return false;
    }
    Len = In.Read(Block, n);
    Pos = 0;
    if (Len < n) {
      Exhausted = true;
      PrematureEnd();
    }
    return Len > 0;
  }

  int32_t Underrun() {
    if (Terminated) In.Warning("Decoder bit buffer under-run");
    else PrematureEnd();
    return -1;
  }

  void PrematureEnd() {
    if (!EndReported) In.Warning("Premature end of data");
    EndReported = true;
  }

  TGIFByteReader& In;
  uint8_t Block[256];
  int32_t Pos = 0, Len = 0;
  uint32_t Bits = 0;
  int32_t BitCount = 0;
  bool Terminated = false, Exhausted = false, EndReported = false;
};

// The decoder's string table. Every entry's prefix is a smaller code, so a string is at most
// MaxCodes bytes long and is written backwards straight into the output.
class TDecoder {
public:
  TDecoder(TGIFByteReader& In, int32_t MinCodeSize) : Codes(In), MinCodeSize(MinCodeSize) {
    ClearCode = 1 << MinCodeSize;
    EndCode = ClearCode + 1;
    for (int32_t i = 0; i < ClearCode; ++i) {
      Suffix[i] = First[i] = uint8_t(i);
      Prefix[i] = 0;
      Length[i] = 1;
    }
    Reset();
  }

  // Fills Out[0..Count) from the data, going on where the last call stopped (a string cut at
  // the end of one call is finished by the next); answers how many bytes were filled.
  size_t Run(uint8_t* Out, size_t Count) {
    size_t pos = TakePending(Out, Count);
    while (pos < Count && !Ended) {
      int32_t code = Codes.Get();
      if (code < 0 || code == EndCode) {
        Ended = true;
        break;
      }
      if (code == ClearCode) {
        Reset();
        continue;
      }
      pos = Old < 0 ? FirstCode(code, Out, pos) : NextCode(code, Out, pos, Count);
    }
    return pos;
  }

  // Moves the source behind the frame's data.
  void Finish() { Codes.SkipRest(); }

private:
  void Reset() {
    Codes.CodeSize = MinCodeSize + 1;
    Limit = ClearCode << 1;
    Next = ClearCode + 2;
    Old = -1;
  }

  size_t FirstCode(int32_t Code, uint8_t* Out, size_t Pos) {
    // Only a literal can follow a clear: the table holds nothing else yet.
    if (Code >= ClearCode) GIFError(BadCode);
    Out[Pos] = uint8_t(Code);
    Old = Code;
    return Pos + 1;
  }

  size_t NextCode(int32_t Code, uint8_t* Out, size_t Pos, size_t Count) {
    uint8_t firstChar;
    if (Code < Next) {
      firstChar = First[Code];
      Pos = Emit(Code, Out, Pos, Count);
    } else if (Code == Next) {
      // The string of the previous code followed by its own first character.
      firstChar = First[Old];
      Pos = Emit(Old, Out, Pos, Count);
      if (Pos < Count) Out[Pos++] = firstChar;
      else Pending[PendingLength++] = firstChar;
    } else {
      // A code the table cannot hold yet: taking it would link entries into cycles and chains
      // longer than the table.
      GIFError(BadCode);
    }
    if (Next < MaxCodes) {
      Prefix[Next] = uint16_t(Old);
      Suffix[Next] = firstChar;
      First[Next] = First[Old];
      Length[Next] = uint16_t(Length[Old] + 1);
      if (++Next >= Limit && Limit < MaxCodes) {
        Limit <<= 1;
        ++Codes.CodeSize;
      }
    }
    Old = Code;
    return Pos;
  }

  // Writes the string of Code at Out + Pos; what goes beyond Count waits for the next call.
  size_t Emit(int32_t Code, uint8_t* Out, size_t Pos, size_t Count) {
    size_t len = Length[Code];
    if (len == 1) {
      Out[Pos] = uint8_t(Code);
      return Pos + 1;
    }
    if (Pos + len <= Count) {
      WriteBackwards(Code, Out + Pos, len);
      return Pos + len;
    }
    uint8_t tail[MaxCodes];
    WriteBackwards(Code, tail, len);
    std::memcpy(Out + Pos, tail, Count - Pos);
    PendingLength = len - (Count - Pos);
    PendingAt = 0;
    std::memcpy(Pending, tail + (Count - Pos), PendingLength);
    return Count;
  }

  size_t TakePending(uint8_t* Out, size_t Count) {
    const size_t n = std::min(Count, PendingLength - PendingAt);
    std::memcpy(Out, Pending + PendingAt, n);
    PendingAt += n;
    if (PendingAt == PendingLength) PendingAt = PendingLength = 0;
    return n;
  }

  void WriteBackwards(int32_t Code, uint8_t* Dest, size_t Len) const {
    for (size_t i = Len - 1; i > 0; --i) {
      Dest[i] = Suffix[Code];
      Code = Prefix[Code];
    }
    Dest[0] = uint8_t(Code);
  }

  TCodeReader Codes;
  int32_t MinCodeSize, ClearCode, EndCode, Limit = 0, Next = 0, Old = -1;
  uint16_t Prefix[MaxCodes];
  uint16_t Length[MaxCodes];
  uint8_t Suffix[MaxCodes];
  uint8_t First[MaxCodes];
  // The end of a string that did not fit the last call's output, and one character after it.
  uint8_t Pending[MaxCodes + 1];
  size_t PendingLength = 0, PendingAt = 0;
  bool Ended = false;
};

// Gathers encoded bytes, writes them as sub-blocks of at most 254 bytes.
class TCodeWriter {
public:
  TCodeWriter(TGIFByteWriter& Out) : Out(Out) { Data.reserve(1 << 16); }

  void Put(int32_t Code, int32_t Width) {
    Bits |= uint32_t(Code) << BitCount;
    BitCount += Width;
    while (BitCount >= 8) {
      Block[BlockLen++] = uint8_t(Bits);
      Bits >>= 8;
      BitCount -= 8;
      if (BlockLen >= 254) FlushBlock();
    }
  }

  void Finish() {
    if (BitCount > 0) Block[BlockLen++] = uint8_t(Bits);
    Bits = 0;
    BitCount = 0;
    if (BlockLen > 0) FlushBlock();
    Data.push_back(0);
    Flush();
  }

private:
  void FlushBlock() {
    Data.push_back(uint8_t(BlockLen));
    Data.insert(Data.end(), Block, Block + BlockLen);
    BlockLen = 0;
    if (Data.size() >= (1u << 16) - 300) Flush();
  }

  void Flush() {
    if (!Data.empty()) Out.Write(Data.data(), int32_t(Data.size()));
    Data.clear();
  }

  TGIFByteWriter& Out;
  std::vector<uint8_t> Data;
  uint8_t Block[256];
  int32_t BlockLen = 0;
  uint32_t Bits = 0;
  int32_t BitCount = 0;
};

class TEncoder {
public:
  TEncoder(TGIFByteWriter& Out, int32_t StartWidth) : Codes(Out), StartWidth(StartWidth) {
    ClearCode = 1 << (StartWidth - 1);
    EndCode = ClearCode + 1;
    Width = StartWidth;
    MaxCode = (1 << Width) - 1;
  }

  void Row(const uint8_t* P, int32_t Count) {
    int32_t i = 0;
    if (Prefix < 0) {
      Prefix = P[0];
      i = 1;
    }
    for (; i < Count; ++i) {
      uint32_t key = (uint32_t(Prefix) << 8) | P[i];
      int32_t code = Table.Lookup(key);
      if (code >= 0) {
        Prefix = code;
        continue;
      }
      Output(Prefix);
      Prefix = P[i];
      if (Next < MaxCodes - 1 && Table.Insert(key, Next)) ++Next;
      else Clear();
    }
  }

  void Start() { Clear(); }

  void Finish() {
    if (Prefix >= 0) Output(Prefix);
    Output(EndCode);
    Codes.Finish();
  }

private:
  void Clear() {
    Table.Clear();
    Next = ClearCode + 2;
    ClearPending = true;
    Output(ClearCode);
  }

  void Output(int32_t Code) {
    Codes.Put(Code, Width);
    if (ClearPending) {
      Width = StartWidth;
      MaxCode = (1 << Width) - 1;
      ClearPending = false;
    } else if (Next > MaxCode) {
      ++Width;
      MaxCode = Width == MaxCodeBits ? MaxCodes : (1 << Width) - 1;
    }
  }

  TCodeWriter Codes;
  THashTable Table;
  int32_t StartWidth, ClearCode, EndCode, Width, MaxCode, Next = 0, Prefix = -1;
  bool ClearPending = false;
};

int32_t BitsFor(uint32_t Value) {
  int32_t b = 1;
  while (b < 8 && (1u << b) <= Value) ++b;
  return b;
}

}  // namespace

void THashTable::Clear() { std::memset(Slots, 0xFF, sizeof Slots); }

bool THashTable::Insert(uint32_t Key, int32_t Code) {
  int32_t i = Hash(Key);
  for (int32_t probes = 0; probes < Size; ++probes) {
    if (Slots[i] >= Empty) {
      Slots[i] = (Key << 12) | uint32_t(Code);
      return true;
    }
    i = NextProbe(i);
  }
  return false;
}

int32_t THashTable::Lookup(uint32_t Key) const {
  const uint32_t wanted = Key << 12;
  int32_t i = Hash(Key);
  for (int32_t probes = 0; probes < Size; ++probes) {
    uint32_t e = Slots[i];
    if (e >= Empty) return -1;
    if ((e & 0xFFFFF000u) == wanted) return int32_t(e & 0xFFF);
    i = NextProbe(i);
  }
  return -1;
}

std::vector<int32_t> GIFRowOrder(int32_t Height, bool Interlaced) {
  std::vector<int32_t> rows;
  rows.reserve(size_t(std::max(Height, 0)));
  if (!Interlaced) {
    for (int32_t y = 0; y < Height; ++y) rows.push_back(y);
    return rows;
  }
  static const int32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t y = starts[pass]; y < Height; y += steps[pass]) rows.push_back(y);
  return rows;
}

TGIFDecoded GIFDecodeLZWRows(TGIFByteReader& In, int32_t Width, int32_t Height, bool Interlaced,
                             const std::function<uint8_t*(int32_t Row)>& RowAt) {
  const size_t w = size_t(std::max(Width, 0));
  TGIFDecoded done;
  uint8_t minCodeSize = 0;
  if (In.Read(&minCodeSize, 1) != 1) return done;
  if (minCodeSize < 1 || minCodeSize >= MaxCodeBits) GIFError("Invalid GIF data");
  auto decoder = std::make_unique<TDecoder>(In, minCodeSize);
  // Rows go straight to their places, interlaced or not. Once the data ends no row is asked
  // for: a frame far larger than its data costs nothing past it.
  for (int32_t y : GIFRowOrder(Height, Interlaced)) {
    uint8_t* row = RowAt(y);
    const size_t filled = decoder->Run(row, w);
    std::memset(row + filled, 0, w - filled);
    done.Pixels += int64_t(filled);
    ++done.Rows;
    if (filled < w) break;
  }
  decoder->Finish();
  return done;
}

TGIFDecoded GIFDecodeLZW(TGIFByteReader& In, uint8_t* Pixels, int32_t Width, int32_t Height, bool Interlaced) {
  const size_t w = size_t(std::max(Width, 0));
  const TGIFDecoded done =
      GIFDecodeLZWRows(In, Width, Height, Interlaced, [&](int32_t Row) { return Pixels + size_t(Row) * w; });
  const std::vector<int32_t> order = GIFRowOrder(Height, Interlaced);
  for (size_t i = size_t(done.Rows); i < order.size(); ++i) std::memset(Pixels + size_t(order[i]) * w, 0, w);
  return done;
}

namespace {

// Takes the data as the decoder would and keeps its warnings to itself.
class TQuietReader : public TGIFByteReader {
public:
  explicit TQuietReader(TGIFByteReader& In) : In(In) {}
  int32_t Read(void* Buffer, int32_t Count) override { return In.Read(Buffer, Count); }
  void Skip(int32_t Count) override { In.Skip(Count); }
  void Warning(const char*) override {}

private:
  TGIFByteReader& In;
};

}  // namespace

int64_t GIFCountLZWPixels(TGIFByteReader& In, int64_t Enough) {
  TQuietReader quiet(In);
  uint8_t m = 0;
  if (quiet.Read(&m, 1) != 1 || m < 1 || m >= MaxCodeBits) return 0;
  TCodeReader codes(quiet);
  const int32_t clear = 1 << m, end = clear + 1;
  // Only the lengths of the strings: the decoder's table without its characters.
  std::vector<uint16_t> length(MaxCodes, 1);
  int32_t next = 0, limit = 0, old = -1;
  const auto reset = [&] {
    codes.CodeSize = m + 1;
    limit = clear << 1;
    next = clear + 2;
    old = -1;
  };
  reset();
  int64_t pixels = 0;
  while (pixels < Enough) {
    const int32_t code = codes.Get();
    if (code < 0 || code == end) break;
    if (code == clear) {
      reset();
      continue;
    }
    // Codes the decoder refuses end the count where they end its output.
    if (old < 0 ? code >= clear : code > next) break;
    if (old < 0) {
      ++pixels;
      old = code;
      continue;
    }
    pixels += code == next ? length[size_t(old)] + 1 : length[size_t(code)];
    if (next < MaxCodes) {
      length[size_t(next)] = uint16_t(length[size_t(old)] + 1);
      if (++next >= limit && limit < MaxCodes) {
        limit <<= 1;
        ++codes.CodeSize;
      }
    }
    old = code;
  }
  return pixels;
}

void GIFEncodeLZWRows(TGIFByteWriter& Out, int32_t Width, int32_t Height, bool Interlaced, int32_t Bits,
                      const std::function<const uint8_t*(int32_t Row)>& RowAt) {
  const bool any = Width > 0 && Height > 0;
  uint8_t highest = 0;
  if (any)
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t* row = RowAt(y);
      highest = std::max(highest, *std::max_element(row, row + Width));
    }
  int32_t b = std::max(std::clamp(Bits, 1, 8), BitsFor(highest));
  uint8_t minCodeSize = uint8_t(b <= 1 ? 2 : b);
  Out.Write(&minCodeSize, 1);
  auto encoder = std::make_unique<TEncoder>(Out, minCodeSize + 1);
  encoder->Start();
  if (any)
    for (int32_t y : GIFRowOrder(Height, Interlaced)) encoder->Row(RowAt(y), Width);
  encoder->Finish();
}

void GIFEncodeLZW(TGIFByteWriter& Out, const uint8_t* Pixels, int32_t Width, int32_t Height,
                  bool Interlaced, int32_t Bits) {
  const size_t w = size_t(std::max(Width, 0));
  GIFEncodeLZWRows(Out, Width, Height, Interlaced, Bits, [&](int32_t Row) { return Pixels + size_t(Row) * w; });
}
