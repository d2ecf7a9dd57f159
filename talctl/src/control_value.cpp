// Control values.
#include "control_value.h"

#include "output.h"

namespace talctl {

using capture::ControlInfo;
using capture::ValueKind;

int32_t ReadValue(Device& device, const ControlInfo& control, nlohmann::json& value) {
  // The library's texts are at most 255 code units and a NUL.
  switch (control.kind) {
    case ValueKind::kText: {
      char text[256] = {};
      const int32_t status = device.GetControl(control.id, text, sizeof text);
      text[sizeof text - 1] = '\0';
      if (status == OC_SUCCESS) value = std::string(text);
      return status;
    }
    case ValueKind::kWideText: {
      char16_t text[256] = {};
      const int32_t status = device.GetControl(control.id, text, sizeof text);
      text[255] = u'\0';
      if (status == OC_SUCCESS) value = Utf8(text);
      return status;
    }
    case ValueKind::kNumber:
      break;
  }
  uint32_t number = 0;
  const int32_t status = device.GetControl(control.id, &number, sizeof number);
  if (status == OC_SUCCESS) value = number;
  return status;
}

std::string ValueText(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace talctl
