// Synchronisation: critical sections, events, mutexes, semaphores, the waits
// on any waitable handle (threads and processes too) and the Interlocked
// functions. Named objects share one name space per device root; within one
// process here, across processes once the device bus serves the name table.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "kernel/types.h"

#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_FAILED 0xFFFFFFFFu
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 258L
#endif
#define MAXIMUM_WAIT_OBJECTS 64

#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3

#define SYNCHRONIZE 0x00100000L
#define EVENT_ALL_ACCESS 0x001F0003L
#define MUTEX_ALL_ACCESS 0x001F0001L
#define SEMAPHORE_ALL_ACCESS 0x001F0003L

// A recursive lock owned by one thread at a time. The fields are the
// platform's own; programs only pass the record to the calls below.
typedef struct _CRITICAL_SECTION {
  DWORD LockCount;    // recursion depth of the owner, 0 when free
  DWORD OwnerThread;  // thread id of the owner, 0 when free
  DWORD Initialized;  // set by InitializeCriticalSection
  DWORD Reserved;
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR lpName);
#define CreateEvent CreateEventW
HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
#define OpenEvent OpenEventW
BOOL EventModify(HANDLE hEvent, DWORD func);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
BOOL PulseEvent(HANDLE hEvent);

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
#define CreateMutex CreateMutexW
BOOL ReleaseMutex(HANDLE hMutex);

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                        LONG lMaximumCount, LPCWSTR lpName);
#define CreateSemaphore CreateSemaphoreW
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);

LONG InterlockedIncrement(LONG volatile* lpAddend);
LONG InterlockedDecrement(LONG volatile* lpAddend);
LONG InterlockedExchange(LONG volatile* Target, LONG Value);
LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value);
LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand);
PVOID InterlockedExchangePointer(PVOID volatile* Target, PVOID Value);
PVOID InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange, PVOID Comperand);

namespace platform {

class KernelObject;

// The name table of events, mutexes and semaphores. Names are matched without
// regard to case; one name holds one object whatever its kind (a create of
// another kind fails with ERROR_INVALID_HANDLE). The table of this process is
// the default; the device bus installs one shared by the processes of a root.
// Called without KernelLock held.
class NamedObjectTable {
 public:
  virtual ~NamedObjectTable() = default;
  // Finds the live object of `name`, or makes it with `make`; *existed tells which.
  // What it returns is an object `make` made (here or in the process that made
  // the name first), so the calls of this file can act on it.
  virtual std::shared_ptr<KernelObject> FindOrCreate(std::u16string_view name,
                                                     const std::function<std::shared_ptr<KernelObject>()>& make,
                                                     bool* existed) = 0;
  virtual std::shared_ptr<KernelObject> Find(std::u16string_view name) = 0;
};
// Null restores the process's own table.
void SetNamedObjectTable(NamedObjectTable* table);
// The table shared by every process of the device root (cells under the bus
// folder); InitProcess installs it in every program, and the device bus when
// the process joins.
NamedObjectTable* SharedNamedObjectTable();

}  // namespace platform
