// About dialog texts.
#include "setup/about_texts.h"

#include <cstdio>

namespace capture {

namespace {

// Turns an identity's numbers into dialog strings. Each number is formatted into a 32-byte buffer
// and widened byte by byte to UTF-16, which is correct for ASCII only; names already in UTF-16 are
// appended unchanged.
std::u16string Ascii(const char* text) {
  std::string narrow(text);
  return std::u16string(narrow.begin(), narrow.end());
}

std::u16string IdAndName(int32_t id, const std::u16string& name) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%04X - ", static_cast<unsigned>(id));
  return Ascii(prefix) + name;
}

}  // namespace

// The low byte prints in decimal: 0x010A gives "1.10". Bits above the low 16 are dropped.
std::u16string VersionText(int32_t word) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d", (word >> 8) & 0xFF, word & 0xFF);
  return Ascii(text);
}

AboutTexts MakeAboutTexts(const CameraIdentity& identity) {
  return AboutTexts{
      IdAndName(identity.VendorId, identity.Manufacturer),
      IdAndName(identity.ProductId, identity.Product),
      identity.SerialNumber,
      VersionText(identity.HardwareVersion),
      VersionText(identity.FirmwareVersion),
      VersionText(identity.LibraryVersion),
  };
}

}  // namespace capture
