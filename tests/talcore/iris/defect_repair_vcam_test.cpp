// The camera's own defective pixels, stamped into its raw frames, are gone from the picture
// when the library repairs them and still there when repair is off.
#include <gtest/gtest.h>

#include <vector>

#include "talcore.h"
#include "vcam_process.h"

namespace {

// Luma samples stuck at 0 whose row neighbours two pixels away are bright: a dead pixel, not
// a pupil.
int StuckDarkPixels(const std::vector<uint8_t>& yuyv, int width, int height) {
  int count = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = yuyv.data() + static_cast<size_t>(y) * width * 2;
    for (int x = 2; x < width - 2; ++x) {
      if (row[2 * x] == 0 && row[2 * (x - 2)] > 100 && row[2 * (x + 2)] > 100) ++count;
    }
  }
  return count;
}

TEST(DefectRepairOnCamera, StuckPixelsAreRepairedOnlyWhenAskedFor) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera(dir);
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_RESOLUTION, 6, 2), OC_SUCCESS);
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_FORMAT, OC_FORMAT_YUYV, 2), OC_SUCCESS);
  std::vector<uint8_t> frame(640 * 480 * 2);
  int found[2] = {};
  for (int repair : {0, 1}) {
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_DEFECTIVE_PIXEL_CORRECTION, repair, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 2, 2), OC_SUCCESS);
    uint32_t n = 0;
    ASSERT_EQ(OcGetImage(frame.data(), frame.size(), &n), OC_SUCCESS);
    ASSERT_EQ(n, frame.size());
    found[repair] = StuckDarkPixels(frame, 640, 480);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 0, 2), OC_SUCCESS);
  }
  EXPECT_GT(found[0], 0);
  EXPECT_EQ(found[1], 0);
  OcClose();
}

}  // namespace
