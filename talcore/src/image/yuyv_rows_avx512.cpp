// 512-bit row kernels (AVX-512 with its byte and word instructions and byte permutes, chosen at
// run time) for the targets where whole-register byte permutes pay: 24-bit colour, whose three
// channels interleave in two permutes per 64 output bytes, and luminance, which one permute
// gathers from two registers. The arithmetic is the 128-bit kernels' in all four lanes.
#include <immintrin.h>

#include <array>

#include "image/yuyv_rows.h"
#include "image/yuyv_shuffles.h"

// GCC 12's AVX-512 headers fill the unused operand of many intrinsics with a deliberately
// uninitialised value, which its own warnings then report; -Wpsabi notes that 512-bit values
// are passed differently with and without AVX-512, and every function here that takes or
// returns one is inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vbmi")

namespace talcore {

namespace {

constexpr int kPixelsPerStep = 64;

using ByteIndex = std::array<uint8_t, 64>;

struct Channels {
  __m512i blue, green, red;
};

inline __m512i Load(const void* p) {
  return _mm512_loadu_si512(p);
}

inline void Store(uint8_t* p, __m512i v) {
  _mm512_storeu_si512(p, v);
}

inline __m512i Mask(const ShuffleMask& mask) {
  return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.data())));
}

inline __m512i PairConstant(int16_t low, int16_t high) {
  return _mm512_set1_epi32(static_cast<int32_t>(
      static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16)));
}

// Thirty-two pixels to unclamped signed 16-bit blue, green and red; see the 128-bit kernels
// for why each step is exact.
inline Channels Convert32(__m512i yuyv) {
  const __m512i luma = _mm512_and_si512(yuyv, _mm512_set1_epi16(0x00FF));
  const __m512i chroma = _mm512_sub_epi16(_mm512_srli_epi16(yuyv, 8), _mm512_set1_epi16(128));
  const __m512i blueRed =
      _mm512_mulhi_epi16(_mm512_slli_epi16(chroma, 6), PairConstant(1774, 1398));
  const __m512i green = _mm512_srai_epi32(_mm512_madd_epi16(chroma, PairConstant(-342, -716)), 10);
  const __m512i even = Mask(kDuplicateEvenWords);
  return {_mm512_add_epi16(luma, _mm512_shuffle_epi8(blueRed, even)),
          _mm512_add_epi16(luma, _mm512_shuffle_epi8(green, even)),
          _mm512_add_epi16(luma, _mm512_shuffle_epi8(blueRed, Mask(kDuplicateOddWords)))};
}

// Where pixel p (0-63) of a step sits in a channel register: the in-lane pack of pixels 0-31
// with pixels 32-63 puts eight of each in every 128-bit lane, the first half's first.
constexpr int PackedPosition(int p) {
  return p < 32 ? p / 8 * 16 + p % 8 : (p - 32) / 8 * 16 + 8 + p % 8;
}

// The three 64-byte outputs of a step's 24-bit pixels. Output k takes blue and green in one
// two-register permute (indices 64 and up pick green), then red into its own bytes.
struct Bgr24Indices {
  ByteIndex blueGreen[3], red[3];
  uint64_t redBytes[3];
};

constexpr Bgr24Indices MakeBgr24Indices() {
  Bgr24Indices indices{};
  for (int output = 0; output < 3; ++output) {
    for (int position = 0; position < 64; ++position) {
      const int byte = 64 * output + position;
      const auto source = static_cast<uint8_t>(PackedPosition(byte / 3));
      const int channel = byte % 3;
      indices.blueGreen[output][position] = channel == 1 ? source + 64 : source;
      indices.red[output][position] = source;
      if (channel == 2) indices.redBytes[output] |= uint64_t{1} << position;
    }
  }
  return indices;
}

constexpr Bgr24Indices kBgr24Indices = MakeBgr24Indices();

// The luminance bytes of 64 pixels held in two registers: every even byte.
constexpr ByteIndex MakeEvenBytes() {
  ByteIndex index{};
  for (int i = 0; i < 64; ++i) index[i] = static_cast<uint8_t>(2 * i);
  return index;
}

constexpr ByteIndex kEvenBytes = MakeEvenBytes();

// The low n bits (n below 64) or all 64.
inline __mmask64 FirstBits(int n) {
  return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}

