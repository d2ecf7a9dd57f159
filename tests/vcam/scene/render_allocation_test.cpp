// Render runs on the camera's frame path: once a readout size has been seen it must not touch
// the heap, in focus or out of it, for either sensor. Counted with a replaced operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "scene/scene.h"
#include "scene_test_support.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace vcam::scene {
namespace {

TEST(RenderAllocation, SecondAndLaterFramesOfAReadoutAllocateNothing) {
  struct Case {
    Sensor sensor;
    Readout readout;
  } cases[] = {{Sensor::Iris, testing::Strip(640, 180)}, {Sensor::Face, testing::Strip(320, 240)}};
  for (const Case& c : cases) {
    auto renderer = MakeRenderer(c.sensor, 4);
    std::vector<uint8_t> out(static_cast<size_t>(c.readout.windowWidth) * c.readout.windowHeight *
                             2);
    Exposure exposure = testing::GoodIrisExposure();
    Subject subject;
    GroundTruth truth;
    renderer->Render(c.readout, exposure, subject, 0, out.data(), &truth);
    renderer->MeanLuma(exposure, subject);

    const long before = allocations.load();
    for (const double distance : {300.0, 420.0, 220.0}) {  // sharp, then defocused
      subject.distanceMm = distance;
      exposure.flash = distance > 400;
      renderer->Render(c.readout, exposure, subject, distance / 100, out.data(), &truth);
      renderer->MeanLuma(exposure, subject);
    }
    subject.present = false;
    renderer->Render(c.readout, exposure, subject, 5, out.data(), &truth);
    EXPECT_EQ(allocations.load(), before);
  }
}

}  // namespace
}  // namespace vcam::scene
