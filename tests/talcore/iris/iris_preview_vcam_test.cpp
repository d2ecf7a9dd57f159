// The iris preview against a real virtual camera: the exposure control's closed loop from a
// too bright and a too dark scene, the zone LED, the infrared switching off and on with the
// subject, and automatic-acquisition readiness.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "iris/eye_finder.h"
#include "iris/illum_control.h"
#include "open_camera_test.h"
#include "talcore.h"

namespace {

constexpr int kWidth = 640, kHeight = 180;
// Brightness 125: the controller aims between b + 44 and b + 64, b = 62.
constexpr int kBandLow = 107, kBandHigh = 125;
// A mean counts as settled once it stays in the band for this many frames.
constexpr int kSettledFrames = 10;

class IrisPreviewOnCamera : public testsupport::OpenCameraTest {
 protected:
  // The viewer's iris preview: a 640 x 180 strip across the middle of a 640 x 480 source.
  static void StartPreview(int format) {
    const std::pair<uint32_t, int> settings[] = {{OC_CONTROL_WINDOW_WIDTH, kWidth},
                                                 {OC_CONTROL_WINDOW_HEIGHT, kHeight},
                                                 {OC_CONTROL_SOURCE_WIDTH, 640},
                                                 {OC_CONTROL_SOURCE_HEIGHT, 480},
                                                 {OC_CONTROL_AOI_Y, 150},
                                                 {OC_CONTROL_FORMAT, format},
                                                 {OC_CONTROL_CAPTURE, 1}};
    for (const auto& [control, value] : settings) {
      ASSERT_EQ(OcSetControlValue(control, value, 2), OC_SUCCESS) << control;
    }
  }

  // Takes one preview frame (format 6) and returns the mean grey of the eye regions as the
  // controller measures it.
  int Frame() {
    uint32_t bytes = 0;
    EXPECT_EQ(OcGetImage(picture_.data(), picture_.size(), &bytes), OC_SUCCESS);
    DualIrisRequest r{};
    r.Image = picture_.data();
    r.Width = kWidth;
    r.Height = kHeight;
    r.IrisWidth = kWidth / 2;
    r.IrisHeight = kHeight;
    r.RightEye.NotFound = r.LeftEye.NotFound = 1;
    talcore::EyeFinderSetup(*finder_, r);
    talcore::SelectHalf(*finder_, talcore::StripHalf::Left);
    talcore::FindEyeInHalf(*finder_, r.RightEye);
    talcore::SelectHalf(*finder_, talcore::StripHalf::Right);
    talcore::FindEyeInHalf(*finder_, r.LeftEye);
    return talcore::EyeRegionMean(r, 0);
  }

  // Frames until the eye regions' mean settles in the band (the first frame of the settled
  // run), or -1 within `limit` frames. `trace` collects the means.
  int FramesToSettle(int limit, std::string* trace) {
    int run = 0;
    for (int frame = 1; frame <= limit; ++frame) {
      const int mean = Frame();
      *trace += std::to_string(mean) + " ";
      run = mean >= kBandLow && mean <= kBandHigh ? run + 1 : 0;
      if (run == kSettledFrames) return frame - kSettledFrames + 1;
    }
    return -1;
  }

  static int Control(uint32_t id) {
    uint16_t value = 0;
    EXPECT_EQ(OcGetControlValue(id, &value, 2, nullptr), OC_SUCCESS);
    return value;
  }
  int Register(const char* reg) const { return camera_->State()["registers"]["0"][reg]; }

