// Packing decoded MCUs into the picture: each sample row of an MCU becomes 32 bytes of YUYV,
// Y0 Cb Y1 Cr, the left luminance block's pixels first, with each pair of pixels sharing the
// chroma sample of its column pair. For a converted picture the stretch is packed into the
// decoder's own buffer and converted from there.
#include "image/jpeg_mcu_output.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace talcore {

namespace {

constexpr int kBlockBytes = 128;

inline __m128i LoadRow(const uint8_t* block, int row) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + row * 8));
}

}  // namespace

void PackMcuSse2(uint8_t* destination, const uint8_t* blocks, int32_t stride) {
  const uint8_t* yLeft = blocks;
  const uint8_t* yRight = blocks + kBlockBytes;
  const uint8_t* cb = blocks + 2 * kBlockBytes;
  const uint8_t* cr = blocks + 3 * kBlockBytes;
  for (int row = 0; row < 8; ++row) {
    const __m128i luma = _mm_unpacklo_epi64(LoadRow(yLeft, row), LoadRow(yRight, row));
    const __m128i chroma = _mm_unpacklo_epi8(LoadRow(cb, row), LoadRow(cr, row));
    auto* out = reinterpret_cast<__m128i*>(destination + ptrdiff_t{row} * stride);
    _mm_storeu_si128(out, _mm_unpacklo_epi8(luma, chroma));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(luma, chroma));
  }
}

void EmitMcuRow(const JpegDecoder* decoder, uint8_t* destination, int32_t mcuRow, int32_t firstMcu,
                int32_t mcuCount) {
  const int32_t stride = decoder->OutputRowBytes;
  const int32_t rows = std::min(kMcuHeight, decoder->ImageHeight - kMcuHeight * mcuRow);
  const int32_t wholeMcus = rows == kMcuHeight ? decoder->ImageWidth / kMcuWidth : 0;
  uint8_t* rowStart = destination + ptrdiff_t{stride} * kMcuHeight * mcuRow;
  const auto* blocks = reinterpret_cast<const uint8_t*>(decoder->Coefficients);
  for (int32_t m = firstMcu; m < firstMcu + mcuCount; ++m) {
    uint8_t* out = rowStart + ptrdiff_t{kMcuOutputBytes} * m;
    const uint8_t* mcu = blocks + ptrdiff_t{kMcuBlockBytes} * m;
    if (m < wholeMcus) {
      decoder->PackMcu(out, mcu, stride);
      continue;
    }
    // An MCU cut by the picture's right or bottom edge goes through a scratch MCU, of which
    // only the part inside the picture is copied.
    uint8_t scratch[kMcuHeight * kMcuOutputBytes];
    decoder->PackMcu(scratch, mcu, kMcuOutputBytes);
    const int32_t bytes = std::min(kMcuOutputBytes, stride - kMcuOutputBytes * m);
    for (int32_t y = 0; y < rows; ++y) {
      std::memcpy(out + ptrdiff_t{stride} * y, scratch + kMcuOutputBytes * y,
                  static_cast<size_t>(bytes));
    }
  }
}

void EmitConvertedStretch(JpegDecoder* decoder, YuyvTarget target, uint8_t* destination,
                          int32_t mcuRow, int32_t firstMcu, int32_t mcuCount) {
  const auto* blocks = reinterpret_cast<const uint8_t*>(decoder->Coefficients);
  for (int32_t m = 0; m < mcuCount; ++m) {
    decoder->PackMcu(decoder->Stretch + ptrdiff_t{kMcuOutputBytes} * m,
                     blocks + ptrdiff_t{kMcuBlockBytes} * (firstMcu + m), kJpegStretchRowBytes);
  }
  const int32_t width = decoder->ImageWidth;
  const int32_t top = kMcuHeight * mcuRow;
  const int32_t rows = std::min(kMcuHeight, decoder->ImageHeight - top);
  const int32_t left = kMcuWidth * firstMcu;
  const int32_t pixels = std::min(kMcuWidth * mcuCount, width - left);
  const ptrdiff_t stride = ptrdiff_t{width} * BytesPerPixel(target);
  // Picture row `top` is the bottom-up picture's row height - 1 - top; the rows below it in
  // the picture come before it in memory.
  uint8_t* out = destination + (decoder->ImageHeight - 1 - top) * stride +
                 ptrdiff_t{left} * BytesPerPixel(target);
  ConvertYuyvRows(target, decoder->Stretch, kJpegStretchRowBytes, out, -stride, pixels, rows,
                  YuyvStoresFor(target, width, decoder->ImageHeight));
}

}  // namespace talcore
