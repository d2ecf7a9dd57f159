// Dual iris extraction and quality rating.
#include "iris/dual_iris.h"

#include <cstdlib>
#include <cstring>

#include "iris/eye_finder.h"
#include "transport/vendor_requests.h"

namespace talcore {

namespace {

constexpr int32_t kRatedWidth = 2560;
// Strictly above, so 251 to 255 count as saturated, while 249 and 250 fall in neither this count
// nor the 8 to 248 histogram.
constexpr int32_t kSaturatedAbove = 250;
constexpr int kLowestCounted = 8, kHighestCounted = 248;
constexpr int kFocusSlackMm = 12;

bool AcceptedStrip(int32_t width, int32_t height) {
  switch (width) {
    case 640:
      return height == 180;
    case 1280:
      return height == 360;
    case kRatedWidth:
      return height >= 720;
  }
  return false;
}

// Passing this keeps every later cut inside the strip and makes the pixel count that RateIris
// divides by non-zero.
bool UsableCut(const DualIrisRequest& r) {
  return r.Image != nullptr && r.IrisWidth > 0 && r.IrisHeight > 0 && r.IrisWidth % 4 == 0 &&
         r.IrisWidth <= r.Width && r.IrisHeight <= r.Height;
}

void ClearResult(EyeResult& eye) {
  eye.NotFound = 1;
  eye.DistanceScore = 0;
  eye.SaturationPercent = 0;
  eye.DynamicRange = 0;
  eye.MeanLevel = 0;
  eye.UsableRange = 0;
  eye.Reserved = 0;
}

// Left (or top) edge of a cut of `cut` pixels centred on `centre`, kept inside `whole`.
int32_t CutEdge(int32_t centre, int32_t cut, int32_t whole) {
  if (cut >= whole) return 0;
  // With cut 320 and whole 640, centre 600 gives edge 440; 440 + 320 passes 640, so the edge
  // becomes 320.
  const int32_t edge = centre - cut / 2;
  if (edge < 0) return 0;
  if (edge + cut >= whole) return whole - cut;
  return edge;
}

int32_t DistanceScore(int32_t distance, int32_t nominal) {
  const int32_t miss = std::abs(distance - nominal);
  // The steeper rate covers the whole miss, so the score drops at the limit: 12 off gives 76, 13
  // off gives 61, and 34 or more gives 0.
  const int32_t penalty = miss <= kFocusSlackMm ? 2 * miss : 3 * miss;
  return penalty > 100 ? 0 : 100 - penalty;
}

void SearchEye(DeviceState& state, const DualIrisRequest& request, StripHalf half, EyeResult& eye,
               uint8_t* buffer) {
  // NotFound stays 1 here, which also keeps RateIris from reading the null buffer.
  if (buffer == nullptr) return;
  EyeFinderState& f = *state.EyeFinder;
  SelectHalf(f, half);
  FindEyeInHalf(f, eye);
  if (!eye.NotFound) CutIris(request, eye, buffer);
}

}  // namespace

void CutIris(const DualIrisRequest& r, EyeResult& eye, uint8_t* buffer) {
  const int32_t w = r.IrisWidth, h = r.IrisHeight;
  const int32_t x0 = CutEdge(eye.CropX + eye.PupilX, w, r.Width);
  const int32_t y0 = CutEdge(eye.CropY + eye.PupilY, h, r.Height);
  // Both pictures are stored bottom-up: buffer row 0 is strip row y0 + h - 1 (top-down).
  for (int32_t row = 0; row < h; ++row) {
    const int32_t stripRow = y0 + h - 1 - row;
    // For Height 720, h 480 and y0 100, buffer row 0 is strip row 579, read from stored row 140.
    const uint8_t* from = r.Image + static_cast<ptrdiff_t>(r.Height - 1 - stripRow) * r.Width + x0;
    std::memcpy(buffer + static_cast<ptrdiff_t>(row) * w, from, static_cast<size_t>(w));
  }
  // Crop plus pupil or iris position must still name the same strip pixel afterwards, so these
  // four shifts need the old CropX and CropY and come before their update.
  eye.PupilX += eye.CropX - x0;
  eye.IrisX += eye.CropX - x0;
  eye.PupilY += eye.CropY - y0;
  eye.IrisY += eye.CropY - y0;
  eye.CropX = x0;
  eye.CropY = y0;
}

void RateIris(DeviceState& state, const DualIrisRequest& r, EyeResult& eye, const uint8_t* buffer) {
  uint16_t distance = 0;  // a failed read leaves 0: a low score
  ReadRegister(state, REG_DISTANCE, &distance);
  eye.DistanceScore = DistanceScore(distance, state.NominalDistance);
  if (eye.NotFound) return;

  const int64_t n = static_cast<int64_t>(r.IrisWidth) * r.IrisHeight;
  uint32_t histogram[256] = {};
  int64_t sum = 0, saturated = 0;
  int largest = 0, smallest = 255;
  for (int64_t i = 0; i < n; ++i) {
    const int v = buffer[i];
    sum += v;
    if (v > kSaturatedAbove) ++saturated;
    if (v >= kLowestCounted && v <= kHighestCounted) {
      ++histogram[v];
      if (v > largest) largest = v;
      if (v < smallest) smallest = v;
    }
  }
  uint32_t peak = 0;
  for (const uint32_t count : histogram) {
    if (count > peak) peak = count;
  }
  // A level must hold more than a twelfth of the peak to count as an end of the range: with a peak
  // of 1200, at least 101 pixels. The strict comparison also keeps empty levels out when the
  // threshold is 0.
  const uint32_t threshold = peak / 12;
  int lo = 0, hi = 0;
  for (int level = 0; level <= 127; ++level) {
    if (histogram[level] > threshold) {
      lo = level;
      break;
    }
  }
  for (int level = 255; level >= 129; --level) {
    if (histogram[level] > threshold) {
      hi = level;
      break;
    }
  }
  // A picture with nothing dark (or nothing bright) gets a nominal end of the range.
  if (lo > 100) lo = 20;
  // This also catches hi still at 0, when no level from 129 up passed the threshold.
  if (hi < 156) hi = kHighestCounted;

  eye.SaturationPercent = static_cast<int32_t>(saturated * 100 / n);
  // Each division truncates: the widest counted span, 248 - 8 = 240, gives 94, then 45.
  eye.DynamicRange = (largest - smallest) * 100 / 255 * 48 / 100;
  eye.MeanLevel = static_cast<int32_t>(sum / n);
  eye.UsableRange = hi - lo;
  eye.Reserved = 0;
}

int32_t GetDualIrisImages(DeviceState& state, DualIrisRequest* request) {
  if (request == nullptr || state.EyeFinder == nullptr) return 1;
  DualIrisRequest& r = *request;
  // Clearing comes before the size checks so that a refused request reports both eyes as not
  // found.
  ClearResult(r.RightEye);
  ClearResult(r.LeftEye);
  if (!AcceptedStrip(r.Width, r.Height) || !UsableCut(r)) return 1;

  EyeFinderSetup(*state.EyeFinder, r);
  // Both halves share one finder state, so each eye is searched and cut before the next half is
  // selected.
  SearchEye(state, r, StripHalf::Left, r.RightEye, r.RightIrisBuffer);
  SearchEye(state, r, StripHalf::Right, r.LeftEye, r.LeftIrisBuffer);
  if (r.Width == kRatedWidth) {
    RateIris(state, r, r.RightEye, r.RightIrisBuffer);
    RateIris(state, r, r.LeftEye, r.LeftIrisBuffer);
  }
  return r.RightEye.NotFound && r.LeftEye.NotFound ? 1 : 0;
}

}  // namespace talcore
