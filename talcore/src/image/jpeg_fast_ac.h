// Direct lookups for the AC codes, derived at compile time from the Huffman trees: one entry
// per 10-bit window resolves a short code together with its value bits, so the common
// coefficient costs one load instead of a walk down the tree and a second read of the
// reservoir. Longer codes, and codes whose value does not fit the window, fall back to the
// tree.
#pragma once

#include <array>
#include <cstdint>

#include "image/jpeg_bit_reader.h"
#include "image/jpeg_huffman_tables.h"

namespace talcore {

inline constexpr int kFastAcBits = 10;

// Entry layout: bits 0-7 the bits to consume (0: not resolved, walk the tree); bits 8-15 the
// zero run before the value, or kFastAcEndOfBlock, or kFastAcCodeOnly | run when only the
// code fits and `size` value bits follow it; bits 16-31 the value, or its size.
inline constexpr uint32_t kFastAcEndOfBlock = 0x40;
inline constexpr uint32_t kFastAcCodeOnly = 0x20;

template <size_t N>
constexpr std::array<uint32_t, 1 << kFastAcBits> BuildFastAc(const JpegHuffmanEntry (&tree)[N]) {
  std::array<uint32_t, 1 << kFastAcBits> fast{};
  for (uint32_t window = 0; window < fast.size(); ++window) {
    const uint64_t bits = uint64_t{window} << (64 - kFastAcBits);
    const JpegHuffmanEntry& e = LookupJpegCode(tree, bits);
    // A length of 0 is the all-ones pattern, which needs all 16 bits to be told apart.
    if (e.Length == 0 || e.Length > kFastAcBits) continue;
    if (e.Size == 0) {
      fast[window] = e.Run == 0 ? e.Length | kFastAcEndOfBlock << 8
                                : e.Length | uint32_t{e.Run} << 8;  // zero run, no value
      continue;
    }
    if (e.Length + e.Size > kFastAcBits) {
      fast[window] = e.Length | (kFastAcCodeOnly | e.Run) << 8 | uint32_t{e.Size} << 16;
      continue;
    }
    const int32_t raw =
        static_cast<int32_t>((window >> (kFastAcBits - e.Length - e.Size)) & ((1u << e.Size) - 1));
    const int32_t value = raw < (1 << (e.Size - 1)) ? raw - ((1 << e.Size) - 1) : raw;
    fast[window] = (e.Length + e.Size) | uint32_t{e.Run} << 8 |
                   static_cast<uint32_t>(static_cast<uint16_t>(value)) << 16;
  }
  return fast;
}

inline constexpr std::array<uint32_t, 1 << kFastAcBits> kFastLuminanceAc =
    BuildFastAc(kHuffmanLuminanceAc);
inline constexpr std::array<uint32_t, 1 << kFastAcBits> kFastChrominanceAc =
    BuildFastAc(kHuffmanChrominanceAc);

}  // namespace talcore
