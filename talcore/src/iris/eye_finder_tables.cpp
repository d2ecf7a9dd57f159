// The eye finder's table stages for one half: the blocks' saturated pixels and sums, every
// window's saturated pixels, and the candidate windows that pass the fixed tests, darkest
// first.
//
// A window needs a reflection of MinSaturated..MaxSaturated pixels, and at most MaxSaturated
// around it, to become a candidate, and in a picture of a face only the few windows around
// the pupils' reflections have one. So the one pass over the pixels counts saturated pixels
// and adds up pixel values per block, and the windows are tested cheapest first: the
// reflection from the counts, the lit mean against the ring from the sums, and only then the
// dark and bright tests from block histograms, built for the blocks of the windows that got
// that far. A window that fails a test fails whatever its other figures are, so the list, its
// order and every figure on it are those of the exhaustive search.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "iris/byte_sum.h"
#include "iris/eye_finder.h"

namespace talcore {

namespace {

constexpr uint8_t kSaturatedLevel = 240;
constexpr int kLastLitBin = 14;     // below 240
constexpr int kLastDarkBin = 5;     // below 96
constexpr int kFirstBrightBin = 9;  // 144..239
constexpr int kLastPupilBin = 4;    // below 80: the dark around a reflection
constexpr int kLastPupilLevelBin = 7;
constexpr uint8_t kNoPupilLevel = 128;
constexpr uint32_t kEmptyMean = 255;
constexpr int kCellSets = 2;
constexpr uint64_t kOnePixel = uint64_t{1} << 32;
constexpr int kWindowBlocks = 4;
constexpr int kRingBlocks = kWindowBlocks + 2;
constexpr int kGroupColumns = 8;  // the columns one lane of a sum of absolute differences adds

uint32_t MeanOrEmpty(uint32_t sum, uint32_t count) {
  return count == 0 ? kEmptyMean : sum / count;
}

BlockStats& BlockAt(EyeFinderState& f, int32_t bx, int32_t by) {
  return f.Blocks[by * f.GridColumns + bx];
}

const uint8_t* PictureRow(const EyeFinderState& f, int32_t y) {
  return f.Image + static_cast<ptrdiff_t>(f.Height - 1 - y) * f.Width;
}

// Row r of block (bx, by), from its left edge.
const uint8_t* BlockRow(const EyeFinderState& f, int32_t bx, int32_t by, int32_t r) {
  return PictureRow(f, f.OriginY + by * f.BlockSize + r) + f.OriginX + bx * f.BlockSize;
}

// The b rows from `top` down (the picture's rows run bottom-up in memory, `stride` apart),
// `width` columns: per column the pixels of 240 or more, and per group of 8 columns those
// counts and the sum of the pixel values. Whether any pixel was saturated. Byte counters take
// up to 255 rows at a time and are then widened into the 16-bit column counts.
bool MeasureBlockRow(const uint8_t* top, ptrdiff_t stride, int32_t b, int32_t width,
                     EyeFinderState& f) {
  constexpr int32_t kByteCounterRows = 255;
  const __m128i zero = _mm_setzero_si128();
  const __m128i level = _mm_set1_epi8(static_cast<char>(kSaturatedLevel));
  __m128i any = zero;
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    __m128i low = zero, high = zero, groups = zero, sum = zero;
    const uint8_t* p = top + x;
    for (int32_t r0 = 0; r0 < b; r0 += kByteCounterRows) {
      const int32_t rows = std::min(b - r0, kByteCounterRows);
      __m128i count = zero;
      for (int32_t r = 0; r < rows; ++r, p -= stride) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // All ones where v >= 240, that is where max(v, 240) is v itself.
        count = _mm_sub_epi8(count, _mm_cmpeq_epi8(_mm_max_epu8(v, level), v));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(v, zero));
      }
      any = _mm_or_si128(any, count);
      groups = _mm_add_epi64(groups, _mm_sad_epu8(count, zero));
      low = _mm_add_epi16(low, _mm_unpacklo_epi8(count, zero));
      high = _mm_add_epi16(high, _mm_unpackhi_epi8(count, zero));
    }
    const int32_t g = x / kGroupColumns;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(f.ColumnCounts + x), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(f.ColumnCounts + x + 8), high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(f.GroupCounts + g), groups);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(f.GroupSums + g), sum);
  }
  bool saturated = _mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) != 0xFFFF;
  for (; x < width; ++x) {
    const int32_t g = x / kGroupColumns;
    if (x % kGroupColumns == 0) f.GroupCounts[g] = f.GroupSums[g] = 0;
    uint16_t count = 0;
    const uint8_t* p = top + x;
    for (int32_t r = 0; r < b; ++r, p -= stride) {
      count += *p >= kSaturatedLevel;
      f.GroupSums[g] += *p;
    }
    f.ColumnCounts[x] = count;
    f.GroupCounts[g] += count;
    saturated |= count != 0;
  }
  return saturated;
}

