// Files the capture layer writes itself - iris records, the images taken out of them - written
// as the library writes its pictures: into a new file beside the destination, flushed to disk,
// and renamed over the destination only once whole. A write that fails part-way (a full disk,
// a size limit) leaves the old file, or none, and no temporary behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace capture {

// Writes `bytes` as the file `path`: 0, or the code of the step that failed (files/
// file_errors.h). The name itself is replaced: a symbolic link there is replaced, never written
// through, and a folder, device or pipe there is left alone and refused as access denied.
int32_t WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace capture
