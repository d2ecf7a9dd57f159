// Row reversal in place.
#include "row_order.h"

#include <algorithm>

namespace talcoregst {

void ReverseRows(uint8_t* bits, size_t rowBytes, size_t rows) {
  if (rows < 2) return;
  uint8_t* top = bits;
  uint8_t* bottom = bits + (rows - 1) * rowBytes;
  for (; top < bottom; top += rowBytes, bottom -= rowBytes)
    std::swap_ranges(top, top + rowBytes, bottom);
}

}  // namespace talcoregst
