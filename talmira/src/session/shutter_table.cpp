// The shutter step table.
#include "shutter_table.h"

#include <cstddef>

namespace talmira {

namespace {

// Builds the ascending list of exposure denominators for a shutter rate and finds a position in
// it. Whole denominators come first, then those of the shutter values left over.
constexpr int kFirstLinearStep = 4;
constexpr int kLastLinearStep = kFirstLinearStep + kMaxShutterSteps - 1;

int Nearest(double v) { return static_cast<int>(v + 0.5); }

}  // namespace

std::vector<int32_t> BuildShutterSteps(int32_t rate) {
  std::vector<int32_t> steps;
  if (rate == 0) return steps;
  const double r = static_cast<uint32_t>(rate);
  int previous = 0;
  int j = 0;
  for (int x = kFirstLinearStep;; ++x) {
    j = Nearest(r / x);
    // For rate 100, x = 12 and x = 13 both round to 8 units, so the run ends at 12 and goes on
    // from 7 units: 14, 17, 20, 25, 33, 50, 100.
    if (j == previous) {
      --j;
      break;
    }
    steps.push_back(x);
    previous = j;
    if (x == kLastLinearStep) break;
  }
  for (; j > 0 && static_cast<int>(steps.size()) < kMaxShutterSteps; --j)
    steps.push_back(Nearest(r / j));
  return steps;
}

int FirstStepNotBelow(const std::vector<int32_t>& steps, uint32_t exposure) {
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (static_cast<uint32_t>(steps[i]) >= exposure) return static_cast<int>(i);
  return static_cast<int>(steps.size());
}

}  // namespace talmira
