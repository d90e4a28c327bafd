// Window classes, creation and destruction, the tree and z-order, geometry,
// text, window longs, find, enable, focus and activation.
#include <algorithm>
#include <atomic>

#include "bus/bus.h"
#include "kernel/clock.h"
#include "kernel/errors.h"
#include "user/input.h"
#include "user/dialogs.h"
#include "user_private.h"
#if __has_include("kernel/threads.h")
#include "kernel/threads.h"
// Kernel threads are present, so CurrentThreadId takes their ids in place of its own counter.
#define HU_USER_KERNEL_THREADS 1
#endif
#ifdef HU_HAVE_GDI
#include "gdi/surface.h"
#endif

namespace platform::user {

namespace {

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(h, msg, wp, lp);
}

// Takes the state as a parameter because it runs inside the initialiser of State(); calling
// State() from here would enter that initialiser again.
void RegisterSystemClassesLocked(UserState& s) {
  auto add = [&](const char16_t* name, UINT style, WNDPROC proc) {
    auto c = std::make_shared<WindowClass>();
    c->name = name;
    c->style = style;
    c->proc = proc;
    // Keys are lower case, as in RegisterClassW and the lookups; the name in the record keeps its
    // capitals.
    s.classes[Lower(name)] = c;
  };
  add(u"static", CS_DBLCLKS, StaticProc);
  add(u"HHTaskBar", 0, DefWindowProcW);
  AddControlClassesLocked(s);
}

// The platform's task bar: a window of no thread, along the bottom of the screen.
void CreateTaskBarLocked(UserState& s) {
  auto w = std::make_shared<Window>();
  // The slot sits above the serial: slot 1 with serial 1 gives 0x00100001.
  uint32_t value = (LocalSlot() << kSerialBits) | s.nextSerial++;
  w->hwnd = MakeHwnd(value);
  w->cls = s.classes[u"hhtaskbar"];
  w->proc = w->cls->proc;
  w->style = WS_POPUP | WS_VISIBLE;
  w->rect = {0, kScreenHeight - 26, kScreenWidth, kScreenHeight};
  w->threadId = 0;
  s.windows[value] = w;
  s.topLevels.push_back(w->hwnd);
}

thread_local CreateHook t_createHook = nullptr;
thread_local void* t_createContext = nullptr;

// Ends the windows of a thread that ends, and fails the sends waiting on it.
struct ThreadWindows {
  // Stays 0 until CurrentThreadId is called on this thread; creating a window calls it, so a
  // thread with windows has it set.
  DWORD id = 0;
  ~ThreadWindows() {
    if (!id) return;
    auto lock = Lock();
    UserState& s = State();
    // Gathered first, because ForgetWindowLocked erases from the map being walked. The shared
    // pointers also keep the records alive for the SyncWindow calls at the end.
    std::vector<WindowPtr> mine;
    for (auto& [v, w] : s.windows)
      if (w->threadId == id) mine.push_back(w);
    // The records go directly, without WM_DESTROY or WM_NCDESTROY.
    for (auto& w : mine) ForgetWindowLocked(*w);
    if (Queue* q = ExistingQueue(id)) {
      for (auto& sm : q->sent) FailSentLocked(*sm);
      s.queues.erase(id);
    }
    Notify();
    // SyncWindow must be called without the lock.
    lock.unlock();
    for (auto& w : mine)
      if (!w->parent) SyncWindow(w->hwnd);
  }
};
thread_local ThreadWindows t_threadWindows;

}  // namespace

namespace {
// Atomic, so handles can be checked against the slot without taking the lock.
std::atomic<uint32_t> g_localSlot{kPrivateSlot};
}

uint32_t LocalSlot() { return g_localSlot.load(); }

// Eleven bits remain above the serial, so the mask is 0x7FF and bit 31 of a handle stays clear.
void SetLocalSlot(uint32_t slot) { g_localSlot = slot & ((1u << (31 - kSerialBits)) - 1); }

UserState& State() {
  static UserState* s = [] {
    auto* st = new UserState;  // outlives the static destructors of other files
    // The order matters: the bus may change the slot that the task bar's handle is built from, and
    // the task bar needs its class to be registered. None of the three may call State().
    AttachBusLocked(*st);
    RegisterSystemClassesLocked(*st);
    CreateTaskBarLocked(*st);
    return st;
  }();
  return *s;
}

std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(KernelLock()); }

namespace {
const char g_queueKey = 0;
}  // namespace
// Waits compare the address; the character behind it carries no meaning.
const void* const kQueueKey = &g_queueKey;

// Every change of a queue, a window or its painting: the waits on queues, and
// the waits that name no key, look again.
void Notify() { KernelNotify(kQueueKey); }

DWORD CurrentThreadId() {
#ifdef HU_USER_KERNEL_THREADS
  DWORD id = GetCurrentThreadId();
#else
  static std::atomic<DWORD> next{0x100};
  // Ids run 0x100, 0x104, 0x108 and so on; none is 0 until the counter wraps, and 0 marks the
  // platform's own windows.
  thread_local DWORD mine = next.fetch_add(4);
  DWORD id = mine;
#endif
  // Noting the id arms the clean-up that runs when the thread ends, so code that gives a window
  // its thread has to get the id through this function.
  t_threadWindows.id = id;
  return id;
}

