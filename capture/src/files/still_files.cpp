// Time stamps and file names of saved stills.
#include "files/still_files.h"

#include <sys/stat.h>

#include <cstdio>

namespace capture {

std::string FormatTimeStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%02d%02d%02d_%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string UniqueStillName(const std::string& prefix, const std::string& stamp,
                            const std::string& suffix) {
  const std::string::size_type dot = suffix.rfind('.');
  const std::string stem = prefix + "_" + stamp + suffix.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : suffix.substr(dot);
  std::string name = stem + extension;
  struct stat info;
  for (int n = 2; lstat(name.c_str(), &info) == 0; ++n)
    name = stem + "-" + std::to_string(n) + extension;
  return name;
}

void ReportSaved(const std::string& path, int32_t status) {
  if (status != 0) return;
  std::printf("saved %s\n", path.c_str());
  std::fflush(stdout);
}

std::u16string ToUtf16(const std::string& path) {
  // Names made here are ASCII, but talctl puts them in folders of the user's choice. A byte
  // that is not UTF-8 becomes an unpaired surrogate, which the writers refuse as an invalid
  // name rather than writing somewhere else.
  std::u16string out;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(path[i]); };
  for (size_t i = 0; i < path.size();) {
    const unsigned lead = byte(i);
    const size_t length = lead < 0x80       ? 1
                          : lead >> 5 == 6  ? 2
                          : lead >> 4 == 14 ? 3
                          : lead >> 3 == 30 ? 4
                                            : 0;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = length > 0 && i + length <= path.size();
    for (size_t k = 1; valid && k < length; ++k) {
      valid = byte(i + k) >> 6 == 2;
      code = code << 6 | (byte(i + k) & 0x3F);
    }
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid =
        valid && code >= kShortest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      out += static_cast<char16_t>(0xDC00 | lead);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += length;
  }
  return out;
}

}  // namespace capture
