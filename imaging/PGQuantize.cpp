// Colour quantisation (median cut for 24-bit sources, an octree for palette sources) and the
// resampling copies of TPixelGraphic.
#include "imaging/PGraphic.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// ---- median cut over a 5-6-5 histogram -------------------------------------------------------

constexpr int kCellsR = 32, kCellsG = 64, kCellsB = 32;
constexpr int kHistCells = kCellsR * kCellsG * kCellsB;
constexpr int kMaxBoxes = 256;

inline int HistCell(int r, int g, int b) { return r * 2048 + g * 32 + b; }

// Counters stop at 65,535 so a flat image cannot wrap them.
void CountRow24(uint16_t* hist, const uint8_t* row, int width)
{
  for (int x = 0; x < width; ++x, row += 3) {
    uint16_t& c = hist[(row[2] >> 3) << 11 | (row[1] >> 2) << 5 | (row[0] >> 3)];
    c = static_cast<uint16_t>(c + (c != 0xFFFF));
  }
}

enum { kRed, kGreen, kBlue };

struct ColorBox {
  int lo[3], hi[3];  // inclusive cell ranges, indexed kRed, kGreen, kBlue
  int64_t measure = 0;
  int64_t volume = 0;
};

class MedianCut {
public:
  explicit MedianCut(const uint16_t* hist) : hist_(hist) {}
  std::vector<uint32_t> Run(int maxColors);

private:
  bool PlaneEmpty(const ColorBox& b, int axis, int v) const;
  void Shrink(ColorBox& b) const;
  static void Measure(ColorBox& b);
  int PickBox(const std::vector<ColorBox>& boxes, int maxColors) const;
  static int SplitAxis(const ColorBox& b);
  uint32_t MeanColor(const ColorBox& b) const;

  const uint16_t* hist_;
};

bool MedianCut::PlaneEmpty(const ColorBox& b, int axis, int v) const
{
  int lo[3] = {b.lo[0], b.lo[1], b.lo[2]}, hi[3] = {b.hi[0], b.hi[1], b.hi[2]};
  lo[axis] = hi[axis] = v;
  for (int r = lo[kRed]; r <= hi[kRed]; ++r)
    for (int g = lo[kGreen]; g <= hi[kGreen]; ++g) {
      const uint16_t* cell = hist_ + HistCell(r, g, lo[kBlue]);
      for (int n = hi[kBlue] - lo[kBlue]; n >= 0; --n)
        if (*cell++) return false;
    }
  return true;
}

// Faces move inward while their plane holds no pixel; a box never shrinks below one cell.
void MedianCut::Shrink(ColorBox& b) const
{
  for (int axis : {kBlue, kGreen, kRed}) {
    while (b.lo[axis] < b.hi[axis] && PlaneEmpty(b, axis, b.lo[axis])) ++b.lo[axis];
    while (b.hi[axis] > b.lo[axis] && PlaneEmpty(b, axis, b.hi[axis])) --b.hi[axis];
  }
}

void MedianCut::Measure(ColorBox& b)
{
  const int64_t rs = (b.hi[kRed] - b.lo[kRed]) * 16, gs = (b.hi[kGreen] - b.lo[kGreen]) * 12,
                bs = (b.hi[kBlue] - b.lo[kBlue]) * 16;
  b.measure = bs * bs + gs * gs + rs * rs;
  b.volume = int64_t(b.hi[kRed] - b.lo[kRed] + 1) * (b.hi[kGreen] - b.lo[kGreen] + 1) *
             (b.hi[kBlue] - b.lo[kBlue] + 1);
}

// Late in the run the biggest colour spread is split; early on the biggest box.
int MedianCut::PickBox(const std::vector<ColorBox>& boxes, int maxColors) const
{
  const bool byMeasure = maxColors < 2 * static_cast<int>(boxes.size());
  int pick = -1;
  int64_t best = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].measure <= 0) continue;
    const int64_t key = byMeasure ? boxes[i].measure : boxes[i].volume;
    if (pick < 0 || key > best) {
      pick = static_cast<int>(i);
      best = key;
    }
  }
  return pick;
}

