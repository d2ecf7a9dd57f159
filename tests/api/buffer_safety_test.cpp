// The exports against a real camera as a hostile but legal caller uses them: settings
// changed while a stream runs, channels switched under a stream, frames that do not fill
// their window, compressed frames of tiny windows, windows too large for 32-bit sizes,
// one-byte and null buffers. Every output buffer has exactly the size the call is told, with
// guard bytes behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "guarded_buffer.h"
#include "open_camera_test.h"
#include "talcore.h"

namespace {

using testsupport::GuardedBuffer;

constexpr uint16_t kQvga = 4, kVga = 6;  // 320 x 240, 640 x 480
constexpr uint32_t kQvgaPixels = 320 * 240;

class HostileCaller : public testsupport::OpenCameraTest {
 protected:
  static void Set(uint32_t control, int32_t value) {
    ASSERT_EQ(OcSetControlValue(control, value, 2), OC_SUCCESS) << "control " << control;
  }
  static void Start(uint16_t resolution, uint16_t format, uint16_t compressed) {
    Set(OC_CONTROL_CAPTURE, 0);
    Set(OC_CONTROL_RESOLUTION, resolution);
    Set(OC_CONTROL_FORMAT, format);
    Set(OC_CONTROL_COMPRESSED_TX, compressed);
    Set(OC_CONTROL_CAPTURE, 1);
  }
  static uint32_t LastFrameBytes() {
    uint32_t v = 0;
    EXPECT_EQ(OcGetControlValue(OC_CONTROL_LAST_FRAME_BYTES, &v, 4, nullptr), OC_SUCCESS);
    return v;
  }
  // Takes pictures into a large buffer until one of `bytes` arrives (frames of the previous
  // mode may still be in flight after a start); false when none does.
  bool SettlesAt(uint32_t bytes) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      uint32_t n = 0;
      if (OcGetImage(large_.data(), static_cast<uint32_t>(large_.size()), &n) == OC_SUCCESS &&
          (bytes == 0 || n == bytes)) {
        return true;
      }
    }
    return false;
  }

  std::vector<uint8_t> large_ = std::vector<uint8_t>(2560 * 1920 * 3);
};

// A window larger than its source: the camera sends the source's smaller picture, and the
// defect repair must not follow the window past what arrived.
TEST_F(HostileCaller, ShortPassThroughFramesAreRepairedWithinTheirBytes) {
  for (const uint16_t format : {OC_FORMAT_YUYV, OC_FORMAT_RAW}) {
    SCOPED_TRACE(format);
    Set(OC_CONTROL_CAPTURE, 0);
    Set(OC_CONTROL_RESOLUTION, kVga);  // a 640 x 480 source, whose defects the camera lists
    Set(OC_CONTROL_WINDOW_WIDTH, 1280);
    Set(OC_CONTROL_WINDOW_HEIGHT, 960);
    Set(OC_CONTROL_FORMAT, format);
    Set(OC_CONTROL_DEFECTIVE_PIXEL_CORRECTION, 1);
    Set(OC_CONTROL_CAPTURE, 1);
    const uint32_t received = 640 * 480 * 2;
    ASSERT_TRUE(SettlesAt(received));
    for (int frame = 0; frame < 3; ++frame) {
      GuardedBuffer exact(received);
      uint32_t n = 0;
      ASSERT_EQ(OcGetImage(exact.data(), exact.size(), &n), OC_SUCCESS);
      EXPECT_EQ(n, received);
      EXPECT_TRUE(exact.GuardIntact());
    }
  }
}

