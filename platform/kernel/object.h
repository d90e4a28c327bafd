// Kernel objects, the handle table and the one wait primitive that every
// blocking call of the platform goes through. Shared by all platform areas;
// programs use the platform calls (CloseHandle, WaitForSingleObject, ...).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "kernel/types.h"

BOOL CloseHandle(HANDLE h);
BOOL DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess, LPHANDLE lpTarget,
                     DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);
#define DUPLICATE_CLOSE_SOURCE 0x1
#define DUPLICATE_SAME_ACCESS 0x2

namespace platform {

enum class ObjectKind {
  File,
  Find,
  Thread,
  Process,
  Event,
  Mutex,
  Semaphore,
  ChangeNotify,
  Device,
  Other,
};

const char* ObjectKindName(ObjectKind kind);

// The one lock under which every waitable object changes state. Each wait
// sleeps on a condition of its own and is woken by the changes it names.
std::mutex& KernelLock();
// Wakes every waiter to re-check its condition. Call with KernelLock held.
void KernelNotifyAll();
// The same for a caller done with KernelLock, which it then releases.
void KernelNotifyAllAndUnlock(std::unique_lock<std::mutex>& lock);
// Wakes the waits on `key` (KernelWaitOn) and every wait that names no key:
// for a change only those can care about. Call with KernelLock held.
void KernelNotify(const void* key);
// Wakes only the waits on `key`, for a key no wait without keys can care about.
void KernelNotifyWaitsOn(const void* key);

class KernelObject {
 public:
  explicit KernelObject(ObjectKind kind) : m_kind(kind) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  ObjectKind Kind() const { return m_kind; }

  // Waiting, always with KernelLock held.
  virtual bool IsWaitable() const { return false; }
  virtual bool IsSignaled(DWORD threadId) const { return false; }
  // Takes what a satisfied wait consumes (an auto-reset event's signal, a
  // semaphore's count, a mutex's ownership). Returns true when the wait is
  // satisfied as abandoned (a mutex whose owner ended).
  virtual bool Acquire(DWORD threadId) { return false; }
  // Called when the last handle to the object closes.
  virtual void OnLastHandleClosed() {}

 private:
  ObjectKind m_kind;
};

using ObjectPtr = std::shared_ptr<KernelObject>;

// Handles are small numbers that fit the device's 32-bit fields. A closed
// handle's number is not reused until many others were made, so a stale handle
// is caught as ERROR_INVALID_HANDLE.
HANDLE InsertHandle(ObjectPtr object);
ObjectPtr LookupHandle(HANDLE h);
// Looks up a handle of one kind; sets ERROR_INVALID_HANDLE and gives null when
// the handle is closed, unknown or of another kind.
ObjectPtr LookupHandle(HANDLE h, ObjectKind kind);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE h, ObjectKind kind) {
  return std::static_pointer_cast<T>(LookupHandle(h, kind));
}
// Pseudo-handles of the current process and thread resolve through these,
// filled by the thread and process code.
using PseudoResolver = ObjectPtr (*)(HANDLE);
void SetPseudoHandleResolver(PseudoResolver resolver);
size_t OpenHandleCount();

// Deadlines are in the platform clock's milliseconds (NowMs); kNoDeadline waits forever.
constexpr uint64_t kNoDeadline = UINT64_MAX;
uint64_t DeadlineAfter(DWORD timeoutMs);

// Thrown inside a thread that TerminateThread asked to stop, at its next
// platform wait; the thread's entry catches it, so every lock held through
// RAII is released on the way out.
struct ThreadTerminated {};

// Waits with `lock` (on KernelLock) held until `ready()` is true or the
// deadline passes. Returns true when ready. Serves virtual time: a virtual
// clock wakes the waiter when it is advanced past the deadline.
template <class Pred>
bool KernelWait(std::unique_lock<std::mutex>& lock, uint64_t deadline, Pred ready);
// The same, woken only by KernelNotify of one of the `count` keys (and by
// KernelNotifyAll): `ready()` must depend on nothing else. The keys stay
// valid for the wait.
template <class Pred>
bool KernelWaitOn(std::unique_lock<std::mutex>& lock, uint64_t deadline, const void* const* keys, size_t count,
                  Pred ready);

// Marks the calling thread as blocked outside the platform (a socket read, a
// pipe), so a virtual-time advance does not wait for it.
class BlockingScope {
 public:
  BlockingScope();
  ~BlockingScope();
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;
};

// Marks the calling thread as waiting for another process's answer. A thread
// counted through platform::clock::CountCallingThread (a test's UI thread)
// stays counted as running meanwhile, so virtual time does not move on under
// a call that takes only real time.
class PeerWaitScope {
 public:
  PeerWaitScope();
  ~PeerWaitScope();
  PeerWaitScope(const PeerWaitScope&) = delete;
  PeerWaitScope& operator=(const PeerWaitScope&) = delete;
};

// --- internals of KernelWait, shared with the clock ---
namespace detail {
// One sleep of a wait, until a notice for one of the keys (any notice when
// none), the deadline, or a change of clock; false once the deadline passed.
bool WaitStep(std::unique_lock<std::mutex>& lock, uint64_t deadline, const void* const* keys = nullptr,
              size_t count = 0);
void CheckTerminate();
}  // namespace detail

template <class Pred>
bool KernelWaitOn(std::unique_lock<std::mutex>& lock, uint64_t deadline, const void* const* keys, size_t count,
                  Pred ready) {
  detail::CheckTerminate();
  while (!ready()) {
    if (!detail::WaitStep(lock, deadline, keys, count)) return ready();
    detail::CheckTerminate();
  }
  return true;
}

template <class Pred>
bool KernelWait(std::unique_lock<std::mutex>& lock, uint64_t deadline, Pred ready) {
  return KernelWaitOn(lock, deadline, nullptr, 0, ready);
}

}  // namespace platform
