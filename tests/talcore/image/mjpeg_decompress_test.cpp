// OcDecompressMjpg's work over a device record of its own: every output format against
// libjpeg-turbo's decode of the same frame, the status cases, the lock, and two threads
// sharing the one decoder.
#include "image/mjpeg_decompress.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/device_state.h"
#include "image/jpeg_decoder.h"
#include "image/pixel_convert.h"
#include "mjpeg_reference_codec.h"
#include "talcore.h"

namespace {

using namespace talcore;
using mjpegref::Bytes;

// Runs DecompressMjpg on a device record built by hand, so no camera or open device is involved;
// each test gets a fresh record, decoder and lock.
class MjpegDecompressTest : public ::testing::Test {
 protected:
  // The three fields are set after the reset, so they hold these values whatever the reset writes.
  void SetUp() override {
    ResetDeviceState(state_);
    state_.Jpeg = CreateJpegDecoder();
    state_.JpegReady = 1;
    state_.JpegLock = &lock_;
  }
  void TearDown() override { DestroyJpegDecoder(state_.Jpeg); }

  // A camera-style stream without Huffman tables; a higher quality gives smaller quantisation
  // values, and another seed gives another picture of the same size.
  static Bytes Frame(int width, int height, int quality, uint32_t seed = 1) {
    mjpegref::EncodeOptions options;
    options.tables = mjpegref::CameraQuantTables(quality);
    return mjpegref::EncodeCameraStyle(mjpegref::SyntheticYuyv(width, height, seed), width, height,
                                       options);
  }

  // The size is passed apart from the vector, so a test can claim fewer bytes than there are, or a
  // negative count.
  int32_t Decompress(Bytes& destination, int32_t size, const Bytes& frame, int32_t format) {
    return DecompressMjpg(state_, destination.data(), size, frame.data(),
                          static_cast<int32_t>(frame.size()), format);
  }

  // Declared before state_, which points to it, and so destroyed after it.
  std::timed_mutex lock_;
  DeviceState state_;
};

// Holds a lock on another thread for as long as it lives.
class HeldElsewhere {
 public:
  // Returns only once the other thread owns the lock, so a test's next call is sure to find it
  // taken.
  explicit HeldElsewhere(std::timed_mutex& lock)
      : holder_([this, &lock] {
          lock.lock();
          std::unique_lock<std::mutex> guard(m_);
          held_ = true;
          changed_.notify_all();
          // Waiting gives up m_, which lets the constructor see held_ and later the destructor set
          // release_.
          changed_.wait(guard, [this] { return release_; });
          guard.unlock();
          // A mutex must be unlocked by the thread that locked it, so the destructor only asks for
          // the release and it happens here.
          lock.unlock();
        }) {
    std::unique_lock<std::mutex> guard(m_);
    changed_.wait(guard, [this] { return held_; });
  }
  ~HeldElsewhere() {
    {
      std::lock_guard<std::mutex> guard(m_);
      release_ = true;
    }
    changed_.notify_all();
    // After the join the lock is free again, and the thread no longer uses the members about to be
    // destroyed.
    holder_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  bool held_ = false;
  bool release_ = false;
  // Last on purpose: members are initialised in this order, and the thread uses all the others as
  // soon as it starts.
  std::thread holder_;
};

TEST_F(MjpegDecompressTest, EveryFormatFromTheSameDecode) {
  const Bytes frame = Frame(640, 480, 75);
  const Bytes yuyv = mjpegref::ReferenceDecode(mjpegref::WithHuffmanTables(frame)).yuyv;
  ASSERT_EQ(yuyv.size(), 614400u);
  // The expected pictures come from the library's own converters run on the reference decode, so
  // this checks the decode and the choice of converter, not the converters' arithmetic.
  auto converted = [&](auto convert, int bytesPerPixel) {
    Bytes out(640 * 480 * static_cast<size_t>(bytesPerPixel));
    convert(out.data(), 640, 480, yuyv.data());
    return out;
  };
  struct Case {
    int32_t format;
    Bytes expected;
  } cases[] = {
      {OC_FORMAT_RGB32, converted(ConvertYuyvToBgrx32, 4)},
      {OC_FORMAT_RGB24, converted(ConvertYuyvToBgr24, 3)},
      {OC_FORMAT_RGB565, converted(ConvertYuyvToRgb565, 2)},
      {OC_FORMAT_RGB8, converted(ConvertYuyvToGray8, 1)},
      {OC_FORMAT_YUYV, yuyv},
      {OC_FORMAT_RAW, yuyv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The 64 spare bytes keep their 0xFF only if nothing is written past the picture, for RGB24
    // past byte 921600.
    Bytes destination(c.expected.size() + 64, 0xFF);
    ASSERT_EQ(Decompress(destination, static_cast<int32_t>(destination.size()), frame, c.format),
              OC_SUCCESS);
    EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), destination.begin()));
    EXPECT_TRUE(std::all_of(destination.begin() + static_cast<ptrdiff_t>(c.expected.size()),
                            destination.end(), [](uint8_t b) { return b == 0xFF; }));

    // The same frame decoded in place, from the start, the middle and the end of its picture.
    for (const size_t at : {size_t{0}, c.expected.size() / 2, c.expected.size() - frame.size()}) {
      SCOPED_TRACE(at);
      Bytes shared(c.expected.size(), 0xFF);
      // The frame must fit in half the smallest picture, 153600 of the 307200 gray bytes, or the
      // copy at the middle would run over the end.
      std::copy(frame.begin(), frame.end(), shared.begin() + static_cast<ptrdiff_t>(at));
      ASSERT_EQ(DecompressMjpg(state_, shared.data(), static_cast<int32_t>(shared.size()),
                               shared.data() + at, static_cast<int32_t>(frame.size()), c.format),
                OC_SUCCESS);
      EXPECT_TRUE(shared == c.expected);
    }
  }

