// Reading a control's value the way its kind reads: a number, or a text as UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "setup/camera.h"
#include "setup/control_table.h"

namespace capture {

struct ControlValue {
  bool isText = false;
  uint32_t number = 0;  // when not a text
  std::string text;     // UTF-8, when a text
};

// The library's status; on success `value` holds what the control reads.
int32_t ReadControl(Camera& camera, const ControlInfo& control, ControlValue& value);

}  // namespace capture
