// The bus of a process: its record in the root's table, its socket and the
// bus thread that reads every frame other processes send it.
#include "bus/bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "bus/manager.h"
#include "bus/table.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/sync.h"

namespace platform::bus {

using namespace detail;

namespace {

// Limits against peers that misbehave: connections one process may hold to
// us, all the connections we serve, the bytes of unfinished frames we keep
// for all of them, and how long a peer may leave a frame unfinished.
constexpr size_t kMaxConnectionsPerProcess = 16;
constexpr size_t kMaxConnections = 192;  // or half the descriptors this process may open
constexpr size_t kMaxPartialBytes = 2 * (sizeof(FrameHeader) + kMaxFrameBody);
constexpr int64_t kPartialTimeoutMs = 5000;
constexpr int kAcceptBackoffMs = 50;

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Sockets are files of a folder only the root's owner may enter (mode 0700),
// one per process, named after its pid.
std::string SocketPath(const std::string& socketDir, DWORD pid) { return socketDir + "/" + std::to_string(pid); }

// A long root's socket is reached through the descriptor of its folder, as a
// socket address holds 107 bytes.
bool AddressOf(const std::string& path, int dirFd, sockaddr_un* a, socklen_t* len) {
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  std::string p = path;
  if (p.size() >= sizeof a->sun_path) {
    if (dirFd < 0) return false;
    p = "/proc/self/fd/" + std::to_string(dirFd) + path.substr(path.rfind('/'));
    if (p.size() >= sizeof a->sun_path) return false;
  }
  std::memcpy(a->sun_path, p.data(), p.size());
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + p.size() + 1);
  return true;
}

// A frame goes out in one system call: its header and the two parts of its
// body (a record and a payload) are written from where they lie.
bool WriteFrame(int fd, const FrameHeader& h, std::span<const uint8_t> body, std::span<const uint8_t> tail) {
  iovec iov[3] = {{const_cast<FrameHeader*>(&h), sizeof h},
                  {const_cast<uint8_t*>(body.data()), body.size()},
                  {const_cast<uint8_t*>(tail.data()), tail.size()}};
  iovec* v = iov;
  size_t count = 3;
  while (count > 0) {
    msghdr mh{};
    mh.msg_iov = v;
    mh.msg_iovlen = count;
    ssize_t w = sendmsg(fd, &mh, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    size_t n = static_cast<size_t>(w);
    while (count > 0 && n >= v->iov_len) {
      n -= v->iov_len;
      ++v;
      --count;
    }
    if (count > 0) {
      v->iov_base = static_cast<uint8_t*>(v->iov_base) + n;
      v->iov_len -= n;
    }
  }
  return true;
}

struct Outgoing {
  int fd = -1;
  std::mutex write;
  ~Outgoing() {
    if (fd >= 0) close(fd);
  }
};
using OutPtr = std::shared_ptr<Outgoing>;

struct Incoming {
  DWORD pid = 0;  // from the socket's credentials, not from what the frames claim
  uint64_t generation = 0;  // the join it was accepted in
  std::vector<uint8_t> buf;
  int64_t lastActive = 0;    // ms, monotonic: the last bytes read
  int64_t partialSince = 0;  // ms since an unfinished frame waits in buf, 0 when none
};

struct Pending {
  DWORD pid;
  uint64_t generation = 0;  // the join it was made in
  ReplyState state = ReplyState::Waiting;
  ReplyRecord record{};
  std::vector<uint8_t> bytes;
};

struct BusState {
  std::mutex mutex;  // everything below except `pending` (under KernelLock)
  bool joined = false;
  std::string root;
  std::string dir;
  std::string socketDir;
  int socketDirFd = -1;  // O_PATH, for long roots
  uid_t ownerUid = 0;    // the root's owner: the only user whose processes are served
  DWORD pid = 0;
  uint32_t slot = 0;
  int listenFd = -1;
  // Each join of a root is a generation; a leave retires the listening socket
  // and the connections of the one before, which the bus thread closes.
  uint64_t generation = 0;
  std::vector<int> retired;
  bool threads = false;
  int wake[2] = {-1, -1};
  void (*joinListener)(bool joined) = nullptr;
  std::map<DWORD, OutPtr> out;
  std::map<uint32_t, DWORD> slotCache;  // slots of processes we hold a connection to
  std::map<uint32_t, RequestHandler> handlers;
  FrameHandler wm;
  std::atomic<uint64_t> nextId{1};
  // Requests of other areas wait here for the area thread, so the bus thread
  // keeps reading while a handler works or writes a large reply.
  std::mutex jobsMutex;
  std::condition_variable jobsReady;
  std::deque<std::tuple<DWORD, FrameHeader, std::vector<uint8_t>>> jobs;
  std::map<uint64_t, Pending> pending;
};

BusState& S() {
  static BusState* s = new BusState;  // the bus thread outlives static destructors
  return *s;
}

template <class... A>
void Say(const char* format, A... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, args...);
  DebugWrite(std::string_view(buf));
}

// Lines about misbehaving peers, at most one a second of each kind.
template <class... A>
void SayAboutPeer(std::atomic<int64_t>& last, const char* format, A... args) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  int64_t now = int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  int64_t before = last.load();
  if (before && now - before < 1000) return;
  if (!last.compare_exchange_strong(before, now)) return;
  Say(format, args...);
}
std::atomic<int64_t> g_saidStranger{0}, g_saidMany{0}, g_saidStale{0}, g_saidMemory{0};

