// What an unplugged camera costs a host that leaves its stream running: the whole process's
// CPU time per 100 ms of wall time while the reader keeps retrying a camera that is gone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "talcore.h"
#include "vcam_process.h"

namespace {

void BM_UnpluggedStreamIdle100ms(benchmark::State& state) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera(dir, {"--link-rate", "unlimited"});
  std::vector<uint8_t> picture(320 * 240);
  uint32_t bytes = 0;
  if (OcOpen() != OC_SUCCESS || OcSetControlValue(OC_CONTROL_RESOLUTION, 4, 2) != OC_SUCCESS ||
      OcSetControlValue(OC_CONTROL_FORMAT, OC_FORMAT_RGB8, 2) != OC_SUCCESS ||
      OcSetControlValue(OC_CONTROL_CAPTURE, 1, 2) != OC_SUCCESS ||
      OcGetImage(picture.data(), picture.size(), &bytes) != OC_SUCCESS) {
    state.SkipWithError("no stream");
    OcClose();
    return;
  }
  camera.Ctl("unplug");
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  OcClose();
}

BENCHMARK(BM_UnpluggedStreamIdle100ms)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(100);

}  // namespace
