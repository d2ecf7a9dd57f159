// Parsing a subcommand's arguments.
#include "arguments.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace talctl {

namespace {

// Splits a subcommand's arguments into option values and operands, then converts the value texts
// on demand. The CommandLine constructor checks names against the subcommand's own list, and Has
// and Value answer from the map it filled. ParseChoice and ParseSeconds throw UsageError on bad
// text, while ParseInt32 returns nothing and leaves the wording to its caller.
constexpr double kMaxSeconds = 24 * 3600;
constexpr Choice kSources[] = {{"iris", 0}, {"face", 1}};

}  // namespace

CommandLine::CommandLine(std::span<const std::string> args, std::span<const OptionSpec> options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') {
      operands_.push_back(arg);
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionSpec* known = nullptr;
    for (const OptionSpec& option : options) {
      if (option.name == name) known = &option;
    }
    if (!known) throw UsageError{"unknown option '" + name + "'"};
    if (!known->takesValue) {
      if (equals != std::string::npos) throw UsageError{"option '" + name + "' takes no value"};
      // Indexing alone creates the entry, with an empty string, so that Has finds the flag.
      values_[name];
    } else if (equals != std::string::npos) {
      // Only the first '=' splits: "--format=a=b" gives "a=b", and "-o=" gives an empty value.
      values_[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next argument even when it starts with '-'; the increment keeps the loop from
      // reading it again.
      values_[name] = args[++i];
    } else {
      throw UsageError{"option '" + name + "' needs a value"};
    }
  }
}

std::optional<std::string> CommandLine::Value(std::string_view option) const {
  const auto found = values_.find(std::string(option));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

int32_t ParseChoice(const std::string& text, std::string_view option,
                    std::span<const Choice> choices) {
  std::string words;
  for (const Choice& choice : choices) {
    if (choice.word == text) return choice.value;
    words += (words.empty() ? "" : "|") + std::string(choice.word);
  }
  throw UsageError{std::string(option) + " takes " + words + ", not '" + text + "'"};
}

std::optional<int32_t> ParseInt32(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  // 64 bits hold the magnitude 2147483648 before negation, so -2147483648 passes and 0xFFFFFFFF is
  // refused rather than wrapped.
  int64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
  // from_chars accepts a minus sign of its own, so "--5" has to be refused here; stop != end
  // refuses trailing text as in "12a".
  if (digits.empty() || digits[0] == '-' || error != std::errc() || stop != end)
    return std::nullopt;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

double ParseSeconds(const std::string& text, std::string_view option) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // Empty text leaves end on the terminator, and NaN fails neither range comparison, so both need
  // their own test.
  if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
      seconds > kMaxSeconds)
    throw UsageError{std::string(option) + " takes seconds from 0 to 86400, not '" + text + "'"};
  return seconds;
}

int32_t SourceOption(const CommandLine& line) {
  const std::optional<std::string> source = line.Value("--source");
  return source ? ParseChoice(*source, "--source", kSources) : 0;
}

}  // namespace talctl
