// What talcoresrc costs beside the library alone, for the same mode against a virtual camera at
// its own frame rate: CPU time per frame of the whole process (the library's reader thread
// included) and of the thread that takes the frames (the element's streaming thread, which
// also reverses the rows and pushes the buffer on; or a plain loop of OcGetImage through the
// capture layer's preview start, as the element starts it). The row reversal alone, beside a
// copy of the same bytes, shows what turning a picture top row first costs.
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "row_order.h"
#include "settings/viewer_settings.h"
#include "setup/camera_setup.h"
#include "vcam_process.h"

namespace {

constexpr int kFrames = 300;

struct Mode {
  int32_t resolution;  // the viewer's strip mode id
  int32_t format;      // OC_FORMAT_*
  const char* caps;
  int width, height, bytesPerPixel;
};

constexpr Mode kStripBgr = {
    261, OC_FORMAT_RGB24, "video/x-raw,format=BGR,width=640,height=180", 640, 180, 3};
constexpr Mode kWideStripGray = {
    262, OC_FORMAT_RGB8, "video/x-raw,format=GRAY8,width=2560,height=720", 2560, 720, 1};

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// GStreamer with the build's plugin and a registry of this run's own.
void StartGstreamer() {
  static const bool started = [] {
    char folder[] = "/tmp/gst-bench-XXXXXX";
    if (mkdtemp(folder)) setenv("GST_REGISTRY", (std::string(folder) + "/registry.bin").c_str(), 1);
    setenv("GST_PLUGIN_PATH", ORVANTA_GST_PLUGIN_DIR, 1);
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)started;
}

void Report(benchmark::State& state, double process, double thread, int frames) {
  state.counters["process_us_per_frame"] = process * 1e6 / frames;
  state.counters["thread_us_per_frame"] = thread * 1e6 / frames;
}

// The library alone: the element's start-up and preview start, then OcGetImage into one picture.
void GetImageAlone(benchmark::State& state, const Mode& mode) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera(dir);
  capture::Camera library;
  capture::CameraLink link{library, false, {}};
  capture::ViewerSettings settings;
  settings.Iris.Overlay = 0;
  settings.Iris.PreviewRes = mode.resolution;
  settings.Iris.PreviewFormat = mode.format;
  if (capture::StartCamera(link, settings) != 0) return state.SkipWithError("no camera");
  capture::ApplyCameraSettings(library, settings);
  capture::StartPreview(library, settings);
  std::vector<uint8_t> picture(size_t(mode.width) * mode.height * mode.bytesPerPixel);
  uint32_t bytes = 0;
  library.GetImage(picture.data(), picture.size(), &bytes);  // the stream is running
  double process = 0, thread = 0;
  for (auto _ : state) {
    const double process0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double thread0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < kFrames; ++i) {
      if (const int32_t status = library.GetImage(picture.data(), picture.size(), &bytes))
        return state.SkipWithError(("OcGetImage failed: " + std::to_string(status)).c_str());
    }
    process += Seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    thread += Seconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
  }
  library.Close();
  Report(state, process, thread, kFrames * static_cast<int>(state.iterations()));
}

// The streaming thread's CPU clock at the first and the last of the buffers counted.
struct StreamingClock {
  std::atomic<int> buffers{0};
  double first = 0, last = 0;
};

GstPadProbeReturn CountBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
  auto* clock = static_cast<StreamingClock*>(data);
  const int n = ++clock->buffers;
  if (n == 1) clock->first = Seconds(CLOCK_THREAD_CPUTIME_ID);
  if (n == kFrames + 1) clock->last = Seconds(CLOCK_THREAD_CPUTIME_ID);
  return GST_PAD_PROBE_OK;
}

// The element: a pipeline of kFrames + 1 buffers into fakesink, its first buffer the start.
void Element(benchmark::State& state, const Mode& mode) {
  StartGstreamer();
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera(dir);
  double process = 0, thread = 0;
  for (auto _ : state) {
    const std::string description =
        "talcoresrc name=src num-buffers=" + std::to_string(kFrames + 1) + " ! " + mode.caps +
        " ! fakesink";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstPad* pad = gst_element_get_static_pad(src, "src");
    StreamingClock clock;
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, CountBuffer, &clock, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (clock.buffers.load() < 1) g_usleep(200);
    const double processFirst = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* end = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool done = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    process += Seconds(CLOCK_PROCESS_CPUTIME_ID) - processFirst;
    thread += clock.last - clock.first;
    if (end) gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pad);
    gst_object_unref(src);
    gst_object_unref(pipeline);
    if (!done) return state.SkipWithError("the pipeline failed");
  }
  Report(state, process, thread, kFrames * static_cast<int>(state.iterations()));
}

void ReverseRows(benchmark::State& state, const Mode& mode) {
  const size_t rowBytes = size_t(mode.width) * mode.bytesPerPixel;
  std::vector<uint8_t> picture(rowBytes * mode.height, 7);
  for (auto _ : state) {
    talcoregst::ReverseRows(picture.data(), rowBytes, mode.height);
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture.size()));
}

void CopyOfTheSameBytes(benchmark::State& state, const Mode& mode) {
  std::vector<uint8_t> from(size_t(mode.width) * mode.height * mode.bytesPerPixel, 7);
  std::vector<uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(from.size()));
}

}  // namespace

BENCHMARK_CAPTURE(GetImageAlone, strip_640x180_bgr, kStripBgr)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(Element, strip_640x180_bgr, kStripBgr)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(GetImageAlone, strip_2560x720_gray8, kWideStripGray)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(Element, strip_2560x720_gray8, kWideStripGray)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(ReverseRows, strip_640x180_bgr, kStripBgr);
BENCHMARK_CAPTURE(CopyOfTheSameBytes, strip_640x180_bgr, kStripBgr);
BENCHMARK_CAPTURE(ReverseRows, strip_2560x720_gray8, kWideStripGray);
BENCHMARK_CAPTURE(CopyOfTheSameBytes, strip_2560x720_gray8, kWideStripGray);
