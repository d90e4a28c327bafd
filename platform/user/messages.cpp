// Queues, posts, sends, retrieval in the platform's order, dispatch,
// registered messages and the default window procedure.
#include <algorithm>

#include "bus/manager.h"
#include "kernel/clock.h"
#include "kernel/errors.h"
#include "kernel/reading_wait.h"
#include "kernel/threads.h"
#include "user/input.h"
#include "user_private.h"

namespace platform::user {

namespace {

// A post is refused once the queue already holds this many: with 9999 waiting the next one is
// taken, with 10000 it fails.
constexpr size_t kMaxPosted = 10000;
// Measured from the target queue's lastPumpMs, and consulted just for sends that carry
// SMTO_ABORTIFHUNG.
constexpr uint64_t kHungMs = 5000;

// A depth, not a flag: a procedure serving one send may wait in another and serve more, so it must
// count back down to zero.
thread_local int t_inSend = 0;
// The processes whose sends this thread is serving, innermost last.
thread_local std::vector<DWORD> t_sendFrom;

// A filter of -1 passes only messages that have no window; a null filter passes every window. The
// range is inclusive at both ends, and lo and hi both zero mean no range at all.
bool InFilter(const MSG& m, HWND filter, UINT lo, UINT hi) {
  if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
    if (m.hwnd) return false;
  } else if (filter && m.hwnd != filter) {
    return false;
  }
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

MSG MakeMsg(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  MSG m{h, msg, wp, lp, static_cast<DWORD>(clock::NowMs()), {0, 0}};
  return m;
}

// Sender 0 stands for this process; GetMessageSenderProcessId turns it into the real id.
bool PostLocked(Queue& q, const MSG& m) { return PostFromLocked(q, m, 0); }

// Retrieval in the platform's order: sent (served, never returned), posted,
// input, paint, timer; WM_QUIT once the posted messages are gone.
bool RetrieveLocked(std::unique_lock<std::mutex>& lock, Queue& q, MSG* out, HWND filter, UINT lo, UINT hi,
                    bool remove, DWORD* from = nullptr) {
  // Serving sends drops the lock while procedures run, so it must come before any look at the
  // queue: the iterators below stay valid because the lock is then held throughout their loops.
  ServeSentLocked(lock, q);
  // Marks the thread as alive for the hung test in SendCore.
  q.lastPumpMs = clock::NowMs();
  if (from) *from = 0;
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!InFilter(*it, filter, lo, hi)) continue;
    *out = *it;
    if (from) *from = it->from;
    if (remove) q.posted.erase(it);
    return true;
  }
  // The quit flag is not a queue entry. It is reported only when no message range is given, after
  // the loop above found no matching post; posts that the window filter skips do not hold it back.
  if (q.quit && (lo == 0 && hi == 0)) {
    *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
    if (remove) q.quit = false;
    return true;
  }
  for (auto it = q.input.begin(); it != q.input.end(); ++it) {
    if (!InFilter(*it, filter, lo, hi)) continue;
    *out = *it;
    // The thread's key state moves only when the message is really taken, so peeking at a key
    // without removing it leaves GetKeyState as it was.
    if (remove) {
      q.input.erase(it);
      NoteKeyRetrieved(*out);
    }
    return true;
  }
  // WM_PAINT is made on the spot from the window that needs painting. There is no entry to erase,
  // so remove plays no part here.
  if (lo == 0 && hi == 0 ? true : (WM_PAINT >= lo && WM_PAINT <= hi)) {
    if (HWND h = PaintCandidateLocked(q.threadId, filter)) {
      *out = MakeMsg(h, WM_PAINT, 0, 0);
      return true;
    }
  }
  if (lo == 0 && hi == 0 ? true : (WM_TIMER >= lo && WM_TIMER <= hi)) {
    if (TakeTimerLocked(q, filter, out, remove)) return true;
  }
  return false;
}

LRESULT SendCore(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT flags, uint64_t deadline, bool notify, bool* ok);

}  // namespace

