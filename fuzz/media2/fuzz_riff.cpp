// Feeds any input to ProbeRiffFile.
#include <cstddef>
#include <cstdint>

#include "media/media_info.h"

// Wraps the input in a CMemorySource and runs the RIFF probe over it once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemorySource source(data, size);
  CMediaProbe probe;
  ProbeRiffFile(&probe, source);
  return 0;
}
