// A player opens a file on a thread of its own and reports on its window's
// thread. WaitOpened lets an opening end as the UI thread sees it: the build
// thread settles (virtual time) or is waited for (real time), and the outcome's
// message is handled by `pump` (every message dispatched when none is given).
// An opening that has not ended by then fails the test: its outcome is not
// known yet, so nothing may be read from the player as if it were.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kernel/clock.h"
#include "user/messages.h"

namespace playertest {

inline void DispatchAll() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Real time bounds the wait: the build waits on GStreamer's own threads,
// which the virtual clock neither counts nor moves, and a loaded machine
// may take many seconds over one discovery.
constexpr std::chrono::seconds kOpeningBound{120};

template <class Player, class Pump>
bool WaitOpened(Player& player, Pump pump) {
  const auto end = std::chrono::steady_clock::now() + kOpeningBound;
  while (player.IsOpening()) {
    if (std::chrono::steady_clock::now() >= end) {
      ADD_FAILURE() << "the file's opening did not end within " << kOpeningBound.count() << " s";
      return false;
    }
    // Advance(0) returns at once while the build waits on GStreamer: a short real pause then.
    if (platform::clock::IsVirtual()) platform::clock::Advance(0);
    pump();
    if (player.IsOpening()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
template <class Player>
bool WaitOpened(Player& player) {
  return WaitOpened(player, DispatchAll);
}

// Play as the players' callers do, then its outcome: true when the file plays.
template <class Player, class Path>
bool PlayOpened(Player& player, const Path& path) {
  if (!player.Play(path)) return false;
  WaitOpened(player);
  return player.GetPlayState() != 0;
}

}  // namespace playertest
