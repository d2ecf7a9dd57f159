// The iris strip as the host's eye finder and exposure control will meet it: pupils where the
// truth says, saturated reflections inside them, sizes the finder assumes, brightness that
// follows the registers, and geometry that follows window, flip and mirror.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "scene/scene.h"
#include "scene_test_support.h"

namespace vcam::scene {
namespace {

using testing::BoxMean;
using testing::DarkestSquare;
using testing::Frame;
using testing::FrameMean;
using testing::GoodIrisExposure;
using testing::RenderFrame;
using testing::RingMean;
using testing::Spot;
using testing::Strip;

// Renders the infrared eye picture under chosen exposure, subject and window settings, then
// measures the pixels and compares them with the ground truth returned alongside. The renderer is
// built once for the suite and shared by most tests, while those about seeds make their own.
// Render fills in a good exposure, a default subject and time zero, so a test spells out just what
// it varies. Brightness checks mostly compare neighbouring steps by a margin, whereas geometry
// checks use pixel tolerances that often grow with the picture width.
class IrisScene : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { renderer_ = MakeRenderer(Sensor::Iris, 11); }
  static void TearDownTestSuite() { renderer_.reset(); }

  static Frame Render(const Readout& readout, const Exposure& exposure = GoodIrisExposure(),
                      const Subject& subject = Subject{}, double timeSeconds = 0) {
    return RenderFrame(*renderer_, readout, exposure, subject, timeSeconds);
  }

