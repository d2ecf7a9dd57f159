// File names given as UTF-16 text, turned into the file system's UTF-8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talcore {

// Room for the longest path the file system accepts, terminator included.
inline constexpr size_t kNativePathBytes = 4096;

// Converts the NUL-terminated `name` into `out` (NUL-terminated). Returns 0, or a system error
// code: invalid parameter for a null name, invalid name for an unpaired surrogate, name too
// long when the result does not fit kNativePathBytes.
int32_t Utf16ToNativePath(const uint16_t* name, char (&out)[kNativePathBytes]);

}  // namespace talcore
