// External caption files: the first byte picks the format.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dshow/captions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto cues = platform::dshow::ParseCaptions(text, data[0] % 4);
  platform::dshow::CaptionAt(cues, 10000000);
  return 0;
}
