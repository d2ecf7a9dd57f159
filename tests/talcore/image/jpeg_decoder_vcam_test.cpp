// The decoder on the virtual camera's own compressed frames: every sample equal to
// libjpeg-turbo's integer-transform decode at several qualities and sizes, and the camera's
// frames saved as files (format 11 through OcSaveJpgW, format 19 as delivered) decoding in
// libjpeg-turbo to the same picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "image/jpeg_decoder.h"
#include "mjpeg_reference_codec.h"
#include "open_camera_test.h"
#include "talcore.h"
#include "vcam_process.h"

namespace {

using mjpegref::Bytes;

class CameraFrames : public testsupport::OpenCameraTest {
 protected:
  // One frame of the new mode, as OcGetImage delivers it. Frames still in flight from before
  // the mode change are passed over: the first one that is a JPEG stream of the new size.
  static Bytes Grab(uint16_t resolution, uint16_t format, uint16_t quality, int width, int height) {
    EXPECT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 0, 2), OC_SUCCESS);
    EXPECT_EQ(OcSetControlValue(OC_CONTROL_COMPRESSION_QUALITY, quality, 2), OC_SUCCESS);
    EXPECT_EQ(OcSetControlValue(OC_CONTROL_RESOLUTION, resolution, 2), OC_SUCCESS);
    EXPECT_EQ(OcSetControlValue(OC_CONTROL_FORMAT, format, 2), OC_SUCCESS);
    EXPECT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 1, 2), OC_SUCCESS);
    Bytes frame(2560 * 1920 * 3);
    for (int attempt = 0; attempt < 8; ++attempt) {
      uint32_t n = 0;
      EXPECT_EQ(OcGetImage(frame.data(), static_cast<uint32_t>(frame.size()), &n), OC_SUCCESS);
      const Bytes got(frame.begin(), frame.begin() + n);
      if (got.size() > 4 && got[0] == 0xFF && got[1] == 0xD8) {
        for (const auto& segment : mjpegref::Segments(got)) {
          const uint8_t* sof = &got[segment.start];
          if (segment.marker == 0xFFC0 && (sof[5] << 8 | sof[6]) == height &&
              (sof[7] << 8 | sof[8]) == width) {
            return got;
          }
        }
      }
    }
    ADD_FAILURE() << "no " << width << "x" << height << " frame";
    return {};
  }

  // The library's decode of a format 11 frame, top row first.
  static Bytes Decompress(const Bytes& frame, int width, int height) {
    Bytes picture(static_cast<size_t>(width) * height * 2, 0xA5);
    EXPECT_EQ(OcDecompressMjpg(picture.data(), static_cast<int32_t>(picture.size()), frame.data(),
                               static_cast<int32_t>(frame.size()), OC_FORMAT_YUYV),
              OC_SUCCESS);
    return picture;
  }
};

TEST_F(CameraFrames, DecodeEqualsLibjpegTurboAtEveryQualityAndSize) {
  struct Case {
    uint16_t resolution;
    int width, height;
    uint16_t quality;
  } cases[] = {
      {6, 640, 480, 0},  {6, 640, 480, 30},  {6, 640, 480, 75},
      {6, 640, 480, 95}, {6, 640, 480, 100}, {1, 160, 120, 75},
      {3, 240, 180, 50}, {5, 352, 288, 85},  {14, 2560, 1920, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " quality " << c.quality);
    const Bytes frame = Grab(c.resolution, OC_FORMAT_MJPG, c.quality, c.width, c.height);
    ASSERT_GT(frame.size(), 76u);
    const mjpegref::Picture expected =
        mjpegref::ReferenceDecode(mjpegref::WithHuffmanTables(frame));
    ASSERT_EQ(expected.width, c.width);
    ASSERT_EQ(expected.height, c.height);
    EXPECT_EQ(
        mjpegref::FirstDifference(Decompress(frame, c.width, c.height), expected.yuyv, c.width),
        "");
  }
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CameraFrames, SavedFramesDecodeInLibjpegTurbo) {
  const Bytes frame = Grab(6, OC_FORMAT_MJPG, 75, 640, 480);
  const Bytes picture = Decompress(frame, 640, 480);

  const std::filesystem::path file = std::filesystem::path(dir_.Path()) / "still.jpg";
  std::u16string name = file.u16string();
  ASSERT_EQ(OcSaveJpgW(reinterpret_cast<const uint16_t*>(name.c_str()), frame.data(),
                       static_cast<uint32_t>(frame.size())),
            0);
  const mjpegref::Picture saved = mjpegref::ReferenceDecode(ReadFile(file));
  EXPECT_EQ(mjpegref::FirstDifference(picture, saved.yuyv, 640), "");

  // Format 19 delivers the file itself; behind its 452-byte header lies the camera's stream
  // from byte 76 on, which the library decodes to the same picture.
  const Bytes jpeg = Grab(6, OC_FORMAT_JPEG, 75, 640, 480);
  const mjpegref::Picture delivered = mjpegref::ReferenceDecode(jpeg);
  Bytes stream = {0xFF, 0xD8};
  stream.insert(stream.end(), jpeg.begin() + talcore::kJfifHeaderBytes, jpeg.end());
  EXPECT_EQ(mjpegref::FirstDifference(Decompress(stream, 640, 480), delivered.yuyv, 640), "");
}

}  // namespace
