// TPixelGraphic's palette: the fixed palettes, their classification, the palette handle and the
// nearest-index look-up with its memo and colour cache.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/PGraphic.h"

namespace {

std::vector<TRGB> GSpecial252;  // built at library start

// For one fixed palette: a grid of colour boxes, each with the entries that can be nearest to
// some colour in the box (every entry whose least distance to the box does not exceed the
// smallest greatest distance of any entry).
struct TCandidateGrid {
  int Cells = 0;                  // per axis
  std::vector<int> Low, High;     // channel range of each cell
  std::vector<int> First;         // Cells^3 + 1 offsets into Candidates
  std::vector<uint8_t> Candidates;
};

TCandidateGrid GSys16Grid, GSpecial252Grid;
uint8_t GGray236[766];  // gray value 0..765 -> nearest of the 236 levels

// Squared and unweighted; at most 3 * 255 * 255 = 195075, which fits an int. Leaving out the root
// does not change which entry is nearest.
int Dist2(TRGB A, TRGB B) {
  int dr = PGRed(A) - PGRed(B), dg = PGGreen(A) - PGGreen(B), db = PGBlue(A) - PGBlue(B);
  return dr * dr + dg * dg + db * db;
}

// Squared distance on one channel from V to the nearest or, with Far, the farthest value in
// Lo..Hi. For V = 100 and 64..127 the near distance is 0 and the far one 36 * 36 = 1296.
int AxisDist(int V, int Lo, int Hi, bool Far) {
  int d = Far ? std::max(V - Lo, Hi - V) : (V < Lo ? Lo - V : V > Hi ? V - Hi : 0);
  return d * d;
}

// Low, High and Cells must be set before the call, and Pal must not be empty nor exceed 256
// entries, since candidates are stored as bytes.
void BuildGrid(TCandidateGrid& G, const std::vector<TRGB>& Pal) {
  int n = G.Cells;
  G.First.assign(size_t(n * n * n + 1), 0);
  G.Candidates.clear();
  std::vector<int> nearD(Pal.size()), farD(Pal.size());
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b) {
        int best = INT32_MAX;
        for (size_t i = 0; i < Pal.size(); ++i) {
          TRGB c = Pal[i];
          nearD[i] = AxisDist(PGRed(c), G.Low[r], G.High[r], false) +
                     AxisDist(PGGreen(c), G.Low[g], G.High[g], false) +
                     AxisDist(PGBlue(c), G.Low[b], G.High[b], false);
          farD[i] = AxisDist(PGRed(c), G.Low[r], G.High[r], true) +
                    AxisDist(PGGreen(c), G.Low[g], G.High[g], true) +
                    AxisDist(PGBlue(c), G.Low[b], G.High[b], true);
          // Some entry lies within this distance of every colour in the box, so an entry whose
          // least distance is greater can never be the nearest.
          best = std::min(best, farD[i]);
        }
        // The entry that set best passes its own test, so no cell ends up without candidates, and
        // GridLookup relies on that. Equal distances are kept too, so ties come out as in a search
        // of the whole palette.
        for (size_t i = 0; i < Pal.size(); ++i)
          if (nearD[i] <= best) G.Candidates.push_back(uint8_t(i));
        // The end of this cell is the start of the next one; First[0] stays 0 from the assign
        // above.
        G.First[size_t((r * n + g) * n + b + 1)] = int(G.Candidates.size());
      }
}

// Pal must hold the same colours in the same order as the palette the grid was built from.
// Candidates are in palette order and the test below is strict, so the lowest index wins a tie.
uint32_t GridLookup(const TCandidateGrid& G, const TRGB* Pal, int Cell, TRGB Color) {
  int from = G.First[size_t(Cell)], to = G.First[size_t(Cell + 1)];
  uint32_t best = G.Candidates[size_t(from)];
  int bestD = Dist2(Color, Pal[best]);
  for (int k = from + 1; k < to; ++k) {
    int d = Dist2(Color, Pal[G.Candidates[size_t(k)]]);
    if (d < bestD) {
      bestD = d;
      best = G.Candidates[size_t(k)];
    }
  }
  return best;
}

