// OcGetImage against a virtual camera. The throughput cases run a camera that outruns the
// library (--link-rate unlimited): a 640x180 iris preview strip and full 2560x1920 frames,
// RGB24. The preview-cost case runs the viewer's iris preview as the viewer sees it, a camera
// at its own frame rate with the eye marks, the zone LED and acquisition readiness on, and
// reports what one frame costs the process: CPU time (all threads: the reader's transfer, the
// conversion, the analysis), its share of the frame interval, and the control transfers the
// camera served per frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <vector>

#include "talcore.h"
#include "vcam_process.h"

namespace {

struct Camera {
  explicit Camera(std::vector<std::string> args = {}) : process(dir, std::move(args)) {}
  testsupport::DeviceDir dir;
  testsupport::VcamProcess process;
};

void Set(uint32_t control, int value) {
  OcSetControlValue(control, value, 2);
}

void StartStream(int windowW, int windowH, int sourceW, int sourceH, int aoiY) {
  Set(OC_CONTROL_WINDOW_WIDTH, windowW);
  Set(OC_CONTROL_WINDOW_HEIGHT, windowH);
  Set(OC_CONTROL_SOURCE_WIDTH, sourceW);
  Set(OC_CONTROL_SOURCE_HEIGHT, sourceH);
  Set(OC_CONTROL_AOI_Y, aoiY);
  Set(OC_CONTROL_FORMAT, OC_FORMAT_RGB24);
  Set(OC_CONTROL_CAPTURE, 1);
}

void Stream(benchmark::State& state, int windowW, int windowH, int sourceW, int sourceH, int aoiY) {
  Camera camera({"--link-rate", "unlimited"});
  if (OcOpen() != OC_SUCCESS) {
    state.SkipWithError("no camera");
    return;
  }
  StartStream(windowW, windowH, sourceW, sourceH, aoiY);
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

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Register reads and writes (word and block) the camera has served since it started.
int64_t ControlTransfers(const testsupport::VcamProcess& camera) {
  const nlohmann::json counts = camera.State()["counts"];
  int64_t total = 0;
  for (const auto& [channel, registers] : counts.items()) {
    for (const auto& [reg, count] : registers.items()) {
      total += count["reads"].get<int64_t>() + count["writes"].get<int64_t>();
    }
  }
  return total;
}

// The iris preview at the camera's own pace (the default 40 MB/s link: a 640x180 strip takes
// the longer of its 5.8 ms transfer and its exposure). Each iteration is one frame; the
// iteration time is the frame interval.
void BM_GetImage_IrisPreviewCost(benchmark::State& state) {
  Camera camera;
  if (OcOpen() != OC_SUCCESS) {
    state.SkipWithError("no camera");
    return;
  }
  Set(OC_CONTROL_OVERLAY, 1);
  Set(OC_CONTROL_RGB_LED, 8);
  Set(OC_CONTROL_AUTO_ACQUIRE, 1);
  StartStream(640, 180, 640, 480, 150);
  std::vector<uint8_t> picture(640 * 180 * 3);
  uint32_t bytes = 0;
  // The exposure settles first, so the frames measured run at the settled frame rate.
  for (int i = 0; i < 200; ++i) OcGetImage(picture.data(), picture.size(), &bytes);

  const int64_t transfersBefore = ControlTransfers(camera.process);
  rusage usageBefore{};
  getrusage(RUSAGE_SELF, &usageBefore);
  const double cpuBefore = ProcessCpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (OcGetImage(picture.data(), picture.size(), &bytes) != OC_SUCCESS) {
      state.SkipWithError("OcGetImage failed");
      break;
    }
    benchmark::DoNotOptimize(picture.data());
  }
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const int64_t transfers = ControlTransfers(camera.process) - transfersBefore;
  OcClose();

  const auto frames = static_cast<double>(state.iterations());
  state.counters["cpu_us_per_frame"] = 1e6 * cpu / frames;
  state.counters["interval_us"] = 1e6 * wall / frames;
  state.counters["cpu_pct_of_interval"] = 100 * cpu / wall;
  state.counters["transfers_per_frame"] = static_cast<double>(transfers) / frames;
  // Each switch into the kernel's scheduler and back costs more than most of the work itself.
  state.counters["switches_per_frame"] =
      static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw - usageBefore.ru_nvcsw -
                          usageBefore.ru_nivcsw) /
      frames;
  state.counters["page_faults_per_frame"] =
      static_cast<double>(usage.ru_minflt + usage.ru_majflt - usageBefore.ru_minflt -
                          usageBefore.ru_majflt) /
      frames;
}

BENCHMARK(BM_GetImage_IrisPreviewCost)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

}  // namespace
