// Start-up counts, the class registry, task memory, memory blocks and the memory stream.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <map>
#include <mutex>
#include <new>

#include "com/com.h"
#include "kernel/devroot.h"

namespace platform::com {
void RegisterBuiltInClasses();  // the imaging factory, beside its code
namespace {

thread_local int t_initCount = 0;

// Orders by raw bytes, not by the fields' numeric values. The map needs only a consistent order,
// and a GUID has no padding to disturb it.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};
struct Registry {
  // Guards `classes`; held for a lookup or an insertion, not while a factory runs.
  std::mutex mutex;
  std::map<GUID, ClassFactoryFn, GuidLess> classes;
};
Registry& Classes() {
  // Made on first use and never deleted, so registrations from static initialisers work and the
  // registry still stands during exit.
  static Registry* r = new Registry;
  return *r;
}

// A memory block: a header before the caller's bytes.
struct BlockHeader {
  uint64_t magic;
  // The size the caller asked for, which may be 0 although at least one byte is allocated.
  uint64_t size;
};
constexpr uint64_t kBlockMagic = 0x4D454D424C4F434Bull;

// Finds the header in the 16 bytes before the handle and checks its mark. Those bytes are read
// before anything is known about the handle, so they must be readable.
BlockHeader* Header(HANDLE mem) {
  if (!mem) return nullptr;
  auto* h = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(mem) - sizeof(BlockHeader));
  return h->magic == kBlockMagic ? h : nullptr;
}

// Serves both the Local and Global families, whose zero-init flags share one value. The 16-byte
// header keeps the caller's bytes aligned to 16 whenever malloc's result is.
HANDLE Alloc(UINT flags, SIZE_T size) {
  auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + std::max<SIZE_T>(size, 1)));
  if (!h) return nullptr;
  h->magic = kBlockMagic;
  h->size = size;
  if (flags & LMEM_ZEROINIT) std::memset(h + 1, 0, size);
  return h + 1;
}

// Null and unmarked handles give null. When realloc fails the old block stays valid and still
// belongs to the caller.
HANDLE ReAlloc(HANDLE mem, SIZE_T size, UINT flags) {
  BlockHeader* h = Header(mem);
  if (!h) return nullptr;
  // Read now, because `h` may dangle after realloc.
  SIZE_T old = h->size;
  auto* n = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + std::max<SIZE_T>(size, 1)));
  if (!n) return nullptr;
  n->size = size;
  // Only the added tail is cleared: growing from 10 to 25 bytes zeroes bytes 10 to 24.
  if ((flags & LMEM_ZEROINIT) && size > old) std::memset(reinterpret_cast<uint8_t*>(n + 1) + old, 0, size - old);
  return n + 1;
}

HANDLE Free(HANDLE mem) {
  if (!mem) return nullptr;
  BlockHeader* h = Header(mem);
  if (!h) return mem;  // not ours: handed back as the failure
  // Removes the mark so that recycled memory does not look like a live block.
  h->magic = 0;
  std::free(h);
  return nullptr;
}

