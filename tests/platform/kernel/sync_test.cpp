/*
 * Exercises events, mutexes, semaphores, critical sections and interlocked operations, along with
 * the wait functions that join them. Waits that must block run on helper threads, which store
 * their outcome in a record owned by the test, while the test moves a virtual clock forward and
 * reads those records between steps. Time passes under the test's control, so wake times can be
 * checked to the millisecond. A test must advance the clock after starting helpers so that they
 * reach their waits, and must join them before their records go out of scope.
 */
#include <gtest/gtest.h>

#include <vector>

#include "device_test.h"
#include "windows.h"

namespace {

class SyncTest : public hutest::DeviceTest {};

// The arguments and outcome of one wait. The initial 0xDEAD is none of the expected wait results,
// so finding it means the wait has not returned yet.
struct Waiter {
  std::vector<HANDLE> handles;
  BOOL all;
  DWORD timeout;
  DWORD result = 0xDEAD;
  DWORD wokeAt = 0;
};

// The tick is taken straight after the wait returns, so it shows when the thread woke and not when
// the test looked.
DWORD WINAPI WaitAndRecord(LPVOID p) {
  auto* w = static_cast<Waiter*>(p);
  w->result = WaitForMultipleObjects(static_cast<DWORD>(w->handles.size()), w->handles.data(), w->all, w->timeout);
  w->wokeAt = GetTickCount();
  return 0;
}

// The thread keeps the address of the record, so the record must stay in place until the thread
// has been joined.
HANDLE Start(Waiter& w) { return CreateThread(nullptr, 0, WaitAndRecord, &w, 0, nullptr); }

// Four waiters share a manual-reset event a and an auto-reset event b. Measured from t0, the two
// short waits expire at 100 and 150, b is set at 120 and 170, and a at 160.
TEST_F(SyncTest, WaitAnyAndWaitAllWithTimeOutsInVirtualTime) {
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE b = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD t0 = GetTickCount();
  Waiter any{{a, b}, FALSE, 500};
  Waiter all{{a, b}, TRUE, 500};
  Waiter allShort{{a, b}, TRUE, 150};
  Waiter anyShort{{a, b}, FALSE, 100};
  HANDLE threads[] = {Start(any), Start(all), Start(allShort), Start(anyShort)};

  platform::clock::Advance(120);
  EXPECT_EQ(anyShort.result, (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(anyShort.wokeAt - t0, 100u);
  EXPECT_EQ(any.result, 0xDEADu);

  SetEvent(b);  // auto-reset: one waiter takes it
  platform::clock::Advance(10);
  // Event b is second in the list, hence index 1. The wait-all threads must not have taken b while
  // a was unset, or this waiter would have gone without it.
  EXPECT_EQ(any.result, (DWORD)WAIT_OBJECT_0 + 1);
  // The wake time is 120, when b was set, although the clock has since moved on to 130.
  EXPECT_EQ(any.wokeAt - t0, 120u);
  EXPECT_EQ(WaitForSingleObject(b, 0), (DWORD)WAIT_TIMEOUT);  // consumed

  platform::clock::Advance(30);
  EXPECT_EQ(allShort.result, (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(allShort.wokeAt - t0, 150u);

  SetEvent(a);  // wait-all still needs b
  platform::clock::Advance(10);
  // A wait-all takes nothing until every object is ready, so setting a alone leaves it pending.
  EXPECT_EQ(all.result, 0xDEADu);
  SetEvent(b);
  platform::clock::Advance(10);
  EXPECT_EQ(all.result, (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), (DWORD)WAIT_TIMEOUT);  // wait-all took it
  EXPECT_EQ(WaitForSingleObject(a, 0), (DWORD)WAIT_OBJECT_0);  // manual: stays set

  // The records are locals of this test, so the threads are joined before it returns.
  for (HANDLE t : threads) {
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), (DWORD)WAIT_OBJECT_0);
    CloseHandle(t);
  }
  CloseHandle(a);
  CloseHandle(b);
}

DWORD WINAPI TakeMutexAndEnd(LPVOID p) {
  WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
  return 0;  // ends owning it
}

TEST_F(SyncTest, MutexIsRecursiveAndAbandonedWhenItsOwnerEnds) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, TakeMutexAndEnd, m, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  // An abandoned result still grants ownership. It just reports, once, that the previous owner
  // ended without releasing.
  EXPECT_EQ(WaitForSingleObject(m, 0), (DWORD)WAIT_ABANDONED);
  // Ours now, recursively, and no longer abandoned.
  EXPECT_EQ(WaitForSingleObject(m, 0), (DWORD)WAIT_OBJECT_0);
  // Two successful waits need two releases. The third finds no owner and is refused.
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_OWNER);

  // Abandoned inside a wait-any: the index tells which.
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  t = CreateThread(nullptr, 0, TakeMutexAndEnd, m, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  HANDLE both[] = {ev, m};
  // The event is unset, so the mutex satisfies the wait and its position is added to the abandoned
  // code.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), (DWORD)WAIT_ABANDONED_0 + 1);
  ReleaseMutex(m);
  CloseHandle(ev);
  CloseHandle(m);
}

// Runs once per event kind: a pulse frees both waiters of a manual-reset event but just one of an
// auto-reset event.
TEST_F(SyncTest, PulseReleasesOnlyTheThreadsWaitingThen) {
  for (BOOL manual : {TRUE, FALSE}) {
    HANDLE e = CreateEventW(nullptr, manual, FALSE, nullptr);
    Waiter w1{{e}, FALSE, INFINITE}, w2{{e}, FALSE, INFINITE};
    HANDLE t1 = Start(w1), t2 = Start(w2);
    // Lets both threads reach their waits. A pulse is not remembered, so a thread arriving later
    // would miss it.
    platform::clock::Advance(10);
    EXPECT_TRUE(EventModify(e, EVENT_PULSE));
    platform::clock::Advance(10);
    int released = (w1.result == WAIT_OBJECT_0) + (w2.result == WAIT_OBJECT_0);
    EXPECT_EQ(released, manual ? 2 : 1) << manual;
    EXPECT_EQ(WaitForSingleObject(e, 0), (DWORD)WAIT_TIMEOUT);  // a pulse leaves it reset
    // In the auto-reset round one thread is still waiting without a time limit. Setting the event
    // frees it, and the joins below would hang without that.
    SetEvent(e);
    WaitForSingleObject(t1, INFINITE);
    WaitForSingleObject(t2, INFINITE);
    CloseHandle(t1);
    CloseHandle(t2);
    CloseHandle(e);
  }
}

TEST_F(SyncTest, SemaphoreCountsAndRefusesTooManyPosts) {
  HANDLE s = CreateSemaphoreW(nullptr, 1, 2, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), (DWORD)WAIT_TIMEOUT);
  LONG previous = -1;
  // The count was 0, which is the previous value reported, and is now at its maximum of 2. One
  // more post is refused.
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  CloseHandle(s);
}

TEST_F(SyncTest, NamedObjectsAreSharedAndASecondCreateSaysSo) {
  HANDLE e1 = CreateEventW(nullptr, TRUE, FALSE, u"HU_TestEvent");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  // The requested kind and initial state differ from the first create's and are ignored, because
  // the object already exists.
  HANDLE e2 = CreateEventW(nullptr, FALSE, TRUE, u"hu_testevent");  // names ignore case
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  ASSERT_NE(e2, nullptr);
  EXPECT_NE(e1, e2);
  EXPECT_EQ(WaitForSingleObject(e2, 0), (DWORD)WAIT_TIMEOUT);  // the first create's state holds
  // Set through one handle and seen through the other: the handles differ but lead to the same
  // object.
  SetEvent(e1);
  EXPECT_EQ(WaitForSingleObject(e2, 0), (DWORD)WAIT_OBJECT_0);
  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"HU_TESTEVENT");
  EXPECT_NE(opened, nullptr);

