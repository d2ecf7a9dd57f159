// Ours against an anchor, measured side by side: the two take turns within one benchmark, the
// order swapped every turn, each turn timed in the thread's CPU time, which the other processes
// of a busy machine do not inflate. A turn starts with one untimed call, so that neither side
// pays for the cache lines the other left dirty (a picture larger than the cache written
// through it leaves megabytes to be written back) and each is timed as it runs frame after
// frame. Each repetition reports the medians of its turns and their ratio; the table printed at
// the end gives, per case, the median of the repetitions.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ratio {

inline constexpr int kRepetitions = 3;
// Calls per turn are chosen so that a turn lasts about this long: the clock's own cost and its
// granularity stay far below the work of the smallest cases.
inline constexpr double kTurnSeconds = 200e-6;

struct Case {
  std::string name;
  std::string goal;
  double ours = 0, anchor = 0, ratio = 0;  // medians; microseconds per call
  bool measured = false;
};

inline std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename Work>
double SecondsPerCall(Work& work, int calls) {
  const double start = ThreadSeconds();
  for (int i = 0; i < calls; ++i) work();
  benchmark::ClobberMemory();
  return (ThreadSeconds() - start) / calls;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Ours, typename Anchor>
void Interleave(benchmark::State& state, Ours& ours, Anchor& anchor) {
  // A first call of each touches every buffer once, so no turn pays for page faults.
  ours();
  anchor();
  const double once = std::min(SecondsPerCall(ours, 1), SecondsPerCall(anchor, 1));
  const int calls = std::clamp(static_cast<int>(kTurnSeconds / std::max(once, 1e-9)), 1, 1000);
  std::vector<double> oursTimes, anchorTimes;
  auto turn = [calls](auto& work, std::vector<double>& times) {
    work();
    times.push_back(SecondsPerCall(work, calls));
  };
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) turn(ours, oursTimes);
    turn(anchor, anchorTimes);
    if (!oursFirst) turn(ours, oursTimes);
    oursFirst = !oursFirst;
  }
  const double o = Median(oursTimes), a = Median(anchorTimes);
  state.counters["ours_us"] = o * 1e6;
  state.counters["anchor_us"] = a * 1e6;
  state.counters["ratio"] = a > 0 ? o / a : 0;
}

// Registers a case: `setUp` runs once per repetition and returns a pair of callables (ours,
// anchor) that own their buffers.
template <typename SetUp>
void Add(const std::string& name, const std::string& goal, SetUp setUp) {
  Cases().push_back({name, goal});
  benchmark::RegisterBenchmark(name.c_str(),
                               [setUp](benchmark::State& state) {
                                 auto [ours, anchor] = setUp();
                                 Interleave(state, ours, anchor);
                               })
      ->Repetitions(kRepetitions)
      ->Unit(benchmark::kMicrosecond);
}

// The console output, then the table of medians of the repetitions.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      for (Case& c : Cases()) {
        if (c.name != run.run_name.function_name) continue;
        c.ours = run.counters.at("ours_us");
        c.anchor = run.counters.at("anchor_us");
        c.ratio = run.counters.at("ratio");
        c.measured = true;
      }
    }
  }

  void Finalize() override {
    std::ostream& out = GetOutputStream();
    size_t width = 20;
    for (const Case& c : Cases()) width = std::max(width, c.name.size());
    const int w = static_cast<int>(width);
    char line[512];
    out << "\nMedians of " << kRepetitions
        << " interleaved repetitions, thread CPU time per call:\n";
    std::snprintf(line, sizeof line, "%-*s %10s %10s %7s  %s\n", w, "case (ours / anchor)",
                  "ours us", "anchor us", "ratio", "goal");
    out << line;
    for (const Case& c : Cases()) {
      if (!c.measured) continue;
      std::snprintf(line, sizeof line, "%-*s %10.1f %10.1f %7.2f  %s\n", w, c.name.c_str(), c.ours,
                    c.anchor, c.ratio, c.goal.c_str());
      out << line;
    }
  }
};

inline int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace ratio
