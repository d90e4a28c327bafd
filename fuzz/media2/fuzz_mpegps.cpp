// Feeds any input to ProbeMpegPsFile. The probe takes only files of 256 KB
// and more, so short inputs are padded with zeros to that size, in one buffer
// kept across inputs: a fresh 256 KB block for every input costs more under
// the address sanitizer (new pages each time) than the probe itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/media_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> padded(262144, 0);
  static size_t used = 0;  // bytes of the last short input, zeroed again before the next
  const uint8_t* bytes = data;
  size_t length = size;
  if (size < padded.size()) {
    std::memset(padded.data(), 0, used);
    if (size) std::memcpy(padded.data(), data, size);
    used = size;
    bytes = padded.data();
    length = padded.size();
  }
  CMemorySource source(bytes, length);
  CMediaProbe probe;
  ProbeMpegPsFile(&probe, source);
  return 0;
}
