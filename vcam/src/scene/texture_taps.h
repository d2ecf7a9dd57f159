// Bilinear sampling of a scene texture along the rows and columns of a frame. Because the
// camera's mapping has no rotation, texture coordinates are affine in the delivered column and
// row, so taps are computed once per column and once per row instead of once per pixel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vcam::scene {

// Index -1 and `size` stand for "outside the texture"; a tap (i, w) blends entries i and i + 1
// with weight w on the second.
struct Tap {
  int index = -1;
  float weight = 0;
};

inline Tap MakeTap(double coordinate, int size) {
  const double floored = std::floor(coordinate);
  Tap tap;
  if (floored < -1) {
    return tap;
  }
  if (floored >= size - 1) {
    tap.index = size - 1;
    tap.weight = floored >= size ? 1.0f : static_cast<float>(coordinate - floored);
    return tap;
  }
  tap.index = static_cast<int>(floored);
  tap.weight = static_cast<float>(coordinate - floored);
  return tap;
}

// Taps for every delivered column: texture column = first + column * step.
class ColumnTaps {
 public:
  void Resize(int columns) { taps_.resize(static_cast<size_t>(columns)); }

  void Build(double first, double step, int textureWidth) {
    lo_ = textureWidth;
    hi_ = -1;
    for (size_t c = 0; c < taps_.size(); ++c) {
      taps_[c] = MakeTap(first + static_cast<double>(c) * step, textureWidth);
      lo_ = std::min(lo_, taps_[c].index);
      hi_ = std::max(hi_, taps_[c].index + 1);
    }
  }

  const Tap& operator[](size_t column) const { return taps_[column]; }
  // Range of texture entries (-1 .. width) that the taps touch.
  int Lo() const { return lo_; }
  int Hi() const { return hi_; }

 private:
  std::vector<Tap> taps_;
  int lo_ = 0, hi_ = -1;
};

}  // namespace vcam::scene
