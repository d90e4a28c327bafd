#include "media/media_list.h"

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <numeric>
#include <random>
#include <utility>

#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/strings.h"

namespace {

// Entries a list holds before its clearing gives the freed memory back.
constexpr size_t kLargeList = 4096;

// The allocator keeps what is freed for later allocations; after a large list
// it gives the free pages back, which is what the unit's memory shows.
void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

CMediaList::CMediaList() { InitializeCriticalSection(&m_lock); }
CMediaList::~CMediaList() { DeleteCriticalSection(&m_lock); }

void CMediaList::Lock() const { EnterCriticalSection(&m_lock); }
void CMediaList::Unlock() const { LeaveCriticalSection(&m_lock); }

int CMediaList::Add(const CMediaItem& item) {
  CMediaListLock hold(*this);
  m_items.push_back(item);
  m_order.push_back(static_cast<int>(m_items.size()) - 1);
  return 1;
}

int CMediaList::Add(CMediaItem&& item) {
  CMediaListLock hold(*this);
  m_items.push_back(std::move(item));
  m_order.push_back(static_cast<int>(m_items.size()) - 1);
  return 1;
}

int CMediaList::GetCount() const {
  CMediaListLock hold(*this);
  return static_cast<int>(m_items.size());
}

void CMediaList::AddFolderCount() {
  CMediaListLock hold(*this);
  ++m_folderCount;
}

int CMediaList::GetFolderCount() const {
  CMediaListLock hold(*this);
  return static_cast<int>(m_folderCount);
}

void CMediaList::SetFolderCount(UINT n) {
  CMediaListLock hold(*this);
  m_folderCount = n;
}

int CMediaList::RemoveAt(int i) {
  CMediaListLock hold(*this);
  if (i < 0 || i >= static_cast<int>(m_items.size())) return 0;
  m_items.erase(m_items.begin() + i);
  // Entries above i are not renumbered; callers rebuild the order afterwards.
  if (i < static_cast<int>(m_order.size())) m_order.erase(m_order.begin() + i);
  NKDbgPrintfW(u"\nRemoved item %d", i);
  return 1;
}

CMediaItem* CMediaList::GetAt(int i) {
  CMediaListLock hold(*this);
  if (i < 0 || i >= static_cast<int>(m_items.size())) return nullptr;
  return &m_items[static_cast<size_t>(i)];
}

const CMediaItem* CMediaList::GetAt(int i) const {
  return const_cast<CMediaList*>(this)->GetAt(i);
}

int CMediaList::FindByPath(const WCHAR* path) const {
  if (!path) return -1;
  CMediaListLock hold(*this);
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (_wcsicmp(m_items[i].m_path.c_str(), path) == 0) return static_cast<int>(i);
  }
  return -1;
}

void CMediaList::SetCurrent(int position) {
  CMediaListLock hold(*this);
  m_current = position;
}

int CMediaList::GetCurrent() const {
  CMediaListLock hold(*this);
  if (m_current < 0 || m_current >= static_cast<int>(m_items.size())) return -1;
  return m_current;
}

int CMediaList::GetCurrentItemIndex() const {
  CMediaListLock hold(*this);
  if (m_current < 0 || m_current >= static_cast<int>(m_items.size()) ||
      m_current >= static_cast<int>(m_order.size()))
    return -1;
  return m_order[static_cast<size_t>(m_current)];
}

int CMediaList::Next() {
  CMediaListLock hold(*this);
  const int count = static_cast<int>(m_items.size());
  if (count == 0) return -1;
  ++m_current;
  NKDbgPrintfW(u"\n Next: nCurrId: %d", m_current);
  if (m_current < 0 || m_current >= count) {
    m_current = 0;
    NKDbgPrintfW(u"\n Next: nCurrId: %d", m_current);
  }
  // After a removal the order may be shorter than the items until rebuilt.
  if (m_current >= static_cast<int>(m_order.size())) return -1;
  return m_order[static_cast<size_t>(m_current)];
}

int CMediaList::Prev() {
  CMediaListLock hold(*this);
  const int count = static_cast<int>(m_items.size());
  if (count == 0) return -1;
  --m_current;
  if (m_current < 0 || m_current >= count) m_current = count - 1;
  if (m_current >= static_cast<int>(m_order.size())) return -1;
  return m_order[static_cast<size_t>(m_current)];
}

