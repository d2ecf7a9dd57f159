// The camera id table and the parser of its extension from the environment.
#include "platform/usb_ids.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

namespace talcore::platform {

namespace {

// Shifts each digit in from the right, so "1a2" gives 0x01A2. The four-digit limit keeps the value
// within 16 bits; a space or an "0x" prefix makes the whole word invalid.
std::optional<uint16_t> ParseHexWord(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  uint16_t value = 0;
  for (const char c : digits) {
    int nibble;
    if (c >= '0' && c <= '9') {
      nibble = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      nibble = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      nibble = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = static_cast<uint16_t>(value << 4 | nibble);
  }
  return value;
}

}  // namespace

std::vector<UsbId> ParseUsbIds(std::string_view text) {
  std::vector<UsbId> ids;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view entry = text.substr(0, comma);
    // Moves past the entry before it is checked, so the continue below cannot loop on the same
    // text; the last entry leaves the text empty, which ends the loop.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos) continue;
    const auto vendor = ParseHexWord(entry.substr(0, colon));
    // A second colon falls into this half and fails to parse, so "1209:1:2" is dropped whole.
    const auto product = ParseHexWord(entry.substr(colon + 1));
    if (vendor && product) ids.push_back({*vendor, *product});
  }
  return ids;
}

std::vector<UsbId> CameraUsbIds() {
  std::vector<UsbId> ids(std::begin(kCameraUsbIds), std::end(kCameraUsbIds));
  if (const char* extra = std::getenv("TALCORE_USB_IDS")) {
    // Duplicates are kept; ListCameras only tests membership, so a repeated pair does not list a
    // device twice.
    for (const UsbId& id : ParseUsbIds(extra)) ids.push_back(id);
  }
  return ids;
}

bool SameGuid(const Guid& a, const Guid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

}  // namespace talcore::platform
