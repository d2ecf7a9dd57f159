// The resolutions and formats the viewer offers, and the lookups that turn a record's
// resolution id into sizes.
#pragma once

#include <cstdint>
#include <optional>

#include "settings/camera_settings.h"

namespace capture {

struct ViewerResolution {
  int32_t DestWidth;
  int32_t DestHeight;
  int32_t Id;
  const char* Name;
  int32_t SrcWidth;
  int32_t SrcHeight;
  int32_t AoiX;
  int32_t AoiY;
};

struct ViewerFormat {
  int32_t Id;
  const char* Name;
};

// Ids below 255 are the library's own resolutions; above 255 strip modes of the viewer, bands
// cut from a larger source; 255 a size typed by the user. Each table ends with an Id of 0.
extern const ViewerResolution ViewerResolutionTable[17];
extern const ViewerFormat ViewerFormatTable[5];

struct PictureSize {
  int32_t width;
  int32_t height;
};

// Output size of a table entry. The scan stops at the first entry without a width, so the
// custom entry (255) is never found.
std::optional<PictureSize> FindViewerResolution(int32_t id);

// The fields of one of a record's two modes, preview or still.
struct ModeFields {
  int32_t CameraSettings::*Res;
  int32_t CameraSettings::*DestWidth;
  int32_t CameraSettings::*DestHeight;
  int32_t CameraSettings::*SrcWidth;
  int32_t CameraSettings::*SrcHeight;
  int32_t CameraSettings::*AoiX;
  int32_t CameraSettings::*AoiY;
  int32_t CameraSettings::*Format;
  int32_t CameraSettings::*Zoom;
};

inline constexpr ModeFields kPreviewFields = {
    &CameraSettings::PreviewRes,           &CameraSettings::PreviewResDestWidth,
    &CameraSettings::PreviewResDestHeight, &CameraSettings::PreviewResSrcWidth,
    &CameraSettings::PreviewResSrcHeight,  &CameraSettings::PreviewAoiX,
    &CameraSettings::PreviewAoiY,          &CameraSettings::PreviewFormat,
    &CameraSettings::PreviewZoom};
inline constexpr ModeFields kStillFields = {
    &CameraSettings::StillRes,           &CameraSettings::StillResDestWidth,
    &CameraSettings::StillResDestHeight, &CameraSettings::StillResSrcWidth,
    &CameraSettings::StillResSrcHeight,  &CameraSettings::StillAoiX,
    &CameraSettings::StillAoiY,          &CameraSettings::StillFormat,
    &CameraSettings::StillZoom};

// Copies one mode (resolution, sizes, offsets, format, zoom) of `from` into `to`.
void CopyMode(const CameraSettings& from, CameraSettings& to, const ModeFields& mode);

// Copies the table entry of the mode's resolution id into its six size and offset fields; the
// zoom stays. Returns 0, or 1 when the table has no such entry.
int CopyStripMode(CameraSettings& record, const ModeFields& mode);

// The record's still mode as a resolution id of the table, a strip mode's sizes and offsets
// copied in; false for an id the table lacks.
bool SelectStillResolution(CameraSettings& record, int32_t id);

// One of the record's modes as a typed size of the whole field of view.
void SetModeSize(CameraSettings& record, const ModeFields& mode, int32_t width, int32_t height);
void SetStillSize(CameraSettings& record, int32_t width, int32_t height);

}  // namespace capture
