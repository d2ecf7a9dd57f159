// OcGetDualIrisImages' body over the recording provider: accepted strips and cut sizes, the
// cut pictures and their clamps at the strip's edges, and the quality rating.
#include "iris/dual_iris.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fake_device.h"
#include "iris/eye_finder_state.h"
#include "iris_strip.h"
#include "transport/registers.h"

namespace {

using testsupport::IrisStrip;

// Expected in position fields such as CropX when the call fills in no position for that eye.
constexpr int32_t kUntouched = 0x55555555;
// Differs from the skin levels 130..143 that Strip draws, so skin copied into a buffer changes the
// count of fill bytes.
constexpr uint8_t kBufferFill = 0xEE;

class DualIrisTest : public testsupport::FakeDeviceTest {
 protected:
  // The base fixture is set up first because the finder is created in its state. Measured and
  // nominal distance both start at 300, which gives a DistanceScore of 100 unless a test changes
  // the register.
  void SetUp() override {
    FakeDeviceTest::SetUp();
    Bound(true);
    ASSERT_EQ(talcore::CreateEyeFinder(state), 0);
    state.NominalDistance = 300;
    fake.registers[talcore::REG_DISTANCE] = 300;
  }
  // The finder made in SetUp is released here, before the base fixture is torn down.
  void TearDown() override {
    delete state.EyeFinder;
    FakeDeviceTest::TearDown();
  }

  // A strip whose skin varies slightly (never dark, never bright), so a cut shows where it
  // came from.
  static IrisStrip Strip(int width, int height) {
    IrisStrip strip(width, height, 0);
    for (int y = 0; y < height; ++y) {
      // One column changes the level by 1 and one row by 3, modulo 14, so a cut that is off by a
      // single pixel in either direction differs from the strip.
      for (int x = 0; x < width; ++x) strip.At(x, y) = static_cast<uint8_t>(130 + (x + 3 * y) % 14);
    }
    return strip;
  }

  // A pupil whose located centre is (x, y): a square of `size` dark pixels starting at
  // x - (size + 1) / 2 and y - size / 2 + 1.
  static void PupilAt(IrisStrip& strip, int x, int y, int size) {
    // The last argument grows with the strip: 4 at 640 wide, 16 at 2560. For centre (1000, 360)
    // and size 59 the square starts at (970, 332).
    const int spot = strip.Width() / 160;
    strip.Pupil(x - (size + 1) / 2, y - size / 2 + 1, size, 30, spot);
  }

