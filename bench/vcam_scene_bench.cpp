// How fast the virtual camera draws what its sensors see: the iris strips the viewer streams,
// full sensor frames, the colour face frame, and the brightness estimate the camera's own
// automatic gain polls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "scene/scene.h"

namespace {

using vcam::scene::Exposure;
using vcam::scene::MakeRenderer;
using vcam::scene::Readout;
using vcam::scene::Sensor;
using vcam::scene::Subject;

// Only the vertical offset is derived, so the window sits in the middle rows of the source: a
// 180-row strip from a 480-row source starts at row 150, and a full-height window starts at 0. The
// offset counts source rows, not sensor rows.
Readout Window(int sensorW, int sensorH, int sourceW, int sourceH, int width, int height) {
  Readout r;
  r.sensorWidth = sensorW;
  r.sensorHeight = sensorH;
  r.sourceWidth = sourceW;
  r.sourceHeight = sourceH;
  r.windowWidth = width;
  r.windowHeight = height;
  r.aoiY = (sourceH - height) / 2;
  return r;
}

Exposure IrisExposure() {
  Exposure e;
  e.irLevel = 20;
  e.analogGain = 14;
  e.shutterSeconds = 1.0 / 180;
  return e;
}

// The renderer and buffer are made once, ahead of the timed loop, so only drawing is measured.
void Render(benchmark::State& state, Sensor sensor, const Readout& readout,
            const Exposure& exposure, double distanceMm) {
  auto renderer = MakeRenderer(sensor, 1);
  // Two bytes per window pixel, so the 640 x 180 strip takes 230400. The cast comes first so that
  // the whole product is computed as size_t.
  std::vector<uint8_t> out(static_cast<size_t>(readout.windowWidth) * readout.windowHeight * 2);
  Subject subject;
  subject.distanceMm = distanceMm;
  double time = 0;
  for (auto _ : state) {
    renderer->Render(readout, exposure, subject, time, out.data(), nullptr);
    benchmark::DoNotOptimize(out.data());
    // Each pass draws the scene a thirtieth of a second later instead of repeating one instant.
    time += 1.0 / 30;
  }
  // Items are pixels, which makes rates comparable between window sizes. The 64-bit iteration
  // count leads the product: at 2560 x 1920, 437 frames already exceed a 32-bit int.
  state.SetItemsProcessed(state.iterations() * readout.windowWidth * readout.windowHeight);
}

void BM_IrisStrip640x180(benchmark::State& state) {
  Render(state, Sensor::Iris, Window(2560, 1920, 640, 480, 640, 180), IrisExposure(), 300);
}
BENCHMARK(BM_IrisStrip640x180);

void BM_IrisStrip2560x720(benchmark::State& state) {
  Render(state, Sensor::Iris, Window(2560, 1920, 2560, 1920, 2560, 720), IrisExposure(), 300);
}
BENCHMARK(BM_IrisStrip2560x720)->Unit(benchmark::kMillisecond);

void BM_IrisFrame2560x1920(benchmark::State& state) {
  Render(state, Sensor::Iris, Window(2560, 1920, 2560, 1920, 2560, 1920), IrisExposure(), 300);
}
BENCHMARK(BM_IrisFrame2560x1920)->Unit(benchmark::kMillisecond);

// Out of focus: the defocus blur adds two passes over the frame.
void BM_IrisFrame2560x1920Defocused(benchmark::State& state) {
  // Only the distance differs from BM_IrisFrame2560x1920, so the gap between the two results is
  // the cost of the blur.
  Render(state, Sensor::Iris, Window(2560, 1920, 2560, 1920, 2560, 1920), IrisExposure(), 400);
}
BENCHMARK(BM_IrisFrame2560x1920Defocused)->Unit(benchmark::kMillisecond);

void BM_FaceFrame1600x1200(benchmark::State& state) {
  Render(state, Sensor::Face, Window(1600, 1200, 1600, 1200, 1600, 1200), Exposure{}, 300);
}
BENCHMARK(BM_FaceFrame1600x1200)->Unit(benchmark::kMillisecond);

// No picture is drawn into a buffer here. The exposure and subject are built inside the loop, so
// their small cost is part of the figure.
void BM_IrisMeanLuma(benchmark::State& state) {
  auto renderer = MakeRenderer(Sensor::Iris, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer->MeanLuma(IrisExposure(), Subject{}));
  }
}
BENCHMARK(BM_IrisMeanLuma);

}  // namespace
