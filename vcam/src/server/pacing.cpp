// A host that reads late gets its frame at once (the camera had it ready); one that reads
// early waits for the frame time to pass.
#include "server/pacing.h"

#include <algorithm>

namespace vcam::server {

FramePacer::FramePacer(std::optional<double> linkBytesPerSecond) : linkRate_(linkBytesPerSecond) {}

double FramePacer::FrameSeconds(size_t bytes, double exposureSeconds) const {
  const double rate = linkRate_.value_or(kDefaultLinkBytesPerSecond);
  return std::max(exposureSeconds, static_cast<double>(bytes) / rate);
}

FramePacer::Clock::time_point FramePacer::Due(double frameSeconds) const {
  if (Unlimited()) return Clock::now();
  return lastStart_ +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds));
}

FramePacer::Clock::time_point FramePacer::LastByteDue(Clock::time_point firstByte,
                                                      size_t bytes) const {
  if (Unlimited()) return firstByte;
  return firstByte + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(static_cast<double>(bytes) / *linkRate_));
}

}  // namespace vcam::server
