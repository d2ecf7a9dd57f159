// EyeFinderState: the eye finder's working state (geometry, picture and its three tables),
// allocated zeroed once per open device so nothing is allocated per frame.
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

// Histogram bins of 16 grey levels each: bin 15 holds the saturated pixels (240..255).
inline constexpr int kHistogramBins = 16;

// Table capacity, in grid cells of one half. Every 4:3 frame of the resolution table fits
// (32 x 52 blocks at widths that are multiples of 80, 36 x 64 at 176 x 144 and 352 x 288), so
// the finder also runs on full stills; a picture whose grid is larger still is not searched
// and both eyes come back not found.
inline constexpr int kMaxGridCells = 36 * 64;
inline constexpr int kMaxCandidates = 16;
// A grid that fits the tables has at least 6 rows and 6 columns, so at most this many of
// either.
inline constexpr int kMaxGridColumns = kMaxGridCells / 6;
// Running sums over the grid have one more row and column than the grid.
inline constexpr int kMaxGridSumCells = kMaxGridCells + kMaxGridColumns + 6 + 1;
// The picture's sides are the sensor's size registers, words, so a block (an eightieth of the
// width) is at most 819 pixels; per-column counts and runs over a block's rows fit 16 bits. The
// search area is less than 40 blocks wide.
inline constexpr int kMaxBlockSize = 65535 / 80;
inline constexpr int kMaxSearchWidth = 40 * kMaxBlockSize;

// Pixel count and sum of values per bin, as two arrays so that adding histograms is plain
// vector work. A bin's mean is sum / count, 255 for an empty bin.
struct Histogram {
  uint32_t count[kHistogramBins];
  uint32_t sum[kHistogramBins];
};

// One block of the grid; its top-left pixel is (OriginX + bx B, OriginY + by B), top-down.
struct BlockStats {
  // From the pass over the pixels, for every block: the pixels of 240 or more, and the sums
  // of all pixel values and of those of the saturated pixels.
  uint32_t saturated;
  uint32_t totalSum, saturatedSum;
  // The histogram only for the blocks that a window's histogram tests reach, when first
  // needed.
  int32_t histogramBuilt;
  Histogram bins;
};

// A block's figures summed over the blocks above and left of one grid corner. Sums wrap
// modulo 2^32; the figure of a window or a ring side, the difference of four such sums, comes
// out exact.
struct GridSums {
  uint32_t saturated, saturatedSum, totalSum;
};

struct RingSide {
  uint32_t count;
  uint32_t sum;
  uint32_t mean;
  uint32_t saturated;
};

enum RingSideIndex { kRingLeft, kRingTop, kRingRight, kRingBottom };

// Position and saturated pixels are set for every window. The candidate tests run cheapest
// first, and the figures each needs are filled in only for the windows that passed the tests
// before it: the lit figures, spot and ring once the reflection fits, the histogram with the
// dark and bright figures once the window is no brighter than its ring. A window that fails
// one test cannot become a candidate whatever its later figures are.
struct WindowStats {
  int32_t x0, y0, bx, by;  // of the window's top-left block
  uint32_t saturated;      // pixels of 240 or more
  uint32_t litCount, litSum, litMean;
  uint32_t darkCount, darkSum, darkMean;
  uint32_t brightCount;
  int32_t hasSpot;  // 0: no saturated pixel anywhere in the window
  int32_t spotColumn, spotRow;
  RingSide ring[4];
  Histogram bins;
};

struct EyeCandidate {
  int32_t window;     // index into the window table
  uint32_t darkMean;  // sort key
  uint8_t pupilLevel;
};

struct EyeFinderState {
  // Geometry of the current picture size; GridFits is 0 when the picture cannot be searched
  // (too small for one block, or a grid beyond the tables).
  int32_t Width, Height;
  int32_t BlockSize;
  int32_t Margin;
  int32_t GridColumns, GridRows;
  int32_t WindowColumns, WindowRows;
  int32_t MinDarkPixels;
  int32_t MinSaturated;
  int32_t MaxSaturated;
  int32_t IrisRadius;
  int32_t GridFits;

  // The half being searched and the request's picture.
  int32_t OriginX, OriginY;
  const uint8_t* Image;
  int32_t IrisWidth, IrisHeight;
  uint8_t PupilThreshold;

  BlockStats Blocks[kMaxGridCells];
  // The block figures summed up to each grid corner: (GridColumns + 1) x (GridRows + 1), row
  // by row.
  GridSums Sums[kMaxGridSumCells];
  // For the block row being measured: saturated pixels per pixel column, and per group of 8
  // columns the saturated pixels and the sum of the pixel values.
  uint16_t ColumnCounts[kMaxSearchWidth];
  uint64_t GroupCounts[kMaxSearchWidth / 8 + 1];
  uint64_t GroupSums[kMaxSearchWidth / 8 + 1];
  // Longest dark run per column around the candidate being located.
  uint16_t ColumnRuns[kMaxSearchWidth];
  WindowStats Windows[kMaxGridCells];
  EyeCandidate Candidates[kMaxCandidates];
  int32_t CandidateCount;
};

// Allocates state.EyeFinder zeroed; 1 when the allocation fails.
int CreateEyeFinder(DeviceState& state);

}  // namespace talcore
