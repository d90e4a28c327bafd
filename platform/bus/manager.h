// What the window manager uses of the bus: incoming frames of its kinds,
// requests it waits on under KernelLock (so a waiting thread keeps serving
// sends made to it), the root's table of top-level windows, and registered
// message names.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/wire.h"

namespace platform::bus {

// Answers a replied frame once, from any thread; the body is an EncodeReply body.
using Replier = std::function<void(std::span<const uint8_t> replyBody)>;
using FrameHandler =
    std::function<void(DWORD senderPid, uint32_t kind, std::span<const uint8_t> body, Replier reply)>;
// Serves the kinds kPost..kSurfaceWrite; called on the bus thread, it must not block
// nor keep `body` past its return.
void SetWindowManagerHandler(FrameHandler handler);
// Told each time this process joins a root's bus (true) or leaves it (false),
// with no lock of the bus held; told at once when it has joined already.
void SetJoinListener(void (*listener)(bool joined));

// Starts a request to a process; 0 with ERROR_INVALID_WINDOW_HANDLE when the process is gone.
// The frame's body is `body` and then `tail` (a record and the payload after it).
uint64_t StartRequest(DWORD pid, uint32_t kind, std::span<const uint8_t> body, std::span<const uint8_t> tail = {});
// One-way frame of the window manager (posts, notifications); false when the process is gone.
bool SendOneWay(DWORD pid, uint32_t kind, std::span<const uint8_t> body, std::span<const uint8_t> tail = {});
enum class ReplyState { Waiting, Done, Gone };
// KernelLock held. A finished request is taken once (TakeReplyLocked) or dropped.
ReplyState ReplyStateLocked(uint64_t id);
bool TakeReplyLocked(uint64_t id, ReplyRecord* record, std::vector<uint8_t>* bytes);
void DropRequestLocked(uint64_t id);

// The table of top-level windows, in z-order across processes.
enum class ZOrder { Keep, Top, Bottom, After };
struct WindowState {
  HWND hwnd = nullptr;
  DWORD tid = 0;
  std::u16string title, cls;
  RECT rect{};
  bool visible = false;
  bool topmost = false;
};
// Adds or updates a window of this process; a new window goes on top of its band.
void PublishWindow(const WindowState& w, ZOrder z = ZOrder::Keep, HWND after = nullptr);
void RemoveWindow(HWND h);
// Records the foreground window and returns the one before (null when none lives).
HWND SetForegroundRecord(HWND h);
// A live top-level window of the table.
bool FindTopWindow(HWND h, TopWindow* out);

// One number per name (compared without regard to case) for every process of
// the root, from 0xC000; 0 when the table is unusable or full.
UINT RegisterMessageName(std::u16string_view name);

// Titles and class names longer than this are cut in the table.
constexpr size_t kMaxTitle = 127;
constexpr size_t kMaxClass = 63;

}  // namespace platform::bus
