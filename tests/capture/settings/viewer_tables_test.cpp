// The viewer's resolution and format tables and their lookups.
#include "settings/viewer_tables.h"

#include <gtest/gtest.h>

namespace capture {
namespace {

// Checks that a resolution id finds its size or nothing, that copying a strip's mode fills one
// group of settings fields or leaves them alone when the id is unknown, and that the strips in the
// table sit centred in their source.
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
    // Must stop on a mismatch, because the size is dereferenced below.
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
  ASSERT_EQ(CopyStripMode(record, kStillFields), 0);
  EXPECT_EQ(record.StillResDestWidth, 2560);
  EXPECT_EQ(record.StillResDestHeight, 720);
  EXPECT_EQ(record.StillResSrcWidth, 2560);
  EXPECT_EQ(record.StillResSrcHeight, 1920);
  EXPECT_EQ(record.StillAoiX, 0);
  // Centred: (1920 - 720) / 2 = 600.
  EXPECT_EQ(record.StillAoiY, 600);
  EXPECT_EQ(record.StillZoom, 3);
  // Copying for the still fields must not touch the preview ones, still zero from the initialiser.
  EXPECT_EQ(record.PreviewResDestWidth, 0);

  record.PreviewRes = 2;  // the library knows it, the viewer does not
  // A marker value: it survives only if the failed lookup writes nothing.
  record.PreviewResDestWidth = 77;
  EXPECT_EQ(CopyStripMode(record, kPreviewFields), 1);
  EXPECT_EQ(record.PreviewResDestWidth, 77);
  record.PreviewRes = 255;
  EXPECT_EQ(CopyStripMode(record, kPreviewFields), 1);
}

TEST(ViewerTablesTest, StripsAreCentredInTheirSource) {
  for (const ViewerResolution& entry : ViewerResolutionTable) {
    // Only ids above 255 are strips; the offset rule is not asked of the others.
    if (entry.Id <= 255) continue;
    EXPECT_EQ(entry.AoiY, (entry.SrcHeight - entry.DestHeight) / 2) << entry.Name;
  }
  EXPECT_STREQ(ViewerFormatTable[1].Name, "RBG565");
  EXPECT_EQ(ViewerFormatTable[4].Id, 0);
}

}  // namespace
}  // namespace capture
