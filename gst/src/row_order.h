// The library writes its pictures bottom-up; GStreamer reads them top row first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talcoregst {

// Reverses the order of `rows` rows of `rowBytes` bytes in place: one pass over the picture,
// swapping the first row with the last, and so on inwards.
void ReverseRows(uint8_t* bits, size_t rowBytes, size_t rows);

}  // namespace talcoregst
