// PNG files in memory, through libpng: 8-bit grey or RGB rows, top row first.
#pragma once

#include <cstdint>
#include <vector>

namespace capture {

// The PNG file of width x height pixels of `channels` bytes each (1 grey, 3 red-green-blue),
// rows top-down and packed; empty when libpng fails.
std::vector<uint8_t> EncodePng(const uint8_t* rows, int32_t width, int32_t height, int channels);

}  // namespace capture
