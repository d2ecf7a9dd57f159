// An iris record as a file: written whole, never in place.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace capture {

// Writes the record's bytes to `path` through the whole-file writer: 0, or its code
// (files/file_errors.h); no bytes - a record that could not be built - are invalid data, and
// no file is made.
int32_t WriteRecordFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace capture
