// OcGetImage with compressed transfer against the virtual camera: output sizes and the
// buffer-size rule per format, the picture against raw transfer of the same scene, corrupt
// frames, and a decode on another thread sharing the decoder.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "mjpeg_reference_codec.h"
#include "open_camera_test.h"
#include "talcore.h"
#include "vcam_process.h"

namespace {

using mjpegref::Bytes;

class CompressedTransfer : public testsupport::OpenCameraTest {
 protected:
  // Starts the mode and passes over the frames still in flight from before it: raw transfer
  // waits for a frame of the window's raw size, compressed transfer for a compressed frame
  // that OcGetImage takes.
  void Mode(uint16_t resolution, uint16_t format, uint16_t compressed, uint16_t quality = 90) {
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 0, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_COMPRESSION_QUALITY, quality, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_COMPRESSED_TX, compressed, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_RESOLUTION, resolution, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_FORMAT, format, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 1, 2), OC_SUCCESS);
    const bool sendsCompressed = compressed == 1 || format == OC_FORMAT_MJPG;
    uint32_t rawBytes = 0;
    ASSERT_EQ(OcGetControlValue(OC_CONTROL_WINDOW_WIDTH, &rawBytes, 2, nullptr), OC_SUCCESS);
    uint32_t height = 0;
    ASSERT_EQ(OcGetControlValue(OC_CONTROL_WINDOW_HEIGHT, &height, 2, nullptr), OC_SUCCESS);
    rawBytes *= height * 2;
    for (int attempt = 0; attempt < 8; ++attempt) {
      uint32_t n = 0, last = 0;
      const int32_t status = OcGetImage(buffer_.data(), static_cast<uint32_t>(buffer_.size()), &n);
      ASSERT_EQ(OcGetControlValue(OC_CONTROL_LAST_FRAME_BYTES, &last, 4, nullptr), OC_SUCCESS);
      if (status == OC_SUCCESS && sendsCompressed == (last != rawBytes)) return;
    }
    FAIL() << "the mode's frames do not come";
  }

  Bytes Image() {
    std::fill(buffer_.begin(), buffer_.end(), 0xFF);
    uint32_t n = 0;
    EXPECT_EQ(OcGetImage(buffer_.data(), static_cast<uint32_t>(buffer_.size()), &n), OC_SUCCESS);
    return Bytes(buffer_.begin(), buffer_.begin() + n);
  }
  Bytes buffer_ = Bytes(2560 * 1920 * 3);
};

bool Untouched(const Bytes& b, size_t from = 0) {
  return std::all_of(b.begin() + static_cast<ptrdiff_t>(from), b.end(),
                     [](uint8_t v) { return v == 0xFF; });
}

