// Names of the files a capture saves: a stem of a local-time stamp shared by every file of one
// capture, with an ending per file, never the name of a file that is already there.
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

// The stem of one capture's files: `prefix` + "_" + stamp, or with "-2", "-3", ... after it, the
// first that no file in the prefix's folder starts with (followed by "." or "_"). Chosen once
// per capture and given every ending, it keeps a capture's files together by name and never
// lets them join an earlier capture's set, even when two captures fall in one second.
std::string CaptureStem(const std::string& prefix, const std::string& stamp);

// Prints "saved <path>" on standard output when a writer returned 0, so that scripts can pick
// the files up; a failed write prints nothing.
void ReportSaved(const std::string& path, int32_t status);

// The path (UTF-8) as the UTF-16 text the library's writers take.
std::u16string ToUtf16(const std::string& path);

}  // namespace capture
