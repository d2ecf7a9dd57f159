// The eye finder's table stages for one half: block histograms from the pixels, window and
// ring statistics from the block records, and the candidate windows that pass the fixed
// tests, darkest first.
#include <utility>

#include "iris/eye_finder.h"

namespace talcore {

namespace {

constexpr int kSaturatedBin = kHistogramBins - 1;  // 240..255
constexpr int kLastLitBin = 14;                    // below 240
constexpr int kLastDarkBin = 5;                    // below 96
constexpr int kFirstBrightBin = 9;                 // 144..239
constexpr int kLastPupilBin = 4;                   // below 80: the dark around a reflection
constexpr int kLastPupilLevelBin = 7;
constexpr uint8_t kNoPupilLevel = 128;
constexpr uint32_t kEmptyMean = 255;
constexpr int kCellSets = 2;
constexpr uint64_t kOnePixel = uint64_t{1} << 32;

uint32_t MeanOrEmpty(uint32_t sum, uint32_t count) {
  return count == 0 ? kEmptyMean : sum / count;
}

const BlockStats& BlockAt(const EyeFinderState& f, int32_t bx, int32_t by) {
  return f.Blocks[by * f.GridColumns + bx];
}

struct SideSums {
  uint32_t count = 0, sum = 0, saturated = 0;

