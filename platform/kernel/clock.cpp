#include "kernel/clock.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "kernel/debug.h"
#include "kernel/kernel_private.h"
#include "kernel/object.h"
#include "kernel/reading_wait.h"

namespace platform {

namespace {

using Steady = std::chrono::steady_clock;

// A thread inside WaitStep, on its own condition, so a notice wakes only the
// waits it concerns.
struct Waiter {
  std::condition_variable cv;
  const void* const* keys = nullptr;  // none: woken by every notice
  size_t keyCount = 0;
  bool counted = false;  // a counted thread, taken off the running count while it waits
  bool woken = false;    // notified (and, if counted, counted as running again)
  int wakeFd = -1;       // a wait reading peers' frames: its notices are written to this eventfd
  Waiter* prev = nullptr;
  Waiter* next = nullptr;
};

struct ClockState {
  std::mutex lock;
  std::condition_variable settled;  // a change Settle looks at: a thread waits or ends, a deadline goes
  std::atomic<bool> isVirtual{false};
  std::atomic<uint64_t> virtualNow{0};
  Steady::time_point realStart = Steady::now();
  int64_t epochAtStart = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  Waiter* waiters = nullptr;  // under `lock`
  // Virtual-time bookkeeping, under `lock`.
  std::multiset<uint64_t> deadlines;
  int busy = 0;            // counted threads running
  int waitingCounted = 0;  // counted threads inside a wait
};

ClockState& State() {
  static ClockState* s = new ClockState;  // outlives static destructors of other files
  return *s;
}

thread_local detail::ThreadControl* t_control = nullptr;
thread_local int t_peerWaits = 0;  // PeerWaitScopes open on this thread
thread_local bool t_reading = false;  // in a PeerReadingScope
// The wait this thread sleeps in while it reads: its own notices need no write.
thread_local const void* t_readingWaiter = nullptr;
std::atomic<const PeerReader*> g_peerReader{nullptr};

}  // namespace

std::mutex& KernelLock() { return State().lock; }

namespace {

// With the lock held. A woken counted waiter counts as running until it has
// looked again, so a virtual-time advance does not move on before it settles.
void Wake(ClockState& s, Waiter* w) {
  if (w->woken) return;
  w->woken = true;
  if (w->counted) {
    s.waitingCounted--;
    s.busy++;
  }
  if (w->wakeFd < 0) {
    w->cv.notify_one();
  } else if (w != t_readingWaiter) {
    uint64_t one = 1;
    (void)!write(w->wakeFd, &one, sizeof one);
  }
}

// With the lock held on entry and exit: sleeps reading peers' frames when
// this thread may and no other thread reads; false (nothing done) otherwise.
bool SleepReading(std::unique_lock<std::mutex>& lock, Waiter& w, int timeoutMs) {
  const PeerReader* reader = t_reading ? g_peerReader.load() : nullptr;
  if (!reader || (w.wakeFd = reader->take()) < 0) return false;
  const void* before = t_readingWaiter;
  t_reading = false;  // a wait inside a handler the reader runs sleeps as any other
  t_readingWaiter = &w;
  lock.unlock();
  reader->sleep(timeoutMs);
  lock.lock();
  t_readingWaiter = before;
  t_reading = true;
  return true;
}

bool Concerns(const Waiter* w, const void* key) {
  if (w->keyCount == 0) return true;
  for (size_t i = 0; i < w->keyCount; ++i)
    if (w->keys[i] == key) return true;
  return false;
}

}  // namespace

void KernelNotifyAll() {
  ClockState& s = State();
  for (Waiter* w = s.waiters; w; w = w->next) Wake(s, w);
}

void KernelNotifyWaitsOn(const void* key) {
  ClockState& s = State();
  for (Waiter* w = s.waiters; w; w = w->next)
    if (w->keyCount > 0 && Concerns(w, key)) Wake(s, w);
}

void KernelNotify(const void* key) {
  ClockState& s = State();
  for (Waiter* w = s.waiters; w; w = w->next)
    if (Concerns(w, key)) Wake(s, w);
}

// Each waiter's condition lives on its own stack, so it is signalled while the lock still holds it there.
void KernelNotifyAllAndUnlock(std::unique_lock<std::mutex>& lock) {
  KernelNotifyAll();
  lock.unlock();
}

namespace detail {

void BindThreadControl(ThreadControl* control) { t_control = control; }
ThreadControl* CurrentThreadControl() { return t_control; }

void CountNewThread() { State().busy++; }

void ThreadEnded() {
  ClockState& s = State();
  s.busy--;
  s.settled.notify_all();
}

void CheckTerminate() {
  if (t_control && t_control->terminateRequested.load()) throw ThreadTerminated{};
}

bool WaitStep(std::unique_lock<std::mutex>& lock, uint64_t deadline, const void* const* keys, size_t count) {
  ClockState& s = State();
  Waiter w;
  w.keys = keys;
  w.keyCount = count;
  w.next = s.waiters;
  if (s.waiters) s.waiters->prev = &w;
  s.waiters = &w;
  struct Unlink {
    ClockState& s;
    Waiter& w;
    ~Unlink() {
      if (w.prev) w.prev->next = w.next;
      else s.waiters = w.next;
      if (w.next) w.next->prev = w.prev;
    }
  } unlink{s, w};
  if (!s.isVirtual) {
    int timeout = -1;
    if (deadline != kNoDeadline) {
      uint64_t now = clock::NowMs();
      timeout = now >= deadline ? 0 : int(std::min<uint64_t>(deadline - now, INT_MAX));
    }
    if (t_reading && SleepReading(lock, w, timeout)) return deadline == kNoDeadline || clock::NowMs() < deadline;
    if (deadline == kNoDeadline) {
      w.cv.wait(lock);
      return true;
    }
    auto until = s.realStart + std::chrono::milliseconds(deadline);
    w.cv.wait_until(lock, until);
    return clock::NowMs() < deadline;
  }
  if (deadline != kNoDeadline && s.virtualNow.load() >= deadline) return false;
  // A test's UI thread waiting for another process's answer stays counted as running.
  w.counted = t_control && t_control->counted && (t_peerWaits == 0 || t_control->started);
  auto it = deadline != kNoDeadline ? s.deadlines.insert(deadline) : s.deadlines.end();
  if (w.counted) {
    s.busy--;
    s.waitingCounted++;
  }
  s.settled.notify_all();  // an advance may be waiting for this thread to settle
  // A bounded real wait, so a thread made before the switch to virtual time
  // or woken without notice still looks again.
  if (!t_reading || !SleepReading(lock, w, 200)) w.cv.wait_for(lock, std::chrono::milliseconds(200));
  if (w.counted && !w.woken) {
    // Not counted back by a notice: undo our own bookkeeping.
    s.waitingCounted--;
    s.busy++;
  }
  if (it != s.deadlines.end()) {
    s.deadlines.erase(it);
    s.settled.notify_all();
  }
  if (!s.isVirtual) return deadline == kNoDeadline || clock::NowMs() < deadline;
  return deadline == kNoDeadline || s.virtualNow.load() < deadline;
}

}  // namespace detail

BlockingScope::BlockingScope() {
  if (!t_control || !t_control->counted) return;
  std::lock_guard<std::mutex> g(KernelLock());
  State().busy--;
  State().settled.notify_all();
}

BlockingScope::~BlockingScope() {
  if (!t_control || !t_control->counted) return;
  std::lock_guard<std::mutex> g(KernelLock());
  State().busy++;
}

PeerWaitScope::PeerWaitScope() { ++t_peerWaits; }
PeerWaitScope::~PeerWaitScope() { --t_peerWaits; }

void SetPeerReader(const PeerReader* reader) { g_peerReader = reader; }

PeerReadingScope::PeerReadingScope() : m_before(t_reading) { t_reading = true; }
PeerReadingScope::~PeerReadingScope() { t_reading = m_before; }

namespace clock {

uint64_t NowMs() {
  ClockState& s = State();
  if (s.isVirtual.load()) return s.virtualNow.load();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - s.realStart).count());
}

