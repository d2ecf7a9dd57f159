// talctl get: controls read by name or id.
#include <cstdio>
#include <vector>

#include "commands.h"
#include "control_value.h"
#include "output.h"

namespace talctl {

using capture::ControlInfo;
using capture::FindControl;

// Resolves every operand to a readable control before the camera is opened, then selects the
// source and reads the controls in operand order. Once the camera is open, the Device's destructor
// closes it on every return.
int RunGet(const CommandLine& line) {
  if (line.Operands().empty()) throw UsageError{"get needs at least one control name or id"};
  std::vector<const ControlInfo*> controls;
  for (const std::string& operand : line.Operands()) {
    const ControlInfo* control = FindControl(operand);
    if (!control) throw UsageError{"unknown control '" + operand + "'"};
    if (!(control->access & capture::kRead))
      throw UsageError{std::string(control->name) + " is write-only"};
    controls.push_back(control);
  }
  const int32_t source = SourceOption(line);
  Device device;
  if (const int failed = OpenOn(device, source)) return failed;

  nlohmann::json list = nlohmann::json::array();
  for (const ControlInfo* control : controls) {
    nlohmann::json value;
    const int32_t status = ReadValue(device, *control, value);
    // If the second of three reads fails, plain output has already shown the first value, while
    // --json prints no array, because that goes out only after the last read.
    if (status != OC_SUCCESS) return Failure(std::string("get ") + control->name, status);
    if (line.Has("--json")) {
      list.push_back({{"id", control->id}, {"name", control->name}, {"value", value}});
    } else {
      std::printf("%s %s\n", control->name, ValueText(value).c_str());
    }
  }
  if (line.Has("--json")) PrintJson(list);
  return 0;
}

}  // namespace talctl
