// Internals shared by threads.cpp, sync.cpp and process.cpp.
#pragma once

#include <memory>
#include <vector>

#include "kernel/kernel_private.h"
#include "kernel/object.h"
#include "kernel/sync.h"

namespace platform::detail {

constexpr uintptr_t kCurrentThreadPseudo = 0x41;
constexpr uintptr_t kCurrentProcessPseudo = 0x42;

class ThreadObject : public KernelObject {
 public:
  ThreadObject() : KernelObject(ObjectKind::Thread) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD) const override { return ended; }

  // Under KernelLock.
  DWORD id = 0;
  bool ended = false;
  bool suspended = false;
  DWORD exitCode = 0x103;  // STILL_ACTIVE
  DWORD terminateCode = 0;
  int priority = 3;
  std::shared_ptr<ThreadControl> control;  // threads made by CreateThread
};

// The calling thread's object (made on first use for threads the platform did not start).
std::shared_ptr<ThreadObject> CurrentThreadObject();
// The calling process's object (process.cpp).
ObjectPtr SelfProcessObject();

// Ownership the calling thread holds, released or abandoned when it ends (KernelLock held).
void NoteMutexOwned(const std::shared_ptr<KernelObject>& mutex);
void NoteSectionEntered(CRITICAL_SECTION* cs);
void NoteSectionLeft(CRITICAL_SECTION* cs);
void ReleaseOwnershipOf(DWORD threadId);  // KernelLock held; mutexes become abandoned

// Thrown by ExitThread, caught by the thread's entry.
struct ThreadExit {
  DWORD code;
};

}  // namespace platform::detail