int MedianCut::SplitAxis(const ColorBox& b)
{
  const int r = (b.hi[kRed] - b.lo[kRed]) * 16, g = (b.hi[kGreen] - b.lo[kGreen]) * 12,
            bl = (b.hi[kBlue] - b.lo[kBlue]) * 16;
  if (bl > r && bl > g) return kBlue;
  return r > g ? kRed : kGreen;
}

uint32_t MedianCut::MeanColor(const ColorBox& b) const
{
  int64_t total = 0, sr = 0, sg = 0, sb = 0;
  for (int r = b.lo[kRed]; r <= b.hi[kRed]; ++r)
    for (int g = b.lo[kGreen]; g <= b.hi[kGreen]; ++g)
      for (int bl = b.lo[kBlue]; bl <= b.hi[kBlue]; ++bl) {
        const int64_t n = hist_[HistCell(r, g, bl)];
        total += n;
        sr += n * (8 * r + 4);
        sg += n * (4 * g + 2);
        sb += n * (8 * bl + 4);
      }
  if (total == 0) {  // only when nothing was counted: the centre of the box
    total = 1;
    sr = 4 * (b.lo[kRed] + b.hi[kRed]) + 4;
    sg = 2 * (b.lo[kGreen] + b.hi[kGreen]) + 2;
    sb = 4 * (b.lo[kBlue] + b.hi[kBlue]) + 4;
  }
  const int64_t half = total / 2;
  return uint32_t((sr + half) / total) | uint32_t((sg + half) / total) << 8 |
         uint32_t((sb + half) / total) << 16;
}

std::vector<uint32_t> MedianCut::Run(int maxColors)
{
  maxColors = std::min(maxColors, kMaxBoxes);
  std::vector<ColorBox> boxes;
  boxes.reserve(maxColors);
  ColorBox all{{0, 0, 0}, {kCellsR - 1, kCellsG - 1, kCellsB - 1}};
  Shrink(all);
  Measure(all);
  boxes.push_back(all);
  while (static_cast<int>(boxes.size()) < maxColors) {
    const int pick = PickBox(boxes, maxColors);
    if (pick < 0) break;
    ColorBox& b = boxes[pick];
    const int axis = SplitAxis(b);
    ColorBox upper = b;
    const int mid = (b.lo[axis] + b.hi[axis]) / 2;
    b.hi[axis] = mid;
    upper.lo[axis] = mid + 1;
    Shrink(b);
    Measure(b);
    Shrink(upper);
    Measure(upper);
    boxes.push_back(upper);
  }
  std::vector<uint32_t> colors;
  for (const ColorBox& b : boxes) colors.push_back(MeanColor(b));
  return colors;
}

// ---- octree over the colours of a palette, weighted by their pixel counts ----------------------

class Octree {
public:
  explicit Octree(int maxColors) : maxColors_(maxColors) { nodes_.reserve(256 * 9 + 1); }
  void Insert(uint32_t color, int64_t weight);
  std::vector<uint32_t> Colors() const;

private:
  struct Node {
    int level = 0;
    bool leaf = false, listed = false;
    int64_t count = 0, r = 0, g = 0, b = 0;
    int children = 0;
    int child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int next = -1, prev = -1;
  };
  int NewNode(int level);
  void PushReducible(int n);
  void Unlink(int n);
  void FreeChildren(int n);
  int PickReducible() const;
  void Reduce(int n);
  void CollectLeaves(int n, std::vector<uint32_t>& out) const;
  int64_t Weight(int n) const { return 2 * nodes_[n].r + 3 * nodes_[n].g + nodes_[n].b; }

