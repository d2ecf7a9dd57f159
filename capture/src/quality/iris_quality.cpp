// The iris quality figures: limbus search, the ring's cover, levels, sharpness and the overall
// score, as iris_quality.h defines them.
#include "quality/iris_quality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace capture {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSideHalfAngle = kPi / 6;  // 30 degrees either side of the horizontal
// An odd count puts one ray exactly on the horizontal: 31 rays over 60 degrees lie 2 degrees
// apart, with k = 15 at angle 0.
constexpr int kSideAngles = 31;
constexpr int kPupilRays = 32;
constexpr int kReflection = 250;

// Top-down access to bottom-up rows.
class Pixels {
 public:
  Pixels(const uint8_t* picture, int32_t width, int32_t height)
      : picture_(picture), width_(width), height_(height) {}
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // Row 0 from the top is the last row in memory. There is no bounds check, so callers must test
  // Inside first or go through Sample.
  int At(int x, int y) const { return picture_[static_cast<size_t>(height_ - 1 - y) * width_ + x]; }
  // The level at (x, y) rounded to a pixel, or -1 outside the picture.
  int Sample(double x, double y) const {
    // Rounding, unlike a plain cast, does not pull -0.9 onto column 0; it gives -1, which Inside
    // rejects.
    const int ix = static_cast<int>(std::lround(x));
    const int iy = static_cast<int>(std::lround(y));
    return Inside(ix, iy) ? At(ix, iy) : -1;
  }

 private:
  const uint8_t* picture_;
  int32_t width_, height_;
};

double Clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// Mean level at distance r from (cx, cy) over the side's angles (direction -1 left, +1 right),
// reflections and pixels outside left out; -1 when nothing is left.
double SideMean(const Pixels& p, double cx, double cy, double r, int direction) {
  int sum = 0, n = 0;
  for (int k = 0; k < kSideAngles; ++k) {
    const double angle = -kSideHalfAngle + 2 * kSideHalfAngle * k / (kSideAngles - 1);
    const int v = p.Sample(cx + direction * r * std::cos(angle), cy + r * std::sin(angle));
    if (v < 0 || v >= kReflection) continue;
    sum += v;
    ++n;
  }
  return n > 0 ? static_cast<double>(sum) / n : -1;
}

// The limbus's distance from (cx, cy) on one side: the steepest rise of the side's profile
// over 4 pixels; 0 when the profile is too short.
double LimbusRadius(const Pixels& p, double cx, double cy, double rp, int direction) {
  // Starting beyond the pupil keeps its own edge, also a steep rise, from being taken for the
  // limbus. With rp = 40 the search runs from 51 to at most 200.
  const int first = static_cast<int>(1.2 * rp) + 3;
  const int last = static_cast<int>(std::min<double>(5 * rp, std::max(p.Width(), p.Height())));
  std::vector<double> profile;
  for (int r = first; r <= last; ++r) {
    const double mean = SideMean(p, cx, cy, r, direction);
    // The profile must stay gapless, because its index i stands for the distance first + i.
    // Skipping an empty distance would shift every later radius, so the search ends here instead.
    if (mean < 0) break;
    profile.push_back(mean);
  }
  double best = 0;
  int at = -1;
  for (size_t i = 2; i + 2 < profile.size(); ++i) {
    const double rise = profile[i + 2] - profile[i - 2];
    // Starting from 0 with a strict comparison, a profile that never brightens also yields 0, and
    // of equal rises the one nearest the pupil wins.
    if (rise > best) {
      best = rise;
      at = static_cast<int>(i);
    }
  }
  return at < 0 ? 0 : first + at;
}

// One single level gives 0 bits, two equally common levels 1 bit, and an even spread over all 256
// levels 8 bits. Empty bins are skipped because 0 times log2(0) is not a number.
double Entropy(const Pixels& p) {
  std::array<uint32_t, 256> histogram{};
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) ++histogram[p.At(x, y)];
  const double n = static_cast<double>(p.Width()) * p.Height();
  double bits = 0;
  for (const uint32_t count : histogram) {
    if (count == 0) continue;
    const double share = count / n;
    bits -= share * std::log2(share);
  }
  return bits;
}

// The 2 x 2 mean at (x, y)..(x+1, y+1), times 4.
int Block(const Pixels& p, int x, int y) {
  return p.At(x, y) + p.At(x + 1, y) + p.At(x, y + 1) + p.At(x + 1, y + 1);
}

// The ramps meet the flat part at 1: 20 % and 65 % both give 0.5, while 10 % and 80 % give 0.
double DilationFactor(double dilation) {
  if (dilation < 30) return Clamp01((dilation - 10) / 20);
  if (dilation > 50) return Clamp01((80 - dilation) / 30);
  return 1;
}

