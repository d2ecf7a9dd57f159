// Control values.
#include "setup/control_value.h"

#include "setup/text_encoding.h"

namespace capture {

// Reads a control into a buffer that suits its kind and stores the result as a number or a text.
// When the read fails, `value` keeps what the caller had in it.
int32_t ReadControl(Camera& camera, const ControlInfo& control, ControlValue& value) {
  // The library's texts are at most 255 code units and a NUL.
  switch (control.kind) {
    case ValueKind::kText: {
      char text[256] = {};
      const int32_t status = camera.GetControl(control.id, text, sizeof text);
      text[sizeof text - 1] = '\0';
      if (status == OC_SUCCESS) value = {true, 0, text};
      return status;
    }
    case ValueKind::kWideText: {
      char16_t text[256] = {};
      const int32_t status = camera.GetControl(control.id, text, sizeof text);
      text[255] = u'\0';
      if (status == OC_SUCCESS) value = {true, 0, Utf8(text)};
      return status;
    }
    case ValueKind::kNumber:
      break;
  }
  // Starting from 0 keeps the upper bytes defined if the library fills in only a 16-bit word.
  uint32_t number = 0;
  const int32_t status = camera.GetControl(control.id, &number, sizeof number);
  if (status == OC_SUCCESS) value = {false, number, {}};
  return status;
}

}  // namespace capture