// Saturated pixels, sum of all pixel values and of the saturated ones, of block (bx, by) from
// the measured block row.
void MeasureBlock(EyeFinderState& f, int32_t bx, int32_t by, bool anySaturated, BlockStats& block) {
  const int32_t b = f.BlockSize;
  block.histogramBuilt = 0;
  block.saturated = block.saturatedSum = 0;
  if (b % kGroupColumns == 0) {
    // The block is whole groups.
    const int32_t groups = b / kGroupColumns, g0 = bx * groups;
    uint64_t total = 0, saturated = 0;
    for (int32_t g = g0; g < g0 + groups; ++g) {
      total += f.GroupSums[g];
      saturated += f.GroupCounts[g];
    }
    block.totalSum = static_cast<uint32_t>(total);
    block.saturated = static_cast<uint32_t>(saturated);
  } else {
    block.totalSum = 0;
    for (int32_t r = 0; r < b; ++r) block.totalSum += SumBytes(BlockRow(f, bx, by, r), b);
    if (anySaturated) {
      for (int32_t c = bx * b; c < bx * b + b; ++c) block.saturated += f.ColumnCounts[c];
    }
  }
  if (block.saturated == 0) return;
  for (int32_t r = 0; r < b; ++r) {
    const uint8_t* row = BlockRow(f, bx, by, r);
    for (int32_t c = 0; c < b; ++c) {
      if (row[c] >= kSaturatedLevel) block.saturatedSum += row[c];
    }
  }
}

// The block's histogram, counted from its pixels the first time a window needs it.
const BlockStats& BlockWithHistogram(EyeFinderState& f, int32_t bx, int32_t by) {
  BlockStats& block = BlockAt(f, bx, by);
  if (block.histogramBuilt) return block;
  const int32_t b = f.BlockSize;
  // Count and sum share one 64-bit cell per bin (count in the high half; a block's sum stays
  // below 2^32), and neighbouring pixels go to different sets of cells, so runs of equal bins
  // do not wait on each other.
  uint64_t cells[kCellSets][kHistogramBins] = {};
  for (int32_t r = 0; r < b; ++r) {
    const uint8_t* row = BlockRow(f, bx, by, r);
    int32_t c = 0;
    for (; c + kCellSets <= b; c += kCellSets) {
      for (int k = 0; k < kCellSets; ++k) cells[k][row[c + k] >> 4] += kOnePixel + row[c + k];
    }
    for (; c < b; ++c) cells[0][row[c] >> 4] += kOnePixel + row[c];
  }
  for (int bin = 0; bin < kHistogramBins; ++bin) {
    uint64_t cell = 0;
    for (int k = 0; k < kCellSets; ++k) cell += cells[k][bin];
    block.bins.count[bin] = static_cast<uint32_t>(cell >> 32);
    block.bins.sum[bin] = static_cast<uint32_t>(cell);
  }
  block.histogramBuilt = 1;
  return block;
}

// The block figures of blocks bx0..bx1-1 x by0..by1-1.
GridSums SumOver(const EyeFinderState& f, int32_t bx0, int32_t by0, int32_t bx1, int32_t by1) {
  const int32_t stride = f.GridColumns + 1;
  const GridSums& a = f.Sums[by0 * stride + bx0];
  const GridSums& b = f.Sums[by0 * stride + bx1];
  const GridSums& c = f.Sums[by1 * stride + bx0];
  const GridSums& d = f.Sums[by1 * stride + bx1];
  return {d.saturated - b.saturated - c.saturated + a.saturated,
          d.saturatedSum - b.saturatedSum - c.saturatedSum + a.saturatedSum,
          d.totalSum - b.totalSum - c.totalSum + a.totalSum};
}

// The four sides of the 6 x 6 square around the window (columns bx-1..bx+4, rows
// by-1..by+4); corner blocks belong to two sides.
struct Square {
  int32_t left, top, right, bottom;  // grid columns and rows of the ring
};