// Lock held. The sender's process id travels with the entry, and retrieval later copies it to the
// queue's lastFrom.
bool PostFromLocked(Queue& q, const MSG& m, DWORD from) {
  if (q.posted.size() >= kMaxPosted) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return false;
  }
  q.posted.emplace_back(m, from);
  Notify();
  return true;
}

// Lock held, also while onDone runs. Setting done first and moving the callback out means that it
// runs at most once, even if the callback leads back here.
void FinishSentLocked(SentMessage& sm) {
  if (sm.done) return;
  sm.done = true;
  if (sm.onDone) {
    auto done = std::move(sm.onDone);
    sm.onDone = nullptr;
    done(sm);
  }
  Notify();
}

// The failed mark goes in before finishing, so that onDone and the waiting sender both see it. A
// send that has already finished keeps its outcome.
void FailSentLocked(SentMessage& sm) {
  if (sm.done) return;
  sm.failed = true;
  FinishSentLocked(sm);
}

// Lock held. While a send is being served, the innermost sender counts; otherwise it is the sender
// of the message last retrieved. The result is 0 for this process, or when the thread has no
// queue.
DWORD CurrentSenderPid() {
  if (!t_sendFrom.empty()) return t_sendFrom.back();
  Queue* q = ExistingQueue(CurrentThreadId());
  return q ? q->lastFrom : 0;
}

// Called with the lock held and returns with it held, but releases it around each procedure. The
// queue is read afresh on every turn, so sends that arrive meanwhile are served too.
void ServeSentLocked(std::unique_lock<std::mutex>& lock, Queue& q) {
  while (!q.sent.empty()) {
    // Popped before it runs, so a procedure that pumps messages itself cannot serve the same send
    // twice. The shared pointer keeps the entry alive while the lock is free.
    SentPtr sm = q.sent.front();
    q.sent.pop_front();
    Window* w = Find(sm->hwnd);
    if (!w) {
      FailSentLocked(*sm);
      continue;
    }
    sm->started = true;
    // Copied under the lock, because the window may be gone once it is released.
    WNDPROC proc = w->proc;
    lock.unlock();
    ++t_inSend;
    t_sendFrom.push_back(sm->senderPid);
    // An action, when set, runs in place of the window procedure.
    LRESULT r = sm->action ? sm->action() : CallProc(proc, sm->hwnd, sm->msg, sm->wParam, sm->lParam);
    t_sendFrom.pop_back();
    --t_inSend;
    lock.lock();
    // The result must be stored before the send is marked done, since the sender reads it as soon
    // as it sees done.
    sm->result = r;
    FinishSentLocked(*sm);
  }
}

