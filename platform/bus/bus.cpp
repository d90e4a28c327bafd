// The bus of a process: its record in the root's table, its socket and the
// bus thread that reads every frame other processes send it.
#include "bus/bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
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
#include <utility>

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
// How long a thread that reads the incoming connections may be away from its
// wait before the bus thread reads them again (frames for other threads wait that long at most).
constexpr int64_t kHoldMs = 2;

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
// body (a record and a payload) are written from where they lie. A socket that
// does not block (the connections other processes made) is waited on when full.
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
    if (w < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
      if (p.revents & (POLLHUP | POLLERR)) return false;
      continue;
    }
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

// A connection this process made to another: its frames go out on it and
// their replies come back on it, read by a thread waiting for one (so the
// reply wakes only that thread) or, when none is, by the bus thread.
struct Outgoing {
  int fd = -1;
  DWORD pid = 0;
  std::mutex write;
  bool reading = false;  // KernelLock: a thread reads its replies now
  bool gated = false;    // KernelLock: the bus thread does not read it
  int waiting = 0;       // KernelLock: threads waiting for a reply over it
  std::vector<uint8_t> buf;  // an unfinished reply, by whoever reads
  std::atomic<uint64_t> frames{0};  // written so far
  ~Outgoing() {
    if (fd >= 0) close(fd);
  }
};
using OutPtr = std::shared_ptr<Outgoing>;

// A connection another process made to this one: its frames, and our replies
// to them going back. Read by the bus thread, or by a thread idle in its wait
// (so a frame for that thread wakes nobody else).
struct InConn {
  int fd = -1;
  DWORD pid = 0;  // from the socket's credentials, not from what the frames claim
  uint64_t generation = 0;  // the join it was accepted in
  std::mutex read;          // one reader at a time; guards buf
  std::vector<uint8_t> buf;
  std::atomic<int64_t> lastActive{0};    // ms, monotonic: the last bytes read
  std::atomic<int64_t> partialSince{0};  // ms since an unfinished frame waits in buf, 0 when none
  std::mutex write;                      // replies, from any thread
  ~InConn() {
    if (fd >= 0) close(fd);
  }
};
using InPtr = std::shared_ptr<InConn>;

// Where a request came from, and what this process had sent to its process then.
struct Asker {
  InPtr c;
  OutPtr back;
  uint64_t sent = 0;
};

struct Pending {
  DWORD pid;
  uint64_t generation = 0;  // the join it was made in
  ReplyState state = ReplyState::Waiting;
  ReplyRecord record{};
  std::vector<uint8_t> bytes;
  OutPtr out;  // the connection its reply comes back on
  bool reading = false;  // its asker took the reading of `out` already
};

struct BusState {
  std::mutex mutex;  // everything below except `pending` (under KernelLock) and what says otherwise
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
  std::atomic<uint64_t> liveGeneration{0};
  std::vector<int> retired;
  bool threads = false;
  int wake[2] = {-1, -1};
  // What the bus thread watches: `inEp` (every incoming connection) unless a
  // waiting thread reads them, and each outgoing connection, for its replies
  // unless a waiting thread reads them, for its end always.
  int busEp = -1;
  int inEp = -1;
  // KernelLock: a waiting thread reads the incoming connections. It keeps
  // that while it handles what it read, so the next frame finds it; the bus
  // thread takes them back when it stays away from its wait kHoldMs (`inTimer`).
  bool inLent = false;
  const void* inHolder = nullptr;
  bool inBusy = false;
  int64_t inBusySince = 0;
  bool inTimerArmed = false;
  int inTimer = -1;
  std::mutex inMutex;   // `incoming`
  std::map<int, InPtr> incoming;
  std::atomic<size_t> partialBytes{0};
  void (*joinListener)(bool joined) = nullptr;
  std::map<DWORD, OutPtr> out;
  std::map<uint32_t, DWORD> slotCache;  // slots of processes we hold a connection to
  std::map<uint32_t, RequestHandler> handlers;
  FrameHandler wm;
  std::atomic<uint64_t> nextId{1};
  // Requests of other areas wait here for the area thread, so reading goes on
  // while a handler works or writes a large reply.
  std::mutex jobsMutex;
  std::condition_variable jobsReady;
  std::deque<std::tuple<Asker, FrameHeader, std::vector<uint8_t>>> jobs;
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

// busEp's tags: 0 for inEp, else an outgoing connection's descriptor with this bit.
constexpr uint64_t kOutTag = 1ull << 32;

// Whether the bus thread reads an outgoing connection's replies (else only its end is watched).
void WatchOut(const Outgoing& o, bool read) {
  epoll_event e{};
  e.events = read ? EPOLLIN : 0;
  e.data.u64 = kOutTag | uint32_t(o.fd);
  epoll_ctl(S().busEp, EPOLL_CTL_MOD, o.fd, &e);
}

// Whether the bus thread reads the incoming connections.
void WatchIn(bool read) {
  epoll_event e{};
  e.events = read ? EPOLLIN : 0;
  e.data.u64 = 0;
  epoll_ctl(S().busEp, EPOLL_CTL_MOD, S().inEp, &e);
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
  o->pid = pid;
  std::lock_guard<std::mutex> g(s.mutex);
  auto [it, added] = s.out.emplace(pid, o);
  if (added) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = kOutTag | uint32_t(fd);
    epoll_ctl(s.busEp, EPOLL_CTL_ADD, fd, &e);
  }
  return it->second;
}

