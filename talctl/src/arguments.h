// The command line of one subcommand: its options (each known to the subcommand, some with a
// value) and its operands, and the parsers of option values. A line talctl cannot use is a
// UsageError carrying the one-line reason; main turns it into exit status 2.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "setup/named_value.h"
#include "talcore.h"

namespace talctl {

struct UsageError {
  std::string reason;
};

struct OptionSpec {
  std::string_view name;  // "--json", "-o"
  bool takesValue;
};

class CommandLine {
 public:
  // Accepts "--name value", "--name=value" and "-o value"; everything that does not start
  // with '-' (and a lone "-") is an operand.
  CommandLine(std::span<const std::string> args, std::span<const OptionSpec> options);

  bool Has(std::string_view option) const { return values_.count(std::string(option)) != 0; }
  // The option's value (the last one given), or nothing when it was not given.
  std::optional<std::string> Value(std::string_view option) const;
  const std::vector<std::string>& Operands() const { return operands_; }

 private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> operands_;
};

// One of a fixed set of words and what it stands for.
using Choice = capture::NamedValue;

int32_t ParseChoice(const std::string& text, std::string_view option,
                    std::span<const Choice> choices);
// A decimal or 0x-hexadecimal integer in the signed 32-bit range.
std::optional<int32_t> ParseInt32(std::string_view text);
// A non-negative decimal number of seconds (fractions allowed), at most a day.
double ParseSeconds(const std::string& text, std::string_view option);

// The camera --source names (iris or face): 0 for the iris camera, the default, 1 for the
// face camera.
int32_t SourceOption(const CommandLine& line);

// The still formats of capture --format.
inline constexpr Choice kStillFormats[] = {{"rgb24", OC_FORMAT_RGB24},
                                           {"rgb565", OC_FORMAT_RGB565},
                                           {"gray8", OC_FORMAT_RGB8},
                                           {"jpeg", OC_FORMAT_MJPG}};

}  // namespace talctl