namespace {

// Sends by one of three routes: to another process, by direct call, or through the owner thread's
// sent queue. ok separates a failure from a procedure that really answered 0.
LRESULT SendCore(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT flags, uint64_t deadline, bool notify, bool* ok) {
  *ok = false;
  DWORD self = CurrentThreadId();
  auto lock = Lock();
  if (IsRemote(h)) return RemoteSendLocked(lock, h, msg, wp, lp, flags, deadline, notify, ok);
  Window* w = FindOrFail(h);
  if (!w) return 0;
  // A window of this thread, or of no thread, is called directly. Nothing is queued, the deadline
  // does not apply, and t_inSend is not raised.
  if (w->threadId == 0 || w->threadId == self) {
    WNDPROC proc = w->proc;
    lock.unlock();
    *ok = true;
    // Hides an outer sender: if this thread is serving process 12 and its procedure sends to a
    // window of its own, the inner procedure sees 0, this process, and 12 is back after the pop.
    t_sendFrom.push_back(0);  // a send of this process
    LRESULT r = CallProc(proc, h, msg, wp, lp);
    t_sendFrom.pop_back();
    return r;
  }
  Queue& target = QueueOf(w->threadId);
  // Holds the queue while the wait below releases the lock; the timeout path still has to erase
  // from it.
  QueuePtr keepTarget = State().queues[w->threadId];
  // With the last pump at 20000 ms, a send at 25000 still goes ahead and one at 25001 fails at
  // once.
  if ((flags & SMTO_ABORTIFHUNG) && clock::NowMs() > target.lastPumpMs + kHungMs) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = h;
  sm->msg = msg;
  sm->wParam = wp;
  sm->lParam = lp;
  sm->notify = notify;
  if (notify && msg == WM_COPYDATA && lp) {
    // The sender may reuse its buffer as soon as the call returns: the message keeps a copy.
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    // A size without a buffer is refused before anything is queued.
    if (cds->cbData && !cds->lpData) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    auto* bytes = static_cast<const uint8_t*>(cds->lpData);
    sm->payload.assign(bytes, bytes + cds->cbData);
    sm->cds = {cds->dwData, cds->cbData, sm->payload.empty() ? nullptr : sm->payload.data()};
    // Points into the message itself, so it stays valid for as long as the SentMessage lives,
    // which the serving thread's shared pointer ensures.
    sm->lParam = reinterpret_cast<LPARAM>(&sm->cds);
  }
  target.sent.push_back(sm);
  Notify();
  // For a notify, ok means queued, not handled.
  if (notify) {
    *ok = true;
    return 0;
  }
  Queue& mine = QueueOf(self);
  QueuePtr keepMine = State().queues[self];
  // With SMTO_BLOCK the thread serves no incoming sends while it waits, and wakes only for its own
  // result or the deadline.
  bool serve = !(flags & SMTO_BLOCK);
  for (;;) {
    bool ready = KernelWait(lock, deadline, [&] { return sm->done || (serve && !mine.sent.empty()); });
    // Tested before the timeout, so an answer that arrives just at the deadline still counts.
    if (sm->done) break;
    if (ready) {
      // Sends made to this thread while it waits are served, so two threads
      // sending to each other do not deadlock.
      ServeSentLocked(lock, mine);
      continue;
    }
    // Timed out: a send not yet started is taken back; one running finishes unheard.
    auto& q = keepTarget->sent;
    // Finds nothing if the other thread has already popped the entry; that thread holds its own
    // reference, so it can still store its result.
    q.erase(std::remove(q.begin(), q.end(), sm), q.end());
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  // The window was gone by the time its thread came to serve the send.
  if (sm->failed) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  *ok = true;
  return sm->result;
}

}  // namespace

}  // namespace platform::user

using namespace platform::user;

BOOL PostMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (!h) return PostThreadMessageW(CurrentThreadId(), msg, wp, lp);
  if (h == HWND_BROADCAST) {
    {
      // The lock is confined to this block, so it is free again before the broadcast to other
      // processes. A full queue does not change the TRUE returned.
      auto lock = Lock();
      for (HWND t : State().topLevels)
        if (Window* w = Find(t); w && w->threadId) PostLocked(QueueOf(w->threadId), MakeMsg(t, msg, wp, lp));
    }
    RemoteBroadcast(msg, wp, lp, false, false);
    return TRUE;
  }
  if (IsRemote(h)) return RemotePost(h, msg, wp, lp);
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return FALSE;
  if (!w->threadId) return TRUE;  // the platform's own windows take posts and ignore them
  return PostLocked(QueueOf(w->threadId), MakeMsg(h, msg, wp, lp)) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD thread, UINT msg, WPARAM wp, LPARAM lp) {
  auto lock = Lock();
  Queue* q = ExistingQueue(thread);
  // A queue is created only for the calling thread; another thread must already have one.
  if (!q && thread == CurrentThreadId()) q = &QueueOf(thread);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostLocked(*q, MakeMsg(nullptr, msg, wp, lp)) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  bool ok;
  if (h == HWND_BROADCAST) {
    std::vector<HWND> all;
    {
      auto lock = Lock();
      // A copy, because SendCore takes the lock itself and procedures may create or destroy
      // windows during the loop.
      all = State().topLevels;
    }
    for (HWND t : all) SendCore(t, msg, wp, lp, 0, platform::kNoDeadline, false, &ok);
    RemoteBroadcast(msg, wp, lp, true, false);
    return 0;
  }
  return SendCore(h, msg, wp, lp, 0, platform::kNoDeadline, false, &ok);
}

