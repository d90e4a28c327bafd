// A console reporter that adds each case's ratio to one floor case (the floor
// is registered first, so it has run when the others report).
#pragma once

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class FloorRatioReporter : public benchmark::ConsoleReporter {
 public:
  FloorRatioReporter(std::string floorCase, std::string counter)
      : m_floorCase(std::move(floorCase)), m_counter(std::move(counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      double t = r.GetAdjustedRealTime();
      if (r.benchmark_name() == m_floorCase) m_floor = t;
      Run copy = r;
      if (m_floor > 0) copy.counters[m_counter] = benchmark::Counter(t / m_floor);
      ConsoleReporter::ReportRuns({copy});
    }
  }

 private:
  std::string m_floorCase, m_counter;
  double m_floor = 0;
};
