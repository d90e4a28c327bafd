// Internals of the window manager, shared by its source files. Everything here
// is guarded by platform::KernelLock(), so queue waits go through KernelWait.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi/surface.h"
#include "kernel/object.h"
#include "user/messages.h"
#include "user/timers.h"
#include "user/windows.h"

namespace platform::user {

// A window handle is a 32-bit value: the process slot in bits 20..30 and a
// serial number below. Windows of other processes (the device bus) carry their
// process's slot; every call checks the slot before looking a window up here.
constexpr uint32_t kSerialBits = 20;
constexpr uint32_t kSerialMask = (1u << kSerialBits) - 1;
uint32_t LocalSlot();
// The slot of a process off the bus; windows made before it joins keep it and
// stay this process's own (the bus never hands it out).
constexpr uint32_t kPrivateSlot = 1;
// The device bus gives each process of a root its slot when it joins.
void SetLocalSlot(uint32_t slot);
inline uint32_t HandleValue(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }
inline HWND MakeHwnd(uint32_t v) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(v)); }

struct WindowClass {
  std::u16string name;  // as registered
  UINT style = 0;
  WNDPROC proc = nullptr;
  HBRUSH background = nullptr;
  HINSTANCE instance = nullptr;
  int wndExtra = 0;
};
using ClassPtr = std::shared_ptr<WindowClass>;

struct Window {
  HWND hwnd = nullptr;
  ClassPtr cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::u16string text;
  HWND parent = nullptr;  // child windows only
  HWND owner = nullptr;   // top-level windows only
  std::vector<HWND> children;  // top of the z-order first
  RECT rect{};  // in the parent's client coordinates, or the screen's
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  DWORD threadId = 0;  // 0: the platform's own window, served on the caller's thread
  bool topmost = false;
  bool destroying = false;
  // Update region as one rectangle in client coordinates.
  bool invalid = false;
  bool erase = false;
  RECT update{};
  gdi::SurfacePtr surface;  // top-level windows
  // The frame and caption kept outside the client area (left, top, right,
  // bottom widths): a top-level dialog's only; every other window is all client.
  RECT nc{};
  bool ncDirty = false;  // the frame is drawn again at the next BeginPaint
};
using WindowPtr = std::shared_ptr<Window>;

struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool notify = false;  // no reply wanted
  bool started = false;
  bool done = false;
  bool failed = false;
  LRESULT result = 0;
  DWORD senderPid = 0;  // 0: this process
  // A copy of a WM_COPYDATA payload, owned by the message (lParam points at `cds`).
  std::vector<uint8_t> payload;
  COPYDATASTRUCT cds{};
  // Run on the window's thread in place of its procedure (operations asked by another process).
  std::function<LRESULT()> action;
  // Called once, lock held, when the message is done or failed.
  std::function<void(SentMessage&)> onDone;
};
using SentPtr = std::shared_ptr<SentMessage>;

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  uint64_t due;
  TIMERPROC proc;
};

// A posted message and the process that posted it (0: this process).
struct Posted : MSG {
  Posted(const MSG& m, DWORD from = 0) : MSG(m), from(from) {}
  DWORD from;
};

struct Queue {
  DWORD threadId = 0;
  std::deque<SentPtr> sent;
  std::deque<Posted> posted;
  std::deque<MSG> input;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  uint64_t lastPumpMs = 0;  // for SMTO_ABORTIFHUNG
  int inSend = 0;
  MSG last{};
  DWORD lastFrom = 0;  // the process that posted `last`
};
using QueuePtr = std::shared_ptr<Queue>;

struct TouchState {
  bool down = false;
  HWND downWindow = nullptr;
  HWND lastDownWindow = nullptr;
  uint64_t lastDownMs = 0;
  POINT lastDownPt{};
  bool lastWasDouble = false;
};

struct UserState {
  std::unordered_map<uint32_t, WindowPtr> windows;
  std::vector<HWND> topLevels;  // top of the z-order first
  uint32_t nextSerial = 1;
  std::map<std::u16string, ClassPtr> classes;  // key: lower-case name
  std::unordered_map<DWORD, QueuePtr> queues;
  std::map<std::u16string, UINT> registered;   // key: lower-case name
  UINT nextRegistered = 0xC000;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  TouchState touch;
  std::map<uintptr_t, HWND> dcs;  // DCs handed out, by the window they belong to
  std::map<uintptr_t, gdi::SurfacePtr> paints;  // BeginPaint's DCs, by the surface they paint
  // DCs on windows of other processes: they draw into a copy of the window's
  // picture, which ReleaseDC hands back to the window's process.
  std::map<uintptr_t, std::pair<HWND, gdi::SurfacePtr>> remoteDcs;
};

// A key message taken from the queue sets the thread's key state (GetKeyState).
void NoteKeyRetrieved(const MSG& m);
bool ThreadKeyDown(UINT vk);
// Lock held: the standard controls' and the dialog's classes join the system classes.
void AddControlClassesLocked(UserState& s);
// Lock held: the state (made on first use, with the system classes and the task bar).
UserState& State();
std::unique_lock<std::mutex> Lock();

