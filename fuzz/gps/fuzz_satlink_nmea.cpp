// Receiver bytes through Satlink's line cutter and RMC parser, and straight
// into the sentence state machine: no read or write past the line, the
// address or the data field, whatever the bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_common.h"
#include "satlink/satlink.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  satlinkfuzz::Initialize(argc, argv);
  return 0;
}

namespace {
void CheckParser(const RMC_PARSER& p) {
  if (p.m_nState < 0 || p.m_nState > 4) std::abort();
  if (p.m_nState == 1 && p.m_wIndex >= sizeof p.m_Address) std::abort();
  if (p.m_nState == 2 && p.m_wIndex >= sizeof p.m_Data) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetNmeaHandler();
  g_UbloxSink = {};
  // A fix's clock set would wait on Halport for a second; the 'V' rule's
  // clock set, BackupTime and the poll stay in play.
  g_RmcParser.m_bValidTimeApplied = TRUE;
  for (size_t i = 0; i < size; ++i) {
    NmeaCutByte(data[i]);
    if (g_NmeaLine.m_nPos < 0 || g_NmeaLine.m_nPos > kNmeaLineSize) std::abort();
    CheckParser(g_RmcParser);
  }
  (void)SatlinkSpeedKmh();
  (void)SatlinkFixFlag();

  RMC_PARSER direct;
  std::memset(&direct, 0, sizeof direct);
  direct.m_bTimeApplied = TRUE;
  direct.m_bValidTimeApplied = TRUE;
  ParseNmeaData(&direct, data, int(size > 4096 ? 4096 : size));
  CheckParser(direct);
  return 0;
}