  // Luminance comes bottom row first: the destination's first row is the picture's last.
  Bytes gray(640 * 480);
  ASSERT_EQ(Decompress(gray, 640 * 480, frame, OC_FORMAT_RGB8), OC_SUCCESS);
  // A row is 1280 bytes with luminance at the even ones, so gray[1] is compared with yuyv[613122].
  for (int x = 0; x < 640; ++x) ASSERT_EQ(gray[x], yuyv[479 * 1280 + 2 * x]) << x;
}

TEST_F(MjpegDecompressTest, DestinationMustHoldThePicture) {
  const Bytes frame = Frame(640, 480, 75);
  Bytes destination(921600, 0xFF);
  // 640 x 480 x 3 is 921600, so one byte less is refused while the exact size passes below. The -1
  // must not be taken for a huge unsigned size.
  EXPECT_EQ(Decompress(destination, 921599, frame, OC_FORMAT_RGB24), OC_ERR_BUFFER);
  EXPECT_EQ(Decompress(destination, -1, frame, OC_FORMAT_YUYV), OC_ERR_BUFFER);
  EXPECT_TRUE(
      std::all_of(destination.begin(), destination.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(Decompress(destination, 921600, frame, OC_FORMAT_RGB24), OC_SUCCESS);
  EXPECT_EQ(Decompress(destination, 614400, frame, OC_FORMAT_YUYV), OC_SUCCESS);
}

TEST_F(MjpegDecompressTest, RefusedStreamsAndFormats) {
  const Bytes frame = Frame(64, 32, 75);
  Bytes notJpeg = frame;
  notJpeg[1] = 0xD9;
  // 8192 bytes hold this picture in any of the output formats, so the refusals below are not about
  // size.
  Bytes destination(64 * 32 * 4, 0xFF);
  EXPECT_EQ(Decompress(destination, 8192, notJpeg, OC_FORMAT_YUYV), OC_ERROR);
  // A stream that brings its own Huffman tables is refused, although libjpeg-turbo needs them.
  EXPECT_EQ(Decompress(destination, 8192, mjpegref::WithHuffmanTables(frame), OC_FORMAT_RGB24),
            OC_ERROR);
  EXPECT_EQ(DecompressMjpg(state_, destination.data(), 8192, nullptr, 0, OC_FORMAT_YUYV), OC_ERROR);
  EXPECT_TRUE(
      std::all_of(destination.begin(), destination.end(), [](uint8_t b) { return b == 0xFF; }));

  // An unknown format is answered before the lock is asked for: while another thread holds
  // it, a wait would end in a time-out (1), not in 4.
  const HeldElsewhere held(lock_);
  // 11 and 19 are formats the camera delivers, but not ones to decompress into.
  for (int32_t format : {0, 3, 5, 11, 19, 22}) {
    EXPECT_EQ(Decompress(destination, 8192, frame, format), OC_ERR_VALUE) << format;
  }
}

TEST_F(MjpegDecompressTest, GivesUpWhenTheLockStaysTaken) {
  const Bytes frame = Frame(64, 32, 75);
  Bytes destination(64 * 32 * 2, 0xFF);
  // Another thread has to hold it: trying a timed_mutex the calling thread already owns is
  // undefined behaviour.
  const HeldElsewhere held(lock_);
  EXPECT_EQ(Decompress(destination, 4096, frame, OC_FORMAT_YUYV), OC_ERROR);
  EXPECT_TRUE(
      std::all_of(destination.begin(), destination.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(MjpegDecompressTest, TwoThreadsShareTheDecoderInTurn) {
  // Different sizes and tables: an unserialised decode would mix buffers or tables.
  const Bytes frames[2] = {Frame(640, 480, 90, 1), Frame(320, 240, 20, 2)};
  Bytes expected[2];
  for (int i = 0; i < 2; ++i) {
    expected[i] = mjpegref::ReferenceDecode(mjpegref::WithHuffmanTables(frames[i])).yuyv;
  }
  // Each thread writes only its own element, and both are read after the join, so the counts need
  // no lock.
  int mismatches[2] = {0, 0};
  auto run = [&](int i) {
    Bytes destination(expected[i].size());
    for (int n = 0; n < 40; ++n) {
      const int32_t status =
          DecompressMjpg(state_, destination.data(), static_cast<int32_t>(destination.size()),
                         frames[i].data(), static_cast<int32_t>(frames[i].size()), OC_FORMAT_YUYV);
      // A time-out on the lock counts as a mismatch too, so each thread must get its turn within
      // the wait in all 40 rounds.
      mismatches[i] += status != OC_SUCCESS || destination != expected[i];
    }
  };
  std::thread other(run, 1);
  run(0);
  other.join();
  EXPECT_EQ(mismatches[0], 0);
  EXPECT_EQ(mismatches[1], 0);
}

TEST(OcDecompressMjpgTest, NeedsAnOpenDevice) {
  // The public call works on the global device record, not the fixture's, so the expected error
  // depends on no device being open in this process.
  ASSERT_FALSE(Device().JpegReady);
  uint8_t destination[16] = {};
  const uint8_t frame[4] = {0xFF, 0xD8, 0xFF, 0xD9};
  EXPECT_EQ(OcDecompressMjpg(destination, sizeof destination, frame, sizeof frame, OC_FORMAT_YUYV),
            OC_ERROR);
}

}  // namespace
