// Internals of the window manager, shared by its source files. Everything here
// is guarded by platform::KernelLock(), so queue waits go through KernelWait.
#pragma once

#include <deque>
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
};
using SentPtr = std::shared_ptr<SentMessage>;

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  uint64_t due;
  TIMERPROC proc;
};

struct Queue {
  DWORD threadId = 0;
  std::deque<SentPtr> sent;
  std::deque<MSG> posted;
  std::deque<MSG> input;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  uint64_t lastPumpMs = 0;  // for SMTO_ABORTIFHUNG
  int inSend = 0;
  MSG last{};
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
};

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
Window* TopLevelOf(Window& w);
RECT ClientRectOf(const Window& w);
void Notify();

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

// Rectangle lists.
std::vector<RECT> SubtractRect(const std::vector<RECT>& from, const RECT& cut);
bool Intersect(const RECT& a, const RECT& b, RECT* out);

}  // namespace platform::user
