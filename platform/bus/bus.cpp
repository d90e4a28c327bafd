// The bus of a process: its record in the root's table, its socket, and the
// reading of the frames other processes send it: by a thread of this process
// asleep in a reading wait (a message wait, a wait for a reply), so a frame
// for that thread wakes it directly, else by the bus thread.
#include "bus/bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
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
#include <utility>

#include "bus/manager.h"
#include "bus/table.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/reading_wait.h"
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
constexpr size_t kChunk = 64 * 1024;  // bytes read from a connection at a time

// Keys of the epoll sets; an outgoing connection's is kOutgoingTag, a number
// of its own and the pid it goes to.
constexpr uint64_t kListenKey = 1, kWakeKey = 2, kNoticeKey = 4;
constexpr uint64_t kFirstIncomingKey = 16;  // incoming connections' keys, in both sets
constexpr uint64_t kOutgoingTag = uint64_t(1) << 63;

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
  uint64_t key = 0;  // its entry in the bus thread's set, which watches it for the peer's end
  std::mutex write;
  ~Outgoing() {
    if (fd >= 0) close(fd);
  }
};
using OutPtr = std::shared_ptr<Outgoing>;

// A connection another process made to us, in both epoll sets (BusState).
// Whoever reads it handles the frames a read completed before it lets the
// connection go, so its frames are handled in their order.
struct Incoming {
  // Set before it is listed, then left as they are.
  uint64_t key = 0;
  DWORD pid = 0;  // from the socket's credentials, not from what the frames claim
  uint64_t generation = 0;  // the join it was accepted in
  std::mutex mutex;  // the rest; held while it is read and its frames handled
  int fd = -1;       // -1 once closed
  std::vector<uint8_t> buf;
  size_t counted = 0;        // bytes of buf counted in BusState::partialBytes
  size_t reserved = 0;       // room kept in buf for its unfinished frame, counted in BusState::reservedBytes
  int64_t lastActive = 0;    // ms, monotonic: the last bytes read
  int64_t partialSince = 0;  // ms since an unfinished frame waits in buf, 0 when none
};
using InPtr = std::shared_ptr<Incoming>;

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
  // Made with the threads, kept for the life of the process. epConn is the
  // set a thread asleep in a reading wait sleeps on: the incoming connections
  // and `notice`, the eventfd that wakes that thread. epBus is the bus
  // thread's: the listening socket, the wake pipe, the outgoing connections
  // and the incoming ones again. An incoming connection is in both as an
  // exclusive entry, epConn's first, so a frame wakes the thread asleep on
  // epConn when there is one and the bus thread only when there is none.
  std::atomic<int> epBus{-1}, epConn{-1}, notice{-1};
  std::atomic<uint64_t> currentGeneration{0};  // `generation`, for readers that hold no lock
  uint32_t nextOutKey = 1;
  // Outgoing connections dropped after a failed write, kept open until the
  // bus thread has seen their end, so the requests made to the process fail.
  std::vector<OutPtr> dropped;
  std::mutex connMutex;  // the list of incoming connections
  std::map<uint64_t, InPtr> incoming;
  uint64_t nextInKey = kFirstIncomingKey;
  std::atomic<int64_t> partialBytes{0};  // of unfinished frames, across the connections
  std::atomic<int64_t> reservedBytes{0};  // room kept for unfinished frames, across the connections
  std::atomic<int> partials{0};          // connections holding an unfinished frame
  // Whether a waiting thread sleeps on epConn: one at a time, as the
  // notices go to that thread.
  std::mutex readerMutex;
  bool readerTaken = false;
  // Set when a waiting thread stopped reading with bytes left unread that
  // only epConn told of; the bus thread then reads every connection.
  std::atomic<bool> leftOver{false};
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
  o->key = kOutgoingTag | uint64_t(s.nextOutKey++ & 0x7FFFFFFF) << 32 | pid;
  auto [it, added] = s.out.emplace(pid, o);
  if (added) {
    // Only its end is watched, and told once.
    epoll_event e{};
    e.events = EPOLLONESHOT;
    e.data.u64 = o->key;
    epoll_ctl(s.epBus, EPOLL_CTL_ADD, fd, &e);
  }
  return it->second;
}

