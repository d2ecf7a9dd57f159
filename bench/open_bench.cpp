// What opening the camera and switching its source cost: wall time, and the register
// transfers the virtual camera served (every word and block read or write, from its own
// counters), in all and through the indirect data register that carries the defect tables.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "talcore.h"
#include "vcam_process.h"

namespace {

constexpr const char* kIndirectData = "65";

struct Transfers {
  int64_t all = 0, indirectData = 0;
};

Transfers Count(const testsupport::VcamProcess& camera) {
  const nlohmann::json counts = camera.State()["counts"];
  Transfers t;
  for (const auto& [channel, registers] : counts.items()) {
    for (const auto& [reg, count] : registers.items()) {
      const int64_t n = count["reads"].get<int64_t>() + count["writes"].get<int64_t>();
      t.all += n;
      if (reg == kIndirectData) t.indirectData += n;
    }
  }
  return t;
}

// Runs `step` once outside the timing and reports the transfers it took.
template <typename Step>
void CountOnce(benchmark::State& state, const testsupport::VcamProcess& camera, Step step) {
  const Transfers before = Count(camera);
  step();
  const Transfers after = Count(camera);
  state.counters["transfers"] = static_cast<double>(after.all - before.all);
  state.counters["indirect_data_transfers"] =
      static_cast<double>(after.indirectData - before.indirectData);
}

void BM_Open(benchmark::State& state) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera(dir);
  CountOnce(state, camera, [] { OcOpen(); });
  OcClose();
  for (auto _ : state) {
    if (OcOpen() != OC_SUCCESS) {
      state.SkipWithError("no camera");
      break;
    }
    state.PauseTiming();
    OcClose();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime();

// The iris camera to the face camera and back, as the viewer's source menu does.
void BM_SourceSwitchAndBack(benchmark::State& state) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera(dir);
  if (OcOpen() != OC_SUCCESS) {
    state.SkipWithError("no camera");
    return;
  }
  auto switchAndBack = [] {
    OcSetControlValue(OC_CONTROL_VIDEO_SOURCE, 1, 2);
    OcSetControlValue(OC_CONTROL_VIDEO_SOURCE, 0, 2);
  };
  switchAndBack();  // the face camera's first selection after open
  CountOnce(state, camera, switchAndBack);
  for (auto _ : state) switchAndBack();
  OcClose();
}
BENCHMARK(BM_SourceSwitchAndBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
