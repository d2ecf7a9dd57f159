// The camera's colour processing after the tone curve: brightness, contrast, saturation and
// the colour cast left by red and blue gains that differ from what the light calls for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vcam::device {

// Register levels; 128 is neutral. The shifts are chroma offsets in code values.
struct PictureSettings {
  uint16_t brightness = 128;
  uint16_t contrast = 128;
  uint16_t saturation = 128;
  int redShift = 0;
  int blueShift = 0;
  bool operator==(const PictureSettings&) const = default;
};

class PictureAdjust {
 public:
  void Configure(const PictureSettings& settings);
  bool IsIdentity() const { return identity_; }
  // Maps every Y, U and V byte of a YUYV buffer through the three tables.
  void Apply(uint8_t* yuyv, size_t pixels) const;

 private:
  std::array<uint8_t, 256> y_{}, u_{}, v_{};
  bool identity_ = true;
};

}  // namespace vcam::device