// Connections served at most: room is left for the process's own files and
// the connections it makes to answer.
size_t ConnectionLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return kMaxConnections;
  size_t half = size_t(r.rlim_cur) / 2;
  return std::max<size_t>(8, std::min(kMaxConnections, half > 16 ? half - 16 : 8));
}

void Wake() {
  char c = 1;
  if (S().wake[1] >= 0) (void)!write(S().wake[1], &c, 1);
}

// The connection to a process, made on first use; null when the process is gone.
OutPtr Connect(DWORD pid) {
  BusState& s = S();
  {
    std::lock_guard<std::mutex> g(s.mutex);
    auto it = s.out.find(pid);
    if (it != s.out.end()) return it->second;
  }
  sockaddr_un a;
  socklen_t len = 0;
  std::string socketDir;
  int dirFd;
  {
    std::lock_guard<std::mutex> g(s.mutex);
    socketDir = s.socketDir;
    dirFd = s.socketDirFd;
  }
  if (socketDir.empty() || !AddressOf(SocketPath(socketDir, pid), dirFd, &a, &len)) return nullptr;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    close(fd);
    return nullptr;
  }
  auto o = std::make_shared<Outgoing>();
  o->fd = fd;
  std::lock_guard<std::mutex> g(s.mutex);
  auto [it, added] = s.out.emplace(pid, o);
  if (added) Wake();  // the bus thread watches it for the peer's end
  return it->second;
}

// Lock of S() held.
void ForgetSlotsOfLocked(DWORD pid) {
  std::erase_if(S().slotCache, [&](const auto& e) { return e.second == pid; });
}

void DropConnection(DWORD pid) {
  std::lock_guard<std::mutex> g(S().mutex);
  S().out.erase(pid);
  ForgetSlotsOfLocked(pid);
}

bool SendFrame(DWORD pid, uint32_t kind, uint64_t id, std::span<const uint8_t> body,
               std::span<const uint8_t> tail = {}) {
  if (pid == 0) return false;
  OutPtr o = Connect(pid);
  if (!o) return false;
  FrameHeader h{kFrameMagic, kind, static_cast<uint32_t>(body.size() + tail.size()), S().pid, id};
  std::lock_guard<std::mutex> g(o->write);
  if (WriteFrame(o->fd, h, body, tail)) return true;
  DropConnection(pid);
  return false;
}

// The process is gone: its requests fail.
void FailRequestsOf(DWORD pid) {
  std::lock_guard<std::mutex> g(KernelLock());
  for (auto& [id, p] : S().pending)
    if (p.pid == pid && p.state == ReplyState::Waiting) p.state = ReplyState::Gone;
  KernelNotifyAll();
}

