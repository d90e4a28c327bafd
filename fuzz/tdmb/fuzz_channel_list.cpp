// Channel-list records from a file: the reader never reads past the bytes it
// was given and never returns more records than asked for.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tdmb/filter_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TDMB_CHANNEL> records;
  ParseChannelRecords(reinterpret_cast<const char*>(data), size, 100000, &records);
  if (records.size() > size / 12 + 1) std::abort();
  return 0;
}
