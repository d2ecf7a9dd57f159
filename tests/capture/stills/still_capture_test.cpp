// Plain, compressed and sequenced stills against the virtual camera, the flash wait, a capture
// into a folder that cannot be written, and the outlines drawn into pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "capture_fixture.h"
#include "stills/drawing.h"

namespace capture {
namespace {

using testing::Bmp;
using testing::CaptureTest;
using testing::FilesHere;
using testing::FilesMatching;
using testing::ReadBmp;

class StillCaptureTest : public CaptureTest {};

TEST_F(StillCaptureTest, PlainAndCompressedStillsGetTheirCamerasNames) {
  const struct Case {
    int32_t source;
    int32_t format;
    const char* pattern;
    int bitCount;                   // 0: a JPEG file
    int32_t width = 0, height = 0;  // 0: the record's still size
  } cases[] = {
      {kIrisCamera, 2, R"(Iris_\d{8}_\d{6}\.bmp)", 24},
      {kFaceCamera, 2, R"(Face_\d{8}_\d{6}\.bmp)", 24},
      {kFaceCamera, 11, R"(Face_\d{8}_\d{6}\.jpg)", 0},
      // Rows of 966 bytes, padded to 968 in the file.
      {kFaceCamera, 2, R"(Face_\d{8}_\d{6}\.bmp)", 24, 322, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    for (const std::string& name : FilesHere()) std::filesystem::remove(name);
    settings_.Record(c.source)->StillFormat = c.format;
    if (c.width != 0) SetStillSize(*settings_.Record(c.source), c.width, c.height);
    Apply(c.source);
    std::vector<std::string> saved;
    ASSERT_EQ(Capture(&saved), 0);
    const std::vector<std::string> files = FilesMatching(c.pattern);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(FilesHere().size(), 1u);
    EXPECT_EQ(saved, files);
    const Picture& still = stills_->Still();
    if (c.bitCount != 0) {
      const Bmp bmp = ReadBmp(files[0]);
      ASSERT_TRUE(bmp.valid);
      EXPECT_EQ(bmp.width, still.width);
      EXPECT_EQ(bmp.height, still.height);
      EXPECT_EQ(bmp.bitCount, c.bitCount);
      EXPECT_EQ(bmp.pixels, still.bits);
    } else {
      const testing::DecodedJpeg jpeg = testing::DecodeJpegFile(files[0]);
      ASSERT_TRUE(jpeg.valid);
      EXPECT_EQ(jpeg.width, still.width);
      EXPECT_EQ(jpeg.height, still.height);
      // Shown decompressed in the preview format.
      EXPECT_EQ(still.format, settings_.Record(c.source)->PreviewFormat);
      EXPECT_GT(
          std::count_if(still.bits.begin(), still.bits.end(), [](uint8_t v) { return v != 0; }),
          static_cast<long>(still.bits.size() / 2));
    }
  }
}

// A still is saved only as the camera delivers it, in a file whose header describes its pixels:
// the size of a library id, not the strip sizes it left behind in the record; a strip's own
// size, not a width typed over it; a compressed still taken automatically as a JPEG file. A
// size beyond the sensor is refused before anything is allocated for it, and nothing is saved.
TEST_F(StillCaptureTest, StillsAreSavedOnlyAsTheCameraDeliversThem) {
  const struct Case {
    const char* what;
    void (*spoil)(CameraSettings&);
    bool automatic;
    const char* pattern;  // the one file written, or none
    int32_t width, height;
  } cases[] = {
      {"library id with the strip's sizes left in place", [](CameraSettings& r) { r.StillRes = 6; },
       true, R"(Iris_\d{8}_\d{6}\.bmp)", 640, 480},
      {"a width typed over the strip mode",
       [](CameraSettings& r) {
         r.StillRes = 262;
         r.StillResDestWidth = 3000;
       },
       false, R"(Iris_\d{8}_\d{6}_Dual\.bmp)", 2560, 720},
      {"a compressed still taken automatically",
       [](CameraSettings& r) {
         r.StillRes = 6;
         r.StillFormat = OC_FORMAT_MJPG;
       },
       true, R"(Iris_\d{8}_\d{6}\.jpg)", 640, 480},
      {"a typed size beyond the sensor",
       [](CameraSettings& r) {
         r.StillRes = 255;
         r.StillResDestWidth = r.StillResSrcWidth = 3000;
       },
       false, nullptr, 0, 0},
      {"a compressed still of 2000000000 x 2000000000",
       [](CameraSettings& r) {
         r.StillRes = 255;
         r.StillFormat = OC_FORMAT_MJPG;
         r.StillResDestWidth = r.StillResSrcWidth = 2000000000;
         r.StillResDestHeight = r.StillResSrcHeight = 2000000000;
       },
       true, nullptr, 0, 0},
  };
  const CameraSettings opened = Iris();  // defaults and the sensor's size
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : FilesHere()) std::filesystem::remove(name);
    Iris() = opened;
    c.spoil(Iris());
    Apply(kIrisCamera);
    const int result = c.automatic ? AutoCapture() : Capture();
    if (!c.pattern) {
      EXPECT_NE(result, 0);
      EXPECT_FALSE(stills_->Still().Present());
      EXPECT_TRUE(FilesHere().empty());
      continue;
    }
    EXPECT_EQ(result, 0);
    const std::vector<std::string> files = FilesMatching(c.pattern);
    ASSERT_EQ(files.size(), 1u);
    if (c.automatic) {
      EXPECT_EQ(FilesHere().size(), 1u);
    }
    if (std::string(c.pattern).find("jpg") != std::string::npos) {
      const testing::DecodedJpeg jpeg = testing::DecodeJpegFile(files[0]);
      ASSERT_TRUE(jpeg.valid);
      EXPECT_EQ(jpeg.width, c.width);
      EXPECT_EQ(jpeg.height, c.height);
    } else {
      const Bmp bmp = ReadBmp(files[0]);
      ASSERT_TRUE(bmp.valid);
      EXPECT_EQ(bmp.width, c.width);
      EXPECT_EQ(bmp.height, c.height);
    }
  }
}

// Correlation of the two pictures' left or right halves: each half is lit by its own LEDs and
// exposed on its own, so only its pattern, not its level, has to match.
double HalfCorrelation(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t row,
                       bool right) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
  for (size_t start = right ? row / 2 : 0; start < a.size(); start += row)
    for (size_t i = start; i < start + row / 2; ++i) {
      sa += a[i], sb += b[i], saa += a[i] * a[i], sbb += b[i] * b[i], sab += a[i] * b[i], ++n;
    }
  const double cov = sab / n - sa / n * sb / n;
  return cov / std::sqrt((saa / n - sa / n * sa / n) * (sbb / n - sb / n * sb / n));
}