void Answer(DWORD pid, uint64_t id, std::span<const uint8_t> body) { SendFrame(pid, kReply, id, body); }

void Dispatch(DWORD from, const FrameHeader& h, std::span<const uint8_t> body) {
  BusState& s = S();
  if (h.kind == kReply) {
    ReplyRecord r;
    std::span<const uint8_t> bytes;
    std::unique_lock<std::mutex> lock(KernelLock());
    auto it = s.pending.find(h.id);
    // A reply must come from the process asked.
    if (it == s.pending.end() || it->second.pid != from || it->second.state != ReplyState::Waiting) return;
    if (!DecodeReply(body, &r, &bytes)) {
      r = ReplyRecord{0, kReplyRefused, 0};
      bytes = {};
    }
    it->second.record = r;
    it->second.bytes.assign(bytes.begin(), bytes.end());
    it->second.state = ReplyState::Done;
    KernelNotifyAllAndUnlock(lock);
    return;
  }
  uint64_t id = h.id;
  if (h.kind < kFirstAreaKind) {
    FrameHandler wm;
    {
      std::lock_guard<std::mutex> g(s.mutex);
      wm = s.wm;
    }
    bool replied = h.kind == kSend || h.kind == kWindowOp || h.kind == kBroadcastSend || h.kind == kSurfaceRead ||
                   h.kind == kSurfaceWrite;
    Replier reply = [from, id, replied](std::span<const uint8_t> b) {
      if (replied) Answer(from, id, b);
    };
    if (!wm) {
      reply(EncodeReply(kReplyNoWindow, 0));
      return;
    }
    wm(from, h.kind, body, std::move(reply));
    return;
  }
  {
    std::lock_guard<std::mutex> g(s.jobsMutex);
    s.jobs.emplace_back(from, h, std::vector<uint8_t>(body.begin(), body.end()));
  }
  s.jobsReady.notify_one();
}

void AreaThread() {
  BusState& s = S();
  for (;;) {
    std::unique_lock<std::mutex> lock(s.jobsMutex);
    s.jobsReady.wait(lock, [&] { return !s.jobs.empty(); });
    auto [from, h, body] = std::move(s.jobs.front());
    s.jobs.pop_front();
    lock.unlock();
    RequestHandler handler;
    {
      std::lock_guard<std::mutex> g(s.mutex);
      auto it = s.handlers.find(h.kind);
      if (it != s.handlers.end()) handler = it->second;
    }
    if (!handler) {
      if (h.id) Answer(from, h.id, EncodeReply(kReplyNoHandler, 0));
      continue;
    }
    std::vector<uint8_t> out = handler(from, body);
    // The handler's bytes leave from where they lie, after the reply record (a
    // screen's picture is not copied again).
    if (h.id) SendFrame(from, kReply, h.id, EncodeReply(kReplyOk, 0), out);
  }
}

// Frames completed by the bytes just read are handled where they lie; only
// an unfinished frame's bytes are kept. False when the peer sent garbage.
bool DrainFrames(Incoming& in, std::span<const uint8_t> fresh) {
  bool bad = false;
  auto each = [&](const FrameHeader& h, std::span<const uint8_t> body) { Dispatch(in.pid, h, body); };
  if (in.buf.empty()) {
    size_t used = SplitFrames(fresh, each, &bad);
    if (!bad) in.buf.assign(fresh.begin() + static_cast<ptrdiff_t>(used), fresh.end());
    return !bad;
  }
  in.buf.insert(in.buf.end(), fresh.begin(), fresh.end());
  size_t used = SplitFrames(in.buf, each, &bad);
  in.buf.erase(in.buf.begin(), in.buf.begin() + static_cast<ptrdiff_t>(used));
  return !bad;
}

