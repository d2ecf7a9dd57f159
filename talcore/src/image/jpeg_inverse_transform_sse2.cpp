// The inverse transform in 128-bit registers (SSE2, present on every x86-64 processor). Each
// product of the scalar form takes only the low 16 bits of its operand, so the operands are
// formed with wrapping 16-bit adds and paired into pmaddwd with their constants. Between the
// passes a value is needed only modulo 2^16 (the second pass shifts w0 + w4 left by 13 and
// keeps bits 18..27 of its sums), so the first pass's results are truncated, not saturated,
// to 16 bits. The zero-column and zero-row shortcuts of the scalar form give the same values
// as the full computation, so the vector form has none.
#include <emmintrin.h>

#include "image/jpeg_inverse_transform.h"

namespace talcore {

namespace {

// A 32-bit lane with `first` in its low word and `second` in its high word: the multiplier of
// a pmaddwd over operands interleaved as (first operand, second operand).
inline __m128i Pair(int16_t first, int16_t second) {
  return _mm_set1_epi32(static_cast<int32_t>(
      static_cast<uint16_t>(first) | static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
}

// A vector of eight 16-bit lanes as two vectors of four 32-bit lanes.
struct Wide {
  __m128i lo, hi;
};

inline Wide Add(Wide a, Wide b) {
  return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)};
}

inline Wide Sub(Wide a, Wide b) {
  return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)};
}

// x * cx + y * cy per lane, with x and y the low 16 bits of each operand.
inline Wide MulAdd(__m128i x, __m128i y, __m128i constants) {
  return {_mm_madd_epi16(_mm_unpacklo_epi16(x, y), constants),
          _mm_madd_epi16(_mm_unpackhi_epi16(x, y), constants)};
}

// (a + b) << 13 plus `round`, in 32-bit lanes.
inline Wide ShiftedSum(__m128i sum, __m128i round) {
  const __m128i zero = _mm_setzero_si128();
  return {_mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(zero, sum), 3), round),
          _mm_add_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(zero, sum), 3), round)};
}

// The eight undescaled outputs of eight columns (or rows) at once, in natural order; the
// rounding constant is already added to every output.
__attribute__((always_inline)) inline void Butterfly(const __m128i in[8], __m128i round,
                                                     Wide out[8]) {
  const __m128i s26 = _mm_add_epi16(in[2], in[6]);
  const Wide t3 = MulAdd(s26, in[2], Pair(4433, 6270));
  const Wide t2 = MulAdd(s26, in[6], Pair(4433, -15137));
  const Wide t0 = ShiftedSum(_mm_add_epi16(in[0], in[4]), round);
  const Wide t1 = ShiftedSum(_mm_sub_epi16(in[0], in[4]), round);
  const Wide e10 = Add(t0, t3), e13 = Sub(t0, t3), e11 = Add(t1, t2), e12 = Sub(t1, t2);

  const __m128i a0 = in[7], a1 = in[5], a2 = in[3], a3 = in[1];
  const __m128i s02 = _mm_add_epi16(a0, a2);
  const __m128i s13 = _mm_add_epi16(a1, a3);
  const __m128i s03 = _mm_add_epi16(a0, a3);
  const __m128i s12 = _mm_add_epi16(a1, a2);
  const __m128i all = _mm_add_epi16(s02, s13);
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
inline __m128i DescalePass1(Wide x) {
  const __m128i lo = _mm_srai_epi32(_mm_slli_epi32(x.lo, 5), 16);
  const __m128i hi = _mm_srai_epi32(_mm_slli_epi32(x.hi, 5), 16);
  return _mm_packs_epi32(lo, hi);
}

// Bits 18..27 of each lane read as a signed 10-bit value, plus 128: the range limit is then
// the unsigned saturation of the final pack.
inline __m128i DescalePass2(Wide x) {
  const __m128i lo = _mm_srai_epi32(_mm_slli_epi32(x.lo, 4), 22);
  const __m128i hi = _mm_srai_epi32(_mm_slli_epi32(x.hi, 4), 22);
  return _mm_add_epi16(_mm_packs_epi32(lo, hi), _mm_set1_epi16(128));
}

inline void Transpose8x8(__m128i v[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}

// One block in place.
void TransformOne(int16_t* block, const int16_t* quantTable) {
  const auto* in = reinterpret_cast<const __m128i*>(block);
  const auto* quant = reinterpret_cast<const __m128i*>(quantTable);
  __m128i rows[8];
  for (int r = 0; r < 8; ++r) {
    rows[r] = _mm_mullo_epi16(_mm_loadu_si128(in + r), _mm_loadu_si128(quant + r));
  }

  // Pass 1: lane c is column c.
  Wide wide[8];
  Butterfly(rows, _mm_set1_epi32(1 << 10), wide);
  for (int r = 0; r < 8; ++r) rows[r] = DescalePass1(wide[r]);

  // Pass 2: lane r is workspace row r.
  Transpose8x8(rows);
  Butterfly(rows, _mm_set1_epi32(1 << 17), wide);
  __m128i columns[8];
  for (int c = 0; c < 8; ++c) columns[c] = DescalePass2(wide[c]);

  // Back to rows of bytes: columns c and c + 1 share a register, rows 0..7 in each half.
  const __m128i p01 = _mm_packus_epi16(columns[0], columns[1]);
  const __m128i p23 = _mm_packus_epi16(columns[2], columns[3]);
  const __m128i p45 = _mm_packus_epi16(columns[4], columns[5]);
  const __m128i p67 = _mm_packus_epi16(columns[6], columns[7]);
  const __m128i u0 = _mm_unpacklo_epi8(p01, p23), u1 = _mm_unpackhi_epi8(p01, p23);
  const __m128i u2 = _mm_unpacklo_epi8(p45, p67), u3 = _mm_unpackhi_epi8(p45, p67);
  const __m128i v0 = _mm_unpacklo_epi8(u0, u1), v1 = _mm_unpackhi_epi8(u0, u1);
  const __m128i v2 = _mm_unpacklo_epi8(u2, u3), v3 = _mm_unpackhi_epi8(u2, u3);
  auto* out = reinterpret_cast<__m128i*>(block);
  _mm_storeu_si128(out + 0, _mm_unpacklo_epi32(v0, v2));
  _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(v0, v2));
  _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(v1, v3));
  _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(v1, v3));
}

}  // namespace

void InverseTransformSse2(int16_t* const* blocks, const int16_t* const* quantTables,
                          int32_t count) {
  for (int32_t i = 0; i < count; ++i) TransformOne(blocks[i], quantTables[i]);
}

}  // namespace talcore
