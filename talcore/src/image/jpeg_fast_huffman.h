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
// value: `bits` counts the bits of both symbols when the rest of the window also holds the next
// symbol, a coefficient with its value or an end of block; `firstBits` the first symbol's own.
// The second symbol's zero run, how far it moves the position (run + 1; kFastAcPairEndOfBlock
// for an end of block; 0 when there is none, and then its value is 0) and its value follow. So
// two symbols cost one lookup, and an absent second one costs no branch: a zero stored where
// nothing was written yet. An end of block that comes first is a zero coefficient followed by
// such a move. Every field is a byte or two of its own, so the decoder reads each with a load
// of its own instead of shifting and masking one word.
// With kFastAcSlow in `run`, the first symbol's value does not fit the window: then `bits` is
// its code's length, the low bits of `run` its zero run and `value` its value's size, or `bits`
// is 0 when the code is longer than the window.
struct FastAcEntry {
  uint8_t bits;
  uint8_t run;  // the first symbol's zero run, or kFastAcSlow | run
  int16_t value;
  uint8_t firstBits;
  uint8_t secondRun;
  uint8_t advance;
  int8_t secondValue;  // at most 6 bits: the first symbol took 3 or more of the window
};
inline constexpr uint8_t kFastAcSlow = 0x80;
inline constexpr uint8_t kFastAcPairEndOfBlock = 64;  // moves any position past the block

template <size_t N>
constexpr std::array<FastAcEntry, 1 << kFastHuffmanBits> BuildFastAcPairs(
    const JpegHuffmanEntry (&tree)[N]) {
  const std::array<uint32_t, 1 << kFastHuffmanBits> single = BuildFastAc(tree);
  std::array<FastAcEntry, 1 << kFastHuffmanBits> fast{};
  for (uint32_t window = 0; window < fast.size(); ++window) {
    const uint32_t first = single[window];
    const auto used = static_cast<uint8_t>(first & 0xFF);
    const uint32_t kind = (first >> 8) & 0xFF;
    FastAcEntry& e = fast[window];
    if (used == 0 || (kind >= kFastAcCodeOnly && kind != kFastAcEndOfBlock)) {
      e.run = static_cast<uint8_t>(kFastAcSlow | (kind & 15));
      e.bits = used;
      e.value = static_cast<int16_t>(used == 0 ? 0 : first >> 16);
      continue;
    }
    e.bits = e.firstBits = used;
    if (kind == kFastAcEndOfBlock) {
      // An end of block first: a zero coefficient that moves the position past the block.
      e.advance = kFastAcPairEndOfBlock;
      continue;
    }
    e.run = static_cast<uint8_t>(kind);
    e.value = static_cast<int16_t>(first >> 16);
    // The bits after the first symbol, at the top of a window of their own; those past this
    // window are unknown, so the second symbol must end inside it.
    const uint32_t next = (window << used) & ((1u << kFastHuffmanBits) - 1);
    const uint32_t second = single[next];
    const uint32_t secondUsed = second & 0xFF, secondKind = (second >> 8) & 0xFF;
    if (secondUsed == 0 || used + secondUsed > uint32_t{kFastHuffmanBits}) continue;
    if (secondKind == kFastAcEndOfBlock) {
      e.advance = kFastAcPairEndOfBlock;
    } else if (secondKind < kFastAcCodeOnly) {
      e.secondRun = static_cast<uint8_t>(secondKind);
      e.advance = static_cast<uint8_t>(secondKind + 1);
      e.secondValue = static_cast<int8_t>(static_cast<int16_t>(second >> 16));
    } else {
      continue;
    }
    e.bits = static_cast<uint8_t>(used + secondUsed);
  }
  return fast;
}

inline constexpr std::array<uint32_t, 1 << kFastHuffmanBits> kFastLuminanceDc =
    BuildFastDc(kHuffmanLuminanceDc);
inline constexpr std::array<uint32_t, 1 << kFastHuffmanBits> kFastChrominanceDc =
    BuildFastDc(kHuffmanChrominanceDc);
inline constexpr std::array<FastAcEntry, 1 << kFastHuffmanBits> kFastLuminanceAc =
    BuildFastAcPairs(kHuffmanLuminanceAc);
inline constexpr std::array<FastAcEntry, 1 << kFastHuffmanBits> kFastChrominanceAc =
    BuildFastAcPairs(kHuffmanChrominanceAc);

// The `bits` of each pair entry again, in an array of bytes: the load that the next lookup waits
// for then indexes with the window itself, no address computed first, which takes a cycle off
// every symbol's chain of lookup and shift.
constexpr std::array<uint8_t, 1 << kFastHuffmanBits> PairBits(
    const std::array<FastAcEntry, 1 << kFastHuffmanBits>& pairs) {
  std::array<uint8_t, 1 << kFastHuffmanBits> bits{};
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = pairs[i].bits;
  return bits;
}
inline constexpr std::array<uint8_t, 1 << kFastHuffmanBits> kFastLuminanceAcBits =
    PairBits(kFastLuminanceAc);
inline constexpr std::array<uint8_t, 1 << kFastHuffmanBits> kFastChrominanceAcBits =
    PairBits(kFastChrominanceAc);

}  // namespace talcore
