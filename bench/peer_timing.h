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
// already running program does not: the median of `runs` runs of a pipeline
// that carries one empty buffer. Peers' figures are given less it.
inline double GstLaunchStartMs(int runs = 5) {
  std::vector<double> v;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    if (std::system("gst-launch-1.0 -q fakesrc num-buffers=1 ! fakesink >/dev/null 2>&1") != 0) return 0;
    v.push_back(Ms(t0));
  }
  return Median(v);
}

}  // namespace bench