  int maxColors_;
  int maxDepth_ = 8;
  int leafCount_ = 0;
  int root_ = -1;
  int heads_[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::vector<Node> nodes_;  // freed nodes stay unused; the tree never exceeds 256 paths
};

int Octree::NewNode(int level)
{
  Node n;
  n.level = level;
  n.leaf = level >= maxDepth_;
  if (n.leaf) ++leafCount_;
  nodes_.push_back(n);
  return static_cast<int>(nodes_.size()) - 1;
}

void Octree::PushReducible(int n)
{
  Node& node = nodes_[n];
  node.listed = true;
  node.prev = -1;
  node.next = heads_[node.level];
  if (node.next >= 0) nodes_[node.next].prev = n;
  heads_[node.level] = n;
}

void Octree::Unlink(int n)
{
  Node& node = nodes_[n];
  if (!node.listed) return;
  if (node.prev >= 0) nodes_[node.prev].next = node.next;
  else heads_[node.level] = node.next;
  if (node.next >= 0) nodes_[node.next].prev = node.prev;
  node.listed = false;
  node.next = node.prev = -1;
}

void Octree::FreeChildren(int n)
{
  for (int& c : nodes_[n].child) {
    if (c < 0) continue;
    FreeChildren(c);
    Unlink(c);
    if (nodes_[c].leaf) --leafCount_;
    c = -1;
  }
  nodes_[n].children = 0;
}

void Octree::Insert(uint32_t color, int64_t weight)
{
  const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  if (root_ < 0) root_ = NewNode(0);
  for (int n = root_;;) {
    Node* node = &nodes_[n];
    node->count += weight;
    node->r += weight * r;
    node->g += weight * g;
    node->b += weight * b;
    if (node->leaf) break;
    const int shift = 7 - node->level;
    const int ci = ((r >> shift) & 1) << 2 | ((g >> shift) & 1) << 1 | ((b >> shift) & 1);
    if (node->child[ci] < 0) {
      const int c = NewNode(node->level + 1);
      node = &nodes_[n];  // NewNode may grow the pool
      node->child[ci] = c;
      ++node->children;
    }
    // Listed as soon as it branches, also when the branch was just made: otherwise colours that
    // part on new branches leave only the root to reduce, and the palette collapses to one colour.
    if (node->children > 1 && !node->listed) PushReducible(n);
    n = node->child[ci];
  }
  while (leafCount_ > maxColors_) {
    const int n = PickReducible();
    if (n < 0) break;
    Reduce(n);
  }
}

// The lightest node (by its weighted channel sums) of the deepest list.
int Octree::PickReducible() const
{
  for (int level = 8; level >= 0; --level) {
    int best = -1;
    for (int n = heads_[level]; n >= 0; n = nodes_[n].next)
      if (best < 0 || Weight(n) < Weight(best)) best = n;
    if (best >= 0) return best;
  }
  return -1;
}

void Octree::Reduce(int n)
{
  Unlink(n);
  FreeChildren(n);
  nodes_[n].leaf = true;
  ++leafCount_;
  maxDepth_ = std::min(maxDepth_, nodes_[n].level + 1);
}

void Octree::CollectLeaves(int n, std::vector<uint32_t>& out) const
{
  const Node& node = nodes_[n];
  if (node.leaf) {
    const int64_t c = std::max<int64_t>(node.count, 1);
    out.push_back(uint32_t(node.r / c) | uint32_t(node.g / c) << 8 | uint32_t(node.b / c) << 16);
    return;
  }
  for (int c : node.child)
    if (c >= 0) CollectLeaves(c, out);
}

std::vector<uint32_t> Octree::Colors() const
{
  std::vector<uint32_t> out;
  if (root_ >= 0) CollectLeaves(root_, out);
  return out;
}

// Rows of an image addressed from the top; a DIB keeps them bottom-up in one block.
struct RowView {
  uint8_t* bits;
  ptrdiff_t stride;
  int height;
  explicit RowView(TPixelGraphic* g)
      : bits(g->GetScanLines()), stride(g->GetBytesPerLine()), height(g->GetHeight()) {}
  uint8_t* Row(int y) const { return bits + stride * ptrdiff_t(height - 1 - y); }
};

inline int PaletteIndex(const uint8_t* row, int x, int bits)
{
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((~x & 1) << 2)) & 15;
    default: return row[x];
  }
}

