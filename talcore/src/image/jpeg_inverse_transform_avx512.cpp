// The inverse transform with 512-bit registers (AVX-512 with its byte and word instructions,
// chosen at run time): four blocks at once, one in each 128-bit lane.
#include <immintrin.h>

#include "image/avx512_diagnostics.h"
#include "image/jpeg_inverse_transform.h"

namespace talcore {

namespace {

// The 8-bit and 16-bit operations on full registers need avx512bw; the 32-bit and 64-bit ones and
// the lane inserts and extracts need only avx512f.
#define TALCORE_LANES_TARGET "avx2,avx512f,avx512bw"
#define TALCORE_OP __attribute__((target(TALCORE_LANES_TARGET), always_inline)) static inline

struct Avx512Ops {
  using V = __m512i;
  // Six blocks run as 0 to 3, then 4, 5, 5, 5: the spare lanes repeat the last block, so all four
  // pointers stay valid.
  static constexpr int kLanes = 4;

  TALCORE_OP V Broadcast32(int32_t x) { return _mm512_set1_epi32(x); }
  TALCORE_OP V Broadcast16(int16_t x) { return _mm512_set1_epi16(x); }
  TALCORE_OP V Zero() { return _mm512_setzero_si512(); }
  TALCORE_OP V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
  TALCORE_OP V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
  TALCORE_OP V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
  TALCORE_OP V Sub32(V a, V b) { return _mm512_sub_epi32(a, b); }
  // Adds the two products of neighbouring words into one 32-bit value: the words 10 and 4 against
  // the pair 4433 and 6270 give 44330 + 25080 = 69410.
  TALCORE_OP V Madd16(V a, V b) { return _mm512_madd_epi16(a, b); }
  TALCORE_OP V Mullo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
  TALCORE_OP V ShiftLeft32(V a, int n) { return _mm512_slli_epi32(a, n); }
  TALCORE_OP V ShiftRightSigned32(V a, int n) { return _mm512_srai_epi32(a, n); }
  // Packs lane by lane, words 0 to 3 from `a` and 4 to 7 from `b`. This undoes the split into low
  // and high halves by the 16-bit unpacks, so no permute across lanes is needed. DescalePass1 has
  // already cut its values to 16 bits, so saturation changes none of them.
  TALCORE_OP V PackSigned32(V a, V b) { return _mm512_packs_epi32(a, b); }
  TALCORE_OP V PackUnsigned16(V a, V b) { return _mm512_packus_epi16(a, b); }
  TALCORE_OP V UnpackLo8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
  TALCORE_OP V UnpackHi8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
  TALCORE_OP V UnpackLo16(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
  TALCORE_OP V UnpackHi16(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
  TALCORE_OP V UnpackLo32(V a, V b) { return _mm512_unpacklo_epi32(a, b); }
  TALCORE_OP V UnpackHi32(V a, V b) { return _mm512_unpackhi_epi32(a, b); }
  // Last of the three interleaving rounds in Transpose8x8. Since it stays within each lane, four
  // separate 8x8 blocks are transposed at once.
  TALCORE_OP V UnpackLo64(V a, V b) { return _mm512_unpacklo_epi64(a, b); }
  TALCORE_OP V UnpackHi64(V a, V b) { return _mm512_unpackhi_epi64(a, b); }

  // The cast comes before the addition, so `r` moves by 16 bytes rather than by one coefficient:
  // row 5 starts at byte 80.
  TALCORE_OP __m128i Row(const int16_t* block, int r) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block) + r);
  }
  // Only lane 0 is defined after the cast; the three inserts fill the others, so lane n holds the
  // row of blocks[n].
  TALCORE_OP V LoadLanes(const int16_t* const* blocks, int r) {
    const V low = _mm512_castsi128_si512(Row(blocks[0], r));
    return _mm512_inserti32x4(
        _mm512_inserti32x4(_mm512_inserti32x4(low, Row(blocks[1], r), 1), Row(blocks[2], r), 2),
        Row(blocks[3], r), 3);
  }
  // Lanes go back in the order LoadLanes filled them. When a short group repeats a block, its
  // later stores rewrite the same bytes with equal samples.
  TALCORE_OP void StoreLanes(int16_t* const* blocks, int i, V v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks[0]) + i, _mm512_castsi512_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks[1]) + i, _mm512_extracti32x4_epi32(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks[2]) + i, _mm512_extracti32x4_epi32(v, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks[3]) + i, _mm512_extracti32x4_epi32(v, 3));
  }
};

}  // namespace

}  // namespace talcore

#include "image/jpeg_inverse_transform_lanes.h"

namespace talcore {

// Has the signature of JpegInverseTransform, so it can serve as the decoder's stage. The processor
// check belongs before the call, as these instructions fault where they are not supported.
__attribute__((target(TALCORE_LANES_TARGET))) void InverseTransformAvx512(
    int16_t* const* blocks, const int16_t* const* quantTables, int32_t count) {
  LaneTransform<Avx512Ops>::TransformAll(blocks, quantTables, count);
}

}  // namespace talcore
