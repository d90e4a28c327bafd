// The data-service hand-off across processes: the data PID's packets of a
// transport stream made by ffmpeg reach a recording Feedsift in order and
// byte for byte, also after Feedsift was restarted. tsreport counts and
// places the packets independently of the test.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "peer_fixture.h"
#include "tdmb/ews.h"

namespace {

constexpr unsigned kDataPid = 0x300;
constexpr size_t kPacket = 188;

class DataServiceTest : public tdmbtest::PeerTest {
 protected:
  void SetUp() override {
    PeerTest::SetUp();
    g_hFeedsiftWnd = nullptr;
    g_DataServiceCopyData = {};
  }

  // Makes the stream and returns the data PID's packets with their offsets.
  std::vector<std::pair<size_t, std::string>> MakeStream() {
    std::string data;
    for (int i = 0; i < 6000; ++i) data += char((i * 131 + i / 7) & 0xFF);
    WriteHostFile("data.bin", data);
    std::string ts = HostPath("stream.ts");
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=2 "
                      "-f data -i '" + HostPath("data.bin") + "' -map 0:v -map 1:d -c:v mpeg2video -c:d copy "
                      "-streamid 1:" + std::to_string(kDataPid) + " -f mpegts '" + ts + "'";
    EXPECT_EQ(hutest::RunCommand(cmd), 0);
    std::ifstream in(ts, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::pair<size_t, std::string>> packets;
    for (size_t at = 0; at + kPacket <= all.size(); at += kPacket) {
      const auto* p = reinterpret_cast<const unsigned char*>(all.data() + at);
      if (p[0] == 0x47 && ((p[1] & 0x1Fu) << 8 | p[2]) == kDataPid) packets.emplace_back(at, all.substr(at, kPacket));
    }
    return packets;
  }

  // tsreport's count and file offsets of the data PID's packets.
  std::vector<size_t> TsreportOffsets(size_t* count) {
    std::string out;
    EXPECT_EQ(hutest::RunCommand("tsreport -justpid " + std::to_string(kDataPid) + " '" + HostPath("stream.ts") + "'",
                                 &out),
              0);
    std::smatch m;
    *count = std::regex_search(out, m, std::regex(R"((\d+) with PID)")) ? std::stoul(m[1]) : 0;
    std::vector<size_t> offsets;
    std::regex line(R"((\d+): TS Packet \d+ PID)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
      offsets.push_back(std::stoul((*it)[1]));
    return offsets;
  }

  static void Deliver(const std::string& packet) {
    DataServiceCallback(reinterpret_cast<const BYTE*>(packet.data()), DWORD(packet.size()), nullptr);
  }
};

TEST_F(DataServiceTest, DataPidPacketsReachFeedsiftInOrderAcrossARestart) {
  auto packets = MakeStream();
  size_t reported = 0;
  std::vector<size_t> offsets = TsreportOffsets(&reported);
  ASSERT_GE(packets.size(), 8u);
  EXPECT_EQ(packets.size(), reported);
  std::vector<size_t> ours;
  for (const auto& p : packets) ours.push_back(p.first);
  EXPECT_EQ(ours, offsets);

  // Nothing runs yet: the first block is dropped, and nothing is kept.
  Deliver(packets[0].second);
  EXPECT_EQ(g_hFeedsiftWnd, nullptr);

  PROCESS_INFORMATION first = StartPeer(tdmbtest::kFeedsiftPath, u"FEEDSIFT");
  size_t half = packets.size() / 2;
  for (size_t i = 1; i < half; ++i) {
    Deliver(packets[i].second);
    if (i == 1) {
      DataServiceCallback(nullptr, 188, nullptr);  // neither a missing block
      DataServiceCallback(reinterpret_cast<const BYTE*>(packets[i].second.data()), 0, nullptr);  // nor an empty one
    }
  }
  HWND firstWindow = g_hFeedsiftWnd;
  EXPECT_NE(firstWindow, nullptr);
  ASSERT_TRUE(WaitForCopyNotes("feedsift", half - 1));

  // Feedsift restarts: its old window is gone, the new one gets the rest.
  Kill(first);
  ASSERT_TRUE(Eventually([] { return FindWindowW(nullptr, u"FEEDSIFT") == nullptr; }));
  StartPeer(tdmbtest::kFeedsiftPath, u"FEEDSIFT");
  for (size_t i = half; i < packets.size(); ++i) Deliver(packets[i].second);
  EXPECT_NE(g_hFeedsiftWnd, firstWindow);
  ASSERT_TRUE(WaitForCopyNotes("feedsift", packets.size() - 1));

  auto notes = CopyNotes("feedsift");
  ASSERT_EQ(notes.size(), packets.size() - 1);
  for (size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notes[i].wParam, 0u);
    EXPECT_EQ(notes[i].dwData, 1u);
    EXPECT_EQ(notes[i].cbData, kPacket);
    EXPECT_TRUE(notes[i].bytes == packets[i + 1].second);
  }
}

}  // namespace
