#include "kernel/sync.h"
#include "kernel/strings.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "kernel/devroot.h"

#include "kernel/errors.h"
#include "kernel/thread_private.h"
#include "kernel/threads.h"

namespace platform {

namespace {

std::u16string NameKey(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) c = platform::FoldCase(c);
  return key;
}


// --- objects shared by the processes of a root ---
//
// A named object of the shared table has a cell: a small file under the bus
// folder, mapped by every process that holds the object. Open-file-description
// locks mark its users (a read lock on byte 1) and, for a mutex, its owner (a
// write lock on byte 0); the kernel drops both when a process ends, so a cell
// whose users are gone is made afresh and a mutex whose owner died is seen as
// abandoned (its `owned` flag is still set when the next owner takes the lock).

constexpr uint32_t kCellMagic = 0x4C454355;  // "UCEL"

struct CellData {
  uint32_t magic;
  uint32_t kind;
  int32_t value;    // event: signalled; semaphore: count
  int32_t maximum;  // semaphore
  uint32_t manual;  // event
  uint32_t owned;   // mutex: set while an owner holds it; auto-reset event: a pulse not yet taken
  uint32_t nameLength;
  uint32_t pulses;  // event: pulses so far, so the waiters of other processes see one
  char16_t name[MAX_PATH];
};
static_assert(sizeof(CellData) == 32 + 2 * MAX_PATH);

bool LockByte(int fd, short type, off_t byte, bool wait) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// True when another open file holds a lock on the byte.
bool ByteHeldByOthers(int fd, off_t byte) {
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

class SharedCell {
 public:
  ~SharedCell() {
    if (data) munmap(data, sizeof(CellData));
    if (fd >= 0) close(fd);
  }
  template <class T>
  std::atomic_ref<T> At(T& field) { return std::atomic_ref<T>(field); }
  int fd = -1;
  CellData* data = nullptr;
};
using CellPtr = std::unique_ptr<SharedCell>;

std::string CellPath(const std::u16string& key) {
  uint64_t h = 1469598103934665603ull;
  for (char16_t c : key) h = (h ^ static_cast<uint16_t>(c)) * 1099511628211ull;
  char buf[32];
  std::snprintf(buf, sizeof buf, "/%016llx", static_cast<unsigned long long>(h));
  std::string dir = PlatformDir("bus") + "/objects";
  mkdir(dir.c_str(), 0755);
  return dir + buf;
}

// Opens the cell of a name. *inUse tells whether another process holds it;
// a cell nobody holds is cleared, to be filled by the caller.
CellPtr OpenCell(const std::u16string& key, bool* inUse) {
  auto cell = std::make_unique<SharedCell>();
  cell->fd = open(CellPath(key).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (cell->fd < 0) return nullptr;
  if (!LockByte(cell->fd, F_WRLCK, 2, true)) return nullptr;  // one opener at a time
  struct Unlock {
    int fd;
    ~Unlock() { LockByte(fd, F_UNLCK, 2, false); }
  } unlock{cell->fd};
  if (ftruncate(cell->fd, sizeof(CellData)) != 0 && errno != EINVAL) return nullptr;
  void* p = mmap(nullptr, sizeof(CellData), PROT_READ | PROT_WRITE, MAP_SHARED, cell->fd, 0);
  if (p == MAP_FAILED) return nullptr;
  cell->data = static_cast<CellData*>(p);
  *inUse = ByteHeldByOthers(cell->fd, 1) && cell->data->magic == kCellMagic;
  bool same = *inUse && cell->data->nameLength == key.size() &&
              std::memcmp(cell->data->name, key.data(), key.size() * 2) == 0;
  if (*inUse && !same) return nullptr;  // another name with the same hash: refused
  if (!*inUse) {
    std::memset(cell->data, 0, sizeof(CellData));
    cell->data->nameLength = static_cast<uint32_t>(key.size());
    std::memcpy(cell->data->name, key.data(), key.size() * 2);
  }
  if (!LockByte(cell->fd, F_RDLCK, 1, false)) return nullptr;
  return cell;
}

// Waits on shared objects see other processes' changes through a wake-up of
// each such wait a few milliseconds apart while any runs; with none,
// the poller sleeps until one begins.
struct SharedWaits {
  std::mutex mutex;
  std::condition_variable begun;
  int count = 0;  // under mutex
};
SharedWaits& Shared() {
  static SharedWaits* s = new SharedWaits;  // the detached poller waits on it past static destructors
  return *s;
}
const char g_sharedKey = 0;  // named by the waits on shared objects
void SharedWaitPoller() {
  SharedWaits& s = Shared();
  for (;;) {
    {
      std::unique_lock<std::mutex> l(s.mutex);
      s.begun.wait(l, [&] { return s.count > 0; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> g(KernelLock());
    KernelNotifyWaitsOn(&g_sharedKey);
  }
}
void BeginSharedWait() {
  static std::once_flag started;
  std::call_once(started, [] { std::thread(SharedWaitPoller).detach(); });
  std::lock_guard<std::mutex> l(Shared().mutex);
  if (++Shared().count == 1) Shared().begun.notify_all();
}
void EndSharedWait() {
  std::lock_guard<std::mutex> l(Shared().mutex);
  --Shared().count;
}

class LocalNameTable : public NamedObjectTable {
 public:
  ObjectPtr FindOrCreate(std::u16string_view name, const std::function<ObjectPtr()>& make,
                         bool* existed) override {
    std::lock_guard<std::mutex> g(m_mutex);
    auto& slot = m_names[NameKey(name)];
    if (ObjectPtr live = slot.lock()) {
      *existed = true;
      return live;
    }
    *existed = false;
    ObjectPtr made = make();
    slot = made;
    return made;
  }
  ObjectPtr Find(std::u16string_view name) override {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_names.find(NameKey(name));
    return it == m_names.end() ? nullptr : it->second.lock();
  }

 private:
  std::mutex m_mutex;
  std::map<std::u16string, std::weak_ptr<KernelObject>> m_names;
};

NamedObjectTable* g_table = nullptr;

// The object of a handle, as one of this file's classes; a handle of another
// kind, or an object of that kind made elsewhere, is not one of ours.
template <class T>
std::shared_ptr<T> OurObject(HANDLE h, ObjectKind kind) {
  auto p = std::dynamic_pointer_cast<T>(LookupHandle(h, kind));
  if (!p) SetLastError(ERROR_INVALID_HANDLE);
  return p;
}

NamedObjectTable& Names() {
  static LocalNameTable* local = new LocalNameTable;
  return g_table ? *g_table : *local;
}

// A waiter of an event, so a pulse releases exactly the threads waiting then.
struct PulseTicket {
  bool released = false;
  uint32_t seenPulses = 0;  // of a shared event, when the wait began
};

class EventObject : public KernelObject {
 public:
  EventObject(bool manual, bool initial) : KernelObject(ObjectKind::Event), manual(manual), signaled(initial) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD) const override {
    if (!cell) return signaled;
    if (reserved) return true;
    auto v = cell->At(cell->data->value);
    if (manual) return v.load() != 0;
    int32_t one = 1;
    reserved = v.compare_exchange_strong(one, 0);  // taken now, handed to the waiter by Acquire
    return reserved;
  }
  bool Acquire(DWORD) override {
    if (cell) {
      reserved = false;
      return false;
    }
    if (!manual) signaled = false;
    return false;
  }
  void Set(bool on) {
    if (cell)
      cell->At(cell->data->value).store(on ? 1 : 0);
    else
      signaled = on;
  }
  void Pulse() {
    bool taken = false;
    for (PulseTicket* t : waiters) {
      t->released = true;
      taken = true;
      if (!manual) break;
    }
    Set(false);
    if (cell) {
      // Waiters of other processes see the count move; an auto-reset pulse
      // that no waiter here took is left for one of them.
      if (!manual) cell->At(cell->data->owned).store(taken ? 0 : 1);
      cell->At(cell->data->pulses).fetch_add(1);
    }
  }
  // A pulse of another process released this wait.
  bool PulsedSince(PulseTicket& t) {
    if (!cell || cell->At(cell->data->pulses).load() == t.seenPulses) return false;
    if (manual) return true;
    uint32_t one = 1;
    return cell->At(cell->data->owned).compare_exchange_strong(one, 0);
  }
  void Register(PulseTicket* t) {
    if (cell) t->seenPulses = cell->At(cell->data->pulses).load();
    waiters.push_back(t);
  }
  bool manual;
  bool signaled;
  CellPtr cell;
  mutable bool reserved = false;
  std::vector<PulseTicket*> waiters;  // in order of arrival
};

class MutexObject : public KernelObject {
 public:
  MutexObject() : KernelObject(ObjectKind::Mutex) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD tid) const override {
    if (owner == tid) return true;
    if (owner != 0) return false;
    if (!cell || held) return true;
    held = LockByte(cell->fd, F_WRLCK, 0, false);  // the process owns it from here
    return held;
  }
  bool Acquire(DWORD tid) override {
    if (owner == tid) {
      ++count;
      return false;
    }
    if (cell && !held) held = LockByte(cell->fd, F_WRLCK, 0, true);
    owner = tid;
    count = 1;
    if (cell) return cell->At(cell->data->owned).exchange(1) != 0;
    bool wasAbandoned = abandoned;
    abandoned = false;
    return wasAbandoned;
  }
  // The last release (or the owner's end, when `abandon`): other processes may take it.
  void Free(bool abandon) {
    owner = 0;
    count = 0;
    if (!cell) {
      abandoned = abandon;
      return;
    }
    if (!abandon) cell->At(cell->data->owned).store(0);
    if (held) LockByte(cell->fd, F_UNLCK, 0, false);
    held = false;
  }
  DWORD owner = 0;
  DWORD count = 0;
  bool abandoned = false;
  CellPtr cell;
  mutable bool held = false;
};

class SemaphoreObject : public KernelObject {
 public:
  SemaphoreObject(LONG initial, LONG maximum)
      : KernelObject(ObjectKind::Semaphore), count(initial), maximum(maximum) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD) const override {
    if (!cell) return count > 0;
    if (reserved > 0) return true;
    auto c = cell->At(cell->data->value);
    for (int32_t v = c.load(); v > 0;)
      if (c.compare_exchange_weak(v, v - 1)) {
        ++reserved;
        return true;
      }
    return false;
  }
  bool Acquire(DWORD) override {
    if (cell)
      --reserved;
    else
      --count;
    return false;
  }
  // Adds n unless that passes the maximum; gives the count before.
  bool Add(LONG n, LONG* before) {
    if (!cell) {
      if (n > maximum - count) return false;
      *before = count;
      count += n;
      return true;
    }
    auto c = cell->At(cell->data->value);
    int32_t v = c.load();
    do {
      if (n > cell->data->maximum - v) return false;
    } while (!c.compare_exchange_weak(v, v + n));
    *before = v;
    return true;
  }
  LONG count;
  LONG maximum;
  CellPtr cell;
  mutable int reserved = 0;
};


// The table shared by the processes of the root: live objects of this process
// by name, and a cell per name for the others.
class SharedNameTable : public NamedObjectTable {
 public:
  ObjectPtr FindOrCreate(std::u16string_view name, const std::function<ObjectPtr()>& make,
                         bool* existed) override {
    std::lock_guard<std::mutex> g(m_mutex);
    std::u16string key = NameKey(name);
    auto& slot = m_names[LiveKey(key)];
    if (ObjectPtr live = slot.lock()) {
      *existed = true;
      return live;
    }
    bool inUse = false;
    CellPtr cell = OpenCell(key, &inUse);
    if (!cell) return std::make_shared<KernelObject>(ObjectKind::Other);  // refused as another kind
    ObjectPtr made = make();
    uint32_t kind = static_cast<uint32_t>(made->Kind());
    if (inUse && cell->data->kind != kind) return std::make_shared<KernelObject>(ObjectKind::Other);
    *existed = inUse;
    if (!Attach(made, std::move(cell), !inUse)) return made;  // not a kind this table shares
    slot = made;
    return made;
  }
  ObjectPtr Find(std::u16string_view name) override {
    std::lock_guard<std::mutex> g(m_mutex);
    std::u16string key = NameKey(name);
    auto& slot = m_names[LiveKey(key)];
    if (ObjectPtr live = slot.lock()) return live;
    bool inUse = false;
    CellPtr cell = OpenCell(key, &inUse);
    if (!cell || !inUse) return nullptr;
    ObjectPtr made;
    switch (static_cast<ObjectKind>(cell->data->kind)) {
      case ObjectKind::Event: made = std::make_shared<EventObject>(cell->data->manual != 0, false); break;
      case ObjectKind::Mutex: made = std::make_shared<MutexObject>(); break;
      case ObjectKind::Semaphore: made = std::make_shared<SemaphoreObject>(0, cell->data->maximum); break;
      default: return nullptr;
    }
    Attach(made, std::move(cell), false);
    slot = made;
    return made;
  }

 private:
  // Objects of a root this process was on before (a test's earlier one) are not the current root's.
  static std::u16string LiveKey(const std::u16string& key) { return FromUtf8(DeviceRoot()) + u'\n' + key; }
  // Gives the object its cell; a fresh cell takes the object's first state.
  static bool Attach(const ObjectPtr& object, CellPtr cell, bool fresh) {
    CellData* d = cell->data;
    if (auto* e = dynamic_cast<EventObject*>(object.get())) {
      if (fresh) {
        d->manual = e->manual;
        d->value = e->signaled;
      }
      e->manual = d->manual != 0;
      e->cell = std::move(cell);
    } else if (auto* m = dynamic_cast<MutexObject*>(object.get())) {
      m->cell = std::move(cell);
    } else if (auto* s = dynamic_cast<SemaphoreObject*>(object.get())) {
      if (fresh) {
        d->value = s->count;
        d->maximum = s->maximum;
      }
      s->maximum = d->maximum;
      s->cell = std::move(cell);
    } else {
      return false;
    }
    if (fresh) {
      d->kind = static_cast<uint32_t>(object->Kind());
      std::atomic_ref<uint32_t>(d->magic).store(kCellMagic);
    }
    return true;
  }
  std::mutex m_mutex;
  std::map<std::u16string, std::weak_ptr<KernelObject>> m_names;
};

// Lock held: what a look at a shared object took for a waiter that then did
// not take it (a wait that timed out, or was satisfied by another object)
// goes back to the other processes.
void GiveBack(KernelObject* o) {
  if (auto* e = dynamic_cast<EventObject*>(o); e && e->cell && e->reserved) {
    e->reserved = false;
    e->cell->At(e->cell->data->value).store(1);
  } else if (auto* m = dynamic_cast<MutexObject*>(o); m && m->cell && m->held && m->owner == 0) {
    m->held = false;
    LockByte(m->cell->fd, F_UNLCK, 0, false);
  } else if (auto* sem = dynamic_cast<SemaphoreObject*>(o); sem && sem->cell && sem->reserved > 0) {
    sem->cell->At(sem->cell->data->value).fetch_add(sem->reserved);
    sem->reserved = 0;
  }
}

bool IsShared(const ObjectPtr& o) {
  if (auto* e = dynamic_cast<EventObject*>(o.get())) return e->cell != nullptr;
  if (auto* m = dynamic_cast<MutexObject*>(o.get())) return m->cell != nullptr;
  if (auto* s = dynamic_cast<SemaphoreObject*>(o.get())) return s->cell != nullptr;
  return false;
}

// Makes or opens a named object; unnamed objects are simply made.
HANDLE CreateObject(LPCWSTR name, ObjectKind kind, const std::function<ObjectPtr()>& make,
                    const std::function<void(const ObjectPtr&)>& onMade = {}) {
  ObjectPtr object;
  bool existed = false;
  if (name && *name) {
    std::u16string_view n(name);
    if (n.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return nullptr;
    }
    object = Names().FindOrCreate(n, make, &existed);
    if (object->Kind() != kind) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  } else {
    object = make();
  }
  if (!existed && onMade) onMade(object);
  HANDLE h = InsertHandle(object);
  if (!h) return nullptr;
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

void SetNamedObjectTable(NamedObjectTable* table) { g_table = table; }

NamedObjectTable* SharedNamedObjectTable() {
  static SharedNameTable* shared = new SharedNameTable;
  return shared;
}

namespace detail {
void AbandonMutex(KernelObject* object, DWORD threadId) {
  auto* m = dynamic_cast<MutexObject*>(object);
  if (!m || m->owner != threadId) return;
  m->Free(true);
}
}  // namespace detail

}  // namespace platform

using namespace platform;
using namespace platform::detail;

// --- critical sections ---

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  cs->LockCount = 0;
  cs->OwnerThread = 0;
  cs->Initialized = 1;
  cs->Reserved = 0;  // threads waiting to enter
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  std::lock_guard<std::mutex> g(KernelLock());
  NoteSectionLeft(cs);
  cs->Initialized = 0;
  cs->LockCount = 0;
  cs->OwnerThread = 0;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  DWORD me = GetCurrentThreadId();
  std::unique_lock<std::mutex> lock(KernelLock());
  if (cs->OwnerThread == me) {
    ++cs->LockCount;
    return;
  }
  if (cs->OwnerThread != 0) {
    ++cs->Reserved;
    struct Leave {
      LPCRITICAL_SECTION cs;
      ~Leave() { --cs->Reserved; }
    } leave{cs};
    const void* key = cs;
    KernelWaitOn(lock, kNoDeadline, &key, 1, [&] { return cs->OwnerThread == 0; });
  }
  cs->OwnerThread = me;
  cs->LockCount = 1;
  NoteSectionEntered(cs);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  DWORD me = GetCurrentThreadId();
  std::lock_guard<std::mutex> g(KernelLock());
  if (cs->OwnerThread == me) {
    ++cs->LockCount;
    return TRUE;
  }
  if (cs->OwnerThread != 0) return FALSE;
  cs->OwnerThread = me;
  cs->LockCount = 1;
  NoteSectionEntered(cs);
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  DWORD me = GetCurrentThreadId();
  std::lock_guard<std::mutex> g(KernelLock());
  if (cs->OwnerThread != me || cs->LockCount == 0) return;  // not ours: the device ignores it too
  if (--cs->LockCount > 0) return;
  cs->OwnerThread = 0;
  NoteSectionLeft(cs);
  if (cs->Reserved > 0) KernelNotify(cs);
}

// --- events ---

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  return CreateObject(lpName, ObjectKind::Event, [&]() -> ObjectPtr {
    return std::make_shared<EventObject>(bManualReset != 0, bInitialState != 0);
  });
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR lpName) {
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ObjectPtr p = Names().Find(lpName);
  if (!p) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (p->Kind() != ObjectKind::Event) {  // the name is a mutex's or a semaphore's
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return InsertHandle(p);
}

BOOL EventModify(HANDLE hEvent, DWORD func) {
  auto e = OurObject<EventObject>(hEvent, ObjectKind::Event);
  if (!e) return FALSE;
  std::lock_guard<std::mutex> g(KernelLock());
  switch (func) {
    case EVENT_SET: e->Set(true); break;
    case EVENT_RESET: e->Set(false); return TRUE;
    case EVENT_PULSE: e->Pulse(); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  KernelNotify(e.get());
  return TRUE;
}

BOOL SetEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_SET); }
BOOL ResetEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_RESET); }
BOOL PulseEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_PULSE); }