// ---- QuantizeColors ---------------------------------------------------------------------------

std::vector<uint32_t> MedianCutColors(TPixelGraphic* target, TPixelGraphic* source, int maxColors)
{
  std::vector<uint16_t> hist(kHistCells);
  const RowView rows(source);
  const int h = source->GetHeight();
  for (int y = 0; y < h; ++y) {
    CountRow24(hist.data(), rows.Row(y), source->GetWidth());
    if (target->Progress(y, h)) break;
  }
  return MedianCut(hist.data()).Run(maxColors);
}

std::vector<uint32_t> OctreeColors(TPixelGraphic* target, TPixelGraphic* source, int maxColors)
{
  int64_t used[256] = {};
  const RowView rows(source);
  const int h = source->GetHeight(), w = source->GetWidth(), bits = source->GetBitsPerPixel();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = rows.Row(y);
    for (int x = 0; x < w; ++x) ++used[PaletteIndex(row, x, bits)];
    if (target->Progress(y, h)) break;
  }
  Octree tree(maxColors);
  const int count = std::min(source->GetPaletteCount(), 256);
  const TRGB* entries = source->GetPaletteEntries();
  for (int i = 0; i < count; ++i)
    if (used[i] > 0) tree.Insert(entries[i], used[i]);
  return tree.Colors();
}

void SetPalette(TPixelGraphic* target, const std::vector<uint32_t>& colors)
{
  target->SetPaletteCount(static_cast<int>(colors.size()));
  for (size_t i = 0; i < colors.size(); ++i) target->SetPaletteEntry(static_cast<int>(i), colors[i]);
}

}  // namespace

void QuantizeColors(TPixelGraphic* Target, TPixelGraphic* Source, int Count, bool ReserveSystemColors)
{
  Target->FlushGdi();
  // A palette never holds more entries than the target's colour slots.
  if (Target->GetMaxPaletteCount() > 0) Count = std::min(Count, Target->GetMaxPaletteCount());
  const int m = ReserveSystemColors ? Count - 16 : Count;
  if (!Source || Source->GetEmpty() || Source->GetWidth() < 1 || Source->GetHeight() < 1 || m < 1) {
    Target->ConvertToPalette(pSys16);
    Target->SetPaletteCount(std::clamp(Count, 0, 16));
    return;
  }
  Source->FlushGdi();
  // The colours are chosen before the palette is emptied: Target may be Source itself.
  std::vector<uint32_t> colors = Source->GetBitCount() == bc24Bit
                                     ? MedianCutColors(Target, Source, m)
                                     : OctreeColors(Target, Source, m);
  Target->SetPaletteCount(0);
  if (ReserveSystemColors)
    for (int i = 0; i < 16 && static_cast<int>(colors.size()) < Count; ++i)
      colors.push_back(PGSys16Colors[i]);
  SetPalette(Target, colors);
}