// Lock of S() held.
void ForgetSlotsOfLocked(DWORD pid) {
  std::erase_if(S().slotCache, [&](const auto& e) { return e.second == pid; });
}

// Lock of S() held: the connection is no longer used nor watched.
void ForgetOutLocked(const OutPtr& o) {
  epoll_ctl(S().busEp, EPOLL_CTL_DEL, o->fd, nullptr);
  auto it = S().out.find(o->pid);
  if (it != S().out.end() && it->second == o) S().out.erase(it);
  ForgetSlotsOfLocked(o->pid);
}

void DropConnection(const OutPtr& o) {
  std::lock_guard<std::mutex> g(S().mutex);
  ForgetOutLocked(o);
}

bool WriteOn(const OutPtr& o, uint32_t kind, uint64_t id, std::span<const uint8_t> body,
             std::span<const uint8_t> tail) {
  FrameHeader h{kFrameMagic, kind, static_cast<uint32_t>(body.size() + tail.size()), S().pid, id};
  std::lock_guard<std::mutex> g(o->write);
  if (WriteFrame(o->fd, h, body, tail)) {
    ++o->frames;
    return true;
  }
  DropConnection(o);
  return false;
}

bool SendFrame(DWORD pid, uint32_t kind, uint64_t id, std::span<const uint8_t> body,
               std::span<const uint8_t> tail = {}) {
  OutPtr o = pid ? Connect(pid) : nullptr;
  return o && WriteOn(o, kind, id, body, tail);
}

// KernelLock held. The process is gone: its requests fail.
void FailRequestsOfLocked(DWORD pid) {
  for (auto& [id, p] : S().pending)
    if (p.pid == pid && p.state == ReplyState::Waiting) p.state = ReplyState::Gone;
  KernelNotifyAll();
}

void FailRequestsOf(DWORD pid) {
  std::lock_guard<std::mutex> g(KernelLock());
  FailRequestsOfLocked(pid);
}

Asker AskerOf(const InPtr& c) {
  Asker a{c, nullptr, 0};
  std::lock_guard<std::mutex> g(S().mutex);
  auto it = S().out.find(c->pid);
  if (it != S().out.end()) {
    a.back = it->second;
    a.sent = a.back->frames.load();
  }
  return a;
}

// A reply goes back on the connection its request came on; when this process
// sent other frames to the asker since, after them on its own connection, so
// the asker sees them before the reply.
void Answer(const Asker& a, uint64_t id, std::span<const uint8_t> body) {
  FrameHeader h{kFrameMagic, kReply, static_cast<uint32_t>(body.size()), S().pid, id};
  OutPtr now;
  {
    std::lock_guard<std::mutex> g(S().mutex);
    auto it = S().out.find(a.c->pid);
    if (it != S().out.end()) now = it->second;
  }
  if (now && (now != a.back || now->frames.load() != a.sent)) {
    std::lock_guard<std::mutex> g(now->write);
    if (WriteFrame(now->fd, h, body, {})) {
      ++now->frames;
      return;
    }
  }
  std::lock_guard<std::mutex> g(a.c->write);
  if (!WriteFrame(a.c->fd, h, body, {})) shutdown(a.c->fd, SHUT_RDWR);  // its reader closes it
}

