// Receiver bytes through Satview's MON-VER reader: nothing is read past the
// bytes given, and the version text stays terminated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "satview/satview.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  satlinkfuzz::Initialize(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> exact(data, data + size);  // a heap copy, so an over-read is caught
  int r = ParseUbxVersion(exact.data(), int(exact.size()));
  bool sync = size >= 2 && data[0] == 0xB5 && data[1] == 0x62;
  if (r != (sync ? 1 : 0)) std::abort();
  if (strnlen(g_szGpsVersion, sizeof g_szGpsVersion) >= sizeof g_szGpsVersion) std::abort();
  return 0;
}