  // Holds a renderer only between SetUpTestSuite and TearDownTestSuite; Render dereferences it
  // without a check.
  static inline std::unique_ptr<Renderer> renderer_;
};

// Walks from the truth centre along a row or column while pixels stay pupil (dark, or a
// saturated reflection) and returns the last pupil pixel's offset.
int PupilExtent(const Frame& f, int x, int y, int dx, int dy, int threshold) {
  // Counts steps already accepted as pupil. The start pixel itself is not tested, so a walk whose
  // first neighbour fails returns 0.
  int k = 0;
  while (true) {
    const int nx = x + (k + 1) * dx;
    const int ny = y + (k + 1) * dy;
    // The bounds test comes before the pixel read, so a pupil cut by the picture border ends at
    // the last column or row.
    if (nx < 0 || ny < 0 || nx >= f.width || ny >= f.height) {
      return k;
    }
    const uint8_t v = f.Y(nx, ny);
    // Values of 250 and up count as reflection and are walked over; otherwise a glint near the
    // centre would end the walk long before the pupil's edge.
    if (v > threshold && v < 250) {
      return k;
    }
    ++k;
  }
}

TEST_F(IrisScene, PupilsAreTheDarkestCompactRegionsExactlyWhereTheTruthSays) {
  struct Case {
    int width, height;
    bool flip, mirror;
  } cases[] = {{640, 180, false, false},
               {2560, 720, false, false},
               {1280, 360, true, false},
               {640, 240, false, true},
               {640, 180, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " flip " << c.flip << " mirror " << c.mirror);
    Readout readout = Strip(c.width, c.height);
    readout.flip = c.flip;
    readout.mirror = c.mirror;
    const Frame f = Render(readout);
    // Unmirrored, the subject's right eye is seen in the left half.
    const EyeTruth* halves[2] = {&f.truth.rightEye, &f.truth.leftEye};
    // The truth names eyes by the subject's side, not by picture side, so mirroring swaps which
    // one is expected in the left half.
    if (c.mirror) {
      std::swap(halves[0], halves[1]);
    }
    for (int half = 0; half < 2; ++half) {
      const EyeTruth& eye = *halves[half];
      ASSERT_TRUE(eye.visible);
      // Each half is searched separately so that one eye cannot win for both. The square grows
      // with the picture: 8 at width 640, 32 at width 2560.
      const Spot spot =
          DarkestSquare(f, c.width / 80, half * c.width / 2, (half + 1) * c.width / 2);
      EXPECT_LT(std::hypot(spot.x - eye.x, spot.y - eye.y), eye.pupilRadius);

      const double pupil = RingMean(f, eye.x, eye.y, 0, 0.7 * eye.pupilRadius);
      // Starts two pixels outside the pupil and stops at 85% of the iris radius, keeping the soft
      // borders on both sides out of the mean.
      const double iris = RingMean(f, eye.x, eye.y, eye.pupilRadius + 2, 0.85 * eye.irisRadius);
      EXPECT_GE(pupil, 12);
      EXPECT_LE(pupil, 35);
      EXPECT_GE(iris, 80);
      EXPECT_LE(iris, 135);
      // Far enough out to clear the iris: with a radius of 32 pixels the sample starts 41 pixels
      // right of the centre.
      const int outside = static_cast<int>(eye.irisRadius * 1.3);
      const double sclera =
          BoxMean(f, static_cast<int>(eye.x) + outside, static_cast<int>(eye.y) - 2,
                  static_cast<int>(eye.x) + outside + 4, static_cast<int>(eye.y) + 3);
      EXPECT_GE(sclera, 140);
      EXPECT_LE(sclera, 215);

      // The dark disc's edges, found from its inside, agree with the truth to a pixel or so.
      const int threshold = static_cast<int>((pupil + iris) / 2);
      const int x = static_cast<int>(std::lround(eye.x));
      const int y = static_cast<int>(std::lround(eye.y));
      const int left = PupilExtent(f, x, y, -1, 0, threshold);
      const int right = PupilExtent(f, x, y, 1, 0, threshold);
      const int up = PupilExtent(f, x, y, 0, -1, threshold);
      const int down = PupilExtent(f, x, y, 0, 1, threshold);
      // Unequal extents shift the measured centre: 10 steps left and 12 right put it one pixel
      // right of x.
      EXPECT_NEAR(x + (right - left) / 2.0, eye.x, 1.5);
      EXPECT_NEAR(y + (down - up) / 2.0, eye.y, 1.5);
      // The added 1 is the start pixel: 10 left and 12 right make a run of 23 pixels, a radius of
      // 11.5.
      EXPECT_NEAR((left + right + 1) / 2.0, eye.pupilRadius, 1.5);
      EXPECT_NEAR((up + down + 1) / 2.0, eye.pupilRadius, 1.5);
    }
  }
}

TEST_F(IrisScene, SaturatedReflectionsLieInsideThePupilsOneSpotPerLitLedGroup) {
  // The selection is a bit mask of LED groups, with 0 meaning all: 6 lights two groups, while 0
  // and 7 both light three.
  struct Case {
    int width, height, selection, groups;
  } cases[] = {{640, 180, 0, 3},  {640, 180, 7, 3},  {2560, 720, 0, 3},
               {2560, 720, 1, 1}, {2560, 720, 6, 2}, {1280, 360, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " selection " << c.selection);
    Exposure exposure = GoodIrisExposure();
    exposure.irSelection = c.selection;
    const Frame f = Render(Strip(c.width, c.height), exposure);
    int perEye[2] = {0, 0};
    int stray = 0;
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        // Only full saturation counts as a reflection here, so a single 255 outside both pupils is
        // enough to fail the test.
        if (f.Y(x, y) != 255) {
          continue;
        }
        const EyeTruth* eyes[2] = {&f.truth.rightEye, &f.truth.leftEye};
        bool inside = false;
        for (int e = 0; e < 2; ++e) {
          if (std::hypot(x - eyes[e]->x, y - eyes[e]->y) < eyes[e]->pupilRadius) {
            ++perEye[e];
            inside = true;
          }
        }
        stray += inside ? 0 : 1;
      }
    }
    EXPECT_EQ(stray, 0);
    // A few pixels per spot: enough for a finder that wants a quarter block of saturation,
    // far below its upper limit of eleven blocks' width.
    const int block = c.width / 80;
    for (const int count : perEye) {
      // At width 640 a block is 8 pixels, so three groups must give 6 to 48 saturated pixels per
      // eye; at 2560 the range is 24 to 192.
      EXPECT_GE(count, c.groups * std::max(2, block / 4));
      EXPECT_LE(count, c.groups * 2 * block);
    }
  }
}