// Lock of S() held.
void ForgetSlotsOfLocked(DWORD pid) {
  std::erase_if(S().slotCache, [&](const auto& e) { return e.second == pid; });
}

void DropConnection(DWORD pid) {
  std::lock_guard<std::mutex> g(S().mutex);
  auto it = S().out.find(pid);
  if (it == S().out.end()) return;
  S().dropped.push_back(std::move(it->second));
  S().out.erase(it);
  ForgetSlotsOfLocked(pid);
  Wake();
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

// Set when a frame this thread handled is a reply or asks for one.
thread_local bool t_answerable = false;

// `whole`, when given, holds exactly this frame (header and body) and may be
// taken: a reply's bytes then move to their asker instead of being copied.
void Dispatch(DWORD from, const FrameHeader& h, std::span<const uint8_t> body, std::vector<uint8_t>* whole = nullptr) {
  BusState& s = S();
  if (h.id) t_answerable = true;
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
    if (whole && !bytes.empty()) {
      whole->erase(whole->begin(), whole->begin() + (bytes.data() - whole->data()));
      it->second.bytes = std::move(*whole);
      whole->clear();
    } else {
      it->second.bytes.assign(bytes.begin(), bytes.end());
    }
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
  // A reply that came over several reads and is all the buffer holds (a screen's
  // picture) is handed over whole.
  FrameHeader h;
  if (in.buf.size() >= sizeof h && DecodeFrameHeader({in.buf.data(), sizeof h}, &h) && h.kind == kReply &&
      in.buf.size() == sizeof h + h.size) {
    Dispatch(in.pid, h, {in.buf.data() + sizeof h, h.size}, &in.buf);
    in.buf.clear();
    return true;
  }
  size_t used = SplitFrames(in.buf, each, &bad);
  in.buf.erase(in.buf.begin(), in.buf.begin() + static_cast<ptrdiff_t>(used));
  return !bad;
}

// The bytes the unfinished frame at the start of `buf` needs in all, once its
// header is in (it was checked when read), else 0.
size_t UnfinishedFrameBytes(const std::vector<uint8_t>& buf) {
  FrameHeader h;
  if (buf.size() < sizeof h || !DecodeFrameHeader({buf.data(), sizeof h}, &h)) return 0;
  return sizeof h + h.size;
}

// Its lock held: closes an incoming connection (it leaves both sets with it).
void CloseLocked(Incoming& in) {
  BusState& s = S();
  if (in.fd < 0) return;
  epoll_ctl(s.epConn, EPOLL_CTL_DEL, in.fd, nullptr);
  epoll_ctl(s.epBus, EPOLL_CTL_DEL, in.fd, nullptr);
  close(in.fd);
  in.fd = -1;
  s.partialBytes -= int64_t(in.counted);
  in.counted = 0;
  s.reservedBytes -= int64_t(in.reserved);
  in.reserved = 0;
  if (in.partialSince) --s.partials;
  in.partialSince = 0;
  std::vector<uint8_t>().swap(in.buf);
}

// Reads what an incoming connection holds and handles the frames it
// completes; closes it when the peer ended or misbehaved. True when bytes
// were read and it stays open; `full` is set when they filled `chunk` (more
// may wait).
bool Serve(uint64_t key, std::vector<uint8_t>& chunk, bool* full = nullptr) {
  BusState& s = S();
  InPtr in;
  {
    std::lock_guard<std::mutex> g(s.connMutex);
    auto it = s.incoming.find(key);
    if (it == s.incoming.end()) return false;
    in = it->second;
  }
  std::unique_lock<std::mutex> g(in->mutex);
  if (in->fd < 0) return false;
  bool keep = in->generation == s.currentGeneration.load();  // else a join that ended: closed unread
  bool read = false;
  if (keep) {
    ssize_t r = recv(in->fd, chunk.data(), chunk.size(), 0);
    read = r > 0;
    if (full && r == ssize_t(chunk.size())) *full = true;
    keep = r > 0 || (r < 0 && (errno == EINTR || errno == EAGAIN));
    if (r > 0) {
      in->lastActive = NowMs();
      bool good = DrainFrames(*in, {chunk.data(), static_cast<size_t>(r)});
      // Room for the whole of an unfinished frame once its header is in, so a
      // large one is not copied again each time the buffer would grow. The room
      // set aside for all connections is held to the same bound as the bytes.
      size_t want = good ? UnfinishedFrameBytes(in->buf) : 0;
      if (want != in->reserved) {
        s.reservedBytes -= int64_t(in->reserved);
        in->reserved = 0;
        if (want > in->buf.size() && (s.reservedBytes += int64_t(want)) <= int64_t(kMaxPartialBytes)) {
          in->buf.reserve(want);
          in->reserved = want;
        } else if (want > in->buf.size()) {
          s.reservedBytes -= int64_t(want);
        }
      }
      int64_t total = s.partialBytes += int64_t(in->buf.size()) - int64_t(in->counted);
      in->counted = in->buf.size();
      if (!good) {
        Say("bus: a malformed frame from process %u; its connection is closed\n", in->pid);
        keep = false;
      } else if (total > int64_t(kMaxPartialBytes)) {
        SayAboutPeer(g_saidMemory, "bus: unfinished frames hold too much memory; the connection of process %u is closed\n",
                     in->pid);
        keep = false;
      } else {
        if (in->buf.empty() && in->partialSince) {
          in->partialSince = 0;
          --s.partials;
        } else if (!in->buf.empty() && !in->partialSince) {
          in->partialSince = in->lastActive;
          ++s.partials;
        }
        if (in->buf.capacity() > std::max(2 * in->buf.size() + 65536, want)) in->buf.shrink_to_fit();
      }
    }
  }
  if (keep) return read;
  CloseLocked(*in);
  g.unlock();
  std::lock_guard<std::mutex> lg(s.connMutex);
  s.incoming.erase(key);
  return false;
}

// Serves the incoming connections epConn reports ready (with a time-out of
// `timeoutMs`, -1 none); false when it reported nothing. `more` is set when
// bytes may be left: a read filled its chunk, or more were ready than taken.
bool ServeReady(int timeoutMs, std::vector<uint8_t>& chunk, bool* more) {
  BusState& s = S();
  constexpr int kEvents = 16;
  epoll_event events[kEvents];
  int n = epoll_wait(s.epConn, events, kEvents, timeoutMs);
  *more = n == kEvents;
  for (int i = 0; i < n; ++i) {
    if (events[i].data.u64 == kNoticeKey) {
      uint64_t count;
      (void)!read(s.notice, &count, sizeof count);
    } else {
      Serve(events[i].data.u64, chunk, more);
    }
  }
  return n > 0;
}

// The incoming connections from `pid`, or all of them for 0.
std::vector<uint64_t> IncomingKeys(DWORD pid = 0) {
  BusState& s = S();
  std::vector<uint64_t> keys;
  std::lock_guard<std::mutex> g(s.connMutex);
  for (auto& [key, in] : s.incoming)
    if (!pid || in->pid == pid) keys.push_back(key);
  return keys;
}

// Reads every incoming connection (epConn is the waiting thread's, with its
// notices); true when a read filled its chunk.
bool ServeAll(std::vector<uint8_t>& chunk) {
  bool full = false;
  for (uint64_t key : IncomingKeys()) Serve(key, chunk, &full);
  return full;
}

// connMutex held: closes the connection that has been idle longest (no
// unfinished frame, nobody reading it), to make room; false when there is none.
bool CloseOldestIdleLocked() {
  BusState& s = S();
  InPtr oldest;
  int64_t at = 0;
  for (auto& [key, in] : s.incoming) {
    std::unique_lock<std::mutex> g(in->mutex, std::try_to_lock);
    if (!g.owns_lock() || in->fd < 0 || !in->buf.empty()) continue;
    if (!oldest || in->lastActive < at) {
      oldest = in;
      at = in->lastActive;
    }
  }
  if (!oldest) return false;
  std::unique_lock<std::mutex> g(oldest->mutex, std::try_to_lock);
  if (!g.owns_lock() || !oldest->buf.empty()) return false;
  CloseLocked(*oldest);
  g.unlock();
  s.incoming.erase(oldest->key);
  return true;
}

bool CloseOldestIdle() {
  std::lock_guard<std::mutex> g(S().connMutex);
  return CloseOldestIdleLocked();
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
  std::lock_guard<std::mutex> g(s.connMutex);
  size_t fromPid = 0;
  for (auto& [key, in] : s.incoming) fromPid += in->pid == DWORD(cred.pid);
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
  auto in = std::make_shared<Incoming>();
  in->key = s.nextInKey++;
  in->pid = static_cast<DWORD>(cred.pid);
  in->generation = generation;
  in->fd = c;
  in->lastActive = NowMs();
  s.incoming.emplace(in->key, in);
  // epConn's entry first: a frame goes to the first of them with a thread asleep.
  epoll_event e{};
  e.events = EPOLLIN | EPOLLEXCLUSIVE;
  e.data.u64 = in->key;
  if (epoll_ctl(s.epConn, EPOLL_CTL_ADD, c, &e) != 0 || epoll_ctl(s.epBus, EPOLL_CTL_ADD, c, &e) != 0) {
    std::lock_guard<std::mutex> ig(in->mutex);
    CloseLocked(*in);
    s.incoming.erase(in->key);
  }
  return true;
}

// Closes the connections of a join that ended and those that left a frame
// unfinished too long. True when one to close was being read: it is looked
// at again soon.
bool SweepConnections(uint64_t generation, int64_t now) {
  BusState& s = S();
  bool left = false;
  std::lock_guard<std::mutex> g(s.connMutex);
  for (auto it = s.incoming.begin(); it != s.incoming.end();) {
    Incoming& in = *it->second;
    std::unique_lock<std::mutex> ig(in.mutex, std::try_to_lock);
    if (!ig.owns_lock()) {
      left = left || in.generation != generation;
      ++it;
      continue;
    }
    bool stale = in.partialSince && now - in.partialSince > kPartialTimeoutMs;
    if (stale)
      SayAboutPeer(g_saidStale, "bus: process %u left a frame unfinished too long; its connection is closed\n", in.pid);
    if (in.fd >= 0 && in.generation == generation && !stale) {
      ++it;
      continue;
    }
    CloseLocked(in);
    ig.unlock();
    it = s.incoming.erase(it);
  }
  return left;
}

// What the connections from `pid` hold now is read and handled: an answer it
// wrote before it ended is taken before its requests fail. Bounded, so a
// peer that keeps writing does not hold the bus thread.
void ServeWhatIsLeftFrom(DWORD pid, std::vector<uint8_t>& chunk) {
  for (uint64_t key : IncomingKeys(pid))
    for (size_t n = 0; n < kMaxPartialBytes / kChunk + 2 && Serve(key, chunk); ++n) {
    }
}

// The process is gone: the outgoing connection whose end was seen is dropped
// and, once what it sent is read, the requests made to the process fail.
void PeerEnded(uint64_t key, std::vector<uint8_t>& chunk) {
  BusState& s = S();
  DWORD pid = static_cast<DWORD>(key & 0xFFFFFFFF);
  {
    std::lock_guard<std::mutex> g(s.mutex);
    auto it = s.out.find(pid);
    if (it != s.out.end() && it->second->key == key) {
      epoll_ctl(s.epBus, EPOLL_CTL_DEL, it->second->fd, nullptr);
      s.out.erase(it);  // closed once the last sender lets it go
    }
    ForgetSlotsOfLocked(pid);
  }
  ServeWhatIsLeftFrom(pid, chunk);
  FailRequestsOf(pid);
}

// The reading of a thread asleep in a reading wait (kernel/object.h): it
// sleeps on epConn, which holds its notices too; a connection with bytes is
// read and its frames handled at once, then epConn is let go before the
// thread looks at its own wait again. Frames that come while it is awake go
// to the bus thread, so none waits for what the thread does next.
int TakeConnections() {
  BusState& s = S();
  int notice = s.notice.load();
  if (notice < 0) return -1;
  std::lock_guard<std::mutex> g(s.readerMutex);
  if (s.readerTaken) return -1;
  s.readerTaken = true;
  return notice;
}

void ReadWhileAsleep(int timeoutMs) {
  thread_local std::vector<uint8_t> chunk(kChunk);
  t_answerable = false;
  bool more = false;  // as the last reading left it
  // One-way frames (posts) tend to come in runs: the reading goes on while more
  // are there. A reply or a request to answer ends it at once.
  if (ServeReady(timeoutMs, chunk, &more))
    for (int runs = 0; runs < 8 && !t_answerable && ServeReady(0, chunk, &more); ++runs) {
    }
  {
    std::lock_guard<std::mutex> g(S().readerMutex);
    S().readerTaken = false;
  }
  // Bytes the bus thread was not told of (the first connection that woke this
  // thread) are read by it now.
  if (more) {
    S().leftOver = true;
    Wake();
  }
}

const PeerReader g_reader{TakeConnections, ReadWhileAsleep};
const bool g_reads = (SetPeerReader(&g_reader), true);

void BusThread() {
  BusState& s = S();
  std::vector<uint8_t> chunk(kChunk);
  int64_t acceptPausedUntil = 0;
  int watchedListen = -1;  // the listening socket in epBus
  bool listenArmed = false;
  std::vector<int> retired;  // kept across turns, so a turn allocates nothing
  std::vector<OutPtr> dropped;  // let go once this turn has seen their ends
  epoll_event events[16];
  for (;;) {
    int listenFd;
    uint64_t generation;
    retired.clear();
    dropped.clear();
    {
      std::lock_guard<std::mutex> g(s.mutex);
      listenFd = s.listenFd;
      generation = s.generation;
      retired.swap(s.retired);
      dropped.swap(s.dropped);
    }
    for (int fd : retired) {
      if (fd == watchedListen) watchedListen = -1;  // closing takes it out of the set
      close(fd);
    }
    int64_t now = NowMs();
    bool acceptPaused = now < acceptPausedUntil;
    if (watchedListen != listenFd && listenFd >= 0) {
      epoll_event e{};
      e.data.u64 = kListenKey;
      epoll_ctl(s.epBus, EPOLL_CTL_ADD, listenFd, &e);
      watchedListen = listenFd;
      listenArmed = false;
    }
    if (watchedListen >= 0 && listenArmed == acceptPaused) {
      // Out of descriptors, accepting rests a moment instead of spinning on a socket that stays readable.
      epoll_event e{};
      e.events = acceptPaused ? 0 : EPOLLIN;
      e.data.u64 = kListenKey;
      epoll_ctl(s.epBus, EPOLL_CTL_MOD, watchedListen, &e);
      listenArmed = !acceptPaused;
    }
    bool left = SweepConnections(generation, now);
    int timeout = -1;
    if (s.partials.load() > 0) timeout = 500;  // to drop peers that stall
    if (left) timeout = 50;
    if (acceptPaused) timeout = int(std::min<int64_t>(timeout < 0 ? INT32_MAX : timeout, acceptPausedUntil - now));
    int n = epoll_wait(s.epBus, events, 16, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      DebugWrite(std::string_view("bus: epoll failed, the bus thread stops\n"));
      return;
    }
    for (int i = 0; i < n; ++i) {
      uint64_t key = events[i].data.u64;
      if (key == kWakeKey) {
        char b[64];
        (void)!read(s.wake[0], b, sizeof b);
        bool more = s.leftOver.exchange(false);
        for (int runs = 0; more && runs < 8; ++runs) more = ServeAll(chunk);
        if (more) {
          s.leftOver = true;  // a peer that keeps writing: the rest next turn
          Wake();
        }
      } else if (key == kListenKey) {
        if (!AcceptOne(listenFd, generation)) {
          // Out of descriptors: an idle connection makes room, else accepting rests.
          if (!CloseOldestIdle()) acceptPausedUntil = NowMs() + kAcceptBackoffMs;
        }
      } else if (key & kOutgoingTag) {
        PeerEnded(key, chunk);
      } else if (key >= kFirstIncomingKey) {
        Serve(key, chunk);
      }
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
  s.currentGeneration = s.generation;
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
    int epBus = epoll_create1(EPOLL_CLOEXEC), epConn = epoll_create1(EPOLL_CLOEXEC);
    int notice = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wakeEv{}, noticeEv{};
    wakeEv.events = EPOLLIN;
    wakeEv.data.u64 = kWakeKey;
    noticeEv.events = EPOLLIN | EPOLLET;  // an event for each notice written
    noticeEv.data.u64 = kNoticeKey;
    if (epBus < 0 || epConn < 0 || notice < 0 || pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0 ||
        epoll_ctl(epBus, EPOLL_CTL_ADD, s.wake[0], &wakeEv) != 0 ||
        epoll_ctl(epConn, EPOLL_CTL_ADD, notice, &noticeEv) != 0) {
      Say("bus: the bus thread's descriptors cannot be made (%s)\n", std::strerror(errno));
      for (int* d : {&s.wake[0], &s.wake[1]})
        if (*d >= 0) close(std::exchange(*d, -1));
      for (int d : {epBus, epConn, notice})
        if (d >= 0) close(d);
      close(fd);
      return false;
    }
    s.epBus = epBus;
    s.epConn = epConn;
    s.notice = notice;
    s.threads = true;
    std::thread(BusThread).detach();
    std::thread(AreaThread).detach();
    std::atexit(LeaveAtExit);
  }
  s.listenFd = fd;
  s.slot = slot;
  s.joined = true;
  ++s.generation;
  s.currentGeneration = s.generation;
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

void RequestAll(std::span<Ask> asks, DWORD timeoutMs) {
  std::vector<uint64_t> ids(asks.size(), 0);
  for (size_t i = 0; i < asks.size(); ++i) {
    Ask& a = asks[i];
    a.ok = false;
    a.error = ERROR_INVALID_PARAMETER;
    a.reply.clear();
    if (a.kind >= kFirstAreaKind) ids[i] = StartRequest(a.pid, a.kind, a.body);
  }
  if (std::none_of(ids.begin(), ids.end(), [](uint64_t id) { return id != 0; })) return;
  uint64_t deadline = DeadlineAfter(timeoutMs);
  std::unique_lock<std::mutex> lock(KernelLock());
  PeerReadingScope reading;
  KernelWait(lock, deadline, [&] {
    return std::none_of(ids.begin(), ids.end(),
                        [](uint64_t id) { return id && ReplyStateLocked(id) == ReplyState::Waiting; });
  });
  for (size_t i = 0; i < asks.size(); ++i) {
    if (!ids[i]) continue;
    Ask& a = asks[i];
    if (ReplyStateLocked(ids[i]) == ReplyState::Waiting) {
      DropRequestLocked(ids[i]);
      a.error = ERROR_TIMEOUT;
      continue;
    }
    ReplyRecord r{};
    if (!TakeReplyLocked(ids[i], &r, &a.reply)) {
      a.reply.clear();
      continue;
    }
    if (r.status != kReplyOk) {
      a.reply.clear();
      if (r.status == kReplyNoHandler) a.error = ERROR_NOT_SUPPORTED;
      continue;
    }
    a.ok = true;
    a.error = 0;
  }
}

bool Request(DWORD pid, uint32_t kind, std::span<const uint8_t> body, std::vector<uint8_t>* reply,
             DWORD timeoutMs) {
  Ask a;
  a.pid = pid;
  a.kind = kind;
  a.body = body;
  RequestAll({&a, 1}, timeoutMs);
  if (!a.ok) {
    SetLastError(a.error);
    return false;
  }
  if (reply) *reply = std::move(a.reply);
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