// A stream whose length is simply the size of its block, with one position shared by reads and
// writes. It starts with one reference, which belongs to whoever created it.
class MemoryStream : public IStream, public RefCounted<MemoryStream> {
 public:
  MemoryStream(HGLOBAL mem, bool own) : m_mem(mem), m_own(own) {}
  ~MemoryStream() override {
    // Frees the current block, which may not be the one passed in. Without ownership the block
    // outlives the stream and is left to the caller.
    if (m_own) GlobalFree(m_mem);
  }
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IStream || iid == IID_ISequentialStream) {
      *out = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP Read(void* buf, ULONG n, ULONG* read) override {
    if (!buf && n) return STG_E_INVALIDPOINTER;
    SIZE_T size = GlobalSize(m_mem);
    // The position may lie past the end, which reads nothing. With 10 bytes and position 7, asking
    // for 5 takes 3 and returns S_FALSE.
    ULONG take = m_pos >= size ? 0 : ULONG(std::min<SIZE_T>(n, size - m_pos));
    if (take) std::memcpy(buf, static_cast<uint8_t*>(m_mem) + m_pos, take);
    m_pos += take;
    if (read) *read = take;
    return take == n ? S_OK : S_FALSE;
  }
  STDMETHODIMP Write(const void* buf, ULONG n, ULONG* written) override {
    if (!buf && n) return STG_E_INVALIDPOINTER;
    // Grows just enough: 10 bytes, position 8 and 5 to write make 13. A gap left by seeking past
    // the end is zero-filled; a write within the block leaves its size alone.
    if (m_pos + n > GlobalSize(m_mem)) {
      HGLOBAL grown = GlobalReAlloc(m_mem, m_pos + n, GMEM_ZEROINIT);
      if (!grown) return STG_E_MEDIUMFULL;
      // Growth may move the block, so handles obtained earlier go stale.
      m_mem = grown;
    }
    std::memcpy(static_cast<uint8_t*>(m_mem) + m_pos, buf, n);
    m_pos += n;
    if (written) *written = n;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override {
    // -1 stands for an unknown origin, which the next check refuses.
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(m_pos)
                 : origin == STREAM_SEEK_END ? int64_t(GlobalSize(m_mem)) : -1;
    if (base < 0 && origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    int64_t to = base + move.QuadPart;
    // Before the start is an error and leaves the position unmoved; past the end is allowed and
    // allocates nothing until a write.
    if (to < 0) return STG_E_INVALIDFUNCTION;
    m_pos = uint64_t(to);
    if (pos) pos->QuadPart = m_pos;
    return S_OK;
  }
  // The position is not adjusted, so after a cut it may lie past the end.
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    HGLOBAL n = GlobalReAlloc(m_mem, SIZE_T(size.QuadPart), GMEM_ZEROINIT);
    if (!n) return STG_E_MEDIUMFULL;
    m_mem = n;
    return S_OK;
  }
  STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER n, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (!to) return STG_E_INVALIDPOINTER;
    SIZE_T size = GlobalSize(m_mem);
    // Clamped to what follows the position: 10 bytes, position 4 and a request for 100 give 6,
    // passed straight from the block in one Write.
    ULONG take = m_pos >= size ? 0 : ULONG(std::min<uint64_t>(n.QuadPart, size - m_pos));
    ULONG w = 0;
    HRESULT hr = to->Write(static_cast<uint8_t*>(m_mem) + m_pos, take, &w);
    m_pos += take;
    if (read) read->QuadPart = take;
    if (written) written->QuadPart = w;
    return hr;
  }
  // Writes land in the block at once, so nothing is pending.
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP Stat(STATSTG* st, DWORD) override {
    if (!st) return STG_E_INVALIDPOINTER;
    *st = {};
    st->type = 2;  // a stream
    st->cbSize.QuadPart = GlobalSize(m_mem);
    return S_OK;
  }
  STDMETHODIMP Clone(IStream** out) override { return E_NOTIMPL; }
  HGLOBAL Memory() const { return m_mem; }

 private:
  HGLOBAL m_mem;
  bool m_own;
  uint64_t m_pos = 0;
};

std::string GuidText(const GUID& g) {
  // The text is 38 characters and a terminator. Its hex digits are upper case, which
  // IsClassMarkedAbsent relies on.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

}  // namespace

