// Host, Origin and log text checks.
#include "http/request_guard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sbi::http {

// Compares what a client sent with what the service accepts, and escapes client text for the log.
// The port is required in Host: for 4501, "LOCALHOST:4501" passes, while "localhost" and ":4501"
// do not.
bool HostAllowed(const char* host, uint16_t port) {
  if (!host) return false;
  const std::string_view text(host);
  const std::string suffix = ":" + std::to_string(port);
  if (text.size() <= suffix.size() || text.substr(text.size() - suffix.size()) != suffix)
    return false;
  const std::string_view name = text.substr(0, text.size() - suffix.size());
  constexpr std::string_view kLocalhost = "localhost";
  return name == "127.0.0.1" ||
         std::equal(
             name.begin(), name.end(), kLocalhost.begin(), kLocalhost.end(),
             [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed) {
  return std::find(allowed.begin(), allowed.end(), origin) != allowed.end();
}

// The limit is tested before each byte, so an escape may overrun it: with most at 80, the result
// is at most 83 characters and the dots.
std::string LogText(std::string_view text, size_t most) {
  std::string out;
  for (const char c : text) {
    if (out.size() >= most) {
      out += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(c);
    // The space is escaped too, which keeps the log line's fields apart; escaping the backslash
    // keeps a typed \x0A distinct from a real line feed.
    if (byte > 0x20 && byte < 0x7F && c != '\\') {
      out.push_back(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

}  // namespace sbi::http