TEST_F(CompressedTransfer, OutputSizesAndTheBufferRule) {
  struct Case {
    uint16_t format;
    uint32_t bytes;
  } cases[] = {{OC_FORMAT_YUYV, 320 * 240 * 2},
               {OC_FORMAT_RGB24, 320 * 240 * 3},
               {OC_FORMAT_RGB565, 320 * 240 * 2},
               {OC_FORMAT_RGB8, 320 * 240},
               // Raw frames sent compressed come out decoded: never a byte count for nothing.
               {OC_FORMAT_RAW, 320 * 240 * 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Mode(4, c.format, 1);
    for (int frame = 0; frame < 3; ++frame) {
      uint32_t n = 0;
      std::fill(buffer_.begin(), buffer_.end(), 0xFF);
      ASSERT_EQ(OcGetImage(buffer_.data(), static_cast<uint32_t>(buffer_.size()), &n), OC_SUCCESS);
      EXPECT_EQ(n, c.bytes);
      EXPECT_TRUE(Untouched(buffer_, n));
      EXPECT_LT(std::count(buffer_.begin(), buffer_.begin() + n, 0xFF), n / 2);  // a picture
    }
    // One byte short: refused, nothing written, and the stream goes on.
    std::fill(buffer_.begin(), buffer_.end(), 0xFF);
    uint32_t n = 12345;
    EXPECT_EQ(OcGetImage(buffer_.data(), c.bytes - 1, &n), OC_ERR_BUFFER);
    EXPECT_EQ(n, 12345u);
    EXPECT_TRUE(Untouched(buffer_));
    EXPECT_EQ(Image().size(), c.bytes);
  }
}

// Mean absolute difference and the worst 16 x 16 patch mean of two pictures of equal layout.
struct Loss {
  double mean = 0, worstPatch = 0;
};

Loss Compare(const Bytes& a, const Bytes& b, int width, int height, int bytesPerPixel) {
  Loss loss;
  const int rowBytes = width * bytesPerPixel;
  for (int py = 0; py + 16 <= height; py += 16) {
    for (int px = 0; px + 16 <= width; px += 16) {
      double sum = 0;
      for (int y = py; y < py + 16; ++y) {
        for (int x = px * bytesPerPixel; x < (px + 16) * bytesPerPixel; ++x) {
          sum += std::abs(a[y * rowBytes + x] - b[y * rowBytes + x]);
        }
      }
      loss.mean += sum;
      loss.worstPatch = std::max(loss.worstPatch, sum / (256.0 * bytesPerPixel));
    }
  }
  loss.mean /= static_cast<double>(width / 16 * 16) * (height / 16 * 16) * bytesPerPixel;
  return loss;
}

TEST_F(CompressedTransfer, SamePictureAsRawTransferWithinJpegLoss) {
  struct Case {
    const char* name;
    uint16_t resolution;
    int width, height;
    uint16_t rotation;
  } cases[] = {
      {"640x480", 6, 640, 480, 0},
      // Sent turned a quarter: 180 wide, so the decoder's last MCU column is cut.
      {"240x180 turned", 3, 240, 180, 90},
  };
  // The face camera: the iris camera's preview steers its exposure from frame to frame.
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_VIDEO_SOURCE, 1, 2), OC_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 0, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_ROTATION, c.rotation, 2), OC_SUCCESS);
    Mode(c.resolution, OC_FORMAT_RGB24, 0);
    const Bytes raw = Image();
    const Bytes rawAgain = Image();
    Mode(c.resolution, OC_FORMAT_RGB24, 1, 75);
    const Bytes decoded = Image();
    ASSERT_EQ(raw.size(), static_cast<size_t>(c.width) * c.height * 3);
    ASSERT_EQ(rawAgain.size(), raw.size());
    ASSERT_EQ(decoded.size(), raw.size());
    // Two raw frames differ by the sensor's noise; the decoded frame by that and the loss of
    // quality 75 (about 3 levels of RGB on average here, 6 in the worst patch). A picture
    // shifted, turned or with its chroma mixed up lies far beyond.
    const Loss noise = Compare(raw, rawAgain, c.width, c.height, 3);
    const Loss loss = Compare(raw, decoded, c.width, c.height, 3);
    EXPECT_LT(loss.mean, noise.mean + 4.0);
    EXPECT_LT(loss.worstPatch, noise.worstPatch + 8.0);
  }
}

TEST_F(CompressedTransfer, CorruptFramesStillDecode) {
  camera_->Ctl("fault corrupt-jpeg on");
  Mode(6, OC_FORMAT_RGB8, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Image().size(), 640u * 480);
}

TEST_F(CompressedTransfer, DecompressOnAnotherThreadTakesItsTurn) {
  Mode(4, OC_FORMAT_MJPG, 0);
  const Bytes frame = Image();
  const Bytes expected = mjpegref::ReferenceDecode(mjpegref::WithHuffmanTables(frame)).yuyv;
  Mode(6, OC_FORMAT_RGB24, 1);

  std::atomic<bool> done{false};
  std::atomic<int> decodes{0}, wrong{0};
  std::thread other([&] {
    Bytes picture(expected.size());
    while (!done) {
      const int32_t status =
          OcDecompressMjpg(picture.data(), static_cast<int32_t>(picture.size()), frame.data(),
                           static_cast<int32_t>(frame.size()), OC_FORMAT_YUYV);
      wrong += status != OC_SUCCESS || picture != expected;
      ++decodes;
    }
  });
  for (int i = 0; i < 30 || decodes < 30; ++i) EXPECT_EQ(Image().size(), 640u * 480 * 3);
  done = true;
  other.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
