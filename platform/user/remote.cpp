// Windows of other processes: the window manager's side of the device bus.
// Frames from another process are decoded strictly (bus/wire.h) and become
// posts and sends on the target window's thread, so a process's windows are
// only ever touched by its own threads.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

#include "bus/manager.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/errors.h"
#include "kernel/reading_wait.h"
#include "kernel/threads.h"
#include "user_private.h"
#ifdef HU_HAVE_GDI
#include "gdi/dc.h"
#include "gdi/surface.h"
#endif

namespace platform::user {

namespace {

std::atomic<bool> g_joined{false};

uint32_t SlotOf(HWND h) { return HandleValue(h) >> kSerialBits; }

MSG MakeMsgAt(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return MSG{h, msg, wp, lp, static_cast<DWORD>(clock::NowMs()), {0, 0}};
}

SentPtr MakeSent(const bus::WireMessage& m, std::span<const uint8_t> payload, HWND target, DWORD from) {
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = target;
  sm->msg = m.msg;
  sm->wParam = static_cast<WPARAM>(m.wParam);
  sm->lParam = static_cast<LPARAM>(m.lParam);
  sm->senderPid = from;
  if (m.copyData) {
    // The receiver's own copy, valid while its procedure runs and freed with the message.
    sm->payload.assign(payload.begin(), payload.end());
    sm->cds = {static_cast<ULONG_PTR>(m.dwData), static_cast<DWORD>(sm->payload.size()),
               sm->payload.empty() ? nullptr : sm->payload.data()};
    sm->lParam = reinterpret_cast<LPARAM>(&sm->cds);
  }
  return sm;
}


void OnDoneReply(SentMessage& sm, const bus::Replier& reply) {
  bus::ReplyRecord r{static_cast<int64_t>(sm.result), sm.failed ? bus::kReplyNoWindow : bus::kReplyOk, 0};
  reply(bus::BytesOf(r));
}

// Lock held: queues a send on the thread of its window, or fails it. The
// caller wakes the waiters (KernelNotifyAllAndUnlock) once it lets the lock go.
void DeliverLocked(const SentPtr& sm) {
  Window* w = Find(sm->hwnd);
  if (!w || !w->threadId) {
    FailSentLocked(*sm);
    return;
  }
  QueueOf(w->threadId).sent.push_back(sm);
}

HWND AfterFromWire(uint32_t v) {
  // HWND_TOPMOST and HWND_NOTOPMOST travel as their 32-bit values.
  return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(v)));
}

LRESULT RunWindowOp(const bus::WindowOpRecord& op) {
  HWND h = MakeHwnd(op.hwnd);
  switch (op.op) {
    case bus::kOpSetWindowPos:
      return SetWindowPos(h, AfterFromWire(op.after), op.x, op.y, op.cx, op.cy, op.flags);
    case bus::kOpShowWindow: return ShowWindow(h, static_cast<int>(op.flags));
    case bus::kOpSetForeground: return SetForegroundWindow(h);
  }
  return 0;
}

// Reads or writes the picture of a top-level window of this process for a DC of another.
std::vector<uint8_t> SurfaceRequest(uint32_t kind, std::span<const uint8_t> body) {
#ifdef HU_HAVE_GDI
  bus::SurfaceRecord r;
  std::span<const uint8_t> pixels;
  bool write = kind == bus::kSurfaceWrite;
  if (!bus::DecodeSurface(body, write, &r, &pixels)) return bus::EncodeReply(bus::kReplyRefused, 0);
  gdi::SurfacePtr surface;
  {
    auto lock = Lock();
    Window* w = Find(MakeHwnd(r.hwnd));
    if (w && !w->parent) surface = w->surface;
  }
  if (!surface) return bus::EncodeReply(bus::kReplyNoWindow, 0);
  std::lock_guard<std::mutex> g(surface->mutex);
  if (write) {
    gdi::PrepareSurfaceWrite(*surface);
    // Rows that fit both: the window may have changed size since the DC was made.
    uint32_t wdt = std::min<uint32_t>(r.width, static_cast<uint32_t>(surface->width));
    uint32_t hgt = std::min<uint32_t>(r.height, static_cast<uint32_t>(surface->height));
    for (uint32_t y = 0; y < hgt; ++y)
      std::memcpy(&surface->pixels[size_t(y) * surface->width], pixels.data() + size_t(y) * r.width * 4, wdt * 4);
    return bus::EncodeReply(bus::kReplyOk, 0);
  }
  bus::SurfaceRecord out{r.hwnd, static_cast<uint32_t>(surface->width), static_cast<uint32_t>(surface->height), 0};
  std::vector<uint8_t> bytes(sizeof out + surface->pixels.size() * 4);
  std::memcpy(bytes.data(), &out, sizeof out);
  if (!surface->pixels.empty()) std::memcpy(bytes.data() + sizeof out, surface->pixels.data(), surface->pixels.size() * 4);
  return bus::EncodeReply(bus::kReplyOk, 0, bytes);
#else
  (void)kind;
  (void)body;
  return bus::EncodeReply(bus::kReplyNoWindow, 0);
#endif
}

