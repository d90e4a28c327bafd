/*
 * Runs bus bytes through the table decoder or the frame splitter and traps when a decoded result
 * breaks its size or termination rule. The low bit of byte 0 chooses the path; on the frame path
 * each body SplitFrames hands over goes to the decoder for its kind.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "bus/table.h"
#include "bus/wire.h"

using namespace platform::bus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> in(data + 1, size - 1);
  if (data[0] & 1) {
    detail::Table t;
    if (detail::DecodeTable(std::string(in.begin(), in.end()), &t))
      for (auto& w : t.windows)
        if (w.title[kMaxTitle] != 0 || w.cls[kMaxClass] != 0) __builtin_trap();
    return 0;
  }
  bool bad = false;
  size_t used = SplitFrames(in, [](const FrameHeader& h, std::span<const uint8_t> body) {
    if (body.size() != h.size) __builtin_trap();
    WireMessage m;
    ReplyRecord r;
    std::span<const uint8_t> bytes;
    WindowOpRecord op;
    switch (h.kind) {
      case kReply: DecodeReply(body, &r, &bytes); break;
      case kWindowOp: DecodeWindowOp(body, &op); break;
      case kSurfaceRead:
      case kSurfaceWrite: {
        SurfaceRecord sr;
        std::span<const uint8_t> pixels;
        // A decoded write of 10 by 5 must carry 10 * 5 * 4 = 200 pixel bytes, a read none; a
        // refused body is not checked.
        if (DecodeSurface(body, h.kind == kSurfaceWrite, &sr, &pixels) &&
            pixels.size() != (h.kind == kSurfaceWrite ? size_t(sr.width) * sr.height * 4 : 0))
          __builtin_trap();
        break;
      }
      default:
        if (DecodeMessage(body, &m) && m.copyData && m.payload.size() != body.size() - sizeof(MessageRecord))
          __builtin_trap();
        break;
    }
  }, &bad);
  if (used > in.size()) __builtin_trap();
  return 0;
}