Square RingOf(const WindowStats& w) {
  return {w.bx - 1, w.by - 1, w.bx + kWindowBlocks, w.by + kWindowBlocks};
}

GridSums SideSums(const EyeFinderState& f, const Square& s, int side) {
  switch (side) {
    case kRingLeft:
      return SumOver(f, s.left, s.top, s.left + 1, s.bottom + 1);
    case kRingTop:
      return SumOver(f, s.left, s.top, s.right + 1, s.top + 1);
    case kRingRight:
      return SumOver(f, s.right, s.top, s.right + 1, s.bottom + 1);
    default:
      return SumOver(f, s.left, s.bottom, s.right + 1, s.bottom + 1);
  }
}

// The reflection tests, from the saturated counts alone. A window without any saturated
// pixel has no spot and fails even where MinSaturated is 0 (blocks under 4 pixels).
bool ReflectionFits(const EyeFinderState& f, const WindowStats& w) {
  const auto saturated = static_cast<int32_t>(w.saturated);
  if (saturated == 0 || saturated < f.MinSaturated || saturated > f.MaxSaturated) return false;
  const Square square = RingOf(w);
  int32_t ringSaturated = 0;
  for (int side = 0; side < 4; ++side) {
    ringSaturated += static_cast<int32_t>(SideSums(f, square, side).saturated);
  }
  return ringSaturated <= f.MaxSaturated;
}

// The window's lit figures (every pixel but the saturated ones), its spot and its ring.
void MeasureLitAndRing(EyeFinderState& f, WindowStats& w) {
  // The spot is the last of the window's blocks, in row order, that adds saturated pixels.
  w.hasSpot = 0;
  w.spotColumn = w.spotRow = 0;
  for (int32_t dy = 0; dy < kWindowBlocks; ++dy) {
    for (int32_t dx = 0; dx < kWindowBlocks; ++dx) {
      if (BlockAt(f, w.bx + dx, w.by + dy).saturated > 0) {
        w.hasSpot = 1;
        w.spotColumn = w.bx + dx;
        w.spotRow = w.by + dy;
      }
    }
  }
  const auto blockPixels = static_cast<uint32_t>(f.BlockSize * f.BlockSize);
  const GridSums inside = SumOver(f, w.bx, w.by, w.bx + kWindowBlocks, w.by + kWindowBlocks);
  w.litCount = kWindowBlocks * kWindowBlocks * blockPixels - w.saturated;
  w.litSum = inside.totalSum - inside.saturatedSum;
  w.litMean = MeanOrEmpty(w.litSum, w.litCount);
  const Square square = RingOf(w);
  for (int side = 0; side < 4; ++side) {
    const GridSums sums = SideSums(f, square, side);
    RingSide& ring = w.ring[side];
    ring.count = kRingBlocks * blockPixels;
    ring.sum = sums.totalSum;
    ring.mean = ring.sum / ring.count;
    ring.saturated = sums.saturated;
  }
}

// The window is no brighter than any side of its surround.
bool NoBrighterThanRing(const WindowStats& w) {
  for (const RingSide& side : w.ring) {
    if (w.litMean > side.mean) return false;
  }
  return true;
}

void Add(Histogram& to, const Histogram& from) {
  for (int bin = 0; bin < kHistogramBins; ++bin) {
    to.count[bin] += from.count[bin];
    to.sum[bin] += from.sum[bin];
  }
}

// The histogram of the window's sixteen blocks and its dark and bright figures.
void MeasureHistogram(EyeFinderState& f, WindowStats& w) {
  w.bins = Histogram{};
  for (int32_t dy = 0; dy < kWindowBlocks; ++dy) {
    for (int32_t dx = 0; dx < kWindowBlocks; ++dx) {
      Add(w.bins, BlockWithHistogram(f, w.bx + dx, w.by + dy).bins);
    }
  }
  w.darkCount = w.darkSum = w.brightCount = 0;
  for (int bin = 0; bin <= kLastDarkBin; ++bin) {
    w.darkCount += w.bins.count[bin];
    w.darkSum += w.bins.sum[bin];
  }
  for (int bin = kFirstBrightBin; bin <= kLastLitBin; ++bin) w.brightCount += w.bins.count[bin];
  w.darkMean = MeanOrEmpty(w.darkSum, w.darkCount);
}