bool IsVirtual() { return State().isVirtual.load(); }

void UseVirtualTime(uint64_t startMs) {
  ClockState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.virtualNow = startMs;
  s.isVirtual = true;
  KernelNotifyAll();
}

void UseRealTime() {
  ClockState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.isVirtual = false;
  KernelNotifyAll();
}

namespace {

// Waits, with the lock held, until every counted thread other than the caller
// is waiting, no due waiter is still to wake, or a real-time cap passes (a
// thread stuck outside the platform must not hang the test).
void Settle(std::unique_lock<std::mutex>& lock) {
  ClockState& s = State();
  int self = (t_control && t_control->counted) ? 1 : 0;
  auto cap = Steady::now() + std::chrono::seconds(10);
  for (;;) {
    bool dueLeft = !s.deadlines.empty() && *s.deadlines.begin() <= s.virtualNow.load();
    if (s.busy - self <= 0 && !dueLeft) return;
    if (s.settled.wait_until(lock, cap) == std::cv_status::timeout) return;
  }
}

}  // namespace

void Advance(uint64_t ms) {
  ClockState& s = State();
  std::unique_lock<std::mutex> lock(s.lock);
  if (!s.isVirtual) return;
  uint64_t target = s.virtualNow.load() + ms;
  Settle(lock);
  for (;;) {
    if (s.deadlines.empty()) break;
    uint64_t next = *s.deadlines.begin();
    if (next > target) break;
    if (next <= s.virtualNow.load()) break;  // a waiter that did not wake within the cap
    s.virtualNow = next;
    KernelNotifyAll();
    Settle(lock);
  }
  s.virtualNow = target;
  KernelNotifyAll();
  Settle(lock);
}

