// Loading and saving both settings records, in the one order the values are always read and
// written: the version, the source, the iris values, then the face values.
#include "viewer_settings.h"

#include <charconv>

#include "app_strings.h"

namespace talmira {

// Turns the two camera records into name and text pairs for a settings store, and back again.
// Loading compares the version text first, and only a match lets LoadRecord walk kStoredFields for
// each camera. Saving walks the same table through AppendRecord, so a field listed there is both
// written and read. A value that is absent or does not parse falls back to its default alone,
// leaving its neighbours as stored.
CameraSettings* ViewerSettings::Record(int32_t source) {
  if (source == kIrisCamera) return &Iris;
  if (source == kFaceCamera) return &Face;
  return nullptr;
}

void ResetRecord(ViewerSettings& settings, int32_t source) {
  if (CameraSettings* record = settings.Record(source)) *record = DefaultSettings(source);
}

std::optional<int32_t> ParseStoredInt(const std::string& text) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so the end check refuses "12x", which
  // would otherwise read as 12. "2147483648" fails with a range error, and "+5" or a leading space
  // is refused too.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

namespace {

void LoadRecord(const StoredValues& values, int32_t source, CameraSettings& record) {
  const CameraSettings defaults = DefaultSettings(source);
  // Clearing first settles the fields the loop skips: for the face camera the irisOnly ones end at
  // CameraSettings' initial values, not at what the record held before.
  record = CameraSettings{};
  const std::string prefix = SettingsPrefix(source);
  for (const StoredField& stored : kStoredFields) {
    if (stored.irisOnly && source != kIrisCamera) continue;
    auto found = values.find(prefix + stored.name);
    std::optional<int32_t> value;
    if (found != values.end()) value = ParseStoredInt(found->second);
    record.*stored.field = value ? *value : defaults.*stored.field;
  }
}

void AppendRecord(std::vector<std::pair<std::string, std::string>>& out, int32_t source,
                  const CameraSettings& record) {
  const std::string prefix = SettingsPrefix(source);
  for (const StoredField& stored : kStoredFields) {
    if (stored.irisOnly && source != kIrisCamera) continue;
    out.emplace_back(prefix + stored.name, std::to_string(record.*stored.field));
  }
}

}  // namespace

bool LoadSettings(SettingsStore& store, ViewerSettings& settings) {
  std::optional<StoredValues> values = store.Load();
  // Without values this iterator is only a placeholder; the test below looks at values first, so
  // it is not compared then.
  auto version = values ? values->find("AppVersion") : StoredValues::const_iterator{};
  if (!values || version == values->end() || version->second != kVersionText) {
    settings = ViewerSettings{};
    return false;
  }
  auto source = values->find("VideoSource");
  std::optional<int32_t> videoSource;
  if (source != values->end()) videoSource = ParseStoredInt(source->second);
  settings.VideoSource = videoSource.value_or(kIrisCamera);
  LoadRecord(*values, kIrisCamera, settings.Iris);
  LoadRecord(*values, kFaceCamera, settings.Face);
  return true;
}

bool SaveSettings(SettingsStore& store, const ViewerSettings& settings) {
  std::vector<std::pair<std::string, std::string>> values;
  values.reserve(2 + 49 + 46);
  values.emplace_back("AppVersion", kVersionText);
  values.emplace_back("VideoSource", std::to_string(settings.VideoSource));
  AppendRecord(values, kIrisCamera, settings.Iris);
  AppendRecord(values, kFaceCamera, settings.Face);
  return store.Save(values);
}

}  // namespace talmira
