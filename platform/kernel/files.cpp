#define PLATFORM_HOST_STDIO
#include "kernel/files.h"
#include "kernel/strings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/files_private.h"
#include "kernel/folder_names.h"
#include "kernel/kernel_private.h"
#include "kernel/object.h"
#include "kernel/sync.h"

namespace platform {

DWORD ErrorFromErrno(int e) {
  switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;  // also a link out of the root
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY: return ERROR_BUSY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

bool FailWith(DWORD error) {
  SetLastError(error);
  return false;
}

// Every lookup is checked beneath the device folder (devroot.cpp, beneath.cpp).
ResolvedPath ResolveInRoot(std::u16string_view path) { return ResolveDevicePath(path); }

bool ResolveForUse(LPCWSTR path, ResolvedPath& out) {
  if (!path) return FailWith(ERROR_INVALID_PARAMETER);
  out = ResolveInRoot(path);
  switch (out.status) {
    case PathStatus::Ok: return true;
    case PathStatus::Device: return FailWith(ERROR_FILE_NOT_FOUND);
    case PathStatus::Invalid:
    case PathStatus::ParentMissing: return FailWith(ERROR_PATH_NOT_FOUND);
  }
  return FailWith(ERROR_PATH_NOT_FOUND);
}

std::string DeviceTop() { return DeviceRoot() + "/device"; }

std::string RelativeToDevice(const std::string& hostPath) {
  std::string top = DeviceTop();
  if (hostPath.size() <= top.size()) return std::string();
  return hostPath.substr(top.size() + 1);
}

bool IsDeviceTop(const std::string& hostPath) { return hostPath == DeviceTop(); }

bool HasBadNameChars(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  std::string_view name = std::string_view(hostPath).substr(slash == std::string::npos ? 0 : slash + 1);
  return name.empty() || name.find_first_of("*?<>|\":") != std::string_view::npos;
}

FILETIME ToFileTime(const struct timespec& ts) {
  // 100-ns intervals since 1601.
  uint64_t v = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + ts.tv_nsec / 100;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

// --- Attributes kept beside the files -------------------------------------
// Hidden, system, read-only and archive bits have no host counterpart (the
// host may run as root, which ignores permissions), so they live in one text
// file of the root, "<attributes hex> <identity> <path below the device root>" a line,
// replaced whole under a lock.

namespace {

constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;

class AttributeLock {
 public:
  AttributeLock() {
    std::string dir = PlatformDir("files");
    m_fd = open((dir + "/attributes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0) flock(m_fd, LOCK_EX);
  }
  ~AttributeLock() {
    if (m_fd >= 0) close(m_fd);  // releases the lock
  }
  AttributeLock(const AttributeLock&) = delete;
  AttributeLock& operator=(const AttributeLock&) = delete;

 private:
  int m_fd = -1;
};

std::mutex g_attrMutex;  // flock does not order threads of one process sharing no fd

std::string AttributeFile() { return PlatformDir("files") + "/attributes"; }

// This process's own changes drop the kept copy at once, whatever the file's times say.
void ForgetCachedAttributes();

std::map<std::string, StoredEntry> LoadAttributes() {
  std::map<std::string, StoredEntry> m;
  std::string text;
  if (!ReadWholeFile(AttributeFile(), text)) return m;
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(i, nl - i);
    i = nl + 1;
    unsigned attr = 0;
    unsigned long long ino = 0;
    int used = 0;
    // A damaged line is dropped: its item shows no stored attributes.
    if (sscanf(line.c_str(), "%8X %llu %n", &attr, &ino, &used) != 2 || used <= 0 ||
        static_cast<size_t>(used) >= line.size())
      continue;
    m[line.substr(static_cast<size_t>(used))] = StoredEntry{static_cast<DWORD>(attr) & kStoredAttributes, ino};
  }
  return m;
}

void SaveAttributes(const std::map<std::string, StoredEntry>& m) {
  std::string text;
  for (const auto& [path, e] : m) {
    if (e.attributes == 0 || path.find('\n') != std::string::npos) continue;
    char buf[48];
    snprintf(buf, sizeof buf, "%08X %llu ", e.attributes, static_cast<unsigned long long>(e.inode));
    text += buf + path + "\n";
  }
  ReplaceFileAtomically(AttributeFile(), text);
  ForgetCachedAttributes();
}

bool IsBelow(const std::string& path, const std::string& prefix) {
  return path == prefix || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                            path[prefix.size()] == '/');
}

// Who an item is: its inode and birth time, as a host file system may give a
// removed item's inode to the next item made.
uint64_t Identity(const std::string& hostPath) {
  struct statx sx;
  int fd = OpenInRoot(hostPath, O_PATH);
  if (fd < 0) return 0;
  int got = statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx);
  close(fd);
  if (got != 0) return 0;
  uint64_t id = sx.stx_ino;
  if (sx.stx_mask & STATX_BTIME)
    id ^= (static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1000000007ull + sx.stx_btime.tv_nsec) * 0x9E3779B97F4A7C15ull;
  return id;
}

DWORD Lookup(const AttributeMap& m, const std::string& hostPath) {
  auto it = m.find(RelativeToDevice(hostPath));
  if (it == m.end()) return 0;
  uint64_t inode = Identity(hostPath);
  // An entry of an item that was removed behind the platform's back (a card
  // taken out and put back with other files) does not apply to its successor.
  return it->second.inode != inode ? 0 : it->second.attributes;
}

}  // namespace

// The attributes as last read, kept while the file is the same: it is only
// ever replaced whole (a rename, so a new inode and change time), and a listing
// asks for it once a folder.
namespace {

struct AttributeStamp {
  bool present = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {}, ctime{};
  bool operator==(const AttributeStamp& o) const {
    return present == o.present && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

std::mutex g_cachedAttrMutex;
std::string g_cachedAttrFile;
AttributeStamp g_cachedAttrStamp;
std::shared_ptr<const AttributeMap> g_cachedAttrs;
uint64_t g_attrGeneration = 0;  // this process's saves so far

void ForgetCachedAttributes() {
  std::lock_guard<std::mutex> g(g_cachedAttrMutex);
  g_cachedAttrs.reset();
  ++g_attrGeneration;
}

// False when the file is something other than a plain file (it is then read every time).
bool StampOf(const std::string& file, AttributeStamp& stamp) {
  struct stat st;
  if (lstat(file.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode)) return false;
  stamp.present = true;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime = st.st_mtim;
  stamp.ctime = st.st_ctim;
  return true;
}

}  // namespace

std::shared_ptr<const AttributeMap> CurrentAttributeMap() {
  const std::string file = DeviceRoot() + "/platform/files/attributes";
  AttributeStamp stamp;
  const bool cacheable = StampOf(file, stamp);
  uint64_t generation = 0;
  if (cacheable) {
    std::lock_guard<std::mutex> g(g_cachedAttrMutex);
    if (g_cachedAttrs && g_cachedAttrFile == file && g_cachedAttrStamp == stamp) return g_cachedAttrs;
    generation = g_attrGeneration;
  }
  std::shared_ptr<const AttributeMap> loaded;
  {
    std::lock_guard<std::mutex> g(g_attrMutex);
    AttributeLock lock;
    loaded = std::make_shared<const AttributeMap>(LoadAttributes());
  }
  // Stamped before the read: a file replaced in between is read again next time.
  if (cacheable) {
    std::lock_guard<std::mutex> g(g_cachedAttrMutex);
    if (generation != g_attrGeneration) return loaded;  // a save of ours came between
    g_cachedAttrFile = file;
    g_cachedAttrStamp = stamp;
    g_cachedAttrs = loaded;
  }
  return loaded;
}

DWORD StoredAttributes(const std::string& hostPath) { return Lookup(*CurrentAttributeMap(), hostPath); }

void StoreAttributes(const std::string& hostPath, DWORD attributes) {
  uint64_t identity = Identity(hostPath);
  if (!identity) return;
  std::lock_guard<std::mutex> g(g_attrMutex);
  AttributeLock lock;
  auto m = LoadAttributes();
  std::string rel = RelativeToDevice(hostPath);
  attributes &= kStoredAttributes;
  if (attributes)
    m[rel] = StoredEntry{attributes, identity};
  else if (!m.erase(rel))
    return;
  SaveAttributes(m);
}

// Moves (to non-empty) or forgets (to empty) the attributes of an item and everything below it.
void MoveStoredAttributes(const std::string& fromHost, const std::string& toHost) {
  std::lock_guard<std::mutex> g(g_attrMutex);
  AttributeLock lock;
  auto m = LoadAttributes();
  std::string from = RelativeToDevice(fromHost);
  std::string to = toHost.empty() ? std::string() : RelativeToDevice(toHost);
  std::map<std::string, StoredEntry> out;
  bool changed = false;
  for (auto& [path, e] : m) {
    if (IsBelow(path, from)) {
      changed = true;
      if (!to.empty()) out[to + path.substr(from.size())] = e;
    } else if (!out.count(path)) {
      out[path] = e;
    }
  }
  if (changed) SaveAttributes(out);
}

DWORD AttributesOf(const std::string& hostPath, const struct stat& st, const AttributeMap* loaded) {
  DWORD a = 0;
  if (loaded && loaded->empty()) {
    // Nothing stored: the usual card, listed without a lookup a name.
  } else if (!IsDeviceTop(hostPath)) {
    a = loaded ? Lookup(*loaded, hostPath) : Lookup(*CurrentAttributeMap(), hostPath);
  }
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
  return a;
}

// --- Write protection ----------------------------------------------------------

namespace {
std::atomic<WriteProtectQuery> g_writeProtect{nullptr};
}

void SetWriteProtectQuery(WriteProtectQuery query) { g_writeProtect = query; }

bool IsWriteProtected(const std::string& hostPath) {
  WriteProtectQuery q = g_writeProtect;
  if (!q) return false;
  std::string rel = RelativeToDevice(hostPath);
  if (rel.empty()) return false;
  return q(FromUtf8(rel.substr(0, rel.find('/'))));
}

// --- Whole-file helpers ------------------------------------------------------

bool ReadWholeFile(const std::string& hostPath, std::string& out) {
  return ReadPlatformFile(hostPath, out, size_t(64) << 20);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReplaceFileAtomically(const std::string& hostPath, std::string_view bytes) {
  std::string tmp = hostPath + ".tmp." + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok || RenameReplacing(tmp, hostPath) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    errno = e;
    return false;
  }
  // The rename itself reaches the disk with the folder.
  std::string dir = hostPath.substr(0, hostPath.rfind('/'));
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

// --- Sharing within the process ---------------------------------------------

namespace {

struct OpenEntry {
  uint64_t id;
  DWORD access;
  DWORD share;
};

struct ShareTable {
  std::mutex mutex;
  std::map<std::pair<dev_t, ino_t>, std::vector<OpenEntry>> opens;
  uint64_t nextId = 1;
};

ShareTable& Shares() {
  static ShareTable* t = new ShareTable;
  return *t;
}

DWORD AccessBits(DWORD access) {
  DWORD a = 0;
  if (access & (GENERIC_READ | GENERIC_ALL)) a |= FILE_SHARE_READ;
  if (access & (GENERIC_WRITE | GENERIC_ALL)) a |= FILE_SHARE_WRITE;
  return a;
}

bool SharingAllows(const std::vector<OpenEntry>& opens, DWORD access, DWORD share) {
  DWORD want = AccessBits(access);
  for (const OpenEntry& e : opens) {
    if ((want & ~e.share) != 0) return false;               // they do not share what we want
    if ((AccessBits(e.access) & ~share) != 0) return false;  // we do not share what they have
  }
  return true;
}

}  // namespace

bool IsOpenWithoutDeleteSharing(const struct stat& st) {
  ShareTable& t = Shares();
  std::lock_guard<std::mutex> g(t.mutex);
  auto it = t.opens.find({st.st_dev, st.st_ino});
  if (it == t.opens.end()) return false;
  for (const OpenEntry& e : it->second)
    if (!(e.share & FILE_SHARE_DELETE)) return true;
  return false;
}

// --- File objects --------------------------------------------------------------

namespace {

struct FileObject : KernelObject {
  FileObject() : KernelObject(ObjectKind::File) {}
  ~FileObject() override {
    if (shareId) {
      ShareTable& t = Shares();
      std::lock_guard<std::mutex> g(t.mutex);
      auto it = t.opens.find(key);
      if (it != t.opens.end()) {
        auto& v = it->second;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const OpenEntry& e) { return e.id == shareId; }), v.end());
        if (v.empty()) t.opens.erase(it);
      }
    }
    if (fd >= 0) close(fd);
    if (deleteOnClose) UnlinkInRoot(hostPath, false);
  }
  int fd = -1;
  DWORD access = 0;
  DWORD flags = 0;
  std::pair<dev_t, ino_t> key{};
  uint64_t shareId = 0;
  bool deleteOnClose = false;
  std::string hostPath;
  std::mutex ioMutex;  // keeps seek-then-read of one handle whole
};

std::shared_ptr<FileObject> FileFromHandle(HANDLE h) { return LookupHandleAs<FileObject>(h, ObjectKind::File); }

}  // namespace

int HostFdFromHandle(HANDLE h) {
  auto f = FileFromHandle(h);
  return f ? f->fd : -1;
}

}  // namespace platform

using namespace platform;

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD creation,
                   DWORD flagsAndAttributes, HANDLE) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  ResolvedPath r = ResolveInRoot(lpFileName);
  if (r.status == PathStatus::Device) return OpenDevice(r.device, access, share, flagsAndAttributes);
  if (r.status != PathStatus::Ok) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  bool existed = StatInRoot(r.hostPath, &st, true) == 0;
  // A FIFO, socket or device node is no data file: refused before it could block.
  if (existed && !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (!existed && HasBadNameChars(r.hostPath)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  bool wantsWrite = (access & (GENERIC_WRITE | GENERIC_ALL)) || creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
  bool creates = !existed && creation != OPEN_EXISTING && creation != TRUNCATE_EXISTING;
  if ((wantsWrite || creates) && IsWriteProtected(r.hostPath)) {
    SetLastError(ERROR_WRITE_PROTECT);
    return INVALID_HANDLE_VALUE;
  }
  if (existed && wantsWrite && (StoredAttributes(r.hostPath) & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }

  int oflags = O_CLOEXEC;
  bool canRead = access & (GENERIC_READ | GENERIC_ALL);
  bool canWrite = access & (GENERIC_WRITE | GENERIC_ALL);
  oflags |= canWrite ? (canRead ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (creation) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING: oflags |= O_TRUNC; break;
  }
  if ((oflags & O_TRUNC) && !canWrite) {
    if (creation == TRUNCATE_EXISTING) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    oflags = (oflags & ~O_RDONLY) | O_RDWR;  // CREATE_ALWAYS with read access still empties the file
  }
  if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) oflags |= O_DSYNC;

  // Sharing is checked before the host file is touched, so a refused open
  // does not truncate the file another handle holds.
  auto obj = std::make_shared<FileObject>();
  if (existed) {
    ShareTable& t = Shares();
    std::lock_guard<std::mutex> g(t.mutex);
    auto& opens = t.opens[{st.st_dev, st.st_ino}];
    if (!SharingAllows(opens, access, share)) {
      if (opens.empty()) t.opens.erase({st.st_dev, st.st_ino});
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }
  int fd = OpenInRoot(r.hostPath, oflags, 0644);
  if (fd >= 0 && fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {  // a folder took its place meanwhile
    close(fd);
    fd = -1;
    errno = EISDIR;
  }
  if (fd < 0) {
    int e = errno;
    if (e == EEXIST)
      SetLastError(ERROR_FILE_EXISTS);
    else if (e == ENOENT && creation != OPEN_EXISTING && creation != TRUNCATE_EXISTING)
      SetLastError(ERROR_PATH_NOT_FOUND);
    else
      SetLastError(ErrorFromErrno(e));
    return INVALID_HANDLE_VALUE;
  }
  obj->fd = fd;
  obj->access = access;
  obj->flags = flagsAndAttributes;
  obj->hostPath = r.hostPath;
  obj->deleteOnClose = flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE;
  obj->key = {st.st_dev, st.st_ino};
  {
    ShareTable& t = Shares();
    std::lock_guard<std::mutex> g(t.mutex);
    auto& opens = t.opens[obj->key];
    if (!SharingAllows(opens, access, share)) {  // another thread opened it meanwhile
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
    obj->shareId = t.nextId++;
    opens.push_back({obj->shareId, access, share});
  }
  if (!existed) {
    DWORD attrs = flagsAndAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (attrs) StoreAttributes(r.hostPath, attrs);
  }
  HANDLE h = InsertHandle(obj);
  if (!h) return INVALID_HANDLE_VALUE;
  // Opening an existing file where the mode may also create it says so.
  SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                  : ERROR_SUCCESS);
  return h;
}

namespace {

enum class IoTarget { None, File, Device };

IoTarget Classify(HANDLE h, std::shared_ptr<FileObject>& file, std::shared_ptr<DeviceFile>& dev) {
  ObjectPtr p = LookupHandle(h);
  if (p && p->Kind() == ObjectKind::File) {
    file = std::static_pointer_cast<FileObject>(p);
    return IoTarget::File;
  }
  if (p && p->Kind() == ObjectKind::Device) {
    dev = DeviceFromHandle(h);
    if (dev) return IoTarget::Device;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return IoTarget::None;
}

off_t OverlappedOffset(const OVERLAPPED* ov) {
  return static_cast<off_t>((static_cast<uint64_t>(ov->OffsetHigh) << 32) | ov->Offset);
}

}  // namespace

BOOL ReadFile(HANDLE hFile, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  std::shared_ptr<FileObject> f;
  std::shared_ptr<DeviceFile> dev;
  switch (Classify(hFile, f, dev)) {
    case IoTarget::None:
      if (read) *read = 0;
      return FALSE;
    case IoTarget::Device: {
      DWORD got = 0;
      BOOL ok = dev->Read(buffer, toRead, &got, overlapped);
      if (read) *read = got;
      return ok;
    }
    case IoTarget::File: break;
  }
  if (read) *read = 0;
  if (!(f->access & (GENERIC_READ | GENERIC_ALL))) return FailWith(ERROR_ACCESS_DENIED);
  if (toRead && !buffer) return FailWith(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(f->ioMutex);
  DWORD total = 0;
  off_t at = overlapped ? OverlappedOffset(overlapped) : -1;
  while (total < toRead) {
    ssize_t n = at >= 0 ? pread(f->fd, static_cast<char*>(buffer) + total, toRead - total, at + total)
                        : ::read(f->fd, static_cast<char*>(buffer) + total, toRead - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailWith(ErrorFromErrno(errno));
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (overlapped) {
    overlapped->Internal = 0;
    overlapped->InternalHigh = total;
    if (!(f->flags & FILE_FLAG_OVERLAPPED)) lseek(f->fd, at + total, SEEK_SET);
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);  // done at once, as a file's I/O is
  }
  if (read) *read = total;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  std::shared_ptr<FileObject> f;
  std::shared_ptr<DeviceFile> dev;
  switch (Classify(hFile, f, dev)) {
    case IoTarget::None:
      if (written) *written = 0;
      return FALSE;
    case IoTarget::Device: {
      DWORD put = 0;
      BOOL ok = dev->Write(buffer, toWrite, &put, overlapped);
      if (written) *written = put;
      return ok;
    }
    case IoTarget::File: break;
  }
  if (written) *written = 0;
  if (!(f->access & (GENERIC_WRITE | GENERIC_ALL))) return FailWith(ERROR_ACCESS_DENIED);
  if (toWrite && !buffer) return FailWith(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(f->ioMutex);
  DWORD total = 0;
  off_t at = overlapped ? OverlappedOffset(overlapped) : -1;
  while (total < toWrite) {
    const char* p = static_cast<const char*>(buffer) + total;
    ssize_t n = at >= 0 ? pwrite(f->fd, p, toWrite - total, at + total) : ::write(f->fd, p, toWrite - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (written) *written = total;
      return FailWith(n < 0 ? ErrorFromErrno(errno) : ERROR_DISK_FULL);
    }
    total += static_cast<DWORD>(n);
  }
  if (overlapped) {
    overlapped->Internal = 0;
    overlapped->InternalHigh = total;
    if (!(f->flags & FILE_FLAG_OVERLAPPED)) lseek(f->fd, at + total, SEEK_SET);
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);  // done at once, as a file's I/O is
  }
  if (written) *written = total;
  return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG distance, PLONG distanceHigh, DWORD method) {
  auto f = FileFromHandle(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  int64_t move = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                     static_cast<uint32_t>(distance))
                              : static_cast<int64_t>(distance);
  std::lock_guard<std::mutex> g(f->ioMutex);
  int64_t base;
  switch (method) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = lseek(f->fd, 0, SEEK_CUR); break;
    case FILE_END: {
      struct stat st;
      if (fstat(f->fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
      }
      base = st.st_size;
      break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
  }
  int64_t target = base + move;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  if (!distanceHigh && target > 0xFFFFFFFEll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(f->fd, target, SEEK_SET) < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(target >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(target);
}

DWORD GetFileSize(HANDLE hFile, LPDWORD high) {
  auto f = FileFromHandle(hFile);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (high) *high = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE hFile) {
  auto f = FileFromHandle(hFile);
  if (!f) return FALSE;
  if (!(f->access & (GENERIC_WRITE | GENERIC_ALL))) return FailWith(ERROR_ACCESS_DENIED);
  std::lock_guard<std::mutex> g(f->ioMutex);
  off_t at = lseek(f->fd, 0, SEEK_CUR);
  if (at < 0 || ftruncate(f->fd, at) != 0) return FailWith(ErrorFromErrno(errno));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  auto f = FileFromHandle(hFile);
  if (!f) return FALSE;
  if (fsync(f->fd) != 0 && errno != EINVAL) return FailWith(ErrorFromErrno(errno));
  return TRUE;
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto f = FileFromHandle(hFile);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FailWith(ErrorFromErrno(errno));
  if (creation) *creation = ToFileTime(st.st_mtim);
  if (lastAccess) *lastAccess = ToFileTime(st.st_atim);
  if (lastWrite) *lastWrite = ToFileTime(st.st_mtim);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
  ResolvedPath r;
  if (!ResolveForUse(lpFileName, r)) return FALSE;
  struct stat st;
  if (!r.exists || StatInRoot(r.hostPath, &st, false) != 0) return FailWith(ERROR_FILE_NOT_FOUND);
  if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  if (IsWriteProtected(r.hostPath)) return FailWith(ERROR_WRITE_PROTECT);
  if (StoredAttributes(r.hostPath) & FILE_ATTRIBUTE_READONLY) return FailWith(ERROR_ACCESS_DENIED);
  if (IsOpenWithoutDeleteSharing(st)) return FailWith(ERROR_SHARING_VIOLATION);
  if (UnlinkInRoot(r.hostPath, false) != 0) return FailWith(ErrorFromErrno(errno));
  MoveStoredAttributes(r.hostPath, std::string());
  return TRUE;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
  ResolvedPath from, to;
  if (!ResolveForUse(existing, from)) return FALSE;
  struct stat st;
  if (!from.exists || StatInRoot(from.hostPath, &st, true) != 0) return FailWith(ERROR_FILE_NOT_FOUND);
  if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  if (!ResolveForUse(newName, to)) return FALSE;
  if (IsWriteProtected(to.hostPath)) return FailWith(ERROR_WRITE_PROTECT);
  struct stat dst;
  bool destExists = StatInRoot(to.hostPath, &dst, true) == 0;
  if (destExists) {
    if (failIfExists) return FailWith(ERROR_FILE_EXISTS);
    if (S_ISDIR(dst.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    if (StoredAttributes(to.hostPath) & FILE_ATTRIBUTE_READONLY) return FailWith(ERROR_ACCESS_DENIED);
    if (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) return FailWith(ERROR_SHARING_VIOLATION);
  } else if (HasBadNameChars(to.hostPath)) {
    return FailWith(ERROR_INVALID_NAME);
  }
  int in = OpenInRoot(from.hostPath, O_RDONLY);
  if (in < 0) return FailWith(ErrorFromErrno(errno));
  // Copied beside the target and renamed over it, so a failed copy leaves the old target whole.
  std::string tmp = to.hostPath + ".copy." + std::to_string(getpid());
  int out = OpenInRoot(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    int e = errno;
    close(in);
    return FailWith(ErrorFromErrno(e));
  }
  bool ok = true;
  int err = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      err = errno;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buf, static_cast<size_t>(n))) {
      ok = false;
      err = errno ? errno : ENOSPC;
      break;
    }
  }
  close(in);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out, times);
  if (close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && RenameInRoot(tmp, to.hostPath) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    UnlinkInRoot(tmp, false);
    return FailWith(ErrorFromErrno(err));
  }
  StoreAttributes(to.hostPath, StoredAttributes(from.hostPath));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName) {
  ResolvedPath from, to;
  if (!ResolveForUse(existing, from)) return FALSE;
  struct stat st;
  if (!from.exists || StatInRoot(from.hostPath, &st, false) != 0) return FailWith(ERROR_FILE_NOT_FOUND);
  if (IsDeviceTop(from.hostPath)) return FailWith(ERROR_ACCESS_DENIED);
  if (!ResolveForUse(newName, to)) return FALSE;
  if (IsWriteProtected(from.hostPath) || IsWriteProtected(to.hostPath)) return FailWith(ERROR_WRITE_PROTECT);
  struct stat dst;
  if (StatInRoot(to.hostPath, &dst, false) == 0) {
    bool sameItem = dst.st_dev == st.st_dev && dst.st_ino == st.st_ino;
    if (!sameItem) return FailWith(ERROR_ALREADY_EXISTS);
    // Only the spelling changes ("a.txt" to "A.TXT"): rename to the new name as given.
    std::string spelled = ToUtf8(newName);
    size_t cut = spelled.find_last_of("\\/");
    std::string name = cut == std::string::npos ? spelled : spelled.substr(cut + 1);
    to.hostPath = to.hostPath.substr(0, to.hostPath.rfind('/') + 1) + name;
    if (to.hostPath == from.hostPath) return TRUE;
  } else if (HasBadNameChars(to.hostPath)) {
    return FailWith(ERROR_INVALID_NAME);
  }
  if (S_ISDIR(st.st_mode) && IsBelow(to.hostPath, from.hostPath)) return FailWith(ERROR_ACCESS_DENIED);
  if (RenameInRoot(from.hostPath, to.hostPath) != 0) return FailWith(ErrorFromErrno(errno));
  MoveStoredAttributes(from.hostPath, to.hostPath);
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  ResolvedPath r;
  if (!ResolveForUse(lpPathName, r)) return FALSE;
  if (r.exists) return FailWith(ERROR_ALREADY_EXISTS);
  if (HasBadNameChars(r.hostPath)) return FailWith(ERROR_INVALID_NAME);
  if (IsWriteProtected(r.hostPath)) return FailWith(ERROR_WRITE_PROTECT);
  if (MkdirInRoot(r.hostPath, 0755) != 0) return FailWith(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  ResolvedPath r;
  if (!ResolveForUse(lpPathName, r)) return FALSE;
  struct stat st;
  if (!r.exists || StatInRoot(r.hostPath, &st, false) != 0) return FailWith(ERROR_FILE_NOT_FOUND);
  if (!S_ISDIR(st.st_mode)) return FailWith(ERROR_DIRECTORY);
  if (IsDeviceTop(r.hostPath)) return FailWith(ERROR_ACCESS_DENIED);
  if (IsWriteProtected(r.hostPath)) return FailWith(ERROR_WRITE_PROTECT);
  if (UnlinkInRoot(r.hostPath, true) != 0) return FailWith(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno));
  MoveStoredAttributes(r.hostPath, std::string());
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  ResolvedPath r;
  if (!ResolveForUse(lpFileName, r)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (!r.exists || StatInRoot(r.hostPath, &st, true) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(r.hostPath, st, nullptr);
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD attributes) {
  ResolvedPath r;
  if (!ResolveForUse(lpFileName, r)) return FALSE;
  struct stat st;
  if (!r.exists || StatInRoot(r.hostPath, &st, true) != 0) return FailWith(ERROR_FILE_NOT_FOUND);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailWith(ERROR_INVALID_PARAMETER);
  if (IsDeviceTop(r.hostPath)) return FailWith(ERROR_ACCESS_DENIED);
  if (IsWriteProtected(r.hostPath)) return FailWith(ERROR_WRITE_PROTECT);
  StoreAttributes(r.hostPath, attributes);
  // The change shows to attribute watchers (FindFirstChangeNotificationW) as on the device.
  std::string name;
  if (int dir = OpenParentInRoot(r.hostPath, name); dir >= 0) {
    fchmodat(dir, name.c_str(), st.st_mode & 07777, AT_SYMLINK_NOFOLLOW);
    close(dir);
  }
  return TRUE;
}

// --- Finding -----------------------------------------------------------------

namespace {

char16_t FoldName(char16_t c) { return platform::FoldCase(c); }

bool MatchWild(std::u16string_view pat, std::u16string_view name) {
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == u'?' || FoldName(pat[p]) == FoldName(name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  return p == pat.size();
}

// "*.*" and "name.*" also match names without an extension, as on the device.
bool MatchPattern(std::u16string_view pat, std::u16string_view name) {
  if (MatchWild(pat, name)) return true;
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == u".*" && name.find(u'.') == std::u16string_view::npos)
    return MatchWild(pat.substr(0, pat.size() - 2), name);
  return false;
}

// A search keeps the matching names in order and stats each one only when it
// is handed out: a caller that stops at the first match (is there a picture in
// this folder?) pays for one stat, not one a name.
struct FindObject : KernelObject {
  FindObject() : KernelObject(ObjectKind::Find) {}
  ~FindObject() override {
    if (folder) closedir(folder);
  }
  std::string dir;       // host folder of the names
  DIR* folder = nullptr;  // open while the search lasts; none for one named item
  std::shared_ptr<const AttributeMap> attrs;
  std::vector<std::pair<std::string, std::u16string>> names;  // host name, device name
  size_t next = 0;
  std::mutex mutex;
};

// `dirFd`, when given, is the open folder `dir`: an entry that is no link is
// stat'ed through it, without walking the path from the root again.
bool FillFindData(const std::string& dir, const std::string& name, const std::u16string& wide,
                  const AttributeMap& attrs, WIN32_FIND_DATAW& fd, int dirFd) {
  if (wide.size() >= MAX_PATH) return false;  // a host name the device could not hold
  std::string host;  // made only when a link or a stored attribute needs it
  struct stat st;
  bool plain = dirFd >= 0 && fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode);
  if (!plain || !attrs.empty()) host = dir + "/" + name;
  if (!plain && StatInRoot(host, &st, true) != 0) return false;
  std::memset(&fd, 0, sizeof fd);
  fd.dwFileAttributes = AttributesOf(host, st, &attrs);
  fd.ftCreationTime = ToFileTime(st.st_mtim);
  fd.ftLastAccessTime = ToFileTime(st.st_atim);
  fd.ftLastWriteTime = ToFileTime(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    fd.nFileSizeLow = static_cast<DWORD>(size);
  }
  fd.dwOID = static_cast<DWORD>(st.st_ino);
  std::copy(wide.begin(), wide.end(), fd.cFileName);
  return true;
}

// The next name that can still be stat'ed; one gone since the search began is passed over.
bool TakeNext(FindObject& f, WIN32_FIND_DATAW& fd) {
  const int dirFd = f.folder ? dirfd(f.folder) : -1;
  while (f.next < f.names.size()) {
    const auto& [name, wide] = f.names[f.next++];
    if (FillFindData(f.dir, name, wide, *f.attrs, fd, dirFd)) return true;
  }
  return false;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW data) {
  if (!lpFileName || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string_view spec(lpFileName);
  size_t cut = spec.find_last_of(u"\\/");
  std::u16string_view folder = cut == std::u16string_view::npos ? std::u16string_view() : spec.substr(0, cut);
  std::u16string_view pattern = cut == std::u16string_view::npos ? spec : spec.substr(cut + 1);
  bool wild = pattern.find_first_of(u"*?") != std::u16string_view::npos;
  auto obj = std::make_shared<FindObject>();
  obj->attrs = CurrentAttributeMap();

  if (!wild) {
    // One named item; a trailing separator names the folder itself.
    ResolvedPath r = ResolveInRoot(pattern.empty() ? folder : spec);
    if (r.status == PathStatus::ParentMissing || r.status == PathStatus::Invalid) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    if (r.status != PathStatus::Ok || !r.exists || IsDeviceTop(r.hostPath)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    size_t slash = r.hostPath.rfind('/');
    std::string name = r.hostPath.substr(slash + 1);
    std::u16string wide = FromUtf8(name);
    obj->dir = r.hostPath.substr(0, slash);
    obj->names.emplace_back(std::move(name), std::move(wide));
  } else {
    ResolvedPath r = ResolveInRoot(folder.empty() ? std::u16string_view(u"\\") : folder);
    if (r.status != PathStatus::Ok || !r.exists) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    // The folder opened is the one listed; only a failed open asks what the path is.
    obj->folder = OpenDirInRoot(r.hostPath);
    if (!obj->folder) {
      const int openError = errno;
      struct stat st;
      SetLastError(StatInRoot(r.hostPath, &st, true) != 0 || !S_ISDIR(st.st_mode) ? ERROR_PATH_NOT_FOUND
                                                                                : ErrorFromErrno(openError));
      return INVALID_HANDLE_VALUE;
    }
    obj->dir = r.hostPath;
    // "*" and "*.*" take every name (a name without a dot matches "*.*" too).
    const bool all = pattern == u"*" || pattern == u"*.*";
    while (dirent* e = readdir(obj->folder)) {
      const char* d = e->d_name;
      if (d[0] == '.' && (d[1] == 0 || (d[1] == '.' && d[2] == 0))) continue;
      std::string n = d;
      std::u16string wide = FromUtf8(n);
      if (all || MatchPattern(pattern, wide)) obj->names.emplace_back(std::move(n), std::move(wide));
    }
    std::sort(obj->names.begin(), obj->names.end());
  }
  if (!TakeNext(*obj, *data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = InsertHandle(obj);
  if (!h) return INVALID_HANDLE_VALUE;
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW data) {
  auto f = LookupHandleAs<FindObject>(hFindFile, ObjectKind::Find);
  if (!f) return FALSE;
  if (!data) return FailWith(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(f->mutex);
  if (!TakeNext(*f, *data)) return FailWith(ERROR_NO_MORE_FILES);
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  if (!LookupHandle(hFindFile, ObjectKind::Find)) return FALSE;
  return CloseHandle(hFindFile);
}

namespace platform {

struct FolderNamesAccess {
  static std::string& Host(FolderNames& f) { return f.m_host; }
  static const std::string& Host(const FolderNames& f) { return f.m_host; }
  static std::string& HostNames(FolderNames& f) { return f.m_hostNames; }
  static const std::string& HostNames(const FolderNames& f) { return f.m_hostNames; }
  static int& Fd(FolderNames& f) { return f.m_fd; }
  static int Fd(const FolderNames& f) { return f.m_fd; }
  static std::shared_ptr<const void>& Attributes(FolderNames& f) { return f.m_attributes; }
  static const std::shared_ptr<const void>& Attributes(const FolderNames& f) { return f.m_attributes; }
  static void Close(FolderNames& f) { f.Close(); }
};

FolderNames::FolderNames(FolderNames&& o) noexcept
    : text(std::move(o.text)),
      entries(std::move(o.entries)),
      m_host(std::move(o.m_host)),
      m_hostNames(std::move(o.m_hostNames)),
      m_fd(o.m_fd),
      m_attributes(std::move(o.m_attributes)) {
  o.m_fd = -1;
}

FolderNames& FolderNames::operator=(FolderNames&& o) noexcept {
  if (this != &o) {
    Close();
    text = std::move(o.text);
    entries = std::move(o.entries);
    m_host = std::move(o.m_host);
    m_hostNames = std::move(o.m_hostNames);
    m_fd = o.m_fd;
    o.m_fd = -1;
    m_attributes = std::move(o.m_attributes);
  }
  return *this;
}

FolderNames::~FolderNames() { Close(); }

void FolderNames::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

namespace {

using Access = FolderNamesAccess;

// Whether any stored attributes lie below the folder: when none, its entries
// need no lookup a name.
bool HasStoredBelow(const AttributeMap& m, const std::string& folderHost) {
  if (m.empty()) return false;
  std::string prefix = RelativeToDevice(folderHost);
  if (prefix.empty()) return true;
  prefix += '/';
  auto it = m.lower_bound(prefix);
  return it != m.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// A name of the open folder with its kind as the listing itself gives it.
struct HostName {
  uint32_t at;
  uint32_t length;
  unsigned char type;
};

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// Lists the open folder `fd` (the host folder `host`) into `out`, which takes the descriptor.
BOOL FillFolderNames(int fd, std::string host, std::shared_ptr<const AttributeMap> attrs, FolderNames& out) {
  Access::Close(out);
  out.text.clear();
  out.entries.clear();
  Access::Fd(out) = fd;
  Access::Host(out) = std::move(host);
  Access::Attributes(out) = attrs;
  std::string& names = Access::HostNames(out);
  names.clear();
  std::vector<HostName> found;
  alignas(8) char buf[16384];
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      const DWORD error = ErrorFromErrno(errno);
      out = FolderNames();
      return FailWith(error);
    }
    if (got == 0) break;
    for (long pos = 0; pos < got;) {
      auto* e = reinterpret_cast<const LinuxDirent64*>(buf + pos);
      pos += e->d_reclen;
      const char* d = e->d_name;
      if (d[0] == '.' && (d[1] == 0 || (d[1] == '.' && d[2] == 0))) continue;
      const size_t length = std::strlen(d);
      found.push_back({static_cast<uint32_t>(names.size()), static_cast<uint32_t>(length), e->d_type});
      names.append(d, length + 1);
    }
  }
  auto nameOf = [&](uint32_t at, uint32_t length) { return std::string_view(names).substr(at, length); };
  std::sort(found.begin(), found.end(),
            [&](const HostName& a, const HostName& b) { return nameOf(a.at, a.length) < nameOf(b.at, b.length); });

  const std::string& dir = Access::Host(out);
  const bool lookups = HasStoredBelow(*attrs, dir);
  std::string entryHost;  // made only when a link or a stored attribute needs it
  out.text.reserve(names.size());
  out.entries.reserve(found.size());
  for (const HostName& n : found) {
    const std::string_view name = nameOf(n.at, n.length);
    const size_t at = out.text.size();
    detail::DecodeUtf8(name, out.text);
    if (out.text.size() - at >= MAX_PATH) {  // a host name the device could not hold
      out.text.resize(at);
      continue;
    }
    bool isFolder = n.type == DT_DIR;
    const bool known = n.type != DT_UNKNOWN && n.type != DT_LNK;
    if (!known || lookups) {
      entryHost.assign(dir);
      entryHost += '/';
      entryHost += name;
    }
    if (!known) {
      // A link is what it leads to beneath the root; one leading out, or gone, is passed over.
      struct stat st;
      bool plain = fstatat(fd, names.c_str() + n.at, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode);
      if (!plain && StatInRoot(entryHost, &st, true) != 0) {
        out.text.resize(at);
        continue;
      }
      isFolder = S_ISDIR(st.st_mode);
    }
    DWORD a = lookups ? Lookup(*attrs, entryHost) : 0;
    if (isFolder) a |= FILE_ATTRIBUTE_DIRECTORY;
    if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
    out.entries.push_back(
        {static_cast<uint32_t>(at), static_cast<uint32_t>(out.text.size() - at), a, n.at, n.length});
    out.text.push_back(u'\0');
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

BOOL ListFolderNames(std::u16string_view deviceFolder, FolderNames& out) {
  out = FolderNames();
  ResolvedPath r = ResolveInRoot(deviceFolder.empty() ? std::u16string_view(u"\\") : deviceFolder);
  if (r.status != PathStatus::Ok || !r.exists) return FailWith(ERROR_PATH_NOT_FOUND);
  int fd = OpenInRoot(r.hostPath, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    const int openError = errno;
    struct stat st;
    return FailWith(StatInRoot(r.hostPath, &st, true) != 0 || !S_ISDIR(st.st_mode) ? ERROR_PATH_NOT_FOUND
                                                                                  : ErrorFromErrno(openError));
  }
  return FillFolderNames(fd, std::move(r.hostPath), CurrentAttributeMap(), out);
}

BOOL ListFolderNames(const FolderNames& parent, const FolderNames::Entry& folder, FolderNames& out) {
  const std::string& names = Access::HostNames(parent);
  if (&parent == &out) return FailWith(ERROR_INVALID_PARAMETER);
  out = FolderNames();
  if (size_t(folder.hostAt) + folder.hostLength >= names.size() || Access::Fd(parent) < 0)
    return FailWith(ERROR_INVALID_PARAMETER);
  const char* name = names.c_str() + folder.hostAt;
  std::string host = Access::Host(parent);
  host += '/';
  host.append(name, folder.hostLength);
  // A name of a folder opened beneath the root, taken as it is and never as a link, stays beneath it.
  int fd = openat(Access::Fd(parent), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) fd = OpenInRoot(host, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return FailWith(errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? ERROR_PATH_NOT_FOUND
                                                                                    : ErrorFromErrno(errno));
  auto attrs = std::static_pointer_cast<const AttributeMap>(Access::Attributes(parent));
  return FillFolderNames(fd, std::move(host), attrs ? attrs : CurrentAttributeMap(), out);
}

}  // namespace platform

// --- Free space ------------------------------------------------------------------

namespace {

std::string SpaceFile() { return PlatformDir("files") + "/diskspace"; }

// "<total> <free> <volume>" a line.
bool SimulatedSpace(const std::string& volume, uint64_t& total, uint64_t& free) {
  std::string text;
  if (!ReadWholeFile(SpaceFile(), text)) return false;
  std::u16string want = FromUtf8(volume);
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(i, nl - i);
    i = nl + 1;
    unsigned long long t = 0, f = 0;
    int used = 0;
    if (sscanf(line.c_str(), "%llu %llu %n", &t, &f, &used) != 2 || used <= 0) continue;
    std::u16string name = FromUtf8(line.substr(static_cast<size_t>(used)));
    if (name.size() == want.size() && MatchWild(name, want) && name.find_first_of(u"*?") == std::u16string::npos) {
      total = t;
      free = f > t ? t : f;
      return true;
    }
  }
  return false;
}

}  // namespace

namespace platform {

void SetSimulatedDiskSpace(std::u16string_view volume, uint64_t totalBytes, uint64_t freeBytes) {
  std::lock_guard<std::mutex> g(g_attrMutex);
  AttributeLock lock;
  std::string text, out;
  ReadWholeFile(SpaceFile(), text);
  std::u16string want(volume);
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(i, nl - i);
    i = nl + 1;
    unsigned long long t, f;
    int used = 0;
    if (sscanf(line.c_str(), "%llu %llu %n", &t, &f, &used) != 2 || used <= 0) continue;
    std::u16string name = FromUtf8(line.substr(static_cast<size_t>(used)));
    if (name.size() == want.size() && MatchWild(name, want)) continue;
    out += line + "\n";
  }
  if (totalBytes) out += std::to_string(totalBytes) + " " + std::to_string(freeBytes) + " " + ToUtf8(volume) + "\n";
  ReplaceFileAtomically(SpaceFile(), out);
}

}  // namespace platform

BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
  ResolvedPath r;
  if (!ResolveForUse(lpDirectoryName ? lpDirectoryName : u"\\", r)) return FALSE;
  if (!r.exists) return FailWith(ERROR_PATH_NOT_FOUND);
  std::string rel = RelativeToDevice(r.hostPath);
  std::string volume = rel.substr(0, rel.find('/'));
  uint64_t t = 0, f = 0, avail = 0;
  if (!volume.empty() && SimulatedSpace(volume, t, f)) {
    avail = f;
  } else {
    struct statvfs vs;
    int fd = OpenInRoot(r.hostPath, O_PATH);
    int got = fd < 0 ? -1 : fstatvfs(fd, &vs);
    int e = errno;
    if (fd >= 0) close(fd);
    if (got != 0) return FailWith(ErrorFromErrno(e));
    t = static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize;
    f = static_cast<uint64_t>(vs.f_bfree) * vs.f_frsize;
    avail = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
  }
  if (freeToCaller) freeToCaller->QuadPart = avail;
  if (total) total->QuadPart = t;
  if (totalFree) totalFree->QuadPart = f;
  return TRUE;
}

namespace platform {

int OpenHostFileInRoot(const std::string& hostPath) {
  int fd = OpenInRoot(hostPath, O_RDONLY);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  return fd;
}

int OpenDeviceFileForHost(std::u16string_view devicePath) {
  ResolvedPath r = ResolveDevicePath(devicePath);
  if (r.status != PathStatus::Ok) {
    SetLastError(r.status == PathStatus::Device ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return -1;
  }
  return OpenHostFileInRoot(r.hostPath);
}

BOOL ReadDeviceFile(std::u16string_view devicePath, std::string& out, size_t limit) {
  out.clear();
  int fd = OpenDeviceFileForHost(devicePath);
  if (fd < 0) return FALSE;
  struct stat st{};  // a failed fstat leaves no size to reserve
  if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > limit) {
    close(fd);
    return FailWith(ERROR_FILE_TOO_LARGE);
  }
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return FailWith(ErrorFromErrno(e));
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > limit) {  // grew while read
      close(fd);
      out.clear();
      return FailWith(ERROR_FILE_TOO_LARGE);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return TRUE;
}

namespace {

// Holds the record folder's lock (flock on the folder) so writers of one
// folder, in any process, take turns.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) : m_fd(OpenInRoot(folder, O_RDONLY | O_DIRECTORY)) {
    if (m_fd >= 0) flock(m_fd, LOCK_EX);
  }
  ~FolderLock() {
    if (m_fd >= 0) close(m_fd);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  int Fd() const { return m_fd; }

 private:
  int m_fd;
};

// Whether the open record holds exactly `size` bytes equal to `data` (records are small: a large one is not compared). It is
// read against them a piece at a time, so a record that differs is left early.
bool HoldsBytes(int fd, const void* data, size_t size) {
  constexpr size_t kLargest = size_t(1) << 20;
  if (size > kLargest) return false;
  const char* want = static_cast<const char*>(data);
  char buf[65536];
  size_t got = 0;
  bool same = true;
  while (same) {
    // One byte past the record's size is asked for, so a longer file is told.
    ssize_t n = read(fd, buf, std::min(sizeof buf, size + 1 - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    same = got + size_t(n) <= size && std::memcmp(buf, want + got, size_t(n)) == 0;
    got += size_t(n);
  }
  return same && got == size;
}

// Set on a record's file once the folder holding its name was flushed, with the
// record's host path as its value: an unchanged save of a record so marked need
// not flush the folder again, and a file moved or linked to another name does
// not carry the mark there. Where files take no extended attributes, every
// unchanged save flushes the folder.
constexpr char kNameFlushed[] = "user.name-flushed";

bool NameFlushed(int fd, const std::string& hostPath) {
  std::string value(hostPath.size() + 1, '\0');
  ssize_t n = fgetxattr(fd, kNameFlushed, value.data(), value.size());
  return n == ssize_t(hostPath.size()) && value.compare(0, hostPath.size(), hostPath) == 0;
}

void MarkNameFlushed(int fd, const std::string& hostPath) {
  (void)fsetxattr(fd, kNameFlushed, hostPath.data(), hostPath.size(), 0);
}

// The new bytes in a file of the folder that has no name yet, flushed; a
// crash before it is named leaves nothing behind. -1 with errno.
int WriteUnnamed(const std::string& folder, const std::string& fallbackName, const void* data, size_t size) {
  int fd = OpenInRoot(folder, O_TMPFILE | O_WRONLY, 0644);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: the fixed name beside the record,
    // which never holds the last good copy once a complete one is promoted.
    fd = OpenInRoot(fallbackName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (fd < 0) return -1;
  bool ok = WriteAll(fd, static_cast<const char*>(data), size) && fsync(fd) == 0;
  if (!ok) {
    int e = errno ? errno : EIO;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

}  // namespace

BOOL ReplaceRecordFile(LPCWSTR devicePath, const void* data, DWORD size) {
  ResolvedPath r;
  if (!ResolveForUse(devicePath, r)) return FALSE;
  if (size && !data) return FailWith(ERROR_INVALID_PARAMETER);
  if (IsDeviceTop(r.hostPath) || HasBadNameChars(r.hostPath)) return FailWith(ERROR_INVALID_NAME);
  if (IsWriteProtected(r.hostPath)) return FailWith(ERROR_WRITE_PROTECT);
  const std::string folder = r.hostPath.substr(0, r.hostPath.rfind('/'));
  const std::string name = r.hostPath.substr(r.hostPath.rfind('/') + 1);
  const std::string beside = r.hostPath + ".new";
  FolderLock lock(folder);
  if (lock.Fd() < 0) return FailWith(ErrorFromErrno(errno));
  struct stat st;
  bool have = fstatat(lock.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (have && !S_ISREG(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  if (have && (StoredAttributes(r.hostPath) & FILE_ATTRIBUTE_READONLY)) return FailWith(ERROR_ACCESS_DENIED);
  struct stat bst;
  bool haveBeside = fstatat(lock.Fd(), (name + ".new").c_str(), &bst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(bst.st_mode);
  if (!have && haveBeside) {
    // An earlier write stopped after the old record went: its complete new
    // record is the last good copy, so it takes the record's name first.
    if (RenameInRoot(beside, r.hostPath) != 0 || fsync(lock.Fd()) != 0) return FailWith(ErrorFromErrno(errno));
    haveBeside = false;
  }
  // The same bytes under the name already: nothing is written, so a record saved
  // unchanged at every start costs the flash no write. Its name is made durable,
  // unless it is known to be (a flush of the folder waits for the disk).
  if (have && !haveBeside && uint64_t(st.st_size) == size) {
    int held = openat(lock.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (held >= 0 && HoldsBytes(held, data, size)) {
      int err = 0;
      if (!NameFlushed(held, r.hostPath)) {
        if (fsync(lock.Fd()) == 0) MarkNameFlushed(held, r.hostPath);
        else err = errno;
      }
      close(held);
      return err ? FailWith(ErrorFromErrno(err)) : TRUE;
    }
    if (held >= 0) close(held);
  }
  int fd = WriteUnnamed(folder, beside, data, size);
  if (fd < 0) return FailWith(ErrorFromErrno(errno));
  struct stat fst;
  bool unnamed = fstat(fd, &fst) == 0 && fst.st_nlink == 0;
  int err = 0;
  if (unnamed) {
    // Named beside the record only once complete, then renamed over it.
    if (haveBeside) UnlinkInRoot(beside, false);
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), lock.Fd(), (name + ".new").c_str(), AT_SYMLINK_FOLLOW) != 0) err = errno;
  }
  if (!err && RenameInRoot(beside, r.hostPath) != 0) err = errno;
  if (err) {
    close(fd);
    UnlinkInRoot(beside, false);
    return FailWith(ErrorFromErrno(err));
  }
  // The rename reaches the disk with the folder; the file written is the record's now.
  if (fsync(lock.Fd()) != 0) err = errno;
  else MarkNameFlushed(fd, r.hostPath);
  close(fd);
  return err ? FailWith(ErrorFromErrno(err)) : TRUE;
}

}  // namespace platform