// Folds the letters A to Z only; others must match exactly when class names or titles are
// compared.
std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

std::u16string Wide(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// The pointer is good only while the lock is held. After sending a message or unlocking, callers
// find the window again, since it may have gone.
Window* Find(HWND h) {
  uint32_t v = HandleValue(h);
  // The private slot is accepted as well, for windows made before the process joined the bus.
  if ((v >> kSerialBits) != LocalSlot() && (v >> kSerialBits) != kPrivateSlot) return nullptr;
  auto& m = State().windows;
  auto it = m.find(v);
  // A window being destroyed already counts as gone, though its record may still be in the map.
  if (it == m.end() || it->second->destroying) return nullptr;
  return it->second.get();
}

Window* FindOrFail(HWND h) {
  Window* w = Find(h);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

Queue* ExistingQueue(DWORD threadId) {
  auto& m = State().queues;
  auto it = m.find(threadId);
  return it == m.end() ? nullptr : it->second.get();
}

Queue& QueueOf(DWORD threadId) {
  auto& q = State().queues[threadId];
  if (!q) {
    q = std::make_shared<Queue>();
    q->threadId = threadId;
    // Starts as if the thread had just pumped; with 0 a new queue would look idle for the whole
    // uptime.
    q->lastPumpMs = clock::NowMs();
  }
  return *q;
}

// The list that holds this window, for changing in place. It follows w.parent, so a window has to
// be taken out of the list before its parent field changes.
std::vector<HWND>& Siblings(Window& w) {
  if (w.parent)
    if (Window* p = Find(w.parent)) return p->children;
  return State().topLevels;
}

bool VisibleChain(const Window& w) {
  const Window* c = &w;
  while (c) {
    // One hidden ancestor hides everything below it, whatever the child's own style says.
    if (!(c->style & WS_VISIBLE)) return false;
    if (!c->parent) return true;
    c = Find(c->parent);
  }
  // The chain broke off before a top-level window, so the window is not on the screen.
  return false;
}

POINT ClientOrigin(const Window& w) {
  // Each level adds its position and its frame. A child at (5, 6) in a top-level window at (10,
  // 20) with nc.left 3 and nc.top 23 starts at (18, 49).
  POINT p{w.rect.left + w.nc.left, w.rect.top + w.nc.top};
  const Window* c = w.parent ? Find(w.parent) : nullptr;
  while (c) {
    p.x += c->rect.left + c->nc.left;
    p.y += c->rect.top + c->nc.top;
    c = c->parent ? Find(c->parent) : nullptr;
  }
  return p;
}

POINT WindowOrigin(const Window& w) {
  POINT p = ClientOrigin(w);
  return {p.x - w.nc.left, p.y - w.nc.top};
}

RECT NonClientInsets(const std::u16string& className, DWORD style) {
  // Child windows and classes other than "dialog" have no frame, so their client area is the whole
  // window.
  if ((style & WS_CHILD) || Lower(className) != u"dialog") return {};
  // A caption comes with a frame; DS_MODALFRAME (0x80) frames too.
  LONG border = (style & (WS_BORDER | WS_DLGFRAME | 0x80L)) ? kDialogFrameWidth : 0;
  // WS_CAPTION is two bits, border and dialog frame, so both must be set: WS_BORDER alone gives a
  // frame without a caption.
  LONG caption = (style & WS_CAPTION) == WS_CAPTION ? kDialogCaptionHeight : 0;
  return {border, border + caption, border, border};
}

void UpdateNonClientLocked(Window& w) {
  RECT nc = w.parent ? RECT{} : NonClientInsets(w.cls->name, w.style);
  // Unchanged widths cause no repainting, so this can be called after any style change.
  if (nc.left == w.nc.left && nc.top == w.nc.top && nc.right == w.nc.right && nc.bottom == w.nc.bottom) return;
  w.nc = nc;
  w.ncDirty = true;
  if (VisibleChain(w)) InvalidateLocked(w, nullptr, true);
}

Window* TopLevelOf(Window& w) {
  Window* c = &w;
  while (c->parent) {
    Window* p = Find(c->parent);
    // If an ancestor has gone, the highest window still found is returned.
    if (!p) break;
    c = p;
  }
  return c;
}

RECT ClientRectOf(const Window& w) {
  // A window smaller than its frame has an empty client area, never a negative one. At width 100
  // with 3 on each side, the client is 94 wide.
  return {0, 0, std::max<LONG>(0, w.rect.right - w.rect.left - w.nc.left - w.nc.right),
          std::max<LONG>(0, w.rect.bottom - w.rect.top - w.nc.top - w.nc.bottom)};
}

LRESULT CallProc(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (!proc) return DefWindowProcW(h, msg, wp, lp);
  return proc(h, msg, wp, lp);
}

// The hook belongs to the calling thread and is used up by the next window it creates.
void SetThreadCreateHook(CreateHook hook, void* context) {
  t_createHook = hook;
  t_createContext = context;
}

// Lock held: a window's part of the state goes away (its own record stays
// alive while a caller still holds it).
void ForgetWindowLocked(Window& w) {
  UserState& s = State();
  // Set before anything else, so Find stops giving this window out. The steps below therefore look
  // records up in the map directly.
  w.destroying = true;
  // The parent may itself be marked as going while its children are removed. Find would then give
  // null and the child would be left in the parent's list.
  auto& sib = w.parent ? [&]() -> std::vector<HWND>& {
    auto it = s.windows.find(HandleValue(w.parent));
    return it != s.windows.end() ? it->second->children : s.topLevels;
  }()
                       : s.topLevels;
  sib.erase(std::remove(sib.begin(), sib.end(), w.hwnd), sib.end());
  if (s.focus == w.hwnd) s.focus = nullptr;
  if (s.active == w.hwnd) s.active = nullptr;
  if (s.capture == w.hwnd) s.capture = nullptr;
  if (s.touch.downWindow == w.hwnd) s.touch.downWindow = nullptr;
  if (s.touch.lastDownWindow == w.hwnd) s.touch.lastDownWindow = nullptr;
  ForgetTimersLocked(w.hwnd);
  for (auto& [id, q] : s.queues) {
    auto gone = [&](const MSG& m) { return m.hwnd == w.hwnd; };
    q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(), gone), q->posted.end());
    q->input.erase(std::remove_if(q->input.begin(), q->input.end(), gone), q->input.end());
    for (auto it = q->sent.begin(); it != q->sent.end();) {
      if ((*it)->hwnd == w.hwnd) {
        // A sender waiting for an answer is released with a failure; otherwise it would wait for a
        // window that no longer exists.
        FailSentLocked(**it);
        it = q->sent.erase(it);
      } else {
        ++it;
      }
    }
  }
  w.surface.reset();
  // Walks a copy, because each child takes itself out of this window's list.
  for (HWND c : std::vector<HWND>(w.children)) {
    auto it = s.windows.find(HandleValue(c));
    if (it != s.windows.end()) ForgetWindowLocked(*it->second);
  }
  // Comes after the children, which still look their parent up here. The map may hold the last
  // reference, so w must not be used from here on unless the caller keeps one.
  s.windows.erase(HandleValue(w.hwnd));
  Notify();
}

}  // namespace platform::user