// The source of `pixels` pixels (at most 64) as two registers, whole or, for a row's last few
// pixels, with the bytes past them zero and unread.
template <bool kWhole>
inline void LoadStep(const uint8_t* source, int pixels, __m512i& low, __m512i& high) {
  if (kWhole) {
    low = Load(source);
    high = Load(source + 64);
  } else {
    low = _mm512_maskz_loadu_epi8(FirstBits(2 * pixels), source);
    high =
        _mm512_maskz_loadu_epi8(FirstBits(2 * pixels - 64 < 0 ? 0 : 2 * pixels - 64), source + 64);
  }
}

template <bool kWhole>
inline void StoreBytes(uint8_t* destination, __m512i v, int bytes) {
  if (kWhole) {
    Store(destination, v);
  } else if (bytes > 0) {
    _mm512_mask_storeu_epi8(destination, FirstBits(bytes), v);
  }
}

// Up to 64 pixels, an even number, to 24-bit pixels.
template <bool kWhole>
inline void Bgr24Step(const uint8_t* source, uint8_t* destination, int pixels,
                      const __m512i blueGreen[3], const __m512i red[3]) {
  __m512i low, high;
  LoadStep<kWhole>(source, pixels, low, high);
  const Channels a = Convert32(low);
  const Channels b = Convert32(high);
  const __m512i blue8 = _mm512_packus_epi16(a.blue, b.blue);
  const __m512i green8 = _mm512_packus_epi16(a.green, b.green);
  const __m512i red8 = _mm512_packus_epi16(a.red, b.red);
  for (int k = 0; k < 3; ++k) {
    const __m512i bytes = _mm512_permutex2var_epi8(blue8, blueGreen[k], green8);
    StoreBytes<kWhole>(destination + 64 * k,
                       _mm512_mask_permutexvar_epi8(bytes, kBgr24Indices.redBytes[k], red[k], red8),
                       3 * pixels - 64 * k);
  }
}

}  // namespace

// A row's last pixels are converted by one more whole step ending at the row's last pair (the
// pixels it shares with the step before come out the same), or, in a row shorter than a step,
// through masked loads and stores. A lone last pixel of an odd width has no chroma pair of its
// own and goes to the scalar kernel.
void YuyvToBgr24RowAvx512(const uint8_t* source, uint8_t* destination, int width) {
  const __m512i blueGreen[3] = {Load(kBgr24Indices.blueGreen[0].data()),
                                Load(kBgr24Indices.blueGreen[1].data()),
                                Load(kBgr24Indices.blueGreen[2].data())};
  const __m512i red[3] = {Load(kBgr24Indices.red[0].data()), Load(kBgr24Indices.red[1].data()),
                          Load(kBgr24Indices.red[2].data())};
  int x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    Bgr24Step<true>(source + 2 * x, destination + 3 * x, kPixelsPerStep, blueGreen, red);
  }
  const int end = width & ~1;
  if (x < end && end >= kPixelsPerStep) {
    x = end - kPixelsPerStep;
    Bgr24Step<true>(source + 2 * x, destination + 3 * x, kPixelsPerStep, blueGreen, red);
  } else if (x < end) {
    Bgr24Step<false>(source + 2 * x, destination + 3 * x, end - x, blueGreen, red);
  }
  YuyvToBgr24RowScalar(source + 2 * end, destination + 3 * end, width - end);
}

void YuyvToGray8RowAvx512(const uint8_t* source, uint8_t* destination, int width) {
  const __m512i even = Load(kEvenBytes.data());
  int x = 0;
  __m512i low, high;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    LoadStep<true>(source + 2 * x, kPixelsPerStep, low, high);
    Store(destination + x, _mm512_permutex2var_epi8(low, even, high));
  }
  // The last pixels as in the 24-bit kernel; a lone last pixel needs only its luminance.
  if (x < width && width >= kPixelsPerStep) {
    x = width - kPixelsPerStep;
    LoadStep<true>(source + 2 * x, kPixelsPerStep, low, high);
    Store(destination + x, _mm512_permutex2var_epi8(low, even, high));
  } else if (x < width) {
    LoadStep<false>(source + 2 * x, width - x, low, high);
    StoreBytes<false>(destination + x, _mm512_permutex2var_epi8(low, even, high), width - x);
  }
}

}  // namespace talcore

#pragma GCC pop_options
