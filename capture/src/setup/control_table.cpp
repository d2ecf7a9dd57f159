// The control table; a test holds it against talcore.h's ids and the library's answers, and
// its ranges against the defaults and the library's own checks. Ranges are the viewer's
// controls dialog's, in the values it sends (a 0..100 slider sends p x 5 / 2: 0 to 250).
#include "setup/control_table.h"

#include <charconv>

namespace capture {

namespace {

// Short names for the kind column. The text kinds appear below only in read-only rows, which
// WriteRefusal relies on: it takes a number and does not look at the kind.
constexpr ValueKind kNumber = ValueKind::kNumber;
constexpr ValueKind kText = ValueKind::kText;
constexpr ValueKind kWideText = ValueKind::kWideText;

// Each row fills ControlInfo by position: id, name, access, kind, range, setting,
// readChangesCamera. A column left out keeps its default, so a row that needs a later one must
// spell out those before it, as capture-button does with {} and nullptr to reach its flag. An
// empty range is 0 to -1, which Known() reports as undefined; backlight thus has a default but no
// range check. The third number of a range is its step: {0, 270, 90} admits 0, 90, 180 and 270.
// Ids have gaps (18 is followed by 20), so an id is not an index into the table.
constexpr ControlInfo kControls[] = {
    {1, "agc", kReadWrite, kNumber, {0, 3}, &CameraSettings::Agc},
    {2, "aoi-x", kReadWrite, kNumber},
    {3, "aoi-y", kReadWrite, kNumber},
    {4, "backlight", kReadWrite, kNumber, {}, &CameraSettings::Backlight},
    {5, "reg48", kReadWrite, kNumber},
    {6, "blue-balance", kReadWrite, kNumber, {0, 250}, &CameraSettings::BlueBalance},
    {7, "brightness", kReadWrite, kNumber, {0, 250}, &CameraSettings::Brightness},
    {8, "capture", kReadWrite, kNumber},
    {9, "compressed-tx", kReadWrite, kNumber, {0, 1}, &CameraSettings::CompressedTx},
    {10, "compression-quality", kReadWrite, kNumber, {0, 100}, &CameraSettings::CompressionQuality},
    {11, "contrast", kReadWrite, kNumber, {0, 255}, &CameraSettings::Contrast},
    {12, "flicker-frequency", kReadWrite, kNumber, {0, 1}, &CameraSettings::FlickerFrequency},
    {13, "format", kReadWrite, kNumber},
    {14, "gamma", kReadWrite, kNumber, {0, 255}, &CameraSettings::Gamma},
    {15, "reg42", kReadWrite, kNumber},
    {16, "shutter-rate", kRead, kNumber},
    {17, "reg15", kReadWrite, kNumber},
    {18, "invert", kReadWrite, kNumber, {0, 1}, &CameraSettings::Invert},
    {20, "vendor-id", kRead, kNumber},
    {21, "manufacturer-a", kRead, kText},
    {22, "manufacturer-w", kRead, kWideText},
    {23, "mirror", kReadWrite, kNumber, {0, 1}, &CameraSettings::Mirror},
    {24, "reg20", kReadWrite, kNumber},
    {25, "host-active", kReadWrite, kNumber},
    {26, "product-id", kRead, kNumber},
    {27, "product-a", kRead, kText},
    {28, "product-w", kRead, kWideText},
    {29, "red-balance", kReadWrite, kNumber, {0, 250}, &CameraSettings::RedBalance},
    {30, "resolution", kReadWrite, kNumber},
    {31, "window-width", kReadWrite, kNumber},
    {32, "window-height", kReadWrite, kNumber},
    {33, "source-width", kReadWrite, kNumber},
    {34, "source-height", kReadWrite, kNumber},
    {35, "max-resolution", kRead, kNumber},
    {36, "max-width", kRead, kNumber},
    {37, "max-height", kRead, kNumber},
    {38, "saturation", kReadWrite, kNumber, {0, 250}, &CameraSettings::Saturation},
    {39, "serial-number-a", kRead, kText},
    {40, "serial-number-w", kRead, kWideText},
    {41, "sharpness", kReadWrite, kNumber, {0, 250}, &CameraSettings::Sharpness},
    {42, "shutter", kReadWrite, kNumber},
    {43, "driver-version", kRead, kNumber},
    {44, "firmware-version", kRead, kNumber},
    {45, "hardware-version", kRead, kNumber},
    {46, "white-balance", kReadWrite, kNumber, {0, 1}, &CameraSettings::WhiteBalance},
    {47, "zoom", kReadWrite, kNumber},
    {48, "last-frame-bytes", kRead, kNumber},
    {49, "video-source", kReadWrite, kNumber, {0, 1}},
    {50, "capture-button", kRead, kNumber, {}, nullptr, true},
    {51, "library-version", kRead, kNumber},
    {52, "rotation", kReadWrite, kNumber, {0, 270, 90}},
    {125, "reg66", kRead, kNumber},
    {126, "indirect-address", kWrite, kNumber},
    {127, "indirect-data", kReadWrite, kNumber, {}, nullptr, true},
    {128, "auto-acquire", kReadWrite, kNumber, {0, 1}, &CameraSettings::AutoAcquire},
    {129, "ir-illumination", kReadWrite, kNumber, {0, 31}, &CameraSettings::IrIllumination},
    {130, "overlay", kReadWrite, kNumber, {0, 1}, &CameraSettings::Overlay},
    {132, "flash-illumination", kReadWrite, kNumber, {0, 255}, &CameraSettings::FlashIllumination},
    {133, "flash-mode", kReadWrite, kNumber, {0, 2}, &CameraSettings::FlashMode},
    {134,
     "auto-acquire-hold-time",
     kReadWrite,
     kNumber,
     {0, 3000, 10},
     &CameraSettings::AutoAcquireHoldTime},
    {135, "reserved-135", kRead, kNumber},
    {137, "audio-out-mode", kReadWrite, kNumber, {0, 1}, &CameraSettings::AudioOutMode},
    {138, "play-audio", kWrite, kNumber},
    {139, "white-illumination", kReadWrite, kNumber, {0, 255}, &CameraSettings::WhiteIllumination},
    {140, "ir-illumination-mode", kReadWrite, kNumber},
    {141, "distance", kRead, kNumber},
    {142, "nominal-distance", kRead, kNumber},
    {143, "auto-acquire-ready", kRead, kNumber},
    {144, "flash-ready", kRead, kNumber},
    {145, "reg62", kRead, kNumber},
    {146, "rgb-led", kReadWrite, kNumber, {0, 8}, &CameraSettings::RgbLed},
    {149, "audio-out-volume", kReadWrite, kNumber, {0, 250}, &CameraSettings::AudioOutVolume},
    {150,
     "defective-pixel-correction",
     kReadWrite,
     kNumber,
     {0, 1},
     &CameraSettings::DefectivePixelCorrection},
};

}  // namespace

// The span views the static table and copies nothing, so it and pointers to its rows stay valid as
// long as the program runs.
std::span<const ControlInfo> Controls() {
  return kControls;
}

// The text is taken as an id only when all of it is a decimal number, otherwise as an exact,
// case-sensitive name. "42" and "042" both find shutter, while "42x", "-1" and " 42" are compared
// with the names and find nothing.
const ControlInfo* FindControl(std::string_view nameOrId) {
  uint32_t id = 0;
  // A string_view need not end in NUL, so the parser is given the end explicitly.
  const char* end = nameOrId.data() + nameOrId.size();
  const auto [stop, error] = std::from_chars(nameOrId.data(), end, id);
  // The error test also catches a number too large for 32 bits, where parsing can still stop at
  // the end of the text.
  const bool byId = !nameOrId.empty() && error == std::errc() && stop == end;
  for (const ControlInfo& control : kControls) {
    if (byId ? control.id == id : nameOrId == control.name) return &control;
  }
  return nullptr;
}

// Having a default and having a range are independent: rotation has a range but no setting, so it
// gives nullopt here.
std::optional<int32_t> DefaultValue(const ControlInfo& control, int32_t source) {
  // The source is checked first so that DefaultSettings is asked only for one of the two cameras.
  if (!control.setting || (source != kIrisCamera && source != kFaceCamera)) return std::nullopt;
  // The member pointer picks the row's field out of that camera's default record, so one row
  // serves both cameras and the defaults are not repeated in the table.
  return DefaultSettings(source).*control.setting;
}

// The value is 64-bit so that a number beyond 32 bits is compared as it is and refused by a known
// range, not wrapped into it first.
std::string WriteRefusal(const ControlInfo& control, int64_t value) {
  if (!(control.access & kWrite)) return "is read-only";
  const ValueRange& range = control.range;
  // Known() must be asked first: Holds() on an empty range is false for every value and would
  // refuse controls that merely have no defined range.
  if (!range.Known() || range.Holds(value)) return "";
  std::string takes =
      "takes " + std::to_string(range.minimum) + " to " + std::to_string(range.maximum);
  // For auto-acquire-hold-time, 1505 lies within 0 to 3000 but leaves 5 when divided by 10, so the
  // answer is "takes 0 to 3000 in steps of 10".
  if (range.step != 1) takes += " in steps of " + std::to_string(range.step);
  return takes;
}

}  // namespace capture
