// Stateless helpers of the component library: rectangle arithmetic, array minima and maxima,
// string joining, blank and backslash handling, the prefix directories, and the LZRW-type block
// coder that packs component data in form resources.
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/SysUtils.h"

// Where a file name without a folder of its own is looked for.
enum TPLCPathPrefix { ppWindows, ppSystem, ppProgram, ppFixed };

// ---- block coder ----

constexpr uint8_t PLCBlockCoded = 64;
constexpr uint8_t PLCBlockStored = 128;
constexpr uint32_t PLCMaxBlockInput = 65535;
// Room the coder may touch in its destination beyond the input length (a control word and a run
// item written when the output has just reached the input length).
constexpr uint32_t PLCCompressSlack = 6;

// Codes n input bytes (n <= 65535) into dest, which must hold n + PLCCompressSlack bytes.
// Answers the block length, at most n + 1 (the stored form when coding does not shorten).
uint32_t PLCCompress(const uint8_t* source, uint8_t* dest, uint32_t n);
// Decodes one block into dest of destCapacity bytes and answers the output length. A block
// that is malformed (unknown header, item past the block end, copy before the output start,
// output beyond destCapacity) raises EReadError; nothing outside either buffer is touched.
uint32_t PLCDecompress(const uint8_t* source, uint32_t blockLength, uint8_t* dest,
                       uint32_t destCapacity);

// ---- rectangles ----

void PLCAdjustRect(RECT& rect, int dLeft, int dTop, int dRight, int dBottom);
// Source's proportions scaled to fit dest, at dest's top-left. An empty source gives an empty
// rectangle there.
RECT PLCFitRect(const RECT& source, const RECT& dest);
// Bounds of the rectangle rotated by angle degrees about its centre, moved to (0, 0).
void PLCRotateRect(RECT& rect, int angle);
SIZE PLCRectSize(const RECT& rect);

int PLCMaxInt(std::span<const int> values);   // 0 for an empty array
int PLCMinInt(std::span<const int> values);
double PLCMinReal(std::span<const double> values);

// ---- strings ----

std::string PLCJoinStrings(const std::vector<std::string>& strings, char separator);
std::string PLCJoinInts(std::span<const int> values, char separator);
bool PLCIsBlank(const std::string& text);
std::string PLCTrim(const std::string& text);
std::string PLCAddBackslash(const std::string& text);
std::string PLCRemoveBackslash(const std::string& text);
std::string PLCCopyString(const std::string& text);
// The directory of a prefix kind, with or without the trailing "\"; ppFixed gives "".
std::string PLCPathPrefixDir(TPLCPathPrefix prefix, bool withBackslash);
// Name put below the prefix directory (its file-name part), or kept as it is with ppFixed.
std::string PLCPrefixedPath(TPLCPathPrefix prefix, const std::string& name);
