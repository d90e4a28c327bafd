// Feeds the screen's record decoders what a hostile process might send.
#include <cstddef>
#include <cstdint>

#include "display/display.h"

// Passes the same bytes in turn to the frame, frame request and touch decoders. Each picture of a
// decoded frame must hold exactly width * height pixels; the other two results are not checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> body(data, size);
  platform::display::Frame frame;
  if (platform::display::DecodeFrame(body, &frame)) {
    for (const auto& p : frame.pictures)
      if (p.pixels.size() != size_t(p.width) * size_t(p.height)) __builtin_trap();
  }
  std::vector<uint32_t> hwnds;
  uint32_t want = 0;
  platform::display::DecodeFrameRequest(body, &hwnds, &want);
  platform::user::TouchKind kind;
  int x, y;
  platform::display::DecodeTouch(body, &kind, &x, &y);
  return 0;
}
