// Time stamps and file names of saved stills.
#include "still_files.h"

#include <sys/stat.h>

#include <cstdio>

namespace talmira {

// Builds names for saved stills from a prefix, a local-time stamp and a suffix, and prints the
// path of a file whose write succeeded.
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
  // The counter goes before the extension: with suffix "_Right.bmp" a taken name is retried ending
  // in "_Right-2.bmp", then "_Right-3.bmp". A suffix without a dot goes wholly into the stem.
  const std::string stem = prefix + "_" + stamp + suffix.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : suffix.substr(dot);
  std::string name = stem + extension;
  struct stat info;
  // lstat does not follow links, so a dangling symbolic link also counts as a taken name.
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
  // Names made here are ASCII.
  return std::u16string(path.begin(), path.end());
}

}  // namespace talmira
