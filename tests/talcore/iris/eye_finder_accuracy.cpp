// How well the eye finder finds the pupils the virtual camera's scene renders: hundreds of
// strips with the subject at varied positions, distances, exposures and moments (eye jitter,
// pupil unrest), scored against the renderer's ground truth. Prints the share of eyes found
// and the pupil-centre error per set; fails when the in-focus, well-exposed set drops below
// what the finder achieves on it today.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "image/pixel_convert.h"
#include "iris/eye_finder.h"
#include "iris/illum_control.h"
#include "scene/scene.h"

namespace {

using vcam::scene::EyeTruth;
using vcam::scene::GroundTruth;

constexpr int kNominal = 300;

// A small deterministic generator, so every run scores the same strips.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  double Uniform(double lo, double hi) {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return lo + (hi - lo) * static_cast<double>(z >> 11) / static_cast<double>(1ull << 53);
  }

 private:
  uint64_t state_;
};

struct Score {
  int eyes = 0, found = 0, misplaced = 0;
  std::vector<double> errors;  // of the eyes found inside their pupil

  double FoundShare() const { return eyes ? static_cast<double>(found) / eyes : 0; }
  double MeanError() const {
    double sum = 0;
    for (double e : errors) sum += e;
    return errors.empty() ? 0 : sum / static_cast<double>(errors.size());
  }
  double Percentile(double p) const {
    if (errors.empty()) return 0;
    std::vector<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<size_t>(p * static_cast<double>(sorted.size() - 1))];
  }
  void Print(const char* name) const {
    std::printf(
        "%-44s eyes %4d  found %5.1f %%  misplaced %3d  error mean %.2f  p95 %.2f  max %.2f px\n",
        name, eyes, 100 * FoundShare(), misplaced, MeanError(), Percentile(0.95), Percentile(1.0));
  }
};

// A strip of the iris preview's geometry at `width`: the middle quarter-height band of the
// 4:3 source.
class StripRenderer {
 public:
  StripRenderer(int width, uint64_t subjectSeed)
      : width_(width), height_(width * 9 / 32), yuyv_(width * height_ * 2), gray_(width * height_) {
    readout_.sensorWidth = 2560;
    readout_.sensorHeight = 1920;
    readout_.sourceWidth = width;
    readout_.sourceHeight = width * 3 / 4;
    readout_.windowWidth = width;
    readout_.windowHeight = height_;
    readout_.aoiY = (readout_.sourceHeight - height_) / 2;
    renderer_ = vcam::scene::MakeRenderer(vcam::scene::Sensor::Iris, subjectSeed);
  }

  void Render(const vcam::scene::Exposure& exposure, const vcam::scene::Subject& subject,
              double time) {
    renderer_->Render(readout_, exposure, subject, time, yuyv_.data(), &truth_);
    talcore::ConvertYuyvToGray8(gray_.data(), width_, height_, yuyv_.data());
  }

  DualIrisRequest Request() {
    DualIrisRequest r{};
    r.Image = gray_.data();
    r.Width = width_;
    r.Height = height_;
    r.IrisWidth = width_ / 2;
    r.IrisHeight = height_;
    return r;
  }

  // The eye-region mean the exposure control would see with both eyes where they truly are.
  int TrueRegionMean() {
    DualIrisRequest r = Request();
    Place(r.RightEye, truth_.rightEye, r);
    Place(r.LeftEye, truth_.leftEye, r);
    return talcore::EyeRegionMean(r, 0);
  }

  const GroundTruth& Truth() const { return truth_; }

 private:
  static void Place(EyeResult& eye, const EyeTruth& truth, const DualIrisRequest& r) {
    eye.NotFound = truth.visible ? 0 : 1;
    eye.IrisX = static_cast<int>(std::lround(truth.x));
    eye.IrisY = static_cast<int>(std::lround(truth.y));
    eye.IrisRadius = r.Width / 20;
  }

  int width_, height_;
  vcam::scene::Readout readout_;
  std::unique_ptr<vcam::scene::Renderer> renderer_;
  std::vector<uint8_t> yuyv_, gray_;
  GroundTruth truth_;
};

struct Study {
  Score inFocusWellExposed, inFocusDark, inFocusBright, outOfFocus;
};