// The same window over a source of a quarter its size: the camera sends the source's smaller
// picture, and what it did not send is black in every converted format. The slot it arrives
// in held a whole picture just before, which must not show through.
TEST_F(HostileCaller, WhatAShortFrameDidNotBringIsBlack) {
  struct Case {
    uint16_t format;
    uint32_t bytesPerPixel;
  } cases[] = {{OC_FORMAT_RGB24, 3}, {OC_FORMAT_RGB565, 2}, {OC_FORMAT_RGB8, 1}};
  constexpr uint32_t kWidth = 640, kHeight = 480;
  constexpr uint32_t kReceived = 320 * 240 * 2;
  // The frame's YUYV bytes fill the window's top rows; the picture is stored bottom-up.
  constexpr uint32_t kMissingRows = kHeight - kReceived / (kWidth * 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const uint32_t bytes = kWidth * kHeight * c.bytesPerPixel;
    const uint32_t missing = kMissingRows * kWidth * c.bytesPerPixel;
    Set(OC_CONTROL_CAPTURE, 0);
    Set(OC_CONTROL_RESOLUTION, kVga);
    Set(OC_CONTROL_FORMAT, c.format);
    Set(OC_CONTROL_CAPTURE, 2);
    GuardedBuffer whole(bytes);
    uint32_t n = 0;
    ASSERT_EQ(OcGetImage(whole.data(), whole.size(), &n), OC_SUCCESS);
    ASSERT_GT(std::count_if(whole.data(), whole.data() + missing, [](uint8_t b) { return b != 0; }),
              missing / 2);

    Set(OC_CONTROL_CAPTURE, 0);
    Set(OC_CONTROL_SOURCE_WIDTH, 320);
    Set(OC_CONTROL_SOURCE_HEIGHT, 240);
    Set(OC_CONTROL_CAPTURE, 2);
    GuardedBuffer picture(bytes);
    ASSERT_EQ(OcGetImage(picture.data(), picture.size(), &n), OC_SUCCESS);
    EXPECT_EQ(n, bytes);
    EXPECT_EQ(LastFrameBytes(), kReceived);
    EXPECT_EQ(std::count(picture.data(), picture.data() + missing, 0), missing);
    EXPECT_GT(std::count_if(picture.data() + missing, picture.data() + bytes,
                            [](uint8_t b) { return b != 0; }),
              (bytes - missing) / 2);
    EXPECT_TRUE(picture.GuardIntact());
  }
}

// Windows so small that a compressed frame is mostly headers and tables: the whole frame
// arrives, with its end marker, and decodes.
TEST_F(HostileCaller, CompressedStillsOfTinyWindowsArriveWhole) {
  struct Case {
    uint16_t width, height, format, compressed;
  } cases[] = {
      {7, 5, OC_FORMAT_MJPG, 0}, {8, 8, OC_FORMAT_MJPG, 0},  {7, 5, OC_FORMAT_JPEG, 0},
      {8, 8, OC_FORMAT_JPEG, 0}, {8, 8, OC_FORMAT_RGB24, 1},
  };
  Set(OC_CONTROL_VIDEO_SOURCE, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
    Set(OC_CONTROL_CAPTURE, 0);
    Set(OC_CONTROL_WINDOW_WIDTH, c.width);
    Set(OC_CONTROL_WINDOW_HEIGHT, c.height);
    Set(OC_CONTROL_SOURCE_WIDTH, c.width);
    Set(OC_CONTROL_SOURCE_HEIGHT, c.height);
    Set(OC_CONTROL_FORMAT, c.format);
    Set(OC_CONTROL_COMPRESSED_TX, c.compressed);
    Set(OC_CONTROL_CAPTURE, 2);
    GuardedBuffer frame(1 << 16);
    uint32_t n = 0;
    ASSERT_EQ(OcGetImage(frame.data(), frame.size(), &n), OC_SUCCESS);
    EXPECT_TRUE(frame.GuardIntact());
    if (c.compressed) {
      EXPECT_EQ(n, uint32_t{c.width} * c.height * 3);
      continue;
    }
    ASSERT_GT(n, 4u);
    EXPECT_EQ(frame[n - 2], 0xFF);
    EXPECT_EQ(frame[n - 1], 0xD9);
    if (c.format == OC_FORMAT_JPEG) continue;  // a file, Huffman tables and all
    // The camera sends whole YUYV pixel pairs: 7 wide arrives 6 wide.
    GuardedBuffer picture(uint32_t{c.width} * c.height * 3);
    EXPECT_EQ(OcDecompressMjpg(picture.data(), static_cast<int32_t>(picture.size()), frame.data(),
                               static_cast<int32_t>(n), OC_FORMAT_RGB24),
              OC_SUCCESS);
    EXPECT_TRUE(picture.GuardIntact());
  }
}

