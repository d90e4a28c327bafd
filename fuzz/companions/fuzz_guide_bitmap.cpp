// The guide pictures read from files: the bitmap header Trackmark walks and
// the board's two raw forms told apart by size.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "trackmark.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  if (FindBitmapPixels(bytes, &start) && (start > size || size - start < 800u * 480 * 3)) __builtin_trap();
  std::vector<uint8_t> bgr;
  if (platform::board::DecodeGuidePicture(bytes, &bgr) != !bgr.empty()) __builtin_trap();
  return 0;
}
