// The texts a capture leaves for the user: the distance field after a capture, with the
// liveness check's pupil radii when it ran, and the dual panel's liveness messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace capture {

// Pupil radii in pixels of the last liveness check, without and with the flash; 0 where an
// eye was not measured.
struct PupilRadii {
  int32_t rightOff = 0;
  int32_t rightOn = 0;
  int32_t leftOff = 0;
  int32_t leftOn = 0;
};

// " Distance: %dmm"
std::string DistanceOnlyText(int32_t distance);

// " Distance: %dmm, Vivora Detection: Right off = %d, Right on = %d, Left off = %d, Left on = %d"
std::string VivoraStatusText(int32_t distance, const PupilRadii& pupils);

// The panel message for an eye whose pupil shrank under the flash (`eye` is "right" or
// "left"), with the shrinkage in percent; nothing when it did not shrink.
std::optional<std::string> VivoraMessage(const char* eye, int32_t radiusOff, int32_t radiusOn);

}  // namespace capture
