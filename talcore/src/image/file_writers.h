// The BMP and JPEG file writers behind the file exports. Both return 0 or a system error code
// (image/system_error_codes.h). A file is created (or an existing one replaced) only once the
// arguments are known to be usable, and a file whose writing fails part-way is removed, so the
// name never holds a truncated picture.
#pragma once

#include <cstdint>

namespace talcore {

inline constexpr int kBmpFileHeaderBytes = 14;

// "BM", file size, two reserved words, pixel offset; then `header` and `pixels` unchanged.
// A null pointer with a non-zero count is an invalid parameter; a file whose size does not
// fit the 32-bit size field is refused as too large.
int32_t SaveBmp(const char* path, const uint8_t* pixels, uint32_t pixelBytes, const uint8_t* header,
                uint32_t headerBytes);

// The JFIF header, then the frame from byte 76 on. A frame shorter than 76 bytes is not a
// camera frame: invalid data, and no file is created.
int32_t SaveJpg(const char* path, const uint8_t* frame, uint32_t frameBytes);

}  // namespace talcore
