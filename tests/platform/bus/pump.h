// Serving this thread's messages while another process works.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "user/messages.h"

namespace bustest {

// Serves this thread's messages until `done` holds; real time, as the peers are processes,
// with a bound a loaded machine stays well inside.
inline bool PumpUntil(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace bustest
