// Frame clock and the status bar's texts.
#include "frame_clock.h"

#include <cstdio>

namespace talmira {

// Measures the preview's rate with a ring of tick counts: Reset starts it with one tick, Tick
// appends and drops the oldest once the ring is full, and RateText divides the intervals held by
// the time they span.
void FrameClock::Reset(uint32_t now) {
  ticks_[0] = now;
  newest_ = oldest_ = 0;
}

void FrameClock::Tick(uint32_t now) {
  newest_ = (newest_ + 1) % kSlots;
  if (newest_ == oldest_) oldest_ = (oldest_ + 1) % kSlots;
  ticks_[newest_] = now;
}

std::string FrameClock::RateText() const {
  const uint32_t elapsed = ticks_[newest_] - ticks_[oldest_];
  // A full ring holds 30 intervals: with newest_ 0 and oldest_ 1 the plain difference would be -1.
  const int frames = (newest_ < oldest_ || newest_ == kSlots - 1) ? kSlots - 1 : newest_ - oldest_;
  char text[64];
  if (elapsed > 0) {
    const double rate = static_cast<double>(static_cast<float>(frames)) * 1000.0 /
                        static_cast<double>(static_cast<float>(elapsed));
    std::snprintf(text, sizeof text, " Frame Rate: %1.1f fps", rate);
  } else {
    std::snprintf(text, sizeof text, " Frame Rate: 0.0 fps");
  }
  return text;
}

std::string DistanceText(int32_t nominal, int32_t actual) {
  char text[96];
  std::snprintf(text, sizeof text, " Distance: Nominal = %dmm, Actual = %dmm", nominal, actual);
  return text;
}

}  // namespace talmira