  // Room for 640 x 480, the largest cut that an accepted request in these tests asks for.
  std::vector<uint8_t> left_ = std::vector<uint8_t>(640 * 480, kBufferFill);
  std::vector<uint8_t> right_ = std::vector<uint8_t>(640 * 480, kBufferFill);
};

// A cut starts half its size before the pupil and is then moved inside the strip, so CropX +
// PupilX stays the pupil's strip column. At x = 1000 that is 680 + 320; at 200 the start -120
// becomes 0; at 2300 the start 1980 becomes 2560 - 640 = 1920, leaving the pupil at 380. The limit
// is the strip's edge, not the middle: the cut from 680 reaches column 1319, past the halfway
// column 1280.
TEST_F(DualIrisTest, CutsAreCentredOnThePupilAndKeptInsideTheStrip) {
  struct Case {
    int x, y;
    bool leftHalf;  // the subject's right eye
    int cropX, pupilX, cropY, pupilY;
  } cases[] = {
      {1000, 360, true, 680, 320, 120, 240},
      {200, 360, true, 0, 200, 120, 240},
      {1000, 200, true, 680, 320, 0, 200},
      // x0 + w equal to the width, and past it.
      {2240, 360, false, 1920, 320, 120, 240},
      {2300, 500, false, 1920, 380, 240, 260},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pupil at " << c.x << ", " << c.y);
    IrisStrip strip = Strip(2560, 720);
    PupilAt(strip, c.x, c.y, 59);
    DualIrisRequest r = strip.Request(640, 480);
    r.LeftIrisBuffer = left_.data();
    r.RightIrisBuffer = right_.data();
    ASSERT_EQ(talcore::GetDualIrisImages(state, &r), 0);

    // The strip's left half belongs to the subject's right eye, and its cut goes to the right
    // buffer. The other half holds no pupil and must be reported as not found.
    const EyeResult& eye = c.leftHalf ? r.RightEye : r.LeftEye;
    const EyeResult& other = c.leftHalf ? r.LeftEye : r.RightEye;
    const std::vector<uint8_t>& cut = c.leftHalf ? right_ : left_;
    ASSERT_EQ(eye.NotFound, 0);
    EXPECT_EQ(other.NotFound, 1);
    EXPECT_EQ(eye.CropX, c.cropX);
    EXPECT_EQ(eye.PupilX, c.pupilX);
    EXPECT_EQ(eye.IrisX, c.pupilX);
    EXPECT_EQ(eye.CropY, c.cropY);
    EXPECT_EQ(eye.PupilY, c.pupilY);
    EXPECT_EQ(eye.IrisY, c.pupilY);
    // Bottom-up like the strip: buffer row 0 is the cut's bottom row.
    for (int row = 0; row < 480; row += 7) {
      for (int col = 0; col < 640; col += 5) {
        // With CropY 120, buffer row 0 is compared with strip row 599. The steps of 7 and 5 sample
        // the picture to keep the loop short.
        ASSERT_EQ(cut[row * 640 + col], strip.At(c.cropX + col, c.cropY + 479 - row))
            << "row " << row << " column " << col;
      }
    }
  }
}

// Narrower strips still succeed and find both eyes, but their rating fields stay 0. Pupil size and
// cut size follow the strip width, 24 pixels at 640 and 96 at 2560, so the eyes are equally easy
// to find in each case.
TEST_F(DualIrisTest, OnlyTheWidestStripsAreRated) {
  struct Case {
    int width, height;
    bool rated;
  } cases[] = {{640, 180, false}, {1280, 360, false}, {2560, 720, true}, {2560, 960, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    IrisStrip strip = Strip(c.width, c.height);
    const int size = 3 * c.width / 80;
    PupilAt(strip, c.width / 4, c.height / 2, size);
    PupilAt(strip, 3 * c.width / 4, c.height / 2, size);
    DualIrisRequest r = strip.Request(c.width / 4, c.height / 2);
    r.LeftIrisBuffer = left_.data();
    r.RightIrisBuffer = right_.data();
    ASSERT_EQ(talcore::GetDualIrisImages(state, &r), 0);
    for (const EyeResult* eye : {&r.RightEye, &r.LeftEye}) {
      EXPECT_EQ(eye->NotFound, 0);
      EXPECT_EQ(eye->DistanceScore, c.rated ? 100 : 0);
      // Just the sign is compared here; exact levels are checked in GreyLevelStatisticsOfACut.
      EXPECT_EQ(eye->MeanLevel > 0, c.rated);
      EXPECT_EQ(eye->UsableRange > 0, c.rated);
      EXPECT_EQ(eye->Reserved, 0);
    }
  }
}

// Each case breaks one condition and keeps the others: 2564 is a multiple of 4 but exceeds 2560,
// while 642 fits but leaves a remainder of 2. Refusal returns 1, marks both eyes not found and
// clears the rating, yet leaves the positions as they were.
TEST_F(DualIrisTest, UnacceptedStripsAndCutsAreRefusedWithoutWriting) {
  struct Case {
    const char* name;
    int width, height, irisWidth, irisHeight;
    bool image;
  } cases[] = {
      {"640 wide needs exactly 180 rows", 640, 240, 320, 180, true},
      {"2560 wide needs 720 rows", 2560, 719, 640, 480, true},
      {"other widths", 1920, 720, 640, 480, true},
      {"zero cut width", 2560, 720, 0, 480, true},
      {"negative cut width", 2560, 720, -640, 480, true},
      {"cut width not a multiple of 4", 2560, 720, 642, 480, true},
      {"cut wider than the strip", 2560, 720, 2564, 480, true},
      {"zero cut height", 2560, 720, 640, 0, true},
      {"cut taller than the strip", 2560, 720, 640, 721, true},
      {"no picture", 2560, 720, 640, 480, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IrisStrip strip = Strip(c.width, c.height);
    // A pupil is present, so NotFound = 1 below comes from the refusal and not from an empty
    // strip.
    PupilAt(strip, c.width / 4, c.height / 2, 3 * c.width / 80);
    DualIrisRequest r = strip.Request(c.irisWidth, c.irisHeight);
    if (!c.image) r.Image = nullptr;
    r.LeftIrisBuffer = left_.data();
    r.RightIrisBuffer = right_.data();
    EXPECT_EQ(talcore::GetDualIrisImages(state, &r), 1);
    for (const EyeResult* eye : {&r.RightEye, &r.LeftEye}) {
      EXPECT_EQ(eye->NotFound, 1);
      EXPECT_EQ(eye->DistanceScore, 0);
      EXPECT_EQ(eye->SaturationPercent, 0);
      EXPECT_EQ(eye->DynamicRange, 0);
      EXPECT_EQ(eye->MeanLevel, 0);
      EXPECT_EQ(eye->UsableRange, 0);
      EXPECT_EQ(eye->Reserved, 0);
      EXPECT_EQ(eye->CropX, kUntouched);
      EXPECT_EQ(eye->PupilX, kUntouched);
    }
    EXPECT_EQ(std::count(right_.begin(), right_.end(), kBufferFill), 640 * 480);
    EXPECT_EQ(std::count(left_.begin(), left_.end(), kBufferFill), 640 * 480);
  }
  EXPECT_EQ(talcore::GetDualIrisImages(state, nullptr), 1);
}

// The expected scores fit a loss of 2 points per mm up to 12 mm from nominal and 3 per mm of the
// whole offset beyond: 12 mm gives 100 - 24 = 76, 13 mm gives 100 - 39 = 61, 33 mm gives 1, and 34
// mm would give -2 and is held at 0.
TEST_F(DualIrisTest, DistanceScoreForBothEyesFoundOrNot) {
  struct Case {
    int distance, score;
  } cases[] = {{300, 100}, {312, 76}, {288, 76}, {313, 61},
               {333, 1},   {334, 0},  {266, 0},  {1000, 0}};
  IrisStrip strip = Strip(2560, 720);
  PupilAt(strip, 640, 360, 59);
  // The left eye has a pupil too, so its NotFound = 1 in the loop shows that a half without a
  // buffer is skipped. Its DistanceScore is filled in all the same.
  PupilAt(strip, 1920, 360, 59);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    fake.registers[talcore::REG_DISTANCE] = static_cast<uint16_t>(c.distance);
    // Only the subject's right eye is asked for: the other half is not even searched.
    DualIrisRequest r = strip.Request(640, 480);
    r.RightIrisBuffer = right_.data();
    ASSERT_EQ(talcore::GetDualIrisImages(state, &r), 0);
    EXPECT_EQ(r.RightEye.NotFound, 0);
    EXPECT_EQ(r.RightEye.DistanceScore, c.score);
    EXPECT_EQ(r.LeftEye.NotFound, 1);
    EXPECT_EQ(r.LeftEye.CropX, kUntouched);
    EXPECT_EQ(r.LeftEye.DistanceScore, c.score);
    EXPECT_EQ(r.LeftEye.MeanLevel, 0);
  }

  // Each eye reads the distance itself; a failed read counts as 0 mm.
  fake.registers[talcore::REG_DISTANCE] = 300;
  DualIrisRequest r = strip.Request(640, 480);
  r.RightIrisBuffer = right_.data();
  r.LeftIrisBuffer = left_.data();
  // The right eye's read comes first and takes the failure: 0 mm is 300 away from nominal and
  // scores 0. The left eye's own read then gets 300 and scores 100.
  fake.FailOn(testsupport::Op::WinUsbControlTransfer);
  ASSERT_EQ(talcore::GetDualIrisImages(state, &r), 0);
  EXPECT_EQ(r.RightEye.DistanceScore, 0);
  EXPECT_EQ(r.LeftEye.DistanceScore, 100);
}

// UsableRange is hi - lo over the counted levels, with fallbacks when an end is missing or too
// close to the middle: 110 and 200 give 200 - 20 = 180. A level with fewer pixels than a twelfth
// of the peak is ignored: 148 is below 1900 / 12, about 158. Level 255 counts as saturated and not
// towards hi, so 255 with 100 gives 248 - 100 = 148. The mean still takes in all pixels and is
// truncated: 138.75 becomes 138.
TEST_F(DualIrisTest, GreyLevelStatisticsOfACut) {
  // Cut pictures of 64 x 32 pixels made of two grey levels: `count` pixels of `a`, the rest `b`.
  struct Case {
    const char* name;
    int a, count, b;
    int saturation, dynamicRange, mean, usableRange;
  } cases[] = {
      {"full spread 8..248", 8, 1024, 248, 0, 45, 128, 240},
      {"nothing below 128: lo 0", 200, 2048, 200, 0, 0, 200, 200},
      {"nothing above 128: hi 248", 60, 2048, 60, 0, 0, 60, 188},
      {"lowest level above 100: lo 20", 110, 1024, 200, 0, 16, 155, 180},
      {"highest level below 156: hi 248", 60, 1024, 140, 0, 14, 100, 188},
      {"a sparse level under peak / 12 is ignored", 30, 148, 200, 0, 31, 187, 200},
      {"saturated quarter", 255, 512, 100, 25, 0, 138, 148},
      {"all saturated: no counted level", 255, 2048, 255, 100, -48, 255, 248},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> cut(64 * 32, static_cast<uint8_t>(c.b));
    std::fill(cut.begin(), cut.begin() + c.count, static_cast<uint8_t>(c.a));
    // The strip supplies a request of a rated width; the grey levels come from the cut passed in
    // directly.
    IrisStrip strip(2560, 720, 0);
    DualIrisRequest r = strip.Request(64, 32);
    // The finder does not run here, so the eye is marked as found by hand before it is rated.
    r.RightEye.NotFound = 0;
    talcore::RateIris(state, r, r.RightEye, cut.data());
    EXPECT_EQ(r.RightEye.DistanceScore, 100);
    EXPECT_EQ(r.RightEye.SaturationPercent, c.saturation);
    EXPECT_EQ(r.RightEye.DynamicRange, c.dynamicRange);
    EXPECT_EQ(r.RightEye.MeanLevel, c.mean);
    EXPECT_EQ(r.RightEye.UsableRange, c.usableRange);
    EXPECT_EQ(r.RightEye.Reserved, 0);
  }
}

}  // namespace