// Closes the connection that has been idle longest (no unfinished frame), to
// make room; false when there is none.
bool CloseOldestIdle(std::map<int, Incoming>& incoming) {
  auto oldest = incoming.end();
  for (auto it = incoming.begin(); it != incoming.end(); ++it)
    if (it->second.buf.empty() && (oldest == incoming.end() || it->second.lastActive < oldest->second.lastActive))
      oldest = it;
  if (oldest == incoming.end()) return false;
  close(oldest->first);
  incoming.erase(oldest);
  return true;
}

// Takes one waiting connection: only the root owner's processes, a bounded
// number each; false when accept failed for want of descriptors.
bool AcceptOne(int listenFd, uint64_t generation, std::map<int, Incoming>& incoming) {
  int c = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (c < 0) return !(errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM);
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.pid <= 0) {
    close(c);
    return true;
  }
  uid_t owner;
  {
    std::lock_guard<std::mutex> g(S().mutex);
    owner = S().ownerUid;
  }
  if (cred.uid != owner) {
    SayAboutPeer(g_saidStranger, "bus: a connection of process %d (uid %u, not the root owner's %u) is closed\n", int(cred.pid),
        unsigned(cred.uid), unsigned(owner));
    close(c);
    return true;
  }
  size_t fromPid = 0;
  for (auto& [fd, in] : incoming) fromPid += in.pid == DWORD(cred.pid);
  if (fromPid >= kMaxConnectionsPerProcess) {
    SayAboutPeer(g_saidMany, "bus: process %d holds %zu connections already; another is closed\n", int(cred.pid), fromPid);
    close(c);
    return true;
  }
  static const size_t limit = ConnectionLimit();
  if (incoming.size() >= limit && !CloseOldestIdle(incoming)) {
    close(c);
    return true;
  }
  Incoming& in = incoming[c];
  in.pid = static_cast<DWORD>(cred.pid);
  in.generation = generation;
  in.lastActive = NowMs();
  return true;
}

void BusThread() {
  BusState& s = S();
  std::map<int, Incoming> incoming;
  std::vector<uint8_t> chunk(64 * 1024);
  int64_t acceptPausedUntil = 0;
  // Kept across turns, so a turn allocates nothing.
  std::vector<int> retired;
  std::vector<std::pair<DWORD, OutPtr>> outs;
  std::vector<pollfd> fds;
  for (;;) {
    int listenFd;
    uint64_t generation;
    retired.clear();
    outs.clear();
    {
      std::lock_guard<std::mutex> g(s.mutex);
      listenFd = s.listenFd;
      generation = s.generation;
      retired.swap(s.retired);
      for (auto& [pid, o] : s.out) outs.emplace_back(pid, o);
    }
    for (int fd : retired) close(fd);
    int64_t now = NowMs();
    std::erase_if(incoming, [&](const auto& e) {
      bool stale = e.second.partialSince && now - e.second.partialSince > kPartialTimeoutMs;
      if (stale)
        SayAboutPeer(g_saidStale, "bus: process %u left a frame unfinished too long; its connection is closed\n",
                     e.second.pid);
      if (e.second.generation == generation && !stale) return false;
      close(e.first);
      return true;
    });
    bool acceptPaused = now < acceptPausedUntil;
    fds.clear();
    fds.push_back({acceptPaused ? -1 : listenFd, POLLIN, 0});
    fds.push_back({s.wake[0], POLLIN, 0});
    for (auto& [fd, in] : incoming) fds.push_back({fd, POLLIN, 0});
    size_t firstOut = fds.size();
    for (auto& [pid, o] : outs) fds.push_back({o->fd, 0, 0});  // only its end is watched
    int timeout = -1;
    bool partial = false;
    for (auto& [fd, in] : incoming) partial = partial || in.partialSince;
    if (partial) timeout = 500;  // to drop peers that stall
    if (acceptPaused) timeout = int(std::min<int64_t>(timeout < 0 ? INT32_MAX : timeout, acceptPausedUntil - now));
    int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      DebugWrite(std::string_view("bus: poll failed, the bus thread stops\n"));
      return;
    }
    if (fds[1].revents) {
      char b[64];
      (void)!read(s.wake[0], b, sizeof b);
    }
    if (fds[0].revents & POLLIN) {
      if (!AcceptOne(listenFd, generation, incoming)) {
        // Out of descriptors: an idle connection makes room, else accepting
        // rests a moment instead of spinning on a socket that stays readable.
        if (!CloseOldestIdle(incoming)) acceptPausedUntil = NowMs() + kAcceptBackoffMs;
      }
    }
    size_t partialBytes = 0;
    for (auto& [fd, in] : incoming) partialBytes += in.buf.size();
    for (size_t i = 2; i < firstOut; ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      auto found = incoming.find(fd);
      if (found == incoming.end()) continue;  // closed to make room
      Incoming& in = found->second;
      ssize_t r = recv(fd, chunk.data(), chunk.size(), 0);
      bool keep = r > 0 || (r < 0 && (errno == EINTR || errno == EAGAIN));
      if (r > 0) {
        partialBytes -= in.buf.size();
        in.lastActive = NowMs();
        if (!DrainFrames(in, {chunk.data(), static_cast<size_t>(r)})) {
          Say("bus: a malformed frame from process %u; its connection is closed\n", in.pid);
          keep = false;
        } else if (partialBytes + in.buf.size() > kMaxPartialBytes) {
          SayAboutPeer(g_saidMemory, "bus: unfinished frames hold too much memory; the connection of process %u is closed\n",
                       in.pid);
          keep = false;
        } else {
          if (in.buf.empty()) in.partialSince = 0;
          else if (!in.partialSince) in.partialSince = in.lastActive;
          partialBytes += in.buf.size();
          if (in.buf.capacity() > 2 * in.buf.size() + 65536) in.buf.shrink_to_fit();
        }
      }
      if (!keep) {
        close(fd);
        incoming.erase(found);
      }
    }
    for (size_t i = firstOut; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLHUP | POLLERR))) continue;
      DWORD pid = outs[i - firstOut].first;
      {
        std::lock_guard<std::mutex> g(s.mutex);
        auto it = s.out.find(pid);
        if (it != s.out.end() && it->second == outs[i - firstOut].second) s.out.erase(it);
        ForgetSlotsOfLocked(pid);
      }
      FailRequestsOf(pid);
    }
  }
}

