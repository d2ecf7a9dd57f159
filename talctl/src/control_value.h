// Reading a control's value the way its kind reads: a number, or a text as UTF-8.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "device.h"
#include "setup/control_table.h"

namespace talctl {

// The library's status; on success `value` holds a number or a string.
int32_t ReadValue(Device& device, const capture::ControlInfo& control, nlohmann::json& value);

// A value for a line of text: strings as they are, numbers in decimal.
std::string ValueText(const nlohmann::json& value);

}  // namespace talctl
