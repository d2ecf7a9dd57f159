// The inverse transform with 256-bit registers (AVX2, chosen at run time). The same arithmetic
// as the SSE2 form, but each row of eight 32-bit intermediates fills one register instead of
// two. A row of 16-bit operands is kept "spread": its low four words in the low 128-bit lane
// and its high four in the high lane, so that one in-lane unpack pairs two rows' words for
// pmaddwd across all eight columns.
#include <immintrin.h>

#include "image/jpeg_inverse_transform.h"

#define TALCORE_AVX2 __attribute__((target("avx2")))
#define TALCORE_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace talcore {

namespace {

TALCORE_AVX2_INLINE __m256i Pair(int16_t first, int16_t second) {
  return _mm256_set1_epi32(static_cast<int32_t>(
      static_cast<uint16_t>(first) | static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
}

// Words 0-3 of `row` in the low lane, words 4-7 in the high lane (each twice).
TALCORE_AVX2_INLINE __m256i Spread(__m128i row) {
  return _mm256_permute4x64_epi64(_mm256_castsi128_si256(row), 0x50);
}

// x * cx + y * cy per column, with x and y the low 16 bits of each operand.
TALCORE_AVX2_INLINE __m256i MulAdd(__m256i x, __m256i y, __m256i constants) {
  return _mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), constants);
}

// The 16-bit `sum` shifted left by 13, plus `round`, in 32-bit lanes.
TALCORE_AVX2_INLINE __m256i ShiftedSum(__m256i sum, __m256i round) {
  return _mm256_add_epi32(_mm256_srai_epi32(_mm256_unpacklo_epi16(_mm256_setzero_si256(), sum), 3),
                          round);
}

// The eight undescaled outputs of eight columns (or rows) at once, in natural order, with the
// rounding constant added to each.
TALCORE_AVX2_INLINE void Butterfly(const __m256i in[8], __m256i round, __m256i out[8]) {
  const __m256i s26 = _mm256_add_epi16(in[2], in[6]);
  const __m256i t3 = MulAdd(s26, in[2], Pair(4433, 6270));
  const __m256i t2 = MulAdd(s26, in[6], Pair(4433, -15137));
  const __m256i t0 = ShiftedSum(_mm256_add_epi16(in[0], in[4]), round);
  const __m256i t1 = ShiftedSum(_mm256_sub_epi16(in[0], in[4]), round);
  const __m256i e10 = _mm256_add_epi32(t0, t3), e13 = _mm256_sub_epi32(t0, t3);
  const __m256i e11 = _mm256_add_epi32(t1, t2), e12 = _mm256_sub_epi32(t1, t2);

  const __m256i a0 = in[7], a1 = in[5], a2 = in[3], a3 = in[1];
  const __m256i s02 = _mm256_add_epi16(a0, a2);
  const __m256i s13 = _mm256_add_epi16(a1, a3);
  const __m256i s03 = _mm256_add_epi16(a0, a3);
  const __m256i s12 = _mm256_add_epi16(a1, a2);
  const __m256i all = _mm256_add_epi16(s02, s13);
  const __m256i m3 = MulAdd(all, s02, Pair(9633, -16069));
  const __m256i m4 = MulAdd(all, s13, Pair(9633, -3196));
  const __m256i o0 = _mm256_add_epi32(MulAdd(a0, s03, Pair(2446, -7373)), m3);
  const __m256i o1 = _mm256_add_epi32(MulAdd(a1, s12, Pair(16819, -20995)), m4);
  const __m256i o2 = _mm256_add_epi32(MulAdd(a2, s12, Pair(25172, -20995)), m3);
  const __m256i o3 = _mm256_add_epi32(MulAdd(a3, s03, Pair(12299, -7373)), m4);

  out[0] = _mm256_add_epi32(e10, o3);
  out[7] = _mm256_sub_epi32(e10, o3);
  out[1] = _mm256_add_epi32(e11, o2);
  out[6] = _mm256_sub_epi32(e11, o2);
  out[2] = _mm256_add_epi32(e12, o1);
  out[5] = _mm256_sub_epi32(e12, o1);
  out[3] = _mm256_add_epi32(e13, o0);
  out[4] = _mm256_sub_epi32(e13, o0);
}

// Rows r and r + 1 of 32-bit lanes to one register of 16-bit words, row r in the low lane:
// bits 11..26 of each lane, the first pass's descale truncated to 16 bits.
TALCORE_AVX2_INLINE __m256i DescalePass1(__m256i row, __m256i next) {
  const __m256i a = _mm256_srai_epi32(_mm256_slli_epi32(row, 5), 16);
  const __m256i b = _mm256_srai_epi32(_mm256_slli_epi32(next, 5), 16);
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

// As DescalePass1 for the second pass: bits 18..27 as a signed 10-bit value, plus 128.
TALCORE_AVX2_INLINE __m256i DescalePass2(__m256i row, __m256i next) {
  const __m256i a = _mm256_srai_epi32(_mm256_slli_epi32(row, 4), 22);
  const __m256i b = _mm256_srai_epi32(_mm256_slli_epi32(next, 4), 22);
  return _mm256_add_epi16(_mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8),
                          _mm256_set1_epi16(128));
}

}  // namespace

