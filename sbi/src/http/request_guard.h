// What a request must show before the service looks at it: a Host naming this service on the
// loopback (a page that rebinds its own name to 127.0.0.1 still sends its name), and an
// Origin, when there is one, from the allowed list. Also the escaping that lets a client's
// method and path into the log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sbi::http {

// "127.0.0.1:<port>" or "localhost:<port>" (the name in any case); a null host is refused.
bool HostAllowed(const char* host, uint16_t port);

// Exact match with an entry of the list, as browsers send origins ("http://app.example:8080").
bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed);

// The text with every byte outside printable ASCII (and the backslash) as \xNN, cut to `most`
// characters, so that a log line stays one line of the service's own making.
std::string LogText(std::string_view text, size_t most = 80);

}  // namespace sbi::http
