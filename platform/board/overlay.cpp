// What the overlay mixer "COD0:" shows: the RGB565 picture of the last
// descriptor, copied during the call into this process's overlay layer, which
// the screen mixes into the video while the process lives.

#include "board/board_private.h"
#include "gdi/screen.h"

namespace platform::board {

void StoreOverlay(const CodOverlayDescriptor& d, const void* pixels, size_t bytes) {
  size_t need = size_t(d.width) * d.height * 2;
  // Only a picture that fits the screen and lies wholly in the sender's buffer is shown.
  bool show = pixels && d.width && d.height && d.width <= kOverlayMaxWidth && d.height <= kOverlayMaxHeight &&
              need <= bytes;
  if (!show) {
    gdi::ClearOverlayPicture();
    return;
  }
  // The whole picture is mixed into the video; its key colour lets the video through.
  gdi::SetOverlayPicture565(static_cast<const uint16_t*>(pixels), int(d.width), int(d.height), int(d.width),
                            kOverlayKey565);
}

}  // namespace platform::board
