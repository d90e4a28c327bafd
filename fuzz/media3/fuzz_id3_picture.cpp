// Feeds any input to the APIC walk, with the tag size its header gives.
#include <cstddef>
#include <cstdint>

#include "media/album_art.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  CMemorySource source(data, size);
  DWORD tag = 0;
  if (size >= 10) tag = (DWORD(data[6] & 0x7F) << 21) | (DWORD(data[7] & 0x7F) << 14) | (DWORD(data[8] & 0x7F) << 7) | (data[9] & 0x7F);
  CId3PictureReader reader(source, DWORD(size));
  reader.FindPicture(tag);
  return 0;
}
