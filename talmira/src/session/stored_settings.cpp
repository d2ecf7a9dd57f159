// The persisted field order, and loading and saving both settings records in the one order the
// values are always read and written: the version, the source, the iris values, then the face
// values.
#include "stored_settings.h"

#include <charconv>

#include "app_strings.h"

namespace talmira {

using capture::CameraSettings;
using capture::DefaultSettings;
using capture::kFaceCamera;
using capture::kIrisCamera;
using capture::ViewerSettings;

// Turns the two settings records into named text values and back. One table of names and member
// pointers drives both directions, so a field added there is loaded and saved without further
// code. Loading first checks the version text, then reads each field on its own, with the default
// as fallback; saving builds the whole list and hands it to the store in one call. The macros make
// the member's name the stored name, so renaming a member also makes its older stored values
// unfindable.
#define TALMIRA_FIELD(name) {#name, &CameraSettings::name, false}
#define TALMIRA_IRIS_FIELD(name) {#name, &CameraSettings::name, true}

// The size is repeated in the header's declaration and in SaveSettings' reserve; change them
// together. Three entries are iris only, so the face record stores 46.
const StoredField kStoredFields[49] = {
    TALMIRA_FIELD(StillFormat),
    TALMIRA_FIELD(StillRes),
    TALMIRA_FIELD(StillResDestWidth),
    TALMIRA_FIELD(StillResDestHeight),
    TALMIRA_FIELD(StillResSrcWidth),
    TALMIRA_FIELD(StillResSrcHeight),
    TALMIRA_FIELD(StillZoom),
    TALMIRA_FIELD(StillAoiX),
    TALMIRA_FIELD(StillAoiY),
    TALMIRA_FIELD(PreviewFormat),
    TALMIRA_FIELD(PreviewRes),
    TALMIRA_FIELD(PreviewResDestWidth),
    TALMIRA_FIELD(PreviewResDestHeight),
    TALMIRA_FIELD(PreviewResSrcWidth),
    TALMIRA_FIELD(PreviewResSrcHeight),
    TALMIRA_FIELD(PreviewZoom),
    TALMIRA_FIELD(PreviewAoiX),
    TALMIRA_FIELD(PreviewAoiY),
    TALMIRA_FIELD(Agc),
    TALMIRA_FIELD(Backlight),
    TALMIRA_FIELD(BlueBalance),
    TALMIRA_FIELD(Brightness),
    TALMIRA_FIELD(CompressedTx),
    TALMIRA_FIELD(CompressionQuality),
    TALMIRA_FIELD(Contrast),
    TALMIRA_FIELD(FlickerFrequency),
    TALMIRA_FIELD(Gamma),
    TALMIRA_FIELD(Invert),
    TALMIRA_FIELD(Mirror),
    TALMIRA_FIELD(RedBalance),
    TALMIRA_FIELD(Saturation),
    TALMIRA_FIELD(Sharpness),
    TALMIRA_FIELD(Shutter),
    TALMIRA_FIELD(ShutterFrequency),
    TALMIRA_FIELD(WhiteBalance),
    TALMIRA_FIELD(AudioOutMode),
    TALMIRA_FIELD(AudioOutVolume),
    TALMIRA_FIELD(AutoAcquire),
    TALMIRA_FIELD(AutoAcquireHoldTime),
    TALMIRA_IRIS_FIELD(CaptureCrossIllumination),
    TALMIRA_IRIS_FIELD(CaptureSequenced),
    TALMIRA_FIELD(DefectivePixelCorrection),
    TALMIRA_FIELD(FlashIllumination),
    TALMIRA_FIELD(FlashMode),
    TALMIRA_FIELD(IrIllumination),
    TALMIRA_FIELD(Overlay),
    TALMIRA_FIELD(RgbLed),
    TALMIRA_FIELD(WhiteIllumination),
    TALMIRA_IRIS_FIELD(VivoraDetection),
};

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

void LoadRecord(const StoredValues& values, int32_t source, CameraSettings& record) {
  const CameraSettings defaults = DefaultSettings(source);
  // Clears the fields the loop skips, so the face record's iris-only fields are 0 and not what the
  // caller's record held before.
  record = CameraSettings{};
  const std::string prefix = SettingsPrefix(source);
  for (const StoredField& stored : kStoredFields) {
    if (stored.irisOnly && source != kIrisCamera) continue;
    auto found = values.find(prefix + stored.name);
    std::optional<int32_t> value;
    if (found != values.end()) value = ParseStoredInt(found->second);
    // A missing name and an unparsable text end the same way: this one field takes its source's
    // default and the rest of the record is still read.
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
  auto version = values ? values->find("AppVersion") : StoredValues::const_iterator{};
  // The test for values must come first: without a stored set, version is an empty iterator that
  // may not be compared or dereferenced.
  if (!values || version == values->end() || version->second != kVersionText) {
    settings = ViewerSettings{};
    return false;
  }
  auto source = values->find("VideoSource");
  std::optional<int32_t> videoSource;
  if (source != values->end()) videoSource = ParseStoredInt(source->second);
  // A missing or unreadable source selects the iris camera.
  settings.VideoSource = videoSource.value_or(kIrisCamera);
  LoadRecord(*values, kIrisCamera, settings.Iris);
  LoadRecord(*values, kFaceCamera, settings.Face);
  auto records = values->find("SaveIsoRecords");
  // Any nonzero integer means on; a missing or unparsable value means off.
  settings.SaveIsoRecords =
      records != values->end() && ParseStoredInt(records->second).value_or(0) != 0;
  return true;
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
