// The element's picture modes: which GStreamer caps stand for which of the library's formats,
// and each camera's sizes (the viewer's tables, bounded by the sensor) as caps.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <optional>

#include "settings/camera_settings.h"

namespace talcoregst {

struct PixelFormat {
  const char* videoFormat;  // GstVideoFormat's name; null for complete JPEG files
  int32_t streamFormat;     // the stream's format code (OC_FORMAT_*)
  int32_t bytesPerPixel;    // 0 for JPEG files
  // The stream sends compressed frames that the element decodes with OcDecompressMjpg into
  // this format (the 32-bit picture, which OcGetImage does not give); 0: OcGetImage's picture.
  int32_t decodedFormat;
};

struct Mode {
  const PixelFormat* format = nullptr;
  int32_t resolution = 0;  // an id of the viewer's resolution table
  int32_t width = 0;
  int32_t height = 0;

  bool Jpeg() const { return format->videoFormat == nullptr; }
  // Bytes of one picture as the library writes it; for JPEG files the most a frame may take.
  uint64_t PictureBytes() const;
  uint64_t RowBytes() const { return uint64_t(width) * format->bytesPerPixel; }
};

// Every mode the camera `source` (0 iris, 1 face) can deliver, `record`'s preview first:
// the iris strip modes or the face camera's resolutions, each in every format.
GstCaps* CameraCaps(int32_t source, const capture::CameraSettings& record);

// Every mode either camera might have, for the pad template.
GstCaps* TemplateCaps();

// The mode that fixed caps name on `source`; nothing for caps no mode of it matches.
std::optional<Mode> FindMode(int32_t source, const capture::CameraSettings& record,
                             const GstCaps* caps);

}  // namespace talcoregst
