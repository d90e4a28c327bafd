// Memory for the pixels of pictures read from files (SHLoadDIBitmap): a skin is
// hundreds of them, tens of megabytes decoded at start-up and kept. They are
// carved from large regions the kernel may back with 2 MiB pages, so their first
// writes fault a few dozen times rather than once every 4 KiB: on a virtual
// machine each fault costs far more than writing the page.
#include <sys/mman.h>

#include <cstdint>
#include <mutex>

#include "gdi/gdi_private.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define HU_PICTURE_POISON 1
#endif
#endif

namespace platform::gdi {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kRegionBytes = size_t(32) << 20;
constexpr size_t kBlockAlign = 64;
// Left unused after each block, and poisoned under the address sanitizer, so a
// read or write past a picture's end is caught as it is in a heap block.
constexpr size_t kRedZone = 64;

void Poison(void* p, size_t n) {
#ifdef HU_PICTURE_POISON
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p, (void)n;
#endif
}
void Unpoison(void* p, size_t n) {
#ifdef HU_PICTURE_POISON
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p, (void)n;
#endif
}

struct Region {
  uint8_t* base = nullptr;
  size_t size = 0;
  size_t used = 0;
  size_t live = 0;  // blocks handed out and not yet given back
};

// A mapping of `bytes` (a whole number of huge pages) on a huge-page boundary.
uint8_t* MapRegion(size_t bytes) {
  void* p = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(p);
  uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(p, aligned - start);
  uintptr_t end = start + bytes + kHugePage;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  // Refused where the kernel has no huge pages: the region then has 4 KiB pages.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  Poison(reinterpret_cast<void*>(aligned), bytes);
  return reinterpret_cast<uint8_t*>(aligned);
}

struct PictureMemory {
  std::mutex mutex;
  Region* current = nullptr;  // blocks are carved from it until it is full
};
PictureMemory& Memory() {
  static auto* m = new PictureMemory;  // blocks may be given back past static destructors
  return *m;
}

void GiveBack(Region* region, void* block, size_t bytes) {
  PictureMemory& m = Memory();
  std::lock_guard<std::mutex> g(m.mutex);
  Poison(block, bytes);
  if (--region->live) return;
  if (region == m.current) {
    region->used = 0;  // its pages stay, for the next pictures
    return;
  }
  Unpoison(region->base, region->size);  // the addresses may be mapped again by anyone
  munmap(region->base, region->size);
  delete region;
}

}  // namespace

std::shared_ptr<uint32_t> TakePictureMemory(size_t words, bool apart) {
  if (words == 0) return nullptr;
  size_t bytes = words * sizeof(uint32_t);
  size_t span = (bytes + kRedZone + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
  PictureMemory& m = Memory();
  Region* region = nullptr;
  uint8_t* block = nullptr;
  {
    std::lock_guard<std::mutex> g(m.mutex);
    if (apart || span > kRegionBytes / 4) {
      // A region of its own, unmapped with its block.
      size_t size = (span + kHugePage - 1) / kHugePage * kHugePage;
      uint8_t* base = MapRegion(size);
      if (!base) return nullptr;
      region = new Region{base, size, span, 0};
    } else {
      if (!m.current || m.current->size - m.current->used < span) {
        if (m.current && m.current->live == 0) {
          m.current->used = 0;
        } else {
          uint8_t* base = MapRegion(kRegionBytes);
          if (!base) return nullptr;
          // The full region stays until its last block is given back.
          m.current = new Region{base, kRegionBytes, 0, 0};
        }
      }
      region = m.current;
      region->used += span;
    }
    block = region->base + region->used - span;
    region->live++;
    Unpoison(block, bytes);
  }
  return std::shared_ptr<uint32_t>(reinterpret_cast<uint32_t*>(block),
                                   [region, bytes](uint32_t* p) { GiveBack(region, p, bytes); });
}

}  // namespace platform::gdi
