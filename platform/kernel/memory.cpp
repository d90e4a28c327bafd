#include "kernel/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void PrefaultForWrite(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  constexpr uintptr_t kPage = 4096;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t from = (start + kPage - 1) & ~(kPage - 1), to = (start + bytes) & ~(kPage - 1);
  // Refused by kernels before 5.14: the pages then fault in as they are written.
  if (p && to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)p, (void)bytes;
#endif
}

}  // namespace platform