BOOL SendNotifyMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  bool ok;
  if (h == HWND_BROADCAST) {
    std::vector<HWND> all;
    {
      auto lock = Lock();
      all = State().topLevels;
    }
    for (HWND t : all) SendCore(t, msg, wp, lp, 0, platform::kNoDeadline, true, &ok);
    RemoteBroadcast(msg, wp, lp, true, true);
    return TRUE;
  }
  // Returns without waiting for a window of another thread, but a window of this thread has run
  // its procedure by then.
  SendCore(h, msg, wp, lp, 0, platform::kNoDeadline, true, &ok);
  return ok ? TRUE : FALSE;
}

LRESULT SendMessageTimeoutW(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout, DWORD_PTR* result) {
  bool ok;
  // Worked out once and shared by all the sends: with a timeout of 2000 ms, a first window that
  // takes 1500 leaves 500 for the rest.
  uint64_t deadline = (flags & SMTO_NOTIMEOUTIFNOTHUNG) ? platform::kNoDeadline : platform::DeadlineAfter(timeout);
  if (h == HWND_BROADCAST) {
    // Every top-level window of the root, each given the time left.
    std::vector<HWND> all;
    {
      auto lock = Lock();
      all = State().topLevels;
    }
    for (HWND t : all) SendCore(t, msg, wp, lp, flags, deadline, false, &ok);
    RemoteBroadcast(msg, wp, lp, true, false, deadline);
    if (result) *result = 0;
    return TRUE;
  }
  LRESULT r = SendCore(h, msg, wp, lp, flags, deadline, false, &ok);
  // A failed send stores 0, so the return value is what tells failure from an answer of 0.
  if (result) *result = ok ? static_cast<DWORD_PTR>(r) : 0;
  return ok ? TRUE : FALSE;
}

BOOL PeekMessageW(LPMSG out, HWND filter, UINT lo, UINT hi, UINT remove) {
  if (!out) return FALSE;
  DWORD self = CurrentThreadId();
  auto lock = Lock();
  Queue& q = QueueOf(self);
  // Keeps the queue alive while retrieval releases the lock to serve sends.
  QueuePtr keep = State().queues[self];
  DWORD from = 0;
  if (!RetrieveLocked(lock, q, out, filter, lo, hi, (remove & PM_REMOVE) != 0, &from)) return FALSE;
  // Recorded even when the message stays in the queue; GetMessagePos, GetMessageTime and the
  // sender lookup read from here.
  q.last = *out;
  q.lastFrom = from;
  return TRUE;
}

