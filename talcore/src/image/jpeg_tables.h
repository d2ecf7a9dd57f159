// The decoder's fixed tables besides the Huffman trees: the zig-zag order of the coefficients
// and the sample range limit of the inverse transform.
#pragma once

#include <array>
#include <cstdint>

namespace talcore {

// Natural (row-major) position of each zig-zag index, then 16 entries of 63 so that a run
// that passes the end of a block lands on its last position instead of outside it.
inline constexpr uint8_t kNaturalOrderTable[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

inline constexpr int kRangeLimitBytes = 1152;
// Offset of the entry for a transform output of 0: entry (i + 128) for a 10-bit output i
// gives clamp(i + 128, 0, 255) with i read as a signed 10-bit number.
inline constexpr int kRangeLimitCentre = 128;

constexpr std::array<uint8_t, kRangeLimitBytes> BuildRangeLimitTable() {
  std::array<uint8_t, kRangeLimitBytes> table{};
  for (int i = 0; i < kRangeLimitBytes; ++i) {
    if (i < 256) {
      table[i] = static_cast<uint8_t>(i);
    } else if (i < 640) {
      table[i] = 255;
    } else if (i < 1024) {
      table[i] = 0;
    } else {
      table[i] = static_cast<uint8_t>(i - 1024);
    }
  }
  return table;
}

inline constexpr std::array<uint8_t, kRangeLimitBytes> kRangeLimitTable = BuildRangeLimitTable();

}  // namespace talcore