namespace {

// ---- resampling taps per axis -----------------------------------------------------------------

// Source samples feeding each destination cell along one axis. Indices are clamped to the
// source and neighbours that clamp to the same index are merged, so a source rectangle far
// larger than the image costs no more than the image itself.
struct AxisTaps {
  std::vector<int> first;      // destination cell i uses taps first[i] .. first[i + 1] - 1
  std::vector<int> index;      // source index, clamped
  std::vector<int64_t> weight;
  int64_t denom = 1;
  int minIndex = 0, maxIndex = 0;
};

enum class Kernel { Nearest, Area, Linear };

Kernel PickKernel(TStretchMode mode, int64_t s, int64_t d)
{
  if (mode == smFast || s == d) return Kernel::Nearest;
  return (s > d) == (mode == smPrecise) ? Kernel::Area : Kernel::Linear;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

class TapBuilder {
public:
  TapBuilder(AxisTaps& t, int64_t srcStart, int limit) : t_(t), start_(srcStart), limit_(limit) {}
  void BeginCell() { t_.first.push_back(static_cast<int>(t_.index.size())); cellFirst_ = t_.index.size(); }
  // Adds `count` neighbouring source cells from `rel` on, each of weight w.
  void Add(int64_t rel, int64_t count, int64_t w);
  void Finish();

private:
  void Push(int idx, int64_t w);
  AxisTaps& t_;
  int64_t start_;
  int limit_;
  size_t cellFirst_ = 0;
};

void TapBuilder::Push(int idx, int64_t w)
{
  if (t_.index.size() > cellFirst_ && t_.index.back() == idx) {
    t_.weight.back() += w;
    return;
  }
  t_.index.push_back(idx);
  t_.weight.push_back(w);
}

void TapBuilder::Add(int64_t rel, int64_t count, int64_t w)
{
  if (count <= 0 || w == 0) return;
  int64_t a = start_ + rel, b = a + count;  // source cells a .. b - 1
  if (a < 0) {
    const int64_t below = std::min<int64_t>(b, 0) - a;
    Push(0, below * w);
    a += below;
  }
  const int64_t inside = std::min<int64_t>(b, limit_);
  for (; a < inside; ++a) Push(static_cast<int>(a), w);
  if (a < b) Push(limit_ - 1, (b - a) * w);
}

void TapBuilder::Finish()
{
  t_.first.push_back(static_cast<int>(t_.index.size()));
  if (t_.index.empty()) return;
  t_.minIndex = *std::min_element(t_.index.begin(), t_.index.end());
  t_.maxIndex = *std::max_element(t_.index.begin(), t_.index.end());
}

// Destination cells k0 .. k1 - 1 of a run of d cells showing s source cells from srcStart on;
// limit is the source's size along the axis.
AxisTaps BuildTaps(Kernel kernel, int64_t srcStart, int64_t s, int64_t d, int64_t k0, int64_t k1,
                   int limit)
{
  AxisTaps t;
  TapBuilder tb(t, srcStart, limit);
  t.denom = kernel == Kernel::Nearest ? 1 : kernel == Kernel::Area ? s : 2 * d;
  for (int64_t k = k0; k < k1; ++k) {
    tb.BeginCell();
    if (kernel == Kernel::Nearest) {
      tb.Add(s * k / d, 1, 1);
    } else if (kernel == Kernel::Area) {
      const int64_t a = s * k, b = s * (k + 1);
      const int64_t i0 = a / d, i1 = (b - 1) / d;
      if (i0 == i1) {
        tb.Add(i0, 1, s);
      } else {
        tb.Add(i0, 1, (i0 + 1) * d - a);
        tb.Add(i0 + 1, i1 - i0 - 1, d);
        tb.Add(i1, 1, b - i1 * d);
      }
    } else {
      const int64_t centre = 2 * s * k + s;  // in units of 1 / (2d)
      const int64_t p0 = FloorDiv(centre - d, 2 * d);
      const int64_t w1 = centre - (2 * p0 + 1) * d;
      tb.Add(p0, 1, 2 * d - w1);
      tb.Add(p0 + 1, 1, w1);
    }
  }
  tb.Finish();
  return t;
}

// Exact n / d for 0 <= n < 2^31 by one multiplication (Granlund and Montgomery's round-up
// method); the resampler divides three channels of every destination pixel.
struct Divider {
  uint64_t mul = 1;
  int shift = 0;
  explicit Divider(uint32_t d = 1)
  {
    int l = 0;
    while ((uint64_t(1) << l) < d) ++l;
    shift = 31 + l;
    mul = ((uint64_t(1) << shift) + d - 1) / d;
  }
  uint32_t operator()(uint32_t n) const { return static_cast<uint32_t>((n * mul) >> shift); }
};

// Colours of a source row as blue, green, red bytes. 24-bit rows are handed out in place;
// palette rows are expanded through the palette (indices beyond the entries read as black, as
// GetPixelColor has them).
class SourceRows {
public:
  explicit SourceRows(TPixelGraphic* src)
      : rows_(src), bits_(src->GetBitsPerPixel()), buf_(bits_ == 24 ? 0 : size_t(src->GetWidth()) * 3)
  {
    const int count = std::min(src->GetPaletteCount(), 256);
    const TRGB* entries = src->GetPaletteEntries();
    for (int i = 0; i < 256; ++i) {
      const TRGB c = i < count ? entries[i] : 0;
      lut_[3 * i] = uint8_t(PGBlue(c));
      lut_[3 * i + 1] = uint8_t(PGGreen(c));
      lut_[3 * i + 2] = uint8_t(PGRed(c));
    }
  }
  // The returned pointer addresses column 0; columns c0 .. c1 are valid.
  const uint8_t* Get(int y, int c0, int c1)
  {
    const uint8_t* row = rows_.Row(y);
    if (bits_ == 24) return row;
    for (int x = c0; x <= c1; ++x) std::memcpy(&buf_[3 * size_t(x)], &lut_[3 * PaletteIndex(row, x, bits_)], 3);
    return buf_.data();
  }

private:
  RowView rows_;
  int bits_;
  std::vector<uint8_t> buf_;
  uint8_t lut_[256 * 3];
};

struct Div32 {
  using Acc = uint32_t;
  Divider div;
  explicit Div32(int64_t d) : div(static_cast<uint32_t>(d)) {}
  Acc operator()(Acc n) const { return div(n); }
};

struct Div64 {
  using Acc = uint64_t;
  uint64_t d;
  explicit Div64(int64_t den) : d(static_cast<uint64_t>(den)) {}
  Acc operator()(Acc n) const { return n / d; }
};

// Separable resampling: every source row is reduced horizontally once into a small cache (the
// rows shared by neighbouring destination rows stay in it), then the destination row is the
// weighted sum of those reduced rows. Horizontal results are whole channel values, as in the
// column-then-row formula.
template <typename Div>
class StretchEngine {
  using Acc = typename Div::Acc;

public:
  StretchEngine(const AxisTaps& tx, const AxisTaps& ty, SourceRows& src)
      : tx_(tx), ty_(ty), src_(src), divX_(tx.denom), divY_(ty.denom), wx_(tx.weight.begin(), tx.weight.end()),
        wy_(ty.weight.begin(), ty.weight.end()), acc_(3 * Columns())
  {
    for (auto& c : cache_) c.resize(3 * Columns());
  }
  void Row(int i, uint8_t* out);

private:
  size_t Columns() const { return tx_.first.size() - 1; }
  const uint8_t* Reduced(int srcY);

  const AxisTaps& tx_;
  const AxisTaps& ty_;
  SourceRows& src_;
  Div divX_, divY_;
  std::vector<Acc> wx_, wy_;
  std::vector<Acc> acc_;
  std::vector<uint8_t> cache_[2];
  int cacheRow_[2] = {-1, -1};
  int lastUsed_ = 0;
};

template <typename Div>
const uint8_t* StretchEngine<Div>::Reduced(int srcY)
{
  for (int s = 0; s < 2; ++s)
    if (cacheRow_[s] == srcY) {
      lastUsed_ = s;
      return cache_[s].data();
    }
  const int slot = lastUsed_ ^ 1;
  lastUsed_ = slot;
  cacheRow_[slot] = srcY;
  const uint8_t* src = src_.Get(srcY, tx_.minIndex, tx_.maxIndex);
  uint8_t* out = cache_[slot].data();
  const int* first = tx_.first.data();
  const int* index = tx_.index.data();
  const Acc* w = wx_.data();
  for (size_t j = 0, n = Columns(); j < n; ++j, out += 3) {
    const int t0 = first[j], t1 = first[j + 1];
    if (t1 - t0 == 1) {  // one tap carries the whole weight
      std::memcpy(out, src + 3 * size_t(index[t0]), 3);
      continue;
    }
    Acc b = 0, g = 0, r = 0;
    for (int t = t0; t < t1; ++t) {
      const uint8_t* p = src + 3 * size_t(index[t]);
      b += p[0] * w[t];
      g += p[1] * w[t];
      r += p[2] * w[t];
    }
    out[0] = uint8_t(divX_(b));
    out[1] = uint8_t(divX_(g));
    out[2] = uint8_t(divX_(r));
  }
  return cache_[slot].data();
}

template <typename Div>
void StretchEngine<Div>::Row(int i, uint8_t* out)
{
  const int t0 = ty_.first[i], t1 = ty_.first[i + 1];
  const size_t n = 3 * Columns();
  if (t1 - t0 == 1) {
    std::memcpy(out, Reduced(ty_.index[t0]), n);
    return;
  }
  std::fill(acc_.begin(), acc_.end(), Acc(0));
  for (int t = t0; t < t1; ++t) {
    const uint8_t* h = Reduced(ty_.index[t]);
    const Acc w = wy_[t];
    Acc* acc = acc_.data();
    for (size_t j = 0; j < n; ++j) acc[j] += h[j] * w;
  }
  for (size_t j = 0; j < n; ++j) out[j] = uint8_t(divY_(acc_[j]));
}

inline void StoreIndex(uint8_t* row, int x, int bits, uint32_t index)
{
  switch (bits) {
    case 1: {
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = index & 1 ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      b = x & 1 ? uint8_t((b & 0xF0) | (index & 15)) : uint8_t((b & 0x0F) | (index & 15) << 4);
      break;
    }
    default: row[x] = uint8_t(index);
  }
}

// Writes a row of blue, green, red bytes to columns x0 .. x0 + n - 1 of row y: bytes for 24-bit
// images, dithered entries visiting the row in the dithering direction, or nearest entries
// (looked up once per run of equal colours).
void PutRow(TPixelGraphic* dest, const RowView& rows, int y, int x0, const uint8_t* bgr, int n, bool dithering)
{
  if (dest->GetBitCount() == bc24Bit) {
    std::memcpy(rows.Row(y) + 3 * size_t(x0), bgr, 3 * size_t(n));
    return;
  }
  if (dithering) {
    dest->DitherRow(y);
    const bool forward = (y & 1) == 0;
    for (int k = 0; k < n; ++k) {
      const int j = forward ? k : n - 1 - k;
      const uint8_t* p = bgr + 3 * j;
      dest->DitherPixel(x0 + j, y, PGRGB(p[2], p[1], p[0]));
    }
    return;
  }
  uint8_t* row = rows.Row(y);
  const int bits = dest->GetBitsPerPixel();
  TRGB last = 0xFFFFFFFF;
  uint32_t index = 0;
  for (int k = 0; k < n; ++k, bgr += 3) {
    const TRGB c = PGRGB(bgr[2], bgr[1], bgr[0]);
    if (c != last) {
      index = dest->NearestPaletteIndex(c);
      last = c;
    }
    StoreIndex(row, x0 + k, bits, index);
  }
}

// Clipped run of destination cells: cells first .. last - 1 of the image, which are cells
// first - start .. last - start - 1 of the requested run.
struct Span {
  int64_t first, last;
  bool Empty() const { return first >= last; }
};

Span Clip(int64_t start, int64_t length, int64_t limit)
{
  return {std::max<int64_t>(start, 0), std::min<int64_t>(start + length, limit)};
}

// A copy of Source when it is the image being written, so reads never see written pixels.
std::unique_ptr<TPixelGraphic> DetachedSource(TPixelGraphic* self, TPixelGraphic*& source)
{
  if (source != self) return nullptr;
  auto copy = std::make_unique<TPixelGraphic>();
  copy->Assign(self);
  source = copy.get();
  return copy;
}

template <typename Div>
void RunStretch(TPixelGraphic* dest, const AxisTaps& tx, const AxisTaps& ty, SourceRows& src, Span cols,
                Span rowSpan, bool dithering)
{
  StretchEngine<Div> engine(tx, ty, src);
  const RowView rows(dest);
  const int n = static_cast<int>(cols.last - cols.first);
  std::vector<uint8_t> line(3 * size_t(n));
  const int y0 = static_cast<int>(rowSpan.first), y1 = static_cast<int>(rowSpan.last);
  for (int y = y0; y < y1; ++y) {
    engine.Row(y - y0, line.data());
    PutRow(dest, rows, y, static_cast<int>(cols.first), line.data(), n, dithering);
    if (dest->Progress(y - y0, y1 - 1 - y0)) break;
  }
}

// The 32-bit path holds every channel sum of a denominator up to this size.
constexpr int64_t kNarrowDenom = 0x7FFFFFFF / 255;

}  // namespace

void TPixelGraphic::StretchFrom(int DestX, int DestY, TPixelGraphic* Source, int SrcX, int SrcY, int SrcWidth,
                                int SrcHeight, int DestWidth, int DestHeight)
{
  if (!Source || GetEmpty() || Source->GetEmpty()) return;
  if (SrcWidth <= 0 || SrcHeight <= 0 || DestWidth <= 0 || DestHeight <= 0) return;
  if (SrcWidth == DestWidth && SrcHeight == DestHeight) {
    CopyRectFrom(DestX, DestY, Source, SrcX, SrcY, DestWidth, DestHeight);
    return;
  }
  const Span cols = Clip(DestX, DestWidth, FWidth), rowSpan = Clip(DestY, DestHeight, FHeight);
  if (cols.Empty() || rowSpan.Empty()) return;
  auto detached = DetachedSource(this, Source);
  FlushGdi();
  Source->FlushGdi();
  const AxisTaps tx = BuildTaps(PickKernel(FStretchMode, SrcWidth, DestWidth), SrcX, SrcWidth, DestWidth,
                                cols.first - DestX, cols.last - DestX, Source->GetWidth());
  const AxisTaps ty = BuildTaps(PickKernel(FStretchMode, SrcHeight, DestHeight), SrcY, SrcHeight, DestHeight,
                                rowSpan.first - DestY, rowSpan.last - DestY, Source->GetHeight());
  SourceRows src(Source);
  {
    TPGDitherScope dither(this);
    ProgressStart();
    if (tx.denom <= kNarrowDenom && ty.denom <= kNarrowDenom)
      RunStretch<Div32>(this, tx, ty, src, cols, rowSpan, dither.Active());
    else
      RunStretch<Div64>(this, tx, ty, src, cols, rowSpan, dither.Active());
    ProgressEnd();
  }
  Changed(this);
}

void TPixelGraphic::CopyRectFrom(int DestX, int DestY, TPixelGraphic* Source, int SrcX, int SrcY, int Width,
                                 int Height)
{
  if (!Source || GetEmpty() || Source->GetEmpty() || Width <= 0 || Height <= 0) return;
  // Destination cells whose source cell lies inside both images.
  const int64_t dx = int64_t(SrcX) - DestX, dy = int64_t(SrcY) - DestY;
  Span cols = Clip(DestX, Width, FWidth), rowSpan = Clip(DestY, Height, FHeight);
  cols = {std::max(cols.first, -dx), std::min(cols.last, Source->GetWidth() - dx)};
  rowSpan = {std::max(rowSpan.first, -dy), std::min(rowSpan.last, Source->GetHeight() - dy)};
  if (cols.Empty() || rowSpan.Empty()) return;
  auto detached = DetachedSource(this, Source);
  FlushGdi();
  Source->FlushGdi();
  SourceRows src(Source);
  const RowView rows(this);
  const int x0 = int(cols.first), n = int(cols.last - cols.first), sx0 = int(cols.first + dx);
  const int y0 = int(rowSpan.first), y1 = int(rowSpan.last);
  {
    TPGDitherScope dither(this);
    ProgressStart();
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = src.Get(int(y + dy), sx0, sx0 + n - 1) + 3 * size_t(sx0);
      PutRow(this, rows, y, x0, s, n, dither.Active());
      if (Progress(y - y0, y1 - 1 - y0)) break;
    }
    ProgressEnd();
  }
  Changed(this);
}
