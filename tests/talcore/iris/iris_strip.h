// Test pictures for the iris analysis: an 8-bit strip stored bottom-up, painted in top-down
// coordinates, and the request record that hands it to the library.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "talcore.h"

namespace testsupport {

class IrisStrip {
 public:
  IrisStrip(int width, int height, uint8_t background)
      : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, background) {}

  // Paints columns x0..x1-1 of rows y0..y1-1 (top-down), clipped to the picture.
  void Fill(int x0, int y0, int x1, int y1, uint8_t value) {
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < height_; ++y) {
      for (int x = x0 < 0 ? 0 : x0; x < x1 && x < width_; ++x) At(x, y) = value;
    }
  }

  // A pupil as the camera shows it: a dark square with the LEDs' saturated reflection in the
  // middle (spot x spot pixels).
  void Pupil(int x0, int y0, int size, uint8_t level, int spot) {
    Fill(x0, y0, x0 + size, y0 + size, level);
    const int sx = x0 + (size - spot) / 2, sy = y0 + (size - spot) / 2;
    Fill(sx, sy, sx + spot, sy + spot, 255);
  }

  uint8_t& At(int x, int y) { return pixels_[static_cast<size_t>(height_ - 1 - y) * width_ + x]; }
  uint8_t* Data() { return pixels_.data(); }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // A request for this strip; both results filled with 0x55 so untouched fields show.
  DualIrisRequest Request(int irisWidth, int irisHeight) {
    DualIrisRequest r;
    std::memset(&r, 0x55, sizeof r);
    r.Size = sizeof r;
    r.Image = pixels_.data();
    r.Width = width_;
    r.Height = height_;
    r.LeftIrisBuffer = nullptr;
    r.RightIrisBuffer = nullptr;
    r.IrisWidth = irisWidth;
    r.IrisHeight = irisHeight;
    return r;
  }

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
};

}  // namespace testsupport
