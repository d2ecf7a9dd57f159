// Lookup tables rebuilt only when a setting changes; one pass over the frame applies them.
#include "device/picture_adjust.h"

#include <algorithm>

namespace vcam::device {
namespace {

// Turns the settings into three 256-entry tables in Configure, which must run before Apply, since
// the tables start out all zero.
uint8_t Clamp(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

void PictureAdjust::Configure(const PictureSettings& s) {
  const int offset = (static_cast<int>(s.brightness) - 128) / 2;
  // The halving drops the remainder, so brightness 127 and 129 count as neutral too.
  identity_ = offset == 0 && s.contrast == 128 && s.saturation == 128 && s.redShift == 0 &&
              s.blueShift == 0;
  for (int i = 0; i < 256; ++i) {
    // With contrast 192 and brightness 148, input 200 becomes 128 + 108 + 10 = 246.
    y_[i] = Clamp(128 + (i - 128) * s.contrast / 128 + offset);
    const int chroma = (i - 128) * s.saturation / 128;
    u_[i] = Clamp(128 + chroma + s.blueShift);
    v_[i] = Clamp(128 + chroma + s.redShift);
  }
}

void PictureAdjust::Apply(uint8_t* yuyv, size_t pixels) const {
  for (size_t pair = 0; pair < pixels / 2; ++pair) {
    uint8_t* p = yuyv + pair * 4;
    p[0] = y_[p[0]];
    p[1] = u_[p[1]];
    p[2] = y_[p[2]];
    p[3] = v_[p[3]];
  }
}

}  // namespace vcam::device
