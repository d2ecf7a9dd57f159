// Both cameras' settings records and the selected camera: what a program applies to the
// camera, starting from each camera's defaults.
#pragma once

#include <cstdint>

#include "settings/camera_settings.h"

namespace capture {

struct ViewerSettings {
  int32_t VideoSource = kIrisCamera;
  CameraSettings Iris = kIrisDefaults;
  CameraSettings Face = kFaceDefaults;
  // Every dual iris capture also writes its eyes as one standard iris record.
  bool SaveIsoRecords = false;

  // The record of `source`, or null for a source that is neither camera.
  CameraSettings* Record(int32_t source);
  CameraSettings* Active() { return Record(VideoSource); }
};

// The record half of "Load Defaults": every field of `source`'s record back to its default
// (the device values of fields 0-2 and 30 too, until the camera is read again); another
// source changes nothing.
void ResetRecord(ViewerSettings& settings, int32_t source);

}  // namespace capture
