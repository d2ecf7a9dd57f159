// Sum of a run of bytes, sixteen at a time: the brightness sums of the iris analysis.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace talcore {

inline uint32_t SumBytes(const uint8_t* p, int32_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    sums = _mm_add_epi64(
        sums, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), zero));
  }
  uint32_t sum = static_cast<uint32_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  for (; x < n; ++x) sum += p[x];
  return sum;
}

}  // namespace talcore
