#include "kernel/threads.h"

#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "kernel/errors.h"
#include "kernel/thread_private.h"

namespace platform::detail {

namespace {

// Blocks of a few hundred kB and more (decoded pictures) come from the system
// and go back to it when freed. Left to itself the allocator raises that bound
// to the largest block freed so far, and from then on such blocks stay resident
// in the heap of each thread that freed one, long after playback moved on.
[[maybe_unused]] const bool s_largeBlocksMapped = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;

// What a thread owns, so its end releases it. Its destructor covers threads
// the platform did not start (the main thread at exit, plain std::threads).
struct ThreadLocalState {
  std::shared_ptr<ThreadObject> self;
  std::vector<std::weak_ptr<KernelObject>> mutexes;
  std::vector<CRITICAL_SECTION*> sections;
  ~ThreadLocalState() {
    if (!self) return;
    std::lock_guard<std::mutex> g(KernelLock());
    ReleaseOwnershipOf(self->id);
    self->ended = true;
    KernelNotifyAll();
  }
};

thread_local ThreadLocalState t_state;

DWORD HostThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

ObjectPtr ResolvePseudo(HANDLE h) {
  auto v = reinterpret_cast<uintptr_t>(h);
  if (v == kCurrentThreadPseudo) return CurrentThreadObject();
  if (v == kCurrentProcessPseudo) return SelfProcessObject();
  return nullptr;
}

struct ResolverInstall {
  ResolverInstall() { SetPseudoHandleResolver(&ResolvePseudo); }
} g_install;

}  // namespace

std::shared_ptr<ThreadObject> CurrentThreadObject() {
  if (!t_state.self) {
    auto obj = std::make_shared<ThreadObject>();
    obj->id = HostThreadId();
    t_state.self = obj;
  }
  return t_state.self;
}

void NoteMutexOwned(const std::shared_ptr<KernelObject>& mutex) {
  CurrentThreadObject();
  t_state.mutexes.push_back(mutex);
}

void NoteSectionEntered(CRITICAL_SECTION* cs) {
  CurrentThreadObject();
  t_state.sections.push_back(cs);
}

void NoteSectionLeft(CRITICAL_SECTION* cs) {
  auto& v = t_state.sections;
  for (auto it = v.rbegin(); it != v.rend(); ++it)
    if (*it == cs) {
      v.erase(std::next(it).base());
      return;
    }
}

}  // namespace platform::detail

using namespace platform;
using namespace platform::detail;

namespace platform::detail {
void AbandonMutex(KernelObject* mutex, DWORD threadId);  // sync.cpp

void ReleaseOwnershipOf(DWORD threadId) {
  // Only the calling thread's own lists are at hand; the caller is that thread.
  for (auto& weak : t_state.mutexes)
    if (auto m = weak.lock()) AbandonMutex(m.get(), threadId);
  t_state.mutexes.clear();
  for (CRITICAL_SECTION* cs : t_state.sections) {
    if (cs->OwnerThread == threadId) {
      cs->OwnerThread = 0;
      cs->LockCount = 0;
    }
  }
  t_state.sections.clear();
}
}  // namespace platform::detail

namespace {

std::shared_ptr<ThreadObject> ThreadOf(HANDLE h) {
  return LookupHandleAs<ThreadObject>(h, ObjectKind::Thread);
}

void ThreadMain(std::shared_ptr<ThreadObject> obj, LPTHREAD_START_ROUTINE start, LPVOID param) {
  BindThreadControl(obj->control.get());
  t_state.self = obj;
  DWORD code = 0;
  try {
    {
      std::unique_lock<std::mutex> lock(KernelLock());
      obj->id = HostThreadId();
      KernelNotifyAll();
      KernelWait(lock, kNoDeadline, [&] { return !obj->suspended; });
    }
    code = start(param);
  } catch (const ThreadTerminated&) {
    std::lock_guard<std::mutex> g(KernelLock());
    code = obj->terminateCode;
  } catch (const ThreadExit& e) {
    code = e.code;
  }
  {
    std::lock_guard<std::mutex> g(KernelLock());
    ReleaseOwnershipOf(obj->id);
    obj->exitCode = code;
    obj->ended = true;
    KernelNotifyAll();
    ThreadEnded();
  }
  BindThreadControl(nullptr);
  t_state.self.reset();
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto obj = std::make_shared<ThreadObject>();
  obj->control = std::make_shared<ThreadControl>();
  obj->control->counted = true;
  obj->control->started = true;
  obj->suspended = (dwCreationFlags & CREATE_SUSPENDED) != 0;
  HANDLE h = InsertHandle(obj);
  if (!h) return nullptr;
  std::unique_lock<std::mutex> lock(KernelLock());
  CountNewThread();
  try {
    std::thread(ThreadMain, obj, lpStartAddress, lpParameter).detach();
  } catch (...) {
    ThreadEnded();
    lock.unlock();
    CloseHandle(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The id is the host's thread id, known once the thread runs: only a caller
  // that asks for it waits for the thread to be scheduled.
  if (lpThreadId) {
    KernelWait(lock, kNoDeadline, [&] { return obj->id != 0; });
    *lpThreadId = obj->id;
  }
  return h;
}

void ExitThread(DWORD dwExitCode) {
  if (CurrentThreadControl() && CurrentThreadControl()->started) throw ThreadExit{dwExitCode};
  // The main thread (or one the platform did not start): ending it ends the program.
  std::exit(static_cast<int>(dwExitCode));
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto t = ThreadOf(hThread);
  if (!t) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(KernelLock());
  *lpExitCode = t->ended ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode) {
  auto t = ThreadOf(hThread);
  if (!t) return FALSE;
  std::unique_lock<std::mutex> lock(KernelLock());
  if (t->ended) return TRUE;
  if (!t->control) {
    SetLastError(ERROR_NOT_SUPPORTED);  // a thread the platform did not start
    return FALSE;
  }
  t->terminateCode = dwExitCode;
  t->suspended = false;
  t->control->terminateRequested = true;
  KernelNotifyAll();
  if (t.get() == CurrentThreadObject().get()) {
    lock.unlock();
    throw ThreadTerminated{};
  }
  return TRUE;
}

DWORD ResumeThread(HANDLE hThread) {
  auto t = ThreadOf(hThread);
  if (!t) return 0xFFFFFFFFu;
  std::lock_guard<std::mutex> g(KernelLock());
  DWORD previous = t->suspended ? 1 : 0;
  t->suspended = false;
  KernelNotifyAll();
  return previous;
}

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(kCurrentThreadPseudo); }
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(kCurrentProcessPseudo); }
DWORD GetCurrentThreadId() { return CurrentThreadObject()->id; }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
  auto t = ThreadOf(hThread);
  if (!t) return FALSE;
  if (nPriority < THREAD_PRIORITY_TIME_CRITICAL || nPriority > THREAD_PRIORITY_IDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(KernelLock());
  t->priority = nPriority;
  return TRUE;
}

int GetThreadPriority(HANDLE hThread) {
  auto t = ThreadOf(hThread);
  if (!t) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard<std::mutex> g(KernelLock());
  return t->priority;
}

// The 256-level calls map onto the eight levels: 248..255 are the eight.
BOOL CeSetThreadPriority(HANDLE hThread, int nPriority) {
  if (nPriority < 0 || nPriority > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return SetThreadPriority(hThread, nPriority >= 248 ? nPriority - 248 : 0);
}

int CeGetThreadPriority(HANDLE hThread) {
  int p = GetThreadPriority(hThread);
  return p == THREAD_PRIORITY_ERROR_RETURN ? p : p + 248;
}