// Entries 16..251 of pSpecial252: first the 0/64/128/192/255 cube without the system colours,
// then the colours of the 32-step grid farthest from everything chosen so far, ending with
// (224, 96, 192).
void BuildSpecial252() {
  static const int kEven[] = {0, 64, 128, 192, 255};
  static const int kLevels[] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
  const TRGB last = PGRGB(224, 96, 192);
  std::vector<TRGB>& pal = GSpecial252;
  // All 16 system colours lie in the 125-colour cube, so the loop below adds 109 more and the
  // palette then holds 125 entries. The farthest-colour loop adds 126 and the fixed last colour
  // makes 252.
  pal.assign(PGSys16Colors, PGSys16Colors + 16);
  auto has = [&](TRGB c) { return std::find(pal.begin(), pal.end(), c) != pal.end(); };
  for (int r : kEven)
    for (int g : kEven)
      for (int b : kEven)
        if (!has(PGRGB(r, g, b))) pal.push_back(PGRGB(r, g, b));
  std::vector<TRGB> grid;
  for (int r : kLevels)
    for (int g : kLevels)
      for (int b : kLevels)
        if (!has(PGRGB(r, g, b)) && PGRGB(r, g, b) != last) grid.push_back(PGRGB(r, g, b));
  // Holds for each grid colour the squared distance to the closest colour chosen so far. It is
  // updated after each pick instead of being computed again from the whole palette.
  std::vector<int> nearest(grid.size(), INT32_MAX);
  for (size_t i = 0; i < grid.size(); ++i)
    for (TRGB c : pal) nearest[i] = std::min(nearest[i], Dist2(grid[i], c));
  while (pal.size() < 251) {
    // max_element returns the first of equal maxima, so the grid order settles ties and the
    // palette comes out the same on every run.
    size_t pick = size_t(std::max_element(nearest.begin(), nearest.end()) - nearest.begin());
    TRGB c = grid[pick];
    pal.push_back(c);
    for (size_t i = 0; i < grid.size(); ++i) nearest[i] = std::min(nearest[i], Dist2(grid[i], c));
    // Below each real distance, and the minimum above keeps it there, so a colour is not picked
    // twice.
    nearest[pick] = -1;
  }
  pal.push_back(last);
}

// An ident without a fixed palette leaves Out empty. The pSpecial252 case copies a table that
// BuildSpecial252 must have filled first.
void FixedPalette(TPaletteIdent Ident, std::vector<TRGB>& Out) {
  Out.clear();
  auto gray = [&](int n, auto level) {
    for (int i = 0; i < n; ++i) Out.push_back(PGRGB(level(i), level(i), level(i)));
  };
  switch (Ident) {
    case pBlackWhite: Out = {PGRGB(0, 0, 0), PGRGB(255, 255, 255)}; break;
    case pSysGray4:
      Out = {PGRGB(0, 0, 0), PGRGB(128, 128, 128), PGRGB(192, 192, 192), PGRGB(255, 255, 255)};
      break;
    case pSys16: Out.assign(PGSys16Colors, PGSys16Colors + 16); break;
    case pGray4: gray(4, [](int i) { return i * 255 / 3; }); break;
    case pGray16: gray(16, [](int i) { return i * 255 / 15; }); break;
    // Rounds i * 255 / 235 to the nearest integer: entry 100 is (51000 + 235) / 470 = 109.
    case pGray236: gray(236, [](int i) { return (i * 255 * 2 + 235) / 470; }); break;
    case pGray256: gray(256, [](int i) { return i; }); break;
    // Red varies slowest and blue fastest here and in pSpecial216. NearestByIdent computes its
    // indexes from that order, so the loops and the formulas must change together. The levels are
    // 0, 64, 128, 192 and 255.
    case pSpecial125:
      for (int r = 0; r < 5; ++r)
        for (int g = 0; g < 5; ++g)
          for (int b = 0; b < 5; ++b)
            Out.push_back(PGRGB((r * 255 + 3) / 4, (g * 255 + 3) / 4, (b * 255 + 3) / 4));
      break;
    case pSpecial216:
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b)
            Out.push_back(PGRGB((r * 255 + 4) / 5, (g * 255 + 4) / 5, (b * 255 + 4) / 5));
      break;
    case pSpecial252: Out = GSpecial252; break;
    default: break;
  }
}

