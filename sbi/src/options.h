// talsbi's command line and its settings file (talsbi.conf in the service's folder, beside the
// keys): `key = value` lines, # for comments. The command line adds to the settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/eye_record.h"

namespace sbi {

inline constexpr uint16_t kFirstPort = 4501;
inline constexpr uint16_t kLastPort = 4600;
inline constexpr char kSettingsFileName[] = "talsbi.conf";

struct Options {
  std::optional<uint16_t> port;  // else the first free one of kFirstPort..kLastPort
  std::string folder;            // keys and settings
  std::vector<std::string> allowedOrigins;
  std::string deviceProvider, deviceProviderId;  // empty: the camera's manufacturer
  std::string env = "Production";                // with the provider's keys
  capture::RecordOptions record;                 // VGA, lossless JPEG 2000 unless set
};

// The folder of keys and settings: $XDG_CONFIG_HOME/Halvern/talsbi, else
// ~/.config/Halvern/talsbi.
std::string DefaultFolder();

// Reads the command line, then the settings file of the folder it names. Empty, or the one-line
// reason the options cannot be used ("help" for --help, "version" for --version).
std::string ParseOptions(int argc, char** argv, Options& options);

extern const char kUsage[];

}  // namespace sbi
