// Feeds any input to ProbeMpegPsFile. The probe takes only files of 256 KB
// and more, so short inputs are padded with zeros to that size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/media_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(size < 262144 ? 262144 : size, 0);
  if (size) std::memcpy(file.data(), data, size);
  CMemorySource source(file.data(), file.size());
  CMediaProbe probe;
  ProbeMpegPsFile(&probe, source);
  return 0;
}