// Relies on the fixed palettes standing together in the enumeration, from pBlackWhite to
// pSpecial252.
bool IsFixedIdent(TPaletteIdent Ident) { return Ident >= pBlackWhite && Ident <= pSpecial252; }

}  // namespace

void PGBuildPaletteTables() {
  // Must come first, as the second grid is built from this palette.
  BuildSpecial252();
  GSys16Grid.Cells = 4;
  // Boxes 64 wide, so a channel's cell is its value shifted right by 6, as NearestByIdent computes
  // it.
  GSys16Grid.Low = {0, 64, 128, 192};
  GSys16Grid.High = {63, 127, 191, 255};
  BuildGrid(GSys16Grid, std::vector<TRGB>(PGSys16Colors, PGSys16Colors + 16));
  GSpecial252Grid.Cells = 9;
  GSpecial252Grid.Low.clear();
  GSpecial252Grid.High.clear();
  // Cell c covers c * 32 - 16 to c * 32 + 15, cut to 0..255, which matches (value + 16) >> 5 in
  // the look-up. Cell 0 is 0..15 and cell 8 is 240..255.
  for (int c = 0; c < 9; ++c) {
    GSpecial252Grid.Low.push_back(std::max(c * 32 - 16, 0));
    GSpecial252Grid.High.push_back(std::min(c * 32 + 15, 255));
  }
  BuildGrid(GSpecial252Grid, GSpecial252);
  std::vector<TRGB> levels;
  FixedPalette(pGray236, levels);
  // The levels rise, so i never has to go back. Gray values are three times a level, hence the
  // factor 3. On a tie the lower entry stays: gray 18 lies between entry 5 at 15 and entry 6 at 21
  // and gets 5.
  for (int g = 0, i = 0; g <= 765; ++g) {
    while (i < 235 && std::abs(3 * PGRed(levels[size_t(i + 1)]) - g) < std::abs(3 * PGRed(levels[size_t(i)]) - g)) ++i;
    GGray236[g] = uint8_t(i);
  }
}

// ---- palette state ----

void TPixelGraphic::ClearColorCache() {
  FColorCacheStale = true;
  FColorCache.reset();
  FCacheFillMap.reset();
}

void TPixelGraphic::SetUseColorCache(bool Value) {
  if (Value == FUseColorCache) return;
  FUseColorCache = Value;
  // The cache answers per cell and the linear search per colour, so the remembered index may
  // differ under the new setting.
  FLastStale = true;
  Changed(this);
}

void TPixelGraphic::SetRGBWeighting(bool Value) {
  if (Value == FRGBWeighting) return;
  FRGBWeighting = Value;
  // Weighting enters only through GrayValue, which the gray palettes use. The colour cache works
  // from distances and stays valid.
  FLastStale = true;
}

void TPixelGraphic::SetPaletteCount(int Count) {
  // Palette images hold at most their colour slots; 24-bit images may carry up to 256 entries.
  int limit = FBitCountNum == bc24Bit ? 256 : GetMaxPaletteCount();
  Count = std::clamp(Count, 0, limit);
  if (Count != GetPaletteCount()) {
    // Pending drawing is finished and the canvas handle given up before the entries and the colour
    // table change under them.
    FlushGdi();
    ReleaseCanvasHandle();
    // Kept entries retain their colours and new ones start black.
    FPaletteEntries.resize(size_t(Count), 0);
    SetPaletteKind(Count == 0 ? pNone : pUnknown);
    FLastStale = true;
    if (!FBitmapInfo.empty() && FBitCountNum != bc24Bit) {
      auto* info = reinterpret_cast<BITMAPINFO*>(FBitmapInfo.data());
      // The header and each colour slot of the bitmap must follow the new count, including slots
      // that no longer have an entry.
      info->bmiHeader.biClrUsed = DWORD(Count);
      for (int i = 0; i < GetMaxPaletteCount(); ++i) FillColorTableSlot(i);
    }
  }
  FPaletteHandleStale = true;
  ClearColorCache();
}

TRGB TPixelGraphic::GetPaletteEntry(int Index) const {
  // In a true-colour image the pixel value is the colour itself, so there is nothing to look up
  // and no range to check.
  if (FPaletteIdent == pTrueColor) return TRGB(Index);
  if (Index < 0 || Index >= GetPaletteCount())
    throw EPGInvalidPaletteIndex(GetPGMessage(pgmInvalidPaletteIndex));
  return FPaletteEntries[size_t(Index)];
}