  // One name, one object: another kind may not take it, nor open it as an event.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"HU_TestEvent"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"HU_TestMutex");
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"HU_TestMutex"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  CloseHandle(mutex);

  // The first create takes the mutex at once. The second asks for ownership as well but gets just
  // a handle, so a single release leaves the mutex free.
  HANDLE m1 = CreateMutexW(nullptr, TRUE, u"HU_Single");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  HANDLE m2 = CreateMutexW(nullptr, TRUE, u"HU_Single");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(ReleaseMutex(m1));
  EXPECT_FALSE(ReleaseMutex(m2));  // the second create did not take it again
  CloseHandle(m1);
  CloseHandle(m2);
  // Once every handle is closed, the name is free.
  HANDLE m3 = CreateMutexW(nullptr, FALSE, u"HU_Single");
  // Success instead of "already exists" shows that this is a new object.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  CloseHandle(m3);

  CloseHandle(e1);
  CloseHandle(e2);
  CloseHandle(opened);
  // With its three handles closed the event is gone, so its name cannot be found in any spelling.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"HU_TestEvent"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

// One field is changed by interlocked calls and the other by a plain increment that depends on the
// critical section. The section must be initialised before the threads start.
struct Counter {
  LONG volatile value = 0;
  CRITICAL_SECTION cs;
  int plain = 0;
};

DWORD WINAPI Count(LPVOID p) {
  auto* c = static_cast<Counter*>(p);
  for (int i = 0; i < 2000; ++i) {
    InterlockedIncrement(&c->value);
    // Entered twice to test recursion: the section stays held until the second leave.
    EnterCriticalSection(&c->cs);
    EnterCriticalSection(&c->cs);
    ++c->plain;
    LeaveCriticalSection(&c->cs);
    LeaveCriticalSection(&c->cs);
  }
  return 0;
}

TEST_F(SyncTest, InterlockedAndCriticalSectionsHoldUnderContention) {
  Counter c;
  InitializeCriticalSection(&c.cs);
  HANDLE t[4];
  for (HANDLE& h : t) h = CreateThread(nullptr, 0, Count, &c, 0, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(4, t, TRUE, INFINITE), (DWORD)WAIT_OBJECT_0);
  // Four threads of 2000 rounds make 8000; a lost update in either counter would leave it short.
  EXPECT_EQ(c.value, 8000);
  EXPECT_EQ(c.plain, 8000);
  for (HANDLE h : t) CloseHandle(h);
  LONG v = 5;
  // Compare-exchange returns the old value whether or not it stores: comparing with 4 leaves 5,
  // comparing with 5 stores 9. Adding 3 returns the old 9 and leaves 12, while the decrement
  // returns the new value, 0.
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(InterlockedExchange(&v, 1), 12);
  EXPECT_EQ(InterlockedDecrement(&v), 0);
  DeleteCriticalSection(&c.cs);
}

TEST_F(SyncTest, WaitArgumentsAreChecked) {
  // The event is already set, so a wait that accepted the bad arguments would succeed at once and
  // show up as a failure.
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(0, &e, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, e);
  EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(many.size()), many.data(), FALSE, 0), WAIT_FAILED);
  // The first handle could satisfy the wait alone, yet one bad handle makes the whole call fail.
  HANDLE mixed[] = {e, reinterpret_cast<HANDLE>(0x4444)};
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(EventModify(e, 99));
  CloseHandle(e);
}

}  // namespace
