// The viewer's live preview against a real camera: frames the viewer shows per second against
// frames the camera delivers, and the viewer's own CPU time per shown frame (its user-interface
// thread, less the time spent inside the library's calls). The default iris preview, 640 x 180
// RGB24, at the camera's default link rate and with an unlimited link.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <ctime>
#include <memory>

#include "main_window.h"
#include "settings/viewer_settings.h"
#include "settings_store.h"
#include "stored_settings.h"
#include "vcam_process.h"

namespace {

int64_t ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The real library, timing the calls the viewer makes into it.
class TimedCamera : public capture::Camera {
 public:
  int32_t GetImage(uint8_t* buffer, uint32_t capacity, uint32_t* bytes) override {
    const int64_t start = ThreadCpuNs();
    const int32_t result = Camera::GetImage(buffer, capacity, bytes);
    libraryNs += ThreadCpuNs() - start;
    if (result == OC_SUCCESS) ++framesShown;
    return result;
  }
  int32_t GetControl(uint32_t id, void* buffer, uint32_t bytes) override {
    const int64_t start = ThreadCpuNs();
    const int32_t result = Camera::GetControl(id, buffer, bytes);
    libraryNs += ThreadCpuNs() - start;
    return result;
  }
  int32_t SetControl(uint32_t id, int32_t value, uint32_t bytes) override {
    const int64_t start = ThreadCpuNs();
    const int32_t result = Camera::SetControl(id, value, bytes);
    libraryNs += ThreadCpuNs() - start;
    return result;
  }
  int64_t libraryNs = 0;
  int64_t framesShown = 0;
};

// Settings in memory: what was saved last is what loads.
class MemoryStore : public talmira::SettingsStore {
 public:
  std::optional<talmira::StoredValues> Load() override { return values; }
  bool Save(const std::vector<std::pair<std::string, std::string>>& written) override {
    values = talmira::StoredValues(written.begin(), written.end());
    return true;
  }
  std::optional<std::string> SetAside() override { return std::nullopt; }
  std::optional<talmira::StoredValues> values;
};

QApplication& App() {
  static int argc = 1;
  static char name[] = "viewer_frames_bench";
  static char* argv[] = {name, nullptr};
  // Once, before Qt starts a thread that may read the environment.
  [[maybe_unused]] static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

void RunEventLoop(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

void ShowPreview(benchmark::State& state, std::vector<std::string> cameraArgs) {
  App();
  testsupport::DeviceDir dir;
  testsupport::VcamProcess vcam(dir, std::move(cameraArgs));
  TimedCamera camera;
  MemoryStore store;
  capture::ViewerSettings settings;
  settings.Iris.AutoAcquire = 0;  // the preview only: no still interrupts it
  talmira::SaveSettings(store, settings);

  talmira::MainWindow window(camera, store);
  window.show();
  for (int i = 0; i < 100 && camera.framesShown < 30; ++i) RunEventLoop(50);
  if (camera.framesShown < 30) {
    state.SkipWithError("the preview did not start");
    return;
  }

  int64_t shown = 0, delivered = 0, viewerNs = 0;
  for (auto _ : state) {
    const int64_t sentBefore = vcam.State()["framesSent"].get<int64_t>();
    const int64_t shownBefore = camera.framesShown;
    const int64_t cpuBefore = ThreadCpuNs();
    const int64_t libraryBefore = camera.libraryNs;
    RunEventLoop(1000);
    viewerNs += (ThreadCpuNs() - cpuBefore) - (camera.libraryNs - libraryBefore);
    shown += camera.framesShown - shownBefore;
    delivered += vcam.State()["framesSent"].get<int64_t>() - sentBefore;
  }
  const double seconds = static_cast<double>(state.iterations());
  state.counters["shown_fps"] = static_cast<double>(shown) / seconds;
  state.counters["delivered_fps"] = static_cast<double>(delivered) / seconds;
  state.counters["shown_share"] = delivered ? static_cast<double>(shown) / delivered : 0.0;
  state.counters["viewer_cpu_us_per_frame"] =
      shown ? static_cast<double>(viewerNs) / 1000.0 / static_cast<double>(shown) : 0.0;
  window.close();
}

void BM_ViewerPreview_DefaultLink(benchmark::State& state) { ShowPreview(state, {}); }
void BM_ViewerPreview_UnlimitedLink(benchmark::State& state) {
  ShowPreview(state, {"--link-rate", "unlimited"});
}

BENCHMARK(BM_ViewerPreview_DefaultLink)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerPreview_UnlimitedLink)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
