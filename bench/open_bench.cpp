// What opening the camera, `talctl info` and switching the source cost: wall time, and the
// register transfers the virtual camera served (every word and block read or write, from its
// own counters), in all and through the indirect data register that carries the defect
// tables. After the runs, a table says which registers the transfers of an open and of
// `talctl info` went to.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "talcore.h"
#include "transport/registers.h"
#include "vcam_process.h"

namespace {

using namespace talcore;

// What a transfer to each register is for.
constexpr const char* kIdentity = "identity, sensor sizes, nominal distance";
constexpr const char* kSteps = "shutter rate, for the exposure step table";
constexpr const char* kSettings = "the channel's settings, one write each";
constexpr const char* kApplyEnd = "end of a full settings apply";
constexpr const char* kSelection = "channel selection";
constexpr const char* kTables = "tone curve and quantisation tables, one block each";
constexpr const char* kStream = "stream mode, compression and window";
constexpr const char* kHost = "host active";
constexpr const char* kIndirect = "indirect registers: camera memory and sensor";
constexpr const char* kStatus = "distance, button and flash status";

constexpr std::pair<DeviceRegister, const char*> kPurposes[] = {
    {REG_FIRMWARE_VERSION, kIdentity},
    {REG_HARDWARE_VERSION, kIdentity},
    {REG_MAX_WIDTH, kIdentity},
    {REG_MAX_HEIGHT, kIdentity},
    {REG_NOMINAL_DISTANCE, kIdentity},
    {REG_SHUTTER_RATE, kSteps},
    {REG_APPLY_END_1, kApplyEnd},
    {REG_APPLY_END_2, kApplyEnd},
    {REG_CHANNEL, kSelection},
    {REG_TONE_CURVE, kTables},
    {REG_QUANT_TABLE, kTables},
    {REG_STREAM_MODE, kStream},
    {REG_COMPRESSION, kStream},
    {REG_SOURCE_WIDTH, kStream},
    {REG_SOURCE_HEIGHT, kStream},
    {REG_WINDOW_WIDTH, kStream},
    {REG_WINDOW_HEIGHT, kStream},
    {REG_AOI_X, kStream},
    {REG_AOI_Y, kStream},
    {REG_HOST_ACTIVE, kHost},
    {REG_INDIRECT_ADDRESS, kIndirect},
    {REG_INDIRECT_DATA, kIndirect},
    {REG_DISTANCE, kStatus},
    {REG_BUTTON, kStatus},
    {REG_FLASH_STATUS, kStatus},
};

// Every other register holds one of the channel's settings.
const char* Purpose(int reg) {
  for (const auto& [number, purpose] : kPurposes) {
    if (number == reg) return purpose;
  }
  return kSettings;
}

// Reads and writes per (channel, register).
using Transfers = std::map<std::pair<int, int>, std::pair<int64_t, int64_t>>;

Transfers Count(const testsupport::VcamProcess& camera) {
  const nlohmann::json counts = camera.State()["counts"];
  Transfers t;
  for (const auto& [channel, registers] : counts.items()) {
    for (const auto& [reg, count] : registers.items()) {
      t[{std::stoi(channel), std::stoi(reg)}] = {count["reads"].get<int64_t>(),
                                                 count["writes"].get<int64_t>()};
    }
  }
  return t;
}

Transfers Difference(const Transfers& after, const Transfers& before) {
  Transfers d;
  for (const auto& [key, count] : after) {
    const auto was = before.count(key) ? before.at(key) : std::pair<int64_t, int64_t>{};
    const std::pair<int64_t, int64_t> n = {count.first - was.first, count.second - was.second};
    if (n.first || n.second) d[key] = n;
  }
  return d;
}

int64_t Total(const Transfers& t, int onlyRegister = -1) {
  int64_t n = 0;
  for (const auto& [key, count] : t) {
    if (onlyRegister < 0 || key.second == onlyRegister) n += count.first + count.second;
  }
  return n;
}

std::map<std::string, Transfers>& Breakdowns() {
  static std::map<std::string, Transfers> breakdowns;
  return breakdowns;
}

// Runs `step` once outside the timing and reports the transfers it took.
template <typename Step>
void CountOnce(benchmark::State& state, const char* what, const testsupport::VcamProcess& camera,
               Step step) {
  const Transfers before = Count(camera);
  step();
  const Transfers took = Difference(Count(camera), before);
  state.counters["transfers"] = static_cast<double>(Total(took));
  state.counters["indirect_data_transfers"] = static_cast<double>(Total(took, REG_INDIRECT_DATA));
  if (what) Breakdowns()[what] = took;
}

void BM_Open(benchmark::State& state) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera(dir);
  CountOnce(state, "OcOpen", camera, [] { OcOpen(); });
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

#ifdef TALCTL_PATH
// The whole program: open, the identity and both cameras' sensor sizes, close.
void BM_TalctlInfo(benchmark::State& state) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera(dir);
  const std::string command = std::string(TALCTL_PATH) + " info > /dev/null";
  auto run = [&] {
    if (std::system(command.c_str()) != 0) state.SkipWithError("talctl info failed");
  };
  CountOnce(state, "talctl info", camera, run);
  for (auto _ : state) run();
}
BENCHMARK(BM_TalctlInfo)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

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
  CountOnce(state, nullptr, camera, switchAndBack);
  for (auto _ : state) switchAndBack();
  OcClose();
}
BENCHMARK(BM_SourceSwitchAndBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintBreakdowns() {
  for (const auto& [what, took] : Breakdowns()) {
    std::map<std::string, std::pair<int64_t, int64_t>> byPurpose;
    for (const auto& [key, count] : took) {
      auto& sum = byPurpose[Purpose(key.second)];
      sum.first += count.first;
      sum.second += count.second;
    }
    std::printf("\n%s: %lld transfers (reads / writes, both channels)\n", what.c_str(),
                static_cast<long long>(Total(took)));
    for (const auto& [purpose, count] : byPurpose) {
      std::printf("  %-52s %4lld / %4lld\n", purpose.c_str(), static_cast<long long>(count.first),
                  static_cast<long long>(count.second));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintBreakdowns();
  return 0;
}
