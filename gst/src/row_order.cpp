// Row reversal in place, in blocks small enough for registers and the first-level cache: each
// block of a top row and of its bottom row is read once and written once.
#include "row_order.h"

#include <cstring>

namespace talcoregst {

namespace {

constexpr size_t kBlock = 256;

void SwapBytes(uint8_t* a, uint8_t* b, size_t bytes) {
  uint8_t block[kBlock];
  size_t at = 0;
  for (; at + kBlock <= bytes; at += kBlock) {
    std::memcpy(block, a + at, kBlock);
    std::memcpy(a + at, b + at, kBlock);
    std::memcpy(b + at, block, kBlock);
  }
  const size_t rest = bytes - at;
  std::memcpy(block, a + at, rest);
  std::memcpy(a + at, b + at, rest);
  std::memcpy(b + at, block, rest);
}

}  // namespace

void ReverseRows(uint8_t* bits, size_t rowBytes, size_t rows) {
  if (rows < 2) return;
  uint8_t* top = bits;
  uint8_t* bottom = bits + (rows - 1) * rowBytes;
  for (; top < bottom; top += rowBytes, bottom -= rowBytes) SwapBytes(top, bottom, rowBytes);
}

}  // namespace talcoregst
