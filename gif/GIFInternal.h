// Helpers shared by the sources of the GIF unit (not part of its interface).
#pragma once
#include <cstdint>
#include <string>

#include "gif/GIFImage.h"

namespace gifdetail {

// Exactly Count bytes or GIFException "Premature end of data".
void ReadExact(TStream* Stream, void* Buffer, int32_t Count);
// One byte; false at the end of the stream.
bool ReadByte(TStream* Stream, uint8_t& Value);
void WriteByte(TStream* Stream, uint8_t Value);
uint16_t GetWord(const uint8_t* P);
void PutWord(uint8_t* P, uint16_t Value);
// Steps back over the byte just read.
void StepBack(TStream* Stream);
// Percent of Part in Whole, 0..100, in 64 bits.
uint8_t Percent(int64_t Part, int64_t Whole);

// What a record of Bytes costs on the heap, its block's own overhead included.
constexpr int64_t RecordCost(int64_t Bytes) { return Bytes + 32; }

// Frees a GDI object handle and clears it.
template <class H>
void DeleteObjectSafe(H& Handle) {
  if (Handle) DeleteObject(Handle);
  Handle = nullptr;
}

// Frees the registries of extension classes (unit end).
void GIFFreeExtensionRegistries();

// Entry I of the 216-entry 6x6x6 colour cube used for dithering.
inline PALETTEENTRY CubeEntry(int I) { return PALETTEENTRY{BYTE(I / 36 * 51), BYTE(I / 6 % 6 * 51), BYTE(I % 6 * 51), 0}; }

// The cube as a palette; the caller owns it.
HPALETTE CreateCubePalette();

}  // namespace gifdetail