using namespace platform::user;
using platform::clock::NowMs;

// --- classes ---

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto lock = Lock();
  UserState& s = State();
  std::u16string key = Lower(wc->lpszClassName);
  // Names are compared without regard to case, and the system classes are in the same map, so
  // "STATIC" cannot be registered again.
  if (s.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->background = wc->hbrBackground;
  c->instance = wc->hInstance;
  c->wndExtra = wc->cbWndExtra;
  s.classes[key] = c;
  // Counts the new class too, so the result is above 0xC000 and 0 is left to mean failure.
  return static_cast<ATOM>(0xC000 + s.classes.size());
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
  if (!name) return FALSE;
  auto lock = Lock();
  UserState& s = State();
  std::u16string key = Lower(name);
  // Windows of this class go on working: each shares ownership of its class record.
  if (!s.classes.erase(key)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR name, LPWNDCLASSW out) {
  if (!name || !out) return FALSE;
  auto lock = Lock();
  auto it = State().classes.find(Lower(name));
  if (it == State().classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *out = WNDCLASSW{};
  out->style = it->second->style;
  out->lpfnWndProc = it->second->proc;
  out->hbrBackground = it->second->background;
  out->hInstance = it->second->instance;
  out->cbWndExtra = it->second->wndExtra;
  // Points into the class record and is no copy, so it is good only as long as that record lives.
  out->lpszClassName = it->second->name.c_str();
  return TRUE;
}

static int CopyText(const std::u16string& text, LPWSTR out, int max) {
  if (!out || max <= 0) return 0;
  // Text that is too long is cut to leave room for the zero, and the returned length does not
  // count that zero.
  int n = std::min<int>(static_cast<int>(text.size()), max - 1);
  std::copy(text.begin(), text.begin() + n, out);
  out[n] = 0;
  return n;
}

int GetClassNameW(HWND h, LPWSTR out, int max) {
  if (IsRemote(h)) {
    RemoteWindow rw;
    if (!FindRemote(h, &rw)) return 0;
    return CopyText(rw.cls, out, max);
  }
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return 0;
  return CopyText(w->cls->name, out, max);
}

// --- creation and destruction ---

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD self = CurrentThreadId();
  // Kept outside the locked block, so the handle can be read after the lock is released.
  WindowPtr w;
  {
    auto lock = Lock();
    UserState& s = State();
    auto it = s.classes.find(Lower(className));
    if (it == s.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* p = nullptr;
    // The same argument names the parent of a child or the owner of a top-level window; WS_CHILD
    // decides which, and a child cannot do without one.
    if (parent) {
      p = FindOrFail(parent);
      if (!p) return nullptr;
    } else if (style & WS_CHILD) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // A default x also discards the given y, and a default width also discards the height and
    // takes the full screen.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = kScreenWidth;
      height = kScreenHeight;
    }
    w = std::make_shared<Window>();
    uint32_t serial = s.nextSerial;
    // Serial numbers wrap, skipping 0 and those still in use.
    do {
      // When the low 20 bits are 0, counting starts again at 1: after 0xFFFFF the next serial
      // tried is 1, then the first one not in use.
      serial = (serial & kSerialMask) ? serial : 1;
      if (!s.windows.count((LocalSlot() << kSerialBits) | serial)) break;
      ++serial;
    } while (true);
    s.nextSerial = (serial + 1) & kSerialMask;
    uint32_t value = (LocalSlot() << kSerialBits) | serial;
    w->hwnd = MakeHwnd(value);
    w->cls = it->second;
    w->proc = w->cls->proc;
    // Visibility is held back until the end. ShowWindow then finds a hidden window and goes
    // through its full course of message, painting and activation.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->text = Wide(title);
    w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->instance = instance;
    w->threadId = self;
    w->topmost = (exStyle & WS_EX_TOPMOST) != 0;
    if (!(p && (style & WS_CHILD))) {
      w->nc = NonClientInsets(w->cls->name, style);
      w->ncDirty = true;
    }
    if (p && (style & WS_CHILD)) {
      w->parent = p->hwnd;
      // For a child the menu argument carries the control id that GetDlgItem looks for.
      w->id = reinterpret_cast<LONG_PTR>(menu);
      // A new child goes below its siblings: the first one made stays on top.
      p->children.push_back(w->hwnd);
    } else {
      // The owner is stored as a top-level window: a control given as parent stands for the window
      // it is in.
      w->owner = p ? TopLevelOf(*p)->hwnd : nullptr;
      auto& tl = s.topLevels;
      // Above the other windows of its band.
      auto pos = w->topmost ? tl.begin() : std::find_if(tl.begin(), tl.end(), [](HWND o) {
        Window* ow = Find(o);
        return ow && !ow->topmost;
      });
      tl.insert(pos, w->hwnd);
#ifdef HU_HAVE_GDI
      w->surface = platform::gdi::CreateSurface(width, height);
#endif
    }
    s.windows[value] = w;
    // Creates the thread's queue if it has none, so the window can be sent messages before the
    // thread first pumps.
    QueueOf(self);
  }
  HWND h = w->hwnd;
  if (t_createHook) {
    CreateHook hook = t_createHook;
    // Cleared before the call, so a window created inside the hook does not run it again. The hook
    // comes before WM_NCCREATE and can replace the procedure in time to see the creation messages.
    t_createHook = nullptr;  // one window a hook
    hook(h, t_createContext);
  }
  // Holds the style as asked for, WS_VISIBLE included, but the position and size with the defaults
  // already filled in.
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), title, className, exStyle};
  // From here on the lock is not held, because procedures call back into these functions. Zero
  // from WM_NCCREATE, or -1 from WM_CREATE, gives the window up.
  if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(h);
    // Set after DestroyWindow, whose own calls could otherwise overwrite the error.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The procedure may have destroyed its window while handling WM_CREATE.
  if (!IsWindow(h)) return nullptr;
  RECT r;
  GetClientRect(h, &r);
  SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
  {
    auto lock = Lock();
    Window* cw = Find(h);
    // Found again, since the WM_SIZE handler may have destroyed it.
    if (!cw) return nullptr;
    LPARAM pos = MAKELPARAM(cw->rect.left, cw->rect.top);
    lock.unlock();
    SendMessageW(h, WM_MOVE, 0, pos);
  }
  // The bus learns of a top-level window, placed on top, before ShowWindow makes it visible.
  if (!parent || !(style & WS_CHILD)) SyncWindow(h, 1);
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return IsWindow(h) ? h : nullptr;
}

