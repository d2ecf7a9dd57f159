// The inverse transform with 256-bit registers (AVX2, chosen at run time): two blocks at once,
// one in each 128-bit lane, with exactly the arithmetic of the SSE2 form (see there why 16-bit
// lanes give the reference's samples). Every instruction used works within its lane, so the
// two blocks never mix; they may use different quantisation tables.
#include <immintrin.h>

#include "image/jpeg_inverse_transform.h"

#define TALCORE_AVX2 __attribute__((target("avx2")))
#define TALCORE_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace talcore {

namespace {

// A 32-bit lane with `first` in its low word and `second` in its high word: the multiplier of
// a pmaddwd over operands interleaved as (first operand, second operand).
TALCORE_AVX2_INLINE __m256i Pair(int16_t first, int16_t second) {
  return _mm256_set1_epi32(static_cast<int32_t>(
      static_cast<uint16_t>(first) | static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
}

// In each 128-bit lane, eight 16-bit words as two registers of four 32-bit values.
struct Wide {
  __m256i lo, hi;
};

TALCORE_AVX2_INLINE Wide Add(Wide a, Wide b) {
  return {_mm256_add_epi32(a.lo, b.lo), _mm256_add_epi32(a.hi, b.hi)};
}

TALCORE_AVX2_INLINE Wide Sub(Wide a, Wide b) {
  return {_mm256_sub_epi32(a.lo, b.lo), _mm256_sub_epi32(a.hi, b.hi)};
}

// x * cx + y * cy per lane, with x and y the low 16 bits of each operand.
TALCORE_AVX2_INLINE Wide MulAdd(__m256i x, __m256i y, __m256i constants) {
  return {_mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), constants),
          _mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), constants)};
}

// (a + b) << 13 plus `round`, in 32-bit lanes.
TALCORE_AVX2_INLINE Wide ShiftedSum(__m256i sum, __m256i round) {
  const __m256i zero = _mm256_setzero_si256();
  return {_mm256_add_epi32(_mm256_srai_epi32(_mm256_unpacklo_epi16(zero, sum), 3), round),
          _mm256_add_epi32(_mm256_srai_epi32(_mm256_unpackhi_epi16(zero, sum), 3), round)};
}

// The eight undescaled outputs of eight columns (or rows) at once, in natural order; the
// rounding constant is already added to every output.
TALCORE_AVX2_INLINE void Butterfly(const __m256i in[8], __m256i round, Wide out[8]) {
  const __m256i s26 = _mm256_add_epi16(in[2], in[6]);
  const Wide t3 = MulAdd(s26, in[2], Pair(4433, 6270));
  const Wide t2 = MulAdd(s26, in[6], Pair(4433, -15137));
  const Wide t0 = ShiftedSum(_mm256_add_epi16(in[0], in[4]), round);
  const Wide t1 = ShiftedSum(_mm256_sub_epi16(in[0], in[4]), round);
  const Wide e10 = Add(t0, t3), e13 = Sub(t0, t3), e11 = Add(t1, t2), e12 = Sub(t1, t2);

  const __m256i a0 = in[7], a1 = in[5], a2 = in[3], a3 = in[1];
  const __m256i s02 = _mm256_add_epi16(a0, a2);
  const __m256i s13 = _mm256_add_epi16(a1, a3);
  const __m256i s03 = _mm256_add_epi16(a0, a3);
  const __m256i s12 = _mm256_add_epi16(a1, a2);
  const __m256i all = _mm256_add_epi16(s02, s13);
  // m3 = z5 - (a0 + a2) * c and m4 = z5 - (a1 + a3) * c, with z5 = (a0 + a1 + a2 + a3) * c.
  const Wide m3 = MulAdd(all, s02, Pair(9633, -16069));
  const Wide m4 = MulAdd(all, s13, Pair(9633, -3196));
  const Wide o0 = Add(MulAdd(a0, s03, Pair(2446, -7373)), m3);
  const Wide o1 = Add(MulAdd(a1, s12, Pair(16819, -20995)), m4);
  const Wide o2 = Add(MulAdd(a2, s12, Pair(25172, -20995)), m3);
  const Wide o3 = Add(MulAdd(a3, s03, Pair(12299, -7373)), m4);

  out[0] = Add(e10, o3);
  out[7] = Sub(e10, o3);
  out[1] = Add(e11, o2);
  out[6] = Sub(e11, o2);
  out[2] = Add(e12, o1);
  out[5] = Sub(e12, o1);
  out[3] = Add(e13, o0);
  out[4] = Sub(e13, o0);
}

// Bits 11..26 of each lane, as a signed 16-bit value: the first pass's descale, truncated.
TALCORE_AVX2_INLINE __m256i DescalePass1(Wide x) {
  const __m256i lo = _mm256_srai_epi32(_mm256_slli_epi32(x.lo, 5), 16);
  const __m256i hi = _mm256_srai_epi32(_mm256_slli_epi32(x.hi, 5), 16);
  return _mm256_packs_epi32(lo, hi);
}