BOOL GetMessageW(LPMSG out, HWND filter, UINT lo, UINT hi) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  DWORD self = CurrentThreadId();
  auto lock = Lock();
  Queue& q = QueueOf(self);
  QueuePtr keep = State().queues[self];
  DWORD from = 0;
  for (;;) {
    if (RetrieveLocked(lock, q, out, filter, lo, hi, true, &from)) break;
    // Asleep until something arrives or the next timer is due.
    uint64_t due = NextTimerDueLocked(q);
    // The wait compares sizes rather than testing for empty: if three posts are waiting that the
    // filter rejects, the thread sleeps until the count is no longer three instead of spinning on
    // them.
    size_t posted = q.posted.size(), input = q.input.size();
    platform::PeerReadingScope reading;  // frames of other processes for this thread wake it directly
    platform::KernelWaitOn(lock, due, &kQueueKey, 1, [&] {
      return !q.sent.empty() || q.posted.size() != posted || q.input.size() != input || q.quit ||
             PaintCandidateLocked(q.threadId, filter) || NextTimerDueLocked(q) != due;
    });
  }
  q.last = *out;
  q.lastFrom = from;
  return out->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() {
  DWORD self = CurrentThreadId();
  auto lock = Lock();
  Queue& q = QueueOf(self);
  QueuePtr keep = State().queues[self];
  MSG m;
  // Looks without removing, so the message is still there for the next retrieval; waiting sends
  // are served on the way.
  if (RetrieveLocked(lock, q, &m, nullptr, 0, 0, false)) return TRUE;
  uint64_t due = NextTimerDueLocked(q);
  platform::PeerReadingScope reading;
  platform::KernelWaitOn(lock, due, &kQueueKey, 1, [&] {
    return !q.sent.empty() || !q.posted.empty() || !q.input.empty() || q.quit ||
           PaintCandidateLocked(q.threadId, nullptr);
  });
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  DWORD self = CurrentThreadId();
  // Reports what is waiting without serving sends or taking messages.
  auto lock = Lock();
  Queue& q = QueueOf(self);
  DWORD st = 0;
  if (!q.sent.empty()) st |= QS_SENDMESSAGE;
  if (!q.posted.empty()) st |= QS_POSTMESSAGE;
  for (auto& m : q.input) st |= (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ? QS_KEY : QS_MOUSEBUTTON;
  if (PaintCandidateLocked(self, nullptr)) st |= QS_PAINT;
  if (NextTimerDueLocked(q) <= platform::clock::NowMs()) st |= QS_TIMER;
  return st & flags;
}

namespace {

// The character a key gives on the unit's keypad and keyboards (US layout), 0 for none.
WCHAR KeyCharacter(UINT vk, bool shift) {
  // Letter key codes equal the capitals, so without Shift 'B' (66) becomes 66 - 65 + 97 = 98, 'b'.
  if (vk >= 'A' && vk <= 'Z') return static_cast<WCHAR>(shift ? vk : vk - 'A' + 'a');
  // The string is indexed by digit: Shift with '2' picks entry 2, '@'.
  if (vk >= '0' && vk <= '9') return static_cast<WCHAR>(shift ? u")!@#$%^&*("[vk - '0'] : vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<WCHAR>('0' + vk - VK_NUMPAD0);
  switch (vk) {
    // These key codes are also the character codes, for example 0x0D for Return.
    case VK_SPACE: case VK_RETURN: case VK_BACK: case VK_ESCAPE: case VK_TAB: return static_cast<WCHAR>(vk);
    case VK_MULTIPLY: return u'*';
    case VK_ADD: return u'+';
    case VK_SUBTRACT: return u'-';
    case VK_DECIMAL: return u'.';
    case VK_DIVIDE: return u'/';
    case VK_OEM_1: return shift ? u':' : u';';
    case VK_OEM_PLUS: return shift ? u'+' : u'=';
    case VK_OEM_COMMA: return shift ? u'<' : u',';
    case VK_OEM_MINUS: return shift ? u'_' : u'-';
    case VK_OEM_PERIOD: return shift ? u'>' : u'.';
    case VK_OEM_2: return shift ? u'?' : u'/';
  }
  return 0;
}

}  // namespace

BOOL TranslateMessage(const MSG* m) {
  if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = static_cast<UINT>(m->wParam);
  // Uses the key state as of the messages taken so far, not the live keys, so a Shift already
  // released by the user still applies to the key typed under it.
  WCHAR ch = KeyCharacter(vk, ThreadKeyDown(VK_SHIFT));
  if (!ch) return FALSE;
  // Control with a letter gives its control character: 'c' becomes 99 - 97 + 1 = 3.
  if (ThreadKeyDown(VK_CONTROL) && ch >= u'a' && ch <= u'z') ch = static_cast<WCHAR>(ch - u'a' + 1);
  auto lock = Lock();
  Window* w = Find(m->hwnd);
  if (!w || !w->threadId) return FALSE;
  Queue& q = QueueOf(w->threadId);
  UINT charMsg = m->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // Goes to the front, so the character is retrieved before older posts and before the next key,
  // which waits in the input queue. This path does not apply the post limit.
  q.posted.push_front(MakeMsg(m->hwnd, charMsg, ch, m->lParam));
  Notify();
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* m) {
  if (!m) return 0;
  // A timer with a callback carries it in lParam. This comes before the window test because such a
  // timer may have no window.
  if (m->message == WM_TIMER && m->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(m->lParam);
    proc(m->hwnd, WM_TIMER, m->wParam, GetTickCount());
    return 0;
  }
  if (!m->hwnd) return 0;
  WNDPROC proc;
  {
    auto lock = Lock();
    Window* w = FindOrFail(m->hwnd);
    if (!w) return 0;
    if (w->threadId && w->threadId != CurrentThreadId()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
    // The procedure is only fetched under the lock and is called after its release, since it may
    // call functions here that take the lock.
    proc = w->proc;
  }
  return CallProc(proc, m->hwnd, m->message, m->wParam, m->lParam);
}

void PostQuitMessage(int code) {
  DWORD self = CurrentThreadId();
  auto lock = Lock();
  Queue& q = QueueOf(self);
  // Only sets a flag; RetrieveLocked makes the WM_QUIT from it, after matching posts. A second
  // call before that replaces the code.
  q.quit = true;
  q.quitCode = code;
  Notify();
}

LRESULT CallWindowProcW(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp) { return CallProc(proc, h, msg, wp, lp); }

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto lock = Lock();
  UserState& s = State();
  // Names are compared without regard to case.
  auto key = Lower(name);
  auto it = s.registered.find(key);
  if (it != s.registered.end()) return it->second;
  if (BusJoined()) {
    // One number per name for the whole root.
    lock.unlock();
    UINT id = platform::bus::RegisterMessageName(name);
    lock.lock();
    if (!id) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    State().registered[key] = id;
    return id;
  }
  // MAXREGISTEREDMESSAGE itself is still handed out; the call after it fails.
  if (s.nextRegistered > MAXREGISTEREDMESSAGE) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  UINT id = s.nextRegistered++;
  s.registered.emplace(std::move(key), id);
  return id;
}

// True only inside sends taken from the sent queue; a direct call within one thread does not count
// by itself.
BOOL InSendMessage() { return t_inSend > 0; }

DWORD GetMessageSenderProcessId() {
  DWORD from;
  {
    auto lock = Lock();
    from = CurrentSenderPid();
  }
  return from ? from : GetCurrentProcessId();
}

DWORD GetMessagePos() {
  auto lock = Lock();
  const MSG& m = QueueOf(CurrentThreadId()).last;
  return static_cast<DWORD>(MAKELONG(m.pt.x, m.pt.y));
}

LONG GetMessageTime() {
  auto lock = Lock();
  // The time at which the message was made, not the time it was retrieved.
  return static_cast<LONG>(QueueOf(CurrentThreadId()).last.time);
}

LRESULT DefWindowProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      // FALSE here would cancel the creation of the window.
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair marks the window as painted even though nothing is drawn; without it WM_PAINT
      // would keep coming back.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      return EraseBackground(h, reinterpret_cast<HDC>(wp)) ? 1 : 0;
    }
    case WM_SETTEXT: {
      {
        // The lock ends with this block, before SyncWindow is called.
        auto lock = Lock();
        Window* w = FindOrFail(h);
        if (!w) return FALSE;
        w->text = Wide(reinterpret_cast<LPCWSTR>(lp));
        // A caption shows the text: the frame is drawn again.
        if (w->nc.top) {
          w->ncDirty = true;
          InvalidateLocked(*w, nullptr, false);
        }
      }
      SyncWindow(h);
      return TRUE;
    }
    case WM_GETTEXT:
      // wParam is the size of the buffer in characters, lParam the buffer.
      return GetWindowTextW(h, reinterpret_cast<LPWSTR>(lp), static_cast<int>(wp));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthW(h);
  }
  return 0;
}
