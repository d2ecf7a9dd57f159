// talctl list-controls: the whole catalogue with the selected camera's values.
#include <cstdio>

#include "commands.h"
#include "control_value.h"
#include "output.h"

namespace talctl {

using capture::ControlInfo;
using capture::Controls;
using capture::kRead;
using capture::kWrite;

// Walks the control catalogue once and turns each entry into a table row or a JSON object, so both
// forms list the same controls in the same order. The operands and the source option are dealt
// with before the camera is opened, so a command line refused there costs no device access. If
// opening fails, its nonzero result becomes the exit status and nothing is listed.
int RunListControls(const CommandLine& line) {
  if (!line.Operands().empty()) throw UsageError{"list-controls takes no operands"};
  const int32_t source = SourceOption(line);
  Device device;
  if (const int failed = OpenOn(device, source)) return failed;

  const bool json = line.Has("--json");
  nlohmann::json list = nlohmann::json::array();
  if (!json) std::printf("%4s  %-27s %-6s %s\n", "ID", "NAME", "ACCESS", "VALUE");
  for (const ControlInfo& control : Controls()) {
    // A read the library refuses leaves the value out; it is not the command's failure.
    nlohmann::json value;
    // A control whose read would change the camera is listed without being read, so that listing
    // does not disturb the camera through it. The value then stays null, which prints as an empty
    // last column or as JSON null.
    if ((control.access & kRead) && !control.readChangesCamera) ReadValue(device, control, value);
    const bool readable = control.access & kRead;
    const bool writable = control.access & kWrite;
    if (json) {
      list.push_back({{"id", control.id},
                      {"name", control.name},
                      {"readable", readable},
                      {"writable", writable},
                      {"value", value}});
    } else {
      const std::string access = std::string(readable ? "r" : "-") + (writable ? "w" : "-");
      std::printf("%4u  %-27s %-6s %s\n", control.id, control.name, access.c_str(),
                  value.is_null() ? "" : ValueText(value).c_str());
    }
  }
  if (json) PrintJson(list);
  return 0;
}

}  // namespace talctl
