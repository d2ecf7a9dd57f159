// Control values.
#include "control_value.h"

#include "setup/control_value.h"

namespace talctl {

// Turns a control reading into a JSON string or number, and such a value into plain text; a failed
// read leaves `value` as it was.
int32_t ReadValue(Device& device, const capture::ControlInfo& control, nlohmann::json& value) {
  capture::ControlValue read;
  const int32_t status = capture::ReadControl(device, control, read);
  if (status == OC_SUCCESS) {
    if (read.isText) {
      value = read.text;
    } else {
      value = read.number;
    }
  }
  return status;
}

std::string ValueText(const nlohmann::json& value) {
  // dump() would put quotes round a string and escape it.
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace talctl
