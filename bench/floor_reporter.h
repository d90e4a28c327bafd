// A console reporter that adds each case's ratio to its floor: one floor case
// for all, or a floor of its own for the cases named in `floorOf` (a floor is
// registered before its cases, so it has run when they report); with a
// `cpuCounter`, also the ratio of their CPU times (the steadier on a busy machine).
// With --benchmark_repetitions, a mean or median is set against the floor's
// mean or median (the spread rows get no ratio).
#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class FloorRatioReporter : public benchmark::ConsoleReporter {
 public:
  FloorRatioReporter(std::string floorCase, std::string counter, std::map<std::string, std::string> floorOf = {},
                     std::string cpuCounter = {})
      : m_floorCase(std::move(floorCase)),
        m_counter(std::move(counter)),
        m_cpuCounter(std::move(cpuCounter)),
        m_floorOf(std::move(floorOf)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.run_name.str(), kind = r.aggregate_name;
      Run copy = r;
      if (kind.empty() || kind == "mean" || kind == "median") {
        double t = r.GetAdjustedRealTime(), cpu = r.GetAdjustedCPUTime();
        m_times[name + "|" + kind] = t;
        m_cpuTimes[name + "|" + kind] = cpu;
        auto own = m_floorOf.find(name);
        const std::string floorKey = (own == m_floorOf.end() ? m_floorCase : own->second) + "|" + kind;
        auto floor = m_times.find(floorKey);
        if (floor != m_times.end() && floor->second > 0) copy.counters[m_counter] = benchmark::Counter(t / floor->second);
        auto floorCpu = m_cpuTimes.find(floorKey);
        if (!m_cpuCounter.empty() && floorCpu != m_cpuTimes.end() && floorCpu->second > 0)
          copy.counters[m_cpuCounter] = benchmark::Counter(cpu / floorCpu->second);
      }
      ConsoleReporter::ReportRuns({copy});
    }
  }

 private:
  std::string m_floorCase, m_counter, m_cpuCounter;
  std::map<std::string, std::string> m_floorOf;
  std::map<std::string, double> m_times, m_cpuTimes;
};
