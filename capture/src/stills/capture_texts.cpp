// Capture texts, formatted as the status bar and the dual panel show them.
#include "stills/capture_texts.h"

#include <cstdio>

namespace capture {

// Formats the capture texts in fixed stack buffers with snprintf, which cuts a long text short
// instead of overrunning, and returns copies as strings.
std::string DistanceOnlyText(int32_t distance) {
  char text[48];
  std::snprintf(text, sizeof text, " Distance: %dmm", distance);
  return text;
}

std::string VivoraStatusText(int32_t distance, const PupilRadii& p) {
  char text[160];
  std::snprintf(text, sizeof text,
                " Distance: %dmm, Vivora Detection: Right off = %d, Right on = %d, Left off = %d, "
                "Left on = %d",
                distance, p.rightOff, p.rightOn, p.leftOff, p.leftOn);
  return text;
}

std::optional<std::string> VivoraMessage(const char* eye, int32_t radiusOff, int32_t radiusOn) {
  // Equal radii give no message either. With radii of 0 or more, getting past this test means
  // radiusOff is at least 1, so the division has no zero divisor.
  if (radiusOff <= radiusOn) return std::nullopt;
  const float ratio = static_cast<float>(radiusOn) / static_cast<float>(radiusOff);
  // 40 without and 30 with the flash give a ratio of 0.75 and a change of 25.0.
  const double change = 100.0 - static_cast<double>(ratio) * 100.0;
  char text[96];
  std::snprintf(text, sizeof text, " !!! Vivora detected %s eye with %1.1f%% change !!! ", eye,
                change);
  return text;
}

}  // namespace capture
