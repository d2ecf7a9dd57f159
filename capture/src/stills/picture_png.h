// A picture saved as a PNG file: grey stays grey, RGB24 and RGB565 become 8-bit red, green and
// blue, top row first, written whole like every file of the capture layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stills/picture.h"

namespace capture {

// The picture's PNG file in memory; empty for an absent picture or when the encoder fails.
std::vector<uint8_t> PicturePng(const Picture& picture);

// Writes PicturePng(picture) to `path`: 0, or the file writers' code (files/file_errors.h).
int32_t SavePicturePng(const std::string& path, const Picture& picture);

}  // namespace capture
