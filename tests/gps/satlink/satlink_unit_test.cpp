// Satlink's parts without the port: the ring and the port tables, the field
// reader, the UBX parser's sync handling and the NAND date record, in virtual
// time on the test's own device root.
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>
#include <thread>

#include "board/board.h"
#include "device_test.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "satlink/satlink.h"
#include "gps_support.h"

namespace {

std::mutex g_tracesMutex;
std::vector<std::string> g_traces;
void CatchTrace(std::string_view line) {
  std::lock_guard<std::mutex> g(g_tracesMutex);
  g_traces.emplace_back(line);
}

class SatlinkUnitTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ResetNmeaHandler();
    ResetUbxParser();
    g_UbloxSink = {};
    g_GpsDataSink = {};
    g_GpsPort.m_QueueRead.m_dwRead = 0;
    g_GpsPort.m_QueueRead.m_dwWrite = 0;
  }
  // Runs `work` on a thread of its own, moving virtual time on whenever it
  // sleeps; gives the virtual milliseconds it took.
  template <class F>
  uint64_t RunAdvancing(F work) {
    std::atomic<bool> done{false};
    uint64_t start = platform::clock::NowMs();
    std::thread t([&] {
      work();
      done = true;
    });
    while (!done) {
      uint64_t next = platform::clock::NextDeadline();
      if (next != UINT64_MAX && next > platform::clock::NowMs()) platform::clock::Advance(next - platform::clock::NowMs());
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    t.join();
    return platform::clock::NowMs() - start;
  }
  std::string NandArea() {
    std::ifstream f(platform::PlatformDir("board") + "/nand4.bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  void SetNandArea(const std::string& bytes) {
    std::ofstream f(platform::PlatformDir("board") + "/nand4.bin", std::ios::binary | std::ios::trunc);
    f << bytes;
  }
};

TEST_F(SatlinkUnitTest, ReadBlocksAreQueuedWholeOrDroppedWhole) {
  const struct {
    DWORD queued, block;
    bool taken;
  } cases[] = {{4000, 191, true}, {4000, 192, false}, {0, 4096, true}, {4191, 1, false}, {4190, 1, true}};
  std::vector<BYTE> bytes(4096, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.queued) + "+" + std::to_string(c.block));
    RX_RING_QUEUE& q = g_GpsPort.m_QueueRead;
    q.m_dwRead = 0;
    q.m_dwWrite = 0;
    // Start off the ring's origin, so the block wraps.
    for (int i = 0; i < 3000; ++i) q.Put(0);
    for (int i = 0; i < 3000; ++i) q.Get(nullptr);
    for (DWORD i = 0; i < c.queued; ++i) ASSERT_TRUE(q.Put(BYTE(i)));
    EXPECT_EQ(g_GpsPort.QueueReadBlock(bytes.data(), c.block), c.taken ? TRUE : FALSE);
    EXPECT_EQ(q.GetCount(), c.queued + (c.taken ? c.block : 0));
  }
}

TEST_F(SatlinkUnitTest, RingHoldsAtMost4191BytesInOrder) {
  RX_RING_QUEUE& q = g_GpsPort.m_QueueRead;
  for (DWORD i = 0; i < 4191; ++i) ASSERT_TRUE(q.Put(BYTE(i * 7)));
  EXPECT_EQ(q.GetCount(), 4191u);
  EXPECT_FALSE(q.Put(1));  // full: one cell stays free
  for (DWORD i = 0; i < 4191; ++i) {
    BYTE b = 0;
    ASSERT_TRUE(q.Get(&b));
    ASSERT_EQ(b, BYTE(i * 7));
  }
  BYTE b = 0;
  EXPECT_FALSE(q.Get(&b));
  EXPECT_EQ(q.GetCount(), 0u);
}

TEST_F(SatlinkUnitTest, PortTables) {
  const struct {
    int index;
    DWORD baud;
    BYTE bits;
    std::u16string name;
  } rows[] = {{0, 4800, 5, u""},        {1, 9600, 6, u"COM1:"},   {3, 19200, 8, u"COM3:"}, {7, 115200, 0, u"COM7:"},
              {8, 0, 0, u"COM8:"},      {9, 0, 0, u"COM9:"},      {10, 0, 0, u""},         {-1, 0, 0, u""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(GetBaudRate(r.index), r.baud);
    EXPECT_EQ(GetDataBits(r.index), r.bits);
    EXPECT_EQ(std::u16string(GetComPortName(r.index)), r.name);
  }
}

TEST_F(SatlinkUnitTest, NmeaFields) {
  const char* data = "123519,A,,4807.038*6A";
  const struct {
    const char* data;
    int index, size;
    BOOL result;
    const char* field;
  } cases[] = {
      {data, 0, 25, TRUE, "123519"}, {data, 1, 25, TRUE, "A"},   {data, 2, 25, FALSE, ""},
      {data, 3, 25, TRUE, "4807.038"}, {data, 4, 25, FALSE, ""}, {data, 0, 4, TRUE, "123"},
      {"A,", 1, 25, FALSE, ""},      {"*", 0, 25, FALSE, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.data) + " #" + std::to_string(c.index));
    char out[32];
    std::memset(out, '?', sizeof out);
    EXPECT_EQ(GetNmeaField(c.data, c.index, out, c.size), c.result);
    EXPECT_STREQ(out, c.field);
  }
  char out[4] = "xy";
  EXPECT_FALSE(GetNmeaField(nullptr, 0, out, 4));
  EXPECT_FALSE(GetNmeaField(data, 0, nullptr, 4));
  EXPECT_FALSE(GetNmeaField(data, 0, out, 0));
  EXPECT_STREQ(out, "xy");
}

