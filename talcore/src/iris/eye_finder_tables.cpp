// The eye finder's table stages for one half: block histograms from the pixels, window and
// ring statistics from the block records, and the candidate windows that pass the fixed
// tests, darkest first.
#include <cstring>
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

uint32_t MeanOrEmpty(uint32_t sum, uint32_t count) {
  return count == 0 ? kEmptyMean : sum / count;
}

const BlockStats& BlockAt(const EyeFinderState& f, int32_t bx, int32_t by) {
  return f.Blocks[by * f.GridColumns + bx];
}

struct SideSums {
  uint32_t count = 0, sum = 0, saturated = 0;

  void Add(const BlockStats& block) {
    for (const BinStats& bin : block.bins) {
      count += bin.count;
      sum += bin.sum;
    }
    saturated += block.bins[kSaturatedBin].count;
  }
};

RingSide MakeSide(const SideSums& s) {
  return {s.count, s.sum, s.count == 0 ? 0 : s.sum / s.count, s.saturated};
}

uint8_t PupilLevel(const WindowStats& w, uint32_t blockPixels) {
  for (int bin = 0; bin <= kLastPupilLevelBin; ++bin) {
    if (w.bins[bin].count > blockPixels / 2) return static_cast<uint8_t>(w.bins[bin].mean);
  }
  return kNoPupilLevel;
}

bool Acceptable(const EyeFinderState& f, const WindowStats& w) {
  const int32_t blockPixels = f.BlockSize * f.BlockSize;
  if (static_cast<int32_t>(w.darkCount) < f.MinDarkPixels) return false;
  const auto saturated = static_cast<int32_t>(w.bins[kSaturatedBin].count);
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
    darkAroundSpot += static_cast<int32_t>(spot.bins[bin].count);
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
      // Counted locally so the compiler keeps the bins out of the table while it runs.
      uint32_t count[kHistogramBins] = {};
      uint32_t sum[kHistogramBins] = {};
      for (int32_t r = 0; r < b; ++r) {
        const uint8_t* row = f.Image + (f.Height - 1 - (block.y0 + r)) * stride + block.x0;
        for (int32_t c = 0; c < b; ++c) {
          const uint8_t v = row[c];
          ++count[v >> 4];
          sum[v >> 4] += v;
        }
      }
      for (int bin = 0; bin < kHistogramBins; ++bin) block.bins[bin] = {count[bin], sum[bin]};
    }
  }
}

void BuildWindows(EyeFinderState& f) {
  for (int32_t wy = 0; wy < f.WindowRows; ++wy) {
    for (int32_t wx = 0; wx < f.WindowColumns; ++wx) {
      WindowStats& w = f.Windows[wy * f.WindowColumns + wx];
      std::memset(&w, 0, sizeof w);
      const BlockStats& first = BlockAt(f, wx + 1, wy + 1);
      w.x0 = first.x0;
      w.y0 = first.y0;
      w.bx = first.bx;
      w.by = first.by;
      uint32_t mostSaturated = 0;
      for (int32_t dy = 0; dy < 4; ++dy) {
        for (int32_t dx = 0; dx < 4; ++dx) {
          const BlockStats& block = BlockAt(f, w.bx + dx, w.by + dy);
          for (int bin = 0; bin < kHistogramBins; ++bin) {
            w.bins[bin].count += block.bins[bin].count;
            w.bins[bin].sum += block.bins[bin].sum;
          }
          // The spot ends on the last block, in row order, that added saturated pixels.
          if (w.bins[kSaturatedBin].count > mostSaturated) {
            mostSaturated = w.bins[kSaturatedBin].count;
            w.hasSpot = 1;
            w.spotColumn = w.bx + dx;
            w.spotRow = w.by + dy;
          }
        }
      }
      for (int bin = 0; bin < kHistogramBins; ++bin) {
        WindowBin& wb = w.bins[bin];
        wb.mean = MeanOrEmpty(wb.sum, wb.count);
        if (bin <= kLastLitBin) {
          w.litCount += wb.count;
          w.litSum += wb.sum;
        }
        if (bin <= kLastDarkBin) {
          w.darkCount += wb.count;
          w.darkSum += wb.sum;
        }
        if (bin >= kFirstBrightBin && bin <= kLastLitBin) w.brightCount += wb.count;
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