// Changes one entry and drops the palette to pUnknown, even if the colour is the same. A caller
// that writes a whole palette must set the kind afterwards or call ClassifyPalette, as
// ConvertToPalette and AssignPalette do.
void TPixelGraphic::SetPaletteEntry(int Index, TRGB Color) {
  if (FPaletteIdent == pNone || FPaletteIdent == pTrueColor) throw EPGNoPalette(GetPGMessage(pgmNoPalette));
  if (Index < 0 || Index >= GetPaletteCount())
    throw EPGInvalidPaletteIndex(GetPGMessage(pgmInvalidPaletteIndex));
  ReleaseCanvasHandle();
  // The high byte is cut off so that ClassifyPalette can compare entries with the fixed palettes
  // by plain equality.
  FPaletteEntries[size_t(Index)] = Color & 0xFFFFFF;
  FillColorTableSlot(Index);  // stays inside the colour slots of the bit count
  SetPaletteKind(pUnknown);
  FLastStale = true;
  FPaletteHandleStale = true;
  ClearColorCache();
}

void TPixelGraphic::ConvertToPalette(TPaletteIdent Ident) {
  if (Ident == FPaletteIdent) return;
  if (Ident == pNone || Ident == pTrueColor) {
    SetPaletteCount(0);
    SetPaletteKind(Ident);
  } else if (IsFixedIdent(Ident)) {
    std::vector<TRGB> pal;
    FixedPalette(Ident, pal);
    SetPaletteCount(int(pal.size()));
    // An image whose bit count holds fewer slots keeps the first entries only.
    int n = GetPaletteCount();
    // SetPaletteCount changes the kind only when the count changes, and SetPaletteEntry throws for
    // these two kinds, so the kind is opened here before the entries are written.
    if (FPaletteIdent == pNone || FPaletteIdent == pTrueColor) SetPaletteKind(pUnknown);
    for (int i = 0; i < n; ++i) SetPaletteEntry(i, pal[size_t(i)]);
    // Must follow the loop, since each SetPaletteEntry resets the kind. A shortened palette stays
    // pUnknown because the formulas in NearestByIdent assume the full one: pGray256 would return
    // index 255 for white even if just 16 entries were kept.
    SetPaletteKind(n == int(pal.size()) ? Ident : pUnknown);
  } else {
    SetPaletteKind(Ident);
  }
  FLastStale = true;
  FPaletteHandleStale = true;
  ClearColorCache();
}

void TPixelGraphic::AssignPalette(TPixelGraphic* Source) {
  if (!Source || Source == this) return;
  // The count may be cut to what this image can hold; the loop then copies the first entries only.
  SetPaletteCount(Source->GetPaletteCount());
  if (FPaletteIdent == pNone || FPaletteIdent == pTrueColor) SetPaletteKind(pUnknown);
  for (int i = 0; i < GetPaletteCount(); ++i) SetPaletteEntry(i, Source->FPaletteEntries[size_t(i)]);
  ClassifyPalette();
}

void TPixelGraphic::ClassifyPalette() {
  // An image of 8 bits or less with no entries also counts as gray, because all_of is true for an
  // empty range.
  FIsGray = FBitCountNum != bc24Bit &&
            std::all_of(FPaletteEntries.begin(), FPaletteEntries.end(), [](TRGB c) {
              return PGRed(c) == PGGreen(c) && PGGreen(c) == PGBlue(c);
            });
  static const TPaletteIdent kOrder[] = {pBlackWhite, pGray4,   pSysGray4,   pGray16,     pGray236,
                                         pGray256,    pSys16,   pSpecial216, pSpecial125, pSpecial252};
  // With no match the palette stays pUnknown and look-ups compare distances. A recognised one gets
  // the direct formula or the candidate grid instead.
  TPaletteIdent ident = FPaletteEntries.empty() ? (FBitCountNum == bc24Bit ? pTrueColor : pNone) : pUnknown;
  std::vector<TRGB> pal;
  for (TPaletteIdent k : kOrder) {
    FixedPalette(k, pal);
    if (pal == FPaletteEntries) {
      ident = k;
      break;
    }
  }
  SetPaletteKind(ident);
}

