// A program stream's length: the first byte splits the input into the file's head and tail.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dshow/program_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t cut = bytes.size() * data[0] / 255;
  platform::dshow::ProgramStreamDuration(bytes.substr(0, cut), bytes.substr(cut));
  platform::dshow::ProgramStreamDuration(bytes, bytes);
  return 0;
}