// LED selections written to the infrared register, in order, after the start-up's.
std::vector<int> LedSelections(const nlohmann::json& state, size_t skip) {
  constexpr int kInfraredRegister = 49;
  std::vector<int> selections;
  for (const auto& entry : state["log"])
    if (entry["reg"].get<int>() == kInfraredRegister)
      selections.push_back(entry["value"].get<int>() >> 13 & 7);
  selections.erase(selections.begin(), selections.begin() + std::min(skip, selections.size()));
  return selections;
}

TEST_F(StillCaptureTest, SequencedHalvesJoinIntoTheSingleExposuresStrip) {
  Iris().StillFormat = 2;  // a plain strip, so that the one file is the joined picture
  Apply();
  ASSERT_EQ(Capture(), 0);
  const std::vector<uint8_t> single = stills_->Still().bits;

  for (const int32_t cross : {0, 1}) {
    SCOPED_TRACE(cross);
    Iris().CaptureSequenced = 1;
    Iris().CaptureCrossIllumination = cross;
    Apply();
    const size_t before = LedSelections(vcam_->State(), 0).size();
    ASSERT_EQ(Capture(), 0);
    const std::vector<int> leds = LedSelections(vcam_->State(), before);
    const std::vector<int> expected = cross ? std::vector<int>{5, 6, 0} : std::vector<int>{2, 1, 0};
    EXPECT_EQ(leds, expected);
    const std::vector<uint8_t>& joined = stills_->Still().bits;
    ASSERT_EQ(joined.size(), single.size());
    // The same scene in each half; the halves swapped would not be.
    std::vector<uint8_t> swapped(joined.size());
    const size_t row = 2560 * 3, half = row / 2;
    for (size_t r = 0; r < joined.size() / row; ++r) {
      std::copy_n(&joined[r * row + half], half, &swapped[r * row]);
      std::copy_n(&joined[r * row], half, &swapped[r * row + half]);
    }
    for (const bool right : {false, true}) {
      const double same = HalfCorrelation(joined, single, row, right);
      EXPECT_GT(same, 0.9) << right;
      EXPECT_GT(same, HalfCorrelation(swapped, single, row, right) + 0.2) << right;
    }
  }
}

TEST_F(StillCaptureTest, SequencedHalvesOfUnalignedRowsAreRefused) {
  Iris().StillRes = 255;
  Iris().StillResDestWidth = 1284;  // halves of 642 bytes
  Iris().StillResDestHeight = 480;
  Iris().StillResSrcWidth = 2560;
  Iris().StillResSrcHeight = 1920;
  Iris().CaptureSequenced = 1;
  Apply();
  ASSERT_EQ(stills_->Still().width, 1284);
  camera_.Clear();
  EXPECT_EQ(Capture(), 1);
  EXPECT_TRUE(FilesHere().empty());
  EXPECT_EQ(camera_.writes.back(), (testing::ControlWrite{OC_CONTROL_CAPTURE, 0, 4}));
}