void Incoming(DWORD from, uint32_t kind, std::span<const uint8_t> body, bus::Replier reply) {
  if (kind == bus::kWindowOp) {
    bus::WindowOpRecord op;
    if (!bus::DecodeWindowOp(body, &op)) {
      reply(bus::EncodeReply(bus::kReplyRefused, 0));
      return;
    }
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = MakeHwnd(op.hwnd);
    sm->msg = WM_NULL;
    sm->senderPid = from;
    sm->action = [op] { return RunWindowOp(op); };
    sm->onDone = [reply](SentMessage& m) { OnDoneReply(m, reply); };
    auto lock = Lock();
    DeliverLocked(sm);
    KernelNotifyAllAndUnlock(lock);
    return;
  }
  if (kind == bus::kSurfaceRead || kind == bus::kSurfaceWrite) {
    reply(SurfaceRequest(kind, body));
    return;
  }
  bus::WireMessage m;
  std::span<const uint8_t> payload;  // copied once, into the message that keeps it
  if (!bus::DecodeMessageHead(body, &m, &payload)) {
    DebugWrite(std::string_view("user: a malformed message from another process is refused\n"));
    reply(bus::EncodeReply(bus::kReplyRefused, 0));
    return;
  }
  HWND target = MakeHwnd(m.hwnd);
  auto lock = Lock();
  UserState& s = State();
  switch (kind) {
    case bus::kPost:
      if (Window* w = Find(target); w && w->threadId)
        PostFromLocked(QueueOf(w->threadId), MakeMsgAt(target, m.msg, m.wParam, m.lParam), from);
      return;
    case bus::kSend:
    case bus::kSendNotify: {
      // A window losing the foreground to another process is no longer this process's active one.
      if (m.msg == WM_ACTIVATE && LOWORD(m.wParam) == WA_INACTIVE && s.active == target) s.active = nullptr;
      SentPtr sm = MakeSent(m, payload, target, from);
      sm->notify = kind == bus::kSendNotify;
      sm->onDone = [reply](SentMessage& done) { OnDoneReply(done, reply); };
      DeliverLocked(sm);
      KernelNotifyAllAndUnlock(lock);
      return;
    }
    case bus::kBroadcastPost:
      for (HWND t : s.topLevels)
        if (Window* w = Find(t); w && w->threadId)
          PostFromLocked(QueueOf(w->threadId), MakeMsgAt(t, m.msg, m.wParam, m.lParam), from);
      return;
    case bus::kBroadcastSend: {
      std::vector<HWND> targets;
      for (HWND t : s.topLevels)
        if (Window* w = Find(t); w && w->threadId) targets.push_back(t);
      if (targets.empty()) {
        reply(bus::EncodeReply(bus::kReplyOk, 0));
        return;
      }
      auto left = std::make_shared<size_t>(targets.size());
      for (HWND t : targets) {
        SentPtr sm = MakeSent(m, payload, t, from);
        sm->onDone = [left, reply](SentMessage&) {
          if (--*left == 0) reply(bus::EncodeReply(bus::kReplyOk, 0));
        };
        DeliverLocked(sm);
      }
      KernelNotifyAllAndUnlock(lock);
      return;
    }
  }
  reply(bus::EncodeReply(bus::kReplyRefused, 0));
}

