// Direct lookups for the DC and AC codes, derived at compile time from the Huffman trees: one
// entry per 10-bit window resolves a short code together with its value bits, so the common
// coefficient costs one load instead of a walk down the tree and a second read of the
// reservoir. Longer codes, and codes whose value does not fit the window, fall back to the
// tree.
#pragma once

#include <array>
#include <cstdint>

#include "image/jpeg_bit_reader.h"
#include "image/jpeg_huffman_tables.h"

namespace talcore {

inline constexpr int kFastHuffmanBits = 10;

// AC entry layout: bits 0-7 the bits to consume (0: not resolved, walk the tree); bits 8-15 the
// zero run before the value, or kFastAcEndOfBlock, or kFastAcCodeOnly | run when only the
// code fits and `size` value bits follow it; bits 16-31 the value, or its size.
inline constexpr uint32_t kFastAcEndOfBlock = 0x40;
inline constexpr uint32_t kFastAcCodeOnly = 0x20;

// The value of `size` bits that follow `codeLength` bits at the top of a window.
constexpr int32_t WindowValue(uint32_t window, int codeLength, int size) {
  const auto raw =
      static_cast<int32_t>((window >> (kFastHuffmanBits - codeLength - size)) & ((1u << size) - 1));
  return raw < (1 << (size - 1)) ? raw - ((1 << size) - 1) : raw;
}

// DC entry layout: bits 0-7 the bits to consume, code and value (0: not resolved, walk the
// tree); bits 16-31 the difference to the predictor.
template <size_t N>
constexpr std::array<uint32_t, 1 << kFastHuffmanBits> BuildFastDc(
    const JpegHuffmanEntry (&tree)[N]) {
  std::array<uint32_t, 1 << kFastHuffmanBits> fast{};
  for (uint32_t window = 0; window < fast.size(); ++window) {
    const JpegHuffmanEntry& e = LookupJpegCode(tree, uint64_t{window} << (64 - kFastHuffmanBits));
    const int category = e.Run;
    if (e.Length + category > kFastHuffmanBits) continue;
    const int32_t value = category == 0 ? 0 : WindowValue(window, e.Length, category);
    fast[window] = (e.Length + category) | static_cast<uint32_t>(static_cast<uint16_t>(value))
                                               << 16;
  }
  return fast;
}

template <size_t N>
constexpr std::array<uint32_t, 1 << kFastHuffmanBits> BuildFastAc(
    const JpegHuffmanEntry (&tree)[N]) {
  std::array<uint32_t, 1 << kFastHuffmanBits> fast{};
  for (uint32_t window = 0; window < fast.size(); ++window) {
    const uint64_t bits = uint64_t{window} << (64 - kFastHuffmanBits);
    const JpegHuffmanEntry& e = LookupJpegCode(tree, bits);
    // A length of 0 is the all-ones pattern, which needs all 16 bits to be told apart.
    if (e.Length == 0 || e.Length > kFastHuffmanBits) continue;
    if (e.Size == 0) {
      fast[window] = e.Run == 0 ? e.Length | kFastAcEndOfBlock << 8
                                : e.Length | uint32_t{e.Run} << 8;  // zero run, no value
      continue;
    }
    if (e.Length + e.Size > kFastHuffmanBits) {
      fast[window] = e.Length | (kFastAcCodeOnly | e.Run) << 8 | uint32_t{e.Size} << 16;
      continue;
    }
    const int32_t value = WindowValue(window, e.Length, e.Size);
    fast[window] = (e.Length + e.Size) | uint32_t{e.Run} << 8 |
                   static_cast<uint32_t>(static_cast<uint16_t>(value)) << 16;
  }
  return fast;
}

inline constexpr std::array<uint32_t, 1 << kFastHuffmanBits> kFastLuminanceDc =
    BuildFastDc(kHuffmanLuminanceDc);
inline constexpr std::array<uint32_t, 1 << kFastHuffmanBits> kFastChrominanceDc =
    BuildFastDc(kHuffmanChrominanceDc);
inline constexpr std::array<uint32_t, 1 << kFastHuffmanBits> kFastLuminanceAc =
    BuildFastAc(kHuffmanLuminanceAc);
inline constexpr std::array<uint32_t, 1 << kFastHuffmanBits> kFastChrominanceAc =
    BuildFastAc(kHuffmanChrominanceAc);

}  // namespace talcore
