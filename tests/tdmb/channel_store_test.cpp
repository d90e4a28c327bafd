// The channel store and its file pair: saved records equal files written by
// hand from the format (a Korean label in code page 949 included), load back
// alike, and damaged files load only what they really hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device_test.h"
#include "tdmb/filter_data.h"
#include "tdmb/ts_player.h"

namespace {

class ChannelStoreTest : public hutest::DeviceTest {
 protected:
  // The store and the play state are globals shared by the tests, so each test first empties the
  // list and sets the same modes, with no window to notify.
  void SetUp() override {
    DeviceTest::SetUp();
    g_FilterData.ClearChannels();
    g_TDMBState.SetTpegOnlyMode(0);
    g_TDMBState.SetPlayMode(2);
    g_FilterData.SetNotifyWindow(nullptr);
    g_FilterData.OpenChannelFiles(0);
  }
  void TearDown() override {
    g_FilterData.ClearChannels();
    DeviceTest::TearDown();
  }
  static TDMB_CHANNEL Channel(DWORD ensemble, int freq, DWORD service, const char* label, size_t n, int id, int type) {
    TDMB_CHANNEL c{};
    c.Ensemble.Ensemble_Id = ensemble;
    c.Ensemble.Ensemble_Band = 82;
    c.Ensemble.Ensemble_Freq = freq;
    c.Ensemble.Service_Id = service;
    // Copies exactly n bytes and adds no terminator. A shorter label is followed by the zeros of
    // the initialised record, while one of 20 bytes has to be read by its length. n must not
    // exceed the label field.
    std::memcpy(c.Ensemble.Label, label, n);
    c.Ensemble.Channel_Id = id;
    c.Ensemble.Channel_Type = type;
    c.Ensemble.Channel_BitRate = 544;
    // Only type 3 gets values in the last three fields, so the saved records show both zeros and
    // real numbers there.
    if (type == 3) {
      c.ObjType = 22;
      c.CH_Config = 2;
      c.SamplingFreq = 48000;
    }
    return c;
  }
};

const char kHeader[] = "TDmbCh_HR640_V1030K.dat";
const char kRecords[] = "TDScan_HR640_V1030K.dat";

TEST_F(ChannelStoreTest, SavedFilesEqualTheHandWrittenOnesAndLoadBack) {
  TDMB_CHANNEL star = Channel(0x1004, 181280, 0xa1, "KBS STAR", 8, 1, 2);
  TDMB_CHANNEL korean = Channel(0x1002, 183008, 0xb2, "\xC7\xD1\xB1\xB9", 4, 2, 2);
  TDMB_CHANNEL full = Channel(0x1004, 181280, 0xc3, " twenty bytes full  ", 20, 3, 1);
  TDMB_CHANNEL tpeg = Channel(0x1004, 181280, 0xF1E00448, "TPEG", 4, 4, 3);
  for (auto* c : {&star, &korean, &full, &tpeg}) g_FilterData.AddChannel(c, 0);
  // Neither the first entry nor a default, so the index must really travel through the header: it
  // is its last line, after the record count 4 on the fourth line.
  g_FilterData.mDMBChannelIndex = 1;
  ASSERT_EQ(g_FilterData.SaveChList(), 1);
  EXPECT_EQ(ReadHostFile(std::string("DataStorage/") + kHeader), "300\n82\n0\n4\n0\n1\n");
  // After the version line each record takes twelve lines. Ensemble and service ids are in
  // hexadecimal without a prefix, the other numbers in decimal, and the label's length in bytes
  // precedes the label, so the two Korean characters count as 4.
  const std::string records =
      "300\n"
      "1004\n82\n181280\na1\n8\nKBS STAR\n1\n2\n544\n0\n0\n0\n"
      "1002\n82\n183008\nb2\n4\n\xC7\xD1\xB1\xB9\n2\n2\n544\n0\n0\n0\n"
      "1004\n82\n181280\nc3\n20\n twenty bytes full  \n3\n1\n544\n0\n0\n0\n"
      "1004\n82\n181280\nf1e00448\n4\nTPEG\n4\n3\n544\n22\n2\n48000\n";
  EXPECT_EQ(ReadHostFile(std::string("DataStorage/") + kRecords), records);

  // The four channels are still in memory here; a size of 4 rather than 8 shows that loading
  // replaces the list instead of adding to it.
  ASSERT_EQ(g_FilterData.LoadChList(0), 1);
  ASSERT_EQ(g_FilterData.mChannels.size(), 4u);
  // Compares the whole record, so the unused label bytes must come back as zeros too.
  EXPECT_EQ(std::memcmp(g_FilterData.mChannels[1], &korean, sizeof korean), 0);
  EXPECT_EQ(std::memcmp(g_FilterData.mChannels[2], &full, sizeof full), 0);  // blanks kept, no terminator
  EXPECT_EQ(g_FilterData.mDMBChannelIndex, 1);
  EXPECT_EQ(g_FilterData.mDMBInfo[0]->iDataIDX, 0);   // same ensemble as the TPEG service
  EXPECT_EQ(g_FilterData.mDMBInfo[1]->iDataIDX, -1);  // other frequency
  TDMB_CHANNEL_ENTRY entry;
  ASSERT_EQ(g_FilterData.GetChannelInfo(1, &entry, 2), 1);
  // The store keeps the code page 949 bytes; the entry handed out carries them converted to
  // UTF-16.
  EXPECT_EQ(std::u16string(entry.Label), u"한국");
}

TEST_F(ChannelStoreTest, DamagedFilesLoadOnlyWhatTheyHold) {
  const std::string one = "300\n1004\n82\n181280\na1\n8\nKBS STAR\n1\n2\n544\n0\n0\n0\n";
  // The header's count is only a claim: with 100000 announced and one record present, one is
  // loaded. In the bad field case "zz" can't be read as a hexadecimal ensemble id, so loading
  // stops but keeps the complete record before it. A label length of 900 or -3 yields no record at
  // all.
  const struct {
    const char* name;
    const char* header;  // null: no header file
    std::string records;
    size_t loaded;
  } cases[] = {
      {"count above the records", "300\n82\n0\n100000\n0\n0\n", one, 1},
      {"header version 299", "299\n82\n0\n1\n0\n0\n", one, 0},
      {"no header file", nullptr, one, 0},
      {"records version 299", "300\n82\n0\n1\n0\n0\n", "299" + one.substr(3), 0},
      {"bad field stops", "300\n82\n0\n2\n0\n0\n", one + "zz\n82\n", 1},
      {"label longer than the file", "300\n82\n0\n1\n0\n0\n", "300\n1004\n82\n1\na1\n900\nKBS\n", 0},
      {"negative label length", "300\n82\n0\n1\n0\n0\n", "300\n1004\n82\n1\na1\n-3\n\n1\n2\n5\n0\n0\n0\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the header of the case before; otherwise the case without a header would read
    // that one.
    std::remove(HostPath(std::string("DataStorage/") + kHeader).c_str());
    if (c.header) WriteHostFile(std::string("DataStorage/") + kHeader, c.header);
    WriteHostFile(std::string("DataStorage/") + kRecords, c.records);
    g_FilterData.LoadChList(0);
    // Also shows that a refused load leaves nothing behind: the second case expects 0 right after
    // the first has loaded 1.
    EXPECT_EQ(g_FilterData.mChannels.size(), c.loaded);
  }
}

TEST_F(ChannelStoreTest, OutOfListIndexesFailCleanly) {
  TDMB_CHANNEL star = Channel(0x1004, 181280, 0xa1, "KBS STAR", 8, 1, 2);
  g_FilterData.AddChannel(&star, 0);
  // Differs from the stored channel in its fields, so a stray write by the update would show in
  // the comparison below.
  TDMB_CHANNEL out{}, marker = Channel(0x9, 1, 2, "X", 1, 9, 2);
  // One below the list, the first index past its single entry, and one far beyond.
  for (int index : {-1, 1, 100000}) {
    SCOPED_TRACE(index);
    g_FilterData.mDMBChannelIndex = index;
    EXPECT_EQ(g_FilterData.GetCurrentChannel(2, &out), 0);
    EXPECT_EQ(g_FilterData.UpdateCurrentChannel(&marker), 0);
    EXPECT_EQ(std::memcmp(g_FilterData.mChannels[0], &star, sizeof star), 0);
  }
  // An empty scan leaves no channel files at all.
  g_FilterData.ClearChannels();
  EXPECT_EQ(g_FilterData.SaveChList(), 0);
  EXPECT_FALSE(HostExists(std::string("DataStorage/") + kHeader));
  EXPECT_FALSE(HostExists(std::string("DataStorage/") + kRecords));
}

}  // namespace