// --- mutexes ---

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  return CreateObject(
      lpName, ObjectKind::Mutex, []() -> ObjectPtr { return std::make_shared<MutexObject>(); },
      [&](const ObjectPtr& made) {
        if (!bInitialOwner) return;
        DWORD me = GetCurrentThreadId();
        std::lock_guard<std::mutex> g(KernelLock());
        made->Acquire(me);
        NoteMutexOwned(made);
      });
}

BOOL ReleaseMutex(HANDLE hMutex) {
  auto m = OurObject<MutexObject>(hMutex, ObjectKind::Mutex);
  if (!m) return FALSE;
  DWORD me = GetCurrentThreadId();
  std::lock_guard<std::mutex> g(KernelLock());
  if (m->owner != me) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--m->count == 0) {
    m->Free(false);
    KernelNotify(m.get());
  }
  return TRUE;
}

// --- semaphores ---

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName) {
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateObject(lpName, ObjectKind::Semaphore, [&]() -> ObjectPtr {
    return std::make_shared<SemaphoreObject>(lInitialCount, lMaximumCount);
  });
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  auto s = OurObject<SemaphoreObject>(hSemaphore, ObjectKind::Semaphore);
  if (!s) return FALSE;
  std::lock_guard<std::mutex> g(KernelLock());
  LONG before = 0;
  if (lReleaseCount <= 0 || !s->Add(lReleaseCount, &before)) {
    SetLastError(lReleaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (lpPreviousCount) *lpPreviousCount = before;
  KernelNotify(s.get());
  return TRUE;
}

// --- waits ---

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<ObjectPtr> objects(nCount);
  for (DWORD i = 0; i < nCount; ++i) {
    objects[i] = LookupHandle(lpHandles[i]);
    if (!objects[i] || !objects[i]->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  DWORD me = GetCurrentThreadId();
  uint64_t deadline = DeadlineAfter(dwMilliseconds);
  bool shared = false;
  for (auto& o : objects) shared |= IsShared(o);
  if (shared) BeginSharedWait();
  struct EndShared {
    bool on;
    ~EndShared() {
      if (on) EndSharedWait();
    }
  } endShared{shared};
  std::unique_lock<std::mutex> lock(KernelLock());

  // Tickets on the events waited on, so a pulse meant for this wait is seen.
  std::vector<PulseTicket> tickets(nCount);
  struct Unregister {
    std::vector<ObjectPtr>& objects;
    std::vector<PulseTicket>& tickets;
    ~Unregister() {
      for (size_t i = 0; i < objects.size(); ++i)
        if (auto* e = dynamic_cast<EventObject*>(objects[i].get())) {
          auto& w = e->waiters;
          w.erase(std::remove(w.begin(), w.end(), &tickets[i]), w.end());
        }
    }
  } unregister{objects, tickets};
  for (DWORD i = 0; i < nCount; ++i)
    if (auto* e = dynamic_cast<EventObject*>(objects[i].get())) e->Register(&tickets[i]);

  auto ready = [&](DWORD i) {
    if (tickets[i].released || objects[i]->IsSignaled(me)) return true;
    auto* e = dynamic_cast<EventObject*>(objects[i].get());
    if (e && e->PulsedSince(tickets[i])) tickets[i].released = true;
    return tickets[i].released;
  };
  DWORD satisfied = 0;
  // Woken by a change of one of the objects (or a notice to every wait).
  const void* keys[MAXIMUM_WAIT_OBJECTS + 1];
  for (DWORD i = 0; i < nCount; ++i) keys[i] = objects[i].get();
  keys[nCount] = &g_sharedKey;  // other processes' changes, seen by the poller
  bool done = KernelWaitOn(lock, deadline, keys, nCount + (shared ? 1 : 0), [&] {
    if (bWaitAll) {
      for (DWORD i = 0; i < nCount; ++i)
        if (!ready(i)) return false;
      return true;
    }
    for (DWORD i = 0; i < nCount; ++i)
      if (ready(i)) {
        satisfied = i;
        return true;
      }
    return false;
  });
  if (!done) {
    for (auto& o : objects) GiveBack(o.get());
    return WAIT_TIMEOUT;
  }

  auto take = [&](DWORD i) {
    if (tickets[i].released) GiveBack(objects[i].get());  // released by a pulse: nothing taken
    bool abandoned = tickets[i].released ? false : objects[i]->Acquire(me);
    if (objects[i]->Kind() == ObjectKind::Mutex) NoteMutexOwned(objects[i]);
    return abandoned;
  };
  if (bWaitAll) {
    bool abandoned = false;
    for (DWORD i = 0; i < nCount; ++i) abandoned |= take(i);
    return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
  }
  for (DWORD i = 0; i < nCount; ++i)
    if (i != satisfied) GiveBack(objects[i].get());
  return take(satisfied) ? WAIT_ABANDONED_0 + satisfied : WAIT_OBJECT_0 + satisfied;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

// --- interlocked ---

LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comperand) {
  __atomic_compare_exchange_n(p, &comperand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comperand;
}
PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comperand) {
  __atomic_compare_exchange_n(p, &comperand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comperand;
}