DWORD CurrentThreadId();
std::u16string Lower(std::u16string_view s);
std::u16string Wide(LPCWSTR s);

// Lock held.
Window* Find(HWND h);
Window* FindOrFail(HWND h);  // sets ERROR_INVALID_WINDOW_HANDLE
Queue& QueueOf(DWORD threadId);  // made when missing
Queue* ExistingQueue(DWORD threadId);
std::vector<HWND>& Siblings(Window& w);
bool VisibleChain(const Window& w);
POINT ClientOrigin(const Window& w);  // in screen coordinates
POINT WindowOrigin(const Window& w);  // the window's top left corner, in screen coordinates
// The frame widths of a top-level window of a class with this style (see Window::nc).
RECT NonClientInsets(const std::u16string& className, DWORD style);
// Lock held: takes the frame widths the window's style gives it now.
void UpdateNonClientLocked(Window& w);
Window* TopLevelOf(Window& w);
RECT ClientRectOf(const Window& w);
void Notify();
// What the queue waits are woken by: Notify, and every notice to all waits.
extern const void* const kQueueKey;

// Lock held: marks an area (client coordinates of w) invalid; children overlapped
// are invalidated too unless w clips them.
void InvalidateLocked(Window& w, const RECT* r, bool erase);
// Visible part of a window in its top-level surface's coordinates.
std::vector<RECT> VisibleClip(Window& w, POINT* origin);
// Lock held: removes what a destroyed window leaves in queues and state.
void ForgetWindowLocked(Window& w);
void ForgetTimersLocked(HWND hwnd);

// Lock not held: calls a procedure.
LRESULT CallProc(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp);
// Lock held on entry and exit: serves every send waiting in `q`.
void ServeSentLocked(std::unique_lock<std::mutex>& lock, Queue& q);
// Lock held: finds a due timer, marks it retrieved; fills msg.
bool TakeTimerLocked(Queue& q, HWND filter, MSG* msg, bool remove);
uint64_t NextTimerDueLocked(const Queue& q);
// Lock held: a window of the thread with an update region, parents first.
HWND PaintCandidateLocked(DWORD threadId, HWND filter);

// Fills the client area with the class background; false when there is none.
bool EraseBackground(HWND h, HDC dc);

// Lock held: a send that will not be served is done, failed.
void FailSentLocked(SentMessage& sm);
// Lock held: marks a send done and tells whoever waits.
void FinishSentLocked(SentMessage& sm);
bool PostFromLocked(Queue& q, const MSG& m, DWORD from);

// --- windows of other processes (remote.cpp) ---
// A handle whose slot is another process's.
bool IsRemote(HWND h);
// Joins the bus's window traffic (lock held): when the state is made, and
// whenever the process joins a bus later.
void AttachBusLocked(UserState& s);
bool BusJoined();
// Lock not held: tells the bus what a local top-level window looks like now
// (or that it is gone). z: 0 keep, 1 top, 2 bottom, 3 after `after`.
void SyncWindow(HWND h, int z = 0, HWND after = nullptr);
// Lock held on entry and exit: sends to another process's window and waits,
// serving sends made to this thread meanwhile.
LRESULT RemoteSendLocked(std::unique_lock<std::mutex>& lock, HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT flags,
                         uint64_t deadline, bool notify, bool* ok);
BOOL RemotePost(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// Posts or sends to the top-level windows of every other process (lock not held).
void RemoteBroadcast(UINT msg, WPARAM wp, LPARAM lp, bool send, bool notify, uint64_t deadline = kNoDeadline);
// Window operations on another process's window, carried out on its thread.
BOOL RemoteSetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL RemoteShowWindow(HWND h, int cmd);
BOOL RemoteSetForeground(HWND h);
// A DC on another process's top-level window (lock not held); null when it is gone.
HDC RemoteGetDC(HWND h);
// Hands a remote DC's picture back and frees it; false when `dc` is not one.
bool RemoteReleaseDC(HDC dc);
// The table's record of another process's window; false (with ERROR_INVALID_WINDOW_HANDLE) when gone.
struct RemoteWindow {
  DWORD pid, tid;
  std::u16string title, cls;
  RECT rect;
  bool visible, topmost;
};
bool FindRemote(HWND h, RemoteWindow* out);
// Every top-level window of the root in z-order, or empty when not on a bus.
std::vector<HWND> GlobalTopLevels();
// The foreground window of the root changes to h (null: keep); gives the one before.
HWND TakeForeground(HWND h);
DWORD CurrentSenderPid();

// Rectangle lists.
std::vector<RECT> SubtractRect(const std::vector<RECT>& from, const RECT& cut);
bool Intersect(const RECT& a, const RECT& b, RECT* out);

}  // namespace platform::user