TEST_F(StillCaptureTest, ButtonCaptureWaitsForTheFlash) {
  Iris().FlashMode = 1;
  Iris().FlashIllumination = 20;
  Iris().StillFormat = 2;
  Apply();
  ASSERT_EQ(Capture(), 0);  // fires the flash, which then recharges
  camera_.Clear();
  ASSERT_EQ(Capture(), 0);
  EXPECT_GE(std::count(camera_.reads.begin(), camera_.reads.end(), OC_CONTROL_FLASH_READY), 2);
  EXPECT_EQ(vcam_->State()["flashesFired"].get<int>(), 2);
  EXPECT_EQ(FilesMatching(R"(Iris_\d{8}_\d{6}(-2)?\.bmp)").size(), 2u) << "no still overwritten";
}

// The virtual camera's flash is always ready again after 1.5 s, so a camera that never reports
// ready is a fake answer to that one control; the clock is the capture's own tick source.
class NeverReadyCamera : public testing::CaptureCamera {
 public:
  int32_t GetControl(uint32_t id, void* buffer, uint32_t bytes) override {
    const int32_t result = CaptureCamera::GetControl(id, buffer, bytes);
    if (id == OC_CONTROL_FLASH_READY) std::memset(buffer, 0, bytes);
    return result;
  }
};

class FlashNeverReadyTest : public CaptureTest {
 protected:
  FlashNeverReadyTest() {
    ticks_ = [this] { return clock_ += 100; };
  }
  Camera& TestCamera() override { return neverReady_; }
  NeverReadyCamera neverReady_;
  uint32_t clock_ = 0;
};

TEST_F(FlashNeverReadyTest, EndsAfterThreeSecondsWithNothingWritten) {
  Iris().FlashMode = 1;
  Apply();
  neverReady_.Clear();
  EXPECT_EQ(Capture(), 1);
  EXPECT_TRUE(FilesHere().empty());
  const auto polls =
      std::count(neverReady_.reads.begin(), neverReady_.reads.end(), OC_CONTROL_FLASH_READY);
  EXPECT_GE(polls, 29);
  EXPECT_LE(polls, 31);
  EXPECT_EQ(neverReady_.writes.back(), (testing::ControlWrite{OC_CONTROL_CAPTURE, 0, 4}));
}

TEST_F(StillCaptureTest, AFolderThatCannotBeWrittenIsTheCapturesResult) {
  // Root writes into a read-only folder, so the folder goes away instead.
  std::filesystem::remove(cwd_.Path());
  constexpr int32_t kPathNotFound = 3;
  std::vector<std::string> saved;
  EXPECT_EQ(Capture(&saved), kPathNotFound);
  EXPECT_TRUE(saved.empty());
  EXPECT_FALSE(stills_->RightEyeSaved() || stills_->LeftEyeSaved());
  EXPECT_EQ(AutoCapture(&saved), kPathNotFound);
  EXPECT_TRUE(saved.empty());
  EXPECT_FALSE(stills_->RightEyeSaved() || stills_->LeftEyeSaved() || stills_->DualCaptureDone());
}

TEST(DrawingTest, CirclesStayInsideThePanelWhateverTheRadius) {
  for (const int32_t radius : {-5, 0, 1, 60, 243, 244, 700, 5000, INT32_MAX}) {
    SCOPED_TRACE(radius);
    Picture panel;
    ASSERT_EQ(MakePicture(panel, 1292, 488, 6), 0);
    std::fill(panel.bits.begin(), panel.bits.end(), 128);
    DrawPupilCircle(panel, 324, radius);
    for (int row = 0; row < 488; ++row)
      for (int x = 0; x < 1292; ++x) {
        if (panel.bits[row * 1292 + x] == 128) continue;
        ASSERT_EQ(panel.bits[row * 1292 + x], 250);
        ASSERT_NEAR(std::hypot(x - 324, row - 243), radius, 1.0) << x << "," << row;
      }
  }
}

TEST(DrawingTest, MarksOffTheStripAreClipped) {
  Picture strip;
  ASSERT_EQ(MakePicture(strip, 64, 48, 6), 0);
  DrawRectangle(strip, -100, -100, 30, 20, 255, LineStyle::kDashed);
  DrawCircle(strip, 70, -10, 40, 255, LineStyle::kDotted);
  DrawRectangle(strip, 1000, 1000, 2000, 2000, 255, LineStyle::kSolid);
  const auto inked = std::count(strip.bits.begin(), strip.bits.end(), 255);
  EXPECT_GT(inked, 10);
  EXPECT_LT(inked, 64 * 48 / 4);
}

}  // namespace
}  // namespace capture
