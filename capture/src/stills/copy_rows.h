// Copying a packed picture into a band of a wider one: the halves of a sequenced still into
// the strip, the iris pictures into the dual panel.
#pragma once

#include <cstdint>

namespace capture {

// Copies `rows` rows of srcWidth pixels from the packed `src` to `dst`, whose rows are
// dstWidth pixels apart; bitsPerPixel is 8, 16 or 24. The caller sees that both buffers hold
// their rows (RowsFitWords for the sequenced halves).
void CopyRows(uint8_t* dst, const uint8_t* src, int32_t dstWidth, int32_t srcWidth, int32_t rows,
              int32_t bitsPerPixel);

// Whether rows of `width` pixels are whole 4-byte words, as the halves of a strip must be.
bool RowsFitWords(int32_t width, int32_t bitsPerPixel);

}  // namespace capture
