// Timers live in the queue of the thread that owns their window; a due timer
// becomes WM_TIMER when the queue has nothing else, and is re-armed when taken.
#include <algorithm>

#include "kernel/clock.h"
#include "kernel/errors.h"
#include "user_private.h"

namespace platform::user {

namespace {
// Ids for timers without a window. Counting per thread is enough, because such timers live in the
// calling thread's own queue.
thread_local UINT_PTR t_nextThreadTimer = 0x7F00;
}

bool TakeTimerLocked(Queue& q, HWND filter, MSG* msg, bool remove) {
  uint64_t now = clock::NowMs();
  Timer* best = nullptr;
  for (Timer& t : q.timers) {
    if (t.due > now) continue;
    if (filter && t.hwnd != filter) continue;
    // The timer longest overdue goes first; on a tie, the one set earlier stays chosen.
    if (!best || t.due < best->due) best = &t;
  }
  if (!best) return false;
  *msg = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), {0, 0}};
  // Counted from now and not from the old due time, so missed periods are not made up: with period
  // 100 and due 1000, a timer taken at 1350 is next due at 1450. A peek leaves it due.
  if (remove) best->due = now + best->period;
  return true;
}

uint64_t NextTimerDueLocked(const Queue& q) {
  // With no timers the result is kNoDeadline, so a wait has no timer to wake for.
  uint64_t due = kNoDeadline;
  for (const Timer& t : q.timers) due = std::min(due, t.due);
  return due;
}

void ForgetTimersLocked(HWND hwnd) {
  for (auto& [id, q] : State().queues)
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                    q->timers.end());
}

}  // namespace platform::user

using namespace platform::user;

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  // A period of 0 is raised to 10 ms, so a timer is never due at the moment it is set.
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  DWORD self = CurrentThreadId();
  auto lock = Lock();
  Queue* q;
  if (h) {
    Window* w = FindOrFail(h);
    if (!w) return 0;
    // The platform's own windows have thread 0, hence no queue that could deliver the timer.
    if (!w->threadId) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    q = &QueueOf(w->threadId);
  } else {
    q = &QueueOf(self);
    if (!id) id = t_nextThreadTimer++;
  }
  uint64_t due = platform::clock::NowMs() + elapse;
  for (Timer& t : q->timers) {
    if (t.hwnd == h && t.id == id) {
      // Set again while running: re-armed with the new period.
      t.period = elapse;
      t.due = due;
      t.proc = proc;
      // A wait may be sleeping until an older deadline; waking it makes it take the new one into
      // account.
      platform::KernelNotifyAll();
      // Zero would mean failure, so a window timer with id 0 reports 1. It is still stored under
      // 0, and KillTimer has to be given 0.
      return h ? (id ? id : 1) : id;
    }
  }
  q->timers.push_back({h, id, elapse, due, proc});
  platform::KernelNotifyAll();
  return h ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND h, UINT_PTR id) {
  DWORD self = CurrentThreadId();
  auto lock = Lock();
  Queue* q;
  if (h) {
    Window* w = FindOrFail(h);
    if (!w) return FALSE;
    // Looks without creating: a thread that has no queue has no timer to kill.
    q = ExistingQueue(w->threadId);
  } else {
    q = ExistingQueue(self);
  }
  if (q) {
    auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == h && t.id == id; });
    if (it != q->timers.end()) {
      q->timers.erase(it);
      platform::KernelNotifyAll();
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
