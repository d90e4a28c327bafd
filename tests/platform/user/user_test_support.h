// A recording window class and pump helpers for the window-manager tests.
#pragma once

#include <mutex>
#include <vector>

#include "windows.h"

namespace usertest {

struct Rec {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Every message reaching a "Rec" window is recorded, except creation noise.
class Recorder {
 public:
  static Recorder& Get();
  void Add(const Rec& r);
  std::vector<Rec> Take();
  // Only the messages in `wanted`.
  std::vector<Rec> Take(std::initializer_list<UINT> wanted);

 private:
  std::mutex m_mutex;
  std::vector<Rec> m_recs;
};

// Registers "Rec" (double clicks) and "RecPlain" once.
void RegisterRecClasses();
HWND MakeTop(const char16_t* title, RECT r, bool visible = true);
HWND MakeChild(HWND parent, int id, RECT r, const char16_t* cls = u"Rec");
// Dispatches until the queue is empty; returns the number of messages.
int Pump(int limit = 100000);

}  // namespace usertest
