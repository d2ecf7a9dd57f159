// talctl list-controls: the whole catalogue with the selected camera's values, and each
// control's range ("0..3000/10": in steps of 10) and default where they are defined.
#include <cstdio>
#include <optional>
#include <string>

#include "commands.h"
#include "control_value.h"
#include "output.h"

namespace talctl {

using capture::ControlInfo;
using capture::Controls;
using capture::kRead;
using capture::kWrite;

// Goes through the control catalogue once and turns each entry into a JSON object or a table row.
// The source option picks the camera to open and also the defaults that are shown. Rows are
// printed as they are made, while JSON entries are gathered and printed as one array after the
// loop.
int RunListControls(const CommandLine& line) {
  if (!line.Operands().empty()) throw UsageError{"list-controls takes no operands"};
  const int32_t source = SourceOption(line);
  Device device;
  if (const int failed = OpenOn(device, source)) return failed;

  const bool json = line.Has("--json");
  nlohmann::json list = nlohmann::json::array();
  if (!json)
    std::printf("%4s  %-27s %-6s %-15s %-8s %s\n", "ID", "NAME", "ACCESS", "RANGE", "DEFAULT",
                "VALUE");
  for (const ControlInfo& control : Controls()) {
    // A read the library refuses leaves the value out; it is not the command's failure.
    nlohmann::json value;
    // A control whose read would change the camera is not read, though it still counts as readable
    // below. Its value stays null: null in JSON, an empty column in the table.
    if ((control.access & kRead) && !control.readChangesCamera) ReadValue(device, control, value);
    const bool readable = control.access & kRead;
    const bool writable = control.access & kWrite;
    const capture::ValueRange& range = control.range;
    const std::optional<int32_t> fallback = capture::DefaultValue(control, source);
    if (json) {
      nlohmann::json entry = {{"id", control.id},
                              {"name", control.name},
                              {"readable", readable},
                              {"writable", writable},
                              {"value", value}};
      // Without a known range the three keys are absent, unlike "value", which is present even
      // when null.
      if (range.Known()) {
        entry["minimum"] = range.minimum;
        entry["maximum"] = range.maximum;
        entry["step"] = range.step;
      }
      if (fallback) entry["default"] = *fallback;
      list.push_back(entry);
    } else {
      const std::string access = std::string(readable ? "r" : "-") + (writable ? "w" : "-");
      std::string span;
      if (range.Known()) {
        span = std::to_string(range.minimum) + ".." + std::to_string(range.maximum);
        // A step of 1 goes unsaid: 0..255, not 0..255/1.
        if (range.step != 1) span += "/" + std::to_string(range.step);
      }
      // The temporary strings behind these c_str() pointers live until the whole call ends.
      std::printf("%4u  %-27s %-6s %-15s %-8s %s\n", control.id, control.name, access.c_str(),
                  span.c_str(), fallback ? std::to_string(*fallback).c_str() : "",
                  value.is_null() ? "" : ValueText(value).c_str());
    }
  }
  if (json) PrintJson(list);
  return 0;
}

}  // namespace talctl
