// Internals shared by the kernel's source files.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/object.h"

namespace platform::detail {

// Per-thread control block of a platform thread.
struct ThreadControl {
  std::atomic<bool> terminateRequested{false};
  bool counted = false;  // counted for virtual-time settling
  bool started = false;  // made by CreateThread: its entry catches the thread's exit
};

// Binds the control block of the calling thread (threads made by CreateThread).
void BindThreadControl(ThreadControl* control);
ThreadControl* CurrentThreadControl();

// Virtual-time settling: a thread made by CreateThread is counted as busy from
// its creation (the creator calls CountNewThread with KernelLock held) until it
// ends (ThreadEnded, also with the lock held), except while it waits.
void CountNewThread();
void ThreadEnded();

// UTF-8 <-> UTF-16; broken sequences become U+FFFD. False when any was broken.
bool DecodeUtf8(std::string_view s, std::u16string& out);
bool EncodeUtf8(std::u16string_view text, std::string& out);

}  // namespace platform::detail
