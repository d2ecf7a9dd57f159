// The real library, with every control write a program makes noted on its way through, so a
// test can check the program's order and sizes as well as what reached the camera.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "setup/camera.h"

namespace capture::testing {

struct ControlWrite {
  uint32_t id;
  int32_t value;
  uint32_t bytes;
  bool operator==(const ControlWrite&) const = default;
};

class RecordingCamera : public Camera {
 public:
  int32_t SetControl(uint32_t id, int32_t value, uint32_t valueBytes = 4) override {
    writes.push_back({id, value, valueBytes});
    return Camera::SetControl(id, value, valueBytes);
  }
  int32_t GetControl(uint32_t id, void* buffer, uint32_t bufferBytes) override {
    reads.push_back(id);
    return Camera::GetControl(id, buffer, bufferBytes);
  }
  void Clear() {
    writes.clear();
    reads.clear();
  }

  std::vector<ControlWrite> writes;
  std::vector<uint32_t> reads;
};

// The real library, with the dual-iris requests as the program made them and an optional hook
// that runs just before an image is fetched (to unplug the camera mid-capture).
class CaptureCamera : public RecordingCamera {
 public:
  int32_t GetDualIrisImages(DualIrisRequest* request) override {
    irisRequests.push_back(*request);
    return RecordingCamera::GetDualIrisImages(request);
  }
  int32_t GetImage(uint8_t* buffer, uint32_t capacity, uint32_t* imageBytes) override {
    if (beforeGetImage) std::exchange(beforeGetImage, nullptr)();
    return RecordingCamera::GetImage(buffer, capacity, imageBytes);
  }
  std::vector<DualIrisRequest> irisRequests;
  std::function<void()> beforeGetImage;
};

}  // namespace capture::testing