TEST_F(IrisScene, AtTheNominalDistanceEyesSitAtQuarterWidthsWithTheIrisSizeTheFinderAssumes) {
  struct Case {
    Readout readout;
  } cases[] = {{Strip(640, 180)}, {Strip(2560, 720)}, {Strip(2560, 1920)}};
  for (const Case& c : cases) {
    const int w = c.readout.windowWidth;
    SCOPED_TRACE(w);
    const Frame f = Render(c.readout);
    for (const EyeTruth* eye : {&f.truth.rightEye, &f.truth.leftEye}) {
      // For width 640 this means an iris radius of 32, with the eyes near columns 160 and 480,
      // each within 3.2 pixels.
      EXPECT_NEAR(eye->irisRadius, w / 20.0, 0.01);
      EXPECT_GE(eye->pupilRadius, 0.3 * eye->irisRadius);
      EXPECT_LE(eye->pupilRadius, 0.5 * eye->irisRadius);
      EXPECT_NEAR(eye->y, (f.height - 1) / 2.0, w / 200.0);
    }
    EXPECT_NEAR(f.truth.rightEye.x, w / 4.0, w / 200.0);
    EXPECT_NEAR(f.truth.leftEye.x, 3 * w / 4.0, w / 200.0);
  }
}

TEST_F(IrisScene, ApparentSizeScalesWithNominalOverDistanceAndOffsetsMoveTheEyes) {
  const Readout readout = Strip(2560, 720);
  const Frame nominal = Render(readout);
  Subject far;
  // Twice the nominal 300 mm, so both the iris radius and the spacing between the eyes must halve.
  far.distanceMm = 600;
  const Frame twice = Render(readout, GoodIrisExposure(), far);
  EXPECT_NEAR(twice.truth.rightEye.irisRadius, nominal.truth.rightEye.irisRadius / 2, 0.01);
  EXPECT_NEAR(twice.truth.leftEye.x - twice.truth.rightEye.x,
              (nominal.truth.leftEye.x - nominal.truth.rightEye.x) / 2, 0.5);

  // 63 mm between the pupils span half the field at the nominal distance.
  Subject moved;
  moved.offsetXmm = 10;
  moved.offsetYmm = -5;
  const Frame shifted = Render(readout, GoodIrisExposure(), moved);
  // About 20.3 pixels per millimetre, so 10 mm moves the eyes some 203 pixels right and -5 mm some
  // 102 pixels up.
  const double pixelsPerMm = 2560 / 126.0;
  EXPECT_NEAR(shifted.truth.rightEye.x - nominal.truth.rightEye.x, 10 * pixelsPerMm, 0.5);
  EXPECT_NEAR(shifted.truth.rightEye.y - nominal.truth.rightEye.y, -5 * pixelsPerMm, 0.5);
}

double NoseBridgeMean(const Frame& f) {
  // Samples the skin between the eyes: at 640x180 columns 280 to 360 and rows 60 to 120, well
  // clear of irises around columns 160 and 480. Pupils and glints therefore do not disturb the
  // brightness comparison.
  return BoxMean(f, f.width * 7 / 16, f.height / 3, f.width * 9 / 16, f.height * 2 / 3);
}

TEST_F(IrisScene, BrightnessRisesWithLightShutterAndGainAndFallsWithDistance) {
  // Each sweep changes one setting through apply and states whether the mean should climb or drop
  // along its values.
  struct Sweep {
    const char* name;
    void (*apply)(Exposure&, Subject&, double);
    std::vector<double> values;
    bool rising;
  } sweeps[] = {
      {"irLevel",
       [](Exposure& e, Subject&, double v) { e.irLevel = static_cast<int>(v); },
       {2, 8, 14, 20, 26, 31},
       true},
      {"shutter",
       [](Exposure& e, Subject&, double v) { e.shutterSeconds = v; },
       {1.0 / 500, 1.0 / 250, 1.0 / 180, 1.0 / 120},
       true},
      {"gain",
       [](Exposure& e, Subject&, double v) { e.analogGain = static_cast<int>(v); },
       {0, 6, 12, 18},
       true},
      {"distance",
       [](Exposure&, Subject& s, double v) { s.distanceMm = v; },
       {230, 300, 380, 480},
       false},
      {"white",
       [](Exposure& e, Subject&, double v) { e.whiteLevel = static_cast<int>(v); },
       {0, 128, 255},
       true},
      {"flash",
       [](Exposure& e, Subject&, double v) { e.flashLevel = static_cast<int>(v); },
       {0, 64, 255},
       true},
  };
  const Readout readout = Strip(640, 180);
  for (const Sweep& sweep : sweeps) {
    SCOPED_TRACE(sweep.name);
    // Starts beyond any possible mean on the side that lets the first step pass; a rising sweep
    // must still begin above 1.
    double previous = sweep.rising ? -1 : 1e9;
    for (const double value : sweep.values) {
      // Rebuilt for every value, so the swept setting is the only difference between steps. The
      // baseline must come before apply, which would otherwise be overwritten.
      Exposure exposure;
      exposure.irLevel = 12;
      exposure.analogGain = 6;
      exposure.shutterSeconds = 1.0 / 250;
      Subject subject;
      sweep.apply(exposure, subject, value);
      const double mean = NoseBridgeMean(Render(readout, exposure, subject));
      if (sweep.rising) {
        EXPECT_GT(mean, previous + 2) << value;
      } else {
        EXPECT_LT(mean, previous - 2) << value;
      }
      previous = mean;
    }
  }
}

