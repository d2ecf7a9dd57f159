// The viewer's live preview against a real camera: frames the viewer shows per second against
// frames the camera delivers, and the viewer's own CPU time per shown frame (its user-interface
// thread, less the time spent inside the library's calls), beside the same figure for the least
// a Qt program can do to show that preview: a plain widget that fetches each frame on the same
// 5 ms timer and paints it. The default iris preview, 640 x 180 RGB24, at the camera's default
// link rate and with an unlimited link.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <ctime>
#include <memory>

#include "main_window.h"
#include "settings/viewer_settings.h"
#include "settings_store.h"
#include "setup/camera_setup.h"
#include "stills/picture.h"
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

void RunEventLoop(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// The anchor: the preview picture fetched on a 5 ms timer and painted upright in a plain
// widget, with nothing else to do per frame.
class MinimalPreview : public QWidget {
 public:
  MinimalPreview(capture::Camera& camera, capture::Picture& picture)
      : camera_(camera),
        image_(picture.bits.data(), picture.width, picture.height, picture.width * 3,
               QImage::Format_BGR888) {
    resize(picture.width, picture.height);
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
      uint32_t bytes = 0;
      if (camera_.GetImage(const_cast<uchar*>(image_.constBits()),
                           static_cast<uint32_t>(image_.sizeInBytes()), &bytes) == OC_SUCCESS)
        update();
      timer_.start(5);
    });
    timer_.start(5);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.translate(0, image_.height());
    painter.scale(1, -1);
    painter.drawImage(0, 0, image_);
  }

 private:
  capture::Camera& camera_;
  QImage image_;
  QTimer timer_;
};

// Frames shown and the CPU time per shown frame outside the library, over `milliseconds`.
struct Measure {
  int64_t shown = 0;
  double cpuUsPerFrame = 0;
};

Measure MeasureFrames(TimedCamera& camera, int milliseconds) {
  const int64_t shownBefore = camera.framesShown;
  const int64_t cpuBefore = ThreadCpuNs();
  const int64_t libraryBefore = camera.libraryNs;
  RunEventLoop(milliseconds);
  const int64_t viewerNs = (ThreadCpuNs() - cpuBefore) - (camera.libraryNs - libraryBefore);
  Measure m;
  m.shown = camera.framesShown - shownBefore;
  m.cpuUsPerFrame = m.shown ? static_cast<double>(viewerNs) / 1000.0 / m.shown : 0.0;
  return m;
}

// The minimal widget's CPU time per frame on the camera the viewer has just let go.
double MinimalWidgetUsPerFrame(capture::ViewerSettings settings, int milliseconds) {
  TimedCamera camera;
  capture::CameraLink link{camera, false, {}};
  if (capture::StartCamera(link, settings) != 0) return 0;
  capture::ApplyCameraSettings(camera, settings);
  capture::Picture picture;
  const capture::CameraSettings& record = *settings.Active();
  const std::optional<capture::PictureSize> size =
      capture::ModeSize(record, capture::kPreviewFields);
  if (!size || record.PreviewFormat != OC_FORMAT_RGB24 ||
      capture::MakePicture(picture, size->width, size->height, record.PreviewFormat) != 0)
    return 0;
  capture::StartPreview(camera, settings);
  MinimalPreview widget(camera, picture);
  widget.show();
  RunEventLoop(500);  // the stream settles as it does for the viewer
  const double us = MeasureFrames(camera, milliseconds).cpuUsPerFrame;
  camera.Close();
  return us;
}

void ShowPreview(benchmark::State& state, std::vector<std::string> cameraArgs) {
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

  int64_t shown = 0, delivered = 0;
  double viewerUs = 0;
  for (auto _ : state) {
    const int64_t sentBefore = vcam.State()["framesSent"].get<int64_t>();
    const Measure m = MeasureFrames(camera, 1000);
    viewerUs += m.cpuUsPerFrame * static_cast<double>(m.shown);
    shown += m.shown;
    delivered += vcam.State()["framesSent"].get<int64_t>() - sentBefore;
  }
  window.close();
  const double seconds = static_cast<double>(state.iterations());
  const double viewerPerFrame = shown ? viewerUs / static_cast<double>(shown) : 0.0;
  const double minimalPerFrame =
      MinimalWidgetUsPerFrame(settings, static_cast<int>(1000 * state.iterations()));
  state.counters["shown_fps"] = static_cast<double>(shown) / seconds;
  state.counters["delivered_fps"] = static_cast<double>(delivered) / seconds;
  state.counters["shown_share"] = delivered ? static_cast<double>(shown) / delivered : 0.0;
  state.counters["viewer_cpu_us_per_frame"] = viewerPerFrame;
  state.counters["minimal_widget_cpu_us_per_frame"] = minimalPerFrame;
  // The goal is at most 1.3.
  state.counters["viewer_over_minimal"] =
      minimalPerFrame > 0 ? viewerPerFrame / minimalPerFrame : 0;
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

// The application lives on main's stack, so it is gone before Qt's own statics are.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
