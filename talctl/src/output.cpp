// Failure lines and text conversion.
#include "output.h"

#include <cstdio>
#include <iostream>

#include "talcore.h"

namespace talctl {

namespace {

struct StatusText {
  int32_t status;
  const char* meaning;
};

constexpr StatusText kStatusTexts[] = {
    {OC_ERROR, "the camera or the library failed"},
    {OC_ERR_CONTROL, "control not handled"},
    {OC_ERR_VALUE, "value out of range"},
    {OC_ERR_FORMAT, "value outside the accepted set"},
    {OC_ERR_STATE, "not possible in the camera's current state"},
    {OC_ERR_BUFFER, "buffer too small"},
    {OC_ERR_NO_DEVICE, "no camera found"},
    {OC_ERR_ACCESS, "the camera is held by another program, or its device is not yours"},
};

const char* Meaning(int32_t status) {
  for (const StatusText& text : kStatusTexts) {
    if (text.status == status) return text.meaning;
  }
  return "unexpected status";
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

int Failure(std::string_view what, int32_t status) {
  std::fprintf(stderr, "talctl: %.*s: %s (status %d)\n", static_cast<int>(what.size()), what.data(),
               Meaning(status), static_cast<int>(status));
  return 1;
}

int WriteFailure(const std::string& path, int32_t code) {
  std::fprintf(stderr, "talctl: cannot write %s (system error %d)\n", path.c_str(),
               static_cast<int>(code));
  return 1;
}

int Problem(std::string_view message) {
  std::fprintf(stderr, "talctl: %.*s\n", static_cast<int>(message.size()), message.data());
  return 1;
}

std::string Utf8(const char16_t* text) {
  std::string out;
  for (const char16_t* p = text; *p; ++p) {
    char32_t code = *p;
    if (code >= 0xD800 && code < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

void PrintJson(const nlohmann::json& document) {
  // Camera texts may hold bytes that are not UTF-8; they are replaced rather than ending the
  // output with an exception.
  std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace talctl
