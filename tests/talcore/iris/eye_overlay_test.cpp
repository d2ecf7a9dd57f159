// Eye marks in the three preview formats: where the cross and the circle go, their colours
// per zone, the dashed in-focus circle on 8-bit pictures, and eyes too near the edge.
#include "iris/eye_overlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "iris/illum_control.h"

namespace {

constexpr int kWidth = 640, kHeight = 180;

struct Format {
  int code;
  int bytes;
};
constexpr Format kFormats[] = {{OC_FORMAT_RGB24, 3}, {OC_FORMAT_RGB565, 2}, {OC_FORMAT_RGB8, 1}};

EyeResult EyeAt(int x, int y) {
  EyeResult eye{};
  eye.CropX = 32;
  eye.CropY = 32;
  eye.IrisX = x - 32;
  eye.IrisY = y - 32;
  eye.PupilX = eye.IrisX;
  eye.PupilY = eye.IrisY;
  eye.IrisRadius = 32;  // circle radius 40
  return eye;
}

class Picture {
 public:
  explicit Picture(int bytes) : bytes_(bytes), data_(kWidth * kHeight * bytes, 0x77) {}
  uint8_t* Data() { return data_.data(); }
  // The pixel at top-down (x, y), as bytes.
  std::vector<uint8_t> At(int x, int y) const {
    const auto* p = data_.data() + ((kHeight - 1 - y) * kWidth + x) * bytes_;
    return std::vector<uint8_t>(p, p + bytes_);
  }
  int Count(const std::vector<uint8_t>& value) const {
    int n = 0;
    for (size_t i = 0; i < data_.size(); i += bytes_) {
      n += std::memcmp(&data_[i], value.data(), bytes_) == 0;
    }
    return n;
  }
  bool Untouched() const { return Count(std::vector<uint8_t>(bytes_, 0x77)) == kWidth * kHeight; }
  const std::vector<uint8_t>& Bytes() const { return data_; }

 private:
  int bytes_;
  std::vector<uint8_t> data_;
};

std::vector<uint8_t> CrossColour(int code) {
  if (code == OC_FORMAT_RGB24) return {192, 192, 192};
  if (code == OC_FORMAT_RGB565) return {0x18, 0xC6};
  return {192};
}

std::vector<uint8_t> CircleColour(int code, int zone) {
  if (code == OC_FORMAT_RGB8) return {0};
  const std::vector<uint8_t> bgr[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
  const std::vector<uint8_t> words[] = {{0x00, 0xF1}, {0xE0, 0x07}, {0x1F, 0x00}};
  return code == OC_FORMAT_RGB24 ? bgr[zone] : words[zone];
}

TEST(EyeOverlayTest, CrossAndCircleInEachFormatAndZone) {
  for (const Format& f : kFormats) {
    for (int zone : {talcore::ZONE_NEAR, talcore::ZONE_FOCUS, talcore::ZONE_FAR}) {
      SCOPED_TRACE(testing::Message() << "format " << f.code << " zone " << zone);
      Picture picture(f.bytes);
      talcore::DrawEyeOverlay(picture.Data(), kWidth, kHeight, EyeAt(160, 90), f.code, zone);
      const auto cross = CrossColour(f.code), circle = CircleColour(f.code, zone);
      // Bars of 2r pixels from cx - r and cy - r; the circle is drawn over their ends.
      EXPECT_EQ(picture.At(160, 90), cross);
      EXPECT_EQ(picture.At(121, 90), cross);
      EXPECT_EQ(picture.At(199, 90), cross);
      EXPECT_EQ(picture.At(160, 51), cross);
      EXPECT_EQ(picture.At(160, 129), cross);
      EXPECT_EQ(picture.At(120, 90), circle);
      EXPECT_EQ(picture.At(200, 90), circle);
      EXPECT_EQ(picture.At(160, 50), circle);
      EXPECT_EQ(picture.At(160, 130), circle);
      EXPECT_EQ(picture.Count(cross), 2 * 80 - 1 - 2);  // the bars share the centre
      EXPECT_EQ(picture.At(201, 90), std::vector<uint8_t>(f.bytes, 0x77));
      const bool dashed = f.code == OC_FORMAT_RGB8 && zone == talcore::ZONE_FOCUS;
      // A solid midpoint circle of radius 40 has 228 pixels; the dashed one about half.
      if (dashed) {
        EXPECT_LT(picture.Count(circle), 150);
        EXPECT_GT(picture.Count(circle), 90);
      } else {
        EXPECT_EQ(picture.Count(circle), 228);
      }
    }
  }
}

TEST(EyeOverlayTest, OutOfFocusCirclesLookAlikeOnGreyPictures) {
  Picture near(1), far(1);
  talcore::DrawEyeOverlay(near.Data(), kWidth, kHeight, EyeAt(300, 90), OC_FORMAT_RGB8,
                          talcore::ZONE_NEAR);
  talcore::DrawEyeOverlay(far.Data(), kWidth, kHeight, EyeAt(300, 90), OC_FORMAT_RGB8,
                          talcore::ZONE_FAR);
  EXPECT_EQ(near.Bytes(), far.Bytes());
}

TEST(EyeOverlayTest, NothingForAnEyeWhoseCircleWouldReachTheEdge) {
  // 640 x 180 with circle radius 40: centres at columns 41..599 and rows 41..139 only.
  struct Case {
    int x, y;
    bool drawn;
  } cases[] = {{41, 90, true},    {40, 90, false},   {599, 90, true},  {600, 90, false},
               {320, 41, true},   {320, 40, false},  {320, 139, true}, {320, 140, false},
               {-100, 90, false}, {320, 1000, false}};
  for (const Format& f : kFormats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "format " << f.code << " at " << c.x << ", " << c.y);
      Picture picture(f.bytes);
      talcore::DrawEyeOverlay(picture.Data(), kWidth, kHeight, EyeAt(c.x, c.y), f.code,
                              talcore::ZONE_FAR);
      EXPECT_EQ(!picture.Untouched(), c.drawn);
    }
  }
  Picture picture(1);
  EyeResult notFound = EyeAt(320, 90);
  notFound.NotFound = 1;
  talcore::DrawEyeOverlay(picture.Data(), kWidth, kHeight, notFound, OC_FORMAT_RGB8, 1);
  EXPECT_TRUE(picture.Untouched());
}

TEST(EyeOverlayTest, DashedCirclesBelowRadiusEightDrawEveryOtherStep) {
  // Radius 5: six steps (y = 0..3 while x >= y), the pen toggling after each.
  std::vector<uint8_t> picture(32 * 32, 0x77);
  talcore::DrawCircle8(picture.data(), 32, 32, 16, 16, 5, true);
  auto at = [&](int x, int y) { return picture[(31 - y) * 32 + x]; };
  EXPECT_EQ(at(21, 16), 0);     // step y = 0
  EXPECT_EQ(at(21, 17), 0x77);  // step y = 1, pen off
  EXPECT_EQ(at(21, 18), 0);     // step y = 2
}

}  // namespace
