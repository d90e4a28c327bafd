// The 32-bit tokens that stand for this process's buffers in the 32-bit
// address words of tuner and parser records, so the records keep the
// device's layout on a 64-bit host.
#pragma once

#include "kernel/types.h"

// A token for the pointer (the same pointer gives the same token); 0 for null.
DWORD TdmbBufferToken(void* buffer);
// The pointer of a token of this process; null for any other.
void* TdmbBufferFromToken(DWORD token);
// Forgets the token once its buffer is gone.
void TdmbReleaseToken(DWORD token);
