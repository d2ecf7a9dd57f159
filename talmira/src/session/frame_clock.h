// The frame rate of the preview over its last 30 shown frames: a ring of 31 millisecond tick
// counts, restarted whenever the preview starts or a still is shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace talmira {

class FrameClock {
 public:
  void Reset(uint32_t now);
  void Tick(uint32_t now);
  // " Frame Rate: %1.1f fps" over the frames in the ring, " Frame Rate: 0.0 fps" when no time
  // has passed between the oldest and the newest tick.
  std::string RateText() const;

 private:
  static constexpr int kSlots = 31;
  std::array<uint32_t, kSlots> ticks_{};
  int newest_ = 0;
  int oldest_ = 0;
};

// " Distance: Nominal = %dmm, Actual = %dmm"
std::string DistanceText(int32_t nominal, int32_t actual);

}  // namespace talmira
