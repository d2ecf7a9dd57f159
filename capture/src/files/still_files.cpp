// Time stamps and file names of saved stills.
#include "files/still_files.h"

#include <cstdio>
#include <filesystem>
#include <set>

namespace capture {

std::string FormatTimeStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%02d%02d%02d_%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

namespace {

// The number a file name gives the stem `base` ("-N" after it; 1 for none), or 0 when the name
// is not one of its files.
int StemNumber(const std::string& name, const std::string& base) {
  if (name.compare(0, base.size(), base) != 0) return 0;
  size_t at = base.size();
  int number = 1;
  if (at < name.size() && name[at] == '-') {
    const size_t digits = name.find_first_not_of("0123456789", at + 1);
    if (digits == at + 1 || digits == std::string::npos || digits - at > 9) return 0;
    number = std::stoi(name.substr(at + 1, digits - at - 1));
    at = digits;
  }
  return at < name.size() && (name[at] == '.' || name[at] == '_') ? number : 0;
}

}  // namespace

std::string CaptureStem(const std::string& prefix, const std::string& stamp) {
  const std::filesystem::path stem = prefix + "_" + stamp;
  const std::string base = stem.filename().string();
  const std::filesystem::path folder = stem.has_parent_path() ? stem.parent_path() : ".";
  std::set<int> taken;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
    if (const int number = StemNumber(it->path().filename().string(), base)) taken.insert(number);
  int number = 1;
  while (taken.count(number) != 0) ++number;
  return number == 1 ? stem.string() : stem.string() + "-" + std::to_string(number);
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
