// Byte-shuffle masks shared by the 128- and 256-bit row kernels (the 256-bit kernels apply
// the same mask to both of their 128-bit lanes).
#pragma once

#include <array>
#include <cstdint>

namespace talcore {

using ShuffleMask = std::array<uint8_t, 16>;

inline constexpr uint8_t kShuffleZero = 0x80;

// Each pixel pair's chroma term sits in one 16-bit word of a pair of words (blue in the even
// word, red in the odd one; green in the low word of a 32-bit sum); these masks copy it into
// both pixels' words.
inline constexpr ShuffleMask kDuplicateEvenWords = {0, 1, 0, 1, 4,  5,  4,  5,
                                                    8, 9, 8, 9, 12, 13, 12, 13};
inline constexpr ShuffleMask kDuplicateOddWords = {2,  3,  2,  3,  6,  7,  6,  7,
                                                   10, 11, 10, 11, 14, 15, 14, 15};

// Three 16-byte outputs of 24-bit pixels from 16 blue, 16 green and 16 red bytes: output k
// is the OR of the three channels shuffled by kBgr24Masks[k][channel].
constexpr std::array<std::array<ShuffleMask, 3>, 3> MakeBgr24Masks() {
  std::array<std::array<ShuffleMask, 3>, 3> masks{};
  for (int output = 0; output < 3; ++output) {
    for (int channel = 0; channel < 3; ++channel) {
      for (int position = 0; position < 16; ++position) {
        const int byte = 16 * output + position;
        masks[output][channel][position] =
            byte % 3 == channel ? static_cast<uint8_t>(byte / 3) : kShuffleZero;
      }
    }
  }
  return masks;
}

inline constexpr auto kBgr24Masks = MakeBgr24Masks();

}  // namespace talcore
