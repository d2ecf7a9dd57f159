// The camera's controls by name, as talctl and any other program of the camera name them: each
// id of talcore.h's catalogue with a lower-case name, what the library lets a caller do with
// it, how its value reads, and the values it takes with its default.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/camera_settings.h"

namespace capture {

enum Access : uint8_t { kRead = 1, kWrite = 2, kReadWrite = kRead | kWrite };

enum class ValueKind : uint8_t {
  kNumber,    // a 16-bit word (a 32-bit value for last-frame-bytes), read into 4 bytes
  kText,      // NUL-terminated bytes
  kWideText,  // NUL-terminated UTF-16
};

// The values a control takes where the camera or the viewer's controls dialog defines them:
// minimum to maximum in steps of `step` from the minimum. The library writes most controls
// through unchecked, so a program checks against this before it writes. Empty when none is
// defined.
struct ValueRange {
  int32_t minimum = 0;
  int32_t maximum = -1;
  int32_t step = 1;

  bool Known() const { return minimum <= maximum; }
  bool Holds(int64_t value) const {
    return value >= minimum && value <= maximum && (value - minimum) % step == 0;
  }
};

struct ControlInfo {
  uint32_t id;
  const char* name;  // OC_CONTROL_<NAME> in lower case, '_' as '-'
  uint8_t access;
  ValueKind kind;
  ValueRange range = {};
  // The field of a camera's settings record the viewer sets the control from, whose value in
  // that camera's default record is the control's default; null for none.
  int32_t CameraSettings::*setting = nullptr;
  // Reading it changes the camera (the button's latched press is cleared, the indirect bus
  // moves on), so list-controls leaves it unread; get still reads it when asked by name.
  bool readChangesCamera = false;
};

std::span<const ControlInfo> Controls();

// A control by its name or its decimal id; null for neither.
const ControlInfo* FindControl(std::string_view nameOrId);

// The control's default on the camera `source` (kIrisCamera or kFaceCamera), when it has one.
std::optional<int32_t> DefaultValue(const ControlInfo& control, int32_t source);

// Why a write of `value` to `control` is refused before it reaches the camera ("is read-only",
// "takes 0 to 250", "takes 0 to 3000 in steps of 10"); empty when it may be written.
std::string WriteRefusal(const ControlInfo& control, int64_t value);

}  // namespace capture