void LeaveAtExit();

void JoinAtStart() { Join(); }
// Every program that links the bus joins its root when it starts.
const bool g_hooked = (SetProcessStartHook(JoinAtStart), true);

// Lock of S() held: this process is off the bus of its root. The bus thread
// closes the socket and the connections of the join that ends.
void LeaveLocked() {
  BusState& s = S();
  if (!s.joined) return;
  if (DeviceRoot() == s.root && access(s.dir.c_str(), F_OK) == 0) {
    DWORD pid = s.pid;
    Mutate([&](Table& t) {
      std::erase_if(t.processes, [&](const ProcessRecord& p) { return p.pid == pid; });
      std::erase_if(t.windows, [&](const WindowRecord& w) { return w.pid == pid; });
    });
  }  // a root that is gone (a test's, removed) or no longer current is left alone, not made again
  s.joined = false;
  if (!s.socketDir.empty()) unlink(SocketPath(s.socketDir, s.pid).c_str());
  if (s.listenFd >= 0) s.retired.push_back(s.listenFd);
  s.listenFd = -1;
  s.out.clear();
  s.slotCache.clear();
  ++s.generation;
  Wake();
}

// Requests made before a join of `generation` went to a root this process left: they fail.
void FailRequestsBefore(uint64_t generation) {
  std::lock_guard<std::mutex> g(KernelLock());
  for (auto& [id, p] : S().pending)
    if (p.state == ReplyState::Waiting && p.generation < generation) p.state = ReplyState::Gone;
  KernelNotifyAll();
}

void TellListener(bool joined) {
  void (*listener)(bool);
  {
    std::lock_guard<std::mutex> g(S().mutex);
    listener = S().joinListener;
  }
  if (listener) listener(joined);
}