// Every change of kind changes what a colour maps to: the memo, the cache and the handle go stale.
void TPixelGraphic::SetPaletteKind(TPaletteIdent Ident) {
  if (Ident == FPaletteIdent) return;
  FPaletteIdent = Ident;
  FLastStale = true;
  FPaletteHandleStale = true;
  ClearColorCache();
}

// Builds the handle on demand. The image owns it and deletes it on the first call after a palette
// change, so callers must neither delete it nor hold on to it. The result is null for true colour
// or an empty palette.
HPALETTE TPixelGraphic::GetPalette() {
  if (FPaletteHandleStale || (!FPaletteHandle && !FPaletteEntries.empty())) {
    if (FPaletteHandle) DeleteObject(FPaletteHandle);
    FPaletteHandle = nullptr;
    FPaletteHandleStale = false;
    if (FPaletteIdent != pTrueColor && !FPaletteEntries.empty()) {
      std::vector<uint8_t> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * FPaletteEntries.size());
      auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
      lp->palVersion = 0x300;
      lp->palNumEntries = WORD(FPaletteEntries.size());
      for (size_t i = 0; i < FPaletteEntries.size(); ++i) {
        TRGB c = FPaletteEntries[i];
        lp->palPalEntry[i] = PALETTEENTRY{BYTE(PGRed(c)), BYTE(PGGreen(c)), BYTE(PGBlue(c)), 0};
      }
      FPaletteHandle = CreatePalette(lp);
    }
  }
  return FPaletteHandle;
}

int TPixelGraphic::GetDIBColorTableCount() const {
  if (FBitCountNum == bc24Bit) return GetPaletteCount();
  // A palette image without entries still counts its full set of colour slots.
  return FPaletteEntries.empty() ? GetMaxPaletteCount() : std::min(GetPaletteCount(), GetMaxPaletteCount());
}

int64_t TPixelGraphic::DIBStreamSize() const {
  // Without image data just the real entries count. With 256 colours and 10000 bytes of pixels the
  // result is 58 + 1024 + 10000 = 11082; the sum is 64-bit so that a large image cannot overflow
  // it.
  int table = FImageSize == 0 ? GetPaletteCount() : GetDIBColorTableCount();
  return 58 + 4 * int64_t(table) + FImageSize;
}

// ---- nearest palette index ----

uint32_t TPixelGraphic::NearestPaletteIndex(TRGB Color) { return NearestIndexOf(Color); }

uint32_t TPixelGraphic::NearestIndexOf(TRGB Color) {
  // Neighbouring pixels often repeat a colour, so the last answer is kept. Whatever changes the
  // mapping must set FLastStale, or this line returns an index of the old palette.
  if (!FLastStale && Color == FLastColor) return FLastIndex;
  uint32_t index = NearestByIdent(Color);
  FLastColor = Color;
  FLastIndex = index;
  FLastStale = false;
  return index;
}

uint32_t TPixelGraphic::NearestByIdent(TRGB Color) {
  int r = PGRed(Color), g = PGGreen(Color), b = PGBlue(Color);
  auto gray = [&] { return GrayValue(Color, FRGBWeighting); };
  switch (FPaletteIdent) {
    case pNone: throw EPGNoPalette(GetPGMessage(pgmNoPalette));
    case pTrueColor: return Color;
    // Splits 0..765 in the middle: 382 gives 0 and 383 gives 1.
    case pBlackWhite: return uint32_t((gray() + 1) / 384);
    case pSysGray4: {
      int v = gray();
      // Three times the levels is 0, 384, 576 and 765; the limits are the midpoints between them,
      // and a value on a midpoint goes to the darker entry.
      return v <= 192 ? 0 : v <= 480 ? 1 : v <= 670 ? 2 : 3;
    }
    case pGray4: return uint32_t((gray() + 127) / 255);
    // Levels lie 51 apart on the gray scale, so 25 still gives 0 and 26 gives 1.
    case pGray16: return uint32_t((gray() + 25) / 51);
    case pGray256: return uint32_t((gray() + 1) / 3);
    case pGray236: return GGray236[gray()];
    case pSys16:
      return GridLookup(GSys16Grid, FPaletteEntries.data(), (r >> 6) * 16 + (g >> 6) * 4 + (b >> 6), Color);
    case pSpecial125: {
      // The last step, 192 to 255, is one shorter than the others. 224 is nearer to 255, but (224
      // + 31) / 64 is 3, so it is raised to 225, which gives 4.
      auto level = [](int c) { return ((c == 224 ? 225 : c) + 31) / 64; };
      return uint32_t(level(r) * 25 + level(g) * 5 + level(b));
    }
    case pSpecial216: return uint32_t(((r + 24) / 51) * 36 + ((g + 24) / 51) * 6 + (b + 24) / 51);
    case pSpecial252: {
      int cell = (((r + 16) >> 5) * 9 + ((g + 16) >> 5)) * 9 + ((b + 16) >> 5);
      return GridLookup(GSpecial252Grid, FPaletteEntries.data(), cell, Color);
    }
    case pUnknown: return FUseColorCache ? NearestCached(Color) : NearestLinear(Color);
    default: return 0;
  }
}

