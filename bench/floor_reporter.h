// A console reporter that adds each case's ratio to its floor: one floor case
// for all, or a floor of its own for the cases named in `floorOf` (a floor is
// registered before its cases, so it has run when they report); with a
// `cpuCounter`, also the ratio of their CPU times (the steadier on a busy machine).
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
      double t = r.GetAdjustedRealTime(), cpu = r.GetAdjustedCPUTime();
      m_times[r.benchmark_name()] = t;
      m_cpuTimes[r.benchmark_name()] = cpu;
      auto own = m_floorOf.find(r.benchmark_name());
      const std::string& floorName = own == m_floorOf.end() ? m_floorCase : own->second;
      auto floor = m_times.find(floorName);
      Run copy = r;
      if (floor != m_times.end() && floor->second > 0) copy.counters[m_counter] = benchmark::Counter(t / floor->second);
      auto floorCpu = m_cpuTimes.find(floorName);
      if (!m_cpuCounter.empty() && floorCpu != m_cpuTimes.end() && floorCpu->second > 0)
        copy.counters[m_cpuCounter] = benchmark::Counter(cpu / floorCpu->second);
      ConsoleReporter::ReportRuns({copy});
    }
  }

 private:
  std::string m_floorCase, m_counter, m_cpuCounter;
  std::map<std::string, std::string> m_floorOf;
  std::map<std::string, double> m_times, m_cpuTimes;
};