// Enough dark pixels, not too many bright ones, and the reflection in a dark area.
bool DarkAroundReflection(EyeFinderState& f, const WindowStats& w) {
  const int32_t blockPixels = f.BlockSize * f.BlockSize;
  if (static_cast<int32_t>(w.darkCount) < f.MinDarkPixels) return false;
  if (static_cast<int32_t>(w.brightCount) > blockPixels / 2) return false;
  const BlockStats& spot = BlockWithHistogram(f, w.spotColumn, w.spotRow);
  int32_t darkAroundSpot = 0;
  for (int bin = 0; bin <= kLastPupilBin; ++bin) {
    darkAroundSpot += static_cast<int32_t>(spot.bins.count[bin]);
  }
  return darkAroundSpot >= blockPixels / 16;
}

uint8_t PupilLevel(const WindowStats& w, uint32_t blockPixels) {
  for (int bin = 0; bin <= kLastPupilLevelBin; ++bin) {
    if (w.bins.count[bin] > blockPixels / 2) {
      return static_cast<uint8_t>(MeanOrEmpty(w.bins.sum[bin], w.bins.count[bin]));
    }
  }
  return kNoPupilLevel;
}

}  // namespace

void MeasureBlocks(EyeFinderState& f) {
  const int32_t b = f.BlockSize;
  const int32_t columns = f.GridColumns;
  const int32_t stride = columns + 1;
  std::memset(f.Sums, 0, sizeof(GridSums) * stride);
  for (int32_t by = 0; by < f.GridRows; ++by) {
    const bool anySaturated = MeasureBlockRow(BlockRow(f, 0, by, 0), f.Width, b, columns * b, f);
    GridSums row{0, 0, 0};
    const GridSums* above = f.Sums + by * stride;
    GridSums* sums = f.Sums + (by + 1) * stride;
    sums[0] = {0, 0, 0};
    for (int32_t bx = 0; bx < columns; ++bx) {
      BlockStats& block = BlockAt(f, bx, by);
      MeasureBlock(f, bx, by, anySaturated, block);
      row.saturated += block.saturated;
      row.saturatedSum += block.saturatedSum;
      row.totalSum += block.totalSum;
      const GridSums& up = above[bx + 1];
      sums[bx + 1] = {up.saturated + row.saturated, up.saturatedSum + row.saturatedSum,
                      up.totalSum + row.totalSum};
    }
  }
}

void BuildWindows(EyeFinderState& f) {
  const int32_t b = f.BlockSize;
  const int32_t stride = f.GridColumns + 1;
  for (int32_t wy = 0; wy < f.WindowRows; ++wy) {
    // The window's blocks span grid rows wy+1..wy+4 and columns wx+1..wx+4.
    const GridSums* top = f.Sums + (wy + 1) * stride;
    const GridSums* bottom = f.Sums + (wy + 1 + kWindowBlocks) * stride;
    for (int32_t wx = 0; wx < f.WindowColumns; ++wx) {
      WindowStats& w = f.Windows[wy * f.WindowColumns + wx];
      w.bx = wx + 1;
      w.by = wy + 1;
      w.x0 = f.OriginX + w.bx * b;
      w.y0 = f.OriginY + w.by * b;
      const int32_t right = w.bx + kWindowBlocks;
      w.saturated = bottom[right].saturated - bottom[w.bx].saturated - top[right].saturated +
                    top[w.bx].saturated;
    }
  }
}

void SelectCandidates(EyeFinderState& f) {
  f.CandidateCount = 0;
  const int32_t windows = f.WindowColumns * f.WindowRows;
  const auto blockPixels = static_cast<uint32_t>(f.BlockSize * f.BlockSize);
  for (int32_t i = 0; i < windows && f.CandidateCount < kMaxCandidates; ++i) {
    WindowStats& w = f.Windows[i];
    // Cheapest first: each test needs more of the window's figures than the one before.
    if (!ReflectionFits(f, w)) continue;
    MeasureLitAndRing(f, w);
    if (!NoBrighterThanRing(w)) continue;
    MeasureHistogram(f, w);
    if (!DarkAroundReflection(f, w)) continue;
    f.Candidates[f.CandidateCount++] = {i, w.darkMean, PupilLevel(w, blockPixels)};
  }
  // This exchange order fixes where equal keys end up, and so which of two equally dark
  // candidates is tried first.
  const int n = f.CandidateCount;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (f.Candidates[j].darkMean > f.Candidates[i].darkMean) {
        std::swap(f.Candidates[i], f.Candidates[j]);
      }
    }
  }
}

}  // namespace talcore
