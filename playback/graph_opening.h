// A player's graph built away from the UI thread: discovering a file and
// building its graph run on a platform thread of their own, and the outcome
// comes back to the player's window as a posted message, so a file that is
// slow to open never holds touches, timers or the clock back.
#pragma once

#include <functional>

#include "kernel/types.h"

class GraphOpening {
 public:
  GraphOpening() = default;
  ~GraphOpening();  // waits for a build still running (the graphs' own bounds end it)
  GraphOpening(const GraphOpening&) = delete;
  GraphOpening& operator=(const GraphOpening&) = delete;

  // Runs `build` on its own thread, then posts `message` to `window`. False
  // when a build is still running or the thread cannot start.
  bool Start(HWND window, UINT message, std::function<void()> build);
  bool Running() const { return m_thread != nullptr; }
  // On the message: the thread has ended and is let go.
  void Finish();

 private:
  static DWORD WINAPI Main(LPVOID self);
  HANDLE m_thread = nullptr;
  HWND m_window = nullptr;
  UINT m_message = 0;
  std::function<void()> m_build;
};
