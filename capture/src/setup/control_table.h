// The camera's controls by name, as talctl and any other program of the camera name them: each
// id of talcore.h's catalogue with a lower-case name, what the library lets a caller do with
// it, and how its value reads.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace capture {

enum Access : uint8_t { kRead = 1, kWrite = 2, kReadWrite = kRead | kWrite };

enum class ValueKind : uint8_t {
  kNumber,    // a 16-bit word (a 32-bit value for last-frame-bytes), read into 4 bytes
  kText,      // NUL-terminated bytes
  kWideText,  // NUL-terminated UTF-16
};

struct ControlInfo {
  uint32_t id;
  const char* name;  // OC_CONTROL_<NAME> in lower case, '_' as '-'
  uint8_t access;
  ValueKind kind;
  // Reading it changes the camera (the button's latched press is cleared, the indirect bus
  // moves on), so list-controls leaves it unread; get still reads it when asked by name.
  bool readChangesCamera = false;
};

std::span<const ControlInfo> Controls();

// A control by its name or its decimal id; null for neither.
const ControlInfo* FindControl(std::string_view nameOrId);

}  // namespace capture