// A reply from `from`; KernelLock not held.
void TakeReply(DWORD from, const FrameHeader& h, std::span<const uint8_t> body) {
  BusState& s = S();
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
  KernelNotify(&s.pending);  // the waits for replies name no key
}

void Dispatch(const InPtr& c, const FrameHeader& h, std::span<const uint8_t> body) {
  BusState& s = S();
  DWORD from = c->pid;
  if (h.kind == kReply) {
    TakeReply(from, h, body);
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
    Replier reply;
    if (replied) reply = [asker = AskerOf(c), id](std::span<const uint8_t> b) { Answer(asker, id, b); };
    else reply = [](std::span<const uint8_t>) {};
    if (!wm) {
      reply(EncodeReply(kReplyNoWindow, 0));
      return;
    }
    wm(from, h.kind, body, std::move(reply));
    return;
  }
  {
    std::lock_guard<std::mutex> g(s.jobsMutex);
    s.jobs.emplace_back(AskerOf(c), h, std::vector<uint8_t>(body.begin(), body.end()));
  }
  s.jobsReady.notify_one();
}

void AreaThread() {
  BusState& s = S();
  for (;;) {
    std::unique_lock<std::mutex> lock(s.jobsMutex);
    s.jobsReady.wait(lock, [&] { return !s.jobs.empty(); });
    auto [asker, h, body] = std::move(s.jobs.front());
    s.jobs.pop_front();
    lock.unlock();
    RequestHandler handler;
    {
      std::lock_guard<std::mutex> g(s.mutex);
      auto it = s.handlers.find(h.kind);
      if (it != s.handlers.end()) handler = it->second;
    }
    if (!handler) {
      if (h.id) Answer(asker, h.id, EncodeReply(kReplyNoHandler, 0));
      continue;
    }
    std::vector<uint8_t> out = handler(asker.c->pid, body);
    if (h.id) Answer(asker, h.id, EncodeReply(kReplyOk, 0, out));
  }
}

// Frames completed by the bytes just read are handled where they lie; only
// an unfinished frame's bytes are kept. False when the peer sent garbage.
template <class Each>
bool DrainFrames(std::vector<uint8_t>& buf, std::span<const uint8_t> fresh, Each each) {
  bool bad = false;
  if (buf.empty()) {
    size_t used = SplitFrames(fresh, each, &bad);
    if (!bad) buf.assign(fresh.begin() + static_cast<ptrdiff_t>(used), fresh.end());
    return !bad;
  }
  buf.insert(buf.end(), fresh.begin(), fresh.end());
  size_t used = SplitFrames(buf, each, &bad);
  buf.erase(buf.begin(), buf.begin() + static_cast<ptrdiff_t>(used));
  return !bad;
}

std::vector<uint8_t>& ReadChunk() {
  thread_local std::vector<uint8_t> chunk(64 * 1024);
  return chunk;
}

