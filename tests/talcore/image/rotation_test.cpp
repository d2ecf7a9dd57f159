// Quarter turns: the two documented pixel mappings, every pixel of non-square pictures of each
// pixel size against the defining mapping, and the DeviceState entry's choice of size and angle.
#include "image/rotation.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "talcore.h"

namespace {

using talcore::RotatePixels;

// The picture is small enough to follow by hand. At 90 degrees source row 0 becomes the left
// column read upwards, so pixel (0, 0) lands at (1, 0) and the last pixel (3, 1) at (0, 3); at 270
// degrees these two destinations swap.
TEST(Rotation, DocumentedMappingsForFourByTwo) {
  // Source: W = 4 rows of H = 2 pixels, each pixel's value its source index.
  std::vector<uint8_t> source(8);
  std::iota(source.begin(), source.end(), 0);
  const auto sourceAt = [](int row, int column) { return uint8_t(row * 2 + column); };
  // Row lengths change with the turn: 2 pixels in the source, 4 in the turned picture.
  const auto destinationAt = [](const std::vector<uint8_t>& d, int row, int column) {
    return d[row * 4 + column];
  };
  // 0xFF is not a source value, so an unwritten pixel cannot match. The 270 turn reuses the
  // buffer, in which the 90 turn left the opposite values at the two checked places.
  std::vector<uint8_t> turned(8, 0xFF);
  RotatePixels(source.data(), turned.data(), 4, 2, 1, 90);
  EXPECT_EQ(destinationAt(turned, 1, 0), sourceAt(0, 0));
  EXPECT_EQ(destinationAt(turned, 0, 3), sourceAt(3, 1));
  RotatePixels(source.data(), turned.data(), 4, 2, 1, 270);
  EXPECT_EQ(destinationAt(turned, 0, 3), sourceAt(0, 0));
  EXPECT_EQ(destinationAt(turned, 1, 0), sourceAt(3, 1));
}

TEST(Rotation, EveryPixelOfNonSquarePictures) {
  // width counts the source's rows and height the pixels in each; the turned picture has rows of
  // width pixels.
  struct Case {
    int width, height;
  } cases[] = {{37, 70}, {70, 37}, {64, 33}, {1, 5}, {96, 64}};
  for (const Case& c : cases) {
    for (int bytes : {1, 2, 3}) {
      std::vector<uint8_t> source(static_cast<size_t>(c.width) * c.height * bytes);
      // The i / 251 term breaks the 256-byte period of i * 7: bytes 0 and 256 hold 0 and 1, so a
      // copy from 256 bytes away shows.
      for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 251);
      for (int angle : {90, 270}) {
        SCOPED_TRACE(testing::Message()
                     << c.width << " x " << c.height << ", " << bytes << " bytes, angle " << angle);
        std::vector<uint8_t> turned(source.size(), 0);
        RotatePixels(source.data(), turned.data(), c.width, c.height, bytes, angle);
        for (int i = 0; i < c.width; ++i) {
          for (int j = 0; j < c.height; ++j) {
            // For 37 x 70, source pixel (0, 0) goes to row 69, column 0 at 90 and to row 0, column
            // 36 at 270.
            const int row = angle == 90 ? c.height - 1 - j : j;
            const int column = angle == 90 ? i : c.width - 1 - i;
            for (int b = 0; b < bytes; ++b) {
              ASSERT_EQ(turned[(row * c.width + column) * bytes + b],
                        source[(i * c.height + j) * bytes + b])
                  << "source row " << i << " column " << j;
            }
          }
        }
      }
    }
  }
}

TEST(Rotation, RunningStreamSelectsSizeFormatAndAngle) {
  auto state = std::make_unique<talcore::DeviceState>();
  talcore::ResetDeviceState(*state);
  talcore::StreamSetup& stream = state->Stream;
  stream.Width = 4;
  stream.Height = 2;
  std::vector<uint8_t> rotateBuffer(4 * 2 * 3);
  std::iota(rotateBuffer.begin(), rotateBuffer.end(), 1);
  state->RotateBuffer = rotateBuffer.data();

  struct Case {
    uint16_t format, angle;
    int bytes;  // 0: nothing written
  } cases[] = {
      {OC_FORMAT_RGB24, 90, 3}, {OC_FORMAT_RGB565, 270, 2}, {OC_FORMAT_RGB8, 90, 1},
      {OC_FORMAT_YUYV, 90, 0},  {OC_FORMAT_RGB24, 180, 0},  {OC_FORMAT_RGB24, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " angle " << c.angle);
    stream.Format = c.format;
    state->RotationAngle = c.angle;
    // 0xEE lies outside the source values 1..24. Comparing all 24 bytes therefore also catches
    // writes past the 8 or 16 bytes of the narrower formats, and any write for a format or angle
    // that is not turned.
    std::vector<uint8_t> out(rotateBuffer.size(), 0xEE);
    talcore::RotateQuarterTurn(*state, out.data());
    std::vector<uint8_t> expected(rotateBuffer.size(), 0xEE);
    if (c.bytes > 0) {
      RotatePixels(rotateBuffer.data(), expected.data(), 4, 2, c.bytes, c.angle);
    }
    EXPECT_EQ(out, expected);
  }
}

}  // namespace
