// The channel scan over the scripted band: the channel files it writes equal
// files written by hand from the format and load back alike; a step's
// services beyond ten are dropped; a stopped scan saves what it found and
// does not complete.
#include <gtest/gtest.h>

#include "backend_fixture.h"

namespace tdmbtest {
namespace {

using ScanTest = BackEndTest;

const TDMB_ENSEMBLE kStar = Service(0x1004, 181280, 0xa1, "KBS STAR", 1, 2);
const TDMB_ENSEMBLE kKorean = Service(0x1002, 183008, 0xb2, "\xC7\xD1\xB1\xB9", 2, 2);  // "한국"
const TDMB_ENSEMBLE kTpeg = Service(0x1004, 181280, 0xF1E00448, "TPEG", 4, 3);

TEST_F(ScanTest, FilesWrittenByAScanEqualTheHandWrittenOnesAndLoadBack) {
  TDMB_BAND_SCRIPT band;
  std::vector<TDMB_ENSEMBLE> radio;
  for (int i = 0; i < 14; ++i) {
    std::string label = "Radio " + std::to_string(i);
    radio.push_back(Service(0x2000 + DWORD(i), 195008, 0x300 + DWORD(i), label.c_str(), 10 + i, 1));
  }
  band.steps = {{kStar, kKorean, kTpeg}, {}, radio};
  Start(band);
  TakeNotes();
  ASSERT_TRUE(g_DTDMBPlayCtl.ScanStart());
  EXPECT_FALSE(g_DTDMBPlayCtl.ScanStart());  // one runs already
  AdvanceAndPump(1000);
  EXPECT_FALSE(g_DTDMBPlayCtl.IsScanning());
  auto notes = TakeNotes();
  EXPECT_EQ(Count(notes, Status(TDMB_SCAN_START)), 1);
  EXPECT_EQ(Count(notes, Status(TDMB_SCAN_FINISHED)), 1);
  EXPECT_EQ(Count(notes, {TDMB_SCAN_DMB_ADDING_CHANNEL, 0}), 2);
  EXPECT_EQ(Count(notes, {TDMB_SCAN_DAB_ADDING_CHANNEL, 0}), 10);  // 14 reported, 10 read
  WPARAM code = 0;
  std::u16string label;
  ASSERT_TRUE(g_TDMBAddedLabels.Pop(&code, &label));
  EXPECT_EQ(label, u"KBS STAR");
  ASSERT_TRUE(g_TDMBAddedLabels.Pop(&code, &label));
  EXPECT_EQ(label, u"한국");

  EXPECT_EQ(ReadHostFile("DataStorage/TDmbCh_HR640_V1030K.dat"), "300\n82\n0\n13\n0\n0\n");
  std::string records =
      "300\n"
      "1004\n82\n181280\na1\n8\nKBS STAR\n1\n2\n544\n0\n0\n0\n"
      "1002\n82\n183008\nb2\n4\n\xC7\xD1\xB1\xB9\n2\n2\n544\n0\n0\n0\n"
      "1004\n82\n181280\nf1e00448\n4\nTPEG\n4\n3\n544\n22\n2\n48000\n";
  const char* hex = "0123456789abcdef";
  for (int i = 0; i < 10; ++i) {
    records += std::string("200") + hex[i] + "\n82\n195008\n30" + hex[i] + "\n7\nRadio " + std::to_string(i) +
               "\n" + std::to_string(10 + i) + "\n1\n544\n0\n0\n0\n";
  }
  EXPECT_EQ(ReadHostFile("DataStorage/TDScan_HR640_V1030K.dat"), records);

  // Loaded back: the same services in the same lists, the TPEG service linked.
  std::vector<TDMB_CHANNEL> scanned;
  for (TDMB_CHANNEL* c : g_FilterData.mChannels) scanned.push_back(*c);
  ASSERT_TRUE(g_DTDMBPlayCtl.LoadChannelList());
  ASSERT_EQ(g_FilterData.mChannels.size(), scanned.size());
  for (size_t i = 0; i < scanned.size(); ++i)
    EXPECT_EQ(std::memcmp(g_FilterData.mChannels[i], &scanned[i], sizeof(TDMB_CHANNEL)), 0) << i;
  EXPECT_EQ(g_DTDMBPlayCtl.GetChannelCount(1), 10);
  EXPECT_EQ(g_DTDMBPlayCtl.GetTotalChannelCount(), 12);
  CString text;
  g_DTDMBPlayCtl.GetChannelLabel(text, 1, 2);
  EXPECT_EQ(std::u16string(text.GetString()), u"한국");
  EXPECT_EQ(g_FilterData.mDMBInfo[0]->iDataIDX, 0);
}

TEST_F(ScanTest, AScanStoppedHalfWaySavesWhatItFoundAndDoesNotComplete) {
  TDMB_BAND_SCRIPT band;
  band.stepDelayMs = 1000;
  for (int i = 0; i < 4; ++i) {
    std::string label = "TV " + std::to_string(i);
    band.steps.push_back({Service(0x1004, 181000 + i, 0x10 + DWORD(i), label.c_str(), i, 2)});
  }
  Start(band);
  TakeNotes();
  ASSERT_TRUE(g_DTDMBPlayCtl.ScanStart());
  AdvanceAndPump(2000);  // the pause, step 0, half of step 1
  uint64_t before = platform::clock::NowMs();
  RunWhileClockRuns([] { g_DTDMBPlayCtl.StopScanning(); });
  // The clock runs on in 100 ms steps while the stop's real work (saving the records) goes on.
  EXPECT_LE(platform::clock::NowMs() - before, 2000u + 1000u + 500u);
  EXPECT_FALSE(g_ScanControl.HasThread());
  auto notes = TakeNotes();
  EXPECT_EQ(Count(notes, Status(TDMB_SCAN_STOP)), 1);
  EXPECT_EQ(Count(notes, Status(TDMB_SCAN_FINISHED)), 0);
  EXPECT_EQ(Count(notes, Status(TDMB_SCAN_FAIL)), 0);
  EXPECT_EQ(ReadHostFile("DataStorage/TDmbCh_HR640_V1030K.dat"), "300\n82\n0\n2\n0\n0\n");
  // A new scan can start once the first has ended.
  ASSERT_TRUE(g_DTDMBPlayCtl.ScanStart());
  AdvanceAndPump(5000);
  EXPECT_EQ(g_FilterData.GetChannelCount(2), 4);
}

TEST_F(ScanTest, ABandWithoutServicesLeavesNoFilesAndReportsFailure) {
  const struct {
    BYTE tpegOnly;
    TdmbNote expected;
  } cases[] = {{0, Status(TDMB_SCAN_FAIL)}, {1, {TDMB_SCAN_FOR_TPEG, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.tpegOnly));
    Restart({});
    g_TDMBState.SetTpegOnlyMode(c.tpegOnly);
    ASSERT_TRUE(g_DTDMBPlayCtl.ScanStart());
    AdvanceAndPump(1000);
    auto notes = TakeNotes();
    EXPECT_EQ(Count(notes, c.expected), 1);
    EXPECT_FALSE(HostExists("DataStorage/TDScan_HR640_V1030K.dat"));
    EXPECT_FALSE(HostExists("DataStorage/TPScan_HR640_V1030K.dat"));
  }
}

}  // namespace
}  // namespace tdmbtest