// Reads what an outgoing connection holds: replies only. False when the peer
// ended it or sent anything else; the caller holds its reading.
bool ReadReplies(Outgoing& o) {
  auto& chunk = ReadChunk();
  ssize_t r = recv(o.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
  if (r < 0) return errno == EINTR || errno == EAGAIN;
  if (r == 0) return false;
  bool stray = false;
  bool ok = DrainFrames(o.buf, {chunk.data(), size_t(r)}, [&](const FrameHeader& h, std::span<const uint8_t> body) {
    if (h.kind != kReply) stray = true;
    else TakeReply(o.pid, h, body);
  });
  if (ok && stray) Say("bus: process %u sent other than replies on a connection of ours; it is closed\n", o.pid);
  if (o.buf.capacity() > 2 * o.buf.size() + 65536) o.buf.shrink_to_fit();
  return ok && !stray;
}

// Lock of the connection's reading held: it is closed (its reader, a replier
// holding it, lets the descriptor go last).
void CloseIncomingLocked(const InPtr& c) {
  BusState& s = S();
  s.partialBytes -= c->buf.size();
  c->buf.clear();
  c->partialSince = 0;
  {
    std::lock_guard<std::mutex> g(s.inMutex);
    auto it = s.incoming.find(c->fd);
    if (it != s.incoming.end() && it->second == c) s.incoming.erase(it);
  }
  epoll_ctl(s.inEp, EPOLL_CTL_DEL, c->fd, nullptr);
  shutdown(c->fd, SHUT_RDWR);
}

// Reads one incoming connection once and handles the frames it completes.
void ReadIncoming(const InPtr& c) {
  BusState& s = S();
  std::unique_lock<std::mutex> reading(c->read, std::try_to_lock);
  if (!reading) return;  // another thread reads it now
  if (c->generation != s.liveGeneration.load()) {
    CloseIncomingLocked(c);
    return;
  }
  auto& chunk = ReadChunk();
  ssize_t r = recv(c->fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
  bool keep = r > 0 || (r < 0 && (errno == EINTR || errno == EAGAIN));
  if (r > 0) {
    size_t before = c->buf.size();
    int64_t now = NowMs();
    c->lastActive = now;
    if (!DrainFrames(c->buf, {chunk.data(), size_t(r)},
                     [&](const FrameHeader& h, std::span<const uint8_t> body) { Dispatch(c, h, body); })) {
      Say("bus: a malformed frame from process %u; its connection is closed\n", c->pid);
      s.partialBytes -= before;
      c->buf.clear();
      keep = false;
    } else {
      s.partialBytes += c->buf.size();
      s.partialBytes -= before;
      if (s.partialBytes.load() > kMaxPartialBytes) {
        SayAboutPeer(g_saidMemory, "bus: unfinished frames hold too much memory; the connection of process %u is closed\n",
                     c->pid);
        keep = false;
      } else if (c->buf.empty()) {
        c->partialSince = 0;
      } else if (!c->partialSince) {
        c->partialSince = now;
        Wake();  // the bus thread times unfinished frames out
      }
      if (c->buf.capacity() > 2 * c->buf.size() + 65536) c->buf.shrink_to_fit();
    }
  }
  if (!keep) CloseIncomingLocked(c);
}

// Reads every incoming connection that has bytes.
void ReadIncomingReady() {
  BusState& s = S();
  InPtr only;
  {
    std::lock_guard<std::mutex> g(s.inMutex);
    if (s.incoming.size() == 1) only = s.incoming.begin()->second;
  }
  if (only) {  // the usual case: one peer; no need to ask which
    ReadIncoming(only);
    return;
  }
  epoll_event ev[16];
  int n = epoll_wait(s.inEp, ev, 16, 0);
  for (int i = 0; i < n; ++i) {
    InPtr c;
    {
      std::lock_guard<std::mutex> g(s.inMutex);
      auto it = s.incoming.find(ev[i].data.fd);
      if (it != s.incoming.end()) c = it->second;
    }
    if (c) ReadIncoming(c);
  }
}

// inMutex held: closes the connection that has been idle longest (no
// unfinished frame), to make room; false when there is none.
bool CloseOldestIdleLocked() {
  BusState& s = S();
  InPtr oldest;
  for (auto& [fd, c] : s.incoming)
    if (!c->partialSince && (!oldest || c->lastActive < oldest->lastActive)) oldest = c;
  if (!oldest) return false;
  s.incoming.erase(oldest->fd);
  epoll_ctl(s.inEp, EPOLL_CTL_DEL, oldest->fd, nullptr);
  shutdown(oldest->fd, SHUT_RDWR);
  return true;
}

// Takes one waiting connection: only the root owner's processes, a bounded
// number each; false when accept failed for want of descriptors.
bool AcceptOne(int listenFd, uint64_t generation) {
  BusState& s = S();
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
    std::lock_guard<std::mutex> g(s.mutex);
    owner = s.ownerUid;
  }
  if (cred.uid != owner) {
    SayAboutPeer(g_saidStranger, "bus: a connection of process %d (uid %u, not the root owner's %u) is closed\n", int(cred.pid),
        unsigned(cred.uid), unsigned(owner));
    close(c);
    return true;
  }
  std::lock_guard<std::mutex> g(s.inMutex);
  size_t fromPid = 0;
  for (auto& [fd, in] : s.incoming) fromPid += in->pid == DWORD(cred.pid);
  if (fromPid >= kMaxConnectionsPerProcess) {
    SayAboutPeer(g_saidMany, "bus: process %d holds %zu connections already; another is closed\n", int(cred.pid), fromPid);
    close(c);
    return true;
  }
  static const size_t limit = ConnectionLimit();
  if (s.incoming.size() >= limit && !CloseOldestIdleLocked()) {
    close(c);
    return true;
  }
  auto in = std::make_shared<InConn>();
  in->fd = c;
  in->pid = static_cast<DWORD>(cred.pid);
  in->generation = generation;
  in->lastActive = NowMs();
  s.incoming[c] = in;
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = c;
  epoll_ctl(s.inEp, EPOLL_CTL_ADD, c, &e);
  return true;
}

// The bus thread reads an outgoing connection no waiting thread reads, and
// sees its end.
void ServeOut(const OutPtr& o, uint32_t events) {
  {
    std::unique_lock<std::mutex> lock(KernelLock());
    if (o->reading) {
      lock.unlock();
      // A waiting thread reads it, and sees the end itself; it is watched no more.
      if (!(events & EPOLLIN)) DropConnection(o);
      return;
    }
    o->reading = true;
  }
  bool ended = !(events & EPOLLIN) || !ReadReplies(*o);
  {
    std::lock_guard<std::mutex> g(KernelLock());
    o->reading = false;
    if (o->waiting) KernelNotifyAll();
  }
  if (!ended) return;
  DropConnection(o);
  FailRequestsOf(o->pid);
}

thread_local char t_token;  // this thread, as holder of the incoming connections

void ArmHold(int64_t ms) {
  itimerspec t{};
  t.it_value.tv_sec = ms / 1000;
  t.it_value.tv_nsec = long(ms % 1000) * 1000000;
  timerfd_settime(S().inTimer, 0, &t, nullptr);
}

// Bus thread: a holder away from its wait too long gives the incoming connections back.
void CheckHold() {
  BusState& s = S();
  uint64_t fired;
  (void)!read(s.inTimer, &fired, sizeof fired);
  std::lock_guard<std::mutex> g(KernelLock());
  s.inTimerArmed = false;
  if (!s.inLent || !s.inBusy) return;
  int64_t left = kHoldMs - (NowMs() - s.inBusySince);
  if (left > 0) {
    ArmHold(left);
    s.inTimerArmed = true;
    return;
  }
  s.inLent = false;
  s.inHolder = nullptr;
  s.inBusy = false;
  WatchIn(true);
  KernelNotifyAll();  // a thread waiting now may take them
}

void BusThread() {
  BusState& s = S();
  int64_t acceptPausedUntil = 0;
  int listenWatched = -1;  // the listening socket in busEp
  bool listenPaused = false;
  // Kept across turns, so a turn allocates nothing.
  std::vector<int> retired;
  std::vector<InPtr> drop;
  for (;;) {
    int listenFd;
    uint64_t generation;
    retired.clear();
    {
      std::lock_guard<std::mutex> g(s.mutex);
      listenFd = s.listenFd;
      generation = s.generation;
      retired.swap(s.retired);
    }
    int64_t now = NowMs();
    bool acceptPaused = now < acceptPausedUntil;
    if (listenWatched >= 0 && (listenWatched != listenFd || acceptPaused != listenPaused))
      epoll_ctl(s.busEp, EPOLL_CTL_DEL, listenWatched, nullptr), listenWatched = -1;
    for (int fd : retired) close(fd);
    if (listenWatched < 0 && listenFd >= 0 && !acceptPaused) {
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.u64 = kOutTag - 1;
      if (epoll_ctl(s.busEp, EPOLL_CTL_ADD, listenFd, &e) == 0) listenWatched = listenFd;
    }
    listenPaused = acceptPaused;
    bool partial = false;
    drop.clear();
    {
      std::lock_guard<std::mutex> g(s.inMutex);
      for (auto& [fd, c] : s.incoming) {
        int64_t since = c->partialSince.load();
        bool stale = since && now - since > kPartialTimeoutMs;
        if (stale)
          SayAboutPeer(g_saidStale, "bus: process %u left a frame unfinished too long; its connection is closed\n",
                       c->pid);
        if (c->generation == generation && !stale) {
          partial = partial || since;
          continue;
        }
        drop.push_back(c);
      }
    }
    for (auto& c : drop) {
      std::unique_lock<std::mutex> reading(c->read, std::try_to_lock);
      if (reading) CloseIncomingLocked(c);
      else partial = true;  // at a later turn
    }
    drop.clear();
    int timeout = -1;
    if (partial) timeout = 500;  // to drop peers that stall
    if (acceptPaused) timeout = int(std::min<int64_t>(timeout < 0 ? INT32_MAX : timeout, acceptPausedUntil - now));
    epoll_event ev[32];
    int n = epoll_wait(s.busEp, ev, 32, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      DebugWrite(std::string_view("bus: poll failed, the bus thread stops\n"));
      return;
    }
    for (int i = 0; i < n; ++i) {
      uint64_t tag = ev[i].data.u64;
      if (tag == 0) {
        ReadIncomingReady();
      } else if (tag == kOutTag - 1) {
        if (!AcceptOne(listenFd, generation)) {
          // Out of descriptors: an idle connection makes room, else accepting
          // rests a moment instead of spinning on a socket that stays readable.
          std::lock_guard<std::mutex> g(s.inMutex);
          if (!CloseOldestIdleLocked()) acceptPausedUntil = NowMs() + kAcceptBackoffMs;
        }
      } else if (tag == kOutTag - 3) {
        CheckHold();
      } else if (tag == kOutTag - 2) {
        char b[64];
        (void)!read(s.wake[0], b, sizeof b);
      } else {
        int fd = int(uint32_t(tag));
        OutPtr o;
        {
          std::lock_guard<std::mutex> g(s.mutex);
          for (auto& [pid, c] : s.out)
            if (c->fd == fd) o = c;
        }
        if (o) ServeOut(o, ev[i].events);
        else epoll_ctl(s.busEp, EPOLL_CTL_DEL, fd, nullptr);
      }
    }
  }
}

// KernelLock held: this thread takes the reading of an outgoing connection,
// or of the incoming ones, from the bus thread, and gives it back.
// The bus thread stays off a connection a waiting thread read last, so the
// next request costs no change of what it watches; it reads replies again
// when requests over it are left that nobody waits to read.
void TakeOutLocked(Outgoing& o) {
  o.reading = true;
  if (!o.gated) WatchOut(o, false);
  o.gated = true;
}
void OpenOutLocked(Outgoing& o) {
  if (o.gated) WatchOut(o, true);
  o.gated = false;
}
void GiveOutLocked(Outgoing& o) {
  o.reading = false;
  if (o.waiting) {
    KernelNotifyAll();  // another waiter reads it now
    return;
  }
  for (auto& [id, p] : S().pending)
    if (p.out.get() == &o && p.state == ReplyState::Waiting) {
      OpenOutLocked(o);
      return;
    }
}

}  // namespace