TEST_F(SatlinkUnitTest, SyncByteInsidePayloadIsNotStoredAndRestartsOnTheNext0x62) {
  // A MON-VER reply whose software text carries a stray 0xB5: the byte is not
  // stored, so the hardware version still sits where the parser reads it.
  std::vector<uint8_t> reply = gpstest::MonVerReply("ROM CORE 1.00", "00070000");
  reply.insert(reply.begin() + 8, 0xB5);
  for (uint8_t b : reply) UbxParseByte(nullptr, b);
  EXPECT_TRUE(HostExists("UBLOX_GPS_VER7_NO_PATCH"));
  EXPECT_EQ(g_CUBXcmd.m_bVersionRead, 1);

  // 0xB5 then 0x62 inside another frame's payload starts a new frame there:
  // the ACK-ACK inside is taken as the acknowledgement it is.
  std::vector<uint8_t> outer = gpstest::MakeUbx(0x01, 0x07, {1, 2, 3});
  std::vector<uint8_t> ack = gpstest::AckAck(0x06, 0x23);
  outer.insert(outer.begin() + 7, ack.begin(), ack.end());
  for (uint8_t b : outer) UbxParseByte(nullptr, b);
  EXPECT_EQ(g_CUBXcmd.m_bANAEnabled, 1);
  EXPECT_TRUE(HostExists("UBLOX_ANA_enabled"));
  EXPECT_FALSE(HostExists("UBLOX_ANA_failed"));
}

TEST_F(SatlinkUnitTest, LongUnknownFramesWrapInsideTheFrameBuffer) {
  // An unknown frame longer than the buffer starts over at index 2; its bytes
  // wrap around instead of running past the buffer, and a later ACK-NAK still ends a frame.
  std::vector<uint8_t> payload(300);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i % 251 == 0x05 ? 0x11 : i % 251);
  for (uint8_t b : gpstest::MakeUbx(0x02, 0x15, payload)) UbxParseByte(nullptr, b);
  for (uint8_t b : gpstest::AckNak(0x06, 0x23)) UbxParseByte(nullptr, b);
  EXPECT_TRUE(HostExists("UBLOX_ANA_failed"));
  EXPECT_EQ(g_CUBXcmd.m_bInFrame, 0);
}

TEST_F(SatlinkUnitTest, NandDateRecordIsWrittenOnlyWhenTheMarkerIsMissing) {
  SYSTEMTIME set{2031, 7, 0, 4, 10, 20, 5, 0};
  ASSERT_TRUE(SetSystemTime(&set));
  SYSTEMTIME local{};
  GetLocalTime(&local);
  NAND_DATE_RECORD mine{kNandDateMarker, local.wYear, BYTE(local.wMonth), BYTE(local.wDay), BYTE(local.wHour),
                        BYTE(local.wMinute), 0xE4, 0x54};
  const std::string fresh(reinterpret_cast<const char*>(&mine), sizeof mine);
  const std::string kept = std::string("\xA4\x21\xD3\x32", 4) + std::string("\xD0\x07\x01\x02\x03\x04\x00\x00", 8);
  // The traces show date and time to the minute, then the record's marker
  // (0x32D321A4 = 852697508 in the written one): there are no seconds in the record.
  char written[64];
  std::snprintf(written, sizeof written, "- Write  : %04d-%02d-%02d %02d:%02d:852697508", local.wYear, local.wMonth,
                local.wDay, local.wHour, local.wMinute);
  const struct {
    const char* what;
    bool erased;
    std::string area;
    std::string after;
    uint64_t waited;
    std::vector<std::string> traces;
  } cases[] = {
      {"erased area", true, "", fresh, 1000, {"- Read  : 0000-00-00 00:00:0", written}},
      {"present marker", false, kept, kept, 500, {"- Read  : 2000-01-02 03:04:852697508"}},
      {"other marker", false, std::string(12, '\x55'), fresh, 1000,
       {"- Read  : 21845-85-85 85:85:1431655765", written}},
      {"short record", false, kept.substr(0, 5), fresh, 1000, {"- Read  : 0208-00-00 00:00:852697508", written}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.erased) std::remove((platform::PlatformDir("board") + "/nand4.bin").c_str());
    else SetNandArea(c.area);
    platform::board::ClearCallLog();
    g_traces.clear();
    platform::SetDebugHook(CatchTrace);
    uint64_t took = RunAdvancing([] { ReadFbtRecord(); });
    platform::SetDebugHook(nullptr);
    {
      std::lock_guard<std::mutex> g(g_tracesMutex);
      EXPECT_EQ(g_traces, c.traces);
    }
    EXPECT_EQ(took, c.waited);  // 500 ms after each Halport call
    std::string area = NandArea();
    EXPECT_EQ(gpstest::HexOf({area.begin(), area.end()}), gpstest::HexOf({c.after.begin(), c.after.end()}));
    EXPECT_FALSE(HostExists("NandArea_WriteData.bin"));
    std::string calls;
    for (const auto& call : platform::board::ReadCallLog()) calls += call.name + "(" + call.args + ") ";
    EXPECT_EQ(calls, c.waited == 500 ? "ReadNandArea(4) " : "ReadNandArea(4) WriteNandArea(4 bytes=12) ");
  }
}

}  // namespace
