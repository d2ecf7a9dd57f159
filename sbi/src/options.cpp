// Options and settings, each value checked before the service starts.
#include "options.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "setup/named_value.h"

namespace sbi {

// Fills Options from the command line first and the settings file second, because --keys decides
// which folder the file is read from. Setting, ReadSettings and ParseOptions share one convention:
// an empty string is success, and the first reason found goes up to the caller, with the file's
// path and line number added on the way. Origins from both sources add up, while for other
// repeated settings the last one wins. After an error the Options may be partly filled.
const char kUsage[] =
    "usage: talsbi [--port N] [--allow-origin ORIGIN]... [--keys DIR]\n"
    "       talsbi --help | --version\n";

namespace {

constexpr std::string_view kEnvironments[] = {"Staging", "Developer", "Pre-Production",
                                              "Production"};
constexpr size_t kMostSettingsLine = 1024;

// Dropping \r lets a file with Windows line ends read the same; blank text gives an empty string.
std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// OriginAllowed compares exactly, so an entry with a path or even a trailing slash could not match
// what browsers send; it is refused here instead.
bool ValidOrigin(const std::string& origin) {
  return (origin.rfind("http://", 0) == 0 || origin.rfind("https://", 0) == 0) &&
         origin.find_first_of(" \t/", origin.find("//") + 2) == std::string::npos;
}

std::string Setting(const std::string& key, const std::string& value, Options& options) {
  if (key == "allow-origin") {
    if (!ValidOrigin(value)) return "allow-origin '" + value + "' is not scheme://host[:port]";
    options.allowedOrigins.push_back(value);
  } else if (key == "device-provider") {
    options.deviceProvider = value;
  } else if (key == "device-provider-id") {
    options.deviceProviderId = value;
  } else if (key == "env") {
    bool known = false;
    for (std::string_view env : kEnvironments) known = known || env == value;
    if (!known)
      return "env '" + value + "' is not Staging, Developer, Pre-Production or Production";
    options.env = value;
  } else if (key == "record-type") {
    // A match returns from inside the loop, so getting past it means that no word fitted. The
    // message spells the words out and must follow the table when that changes.
    for (const capture::NamedValue& word : capture::kRecordTypeWords)
      if (value == word.word) {
        options.record.type = static_cast<capture::RecordImageType>(word.value);
        return {};
      }
    return "record-type '" + value + "' is not vga or cropped";
  } else {
    return "unknown setting '" + key + "'";
  }
  return {};
}

std::string ReadSettings(const std::string& path, Options& options) {
  std::ifstream in(path);
  if (!in) return {};  // no settings: the defaults
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (line.size() > kMostSettingsLine) return where + "line too long";
    // The comment is cut before the line is split, so a value cannot contain '#'.
    const std::string text = Trim(line.substr(0, line.find('#')));
    if (text.empty()) continue;
    // Splits at the first '=', so "a = b = c" gives the key "a" and the value "b = c".
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return where + "not key = value";
    if (std::string error =
            Setting(Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)), options);
        !error.empty())
      return where + error;
  }
  return {};
}

}  // namespace

std::string DefaultFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and HOME is used.
  if (config && *config == '/') return std::string(config) + "/Halvern/talsbi";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/Halvern/talsbi";
}

std::string ParseOptions(int argc, char** argv, Options& options) {
  std::vector<std::string> origins;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Returns at once, before later arguments or the settings file are looked at; a mistake in an
    // earlier argument is still reported first.
    if (flag == "--help" || flag == "-h") return "help";
    if (flag == "--version") return "version";
    if (flag != "--port" && flag != "--allow-origin" && flag != "--keys")
      return "unknown option '" + std::string(flag) + "'";
    if (i + 1 == argc) return std::string(flag) + " needs a value";
    // Whatever follows is taken as the value, even if it looks like a flag.
    const std::string value = argv[++i];
    if (flag == "--port") {
      unsigned port = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      // Parsing must reach the end of the value, so "80x" fails, and the range check comes before
      // the cast, so 65536 cannot wrap to 0.
      if (error != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535)
        return "--port '" + value + "' is not a port number";
      options.port = static_cast<uint16_t>(port);
    } else if (flag == "--allow-origin") {
      if (!ValidOrigin(value)) return "--allow-origin '" + value + "' is not scheme://host[:port]";
      origins.push_back(value);
    } else {
      // An empty folder stands for "not given" below, so it cannot be accepted as a value.
      if (value.empty()) return "--keys needs a folder";
      options.folder = value;
    }
  }
  if (options.folder.empty()) options.folder = DefaultFolder();
  if (std::string error = ReadSettings(options.folder + "/" + kSettingsFileName, options);
      !error.empty())
    return error;
  options.allowedOrigins.insert(options.allowedOrigins.end(), origins.begin(), origins.end());
  return {};
}

}  // namespace sbi