// Lock of S() held; false with a debug line when the root's bus cannot take this process.
bool JoinLocked() {
  BusState& s = S();
  s.root = DeviceRoot();
  s.dir = PlatformDir("bus");
  s.pid = static_cast<DWORD>(getpid());
  if (access(s.dir.c_str(), R_OK | W_OK | X_OK) != 0) {
    Say("bus: the folder %s is not usable; this process stays on its own\n", s.dir.c_str());
    return false;
  }
  struct stat rootSt;
  if (stat(s.root.c_str(), &rootSt) != 0) return false;
  s.ownerUid = rootSt.st_uid;
  // The sockets' folder: ours alone, whoever made it.
  std::string socketDir = s.dir + "/sockets";
  mkdir(socketDir.c_str(), 0700);
  struct stat dst;
  if (lstat(socketDir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode) || dst.st_uid != geteuid() ||
      ((dst.st_mode & 077) && chmod(socketDir.c_str(), 0700) != 0)) {
    Say("bus: the folder %s is not this user's own; this process stays on its own\n", socketDir.c_str());
    return false;
  }
  if (s.socketDirFd >= 0) close(s.socketDirFd);
  s.socketDirFd = open(socketDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  s.socketDir = socketDir;
  std::string path = SocketPath(socketDir, s.pid);
  unlink(path.c_str());  // a socket of an ended process that had our pid
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a;
  socklen_t len = 0;
  if (fd < 0 || !AddressOf(path, s.socketDirFd, &a, &len) || bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      listen(fd, 64) != 0) {
    Say("bus: the socket of this process cannot be made (%s)\n", std::strerror(errno));
    if (fd >= 0) close(fd);
    return false;
  }
  uint64_t start = HostProcessStartTime(s.pid);
  uint32_t previous = s.slot;
  uint32_t slot = 0;
  bool ok = Mutate([&](Table& t) {
    std::erase_if(t.processes, [&](const ProcessRecord& p) { return p.pid == s.pid; });
    auto used = [&](uint32_t candidate) {
      for (auto& p : t.processes)
        if (p.slot == candidate) return true;
      return false;
    };
    // The slot of an earlier join is kept when free, so windows that outlive a root keep their handles.
    if (previous >= 2 && !used(previous)) slot = previous;
    // Slot 1 is the one of a process outside any bus.
    for (uint32_t candidate = 2; candidate < 2048 && !slot; ++candidate)
      if (!used(candidate)) slot = candidate;
    if (slot) t.processes.push_back({s.pid, slot, start});
  });
  if (!ok || !slot) {
    Say("bus: the table of %s cannot take this process\n", s.dir.c_str());
    close(fd);
    return false;
  }
  if (!s.threads) {
    if (pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      close(fd);
      return false;
    }
    s.threads = true;
    std::thread(BusThread).detach();
    std::thread(AreaThread).detach();
    std::atexit(LeaveAtExit);
  }
  s.listenFd = fd;
  s.slot = slot;
  s.joined = true;
  ++s.generation;
  Wake();
  SetNamedObjectTable(SharedNamedObjectTable());
  return true;
}

void LeaveAtExit() { Leave(); }

}  // namespace

bool Join() {
  BusState& s = S();
  bool left = false;
  bool joined;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> g(s.mutex);
    if (s.joined && s.root == DeviceRoot()) return true;
    // Joined to another root (a test's earlier one): that bus is left first.
    left = s.joined;
    LeaveLocked();
    joined = JoinLocked();
    generation = s.generation;
  }
  if (left) FailRequestsBefore(generation);
  if (left || joined) TellListener(joined);
  return joined;
}

bool Joined() {
  std::lock_guard<std::mutex> g(S().mutex);
  return S().joined;
}

void Leave() {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> g(S().mutex);
    if (!S().joined) return;
    LeaveLocked();
    generation = S().generation;
  }
  FailRequestsBefore(generation);
  TellListener(false);
}

void SetJoinListener(void (*listener)(bool joined)) {
  {
    std::lock_guard<std::mutex> g(S().mutex);
    S().joinListener = listener;
    if (!S().joined) return;
  }
  if (listener) listener(true);
}

