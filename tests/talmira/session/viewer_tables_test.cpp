// The viewer's tables and lookups, and the pure texts and sizes the windows show.
#include "settings/viewer_tables.h"

#include <gtest/gtest.h>

#include "frame_clock.h"
#include "setup/about_texts.h"
#include "window_fit.h"

namespace talmira {
using capture::AboutTexts;
using capture::CameraIdentity;
using capture::CameraSettings;
using capture::CopyStripMode;
using capture::FindViewerResolution;
using capture::kPreviewFields;
using capture::kStillFields;
using capture::MakeAboutTexts;
using capture::PictureSize;
using capture::ViewerFormatTable;
using capture::ViewerResolution;
using capture::ViewerResolutionTable;

namespace {

// Checks the viewer's tables and its pure calculations with fixed inputs, so no camera, window or
// real clock is needed. Resolution ids lead to picture sizes, and CopyStripMode writes such a mode
// into the preview or still fields of a settings record. The clock tests pass tick counts in by
// hand and read the rate back as finished text. The rest covers the size of the image area and the
// texts made from a camera's identity.
TEST(ViewerTablesTest, ResolutionLookup) {
  struct Case {
    int32_t id;
    bool found;
    int32_t width, height;
  } cases[] = {
      {264, true, 640, 240}, {1, true, 160, 120},     {262, true, 2560, 720},
      {255, false, 0, 0},    {2, false, 0, 0},        {0, false, 0, 0},
      {-1, false, 0, 0},     {14, true, 2560, 1920},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::optional<PictureSize> size = FindViewerResolution(c.id);
    // Has to stop the test on a mismatch, since the size is dereferenced below.
    ASSERT_EQ(size.has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(size->width, c.width);
      EXPECT_EQ(size->height, c.height);
    }
  }
}

TEST(ViewerTablesTest, StripModeFillsSizesAndOffsetsButNotTheZoom) {
  CameraSettings record{};
  record.StillRes = 262;
  record.StillZoom = 3;
  // Returns 0 when the id was found and copied, and 1 when it was not, in which case the record
  // stays as it was.
  ASSERT_EQ(CopyStripMode(record, kStillFields), 0);
  EXPECT_EQ(record.StillResDestWidth, 2560);
  EXPECT_EQ(record.StillResDestHeight, 720);
  EXPECT_EQ(record.StillResSrcWidth, 2560);
  EXPECT_EQ(record.StillResSrcHeight, 1920);
  EXPECT_EQ(record.StillAoiX, 0);
  // The 720 rows sit in the middle of 1920: (1920 - 720) / 2 = 600.
  EXPECT_EQ(record.StillAoiY, 600);
  EXPECT_EQ(record.StillZoom, 3);
  // kStillFields directs the copy to the still fields alone.
  EXPECT_EQ(record.PreviewResDestWidth, 0);

  record.PreviewRes = 2;  // the library knows it, the viewer does not
  // A marker value, to show that a failed copy writes nothing.
  record.PreviewResDestWidth = 77;
  EXPECT_EQ(CopyStripMode(record, kPreviewFields), 1);
  EXPECT_EQ(record.PreviewResDestWidth, 77);
  record.PreviewRes = 255;
  EXPECT_EQ(CopyStripMode(record, kPreviewFields), 1);
}

TEST(ViewerTablesTest, StripsAreCentredInTheirSource) {
  for (const ViewerResolution& entry : ViewerResolutionTable) {
    if (entry.Id <= 255) continue;
    EXPECT_EQ(entry.AoiY, (entry.SrcHeight - entry.DestHeight) / 2) << entry.Name;
  }
  EXPECT_STREQ(ViewerFormatTable[1].Name, "RBG565");
  EXPECT_EQ(ViewerFormatTable[4].Id, 0);
}

TEST(FrameClockTest, RateOverTheLastThirtyIntervals) {
  FrameClock clock;
  clock.Reset(1000);
  EXPECT_EQ(clock.RateText(), " Frame Rate: 0.0 fps");
  // Zero elapsed time must give 0.0 and not a division by zero.
  clock.Tick(1000);  // same tick: no time has passed
  EXPECT_EQ(clock.RateText(), " Frame Rate: 0.0 fps");
  clock.Reset(1000);
  clock.Tick(1040);
  EXPECT_EQ(clock.RateText(), " Frame Rate: 25.0 fps");
  // 31 frames: the ring is full; from then on the rate covers the last 30 intervals only.
  uint32_t now = 1040;
  // With the 40 ms tick above this makes 30 intervals of 40 ms, and 1000 / 40 = 25.
  for (int i = 0; i < 29; ++i) clock.Tick(now += 40);
  EXPECT_EQ(clock.RateText(), " Frame Rate: 25.0 fps");
  // Thirty ticks of 10 ms push out every 40 ms interval; had one remained, the rate would fall
  // short of 100.
  for (int i = 0; i < 30; ++i) clock.Tick(now += 10);
  EXPECT_EQ(clock.RateText(), " Frame Rate: 100.0 fps");
  clock.Tick(now += 10);
  EXPECT_EQ(clock.RateText(), " Frame Rate: 100.0 fps");
}

TEST(FrameClockTest, TickCountWrapsAround) {
  FrameClock clock;
  clock.Reset(0xFFFFFFF0u);
  // Unsigned subtraction wraps: 0x10 - 0xFFFFFFF0 is 0x20, or 32 ms. 1000 / 32 = 31.25, printed
  // with one decimal as 31.2.
  clock.Tick(0x00000010u);  // 32 ms later
  EXPECT_EQ(clock.RateText(), " Frame Rate: 31.2 fps");
  EXPECT_EQ(DistanceText(300, 1234), " Distance: Nominal = 300mm, Actual = 1234mm");
}

TEST(WindowFitTest, SmallPicturesGetTheMinimumAndLargeOnesTheScreen) {
  const FitInput small{160, 120, 40, 40, 20, 60, 1920, 1040};
  // The width is raised from 160 to the minimum of 280, while the height stays the picture's own.
  EXPECT_EQ(FitImageArea(small).width, 280);
  EXPECT_EQ(FitImageArea(small).height, 120);
  const FitInput strip{2560, 720, 40, 40, 20, 60, 1280, 760};
  EXPECT_EQ(FitImageArea(strip).width, 1280 - 40 - 20);
  // Comes to 660, which is also the 760 available less 40 and 60.
  EXPECT_EQ(FitImageArea(strip).height, 720 - 40 - 60 + 40);
}

TEST(AboutTextsTest, IdsAndVersions) {
  CameraIdentity id;
  id.VendorId = 0x1209;
  id.ProductId = 0xa;
  id.Manufacturer = u"Halvern";
  id.Product = u"Orvanta";
  // The high byte is the major number and the low byte the minor one, in decimal with two digits:
  // 0x0205 gives 2.05, 0x010A gives 1.10 and 0x0113 gives 1.19.
  id.FirmwareVersion = 0x0205;
  id.HardwareVersion = 0x010A;
  id.LibraryVersion = 0x0113;
  const AboutTexts texts = MakeAboutTexts(id);
  EXPECT_EQ(texts.manufacturer, u"1209 - Halvern");
  // Ids are padded to four upper-case hex digits, so 0xa becomes 000A.
  EXPECT_EQ(texts.product, u"000A - Orvanta");
  EXPECT_EQ(texts.firmwareVersion, u"2.05");
  EXPECT_EQ(texts.hardwareVersion, u"1.10");
  EXPECT_EQ(texts.libraryVersion, u"1.19");
  // An identity with nothing filled in still yields the id and the separator.
  EXPECT_EQ(MakeAboutTexts(CameraIdentity{}).manufacturer, u"0000 - ");
}

}  // namespace
}  // namespace talmira