TEST_F(IrisScene, LedGroupsAddLightAndTheExposureRangeReachesBothEnds) {
  Exposure exposure = GoodIrisExposure();
  double previous = -1;
  // The masks are ordered by number of lit groups, not by value, since 0 stands for all of them.
  for (const int selection : {1, 3, 0}) {  // one group, two groups, all three
    exposure.irSelection = selection;
    const double mean = NoseBridgeMean(Render(Strip(640, 180), exposure));
    EXPECT_GT(mean, previous + 10) << selection;
    previous = mean;
  }

  Exposure bright;
  bright.irLevel = 31;
  bright.analogGain = 40;
  bright.shutterSeconds = 1.0 / 30;
  const Frame burnt = Render(Strip(640, 180), bright);
  const auto saturated =
      std::count_if(burnt.yuyv.begin(), burnt.yuyv.end(), [](uint8_t v) { return v == 255; });
  // The buffer holds two bytes per pixel and neutral chroma is 128, so only luma can reach 255. At
  // 640x180 more than 103,680 of the 115,200 luma bytes must be saturated.
  EXPECT_GT(saturated, burnt.width * burnt.height * 9 / 10);

  Exposure dark;
  dark.analogGain = 0;
  dark.shutterSeconds = 1.0 / 1000;
  EXPECT_LT(FrameMean(Render(Strip(640, 180), dark)), 6);
}

TEST_F(IrisScene, ToneCurveIsAppliedLast) {
  uint8_t inverted[256];
  for (int i = 0; i < 256; ++i) {
    // An inverting curve exposes anything added after it: noise put on top of the curved value
    // would break the exact relation between the two frames.
    inverted[i] = static_cast<uint8_t>(255 - i);
  }
  Exposure exposure = GoodIrisExposure();
  // Both frames use the same time as well as the same exposure, so the curve is their only
  // difference.
  const Frame plain = Render(Strip(640, 180), exposure, Subject{}, 2.5);
  exposure.toneCurve = inverted;
  const Frame curved = Render(Strip(640, 180), exposure, Subject{}, 2.5);
  for (size_t i = 0; i < plain.yuyv.size(); i += 2) {
    // A plain 40 must become exactly 215; i / 2 reports the pixel index.
    ASSERT_EQ(curved.yuyv[i], 255 - plain.yuyv[i]) << i / 2;
    // Chroma must bypass the curve, which would turn 128 into 127.
    ASSERT_EQ(curved.yuyv[i + 1], 128);
  }
}

TEST_F(IrisScene, FlipAndMirrorMoveTheTruthWithThePicture) {
  const Frame straight = Render(Strip(640, 180));
  struct Case {
    bool flip, mirror;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flip " << c.flip << " mirror " << c.mirror);
    Readout readout = Strip(640, 180);
    readout.flip = c.flip;
    readout.mirror = c.mirror;
    const Frame f = Render(readout);
    // Eyes are paired by name, not by picture side: after mirroring, the right eye is still
    // rightEye but lies in the other half.
    const EyeTruth* pairs[2][2] = {{&straight.truth.rightEye, &f.truth.rightEye},
                                   {&straight.truth.leftEye, &f.truth.leftEye}};
    for (const auto& pair : pairs) {
      // Reflection runs about the pixel grid, from 0 to 639, so column 160 lands on 479; using 640
      // would be one pixel off.
      const double x = c.mirror ? 639 - pair[0]->x : pair[0]->x;
      const double y = c.flip ? 179 - pair[0]->y : pair[0]->y;
      EXPECT_NEAR(pair[1]->x, x, 1e-6);
      EXPECT_NEAR(pair[1]->y, y, 1e-6);
    }
  }
}