// Compares every entry; the first of equally near ones wins, and an empty palette gives 0.
uint32_t TPixelGraphic::NearestLinear(TRGB Color) const {
  uint32_t best = 0;
  int bestD = INT32_MAX;
  for (size_t i = 0; i < FPaletteEntries.size(); ++i) {
    int d = Dist2(Color, FPaletteEntries[i]);
    if (d < bestD) {
      bestD = d;
      best = uint32_t(i);
    }
  }
  return best;
}

namespace {
// Packs 5 bits of red, 6 of green and 5 of blue into 0..65535.
inline int CacheCell(int R5, int G6, int B5) { return R5 * 2048 + G6 * 32 + B5; }
}  // namespace

// Seeds the cache: for radius 0 to 4, every entry in order claims the still empty cells on the
// surface of the cube of that radius around its own cell.
void TPixelGraphic::SeedColorCache() {
  FColorCache.reset(new uint8_t[65536]());
  FCacheFillMap.reset(new uint8_t[8192]());
  FColorCacheStale = false;
  uint8_t* cache = FColorCache.get();
  uint8_t* filled = FCacheFillMap.get();
  for (int radius = 0; radius <= 4; ++radius) {
    // Radius is the outer loop so that each entry claims its close cells before another takes more
    // distant ones. Indexes are stored in a byte, hence the limit of 256.
    for (size_t i = 0; i < FPaletteEntries.size() && i < 256; ++i) {
      TRGB c = FPaletteEntries[i];
      int cr = PGRed(c) >> 3, cg = PGGreen(c) >> 2, cb = PGBlue(c) >> 3;
      for (int r = std::max(cr - radius, 0); r <= std::min(cr + radius, 31); ++r)
        for (int g = std::max(cg - radius, 0); g <= std::min(cg + radius, 63); ++g)
          for (int b = std::max(cb - radius, 0); b <= std::min(cb + radius, 31); ++b) {
            // Just the surface of the cube; its inside was handled at the smaller radii.
            if (std::max({std::abs(r - cr), std::abs(g - cg), std::abs(b - cb)}) != radius) continue;
            int cell = CacheCell(r, g, b);
            // The first claim stands, so the lower index wins between entries at the same radius.
            if (filled[cell >> 3] & (1 << (cell & 7))) continue;
            filled[cell >> 3] |= uint8_t(1 << (cell & 7));
            cache[cell] = uint8_t(i);
          }
    }
  }
}

// One index serves a whole cell: (8, 4, 8) and (15, 7, 15) both fall into cell 2081. A cell left
// empty by the seeding takes the exact answer for the first colour that asks, so the result is an
// approximation and can depend on the order of the calls.
uint32_t TPixelGraphic::NearestCached(TRGB Color) {
  if (FColorCacheStale || !FColorCache) SeedColorCache();
  int cell = CacheCell(PGRed(Color) >> 3, PGGreen(Color) >> 2, PGBlue(Color) >> 3);
  uint8_t* filled = FCacheFillMap.get();
  if (!(filled[cell >> 3] & (1 << (cell & 7)))) {
    FColorCache[size_t(cell)] = uint8_t(NearestLinear(Color));
    filled[cell >> 3] |= uint8_t(1 << (cell & 7));
  }
  return FColorCache[size_t(cell)];
}