// Lock held on entry and exit.
LRESULT WaitReplyLocked(std::unique_lock<std::mutex>& lock, uint64_t id, UINT flags, uint64_t deadline, bool* ok) {
  *ok = false;
  DWORD self = CurrentThreadId();
  Queue& mine = QueueOf(self);
  QueuePtr keep = State().queues[self];
  bool serve = !(flags & SMTO_BLOCK);
  PeerWaitScope answer;  // virtual time does not run on while the other process answers
  for (;;) {
    bool ready;
    {
      PeerReadingScope reading;  // the reply is read by this thread itself
      ready = KernelWait(lock, deadline, [&] {
        return bus::ReplyStateLocked(id) != bus::ReplyState::Waiting || (serve && !mine.sent.empty());
      });
    }
    if (bus::ReplyStateLocked(id) != bus::ReplyState::Waiting) break;
    if (ready) {
      // Sends made to this thread while it waits are served: two processes
      // sending to each other do not deadlock.
      ServeSentLocked(lock, mine);
      continue;
    }
    bus::DropRequestLocked(id);
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  bus::ReplyRecord r{};
  if (!bus::TakeReplyLocked(id, &r, nullptr) || r.status != bus::kReplyOk) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  *ok = true;
  return static_cast<LRESULT>(r.result);
}

// Encodes a message for another process: its record, and WM_COPYDATA's payload
// left in the sender's buffer to be written after it. False (last error set)
// when its parameters cannot cross.
bool Encode(HWND h, UINT msg, WPARAM wp, LPARAM lp, bus::MessageRecord* record, std::span<const uint8_t>* payload) {
  bus::WireMessage m;
  m.hwnd = HandleValue(h);
  m.msg = msg;
  m.wParam = static_cast<uint64_t>(wp);
  m.lParam = static_cast<uint64_t>(lp);
  m.senderTid = GetCurrentThreadId();
  if (bus::CarriesPointer(msg, static_cast<uint64_t>(lp))) {
    SetLastError(ERROR_INVALID_PARAMETER);  // the receiver could not read the sender's memory
    return false;
  }
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    if (!cds || (cds->cbData && !cds->lpData) || cds->cbData > bus::kMaxFrameBody - sizeof(bus::MessageRecord)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    m.copyData = true;
    m.lParam = 0;
    m.dwData = cds->dwData;
    *payload = {static_cast<const uint8_t*>(cds->lpData), cds->cbData};
  } else {
    *payload = {};
  }
  *record = bus::EncodeMessageRecord(m, static_cast<uint32_t>(payload->size()));
  return true;
}

DWORD OwnerOf(HWND h) {
  DWORD pid = bus::PidOfSlot(SlotOf(h));
  if (!pid) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return pid;
}

LRESULT RemoteOp(HWND h, uint32_t op, HWND after, int x, int y, int cx, int cy, UINT flags) {
  DWORD pid = OwnerOf(h);
  if (!pid) return FALSE;
  bus::WindowOpRecord r{HandleValue(h), op, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(after)), x, y, cx, cy, flags};
  uint64_t id = bus::StartRequest(pid, bus::kWindowOp, bus::BytesOf(r));
  if (!id) return FALSE;
  auto lock = Lock();
  bool ok;
  LRESULT result = WaitReplyLocked(lock, id, 0, kNoDeadline, &ok);
  return ok ? result : FALSE;
}

// Sends a surface request and waits for its answer, serving sends meanwhile.
bool SurfaceCall(HWND h, uint32_t kind, std::span<const uint8_t> body, std::vector<uint8_t>* reply) {
  DWORD pid = OwnerOf(h);
  if (!pid) return false;
  uint64_t id = bus::StartRequest(pid, kind, body);
  if (!id) return false;
  auto lock = Lock();
  DWORD self = CurrentThreadId();
  Queue& mine = QueueOf(self);
  QueuePtr keep = State().queues[self];
  PeerWaitScope answer;
  while (bus::ReplyStateLocked(id) == bus::ReplyState::Waiting) {
    {
      PeerReadingScope reading;
      KernelWait(lock, kNoDeadline,
                 [&] { return bus::ReplyStateLocked(id) != bus::ReplyState::Waiting || !mine.sent.empty(); });
    }
    ServeSentLocked(lock, mine);
  }
  bus::ReplyRecord r{};
  if (!bus::TakeReplyLocked(id, &r, reply) || r.status != bus::kReplyOk) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

}  // namespace

