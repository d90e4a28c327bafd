#include "kernel/sync.h"

#include <algorithm>
#include <map>

#include "kernel/errors.h"
#include "kernel/thread_private.h"
#include "kernel/threads.h"

namespace platform {

namespace {

std::u16string NameKey(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return key;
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
};

class EventObject : public KernelObject {
 public:
  EventObject(bool manual, bool initial) : KernelObject(ObjectKind::Event), manual(manual), signaled(initial) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD) const override { return signaled; }
  bool Acquire(DWORD) override {
    if (!manual) signaled = false;
    return false;
  }
  void Pulse() {
    for (PulseTicket* t : waiters) {
      t->released = true;
      if (!manual) break;
    }
    signaled = false;
  }
  bool manual;
  bool signaled;
  std::vector<PulseTicket*> waiters;  // in order of arrival
};

class MutexObject : public KernelObject {
 public:
  MutexObject() : KernelObject(ObjectKind::Mutex) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD tid) const override { return owner == 0 || owner == tid; }
  bool Acquire(DWORD tid) override {
    if (owner == tid) {
      ++count;
      return false;
    }
    owner = tid;
    count = 1;
    bool wasAbandoned = abandoned;
    abandoned = false;
    return wasAbandoned;
  }
  DWORD owner = 0;
  DWORD count = 0;
  bool abandoned = false;
};

class SemaphoreObject : public KernelObject {
 public:
  SemaphoreObject(LONG initial, LONG maximum)
      : KernelObject(ObjectKind::Semaphore), count(initial), maximum(maximum) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD) const override { return count > 0; }
  bool Acquire(DWORD) override {
    --count;
    return false;
  }
  LONG count;
  LONG maximum;
};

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

namespace detail {
void AbandonMutex(KernelObject* object, DWORD threadId) {
  auto* m = dynamic_cast<MutexObject*>(object);
  if (!m || m->owner != threadId) return;
  m->owner = 0;
  m->count = 0;
  m->abandoned = true;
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
    KernelWait(lock, kNoDeadline, [&] { return cs->OwnerThread == 0; });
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
  if (cs->Reserved > 0) KernelNotifyAll();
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
  if (!p || p->Kind() != ObjectKind::Event) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return InsertHandle(p);
}

BOOL EventModify(HANDLE hEvent, DWORD func) {
  auto e = OurObject<EventObject>(hEvent, ObjectKind::Event);
  if (!e) return FALSE;
  std::lock_guard<std::mutex> g(KernelLock());
  switch (func) {
    case EVENT_SET: e->signaled = true; break;
    case EVENT_RESET: e->signaled = false; return TRUE;
    case EVENT_PULSE: e->Pulse(); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  KernelNotifyAll();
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
    m->owner = 0;
    KernelNotifyAll();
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
  if (lReleaseCount <= 0 || lReleaseCount > s->maximum - s->count) {
    SetLastError(lReleaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (lpPreviousCount) *lpPreviousCount = s->count;
  s->count += lReleaseCount;
  KernelNotifyAll();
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
    if (auto* e = dynamic_cast<EventObject*>(objects[i].get())) e->waiters.push_back(&tickets[i]);

  auto ready = [&](DWORD i) { return tickets[i].released || objects[i]->IsSignaled(me); };
  DWORD satisfied = 0;
  bool done = KernelWait(lock, deadline, [&] {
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
  if (!done) return WAIT_TIMEOUT;

  auto take = [&](DWORD i) {
    bool abandoned = tickets[i].released ? false : objects[i]->Acquire(me);
    if (objects[i]->Kind() == ObjectKind::Mutex) NoteMutexOwned(objects[i]);
    return abandoned;
  };
  if (bWaitAll) {
    bool abandoned = false;
    for (DWORD i = 0; i < nCount; ++i) abandoned |= take(i);
    return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
  }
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
