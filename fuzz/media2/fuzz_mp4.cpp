// Feeds any input to ProbeMp4File.
#include <cstddef>
#include <cstdint>

#include "media/media_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemorySource source(data, size);
  CMediaProbe probe;
  ProbeMp4File(&probe, source);
  return 0;
}