HDC RemoteGetDC(HWND h) {
#ifdef HU_HAVE_GDI
  bus::SurfaceRecord ask{HandleValue(h), 0, 0, 0};
  std::vector<uint8_t> reply;
  if (!SurfaceCall(h, bus::kSurfaceRead, bus::BytesOf(ask), &reply)) return nullptr;
  bus::SurfaceRecord r;
  std::span<const uint8_t> pixels;
  if (!bus::DecodeSurface(reply, true, &r, &pixels)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  gdi::SurfacePtr copy = gdi::CreateSurface(static_cast<int>(r.width), static_cast<int>(r.height));
  if (!pixels.empty()) std::memcpy(copy->pixels.data(), pixels.data(), pixels.size());
  HDC dc = gdi::CreateSurfaceDC(copy, {0, 0}, {RECT{0, 0, static_cast<LONG>(r.width), static_cast<LONG>(r.height)}});
  if (!dc) return nullptr;
  auto lock = Lock();
  State().remoteDcs[reinterpret_cast<uintptr_t>(dc)] = {h, copy};
  return dc;
#else
  (void)h;
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
#endif
}

bool RemoteReleaseDC(HDC dc) {
#ifdef HU_HAVE_GDI
  std::pair<HWND, gdi::SurfacePtr> entry;
  {
    auto lock = Lock();
    auto& m = State().remoteDcs;
    auto it = m.find(reinterpret_cast<uintptr_t>(dc));
    if (it == m.end()) return false;
    entry = it->second;
    m.erase(it);
  }
  DeleteDC(dc);
  gdi::Surface& s = *entry.second;
  bus::SurfaceRecord r{HandleValue(entry.first), static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height), 0};
  std::vector<uint8_t> body(sizeof r + s.pixels.size() * 4);
  std::memcpy(body.data(), &r, sizeof r);
  if (!s.pixels.empty()) std::memcpy(body.data() + sizeof r, s.pixels.data(), s.pixels.size() * 4);
  SurfaceCall(entry.first, bus::kSurfaceWrite, body, nullptr);  // a window gone meanwhile keeps nothing
  return true;
#else
  (void)dc;
  return false;
#endif
}

bool BusJoined() { return g_joined.load(); }

void AttachBusLocked(UserState& s) {
  if (!bus::Joined()) return;
  uint32_t slot = bus::SelfSlot();
  if (g_joined.load() && LocalSlot() == slot) return;
  static bool seeded = false;
  if (!seeded) {
    // Serials start at a random place, so a handle kept from an ended process
    // that had the same slot hardly ever names a window of its successor.
    std::random_device rd;
    s.nextSerial = 2 + rd() % (kSerialMask / 2);
    seeded = true;
  }
  SetLocalSlot(slot);
  bus::SetWindowManagerHandler(Incoming);
  g_joined = true;
}

namespace {

// The bus is joined (InitProcess, a tool, a test's new root) or left: window
// calls reach other processes from now on, and this process's top-level
// windows are on the new root's table.
void OnBusJoin(bool joined) {
  std::vector<HWND> mine;
  {
    auto lock = Lock();
    UserState& s = State();  // made now when not yet; it attaches itself
    // Registered numbers are the root's: a name is asked for again in the next.
    s.registered.clear();
    if (!joined) {
      g_joined = false;
      return;
    }
    AttachBusLocked(s);
    for (HWND h : s.topLevels)
      if (Window* w = Find(h); w && w->threadId && SlotOf(h) == LocalSlot()) mine.push_back(h);
  }
  // Bottom first, each on top, so the table keeps this process's order.
  for (auto it = mine.rbegin(); it != mine.rend(); ++it) SyncWindow(*it, 1);
}

const bool g_listening = (bus::SetJoinListener(OnBusJoin), true);

}  // namespace

bool IsRemote(HWND h) {
  if (!g_joined.load() || h == HWND_BROADCAST) return false;
  auto raw = reinterpret_cast<uintptr_t>(h);
  if (raw > 0x7FFFFFFFu) return false;
  uint32_t slot = SlotOf(h);
  return slot != 0 && slot != kPrivateSlot && slot != LocalSlot();
}

