// Feeds any input to ProbeAsfFile.
#include <cstddef>
#include <cstdint>

#include "media/media_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemorySource source(data, size);
  CMediaProbe probe;
  ProbeAsfFile(&probe, source);
  return 0;
}