void CMediaList::BuildOrder(BOOL shuffle) {
  CMediaListLock hold(*this);
  const int n = static_cast<int>(m_items.size());
  if (n == 0) return;
  int remembered = -1;
  if (m_current >= 0 && m_current < n && m_current < static_cast<int>(m_order.size()))
    remembered = m_order[static_cast<size_t>(m_current)];
  m_order.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) m_order[static_cast<size_t>(k)] = k;
  if (!shuffle) {
    m_current = remembered;
    return;
  }
  std::minstd_rand random(GetTickCount());
  if (m_current > 0 && m_current < n) {
    std::swap(m_order[static_cast<size_t>(m_current)], m_order[0]);
    m_current = 0;
  }
  if (n < 2) return;
  auto draw = [&] { return static_cast<int>(random() % static_cast<unsigned>(n - 1)) + 1; };
  for (int k = 0; k < n - 1; ++k) {
    const int r1 = draw();
    int r2 = r1;
    for (int tries = 0; tries < n && r2 == r1; ++tries) r2 = draw();
    std::swap(m_order[static_cast<size_t>(r1)], m_order[static_cast<size_t>(r2)]);
  }
}

void CMediaList::CopyTo(CMediaList& target) const {
  if (&target == this) return;
  // Both locks, always in address order, so two copies in opposite directions cannot deadlock.
  const CMediaList* first = this < &target ? this : &target;
  const CMediaList* second = this < &target ? &target : this;
  CMediaListLock holdFirst(*first);
  CMediaListLock holdSecond(*second);
  target.Clear();
  for (const CMediaItem& item : m_items) target.Add(item);
  target.m_shuffle = m_shuffle;
  target.m_folderCount = m_folderCount;
}

int CMediaList::Clear() {
  std::vector<CMediaItem> items;
  std::vector<int> order;
  {
    CMediaListLock hold(*this);
    items.swap(m_items);
    order.swap(m_order);
    m_folderCount = 0;
  }
  // A large folder's entries and their room go back to the system once it is
  // left (freed outside the lock, so a drawer does not wait on it).
  const bool large = items.capacity() >= kLargeList;
  items = {};
  order = {};
  if (large) ReturnFreedMemory();
  return 1;
}

void CMediaList::SetShuffleFlag(BYTE flag) {
  CMediaListLock hold(*this);
  m_shuffle = flag;
}

BYTE CMediaList::GetShuffleFlag() const {
  CMediaListLock hold(*this);
  return m_shuffle;
}

int CMediaList::MoveEntryUp(int i) {
  CMediaListLock hold(*this);
  if (i <= 0 || size_t(i) >= m_items.size()) return 0;
  std::swap(m_items[size_t(i)], m_items[size_t(i) - 1]);
  return 1;
}

int CMediaList::MoveEntryDown(int i) {
  CMediaListLock hold(*this);
  if (i < 0 || size_t(i) + 1 >= m_items.size()) return 0;
  std::swap(m_items[size_t(i)], m_items[size_t(i) + 1]);
  return 1;
}

void CMediaList::SortItems(const std::function<bool(const CMediaItem&, const CMediaItem&)>& less) {
  CMediaListLock hold(*this);
  // Sort places, then move each entry once: entries are large, comparisons cheap.
  std::vector<size_t> places(m_items.size());
  std::iota(places.begin(), places.end(), size_t{0});
  std::stable_sort(places.begin(), places.end(), [&](size_t a, size_t b) { return less(m_items[a], m_items[b]); });
  Reorder(places);
}

void CMediaList::Reorder(const std::vector<size_t>& places) {
  CMediaListLock hold(*this);
  const size_t n = m_items.size();
  if (places.size() != n) return;
  std::vector<bool> done(n, false);
  for (size_t p : places) {
    if (p >= n || done[p]) return;  // not a permutation
    done[p] = true;
  }
  // In place, one cycle of the permutation at a time: entries already where
  // they belong (a folder listed in name order) are not touched at all.
  done.assign(n, false);
  for (size_t start = 0; start < n; ++start) {
    if (done[start] || places[start] == start) continue;
    CMediaItem held = std::move(m_items[start]);
    size_t at = start;
    for (;;) {
      done[at] = true;
      const size_t from = places[at];
      if (from == start) {
        m_items[at] = std::move(held);
        break;
      }
      m_items[at] = std::move(m_items[from]);
      at = from;
    }
  }
}

void CMediaList::Reserve(size_t count) {
  CMediaListLock hold(*this);
  m_items.reserve(count);
  m_order.reserve(count);
}

std::vector<int> CMediaList::GetOrder() const {
  CMediaListLock hold(*this);
  return m_order;
}