uint64_t NextDeadline() {
  ClockState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.deadlines.empty() ? UINT64_MAX : *s.deadlines.begin();
}

int64_t EpochAtStartMs() { return State().epochAtStart; }

namespace {
thread_local uint64_t t_sleptMs = 0;
thread_local std::unique_ptr<detail::ThreadControl> t_ownControl;  // a counted thread the platform did not start
}  // namespace
uint64_t SleptMs() { return t_sleptMs; }
void CountSleep(DWORD ms) { t_sleptMs += ms; }

void CountCallingThread() {
  ClockState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (t_control) return;
  t_ownControl = std::make_unique<detail::ThreadControl>();
  t_ownControl->counted = true;
  t_control = t_ownControl.get();
  s.busy++;
}

void UncountCallingThread() {
  ClockState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (!t_ownControl || t_control != t_ownControl.get()) return;
  s.busy--;
  t_control = nullptr;
  t_ownControl.reset();
  s.settled.notify_all();
}

void MarkPhase(const char* phase) {
  static const bool on = std::getenv("OMNIDECK_BOOT_TRACE") != nullptr;
  if (!on) return;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  char line[256];
  int n = std::snprintf(line, sizeof line, "boot %lld %s %s\n",
                        static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000, ProgramName().c_str(),
                        phase ? phase : "");
  if (n > 0) (void)!write(2, line, size_t(std::min(n, int(sizeof line) - 1)));
}

DWORD StartupPause(DWORD ms) {
  static const bool none = std::getenv("OMNIDECK_BOOT_NO_PAUSES") != nullptr;
  return none ? 0 : ms;
}

}  // namespace clock
}  // namespace platform

DWORD GetTickCount() { return static_cast<DWORD>(platform::clock::NowMs()); }

namespace platform::clock {
void CountSleep(DWORD ms);
}

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds != INFINITE) platform::clock::CountSleep(dwMilliseconds);
  std::unique_lock<std::mutex> lock(platform::KernelLock());
  if (dwMilliseconds == 0) {
    platform::detail::CheckTerminate();
    lock.unlock();
    std::this_thread::yield();
    return;
  }
  uint64_t deadline = platform::DeadlineAfter(dwMilliseconds);
  // A key of its own: only the deadline, a change of clock or a termination ends the sleep.
  const void* own = &deadline;
  platform::KernelWaitOn(lock, deadline, &own, 1, [] { return false; });
}
