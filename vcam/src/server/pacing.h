// Frame timing on the bulk pipe. A frame takes as long as the longer of its exposure and its
// transfer over the link; camera time always advances by that much per frame, while the wall
// clock waits for it only when the link rate is limited. However long the pipe was idle, a
// frame's last byte leaves no sooner than its size at the link rate after its first byte.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace vcam::server {

// A USB 2.0 high-speed bulk pipe in practice.
inline constexpr double kDefaultLinkBytesPerSecond = 40e6;

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // No rate: unlimited, frames leave as soon as they are asked for.
  explicit FramePacer(std::optional<double> linkBytesPerSecond);

  bool Unlimited() const { return !linkRate_.has_value(); }

  // Camera time one frame of `bytes` takes; unlimited links are modelled at the default
  // rate so that a run covers the same camera time whatever the link.
  double FrameSeconds(size_t bytes, double exposureSeconds) const;

  // The earliest moment a frame of `frameSeconds` may start leaving.
  Clock::time_point Due(double frameSeconds) const;
  void Started(Clock::time_point when) { lastStart_ = when; }

  // The earliest moment the last of `bytes` whose first byte left at `firstByte` may leave.
  Clock::time_point LastByteDue(Clock::time_point firstByte, size_t bytes) const;

 private:
  std::optional<double> linkRate_;
  Clock::time_point lastStart_{};
};

}  // namespace vcam::server