bool IsClassMarkedAbsent(const CLSID& clsid) {
  std::string text;
  // An unreadable list marks nothing absent. It is read again on every call, so edits take effect
  // without a restart.
  if (!ReadPlatformFile(PlatformDir("com") + "/absent.txt", text, 1 << 20)) return false;
  std::istringstream f(text);
  std::string want = GuidText(clsid), line;
  while (std::getline(f, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Only the line is upper-cased, as `want` already is. Leading spaces are not trimmed and make
    // the lengths differ.
    if (line.size() == want.size() &&
        std::equal(line.begin(), line.end(), want.begin(), [](char a, char b) { return std::toupper(a) == b; }))
      return true;
  }
  return false;
}

void RegisterPlatformClass(const CLSID& clsid, ClassFactoryFn factory) {
  std::lock_guard<std::mutex> g(Classes().mutex);
  // A later registration for the same class replaces the earlier one.
  Classes().classes[clsid] = std::move(factory);
}

int ComInitCount() { return t_initCount; }

}  // namespace platform::com

using namespace platform::com;

// The first call on a thread gives S_OK and nested ones S_FALSE; both are successes and both
// count.
HRESULT CoInitializeEx(LPVOID, DWORD) { return t_initCount++ == 0 ? S_OK : S_FALSE; }
HRESULT CoInitialize(LPVOID r) { return CoInitializeEx(r, COINIT_APARTMENTTHREADED); }
void CoUninitialize() {
  if (t_initCount > 0) --t_initCount;
}
// A size of 0 still gives a real block. There is no BlockHeader here, so these pointers must not
// be mixed with the Local and Global functions.
LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(std::max<SIZE_T>(size, 1)); }
// At least 1, because realloc to 0 may free the block.
LPVOID CoTaskMemRealloc(LPVOID p, SIZE_T size) { return std::realloc(p, std::max<SIZE_T>(size, 1)); }
void CoTaskMemFree(LPVOID p) { std::free(p); }

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  RegisterBuiltInClasses();
  // Checked ahead of the registry, so the root's list wins even over a registered class.
  if (IsClassMarkedAbsent(clsid)) return REGDB_E_CLASSNOTREG;
  ClassFactoryFn factory;
  {
    std::lock_guard<std::mutex> g(Classes().mutex);
    auto it = Classes().classes.find(clsid);
    if (it == Classes().classes.end()) return REGDB_E_CLASSNOTREG;
    // Copied so that it runs with the mutex released: a factory may then create or register other
    // classes without deadlocking.
    factory = it->second;
  }
  return factory(iid, out);
}

HLOCAL LocalAlloc(UINT flags, SIZE_T size) { return Alloc(flags, size); }
HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T size, UINT flags) { return ReAlloc(mem, size, flags); }
HLOCAL LocalFree(HLOCAL mem) { return Free(mem); }
SIZE_T LocalSize(HLOCAL mem) {
  BlockHeader* h = Header(mem);
  return h ? SIZE_T(h->size) : 0;
}
HGLOBAL GlobalAlloc(UINT flags, SIZE_T size) { return Alloc(flags, size); }
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T size, UINT flags) { return ReAlloc(mem, size, flags); }
HGLOBAL GlobalFree(HGLOBAL mem) { return Free(mem); }
// Blocks never move under a lock, so there is no lock count and the handle itself is the pointer.
LPVOID GlobalLock(HGLOBAL mem) { return Header(mem) ? mem : nullptr; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
SIZE_T GlobalSize(HGLOBAL mem) { return LocalSize(mem); }

HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, LPSTREAM* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  bool own = deleteOnRelease != FALSE;
  if (!mem) {
    // Starts empty and grows with the first write. If the stream does not own it, the caller must
    // fetch the handle with GetHGlobalFromStream and free it.
    mem = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!mem) return E_OUTOFMEMORY;
  } else if (!Header(mem)) {
    // The stream takes its length from the block header, so memory from elsewhere cannot back it.
    return E_INVALIDARG;
  }
  *out = new (std::nothrow) MemoryStream(mem, own);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL* out) {
  if (!stream || !out) return E_INVALIDARG;
  // Other IStream implementations have no block to give and are refused.
  auto* m = dynamic_cast<MemoryStream*>(stream);
  if (!m) return E_INVALIDARG;
  *out = m->Memory();
  // Ownership does not change hands, and the handle holds only until the stream next resizes its
  // block.
  return S_OK;
}