// The pupil and iris circles have separate centres, so the ring may be wider on one side.
struct Ring {
  double cx, cy, rp;  // pupil
  double ix, iy, r;   // iris
  bool Holds(double x, double y) const {
    const double dp = std::hypot(x - cx, y - cy);
    const double di = std::hypot(x - ix, y - iy);
    // The one-pixel gap at both edges leaves out pixels that blend two regions.
    return dp >= rp + 1 && di <= r - 1;
  }
  bool Lateral(double x, double y) const {
    // The wedge opens from the iris centre on both sides: 60 pixels sideways it admits rows up to
    // 34 away.
    return std::abs(y - iy) <= std::abs(x - ix) * std::tan(kSideHalfAngle);
  }
};

}  // namespace

// Each stage feeds the next: the limbus radii fix the ring, the ring's median decides which pixels
// are open, and the open pixels give the iris level that the contrasts and the pupil boundary
// need. An early return leaves measured false and overall at 255, though some figures may already
// be filled in, so callers must check measured first.
IrisQuality MeasureIrisQuality(const uint8_t* picture, int32_t width, int32_t height,
                               const EyeResult& eye) {
  IrisQuality q;
  if (picture == nullptr || eye.NotFound != 0 || eye.PupilRadius <= 0 || width < 8 || height < 8)
    return q;
  const Pixels p(picture, width, height);
  const double cx = eye.PupilX, cy = eye.PupilY, rp = eye.PupilRadius;
  if (!p.Inside(eye.PupilX, eye.PupilY)) return q;

  const double left = LimbusRadius(p, cx, cy, rp, -1);
  const double right = LimbusRadius(p, cx, cy, rp, +1);
  if (left <= 0 || right <= 0) return q;
  // With cx = 320, left = 100 and right = 110, the centre moves to 325 and the radius is 105,
  // which puts the edges at 220 and 430, exactly where the two sides were found.
  const Ring ring{cx, cy, rp, cx + (right - left) / 2, cy, (left + right) / 2};
  q.irisRadius = ring.r;
  q.irisX = ring.ix;
  q.irisY = ring.iy;
  q.pupilDilation = 100 * rp / ring.r;
  q.concentricity = 100 * Clamp01(1 - std::abs(ring.ix - cx) / ring.r);

  // The ring's bounding box, in and out of the picture.
  const int x0 = static_cast<int>(std::floor(ring.ix - ring.r));
  const int x1 = static_cast<int>(std::ceil(ring.ix + ring.r));
  const int y0 = static_cast<int>(std::floor(ring.iy - ring.r));
  const int y1 = static_cast<int>(std::ceil(ring.iy + ring.r));

  std::vector<uint8_t> lateral;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (p.Inside(x, y) && ring.Holds(x, y) && ring.Lateral(x, y) && p.At(x, y) < kReflection)
        lateral.push_back(static_cast<uint8_t>(p.At(x, y)));
  if (lateral.empty()) return q;
  // A partial sort is enough for the median; with an even count it takes the upper of the two
  // middle values.
  std::nth_element(lateral.begin(), lateral.begin() + lateral.size() / 2, lateral.end());
  const double m = lateral[lateral.size() / 2];

  // Cover, iris level and the band-pass power in one pass over the ring.
  int64_t ringPixels = 0, open = 0, irisSum = 0;
  double power = 0;
  int64_t powerCount = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (!ring.Holds(x, y)) continue;
      // Counting comes before the Inside test, so a ring cut off by the picture's edge loses
      // usable area.
      ++ringPixels;
      if (!p.Inside(x, y)) continue;
      const int v = p.At(x, y);
      // For m = 100 the levels 45 to 138 count as open.
      if (v >= kReflection || v > 1.3 * m + 8 || v < 0.45 * m) continue;
      ++open;
      irisSum += v;
      // The filter reads from x - 2 to x + 3, and likewise in y, because the outer blocks are two
      // pixels wide. Open pixels nearer the edge still count as cover but add no power.
      if (x >= 2 && y >= 2 && x + 3 < width && y + 3 < height) {
        // Blocks are sums of four, so f is four times the filter's value and is divided by 4
        // below. An even area gives 0 whatever its brightness.
        const int f = 4 * Block(p, x, y) - Block(p, x - 2, y) - Block(p, x + 2, y) -
                      Block(p, x, y - 2) - Block(p, x, y + 2);
        power += (f / 4.0) * (f / 4.0);
        ++powerCount;
      }
    }
  if (ringPixels == 0 || open == 0) return q;
  q.usableArea = 100.0 * open / ringPixels;
  const double irisMean = static_cast<double>(irisSum) / open;

  int64_t pupilSum = 0, pupilCount = 0;
  for (int y = static_cast<int>(cy - rp); y <= static_cast<int>(cy + rp); ++y)
    for (int x = static_cast<int>(cx - rp); x <= static_cast<int>(cx + rp); ++x)
      if (p.Inside(x, y) && std::hypot(x - cx, y - cy) < 0.7 * rp && p.At(x, y) < 200) {
        pupilSum += p.At(x, y);
        ++pupilCount;
      }
  const double pupilMean = pupilCount > 0 ? static_cast<double>(pupilSum) / pupilCount : 0;
  // The floor of 1 avoids dividing by zero when both means are black.
  q.irisPupilContrast = 100 * (irisMean - pupilMean) / std::max(irisMean + pupilMean, 1.0);

  double scleraSum = 0;
  int scleraCount = 0;
  for (const int direction : {-1, 1})
    for (double r = 1.1 * ring.r; r <= 1.3 * ring.r; r += 1) {
      const double mean = SideMean(p, ring.ix, ring.iy, r, direction);
      // Distances with no usable pixel are skipped. If none remains on either side, the contrast
      // stays 0 and the other figures are still measured.
      if (mean < 0) continue;
      scleraSum += mean;
      ++scleraCount;
    }
  if (scleraCount > 0) {
    const double sclera = scleraSum / scleraCount;
    q.irisScleraContrast = 100 * (sclera - irisMean) / std::max(sclera + irisMean, 1.0);
  }

  // The pupil's boundary along rays, crossing half-way from pupil to iris level; reflections
  // inside the pupil count as pupil.
  const double crossing = (pupilMean + irisMean) / 2;
  double radii[kPupilRays];
  int rays = 0;
  for (int k = 0; k < kPupilRays; ++k) {
    const double angle = 2 * kPi * k / kPupilRays;
    // A reflection does not end the ray, which steps on past it; a ray that leaves the picture
    // first contributes no radius.
    for (double r = 0.75 * rp; r <= 2 * rp; r += 0.5) {
      const int v = p.Sample(cx + r * std::cos(angle), cy + r * std::sin(angle));
      if (v < 0) break;
      if (v >= crossing && v < kReflection) {
        radii[rays++] = r;
        break;
      }
    }
  }
  // A spread needs at least two radii; with fewer, circularity stays 0. A mean of 40 with a
  // deviation of 2 gives 95.
  if (rays > 1) {
    double mean = 0, spread = 0;
    for (int i = 0; i < rays; ++i) mean += radii[i];
    mean /= rays;
    for (int i = 0; i < rays; ++i) spread += (radii[i] - mean) * (radii[i] - mean);
    q.pupilCircularity = 100 * Clamp01(1 - std::sqrt(spread / rays) / mean);
  }

  q.greyScaleBits = Entropy(p);

  const double side = 0.6 * ring.r, vertical = 0.2 * ring.r;
  // The tightest side decides. For R = 100 centred at (320, 110) in a 640 x 220 picture, the sides
  // give over 3.6, the top 0.5 and the bottom 0.45, so the figure is 45. An iris crossing the edge
  // goes negative and is clamped to 0.
  const double adequacy =
      std::min({(ring.ix - ring.r) / side, (width - 1 - ring.ix - ring.r) / side,
                (ring.iy - ring.r) / vertical, (height - 1 - ring.iy - ring.r) / vertical});
  q.marginAdequacy = 100 * Clamp01(adequacy);

  if (powerCount > 0) {
    const double meanPower = power / static_cast<double>(powerCount);
    // A mean power equal to the knee, 100, scores 50; 200 scores 80.
    q.sharpness =
        100 * meanPower * meanPower / (meanPower * meanPower + kSharpnessKnee * kSharpnessKnee);
  }

  // As a product, one factor at 0 makes the score 0. A usable area of 60 and a sharpness of 80
  // with the other factors full give 0.5 x 0.8, so 40. The result never exceeds 100 and cannot be
  // mistaken for 255.
  const double overall = Clamp01((q.usableArea - 40) / 40) * (q.sharpness / 100) *
                         (q.marginAdequacy / 100) * DilationFactor(q.pupilDilation) *
                         Clamp01((q.irisRadius - 70) / 35) * Clamp01(q.irisPupilContrast / 30);
  q.overall = static_cast<uint8_t>(std::lround(100 * overall));
  q.measured = true;
  return q;
}

}  // namespace capture
