// 128-bit row kernels (SSSE3, chosen at run time). Each pixel pair's chroma terms are computed
// once in 16- or 32-bit lanes and are exact: since Y x 1024 is a multiple of 1024,
// (Y x 1024 + c) >> 10 equals Y + (c >> 10), and the signed clamp to 0..255 is the
// saturation of the final pack.
#include <immintrin.h>

#include "image/yuyv_rows.h"
#include "image/yuyv_shuffles.h"

#define TALCORE_SSSE3 __attribute__((target("ssse3")))

namespace talcore {

namespace {

constexpr int kPixelsPerStep = 16;

struct Channels {
  __m128i blue, green, red;
};

TALCORE_SSSE3 inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

TALCORE_SSSE3 inline void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

TALCORE_SSSE3 inline __m128i Mask(const ShuffleMask& mask) {
  return Load(mask.data());
}

// A 32-bit lane holding `low` in its low word and `high` in its high word.
TALCORE_SSSE3 inline __m128i PairConstant(int16_t low, int16_t high) {
  return _mm_set1_epi32(static_cast<int32_t>(
      static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16)));
}

// Eight pixels (four pairs) to unclamped signed 16-bit blue, green and red.
TALCORE_SSSE3 inline Channels Convert8(__m128i yuyv) {
  const __m128i luma = _mm_and_si128(yuyv, _mm_set1_epi16(0x00FF));
  // U - 128 and V - 128 alternate, one pair of words per pixel pair.
  const __m128i chroma = _mm_sub_epi16(_mm_srli_epi16(yuyv, 8), _mm_set1_epi16(128));
  // The high half of (c x 64) x k is floor(c x k / 1024): blue from U, red from V.
  const __m128i blueRed = _mm_mulhi_epi16(_mm_slli_epi16(chroma, 6), PairConstant(1774, 1398));
  // Green needs the sum of both products before its single floor, so it stays 32-bit.
  const __m128i green = _mm_srai_epi32(_mm_madd_epi16(chroma, PairConstant(-342, -716)), 10);
  const __m128i even = Mask(kDuplicateEvenWords);
  return {_mm_add_epi16(luma, _mm_shuffle_epi8(blueRed, even)),
          _mm_add_epi16(luma, _mm_shuffle_epi8(green, even)),
          _mm_add_epi16(luma, _mm_shuffle_epi8(blueRed, Mask(kDuplicateOddWords)))};
}

// Sixteen pixels to clamped blue, green and red bytes.
TALCORE_SSSE3 inline Channels Convert16(const uint8_t* source) {
  const Channels a = Convert8(Load(source));
  const Channels b = Convert8(Load(source + 16));
  return {_mm_packus_epi16(a.blue, b.blue), _mm_packus_epi16(a.green, b.green),
          _mm_packus_epi16(a.red, b.red)};
}

TALCORE_SSSE3 inline __m128i Interleave3(const Channels& c, int output) {
  const auto& masks = kBgr24Masks[output];
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(c.blue, Mask(masks[0])),
                                   _mm_shuffle_epi8(c.green, Mask(masks[1]))),
                      _mm_shuffle_epi8(c.red, Mask(masks[2])));
}

}  // namespace

TALCORE_SSSE3 void YuyvToBgr24RowSsse3(const uint8_t* source, uint8_t* destination, int width) {
  int x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    const Channels c = Convert16(source + 2 * x);
    uint8_t* out = destination + 3 * x;
    Store(out, Interleave3(c, 0));
    Store(out + 16, Interleave3(c, 1));
    Store(out + 32, Interleave3(c, 2));
  }
  YuyvToBgr24RowScalar(source + 2 * x, destination + 3 * x, width - x);
}

TALCORE_SSSE3 void YuyvToRgb565RowSsse3(const uint8_t* source, uint8_t* destination, int width) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const Channels c = Convert8(Load(source + 2 * x));
    const __m128i blue = _mm_min_epi16(_mm_max_epi16(c.blue, zero), full);
    const __m128i green = _mm_min_epi16(_mm_max_epi16(c.green, zero), full);
    const __m128i red = _mm_min_epi16(_mm_max_epi16(c.red, zero), full);
    const __m128i word = _mm_or_si128(
        _mm_or_si128(
            _mm_and_si128(_mm_slli_epi16(red, 8), _mm_set1_epi16(static_cast<int16_t>(0xF800))),
            _mm_and_si128(_mm_slli_epi16(green, 3), _mm_set1_epi16(0x07E0))),
        _mm_srli_epi16(blue, 3));
    Store(destination + 2 * x, word);
  }
  YuyvToRgb565RowScalar(source + 2 * x, destination + 2 * x, width - x);
}

TALCORE_SSSE3 void YuyvToGray8RowSsse3(const uint8_t* source, uint8_t* destination, int width) {
  const __m128i luma = _mm_set1_epi16(0x00FF);
  int x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    const __m128i a = _mm_and_si128(Load(source + 2 * x), luma);
    const __m128i b = _mm_and_si128(Load(source + 2 * x + 16), luma);
    Store(destination + x, _mm_packus_epi16(a, b));
  }
  YuyvToGray8RowScalar(source + 2 * x, destination + x, width - x);
}

TALCORE_SSSE3 void YuyvToBgrx32RowSsse3(const uint8_t* source, uint8_t* destination, int width) {
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    const Channels c = Convert16(source + 2 * x);
    const __m128i blueGreenLow = _mm_unpacklo_epi8(c.blue, c.green);
    const __m128i blueGreenHigh = _mm_unpackhi_epi8(c.blue, c.green);
    const __m128i redLow = _mm_unpacklo_epi8(c.red, zero);
    const __m128i redHigh = _mm_unpackhi_epi8(c.red, zero);
    uint8_t* out = destination + 4 * x;
    Store(out, _mm_unpacklo_epi16(blueGreenLow, redLow));
    Store(out + 16, _mm_unpackhi_epi16(blueGreenLow, redLow));
    Store(out + 32, _mm_unpacklo_epi16(blueGreenHigh, redHigh));
    Store(out + 48, _mm_unpackhi_epi16(blueGreenHigh, redHigh));
  }
  YuyvToBgrx32RowScalar(source + 2 * x, destination + 4 * x, width - x);
}

}  // namespace talcore
