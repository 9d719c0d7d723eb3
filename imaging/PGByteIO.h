// Buffered stream access for the hand-written codecs (PBM/PGM/PPM, TGA, TIFF).
// TPGByteInput: bounded reading. Every request is measured against the bytes the stream still
// holds, and running out calls the decoder's handler, which raises the format's own exception.
// Seeking keeps the block when the target lies inside it.
// TPGByteOutput: buffered writing that knows its position, so writers can note offsets and patch
// them later.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "framework/Classes.h"

class TPGByteInput {
public:
  using TEndHandler = void (*)();  // raises; never returns

  TPGByteInput(TStream* Stream, TEndHandler OnEnd, int32_t BlockSize = 65536)
      : FStream(Stream), FOnEnd(OnEnd), FBlock(new uint8_t[size_t(BlockSize)]), FCapacity(BlockSize) {
    FBlockPos = FStreamPos = Stream->GetPosition();
    FSize = Stream->GetSize();
  }
  TPGByteInput(const TPGByteInput&) = delete;
  TPGByteInput& operator=(const TPGByteInput&) = delete;

  int64_t GetPosition() const { return FBlockPos + FPos; }
  int64_t GetSize() const { return FSize; }
  int64_t Left() const { return std::max<int64_t>(FSize - GetPosition(), 0); }

  uint8_t Byte() {
    if (FPos == FEnd) Refill();
    return FBlock[FPos++];
  }
  // Buffered bytes for hot loops: use Current()[0 .. Available()), then Take what was used.
  int32_t Available() const { return FEnd - FPos; }
  const uint8_t* Current() const { return FBlock.get() + FPos; }
  void Take(int32_t Count) { FPos += Count; }

  // Reads the next block; at least one byte arrives, else the end handler raises.
  void Refill() {
    FBlockPos += FPos;
    FPos = FEnd = 0;
    int64_t want = std::min<int64_t>(FCapacity, FSize - FBlockPos);
    if (want <= 0) End();
    MoveStreamTo(FBlockPos);
    int32_t got = FStream->Read(FBlock.get(), int32_t(want));
    if (got <= 0) End();
    FStreamPos += got;
    FEnd = got;
  }

  void Read(void* Dest, int64_t Count) {
    if (Count > Left()) End();
    auto* out = static_cast<uint8_t*>(Dest);
    while (Count > 0) {
      if (Available() == 0) {
        if (Count >= FCapacity) {
          ReadDirect(out, Count);
          return;
        }
        Refill();
      }
      int32_t n = int32_t(std::min<int64_t>(Count, Available()));
      std::memcpy(out, Current(), size_t(n));
      Take(n);
      out += n;
      Count -= n;
    }
  }

  void SeekTo(int64_t Position) {
    if (Position >= FBlockPos && Position <= FBlockPos + FEnd) {
      FPos = int32_t(Position - FBlockPos);
      return;
    }
    FBlockPos = Position;
    FPos = FEnd = 0;
  }
  void Skip(int64_t Count) { SeekTo(GetPosition() + Count); }

private:
  [[noreturn]] void End() {
    FOnEnd();
    throw EReadError("Unexpected end of file");  // only if a handler forgot to raise
  }
  void MoveStreamTo(int64_t Position) {
    if (FStreamPos != Position) {
      FStream->Seek(Position, soBeginning);
      FStreamPos = Position;
    }
  }
  // Large requests go straight to the stream, past the block.
  void ReadDirect(uint8_t* Out, int64_t Count) {
    int64_t pos = FBlockPos + FPos;
    MoveStreamTo(pos);
    while (Count > 0) {
      int32_t chunk = int32_t(std::min<int64_t>(Count, 1 << 30));
      int32_t got = FStream->Read(Out, chunk);
      if (got <= 0) End();
      FStreamPos += got;
      Out += got;
      Count -= got;
    }
    FBlockPos = FStreamPos;
    FPos = FEnd = 0;
  }

  TStream* FStream;
  TEndHandler FOnEnd;
  std::unique_ptr<uint8_t[]> FBlock;
  int32_t FCapacity;
  int32_t FPos = 0;
  int32_t FEnd = 0;
  int64_t FBlockPos = 0;   // stream position of FBlock[0]
  int64_t FStreamPos = 0;  // where the stream really is
  int64_t FSize = 0;
};

class TPGByteOutput {
public:
  explicit TPGByteOutput(TStream* Stream, int32_t BlockSize = 65536)
      : FStream(Stream), FBlock(new uint8_t[size_t(BlockSize)]), FCapacity(BlockSize) {
    FBlockPos = Stream->GetPosition();
  }
  TPGByteOutput(const TPGByteOutput&) = delete;
  TPGByteOutput& operator=(const TPGByteOutput&) = delete;

  int64_t GetPosition() const { return FBlockPos + FUsed; }

  // Tells a memory stream how much is coming, so a large image grows it once instead of through
  // a chain of reallocations that copy everything written so far. Only a hint: the stream's size
  // and contents stay as they are, and a block that cannot be had is simply not reserved.
  void Reserve(int64_t Bytes) {
    auto* memory = dynamic_cast<TMemoryStream*>(FStream);
    if (!memory || Bytes <= 0) return;
    const int64_t want = GetPosition() + Bytes;
    if (want <= memory->GetCapacity()) return;
    try {
      memory->SetCapacity(want);
    } catch (const EOutOfMemory&) {
    }
  }

  void Byte(uint8_t Value) {
    if (FUsed == FCapacity) Flush();
    FBlock[FUsed++] = Value;
  }
  void Write(const void* Data, size_t Count) {
    auto* in = static_cast<const uint8_t*>(Data);
    if (Count >= size_t(FCapacity) / 4) {  // large rows go straight to the stream
      Flush();
      WriteDirect(in, Count);
      FBlockPos += int64_t(Count);
      return;
    }
    while (Count > 0) {
      if (FUsed == FCapacity) Flush();
      size_t n = std::min(Count, size_t(FCapacity - FUsed));
      std::memcpy(FBlock.get() + FUsed, in, n);
      FUsed += int32_t(n);
      in += n;
      Count -= n;
    }
  }
  // Raises EWriteError when the stream takes less.
  void Flush() {
    if (FUsed > 0) FStream->WriteBuffer(FBlock.get(), FUsed);
    FBlockPos += FUsed;
    FUsed = 0;
  }
  // Overwrites bytes written earlier, then carries on at the end.
  void Patch(int64_t Position, const void* Data, size_t Count) {
    Flush();
    FStream->Seek(Position, soBeginning);
    WriteDirect(static_cast<const uint8_t*>(Data), Count);
    FStream->Seek(FBlockPos, soBeginning);
  }

private:
  void WriteDirect(const uint8_t* In, size_t Count) {
    while (Count > 0) {
      int32_t chunk = int32_t(std::min<size_t>(Count, size_t(1) << 30));
      FStream->WriteBuffer(In, chunk);
      In += chunk;
      Count -= size_t(chunk);
    }
  }

  TStream* FStream;
  std::unique_ptr<uint8_t[]> FBlock;
  int32_t FCapacity;
  int32_t FUsed = 0;
  int64_t FBlockPos;  // stream position of FBlock[0]
};
