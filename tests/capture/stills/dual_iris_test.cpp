// Dual iris captures against the virtual camera: the button capture's set of files, its
// diagnostic marks and the dual panel, checked against the camera's ground truth; and the
// automatic capture's collection of the required eyes over several captures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <regex>

#include "capture_fixture.h"

namespace capture {
namespace {

using testing::Bmp;
using testing::CaptureTest;
using testing::FilesMatching;
using testing::ReadBmp;

constexpr int kIrisW = 640, kIrisH = 480;
// The library names an eye by the half of the strip it is found in (the subject's right eye is
// seen in the left half). The eyes are 1,280 pixels apart at the nominal distance, about 20
// pixels a millimetre, so a sideways move of 45 mm takes one eye out of the strip and leaves
// the other one alone in the opposite half. (Closer in, where one eye could leave and the
// other stay in its own half, the eye finder finds neither.)
const char* const kEyeOnlyInRightHalf = "subject move 45 0";
const char* const kEyeOnlyInLeftHalf = "subject move -45 0";
const char* const kBackFromLeftHalf = "subject move 45 0";

// The strip columns of the eyes the camera shows.
std::vector<double> VisibleEyeColumns(const nlohmann::json& truth) {
  std::vector<double> columns;
  for (const char* eye : {"rightEye", "leftEye"})
    if (truth[eye]["visible"].get<bool>()) columns.push_back(truth[eye]["x"].get<double>());
  return columns;
}

struct Point {
  double x, y;
};

// Centre of the pupil (its dark pixels) in a 640 x 480 iris picture, top-down.
Point PupilCentre(const Bmp& eye) {
  double sx = 0, sy = 0, n = 0;
  for (int row = 0; row < eye.height; ++row)
    for (int x = 0; x < eye.width; ++x)
      if (eye.pixels[static_cast<size_t>(row) * eye.width + x] < 40) {
        sx += x;
        sy += eye.height - 1 - row;
        ++n;
      }
  return n > 0 ? Point{sx / n, sy / n} : Point{-1, -1};
}

// Where a cut picture sits in the strip (top-down left and top edge), found by its content.
bool FindCut(const Bmp& strip, const Bmp& eye, int* left, int* top) {
  const size_t w = static_cast<size_t>(strip.width);
  auto stripRow = [&](int y) { return &strip.pixels[(strip.height - 1 - y) * w]; };
  auto eyeRow = [&](int y) {
    return &eye.pixels[static_cast<size_t>(eye.height - 1 - y) * eye.width];
  };
  for (int y = 0; y + eye.height <= strip.height; ++y)
    for (int x = 0; x + eye.width <= strip.width; ++x) {
      bool same = true;
      for (int r = 0; r < eye.height && same; ++r)
        same = std::memcmp(stripRow(y + r) + x, eyeRow(r), eye.width) == 0;
      if (same) {
        *left = x;
        *top = y;
        return true;
      }
    }
  return false;
}

class DualIrisTest : public CaptureTest {
 protected:
  // The eye picture's pupil in strip coordinates, after checking the file's shape.
  Point EyeInStrip(const Bmp& strip, const std::string& file, int* left, int* top) {
    const Bmp eye = ReadBmp(file);
    EXPECT_TRUE(eye.valid) << file;
    EXPECT_EQ(eye.width, kIrisW);
    EXPECT_EQ(eye.height, kIrisH);
    EXPECT_EQ(eye.bitCount, 8);
    if (!eye.valid) return {-1, -1};
    EXPECT_TRUE(FindCut(strip, eye, left, top)) << file << " is not a cut of the strip";
    const Point p = PupilCentre(eye);
    return {*left + p.x, *top + p.y};
  }
};

TEST_F(DualIrisTest, ButtonCaptureSavesBothEyesTheStripAndItsMarks) {
  std::vector<std::string> saved;
  ASSERT_EQ(Capture(&saved), 0);
  const nlohmann::json truth = GroundTruth();

  const std::regex set(R"(Iris_(\d{8}_\d{6})_(Dual|Right|Left|Diag)\.bmp)");
  ASSERT_EQ(testing::FilesHere().size(), 4u);
  ASSERT_EQ(saved.size(), 4u);
  std::smatch first, each;
  ASSERT_TRUE(std::regex_match(saved[0], first, set));
  for (const std::string& name : saved) {
    ASSERT_TRUE(std::regex_match(name, each, set)) << name;
    EXPECT_EQ(each[1], first[1]) << "one time stamp for the whole set";
  }
  const std::string stamp = first[1];
  const Bmp dual = ReadBmp("Iris_" + stamp + "_Dual.bmp");
  const Bmp diag = ReadBmp("Iris_" + stamp + "_Diag.bmp");
  ASSERT_TRUE(dual.valid && diag.valid);
  EXPECT_EQ(dual.width, 2560);
  EXPECT_EQ(dual.height, 720);
  EXPECT_EQ(dual.bitCount, 8);

  struct Eye {
    const char* file;
    const char* truth;
    size_t panelOffset;
    int left = 0, top = 0;
  } eyes[] = {{"_Right.bmp", "rightEye", 4 * 1292 + 4}, {"_Left.bmp", "leftEye", 4 * 1292 + 648}};
  for (Eye& eye : eyes) {
    SCOPED_TRACE(eye.file);
    const Point pupil = EyeInStrip(dual, "Iris_" + stamp + eye.file, &eye.left, &eye.top);
    EXPECT_NEAR(pupil.x, truth[eye.truth]["x"].get<double>(), 3);
    EXPECT_NEAR(pupil.y, truth[eye.truth]["y"].get<double>(), 3);
    // The panel holds the picture at its place, rows bottom-up like the file.
    const Bmp picture = ReadBmp("Iris_" + stamp + eye.file);
    const Picture& panel = stills_->DualPanel();
    for (int row = 0; row < kIrisH; ++row)
      ASSERT_EQ(
          std::memcmp(&panel.bits[eye.panelOffset + row * 1292u], &picture.pixels[row * 640u], 640),
          0)
          << "panel row " << row;
  }
  EXPECT_EQ(stills_->DualPanel().bits[0], 128);
  EXPECT_EQ(stills_->DualPanel().bits[4 * 1292 + 645], 128) << "the gap between the pictures";

  // The diagnostic copy differs from the strip only on the marks: white circles round each
  // pupil, black outlines of the cut areas.
  size_t onCircles = 0, onOutlines = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 2560; ++x) {
      const size_t at = static_cast<size_t>(719 - y) * 2560 + x;
      if (dual.pixels[at] == diag.pixels[at]) continue;
      bool explained = false;
      for (const Eye& eye : eyes) {
        const nlohmann::json& t = truth[eye.truth];
        const double r = std::hypot(x - t["x"].get<double>(), y - t["y"].get<double>());
        const bool outline =
            ((x == eye.left || x == eye.left + 639) && y >= eye.top && y <= eye.top + 479) ||
            ((y == eye.top || y == eye.top + 479) && x >= eye.left && x <= eye.left + 639);
        if (outline && diag.pixels[at] == 0) {
          ++onOutlines;
          explained = true;
        } else if (diag.pixels[at] == 255 && r > 0.7 * t["pupilRadius"].get<double>() &&
                   r < 1.3 * t["irisRadius"].get<double>()) {
          ++onCircles;
          explained = true;
        }
      }
      ASSERT_TRUE(explained) << "unexpected change at " << x << "," << y;
    }
  EXPECT_GT(onOutlines, 2000u);
  EXPECT_GT(onCircles, 500u);
  // The still on screen carries the marks too.
  EXPECT_EQ(stills_->Still().bits, diag.pixels);
  EXPECT_TRUE(stills_->RightEyeSaved() && stills_->LeftEyeSaved());
}

// An earlier capture in the same second left a right eye only: the next capture's files must
// not join its set, not even those whose own names are still free.
TEST_F(DualIrisTest, EveryFileOfACaptureSharesAStemNoEarlierFileHas) {
  const std::time_t now = std::time(nullptr);
  for (std::time_t second = now; second < now + 60; ++second)
    std::ofstream("Iris_" + FormatTimeStamp(second) + "_Right.bmp");
  std::vector<std::string> saved;
  ASSERT_EQ(Capture(&saved), 0);
  ASSERT_EQ(saved.size(), 4u);
  const std::string stem = saved[0].substr(0, saved[0].size() - std::string("_Dual.bmp").size());
  EXPECT_TRUE(std::regex_match(stem, std::regex(R"(Iris_\d{8}_\d{6}-2)"))) << stem;
  EXPECT_EQ(saved, (std::vector<std::string>{stem + "_Dual.bmp", stem + "_Right.bmp",
                                             stem + "_Left.bmp", stem + "_Diag.bmp"}));
}

TEST_F(DualIrisTest, ButtonCaptureWithOnlyALeftEyeWritesNoRightPicture) {
  vcam_->Ctl(kEyeOnlyInRightHalf);
  ASSERT_EQ(Capture(), 0);
  const std::vector<double> eyes = VisibleEyeColumns(GroundTruth());
  ASSERT_EQ(eyes.size(), 1u);
  ASSERT_GT(eyes[0], 1280 + 200);
  EXPECT_EQ(FilesMatching(R"(Iris_.*_(Dual|Left|Diag)\.bmp)").size(), 3u);
  EXPECT_EQ(testing::FilesHere().size(), 3u);
  EXPECT_FALSE(stills_->RightEyeSaved());
  EXPECT_TRUE(stills_->LeftEyeSaved());
}

TEST_F(DualIrisTest, AutomaticCaptureCollectsBothEyesOverTwoCaptures) {
  Iris().AudioOutMode = 1;
  vcam_->Ctl(kEyeOnlyInLeftHalf);
  camera_.Clear();
  std::vector<std::string> saved;
  EXPECT_EQ(AutoCapture(&saved), 1);
  EXPECT_EQ(FilesMatching(R"(Iris_\d{8}_\d{6}(-\d+)?_Right\.bmp)").size(), 1u);
  EXPECT_TRUE(FilesMatching(R"(.*_Left\.bmp)").empty());
  EXPECT_EQ(saved.size(), 2u) << "the strip and the right eye";
  EXPECT_FALSE(WroteControl(OC_CONTROL_PLAY_AUDIO)) << "no tone before every eye is in";
  EXPECT_FALSE(stills_->DualCaptureDone());
  EXPECT_EQ(camera_.writes.back(), (testing::ControlWrite{OC_CONTROL_CAPTURE, 0, 4}));
  const std::vector<double> eyes = VisibleEyeColumns(GroundTruth());
  ASSERT_EQ(eyes.size(), 1u);
  ASSERT_LT(eyes[0], 1280 - 200);

  vcam_->Ctl(kBackFromLeftHalf);
  camera_.Clear();
  ASSERT_EQ(AutoCapture(&saved), 0);
  EXPECT_EQ(FilesMatching(R"(.*_Right\.bmp)").size(), 1u) << "the right eye is not saved again";
  EXPECT_EQ(FilesMatching(R"(.*_Left\.bmp)").size(), 1u);
  EXPECT_EQ(saved.size(), 2u) << "the strip and the left eye";
  EXPECT_TRUE(WroteControl(OC_CONTROL_PLAY_AUDIO));
  EXPECT_TRUE(stills_->DualCaptureDone());
  // Both pictures are on the panel, each in its half.
  const Bmp right = ReadBmp(FilesMatching(R"(.*_Right\.bmp)")[0]);
  const Bmp left = ReadBmp(FilesMatching(R"(.*_Left\.bmp)")[0]);
  const Picture& panel = stills_->DualPanel();
  EXPECT_EQ(std::memcmp(&panel.bits[4 * 1292 + 4], &right.pixels[0], 640), 0);
  EXPECT_EQ(std::memcmp(&panel.bits[4 * 1292 + 648], &left.pixels[0], 640), 0);
}

TEST_F(DualIrisTest, LeftEyeOnlyNeverSearchesTheRightHalf) {
  stills_->SetAcquireEyes(true, false);
  ASSERT_EQ(AutoCapture(), 0);
  ASSERT_EQ(camera_.irisRequests.size(), 1u);
  EXPECT_EQ(camera_.irisRequests[0].RightIrisBuffer, nullptr);
  EXPECT_NE(camera_.irisRequests[0].LeftIrisBuffer, nullptr);
  EXPECT_EQ(FilesMatching(R"(.*_Left\.bmp)").size(), 1u);
  EXPECT_TRUE(FilesMatching(R"(.*_Right\.bmp)").empty());
  EXPECT_TRUE(stills_->DualCaptureDone());
  EXPECT_FALSE(stills_->RightEyeSaved());
}

}  // namespace
}  // namespace capture