DWORD SelfPid() {
  std::lock_guard<std::mutex> g(S().mutex);
  return S().joined ? S().pid : static_cast<DWORD>(getpid());
}

uint32_t SelfSlot() {
  std::lock_guard<std::mutex> g(S().mutex);
  return S().joined ? S().slot : 1;
}

std::vector<DWORD> LiveProcesses() {
  std::vector<DWORD> out;
  for (auto& p : ReadLive().processes) out.push_back(p.pid);
  return out;
}

DWORD PidOfSlot(uint32_t slot) {
  {
    // While the connection to a process stands, its slot is its own.
    std::lock_guard<std::mutex> g(S().mutex);
    auto it = S().slotCache.find(slot);
    if (it != S().slotCache.end() && S().out.count(it->second)) return it->second;
  }
  for (auto& p : ReadLive().processes)
    if (p.slot == slot) {
      if (Joined() && Connect(p.pid)) {
        std::lock_guard<std::mutex> g(S().mutex);
        S().slotCache[slot] = p.pid;
      }
      return p.pid;
    }
  return 0;
}

void SetRequestHandler(uint32_t kind, RequestHandler handler) {
  std::lock_guard<std::mutex> g(S().mutex);
  if (handler)
    S().handlers[kind] = std::move(handler);
  else
    S().handlers.erase(kind);
}

void SetWindowManagerHandler(FrameHandler handler) {
  std::lock_guard<std::mutex> g(S().mutex);
  S().wm = std::move(handler);
}

uint64_t StartRequest(DWORD pid, uint32_t kind, std::span<const uint8_t> body, std::span<const uint8_t> tail) {
  if (!Joined()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  uint64_t id = S().nextId++;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> g(S().mutex);
    generation = S().generation;
  }
  {
    std::lock_guard<std::mutex> g(KernelLock());
    S().pending[id] = Pending{pid, generation};
  }
  if (!SendFrame(pid, kind, id, body, tail)) {
    std::lock_guard<std::mutex> g(KernelLock());
    S().pending.erase(id);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return id;
}

ReplyState ReplyStateLocked(uint64_t id) {
  auto it = S().pending.find(id);
  return it == S().pending.end() ? ReplyState::Gone : it->second.state;
}

bool TakeReplyLocked(uint64_t id, ReplyRecord* record, std::vector<uint8_t>* bytes) {
  auto it = S().pending.find(id);
  if (it == S().pending.end()) return false;
  bool done = it->second.state == ReplyState::Done;
  if (done) {
    *record = it->second.record;
    if (bytes) *bytes = std::move(it->second.bytes);
  }
  S().pending.erase(it);
  return done;
}

void DropRequestLocked(uint64_t id) { S().pending.erase(id); }

bool Request(DWORD pid, uint32_t kind, std::span<const uint8_t> body, std::vector<uint8_t>* reply,
             DWORD timeoutMs) {
  if (kind < kFirstAreaKind) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  uint64_t id = StartRequest(pid, kind, body);
  if (!id) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  uint64_t deadline = DeadlineAfter(timeoutMs);
  std::unique_lock<std::mutex> lock(KernelLock());
  KernelWait(lock, deadline, [&] { return ReplyStateLocked(id) != ReplyState::Waiting; });
  ReplyState st = ReplyStateLocked(id);
  if (st == ReplyState::Waiting) {
    DropRequestLocked(id);
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  ReplyRecord r{};
  std::vector<uint8_t> bytes;
  if (!TakeReplyLocked(id, &r, &bytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (r.status != kReplyOk) {
    SetLastError(r.status == kReplyNoHandler ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return false;
  }
  if (reply) *reply = std::move(bytes);
  return true;
}

bool Notify(DWORD pid, uint32_t kind, std::span<const uint8_t> body) {
  if (kind < kFirstAreaKind || !Joined()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!SendFrame(pid, kind, 0, body)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

bool SendOneWay(DWORD pid, uint32_t kind, std::span<const uint8_t> body, std::span<const uint8_t> tail) {
  return SendFrame(pid, kind, 0, body, tail);
}

}  // namespace platform::bus
