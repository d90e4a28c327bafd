// Receiver bytes through Satlink's UBX frame parser: the frame buffer is
// never written past its 81 bytes and the write index stays in 2..81.
#include <cstdint>
#include <cstdlib>

#include "fuzz_common.h"
#include "satlink/satlink.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  satlinkfuzz::Initialize(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetUbxParser();
  g_UbloxSink = {};
  for (size_t i = 0; i < size; ++i) {
    UbxParseByte(nullptr, data[i]);
    if (g_CUBXcmd.m_bInFrame && (g_CUBXcmd.UbxCnt < 2 || g_CUBXcmd.UbxCnt > 81)) std::abort();
  }
  return 0;
}
