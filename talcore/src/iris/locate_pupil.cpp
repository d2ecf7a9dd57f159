// The eye finder's last stage: around one candidate window, the pupil's left, right, top and
// bottom edges as the first column or row whose longest dark run falls short. Every pixel
// read stays inside the search area: the searches reach at most one block past the window.
#include "iris/eye_finder.h"

namespace talcore {

namespace {

constexpr int kPupilLevelMargin = 6;

class DarkRuns {
 public:
  DarkRuns(const EyeFinderState& f, uint8_t threshold)
      : f_(f), threshold_(threshold), span_(4 * f.BlockSize) {}

  // Longest run of dark pixels in column x, rows top..top+span-1.
  int32_t Column(int32_t x, int32_t top) const {
    int32_t best = 0, run = 0;
    for (int32_t y = top; y < top + span_; ++y) {
      run = Pixel(x, y) <= threshold_ ? run + 1 : 0;
      if (run > best) best = run;
    }
    return best;
  }

  // Longest run of dark pixels in row y, columns left..right-1.
  int32_t Row(int32_t y, int32_t left, int32_t right) const {
    const uint8_t* row = RowStart(y);
    int32_t best = 0, run = 0;
    for (int32_t x = left; x < right; ++x) {
      run = row[x] <= threshold_ ? run + 1 : 0;
      if (run > best) best = run;
    }
    return best;
  }

 private:
  const uint8_t* RowStart(int32_t y) const {
    return f_.Image + static_cast<ptrdiff_t>(f_.Height - 1 - y) * f_.Width;
  }
  uint8_t Pixel(int32_t x, int32_t y) const { return RowStart(y)[x]; }

  const EyeFinderState& f_;
  uint8_t threshold_;
  int32_t span_;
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
  const DarkRuns runs(f, f.PupilThreshold);

  int32_t o = 0;
  while (o < span && runs.Column(x0 + o, y0) < core) ++o;
  if (o == span) return 1;

  int32_t left = -1;
  for (int32_t k = 1; k < b + o; ++k) {
    if (runs.Column(x0 + o - k, y0) < edge) {
      left = x0 + o - k;
      break;
    }
  }
  if (left < 0) return 1;

  int32_t right = -1;
  for (int32_t k = 1; k < x0 + 5 * b - left; ++k) {
    if (runs.Column(left + k, y0) < edge) {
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
