/*
 * Exercises thread creation, sleeping, ending, identity and priority, and the errors given for bad
 * handles. Helpers report through structures on the test's stack or through their exit codes,
 * while the test drives a virtual clock. It advances the clock to let helpers run up to their next
 * sleep or wait, and joins or terminates them before the shared data goes away.
 */
#include <gtest/gtest.h>

#include <vector>

#include "device_test.h"
#include "windows.h"

namespace {

class ThreadsTest : public hutest::DeviceTest {};

// The log and its critical section are shared by all sleepers, while each has its own duration.
struct Sleeper {
  DWORD ms;
  std::vector<std::pair<DWORD, DWORD>>* log;  // (ms slept, tick at wake)
  CRITICAL_SECTION* cs;
};

DWORD WINAPI SleepThenLog(LPVOID p) {
  auto* s = static_cast<Sleeper*>(p);
  Sleep(s->ms);
  EnterCriticalSection(s->cs);
  s->log->push_back({s->ms, GetTickCount()});
  LeaveCriticalSection(s->cs);
  // The duration doubles as the exit code, which lets the test match each handle to its thread.
  return s->ms;
}

// The threads start in the order 300, 100, 200, 100 but must log by deadline. The two equal
// sleepers may finish in either order, as their entries look the same.
TEST_F(ThreadsTest, SleepersWakeInOrderOfTheirDeadlinesInVirtualTime) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  std::vector<std::pair<DWORD, DWORD>> log;
  Sleeper s[] = {{300, &log, &cs}, {100, &log, &cs}, {200, &log, &cs}, {100, &log, &cs}};
  std::vector<HANDLE> threads;
  DWORD start = GetTickCount();
  for (Sleeper& x : s) threads.push_back(CreateThread(nullptr, 0, SleepThenLog, &x, 0, nullptr));
  platform::clock::Advance(99);
  EXPECT_TRUE(log.empty());
  platform::clock::Advance(1000);
  ASSERT_EQ(log.size(), 4u);
  // The clock moved by 1000 in one step, yet each sleeper must see its own deadline as the current
  // tick: the 200 one wakes at start + 200.
  for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].second - start, log[i].first) << i;
  EXPECT_EQ(log[0].first, 100u);
  EXPECT_EQ(log[2].first, 200u);
  EXPECT_EQ(log[3].first, 300u);
  for (size_t i = 0; i < threads.size(); ++i) {
    EXPECT_EQ(WaitForSingleObject(threads[i], 0), (DWORD)WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(threads[i], &code));
    EXPECT_EQ(code, s[i].ms);
    CloseHandle(threads[i]);
  }
  DeleteCriticalSection(&cs);
}

DWORD WINAPI ExitEarly(LPVOID) {
  // This call does not return, so the function needs no return statement, and 42 becomes the exit
  // code.
  ExitThread(42);
}

struct Held {
  CRITICAL_SECTION cs;
  HANDLE mutex;
};

// Takes the section twice and the mutex once, then sleeps in an endless loop, so it can end just
// by being terminated while holding both.
DWORD WINAPI HoldForever(LPVOID p) {
  auto* held = static_cast<Held*>(p);
  EnterCriticalSection(&held->cs);
  EnterCriticalSection(&held->cs);  // recursive
  WaitForSingleObject(held->mutex, INFINITE);
  for (;;) Sleep(1000);
}

TEST_F(ThreadsTest, ExitAndTerminateEndTheThreadAndReleaseItsSection) {
  HANDLE early = CreateThread(nullptr, 0, ExitEarly, nullptr, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(early, INFINITE), (DWORD)WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(early, &code);
  EXPECT_EQ(code, 42u);
  CloseHandle(early);

  Held held;
  CRITICAL_SECTION& cs = held.cs;
  InitializeCriticalSection(&cs);
  held.mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE holder = CreateThread(nullptr, 0, HoldForever, &held, 0, nullptr);
  // Gives the holder time to take both locks before the test tries them.
  platform::clock::Advance(10);
  EXPECT_FALSE(TryEnterCriticalSection(&cs));
  EXPECT_EQ(WaitForSingleObject(held.mutex, 0), (DWORD)WAIT_TIMEOUT);
  GetExitCodeThread(holder, &code);
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  EXPECT_TRUE(TerminateThread(holder, 7));
  // The exit code is read after this wait, so the thread has ended and reports 7 instead of
  // STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(holder, INFINITE), (DWORD)WAIT_OBJECT_0);
  GetExitCodeThread(holder, &code);
  EXPECT_EQ(code, 7u);
  // What the ended thread held is free again; its mutex says it was abandoned.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  // The abandoned result makes the test the owner, which is why it can release the mutex next.
  EXPECT_EQ(WaitForSingleObject(held.mutex, 0), (DWORD)WAIT_ABANDONED);
  ReleaseMutex(held.mutex);
  CloseHandle(held.mutex);
  CloseHandle(holder);
  DeleteCriticalSection(&cs);
}

DWORD WINAPI ReportId(LPVOID p) {
  *static_cast<DWORD*>(p) = GetCurrentThreadId();
  return 0;
}

TEST_F(ThreadsTest, IdsPseudoHandlesAndPriorities) {
  DWORD seen = 0, told = 0;
  // The id is returned at creation, before the suspended thread has run. The thread later stores
  // its own id for comparison.
  HANDLE h = CreateThread(nullptr, 0, ReportId, &seen, CREATE_SUSPENDED, &told);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(told, 0u);
  EXPECT_NE(told, GetCurrentThreadId());
  platform::clock::Advance(10);
  EXPECT_EQ(seen, 0u);  // still suspended
  ResumeThread(h);
  WaitForSingleObject(h, INFINITE);
  EXPECT_EQ(seen, told);

  EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(h, THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(GetThreadPriority(h), 1);
  // Priorities end at 7, the idle level, so 8 is refused. The Ce call reports the same idle level
  // on another scale, as 255.
  EXPECT_FALSE(SetThreadPriority(h, 8));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 7);
  EXPECT_EQ(CeGetThreadPriority(GetCurrentThread()), 255);
  // The test's own thread outlives the test, so its normal priority is restored.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);

  // These are small constants standing for the caller, not handles that were opened, so closing
  // one succeeds without effect.
  EXPECT_LT(reinterpret_cast<uintptr_t>(GetCurrentThread()), 0x100u);
  EXPECT_LT(reinterpret_cast<uintptr_t>(GetCurrentProcess()), 0x100u);
  EXPECT_TRUE(CloseHandle(GetCurrentThread()));  // harmless
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  CloseHandle(h);
}

TEST_F(ThreadsTest, HandleErrors) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A handle of the wrong kind.
  DWORD code;
  EXPECT_FALSE(GetExitCodeThread(ev, &code));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetThreadPriority(ev), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_FALSE(TerminateThread(ev, 0));
  EXPECT_FALSE(ReleaseMutex(ev));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // A closed handle.
  EXPECT_TRUE(CloseHandle(ev));
  // The variable still holds the old value, which must now be rejected by setting, waiting and a
  // second close.
  EXPECT_FALSE(SetEvent(ev));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(ev));
  // Made-up values.
  for (uintptr_t v : {uintptr_t(0), uintptr_t(1), uintptr_t(0x1234567), uintptr_t(-1)}) {
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(v), 0), WAIT_FAILED) << v;
    EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(v))) << v;
  }
  // A thread without a start routine is refused at creation.
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

}  // namespace