bool WaitReadingLocked(std::unique_lock<std::mutex>& lock, uint64_t deadline, const void* const* keys, size_t count,
                       uint64_t id, Frames frames, const std::function<bool()>& ready) {
  BusState& s = S();
  platform::detail::CheckTerminate();
  OutPtr out;
  bool reading = false;
  if (id) {
    auto it = s.pending.find(id);
    if (it != s.pending.end()) {
      out = it->second.out;
      reading = std::exchange(it->second.reading, false);
    }
  }
  struct Roles {
    OutPtr& out;
    bool haveOut = false, haveIn = false;
    ~Roles() {  // KernelLock held
      if (out) out->waiting--;
      if (haveOut) GiveOutLocked(*out);
      if (haveIn) {
        BusState& s = S();
        s.inBusy = true;
        s.inBusySince = NowMs();
        if (!s.inTimerArmed) {
          ArmHold(kHoldMs);
          s.inTimerArmed = true;
        }
      }
    }
  } roles{out, reading};
  if (out) out->waiting++;
  if (s.inEp < 0) frames = Frames::No;
  for (;;) {
    if (ready()) return true;
    if (out && !roles.haveOut && !out->reading) {
      TakeOutLocked(*out);
      roles.haveOut = true;
    }
    if (frames != Frames::No && !roles.haveIn && s.inLent && s.inHolder == &t_token) {
      s.inBusy = false;  // still ours
      roles.haveIn = true;
    } else if (frames == Frames::Yes && !roles.haveIn && !s.inLent) {
      s.inLent = true;
      s.inHolder = &t_token;
      s.inBusy = false;
      WatchIn(false);
      roles.haveIn = true;
    }
    bool live;
    if (!roles.haveOut && !roles.haveIn) {
      live = platform::detail::WaitStep(lock, deadline, keys, count);
    } else {
      pollfd fds[2];
      size_t n = 0;
      if (roles.haveOut) fds[n++] = {out->fd, POLLIN, 0};
      if (roles.haveIn) fds[n++] = {s.inEp, POLLIN, 0};
      live = platform::detail::WaitStepPolling(lock, deadline, keys, count, fds, n);
      bool outReady = roles.haveOut && fds[0].revents;
      bool inReady = roles.haveIn && fds[n - 1].revents;
      if (outReady || inReady) {
        lock.unlock();
        bool ended = outReady && !ReadReplies(*out);
        if (inReady) ReadIncomingReady();
        if (ended) DropConnection(out);
        lock.lock();
        if (ended) FailRequestsOfLocked(out->pid);
      }
    }
    if (!live) return ready();
    platform::detail::CheckTerminate();
  }
}

