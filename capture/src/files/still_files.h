// Names of the files a capture saves: a local-time stamp in a pattern, in the process's
// current directory, never the name of a file that is already there.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace capture {

// A file a capture wrote, or tried to.
struct SavedFile {
  std::string path;
  int32_t status;  // the writer's: 0, or a system error code
};

// "%04d%02d%02d_%02d%02d%02d" of local time, for example 20261214_131045.
std::string FormatTimeStamp(std::time_t when);

// `prefix` + "_" + stamp + `suffix`; when that file exists, "-2", "-3", ... before the
// extension, since two captures in the same second must not overwrite each other.
std::string UniqueStillName(const std::string& prefix, const std::string& stamp,
                            const std::string& suffix);

// Prints "saved <path>" on standard output when a writer returned 0, so that scripts can pick
// the files up; a failed write prints nothing.
void ReportSaved(const std::string& path, int32_t status);

// The path (UTF-8) as the UTF-16 text the library's writers take.
std::u16string ToUtf16(const std::string& path);

}  // namespace capture
