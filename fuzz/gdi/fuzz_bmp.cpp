// The BMP reader on arbitrary bytes.
#include "gdi/bitmaps.h"

// Runs ProbeBmp and then DecodeBmp on the same bytes; a successful decode must yield width *
// height pixels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::gdi::Picture picture;
  int w = 0, h = 0;
  platform::gdi::ProbeBmp(data, size, w, h);
  if (platform::gdi::DecodeBmp(data, size, picture) && picture.pixels.size() != size_t(picture.width) * picture.height)
    __builtin_trap();
  return 0;
}
