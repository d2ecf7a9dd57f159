// The eye finder's last stage: around one candidate window, the pupil's left, right, top and
// bottom edges as the first column or row whose longest dark run falls short. Every pixel
// read stays inside the search area: the searches reach at most one block past the window.
#include <emmintrin.h>

#include <algorithm>

#include "iris/eye_finder.h"

namespace talcore {

namespace {

constexpr int kPupilLevelMargin = 6;

class DarkRuns {
 public:
  // Works out the column runs at once: for every column the edge searches around the window
  // at (x0, y0) can test, x0-B+1 .. x0+5B-1, over rows y0..y0+4B-1.
  DarkRuns(EyeFinderState& f, uint8_t threshold, int32_t x0, int32_t y0)
      : f_(f), threshold_(threshold), first_(x0 - f.BlockSize + 1) {
    MeasureColumns(6 * f.BlockSize - 1, y0, 4 * f.BlockSize);
  }

  // Longest run of dark pixels in column x.
  int32_t Column(int32_t x) const { return f_.ColumnRuns[x - first_]; }

  // Longest run of dark pixels in row y, columns left..right-1, sixteen pixels at a time as
  // bits (bit i for column x + i). A load reaches up to 15 pixels past `right`, which the
  // margin of 4B (at least 20) pixels right of the search area holds.
  int32_t Row(int32_t y, int32_t left, int32_t right) const {
    const uint8_t* row = RowStart(y);
    const __m128i t = _mm_set1_epi8(static_cast<char>(threshold_));
    int32_t best = 0, run = 0;
    for (int32_t x = left; x < right; x += 16) {
      const int32_t n = std::min(16, right - x);
      const uint32_t all = (1u << n) - 1;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const uint32_t dark =
          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, t), v))) & all;
      if (dark == all) {
        run += n;
        continue;
      }
      // The run so far goes on through the dark pixels at the start, ends at the first light
      // one; the runs inside follow, and a new run starts after the last light pixel.
      best = std::max({best, run + __builtin_ctz(~dark), LongestRun(dark)});
      run = n - 1 - (31 - __builtin_clz(~dark & all));
    }
    return std::max(best, run);
  }

 private:
  const uint8_t* RowStart(int32_t y) const {
    return f_.Image + static_cast<ptrdiff_t>(f_.Height - 1 - y) * f_.Width;
  }

  // Sixteen columns at a time down the rows (there are at least 29), in 16-bit lanes (a run is
  // at most 4B rows): a column's run grows by one on a dark pixel and drops to zero on a light
  // one, and its longest run follows.
  void MeasureColumns(int32_t columns, int32_t top, int32_t rows) {
    const ptrdiff_t up = f_.Width;  // memory rows run bottom-up
    const uint8_t* start = RowStart(top) + first_;
    const __m128i t = _mm_set1_epi8(static_cast<char>(threshold_));
    const __m128i one = _mm_set1_epi16(1);
    // The last sixteen end at the range's end, overlapping the ones before, so no pixel
    // outside the range is read.
    for (int32_t c = 0; c < columns; c += 16) {
      const int32_t at = std::min(c, columns - 16);
      __m128i runLow = _mm_setzero_si128(), runHigh = runLow, bestLow = runLow, bestHigh = runLow;
      const uint8_t* p = start + at;
      for (int32_t r = 0; r < rows; ++r, p -= up) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i dark = _mm_cmpeq_epi8(_mm_min_epu8(v, t), v);
        runLow = _mm_and_si128(_mm_add_epi16(runLow, one), _mm_unpacklo_epi8(dark, dark));
        runHigh = _mm_and_si128(_mm_add_epi16(runHigh, one), _mm_unpackhi_epi8(dark, dark));
        bestLow = _mm_max_epi16(bestLow, runLow);
        bestHigh = _mm_max_epi16(bestHigh, runHigh);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(f_.ColumnRuns + at), bestLow);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(f_.ColumnRuns + at + 8), bestHigh);
    }
  }

  // Longest run of one bits.
  static int32_t LongestRun(uint32_t bits) {
    int32_t length = 0;
    for (; bits != 0; bits &= bits >> 1) ++length;
    return length;
  }

  EyeFinderState& f_;
  uint8_t threshold_;
  int32_t first_;
};

}  // namespace

int LocatePupil(EyeFinderState& f, int candidate, EyeResult& eye) {
  const EyeCandidate& c = f.Candidates[candidate];
  const WindowStats& w = f.Windows[c.window];
  const int32_t b = f.BlockSize;
  const int32_t x0 = w.x0, y0 = w.y0, span = 4 * b;
  const int32_t core = 3 * b / 4;
  const int32_t edge = b / 5;
  f.PupilThreshold = static_cast<uint8_t>(c.pupilLevel + kPupilLevelMargin);
  // With blocks under 5 pixels an edge needs a run shorter than 0: none is ever found.
  if (edge == 0) return 1;
  const DarkRuns runs(f, f.PupilThreshold, x0, y0);

  int32_t o = 0;
  while (o < span && runs.Column(x0 + o) < core) ++o;
  if (o == span) return 1;

  int32_t left = -1;
  for (int32_t k = 1; k < b + o; ++k) {
    if (runs.Column(x0 + o - k) < edge) {
      left = x0 + o - k;
      break;
    }
  }
  if (left < 0) return 1;

  int32_t right = -1;
  for (int32_t k = 1; k < x0 + 5 * b - left; ++k) {
    if (runs.Column(left + k) < edge) {
      right = left + k;
      break;
    }
  }
  if (right < 0) return 1;
  const int32_t darkWidth = right - left;

  int32_t o2 = 0;
  while (o2 < span && runs.Row(y0 + o2, left, right) < core) ++o2;
  if (o2 == span) return 1;

  int32_t top = -1;
  for (int32_t k = 1; k < b + o2; ++k) {
    if (runs.Row(y0 + o2 - k, left, right) < edge) {
      top = y0 + o2 - k;
      break;
    }
  }
  if (top < 0) return 1;

  int32_t darkHeight = -1;
  for (int32_t k = 1; k < y0 + 5 * b - top; ++k) {
    if (runs.Row(top + k, left, right) < edge) {
      darkHeight = k - 1;
      break;
    }
  }
  if (darkHeight < 0) return 1;

  // The edges are the first columns and rows outside the dark region: the width counts the
  // dark columns plus one, the height the dark rows alone.
  eye.NotFound = 0;
  eye.CropX = f.OriginX;
  eye.CropY = f.OriginY;
  eye.PupilRadius = darkWidth / 2 + 1;
  eye.PupilX = left + darkWidth / 2 + 1 - f.OriginX;
  eye.PupilY = top + darkHeight / 2 - f.OriginY;
  eye.IrisX = eye.PupilX;
  eye.IrisY = eye.PupilY;
  eye.IrisRadius = f.Width / 20;
  return 0;
}

}  // namespace talcore
