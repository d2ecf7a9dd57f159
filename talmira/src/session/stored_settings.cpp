// The persisted field order, and loading and saving both settings records in the one order the
// values are always read and written: the version, the source, the iris values, then the face
// values.
#include "stored_settings.h"

#include <charconv>
#include <climits>

#include "app_strings.h"

namespace talmira {

using capture::CameraSettings;
using capture::DefaultSettings;
using capture::kFaceCamera;
using capture::kIrisCamera;
using capture::ViewerSettings;

// A mode's format, resolution, sizes, zoom and offsets are judged by the camera: one it refuses
// is replaced by the last mode that worked, and that is what the next save stores. The other
// fields reach the camera as they stand, so a stored value outside what the Controls dialog
// can set (its sliders' ends, a box's 0 and 1, a radio group's choices) is not taken; values
// the camera's automatic functions report back (shutter, exposure, colour balance) may be any
// camera word.
#define TALMIRA_MODE_FIELD(name) \
  { #name, &CameraSettings::name, false, INT32_MIN, INT32_MAX }
#define TALMIRA_FIELD(name, lo, hi) \
  { #name, &CameraSettings::name, false, lo, hi }
#define TALMIRA_IRIS_FIELD(name, lo, hi) \
  { #name, &CameraSettings::name, true, lo, hi }

const StoredField kStoredFields[49] = {
    TALMIRA_MODE_FIELD(StillFormat),
    TALMIRA_MODE_FIELD(StillRes),
    TALMIRA_MODE_FIELD(StillResDestWidth),
    TALMIRA_MODE_FIELD(StillResDestHeight),
    TALMIRA_MODE_FIELD(StillResSrcWidth),
    TALMIRA_MODE_FIELD(StillResSrcHeight),
    TALMIRA_MODE_FIELD(StillZoom),
    TALMIRA_MODE_FIELD(StillAoiX),
    TALMIRA_MODE_FIELD(StillAoiY),
    TALMIRA_MODE_FIELD(PreviewFormat),
    TALMIRA_MODE_FIELD(PreviewRes),
    TALMIRA_MODE_FIELD(PreviewResDestWidth),
    TALMIRA_MODE_FIELD(PreviewResDestHeight),
    TALMIRA_MODE_FIELD(PreviewResSrcWidth),
    TALMIRA_MODE_FIELD(PreviewResSrcHeight),
    TALMIRA_MODE_FIELD(PreviewZoom),
    TALMIRA_MODE_FIELD(PreviewAoiX),
    TALMIRA_MODE_FIELD(PreviewAoiY),
    TALMIRA_FIELD(Agc, 0, 3),
    TALMIRA_FIELD(Backlight, 0, 255),
    TALMIRA_FIELD(BlueBalance, 0, 65535),
    TALMIRA_FIELD(Brightness, 0, 255),
    TALMIRA_FIELD(CompressedTx, 0, 1),
    TALMIRA_FIELD(CompressionQuality, 0, 100),
    TALMIRA_FIELD(Contrast, 0, 255),
    TALMIRA_FIELD(FlickerFrequency, 0, 1),
    TALMIRA_FIELD(Gamma, 0, 255),
    TALMIRA_FIELD(Invert, 0, 1),
    TALMIRA_FIELD(Mirror, 0, 1),
    TALMIRA_FIELD(RedBalance, 0, 65535),
    TALMIRA_FIELD(Saturation, 0, 255),
    TALMIRA_FIELD(Sharpness, 0, 255),
    TALMIRA_FIELD(Shutter, 0, 65535),
    TALMIRA_FIELD(ShutterFrequency, 0, 65535),
    TALMIRA_FIELD(WhiteBalance, 0, 1),
    TALMIRA_FIELD(AudioOutMode, 0, 1),
    TALMIRA_FIELD(AudioOutVolume, 0, 255),
    TALMIRA_FIELD(AutoAcquire, 0, 1),
    TALMIRA_FIELD(AutoAcquireHoldTime, 0, 3000),
    TALMIRA_IRIS_FIELD(CaptureCrossIllumination, 0, 1),
    TALMIRA_IRIS_FIELD(CaptureSequenced, 0, 1),
    TALMIRA_FIELD(DefectivePixelCorrection, 0, 1),
    TALMIRA_FIELD(FlashIllumination, 0, 255),
    TALMIRA_FIELD(FlashMode, 0, 2),
    TALMIRA_FIELD(IrIllumination, 0, 31),
    TALMIRA_FIELD(Overlay, 0, 1),
    TALMIRA_FIELD(RgbLed, 0, 8),
    TALMIRA_FIELD(WhiteIllumination, 0, 255),
    TALMIRA_IRIS_FIELD(VivoraDetection, 0, 1),
};

#undef TALMIRA_MODE_FIELD
#undef TALMIRA_FIELD
#undef TALMIRA_IRIS_FIELD

const char* SettingsPrefix(int32_t source) {
  // Any source other than the iris camera gets the face prefix.
  return source == kIrisCamera ? "Iris_" : "Face_";
}

std::optional<int32_t> ParseStoredInt(const std::string& text) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole text must be the number: "12x" stops before the end and " 12" or "+12" does not
  // parse at all, while "-12" is accepted. A value beyond 32 bits sets the error.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

namespace {

void LoadRecord(const StoredValues& values, int32_t source, CameraSettings& record,
                std::vector<std::string>& unusable) {
  const CameraSettings defaults = DefaultSettings(source);
  record = CameraSettings{};
  const std::string prefix = SettingsPrefix(source);
  for (const StoredField& stored : kStoredFields) {
    if (stored.irisOnly && source != kIrisCamera) continue;
    const std::string name = prefix + stored.name;
    record.*stored.field = defaults.*stored.field;
    auto found = values.find(name);
    if (found == values.end()) continue;
    const std::optional<int32_t> value = ParseStoredInt(found->second);
    if (value && *value >= stored.lowest && *value <= stored.highest)
      record.*stored.field = *value;
    else
      unusable.push_back(name);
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

SettingsLoad LoadSettings(SettingsStore& store, ViewerSettings& settings) {
  SettingsLoad load;
  std::optional<StoredValues> values = store.Load();
  auto version = values ? values->find("AppVersion") : StoredValues::const_iterator{};
  if (!values || version == values->end() || version->second != kVersionText) {
    settings = ViewerSettings{};
    return load;
  }
  load.used = true;
  auto source = values->find("VideoSource");
  std::optional<int32_t> videoSource;
  if (source != values->end()) {
    videoSource = ParseStoredInt(source->second);
    if (videoSource != kIrisCamera && videoSource != kFaceCamera)
      load.unusable.push_back("VideoSource");
  }
  // Only the two cameras are sources; anything else selects the iris camera.
  settings.VideoSource = videoSource == kFaceCamera ? kFaceCamera : kIrisCamera;
  LoadRecord(*values, kIrisCamera, settings.Iris, load.unusable);
  LoadRecord(*values, kFaceCamera, settings.Face, load.unusable);
  auto records = values->find("SaveIsoRecords");
  std::optional<int32_t> saveRecords;
  if (records != values->end()) {
    saveRecords = ParseStoredInt(records->second);
    if (saveRecords != 0 && saveRecords != 1) load.unusable.push_back("SaveIsoRecords");
  }
  settings.SaveIsoRecords = saveRecords == 1;
  return load;
}

bool SaveSettings(SettingsStore& store, const ViewerSettings& settings) {
  std::vector<std::pair<std::string, std::string>> values;
  // Version and source, 49 iris fields, 46 face fields and the records switch: 98 values.
  values.reserve(2 + 49 + 46 + 1);
  values.emplace_back("AppVersion", kVersionText);
  values.emplace_back("VideoSource", std::to_string(settings.VideoSource));
  AppendRecord(values, kIrisCamera, settings.Iris);
  AppendRecord(values, kFaceCamera, settings.Face);
  values.emplace_back("SaveIsoRecords", settings.SaveIsoRecords ? "1" : "0");
  return store.Save(values);
}

}  // namespace talmira
