#include "bus/table.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/process.h"
#include "kernel/strings.h"

namespace platform::bus::detail {

namespace {

constexpr uint32_t kTableMagic = 0x54425548;  // "HUBT"
constexpr uint32_t kTableVersion = 1;
constexpr uint32_t kMaxEntries = 1u << 16;

std::string TablePath() { return BusDir() + "/table"; }

// The bus lock: an flock on a file of the folder, so threads of one process
// exclude each other too (each takes its own open file).
class BusLock {
 public:
  BusLock() {
    m_fd = open((BusDir() + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0)
      while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~BusLock() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Held() const { return m_fd >= 0; }
  BusLock(const BusLock&) = delete;
  BusLock& operator=(const BusLock&) = delete;

 private:
  int m_fd = -1;
};

std::string ReadFile(const std::string& path) {
  std::string bytes;
  ReadPlatformFile(path, bytes, size_t(16) << 20);
  return bytes;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  ok = ok && RenameReplacing(tmp, path) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

std::string EncodeTable(const Table& t) {
  TableHeader h{kTableMagic, kTableVersion, static_cast<uint32_t>(t.processes.size()),
                static_cast<uint32_t>(t.windows.size()), t.foreground, 0};
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  out.append(reinterpret_cast<const char*>(t.processes.data()), t.processes.size() * sizeof(ProcessRecord));
  out.append(reinterpret_cast<const char*>(t.windows.data()), t.windows.size() * sizeof(WindowRecord));
  return out;
}

Table TableFrom(const std::string& bytes) {
  Table t;
  if (!bytes.empty() && !DecodeTable(bytes, &t)) {
    DebugWrite(std::string_view("bus: the window table is malformed and is started again\n"));
    t = Table{};
  }
  return t;
}

Table ReadTableFile() { return TableFrom(ReadFile(TablePath())); }

void Reap(Table& t) {
  std::vector<uint32_t> dead;
  std::erase_if(t.processes, [&](const ProcessRecord& p) {
    if (Alive(p)) return false;
    dead.push_back(p.pid);
    return true;
  });
  auto live = [&](uint32_t pid) {
    for (auto& p : t.processes)
      if (p.pid == pid) return true;
    return false;
  };
  std::erase_if(t.windows, [&](const WindowRecord& w) { return !live(w.pid); });
  bool fgLive = false;
  for (auto& w : t.windows) fgLive |= w.hwnd == t.foreground;
  if (!fgLive) t.foreground = 0;
}

}  // namespace

// Not made here: a root that was removed (a test's) is not made again by a late update.
std::string BusDir() { return DeviceRoot() + "/platform/bus"; }

namespace {

// Processes found alive, each with a descriptor of that very process (a pidfd),
// so asking again is one poll rather than a read of its /proc entry: the
// descriptor turns readable when the process ends, and a pid used again by
// another process is another process's.
constexpr size_t kKeptLives = 32;
struct Known {
  uint64_t startTime;
  int fd;
};
struct Liveness {
  std::mutex mutex;
  std::map<uint32_t, Known> known;
  bool unsupported = false;  // a kernel without pidfds: every ask reads /proc
};
Liveness& Lives() {
  static auto* l = new Liveness;  // asked from threads that may outlive static destructors
  return *l;
}

bool Ended(int fd) {
  pollfd p{fd, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n != 0;  // readable (ended) or unanswerable: ask /proc
}

}  // namespace

bool Alive(const ProcessRecord& p) {
  Liveness& l = Lives();
  {
    std::lock_guard<std::mutex> g(l.mutex);
    auto it = l.known.find(p.pid);
    if (it != l.known.end()) {
      if (!Ended(it->second.fd)) return it->second.startTime == p.startTime;
      close(it->second.fd);
      l.known.erase(it);
    }
    if (l.unsupported) {
      uint64_t st = HostProcessStartTime(p.pid);
      return st != 0 && st == p.startTime;
    }
  }
  uint64_t st = HostProcessStartTime(p.pid);
  if (st == 0) return false;
  int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(p.pid), 0));
  if (fd < 0) {
    if (errno == ENOSYS) {
      std::lock_guard<std::mutex> g(l.mutex);
      l.unsupported = true;
    }
    return st == p.startTime;
  }
  // The pid may have been taken again between the two looks: the descriptor
  // is kept only for the process whose start time was read.
  if (HostProcessStartTime(p.pid) != st) {
    close(fd);
    return false;
  }
  std::lock_guard<std::mutex> g(l.mutex);
  // Processes that ended and left the table are not asked of again: their
  // descriptors go once the kept ones are many.
  if (l.known.size() >= kKeptLives)
    std::erase_if(l.known, [](auto& e) {
      if (!Ended(e.second.fd)) return false;
      close(e.second.fd);
      return true;
    });
  auto [it, added] = l.known.emplace(p.pid, Known{st, fd});
  if (!added) close(fd);  // another thread kept one meanwhile
  return it->second.startTime == p.startTime;
}

bool DecodeTable(const std::string& bytes, Table* out) {
  if (bytes.size() < sizeof(TableHeader)) return false;
  TableHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  if (h.magic != kTableMagic || h.version != kTableVersion || h.processCount > kMaxEntries ||
      h.windowCount > kMaxEntries)
    return false;
  size_t want = sizeof h + size_t(h.processCount) * sizeof(ProcessRecord) + size_t(h.windowCount) * sizeof(WindowRecord);
  if (bytes.size() != want) return false;
  Table t;
  t.processes.resize(h.processCount);
  t.windows.resize(h.windowCount);
  const char* p = bytes.data() + sizeof h;
  if (h.processCount) std::memcpy(t.processes.data(), p, h.processCount * sizeof(ProcessRecord));
  p += h.processCount * sizeof(ProcessRecord);
  if (h.windowCount) std::memcpy(t.windows.data(), p, h.windowCount * sizeof(WindowRecord));
  for (auto& w : t.windows) {  // texts always end within their fields
    w.title[kMaxTitle] = 0;
    w.cls[kMaxClass] = 0;
  }
  t.foreground = h.foreground;
  *out = std::move(t);
  return true;
}

Table ReadLive() {
  Table t = ReadTableFile();
  Reap(t);
  return t;
}

bool Mutate(const std::function<void(Table&)>& change) {
  BusLock lock;
  if (!lock.Held()) return false;
  const std::string had = ReadFile(TablePath());
  Table t = TableFrom(had);
  Reap(t);
  change(t);
  std::string bytes = EncodeTable(t);
  // A change that changes nothing (a window shown again as it was) is not
  // written: replacing the file makes the file system flush it.
  if (bytes == had) return true;
  return WriteFileAtomically(TablePath(), bytes);
}

}  // namespace platform::bus::detail

namespace platform::bus {

using namespace detail;

namespace {

void CopyText(uint16_t* dst, size_t max, std::u16string_view s) {
  size_t n = std::min(s.size(), max);
  for (size_t i = 0; i < n; ++i) dst[i] = s[i];
  dst[n] = 0;
}

std::u16string TextOf(const uint16_t* s) {
  std::u16string out;
  while (*s) out.push_back(static_cast<char16_t>(*s++));
  return out;
}

TopWindow ToTop(const WindowRecord& w) {
  TopWindow t;
  t.hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(w.hwnd));
  t.pid = w.pid;
  t.tid = w.tid;
  t.title = TextOf(w.title);
  t.cls = TextOf(w.cls);
  t.rect = {w.left, w.top, w.right, w.bottom};
  t.visible = (w.flags & kWindowVisible) != 0;
  t.topmost = (w.flags & kWindowTopmost) != 0;
  return t;
}

uint32_t Value(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

}  // namespace

std::vector<TopWindow> TopWindows() {
  std::vector<TopWindow> out;
  for (auto& w : ReadLive().windows) out.push_back(ToTop(w));
  return out;
}

bool FindTopWindow(HWND h, TopWindow* out) {
  for (auto& w : ReadLive().windows)
    if (w.hwnd == Value(h)) {
      *out = ToTop(w);
      return true;
    }
  return false;
}

HWND ForegroundWindow() {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(ReadLive().foreground));
}

void PublishWindow(const WindowState& s, ZOrder z, HWND after) {
  if (!Joined()) return;
  WindowRecord r{};
  r.hwnd = Value(s.hwnd);
  r.pid = SelfPid();
  r.tid = s.tid;
  r.flags = (s.visible ? kWindowVisible : 0) | (s.topmost ? kWindowTopmost : 0);
  r.left = s.rect.left;
  r.top = s.rect.top;
  r.right = s.rect.right;
  r.bottom = s.rect.bottom;
  CopyText(r.title, kMaxTitle, s.title);
  CopyText(r.cls, kMaxClass, s.cls);
  Mutate([&](Table& t) {
    auto& ws = t.windows;
    auto it = std::find_if(ws.begin(), ws.end(), [&](const WindowRecord& o) { return o.hwnd == r.hwnd; });
    bool isNew = it == ws.end();
    bool bandChanged = !isNew && ((it->flags ^ r.flags) & kWindowTopmost);
    if (!isNew && z == ZOrder::Keep && !bandChanged) {
      *it = r;
      return;
    }
    if (!isNew) ws.erase(it);
    auto firstNormal = std::find_if(ws.begin(), ws.end(), [](const WindowRecord& o) { return !(o.flags & kWindowTopmost); });
    std::vector<WindowRecord>::iterator at;
    if (z == ZOrder::Bottom)
      at = s.topmost ? firstNormal : ws.end();
    else if (z == ZOrder::After && after) {
      at = std::find_if(ws.begin(), ws.end(), [&](const WindowRecord& o) { return o.hwnd == Value(after); });
      at = at == ws.end() ? (s.topmost ? ws.begin() : firstNormal) : at + 1;
    } else {
      at = s.topmost ? ws.begin() : firstNormal;  // new, raised, or moved between bands: top of its band
    }
    ws.insert(at, r);
  });
}

void RemoveWindow(HWND h) {
  if (!Joined()) return;
  Mutate([&](Table& t) {
    std::erase_if(t.windows, [&](const WindowRecord& o) { return o.hwnd == Value(h); });
    if (t.foreground == Value(h)) t.foreground = 0;
  });
}

HWND SetForegroundRecord(HWND h) {
  uint32_t old = 0;
  if (!Joined()) return nullptr;
  Mutate([&](Table& t) {
    old = t.foreground;
    t.foreground = Value(h);
  });
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(old));
}

namespace {

// The registered names as their file held them when last read: rows are only
// added, so while the file stands as it was read (identity, size, time of its
// last change) a name is looked up without reading it again.
struct KnownNames {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec changed{};
  std::map<std::string, UINT> ids;
  bool Matches(const std::string& p, const struct stat& st) const {
    return p == path && st.st_dev == dev && st.st_ino == ino && st.st_size == size &&
           st.st_mtim.tv_sec == changed.tv_sec && st.st_mtim.tv_nsec == changed.tv_nsec;
  }
  void Stamp(const std::string& p, const struct stat& st) {
    path = p, dev = st.st_dev, ino = st.st_ino, size = st.st_size, changed = st.st_mtim;
  }
};
std::mutex& KnownNamesMutex() {
  static auto* m = new std::mutex;
  return *m;
}
KnownNames& Names() {
  static auto* k = new KnownNames;
  return *k;
}

}  // namespace

UINT RegisterMessageName(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) c = FoldCase(c);
  std::string want = ToUtf8(key);
  if (want.find_first_of("\r\n") != std::string::npos) return 0;
  std::string path = BusDir() + "/messages";
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    std::lock_guard<std::mutex> g(KnownNamesMutex());
    KnownNames& k = Names();
    if (k.Matches(path, st))
      if (auto it = k.ids.find(want); it != k.ids.end()) return it->second;
  }
  BusLock lock;
  if (!lock.Held()) return 0;
  // Read under the lock, as rows are added under it: the stamp is of what was read.
  KnownNames read;
  UINT next = 0xC000;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    UINT id = static_cast<UINT>(std::strtoul(line.substr(0, tab).c_str(), nullptr, 16));
    if (id < 0xC000 || id > 0xFFFF) continue;
    read.ids.emplace(line.substr(tab + 1), id);
    next = std::max(next, id + 1);
  }
  UINT id = 0;
  if (auto it = read.ids.find(want); it != read.ids.end()) {
    id = it->second;
  } else {
    if (next > 0xFFFF) return 0;
    char head[16];
    std::snprintf(head, sizeof head, "%04X\t", next);
    int fd = OpenPlatformFileForAppend(path);
    if (fd < 0) return 0;
    std::string row = head + want + "\n";
    bool ok = write(fd, row.data(), row.size()) == ssize_t(row.size());
    ok = close(fd) == 0 && ok;
    if (!ok) return 0;
    id = next;
    read.ids.emplace(want, id);
  }
  if (stat(path.c_str(), &st) == 0) {
    read.Stamp(path, st);
    std::lock_guard<std::mutex> g(KnownNamesMutex());
    Names() = std::move(read);
  }
  return id;
}

}  // namespace platform::bus