  std::unique_ptr<talcore::EyeFinderState> finder_ = std::make_unique<talcore::EyeFinderState>();
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(kWidth * kHeight * 3);
};

TEST_F(IrisPreviewOnCamera, ExposureSettlesFromATooBrightStart) {
  StartPreview(OC_FORMAT_RGB8);
  const int first = Frame();
  EXPECT_GT(first, kBandHigh);
  std::string trace = std::to_string(first) + " ";
  const int frames = FramesToSettle(300, &trace);
  std::printf("too bright start: settled after %d frames: %s\n", frames, trace.c_str());
  ASSERT_GT(frames, 0) << trace;
  EXPECT_LE(frames, 200) << trace;
  // Darkening lowered the light first, then shortened the exposure; the gain stayed.
  const auto state = camera_->State();
  EXPECT_EQ(state["registers"]["0"]["49"], (48 / 4) * 8);
  EXPECT_LT(state["registers"]["0"]["37"], 171);
  EXPECT_EQ(state["sensor"]["0"]["53"], 24);
}

TEST_F(IrisPreviewOnCamera, ExposureSettlesFromATooDarkStart) {
  // Settled at the working distance, the subject stepping back by 100 mm gets little more than
  // half the camera's light: the picture starts too dark for the settled exposure.
  StartPreview(OC_FORMAT_RGB8);
  std::string trace;
  ASSERT_GT(FramesToSettle(300, &trace), 0) << trace;
  const int settledShutter = Register("37");
  const int settledInfrared = Register("49");
  camera_->Ctl("subject distance 400");
  for (int i = 0; i < 3; ++i) Frame();  // frames already in flight show the nearer subject
  const int first = Frame();
  EXPECT_LT(first, kBandLow);
  trace = std::to_string(first) + " ";
  const int frames = FramesToSettle(300, &trace);
  std::printf("too dark start: settled after %d frames: %s\n", frames, trace.c_str());
  ASSERT_GT(frames, 0) << trace;
  EXPECT_LE(frames, 200) << trace;
  // Brightened by a longer exposure or more infrared light.
  EXPECT_TRUE(Register("37") > settledShutter || Register("49") > settledInfrared)
      << Register("37") << " " << Register("49");
}

// Longest row run of pixels equal to `value` (bytes per pixel = its size) in the last frame.
int LongestRun(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& value) {
  const size_t bytes = value.size();
  int best = 0;
  for (int y = 0; y < kHeight; ++y) {
    int run = 0;
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &picture[(y * kWidth + x) * bytes];
      run = std::equal(value.begin(), value.end(), p) ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

int Count(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& value, int pixels) {
  int n = 0;
  for (int i = 0; i < pixels; ++i) {
    n += std::equal(value.begin(), value.end(), &picture[i * value.size()]);
  }
  return n;
}

TEST_F(IrisPreviewOnCamera, EyeMarksInEveryFormat) {
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_OVERLAY, 1, 2), OC_SUCCESS);
  struct Case {
    int format;
    std::vector<uint8_t> cross, focusCircle;
  } cases[] = {{OC_FORMAT_RGB24, {192, 192, 192}, {0, 255, 0}},
               {OC_FORMAT_RGB565, {0x18, 0xC6}, {0xE0, 0x07}},
               {OC_FORMAT_RGB8, {192}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 0, 2), OC_SUCCESS);
    StartPreview(c.format);
    // The cross's horizontal bar is 2 x 40 pixels, the circle drawn over its left end; with
    // both eyes in focus there are two green circles of 228 pixels each.
    auto marked = [&] {
      return LongestRun(picture_, c.cross) == 79 &&
             (c.focusCircle.empty() || Count(picture_, c.focusCircle, kWidth * kHeight) == 2 * 228);
    };
    int frames = 0;
    while (!marked() && frames < 300) {
      Frame();
      ++frames;
    }
    EXPECT_TRUE(marked()) << "after " << frames << " frames";
  }
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_OVERLAY, 0, 2), OC_SUCCESS);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_LT(LongestRun(picture_, {192}), 20);
}

TEST_F(IrisPreviewOnCamera, LedShowsTheDistanceZone) {
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_RGB_LED, 8, 2), OC_SUCCESS);
  StartPreview(OC_FORMAT_RGB565);
  struct Case {
    int distance, led;
  } cases[] = {{270, 0x100}, {300, 0x200}, {330, 0x400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    camera_->Ctl("subject distance " + std::to_string(c.distance));
    // Four readings fill the average, after the frames still in flight from before the move.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(Register("18"), c.led);
  }
  // Stills are not analysed: the LED keeps the preview's last zone.
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 0, 2), OC_SUCCESS);
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 2, 2), OC_SUCCESS);
  camera_->Ctl("subject distance 270");
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Register("18"), 0x400);
}

// Reads and writes of register `reg` on the iris channel so far.
struct Accesses {
  int reads, writes;
};

