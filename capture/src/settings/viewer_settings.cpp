// The records of both cameras.
#include "settings/viewer_settings.h"

namespace capture {

// Maps a camera id to the record inside the settings object, so changes through the pointer,
// including a reset to defaults, take effect in place.
CameraSettings* ViewerSettings::Record(int32_t source) {
  if (source == kIrisCamera) return &Iris;
  if (source == kFaceCamera) return &Face;
  return nullptr;
}

void ResetRecord(ViewerSettings& settings, int32_t source) {
  if (CameraSettings* record = settings.Record(source)) *record = DefaultSettings(source);
}

}  // namespace capture
