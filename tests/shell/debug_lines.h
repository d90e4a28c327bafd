// The debug output's lines, caught from any thread, for tests that look for what was printed.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace shelltest {

class DebugLines {
 public:
  // Hand to platform::SetDebugHook.
  static void Catch(std::string_view line) {
    std::lock_guard<std::mutex> l(Lock());
    Lines().emplace_back(line);
  }
  static bool Said(const std::string& text) {
    std::lock_guard<std::mutex> l(Lock());
    for (const auto& s : Lines())
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  static void Clear() {
    std::lock_guard<std::mutex> l(Lock());
    Lines().clear();
  }

 private:
  static std::mutex& Lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

}  // namespace shelltest