  void Add(const BlockStats& block) {
    count += block.totalCount;
    sum += block.totalSum;
    saturated += block.bins.count[kSaturatedBin];
  }
};

RingSide MakeSide(const SideSums& s) {
  return {s.count, s.sum, s.count == 0 ? 0 : s.sum / s.count, s.saturated};
}

void Add(Histogram& to, const Histogram& from) {
  for (int bin = 0; bin < kHistogramBins; ++bin) {
    to.count[bin] += from.count[bin];
    to.sum[bin] += from.sum[bin];
  }
}

void Subtract(Histogram& from, const Histogram& part) {
  for (int bin = 0; bin < kHistogramBins; ++bin) {
    from.count[bin] -= part.count[bin];
    from.sum[bin] -= part.sum[bin];
  }
}

// The spot is the last of the window's blocks, in row order, that adds saturated pixels.
void FindSpot(const EyeFinderState& f, WindowStats& w) {
  w.hasSpot = 0;
  w.spotColumn = w.spotRow = 0;
  for (int32_t dy = 0; dy < 4; ++dy) {
    for (int32_t dx = 0; dx < 4; ++dx) {
      if (BlockAt(f, w.bx + dx, w.by + dy).bins.count[kSaturatedBin] > 0) {
        w.hasSpot = 1;
        w.spotColumn = w.bx + dx;
        w.spotRow = w.by + dy;
      }
    }
  }
}

uint8_t PupilLevel(const WindowStats& w, uint32_t blockPixels) {
  for (int bin = 0; bin <= kLastPupilLevelBin; ++bin) {
    if (w.bins.count[bin] > blockPixels / 2) {
      return static_cast<uint8_t>(MeanOrEmpty(w.bins.sum[bin], w.bins.count[bin]));
    }
  }
  return kNoPupilLevel;
}

bool Acceptable(const EyeFinderState& f, const WindowStats& w) {
  const int32_t blockPixels = f.BlockSize * f.BlockSize;
  if (static_cast<int32_t>(w.darkCount) < f.MinDarkPixels) return false;
  const auto saturated = static_cast<int32_t>(w.bins.count[kSaturatedBin]);
  if (saturated < f.MinSaturated || saturated > f.MaxSaturated) return false;
  int32_t ringSaturated = 0;
  for (const RingSide& side : w.ring) {
    if (w.litMean > side.mean) return false;
    ringSaturated += static_cast<int32_t>(side.saturated);
  }
  if (ringSaturated > f.MaxSaturated) return false;
  if (static_cast<int32_t>(w.brightCount) > blockPixels / 2) return false;
  if (!w.hasSpot) return false;
  const BlockStats& spot = BlockAt(f, w.spotColumn, w.spotRow);
  int32_t darkAroundSpot = 0;
  for (int bin = 0; bin <= kLastPupilBin; ++bin) {
    darkAroundSpot += static_cast<int32_t>(spot.bins.count[bin]);
  }
  return darkAroundSpot >= blockPixels / 16;
}

}  // namespace

void BuildBlockHistograms(EyeFinderState& f) {
  const int32_t b = f.BlockSize;
  const ptrdiff_t stride = f.Width;
  for (int32_t by = 0; by < f.GridRows; ++by) {
    for (int32_t bx = 0; bx < f.GridColumns; ++bx) {
      BlockStats& block = f.Blocks[by * f.GridColumns + bx];
      block.x0 = bx * b + f.OriginX;
      block.y0 = by * b + f.OriginY;
      block.bx = bx;
      block.by = by;
      // Count and sum share one 64-bit cell per bin (count in the high half; a block's sum
      // stays below 2^32), and neighbouring pixels go to different sets of cells, so runs of
      // equal bins do not wait on each other.
      uint64_t cells[kCellSets][kHistogramBins] = {};
      for (int32_t r = 0; r < b; ++r) {
        const uint8_t* row = f.Image + (f.Height - 1 - (block.y0 + r)) * stride + block.x0;
        int32_t c = 0;
        for (; c + kCellSets <= b; c += kCellSets) {
          for (int k = 0; k < kCellSets; ++k) cells[k][row[c + k] >> 4] += kOnePixel + row[c + k];
        }
        for (; c < b; ++c) cells[0][row[c] >> 4] += kOnePixel + row[c];
      }
      block.totalCount = block.totalSum = 0;
      for (int bin = 0; bin < kHistogramBins; ++bin) {
        uint64_t cell = 0;
        for (int k = 0; k < kCellSets; ++k) cell += cells[k][bin];
        block.bins.count[bin] = static_cast<uint32_t>(cell >> 32);
        block.bins.sum[bin] = static_cast<uint32_t>(cell);
        block.totalCount += block.bins.count[bin];
        block.totalSum += block.bins.sum[bin];
      }
    }
  }
}

void BuildWindows(EyeFinderState& f) {
  for (int32_t wy = 0; wy < f.WindowRows; ++wy) {
    // A window's histogram is the sum of four column sums; moving one window right adds the
    // next column and drops the first.
    const int32_t by = wy + 1;
    for (int32_t bx = 1; bx < f.GridColumns - 1; ++bx) {
      Histogram& column = f.ColumnSums[bx];
      column = BlockAt(f, bx, by).bins;
      for (int32_t dy = 1; dy < 4; ++dy) Add(column, BlockAt(f, bx, by + dy).bins);
    }
    Histogram run = f.ColumnSums[1];
    for (int32_t bx = 2; bx <= 4; ++bx) Add(run, f.ColumnSums[bx]);

    for (int32_t wx = 0; wx < f.WindowColumns; ++wx) {
      if (wx > 0) {
        Add(run, f.ColumnSums[wx + 4]);
        Subtract(run, f.ColumnSums[wx]);
      }
      WindowStats& w = f.Windows[wy * f.WindowColumns + wx];
      const BlockStats& first = BlockAt(f, wx + 1, by);
      w.x0 = first.x0;
      w.y0 = first.y0;
      w.bx = first.bx;
      w.by = first.by;
      w.bins = run;
      FindSpot(f, w);
      w.litCount = w.litSum = w.darkCount = w.darkSum = w.brightCount = 0;
      for (int bin = 0; bin <= kLastLitBin; ++bin) {
        w.litCount += w.bins.count[bin];
        w.litSum += w.bins.sum[bin];
        if (bin <= kLastDarkBin) {
          w.darkCount += w.bins.count[bin];
          w.darkSum += w.bins.sum[bin];
        }
        if (bin >= kFirstBrightBin) w.brightCount += w.bins.count[bin];
      }
      w.litMean = MeanOrEmpty(w.litSum, w.litCount);
      w.darkMean = MeanOrEmpty(w.darkSum, w.darkCount);
    }
  }
}

void MeasureRings(EyeFinderState& f) {
  const int32_t windows = f.WindowColumns * f.WindowRows;
  for (int32_t i = 0; i < windows; ++i) {
    WindowStats& w = f.Windows[i];
    // The 6 x 6 square around the window spans columns bx-1..bx+4 and rows by-1..by+4.
    const int32_t left = w.bx - 1, right = w.bx + 4, top = w.by - 1, bottom = w.by + 4;
    SideSums sides[4];
    for (int32_t k = 0; k < 6; ++k) {
      sides[kRingLeft].Add(BlockAt(f, left, top + k));
      sides[kRingTop].Add(BlockAt(f, left + k, top));
      sides[kRingRight].Add(BlockAt(f, right, top + k));
      sides[kRingBottom].Add(BlockAt(f, left + k, bottom));
    }
    for (int s = 0; s < 4; ++s) w.ring[s] = MakeSide(sides[s]);
  }
}

void SelectCandidates(EyeFinderState& f) {
  f.CandidateCount = 0;
  const int32_t windows = f.WindowColumns * f.WindowRows;
  const auto blockPixels = static_cast<uint32_t>(f.BlockSize * f.BlockSize);
  for (int32_t i = 0; i < windows && f.CandidateCount < kMaxCandidates; ++i) {
    const WindowStats& w = f.Windows[i];
    if (!Acceptable(f, w)) continue;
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
