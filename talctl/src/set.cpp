// talctl set: controls written in the order given.
#include <vector>

#include "commands.h"
#include "control_value.h"
#include "output.h"

namespace talctl {

using capture::ControlInfo;
using capture::FindControl;

namespace {

// Turns all operands into Writes before the camera is opened, then sends them in order. A mistake
// in the last operand therefore stops the command before the first write. A failure from the
// camera ends the command at that control, and nothing here undoes the writes before it.
struct Write {
  // Borrowed from FindControl, not owned; ParseWrite never returns it null.
  const ControlInfo* control;
  int32_t value;
  std::string text;  // as given, for the failure line
};

Write ParseWrite(const std::string& operand) {
  const size_t equals = operand.find('=');
  if (equals == std::string::npos) throw UsageError{"'" + operand + "' is not NAME=VALUE"};
  const std::string name = operand.substr(0, equals);
  const ControlInfo* control = FindControl(name);
  if (!control) throw UsageError{"unknown control '" + name + "'"};
  // Splits at the first '=', so "a=b=3" leaves "b=3" to parse as the number. When '=' comes last,
  // substr starts at the very end, which is allowed and gives an empty text.
  const std::optional<int32_t> value = ParseInt32(std::string_view(operand).substr(equals + 1));
  if (!value) throw UsageError{"'" + operand + "' does not give a whole number"};
  // Refused before the camera is opened: the library writes most controls through unchecked.
  if (const std::string refusal = capture::WriteRefusal(*control, *value); !refusal.empty())
    throw UsageError{"'" + operand + "': " + control->name + " " + refusal};
  return {control, *value, operand};
}

}  // namespace

int RunSet(const CommandLine& line) {
  if (line.Operands().empty()) throw UsageError{"set needs at least one NAME=VALUE"};
  std::vector<Write> writes;
  for (const std::string& operand : line.Operands()) writes.push_back(ParseWrite(operand));
  const int32_t source = SourceOption(line);
  Device device;
  if (const int failed = OpenOn(device, source)) return failed;

  for (const Write& write : writes) {
    const int32_t status = device.SetControl(write.control->id, write.value);
    if (status != OC_SUCCESS) return Failure("set " + write.text, status);
  }
  return 0;
}

}  // namespace talctl
