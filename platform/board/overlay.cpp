// What the overlay mixer "COD0:" shows: the text box of the last descriptor,
// its pixels copied during the call into this process's overlay layer of the
// screen, which every screenshot and the viewer lay over the composed screen
// while the process lives.
#include <algorithm>
#include <vector>

#include "board/board_private.h"
#include "gdi/screen.h"

namespace platform::board {

namespace {

uint32_t Rgb888(uint16_t v) {
  uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

}  // namespace

void StoreOverlay(const CodOverlayDescriptor& d, const void* pixels, size_t bytes) {
  size_t need = size_t(d.width) * d.height * 2;
  // Only a picture that fits the screen and lies wholly in the sender's buffer is shown.
  bool show = pixels && d.width && d.height && d.width <= kOverlayMaxWidth && d.height <= kOverlayMaxHeight &&
              need <= bytes;
  if (!show) {
    gdi::ClearOverlayPicture();
    return;
  }
  // The mixer shows the text box at the top left; the key colour lets the screen through.
  int boxW = int(std::min<DWORD>(d.textWidth, d.width)), boxH = int(std::min<DWORD>(d.textHeight, d.height));
  if (boxW <= 0 || boxH <= 0) {
    gdi::ClearOverlayPicture();
    return;
  }
  const auto* px = static_cast<const uint16_t*>(pixels);
  std::vector<uint32_t> box(size_t(boxW) * size_t(boxH));
  for (int y = 0; y < boxH; ++y)
    for (int x = 0; x < boxW; ++x) box[size_t(y) * size_t(boxW) + size_t(x)] = Rgb888(px[size_t(y) * d.width + size_t(x)]);
  gdi::SetOverlayPicture(box.data(), boxW, boxH, boxW, Rgb888(kOverlayKey565));
}

}  // namespace platform::board
