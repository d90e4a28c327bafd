// A console reporter that adds each case's ratio to its floor: one floor case
// for all, or a floor of its own for the cases named in `floorOf`; with a
// `cpuCounter`, also the ratio of their CPU times (the steadier on a busy machine).
// The rows are printed once every case has run, in the order they ran, so a
// floor may run after its cases (as it does in turns). With
// --benchmark_repetitions, a mean or median is set against the floor's mean or
// median (the spread rows get no ratio).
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

  void ReportRuns(const std::vector<Run>& runs) override { m_runs.insert(m_runs.end(), runs.begin(), runs.end()); }

  void Finalize() override {
    std::map<std::string, double> times, cpuTimes;
    for (const Run& r : m_runs)
      if (Rated(r)) {
        times[Key(r.run_name.str(), r)] = r.GetAdjustedRealTime();
        cpuTimes[Key(r.run_name.str(), r)] = r.GetAdjustedCPUTime();
      }
    for (const Run& r : m_runs) {
      Run copy = r;
      if (Rated(r)) {
        auto own = m_floorOf.find(r.run_name.str());
        const std::string floorKey = Key(own == m_floorOf.end() ? m_floorCase : own->second, r);
        auto floor = times.find(floorKey);
        if (floor != times.end() && floor->second > 0)
          copy.counters[m_counter] = benchmark::Counter(r.GetAdjustedRealTime() / floor->second);
        auto floorCpu = cpuTimes.find(floorKey);
        if (!m_cpuCounter.empty() && floorCpu != cpuTimes.end() && floorCpu->second > 0)
          copy.counters[m_cpuCounter] = benchmark::Counter(r.GetAdjustedCPUTime() / floorCpu->second);
      }
      ConsoleReporter::ReportRuns({copy});
    }
    ConsoleReporter::Finalize();
  }

 private:
  static bool Rated(const Run& r) {
    return r.aggregate_name.empty() || r.aggregate_name == "mean" || r.aggregate_name == "median";
  }
  static std::string Key(const std::string& name, const Run& r) { return name + "|" + r.aggregate_name; }

  std::string m_floorCase, m_counter, m_cpuCounter;
  std::map<std::string, std::string> m_floorOf;
  std::vector<Run> m_runs;
};
