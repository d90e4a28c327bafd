// One picture decoder on arbitrary bytes: the input gets the format's magic
// bytes in front so the fuzzer stays on that path; a full and a scaled decode.
#include <cstring>
#include <vector>

#include "com/imaging.h"

#if defined(FUZZ_FORMAT_jpeg)
static const char kMagic[] = "\xFF\xD8\xFF";
#elif defined(FUZZ_FORMAT_png)
static const char kMagic[] = "\x89PNG\r\n\x1a\n";
#else
static const char kMagic[] = "GIF89a";
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(kMagic, kMagic + sizeof kMagic - 1);
  if (size >= bytes.size() && std::memcmp(data, kMagic, bytes.size()) == 0) bytes.clear();
  bytes.insert(bytes.end(), data, data + size);
  ImageInfo info{};
  UINT frames = 0;
  if (FAILED(platform::com::ProbePicture(bytes.data(), bytes.size(), info, frames))) return 0;
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (SUCCEEDED(platform::com::DecodePicture(bytes.data(), bytes.size(), 0, 0, 0, px, w, h)) &&
      px.size() != size_t(w) * h)
    __builtin_trap();
  platform::com::DecodePicture(bytes.data(), bytes.size(), 16, 16, int(frames) - 1, px, w, h);
  return 0;
}