// Format and compression written while a stream runs wait for the next start; until then the
// stream delivers what it started with, into a buffer sized for that.
TEST_F(HostileCaller, MidStreamFormatAndCompressionWaitForTheNextStart) {
  struct Case {
    const char* what;
    uint16_t format, compressed;
    uint32_t bytes;  // of one picture; 0 for a compressed frame
    uint16_t newFormat, newCompressed;
    uint32_t newBytes;
  } cases[] = {
      {"gray to colour", OC_FORMAT_RGB8, 0, kQvgaPixels, OC_FORMAT_RGB24, 0, kQvgaPixels * 3},
      {"YUYV to colour", OC_FORMAT_YUYV, 0, kQvgaPixels * 2, OC_FORMAT_RGB24, 0, kQvgaPixels * 3},
      {"MJPG to gray", OC_FORMAT_MJPG, 0, 0, OC_FORMAT_RGB8, 0, kQvgaPixels},
      {"gray to compressed", OC_FORMAT_RGB8, 0, kQvgaPixels, OC_FORMAT_RGB8, 1, kQvgaPixels},
      {"compressed colour to raw", OC_FORMAT_RGB24, 1, kQvgaPixels * 3, OC_FORMAT_RGB565, 0,
       kQvgaPixels * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(kQvga, c.format, c.compressed);
    ASSERT_TRUE(SettlesAt(c.bytes));
    Set(OC_CONTROL_FORMAT, c.newFormat);
    Set(OC_CONTROL_COMPRESSED_TX, c.newCompressed);
    for (int frame = 0; frame < 3; ++frame) {
      // A compressed frame of this window is far smaller than the gray picture.
      GuardedBuffer exact(c.bytes != 0 ? c.bytes : kQvgaPixels);
      uint32_t n = 0;
      ASSERT_EQ(OcGetImage(exact.data(), exact.size(), &n), OC_SUCCESS);
      EXPECT_TRUE(exact.GuardIntact());
      if (c.bytes != 0) {
        EXPECT_EQ(n, c.bytes);
      } else {
        EXPECT_EQ(n, LastFrameBytes());
        EXPECT_EQ(exact[0], 0xFF);
        EXPECT_EQ(exact[1], 0xD8);
      }
    }
    Set(OC_CONTROL_CAPTURE, 0);
    Set(OC_CONTROL_CAPTURE, 1);
    EXPECT_TRUE(SettlesAt(c.newBytes));
  }
}

// The face stream left running, the iris channel's own start refused and then made: the ring
// now holds iris frames, which the face channel must not read with its own geometry.
TEST_F(HostileCaller, AChannelNeverReadsAnotherChannelsFrames) {
  Set(OC_CONTROL_VIDEO_SOURCE, 1);
  Start(kVga, OC_FORMAT_RGB24, 0);
  ASSERT_TRUE(SettlesAt(640 * 480 * 3));

  Set(OC_CONTROL_VIDEO_SOURCE, 0);
  Set(OC_CONTROL_RESOLUTION, kQvga);
  Set(OC_CONTROL_FORMAT, OC_FORMAT_RGB8);
  EXPECT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 1, 2), OC_ERROR);  // the face stream ran
  Set(OC_CONTROL_CAPTURE, 1);
  ASSERT_TRUE(SettlesAt(kQvgaPixels));

  Set(OC_CONTROL_VIDEO_SOURCE, 1);
  GuardedBuffer face(640 * 480 * 3);
  uint32_t n = 12345;
  EXPECT_EQ(OcGetImage(face.data(), face.size(), &n), OC_ERR_STATE);
  EXPECT_EQ(n, 12345u);
  EXPECT_TRUE(face.GuardIntact());

  // The face channel's own start gives it its own frames again.
  Set(OC_CONTROL_CAPTURE, 0);
  Set(OC_CONTROL_CAPTURE, 1);
  EXPECT_TRUE(SettlesAt(640 * 480 * 3));
}

