// The decoder's inverse DCT: the integer transform of Loeffler, Ligtenberg and Moschytz with
// 13 fractional bits in the constants and 2 extra bits between the passes. Every product takes
// the low 16 bits of its variable operand, sign-extended, and every sum wraps at 32 bits, so
// the vector forms in 16-bit lanes give the same samples as the scalar form for any input.
#pragma once

#include <cstdint>

#include "image/jpeg_tables.h"

namespace talcore {

// Each form transforms `count` blocks in place: block i, dequantised with quantTables[i],
// becomes 64 samples, row by row, over its own first 64 bytes.
// The reference form, one multiply at a time.
void InverseTransformScalar(int16_t* const* blocks, const int16_t* const* quantTables,
                            int32_t count);
// 128-bit form: eight columns, then eight rows, per instruction.
void InverseTransformSse2(int16_t* const* blocks, const int16_t* const* quantTables, int32_t count);
// 256-bit form, two blocks at a time, for processors with AVX2 only.
void InverseTransformAvx2(int16_t* const* blocks, const int16_t* const* quantTables, int32_t count);
// 512-bit form, four blocks at a time, for processors with AVX-512's byte and word
// instructions only.
void InverseTransformAvx512(int16_t* const* blocks, const int16_t* const* quantTables,
                            int32_t count);

// The sample every position of a block takes when its AC coefficients are all zero: both
// passes' zero tests reduce the transform to the DC term alone.
inline uint8_t DcOnlySample(int16_t dc, int16_t quant) {
  const uint32_t column = static_cast<uint32_t>(int32_t{dc} * quant) << 2;
  const int32_t scaled = static_cast<int32_t>(column + 16) >> 5;
  return kRangeLimitTable[(scaled & 1023) + kRangeLimitCentre];
}

}  // namespace talcore
