// Row copies between packed pictures of different widths.
#include "stills/copy_rows.h"

#include <cstring>

namespace capture {

// Copies packed rows into a picture at least as wide, stepping each side by its own row length,
// and tests whether a row fills whole 4-byte words. A null pointer, an empty size or a source
// wider than the destination copies nothing.
void CopyRows(uint8_t* dst, const uint8_t* src, int32_t dstWidth, int32_t srcWidth, int32_t rows,
              int32_t bitsPerPixel) {
  if (dst == nullptr || src == nullptr || rows <= 0 || srcWidth <= 0 || srcWidth > dstWidth) return;
  const size_t bytesPerPixel = static_cast<size_t>(bitsPerPixel) / 8;
  const size_t srcRow = static_cast<size_t>(srcWidth) * bytesPerPixel;
  const size_t dstRow = static_cast<size_t>(dstWidth) * bytesPerPixel;
  // Bytes past srcRow in a destination row keep their content, so dst may point inside a picture
  // to fill one band.
  for (int32_t row = 0; row < rows; ++row)
    std::memcpy(dst + row * dstRow, src + row * srcRow, srcRow);
}

bool RowsFitWords(int32_t width, int32_t bitsPerPixel) {
  // The product is taken in 64 bits against overflow. 642 pixels fit at 16 bits (1284 bytes) but
  // not at 8.
  return width > 0 && bitsPerPixel > 0 && bitsPerPixel % 8 == 0 &&
         static_cast<int64_t>(width) * (bitsPerPixel / 8) % 4 == 0;
}

}  // namespace capture