TEST_F(HostileCaller, ShortControlBlocksGiveOnlyTheirBytes) {
  struct Case {
    uint32_t bytes;
    uint16_t value;
  } cases[] = {{1, 0x7F}, {0, 0}, {2, 0xA57F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    GuardedBuffer block(c.bytes);
    if (c.bytes > 0) block[0] = 0x7F;
    if (c.bytes > 1) block[1] = 0xA5;
    ASSERT_EQ(OcSetControlPValue(OC_CONTROL_BRIGHTNESS, block.data(), c.bytes), OC_SUCCESS);
    uint16_t read = 0;
    ASSERT_EQ(OcGetControlValue(OC_CONTROL_BRIGHTNESS, &read, 2, nullptr), OC_SUCCESS);
    EXPECT_EQ(read, c.value);
    EXPECT_TRUE(block.GuardIntact());
  }
}

TEST_F(HostileCaller, DecompressionRefusesNullBuffers) {
  Start(kQvga, OC_FORMAT_MJPG, 0);
  ASSERT_TRUE(SettlesAt(0));
  uint32_t frameBytes = 0;
  ASSERT_EQ(OcGetImage(large_.data(), static_cast<uint32_t>(large_.size()), &frameBytes),
            OC_SUCCESS);
  for (const int32_t format : {OC_FORMAT_RGB32, OC_FORMAT_RGB24, OC_FORMAT_RGB565, OC_FORMAT_RGB8,
                               OC_FORMAT_YUYV, OC_FORMAT_RAW}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(
        OcDecompressMjpg(nullptr, 1 << 20, large_.data(), static_cast<int32_t>(frameBytes), format),
        OC_ERROR);
    GuardedBuffer out(kQvgaPixels * 4);
    EXPECT_EQ(OcDecompressMjpg(out.data(), static_cast<int32_t>(out.size()), nullptr, 1000, format),
              OC_ERROR);
    EXPECT_TRUE(out.GuardIntact());
  }
}

// A single still of a window the camera answers with no frame at all (its source is still
// the 0 x 0 left after open) fails instead of waiting for ever.
TEST_F(HostileCaller, AStillThatNeverComesFails) {
  Set(OC_CONTROL_WINDOW_WIDTH, 640);
  Set(OC_CONTROL_WINDOW_HEIGHT, 180);
  Set(OC_CONTROL_FORMAT, OC_FORMAT_RGB8);
  Set(OC_CONTROL_CAPTURE, 2);
  GuardedBuffer picture(640 * 180);
  uint32_t n = 12345;
  EXPECT_EQ(OcGetImage(picture.data(), picture.size(), &n), OC_ERROR);
  EXPECT_EQ(n, 12345u);
  // The camera still answers, and a still of a real window comes.
  Set(OC_CONTROL_CAPTURE, 0);
  Set(OC_CONTROL_RESOLUTION, kQvga);
  Set(OC_CONTROL_CAPTURE, 2);
  GuardedBuffer still(kQvgaPixels);
  EXPECT_EQ(OcGetImage(still.data(), still.size(), &n), OC_SUCCESS);
  EXPECT_EQ(n, kQvgaPixels);
  EXPECT_TRUE(still.GuardIntact());
}

// A camera whose sensor is as large as its size registers can say. A window whose buffers
// would pass 32-bit byte counts (here, in 32 bits, a 4 GiB picture would count as 196,598
// bytes) is refused when the stream starts, before anything is sized for it; the camera then
// still streams a small window.
TEST(LargestCamera, WindowsBeyondThirtyTwoBitsAreRefusedAtTheStart) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera(dir, {"--iris-sensor", "65534x65535"});
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  const auto set = [](uint32_t control, int32_t value) {
    ASSERT_EQ(OcSetControlValue(control, value, 2), OC_SUCCESS) << "control " << control;
  };
  struct Case {
    const char* what;
    uint16_t width, height, format;
  } cases[] = {
      {"an RGB24 picture of 4 GiB and 196,598 bytes", 65534, 21847, OC_FORMAT_RGB24},
      {"a grey picture of 4 GiB", 65534, 65535, OC_FORMAT_RGB8},
      {"a compressed transfer past 2 GiB", 65534, 10923, OC_FORMAT_MJPG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set(OC_CONTROL_CAPTURE, 0);
    set(OC_CONTROL_WINDOW_WIDTH, c.width);
    set(OC_CONTROL_WINDOW_HEIGHT, c.height);
    set(OC_CONTROL_SOURCE_WIDTH, c.width);
    set(OC_CONTROL_SOURCE_HEIGHT, c.height);
    set(OC_CONTROL_FORMAT, c.format);
    // Never on to a take: the camera would render a frame of that size.
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 2, 2), OC_ERROR);
    GuardedBuffer picture(1 << 18);
    uint32_t n = 12345;
    EXPECT_EQ(OcGetImage(picture.data(), picture.size(), &n), OC_ERROR);
    EXPECT_EQ(n, 12345u);
  }
  set(OC_CONTROL_CAPTURE, 0);
  set(OC_CONTROL_RESOLUTION, kQvga);
  set(OC_CONTROL_FORMAT, OC_FORMAT_RGB24);
  set(OC_CONTROL_CAPTURE, 2);
  GuardedBuffer picture(kQvgaPixels * 3);
  uint32_t n = 0;
  EXPECT_EQ(OcGetImage(picture.data(), picture.size(), &n), OC_SUCCESS);
  EXPECT_EQ(n, kQvgaPixels * 3);
  OcClose();
}

}  // namespace
