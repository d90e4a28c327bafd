// The device bus: the processes of one device root find each other through a
// folder of the root (<root>/platform/bus) and exchange frames over a Unix
// socket each. The window manager carries windows and messages over it; other
// platform areas use the request/reply calls below.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kernel/types.h"

namespace platform::bus {

// The process joins the bus of its device root at InitProcess, or by calling
// Join; the window manager attaches whenever that is. A process joined to
// another root (a test's earlier one) leaves it first. False, with a clear
// debug line, when the bus folder is unusable; calls below then act on this
// process only.
bool Join();
bool Joined();
// Leaves the bus (tests, and the end of the process): the record and the
// windows of this process are removed, its requests waiting fail, and a later
// Join joins the bus of the root current then.
void Leave();

// Process ids are the host's (GetCurrentProcessId, PROCESS_INFORMATION,
// GetWindowThreadProcessId all agree). The window-handle slot is a small
// number the bus hands out, unique among the live processes of the root.
DWORD SelfPid();
uint32_t SelfSlot();
// Every live process of the root, stale entries (dead or reused pids) reaped.
std::vector<DWORD> LiveProcesses();
// The live process that owns a window-handle slot, 0 when none.
DWORD PidOfSlot(uint32_t slot);

struct TopWindow {
  HWND hwnd;
  DWORD pid;
  DWORD tid;
  std::u16string title, cls;
  RECT rect;
  bool visible;
  bool topmost;
};
// Every top-level window of every live process, top of the z-order first.
std::vector<TopWindow> TopWindows();
// The foreground window of the root (null when none or its process ended).
HWND ForegroundWindow();

// Generic request/reply between processes, for platform areas other than
// messages (the display uses it for frames and input). Handlers run on one
// thread of the receiver kept for them, one request at a time, in the order
// they came; a handler must not wait on a request to its own process.
// Kinds 0x100 and up are free for other areas.
using RequestHandler = std::function<std::vector<uint8_t>(DWORD senderPid, std::span<const uint8_t> body)>;
void SetRequestHandler(uint32_t kind, RequestHandler handler);
// False with the last error set when the process is gone (ERROR_INVALID_PARAMETER),
// the time-out passed (ERROR_TIMEOUT) or nobody serves the kind (ERROR_NOT_SUPPORTED).
bool Request(DWORD pid, uint32_t kind, std::span<const uint8_t> body, std::vector<uint8_t>* reply,
             DWORD timeoutMs);
// Several requests under way at once, so processes answer side by side rather
// than one after another: each gets its reply, or its error as Request would set
// it, all within the one time-out. `body` must live until RequestAll returns.
struct Ask {
  DWORD pid = 0;
  uint32_t kind = 0;
  std::span<const uint8_t> body;
  std::vector<uint8_t> reply;
  bool ok = false;
  DWORD error = 0;
};
void RequestAll(std::span<Ask> asks, DWORD timeoutMs);
// One-way frame: no reply; frames from one thread to one process keep their order.
bool Notify(DWORD pid, uint32_t kind, std::span<const uint8_t> body);

}  // namespace platform::bus
