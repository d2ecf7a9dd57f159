// A compressed frame longer than the transfer the library asked for: the read cuts it, and
// the take fails instead of handing out a JPEG without its end. The camera is scripted here,
// because the virtual camera's frames always fit the transfer.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "../image/mjpeg_reference_codec.h"
#include "fake_device.h"
#include "image/jpeg_decoder.h"
#include "stream/frame_ring.h"
#include "stream/get_image.h"
#include "stream/stream_control.h"
#include "talcore.h"

namespace {

using mjpegref::Bytes;

constexpr int kSide = 64;

class CompressedFrameCut : public testsupport::FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    Bound(true);
    ASSERT_EQ(talcore::CreateFrameRing(state), 0);
    state.Jpeg = talcore::CreateJpegDecoder();
    state.JpegReady = 1;
    state.JpegLock = &lock_;
    state.SelectedChannel = talcore::kFaceChannel;
    auto& c = state.Channel();
    c.WindowWidth = c.SourceWidth = kSide;
    c.WindowHeight = c.SourceHeight = kSide;
  }
  void TearDown() override {
    talcore::FreeFrameRing(state);
    talcore::FreeImageBuffers(state);
    talcore::DestroyJpegDecoder(state.Jpeg);
    FakeDeviceTest::TearDown();
  }

  // A camera-style frame of the window padded with a comment segment to `bytes` in all.
  static Bytes FrameOf(size_t bytes) {
    const Bytes picture = mjpegref::SyntheticYuyv(kSide, kSide, 7);
    mjpegref::EncodeOptions options;
    const size_t plain = mjpegref::EncodeCameraStyle(picture, kSide, kSide, options).size();
    constexpr size_t kSegmentHead = 4;  // marker and length
    options.markers = {{0xFE, std::string(bytes - plain - kSegmentHead, 'c')}};
    return mjpegref::EncodeCameraStyle(picture, kSide, kSide, options);
  }

  std::timed_mutex lock_;
};

TEST_F(CompressedFrameCut, AFrameLongerThanTheTransferFailsTheTake) {
  struct Case {
    const char* what;
    uint16_t format, compressed;
    uint32_t outputBytes;  // 0: the frame's own size (plus the header template's growth)
  } cases[] = {
      {"MJPG", OC_FORMAT_MJPG, 0, 0},
      {"JPEG file", OC_FORMAT_JPEG, 0, 0},
      {"decoded to RGB24", OC_FORMAT_RGB24, 1, kSide * kSide * 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.Channel().Format = c.format;
    state.Channel().CompressedTx = c.compressed;
    ASSERT_EQ(talcore::SetStreamMode(state, 2), 0);
    const uint32_t transfer = state.Ring->slots[0].size;
    Bytes buffer(transfer * 4);

    // Exactly as long as the transfer, and ending with its end marker: whole.
    fake.frame = FrameOf(transfer);
    ASSERT_EQ(fake.frame.size(), transfer);
    uint32_t n = 0;
    EXPECT_EQ(talcore::GetImage(state, buffer.data(), buffer.size(), &n), OC_SUCCESS);
    const uint32_t growth = c.format == OC_FORMAT_JPEG ? 376 : 0;
    EXPECT_EQ(n, c.outputBytes ? c.outputBytes : transfer + growth);

    // One byte longer: the read ends one byte before the end marker does.
    fake.frame = FrameOf(transfer + 1);
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    n = 12345;
    EXPECT_EQ(talcore::GetImage(state, buffer.data(), buffer.size(), &n), OC_ERROR);
    EXPECT_EQ(n, 12345u);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), buffer.size());
    ASSERT_EQ(talcore::SetStreamMode(state, 0), 0);
  }
}

}  // namespace
