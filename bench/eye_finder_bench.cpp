// The eye finder on rendered iris strips of the three strip widths, and a whole iris-preview
// OcGetImage (conversion, eye finder, illumination control) against a virtual camera that
// outruns the library (--link-rate unlimited).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "image/pixel_convert.h"
#include "iris/eye_finder.h"
#include "scene/scene.h"
#include "talcore.h"
#include "vcam_process.h"

namespace {

// A strip as the preview shows it: the middle band of the 4:3 source, well exposed, both eyes
// in focus.
std::vector<uint8_t> RenderStrip(int width, int height) {
  vcam::scene::Readout r;
  r.sensorWidth = 2560;
  r.sensorHeight = 1920;
  r.sourceWidth = width;
  r.sourceHeight = width * 3 / 4;
  r.windowWidth = width;
  r.windowHeight = height;
  r.aoiY = (r.sourceHeight - height) / 2;
  vcam::scene::Exposure e;
  e.irLevel = 12;
  e.shutterSeconds = 1.0 / 224;
  e.analogGain = 24;
  std::vector<uint8_t> yuyv(static_cast<size_t>(width) * height * 2), gray(yuyv.size() / 2);
  vcam::scene::MakeRenderer(vcam::scene::Sensor::Iris, 1)
      ->Render(r, e, vcam::scene::Subject{}, 0.5, yuyv.data(), nullptr);
  talcore::ConvertYuyvToGray8(gray.data(), width, height, yuyv.data());
  return gray;
}

void BM_FindEyes(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  std::vector<uint8_t> strip = RenderStrip(width, height);
  auto device = std::make_unique<talcore::DeviceState>();
  auto finder = std::make_unique<talcore::EyeFinderState>();
  device->EyeFinder = finder.get();
  DualIrisRequest request{};
  request.Image = strip.data();
  request.Width = width;
  request.Height = height;
  request.IrisWidth = width / 2;
  request.IrisHeight = height;
  int found = 0;
  for (auto _ : state) {
    found = talcore::FindEyes(*device, request) == 0;
    benchmark::DoNotOptimize(request);
  }
  if (!found || request.RightEye.NotFound || request.LeftEye.NotFound) {
    state.SkipWithError("the rendered eyes were not found");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strip.size()));
}
BENCHMARK(BM_FindEyes)
    ->Args({640, 180})
    ->Args({1280, 360})
    ->Args({2560, 720})
    ->Unit(benchmark::kMicrosecond);

void BM_GetImage_IrisPreview640x180(benchmark::State& state) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera(dir, {"--link-rate", "unlimited"});
  if (OcOpen() != OC_SUCCESS) {
    state.SkipWithError("no camera");
    return;
  }
  const int format = static_cast<int>(state.range(0));
  const std::pair<uint32_t, int> settings[] = {
      {OC_CONTROL_WINDOW_WIDTH, 640}, {OC_CONTROL_WINDOW_HEIGHT, 180},
      {OC_CONTROL_SOURCE_WIDTH, 640}, {OC_CONTROL_SOURCE_HEIGHT, 480},
      {OC_CONTROL_AOI_Y, 150},        {OC_CONTROL_FORMAT, format},
      {OC_CONTROL_CAPTURE, 1}};
  for (const auto& [control, value] : settings) OcSetControlValue(control, value, 2);
  std::vector<uint8_t> picture(640 * 180 * 3);  // room for any of the formats
  uint32_t bytes = 0;
  for (auto _ : state) {
    if (OcGetImage(picture.data(), picture.size(), &bytes) != OC_SUCCESS) {
      state.SkipWithError("OcGetImage failed");
      break;
    }
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(state.iterations());
  OcClose();
}
// Format 7 passes the frame through without analysis: the cost of the transfer alone.
BENCHMARK(BM_GetImage_IrisPreview640x180)
    ->Arg(OC_FORMAT_RGB8)
    ->Arg(OC_FORMAT_RGB24)
    ->Arg(OC_FORMAT_YUYV)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
