// The entropy-coded bit stream of a scan: bytes taken in order, 0xFF 0x00 read as 0xFF, any
// other pair 0xFF xx passed over whole (restart and end markers inside the data are ignored),
// and an endless run of zero bits after the last byte, so decoding never fails and never
// reads outside the stream.
#pragma once

#include <cstdint>
#include <cstring>

#include "image/jpeg_huffman_tables.h"

namespace talcore {

struct JpegBitReader {
  const uint8_t* data;
  int32_t pos;
  int32_t length;
  // Next bit in bit 63; below the valid bits, zeros or the first bits of the next byte to take,
  // where that byte will go.
  uint64_t bits;
  int32_t count;  // valid bits in `bits`
};

// Everything a lookup and its value need: the longest code (16 bits) and the longest value
// (15 bits).
inline constexpr int kJpegBitsPerSymbol = 32;

// Byte by byte, honouring 0xFF pairs and the end of the data.
inline void RefillJpegBitsSlowly(JpegBitReader& r) {
  while (r.count <= 56) {
    if (r.pos >= r.length) {
      // No byte is left to take, so the bits below the valid ones are zero: from here on they
      // are the stream.
      r.count = 64;
      return;
    }
    const uint32_t byte = r.data[r.pos++];
    if (byte == 0xFF && r.pos < r.length && r.data[r.pos++] != 0) continue;
    r.bits |= uint64_t{byte} << (56 - r.count);
    r.count += 8;
  }
}

// Tops the reservoir up to at least 57 bits. Needs count < 57. Takes as many whole bytes as
// fit at once when none of the bytes that reach the reservoir is 0xFF; the bits of the byte
// cut off at its end land below the valid ones, where the same byte lands again when it is
// taken, so they change nothing.
inline void RefillJpegBits(JpegBitReader& r) {
  if (r.length - r.pos >= 8) {
    uint64_t word;
    std::memcpy(&word, r.data + r.pos, sizeof word);
    word = __builtin_bswap64(word);
    // High bit of each 0xFF byte (and perhaps of bytes before one), found without a loop.
    const uint64_t ffBytes = (~word - 0x0101010101010101ull) & word & 0x8080808080808080ull;
    if ((ffBytes >> r.count) == 0) {
      r.bits |= word >> r.count;
      r.pos += (63 - r.count) >> 3;
      r.count |= 56;  // count + 8 x the bytes taken
      return;
    }
  }
  RefillJpegBitsSlowly(r);
}

inline void EnsureJpegBits(JpegBitReader& r) {
  if (r.count < kJpegBitsPerSymbol) RefillJpegBits(r);
}

inline void SkipJpegBits(JpegBitReader& r, int n) {
  r.bits <<= n;
  r.count -= n;
}

// The leaf for the code at the top of `bits`: 4 bits per step down the tree.
constexpr const JpegHuffmanEntry& LookupJpegCode(const JpegHuffmanEntry* table, uint64_t bits) {
  const JpegHuffmanEntry* entry = &table[bits >> 60];
  int shift = 60;
  while (entry->Next != 0) {
    shift -= 4;
    entry = &table[entry->Next + ((bits >> shift) & 15)];
  }
  return *entry;
}

// Takes `size` (1..16) bits as a signed value: a value whose top bit is 0 is negative.
inline int32_t TakeJpegValue(JpegBitReader& r, int size) {
  const auto raw = static_cast<int32_t>(r.bits >> (64 - size));
  SkipJpegBits(r, size);
  return raw < (1 << (size - 1)) ? raw - ((1 << size) - 1) : raw;
}

}  // namespace talcore