TEST_F(IrisPreviewOnCamera, SettledPreviewSendsOnlyWhatChanges) {
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_RGB_LED, 8, 2), OC_SUCCESS);
  StartPreview(OC_FORMAT_RGB8);
  std::string trace;
  ASSERT_GT(FramesToSettle(300, &trace), 0) << trace;
  auto counts = [&](const char* reg) {
    const auto count = camera_->State()["counts"]["0"][reg];
    return Accesses{count["reads"], count["writes"]};
  };
  auto frames = [&](int n) {
    const Accesses shutter = counts("37"), led = counts("18"), distance = counts("60");
    for (int i = 0; i < n; ++i) Frame();
    const Accesses s = counts("37"), l = counts("18"), d = counts("60");
    return std::vector<int>{s.writes - shutter.writes, l.writes - led.writes,
                            d.reads - distance.reads};
  };

  // The subject stays at the working distance: the LED stays green and is not sent again;
  // the shutter goes out only with the odd exposure step. The distance is read every frame.
  const std::vector<int> settled = frames(30);
  EXPECT_LT(settled[0], 10) << "shutter writes";
  EXPECT_EQ(settled[1], 0) << "LED writes";
  EXPECT_EQ(settled[2], 30) << "distance reads";
  EXPECT_EQ(Register("18"), 0x200);
  EXPECT_EQ(Register("37"), Control(OC_CONTROL_SHUTTER));

  // Any control write may have reached them: both go out again on the next frame.
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_BRIGHTNESS, 125, 2), OC_SUCCESS);
  const std::vector<int> afterControl = frames(1);
  EXPECT_EQ(afterControl[0], 1);
  EXPECT_EQ(afterControl[1], 1);
  // So does a new stream.
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 0, 2), OC_SUCCESS);
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 1, 2), OC_SUCCESS);
  frames(1);
  EXPECT_EQ(camera_->State()["log"].back()["reg"], 18);
  EXPECT_EQ(Register("18"), 0x200);
}

TEST_F(IrisPreviewOnCamera, InfraredOffWhileTheSubjectIsAway) {
  StartPreview(OC_FORMAT_RGB24);
  for (int i = 0; i < 10; ++i) Frame();
  ASSERT_NE(Register("49"), 0);

  camera_->Ctl("subject absent");
  int frames = 0;
  while (Register("49") != 0 && frames < 20) {
    Frame();
    ++frames;
  }
  std::printf("infrared off after %d frames without a subject\n", frames);
  EXPECT_EQ(Register("49"), 0);
  // Frames while it is off leave the exposure alone.
  const int shutter = Register("37");
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Register("49"), 0);
  EXPECT_EQ(Register("37"), shutter);

  camera_->Ctl("subject present");
  frames = 0;
  while (Register("49") == 0 && frames < 20) {
    Frame();
    ++frames;
  }
  std::printf("infrared back on after %d frames with the subject back\n", frames);
  // At the automatic level, which followed the empty room's darker picture until switch-off.
  EXPECT_NE(Register("49"), 0);
  EXPECT_EQ(Register("49"), Control(OC_CONTROL_IR_ILLUMINATION) * 8);
}

// Readiness is judged on the subject's steadiness over the hold time, which runs on the wall
// clock: the camera sends at its own pace, so frame time and wall time agree and every frame is
// a new exposure. (Unlimited, the camera keeps resending the frame it last rendered while
// nothing in its scene changes; once the exposure has settled on a still subject, that is one
// picture, noise and all, for good, and a pupil the eye finder misses in it stays missed.)
class IrisPreviewAtCameraRate : public IrisPreviewOnCamera {
 protected:
  std::vector<std::string> CameraArgs() const override { return {}; }
};

TEST_F(IrisPreviewAtCameraRate, ReadyWhenSteadyNotWhileMoving) {
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_AUTO_ACQUIRE, 1, 2), OC_SUCCESS);
  camera_->Ctl("scenario static");
  StartPreview(OC_FORMAT_RGB8);
  // The loop ends at readiness, which comes within about a second of streaming; the deadline
  // only keeps a broken build from looping forever.
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(60);
  int frames = 0;
  while (Control(OC_CONTROL_AUTO_ACQUIRE_READY) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    Frame();
    ++frames;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  std::printf("ready after %d frames, %lld ms of streaming\n", frames, static_cast<long long>(ms));
  ASSERT_EQ(Control(OC_CONTROL_AUTO_ACQUIRE_READY), 1);

  // A subject drifting sideways by 2 mm (about 10 pixels) a frame is never steady.
  for (int i = 0; i < 40; ++i) {
    camera_->Ctl(i % 20 < 10 ? "subject move 2 0" : "subject move -2 0");
    Frame();
    if (i >= 2) {
      ASSERT_EQ(Control(OC_CONTROL_AUTO_ACQUIRE_READY), 0) << "frame " << i;
    }
  }
}

}  // namespace
