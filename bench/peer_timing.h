// Wall-clock helpers of the benchmarks that time a start beside an outside tool's run.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Milliseconds since `since`.
inline double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// What every gst-launch-1.0 run pays before its pipeline does any work (the
// process, GStreamer's start and its plugin registry), which a player inside an
// already running program does not: one run of a pipeline that carries one
// empty buffer. 0 when it failed.
inline double GstLaunchStartMs() {
  auto t0 = Clock::now();
  if (std::system("gst-launch-1.0 -q fakesrc num-buffers=1 ! fakesink >/dev/null 2>&1") != 0) return 0;
  return Ms(t0);
}

// A gst-launch-1.0 peer's runs, each with its own start timed right after it,
// so the work it did is the median of the differences (the machine's load
// moves both alike).
struct LessStart {
  std::vector<double> whole, start;
  void Add(double wholeMs) {
    whole.push_back(wholeMs);
    start.push_back(GstLaunchStartMs());
  }
  double Whole() const { return Median(whole); }
  double Start() const { return Median(start); }
  double Work() const {
    std::vector<double> d;
    for (size_t i = 0; i < whole.size(); ++i) d.push_back(whole[i] - start[i]);
    return Median(d);
  }
};

}  // namespace bench