// The tree under h: parents before their children (pre) or after them (post),
// siblings in their order, the oldest first.
static void DestroyTree(HWND h, std::vector<HWND>& pre, std::vector<HWND>& post) {
  // For h with children A and B, and C under A, pre becomes h, A, C, B and post becomes C, A, B,
  // h.
  pre.push_back(h);
  std::vector<HWND> kids;
  {
    auto lock = Lock();
    // The children are copied and the lock is released before going deeper, because the recursion
    // takes it again.
    if (Window* w = Find(h)) kids = w->children;
  }
  for (HWND c : kids) DestroyTree(c, pre, post);
  post.push_back(h);
}

BOOL DestroyWindow(HWND h) {
  std::vector<HWND> owned;
  if (IsRemote(h)) {
    SetLastError(ERROR_ACCESS_DENIED);  // as for a window of another thread
    return FALSE;
  }
  {
    auto lock = Lock();
    Window* w = FindOrFail(h);
    if (!w) return FALSE;
    // A window can be destroyed only by its own thread; a window of thread 0 passes this test on
    // any thread.
    if (w->threadId && w->threadId != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Windows owned by this one go with it, and go first. They are collected here and destroyed
    // after unlocking, as their procedures will run.
    if (!w->parent)
      for (auto& [v, o] : State().windows)
        if (o->owner == h && !o->destroying) owned.push_back(o->hwnd);
  }
  for (HWND o : owned) DestroyWindow(o);
  // Hidden while it still exists, so the parent's area under it is repainted and the focus leaves
  // the tree.
  ShowWindow(h, SW_HIDE);
  // WM_DESTROY reaches the window before its children; WM_NCDESTROY the children first.
  std::vector<HWND> pre, post;
  DestroyTree(h, pre, post);
  for (HWND c : pre) SendMessageW(c, WM_DESTROY, 0, 0);
  for (HWND c : post) SendMessageW(c, WM_NCDESTROY, 0, 0);
  bool topLevel = false;
  {
    auto lock = Lock();
    auto& m = State().windows;
    // Looked up again, as a handler of the messages above may have removed it already.
    auto it = m.find(HandleValue(h));
    if (it != m.end()) {
      // Keeps the record alive while ForgetWindowLocked erases it from the map.
      WindowPtr keep = it->second;
      topLevel = !keep->parent;
      ForgetWindowLocked(*keep);
    }
  }
  if (topLevel) SyncWindow(h);
  return TRUE;
}

BOOL IsWindow(HWND h) {
  if (IsRemote(h)) {
    RemoteWindow r;
    return FindRemote(h, &r) ? TRUE : FALSE;
  }
  auto lock = Lock();
  return Find(h) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND h) {
  auto lock = Lock();
  Window* w = Find(h);
  // Any depth counts, but a window is not its own child, and owned windows are not children.
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

HWND GetParent(HWND h) {
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return nullptr;
  return w->parent ? w->parent : w->owner;
}

HWND SetParent(HWND child, HWND newParent) {
  auto lock = Lock();
  Window* w = FindOrFail(child);
  Window* p = newParent ? FindOrFail(newParent) : nullptr;
  if (!w || (newParent && !p)) return nullptr;
  HWND old = w->parent;
  // Taken out of the old list first, since Siblings goes by the parent that is still set.
  auto& sib = Siblings(*w);
  sib.erase(std::remove(sib.begin(), sib.end(), child), sib.end());
  if (p) {
    w->parent = newParent;
    w->style |= WS_CHILD;
    // The child becomes the topmost of its new siblings, unlike a newly created one, which goes to
    // the bottom.
    p->children.insert(p->children.begin(), child);
  } else {
    w->parent = nullptr;
    w->style &= ~WS_CHILD;
    State().topLevels.insert(State().topLevels.begin(), child);
  }
  // Released because SyncWindow takes no held lock.
  lock.unlock();
  SyncWindow(child, 1);
  return old;
}

HWND GetDlgItem(HWND h, int id) {
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return nullptr;
  // Looks at direct children only; with duplicate ids the one highest in the z-order is found.
  for (HWND c : w->children)
    if (Window* cw = Find(c); cw && cw->id == id) return c;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

int GetDlgCtrlID(HWND h) {
  auto lock = Lock();
  Window* w = FindOrFail(h);
  return w ? static_cast<int>(w->id) : 0;
}

DWORD GetWindowThreadProcessId(HWND h, LPDWORD pid) {
  if (IsRemote(h)) {
    RemoteWindow r;
    if (!FindRemote(h, &r)) return 0;
    if (pid) *pid = r.pid;
    return r.tid;
  }
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return 0;
  if (pid) *pid = GetCurrentProcessId();
  return w->threadId;
}

// The top-level windows from the top: those of every process of the root on
// the bus, else this process's own.
static std::vector<HWND> TopLevelOrder() {
  std::vector<HWND> all = GlobalTopLevels();
  // An empty list means the process is not on a bus, so its own windows are the whole order.
  if (!all.empty()) return all;
  auto lock = Lock();
  return State().topLevels;
}

HWND GetWindow(HWND h, UINT cmd) {
  // The desktop has no record to find, so it is answered first: its first child is the topmost
  // top-level window, and other requests give null.
  if (h == GetDesktopWindow()) {
    if (cmd != GW_CHILD) return nullptr;
    std::vector<HWND> all = TopLevelOrder();
    return all.empty() ? nullptr : all.front();
  }
  if (cmd == GW_HWNDFIRST || cmd == GW_HWNDLAST || cmd == GW_HWNDNEXT || cmd == GW_HWNDPREV) {
    // Top-level windows are ordered across the processes of the root.
    bool topLevel = IsRemote(h);
    if (!topLevel) {
      auto lock = Lock();
      Window* w = Find(h);
      topLevel = w && !w->parent;
    }
    std::vector<HWND> all = topLevel ? GlobalTopLevels() : std::vector<HWND>();
    auto it = std::find(all.begin(), all.end(), h);
    // Off the bus, or for a window the bus does not list such as the task bar, the list lacks h
    // and the local siblings below decide.
    if (it != all.end()) {
      switch (cmd) {
        case GW_HWNDFIRST: return all.front();
        case GW_HWNDLAST: return all.back();
        case GW_HWNDNEXT: return it + 1 == all.end() ? nullptr : *(it + 1);
        case GW_HWNDPREV: return it == all.begin() ? nullptr : *(it - 1);
      }
    }
  }
  if (IsRemote(h)) {
    // Child and owner windows of other processes are not known here.
    RemoteWindow r;
    if (FindRemote(h, &r)) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  auto& sib = Siblings(*w);
  auto it = std::find(sib.begin(), sib.end(), h);
  switch (cmd) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    case GW_HWNDNEXT: return (it == sib.end() || it + 1 == sib.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == sib.begin() || it == sib.end()) ? nullptr : *(it - 1);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// The desktop is no window of ours: a handle of slot 0, which no process has.
HWND GetDesktopWindow() { return MakeHwnd(0x10); }

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The order is taken first: the callback may make or destroy windows.
  for (HWND h : TopLevelOrder())
    if (!proc(h, param)) return FALSE;
  return TRUE;
}

// --- show, move, z-order ---

// Lock held: what a window covered of its parent is to be painted again.
static void ExposeLocked(Window& w) {
  // Top-level windows have no parent to repaint. A child's rectangle is already in the parent's
  // client coordinates and can be passed on unchanged.
  if (!w.parent) return;
  Window* p = Find(w.parent);
  if (p && VisibleChain(*p)) InvalidateLocked(*p, &w.rect, true);
}

static void ActivateTopLevel(HWND h);

BOOL ShowWindow(HWND h, int cmd) {
  if (IsRemote(h)) return RemoteShowWindow(h, cmd);
  bool show = cmd != SW_HIDE;
  // The return value tells whether the window was visible before, not whether the call succeeded.
  bool wasVisible;
  bool topLevel;
  {
    auto lock = Lock();
    Window* w = FindOrFail(h);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    topLevel = !w->parent;
    // Already in the wanted state: no message and no repainting, but showing a visible top-level
    // window still activates it, unless the command asks for no activation.
    if (wasVisible == show) {
      lock.unlock();
      if (show && topLevel && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE) ActivateTopLevel(h);
      return wasVisible;
    }
  }
  // Sent before the style changes, so a handler that looks still sees the old state.
  SendMessageW(h, WM_SHOWWINDOW, show, 0);
  {
    auto lock = Lock();
    Window* w = Find(h);
    if (!w) return wasVisible;
    if (show) {
      w->style |= WS_VISIBLE;
      InvalidateLocked(*w, nullptr, true);
    } else {
      w->style &= ~WS_VISIBLE;
      ExposeLocked(*w);
      UserState& s = State();
      // Goes up from the focused window. If h is that window or one of its ancestors the focus is
      // cleared, so keys do not go to a hidden control.
      for (Window* f = Find(s.focus); f; f = f->parent ? Find(f->parent) : nullptr)
        if (f->hwnd == h) {
          s.focus = nullptr;
          break;
        }
    }
    Notify();
  }
  if (topLevel) SyncWindow(h);
  if (show && topLevel && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE) ActivateTopLevel(h);
  return wasVisible;
}

BOOL IsWindowVisible(HWND h) {
  if (IsRemote(h)) {
    RemoteWindow r;
    return FindRemote(h, &r) && r.visible;
  }
  auto lock = Lock();
  Window* w = Find(h);
  return w && VisibleChain(*w);
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(h, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (IsRemote(h)) return RemoteSetWindowPos(h, after, x, y, cx, cy, flags);
  bool moved = false, sized = false;
  bool topLevel = false;
  RECT client{};
  LPARAM pos = 0;
  {
    auto lock = Lock();
    Window* w = FindOrFail(h);
    if (!w) return FALSE;
    topLevel = !w->parent;
    // Checked before anything changes, so a bad neighbour leaves the window as it was. Another
    // process's window is accepted as neighbour only for a top-level window.
    if (!(flags & SWP_NOZORDER) && after != HWND_TOP && after != HWND_BOTTOM && after != HWND_TOPMOST &&
        after != HWND_NOTOPMOST && !Find(after) && !(topLevel && IsRemote(after))) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    bool visible = VisibleChain(*w);
    // The old place is kept, so the part of the parent that the window leaves can be repainted.
    RECT old = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      moved = x != old.left || y != old.top;
      // A move keeps the size, so the right and bottom edges follow from the old extent.
      w->rect.right = x + (old.right - old.left);
      w->rect.bottom = y + (old.bottom - old.top);
      w->rect.left = x;
      w->rect.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      cx = std::max(cx, 0);
      cy = std::max(cy, 0);
      sized = cx != old.right - old.left || cy != old.bottom - old.top;
      // Measured from the left and top edges as they are now, so a move and a resize in one call
      // combine.
      w->rect.right = w->rect.left + cx;
      w->rect.bottom = w->rect.top + cy;
#ifdef HU_HAVE_GDI
      if (sized && w->surface) platform::gdi::ResizeSurface(*w->surface, cx, cy);
#endif
      if (sized) w->ncDirty = true;
    }
    if (!(flags & SWP_NOZORDER)) {
      auto& sib = Siblings(*w);
      // Removed before its new place is sought: with A, B, C, putting A after C leaves B, C and
      // then gives B, C, A.
      sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
      bool top = !w->parent;
      // Topmost on sets WS_EX_TOPMOST; topmost off and the bottom clear it.
      if (top && after == HWND_TOPMOST) w->topmost = true;
      if (top && (after == HWND_NOTOPMOST || after == HWND_BOTTOM)) w->topmost = false;
      if (top) w->exStyle = w->topmost ? (w->exStyle | WS_EX_TOPMOST) : (w->exStyle & ~DWORD(WS_EX_TOPMOST));
      // The start of the normal band. A window that is not topmost goes no higher than this when
      // brought to the top, so topmost windows stay above it.
      auto firstNormal = [&] {
        return std::find_if(sib.begin(), sib.end(), [](HWND o) {
          Window* ow = Find(o);
          return ow && !ow->topmost;
        });
      };
      std::vector<HWND>::iterator at;
      if (after == HWND_TOP || after == HWND_NOTOPMOST || after == HWND_TOPMOST)
        at = (top && !w->topmost) ? firstNormal() : sib.begin();
      else if (after == HWND_BOTTOM)
        at = sib.end();
      else {
        at = std::find(sib.begin(), sib.end(), after);
        // Goes directly below the named window. One that is not in this list, such as another
        // process's, puts the window at the front here, and the bus is given the real neighbour
        // below.
        at = at == sib.end() ? sib.begin() : at + 1;
      }
      sib.insert(at, h);
      if (visible) InvalidateLocked(*w, nullptr, true);
    }
    // Shown or hidden through the style alone: WM_SHOWWINDOW is not sent and nothing is activated.
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    if ((moved || sized || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) && !(flags & SWP_NOREDRAW)) {
      if (visible && w->parent) {
        if (Window* p = Find(w->parent)) InvalidateLocked(*p, &old, true);
      }
      if (VisibleChain(*w)) InvalidateLocked(*w, nullptr, true);
    }
    // Read under the lock, so the messages sent later carry the geometry this call set, even if
    // another thread changes it meanwhile.
    client = ClientRectOf(*w);
    pos = MAKELPARAM(w->rect.left, w->rect.top);
    Notify();
  }
  if (topLevel) {
    // The code SyncWindow takes: 0 keeps the order, 1 is top, 2 is bottom, 3 is after the named
    // window.
    int z = 0;
    if (!(flags & SWP_NOZORDER))
      z = after == HWND_BOTTOM ? 2 : (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) ? 1 : 3;
    SyncWindow(h, z, after);
  }
  // Sent only for a real change and after the bus is told, so setting the same rectangle again
  // sends neither message.
  if (moved) SendMessageW(h, WM_MOVE, 0, pos);
  if (sized) SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  return TRUE;
}

BOOL BringWindowToTop(HWND h) { return SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// --- geometry ---

BOOL GetWindowRect(HWND h, LPRECT r) {
  if (!r) return FALSE;
  if (IsRemote(h)) {
    RemoteWindow rw;
    if (!FindRemote(h, &rw)) return FALSE;
    *r = rw.rect;
    return TRUE;
  }
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return FALSE;
  // The stored rectangle of a child is relative to its parent, so the screen position is summed up
  // the chain and only the size is taken from it.
  POINT o = WindowOrigin(*w);
  *r = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND h, LPRECT r) {
  if (!r) return FALSE;
  if (IsRemote(h)) {
    RemoteWindow rw;
    if (!FindRemote(h, &rw)) return FALSE;
    *r = {0, 0, rw.rect.right - rw.rect.left, rw.rect.bottom - rw.rect.top};
    return TRUE;
  }
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return FALSE;
  *r = ClientRectOf(*w);
  return TRUE;
}

BOOL ClientToScreen(HWND h, LPPOINT p) {
  if (!p) return FALSE;
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return FALSE;
  POINT o = ClientOrigin(*w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND h, LPPOINT p) {
  if (!p) return FALSE;
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return FALSE;
  POINT o = ClientOrigin(*w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
  auto lock = Lock();
  // A null window stands for the screen, whose origin is (0, 0).
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* w = FindOrFail(from);
    if (!w) return 0;
    a = ClientOrigin(*w);
  }
  if (to) {
    Window* w = FindOrFail(to);
    if (!w) return 0;
    b = ClientOrigin(*w);
  }
  // With client origins (100, 50) and (30, 20) the shift is (70, 30), so the point (1, 1) becomes
  // (71, 31). The shift is also the result, packed in two halves.
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < n; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  return MAKELONG(dx, dy);
}

// --- text ---

BOOL SetWindowTextW(HWND h, LPCWSTR text) {
  {
    auto lock = Lock();
    // Checked first so that a bad handle sets the error. The text itself changes through
    // WM_SETTEXT, which the window's procedure may handle in its own way.
    if (!FindOrFail(h)) return FALSE;
  }
  return SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND h, LPWSTR out, int max) {
  if (IsRemote(h)) {
    RemoteWindow rw;
    if (!FindRemote(h, &rw)) {
      if (out && max > 0) out[0] = 0;
      return 0;
    }
    return CopyText(rw.title, out, max);
  }
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) {
    if (out && max > 0) out[0] = 0;
    return 0;
  }
  // Read straight from the record, without asking the window's procedure.
  return CopyText(w->text, out, max);
}

int GetWindowTextLengthW(HWND h) {
  if (IsRemote(h)) {
    RemoteWindow rw;
    return FindRemote(h, &rw) ? static_cast<int>(rw.title.size()) : 0;
  }
  auto lock = Lock();
  Window* w = FindOrFail(h);
  return w ? static_cast<int>(w->text.size()) : 0;
}

// --- window longs ---

static LONG_PTR SetWindowLongLocal(HWND h, int index, LONG_PTR value);

LONG_PTR GetWindowLongW(HWND h, int index) {
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWL_ID: return w->id;
    case GWL_USERDATA: return w->userData;
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetWindowLongW(HWND h, int index, LONG_PTR value) {
  LONG_PTR r = SetWindowLongLocal(h, index, value);
  // The style holds the visible bit, which the bus has to know. Done here because
  // SetWindowLongLocal has released the lock by the time it returns.
  if (index == GWL_STYLE) SyncWindow(h);
  return r;
}

static LONG_PTR SetWindowLongLocal(HWND h, int index, LONG_PTR value) {
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // Replaces the procedure of this one window; its class and the other windows of that class
      // keep theirs. The old procedure is returned so that the new one can call on it.
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWL_STYLE:
      old = w->style;
      w->style = static_cast<DWORD>(value);
      // A new border or caption changes the frame widths and with them the client area, so they
      // are recalculated before any repainting.
      UpdateNonClientLocked(*w);
      // Shown or hidden through the style: repainted as by ShowWindow, without its messages.
      if ((old ^ w->style) & WS_VISIBLE) {
        if (w->style & WS_VISIBLE)
          InvalidateLocked(*w, nullptr, true);
        else
          ExposeLocked(*w);
      }
      return old;
    case GWL_EXSTYLE:
      old = w->exStyle;
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWL_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// --- find ---

HWND FindWindowW(LPCWSTR className, LPCWSTR title) {
  // A null argument matches any window; the tests below look at the pointers, not at these lowered
  // copies.
  std::u16string cls = className ? Lower(className) : u"";
  std::u16string text = title ? Lower(title) : u"";
  // The windows of every process of the root, in z-order; then this process's own
  // (the platform's windows are not on the bus).
  if (BusJoined()) {
    for (auto& t : platform::bus::TopWindows()) {
      if (className && Lower(t.cls) != cls) continue;
      if (title && Lower(t.title) != text) continue;
      return t.hwnd;
    }
  }
  auto lock = Lock();
  for (HWND h : State().topLevels) {
    Window* w = Find(h);
    if (!w) continue;
    if (className && Lower(w->cls->name) != cls) continue;
    if (title && Lower(w->text) != text) continue;
    return h;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

// --- enable, focus, activation ---

BOOL EnableWindow(HWND h, BOOL enable) {
  bool wasDisabled;
  {
    auto lock = Lock();
    Window* w = FindOrFail(h);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // Already in the wanted state, so no WM_ENABLE: enabling an enabled window compares false with
    // false and returns FALSE.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    UserState& s = State();
    // A disabled window gives up focus and capture here without WM_KILLFOCUS.
    if (!enable && s.focus == h) s.focus = nullptr;
    if (!enable && s.capture == h) s.capture = nullptr;
  }
  SendMessageW(h, WM_ENABLE, enable, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND h) {
  auto lock = Lock();
  Window* w = Find(h);
  return w && !(w->style & WS_DISABLED);
}

HWND SetFocus(HWND h) {
  HWND old;
  {
    auto lock = Lock();
    UserState& s = State();
    if (h && !FindOrFail(h)) return nullptr;
    old = s.focus;
    if (old == h) return old;
    // Changed before the messages go out, so GetFocus in either handler already names the new
    // window.
    s.focus = h;
  }
  // Sent as notifications, so a window of another thread does not hold up the caller.
  if (old) SendNotifyMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
  if (h) SendNotifyMessageW(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  auto lock = Lock();
  return State().focus;
}

static void ActivateTopLevel(HWND h) {
  HWND old;
  {
    auto lock = Lock();
    Window* w = Find(h);
    if (!w || w->parent) return;
    UserState& s = State();
    old = s.active;
    s.active = h;
  }
  // The foreground of the root: a window of another process that loses it is told.
  HWND before = TakeForeground(h);
  HWND remoteLoser = before && before != h && IsRemote(before) ? before : nullptr;
  // Activating the active window again is silent, unless the foreground was with another process
  // and has to be taken from it.
  if (old == h && !remoteLoser) return;
  if (remoteLoser) SendNotifyMessageW(remoteLoser, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(h));
  if (old && old != h) SendNotifyMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(h));
  // Names the window that lost activation, with the other process's window preferred over the
  // former one of this process.
  SendNotifyMessageW(h, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(remoteLoser ? remoteLoser : old));
}

HWND SetActiveWindow(HWND h) {
  HWND old = GetActiveWindow();
  {
    auto lock = Lock();
    Window* w = FindOrFail(h);
    if (!w) return nullptr;
    // Only top-level windows can be active, so a child passes the request to the window it is in.
    if (w->parent) h = TopLevelOf(*w)->hwnd;
  }
  ActivateTopLevel(h);
  return old;
}

HWND GetActiveWindow() {
  auto lock = Lock();
  return State().active;
}

BOOL SetForegroundWindow(HWND h) {
  if (IsRemote(h)) return RemoteSetForeground(h);
  {
    auto lock = Lock();
    Window* w = FindOrFail(h);
    if (!w) return FALSE;
    h = TopLevelOf(*w)->hwnd;
  }
  // Raised first and then activated, each call taking the lock for itself.
  BringWindowToTop(h);
  ActivateTopLevel(h);
  return TRUE;
}

HWND GetForegroundWindow() {
  // On a bus the foreground may be another process's window; off it, the active window of this
  // process stands in.
  if (BusJoined()) return platform::bus::ForegroundWindow();
  return GetActiveWindow();
}

HWND SetCapture(HWND h) {
  auto lock = Lock();
  UserState& s = State();
  HWND old = s.capture;
  // A bad handle leaves the current capture in place; null is accepted and clears it.
  if (h && !FindOrFail(h)) return nullptr;
  s.capture = h;
  return old;
}

BOOL ReleaseCapture() {
  auto lock = Lock();
  State().capture = nullptr;
  return TRUE;
}

HWND GetCapture() {
  auto lock = Lock();
  return State().capture;
}

// --- metrics ---

UINT GetDoubleClickTime() { return 500; }
