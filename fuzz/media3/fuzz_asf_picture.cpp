// Feeds any input to the WM/Picture search, with the header size the input gives.
#include <cstddef>
#include <cstdint>

#include "media/album_art.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  CMemorySource source(data, size);
  DWORD header = size >= 20 ? DWORD(data[16] | (data[17] << 8) | (data[18] << 16) | (uint32_t(data[19]) << 24)) : 0;
  CAsfPictureReader reader(source, DWORD(size));
  reader.FindPicture(header);
  return 0;
}
