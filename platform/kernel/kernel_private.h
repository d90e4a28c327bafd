// Internals shared by the kernel's source files.
#pragma once

#include <atomic>
#include <memory>

#include "kernel/object.h"

namespace platform::detail {

// Per-thread control block of a platform thread.
struct ThreadControl {
  std::atomic<bool> terminateRequested{false};
  bool counted = false;  // counted for virtual-time settling
};

// Binds the control block of the calling thread (threads made by CreateThread).
void BindThreadControl(ThreadControl* control);
ThreadControl* CurrentThreadControl();

// Virtual-time settling: a thread made by CreateThread is counted as busy from
// its creation (the creator calls CountNewThread with KernelLock held) until it
// ends (ThreadEnded, also with the lock held), except while it waits.
void CountNewThread();
void ThreadEnded();

}  // namespace platform::detail
