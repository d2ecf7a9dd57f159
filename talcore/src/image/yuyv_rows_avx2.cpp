// 256-bit row kernels (AVX2, chosen at run time): the arithmetic of the 128-bit kernels in both
// lanes at once. Loads put 16 consecutive pixels into each lane so that packing and shuffling
// stay inside a lane; the stores put the two lanes' outputs back in pixel order.
#include <immintrin.h>

#include "image/yuyv_rows.h"
#include "image/yuyv_shuffles.h"

#define TALCORE_AVX2 __attribute__((target("avx2")))

namespace talcore {

namespace {

constexpr int kPixelsPerStep = 32;

struct Channels {
  __m256i blue, green, red;
};

TALCORE_AVX2 inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The low lane from `low`, the high lane from `high`.
TALCORE_AVX2 inline __m256i LoadLanes(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

TALCORE_AVX2 inline void Store(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

TALCORE_AVX2 inline __m256i Mask(const ShuffleMask& mask) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.data())));
}

TALCORE_AVX2 inline __m256i PairConstant(int16_t low, int16_t high) {
  return _mm256_set1_epi32(static_cast<int32_t>(
      static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16)));
}

// Sixteen pixels (eight per lane) to unclamped signed 16-bit blue, green and red; see the
// 128-bit kernels for why each step is exact.
TALCORE_AVX2 inline Channels Convert16(__m256i yuyv) {
  const __m256i luma = _mm256_and_si256(yuyv, _mm256_set1_epi16(0x00FF));
  const __m256i chroma = _mm256_sub_epi16(_mm256_srli_epi16(yuyv, 8), _mm256_set1_epi16(128));
  const __m256i blueRed =
      _mm256_mulhi_epi16(_mm256_slli_epi16(chroma, 6), PairConstant(1774, 1398));
  const __m256i green = _mm256_srai_epi32(_mm256_madd_epi16(chroma, PairConstant(-342, -716)), 10);
  const __m256i even = Mask(kDuplicateEvenWords);
  return {_mm256_add_epi16(luma, _mm256_shuffle_epi8(blueRed, even)),
          _mm256_add_epi16(luma, _mm256_shuffle_epi8(green, even)),
          _mm256_add_epi16(luma, _mm256_shuffle_epi8(blueRed, Mask(kDuplicateOddWords)))};
}

// Thirty-two pixels to clamped bytes: pixels 0-15 in the low lane, 16-31 in the high lane.
TALCORE_AVX2 inline Channels Convert32(const uint8_t* source) {
  const Channels a = Convert16(LoadLanes(source, source + 32));
  const Channels b = Convert16(LoadLanes(source + 16, source + 48));
  return {_mm256_packus_epi16(a.blue, b.blue), _mm256_packus_epi16(a.green, b.green),
          _mm256_packus_epi16(a.red, b.red)};
}

TALCORE_AVX2 inline __m256i Interleave3(const Channels& c, int output) {
  const auto& masks = kBgr24Masks[output];
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(c.blue, Mask(masks[0])),
                                         _mm256_shuffle_epi8(c.green, Mask(masks[1]))),
                         _mm256_shuffle_epi8(c.red, Mask(masks[2])));
}

}  // namespace

TALCORE_AVX2 void YuyvToBgr24RowAvx2(const uint8_t* source, uint8_t* destination, int width) {
  int x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    const Channels c = Convert32(source + 2 * x);
    const __m256i first = Interleave3(c, 0);
    const __m256i second = Interleave3(c, 1);
    const __m256i third = Interleave3(c, 2);
    uint8_t* out = destination + 3 * x;
    // Each lane holds 48 bytes of output; the low lane's come first.
    Store(out, _mm256_permute2x128_si256(first, second, 0x20));
    Store(out + 32, _mm256_permute2x128_si256(third, first, 0x30));
    Store(out + 64, _mm256_permute2x128_si256(second, third, 0x31));
  }
  YuyvToBgr24RowScalar(source + 2 * x, destination + 3 * x, width - x);
}

TALCORE_AVX2 void YuyvToRgb565RowAvx2(const uint8_t* source, uint8_t* destination, int width) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi16(255);
  int x = 0;
  // One pixel in and one word out per 16-bit lane, so the lanes need no reordering.
  for (; x + 16 <= width; x += 16) {
    const Channels c = Convert16(Load(source + 2 * x));
    const __m256i blue = _mm256_min_epi16(_mm256_max_epi16(c.blue, zero), full);
    const __m256i green = _mm256_min_epi16(_mm256_max_epi16(c.green, zero), full);
    const __m256i red = _mm256_min_epi16(_mm256_max_epi16(c.red, zero), full);
    const __m256i word = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(red, 8),
                                         _mm256_set1_epi16(static_cast<int16_t>(0xF800))),
                        _mm256_and_si256(_mm256_slli_epi16(green, 3), _mm256_set1_epi16(0x07E0))),
        _mm256_srli_epi16(blue, 3));
    Store(destination + 2 * x, word);
  }
  YuyvToRgb565RowScalar(source + 2 * x, destination + 2 * x, width - x);
}

TALCORE_AVX2 void YuyvToGray8RowAvx2(const uint8_t* source, uint8_t* destination, int width) {
  const __m256i luma = _mm256_set1_epi16(0x00FF);
  int x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    const __m256i a = _mm256_and_si256(Load(source + 2 * x), luma);
    const __m256i b = _mm256_and_si256(Load(source + 2 * x + 32), luma);
    // The in-lane pack leaves the four 8-pixel groups in the order 0, 2, 1, 3.
    Store(destination + x, _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
  }
  YuyvToGray8RowScalar(source + 2 * x, destination + x, width - x);
}

TALCORE_AVX2 void YuyvToBgrx32RowAvx2(const uint8_t* source, uint8_t* destination, int width) {
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    const Channels c = Convert32(source + 2 * x);
    const __m256i blueGreenLow = _mm256_unpacklo_epi8(c.blue, c.green);
    const __m256i blueGreenHigh = _mm256_unpackhi_epi8(c.blue, c.green);
    const __m256i redLow = _mm256_unpacklo_epi8(c.red, zero);
    const __m256i redHigh = _mm256_unpackhi_epi8(c.red, zero);
    // Per lane: pixels 0-3, 4-7, 8-11 and 12-15 of that lane's sixteen.
    const __m256i q0 = _mm256_unpacklo_epi16(blueGreenLow, redLow);
    const __m256i q1 = _mm256_unpackhi_epi16(blueGreenLow, redLow);
    const __m256i q2 = _mm256_unpacklo_epi16(blueGreenHigh, redHigh);
    const __m256i q3 = _mm256_unpackhi_epi16(blueGreenHigh, redHigh);
    uint8_t* out = destination + 4 * x;
    Store(out, _mm256_permute2x128_si256(q0, q1, 0x20));
    Store(out + 32, _mm256_permute2x128_si256(q2, q3, 0x20));
    Store(out + 64, _mm256_permute2x128_si256(q0, q1, 0x31));
    Store(out + 96, _mm256_permute2x128_si256(q2, q3, 0x31));
  }
  YuyvToBgrx32RowScalar(source + 2 * x, destination + 4 * x, width - x);
}

}  // namespace talcore
