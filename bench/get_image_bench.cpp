// OcGetImage throughput against a virtual camera that outruns the library
// (--link-rate unlimited): a 640x180 iris preview strip and full 2560x1920 frames, RGB24.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "talcore.h"
#include "vcam_process.h"

namespace {

struct Camera {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess process{dir, {"--link-rate", "unlimited"}};
};

void Set(uint32_t control, int value) {
  OcSetControlValue(control, value, 2);
}

void Stream(benchmark::State& state, int windowW, int windowH, int sourceW, int sourceH, int aoiY) {
  Camera camera;
  if (OcOpen() != OC_SUCCESS) {
    state.SkipWithError("no camera");
    return;
  }
  Set(OC_CONTROL_WINDOW_WIDTH, windowW);
  Set(OC_CONTROL_WINDOW_HEIGHT, windowH);
  Set(OC_CONTROL_SOURCE_WIDTH, sourceW);
  Set(OC_CONTROL_SOURCE_HEIGHT, sourceH);
  Set(OC_CONTROL_AOI_Y, aoiY);
  Set(OC_CONTROL_FORMAT, OC_FORMAT_RGB24);
  Set(OC_CONTROL_CAPTURE, 1);
  std::vector<uint8_t> picture(static_cast<size_t>(windowW) * windowH * 3);
  uint32_t bytes = 0;
  for (auto _ : state) {
    if (OcGetImage(picture.data(), picture.size(), &bytes) != OC_SUCCESS) {
      state.SkipWithError("OcGetImage failed");
      break;
    }
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture.size()));
  OcClose();
}

void BM_GetImage_PreviewStrip640x180(benchmark::State& state) {
  Stream(state, 640, 180, 640, 480, 150);
}
void BM_GetImage_Still2560x1920(benchmark::State& state) {
  Stream(state, 2560, 1920, 2560, 1920, 0);
}

BENCHMARK(BM_GetImage_PreviewStrip640x180)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GetImage_Still2560x1920)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
