// One probe (MEDIA_FUZZ_PROBE) on arbitrary bytes, or all of them in order
// when none is named: no crash, hang or read outside the input.
#include <cstddef>
#include <cstdint>

#include "media/media_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemorySource source(data, size);
  CMediaProbe probe;
#ifdef MEDIA_FUZZ_PROBE
  MEDIA_FUZZ_PROBE(&probe, source);
#else
  probe.Probe(source);
#endif
  return 0;
}
