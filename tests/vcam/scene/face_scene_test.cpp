// The colour face picture: real chroma, brightness that follows the light, a subject that
// scales with distance, and repeatable frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "scene/scene.h"
#include "scene_test_support.h"

namespace vcam::scene {
namespace {

using testing::Frame;
using testing::FrameMean;
using testing::RenderFrame;

Readout FaceReadout(int width, int height) {
  Readout r;
  r.sensorWidth = 1600;
  r.sensorHeight = 1200;
  r.sourceWidth = r.windowWidth = width;
  r.sourceHeight = r.windowHeight = height;
  return r;
}

class FaceScene : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { renderer_ = MakeRenderer(Sensor::Face, 3); }
  static void TearDownTestSuite() { renderer_.reset(); }

  static Frame Render(const Exposure& exposure = Exposure{}, const Subject& subject = Subject{},
                      const Readout& readout = FaceReadout(320, 240)) {
    return RenderFrame(*renderer_, readout, exposure, subject, 0.5);
  }

  static inline std::unique_ptr<Renderer> renderer_;
};

// Mean U and V over a box, both relative to neutral.
void MeanChroma(const Frame& f, int x0, int y0, int x1, int y1, double& u, double& v) {
  double su = 0, sv = 0;
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0 & ~1; x < x1; x += 2) {
      su += f.Chroma(x, y) - 128;
      sv += f.Chroma(x + 1, y) - 128;
      ++n;
    }
  }
  u = su / n;
  v = sv / n;
}

TEST_F(FaceScene, TheFaceIsSkinColouredAndTheRoomHasColoursToo) {
  const Frame f = Render();
  EXPECT_FALSE(f.truth.rightEye.visible);
  double u = 0, v = 0;
  // Cheek below the subject's right eye: warm skin, more red than blue.
  MeanChroma(f, 120, 120, 140, 140, u, v);
  EXPECT_GT(v, 4);
  EXPECT_LT(u, -2);
  // Chroma varies over the picture rather than sitting at neutral.
  double spread = 0;
  for (size_t i = 1; i < f.yuyv.size(); i += 2) {
    spread += std::abs(f.yuyv[i] - 128);
  }
  EXPECT_GT(spread / (f.yuyv.size() / 2), 4);
}

TEST_F(FaceScene, WhiteLightShutterAndGainBrightenThePicture) {
  struct Case {
    int white;
    double shutter;
    int gain;
  } steps[] = {{0, 1.0 / 120, 0}, {0, 1.0 / 60, 0}, {200, 1.0 / 60, 0}, {200, 1.0 / 60, 6}};
  double previous = -1;
  for (const Case& c : steps) {
    Exposure e;
    e.whiteLevel = c.white;
    e.shutterSeconds = c.shutter;
    e.analogGain = c.gain;
    const double mean = FrameMean(Render(e));
    EXPECT_GT(mean, previous + 3) << c.white << " " << c.gain;
    previous = mean;
    EXPECT_NEAR(renderer_->MeanLuma(e, Subject{}), mean, 0.08 * mean + 2);
  }
}

TEST_F(FaceScene, TheSubjectShrinksWithDistanceAndLeavesTheRoomWhenAbsent) {
  Subject far;
  far.distanceMm = 900;
  Subject nobody;
  nobody.present = false;
  const Frame near = Render();
  const Frame distant = Render(Exposure{}, far);
  const Frame empty = Render(Exposure{}, nobody);
  // A patch of cheek at the nominal distance: face when near, room when the subject steps
  // back or leaves. Compared byte by byte, luma and chroma alike.
  auto difference = [](const Frame& a, const Frame& b) {
    double sum = 0;
    for (int y = 134; y < 142; ++y) {
      for (int x = 118; x < 126; ++x) {
        const size_t i = 2 * (static_cast<size_t>(y) * a.width + x);
        sum += std::abs(a.yuyv[i] - b.yuyv[i]) + std::abs(a.yuyv[i + 1] - b.yuyv[i + 1]);
      }
    }
    return sum / 64;
  };
  EXPECT_GT(difference(near, empty), 20);
  EXPECT_LT(difference(distant, empty), 6);
}

TEST_F(FaceScene, SameSeedGivesTheSameFrame) {
  auto other = MakeRenderer(Sensor::Face, 3);
  const Frame a = Render();
  const Frame b = RenderFrame(*other, FaceReadout(320, 240), Exposure{}, Subject{}, 0.5);
  EXPECT_EQ(a.yuyv, b.yuyv);
}

}  // namespace
}  // namespace vcam::scene
