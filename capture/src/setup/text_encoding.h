// Text the camera gives as UTF-16, for programs that speak UTF-8.
#pragma once

#include <string>

namespace capture {

// UTF-8 of a NUL-terminated UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf8(const char16_t* text);
inline std::string Utf8(const std::u16string& text) {
  return Utf8(text.c_str());
}

}  // namespace capture
