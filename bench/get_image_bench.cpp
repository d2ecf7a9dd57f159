// OcGetImage against a virtual camera. The throughput cases run a camera that outruns the
// library (--link-rate unlimited): a 640x180 iris preview strip and full 2560x1920 frames,
// RGB24. The caller-CPU case measures what a take costs its caller where frames come at the
// camera's own rate. The preview-cost case runs the viewer's iris preview as the viewer sees it,
// a camera at its own frame rate with the eye marks, the zone LED and acquisition readiness on,
// and reports what one frame costs the process: CPU time (all threads: the reader's transfer,
// the conversion, the analysis), its share of the frame interval, and the control transfers the
// camera served per frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "talcore.h"
#include "vcam_process.h"

namespace {

struct Camera {
  explicit Camera(std::vector<std::string> args = {}) : process(dir, std::move(args)) {}
  testsupport::DeviceDir dir;
  testsupport::VcamProcess process;
};

struct Window {
  int width, height, sourceWidth, sourceHeight, aoiY;
  uint16_t format;
  int bytesPerPixel;
};

constexpr Window kPreviewStripRgb24 = {640, 180, 640, 480, 150, OC_FORMAT_RGB24, 3};
constexpr Window kPreviewStripYuyv = {640, 180, 640, 480, 150, OC_FORMAT_YUYV, 2};
constexpr Window kStillRgb24 = {2560, 1920, 2560, 1920, 0, OC_FORMAT_RGB24, 3};

void Set(uint32_t control, int value) {
  OcSetControlValue(control, value, 2);
}

// Opens the camera and starts the window's stream; false (and the benchmark skipped) when not.
bool StartStream(benchmark::State& state, const Window& w) {
  if (OcOpen() != OC_SUCCESS) {
    state.SkipWithError("no camera");
    return false;
  }
  Set(OC_CONTROL_WINDOW_WIDTH, w.width);
  Set(OC_CONTROL_WINDOW_HEIGHT, w.height);
  Set(OC_CONTROL_SOURCE_WIDTH, w.sourceWidth);
  Set(OC_CONTROL_SOURCE_HEIGHT, w.sourceHeight);
  Set(OC_CONTROL_AOI_Y, w.aoiY);
  Set(OC_CONTROL_FORMAT, w.format);
  Set(OC_CONTROL_CAPTURE, 1);
  return true;
}

std::vector<uint8_t> PictureFor(const Window& w) {
  return std::vector<uint8_t>(static_cast<size_t>(w.width) * w.height * w.bytesPerPixel);
}

void Stream(benchmark::State& state, const Window& w) {
  Camera camera({"--link-rate", "unlimited"});
  if (!StartStream(state, w)) return;
  std::vector<uint8_t> picture = PictureFor(w);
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
  Stream(state, kPreviewStripRgb24);
}
void BM_GetImage_Still2560x1920(benchmark::State& state) {
  Stream(state, kStillRgb24);
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The caller's own CPU time per frame (the reader thread's is not counted) when the camera
// sends at its own pace over the default link: a take that has to wait for the next frame
// sleeps until the reader fills a slot. Reported as a share of one core (goal: under 1 %).
void BM_GetImage_CallerCpuAtCameraRate640x180Yuyv(benchmark::State& state) {
  Camera camera;
  if (!StartStream(state, kPreviewStripYuyv)) return;
  std::vector<uint8_t> picture = PictureFor(kPreviewStripYuyv);
  uint32_t bytes = 0;
  // The first frame waits for the stream to start; it is not a frame at the camera's rate.
  if (OcGetImage(picture.data(), picture.size(), &bytes) != OC_SUCCESS) {
    state.SkipWithError("no first frame");
    OcClose();
    return;
  }
  const double cpuStart = ThreadCpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (OcGetImage(picture.data(), picture.size(), &bytes) != OC_SUCCESS) {
      state.SkipWithError("OcGetImage failed");
      break;
    }
    benchmark::DoNotOptimize(picture.data());
  }
  const double cpu = ThreadCpuSeconds() - cpuStart;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double frames = static_cast<double>(state.iterations());
  state.counters["frames_per_s"] = frames / wall;
  state.counters["caller_cpu_us_per_frame"] = 1e6 * cpu / frames;
  state.counters["caller_core_percent"] = 100 * cpu / wall;
  OcClose();
}

BENCHMARK(BM_GetImage_PreviewStrip640x180)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GetImage_Still2560x1920)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetImage_CallerCpuAtCameraRate640x180Yuyv)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(300);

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
  if (!StartStream(state, kPreviewStripRgb24)) return;
  Set(OC_CONTROL_OVERLAY, 1);
  Set(OC_CONTROL_RGB_LED, 8);
  Set(OC_CONTROL_AUTO_ACQUIRE, 1);
  std::vector<uint8_t> picture = PictureFor(kPreviewStripRgb24);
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
