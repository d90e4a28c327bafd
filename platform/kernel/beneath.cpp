// Host calls on paths inside the device folder, each resolved beneath it at
// the moment of the call: a link or ".." that leads out of the folder fails
// the call, however the folders change while it runs.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/devroot.h"
#include "kernel/files_private.h"

namespace platform {

namespace {

std::atomic<bool> g_walkOnly{false};
std::atomic<bool> g_noOpenat2{false};  // the kernel lacks openat2; learnt once

// Closes a descriptor on scope exit.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) {
      int e = errno;
      close(fd);
      errno = e;
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// The part of hostPath below `top` ("." for the folder itself); false (ELOOP)
// for a path elsewhere.
bool RelativeTo(const std::string& top, const std::string& hostPath, std::string& rel) {
  if (hostPath == top) {
    rel = ".";
    return true;
  }
  if (hostPath.size() > top.size() + 1 && hostPath.compare(0, top.size(), top) == 0 && hostPath[top.size()] == '/') {
    rel = hostPath.substr(top.size() + 1);
    return true;
  }
  errno = ELOOP;
  return false;
}

bool Relative(const std::string& hostPath, std::string& rel) { return RelativeTo(DeviceTop(), hostPath, rel); }

// A lookup that would leave the folder reads as ELOOP, apart from a real
// EXDEV of a rename between mounts.
int Escaped() {
  if (errno == EXDEV) errno = ELOOP;
  return -1;
}


// One component at a time, never following a link: where openat2 is missing.
int WalkOpen(int top, const std::string& rel, int flags, mode_t mode) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= rel.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string::npos) j = rel.size();
    std::string part = rel.substr(i, j - i);
    if (part == "..") {
      errno = EXDEV;
      return -1;
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    i = j + 1;
  }
  if (parts.empty()) return openat(top, ".", flags, mode);
  Fd dir(dup(top));
  if (dir.fd < 0) return -1;
  for (size_t k = 0; k + 1 < parts.size(); ++k) {
    int next = openat(dir.fd, parts[k].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      if (errno == ENOTDIR) {
        // A link on the way is refused as a loop; a file on the way is ENOTDIR.
        struct stat st;
        if (fstatat(dir.fd, parts[k].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
      }
      return -1;
    }
    close(dir.fd);
    dir.fd = next;
  }
  int fd = openat(dir.fd, parts.back().c_str(), flags | O_NOFOLLOW, mode);
  if (fd >= 0 && (flags & O_PATH)) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {  // O_PATH|O_NOFOLLOW gives the link itself
      close(fd);
      errno = ELOOP;
      return -1;
    }
  }
  return fd;
}

// The folders calls are resolved beneath, each opened once and kept while it
// stays linked: a removed folder (a test's root) is opened again by its path.
struct TopFolder {
  std::string path;
  int fd = -1;
  ~TopFolder() {
    if (fd >= 0) close(fd);
  }
};
using TopFolderPtr = std::shared_ptr<TopFolder>;

TopFolderPtr OpenTop(const std::string& topDir) {
  static std::mutex* mutex = new std::mutex;
  static auto* kept = new std::vector<TopFolderPtr>;  // the device folder and the root, mostly
  constexpr size_t kKept = 4;
  TopFolderPtr known;
  {
    std::lock_guard<std::mutex> g(*mutex);
    for (const TopFolderPtr& t : *kept)
      if (t->path == topDir) known = t;
  }
  // Looked at outside the lock: every open of every thread passes here.
  if (known) {
    struct stat st;
    if (fstat(known->fd, &st) == 0 && st.st_nlink > 0) return known;
    std::lock_guard<std::mutex> g(*mutex);
    std::erase(*kept, known);
  }
  auto top = std::make_shared<TopFolder>();
  top->path = topDir;
  top->fd = open(topDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (top->fd < 0) return nullptr;
  std::lock_guard<std::mutex> g(*mutex);
  if (kept->size() >= kKept) kept->erase(kept->begin());
  kept->push_back(top);
  return top;
}

// Opens hostPath resolved beneath the folder `topDir`.
int RawOpenBeneath(const std::string& topDir, const std::string& hostPath, int flags, mode_t mode) {
  std::string rel;
  if (!RelativeTo(topDir, hostPath, rel)) return -1;
  TopFolderPtr held = OpenTop(topDir);
  if (!held) return -1;
  const int top = held->fd;
  flags |= O_CLOEXEC;
  if (!g_walkOnly && !g_noOpenat2) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
      long fd = syscall(SYS_openat2, top, rel.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      // A rename raced the lookup: try again, a few times.
      if ((errno == EAGAIN || errno == EINTR) && attempt < 64) continue;
      if (errno == EAGAIN) errno = EBUSY;
      if (errno != ENOSYS) return Escaped();
      g_noOpenat2 = true;
      break;
    }
  }
  int fd = WalkOpen(top, rel, flags, mode);
  return fd >= 0 ? fd : Escaped();
}

int RawOpen(const std::string& hostPath, int flags, mode_t mode) {
  return RawOpenBeneath(DeviceTop(), hostPath, flags, mode);
}

// Without blocking on a FIFO or a device, then only a file or a folder is kept;
// its stat goes to `kept` when asked, so a caller does not ask again.
int OpenKept(const std::string& topDir, const std::string& hostPath, int flags, mode_t mode,
             struct stat* kept = nullptr) {
  int fd = RawOpenBeneath(topDir, hostPath, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    if (errno == ENXIO) errno = EACCES;  // a FIFO without a reader, or a socket
    return -1;
  }
  struct stat own;
  struct stat& st = kept ? *kept : own;
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

void UseComponentWalk(bool walkOnly) { g_walkOnly = walkOnly; }

int OpenInRoot(const std::string& hostPath, int flags, mode_t mode) {
  // A folder is always kept, and opening one never blocks.
  if (flags & (O_PATH | O_DIRECTORY)) return RawOpen(hostPath, flags, mode);
  return OpenKept(DeviceTop(), hostPath, flags, mode);
}

int OpenInWholeRoot(const std::string& hostPath, int flags, struct stat* st) {
  return OpenKept(DeviceRoot(), hostPath, flags, 0644, st);
}

int OpenParentInRoot(const std::string& hostPath, std::string& name) {
  std::string rel;
  if (!Relative(hostPath, rel)) return -1;
  size_t slash = hostPath.rfind('/');
  if (rel == "." || slash == std::string::npos) {
    errno = EACCES;  // the device folder itself is no one's entry
    return -1;
  }
  name = hostPath.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    errno = EINVAL;
    return -1;
  }
  return RawOpen(hostPath.substr(0, slash), O_PATH | O_DIRECTORY, 0);
}

int StatInRoot(const std::string& hostPath, struct stat* st, bool followLast) {
  if (followLast) {
    Fd fd(RawOpen(hostPath, O_PATH, 0));
    if (fd.fd < 0) return -1;
    return fstat(fd.fd, st);
  }
  std::string rel;
  if (!Relative(hostPath, rel)) return -1;
  if (rel == ".") return stat(DeviceTop().c_str(), st);
  std::string name;
  Fd dir(OpenParentInRoot(hostPath, name));
  if (dir.fd < 0) return -1;
  return fstatat(dir.fd, name.c_str(), st, AT_SYMLINK_NOFOLLOW);
}

bool ExistsInRoot(const std::string& hostPath) {
  struct stat st;
  return StatInRoot(hostPath, &st, false) == 0;
}

int UnlinkInRoot(const std::string& hostPath, bool folder) {
  std::string name;
  Fd dir(OpenParentInRoot(hostPath, name));
  if (dir.fd < 0) return -1;
  return unlinkat(dir.fd, name.c_str(), folder ? AT_REMOVEDIR : 0);
}

int MkdirInRoot(const std::string& hostPath, mode_t mode) {
  std::string name;
  Fd dir(OpenParentInRoot(hostPath, name));
  if (dir.fd < 0) return -1;
  return mkdirat(dir.fd, name.c_str(), mode);
}

int RenameInRoot(const std::string& from, const std::string& to) {
  std::string fromName, toName;
  Fd fromDir(OpenParentInRoot(from, fromName));
  if (fromDir.fd < 0) return -1;
  Fd toDir(OpenParentInRoot(to, toName));
  if (toDir.fd < 0) return -1;
  return renameat(fromDir.fd, fromName.c_str(), toDir.fd, toName.c_str());
}

DIR* OpenDirInRoot(const std::string& hostPath) {
  int fd = OpenInRoot(hostPath, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return nullptr;
  DIR* d = fdopendir(fd);
  if (!d) close(fd);
  return d;
}

int SyncFolderInRoot(const std::string& hostPath) {
  Fd fd(OpenInRoot(hostPath, O_RDONLY | O_DIRECTORY));
  if (fd.fd < 0) return -1;
  return fsync(fd.fd);
}

}  // namespace platform