namespace {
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
  for (auto& [pid, o] : s.out) epoll_ctl(s.busEp, EPOLL_CTL_DEL, o->fd, nullptr);
  s.out.clear();
  s.slotCache.clear();
  s.liveGeneration = ++s.generation;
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
    s.busEp = epoll_create1(EPOLL_CLOEXEC);
    s.inEp = epoll_create1(EPOLL_CLOEXEC);
    s.inTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    epoll_event in{}, wake{}, hold{};
    in.events = EPOLLIN;
    in.data.u64 = 0;
    wake.events = EPOLLIN;
    wake.data.u64 = kOutTag - 2;
    hold.events = EPOLLIN;
    hold.data.u64 = kOutTag - 3;
    if (s.busEp < 0 || s.inEp < 0 || s.inTimer < 0 || pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0 ||
        epoll_ctl(s.busEp, EPOLL_CTL_ADD, s.inEp, &in) != 0 || epoll_ctl(s.busEp, EPOLL_CTL_ADD, s.wake[0], &wake) != 0 ||
        epoll_ctl(s.busEp, EPOLL_CTL_ADD, s.inTimer, &hold) != 0) {
      Say("bus: the bus thread cannot watch its sockets (%s)\n", std::strerror(errno));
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
  s.liveGeneration = ++s.generation;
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

uint64_t StartRequest(DWORD pid, uint32_t kind, std::span<const uint8_t> body, std::span<const uint8_t> tail,
                      bool waitReading) {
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
  OutPtr o = pid ? Connect(pid) : nullptr;
  if (!o) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  {
    // The caller reads the reply from before it is asked for: a reply quicker
    // than the caller's next step still wakes nobody else.
    std::lock_guard<std::mutex> g(KernelLock());
    Pending& p = S().pending[id] = Pending{pid, generation};
    p.out = o;
    if (waitReading && !o->reading) {
      TakeOutLocked(*o);
      p.reading = true;
    } else if (!waitReading && !o->reading) {
      OpenOutLocked(*o);
    }
  }
  if (WriteOn(o, kind, id, body, tail)) return id;
  std::lock_guard<std::mutex> g(KernelLock());
  auto it = S().pending.find(id);
  if (it->second.reading) GiveOutLocked(*o);
  S().pending.erase(it);
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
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

void DropRequestLocked(uint64_t id) {
  auto it = S().pending.find(id);
  if (it == S().pending.end()) return;
  OutPtr o = it->second.out;
  bool unanswered = it->second.state == ReplyState::Waiting;
  S().pending.erase(it);
  // Its late reply is read and dropped, not left in the socket.
  if (o && unanswered && !o->reading) OpenOutLocked(*o);
}

bool Request(DWORD pid, uint32_t kind, std::span<const uint8_t> body, std::vector<uint8_t>* reply,
             DWORD timeoutMs) {
  if (kind < kFirstAreaKind) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  uint64_t id = StartRequest(pid, kind, body, {}, true);
  if (!id) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  uint64_t deadline = DeadlineAfter(timeoutMs);
  std::unique_lock<std::mutex> lock(KernelLock());
  WaitReadingLocked(lock, deadline, nullptr, 0, id, Frames::No,
                    [&] { return ReplyStateLocked(id) != ReplyState::Waiting; });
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
