// OcGetImage against a real virtual camera: every output format, stills, rotation, the
// buffer-size rule and the face camera's distance LED.
#include <gtest/gtest.h>

#include <vector>

#include "image/jfif_header.h"
#include "open_camera_test.h"
#include "talcore.h"
#include "vcam_process.h"

namespace {

// Each test sets up the camera through the public control calls, takes pictures with OcGetImage
// and compares the returned size with the format's own size or with the last-frame-bytes control.
// Where the output can't show what the camera was told, the test reads the registers from the
// virtual camera's state. The stream is stopped while resolution and format change, and the last
// capture write starts it again.
class StreamOnCamera : public testsupport::OpenCameraTest {
 protected:
  static void Mode(uint16_t resolution, uint16_t format, uint16_t capture) {
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 0, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_RESOLUTION, resolution, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_FORMAT, format, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, capture, 2), OC_SUCCESS);
  }
  // The size of the frame as transferred, before any conversion, which can differ from the count
  // OcGetImage returns.
  static uint32_t LastFrameBytes() {
    uint32_t v = 0;
    EXPECT_EQ(OcGetControlValue(OC_CONTROL_LAST_FRAME_BYTES, &v, 4, nullptr), OC_SUCCESS);
    return v;
  }

  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(2560 * 1920 * 3);
};

TEST_F(StreamOnCamera, StoppedStreamIsAStateError) {
  // A value no picture size would give, so the check below proves that a failed call leaves the
  // count alone.
  uint32_t n = 0xFFFFFFFF;
  EXPECT_EQ(OcGetImage(buffer_.data(), buffer_.size(), &n), OC_ERR_STATE);
  EXPECT_EQ(n, 0xFFFFFFFFu);
}

TEST_F(StreamOnCamera, UncompressedFormats) {
  struct Case {
    uint16_t format;
    uint32_t bytes;
  } cases[] = {{OC_FORMAT_RGB24, 320 * 240 * 3},
               {OC_FORMAT_RGB565, 320 * 240 * 2},
               {OC_FORMAT_RGB8, 320 * 240},
               {OC_FORMAT_YUYV, 320 * 240 * 2},
               {OC_FORMAT_RAW, 320 * 240 * 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Mode(4, c.format, 1);
    for (int frame = 0; frame < 3; ++frame) {
      uint32_t n = 0;
      ASSERT_EQ(OcGetImage(buffer_.data(), buffer_.size(), &n), OC_SUCCESS);
      EXPECT_EQ(n, c.bytes);
      // The transfer is two bytes a pixel, 153,600 here, whatever the output format: RGB24 grows
      // it to 230,400 and RGB8 halves it to 76,800.
      EXPECT_EQ(LastFrameBytes(), 320u * 240 * 2);
    }
    uint32_t n = 0;
    // One byte short, such as 230,399 for RGB24, must be refused; the exact picture size is the
    // limit.
    EXPECT_EQ(OcGetImage(buffer_.data(), c.bytes - 1, &n), OC_ERR_BUFFER);
  }
  // The picture is the scene, not a blank.
  Mode(4, OC_FORMAT_RGB8, 1);
  uint32_t n = 0;
  ASSERT_EQ(OcGetImage(buffer_.data(), buffer_.size(), &n), OC_SUCCESS);
  const auto [lo, hi] = std::minmax_element(buffer_.begin(), buffer_.begin() + n);
  EXPECT_GT(*hi - *lo, 60);
}

TEST_F(StreamOnCamera, CompressedFramesAndJpegFiles) {
  Mode(6, OC_FORMAT_MJPG, 1);
  uint32_t n = 0;
  ASSERT_EQ(OcGetImage(buffer_.data(), buffer_.size(), &n), OC_SUCCESS);
  // MJPG passes the camera's frame through unchanged, so both counts agree, and it begins with the
  // JPEG start marker FF D8.
  EXPECT_EQ(n, LastFrameBytes());
  EXPECT_EQ(buffer_[0], 0xFF);
  EXPECT_EQ(buffer_[1], 0xD8);

  Mode(6, OC_FORMAT_JPEG, 1);
  ASSERT_EQ(OcGetImage(buffer_.data(), buffer_.size(), &n), OC_SUCCESS);
  const uint32_t frame = LastFrameBytes();
  // The file form is the same kind of frame with a longer header, hence the fixed difference. The
  // start must equal the header template and the end must be the end marker FF D9.
  EXPECT_EQ(n, frame + 376);
  EXPECT_TRUE(
      std::equal(talcore::kJfifHeader.begin(), talcore::kJfifHeader.end(), buffer_.begin()));
  EXPECT_EQ(buffer_[n - 2], 0xFF);
  EXPECT_EQ(buffer_[n - 1], 0xD9);
  // Too small a buffer fails without losing a ring slot: frames keep coming.
  EXPECT_EQ(OcGetImage(buffer_.data(), 1000, &n), OC_ERR_BUFFER);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(OcGetImage(buffer_.data(), buffer_.size(), &n), OC_SUCCESS);
}

TEST_F(StreamOnCamera, SingleStillsAndRotation) {
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_ROTATION, 90, 2), OC_SUCCESS);
  Mode(6, OC_FORMAT_RGB8, 2);
  uint32_t n = 0;
  ASSERT_EQ(OcGetImage(buffer_.data(), buffer_.size(), &n), OC_SUCCESS);
  // 307,200 bytes whichever way the picture is turned, so the size can't prove the rotation; the
  // registers below do.
  EXPECT_EQ(n, 640u * 480);
  const auto state = camera_->State();
  EXPECT_EQ(state["registers"]["0"]["29"], 480);  // the camera sends the window transposed
  EXPECT_EQ(state["registers"]["0"]["30"], 640);
  EXPECT_EQ(state["registers"]["0"]["6"], 2);
  ASSERT_EQ(OcGetImage(buffer_.data(), buffer_.size(), &n), OC_SUCCESS);
}

TEST_F(StreamOnCamera, FaceLedFollowsTheDistance) {
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_VIDEO_SOURCE, 1, 2), OC_SUCCESS);
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_RGB_LED, 8, 2), OC_SUCCESS);
  Mode(4, OC_FORMAT_RGB24, 1);
  struct Case {
    int distance;
    int led;
  } cases[] = {{287, 0x100}, {288, 0x200}, {312, 0x200}, {313, 0x400}};
  // The pairs sit on both sides of each limit: up to 287 gives 0x100, 288 to 312 gives 0x200, and
  // 313 upwards gives 0x400. The register is read after a successful take.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    camera_->Ctl("subject distance " + std::to_string(c.distance));
    uint32_t n = 0;
    ASSERT_EQ(OcGetImage(buffer_.data(), buffer_.size(), &n), OC_SUCCESS);
    EXPECT_EQ(camera_->State()["registers"]["1"]["18"], c.led);
  }
}

}  // namespace
