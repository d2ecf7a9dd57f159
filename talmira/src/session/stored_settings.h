// The viewer's settings between runs: both records and the selected camera as named values in a
// settings store, under the version text that marks them as this version's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/viewer_settings.h"
#include "settings_store.h"

namespace talmira {

// One persisted field: its value name without the "Iris_"/"Face_" prefix, the field, whether
// only the iris camera stores it (the face record's field then stays 0), and the values a
// stored text may give it.
struct StoredField {
  const char* name;
  int32_t capture::CameraSettings::*field;
  bool irisOnly;
  int32_t lowest;
  int32_t highest;
};

// The persisted fields in the order they are read and written.
extern const StoredField kStoredFields[49];

// "Iris_" for the iris camera, "Face_" for the face camera.
const char* SettingsPrefix(int32_t source);

// What loading the stored settings found.
struct SettingsLoad {
  // False when the store had nothing readable or was written by another version of the
  // viewer: every value is then a default.
  bool used = false;
  // The stored values that were not whole numbers in their field's range, by name: each got
  // its default instead. A missing value gets its default too, but is not listed.
  std::vector<std::string> unusable;
};

// Fills both records and the source from the store.
SettingsLoad LoadSettings(SettingsStore& store, capture::ViewerSettings& settings);

// Writes the version text, the source and every stored field of both records.
bool SaveSettings(SettingsStore& store, const capture::ViewerSettings& settings);

// A stored value as a field: a decimal integer in the signed 32-bit range, nothing otherwise.
std::optional<int32_t> ParseStoredInt(const std::string& text);

}  // namespace talmira