TALCORE_AVX2 void InverseTransformAvx2(const int16_t* coefficients, uint8_t* output,
                                       const int16_t* quantTable) {
  const auto* in = reinterpret_cast<const __m128i*>(coefficients);
  const auto* quant = reinterpret_cast<const __m128i*>(quantTable);
  __m256i rows[8];
  for (int r = 0; r < 8; ++r) {
    rows[r] = Spread(_mm_mullo_epi16(_mm_loadu_si128(in + r), _mm_loadu_si128(quant + r)));
  }

  // Pass 1: column c in 32-bit lane c of every register.
  __m256i wide[8];
  Butterfly(rows, _mm256_set1_epi32(1 << 10), wide);
  __m128i workspace[8];
  for (int r = 0; r < 8; r += 2) {
    const __m256i pair = DescalePass1(wide[r], wide[r + 1]);
    workspace[r] = _mm256_castsi256_si128(pair);
    workspace[r + 1] = _mm256_extracti128_si256(pair, 1);
  }

  // Pass 2: workspace row r in 32-bit lane r.
  const __m128i t0 = _mm_unpacklo_epi16(workspace[0], workspace[1]);
  const __m128i t1 = _mm_unpackhi_epi16(workspace[0], workspace[1]);
  const __m128i t2 = _mm_unpacklo_epi16(workspace[2], workspace[3]);
  const __m128i t3 = _mm_unpackhi_epi16(workspace[2], workspace[3]);
  const __m128i t4 = _mm_unpacklo_epi16(workspace[4], workspace[5]);
  const __m128i t5 = _mm_unpackhi_epi16(workspace[4], workspace[5]);
  const __m128i t6 = _mm_unpacklo_epi16(workspace[6], workspace[7]);
  const __m128i t7 = _mm_unpackhi_epi16(workspace[6], workspace[7]);
  const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
  const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
  const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
  const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
  __m256i columns[8] = {
      Spread(_mm_unpacklo_epi64(u0, u4)), Spread(_mm_unpackhi_epi64(u0, u4)),
      Spread(_mm_unpacklo_epi64(u1, u5)), Spread(_mm_unpackhi_epi64(u1, u5)),
      Spread(_mm_unpacklo_epi64(u2, u6)), Spread(_mm_unpackhi_epi64(u2, u6)),
      Spread(_mm_unpacklo_epi64(u3, u7)), Spread(_mm_unpackhi_epi64(u3, u7)),
  };
  Butterfly(columns, _mm256_set1_epi32(1 << 17), wide);

  // wide[c] holds output column c for rows 0-7. Pairs of columns as words, then bytes.
  const __m256i c01 = DescalePass2(wide[0], wide[1]);  // column 0 | column 1
  const __m256i c23 = DescalePass2(wide[2], wide[3]);
  const __m256i c45 = DescalePass2(wide[4], wide[5]);
  const __m256i c67 = DescalePass2(wide[6], wide[7]);
  // Bytes: low lane column 0 (rows 0-7) then column 2, high lane column 1 then column 3.
  const __m256i p0 = _mm256_packus_epi16(c01, c23);
  const __m256i p1 = _mm256_packus_epi16(c45, c67);  // columns 4, 6 | 5, 7
  const __m128i q02 = _mm256_castsi256_si128(p0), q13 = _mm256_extracti128_si256(p0, 1);
  const __m128i q46 = _mm256_castsi256_si128(p1), q57 = _mm256_extracti128_si256(p1, 1);
  // Interleave to rows: (c0, c1) pairs, (c2, c3) pairs, ...
  const __m128i r01a = _mm_unpacklo_epi8(q02, q13);  // rows 0-7 of columns 0,1
  const __m128i r23a = _mm_unpackhi_epi8(q02, q13);  // columns 2,3
  const __m128i r45a = _mm_unpacklo_epi8(q46, q57);  // columns 4,5
  const __m128i r67a = _mm_unpackhi_epi8(q46, q57);  // columns 6,7
  const __m128i w0 = _mm_unpacklo_epi16(r01a, r23a), w1 = _mm_unpackhi_epi16(r01a, r23a);
  const __m128i w2 = _mm_unpacklo_epi16(r45a, r67a), w3 = _mm_unpackhi_epi16(r45a, r67a);
  auto* out = reinterpret_cast<__m128i*>(output);
  _mm_storeu_si128(out + 0, _mm_unpacklo_epi32(w0, w2));
  _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(w0, w2));
  _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(w1, w3));
  _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(w1, w3));
}

}  // namespace talcore
