/*
 * Puts something other than an ordinary readable file at a host path and ties its life to an
 * OddFile. MakeOdd clears the path, creates the chosen kind and keeps open any descriptor it
 * depends on. The destructor closes that descriptor and removes the path, on MakeOdd's failure
 * path too.
 */
#include "odd_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace hutest {

OddFile::~OddFile() {
  if (heldFd >= 0) close(heldFd);
  std::error_code ec;
  // remove_all deletes a link itself and not its target, so /dev/zero and the outside file stay.
  // The error code keeps the destructor from throwing.
  std::filesystem::remove_all(path, ec);
}

const char* OddName(OddKind kind) {
  switch (kind) {
    case OddKind::FifoNoWriter: return "FIFO, no writer";
    case OddKind::FifoIdleWriter: return "FIFO, idle writer";
    case OddKind::Socket: return "socket";
    case OddKind::DevZeroLink: return "/dev/zero through a link";
    case OddKind::LinkOutOfRoot: return "link out of the root";
    case OddKind::Folder: return "folder";
    case OddKind::SparseFiveGigabytes: return "5 GB sparse file";
    case OddKind::Unreadable: return "unreadable file";
  }
  return "?";
}

std::vector<OddKind> AllOddKinds() {
  // This list is kept by hand: a new kind must be added here as well as to OddName and MakeOdd.
  return {OddKind::FifoNoWriter, OddKind::FifoIdleWriter, OddKind::Socket,
          OddKind::DevZeroLink,  OddKind::LinkOutOfRoot,  OddKind::Folder,
          OddKind::SparseFiveGigabytes, OddKind::Unreadable};
}

std::unique_ptr<OddFile> MakeOdd(OddKind kind, const std::string& hostPath, const std::string& outside) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path(), ec);
  std::filesystem::remove_all(hostPath, ec);
  auto odd = std::make_unique<OddFile>();
  odd->kind = kind;
  // Set before anything is created, so that an early failure still cleans up through the
  // destructor.
  odd->path = hostPath;
  const char* p = hostPath.c_str();
  bool ok = false;
  switch (kind) {
    case OddKind::FifoNoWriter: ok = mkfifo(p, 0644) == 0; break;
    case OddKind::FifoIdleWriter:
      // O_RDWR never waits for the other end, and keeps a writer on it.
      ok = mkfifo(p, 0644) == 0 && (odd->heldFd = open(p, O_RDWR | O_CLOEXEC)) >= 0;
      break;
    case OddKind::Socket: {
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      // The path needs room for its closing zero; one that just fills sun_path is already too
      // long, and the break leaves ok false.
      if (hostPath.size() >= sizeof a.sun_path) break;
      std::strcpy(a.sun_path, p);
      odd->heldFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ok = odd->heldFd >= 0 && bind(odd->heldFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
           listen(odd->heldFd, 1) == 0;
      break;
    }
    case OddKind::DevZeroLink: ok = symlink("/dev/zero", p) == 0; break;
    case OddKind::LinkOutOfRoot: ok = symlink(outside.c_str(), p) == 0; break;
    case OddKind::Folder: ok = mkdir(p, 0755) == 0; break;
    case OddKind::SparseFiveGigabytes: {
      int fd = open(p, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      // 5 << 30 is 5,368,709,120 bytes, too large for a 32-bit int, hence the cast before the
      // shift. ftruncate sets the length without writing data.
      ok = fd >= 0 && ftruncate(fd, off_t(5) << 30) == 0;
      if (fd >= 0) close(fd);
      break;
    }
    case OddKind::Unreadable: {
      int fd = open(p, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ok = fd >= 0 && write(fd, "unreadable\n", 11) == 11;
      if (fd >= 0) close(fd);
      // The permissions go last, once the text is written and the descriptor closed.
      ok = ok && chmod(p, 0) == 0;
      break;
    }
  }
  if (!ok) return nullptr;
  return odd;
}

}  // namespace hutest
