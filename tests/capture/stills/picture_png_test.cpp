// Pictures saved as PNG: top row first (the pictures' rows are bottom-up), colours in red,
// green, blue order at 8 bits, grey kept grey.
#include "stills/picture_png.h"

#include <gtest/gtest.h>

#include <vector>

#include "capture_fixture.h"
#include "record_image_files.h"

namespace capture {
namespace {

TEST(PicturePngTest, WritesTopRowFirstInRedGreenBlue) {
  testing::TempCurrentDir dir;
  const struct Case {
    int32_t format;
    std::vector<uint8_t> bits;  // 2 x 2, bottom row first
    int components;
    std::vector<uint8_t> rows;  // as decoded, top row first
  } cases[] = {
      {OC_FORMAT_RGB8, {1, 2, 3, 4}, 1, {3, 4, 1, 2}},
      {OC_FORMAT_RGB24,
       {10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // blue, green, red at the bottom left
       3,
       {0, 0, 0, 0, 0, 0, 30, 20, 10, 0, 0, 0}},
      // Pure red, green and blue, and white: every channel's top value spreads to 255.
      {OC_FORMAT_RGB565,
       {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF},
       3,
       {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Picture picture;
    ASSERT_EQ(MakePicture(picture, 2, 2, c.format), 0);
    picture.bits = c.bits;
    ASSERT_EQ(SavePicturePng("still.png", picture), 0);
    const testsupport::GreyImage png = testsupport::DecodePngFile("still.png");
    ASSERT_TRUE(png.valid);
    EXPECT_EQ(png.width, 2);
    EXPECT_EQ(png.height, 2);
    EXPECT_EQ(png.components, c.components);
    EXPECT_EQ(png.rows, c.rows);
  }
}

}  // namespace
}  // namespace capture
