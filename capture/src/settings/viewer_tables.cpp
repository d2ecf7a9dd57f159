// The viewer's resolution and format tables.
#include "settings/viewer_tables.h"

#include "talcore.h"

namespace capture {

// Supplies the picture modes by id and copies them into camera settings. A lookup goes through
// FindEntry, and the functions below either report the size found or write it into the settings.
// ModeFields carries member pointers, so the same code can fill different groups of fields in one
// record. Rows with a width of 0 end the search, so selectable modes must stay above them.
const ViewerResolution ViewerResolutionTable[17] = {
    {160, 120, 1, "160x120", 0, 0, 0, 0},
    {240, 180, 3, "240x180", 0, 0, 0, 0},
    {320, 240, 4, "320x240", 0, 0, 0, 0},
    {640, 480, 6, "640x480", 0, 0, 0, 0},
    {1024, 768, 8, "1024x768", 0, 0, 0, 0},
    {1280, 960, 9, "1280x960", 0, 0, 0, 0},
    {1600, 1200, 11, "1600x1200", 0, 0, 0, 0},
    {2048, 1536, 12, "2048x1536", 0, 0, 0, 0},
    {2560, 1920, 14, "2560x1920", 0, 0, 0, 0},
    {2560, 960, 259, "2560x960", 2560, 1920, 0, 480},
    {2560, 720, 262, "2560x720", 2560, 1920, 0, 600},
    {1280, 480, 263, "1280x480", 1280, 960, 0, 240},
    {1280, 360, 260, "1280x360", 1280, 960, 0, 300},
    {640, 240, 264, "640x240", 640, 480, 0, 120},
    {640, 180, 261, "640x180", 640, 480, 0, 150},
    {0, 0, 255, "Custom", 0, 0, 0, 0},
    {0, 0, 0, "", 0, 0, 0, 0},
};

const ViewerFormat ViewerFormatTable[5] = {
    {2, "RGB24"}, {4, "RBG565"}, {6, "RGB8"}, {11, "MJPG"}, {0, ""},
};

namespace {

const ViewerResolution* FindEntry(int32_t id) {
  for (const ViewerResolution& entry : ViewerResolutionTable) {
    // The "Custom" row already has width 0, so the search stops there and its id counts as not
    // found.
    if (entry.DestWidth == 0) break;
    if (entry.Id == id) return &entry;
  }
  return nullptr;
}

}  // namespace

std::optional<PictureSize> FindViewerResolution(int32_t id) {
  const ViewerResolution* entry = FindEntry(id);
  if (!entry) return std::nullopt;
  return PictureSize{entry->DestWidth, entry->DestHeight};
}

// Copies the nine fields that `mode` names and leaves the rest of `to` alone.
void CopyMode(const CameraSettings& from, CameraSettings& to, const ModeFields& mode) {
  for (int32_t CameraSettings::*field :
       {mode.Res, mode.DestWidth, mode.DestHeight, mode.SrcWidth, mode.SrcHeight, mode.AoiX,
        mode.AoiY, mode.Format, mode.Zoom})
    to.*field = from.*field;
}

// Returns 0 on success, or 1 for an unknown id with the record untouched. The format and zoom are
// kept in both cases.
int CopyStripMode(CameraSettings& record, const ModeFields& mode) {
  const ViewerResolution* entry = FindEntry(record.*mode.Res);
  if (!entry) return 1;
  record.*mode.DestWidth = entry->DestWidth;
  record.*mode.DestHeight = entry->DestHeight;
  // A strip is cut from the middle of a taller source: 960 rows out of 1920 start at row 480.
  record.*mode.SrcWidth = entry->SrcWidth;
  record.*mode.SrcHeight = entry->SrcHeight;
  record.*mode.AoiX = entry->AoiX;
  record.*mode.AoiY = entry->AoiY;
  return 0;
}

bool SelectStillResolution(CameraSettings& record, int32_t id) {
  // The id is stored even when the lookup fails; the result tells whether it is known. Only ids
  // above the custom one also rewrite the size fields, the others are merely looked up.
  record.StillRes = id;
  return id > OC_RESOLUTION_CUSTOM ? CopyStripMode(record, kStillFields) == 0
                                   : FindViewerResolution(id).has_value();
}

// Source and destination get the same size and the offset is 0, so nothing is cut or scaled by
// these fields. Any values left from a strip mode are replaced.
void SetModeSize(CameraSettings& record, const ModeFields& mode, int32_t width, int32_t height) {
  record.*mode.Res = OC_RESOLUTION_CUSTOM;
  record.*mode.DestWidth = record.*mode.SrcWidth = width;
  record.*mode.DestHeight = record.*mode.SrcHeight = height;
  record.*mode.AoiX = record.*mode.AoiY = 0;
}

void SetStillSize(CameraSettings& record, int32_t width, int32_t height) {
  SetModeSize(record, kStillFields, width, height);
}

}  // namespace capture
