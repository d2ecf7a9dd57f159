// Caps of the camera's modes, from the capture layer's tables and its check of what the
// camera can deliver.
#include "caps_modes.h"

#include <vector>

#include "settings/viewer_tables.h"
#include "stills/picture.h"
#include "talcore.h"

namespace talcoregst {

namespace {

constexpr PixelFormat kFormats[] = {
    {"BGR", OC_FORMAT_RGB24, 3, 0},    {"GRAY8", OC_FORMAT_RGB8, 1, 0},
    {"RGB16", OC_FORMAT_RGB565, 2, 0}, {"BGRx", OC_FORMAT_MJPG, 4, OC_FORMAT_RGB32},
    {nullptr, OC_FORMAT_JPEG, 0, 0},
};

// The iris camera streams the viewer's strip modes (bands of both eyes cut from a larger
// field); the face camera the library's own resolutions.
bool SourceHas(int32_t source, int32_t resolution) {
  return source == capture::kIrisCamera ? resolution > OC_RESOLUTION_CUSTOM
                                        : resolution < OC_RESOLUTION_CUSTOM;
}

// The sizes of `source` the camera delivers, the record's preview first.
std::vector<capture::ViewerResolution> Sizes(int32_t source,
                                             const capture::CameraSettings& record) {
  std::vector<capture::ViewerResolution> sizes;
  for (const capture::ViewerResolution& entry : capture::ViewerResolutionTable) {
    if (entry.DestWidth == 0 || !SourceHas(source, entry.Id)) continue;
    capture::CameraSettings probe = record;
    probe.PreviewRes = entry.Id;
    if (!capture::ModeSize(probe, capture::kPreviewFields)) continue;
    if (entry.Id == record.PreviewRes)
      sizes.insert(sizes.begin(), entry);
    else
      sizes.push_back(entry);
  }
  return sizes;
}

GstStructure* ModeStructure(const PixelFormat& format, int32_t width, int32_t height) {
  GstStructure* s = format.videoFormat ? gst_structure_new("video/x-raw", "format", G_TYPE_STRING,
                                                           format.videoFormat, nullptr)
                                       : gst_structure_new_empty("image/jpeg");
  // The camera paces itself (exposure and link), so the rate is variable; the latency query
  // answers with the interval measured when the stream starts.
  gst_structure_set(s, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, "framerate",
                    GST_TYPE_FRACTION, 0, 1, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                    nullptr);
  return s;
}

const PixelFormat* FormatOf(const GstStructure* s) {
  const bool raw = gst_structure_has_name(s, "video/x-raw");
  if (!raw && !gst_structure_has_name(s, "image/jpeg")) return nullptr;
  const char* name = raw ? gst_structure_get_string(s, "format") : nullptr;
  for (const PixelFormat& format : kFormats) {
    if (raw ? format.videoFormat && name && g_str_equal(name, format.videoFormat)
            : format.videoFormat == nullptr)
      return &format;
  }
  return nullptr;
}

}  // namespace

uint64_t Mode::PictureBytes() const {
  constexpr uint64_t kJpegFileHeaderBytes = 376;  // what format 19 adds to a compressed frame
  if (Jpeg()) return OC_MAX_COMPRESSED_FRAME_BYTES(width, height) + kJpegFileHeaderBytes;
  return RowBytes() * uint64_t(height);
}

GstCaps* CameraCaps(int32_t source, const capture::CameraSettings& record) {
  GstCaps* caps = gst_caps_new_empty();
  for (const capture::ViewerResolution& size : Sizes(source, record)) {
    // The record's preview format first, so that a pipeline that takes anything gets the
    // viewer's picture.
    for (const bool preferred : {true, false}) {
      for (const PixelFormat& format : kFormats) {
        if ((format.streamFormat == record.PreviewFormat) != preferred) continue;
        gst_caps_append_structure(caps, ModeStructure(format, size.DestWidth, size.DestHeight));
      }
    }
  }
  return caps;
}

GstCaps* TemplateCaps() {
  GstCaps* caps = gst_caps_new_empty();
  GValue formats = G_VALUE_INIT;
  gst_value_list_init(&formats, 4);
  for (const PixelFormat& format : kFormats) {
    if (!format.videoFormat) continue;
    GValue name = G_VALUE_INIT;
    g_value_init(&name, G_TYPE_STRING);
    g_value_set_string(&name, format.videoFormat);
    gst_value_list_append_and_take_value(&formats, &name);
  }
  for (const char* media : {"video/x-raw", "image/jpeg"}) {
    GstStructure* s =
        gst_structure_new(media, "width", GST_TYPE_INT_RANGE, 2, 65534, "height",
                          GST_TYPE_INT_RANGE, 1, 65535, "framerate", GST_TYPE_FRACTION, 0, 1,
                          "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    if (g_str_equal(media, "video/x-raw")) gst_structure_set_value(s, "format", &formats);
    gst_caps_append_structure(caps, s);
  }
  g_value_unset(&formats);
  return caps;
}

std::optional<Mode> FindMode(int32_t source, const capture::CameraSettings& record,
                             const GstCaps* caps) {
  if (!gst_caps_is_fixed(caps)) return std::nullopt;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  const PixelFormat* format = FormatOf(s);
  int width = 0, height = 0;
  if (!format || !gst_structure_get_int(s, "width", &width) ||
      !gst_structure_get_int(s, "height", &height))
    return std::nullopt;
  for (const capture::ViewerResolution& size : Sizes(source, record)) {
    if (size.DestWidth == width && size.DestHeight == height)
      return Mode{format, size.Id, width, height};
  }
  return std::nullopt;
}

}  // namespace talcoregst