TEST_F(IrisScene, AnEyeWhoseCentreLeavesTheWindowIsNotVisible) {
  struct Case {
    int aoiX, aoiY, width, height;
    bool mirror, right, left;
  } cases[] = {
      {0, 0, 640, 100, false, false, false},   // above the eyes
      {0, 150, 320, 180, false, true, false},  // left half of the source only
      {0, 150, 320, 180, true, true, false},   // mirroring does not change what is inside
      {320, 150, 320, 180, false, false, true}, {0, 0, 640, 480, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.aoiX << "," << c.aoiY << " " << c.width << "x" << c.height);
    Readout readout = Strip(640, 180);
    // Only the window changes. The source size stays as Strip set it, so the eyes keep their scale
    // near source columns 160 and 480, and a 320-wide window holds one of them.
    readout.aoiX = c.aoiX;
    readout.aoiY = c.aoiY;
    readout.windowWidth = c.width;
    readout.windowHeight = c.height;
    readout.mirror = c.mirror;
    const Frame f = Render(readout);
    EXPECT_EQ(f.truth.rightEye.visible, c.right);
    EXPECT_EQ(f.truth.leftEye.visible, c.left);
  }
}

TEST_F(IrisScene, AbsentSubjectLeavesADimWallWithoutEyes) {
  Subject nobody;
  nobody.present = false;
  const Frame f = Render(Strip(640, 180), GoodIrisExposure(), nobody);
  EXPECT_FALSE(f.truth.rightEye.visible);
  EXPECT_FALSE(f.truth.leftEye.visible);
  const double mean = FrameMean(f);
  EXPECT_LT(mean, 40);
  // Scans chroma bytes along with luma; with no eye present there is nothing to give a saturated
  // reflection.
  EXPECT_EQ(std::count(f.yuyv.begin(), f.yuyv.end(), 255), 0);
  // Nothing compact and dark stands out of the wall.
  EXPECT_GT(DarkestSquare(f, 8, 0, f.width).mean, 0.6 * mean);
}

TEST_F(IrisScene, SameSeedAndTimeGiveTheSameFrameAnotherSeedDoesNot) {
  auto first = MakeRenderer(Sensor::Iris, 5);
  auto second = MakeRenderer(Sensor::Iris, 5);
  auto other = MakeRenderer(Sensor::Iris, 6);
  const Readout readout = Strip(640, 180);
  const Frame a = RenderFrame(*first, readout, GoodIrisExposure(), Subject{}, 1.25);
  const Frame b = RenderFrame(*second, readout, GoodIrisExposure(), Subject{}, 1.25);
  const Frame c = RenderFrame(*other, readout, GoodIrisExposure(), Subject{}, 1.25);
  // Reuses the first renderer at a later time, so this difference comes from time rather than from
  // the seed.
  const Frame later = RenderFrame(*first, readout, GoodIrisExposure(), Subject{}, 1.5);
  // Compares whole buffers, so even a single differing noise value would count.
  EXPECT_EQ(a.yuyv, b.yuyv);
  EXPECT_EQ(a.truth.rightEye.x, b.truth.rightEye.x);
  EXPECT_NE(a.yuyv, c.yuyv);
  EXPECT_NE(a.yuyv, later.yuyv);
}

// Strongest local contrast across the limbus (iris to sclera) on the rows through the eye
// centre, away from the reflections whose glare blurs into halos.
double EdgeSteepness(const Frame& f) {
  const EyeTruth& eye = f.truth.rightEye;
  double steepest = 0;
  // Takes five rows around the centre and keeps the steepest value found, so one row with weak
  // contrast does not lower the result.
  for (int y = static_cast<int>(eye.y) - 2; y <= static_cast<int>(eye.y) + 2; ++y) {
    // Looks only to the right of the eye, from 0.7 to 1.3 iris radii. The span scales with the
    // truth, so it still straddles the limbus when distance changes the eye's size.
    for (int x = static_cast<int>(eye.x + 0.7 * eye.irisRadius);
         x < static_cast<int>(eye.x + 1.3 * eye.irisRadius); ++x) {
      // A central difference in luma levels per pixel: neighbours of 100 and 140 give 20.
      steepest = std::max(steepest, std::abs(f.Y(x + 1, y) - f.Y(x - 1, y)) / 2.0);
    }
  }
  return steepest;
}