// Bits 18..27 of each lane read as a signed 10-bit value, plus 128: the range limit is then
// the unsigned saturation of the final pack.
TALCORE_AVX2_INLINE __m256i DescalePass2(Wide x) {
  const __m256i lo = _mm256_srai_epi32(_mm256_slli_epi32(x.lo, 4), 22);
  const __m256i hi = _mm256_srai_epi32(_mm256_slli_epi32(x.hi, 4), 22);
  return _mm256_add_epi16(_mm256_packs_epi32(lo, hi), _mm256_set1_epi16(128));
}

TALCORE_AVX2_INLINE void Transpose8x8(__m256i v[8]) {
  const __m256i a0 = _mm256_unpacklo_epi16(v[0], v[1]), a1 = _mm256_unpackhi_epi16(v[0], v[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(v[2], v[3]), a3 = _mm256_unpackhi_epi16(v[2], v[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(v[4], v[5]), a5 = _mm256_unpackhi_epi16(v[4], v[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(v[6], v[7]), a7 = _mm256_unpackhi_epi16(v[6], v[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
  v[0] = _mm256_unpacklo_epi64(b0, b4);
  v[1] = _mm256_unpackhi_epi64(b0, b4);
  v[2] = _mm256_unpacklo_epi64(b1, b5);
  v[3] = _mm256_unpackhi_epi64(b1, b5);
  v[4] = _mm256_unpacklo_epi64(b2, b6);
  v[5] = _mm256_unpackhi_epi64(b2, b6);
  v[6] = _mm256_unpacklo_epi64(b3, b7);
  v[7] = _mm256_unpackhi_epi64(b3, b7);
}

// Row r of block a in the low lane, of block b in the high lane.
TALCORE_AVX2_INLINE __m256i RowPair(const int16_t* a, const int16_t* b, int r) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a) + r)),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b) + r), 1);
}

// Blocks `first` and `second` in place.
TALCORE_AVX2_INLINE void TransformPair(int16_t* first, int16_t* second, const int16_t* firstQuant,
                                       const int16_t* secondQuant) {
  __m256i rows[8];
  for (int r = 0; r < 8; ++r) {
    rows[r] = _mm256_mullo_epi16(RowPair(first, second, r), RowPair(firstQuant, secondQuant, r));
  }

  // Pass 1: word c of each lane is column c.
  Wide wide[8];
  Butterfly(rows, _mm256_set1_epi32(1 << 10), wide);
  for (int r = 0; r < 8; ++r) rows[r] = DescalePass1(wide[r]);

  // Pass 2: word r of each lane is workspace row r.
  Transpose8x8(rows);
  Butterfly(rows, _mm256_set1_epi32(1 << 17), wide);
  __m256i columns[8];
  for (int c = 0; c < 8; ++c) columns[c] = DescalePass2(wide[c]);

  const __m256i p01 = _mm256_packus_epi16(columns[0], columns[1]);
  const __m256i p23 = _mm256_packus_epi16(columns[2], columns[3]);
  const __m256i p45 = _mm256_packus_epi16(columns[4], columns[5]);
  const __m256i p67 = _mm256_packus_epi16(columns[6], columns[7]);
  const __m256i u0 = _mm256_unpacklo_epi8(p01, p23), u1 = _mm256_unpackhi_epi8(p01, p23);
  const __m256i u2 = _mm256_unpacklo_epi8(p45, p67), u3 = _mm256_unpackhi_epi8(p45, p67);
  const __m256i v0 = _mm256_unpacklo_epi8(u0, u1), v1 = _mm256_unpackhi_epi8(u0, u1);
  const __m256i v2 = _mm256_unpacklo_epi8(u2, u3), v3 = _mm256_unpackhi_epi8(u2, u3);
  const __m256i out[4] = {_mm256_unpacklo_epi32(v0, v2), _mm256_unpackhi_epi32(v0, v2),
                          _mm256_unpacklo_epi32(v1, v3), _mm256_unpackhi_epi32(v1, v3)};
  auto* a = reinterpret_cast<__m128i*>(first);
  auto* b = reinterpret_cast<__m128i*>(second);
  for (int i = 0; i < 4; ++i) {
    _mm_storeu_si128(a + i, _mm256_castsi256_si128(out[i]));
    _mm_storeu_si128(b + i, _mm256_extracti128_si256(out[i], 1));
  }
}

}  // namespace

TALCORE_AVX2 void InverseTransformAvx2(int16_t* const* blocks, const int16_t* const* quantTables,
                                       int32_t count) {
  int32_t i = 0;
  for (; i + 1 < count; i += 2) {
    TransformPair(blocks[i], blocks[i + 1], quantTables[i], quantTables[i + 1]);
  }
  // A lone last block rides in both lanes; both write the same samples.
  if (i < count) TransformPair(blocks[i], blocks[i], quantTables[i], quantTables[i]);
}

}  // namespace talcore
