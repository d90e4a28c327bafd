// A process of another user, or a hostile one, on a root's bus: raw frames
// over a process's socket, no join.
//   bus_stranger close SOCKET      a broadcast WM_CLOSE; exit 0 when the connection is closed on us,
//                                  3 when it cannot even be made, 1 when it stays open
//   bus_stranger hold SOCKET N MB  N connections, each an unfinished frame of MB MiB; then waits
//   bus_stranger idle SOCKET N     N connections that send nothing; then waits
// "ready" on stdout once the connections are made.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bus/wire.h"

namespace {

int Connect(const char* path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path, sizeof a.sun_path - 1);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

void SendSome(int fd, const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;  // closed on us: fine
    at += size_t(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1];
  using namespace platform::bus;
  if (mode == "close") {
    int fd = Connect(argv[2]);
    if (fd < 0) return 3;
    WireMessage m;
    m.hwnd = 0xFFFF;
    m.msg = 0x0010;  // WM_CLOSE
    std::vector<uint8_t> frame = EncodeFrame(kBroadcastPost, uint32_t(getpid()), 0, EncodeMessage(m));
    SendSome(fd, frame);
    pollfd p{fd, POLLIN, 0};
    char c;
    return poll(&p, 1, 10000) == 1 && recv(fd, &c, 1, 0) <= 0 ? 0 : 1;
  }
  if (argc < 4) return 2;
  int n = std::atoi(argv[3]);
  size_t bodyBytes = argc > 4 ? size_t(std::atoi(argv[4])) << 20 : 0;
  std::vector<int> fds;
  for (int i = 0; i < n; ++i) {
    int fd = Connect(argv[2]);
    if (fd < 0) continue;
    fds.push_back(fd);
    if (mode == "hold") {
      FrameHeader h{kFrameMagic, kPost, kMaxFrameBody, uint32_t(getpid()), 0};
      std::vector<uint8_t> bytes(sizeof h + bodyBytes, 0x5A);
      std::memcpy(bytes.data(), &h, sizeof h);
      SendSome(fd, bytes);
    }
  }
  std::printf("ready %zu\n", fds.size());
  std::fflush(stdout);
  pause();
  return 0;
}
