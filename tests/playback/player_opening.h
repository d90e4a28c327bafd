// A player opens a file on a thread of its own and reports on its window's
// thread. WaitOpened lets an opening end as the UI thread sees it: the build
// thread settles (virtual time) or is waited for (real time), and the outcome's
// message is handled by `pump` (every message dispatched when none is given).
#pragma once

#include "kernel/clock.h"
#include "user/messages.h"

namespace playertest {

inline void DispatchAll() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

template <class Player, class Pump>
void WaitOpened(Player& player, Pump pump) {
  for (int i = 0; i < 6000 && player.IsOpening(); ++i) {
    if (platform::clock::IsVirtual()) platform::clock::Advance(0);
    else Sleep(10);  // real time: the build is real work on another thread
    pump();
  }
}
template <class Player>
void WaitOpened(Player& player) {
  WaitOpened(player, DispatchAll);
}

// Play as the players' callers do, then its outcome: true when the file plays.
template <class Player, class Path>
bool PlayOpened(Player& player, const Path& path) {
  if (!player.Play(path)) return false;
  WaitOpened(player);
  return player.GetPlayState() != 0;
}

}  // namespace playertest