void ScoreEye(Score& score, const EyeResult& found, const EyeTruth& truth) {
  if (!truth.visible) return;
  ++score.eyes;
  if (found.NotFound) return;
  const double dx = found.CropX + found.PupilX - truth.x;
  const double dy = found.CropY + found.PupilY - truth.y;
  const double error = std::hypot(dx, dy);
  if (error > truth.pupilRadius) {
    ++score.misplaced;
    return;
  }
  ++score.found;
  score.errors.push_back(error);
}

// The exposure control holds the eye regions between 107 and 125; "well exposed" is that
// band with a margin either side, the brightness the preview shows while it settles.
constexpr int kWellExposedLow = 90, kWellExposedHigh = 135;

Study RunStudy(int width, int strips, uint64_t seed) {
  Study study;
  talcore::DeviceState state{};
  auto finder = std::make_unique<talcore::EyeFinderState>();
  state.EyeFinder = finder.get();
  Random random(seed);
  for (int subject = 0; subject < 10; ++subject) {
    StripRenderer strip(width, seed * 100 + subject);
    for (int i = 0; i < strips / 10; ++i) {
      const bool defocused = i % 5 == 4;  // one strip in five outside the focus zone
      vcam::scene::Subject s;
      s.distanceMm = defocused ? kNominal + random.Uniform(25, 60) * (i % 2 ? 1 : -1)
                               : kNominal + random.Uniform(-12, 12);
      s.offsetXmm = random.Uniform(-15, 15);
      s.offsetYmm = random.Uniform(-5, 5);
      vcam::scene::Exposure e;
      e.irLevel = static_cast<int>(random.Uniform(12, 26));
      e.shutterSeconds = 1.0 / random.Uniform(87, 250);
      e.analogGain = 24;
      e.nominalDistanceMm = kNominal;
      strip.Render(e, s, random.Uniform(0, 60));

      DualIrisRequest r = strip.Request();
      talcore::FindEyes(state, r);
      const int mean = strip.TrueRegionMean();
      Score& score = defocused                 ? study.outOfFocus
                     : mean < kWellExposedLow  ? study.inFocusDark
                     : mean > kWellExposedHigh ? study.inFocusBright
                                               : study.inFocusWellExposed;
      ScoreEye(score, r.RightEye, strip.Truth().rightEye);
      ScoreEye(score, r.LeftEye, strip.Truth().leftEye);
    }
  }
  return study;
}

void Print(int width, const Study& s) {
  std::printf("-- %d-wide strips\n", width);
  s.inFocusWellExposed.Print("in focus, eye regions 90..135");
  s.inFocusDark.Print("in focus, darker");
  s.inFocusBright.Print("in focus, brighter");
  s.outOfFocus.Print("25..60 mm out of focus");
}

// Today the finder finds every eye of the in-focus, well-exposed 640-wide set (of about 300
// eyes) inside its pupil, about a pixel from the true centre; the thresholds leave room for
// a handful of misses, and a larger loss is a fault in the finder.
TEST(EyeFinderAccuracy, PreviewStrips) {
  const Study s = RunStudy(640, 400, 1);
  Print(640, s);
  const Score& good = s.inFocusWellExposed;
  ASSERT_GE(good.eyes, 200);
  EXPECT_GE(good.FoundShare(), 0.97);
  EXPECT_EQ(good.misplaced, 0);
  EXPECT_LT(good.MeanError(), 1.5);
  EXPECT_LT(good.Percentile(0.95), 2.5);
}

TEST(EyeFinderAccuracy, StillStrips) {
  for (int width : {1280, 2560}) {
    SCOPED_TRACE(width);
    const Study s = RunStudy(width, width == 1280 ? 100 : 50, 2);
    Print(width, s);
    const Score& good = s.inFocusWellExposed;
    ASSERT_GE(good.eyes, 30);
    EXPECT_GE(good.FoundShare(), 0.95);
    EXPECT_EQ(good.misplaced, 0);
    // Errors scale with the picture: in 640-wide pixels the same bounds as the preview.
    EXPECT_LT(good.MeanError() * 640 / width, 1.5);
  }
}

}  // namespace
