// The scalar row kernels: the conversion formulas exactly as written, in 32-bit signed
// arithmetic with an arithmetic right shift and no rounding term. The vector kernels are
// tested against these.
#include "image/yuyv_rows.h"

namespace talcore {

namespace {

struct Bgr {
  uint8_t blue, green, red;
};

constexpr uint8_t Clamp(int value) {
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// u and v are the chroma samples less 128.
constexpr Bgr ToBgr(int y, int u, int v) {
  return {Clamp((y * 1024 + 1774 * u) >> 10), Clamp((y * 1024 - (716 * v + 342 * u)) >> 10),
          Clamp((y * 1024 + 1398 * v) >> 10)};
}

// Walks a row pair by pair and hands each pixel to `put` with its index; a lone last pixel of
// an odd width gets neutral chroma.
template <typename Put>
void ForEachPixel(const uint8_t* source, int width, Put put) {
  const int pairs = width / 2;
  for (int p = 0; p < pairs; ++p) {
    const uint8_t* pair = source + 4 * p;
    const int u = pair[1] - 128;
    const int v = pair[3] - 128;
    put(2 * p, ToBgr(pair[0], u, v));
    put(2 * p + 1, ToBgr(pair[2], u, v));
  }
  if (width & 1) put(width - 1, ToBgr(source[4 * pairs], 0, 0));
}

}  // namespace

void YuyvToBgr24RowScalar(const uint8_t* source, uint8_t* destination, int width) {
  ForEachPixel(source, width, [destination](int i, Bgr c) {
    destination[3 * i] = c.blue;
    destination[3 * i + 1] = c.green;
    destination[3 * i + 2] = c.red;
  });
}

void YuyvToRgb565RowScalar(const uint8_t* source, uint8_t* destination, int width) {
  ForEachPixel(source, width, [destination](int i, Bgr c) {
    const unsigned word = ((c.red & 0xF8u) << 8) | ((c.green & 0xFCu) << 3) | (c.blue >> 3);
    destination[2 * i] = static_cast<uint8_t>(word);
    destination[2 * i + 1] = static_cast<uint8_t>(word >> 8);
  });
}

void YuyvToGray8RowScalar(const uint8_t* source, uint8_t* destination, int width) {
  for (int i = 0; i < width; ++i) destination[i] = source[2 * i];
}

void YuyvToBgrx32RowScalar(const uint8_t* source, uint8_t* destination, int width) {
  ForEachPixel(source, width, [destination](int i, Bgr c) {
    destination[4 * i] = c.blue;
    destination[4 * i + 1] = c.green;
    destination[4 * i + 2] = c.red;
    destination[4 * i + 3] = 0;
  });
}

}  // namespace talcore
