// Direct lookups for the DC and AC codes, derived at compile time from the Huffman trees: one
// entry per 11-bit window resolves a short code together with its value bits, so the common
// coefficient costs one load instead of a walk down the tree and a second read of the
// reservoir. Longer codes, and codes whose value does not fit the window, fall back to the
// tree. (12-bit windows measured slower: the four tables no longer fit the first-level cache.)
#pragma once

#include <array>
#include <cstdint>

#include "image/jpeg_bit_reader.h"
#include "image/jpeg_huffman_tables.h"

namespace talcore {

inline constexpr int kFastHuffmanBits = 11;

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

// AC pair entries, for the common case of a window that resolves a coefficient with its
// value: the low 32 bits are the single entry above, except that their low byte counts the
// bits of both symbols when the rest of the window also holds the next symbol, a coefficient
// with its value or an end of block. Above them: the first symbol's own bits, and the second
// symbol's zero run, how far it moves the position (run + 1; kFastAcPairEndOfBlock for an end of
// block; 0 when there is none, and then its value is 0) and its value. So two symbols cost one
// lookup, and an absent second one costs no branch: a zero stored where nothing was written yet.
// An end of block that comes first is a zero coefficient followed by such a move.
inline constexpr int kFastAcPairFirstBits = 32;        // 6 bits
inline constexpr int kFastAcPairRun = 38;              // 4 bits
inline constexpr int kFastAcPairAdvance = 42;          // 7 bits
inline constexpr int kFastAcPairValue = 49;            // 15 bits, signed
inline constexpr uint32_t kFastAcPairEndOfBlock = 64;  // moves any position past the block

template <size_t N>
constexpr std::array<uint64_t, 1 << kFastHuffmanBits> BuildFastAcPairs(
    const JpegHuffmanEntry (&tree)[N]) {
  const std::array<uint32_t, 1 << kFastHuffmanBits> single = BuildFastAc(tree);
  std::array<uint64_t, 1 << kFastHuffmanBits> fast{};
  for (uint32_t window = 0; window < fast.size(); ++window) {
    const uint32_t first = single[window];
    fast[window] = first;
    const uint32_t used = first & 0xFF, kind = (first >> 8) & 0xFF;
    if (used != 0 && kind == kFastAcEndOfBlock) {
      // An end of block first: a zero coefficient that moves the position past the block.
      fast[window] = used | uint64_t{used} << kFastAcPairFirstBits |
                     uint64_t{kFastAcPairEndOfBlock} << kFastAcPairAdvance;
      continue;
    }
    if (used == 0 || kind >= kFastAcCodeOnly) continue;
    fast[window] |= uint64_t{used} << kFastAcPairFirstBits;
    // The bits after the first symbol, at the top of a window of their own; those past this
    // window are unknown, so the second symbol must end inside it.
    const uint32_t next = (window << used) & ((1u << kFastHuffmanBits) - 1);
    const uint32_t second = single[next];
    const uint32_t secondUsed = second & 0xFF, secondKind = (second >> 8) & 0xFF;
    if (secondUsed == 0 || secondUsed > kFastHuffmanBits - used) continue;
    uint64_t advance, run = 0, value = 0;
    if (secondKind == kFastAcEndOfBlock) {
      advance = kFastAcPairEndOfBlock;
    } else if (secondKind < kFastAcCodeOnly) {
      run = secondKind;
      advance = run + 1;
      value = (second >> 16) & 0x7FFF;  // a 16-bit value that fits 15 bits
    } else {
      continue;
    }
    fast[window] = (fast[window] & ~uint64_t{0xFF}) | (used + secondUsed) | run << kFastAcPairRun |
                   advance << kFastAcPairAdvance | value << kFastAcPairValue;
  }
  return fast;
}

inline constexpr std::array<uint32_t, 1 << kFastHuffmanBits> kFastLuminanceDc =
    BuildFastDc(kHuffmanLuminanceDc);
inline constexpr std::array<uint32_t, 1 << kFastHuffmanBits> kFastChrominanceDc =
    BuildFastDc(kHuffmanChrominanceDc);
inline constexpr std::array<uint64_t, 1 << kFastHuffmanBits> kFastLuminanceAc =
    BuildFastAcPairs(kHuffmanLuminanceAc);
inline constexpr std::array<uint64_t, 1 << kFastHuffmanBits> kFastChrominanceAc =
    BuildFastAcPairs(kHuffmanChrominanceAc);

}  // namespace talcore
