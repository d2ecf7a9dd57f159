// An iris record as a file: read within bounds, written whole, never in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace capture {

// Writes the record's bytes to `path` through the whole-file writer: 0, or its code
// (files/file_errors.h); no bytes - a record that could not be built - are invalid data, and
// no file is made.
int32_t WriteRecordFile(const std::string& path, std::span<const uint8_t> bytes);

// Far more than any record of a capture holds (two raw 640 x 480 images are 615 kB), far less
// than a program should take on trust.
inline constexpr size_t kMaxRecordFileBytes = 64 << 20;

// Reads the record file at `path` into `bytes` without trusting it: only a regular file, its
// header first, then no more than the length the header declares, and nothing at all when that
// length disagrees with the file's size or passes kMaxRecordFileBytes. An empty answer, or the
// one-line reason the file is no record to read (what ParseIrisRecord would say of a header).
std::string ReadRecordFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace capture
