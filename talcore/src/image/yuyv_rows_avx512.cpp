// 512-bit row kernels (AVX-512 with its byte and word instructions and byte permutes, chosen at
// run time): 24-bit colour, whose three channels interleave in two permutes per 64 output
// bytes, with the 128-bit kernels' arithmetic in all four lanes, also in a streaming form for
// pictures larger than the cache. Luminance has none: through the cache the AVX2 kernel is as
// fast (the work is all loads and stores), and streaming stores lost to it at the sizes the
// camera sends (see conversion_bench's store cases).
#include <immintrin.h>

#include <array>
#include <cstdint>

#include "image/avx512_diagnostics.h"
#include "image/yuyv_rows.h"
#include "image/yuyv_shuffles.h"

#define TALCORE_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))
#define TALCORE_AVX512_INLINE \
  __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi"), always_inline)) inline

namespace talcore {

namespace {

constexpr int kPixelsPerStep = 64;

using ByteIndex = std::array<uint8_t, 64>;

struct Channels {
  __m512i blue, green, red;
};

TALCORE_AVX512_INLINE __m512i Load(const void* p) {
  return _mm512_loadu_si512(p);
}

TALCORE_AVX512_INLINE void Store(uint8_t* p, __m512i v) {
  _mm512_storeu_si512(p, v);
}

TALCORE_AVX512_INLINE __m512i Mask(const ShuffleMask& mask) {
  return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.data())));
}

TALCORE_AVX512_INLINE __m512i PairConstant(int16_t low, int16_t high) {
  return _mm512_set1_epi32(static_cast<int32_t>(
      static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16)));
}

// Thirty-two pixels to unclamped signed 16-bit blue, green and red; see the 128-bit kernels
// for why each step is exact.
TALCORE_AVX512_INLINE Channels Convert32(__m512i yuyv) {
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

// The low n bits (n below 64) or all 64.
TALCORE_AVX512_INLINE __mmask64 FirstBits(int n) {
  return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}

// How a step writes: whole registers, whole registers past the cache (the destination aligned
// to 64 bytes), or only a row's last few bytes.
enum class Stores { Plain, Streaming, Masked };

// The source of `pixels` pixels (at most 64) as two registers; in a masked step the bytes past
// them are zero and unread.
template <Stores kStores>
TALCORE_AVX512_INLINE void LoadStep(const uint8_t* source, int pixels, __m512i& low,
                                    __m512i& high) {
  if constexpr (kStores == Stores::Masked) {
    low = _mm512_maskz_loadu_epi8(FirstBits(2 * pixels), source);
    high =
        _mm512_maskz_loadu_epi8(FirstBits(2 * pixels - 64 < 0 ? 0 : 2 * pixels - 64), source + 64);
  } else {
    low = Load(source);
    high = Load(source + 64);
  }
}

template <Stores kStores>
TALCORE_AVX512_INLINE void StoreBytes(uint8_t* destination, __m512i v, int bytes) {
  if constexpr (kStores == Stores::Plain) {
    Store(destination, v);
  } else if constexpr (kStores == Stores::Streaming) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(destination), v);
  } else if (bytes > 0) {
    _mm512_mask_storeu_epi8(destination, FirstBits(bytes), v);
  }
}

// The first even pixel before the 64th whose destination byte is aligned to 64 bytes, or -1
// (an odd destination address aligns at no even pixel).
inline int AlignedStart(const uint8_t* destination, int bytesPerPixel) {
  const auto address = reinterpret_cast<uintptr_t>(destination);
  for (int x = 0; x < kPixelsPerStep; x += 2) {
    if ((address + uintptr_t(x) * bytesPerPixel) % 64 == 0) return x;
  }
  return -1;
}

// Pixels 0 .. end - 1 of a row by row.Step<stores>(first pixel, pixel count): whole steps,
// the last of them ending at `end` and overlapping the one before (the pixels they share come
// out the same), or one masked step in a row shorter than a step. With streaming stores from
// `start` on, the pixels before it and after the last whole step are masked steps: no line is
// written both past the cache and through it.
template <typename Row>
TALCORE_AVX512_INLINE void Steps(const Row& row, int end, int start) {
  if (start >= 0 && end >= start + kPixelsPerStep) {
    if (start > 0) row.template Step<Stores::Masked>(0, start);
    int x = start;
    for (; x + kPixelsPerStep <= end; x += kPixelsPerStep) {
      row.template Step<Stores::Streaming>(x, kPixelsPerStep);
    }
    if (x < end) row.template Step<Stores::Masked>(x, end - x);
    return;
  }
  if (end < kPixelsPerStep) {
    if (end > 0) row.template Step<Stores::Masked>(0, end);
    return;
  }
  int x = 0;
  for (; x + kPixelsPerStep <= end; x += kPixelsPerStep) {
    row.template Step<Stores::Plain>(x, kPixelsPerStep);
  }
  if (x < end) row.template Step<Stores::Plain>(end - kPixelsPerStep, kPixelsPerStep);
}

struct Bgr24Row {
  const uint8_t* source;
  uint8_t* destination;
  __m512i blueGreen[3], red[3];

  TALCORE_AVX512_INLINE Bgr24Row(const uint8_t* s, uint8_t* d)
      : source(s),
        destination(d),
        blueGreen{Load(kBgr24Indices.blueGreen[0].data()), Load(kBgr24Indices.blueGreen[1].data()),
                  Load(kBgr24Indices.blueGreen[2].data())},
        red{Load(kBgr24Indices.red[0].data()), Load(kBgr24Indices.red[1].data()),
            Load(kBgr24Indices.red[2].data())} {}

  // Up to 64 pixels from pixel x, an even number.
  template <Stores kStores>
  TALCORE_AVX512_INLINE void Step(int x, int pixels) const {
    __m512i low, high;
    LoadStep<kStores>(source + 2 * x, pixels, low, high);
    const Channels a = Convert32(low);
    const Channels b = Convert32(high);
    const __m512i blue8 = _mm512_packus_epi16(a.blue, b.blue);
    const __m512i green8 = _mm512_packus_epi16(a.green, b.green);
    const __m512i red8 = _mm512_packus_epi16(a.red, b.red);
    for (int k = 0; k < 3; ++k) {
      const __m512i bytes = _mm512_permutex2var_epi8(blue8, blueGreen[k], green8);
      StoreBytes<kStores>(
          destination + 3 * x + 64 * k,
          _mm512_mask_permutexvar_epi8(bytes, kBgr24Indices.redBytes[k], red[k], red8),
          3 * pixels - 64 * k);
    }
  }
};

// A lone last pixel of an odd width has no chroma pair of its own and goes to the scalar
// kernel.
TALCORE_AVX512_INLINE void ConvertBgr24Row(const uint8_t* source, uint8_t* destination, int width,
                                           bool streaming) {
  const int end = width & ~1;
  Steps(Bgr24Row(source, destination), end, streaming ? AlignedStart(destination, 3) : -1);
  YuyvToBgr24RowScalar(source + 2 * end, destination + 3 * end, width - end);
}

}  // namespace

TALCORE_AVX512 void YuyvToBgr24RowAvx512(const uint8_t* source, uint8_t* destination, int width) {
  ConvertBgr24Row(source, destination, width, false);
}

TALCORE_AVX512 void YuyvToBgr24RowAvx512Streaming(const uint8_t* source, uint8_t* destination,
                                                  int width) {
  ConvertBgr24Row(source, destination, width, true);
}

}  // namespace talcore
