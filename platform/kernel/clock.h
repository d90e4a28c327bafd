// The platform clock: one source of milliseconds for GetTickCount, Sleep,
// timers and every wait's time-out. Real time by default; virtual time for
// tests, where only Advance moves it.
#pragma once

#include <cstdint>

#include "kernel/types.h"

DWORD GetTickCount();
void Sleep(DWORD dwMilliseconds);

namespace platform::clock {

// Milliseconds since the process started (real) or since virtual time began.
uint64_t NowMs();

bool IsVirtual();
// Switches to virtual time starting at `startMs` (tick count). Call before any
// thread waits; tests do it in their fixture.
void UseVirtualTime(uint64_t startMs = 0);
void UseRealTime();

// Virtual time only: moves the clock forward by `ms`, stopping at every
// deadline on the way so that each sleeper and time-out due wakes, in order,
// and the threads it woke have settled before time moves on.
void Advance(uint64_t ms);

// Virtual time only: the earliest deadline any waiter is sleeping towards, or
// UINT64_MAX.
uint64_t NextDeadline();

// Wall-clock milliseconds since 1970 (UTC) that the device's clock shows at
// NowMs() == 0; the time code adds NowMs() and the device's offset.
int64_t EpochAtStartMs();

// Milliseconds the calling thread has asked of Sleep so far (what it chose to
// wait, not what other threads' work took meanwhile).
uint64_t SleptMs();

// Counts the calling thread, one the platform did not start (a test's main
// thread that runs the UI), as the platform counts its own: an Advance then
// moves on only while it waits, so its timers fall due only in its waits.
// UncountCallingThread ends that; both do nothing for the platform's threads.
void CountCallingThread();
void UncountCallingThread();

// For the start-up benchmark only (bench/startup/bench_boot), both off unless
// their variable is set in the environment:
// OMNIDECK_BOOT_TRACE: each phase reached writes "boot <monotonic us> <program> <phase>"
// to standard error, on the host's monotonic clock so the benchmark can line it up.
void MarkPhase(const char* phase);
// OMNIDECK_BOOT_NO_PAUSES: a pause the program's own rules ask for on the way to its
// first screen takes no time, so the benchmark measures the rest; else `ms`.
DWORD StartupPause(DWORD ms);

}  // namespace platform::clock
