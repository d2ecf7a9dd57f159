// The millisecond tick count: a wrapping 32-bit counter of a monotonic clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace talcore {

inline uint32_t SystemTickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace talcore
