/*
 * Turns messages, replies, surfaces and window operations into bytes for another process and back.
 * A sender builds a body with EncodeMessage or EncodeReply and wraps it with EncodeFrame; a
 * receiver feeds its stream to SplitFrames, which checks headers and hands out bodies for the
 * matching decoder. Nothing here keeps state between calls. Decoders write their outputs only once
 * the input has passed the checks, and the spans they return point into the caller's buffer, so
 * they last no longer than it does.
 */
#include "bus/wire.h"

#include <cstring>

#define WM_COPYDATA_VALUE 0x004A

namespace platform::bus {

namespace {
// Kinds 10 to 0xFF are refused; from 0x100 up any value passes, since the areas number their own.
bool KnownKind(uint32_t kind) { return (kind >= kPost && kind <= kSurfaceWrite) || kind >= kFirstAreaKind; }
}  // namespace

// WM_COPYDATA is not listed because DecodeMessageHead treats its lParam separately.
bool CarriesPointer(uint32_t msg, uint64_t lParam) {
  switch (msg) {
    case 0x0001:  // WM_CREATE
    case 0x0081:  // WM_NCCREATE
    case 0x000C:  // WM_SETTEXT
    case 0x000D:  // WM_GETTEXT
    case 0x0046:  // WM_WINDOWPOSCHANGING
    case 0x0047:  // WM_WINDOWPOSCHANGED
    case 0x004E:  // WM_NOTIFY
    case 0x0053:  // WM_HELP
      return true;
    case 0x001A:  // WM_SETTINGCHANGE: lParam names a section when it is not 0
      return lParam != 0;
  }
  return false;
}

bool DecodeFrameHeader(std::span<const uint8_t> bytes, FrameHeader* out) {
  if (bytes.size() != sizeof(FrameHeader)) return false;
  FrameHeader h;
  // Copied rather than cast: a header may start at any offset in the stream, so it need not be
  // aligned.
  std::memcpy(&h, bytes.data(), sizeof h);
  if (h.magic != kFrameMagic || !KnownKind(h.kind) || h.size > kMaxFrameBody) return false;
  *out = h;
  return true;
}

std::vector<uint8_t> EncodeFrame(uint32_t kind, uint32_t senderPid, uint64_t id, std::span<const uint8_t> body) {
  FrameHeader h{kFrameMagic, kind, static_cast<uint32_t>(body.size()), senderPid, id};
  std::vector<uint8_t> out(sizeof h + body.size());
  std::memcpy(out.data(), &h, sizeof h);
  // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
  if (!body.empty()) std::memcpy(out.data() + sizeof h, body.data(), body.size());
  return out;
}

// The caller keeps the bytes past the returned count and passes them again with what arrives next.
// With 70 bytes holding a frame with a 10-byte body (34 in all) and then a header announcing 20,
// only 12 body bytes are there, so the result is 34. Frames ahead of a bad header have already
// been delivered.
size_t SplitFrames(std::span<const uint8_t> stream,
                   const std::function<void(const FrameHeader&, std::span<const uint8_t> body)>& each, bool* bad) {
  size_t at = 0;
  *bad = false;
  while (stream.size() - at >= sizeof(FrameHeader)) {
    FrameHeader h;
    if (!DecodeFrameHeader(stream.subspan(at, sizeof h), &h)) {
      *bad = true;
      break;
    }
    // Subtracting from what is left, rather than adding to `at`, cannot wrap, as the loop
    // condition guarantees a whole header.
    if (stream.size() - at - sizeof h < h.size) break;  // the rest is still on its way
    each(h, stream.subspan(at + sizeof h, h.size));
    at += sizeof h + h.size;
  }
  return at;
}

MessageRecord EncodeMessageRecord(const WireMessage& m, uint32_t payloadSize) {
  MessageRecord r{};
  r.hwnd = m.hwnd;
  r.msg = m.msg;
  r.wParam = m.wParam;
  r.lParam = m.lParam;
  r.senderTid = m.senderTid;
  r.flags = m.copyData ? kMessageHasCopyData : 0;
  // Copied whatever the flag says, while the decoder refuses a nonzero value on an ordinary
  // message, so dwData must stay 0 there.
  r.copyDwData = m.dwData;
  r.copyCbData = m.copyData ? payloadSize : 0;
  return r;
}

std::vector<uint8_t> EncodeMessage(const WireMessage& m) {
  MessageRecord r = EncodeMessageRecord(m, static_cast<uint32_t>(m.payload.size()));
  // A payload left in a message without copyData is not sent: copyCbData is then 0 and the body is
  // the bare 48 bytes.
  std::vector<uint8_t> out(sizeof r + r.copyCbData);
  std::memcpy(out.data(), &r, sizeof r);
  if (r.copyCbData) std::memcpy(out.data() + sizeof r, m.payload.data(), r.copyCbData);
  return out;
}

bool DecodeMessageHead(std::span<const uint8_t> body, WireMessage* out, std::span<const uint8_t>* payload) {
  if (body.size() < sizeof(MessageRecord)) return false;
  MessageRecord r;
  std::memcpy(&r, body.data(), sizeof r);
  if (r.flags & ~kMessageHasCopyData) return false;
  if (CarriesPointer(r.msg, r.lParam)) return false;
  bool copy = (r.flags & kMessageHasCopyData) != 0;
  if (copy != (r.msg == WM_COPYDATA_VALUE)) return false;
  if (!copy && (r.copyCbData != 0 || r.copyDwData != 0)) return false;
  // The first size check keeps this subtraction from wrapping.
  if (body.size() - sizeof r != r.copyCbData) return false;
  out->hwnd = r.hwnd;
  out->msg = r.msg;
  out->wParam = r.wParam;
  // For WM_COPYDATA lParam is the address of the sender's structure, meaningless here; the
  // receiver rebuilds it from dwData and the payload.
  out->lParam = copy ? 0 : r.lParam;
  out->senderTid = r.senderTid;
  out->copyData = copy;
  out->dwData = r.copyDwData;
  out->payload.clear();
  *payload = body.subspan(sizeof r);
  return true;
}

// Copies the payload, so unlike the head-only form the result outlives `body`.
bool DecodeMessage(std::span<const uint8_t> body, WireMessage* out) {
  WireMessage m;
  std::span<const uint8_t> payload;
  if (!DecodeMessageHead(body, &m, &payload)) return false;
  m.payload.assign(payload.begin(), payload.end());
  *out = std::move(m);
  return true;
}

std::vector<uint8_t> EncodeReply(uint32_t status, int64_t result, std::span<const uint8_t> bytes) {
  // The record's field order puts result before status, the reverse of the parameters.
  ReplyRecord r{result, status, 0};
  std::vector<uint8_t> out(sizeof r + bytes.size());
  std::memcpy(out.data(), &r, sizeof r);
  if (!bytes.empty()) std::memcpy(out.data() + sizeof r, bytes.data(), bytes.size());
  return out;
}

bool DecodeReply(std::span<const uint8_t> body, ReplyRecord* out, std::span<const uint8_t>* bytes) {
  if (body.size() < sizeof(ReplyRecord)) return false;
  ReplyRecord r;
  std::memcpy(&r, body.data(), sizeof r);
  if (r.status > kReplyRefused || r.reserved != 0) return false;
  *out = r;
  *bytes = body.subspan(sizeof r);
  return true;
}

bool DecodeSurface(std::span<const uint8_t> body, bool withPixels, SurfaceRecord* out,
                   std::span<const uint8_t>* pixels) {
  if (body.size() < sizeof(SurfaceRecord)) return false;
  SurfaceRecord r;
  std::memcpy(&r, body.data(), sizeof r);
  if (r.width > kMaxSurfaceSide || r.height > kMaxSurfaceSide || r.reserved != 0) return false;
  // The side limit above keeps the product within 4096 * 4096 * 4 bytes, so it fits size_t. A 3 by
  // 2 surface needs 24 bytes; a zero side needs none.
  size_t want = withPixels ? size_t(r.width) * r.height * 4 : 0;
  if (body.size() - sizeof r != want) return false;
  *out = r;
  *pixels = body.subspan(sizeof r);
  return true;
}

bool DecodeWindowOp(std::span<const uint8_t> body, WindowOpRecord* out) {
  if (body.size() != sizeof(WindowOpRecord)) return false;
  WindowOpRecord r;
  std::memcpy(&r, body.data(), sizeof r);
  // Relies on the operations being numbered without gaps; a new one at the end must move the upper
  // bound.
  if (r.op < kOpSetWindowPos || r.op > kOpSetForeground) return false;
  *out = r;
  return true;
}

}  // namespace platform::bus
