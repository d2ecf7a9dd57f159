// Quarter turns as transposes. One- and two-byte pixels go through 8 x 8 register transposes
// (SSE2, part of every x86-64 processor); three-byte pixels, and pictures narrower than a block,
// are copied pixel by pixel inside square tiles, so that the column-wise reads of the source
// stay within a few cache lines.
#include "image/rotation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "talcore.h"

namespace talcore {

namespace {

constexpr int kTile = 32;

int BytesPerPixelOfFormat(uint16_t format) {
  switch (format) {
    case OC_FORMAT_RGB24:
      return 3;
    case OC_FORMAT_RGB565:
      return 2;
    case OC_FORMAT_RGB8:
      return 1;
    default:
      return 0;
  }
}

// Where source row i, column j lands (row, column) in the turned picture of width x height.
template <bool kClockwise>
ptrdiff_t DestinationRow(int j, int height) {
  return kClockwise ? height - 1 - j : j;
}
template <bool kClockwise>
ptrdiff_t DestinationColumn(int i, int width) {
  return kClockwise ? i : width - 1 - i;
}

// Pixel by pixel, one square tile of the source at a time.
template <int kBytes, bool kClockwise>
void TurnPixels(const uint8_t* source, uint8_t* destination, int width, int height) {
  for (int tileI = 0; tileI < width; tileI += kTile) {
    const int endI = std::min(tileI + kTile, width);
    for (int tileJ = 0; tileJ < height; tileJ += kTile) {
      const int endJ = std::min(tileJ + kTile, height);
      for (int j = tileJ; j < endJ; ++j) {
        uint8_t* row = destination + DestinationRow<kClockwise>(j, height) * width * kBytes;
        for (int i = tileI; i < endI; ++i) {
          std::memcpy(row + DestinationColumn<kClockwise>(i, width) * kBytes,
                      source + (ptrdiff_t{i} * height + j) * kBytes, kBytes);
        }
      }
    }
  }
}

#if defined(__SSE2__)

// The 8 x 8 block at source rows i0.., columns j0..: rows are loaded in the order that makes
// each transposed column a run of ascending destination columns (reversed for 270 degrees).
// Written out without arrays so that the whole block stays in registers.
template <int kBytes, bool kClockwise>
[[gnu::always_inline]] inline void TurnBlock(const uint8_t* source, uint8_t* destination, int width,
                                             int height, int i0, int j0) {
  const auto load = [&](int k) {
    const int i = kClockwise ? i0 + k : i0 + 7 - k;
    const auto* at =
        reinterpret_cast<const __m128i*>(source + (ptrdiff_t{i} * height + j0) * kBytes);
    return kBytes == 1 ? _mm_loadl_epi64(at) : _mm_loadu_si128(at);
  };
  const ptrdiff_t firstColumn = kClockwise ? i0 : width - 1 - (i0 + 7);
  const auto store = [&](int c, __m128i column) {
    auto* at = reinterpret_cast<__m128i*>(
        destination + (DestinationRow<kClockwise>(j0 + c, height) * width + firstColumn) * kBytes);
    if constexpr (kBytes == 1) {
      _mm_storel_epi64(at, column);
    } else {
      _mm_storeu_si128(at, column);
    }
  };
  const __m128i r0 = load(0), r1 = load(1), r2 = load(2), r3 = load(3);
  const __m128i r4 = load(4), r5 = load(5), r6 = load(6), r7 = load(7);
  if constexpr (kBytes == 1) {
    const __m128i a0 = _mm_unpacklo_epi8(r0, r1), a1 = _mm_unpacklo_epi8(r2, r3);
    const __m128i a2 = _mm_unpacklo_epi8(r4, r5), a3 = _mm_unpacklo_epi8(r6, r7);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    // Each holds two columns, the second in its high half.
    const __m128i c01 = _mm_unpacklo_epi32(b0, b2), c23 = _mm_unpackhi_epi32(b0, b2);
    const __m128i c45 = _mm_unpacklo_epi32(b1, b3), c67 = _mm_unpackhi_epi32(b1, b3);
    store(0, c01);
    store(1, _mm_srli_si128(c01, 8));
    store(2, c23);
    store(3, _mm_srli_si128(c23, 8));
    store(4, c45);
    store(5, _mm_srli_si128(c45, 8));
    store(6, c67);
    store(7, _mm_srli_si128(c67, 8));
  } else {
    const __m128i a0 = _mm_unpacklo_epi16(r0, r1), a1 = _mm_unpackhi_epi16(r0, r1);
    const __m128i a2 = _mm_unpacklo_epi16(r2, r3), a3 = _mm_unpackhi_epi16(r2, r3);
    const __m128i a4 = _mm_unpacklo_epi16(r4, r5), a5 = _mm_unpackhi_epi16(r4, r5);
    const __m128i a6 = _mm_unpacklo_epi16(r6, r7), a7 = _mm_unpackhi_epi16(r6, r7);
    // Rows 0-3 and rows 4-7 of two columns each.
    const __m128i t01 = _mm_unpacklo_epi32(a0, a2), t23 = _mm_unpackhi_epi32(a0, a2);
    const __m128i t45 = _mm_unpacklo_epi32(a1, a3), t67 = _mm_unpackhi_epi32(a1, a3);
    const __m128i u01 = _mm_unpacklo_epi32(a4, a6), u23 = _mm_unpackhi_epi32(a4, a6);
    const __m128i u45 = _mm_unpacklo_epi32(a5, a7), u67 = _mm_unpackhi_epi32(a5, a7);
    store(0, _mm_unpacklo_epi64(t01, u01));
    store(1, _mm_unpackhi_epi64(t01, u01));
    store(2, _mm_unpacklo_epi64(t23, u23));
    store(3, _mm_unpackhi_epi64(t23, u23));
    store(4, _mm_unpacklo_epi64(t45, u45));
    store(5, _mm_unpackhi_epi64(t45, u45));
    store(6, _mm_unpacklo_epi64(t67, u67));
    store(7, _mm_unpackhi_epi64(t67, u67));
  }
}

#endif

template <int kBytes, bool kClockwise>
void Turn(const uint8_t* source, uint8_t* destination, int width, int height) {
#if defined(__SSE2__)
  if constexpr (kBytes <= 2) {
    if (width >= 8 && height >= 8) {
      // A size that is not a multiple of 8 ends with a block that overlaps its neighbour; the
      // overlap is written twice with the same values.
      for (int i = 0; i < width; i += 8) {
        for (int j = 0; j < height; j += 8) {
          TurnBlock<kBytes, kClockwise>(source, destination, width, height, std::min(i, width - 8),
                                        std::min(j, height - 8));
        }
      }
      return;
    }
  }
#endif
  TurnPixels<kBytes, kClockwise>(source, destination, width, height);
}

template <int kBytes>
void TurnBy(const uint8_t* source, uint8_t* destination, int width, int height, int angle) {
  if (angle == 90) Turn<kBytes, true>(source, destination, width, height);
  if (angle == 270) Turn<kBytes, false>(source, destination, width, height);
}

}  // namespace

void RotatePixels(const uint8_t* source, uint8_t* destination, int width, int height,
                  int bytesPerPixel, int angle) {
  if (width <= 0 || height <= 0) return;
  switch (bytesPerPixel) {
    case 1:
      TurnBy<1>(source, destination, width, height, angle);
      break;
    case 2:
      TurnBy<2>(source, destination, width, height, angle);
      break;
    case 3:
      TurnBy<3>(source, destination, width, height, angle);
      break;
    default:
      break;
  }
}

void RotateQuarterTurn(const DeviceState& state, uint8_t* destination) {
  if (!state.RotateBuffer) return;
  const StreamSetup& stream = state.Stream;
  RotatePixels(state.RotateBuffer, destination, stream.Width, stream.Height,
               BytesPerPixelOfFormat(stream.Format), state.RotationAngle);
}

}  // namespace talcore
