// The one reader of the platform's own files (<root>/platform/...): settings,
// tables and state that the platform keeps beside the device's files. A file
// that is not a plain, readable, reasonably sized file never holds a reader
// back: it is refused, said once, and the caller keeps its defaults.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/files_private.h"

namespace platform {

namespace {

std::mutex g_saidLock;
std::map<std::string, std::string> g_said;  // file -> the refusal last said

// One line per file and reason, so a file read at every call does not flood the output.
void Refused(const std::string& hostPath, const std::string& why, int error) {
  {
    std::lock_guard<std::mutex> g(g_saidLock);
    std::string& last = g_said[hostPath];
    if (last == why) {
      errno = error;
      return;
    }
    last = why;
  }
  DebugWrite("[platform] " + hostPath + " " + why + "; its defaults are used\n");
  errno = error;
}

void Accepted(const std::string& hostPath) {
  std::lock_guard<std::mutex> g(g_saidLock);
  g_said.erase(hostPath);
}

}  // namespace

bool ReadPlatformFile(const std::string& hostPath, std::string& out, size_t limit) {
  out.clear();
  // Left non-blocking: it is a regular file once it is read.
  struct stat st;
  int fd = OpenInWholeRoot(hostPath, O_RDONLY | O_NONBLOCK, &st);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT) {
      Accepted(hostPath);
      errno = e;
      return false;
    }
    const char* why = e == EACCES  ? "is not a regular file or cannot be read"
                      : e == ELOOP ? "leads out of the device root"
                                   : nullptr;
    Refused(hostPath, why ? why : std::string("cannot be opened: ") + std::strerror(e), e);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    Refused(hostPath, "is not a regular file", EACCES);
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > limit) {
    close(fd);
    Refused(hostPath, "is larger than " + std::to_string(limit) + " bytes", EFBIG);
    return false;
  }
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      out.clear();
      Refused(hostPath, std::string("cannot be read: ") + std::strerror(e), e);
      return false;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > limit) {  // grew while read
      close(fd);
      out.clear();
      Refused(hostPath, "is larger than " + std::to_string(limit) + " bytes", EFBIG);
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  Accepted(hostPath);
  return true;
}

namespace {

// Regular files only, where O_NONBLOCK changes nothing, so it stays set.
int OpenRegular(const std::string& hostPath, int flags) {
  struct stat st;
  int fd = OpenInWholeRoot(hostPath, flags | O_NONBLOCK, &st);
  if (fd < 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

}  // namespace

int OpenPlatformFileForAppend(const std::string& hostPath) { return OpenRegular(hostPath, O_WRONLY | O_APPEND | O_CREAT); }

// Not through a link: what it leads to is not this record to write over.
int OpenPlatformFileForUpdate(const std::string& hostPath) { return OpenRegular(hostPath, O_RDWR | O_NOFOLLOW); }

namespace {

// Closes what it is given, on its own thread, made at the first: the last
// close of a replaced file is where its blocks are freed. Never destroyed, so a
// process ending with files still queued is safe; its exit closes them.
class LetGo {
 public:
  static void Close(int fd) {
    static LetGo* const self = Start();
    if (!self) {
      close(fd);
      return;
    }
    {
      std::lock_guard<std::mutex> g(self->m_mutex);
      self->m_fds.push_back(fd);
    }
    self->m_ready.notify_one();
  }

 private:
  static LetGo* Start() {
    auto* self = new LetGo;
    try {
      std::thread([self] { self->Run(); }).detach();
    } catch (const std::system_error&) {
      delete self;
      return nullptr;  // no thread: each caller closes its own
    }
    return self;
  }

  [[noreturn]] void Run() {
    std::vector<int> taken;
    for (;;) {
      {
        std::unique_lock<std::mutex> g(m_mutex);
        m_ready.wait(g, [&] { return !m_fds.empty(); });
        taken.swap(m_fds);
      }
      for (int fd : taken) close(fd);
      taken.clear();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::vector<int> m_fds;
};

}  // namespace

int RenameReplacing(const std::string& from, const std::string& to) {
  // What the name holds now, without opening it for reading (a FIFO or device is not touched).
  int held = open(to.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  int rc = rename(from.c_str(), to.c_str());
  int e = errno;
  if (held >= 0) {
    if (rc == 0) LetGo::Close(held);
    else close(held);
  }
  errno = e;
  return rc;
}

}  // namespace platform