bool FindRemote(HWND h, RemoteWindow* out) {
  bus::TopWindow t;
  if (!bus::FindTopWindow(h, &t)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  *out = {t.pid, t.tid, t.title, t.cls, t.rect, t.visible, t.topmost};
  return true;
}

std::vector<HWND> GlobalTopLevels() {
  std::vector<HWND> out;
  if (!g_joined.load()) return out;
  for (auto& t : bus::TopWindows()) out.push_back(t.hwnd);
  return out;
}

HWND TakeForeground(HWND h) {
  if (!g_joined.load()) return nullptr;
  return bus::SetForegroundRecord(h);
}

void SyncWindow(HWND h, int z, HWND after) {
  if (!g_joined.load() || SlotOf(h) != LocalSlot()) return;
  bus::WindowState st;
  bool present = false;
  {
    auto lock = Lock();
    Window* w = Find(h);
    if (w && !w->parent && w->threadId) {
      present = true;
      st.hwnd = h;
      st.tid = w->threadId;
      st.title = w->text;
      st.cls = w->cls->name;
      st.rect = w->rect;
      st.visible = (w->style & WS_VISIBLE) != 0;
      st.topmost = w->topmost;
    }
  }
  if (!present) {
    bus::RemoveWindow(h);
    return;
  }
  static const bus::ZOrder kOrders[] = {bus::ZOrder::Keep, bus::ZOrder::Top, bus::ZOrder::Bottom, bus::ZOrder::After};
  bus::PublishWindow(st, kOrders[z & 3], after);
}

LRESULT RemoteSendLocked(std::unique_lock<std::mutex>& lock, HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT flags,
                         uint64_t deadline, bool notify, bool* ok) {
  *ok = false;
  lock.unlock();
  struct Relock {
    std::unique_lock<std::mutex>& lock;
    ~Relock() {
      if (!lock.owns_lock()) lock.lock();
    }
  } relock{lock};
  DWORD pid = OwnerOf(h);
  if (!pid) return 0;
  bus::MessageRecord record;
  std::span<const uint8_t> payload;
  if (!Encode(h, msg, wp, lp, &record, &payload)) return 0;
  if (notify) {
    // The payload is in the socket once this returns: the sender may reuse its buffer.
    *ok = bus::SendOneWay(pid, bus::kSendNotify, bus::BytesOf(record), payload);
    if (!*ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  uint64_t id = bus::StartRequest(pid, bus::kSend, bus::BytesOf(record), payload);
  if (!id) return 0;
  lock.lock();
  return WaitReplyLocked(lock, id, flags, deadline, ok);
}

BOOL RemotePost(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {  // its payload lives only as long as a send
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD pid = OwnerOf(h);
  if (!pid) return FALSE;
  bus::MessageRecord record;
  std::span<const uint8_t> payload;
  if (!Encode(h, msg, wp, lp, &record, &payload)) return FALSE;
  if (!bus::SendOneWay(pid, bus::kPost, bus::BytesOf(record), payload)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

void RemoteBroadcast(UINT msg, WPARAM wp, LPARAM lp, bool send, bool notify, uint64_t deadline) {
  if (!g_joined.load()) return;
  if (msg == WM_COPYDATA && !send) return;
  bus::MessageRecord record;
  std::span<const uint8_t> payload;
  if (!Encode(HWND_BROADCAST, msg, wp, lp, &record, &payload)) return;
  DWORD self = bus::SelfPid();
  for (DWORD pid : bus::LiveProcesses()) {
    if (pid == self) continue;
    if (!send) {
      bus::SendOneWay(pid, bus::kBroadcastPost, bus::BytesOf(record), payload);
    } else if (notify) {
      bus::SendOneWay(pid, bus::kBroadcastSend, bus::BytesOf(record), payload);  // its answer is not waited for
    } else if (uint64_t id = bus::StartRequest(pid, bus::kBroadcastSend, bus::BytesOf(record), payload)) {
      auto lock = Lock();
      bool ok;
      WaitReplyLocked(lock, id, 0, deadline, &ok);
    }
  }
}

BOOL RemoteSetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  return RemoteOp(h, bus::kOpSetWindowPos, after, x, y, cx, cy, flags) ? TRUE : FALSE;
}

BOOL RemoteShowWindow(HWND h, int cmd) {
  return RemoteOp(h, bus::kOpShowWindow, nullptr, 0, 0, 0, 0, static_cast<UINT>(cmd)) ? TRUE : FALSE;
}

BOOL RemoteSetForeground(HWND h) {
  return RemoteOp(h, bus::kOpSetForeground, nullptr, 0, 0, 0, 0, 0) ? TRUE : FALSE;
}

}  // namespace platform::user
