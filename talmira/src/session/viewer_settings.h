// Both cameras' settings records and the selected camera, with loading from and saving to a
// settings store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "camera_settings.h"
#include "settings_store.h"

namespace talmira {

struct ViewerSettings {
  int32_t VideoSource = kIrisCamera;
  CameraSettings Iris = kIrisDefaults;
  CameraSettings Face = kFaceDefaults;

  // The record of `source`, or null for a source that is neither camera.
  CameraSettings* Record(int32_t source);
  CameraSettings* Active() { return Record(VideoSource); }
};

// The record half of "Load Defaults": every field of `source`'s record back to its default
// (the device values of fields 0-2 and 30 too, until the camera is read again); another
// source changes nothing.
void ResetRecord(ViewerSettings& settings, int32_t source);

// Fills both records and the source from the store. A store with nothing readable, or written
// by another version of the viewer, gives defaults everywhere (returns false); otherwise each
// value that cannot be read gets its default (returns true).
bool LoadSettings(SettingsStore& store, ViewerSettings& settings);

// Writes the version text, the source and every stored field of both records.
bool SaveSettings(SettingsStore& store, const ViewerSettings& settings);

// A stored value as a field: a decimal integer in the signed 32-bit range, nothing otherwise.
std::optional<int32_t> ParseStoredInt(const std::string& text);

}  // namespace talmira