TEST_F(IrisScene, DefocusBlursTheEyeOutsideTheDepthOfField) {
  auto steepness = [](double distanceMm) {
    Subject subject;
    subject.distanceMm = distanceMm;
    // The shutter makes up for the LEDs' fall-off, so only focus changes the edges.
    Exposure exposure = GoodIrisExposure();
    // LED light falls with the square of distance, so 360 mm needs 1.44 times the shutter time and
    // 180 mm only 0.36 times.
    exposure.shutterSeconds *= (distanceMm / 300) * (distanceMm / 300);
    return EdgeSteepness(Render(Strip(640, 180), exposure, subject));
  };
  const double sharp = steepness(300);
  // A 4% step either way from 300 mm must stay nearly as sharp, which bounds the depth of field
  // from both sides.
  EXPECT_GT(steepness(312), 0.8 * sharp);
  EXPECT_GT(steepness(288), 0.8 * sharp);
  const double soft = steepness(360);
  EXPECT_LT(soft, 0.6 * sharp);
  // Closer up the eye is drawn larger, yet its edge must be softer still, because 180 mm is
  // further out of focus than 360 mm.
  EXPECT_LT(steepness(180), soft);
}

TEST_F(IrisScene, LiveEyesJitterSlightlyWhileAPrintedPhotoStaysStillAndHasNoGlints) {
  const Readout readout = Strip(2560, 720);
  Subject photo;
  photo.spoof = true;
  // Start inverted so that the first live frame sets both ends of the range.
  double lo = 1e9, hi = -1e9;
  const Frame still = Render(readout, GoodIrisExposure(), photo, 0);
  for (int i = 0; i < 30; ++i) {
    const double t = i / 30.0;
    const Frame live = Render(readout, GoodIrisExposure(), Subject{}, t);
    lo = std::min(lo, live.truth.rightEye.x);
    hi = std::max(hi, live.truth.rightEye.x);
    const Frame printed = Render(readout, GoodIrisExposure(), photo, t);
    // Exact equality, though live and printed frames alternate on one renderer: neither time nor
    // the live eye's motion may leak into the photo.
    EXPECT_EQ(printed.truth.rightEye.x, still.truth.rightEye.x);
  }
  // At this width the bounds correspond to roughly 0.01 to 0.25 mm of movement over one second of
  // frames.
  EXPECT_GT(hi - lo, 0.2);
  EXPECT_LT(hi - lo, 5.0);

  // The photo's pupils are still dark, but its reflections are ink, not mirrors.
  EXPECT_EQ(std::count(still.yuyv.begin(), still.yuyv.end(), 255), 0);
  const EyeTruth& eye = still.truth.rightEye;
  EXPECT_LT(RingMean(still, eye.x, eye.y, 0, 0.7 * eye.pupilRadius), 60);
}

TEST_F(IrisScene, MeanLumaTracksTheRenderedFrame) {
  // MeanLuma takes no readout, so its estimate is held against the full-height picture rather than
  // a narrow strip around the eyes.
  const Readout full = Strip(640, 480);
  double previous = -1;
  for (const int level : {6, 12, 20, 28}) {
    Exposure exposure = GoodIrisExposure();
    exposure.irLevel = level;
    const double estimate = renderer_->MeanLuma(exposure, Subject{});
    const double rendered = FrameMean(Render(full, exposure));
    // The tolerance is 8% plus two levels: a rendered mean of 100 allows an error of 10.
    EXPECT_NEAR(estimate, rendered, 0.08 * rendered + 2) << level;
    // The estimate must also rise strictly with the LED level, which the tolerance alone would not
    // guarantee.
    EXPECT_GT(estimate, previous);
    previous = estimate;
  }
  Subject nobody;
  nobody.present = false;
  EXPECT_LT(renderer_->MeanLuma(GoodIrisExposure(), nobody),
            0.5 * renderer_->MeanLuma(GoodIrisExposure(), Subject{}));
}

}  // namespace
}  // namespace vcam::scene
