// The inverse transform with 256-bit registers (AVX2, chosen at run time): two blocks at once,
// one in each 128-bit lane.
#include <immintrin.h>

#include "image/jpeg_inverse_transform.h"

namespace talcore {

namespace {

// The shared header reads this macro when its own inline macro expands, so it must be defined
// before that include. Its helpers and TransformAll then carry the same target as the operations,
// which the compiler needs to inline always_inline functions into one another.
#define TALCORE_LANES_TARGET "avx2"
#define TALCORE_OP __attribute__((target(TALCORE_LANES_TARGET), always_inline)) static inline

struct Avx2Ops {
  using V = __m256i;
  // TransformAll steps by this count, and LoadLanes and StoreLanes must touch exactly that many
  // pointers. With 3 blocks, the first group takes blocks 0 and 1, the second takes block 2 in
  // both lanes.
  static constexpr int kLanes = 2;

  TALCORE_OP V Broadcast32(int32_t x) { return _mm256_set1_epi32(x); }
  TALCORE_OP V Broadcast16(int16_t x) { return _mm256_set1_epi16(x); }
  TALCORE_OP V Zero() { return _mm256_setzero_si256(); }
  TALCORE_OP V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  TALCORE_OP V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  TALCORE_OP V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
  TALCORE_OP V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
  TALCORE_OP V Madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
  // Keeps the low 16 bits of coefficient times quantiser: 300 x 255 = 76500 becomes 10964.
  TALCORE_OP V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  TALCORE_OP V ShiftLeft32(V a, int n) { return _mm256_slli_epi32(a, n); }
  TALCORE_OP V ShiftRightSigned32(V a, int n) { return _mm256_srai_epi32(a, n); }
  TALCORE_OP V PackSigned32(V a, V b) { return _mm256_packs_epi32(a, b); }
  // Saturation here is the range limit: DescalePass2 yields -384 to 639, and the pack clamps that
  // to 0 to 255.
  TALCORE_OP V PackUnsigned16(V a, V b) { return _mm256_packus_epi16(a, b); }
  TALCORE_OP V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  TALCORE_OP V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  TALCORE_OP V UnpackLo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  TALCORE_OP V UnpackHi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  TALCORE_OP V UnpackLo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  TALCORE_OP V UnpackHi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
  TALCORE_OP V UnpackLo64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
  TALCORE_OP V UnpackHi64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }

  // `r` counts 16-byte rows, so row 3 starts at coefficient 24. The cast leaves the upper lane
  // undefined until the insert fills it. Quantisation tables are loaded the same way, and neither
  // needs alignment.
  TALCORE_OP V LoadLanes(const int16_t* const* blocks, int r) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[0]) + r)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[1]) + r), 1);
  }
  // Each store writes two sample rows per block, and offsets 0 to 3 cover its first 64 bytes.
  // Those bytes still held coefficient rows 0 to 3, so every row must be loaded before the first
  // store.
  TALCORE_OP void StoreLanes(int16_t* const* blocks, int i, V v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks[0]) + i, _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks[1]) + i, _mm256_extracti128_si256(v, 1));
  }
};

}  // namespace

}  // namespace talcore

#include "image/jpeg_inverse_transform_lanes.h"

namespace talcore {

// Nothing here tests the processor, so the caller must have found AVX2 first. A count of 0 touches
// no block.
__attribute__((target(TALCORE_LANES_TARGET))) void InverseTransformAvx2(
    int16_t* const* blocks, const int16_t* const* quantTables, int32_t count) {
  LaneTransform<Avx2Ops>::TransformAll(blocks, quantTables, count);
}

}  // namespace talcore
