// LZW coding of GIF image data (private to the GIF unit). Works on plain byte sources and sinks so
// that the coder itself needs nothing of the framework; GIFImage adapts its streams to these.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Raises GIFException with Message; defined by the image unit.
[[noreturn]] void GIFError(const char* Message);

// Where the decoder takes the data sub-blocks from.
class TGIFByteReader {
public:
  virtual ~TGIFByteReader() = default;
  // Bytes actually read; fewer than Count at the end of the data.
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  // Moves past Count bytes without reading them.
  virtual void Skip(int32_t Count) = 0;
  // A problem that does not stop decoding.
  virtual void Warning(const char* Message) = 0;
};

// Where the encoder puts its bytes.
class TGIFByteWriter {
public:
  virtual ~TGIFByteWriter() = default;
  virtual void Write(const void* Buffer, int32_t Count) = 0;
};

// The encoder's string table: 8009 slots of (key shl 12 or code), probed by halving distances.
class THashTable {
public:
  static constexpr int32_t Size = 8009;
  THashTable() { Clear(); }
  void Clear();
  // False when no slot is free along the probe path (the caller then starts a new table).
  bool Insert(uint32_t Key, int32_t Code);
  // The code stored for Key, or -1.
  int32_t Lookup(uint32_t Key) const;

private:
  static constexpr uint32_t Empty = 0xFFFFF000u;
  static int32_t Hash(uint32_t Key) { return int32_t((Key ^ (Key >> 4)) % uint32_t(Size)); }
  static int32_t NextProbe(int32_t I) {
    int32_t n = (I == 0) ? -1 : I - (Size - I);
    return n < 0 ? n + Size : n;
  }
  uint32_t Slots[Size];
};

// Rows of a frame in the order they stand in the data: plain top to bottom, or the four passes
// of an interlaced frame (rows 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...).
std::vector<int32_t> GIFRowOrder(int32_t Height, bool Interlaced);

// What a decode gave: pixels written into the frame and rows handed out for them.
struct TGIFDecoded {
  int64_t Pixels = 0;
  int32_t Rows = 0;
};

// Decodes the image data of one frame (minimum code size byte, sub-blocks, terminator) into
// Pixels, Width x Height bytes, top row first. Pixels the data does not reach are 0. Leaves the
// source behind the terminator whenever the data has one. A code the table cannot hold raises
// GIFException "Circular decoder table entry"; a short or unterminated stream only warns.
TGIFDecoded GIFDecodeLZW(TGIFByteReader& In, uint8_t* Pixels, int32_t Width, int32_t Height, bool Interlaced);
// The same into rows of Width bytes wherever they stand: RowAt(y) answers row y counted from the
// top, and is asked once for each row the data reaches, in the order the data holds them; the
// rest of the last such row is set to 0, rows past it are never asked for.
TGIFDecoded GIFDecodeLZWRows(TGIFByteReader& In, int32_t Width, int32_t Height, bool Interlaced,
                             const std::function<uint8_t*(int32_t Row)>& RowAt);
// Pixels the image data ahead decodes to up to its end code, counted without building strings
// and without warnings, up to Enough at most; 0 for data that cannot start.
int64_t GIFCountLZWPixels(TGIFByteReader& In, int64_t Enough);

// Encodes Width x Height pixels as GIF image data with the minimum code size for Bits bits per
// pixel, raised where a pixel value needs more so that no pixel is written as a control code.
void GIFEncodeLZW(TGIFByteWriter& Out, const uint8_t* Pixels, int32_t Width, int32_t Height,
                  bool Interlaced, int32_t Bits);
// The same from rows of Width bytes wherever they stand: RowAt(y) answers row y counted from the
// top, asked for every row top to bottom first, then in the order the data holds them.
void GIFEncodeLZWRows(TGIFByteWriter& Out, int32_t Width, int32_t Height, bool Interlaced, int32_t Bits,
                      const std::function<const uint8_t*(int32_t Row)>& RowAt);
