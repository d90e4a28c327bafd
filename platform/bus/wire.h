// Frames between the processes of a root. Everything here is read from
// another process, so every decoder checks every size against what it got.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kernel/types.h"

namespace platform::bus {

constexpr uint32_t kFrameMagic = 0x46425548;  // "HUBF"
constexpr uint32_t kMaxFrameBody = 16u << 20;  // a full screen of 32-bit pixels fits many times

// Frame kinds below 0x100 belong to the bus and the window manager.
enum FrameKind : uint32_t {
  kPost = 1,           // a MessageRecord, no reply
  kSend = 2,           // a MessageRecord, replied with a ReplyRecord whose result is the LRESULT
  kSendNotify = 3,     // a MessageRecord, no reply
  kReply = 4,          // a ReplyRecord and the reply's bytes
  kWindowOp = 5,       // a WindowOpRecord, replied
  kBroadcastPost = 6,  // a MessageRecord to every top-level window of the receiver
  kBroadcastSend = 7,  // the same, replied once every window has handled it
  kSurfaceRead = 8,    // a SurfaceRecord without pixels; replied with a SurfaceRecord and the pixels
  kSurfaceWrite = 9,   // a SurfaceRecord and its pixels, drawn by a DC of another process; replied
  kFirstAreaKind = 0x100,
};

struct FrameHeader {
  uint32_t magic;
  uint32_t kind;
  uint32_t size;  // bytes of body after the header
  uint32_t senderPid;
  uint64_t id;  // request id, echoed by the reply
};
static_assert(sizeof(FrameHeader) == 24);

constexpr uint32_t kMessageHasCopyData = 1;

struct MessageRecord {
  uint32_t hwnd;
  uint32_t msg;
  uint64_t wParam;
  uint64_t lParam;
  uint32_t senderTid;
  uint32_t flags;
  uint64_t copyDwData;  // COPYDATASTRUCT::dwData
  uint32_t copyCbData;  // bytes of payload after the record
  uint32_t reserved;
};
static_assert(sizeof(MessageRecord) == 48);

enum ReplyStatus : uint32_t {
  kReplyOk = 0,
  kReplyNoWindow = 1,    // the window is not (or no longer) there
  kReplyNoHandler = 2,   // nobody serves the kind
  kReplyRefused = 3,     // the frame was malformed
};

struct ReplyRecord {
  int64_t result;
  uint32_t status;
  uint32_t reserved;
};
static_assert(sizeof(ReplyRecord) == 16);

enum WindowOp : uint32_t {
  kOpSetWindowPos = 1,
  kOpShowWindow = 2,
  kOpSetForeground = 3,
};

struct WindowOpRecord {
  uint32_t hwnd;
  uint32_t op;
  uint32_t after;  // SetWindowPos insert-after, as its 32-bit value (HWND_TOP... sign-extended back)
  int32_t x, y, cx, cy;
  uint32_t flags;  // SWP_ flags, or the ShowWindow command
};
static_assert(sizeof(WindowOpRecord) == 32);

// The pixels of a top-level window's surface (32-bit, rows top-down).
struct SurfaceRecord {
  uint32_t hwnd;
  uint32_t width;
  uint32_t height;
  uint32_t reserved;
};
static_assert(sizeof(SurfaceRecord) == 16);
constexpr uint32_t kMaxSurfaceSide = 4096;

// Strict: sides within kMaxSurfaceSide and exactly width*height pixels after
// the record when `withPixels`, none otherwise.
bool DecodeSurface(std::span<const uint8_t> body, bool withPixels, SurfaceRecord* out,
                   std::span<const uint8_t>* pixels);

// A message as it crosses: the payload of WM_COPYDATA travels with it.
struct WireMessage {
  uint32_t hwnd = 0;
  UINT msg = 0;
  uint64_t wParam = 0;
  uint64_t lParam = 0;
  DWORD senderTid = 0;
  bool copyData = false;
  uint64_t dwData = 0;
  std::vector<uint8_t> payload;
};

// False for a bad magic, an unknown kind or a body above kMaxFrameBody.
bool DecodeFrameHeader(std::span<const uint8_t> bytes, FrameHeader* out);
std::vector<uint8_t> EncodeFrame(uint32_t kind, uint32_t senderPid, uint64_t id, std::span<const uint8_t> body);

// Splits a stream of frames: calls `each` for every complete frame at the start
// of `stream` and returns the bytes used. *bad is set (and splitting stops)
// at a header that does not decode; the connection is then dropped.
size_t SplitFrames(std::span<const uint8_t> stream,
                   const std::function<void(const FrameHeader&, std::span<const uint8_t> body)>& each, bool* bad);

std::vector<uint8_t> EncodeMessage(const WireMessage& m);
// The record alone, for a sender that writes the payload (`payloadSize` bytes)
// straight from its own buffer after it; m.payload is not read.
MessageRecord EncodeMessageRecord(const WireMessage& m, uint32_t payloadSize);
// True for the platform's messages whose parameters point into the sender's
// memory (WM_SETTEXT, WM_NOTIFY, ...): they cannot cross, and are refused
// both when sent and when received. WM_COPYDATA crosses with its payload.
bool CarriesPointer(uint32_t msg, uint64_t lParam);

// Strict: the body is exactly one record and, for WM_COPYDATA, exactly cbData
// bytes after it; a payload without the flag, or the flag on another message,
// and a message that carries a pointer, are refused.
bool DecodeMessage(std::span<const uint8_t> body, WireMessage* out);
// The same checks without taking the payload: *payload is the part of `body` after the record.
bool DecodeMessageHead(std::span<const uint8_t> body, WireMessage* out, std::span<const uint8_t>* payload);

std::vector<uint8_t> EncodeReply(uint32_t status, int64_t result, std::span<const uint8_t> bytes = {});
bool DecodeReply(std::span<const uint8_t> body, ReplyRecord* out, std::span<const uint8_t>* bytes);

bool DecodeWindowOp(std::span<const uint8_t> body, WindowOpRecord* out);

template <class T>
std::span<const uint8_t> BytesOf(const T& v) {
  return {reinterpret_cast<const uint8_t*>(&v), sizeof v};
}

}  // namespace platform::bus
