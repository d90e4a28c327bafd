/*
 * Turns kernel objects into small numeric handles and back through one process-wide table of
 * slots, and keeps each thread's last error. InsertHandle fills a slot and packs its index and
 * generation into the handle; LookupHandle unpacks them and returns a shared reference only if
 * both still match. CloseHandle empties the slot and raises its generation, so the old number
 * stops working before the slot is used again. A reference from a lookup keeps its object alive
 * even if another thread closes the handle meanwhile. The table's mutex covers only the slots and
 * the free list, not the state of the objects.
 */
#include "kernel/object.h"

#include <chrono>
#include <deque>
#include <vector>

#include "kernel/clock.h"
#include "kernel/errors.h"
#include "kernel/kernel_private.h"

namespace platform {

namespace {

// A slot with a null object is free. Its generation outlives the object, which is how a stale
// handle is told from a new one in the same slot.
struct Slot {
  ObjectPtr object;
  uint32_t generation = 1;
};

struct HandleTable {
  std::mutex mutex;
  std::vector<Slot> slots;
  std::deque<uint32_t> freeList;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // lives until exit, past static destructors
  return *table;
}

// Handle value: generation in bits 18-29, slot index in bits 2-17. Never 0,
// never -1, never one of the pseudo-handles below 0x100.
constexpr uint32_t kIndexBits = 16;
// Only the low 12 bits of a generation reach the handle, so a slot's values repeat after 4096
// closes. Comparisons must mask the stored generation in the same way.
constexpr uint32_t kGenMask = 0xFFF;

HANDLE MakeHandle(uint32_t index, uint32_t generation) {
  // The offset 0x40 becomes 0x100 after the shift, which keeps even index 0 above the
  // pseudo-handles. Index 0 with generation 1 gives 0x40000 | 0x100 = 0x40100.
  uint32_t v = ((generation & kGenMask) << (kIndexBits + 2)) | ((index + 0x40) << 2);
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(v));
}

bool SplitHandle(HANDLE h, uint32_t& index, uint32_t& generation) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v > 0xFFFFFFFFu || (v & 3) != 0) return false;
  uint32_t raw = static_cast<uint32_t>(v >> 2) & ((1u << kIndexBits) - 1);
  // Smaller values lie in the pseudo-handle range, and subtracting the offset from them would
  // wrap.
  if (raw < 0x40) return false;
  index = raw - 0x40;
  generation = static_cast<uint32_t>(v >> (kIndexBits + 2)) & kGenMask;
  return true;
}

// Read without a lock, so it has to be set before other threads use handles.
PseudoResolver g_pseudoResolver = nullptr;

}  // namespace

const char* ObjectKindName(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::File: return "file";
    case ObjectKind::Find: return "find";
    case ObjectKind::Thread: return "thread";
    case ObjectKind::Process: return "process";
    case ObjectKind::Event: return "event";
    case ObjectKind::Mutex: return "mutex";
    case ObjectKind::Semaphore: return "semaphore";
    case ObjectKind::ChangeNotify: return "change notification";
    case ObjectKind::Device: return "device";
    case ObjectKind::Other: return "object";
  }
  return "object";
}

HANDLE InsertHandle(ObjectPtr object) {
  if (!object) return nullptr;
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.mutex);
  uint32_t index;
  if (!t.freeList.empty()) {
    // The slot freed longest ago is taken first, since CloseHandle appends at the back. This
    // delays the return of any one number.
    index = t.freeList.front();
    t.freeList.pop_front();
  } else {
    // The limit is 65536 - 64 = 65472 slots: the last index, 65471, plus the offset gives 65535,
    // the largest value 16 bits hold.
    if (t.slots.size() >= (1u << kIndexBits) - 0x40) {
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
      return nullptr;
    }
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  t.slots[index].object = std::move(object);
  return MakeHandle(index, t.slots[index].generation);
}

// Pseudo-handles are tried first, without the table's mutex. A failure leaves the last error
// alone; the overload that takes a kind sets it.
ObjectPtr LookupHandle(HANDLE h) {
  if (g_pseudoResolver) {
    if (ObjectPtr p = g_pseudoResolver(h)) return p;
  }
  uint32_t index, generation;
  if (!SplitHandle(h, index, generation)) return nullptr;
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.mutex);
  if (index >= t.slots.size()) return nullptr;
  Slot& s = t.slots[index];
  if (!s.object || (s.generation & kGenMask) != generation) return nullptr;
  return s.object;
}

ObjectPtr LookupHandle(HANDLE h, ObjectKind kind) {
  ObjectPtr p = LookupHandle(h);
  if (!p || p->Kind() != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

void SetPseudoHandleResolver(PseudoResolver resolver) { g_pseudoResolver = resolver; }

size_t OpenHandleCount() {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.mutex);
  size_t n = 0;
  for (const Slot& s : t.slots)
    if (s.object) ++n;
  return n;
}

uint64_t DeadlineAfter(DWORD timeoutMs) {
  // INFINITE needs its own case, as adding it like a number would give a deadline some 49 days
  // away.
  if (timeoutMs == INFINITE) return kNoDeadline;
  return clock::NowMs() + timeoutMs;
}

}  // namespace platform

using namespace platform;

BOOL CloseHandle(HANDLE h) {
  uint32_t index, generation;
  if (!SplitHandle(h, index, generation)) {
    // Closing a pseudo-handle is harmless, as on the device.
    if (g_pseudoResolver && g_pseudoResolver(h)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Declared outside the locked block so that OnLastHandleClosed, and the destructor if this is
  // the last reference, run with the mutex released. Either could then use handles without
  // deadlock.
  ObjectPtr object;
  {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.mutex);
    if (index >= t.slots.size() || !t.slots[index].object ||
        (t.slots[index].generation & kGenMask) != generation) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(t.slots[index].object);
    t.slots[index].generation++;
    t.freeList.push_back(index);
  }
  // Other handles may share the object (DuplicateHandle, named objects); the
  // object hears of its last handle when only this reference is left.
  if (object.use_count() == 1) object->OnLastHandleClosed();
  return TRUE;
}

// The copy gets a slot of its own and shares the object, so each handle must be closed separately.
// The process, access and inheritance arguments are ignored.
BOOL DuplicateHandle(HANDLE, HANDLE hSource, HANDLE, LPHANDLE lpTarget, DWORD, BOOL, DWORD dwOptions) {
  ObjectPtr p = LookupHandle(hSource);
  if (!p || !lpTarget) {
    SetLastError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *lpTarget = InsertHandle(p);
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) CloseHandle(hSource);
  return *lpTarget != nullptr;
}

namespace {
// One value for each thread, so a failure in one does not disturb another's. It keeps the last
// code set until SetLastError is called again.
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }
